/*
 * Holds the undoable steps that set fades and that add, resize or trim away transitions between
 * neighbouring clips. Fades replay absolute durations, while the edge commands build on
 * TrimCommand. Their redo first lets a drag already done on the timeline pass, then puts back a
 * snapshot if the last undo left one, and only otherwise repeats the model calls. Their undo
 * likewise prefers the snapshot and falls back on the inverse calls. A transition counts as an
 * entry of its own in the track, which is why the neighbours are reached with offsets of 1 and 2
 * from the clip index.
 */
#include "timelinecommands.h"

#include "enginelock.h"
#include "logger.h"
#include "timelinecommands_p.h"

// Fades, and the transitions between neighbouring clips of a track.

namespace Timeline {

namespace {

// An invalid QVariant reads as 0, so a clip without the asked role counts as having no fade or no
// length.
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
    // A negative duration has been raised to 0 above, the value mergeWith takes as no fade.
    setText(fadeIn ? QObject::tr("Adjust fade in") : QObject::tr("Adjust fade out"));
}

// Redo and undo differ only in the duration they pass. It is an absolute length and not a change,
// so applying it does not depend on the fade the clip has at that moment.
void FadeCommand::apply(int duration)
{
    if (m_fadeIn)
        m_model.fadeIn(m_trackIndex, m_clipIndex, duration);
    else
        m_model.fadeOut(m_trackIndex, m_clipIndex, duration);
}

void FadeCommand::redo()
{
    EngineLock guard;
    apply(m_duration);
}

void FadeCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "duration" << m_duration;
    apply(m_previous);
}

// Taking the fade away stays a step of its own.
bool FadeCommand::mergeWith(const QUndoCommand* other)
{
    // The cast lets fade in and fade out through alike, as both are FadeCommands; the id is what
    // can tell them apart here.
    auto that = dynamic_cast<const FadeCommand*>(other);
    if (!that || other->id() != id() || that->m_trackIndex != m_trackIndex || that->m_clipIndex != m_clipIndex)
        return false;
    // Steps of 10, 15 and 20 frames become one step ending at 20. A following 0 is refused, so its
    // undo returns to 20; a 0 after a 0 may still merge.
    if (that->m_duration == 0 && m_duration != 0)
        return false;
    // Only the target moves on. m_previous stays the fade from before the first step, so one undo
    // takes back the whole series.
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
    // The ripple-all-tracks setting is read once, at construction: a redo repeats the same edit
    // even if the setting has changed since.
    setText(QObject::tr("Add transition"));
}

void AddTransitionCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "position" << m_position;
    // Recorded anew on each redo, so undo returns to the timeline this run started from. The two
    // recordings have to enclose the model call directly.
    m_undoHelper.recordBeforeState();
    m_transitionIndex = m_timeline.model()->addTransition(m_trackIndex, m_clipIndex, m_position, m_ripple,
                                                          m_rippleAllTracks);
    LOG_DEBUG() << "m_transitionIndex" << m_transitionIndex;
    m_undoHelper.recordAfterState();
    // A negative index means the model made no transition. The undo stack then deletes the
    // command, and undo checks the same value before it touches the selection.
    if (m_transitionIndex < 0)
        setObsolete(true);
}

void AddTransitionCommand::undo()
{
    EngineLock guard;
    if (m_transitionIndex < 0)
        return;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "position" << m_position;
    m_timeline.blockSelection(false);
    // The selection is emptied before the clips are rebuilt, since its indices would name other
    // entries while the transition goes away. Afterwards the dropped clip is selected at its old
    // place, with x as clip index and y as track row.
    m_timeline.setSelection({}, -1, false);
    m_undoHelper.undoChanges();
    m_timeline.setSelection({QPoint(m_clipIndex, m_trackIndex)}, -1, false);
}

// A transition's edges

TransitionEdgeTrimCommand::TransitionEdgeTrimCommand(MultitrackModel& model, int trackIndex, int clipIndex,
                                                     int delta, bool inEdge, bool redo, QUndoCommand* parent)
    : TrimCommand(model, trackIndex, clipIndex, delta, redo, parent)
    , m_inEdge(inEdge)
{
    setText(inEdge ? QObject::tr("Trim transition in point") : QObject::tr("Trim transition out point"));
}

// Serves redo and undo: undo passes the negated delta, so the sign tells the direction of the
// trim.
void TransitionEdgeTrimCommand::trim(int delta)
{
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << delta;
    if (m_inEdge)
        m_model.trimTransitionIn(m_trackIndex, m_clipIndex, delta);
    else
        m_model.trimTransitionOut(m_trackIndex, m_clipIndex, delta);
}

void TransitionEdgeTrimCommand::notify()
{
    if (m_inEdge)
        m_model.notifyClipIn(m_trackIndex, m_clipIndex);
    else
        m_model.notifyClipOut(m_trackIndex, m_clipIndex);
}

void TransitionEdgeTrimCommand::redo()
{
    EngineLock guard;
    // When the drag has already trimmed the timeline, trimming here would do it twice. All that is
    // left is to record the result, which completes the before state a given helper holds.
    if (skipsFirstRedo()) {
        if (m_undoHelper)
            m_undoHelper->recordAfterState();
        return;
    }
    if (redoBySnapshot())
        return;
    trim(m_delta);
    // Undo turns m_notify on, so a redo that repeats the trim after it announces the edge to the
    // views.
    if (m_notify && m_clipIndex >= 0)
        notify();
}

void TransitionEdgeTrimCommand::undo()
{
    EngineLock guard;
    if (undoBySnapshot())
        return;
    // The inverse trim needs an entry to work on; the snapshot path above does not use the index,
    // so the check comes after it.
    if (m_clipIndex < 0) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    // The summed delta is taken back in one call: merged trims of 5 and 3 frames are undone with
    // -8.
    trim(-m_delta);
    notify();
    m_notify = true;
}

bool TransitionEdgeTrimCommand::mergeWith(const QUndoCommand* other)
{
    auto that = dynamic_cast<const TransitionEdgeTrimCommand*>(other);
    if (!that || other->id() != id() || that->m_trackIndex != m_trackIndex || that->m_clipIndex != m_clipIndex)
        return false;
    // Comes after the other checks because it changes this command's helper, and a refused merge
    // must leave the command as it was.
    if (!mergeSnapshot(*that))
        return false;
    m_delta += that->m_delta;
    return true;
}

TrimTransitionInCommand::TrimTransitionInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta,
                                                 bool redo, QUndoCommand* parent)
    : TransitionEdgeTrimCommand(model, trackIndex, clipIndex, delta, true, redo, parent)
{
}

TrimTransitionOutCommand::TrimTransitionOutCommand(MultitrackModel& model, int trackIndex, int clipIndex,
                                                   int delta, bool redo, QUndoCommand* parent)
    : TransitionEdgeTrimCommand(model, trackIndex, clipIndex, delta, false, redo, parent)
{
}

// Transitions made by dragging an edge over the neighbour

AddTransitionByTrimCommand::AddTransitionByTrimCommand(MultitrackModel& model, int trackIndex, int clipIndex,
                                                       int duration, int trimDelta, bool inEdge, bool redo,
                                                       QUndoCommand* parent)
    : TrimCommand(model, trackIndex, clipIndex, trimDelta, redo, parent)
    , m_duration(duration)
    , m_inEdge(inEdge)
{
    setText(QObject::tr("Add transition"));
}

// Unlike the other edge commands, this one does not return after a snapshot redo: the model calls
// are skipped, but the neighbour across the transition still has to be announced.
void AddTransitionByTrimCommand::redo()
{
    EngineLock guard;
    if (skipsFirstRedo()) {
        if (m_undoHelper)
            m_undoHelper->recordAfterState();
        return;
    }
    const bool restored = redoBySnapshot();
    if (!restored)
        LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_delta
                    << "duration" << m_duration;
    if (m_inEdge) {
        // The trim comes before the transition is made, and is left out when the delta is 0. The
        // two false arguments turn rippling off, so the clips behind keep their places.
        if (!restored && m_delta)
            m_model.trimClipIn(m_trackIndex, m_clipIndex + 1, m_delta, false, false);
        if (!restored)
            m_model.addTransitionByTrimIn(m_trackIndex, m_clipIndex, m_duration);
        if (m_notify && m_clipIndex > 0)
            m_model.notifyClipOut(m_trackIndex, m_clipIndex - 1);
    } else {
        if (!restored && m_delta)
            m_model.trimClipOut(m_trackIndex, m_clipIndex, m_delta, false, false);
        if (!restored)
            m_model.addTransitionByTrimOut(m_trackIndex, m_clipIndex, m_duration);
        // After an out-edge drag the entries are clip, transition, neighbour: for clip 4 the
        // transition is 5, and the neighbour whose in point is announced is 6.
        if (m_notify)
            m_model.notifyClipIn(m_trackIndex, m_clipIndex + 2);
    }
}

void AddTransitionByTrimCommand::undo()
{
    EngineLock guard;
    if (undoBySnapshot()) {
        // Set on the snapshot path too, because redo notifies after putting a snapshot back.
        m_notify = true;
        return;
    }
    // The inverse calls need the entries around the transition: one before it for an in-edge, two
    // after the clip for an out-edge. In a track of 6 entries, clip 3 passes, since 5 < 6, and
    // clip 4 is refused.
    const bool valid = m_inEdge ? m_clipIndex > 0
                                : m_clipIndex + 2 < m_model.rowCount(m_model.index(m_trackIndex));
    if (!valid) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_delta;
    if (m_inEdge)
        m_model.removeTransitionByTrimIn(m_trackIndex, m_clipIndex, -m_delta);
    else
        m_model.removeTransitionByTrimOut(m_trackIndex, m_clipIndex, -m_delta);
    m_notify = true;
}

// The steps of one drag that keeps growing the new transition are one step;
// an in-edge drag moves the transition's index on by one.
bool AddTransitionByTrimCommand::mergeWith(const QUndoCommand* other)
{
    // mergeSnapshot stands last in the chain, so the helper is changed only once the id, track and
    // index have matched.
    auto that = dynamic_cast<const AddTransitionByTrimCommand*>(other);
    return that && other->id() == id() && that->m_trackIndex == m_trackIndex
           && (that->m_clipIndex == m_clipIndex || (m_inEdge && that->m_clipIndex == m_clipIndex + 1))
           && mergeSnapshot(*that);
}

AddTransitionByTrimInCommand::AddTransitionByTrimInCommand(MultitrackModel& model, int trackIndex, int clipIndex,
                                                           int duration, int trimDelta, bool redo,
                                                           QUndoCommand* parent)
    : AddTransitionByTrimCommand(model, trackIndex, clipIndex, duration, trimDelta, true, redo, parent)
{
}

AddTransitionByTrimOutCommand::AddTransitionByTrimOutCommand(MultitrackModel& model, int trackIndex,
                                                             int clipIndex, int duration, int trimDelta, bool redo,
                                                             QUndoCommand* parent)
    : AddTransitionByTrimCommand(model, trackIndex, clipIndex, duration, trimDelta, false, redo, parent)
{
}

// Transitions trimmed away

RemoveTransitionByTrimCommand::RemoveTransitionByTrimCommand(MultitrackModel& model, int trackIndex,
                                                             int clipIndex, int delta, bool inEdge, bool redo,
                                                             QUndoCommand* parent)
    : TrimCommand(model, trackIndex, clipIndex, delta, redo, parent)
    , m_inEdge(inEdge)
{
    setText(QObject::tr("Remove transition"));
}

void RemoveTransitionByTrimCommand::redo()
{
    EngineLock guard;
    if (skipsFirstRedo()) {
        if (m_undoHelper)
            m_undoHelper->recordAfterState();
        return;
    }
    if (redoBySnapshot())
        return;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    // The length has to be read before the lift, while the entry is still the transition.
    const int length = roleOf(m_model, m_trackIndex, m_clipIndex, MultitrackModel::DurationRole);
    m_model.liftClip(m_trackIndex, m_clipIndex);
    // Trimming by -length makes the neighbour longer, so it covers the lifted part. For a
    // transition of 25 frames at index 3, an in-edge lets clip 4 start 25 frames earlier, and an
    // out-edge lets clip 2 end 25 frames later. Both indices count on the lifted place still being
    // an entry.
    if (m_inEdge) {
        m_model.trimClipIn(m_trackIndex, m_clipIndex + 1, -length, false, false);
        m_model.notifyClipIn(m_trackIndex, m_clipIndex + 1);
    } else {
        m_model.trimClipOut(m_trackIndex, m_clipIndex - 1, -length, false, false);
        m_model.notifyClipOut(m_trackIndex, m_clipIndex - 1);
    }
}

void RemoveTransitionByTrimCommand::undo()
{
    EngineLock guard;
    if (undoBySnapshot())
        return;
    // A transition has a clip before it, so its index is at least 1.
    if (m_clipIndex <= 0) {
        warnInvalidClip(m_clipIndex);
        return;
    }
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    // Redo let the clip after the transition grow over its whole length. The transition therefore
    // comes back from the other side, by drawing the clip before it out over that one; for an
    // out-edge the sides are swapped.
    if (m_inEdge) {
        m_model.addTransitionByTrimOut(m_trackIndex, m_clipIndex - 1, m_delta);
        m_model.notifyClipIn(m_trackIndex, m_clipIndex + 1);
    } else {
        m_model.addTransitionByTrimIn(m_trackIndex, m_clipIndex, m_delta);
        m_model.notifyClipOut(m_trackIndex, m_clipIndex - 1);
    }
}

RemoveTransitionByTrimInCommand::RemoveTransitionByTrimInCommand(MultitrackModel& model, int trackIndex,
                                                                 int clipIndex, int delta, bool redo,
                                                                 QUndoCommand* parent)
    : RemoveTransitionByTrimCommand(model, trackIndex, clipIndex, delta, true, redo, parent)
{
}

RemoveTransitionByTrimOutCommand::RemoveTransitionByTrimOutCommand(MultitrackModel& model, int trackIndex,
                                                                   int clipIndex, int delta, bool redo,
                                                                   QUndoCommand* parent)
    : RemoveTransitionByTrimCommand(model, trackIndex, clipIndex, delta, false, redo, parent)
{
}

} // namespace Timeline
