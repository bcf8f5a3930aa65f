/*
 * Converts between dB and meter deflection with a piecewise linear curve, picks the font for
 * meters and paints a strip of dB numbers. iecScale and iecScaleToDb hold the same segments from
 * opposite sides, so a change to one has to be mirrored in the other.
 */
#include "audioscale.h"

#include <QPainter>

double iecScale(double dB)
{
    // Gives exactly 1 around 0 dB, free of rounding error.
    if (dB > -0.001 && dB < 0.001)
        return 1.0;
    if (dB < -70.0)
        return 0.0;
    // Each segment adds the deflection at which the one below ends, so the curve has no jumps. For
    // example, -25 dB gives 5 * 0.02 + 0.3 = 0.4.
    if (dB < -60.0)
        return (dB + 70.0) * 0.0025;
    if (dB < -50.0)
        return (dB + 60.0) * 0.005 + 0.025;
    if (dB < -40.0)
        return (dB + 50.0) * 0.0075 + 0.075;
    if (dB < -30.0)
        return (dB + 40.0) * 0.015 + 0.15;
    if (dB < -20.0)
        return (dB + 30.0) * 0.02 + 0.3;
    // Also serves levels above 0 dB: 5 dB gives 1.125.
    return (dB + 20.0) * 0.025 + 0.5;
}

double iecScaleToDb(double v)
{
    double dB;
    // The limits are the deflections at the joints of iecScale: 0.4 falls below 0.5 and gives 0.1
    // / 0.02 - 30 = -25. A deflection of 0 returns -70, whatever lower level it came from.
    if (v < 0.025)
        dB = v / 0.0025 - 70.0;
    else if (v < 0.075)
        dB = (v - 0.025) / 0.005 - 60.0;
    else if (v < 0.15)
        dB = (v - 0.075) / 0.0075 - 50.0;
    else if (v < 0.3)
        dB = (v - 0.15) / 0.015 - 40.0;
    else if (v < 0.5)
        dB = (v - 0.3) / 0.02 - 30.0;
    else
        dB = (v - 0.5) / 0.025 - 20.0;
    if (dB > -0.001 && dB < 0.001)
        dB = 0.0;
    return dB;
}

QFont meterFont(const QFont& font)
{
    // Only the family is carried over, so bold or italic is dropped.
    QFont result(font.family());
    // pointSize is -1 for a font set in pixels; the result then keeps the default size. Otherwise
    // 12 becomes 10, 10 becomes 9 and 8 stays.
    const int size = font.pointSize();
    if (size > 10)
        result.setPointSize(size - 2);
    else if (size > 8)
        result.setPointSize(size - 1);
    else if (size > 0)
        result.setPointSize(size);
    return result;
}

AudioScale::AudioScale(QWidget* parent)
    : QWidget(parent)
    // The first value only sets the top of the scale.
    , m_labels({5, 0, -5, -10, -15, -20, -25, -30, -35, -40, -50})
{
    setFont(meterFont(font()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-60")));
    setFocusPolicy(Qt::NoFocus);
}

void AudioScale::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int w = width();
    const int h = height();
    const int first = m_labels.first();
    if (w < h) {
        // Leaves headroom above 0 dB: a first label of 5 gives iecScale(-5) = 0.875, so at a
        // height of 200 the usable part is 173 and the 0 is drawn at y = 26.
        const int usable = int(h * iecScale(-first) - 2);
        for (int value : m_labels) {
            if (value == first)
                continue;
            const QString text = QString::asprintf("%d", value);
            const int y = int(h - usable * iecScale(value) - 1);
            painter.drawText(w - metrics.horizontalAdvance(text), y, text);
        }
    } else {
        for (int value : m_labels) {
            const QString text = QString::asprintf("%d", value);
            // Puts 0 dB at 40/42 of the width, less 10 pixels to shift the text left: at a width
            // of 420 it starts at 390.
            const int x = int(w * iecScale(value) * 40 / 42 - 10);
            painter.drawText(x, h - 2, text);
        }
    }
}
