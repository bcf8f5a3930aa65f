/*
 * Paints the small pieces of the timeline and registers them with QML, along with the image, strip
 * and pool items. Setters go through one compare-and-assign helper, so a change signal means that
 * a value really differs. For the waveform and the transition, propertyChanged is tied to
 * update(), which schedules the repaint. Painting works from the members and the item's current
 * size; the waveform also reads the project's frame rate at each paint.
 */
#include "timelineitems.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QtQml>

#include "mltcontroller.h"
#include "qmltypes/timelineclippool.h"
#include "qmltypes/timelineclipstrip.h"
#include "qmltypes/timelineimage.h"
#include "settings.h"

namespace {
const char* const kModule = "Kadrion.Controls";
// Levels come at the level producer's own rate, whatever the project's.
constexpr double kLevelsPerSecond = 25.0;

// Callers emit their signal only on true, so a QML binding that writes the same value back causes
// neither a repaint nor a loop.
template <class T> bool store(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}
}

TimelinePlayhead::TimelinePlayhead(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

// Filling closes a path by itself, so the top edge needs no line of its own.
void TimelinePlayhead::paint(QPainter* painter)
{
    const qreal w = width();
    const qreal h = height();
    QPainterPath path;
    path.moveTo(w, 0);
    path.lineTo(w / 2, h);
    path.lineTo(0, 0);
    painter->fillPath(path, QPalette().windowText());
}

TimelineTriangle::TimelineTriangle(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TimelineTriangle::paint(QPainter* painter)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(width(), 0);
    path.lineTo(0, height());
    painter->fillPath(path, Qt::black);
}

TimelineWaveform::TimelineWaveform(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setOpaquePainting(true);
    if (KadrionSettings::singleton().timelineFramebufferWaveform()) {
        setRenderTarget(QQuickPaintedItem::FramebufferObject);
        // Zooming resizes every waveform each step: the buffer is made larger, not anew.
        setPerformanceHint(QQuickPaintedItem::FastFBOResizing);
    }
    connect(this, &TimelineWaveform::propertyChanged, this, [this] { update(); });
}

void TimelineWaveform::setLevels(const QVariant& levels)
{
    if (!store(m_levels, levels))
        return;
    // Read once here: a zoom repaints every waveform, and the list may come as a script array.
    const QVariantList list = levels.toList();
    // A value that cannot become a list leaves this empty, and paint then draws nothing; an entry
    // that is no number counts as 0.
    m_values.resize(list.size());
    for (int i = 0; i < list.size(); ++i)
        m_values[i] = list.at(i).toDouble();
    emit propertyChanged();
}

void TimelineWaveform::setInPoint(int inPoint)
{
    if (store(m_inPoint, inPoint))
        emit inPointChanged();
}

void TimelineWaveform::setOutPoint(int outPoint)
{
    if (store(m_outPoint, outPoint))
        emit outPointChanged();
}

void TimelineWaveform::setFillColor(const QColor& color)
{
    if (store(m_fillColor, color))
        emit propertyChanged();
}

void TimelineWaveform::setActive(bool active)
{
    if (store(m_active, active))
        emit propertyChanged();
}

// Maps pixel columns to level pairs. At 50 fps, perFrame is 0.5, so points 100 and 300 become
// level frames 50 and 150; over 200 pixels the step is 0.5, and column 10 reads values 110 and
// 111.
void TimelineWaveform::paint(QPainter* painter)
{
    const QVector<double>& levels = m_values;
    if (!m_active || levels.isEmpty())
        return;
    const double fps = Mlt::Controller::singleton().profile().fps();
    // A profile without a rate would give no frame at all; take the levels' own rate then.
    const double perFrame = fps > 0 ? kLevelsPerSecond / fps : 1.0;
    const int inFrame = qRound(m_inPoint * perFrame);
    const int outFrame = qRound(m_outPoint * perFrame);
    // A zero width gives no finite step, but w is then 0 too and the loop never uses it.
    const double step = double(outFrame - inFrame) / width();
    const int w = int(width());
    const int h = int(height());

    painter->fillRect(QRect(0, 0, w, h), m_fillColor.darker(200));
    QPen pen = painter->pen();
    pen.setColor(m_fillColor);
    painter->setPen(pen);
    QVector<QLineF> bars;
    bars.reserve(w / 2 + 1);
    for (int x = 0; x < w; x += 2) {
        // A frame's two channels sit side by side; the louder one makes the bar.
        const int i = 2 * (inFrame + int(x * step));
        // Both channel values must exist; columns past the last pair keep the plain background.
        if (i < 0 || i + 1 >= levels.size())
            break;
        const double level = qMax(levels.at(i), levels.at(i + 1));
        // Through the pixel's centre, so frame-buffer and image painting hit the same column.
        const qreal column = x + 0.5;
        // Levels are scaled against 256: a level of 128 in an item 50 high starts the bar at y 25.
        bars.append(QLineF(column, h, column, int(h - level / 256.0 * h)));
    }
    // In one call: a frame buffer is drawn into once, not once a bar.
    painter->drawLines(bars);
}

TimelineTransition::TimelineTransition(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &TimelineTransition::propertyChanged, this, [this] { update(); });
}

void TimelineTransition::setColor(QColor& member, const QColor& color)
{
    if (store(member, color))
        emit propertyChanged();
}

void TimelineTransition::setColorA(const QColor& color) { setColor(m_colorA, color); }
void TimelineTransition::setColorB(const QColor& color) { setColor(m_colorB, color); }
void TimelineTransition::setColorBk(const QColor& color) { setColor(m_colorBk, color); }

void TimelineTransition::paint(QPainter* painter)
{
    const qreal w = width();
    const qreal h = height();
    const int band = int(h - 20);
    // A QRect made from two points includes both, hence w - 1 and band + 19: at height 50 the band
    // covers rows 30 to 49.
    painter->fillRect(QRect(QPoint(0, band), QPoint(int(w - 1), band + 19)), m_colorBk.darker(200));

    // Leaves 12 pixels above and below, or fits the width when that is smaller: height 64 gives
    // 40, but in a width of 30 the box becomes 24.
    int box = int(h - 24);
    if (box >= w)
        box = int(w - 6);
    QPen pen = painter->pen();
    pen.setColor(m_colorB);
    painter->setPen(pen);
    painter->setBrush(m_colorB);
    painter->drawRoundedRect(int((w - box) / 2), int((h - box) / 2), box, box, 5, 5, Qt::RelativeSize);

    // A margin of 10 on each side, or 4 when the box is too small for that: box 40 gives 20, box
    // 16 gives 8.
    int symbol = box - 20;
    if (symbol <= 0)
        symbol = box - 8;
    const int x0 = int((w - symbol) / 2);
    const int y0 = int((h - symbol) / 2);
    QPainterPath bowTie;
    bowTie.moveTo(x0, y0);
    bowTie.lineTo(x0 + symbol, y0 + symbol);
    bowTie.lineTo(x0 + symbol, y0);
    bowTie.lineTo(x0, y0 + symbol);
    bowTie.lineTo(x0, y0);
    pen.setColor(m_colorA);
    painter->setPen(pen);
    // The brush is still the box's, so colour A draws the outline only.
    painter->drawPath(bowTie);
}

// Has to run before any QML that uses these types is loaded.
void registerTimelineItems()
{
    qmlRegisterType<TimelineTransition>(kModule, 1, 0, "TimelineTransition");
    qmlRegisterType<TimelinePlayhead>(kModule, 1, 0, "TimelinePlayhead");
    qmlRegisterType<TimelineTriangle>(kModule, 1, 0, "TimelineTriangle");
    qmlRegisterType<TimelineWaveform>(kModule, 1, 0, "TimelineWaveform");
    qmlRegisterType<TimelineImage>(kModule, 1, 0, "TimelineImage");
    qmlRegisterType<TimelineClipStrip>(kModule, 1, 0, "TimelineClipStrip");
    qmlRegisterType<TimelineClipPool>(kModule, 1, 0, "TimelineClipPool");
}
