/*
 * Gives QML panels a view of one clip: its span, shape, fades, audio levels and property values.
 * setProducer() swaps the clip and announces the new values, and without a valid clip the getters
 * return neutral ones. Positions are counted from the start of the clip. A move asked for by a
 * panel leaves through seeked(), while updatePosition() takes in the position reported from
 * outside. Audio levels come from a task that runs in the background and calls back when they are
 * ready.
 */
#include "qmlproducer.h"

#include <QScopedPointer>
#include <cmath>

#include "mltcontroller.h"
#include "models/audiolevelstask.h"
#include "util.h"

namespace {

// MLT treats names with a leading underscore as private and leaves them out of the XML it writes.
const char* const kFilterIn = "_kadrion:filter_in";
const char* const kFilterOut = "_kadrion:filter_out";
const char* const kPlaylistStart = "_kadrion:playlistStart";

double profileAspectRatio()
{
    return Mlt::Controller::singleton().profile().dar();
}

} // namespace

QmlProducer::QmlProducer(QObject* parent)
    : QObject(parent)
{
    // The duration follows from both ends of the span, so a change to either one must announce it
    // too.
    connect(this, &QmlProducer::inChanged, this, &QmlProducer::durationChanged);
    connect(this, &QmlProducer::outChanged, this, &QmlProducer::durationChanged);
}

int QmlProducer::in()
{
    if (!isValid())
        return 0;
    // The span stored for filters wins over the producer's own in point; out() does the same for
    // the other end.
    return m_producer.property_exists(kFilterIn) ? m_producer.get_int(kFilterIn) : m_producer.get_in();
}

int QmlProducer::out()
{
    if (!isValid())
        return 0;
    return m_producer.property_exists(kFilterOut) ? m_producer.get_int(kFilterOut) : m_producer.get_out();
}

double QmlProducer::sourceAspectRatio()
{
    // Without a usable height there is nothing to divide by, so the project's shape stands in.
    if (!m_producer.get("meta.media.height"))
        return profileAspectRatio();
    const double height = m_producer.get_double("meta.media.height");
    if (height <= 0)
        return profileAspectRatio();
    double sampleAspect = 1.0;
    if (m_producer.get("meta.media.sample_aspect_den")) {
        const double den = m_producer.get_double("meta.media.sample_aspect_den");
        if (den > 0)
            sampleAspect = m_producer.get_double("meta.media.sample_aspect_num") / den;
    }
    // A 1440 by 1080 source with a sample aspect of 4 to 3 gives 4/3 * 1440 / 1080, about 1.78,
    // which is 16 to 9.
    return sampleAspect * m_producer.get_double("meta.media.width") / height;
}

double QmlProducer::aspectRatio()
{
    // Differs from displayAspectRatio() only when there is no clip: 1.0 here, the project's shape
    // there.
    return isValid() ? sourceAspectRatio() : 1.0;
}

double QmlProducer::displayAspectRatio()
{
    return isValid() ? sourceAspectRatio() : profileAspectRatio();
}

int QmlProducer::length()
{
    return isValid() ? m_producer.get_length() : 0;
}

QString QmlProducer::resource()
{
    if (!isValid())
        return QString();
    const QString resource = QString::fromUtf8(m_producer.get("resource"));
    // "<producer>" names no file, so the service name is the more useful answer.
    if (resource == QLatin1String("<producer>") && m_producer.get("mlt_service"))
        return QString::fromUtf8(m_producer.get("mlt_service"));
    return resource;
}

QString QmlProducer::mlt_service()
{
    return isValid() ? QString::fromUtf8(m_producer.get("mlt_service")) : QString();
}

QString QmlProducer::hash()
{
    return isValid() ? QString::fromUtf8(m_producer.get("kadrion:hash")) : QString();
}

QString QmlProducer::name()
{
    return isValid() ? Util::producerTitle(m_producer) : QString();
}

QVariant QmlProducer::audioLevels()
{
    if (!isValid() || !m_producer.get_data(AudioLevelsTask::kProperty))
        return QVariant();
    // The levels task writes the list from a worker thread under the producer's lock.
    m_producer.lock();
    // The list is copied while the lock is held, so the caller's copy stays whole when the task
    // writes again.
    const QVariantList levels = *static_cast<QVariantList*>(m_producer.get_data(AudioLevelsTask::kProperty));
    m_producer.unlock();
    return levels;
}

int QmlProducer::fadeLength(const QStringList& names)
{
    if (!isValid())
        return 0;
    // The first filter found decides and the lengths are not compared. With a volume fade of 25
    // frames and a brightness fade of 50, the result is 25.
    for (const QString& name : names) {
        QScopedPointer<Mlt::Filter> filter(Mlt::Controller::getFilter(name, &m_producer));
        if (filter && filter->is_valid())
            return filter->get_length();
    }
    return 0;
}

int QmlProducer::fadeIn()
{
    return fadeLength({"fadeInVolume", "fadeInBrightness", "fadeInMovit"});
}

int QmlProducer::fadeOut()
{
    return fadeLength({"fadeOutVolume", "fadeOutBrightness", "fadeOutMovit"});
}

double QmlProducer::speed()
{
    if (isValid() && mlt_service() == QLatin1String("timewarp"))
        return m_producer.get_double("warp_speed");
    return 1.0;
}

void QmlProducer::setPosition(int position)
{
    if (!isValid())
        return;
    const int length = duration();
    // With an in point of 50 and a length of 100, position 10 off the timeline seeks to 60, and -3
    // seeks to 50. Position 120 lies past the end, so no seek is sent and the position rests on
    // 99, the last frame.
    if (position < length) {
        const bool onTimeline = Mlt::Controller::singleton().isMultitrack();
        const int base = onTimeline ? m_producer.get_int(kPlaylistStart) : in();
        emit seeked(base + qMax(0, position));
    } else if (m_position != length - 1) {
        m_position = length - 1;
        emit positionChanged(m_position);
    }
}

void QmlProducer::updatePosition(int position)
{
    // Emits only on a real change and never asks for a seek, so following the player does not send
    // it moving again.
    if (isValid() && position != m_position) {
        m_position = position;
        emit positionChanged(position);
    }
}

void QmlProducer::setProducer(Mlt::Producer& producer)
{
    // The copy refers to the same engine producer, so property changes made elsewhere show up
    // here.
    m_producer = Mlt::Producer(producer);
    // Levels are started only after a panel has asked for them through remakeAudioLevels().
    if (isValid() && m_levelsWanted)
        AudioLevelsTask::start(m_producer, this, QModelIndex());
    emit producerChanged();
    emit inChanged(0);
    emit outChanged(0);
    emit lengthChanged();
}

void QmlProducer::remakeAudioLevels(bool isKeyframesVisible)
{
    // Remembered even without a clip, so that the next setProducer() starts the task.
    m_levelsWanted = isKeyframesVisible;
    if (isKeyframesVisible && isValid())
        AudioLevelsTask::start(m_producer, this, QModelIndex());
}

void QmlProducer::remakeAudioLevels()
{
    if (isValid())
        AudioLevelsTask::start(m_producer, this, QModelIndex(), true);
}

void QmlProducer::audioLevelsReady(const QModelIndex& index)
{
    // The tasks are started from here with an empty index, so it carries nothing to act on.
    Q_UNUSED(index)
    emit audioLevelsChanged();
}

QString QmlProducer::get(QString name, int position)
{
    if (!isValid())
        return QString();
    const QByteArray key = name.toUtf8();
    // A negative position reads the property as stored, which for a keyframed one is the whole
    // animation text. From 0 on, the value at that frame is computed, with the duration as the
    // animation length.
    if (position < 0)
        return QString::fromUtf8(m_producer.get(key.constData()));
    return QString::fromUtf8(m_producer.anim_get(key.constData(), position, duration()));
}

double QmlProducer::getDouble(QString name, int position)
{
    if (!isValid())
        return 0.0;
    const QByteArray key = name.toUtf8();
    if (position < 0)
        return m_producer.get_double(key.constData());
    return m_producer.anim_get_double(key.constData(), position, duration());
}

QRectF QmlProducer::getRect(QString name, int position)
{
    if (!isValid())
        return QRectF();
    const QByteArray key = name.toUtf8();
    const char* text = m_producer.get(key.constData());
    // An unset property gives a null rectangle, which a caller can tell from one placed at the
    // origin with a size.
    if (!text || !*text)
        return QRectF();
    const mlt_rect rect = position < 0 ? m_producer.get_rect(key.constData())
                                       : m_producer.anim_get_rect(key.constData(), position, duration());
    if (!strchr(text, '%'))
        return QRectF(rect.x, rect.y, rect.w, rect.h);
    // Fractions of the frame become whole pixels of the project's frame.
    const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
    // In a frame of 1920 by 1080, a rectangle at 10% and 20% that measures 50% by 50% becomes 192,
    // 216, 960 and 540.
    return QRectF(std::round(rect.x * profile.width()), std::round(rect.y * profile.height()),
                  std::round(rect.w * profile.width()), std::round(rect.h * profile.height()));
}
