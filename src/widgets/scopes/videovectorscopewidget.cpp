/*
 * Turns the newest queued frame into a chart of its chroma samples laid over a cached graticule.
 * refreshScope redraws the graticule when the side length or the colour space has changed, plots
 * the U and V planes into a 256 x 256 image, adds that to a copy of the graticule and swaps the
 * result into m_displayImg, which paintEvent draws. A profile change loads another target table,
 * marks the graticule dirty and requests a refresh. m_mutex guards the finished image, the targets
 * and the dirty flag.
 */
#include "videovectorscopewidget.h"

#include "samplecounts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QToolTip>
#include <QtMath>

#include "logger.h"
#include "mltcontroller.h"
#include "qmltypes/qmlprofile.h"
#include "videorgbplotscopewidget.h"

namespace {

// Studio-range (U, V) of 75 % and then 100 % blue, cyan, green, yellow, red and
// magenta bars under BT.601 and under BT.709.
const QPoint kTargets601[] = {{212, 114}, {156, 44}, {72, 58},  {44, 142}, {100, 212}, {184, 198},
                              {240, 110}, {166, 16}, {54, 34},  {16, 146}, {90, 240},  {202, 222}};
const QPoint kTargets709[] = {{212, 120}, {147, 44}, {63, 52},  {44, 136}, {109, 212}, {193, 204},
                              {240, 118}, {154, 16}, {42, 26},  {16, 138}, {102, 240}, {214, 230}};
// In the order of the target tables: colour i belongs to the 75 % target i and to the 100 % target
// 6 + i.
const QColor kTargetColors[] = {QColor(0, 0, 255),   QColor(0, 255, 255), QColor(0, 255, 0),
                                QColor(255, 255, 0), QColor(255, 0, 0),   QColor(255, 0, 255)};
// Indexes into the second half of a target table, hence the start at 6.
enum { Blue100 = 6, Cyan100, Green100, Yellow100, Red100, Magenta100 };

const QColor kGraticule(255, 255, 255, 127);
// U = V = 128 is neutral chroma, so greys land here and saturation grows with the distance from
// it.
const QPointF kCentre(128, 128);

// The angle in degrees of a chart point as seen from the centre, measured the way
// the ticks and the skin line use it.
double pointAngle(const QPoint& p)
{
    // The ratio is dx over dy, so the angle is taken from the V axis. A point level with the
    // centre would divide by zero and gets plus or minus 90 directly.
    const double dy = p.y() - 128.0;
    if (dy == 0.0)
        return p.x() >= 128 ? 90.0 : -90.0;
    return qRadiansToDegrees(std::atan((p.x() - 128.0) / dy));
}

void drawTick(QPainter& painter, const QPoint& target, double length)
{
    // The sine is negated to make the tick perpendicular to the radius. BT.709 red at (102, 240)
    // lies (-26, 112) from the centre and has the angle -13.1 degrees, which gives the direction
    // (0.97, 0.23), at right angles to it.
    const double theta = qDegreesToRadians(pointAngle(target));
    const QPointF direction(std::cos(theta) * length / 2, -std::sin(theta) * length / 2);
    painter.drawLine(QPointF(target), QPointF(target) + direction);
    painter.drawLine(QPointF(target), QPointF(target) - direction);
}

}

VideoVectorScopeWidget::VideoVectorScopeWidget()
    : ScopeWidget(QStringLiteral("VideoVector"))
    , m_points(12)
    , m_graticuleDirty(false)
{
    setMouseTracking(true);
    // Called directly once to fill m_points and set the dirty flag, so the first refresh has
    // targets to draw.
    profileChanged();
    m_profileConnection = connect(&QmlProfile::singleton(), &QmlProfile::profileChanged, this,
                                  &VideoVectorScopeWidget::profileChanged);
}

VideoVectorScopeWidget::~VideoVectorScopeWidget()
{
    // Disconnected before the wait, so that a profile change can't request another refresh once
    // the wait is over. The wait itself has to come while the members refreshScope uses still
    // exist.
    disconnect(m_profileConnection);
    waitForRefresh();
}

QString VideoVectorScopeWidget::getTitle()
{
    return tr("Video Vector");
}

QImage VideoVectorScopeWidget::displayImage()
{
    QMutexLocker locker(&m_mutex);
    return m_displayImg;
}

QVector<QPoint> VideoVectorScopeWidget::targets()
{
    QMutexLocker locker(&m_mutex);
    return m_points;
}

void VideoVectorScopeWidget::profileChanged()
{
    const int colorspace = Mlt::Controller::singleton().profile().colorspace();
    LOG_DEBUG() << "colorspace" << colorspace;
    {
        QMutexLocker locker(&m_mutex);
        // Any colour space other than 601 gets the BT.709 targets.
        const QPoint* table = colorspace == 601 ? kTargets601 : kTargets709;
        for (int i = 0; i < 12; ++i)
            m_points[i] = table[i];
        // Set under the same lock as the points, so a refresh that sees the flag also sees the new
        // table.
        m_graticuleDirty = true;
    }
    requestRefresh();
}

void VideoVectorScopeWidget::drawGraticule(int side)
{
    // Must be entered with m_mutex free: it is locked below, and a QMutex can't be locked twice by
    // one thread.
    m_graticuleImg = QImage(side, side, QImage::Format_RGB32);
    m_graticuleImg.fill(0);
    QPainter painter(&m_graticuleImg);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Moves the origin to the bottom left and flips the y axis, so the code below draws in chart
    // units of 0 to 256 with V growing upwards. Pen widths and tick lengths are in these units
    // too.
    painter.translate(0, side);
    painter.scale(side / 256.0, -side / 256.0);
    const double d = devicePixelRatioF();

    // Held to the end, so the points can't change halfway through and a profile change can't set
    // the dirty flag just before it is cleared.
    QMutexLocker locker(&m_mutex);
    // Leaves the centre free for the trace: the axes show dimly from about 8 to 13 units out,
    // vanish, and then brighten from 38 units to the rim.
    QRadialGradient axis(kCentre, 128);
    axis.setColorAt(0.0, Qt::transparent);
    axis.setColorAt(0.05, Qt::transparent);
    const QColor dark = QColor(kGraticule.red() / 2, kGraticule.green() / 2, kGraticule.blue() / 2, kGraticule.alpha());
    axis.setColorAt(0.06, dark);
    axis.setColorAt(0.1, dark);
    axis.setColorAt(0.11, Qt::transparent);
    axis.setColorAt(0.3, Qt::transparent);
    axis.setColorAt(1.0, kGraticule);
    painter.setPen(QPen(QBrush(axis), d, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(m_points[Blue100], m_points[Yellow100]);
    painter.drawLine(m_points[Cyan100], m_points[Red100]);
    painter.drawLine(m_points[Green100], m_points[Magenta100]);

    for (int i = 0; i < 6; ++i) {
        painter.setPen(QPen(kTargetColors[i], 2 * d, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        drawTick(painter, m_points[6 + i], 8);
    }
    for (int i = 0; i < 6; ++i) {
        painter.setPen(QPen(kTargetColors[i], d, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        drawTick(painter, m_points[i], 5);
    }

    QRadialGradient skin(kCentre, 128);
    skin.setColorAt(0.0, Qt::transparent);
    skin.setColorAt(0.2, Qt::transparent);
    skin.setColorAt(1.0, kGraticule);
    painter.setPen(QPen(QBrush(skin), d, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    const double alpha = qDegreesToRadians(270 + pointAngle(m_points[Red100]) - 33);
    painter.drawLine(kCentre, QPointF(128 + 120 * std::cos(alpha), 128 - 120 * std::sin(alpha)));
    m_graticuleDirty = false;
}

void VideoVectorScopeWidget::refreshScope(const QSize& size, bool)
{
    const int side = qMin(size.width(), size.height());
    bool dirty = false;
    {
        // Released again before drawGraticule, which takes the lock itself.
        QMutexLocker locker(&m_mutex);
        dirty = m_graticuleDirty;
    }
    if (m_graticuleImg.width() != side || dirty)
        drawGraticule(side);

    // Older frames are dropped. With an empty queue m_frame keeps the last one, so a resize or
    // profile change can still redraw it.
    while (m_queue.count() > 0)
        m_frame = m_queue.pop();
    const int w = m_frame.get_image_width();
    const int h = m_frame.get_image_height();
    const uint8_t* yuv = m_frame.is_valid() && w > 0 && h > 0 ? m_frame.get_image(mlt_image_yuv420p) : nullptr;
    // Without a picture the bare graticule is shown.
    if (!yuv) {
        QImage copy = m_graticuleImg.copy();
        QMutexLocker locker(&m_mutex);
        m_displayImg.swap(copy);
        return;
    }
    if (m_plotImg.width() != 256)
        m_plotImg = QImage(256, 256, QImage::Format_RGBX8888);
    // The planes follow one another: w * h luma bytes, then U and V with a quarter of that each.
    // At 1920 x 1080, U starts at 2073600 and V 518400 bytes later.
    const uint8_t* u = yuv + size_t(w) * h;
    const uint8_t* v = u + size_t(w) * h / 4;
    SampleCounts::plotPairs(u, v, (h / 2) * (w / 2), m_plotImg);
    // A copy, because the graticule is reused by later refreshes.
    QImage composite = m_graticuleImg.copy();
    {
        QPainter painter(&composite);
        // Adding the colours keeps the graticule visible beneath the trace. The inner scope ends
        // the painter before the image is handed over.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        painter.drawImage(composite.rect(), m_plotImg);
    }
    // Locked for the swap alone, so painting doesn't wait for the plotting above.
    QMutexLocker locker(&m_mutex);
    m_displayImg.swap(composite);
}

QRect VideoVectorScopeWidget::chartSquare() const
{
    // Centres the largest square that fits: a 400 x 300 widget gives a square of side 300 starting
    // at x = 50.
    const int right = width() - 1;
    const int bottom = height() - 1;
    if (right > bottom)
        return QRect((right - bottom) >> 1, 0, bottom + 1, bottom + 1);
    return QRect(0, (bottom - right) >> 1, right + 1, right + 1);
}

void VideoVectorScopeWidget::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRect square = chartSquare();
    QMutexLocker locker(&m_mutex);
    drawPlot(painter, m_displayImg, square);
}

QString VideoVectorScopeWidget::valueText(int x, int y) const
{
    const int s = qMin(width(), height());
    const int left = (width() - s) / 2;
    const int top = (height() - s) / 2;
    if (s < 1 || x < left || x > left + s || y < top || y > top + s)
        return QString();
    // Scales the square to 0 to 255, with V counted from the bottom edge. In a 300 x 300 widget
    // the pointer at (150, 0) reads U 128, V 255. The test above has already excluded a side of
    // zero.
    const int u = qRound((x - left) * 255.0 / s);
    const int v = qRound((s - (y - top)) * 255.0 / s);
    return tr("U: %1\nV: %2").arg(u).arg(v);
}

void VideoVectorScopeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->localPos().toPoint();
    QToolTip::showText(event->globalPos(), valueText(p.x(), p.y()));
}
