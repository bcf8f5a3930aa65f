/*
 * Counts the luma, red, green and blue values of the newest frame and draws each set of counts as
 * a stepped curve in its own quarter of the widget. refreshScope counts on the refresh thread into
 * local vectors, then swaps all four in under m_mutex; paintEvent and the bin getters read them
 * under the same lock, so they never see a half-written count. The tooltip uses no counts: it
 * derives the value from the pointer position alone.
 */
#include "videohistogramscopewidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "audioscale.h"
#include "logger.h"
#include "samplecounts.h"

VideoHistogramScopeWidget::VideoHistogramScopeWidget()
    : ScopeWidget(QStringLiteral("VideoHistogram"))
{
    setMouseTracking(true);
}

VideoHistogramScopeWidget::~VideoHistogramScopeWidget()
{
    waitForRefresh();
}

QString VideoHistogramScopeWidget::getTitle()
{
    return tr("Video Histogram");
}

// The bins come by reference so that the member is read only once the lock is held; the copy is
// made before the locker releases it.
QVector<uint32_t> VideoHistogramScopeWidget::lockedCopy(const QVector<uint32_t>& bins)
{
    QMutexLocker locker(&m_mutex);
    return bins;
}

QVector<uint32_t> VideoHistogramScopeWidget::lumaBins() { return lockedCopy(m_yBins); }
QVector<uint32_t> VideoHistogramScopeWidget::redBins() { return lockedCopy(m_rBins); }
QVector<uint32_t> VideoHistogramScopeWidget::greenBins() { return lockedCopy(m_gBins); }
QVector<uint32_t> VideoHistogramScopeWidget::blueBins() { return lockedCopy(m_bBins); }

void VideoHistogramScopeWidget::refreshScope(const QSize&, bool)
{
    // Only the newest queued frame is counted; with an empty queue, as after a resize, the
    // previous frame is counted again.
    while (m_queue.count() > 0)
        m_frame = m_queue.pop();
    QVector<uint32_t> yBins(256, 0);
    QVector<uint32_t> rBins(256, 0);
    QVector<uint32_t> gBins(256, 0);
    QVector<uint32_t> bBins(256, 0);
    const int width = m_frame.get_image_width();
    const int height = m_frame.get_image_height();
    if (m_frame.is_valid() && width > 0 && height > 0) {
        const uint8_t* yuv = m_frame.get_image(mlt_image_yuv420p);
        const uint8_t* rgb = m_frame.get_image(mlt_image_rgb);
        const int pixels = width * height;
        // In yuv420p the full-size luma plane comes first, so the first width * height bytes are
        // the luma samples.
        if (yuv)
            SampleCounts::countBytes(yuv, pixels, yBins.data());
        if (rgb)
            SampleCounts::countRgb(rgb, pixels, rBins.data(), gBins.data(), bBins.data());
    }
    QMutexLocker locker(&m_mutex);
    m_yBins.swap(yBins);
    m_rBins.swap(rBins);
    m_gBins.swap(gBins);
    m_bBins.swap(bBins);
}

void VideoHistogramScopeWidget::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(meterFont(font()));
    const int rowHeight = height() / 4;
    const int w = width();
    const QColor text = palette().color(QPalette::Text);
    QMutexLocker locker(&m_mutex);
    paintHistogramRow(painter, tr("Luma"), Qt::white, text, m_yBins, QRect(0, 0, w, rowHeight));
    paintHistogramRow(painter, tr("Red"), Qt::red, Qt::red, m_rBins, QRect(0, rowHeight, w, rowHeight));
    paintHistogramRow(painter, tr("Green"), Qt::green, Qt::green, m_gBins, QRect(0, 2 * rowHeight, w, rowHeight));
    paintHistogramRow(painter, tr("Blue"), Qt::blue, Qt::blue, m_bBins, QRect(0, 3 * rowHeight, w, rowHeight));
}

QString VideoHistogramScopeWidget::rowLabel(const QString& title, const QVector<uint32_t>& bins)
{
    // The limits start crossed so that the first value found replaces both: hits at 16 and 235
    // alone give Min 16, Max 235.
    int lowest = 255;
    int highest = 0;
    bool any = false;
    for (int i = 0; i < bins.size(); ++i) {
        if (bins[i]) {
            any = true;
            lowest = qMin(lowest, i);
            highest = qMax(highest, i);
        }
    }
    if (!any)
        return title;
    return QStringLiteral("%1\tMin: %2\tMax: %3").arg(title).arg(lowest).arg(highest);
}

void VideoHistogramScopeWidget::paintHistogramRow(QPainter& painter, const QString& title, const QColor& fill,
                                                  const QColor& outline, QVector<uint32_t>& bins,
                                                  const QRect& rect)
{
    uint32_t peak = 0;
    for (uint32_t count : bins)
        peak = qMax(peak, count);
    const int f = painter.fontMetrics().height();
    QColor textColor = palette().color(QPalette::Text);
    textColor.setAlpha(255);
    painter.setPen(QPen(textColor, 1));
    painter.drawText(3, rect.top() + f + 3, rowLabel(title, bins));
    // Covers bins still empty before the first refresh as well as all-zero counts, and keeps the
    // divisors n and peak below from being zero.
    if (peak == 0)
        return;

    QLinearGradient gradient(rect.left(), rect.top(), rect.right(), rect.top());
    const QColor dark = fill.darker(200).darker(200);
    gradient.setColorAt(0.0, dark);
    gradient.setColorAt(0.2, dark);
    gradient.setColorAt(0.8, fill);
    gradient.setColorAt(1.0, fill);
    painter.setBrush(gradient);
    painter.setPen(QPen(outline, 1));

    const double width = rect.right() - rect.left() + 1;
    // Leaves room for the label: in a row 100 pixels high from y 0 with f = 15, bottom is 99 and
    // usable 79, so the peak reaches up to y 20, just under the label's baseline at 18.
    const double usable = (rect.bottom() - rect.top()) - f - 5;
    const int n = bins.size();
    QPainterPath path;
    path.moveTo(rect.left(), rect.bottom());
    for (int i = 0; i < n; ++i) {
        const double x = i * width / n;
        const double y = rect.bottom() - bins[i] * usable / peak;
        path.lineTo(x, y);
        // Each bin is a flat step: in a widget 512 wide, bin 10 runs from x 20 to 22.
        path.lineTo(x + width / 256, y);
    }
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    painter.drawPath(path);
}

QString VideoHistogramScopeWidget::valueText(int x, int y) const
{
    const int w = qMax(1, width());
    const int value = (x * 256) / w;
    if (y < height() / 4) {
        const double W = w;
        // Maps value 16 to 0 and 235 to 100: at width 512 those lie at x 32 and 470, 4.38 pixels
        // per unit, so x 260 (value 130) reads 52 and x 0 reads -7.
        const int ire = int((x - 16 * W / 256) / ((235 * W / 256 - 16 * W / 256) / 100));
        return tr("Value: %1\nIRE: %2").arg(value).arg(ire);
    }
    return tr("Value: %1").arg(value);
}

void VideoHistogramScopeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->localPos().toPoint();
    QToolTip::showText(event->globalPos(), valueText(p.x(), p.y()));
}
