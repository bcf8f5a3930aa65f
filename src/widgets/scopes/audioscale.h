#ifndef AUDIOSCALE_H
#define AUDIOSCALE_H

#include <QVector>
#include <QWidget>

// Deflection of a level in dB on the IEC 60268-18 meter scale: 0 is an empty
// bar, 1 is 0 dB; levels above 0 dB deflect beyond 1.
double iecScale(double dB);
// The level in dB of a deflection on the same scale (the inverse of iecScale
// above -70 dB); results within 0.001 of 0 dB are exactly 0.
double iecScaleToDb(double deflection);

// A column (or, when wider than tall, a row) of dB numbers on the IEC scale,
// drawn beside a level meter or a volume slider.
class AudioScale : public QWidget
{
    Q_OBJECT

public:
    explicit AudioScale(QWidget* parent = nullptr);

    QVector<int> labels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<int> m_labels;
};

// The meter font: a little smaller than the widget's own.
QFont meterFont(const QFont& font);

#endif
