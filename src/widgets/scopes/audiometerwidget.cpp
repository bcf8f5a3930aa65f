/*
 * Turns a list of levels in dB into painted bars with falling peak markers, labels and a tool tip.
 * The setters and resizeEvent feed calculateLayout, which derives the bar area, the cell size and
 * the gradient; the drawing methods and the tool tip work from those stored results, so whatever
 * changes their inputs has to run it again. New levels arrive through showAudio, which ages the
 * peaks and asks for a repaint. Levels become lengths through fraction, so bars, markers and dB
 * labels share one scale.
 */
#include "audiometerwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "audioscale.h"

namespace {

// In dB per showAudio call, not per second: at 25 calls a second a marker falls 5 dB a second.
const double kPeakFall = 0.2;

int textWidth(const QFontMetrics& metrics, const QString& text)
{
    return metrics.horizontalAdvance(text);
}

QString dbText(int value)
{
    return QString::asprintf("%d", value);
}

}

AudioMeterWidget::AudioMeterWidget(QWidget* parent)
    : QWidget(parent)
    , m_barArea(0, 0, 0, 0)
    , m_cellSize()
    , m_orientation(Qt::Vertical)
    , m_maxDb(0.0)
{
    setFont(meterFont(font()));
    // Without tracking, move events would arrive only while a mouse button is held, and the tool
    // tip relies on them.
    setMouseTracking(true);
}

void AudioMeterWidget::setDbLabels(const QVector<int>& labels)
{
    m_dbLabels = labels;
    // Ascending order is needed twice: the last label is taken as the top of the scale, and
    // drawDbLabels thins out labels by comparing each one with the last one drawn below or left of
    // it.
    std::sort(m_dbLabels.begin(), m_dbLabels.end());
    // An empty list hides the labels but leaves the top of the scale as it was.
    if (!m_dbLabels.isEmpty())
        m_maxDb = m_dbLabels.last();
    calculateLayout();
}

void AudioMeterWidget::setChannelLabels(const QStringList& labels)
{
    m_channelLabels = labels;
    // The labels take room from the bars, and their number sets the number of cells while no
    // levels have arrived.
    calculateLayout();
}

void AudioMeterWidget::setChannelLabelUnits(const QString& units)
{
    m_units = units;
}

void AudioMeterWidget::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    calculateLayout();
}

void AudioMeterWidget::showAudio(const QVector<double>& levels)
{
    m_levels = levels;
    // A new channel count makes the old peaks meaningless, so they restart at the levels and the
    // cells are divided anew. This also keeps both lists the same length for the loop below.
    if (m_levels.size() != m_peaks.size()) {
        m_peaks = m_levels;
        calculateLayout();
    } else {
        for (int i = 0; i < m_levels.size(); ++i) {
            // The peak falls first and is then lifted to the level if that is as high or higher. A
            // peak of -6.0 becomes -6.2 at a level of -10, but -3.0 at a level of -3.
            m_peaks[i] -= kPeakFall;
            if (m_levels[i] >= m_peaks[i])
                m_peaks[i] = m_levels[i];
        }
    }
    update();
    updateToolTip();
}

// Share of the bar length for a level, with the highest dB label at 1. With a top label of 3 the
// top deflection is 1.075, so 0 dB fills 1 / 1.075, about 0.93 of the bar.
double AudioMeterWidget::fraction(double level) const
{
    const double top = iecScale(m_maxDb);
    return top > 0.0 ? iecScale(level) / top : 0.0;
}

void AudioMeterWidget::calculateLayout()
{
    // Two cells stand in until levels or channel labels are known, so n is never zero in the
    // divisions below. Levels take precedence over labels because they decide how many bars are
    // drawn.
    int n = 2;
    if (!m_levels.isEmpty())
        n = m_levels.size();
    else if (!m_channelLabels.isEmpty())
        n = m_channelLabels.size();
    const QFontMetrics metrics(font());
    const int fh = metrics.height();
    const int w = width();
    const int h = height();

    if (m_orientation == Qt::Horizontal) {
        int labelWidth = 0;
        for (const QString& label : m_channelLabels)
            labelWidth = qMax(labelWidth, textWidth(metrics, label));
        if (!m_channelLabels.isEmpty())
            labelWidth += 2;
        const int labelHeight = m_dbLabels.isEmpty() ? 0 : fh + 2;
        // Whole pixels per cell keep the bars equally thick. The bar area then shrinks to n *
        // pitch, and the remainder of the division stays unused.
        const int pitch = (h - labelHeight) / n;
        m_barArea = QRectF(labelWidth, 0, w - labelWidth, n * pitch);
        m_cellSize = QSizeF(w - labelWidth, pitch);
        m_gradient = QLinearGradient(labelWidth, 0, labelWidth + m_barArea.width(), 0);
    } else {
        int labelWidth = 0;
        for (int value : m_dbLabels)
            labelWidth = qMax(labelWidth, textWidth(metrics, dbText(value)));
        if (!m_dbLabels.isEmpty())
            labelWidth += 2;
        const int labelHeight = m_channelLabels.isEmpty() ? 0 : fh + 2;
        // For example, a width of 100 with 20 for labels and 3 channels gives a pitch of 26 and a
        // bar area 78 wide, leaving 2 pixels free at the right.
        const int pitch = (w - labelWidth) / n;
        m_barArea = QRectF(labelWidth, 0, n * pitch, h - labelHeight);
        m_cellSize = QSizeF(pitch, h - labelHeight);
        // Runs from the bottom up, so that stop 0.0 lies at the quiet end, as it does at the left
        // in the horizontal case.
        m_gradient = QLinearGradient(0, m_barArea.height(), 0, 0);
    }

    const double top = iecScale(m_maxDb);
    m_gradient.setStops({});
    m_gradient.setColorAt(0.0, Qt::darkGreen);
    // The stops are deflections divided by the top one: 0.7 is -12 dB, 0.85 is -6 dB and 1.0 is 0
    // dB. With a top label of 3 they land near 0.65, 0.79 and 0.93. qMin keeps them in the 0 to 1
    // range that QGradient accepts when the top lies below 0 dB.
    m_gradient.setColorAt(qMin(1.0, 0.7 / top), Qt::green);
    m_gradient.setColorAt(qMin(1.0, 0.85 / top), Qt::yellow);
    m_gradient.setColorAt(qMin(1.0, 1.0 / top), Qt::red);
    if (m_maxDb > 0.0)
        m_gradient.setColorAt(1.0, Qt::darkRed);
}

void AudioMeterWidget::resizeEvent(QResizeEvent*)
{
    calculateLayout();
}

void AudioMeterWidget::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor text = palette().color(QPalette::Text);
    text.setAlpha(255);
    painter.setPen(text);
    drawDbLabels(painter);
    drawChannelLabels(painter);
    // The labels needed the text pen; from here on a transparent pen leaves the bars and markers
    // without an outline.
    painter.setPen(QPen(Qt::transparent, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The gradient is in widget coordinates and spans the whole bar area, so a longer bar uncovers
    // further colours instead of squeezing all of them into its own length.
    painter.setBrush(m_gradient);
    drawBars(painter);
    drawPeaks(painter);
}

void AudioMeterWidget::drawBars(QPainter& painter)
{
    const double x = m_barArea.x();
    const double y = m_barArea.y();
    const double h = m_barArea.height();
    const int count = m_levels.size();
    for (int k = 0; k < count; ++k) {
        const double f = fraction(m_levels[k]);
        QRectF bar;
        if (m_orientation == Qt::Horizontal) {
            const double t = m_cellSize.height();
            // Rows count from the bottom, so channel 0 gets the highest row and is drawn at the
            // top. With two channels and 10 pixel cells it has row 1, a bottom of 20 - 10 - 1 = 9,
            // and fills y 0 to 9.
            const int row = count - 1 - k;
            const double bottom = y + h - row * t - 1;
            bar = QRectF(x, bottom - t + 1, f * m_cellSize.width(), t - 1);
        } else {
            const double t = m_cellSize.width();
            const double height = f * m_cellSize.height();
            // Bars grow up from the lower edge; the offset of 1 and the width of t - 1 leave a one
            // pixel gap between neighbours.
            bar = QRectF(x + k * t + 1, y + h - height, t - 1, height);
        }
        painter.drawRoundedRect(bar, 3, 3);
    }
}

void AudioMeterWidget::drawPeaks(QPainter& painter)
{
    const double x = m_barArea.x();
    const double y = m_barArea.y();
    const double h = m_barArea.height();
    const int count = qMin(m_levels.size(), m_peaks.size());
    for (int k = 0; k < count; ++k) {
        // Exact comparison works here because showAudio copies the level into the peak when the
        // level catches up. Such a marker would only cover the end of its own bar.
        if (m_peaks[k] == m_levels[k])
            continue;
        const double f = fraction(m_peaks[k]);
        if (m_orientation == Qt::Horizontal) {
            const double t = m_cellSize.height();
            const int row = count - 1 - k;
            const double bottom = y + h - row * t - 1;
            const double p = x + f * m_cellSize.width();
            // The marker is 3 pixels thick with its outer edge at the peak. Near the quiet end it
            // would stick out of the bar area, so it is left out.
            if (p - 3 < x)
                continue;
            painter.drawRoundedRect(QRectF(p - 3, bottom - t + 1, 3, t - 1), 3, 3);
        } else {
            const double t = m_cellSize.width();
            const double p = y + h - f * m_cellSize.height();
            // Same rule for vertical bars, where the marker hangs down from the peak position.
            if (p + 3 > y + h)
                continue;
            painter.drawRoundedRect(QRectF(x + k * t + 1, p, t - 2, 3), 3, 3);
        }
    }
}

void AudioMeterWidget::drawDbLabels(QPainter& painter)
{
    const QFontMetrics metrics(font());
    const int fh = metrics.height();
    const double x = m_barArea.x();
    const double y = m_barArea.y();
    const double w = m_barArea.width();
    const double h = m_barArea.height();
    if (m_orientation == Qt::Horizontal) {
        const int baseline = int(y + h + fh + 2);
        int rightEnd = 0;
        for (int value : m_dbLabels) {
            const QString text = dbText(value);
            const int tw = textWidth(metrics, text);
            int labelX = int(x + w * fraction(value) - tw / 2);
            // The highest label is centred on the end of the bar and would be cut off, so it is
            // pushed back inside the widget.
            if (labelX + tw > width())
                labelX = width() - tw;
            // Labels are placed from the quiet end, and one is skipped unless it starts more than
            // a pixel after the last one drawn.
            if (labelX - rightEnd > 1) {
                painter.drawText(labelX, baseline, text);
                rightEnd = labelX + tw;
            }
        }
    } else {
        int lastTop = height();
        for (int value : m_dbLabels) {
            const QString text = dbText(value);
            const int tw = textWidth(metrics, text);
            const int labelX = int(x - tw - 2);
            // drawText takes a baseline, so half the font height is added to centre the number on
            // its level.
            int labelY = int(y + h - h * fraction(value) + fh / 2);
            if (labelY - fh < 0)
                labelY = fh;
            // Going upwards, a label needs its baseline more than a pixel above the top of the
            // last one drawn. With a font height of 12, a label at 106 sets lastTop to 94, and the
            // next must be at 92 or higher up.
            if (lastTop - labelY > 1) {
                painter.drawText(labelX, labelY, text);
                lastTop = labelY - fh;
            }
        }
    }
}

// Labels that would overlap are thinned out to every s-th one.
static int labelStep(int needed, double available)
{
    int step = 1;
    // For example, 100 pixels of labels in 30 available gives 50 at step 2, 33 at step 3 and 25 at
    // step 4, so every fourth label is kept.
    if (needed > available) {
        step = 2;
        while (needed / step > available)
            ++step;
    }
    return step;
}

void AudioMeterWidget::drawChannelLabels(QPainter& painter)
{
    const QFontMetrics metrics(font());
    const int fh = metrics.height();
    const double x = m_barArea.x();
    const double y = m_barArea.y();
    const double h = m_barArea.height();
    const int m = m_channelLabels.size();
    if (m == 0)
        return;
    if (m_orientation == Qt::Horizontal) {
        const double t = m_cellSize.height();
        const int step = labelStep(fh * m, h);
        int previous = int(y);
        for (int i = 0; i < m; i += step) {
            const QString& text = m_channelLabels[i];
            // The same bottom-up row as in drawBars, so each label stands beside its own bar.
            const int row = m - 1 - i;
            const int labelY = int(y + h - row * t - t / 2 + fh / 2);
            const int labelX = int(x - textWidth(metrics, text) - 2);
            if (labelY - previous > 1) {
                painter.drawText(labelX, labelY, text);
                previous = labelY - fh;
            }
        }
    } else {
        const double t = m_cellSize.width();
        int widest = 0;
        for (const QString& label : m_channelLabels)
            widest = qMax(widest, textWidth(metrics, label));
        // Sized by the widest label plus a gap of 2, so one step suits all labels and those kept
        // stay evenly spaced.
        const int step = labelStep((widest + 2) * m, m_barArea.width());
        const int baseline = int(y + h + fh + 2);
        int rightEnd = 0;
        for (int i = 0; i < m; i += step) {
            const QString& text = m_channelLabels[i];
            const int tw = textWidth(metrics, text);
            const int labelX = int(x + i * t + t / 2 - tw / 2);
            if (labelX > rightEnd) {
                painter.drawText(labelX, baseline, text);
                rightEnd = labelX + tw;
            }
        }
    }
}

void AudioMeterWidget::mouseMoveEvent(QMouseEvent*)
{
    updateToolTip();
}

// Runs on mouse moves and on each showAudio call, so the value stays current under a resting
// pointer. That is why the position comes from the global cursor and not from an event.
void AudioMeterWidget::updateToolTip()
{
    QString text;
    const QPoint position = mapFromGlobal(QCursor::pos());
    const int count = m_levels.size();
    if (rect().contains(position)) {
        int k = -1;
        const double x = m_barArea.x();
        const double y = m_barArea.y();
        const double h = m_barArea.height();
        if (m_orientation == Qt::Horizontal) {
            const int t = int(m_cellSize.height());
            // The check on t avoids a division by zero when the cells are less than a pixel thick.
            if (t > 0 && position.y() >= y && position.y() <= y + h)
                k = count - 1 - int(y + h - position.y()) / t;
        } else {
            const int t = int(m_cellSize.width());
            if (t > 0 && position.x() >= x && position.x() <= x + m_barArea.width())
                k = int(position.x() - x) / t;
        }
        // The edges of the bar area are included above, so the outermost pixel can give -1 or
        // count; both are dropped here.
        if (k >= 0 && k < count) {
            const double level = m_levels[k];
            // Very low levels stand for silence and would read oddly as numbers.
            const QString value = level < -90.0 ? QStringLiteral("-inf dB")
                                                : QStringLiteral("%1dBFS").arg(level, 0, 'f', 1);
            text = value;
            if (k < m_channelLabels.size()) {
                // With the unit Hz, a label 1k and a level of -12 this reads "1kHz: -12.0dBFS".
                if (!m_units.isEmpty())
                    text = QStringLiteral("%1%2: %3").arg(m_channelLabels[k], m_units, value);
                else
                    text = QStringLiteral("%1: %2").arg(m_channelLabels[k], value);
            }
        }
    }
    m_toolTip = text;
    // An empty text, left when no bar is under the pointer, makes QToolTip hide the tip.
    QToolTip::showText(QCursor::pos(), text);
}
