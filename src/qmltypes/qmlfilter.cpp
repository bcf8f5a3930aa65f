/*
 * Reads and writes the properties of one engine filter or link. A negative position means the
 * plain property; zero or above means the value at that frame of an animation whose length is
 * duration(). The set overloads write only what differs and then emit the named changed signal,
 * which is passed on as the plain one, where the filter's identity state is settled. They emit
 * while still holding EngineLock, so slots called directly run inside it. The keyframe queries
 * share getAnimation, which first makes the engine parse a property's text.
 */
#include "qmlfilter.h"

#include <QVersionNumber>
#include <cmath>

#include "enginelock.h"
#include "jobs/identityfilters.h"
#include "logger.h"
#include "mltcontroller.h"
#include "qmltypes/qmlmetadata.h"
#include "util.h"

namespace {

const char* const kAnimIn = "kadrion:animIn";
const char* const kAnimOut = "kadrion:animOut";

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

bool sameRect(const mlt_rect& a, const mlt_rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.o == b.o;
}

// Rounded to the nearest integer, halves upward.
double roundHalfUp(double value)
{
    // For -2.5 this gives -2, where std::round would give -3.
    return std::floor(value + 0.5);
}

} // namespace

QmlFilter::QmlFilter()
{
    connect(this, &QmlFilter::inChanged, this, &QmlFilter::durationChanged);
    connect(this, &QmlFilter::outChanged, this, &QmlFilter::durationChanged);
}

QmlFilter::QmlFilter(Mlt::Service& service, QmlMetadata* metadata, QObject* parent)
    : QObject(parent)
    , m_metadata(metadata)
    , m_service(service)
{
    if (m_metadata)
        m_path = m_metadata->path().absolutePath() + "/";
    if (m_service.is_valid()) {
        // The engine keeps the producer a filter or link is attached to under a different name for
        // each kind. It supplies the range when the service has none of its own; without it
        // m_producer stays invalid and spanPoint answers 0.
        const char* owner = nullptr;
        if (m_service.type() == mlt_service_filter_type)
            owner = "service";
        else if (m_service.type() == mlt_service_link_type)
            owner = "chain";
        if (owner)
            m_producer = Mlt::Producer(mlt_producer(m_service.get_data(owner)));
    }
    // The set overloads emit only the named signal, so this relay is what brings their edits to
    // the settling below.
    connect(this, QOverload<QString>::of(&QmlFilter::changed), this, [this] { emit changed(); });
    // Before anyone asks for a new picture: an edit may bring the filter from its identity or back.
    connect(this, QOverload<>::of(&QmlFilter::changed), this, [this] {
        // This often runs inside a setter that already holds the lock on the same thread, so the
        // code relies on EngineLock being recursive.
        EngineLock guard;
        IdentityFilters::settle(m_service);
    });
}

int QmlFilter::spanPoint(bool start)
{
    if (!isValid())
        return 0;
    // One nonzero end is enough to make the range the filter's own: in 0 and out 99 gives 0 for
    // the start, not the producer's in point. Both ends at zero count as no range, and a link's
    // own values are not used at all.
    if (m_service.type() != mlt_service_link_type && (m_service.get_int("in") || m_service.get_int("out")))
        return m_service.get_int(start ? "in" : "out");
    if (!m_producer.is_valid())
        return 0;
    // A marker on the producer comes before its real in and out points, and the two markers are
    // looked up independently.
    const char* marker = start ? "_kadrion:filter_in" : "_kadrion:filter_out";
    if (m_producer.property_exists(marker))
        return m_producer.get_int(marker);
    return start ? m_producer.get_in() : m_producer.get_out();
}

int QmlFilter::in()
{
    return spanPoint(true);
}

int QmlFilter::out()
{
    return spanPoint(false);
}

int QmlFilter::fadeLength(const char* property)
{
    if (!isValid() || !m_service.property_exists(property))
        return 0;
    // The property holds a time as text; the engine turns it into frames at the profile's rate.
    return m_service.time_to_frames(m_service.get(property));
}

bool QmlFilter::setFadeLength(const char* property, int value)
{
    EngineLock guard;
    if (!isValid())
        return false;
    // Limited before the comparison: with a duration of 100 and a fade already at 100, asking for
    // 500 changes nothing. A missing property reads as 0, so setting 0 does not create it.
    value = qBound(0, value, duration());
    if (value == fadeLength(property))
        return false;
    // Written as clock time, which fadeLength converts back. Only the caller's animateInChanged or
    // animateOutChanged tells of the edit; changed is not emitted here.
    m_service.set(property, m_service.frames_to_time(value, mlt_time_clock));
    return true;
}

int QmlFilter::animateIn()
{
    return fadeLength(kAnimIn);
}

void QmlFilter::setAnimateIn(int value)
{
    if (setFadeLength(kAnimIn, value))
        emit animateInChanged();
}

int QmlFilter::animateOut()
{
    return fadeLength(kAnimOut);
}

void QmlFilter::setAnimateOut(int value)
{
    if (setFadeLength(kAnimOut, value))
        emit animateOutChanged();
}

bool QmlFilter::allowTrim() const
{
    return m_metadata && m_metadata->keyframes()->allowTrim();
}

bool QmlFilter::allowAnimateIn() const
{
    return m_metadata && m_metadata->keyframes()->allowAnimateIn();
}

bool QmlFilter::allowAnimateOut() const
{
    return m_metadata && m_metadata->keyframes()->allowAnimateOut();
}

QString QmlFilter::get(QString name, int position)
{
    if (!isValid())
        return QString();
    const QByteArray key = utf8(name);
    if (!m_service.property_exists(key.constData()))
        return QString();
    // This is the property's whole text, which for an animated property holds all its keyframes.
    if (position < 0)
        return QString::fromUtf8(m_service.get(key.constData()));
    return QString::fromUtf8(m_service.anim_get(key.constData(), position, duration()));
}

double QmlFilter::getDouble(QString name, int position)
{
    if (!isValid())
        return 0.0;
    const QByteArray key = utf8(name);
    if (position < 0)
        return m_service.get_double(key.constData());
    return m_service.anim_get_double(key.constData(), position, duration());
}

// Scales fractions to the profile's size: at 1920 by 1080, x 0.1 becomes 192 and y 0.25 becomes
// 270. The opacity is not carried over.
QRectF QmlFilter::toPixels(const mlt_rect& rect) const
{
    const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
    const double width = profile.width();
    const double height = profile.height();
    return QRectF(roundHalfUp(rect.x * width), roundHalfUp(rect.y * height), roundHalfUp(rect.w * width),
                  roundHalfUp(rect.h * height));
}

QRectF QmlFilter::getRect(QString name, int position)
{
    if (!isValid())
        return QRectF();
    const QByteArray key = utf8(name);
    // The raw text serves two tests: null means there is no such property, and a percent sign
    // means the rectangle needs scaling.
    const char* text = m_service.get(key.constData());
    if (!text)
        return QRectF();
    const mlt_rect rect = position < 0 ? m_service.get_rect(key.constData())
                                       : m_service.anim_get_rect(key.constData(), position, duration());
    // With "%" the engine gives fractions of the frame.
    if (strchr(text, '%'))
        return toPixels(rect);
    return QRectF(rect.x, rect.y, rect.w, rect.h);
}

void QmlFilter::removeRectPercents(QString name)
{
    EngineLock guard;
    if (!isValid())
        return;
    const QByteArray key = utf8(name);
    const char* text = m_service.get(key.constData());
    // Without a percent sign the values are in pixels already, and scaling them again would ruin
    // them.
    if (!text || !strchr(text, '%'))
        return;
    const int length = duration();
    // The result is dropped on purpose: the read makes the engine parse the text into an
    // animation, which get_anim needs to find.
    m_service.anim_get_rect(key.constData(), 0, length);
    QScopedPointer<Mlt::Animation> animation(m_service.get_anim(key.constData()));
    if (!animation || !animation->is_valid())
        return;
    // Each pass rewrites a key at its own frame, so the number and order of keys stay the same and
    // the index remains good. The type is kept too, as chosenType returns an existing key's own
    // type.
    for (int i = 0; i < animation->key_count(); ++i) {
        int frame = 0;
        mlt_keyframe_type type = mlt_keyframe_linear;
        animation->key_get(i, frame, type);
        const QRectF pixels = toPixels(m_service.anim_get_rect(key.constData(), frame, length));
        LOG_DEBUG() << "rectangle in pixels" << pixels << "at" << frame;
        set(name, pixels.x(), pixels.y(), pixels.width(), pixels.height(), 1.0, frame, type);
    }
    LOG_DEBUG() << "rectangle keys" << m_service.get(key.constData());
}

QStringList QmlFilter::getGradient(QString name)
{
    QStringList colors;
    // Colours are numbered from 1 and reading stops at the first gap: with name.1, name.2 and
    // name.4 set, two colours are returned.
    for (int i = 1; isValid() && i <= 10; ++i) {
        const QByteArray key = utf8(QString("%1.%2").arg(name).arg(i));
        const char* value = m_service.get(key.constData());
        if (!value)
            break;
        colors << QString::fromUtf8(value);
    }
    return colors;
}

void QmlFilter::setGradient(QString name, const QStringList& gradient)
{
    EngineLock guard;
    if (!isValid())
        return;
    // Goes through all ten places so that a shorter gradient leaves no old colours behind: three
    // colours fill .1 to .3 and clear .4 to .10. An empty list clears them all, and colours past
    // the tenth are not stored.
    for (int i = 1; i <= 10; ++i) {
        const QByteArray key = utf8(QString("%1.%2").arg(name).arg(i));
        if (i <= gradient.count())
            m_service.set(key.constData(), gradient.at(i - 1).toUtf8().constData());
        else
            m_service.clear(key.constData());
    }
    emit changed();
}

mlt_keyframe_type QmlFilter::chosenType(const QByteArray& name, int position, int keyframeType)
{
    Mlt::Animation animation(m_service.get_animation(name.constData()));
    // The first key of a property is linear, whatever was asked.
    if (!animation.is_valid())
        return mlt_keyframe_linear;
    // The request counts only for a new key, and a negative one means the type of the key before;
    // keyframeTypeAt makes that choice.
    return keyframeTypeAt(animation, position, mlt_keyframe_type(keyframeType));
}

void QmlFilter::set(QString name, QString value, int position)
{
    EngineLock guard;
    if (!isValid())
        return;
    const QByteArray key = utf8(name);
    const QByteArray bytes = utf8(value);
    if (position < 0) {
        // Existence is tested first, so an empty value is still written when the property is
        // missing.
        if (m_service.property_exists(key.constData()) && bytes == m_service.get(key.constData()))
            return;
        // set_string stores the text as it stands, where the engine's plain set may take text
        // starting with "@" for an expression.
        m_service.set_string(key.constData(), bytes.constData());
    } else {
        Mlt::Animation animation(m_service.get_animation(key.constData()));
        // Equal text is skipped only on an existing key; between keys it has to be written to make
        // one.
        if (animation.is_valid() && animation.is_key(position)
            && bytes == m_service.anim_get(key.constData(), position, duration()))
            return;
        m_service.anim_set(key.constData(), bytes.constData(), position, duration());
    }
    emit changed(name);
}

// Shared by the double and int overloads; T decides which engine overload stores the value, while
// comparisons are made as doubles.
template <typename T> void QmlFilter::setNumber(const QString& name, T value, int position, int keyframeType)
{
    EngineLock guard;
    if (!isValid())
        return;
    const QByteArray key = utf8(name);
    if (position < 0) {
        const bool exists = m_service.property_exists(key.constData());
        // Read before the write because inChanged and outChanged carry the difference: moving "in"
        // from 10 to 25 emits 15. A missing property also reads as 0, which is why existence is
        // checked separately.
        const double before = m_service.get_double(key.constData());
        // NaN differs from everything, so it is always written.
        if (exists && double(value) == before)
            return;
        m_service.set(key.constData(), value);
        emit changed(name);
        if (name == QLatin1String("in"))
            emit inChanged(int(double(value) - before));
        else if (name == QLatin1String("out"))
            emit outChanged(int(double(value) - before));
        return;
    }
    Mlt::Animation animation(m_service.get_animation(key.constData()));
    // The frame must already be a key for the write to be skipped. With linear keys of 0 at frame
    // 0 and 10 at frame 10, the value at frame 5 is already 5, yet setting 5 there must still add
    // a key.
    if (animation.is_valid() && animation.is_key(position)
        && m_service.anim_get_double(key.constData(), position, duration()) == double(value))
        return;
    m_service.anim_set(key.constData(), value, position, duration(), chosenType(key, position, keyframeType));
    emit changed(name);
}

void QmlFilter::set(QString name, double value, int position, int keyframeType)
{
    setNumber(name, value, position, keyframeType);
}

void QmlFilter::set(QString name, int value, int position, int keyframeType)
{
    setNumber(name, value, position, keyframeType);
}

// Passing 1 or 0 picks the int overload, so a switch is stored as a number.
void QmlFilter::set(QString name, bool value, int position, int keyframeType)
{
    set(name, value ? 1 : 0, position, keyframeType);
}

void QmlFilter::setRect(const QString& name, const mlt_rect& rect, int position, int keyframeType)
{
    EngineLock guard;
    if (!isValid())
        return;
    const QByteArray key = utf8(name);
    if (position < 0) {
        // sameRect compares exactly and includes the opacity, so a change of opacity alone is
        // written.
        if (m_service.property_exists(key.constData()) && sameRect(m_service.get_rect(key.constData()), rect))
            return;
        m_service.set(key.constData(), rect);
    } else {
        Mlt::Animation animation(m_service.get_animation(key.constData()));
        if (animation.is_valid() && animation.is_key(position)
            && sameRect(m_service.anim_get_rect(key.constData(), position, duration()), rect))
            return;
        m_service.anim_set(key.constData(), rect, position, duration(), chosenType(key, position, keyframeType));
    }
    emit changed(name);
}

void QmlFilter::set(QString name, double x, double y, double width, double height, double opacity, int position,
                    int keyframeType)
{
    mlt_rect rect;
    rect.x = x;
    rect.y = y;
    rect.w = width;
    rect.h = height;
    rect.o = opacity;
    setRect(name, rect, position, keyframeType);
}

void QmlFilter::set(QString name, const QRectF& rect, double opacity, int position, int keyframeType)
{
    set(name, rect.x(), rect.y(), rect.width(), rect.height(), opacity, position, keyframeType);
}

int QmlFilter::framesFromTime(const QString& time)
{
    Mlt::Producer* producer = Mlt::Controller::singleton().producer();
    // The open producer is needed for its frame rate; with none open there is nothing to convert
    // by.
    if (!producer)
        return 0;
    return producer->time_to_frames(time.toLatin1().constData());
}

QString QmlFilter::timeFromFrames(int frames, TimeFormat format)
{
    Mlt::Producer* producer = Mlt::Controller::singleton().producer();
    if (!producer)
        return QString();
    // A format outside the known range falls back to drop-frame timecode. The others are cast
    // straight to the engine's enum, so TimeFormat must keep the same numeric values as
    // mlt_time_format.
    mlt_time_format engineFormat = mlt_time_smpte_df;
    if (format >= TIME_FRAMES && format <= TIME_TIMECODE_NDF)
        engineFormat = mlt_time_format(format);
    return QString::fromLatin1(producer->frames_to_time(frames, engineFormat));
}

void QmlFilter::getHash()
{
    if (isValid())
        Util::getHash(m_service);
}

void QmlFilter::resetProperty(const QString& name)
{
    EngineLock guard;
    m_service.clear(utf8(name).constData());
    // The plain signal, without a name: slots listening only for the named one do not hear of a
    // reset.
    emit changed();
}

void QmlFilter::clearSimpleAnimation(const QString& name)
{
    EngineLock guard;
    // Tested before the fades are zeroed, because afterwards a filter that had only fades would
    // look unanimated and lose its value as well. With a fade or a key present the property is
    // kept and just the fades go.
    if (animateIn() <= 0 && animateOut() <= 0 && keyframeCount(name) <= 0)
        resetProperty(name);
    setAnimateIn(0);
    setAnimateOut(0);
}

Mlt::Animation QmlFilter::getAnimation(const QString& name)
{
    if (!isValid())
        return Mlt::Animation();
    const QByteArray key = utf8(name);
    // The engine builds an animation only when a property is read as one. This read triggers the
    // parsing, so the second get_animation can find it.
    if (!m_service.get_animation(key.constData()))
        m_service.anim_get_double(key.constData(), 0, duration());
    return Mlt::Animation(m_service.get_animation(key.constData()));
}

int QmlFilter::keyframeCount(const QString& name)
{
    Mlt::Animation animation = getAnimation(name);
    return animation.is_valid() ? animation.key_count() : 0;
}

int QmlFilter::getNextKeyframePosition(const QString& name, int position)
{
    Mlt::Animation animation = getAnimation(name);
    if (!animation.is_valid())
        return -1;
    // next_key also accepts a key at the position itself, so the search starts one frame later
    // when standing on one. With keys at 0, 10 and 20, frame 10 leads to 20 and frame 5 to 10.
    return animation.next_key(animation.is_key(position) ? position + 1 : position);
}

int QmlFilter::getPrevKeyframePosition(const QString& name, int position)
{
    Mlt::Animation animation = getAnimation(name);
    if (!animation.is_valid())
        return -1;
    // The mirror of the search forward: with keys at 0, 10 and 20, frame 10 leads to 0 and frame
    // 15 to 10.
    return animation.previous_key(animation.is_key(position) ? position - 1 : position);
}

bool QmlFilter::isAtLeastVersion(const QString& version)
{
    // Without metadata the version is empty and ranks below any real one. Parts are compared as
    // numbers, so 1.10 is newer than 1.9.
    const QVersionNumber own = QVersionNumber::fromString(m_metadata ? m_metadata->property("version").toString()
                                                                     : QString());
    return own >= QVersionNumber::fromString(version);
}

void QmlFilter::deselect()
{
    emit deselectRequested();
}

int QmlFilter::keyframeIndexAt(Mlt::Animation& animation, int frame)
{
    for (int i = 0; i < animation.key_count(); ++i) {
        const int keyFrame = animation.key_get_frame(i);
        if (keyFrame == frame)
            return i;
        // Keys are in ascending frame order, so once one lies past the frame no later one can
        // match.
        if (keyFrame > frame)
            break;
    }
    return -1;
}

// Needs a valid animation. A key already at the position keeps its type whatever is asked;
// otherwise a type of zero or above is taken as given, and a negative one copies the key before.
mlt_keyframe_type QmlFilter::keyframeTypeAt(Mlt::Animation& animation, int position, mlt_keyframe_type type)
{
    int result;
    if (animation.is_key(position))
        result = animation.key_get_type(keyframeIndexAt(animation, position));
    else if (type >= 0)
        result = type;
    else {
        // previous_key returns a number even when no earlier key exists, so it is believed only if
        // it is not past the position and really is a key. Otherwise the type is linear.
        const int previous = animation.previous_key(position);
        result = previous <= position && animation.is_key(previous) ? animation.keyframe_type(previous)
                                                                     : mlt_keyframe_linear;
    }
    // A negative number is no keyframe type, so a failed lookup also ends as linear.
    return result < 0 ? mlt_keyframe_linear : mlt_keyframe_type(result);
}

int QmlFilter::keyframeIndex(Mlt::Animation& animation, int frame)
{
    // keyframeIndexAt expects a valid animation; this form also takes an invalid one and answers
    // -1, the same as for a frame without a key.
    return animation.is_valid() ? keyframeIndexAt(animation, frame) : -1;
}

mlt_keyframe_type QmlFilter::keyframeType(Mlt::Animation& animation, int position, mlt_keyframe_type type)
{
    // An invalid animation gives linear, in line with chosenType's rule for a property's first
    // key.
    return animation.is_valid() ? keyframeTypeAt(animation, position, type) : mlt_keyframe_linear;
}
