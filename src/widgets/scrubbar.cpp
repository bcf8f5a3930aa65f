/*
 * Turns frame numbers into ruler pixels and mouse positions back into frames. setScale() derives
 * the pixels per frame and the label spacing from the width and the frame rate, then
 * updatePixmap() redraws the cached ruler, as the in, out and marker setters do too. paintEvent()
 * copies that image and lays the head, cursor line and in/out handles over it, so a seek needs
 * only a strip repainted. A press picks what m_drag moves until the release; presses and
 * left-button drags emit seeked(), and onSeek() brings the head to the given frame.
 */
#include "scrubbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>
#include <limits>

#include "mltcontroller.h"

namespace {

const int kSelectionHeight = 14;
// Estimates beyond this many seconds per label all look the same on screen.
const double kMaxLabelSeconds = 1.0e7;

int roundToInt(double value)
{
    // Casting a double outside the int range is undefined, so the value is clamped before
    // rounding; infinity and NaN give 0.
    if (!std::isfinite(value))
        return 0;
    const double limit = std::numeric_limits<int>::max();
    return qRound(qBound(-limit, value, limit));
}

Mlt::Producer* currentProducer()
{
    Mlt::Producer* producer = Mlt::Controller::singleton().producer();
    return producer && producer->is_valid() ? producer : nullptr;
}

QString timecodeOf(Mlt::Producer* producer, int frame)
{
    return QString::fromLatin1(producer->frames_to_time(frame, mlt_time_smpte_df));
}

} // namespace

ScrubBar::ScrubBar(QWidget* parent)
    : QWidget(parent)
    , m_head(0)
    , m_cursor(-1)
    , m_scale(-1.0)
    , m_fps(25.0)
    , m_interval(-1)
    , m_max(1)
    , m_in(-1)
    , m_out(-1)
    , m_margin(kMargin)
    , m_drag(DragNone)
    , m_timecodeWidth(0)
    , m_secondsPerLabel(1)
{
    // Moves must arrive with no button held too, for the timecode tooltip.
    setAttribute(Qt::WA_MouseTracking);
    setMinimumHeight(fontMetrics().height() + 14);
}

void ScrubBar::setFramerate(double fps)
{
    // Takes effect at the next setScale(), which works out the label spacing, so set the rate
    // first.
    m_fps = fps;
}

void ScrubBar::shrinkLabelFont(double ratio)
{
    QFont labelFont = font();
    int points = labelFont.pointSize();
    // A font sized in pixels reports -1 as its point size.
    if (points <= 0)
        points = QFontInfo(labelFont).pointSize();
    // The ruler image is drawn in device pixels, so the font grows with the ratio: 12 points at
    // ratio 2 become (12 - 2) * 2 = 20. The widget's own font is replaced, and a second call would
    // scale it again; setScale() therefore calls this only while m_timecodeWidth is 0.
    const int reduction = points > 10 ? 2 : (points >= 9 ? 1 : 0);
    labelFont.setPointSize(qMax(1, int((points - reduction) * ratio)));
    setFont(labelFont);
    m_timecodeWidth = int(QFontMetrics(labelFont).horizontalAdvance("00:00:00:00") / ratio);
}

// Labels fall every 1, 2, 5 or 10k seconds, then every k minutes, 5k minutes
// or k hours; a value on a step boundary moves up one whole step.
int ScrubBar::labelSeconds(double estimate)
{
    if (!std::isfinite(estimate) || estimate > kMaxLabelSeconds)
        estimate = kMaxLabelSeconds;
    // For example 2 stays 2, 4 gives 5, 47 gives 50, 60 gives 70 and 61 gives 120. Zero or less,
    // as when there is no scale, gives 1.
    const int s = qRound(estimate);
    if (s <= 0)
        return 1;
    if (s > 3600)
        return s / 3600 * 3600 + 3600;
    if (s > 300)
        return s / 300 * 300 + 300;
    if (s > 60)
        return s / 60 * 60 + 60;
    if (s >= 6)
        return s / 10 * 10 + 10;
    if (s > 2)
        return s / 5 * 5 + 5;
    return s;
}

void ScrubBar::setScale(int maximum)
{
    const double r = devicePixelRatioF();
    if (!m_timecodeWidth)
        shrinkLabelFont(r);
    m_max = maximum;
    // An empty ruler has no scale: no ticks, and every pixel maps to frame 0.
    m_scale = maximum > 0 ? double(width() - 2 * m_margin) / maximum : -1.0;
    // A width of exactly two margins gives 0, by which the next line would divide.
    if (m_scale == 0.0)
        m_scale = -1.0;
    // Each label gets at least about 1.8 timecode widths. With a timecode of 70 pixels, 0.5 pixels
    // per frame and 25 fps that is 126 pixels, 252 frames or about 10 s, which labelSeconds()
    // raises to 20; the interval is then 0.5 * 25 * 20 = 250 pixels.
    m_secondsPerLabel = labelSeconds(m_timecodeWidth * 1.8 / m_scale / m_fps);
    m_interval = roundToInt(m_scale * m_fps * m_secondsPerLabel);
    // Hides the cursor line until the next onSeek().
    m_cursor = -1;
    updatePixmap();
}

void ScrubBar::setMargin(int margin)
{
    m_margin = qMax(0, margin);
    setScale(m_max);
}

void ScrubBar::setInPoint(int in)
{
    m_in = in < 0 ? -1 : in;
    updatePixmap();
    // Emitted on each call, even for an unchanged value, so a connected slot must not call back
    // here unconditionally.
    emit inChanged(in);
}

void ScrubBar::setOutPoint(int out)
{
    // Cut to the current maximum, so setScale() has to come first: m_max starts at 1.
    m_out = qMin(out, m_max);
    updatePixmap();
    emit outChanged(out);
}

void ScrubBar::setMarkers(const QList<int>& markers)
{
    m_markers = markers;
    updatePixmap();
}

int ScrubBar::pixelOf(int frame) const
{
    // Counted from the ruler's left edge; callers add m_margin to get a widget position.
    return roundToInt(std::trunc(frame * m_scale));
}

int ScrubBar::frameAt(int x) const
{
    // With margin 14 and 0.5 pixels per frame, x = 114 is frame 200. The clamp keeps a drag past
    // either end within 0 and m_max.
    const double frame = m_scale > 0.0 ? std::trunc((x - m_margin) / m_scale) : 0.0;
    return int(qBound(0.0, frame, double(qMax(0, m_max))));
}

// Repaints the full-height strip between two head positions, wide enough for
// the head triangle on either side.
void ScrubBar::updateStrip(int from, int to)
{
    const int half = height() / 2;
    update(qMin(from, to) + m_margin - half, 0, qAbs(from - to) + 2 * half, height());
}

bool ScrubBar::onSeek(int frame)
{
    // During a head drag the cursor line belongs to the mouse; a seek reported late must not pull
    // it back.
    if (m_drag != DragHead)
        m_cursor = frame;
    const int old = m_head;
    m_head = pixelOf(frame);
    updateStrip(old, m_head);
    return true;
}

void ScrubBar::updatePixmap()
{
    const double r = devicePixelRatioF();
    const int w = int(width() * r);
    const int h = int(height() * r);
    const int margin = int(m_margin * r);
    const int selectionHeight = int(kSelectionHeight * r);

    // The image carries no pixel ratio of its own, so the drawing helpers scale by r themselves.
    // At least one pixel each way, since an empty pixmap is null and cannot be filled.
    m_pixmap = QPixmap(qMax(1, w), qMax(1, h));
    m_pixmap.fill(palette().color(QPalette::Window));
    if (isEnabled() && w > 0 && h > 0) {
        QPainter painter(&m_pixmap);
        painter.setFont(font());
        painter.fillRect(margin, 0, w - 2 * margin, h, palette().color(QPalette::Base));
        drawSelection(painter, r, margin, selectionHeight);
        drawTicks(painter, r, margin, w, h, selectionHeight);
        drawLabels(painter, r, margin, w, selectionHeight);
        drawMarkers(painter, r, margin, h);
    }
    update();
}

void ScrubBar::drawSelection(QPainter& painter, double r, int margin, int selectionHeight)
{
    if (m_in < 0 || m_in >= m_out)
        return;
    const int in = roundToInt(std::trunc(m_in * m_scale * r));
    const int out = roundToInt(std::trunc(m_out * m_scale * r));
    painter.fillRect(margin + in, 0, out - in, selectionHeight, Qt::red);
    // The highlight goes inside the red so that a red frame remains. At ratio 1 a selection from
    // 100 to 200 gets a highlight starting at 103, 94 wide and 12 high.
    const double border = 2 + r;
    painter.fillRect(int(margin + in + border), int(r),
                     int((out - in) - 2 * border - std::floor(0.5 * r)),
                     int(selectionHeight - 2 * r), palette().color(QPalette::Highlight));
}

void ScrubBar::drawTicks(QPainter& painter, double r, int margin, int width, int height,
                         int selectionHeight)
{
    painter.setPen(QPen(palette().color(QPalette::Text), qRound(r)));
    const int step = roundToInt(std::trunc(m_interval * r));
    // Also catches a ruler without a scale, whose interval is negative; the loop below would never
    // end with such a step.
    if (step <= 2)
        return;
    const int end = width - margin;
    const int shortTop = int(height - 3 * r);
    const int mediumTop = int(height - 7 * r);
    for (qint64 tick = margin; tick < end; tick += step) {
        const int x = int(tick);
        painter.drawLine(x, selectionHeight, x, height - 1);
        for (qint64 quarter : {tick + step / 4, tick + 3 * step / 4}) {
            if (quarter < end)
                painter.drawLine(int(quarter), shortTop, int(quarter), height - 1);
        }
        if (tick + step / 2 < end)
            painter.drawLine(int(tick + step / 2), mediumTop, int(tick + step / 2), height - 1);
    }
}

void ScrubBar::drawLabels(QPainter& painter, double r, int margin, int width, int selectionHeight)
{
    const int step = roundToInt(std::trunc(m_interval * r));
    const int labelWidth = int(m_timecodeWidth * r);
    Mlt::Producer* producer = currentProducer();
    if (step <= 2 || labelWidth >= step || !producer)
        return;
    const int ascent = painter.fontMetrics().ascent();
    // Stops early enough for the last label to fit before the right margin.
    const int end = width - margin - labelWidth;
    for (int k = 0; margin + qint64(k) * step < end; ++k) {
        const int x = int(margin + qint64(k) * step);
        // Computed from k each time, so fractional rates do not add up rounding errors: at 29.97
        // fps and 20 s per label, label 3 is frame 1798.
        const int frame = roundToInt(k * m_fps * m_secondsPerLabel);
        painter.drawText(QPointF(x + 2 * r, ascent + selectionHeight - 2 * r),
                         timecodeOf(producer, frame).left(8));
    }
}

void ScrubBar::drawMarkers(QPainter& painter, double r, int margin, int height)
{
    if (m_in >= 0 || m_out >= 0)
        return;
    const QColor highlight = palette().color(QPalette::Highlight);
    const int ascent = painter.fontMetrics().ascent();
    const int boxHeight = int(ascent + 2 * r);
    for (int n = 1; n <= m_markers.size(); ++n) {
        const int x = roundToInt(std::trunc(m_markers[n - 1] * m_scale * r + margin));
        painter.fillRect(x, 0, 1, height, highlight);
        const QString text = QString::number(n);
        // The box is 1.5 times the text, so starting the text a third of the box left of x centres
        // it: text of 12 gives a box of 18 from x - 9 and text from x - 6 to x + 6.
        const int w = int(1.5 * painter.fontMetrics().horizontalAdvance(text));
        painter.fillRect(x - w / 2, 0, w, boxHeight, highlight);
        painter.drawText(QPointF(x - w / 3, boxHeight - 2 * r), text);
    }
}

void ScrubBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    // Scales the device-pixel image to the logical size; the marks below are in logical pixels.
    painter.drawPixmap(rect(), m_pixmap);
    if (!isEnabled())
        return;

    const QColor text = palette().color(QPalette::Text);
    const QPen pen(text, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(text);

    int x = m_head + m_margin;
    painter.drawPolygon(QPolygon({QPoint(x - 7, 0), QPoint(x + 6, 0), QPoint(x, 6)}));

    if (m_cursor >= 0) {
        x = roundToInt(std::trunc(m_cursor * m_scale + m_margin));
        painter.setPen(pen);
        painter.drawLine(x, 0, x, height() - 1);
    }
    if (m_in >= 0) {
        x = roundToInt(std::trunc(m_in * m_scale + m_margin));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(x - 7, 0), QPoint(x - 7, 13), QPoint(x - 1, 7)}));
        painter.setPen(pen);
        painter.drawLine(x, 0, x, 13);
    }
    if (m_out >= 0) {
        x = roundToInt(std::trunc(m_out * m_scale + m_margin));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(x + 7, 0), QPoint(x + 7, 13), QPoint(x, 7)}));
        painter.setPen(pen);
        painter.drawLine(x, 0, x, 13);
    }
}

void ScrubBar::mousePressEvent(QMouseEvent* event)
{
    const int x = qRound(event->localPos().x());
    const int frame = frameAt(x);
    const int offset = x - m_margin;
    if (m_in >= 0 && m_out >= 0) {
        const int in = pixelOf(m_in);
        const int out = pixelOf(m_out);
        // The handle is drawn left of its line, so the grab zone reaches further that way: a line
        // at 100 takes 88 to 106. The out point mirrors this, and the in point wins where both
        // zones overlap.
        if (offset >= in - 12 && offset <= in + 6) {
            m_drag = DragIn;
            setInPoint(frame);
        } else if (offset >= out - 6 && offset <= out + 12) {
            m_drag = DragOut;
            setOutPoint(frame);
        }
    }
    // Without a cursor position, as after setScale(), there is nothing to drag, but the press
    // still seeks.
    if (m_cursor >= 0 && m_drag != DragIn && m_drag != DragOut) {
        m_drag = DragHead;
        const int old = pixelOf(m_cursor);
        m_cursor = frame;
        updateStrip(old, pixelOf(frame));
    }
    emit seeked(frame);
}

void ScrubBar::mouseMoveEvent(QMouseEvent* event)
{
    const int x = qRound(event->localPos().x());
    const int frame = frameAt(x);
    if (event->buttons() & Qt::LeftButton) {
        if (m_drag == DragIn) {
            setInPoint(frame);
        } else if (m_drag == DragOut) {
            setOutPoint(frame);
        } else if (m_drag == DragHead) {
            const int old = pixelOf(m_cursor);
            m_cursor = frame;
            updateStrip(old, pixelOf(frame));
        }
        emit seeked(frame);
    } else if (event->buttons() == Qt::NoButton) {
        if (Mlt::Producer* producer = currentProducer())
            QToolTip::showText(event->globalPos(), timecodeOf(producer, frame), this);
    }
}

void ScrubBar::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    m_drag = DragNone;
}

void ScrubBar::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event)
    setScale(m_max);
}

bool ScrubBar::event(QEvent* event)
{
    QWidget::event(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    // Disabling must also blank the cached ruler, not only the marks.
    case QEvent::EnabledChange:
        // The palette's colours are painted into the cached image, so repainting the widget alone
        // would show the old ones.
        updatePixmap();
        break;
    default:
        break;
    }
    return false;
}
