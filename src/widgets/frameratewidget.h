#ifndef FRAMERATEWIDGET_H
#define FRAMERATEWIDGET_H

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;

// A frame rate in frames per second: a spin box with a narrow list of common
// rates. A finished rate that is the short form of an NTSC rate is offered
// as the exact one.
class FrameRateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FrameRateWidget(QWidget* parent = nullptr);

    double fps() const;

signals:
    void fpsChanged(double fps);

public slots:
    void setFps(double fps);
    void on_fpsSpinner_editingFinished();
    void on_fpsComboBox_activated(const QString& text);

private:
    QDoubleSpinBox* m_fpsSpinner;
    QComboBox* m_fpsComboBox;
    double m_fps;
};

#endif
