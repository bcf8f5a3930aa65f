/*
 * Plots how often each value occurs in the columns of the newest frame, with the RGB channels side
 * by side or over one another, and reads values back under the pointer. refreshScope renders into
 * m_renderImg on the refresh thread and takes m_mutex only to swap it with m_displayImg, so
 * painting does not wait for the counting. The two subclasses differ in how they turn a pointer
 * position into a frame pixel.
 */
#include "videorgbplotscopewidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "audioscale.h"
#include "logger.h"
#include "samplecounts.h"

VideoRgbPlotScopeWidget::VideoRgbPlotScopeWidget(const QString& name)
    : ScopeWidget(name)
{
    setMouseTracking(true);
}

VideoRgbPlotScopeWidget::~VideoRgbPlotScopeWidget()
{
    waitForRefresh();
}

QImage VideoRgbPlotScopeWidget::displayImage()
{
    QMutexLocker locker(&m_mutex);
    return m_displayImg;
}

int VideoRgbPlotScopeWidget::displayWidth()
{
    QMutexLocker locker(&m_mutex);
    return m_displayImg.width();
}

void VideoRgbPlotScopeWidget::refreshScope(const QSize&, bool)
{
    while (m_queue.count() > 0)
        m_frame = m_queue.pop();
    const int fw = m_frame.get_image_width();
    const int fh = m_frame.get_image_height();
    // Without a usable frame the last plot stays on display.
    if (!m_frame.is_valid() || fw == 0 || fh == 0)
        return;
    const bool parade = sideBySide();
    const int plotWidth = parade ? 3 * fw : fw;
    const uint8_t* rgb = m_frame.get_image(mlt_image_rgb);
    if (!rgb)
        return;
    // After a swap m_renderImg holds the previous plot, reused while its width still fits;
    // plotColumns overwrites every pixel, so it needs no clearing.
    if (m_renderImg.width() != plotWidth)
        m_renderImg = QImage(plotWidth, 256, QImage::Format_RGBX8888);
    // For a frame 1920 wide the parade has 5760 columns: red from 0, green from 1920, blue from
    // 3840. An offset of 0 puts all three in the same columns.
    SampleCounts::plotColumns(rgb, fw, fh, 3, parade ? fw : 0, m_renderImg);
    QMutexLocker locker(&m_mutex);
    m_displayImg.swap(m_renderImg);
}

void drawPlot(QPainter& painter, const QImage& plot, const QRect& rect)
{
    if (plot.isNull())
        painter.fillRect(rect, Qt::black);
    else
        painter.drawImage(rect, plot);
}

void drawValueGraticule(QPainter& painter, const QWidget& widget)
{
    const QFont font = meterFont(widget.font());
    const int t = QFontMetrics(font).tightBoundingRect(QStringLiteral("0")).height();
    painter.setFont(font);
    painter.setPen(QPen(QColor(255, 255, 255, 127), qRound(widget.devicePixelRatioF())));
    const int w = widget.width();
    const int h = widget.height();
    // The 255 label hangs below its line, as there is no room above the top edge; the others sit
    // just above theirs: at height 510 the line for 191 is at y 128 and its label at 124.
    const struct {
        int value;
        int labelY;
    } lines[] = {{255, t + 3}, {191, h / 4 - 3}, {127, h / 2 - 3}, {64, 3 * h / 4 - 3}, {0, h - 3}};
    for (const auto& line : lines) {
        const int y = int(h - h * line.value / 255.0);
        painter.drawLine(0, y, w, y);
        painter.drawText(3, line.labelY, QString::number(line.value));
    }
}

void VideoRgbPlotScopeWidget::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    {
        QMutexLocker locker(&m_mutex);
        drawPlot(painter, m_displayImg, rect());
    }
    drawValueGraticule(painter, *this);
}

void VideoRgbPlotScopeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->localPos().toPoint();
    QToolTip::showText(event->globalPos(), valueText(p.x(), p.y()));
}

static int plotValue(int y, int h)
{
    // Reverses the graticule's mapping: at height 510, y 128 gives 255 - 64 = 191.
    return 255 - (255 * y) / qMax(1, h);
}

VideoRgbParadeScopeWidget::VideoRgbParadeScopeWidget()
    : VideoRgbPlotScopeWidget(QStringLiteral("RgbParade"))
{
}

QString VideoRgbParadeScopeWidget::getTitle()
{
    return tr("Video RGB Parade");
}

QString VideoRgbParadeScopeWidget::valueText(int x, int y)
{
    const int value = plotValue(y, height());
    const double channelWidth = width() / 3.0;
    const QString channel = x < channelWidth ? tr("Red") : (x < 2 * channelWidth ? tr("Green") : tr("Blue"));
    const int frameWidth = displayWidth() / 3;
    // A parade narrower than 3 pixels has no pixel column to point at.
    if (frameWidth == 0 || int(channelWidth) < 1)
        return tr("Channel: %1\nValue: %2").arg(channel).arg(value);
    // At width 900 over a frame 1920 wide, x 450 lies 150 into the green third: 150 * 1920 / 300
    // is pixel 960.
    const int pixel = int((x % int(channelWidth)) * frameWidth / channelWidth);
    return tr("Channel: %1\nPixel: %2\nValue: %3").arg(channel).arg(pixel).arg(value);
}

VideoRgbWaveformScopeWidget::VideoRgbWaveformScopeWidget()
    : VideoRgbPlotScopeWidget(QStringLiteral("RgbWaveform"))
{
}

QString VideoRgbWaveformScopeWidget::getTitle()
{
    return tr("Video RGB Waveform");
}

QString VideoRgbWaveformScopeWidget::valueText(int x, int y)
{
    const int value = plotValue(y, height());
    const int frameWidth = displayWidth();
    if (frameWidth == 0 || width() < 1)
        return tr("Value: %1").arg(value);
    // Multiplying first keeps the precision of the integer division: 1920 * 400 / 800 is 960,
    // whereas 1920 / 800 would already round down to 2.
    return tr("Pixel: %1\nValue: %2").arg(frameWidth * x / width()).arg(value);
}
