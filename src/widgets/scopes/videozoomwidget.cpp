/*
 * Paints part of a frame with each pixel enlarged to a square, and reads out single pixel values.
 * takeFrame stores a frame under m_mutex and queues a repaint; painting, mouse handling and
 * pixelValues lock the same mutex when they use it. m_imageOffset is the frame pixel in the top
 * left cell and m_zoom the cell size, and together they map pointer positions to pixels. Signals
 * are emitted after the mutex is released, because a connected slot may call back into
 * pixelValues.
 */
#include "videozoomwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace {

const int kMinZoom = 2;
const int kMaxZoom = 20;

// One pixel's RGB from its Y'CbCr and back, in the frame's matrix (BT.709 or
// BT.601) and range, rounded once.
class PixelColour
{
public:
    // 709 selects the BT.709 weights; any other value gets those of BT.601.
    PixelColour(int colorspace, bool fullRange)
        : m_kr(colorspace == 709 ? 0.2126 : 0.299)
        , m_kb(colorspace == 709 ? 0.0722 : 0.114)
        , m_full(fullRange)
    {
    }

    void toRgb(VideoZoomWidget::PixelValues& values) const
    {
        // Limited range puts black at 16 and white at 235, with chroma spanning 224 steps around
        // 128. BT.601 red, (81, 90, 240), gives a luma of 0.297 and a cr of 0.5, and comes out as
        // (254, 0, 0).
        const double luma = m_full ? values.y / 255.0 : (values.y - 16) / 219.0;
        const double scale = m_full ? 255.0 : 224.0;
        const double cb = (values.u - 128) / scale;
        const double cr = (values.v - 128) / scale;
        const double r = luma + 2.0 * (1.0 - m_kr) * cr;
        const double b = luma + 2.0 * (1.0 - m_kb) * cb;
        // Green is what remains of luma once the weighted red and blue are taken out, so both must
        // be computed first and unrounded.
        const double g = (luma - m_kr * r - m_kb * b) / (1.0 - m_kr - m_kb);
        values.r = byte(r * 255.0);
        values.g = byte(g * 255.0);
        values.b = byte(b * 255.0);
    }

    void toYuv(VideoZoomWidget::PixelValues& values) const
    {
        const double r = values.r / 255.0;
        const double g = values.g / 255.0;
        const double b = values.b / 255.0;
        // The reverse of toRgb: with BT.601 in limited range, (255, 0, 0) gives a luma of 0.299
        // and so Y 81, U 90, V 240.
        const double luma = m_kr * r + (1.0 - m_kr - m_kb) * g + m_kb * b;
        const double cb = (b - luma) / (2.0 * (1.0 - m_kb));
        const double cr = (r - luma) / (2.0 * (1.0 - m_kr));
        values.y = byte(m_full ? luma * 255.0 : 16.0 + luma * 219.0);
        values.u = byte(128.0 + cb * (m_full ? 255.0 : 224.0));
        values.v = byte(128.0 + cr * (m_full ? 255.0 : 224.0));
    }

private:
    // Bounded before the cast, which would otherwise wrap. The blue of the red example in toRgb
    // rounds to -1 and would turn into 255.
    static uint8_t byte(double value) { return uint8_t(qBound(0L, std::lround(value), 255L)); }

    double m_kr;
    double m_kb;
    bool m_full;
};

// The offset along one axis that keeps `view` cells inside `size` frame pixels.
int clampOffset(int offset, int size, int view)
{
    // The upper limit is applied first, so a view larger than the frame ends at 0 and not at a
    // negative offset. Offset 1900 with size 1920 and view 40 becomes 1880.
    return qMax(0, qMin(offset, size - view));
}

}

VideoZoomWidget::VideoZoomWidget(QWidget* parent)
    : QWidget(parent)
    , m_locked(false)
    , m_zoom(10)
    , m_imageOffset(0, 0)
    , m_mouseGrabPixel(0, 0)
    , m_selectedPixel(-1, -1)
{
    setMouseTracking(true);
}

QSize VideoZoomWidget::sizeHint() const
{
    return QSize(400, 400);
}

void VideoZoomWidget::takeFrame(const SharedFrame& frame)
{
    if (!frame.is_valid())
        return;
    // Both formats needed later are requested here, before the lock is taken, so that this work
    // doesn't hold up painting.
    frame.get_image(mlt_image_yuv420p);
    frame.get_image(mlt_image_rgb);
    {
        QMutexLocker locker(&m_mutex);
        m_frame = frame;
    }
    // Queued because a widget may be updated only from its own thread, and takeFrame can be called
    // from another.
    QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

SharedFrame VideoZoomWidget::currentFrame()
{
    QMutexLocker locker(&m_mutex);
    return m_frame;
}

QRect VideoZoomWidget::visiblePixelRect() const
{
    // Whole cells only: at zoom 10 a width of 405 counts as 40 pixels.
    return QRect(m_imageOffset.x(), m_imageOffset.y(), width() / m_zoom, height() / m_zoom);
}

bool VideoZoomWidget::inFrame(const QPoint& pixel) const
{
    // Reads m_frame without locking, so the caller must hold m_mutex. Without a valid frame no
    // pixel is inside.
    return m_frame.is_valid() && pixel.x() >= 0 && pixel.y() >= 0 && pixel.x() < m_frame.get_image_width()
           && pixel.y() < m_frame.get_image_height();
}

QPoint VideoZoomWidget::framePoint(const QPointF& position) const
{
    // Rounds to a whole widget position, then divides by the cell size: 57.6 at zoom 10 is cell 5,
    // which with an offset of 100 is pixel 105.
    const int x = int(std::floor(position.x() + 0.5));
    const int y = int(std::floor(position.y() + 0.5));
    return QPoint(x / m_zoom + m_imageOffset.x(), y / m_zoom + m_imageOffset.y());
}

bool VideoZoomWidget::pixelValues(const QPoint& p, PixelValues& values)
{
    QMutexLocker locker(&m_mutex);
    if (!inFrame(p))
        return false;
    // Read from the frame's own image; the conversions made for painting round twice.
    const PixelColour colour(m_frame.get_int("colorspace"), m_frame.get_int("full_range") != 0);
    const int w = m_frame.get_image_width();
    const int h = m_frame.get_image_height();
    const mlt_image_format format = m_frame.get_image_format();
    const uint8_t* own = m_frame.get_image(format);
    if (own && (format == mlt_image_rgb || format == mlt_image_rgba)) {
        // Packed rows of 3 or 4 bytes per pixel. R, G and B are exact here, and Y, U and V are
        // derived from them.
        const uint8_t* pixel = own + (size_t(p.y()) * w + p.x()) * (format == mlt_image_rgb ? 3 : 4);
        values.r = pixel[0];
        values.g = pixel[1];
        values.b = pixel[2];
        colour.toYuv(values);
        return true;
    }
    if (own && format == mlt_image_yuv422) {
        // Two neighbouring pixels share four bytes: Y, U, Y, V. For x = 5 the pair starts at byte
        // 8 of the row, with its luma at byte 10, U at 9 and V at 11.
        const uint8_t* pair = own + (size_t(p.y()) * w + (p.x() & ~1)) * 2;
        values.y = pair[(p.x() & 1) * 2];
        values.u = pair[1];
        values.v = pair[3];
        colour.toRgb(values);
        return true;
    }
    const uint8_t* yuv = m_frame.get_image(mlt_image_yuv420p);
    if (!yuv)
        return false;
    // One chroma sample serves a block of 2 x 2 pixels: (5, 3) in a frame 1920 wide uses sample 1
    // * 960 + 2 = 962. The V plane starts after the luma plane and a quarter of its size for U.
    const size_t chroma = size_t(p.y() / 2) * (w / 2) + p.x() / 2;
    values.y = yuv[size_t(p.y()) * w + p.x()];
    values.u = yuv[size_t(w) * h + chroma];
    values.v = yuv[size_t(w) * h * 5 / 4 + chroma];
    colour.toRgb(values);
    return true;
}

void VideoZoomWidget::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QMutexLocker locker(&m_mutex);
    if (!m_frame.is_valid())
        return;
    const int w = m_frame.get_image_width();
    const int h = m_frame.get_image_height();
    const uint8_t* rgb = m_frame.get_image(mlt_image_rgb);
    if (!rgb)
        return;
    const int z = m_zoom;
    const int ox = m_imageOffset.x();
    const int oy = m_imageOffset.y();
    // Stops at the last whole cell or at the frame's edge, whichever comes first, so the index
    // below stays inside the image.
    for (int r = 0; r < height() / z && oy + r < h; ++r) {
        for (int c = 0; c < width() / z && ox + c < w; ++c) {
            const uint8_t* pixel = rgb + (size_t(oy + r) * w + ox + c) * 3;
            painter.fillRect(c * z, r * z, z, z, QColor(pixel[0], pixel[1], pixel[2]));
        }
    }
    // A smaller new frame may leave the old selection outside it, and reading its colour would
    // then run past the image.
    if (inFrame(m_selectedPixel)) {
        const uint8_t* pixel = rgb + (size_t(m_selectedPixel.y()) * w + m_selectedPixel.x()) * 3;
        const QColor colour(pixel[0], pixel[1], pixel[2]);
        // value() is the largest of the three components, so a bright pixel gets a black outline
        // and a dark one a white outline.
        painter.setPen(QPen(colour.value() <= 128 ? Qt::white : Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(z * (m_selectedPixel.x() - ox), z * (m_selectedPixel.y() - oy), z, z);
    }
}

void VideoZoomWidget::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QMutexLocker locker(&m_mutex);
    const QPoint p = framePoint(event->localPos());
    if (!inFrame(p))
        return;
    // A click selects even while the selection is locked. The pixel also becomes the anchor for a
    // drag that may follow.
    m_selectedPixel = p;
    m_mouseGrabPixel = p;
    locker.unlock();
    emit pixelSelected(p);
    update();
}

void VideoZoomWidget::mouseMoveEvent(QMouseEvent* event)
{
    QMutexLocker locker(&m_mutex);
    const QPoint p = framePoint(event->localPos());
    if (!inFrame(p))
        return;
    // The size is copied while the lock is held, since takeFrame may replace the frame afterwards.
    const int w = m_frame.get_image_width();
    const int h = m_frame.get_image_height();
    locker.unlock();
    if (event->buttons() & Qt::LeftButton) {
        if (p != m_mouseGrabPixel) {
            const QPoint position(int(std::floor(event->localPos().x() + 0.5)),
                                  int(std::floor(event->localPos().y() + 0.5)));
            // Keeps the grabbed pixel under the pointer: with pixel 105 grabbed at zoom 10, moving
            // to position 38 (cell 3) sets the offset to 102. The clamp stops the drag at the
            // frame's edges.
            m_imageOffset = QPoint(clampOffset(m_mouseGrabPixel.x() - position.x() / m_zoom, w, width() / m_zoom),
                                   clampOffset(m_mouseGrabPixel.y() - position.y() / m_zoom, h, height() / m_zoom));
        }
        update();
    } else if (!m_locked) {
        m_selectedPixel = p;
        emit pixelSelected(p);
        update();
    } else {
        update();
    }
}

void VideoZoomWidget::wheelEvent(QWheelEvent* event)
{
    QMutexLocker locker(&m_mutex);
    if (!m_frame.is_valid())
        return;
    // angleDelta counts eighths of a degree and a usual wheel notch is 15 degrees, so 120 gives
    // one step. A small delta such as 40 is 5 degrees and rounds to no step.
    const int degrees = int(std::floor(event->angleDelta().y() * 0.125 + 0.5));
    const int steps = int(std::floor(degrees / 15.0 + 0.5));
    const int zoom = qBound(kMinZoom, m_zoom + steps, kMaxZoom);
    if (zoom == m_zoom) {
        event->accept();
        return;
    }
    const int w = m_frame.get_image_width();
    const int h = m_frame.get_image_height();
    // The pixel in the middle stays in the middle. 400 wide at zoom 10 with offset 100 has pixel
    // 119 there; at zoom 11 the new offset is 119 - 18 = 101. This needs the old zoom, so m_zoom
    // is assigned afterwards.
    const int cx = ((width() - 1) / 2) / m_zoom + m_imageOffset.x();
    const int cy = ((height() - 1) / 2) / m_zoom + m_imageOffset.y();
    m_imageOffset = QPoint(clampOffset(cx - (width() / zoom) / 2, w, width() / zoom),
                           clampOffset(cy - (height() / zoom) / 2, h, height() / zoom));
    m_zoom = zoom;
    locker.unlock();
    emit zoomChanged(zoom);
    update();
    event->accept();
}

void VideoZoomWidget::selectPixel(const QPoint& pixel)
{
    QMutexLocker locker(&m_mutex);
    if (!inFrame(pixel))
        return;
    m_selectedPixel = pixel;
    update();
    // Released before the signal, whose receiver reads the pixel's values under the same mutex.
    locker.unlock();
    emit pixelSelected(pixel);
}

void VideoZoomWidget::setImageOffset(const QPoint& offset)
{
    QMutexLocker locker(&m_mutex);
    // Requires just the top left pixel to be inside the frame. Cells beyond the right or bottom
    // edge are left unpainted.
    if (!inFrame(offset))
        return;
    m_imageOffset = offset;
    update();
}

void VideoZoomWidget::lock(bool locked)
{
    // Read where the pointer moves without the left button; clicks and selectPixel ignore it.
    m_locked = locked;
}
