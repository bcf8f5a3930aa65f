/*
 * Adds, removes, moves and retypes keys, changes their values and trims the filter's range. The
 * setters that take a key index first pass through failsChecks, then change the engine through
 * moveKey or setKeyValue, and only then emit, so views that read back on a signal meet the new
 * state. The functions that change keys or trim hold an EngineLock for their whole length; since
 * moveKey and setKeyValue take it again under a caller that has it, the lock must allow nesting.
 * Results differ in sense: moveKey returns true on success, remove and setInterpolation return
 * true on failure.
 */
#include "keyframesmodel.h"

#include <QMetaEnum>
#include <QScopedPointer>

#include "enginelock.h"
#include "logger.h"
#include "mltcontroller.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"

// The edits of keys: every one works on the engine animation of the property
// and of the properties ganged with it, then tells the views what changed.

void KeyframesModel::refreshNeighbourLimits(int parameterIndex, int keyframeIndex)
{
    // A key's frame bounds the keys on either side of it: the key before has a new maximum, the
    // key after a new minimum. The first key has no row before it and the last none after, hence
    // the two tests.
    const QModelIndex parameter = index(parameterIndex);
    if (keyframeIndex > 0) {
        const QModelIndex before = index(keyframeIndex - 1, 0, parameter);
        emit dataChanged(before, before, {MaximumFrameRole});
    }
    if (keyframeIndex < keyframeCount(parameterIndex) - 1) {
        const QModelIndex after = index(keyframeIndex + 1, 0, parameter);
        emit dataChanged(after, after, {MinimumFrameRole});
    }
}

// Returns true when the edit must be dropped. The order matters: the filter is tested before
// anything reads it, the parameter index before it picks an animation, and the animation before
// its keys are counted. Pass the target frame in position for a move, or null for an edit in
// place, in which case the key's present frame must be readable instead.
bool KeyframesModel::failsChecks(int parameterIndex, int keyframeIndex, const int* position) const
{
    if (!m_filter) {
        LOG_ERROR() << "Invalid Filter" << parameterIndex;
        return true;
    }
    if (parameterIndex < 0 || parameterIndex >= m_propertyNames.count()) {
        LOG_ERROR() << "Invalid parameter index" << parameterIndex;
        return true;
    }
    Mlt::Animation animation = animationOf(parameterIndex);
    if (!animation.is_valid()) {
        LOG_ERROR() << "Invalid animation" << parameterIndex;
        return true;
    }
    if (keyframeIndex < 0 || keyframeIndex >= animation.key_count()) {
        LOG_ERROR() << "Invalid key index" << parameterIndex << keyframeIndex;
        return true;
    }
    if (position && *position < 0) {
        LOG_ERROR() << "Invalid key position" << parameterIndex << keyframeIndex << *position;
        return true;
    }
    if (!position && animation.key_get_frame(keyframeIndex) < 0) {
        LOG_ERROR() << "Invalid position" << parameterIndex << keyframeIndex;
        return true;
    }
    return false;
}

// The index must already be checked, as at() needs one in range.
void KeyframesModel::announceEdit(int parameterIndex)
{
    emit m_filter->changed();
    emit m_filter->propertyChanged(m_propertyNames.at(parameterIndex));
}

void KeyframesModel::addKeyframe(int parameterIndex, double value, int position, InterpolationType type)
{
    EngineLock guard;
    if (!m_filter || parameterIndex < 0 || parameterIndex >= m_propertyNames.count())
        return;
    // The same value, frame and type go to the ganged properties, so their keys stay in step with
    // the main one.
    m_filter->set(m_propertyNames.at(parameterIndex), value, position, type);
    for (const QString& name : gangedOf(parameterIndex))
        m_filter->set(name, value, position, type);
}

void KeyframesModel::addKeyframe(int parameterIndex, int position)
{
    EngineLock guard;
    QmlKeyframesParameter* parameter = parameterOfRow(parameterIndex);
    if (!m_filter || !parameter || parameterIndex >= m_propertyNames.count())
        return;
    const QString name = m_propertyNames.at(parameterIndex);
    if (parameter->isRectangle()) {
        // The new key takes the value the property already has at that frame, so adding it does
        // not by itself alter the value there.
        const QRectF rect = m_filter->getRect(name, position);
        Mlt::Animation animation = m_filter->getAnimation(name);
        // An existing key is left alone, so its value and type survive a second add at the same
        // frame; the refresh at the end still runs.
        if (animation.is_valid() && !animation.is_key(position)) {
            const mlt_keyframe_type type = m_filter->keyframeType(animation, position, mlt_keyframe_type(-1));
            // Signals are blocked while the key is written, and onFilterChanged at the end brings
            // the model up to date once instead.
            m_filter->blockSignals(true);
            m_filter->set(name, rect, 1.0, position, type);
            m_filter->blockSignals(false);
        }
    } else if (!parameter->isCurve()) {
        // Neither a rectangle nor a curve: no key is written here, the listeners of the signal are
        // only given the name and the frame.
        emit keyframeAdded(name, position);
    } else {
        const double value = m_filter->getDouble(name, position);
        Mlt::Animation animation = m_filter->getAnimation(name);
        if (animation.is_valid() && !animation.is_key(position)) {
            const mlt_keyframe_type type = m_filter->keyframeType(animation, position, mlt_keyframe_type(-1));
            m_filter->blockSignals(true);
            m_filter->set(name, value, position, type);
            for (const QString& ganged : parameter->gangedProperties())
                m_filter->set(ganged, value, position, type);
            m_filter->blockSignals(false);
        }
    }
    onFilterChanged(name);
}

bool KeyframesModel::remove(int parameterIndex, int keyframeIndex)
{
    EngineLock guard;
    Mlt::Animation animation = animationOf(parameterIndex);
    // The last key of a parameter stays.
    if (!animation.is_valid() || animation.key_count() < 2)
        return true;
    // The frame is read before the removal because the index means another key afterwards, and the
    // ganged keys are found by frame, not by index.
    const int frame = animation.key_get_frame(keyframeIndex);
    // The engine returns nonzero on failure, which this function passes on as true.
    if (animation.remove(frame))
        return true;
    animation.interpolate();
    const QModelIndex parameter = index(parameterIndex);
    beginRemoveRows(parameter, keyframeIndex, keyframeIndex);
    // The stored count changes between the begin and end calls, as Qt requires of a model's row
    // count.
    --m_keyframeCounts[parameterIndex];
    endRemoveRows();
    for (const QString& name : gangedOf(parameterIndex)) {
        Mlt::Animation ganged = m_filter->getAnimation(name);
        if (ganged.is_valid() && !ganged.remove(frame))
            ganged.interpolate();
    }
    if (keyframeIndex > 0) {
        const QModelIndex before = index(keyframeIndex - 1, 0, parameter);
        emit dataChanged(before, before, {MaximumFrameRole});
    }
    // The key after the removed one has moved up into its row. Removing row 2 of 5 leaves 4 rows:
    // row 1 gets a new maximum and row 2, formerly row 3, a new minimum. Removing row 4 of 5 fails
    // this test, as 4 is not below 4, so only row 3 is refreshed.
    if (keyframeIndex < m_keyframeCounts.at(parameterIndex)) {
        const QModelIndex now = index(keyframeIndex, 0, parameter);
        emit dataChanged(now, now, {MinimumFrameRole});
    }
    announceExtremes(parameterIndex);
    emit m_filter->changed();
    return false;
}

// Returns true on success, the reverse of the engine call, which gives 0. Ganged keys are moved by
// index, so this relies on each ganged property having its matching key at the same index. They
// are touched only after the main key has moved, so a refused move changes nothing.
bool KeyframesModel::moveKey(int parameterIndex, int keyframeIndex, int position)
{
    EngineLock guard;
    Mlt::Animation animation = animationOf(parameterIndex);
    if (animation.key_set_frame(keyframeIndex, position)) {
        LOG_ERROR() << "Failed to set position" << parameterIndex << keyframeIndex << position;
        return false;
    }
    for (const QString& name : gangedOf(parameterIndex)) {
        Mlt::Animation ganged = m_filter->getAnimation(name);
        if (ganged.is_valid())
            ganged.key_set_frame(keyframeIndex, position);
    }
    return true;
}

void KeyframesModel::setKeyframePosition(int parameterIndex, int keyframeIndex, int position)
{
    EngineLock guard;
    if (failsChecks(parameterIndex, keyframeIndex, &position))
        return;
    // A move to the same frame ends here, with no signal sent.
    if (animationOf(parameterIndex).key_get_frame(keyframeIndex) == position) {
        LOG_ERROR() << "Position did not change" << parameterIndex << keyframeIndex << position;
        return;
    }
    if (!moveKey(parameterIndex, keyframeIndex, position))
        return;
    const QModelIndex key = index(keyframeIndex, 0, index(parameterIndex));
    emit dataChanged(key, key, {FrameNumberRole, NameRole});
    refreshNeighbourLimits(parameterIndex, keyframeIndex);
    announceEdit(parameterIndex);
}

void KeyframesModel::setKeyValue(int parameterIndex, int frame, double value, mlt_keyframe_type type)
{
    EngineLock guard;
    Mlt::Service& service = m_filter->service();
    const int length = m_filter->duration();
    // The main property and its ganged ones get one value at one frame. This writes to the service
    // directly, so the callers announce the edit themselves.
    QStringList names = {m_propertyNames.at(parameterIndex)};
    names << gangedOf(parameterIndex);
    for (const QString& name : names)
        service.anim_set(name.toUtf8().constData(), value, frame, length, type);
}

void KeyframesModel::setKeyframeValue(int parameterIndex, int keyframeIndex, double value)
{
    EngineLock guard;
    if (failsChecks(parameterIndex, keyframeIndex, nullptr))
        return;
    Mlt::Animation animation = animationOf(parameterIndex);
    // The value is written by frame, and the key's present type is passed along so that a change
    // of value keeps the interpolation.
    setKeyValue(parameterIndex, animation.key_get_frame(keyframeIndex), value,
                animation.key_get_type(keyframeIndex));
    announceEdit(parameterIndex);
    const QModelIndex key = index(keyframeIndex, 0, index(parameterIndex));
    emit dataChanged(key, key, {NumericValueRole, NameRole});
    announceExtremes(parameterIndex);
}

void KeyframesModel::setKeyframeValuePosition(int parameterIndex, int keyframeIndex, double value, int position)
{
    EngineLock guard;
    if (failsChecks(parameterIndex, keyframeIndex, &position))
        return;
    QVector<int> roles;
    // The move has to come first, because setKeyValue addresses a key by frame. For a key going
    // from 10 to 25, writing at 25 before the move would make a second key there. When the frame
    // is unchanged, the move and its role are left out.
    if (animationOf(parameterIndex).key_get_frame(keyframeIndex) != position) {
        if (!moveKey(parameterIndex, keyframeIndex, position))
            return;
        roles << FrameNumberRole;
        refreshNeighbourLimits(parameterIndex, keyframeIndex);
    }
    setKeyValue(parameterIndex, position, value, animationOf(parameterIndex).key_get_type(keyframeIndex));
    announceEdit(parameterIndex);
    roles << NumericValueRole << NameRole;
    const QModelIndex key = index(keyframeIndex, 0, index(parameterIndex));
    emit dataChanged(key, key, roles);
    announceExtremes(parameterIndex);
}

bool KeyframesModel::setInterpolation(int parameterIndex, int keyframeIndex, InterpolationType type)
{
    EngineLock guard;
    Mlt::Animation animation = animationOf(parameterIndex);
    // The engine returns 0 on success, hence the negation; the ganged keys follow only once the
    // main key has accepted the type.
    if (animation.is_valid() && !animation.key_set_type(keyframeIndex, mlt_keyframe_type(type))) {
        for (const QString& name : gangedOf(parameterIndex)) {
            Mlt::Animation ganged = m_filter->getAnimation(name);
            ganged.key_set_type(keyframeIndex, mlt_keyframe_type(type));
        }
        const QModelIndex key = index(keyframeIndex, 0, index(parameterIndex));
        emit dataChanged(key, key, {KeyframeTypeRole, NameRole});
        announceEdit(parameterIndex);
        return false;
    }
    LOG_ERROR() << "failed to set keyframe" << "at parameter index" << parameterIndex << "keyframeIndex"
                << keyframeIndex << "to type" << QMetaEnum::fromType<InterpolationType>().valueToKey(type);
    return true;
}

void KeyframesModel::trimFilter(bool atIn, int point)
{
    EngineLock guard;
    // Only a true filter can be wrapped as Mlt::Filter below, so links and other services are left
    // untouched.
    if (!m_filter || !m_filter->service().is_valid() || m_filter->service().type() != mlt_service_filter_type)
        return;
    Mlt::Filter filter(m_filter->service());
    const int in = filter.get_in();
    const int out = filter.get_out();
    // The controller keeps the in point at 0 or later and moves the keys and fades.
    if (atIn)
        Mlt::Controller::adjustFilter(&filter, in, out, point - in, 0);
    else
        Mlt::Controller::adjustFilter(&filter, in, out, 0, out - point);
}

void KeyframesModel::trimFilterIn(int in)
{
    trimFilter(true, in);
}

void KeyframesModel::trimFilterOut(int out)
{
    trimFilter(false, out);
}
