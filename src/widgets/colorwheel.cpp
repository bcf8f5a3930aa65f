/*
 * Draws a hue and saturation wheel with a value slider and turns mouse positions into colours. A
 * resize creates the image; drawWheel and drawSlider paint into it and record the regions used for
 * hit tests, and paintEvent lays the two markers on top. A press chooses the control, then presses
 * and drags pass through colorAt to changeColor, which stores, redraws and announces the colour.
 * drawWheel has to run before drawSlider because it clears the whole image.
 */
#include "colorwheel.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace {

// The wheel is turned so that red sits 105 degrees counter-clockwise from the right.
const double kWheelTurn = 105.0;
// The same turn as kWheelTurn, 105 * pi / 180. Drawing uses the degrees and colorAt the radians,
// so both must change together or picked hues no longer match the picture.
const double kWheelTurnRadians = 1.8325957145940461;

} // namespace

ColorWheel::ColorWheel(QWidget* parent)
    : QWidget(parent)
    , m_initialSize(300, 300)
    , m_isMouseDown(false)
    , m_margin(5)
    , m_sliderWidth(30)
    , m_color(Qt::white)
    , m_isInWheel(false)
    , m_isInSlider(false)
{
    resize(m_initialSize);
    setMinimumSize(100, 100);
    // The maximum width is also the reference by which sliderDrawWidth scales.
    setMaximumSize(m_initialSize);
    setCursor(Qt::CrossCursor);
}

QSize ColorWheel::sizeHint() const
{
    return QSize(height(), height());
}

QSize ColorWheel::minimumSizeHint() const
{
    return QSize(100, 100);
}

int ColorWheel::wheelSize() const
{
    // The wheel is square and leaves room for the slider on its right: 300 x 300 gives 270.
    return qMin(height(), width() - m_sliderWidth);
}

// Narrower than the nominal width when the widget is below its full size.
int ColorWheel::sliderDrawWidth() const
{
    // At 300 x 300 the wheel is 270, so (30 + 270) / 300 * 30 = 30; at 150 x 150 it is 120 and the
    // slider 15.
    return int(double(m_sliderWidth + wheelSize()) / maximumWidth() * m_sliderWidth);
}

void ColorWheel::changeColor(const QColor& color)
{
    m_color = color;
    drawWheel();
    drawSlider();
    update();
    emit colorChanged(m_color);
}

QColor ColorWheel::colorAt(const QPoint& point) const
{
    if (!m_image.rect().contains(point))
        return QColor();
    const int s = wheelSize();
    if (m_isInWheel) {
        // Maps the wheel to -1..1 with y pointing up. For s = 270 the point (135, 0) gives x = 0,
        // y = 1: saturation 1 and 90 - 105 = -15 degrees, which wraps to hue 345.
        const double x = 2.0 * point.x() / s - 1.0;
        const double y = 1.0 - 2.0 * point.y() / s;
        const double saturation = qMin(std::hypot(x, y), 1.0);
        double angle = std::atan2(y, x) - kWheelTurnRadians;
        // atan2 less the turn lies between -285 and 75 degrees, so adding one full circle is
        // enough.
        if (angle < 0)
            angle += 2 * M_PI;
        const double hue = angle * 180.0 / M_PI / 360.0;
        return QColor::fromHsvF(hue, saturation, m_color.valueF(), 1.0);
    }
    if (m_isInSlider) {
        // The top is value 1 and the bottom 0: with s = 270 and margin 5, y = 135 gives 1 - 130 /
        // 260 = 0.5.
        const double value = 1.0 - double(point.y() - m_margin) / (s - 2 * m_margin);
        return QColor::fromHsvF(m_color.hueF(), m_color.saturationF(), qBound(0.0, value, 1.0), 1.0);
    }
    return QColor();
}

void ColorWheel::mousePressEvent(QMouseEvent* event)
{
    m_lastPoint = event->localPos().toPoint();
    // The flags are set before colorAt is called, since it reads them to decide which control the
    // point belongs to.
    if (m_wheelRegion.contains(m_lastPoint)) {
        m_isInWheel = true;
        m_isInSlider = false;
    } else if (m_sliderRegion.contains(m_lastPoint)) {
        m_isInWheel = false;
        m_isInSlider = true;
    } else {
        // Neither flag is set here, so a drag that began outside both controls changes nothing
        // when it enters one.
        m_isMouseDown = true;
        return;
    }
    changeColor(colorAt(m_lastPoint));
    m_isMouseDown = true;
}

void ColorWheel::mouseMoveEvent(QMouseEvent* event)
{
    m_lastPoint = event->localPos().toPoint();
    if (!m_isMouseDown)
        return;
    if ((m_wheelRegion.contains(m_lastPoint) && m_isInWheel)
        || (m_sliderRegion.contains(m_lastPoint) && m_isInSlider))
        changeColor(colorAt(m_lastPoint));
}

void ColorWheel::mouseReleaseEvent(QMouseEvent*)
{
    m_isMouseDown = false;
    m_isInWheel = false;
    m_isInSlider = false;
}

void ColorWheel::resizeEvent(QResizeEvent*)
{
    // The draw functions return at once on a null image, so it is created here first, at the new
    // size.
    m_image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    drawWheel();
    drawSlider();
    update();
}

void ColorWheel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::black);

    const int s = wheelSize();
    const int r = s / 2;
    painter.translate(r, r);
    // Positive painter angles run clockwise, hues counter-clockwise, hence 360 minus the hue. Hue
    // 120 turns 240 - 105 = 135 clockwise. A grey has hue -1, but its saturation 0 keeps the
    // marker at the centre, where the angle does not matter.
    painter.rotate(360 - m_color.hue());
    painter.rotate(-kWheelTurn);
    painter.drawEllipse(QRectF(r * m_color.saturationF() - 4, -4, 8, 8));
    painter.resetTransform();

    const int sliderHeight = s - 2 * m_margin;
    painter.translate(s, m_margin + sliderHeight * (1.0 - m_color.valueF()));
    painter.drawRect(QRectF(0, 0, sliderDrawWidth(), 4));
    painter.resetTransform();
}

void paintHueDisc(QPainter& painter, const QRectF& disc, qreal radius)
{
    QConicalGradient hues(0, 0, 0);
    hues.setColorAt(0.0, Qt::red);
    hues.setColorAt(1.0 / 6, Qt::yellow);
    hues.setColorAt(0.375, Qt::green);
    hues.setColorAt(0.5, Qt::cyan);
    hues.setColorAt(2.0 / 3, Qt::blue);
    hues.setColorAt(0.875, Qt::magenta);
    // Red closes the circle, so there is no seam where the gradient ends and starts again.
    hues.setColorAt(1.0, Qt::red);
    painter.setBrush(hues);
    painter.drawEllipse(disc);

    // White fades out towards the rim, which makes saturation grow with the distance from the
    // centre, as colorAt computes it.
    QRadialGradient white(0, 0, radius);
    white.setColorAt(0.0, Qt::white);
    white.setColorAt(1.0, Qt::transparent);
    painter.setBrush(white);
    painter.drawEllipse(disc);
}

void ColorWheel::drawWheel()
{
    if (m_image.isNull())
        return;
    const int s = wheelSize();
    const int r = s / 2;
    m_image.fill(Qt::transparent);
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(r, r);
    painter.rotate(-kWheelTurn);
    painter.setPen(Qt::NoPen);

    const QRectF disc(m_margin - r, m_margin - r, 2 * (r - m_margin), 2 * (r - m_margin));
    paintHueDisc(painter, disc, r);

    // The region is in widget coordinates, not the painter's moved ones. With s = 270 the disc
    // runs from -130 to 130 around 135, which is 5 to 265 here.
    m_wheelRegion = QRegion(m_margin, m_margin, s - 2 * m_margin, s - 2 * m_margin, QRegion::Ellipse);
}

void ColorWheel::drawSlider()
{
    if (m_image.isNull())
        return;
    const int s = wheelSize();
    const int width = sliderDrawWidth();
    const int height = s - 2 * m_margin;
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(s, m_margin);
    painter.setPen(Qt::NoPen);
    QLinearGradient shade(0, 0, width, height);
    shade.setColorAt(0.0, Qt::white);
    shade.setColorAt(1.0, Qt::black);
    painter.setBrush(shade);
    painter.drawRect(0, 0, width, height);
    m_sliderRegion = QRegion(s, m_margin, width, height);
}
