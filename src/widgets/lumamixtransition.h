#ifndef LUMAMIXTRANSITION_H
#define LUMAMIXTRANSITION_H

#include <QWidget>

#include <Mlt.h>

namespace Ui {
class LumaMixTransition;
}

// The Properties panel of a transition between two clips: the video wipe of its
// luma transition and the audio of its mix transition. Edits go straight to the engine.
class LumaMixTransition : public QWidget
{
    Q_OBJECT
public:
    enum { DissolveIndex = 0, CutIndex = 1, CustomIndex = 24 };

    explicit LumaMixTransition(Mlt::Producer& transition, QWidget* parent = nullptr);
    ~LumaMixTransition() override;

    // The named transition inside the tractor ("luma" also finds Movit's); owned by the caller.
    Mlt::Transition* getTransition(const QString& name);
    void updateCustomLumaLabel(Mlt::Transition& transition);

    // The resource of a cut at a position of 0 to 100: an opaque grey of that level.
    static QString cutResource(int position);

signals:
    void modified();

public slots:
    void on_invertCheckBox_clicked(bool checked);
    void on_softnessSlider_valueChanged(int value);
    void on_crossfadeRadioButton_clicked();
    void on_mixRadioButton_clicked();
    void on_mixSlider_valueChanged(int value);
    void on_lumaCombo_activated(int index);

private:
    void loadLuma(Mlt::Transition& luma);
    void loadMix(Mlt::Transition& mix);
    // Sets a slider and its spin box without running their handlers.
    static void showValue(QWidget* slider, QWidget* spinner, int value);
    void chooseCustomFile(Mlt::Transition& luma);
    void refreshAndNotify();

    Ui::LumaMixTransition* ui;
    Mlt::Producer m_producer;
};

#endif
