/*
 * Plots how often each luma value occurs in every column of the newest frame and shows it behind
 * two IRE lines. refreshScope builds the plot at frame width by 256 rows, scales it to the
 * requested size and swaps it into m_displayImg under m_mutex. paintEvent stretches that image
 * over the widget and draws the lines on top, while valueText uses the same two line positions to
 * turn a pointer row into IRE.
 */
#include "videowaveformscopewidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "audioscale.h"
#include "logger.h"
#include "samplecounts.h"
#include "videorgbplotscopewidget.h"

namespace {

// The rows of the 0 and 100 IRE marks (luma 16 and 235) in a widget h high.
double ireZeroY(double h)
{
    // Luma 0 is the bottom edge and 255 the top: in a widget 255 high the 0 line is at row 239 and
    // the 100 line at row 20.
    return h - 16 * h / 255;
}

double ireHundredY(double h)
{
    return h - 235 * h / 255;
}

}

VideoWaveformScopeWidget::VideoWaveformScopeWidget()
    : ScopeWidget(QStringLiteral("VideoWaveform"))
{
    setMouseTracking(true);
}

VideoWaveformScopeWidget::~VideoWaveformScopeWidget()
{
    // Waits while the images and the frame that refreshScope works on still exist.
    waitForRefresh();
}

QString VideoWaveformScopeWidget::getTitle()
{
    return tr("Video Waveform");
}

QImage VideoWaveformScopeWidget::displayImage()
{
    QMutexLocker locker(&m_mutex);
    return m_displayImg;
}

void VideoWaveformScopeWidget::refreshScope(const QSize& size, bool)
{
    // Keeps the newest frame and drops the rest; with an empty queue the previous frame is plotted
    // again, which serves a resize.
    while (m_queue.count() > 0)
        m_frame = m_queue.pop();
    const int width = m_frame.get_image_width();
    const int height = m_frame.get_image_height();
    // Here and below, a frame without a picture leaves the last finished plot on display.
    if (!m_frame.is_valid() || width == 0 || height == 0)
        return;
    const uint8_t* luma = m_frame.get_image(mlt_image_yuv420p);
    if (!luma)
        return;
    // A grey RGBX8888 pixel has the bytes of the same RGB32 pixel; plotted as RGB32 it
    // is scaled without a conversion first.
    if (m_renderImg.width() != width)
        m_renderImg = QImage(width, 256, QImage::Format_RGB32);
    SampleCounts::plotColumns(luma, width, height, 1, 0, m_renderImg);
    QImage scaled = m_renderImg.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Plotting and scaling are done by now, so the lock covers nothing but the swap.
    QMutexLocker locker(&m_mutex);
    m_displayImg.swap(scaled);
}

void VideoWaveformScopeWidget::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = meterFont(this->font());
    painter.setFont(font);
    painter.setPen(QPen(QColor(255, 255, 255, 127), qRound(devicePixelRatioF())));
    {
        // The lines and labels don't depend on the image, so the lock is released before they are
        // drawn.
        QMutexLocker locker(&m_mutex);
        drawPlot(painter, m_displayImg, rect());
    }
    const double w = width();
    const double h = height();
    const double y100 = ireHundredY(h);
    painter.drawLine(QPointF(0, y100), QPointF(w, y100));
    painter.drawText(3, int(y100 - 3), tr("100"));
    const double y0 = ireZeroY(h);
    // drawText takes a baseline, so the digit's height is added to put its top 3 pixels below the
    // line. The 100 label sits above its line and needs no such shift.
    const int t = QFontMetrics(font).tightBoundingRect(QStringLiteral("0")).height();
    painter.drawLine(QPointF(0, y0), QPointF(w, y0));
    painter.drawText(3, int(y0 + t + 3), tr("0"));
}

QString VideoWaveformScopeWidget::valueText(int x, int y)
{
    const double h = height();
    const double y0 = ireZeroY(h);
    const double unit = (y0 - ireHundredY(h)) / 100;
    // Rows per IRE, then truncated towards zero. With a height of 255 a unit is 2.19 rows: row 130
    // gives 109 / 2.19, so 49, and row 0 gives 109. A height of zero makes the unit zero and is
    // caught here.
    const int ire = unit > 0 ? int((y0 - y) / unit) : 0;
    int imageWidth = 0;
    {
        QMutexLocker locker(&m_mutex);
        imageWidth = m_displayImg.width();
    }
    // Before the first plot there is no image width to map to, so the pixel line is left out.
    if (imageWidth == 0 || width() < 1)
        return tr("IRE: %1").arg(ire);
    return tr("Pixel: %1\nIRE: %2").arg(x * imageWidth / width()).arg(ire);
}

void VideoWaveformScopeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->localPos().toPoint();
    QToolTip::showText(event->globalPos(), valueText(p.x(), p.y()));
}
