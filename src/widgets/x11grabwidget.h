#ifndef X11GRABWIDGET_H
#define X11GRABWIDGET_H

#include <QPointer>
#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class X11grabWidget;
}

// A region of an X11 screen captured live, with an optional audio input. It
// also shows the screen captures of old projects made on Windows ("gdigrab:"),
// which cannot run here: their region carries over to an X11 capture.
class X11grabWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit X11grabWidget(QWidget* parent = nullptr);
    ~X11grabWidget() override;

    // Sets a profile that is not explicit to the capture size at 25 fps.
    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;
    // Shows the Apply button and the source's settings; the panel holds only
    // what its own Apply made.
    void setProducer(Mlt::Producer* producer) override;

    // The capture address of the fields at a frame rate.
    QString resource(double fps) const;

signals:
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_positionComboBox_activated(int index);
    void on_audioComboBox_activated(int index);
    void on_preset_selected(void* p);
    void on_preset_saveClicked();
    void on_applyButton_clicked();

private:
    static void readAddress(const QString& resource, Mlt::Properties& p);
    Ui::X11grabWidget* ui;
    QPointer<QWidget> m_audioWidget;
};

#endif
