/*
 * Draws the colour wheel and brightness bar and turns mouse input into a colour. The first paint,
 * and each one after a size change, renders both parts into m_image and records their hit regions;
 * other paints reuse the image and add the two markers on top. A press notes which region it began
 * in, and colorForPoint converts this and later drag points by that note. Picks, channel setters
 * and the mouse wheel all end in setColor, which asks for a repaint and emits colorChanged.
 */
#include "qmltypes/colorwheelitem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QtMath>

#include "widgets/colorwheel.h"

namespace {

const qreal kWheelRotation = 105.0; // degrees: red sits a little left of the top
// The same 105 degrees in radians. drawWheel and drawWheelDot turn by the degrees while
// colorForPoint subtracts the radians, so change both together or the picked hue no longer matches
// the painted one.
const double kWheelRotationRadians = 1.8325957145940461;

} // namespace

ColorWheelItem::ColorWheelItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
}

void ColorWheelItem::setColor(const QColor& color)
{
    // Stopping on an equal colour keeps a handler of colorChanged that writes the same colour back
    // from looping.
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(m_color);
}

void ColorWheelItem::setRed(int red)
{
    // Compares in 8-bit steps, so writing back the rounded value that red() returned does not
    // coarsen a colour set more finely through setRedF.
    if (red == m_color.red())
        return;
    QColor color = m_color;
    color.setRed(red);
    setColor(color);
}

void ColorWheelItem::setGreen(int green)
{
    if (green == m_color.green())
        return;
    QColor color = m_color;
    color.setGreen(green);
    setColor(color);
}

void ColorWheelItem::setBlue(int blue)
{
    if (blue == m_color.blue())
        return;
    QColor color = m_color;
    color.setBlue(blue);
    setColor(color);
}

void ColorWheelItem::setRedF(qreal red)
{
    if (red == m_color.redF())
        return;
    QColor color = m_color;
    color.setRedF(red);
    setColor(color);
}

void ColorWheelItem::setGreenF(qreal green)
{
    if (green == m_color.greenF())
        return;
    QColor color = m_color;
    color.setGreenF(green);
    setColor(color);
}

void ColorWheelItem::setBlueF(qreal blue)
{
    if (blue == m_color.blueF())
        return;
    QColor color = m_color;
    color.setBlueF(blue);
    setColor(color);
}

int ColorWheelItem::wheelSize() const
{
    // The bar takes another tenth of the wheel's size to its right, hence 1.1. An item 300 wide
    // and 200 high gives min(272.7, 200) = 200, with the bar from x = 200 to 220.
    return int(qMin(width() / 1.1, height()));
}

QColor ColorWheelItem::colorForPoint(const QPoint& point) const
{
    if (!m_image.rect().contains(point))
        return QColor();
    const qreal span = wheelSize() - 2 * m_margin;
    // Relies on the flags set by the press, so a caller must set one first. With size 200 and
    // margin 5 the span is 190, and the point (100, 5) gives x = 0, y = 1: 90 - 105 = -15 degrees,
    // wrapped to 345, so the hue is about 0.958 at full saturation.
    if (m_isInWheel) {
        const qreal x = 2.0 * (point.x() - m_margin) / span - 1.0;
        const qreal y = 2.0 * (1.0 - (point.y() - m_margin) / span) - 1.0;
        const qreal radius = qSqrt(x * x + y * y);
        qreal angle = qAtan2(y, x) - kWheelRotationRadians;
        if (angle < 0)
            angle += 2 * M_PI;
        // Pixels at the rim can lie slightly beyond radius 1, and fromHsvF returns an invalid
        // colour for a saturation above 1. The brightness is kept, and the picked colour is opaque
        // whatever the alpha was.
        return QColor::fromHsvF(angle / (2 * M_PI), qMin(radius, 1.0), m_color.valueF(), 1.0);
    }
    if (m_isInSlider) {
        const qreal value = 1.0 - (point.y() - m_margin) / span;
        // A grey has the hue -1, which fromHsvF accepts, so the bar works without a hue too.
        return QColor::fromHsvF(m_color.hueF(), m_color.saturationF(), value, 1.0);
    }
    return QColor();
}

void ColorWheelItem::paint(QPainter* painter)
{
    const QSize size = QSize(int(width()), int(height()));
    // The hit regions are set inside drawWheel and drawSlider. Until the first paint they are
    // empty and a press picks nothing.
    if (size != m_size) {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        drawWheel();
        drawSlider();
        m_size = size;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawImage(0, 0, m_image);
    drawWheelDot(*painter);
    drawSliderBar(*painter);
}

void ColorWheelItem::drawWheel()
{
    const int size = wheelSize();
    const int r = size / 2;
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.translate(r, r);
    painter.rotate(-kWheelRotation);
    painter.setPen(Qt::NoPen);
    const QRect disc(QPoint(m_margin - r, m_margin - r), QPoint(r - m_margin - 1, r - m_margin - 1));
    paintHueDisc(painter, disc, r);

    // The region is in item coordinates, while the disc is drawn around a moved origin. For size
    // 200 this is 100 + (10 - 200) / 2 = 5, the margin, so region and disc cover the same square.
    const int corner = r + (2 * m_margin - size) / 2;
    m_wheelRegion = QRegion(corner, corner, size - 2 * m_margin, size - 2 * m_margin, QRegion::Ellipse);
}

void ColorWheelItem::drawSlider()
{
    const int size = wheelSize();
    const int barWidth = size / 10;
    const int barHeight = size - 2 * m_margin;
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, barWidth, barHeight);
    gradient.setColorAt(0.0, Qt::white);
    gradient.setColorAt(1.0, Qt::black);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.translate(size, m_margin);
    painter.drawRect(0, 0, barWidth, barHeight);
    m_sliderRegion = QRegion(size, m_margin, barWidth, barHeight);
}

void ColorWheelItem::drawWheelDot(QPainter& painter)
{
    const int r = wheelSize() / 2;
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::black);
    painter.translate(r, r);
    // The painter turns clockwise but hues run counterclockwise, hence 360 minus the hue. Hue 0
    // ends up 105 degrees counterclockwise from the right, where the disc has its red.
    painter.rotate(360 - m_color.hue());
    painter.rotate(-kWheelRotation);
    painter.drawEllipse(QRectF(r * m_color.saturationF() - m_margin - 4, -4, 8, 8));
    painter.resetTransform();
}

void ColorWheelItem::drawSliderBar(QPainter& painter)
{
    const int size = wheelSize();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : qApp->devicePixelRatio();
    painter.setPen(QPen(Qt::white, qRound(ratio * 2)));
    painter.setBrush(Qt::black);
    // The reverse of the bar formula in colorForPoint: for size 200, brightness 1 is at y = 5 and
    // brightness 0 at y = 195.
    painter.translate(size, m_margin + (size - 2 * m_margin) * (1.0 - m_color.valueF()));
    painter.drawRect(0, 0, size / 10, 4);
    painter.resetTransform();
}

void ColorWheelItem::updateCursor(const QPoint& point)
{
    if (m_wheelRegion.contains(point) || m_sliderRegion.contains(point))
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void ColorWheelItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_lastPoint = event->localPos().toPoint();
    if (m_wheelRegion.contains(m_lastPoint)) {
        m_isInWheel = true;
    } else if (m_sliderRegion.contains(m_lastPoint)) {
        m_isInSlider = true;
    } else {
        // The button counts as down, but with neither region noted a drag from here changes no
        // colour, even when it crosses the wheel.
        m_isMouseDown = true;
        return;
    }
    const QColor color = colorForPoint(m_lastPoint);
    if (color.isValid())
        setColor(color);
    m_isMouseDown = true;
}

void ColorWheelItem::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->localPos().toPoint();
    updateCursor(point);
    if (!m_isMouseDown)
        return;
    m_lastPoint = point;
    // The point must still be in the region where the press began. Dragging from the wheel onto
    // the bar, or out of both, keeps the last colour.
    if ((m_wheelRegion.contains(point) && m_isInWheel) || (m_sliderRegion.contains(point) && m_isInSlider)) {
        const QColor color = colorForPoint(point);
        if (color.isValid())
            setColor(color);
    }
}

void ColorWheelItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_isMouseDown = false;
    m_isInWheel = false;
    m_isInSlider = false;
}

void ColorWheelItem::hoverMoveEvent(QHoverEvent* event)
{
    updateCursor(event->posF().toPoint());
}

void ColorWheelItem::wheelEvent(QWheelEvent* event)
{
    // Angle deltas come in eighths of a degree, and a usual notch is 15 degrees: 120 * 0.125 = 15,
    // so one notch. A delta of 40 is 5 degrees and rounds to no notch.
    const int degrees = qRound(event->angleDelta().y() * 0.125);
    const int notches = qRound(degrees / 15.0);
    QColor color = m_color;
    // Each channel is clamped by itself, so once one reaches 0 or 1 the differences between them
    // shrink, and turning back does not restore them.
    color.setRedF(qBound(0.0, m_color.redF() + m_step * notches, 1.0));
    color.setGreenF(qBound(0.0, m_color.greenF() + m_step * notches, 1.0));
    color.setBlueF(qBound(0.0, m_color.blueF() + m_step * notches, 1.0));
    setColor(color);
    event->accept();
}
