#include "timelinecommands.h"

#include "logger.h"
#include "timelinecommands_p.h"

// Fades, and the transitions between neighbouring clips of a track.

namespace Timeline {

namespace {

int roleOf(MultitrackModel& model, int trackIndex, int clipIndex, int role)
{
    return model.data(model.makeIndex(trackIndex, clipIndex), role).toInt();
}

void warnInvalidClip(int clipIndex)
{
    LOG_WARNING() << "invalid clip index" << clipIndex;
}

} // namespace

// Fades

FadeCommand::FadeCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration, bool fadeIn,
                         QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_duration(qMax(duration, 0))
    , m_previous(roleOf(model, m_trackIndex, clipIndex,
                        fadeIn ? MultitrackModel::FadeInRole : MultitrackModel::FadeOutRole))
    , m_fadeIn(fadeIn)
{
    setText(fadeIn ? QObject::tr("Adjust fade in") : QObject::tr("Adjust fade out"));
}

void FadeCommand::apply(int duration)
{
    if (m_fadeIn)
        m_model.fadeIn(m_trackIndex, m_clipIndex, duration);
    else
        m_model.fadeOut(m_trackIndex, m_clipIndex, duration);
}

void FadeCommand::redo()
{
    apply(m_duration);
}

void FadeCommand::undo()
{
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "duration" << m_duration;
    apply(m_previous);
}

// Taking the fade away stays a step of its own.
bool FadeCommand::mergeWith(const QUndoCommand* other)
{
    auto that = static_cast<const FadeCommand*>(other);
    if (other->id() != id() || that->m_trackIndex != m_trackIndex || that->m_clipIndex != m_clipIndex)
        return false;
    if (that->m_duration == 0 && m_duration != 0)
        return false;
    m_duration = that->m_duration;
    return true;
}

FadeInCommand::FadeInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration,
                             QUndoCommand* parent)
    : FadeCommand(model, trackIndex, clipIndex, duration, true, parent)
{
}

FadeOutCommand::FadeOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration,
                               QUndoCommand* parent)
    : FadeCommand(model, trackIndex, clipIndex, duration, false, parent)
{
}

// A clip dropped over its neighbour

AddTransitionCommand::AddTransitionCommand(TimelineSelection& timeline, int trackIndex, int clipIndex, int position,
                                           bool ripple, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_timeline(timeline)
    , m_trackIndex(trackIndex)
    , m_clipIndex(clipIndex)
    , m_position(position)
    , m_ripple(ripple)
    , m_undoHelper(*timeline.model())
    , m_rippleAllTracks(rippleAllTracks())
{
    setText(QObject::tr("Add transition"));
}

void AddTransitionCommand::redo()
{
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "position" << m_position;
    m_undoHelper.recordBeforeState();
    m_transitionIndex = m_timeline.model()->addTransition(m_trackIndex, m_clipIndex, m_position, m_ripple,
                                                          m_rippleAllTracks);
    LOG_DEBUG() << "m_transitionIndex" << m_transitionIndex;
    m_undoHelper.recordAfterState();
    if (m_transitionIndex < 0)
        setObsolete(true);
}

void AddTransitionCommand::undo()
{
    if (m_transitionIndex < 0)
        return;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "position" << m_position;
    m_timeline.blockSelection(false);
    m_timeline.setSelection({}, -1, false);
    m_undoHelper.undoChanges();
    m_timeline.setSelection({QPoint(m_clipIndex, m_trackIndex)}, -1, false);
}

// A transition's edges

TrimTransitionInCommand::TrimTransitionInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta,
                                                 bool redo, QUndoCommand* parent)
    : TrimCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_delta(delta)
    , m_redo(redo)
{
    setText(QObject::tr("Trim transition in point"));
}

void TrimTransitionInCommand::redo()
{
    if (!m_redo) {
        m_redo = true;
        return;
    }
    m_model.trimTransitionIn(m_trackIndex, m_clipIndex, m_delta);
    if (m_notify && m_clipIndex >= 0)
        m_model.notifyClipIn(m_trackIndex, m_clipIndex);
}

void TrimTransitionInCommand::undo()
{
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_delta;
    if (m_clipIndex < 0) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    m_model.trimTransitionIn(m_trackIndex, m_clipIndex, -m_delta);
    m_model.notifyClipIn(m_trackIndex, m_clipIndex);
    m_notify = true;
}

bool TrimTransitionInCommand::mergeWith(const QUndoCommand* other)
{
    auto that = static_cast<const TrimTransitionInCommand*>(other);
    if (other->id() != id() || that->m_trackIndex != m_trackIndex || that->m_clipIndex != m_clipIndex)
        return false;
    m_delta += that->m_delta;
    return true;
}

TrimTransitionOutCommand::TrimTransitionOutCommand(MultitrackModel& model, int trackIndex, int clipIndex,
                                                   int delta, bool redo, QUndoCommand* parent)
    : TrimCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_delta(delta)
    , m_redo(redo)
{
    setText(QObject::tr("Trim transition out point"));
}

void TrimTransitionOutCommand::redo()
{
    if (!m_redo) {
        m_redo = true;
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_delta;
    m_model.trimTransitionOut(m_trackIndex, m_clipIndex, m_delta);
    if (m_notify && m_clipIndex >= 0)
        m_model.notifyClipOut(m_trackIndex, m_clipIndex);
}

void TrimTransitionOutCommand::undo()
{
    if (m_clipIndex < 0) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_delta;
    m_model.trimTransitionOut(m_trackIndex, m_clipIndex, -m_delta);
    m_model.notifyClipOut(m_trackIndex, m_clipIndex);
    m_notify = true;
}

bool TrimTransitionOutCommand::mergeWith(const QUndoCommand* other)
{
    auto that = static_cast<const TrimTransitionOutCommand*>(other);
    if (other->id() != id() || that->m_trackIndex != m_trackIndex || that->m_clipIndex != m_clipIndex)
        return false;
    m_delta += that->m_delta;
    return true;
}

// Transitions made by dragging an edge over the neighbour

AddTransitionByTrimInCommand::AddTransitionByTrimInCommand(MultitrackModel& model, int trackIndex, int clipIndex,
                                                           int duration, int trimDelta, bool redo,
                                                           QUndoCommand* parent)
    : TrimCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_duration(duration)
    , m_trimDelta(trimDelta)
    , m_redo(redo)
{
    setText(QObject::tr("Add transition"));
}

void AddTransitionByTrimInCommand::redo()
{
    if (!m_redo) {
        m_redo = true;
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_trimDelta
                << "duration" << m_duration;
    if (m_trimDelta)
        m_model.trimClipIn(m_trackIndex, m_clipIndex + 1, m_trimDelta, false, false);
    m_model.addTransitionByTrimIn(m_trackIndex, m_clipIndex, m_duration);
    if (m_notify && m_clipIndex > 0)
        m_model.notifyClipOut(m_trackIndex, m_clipIndex - 1);
}

void AddTransitionByTrimInCommand::undo()
{
    if (m_clipIndex <= 0) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_trimDelta;
    m_model.removeTransitionByTrimIn(m_trackIndex, m_clipIndex, -m_trimDelta);
    m_notify = true;
}

// The steps of one drag that keeps growing the new transition are one step.
bool AddTransitionByTrimInCommand::mergeWith(const QUndoCommand* other)
{
    auto that = static_cast<const AddTransitionByTrimInCommand*>(other);
    return other->id() == id() && that->m_trackIndex == m_trackIndex
           && (that->m_clipIndex == m_clipIndex || that->m_clipIndex == m_clipIndex + 1);
}

AddTransitionByTrimOutCommand::AddTransitionByTrimOutCommand(MultitrackModel& model, int trackIndex,
                                                             int clipIndex, int duration, int trimDelta, bool redo,
                                                             QUndoCommand* parent)
    : TrimCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_duration(duration)
    , m_trimDelta(trimDelta)
    , m_redo(redo)
{
    setText(QObject::tr("Add transition"));
}

void AddTransitionByTrimOutCommand::redo()
{
    if (!m_redo) {
        m_redo = true;
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_trimDelta
                << "duration" << m_duration;
    if (m_trimDelta)
        m_model.trimClipOut(m_trackIndex, m_clipIndex, m_trimDelta, false, false);
    m_model.addTransitionByTrimOut(m_trackIndex, m_clipIndex, m_duration);
    if (m_notify)
        m_model.notifyClipIn(m_trackIndex, m_clipIndex + 2);
}

void AddTransitionByTrimOutCommand::undo()
{
    if (m_clipIndex + 2 >= m_model.rowCount(m_model.index(m_trackIndex))) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_trimDelta;
    m_model.removeTransitionByTrimOut(m_trackIndex, m_clipIndex, -m_trimDelta);
    m_notify = true;
}

bool AddTransitionByTrimOutCommand::mergeWith(const QUndoCommand* other)
{
    auto that = static_cast<const AddTransitionByTrimOutCommand*>(other);
    return other->id() == id() && that->m_trackIndex == m_trackIndex && that->m_clipIndex == m_clipIndex;
}

// Transitions trimmed away

RemoveTransitionByTrimInCommand::RemoveTransitionByTrimInCommand(MultitrackModel& model, int trackIndex,
                                                                 int clipIndex, int delta, bool redo,
                                                                 QUndoCommand* parent)
    : TrimCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_delta(delta)
    , m_redo(redo)
{
    setText(QObject::tr("Remove transition"));
}

void RemoveTransitionByTrimInCommand::redo()
{
    if (!m_redo) {
        m_redo = true;
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    const int length = roleOf(m_model, m_trackIndex, m_clipIndex, MultitrackModel::DurationRole);
    m_model.liftClip(m_trackIndex, m_clipIndex);
    m_model.trimClipIn(m_trackIndex, m_clipIndex + 1, -length, false, false);
    m_model.notifyClipIn(m_trackIndex, m_clipIndex + 1);
}

void RemoveTransitionByTrimInCommand::undo()
{
    if (m_clipIndex <= 0) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    m_model.addTransitionByTrimOut(m_trackIndex, m_clipIndex - 1, m_delta);
    m_model.notifyClipIn(m_trackIndex, m_clipIndex + 1);
}

RemoveTransitionByTrimOutCommand::RemoveTransitionByTrimOutCommand(MultitrackModel& model, int trackIndex,
                                                                   int clipIndex, int delta, bool redo,
                                                                   QUndoCommand* parent)
    : TrimCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_delta(delta)
    , m_redo(redo)
{
    setText(QObject::tr("Remove transition"));
}

void RemoveTransitionByTrimOutCommand::redo()
{
    if (!m_redo) {
        m_redo = true;
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    const int length = roleOf(m_model, m_trackIndex, m_clipIndex, MultitrackModel::DurationRole);
    m_model.liftClip(m_trackIndex, m_clipIndex);
    m_model.trimClipOut(m_trackIndex, m_clipIndex - 1, -length, false, false);
    m_model.notifyClipOut(m_trackIndex, m_clipIndex - 1);
}

void RemoveTransitionByTrimOutCommand::undo()
{
    if (m_clipIndex <= 0) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    m_model.addTransitionByTrimIn(m_trackIndex, m_clipIndex, m_delta);
    m_model.notifyClipOut(m_trackIndex, m_clipIndex - 1);
}

} // namespace Timeline
