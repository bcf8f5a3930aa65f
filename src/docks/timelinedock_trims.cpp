/*
 * Turns drag steps, moves and playhead trims into undo commands. Unless ripple is on, a trim step
 * tries the transition cases first and then a plain trim, adds its delta to a running total and
 * rebuilds the pending command from that total. trimClipIn and trimClipOut share this command, the
 * totals and the snapshot, and commitTrimCommand has to end the gesture by pushing them as one
 * entry. Moves leave nothing pending: moveClip checks the target and emits a signal, while
 * onClipMoved and onTransitionAdded build and push the commands.
 */
#include "timelinedock.h"

#include <QCoreApplication>
#include <QUndoStack>

#include "commands/timelinecommands.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"

// Interactive trims, moves and transitions: a drag changes the model at once
// and keeps one command for the whole gesture until it is released.

namespace {

bool rippleAllTracks()
{
    return KadrionSettings::singleton().timelineRippleAllTracks();
}

} // namespace

// Takes ownership and deletes the command of the step before. Steps of 2 and 3 frames therefore
// leave a single command that carries 5.
void TimelineDock::setTrimCommand(Timeline::TrimCommand* command)
{
    m_trimCommand.reset(command);
}

// The first step of a gesture drops what an earlier one left behind, so the
// snapshot a pushed command carries is always from the start of its own gesture.
void TimelineDock::resetGesture()
{
    m_trimCommand.reset();
    m_undoHelper.reset();
    m_trimDelta = 0;
    m_transitionDelta = 0;
}

// Has to run before the model is changed. Later calls in the same gesture return at once, so the
// first snapshot and its hints stay in force.
void TimelineDock::beginTrimSnapshot(int hints)
{
    if (m_undoHelper)
        return;
    m_undoHelper = std::make_unique<UndoHelper>(m_model);
    if (hints)
        m_undoHelper->setHints(hints);
    m_undoHelper->recordBeforeState();
}

// Retargets the pending update command when a step touches its clip. fromClip is the index before
// the step and clipIndex the one after it; a command for another clip or track is left alone.
void TimelineDock::moveUpdateCommand(int trackIndex, int clipIndex, int fromClip, int position)
{
    if (m_updateCommand && m_updateCommand->trackIndex() == trackIndex && m_updateCommand->clipIndex() == fromClip)
        m_updateCommand->setPosition(trackIndex, clipIndex, position);
}

void TimelineDock::afterTrimStep(int trackIndex, int clipIndex)
{
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    if (info && info->producer && !info->producer->get_int("kadrion_sequence"))
        emit durationChanged();
}

// Returns false when no transition case applies, and the caller then tries a plain trim. clipIndex
// is passed by reference because adding a transition can change the clip's index, which the caller
// goes on using.
bool TimelineDock::trimInTransitionStep(int trackIndex, int& clipIndex, int delta)
{
    // Transition steps are undone and redone by the snapshot from the gesture's start.
    beginTrimSnapshot(UndoHelper::HintNone);
    if (m_model.addTransitionByTrimInValid(trackIndex, clipIndex, delta)) {
        const int oldClip = clipIndex;
        clipIndex = m_model.addTransitionByTrimIn(trackIndex, clipIndex, delta);
        m_transitionDelta += delta;
        // The command gets the index just before the returned one: if the model answers 4 for clip
        // 3, the command is built with 3 and the update command moves from 3 to 4.
        setTrimCommand(new Timeline::AddTransitionByTrimInCommand(m_model, trackIndex, clipIndex - 1,
                                                                  m_transitionDelta, m_trimDelta, false));
        moveUpdateCommand(trackIndex, clipIndex, oldClip, -1);
        return true;
    }
    if (m_model.removeTransitionByTrimInValid(trackIndex, clipIndex, delta)) {
        // Read before the lift, because afterwards the item at this index is no longer the
        // transition.
        const int duration = m_model.makeIndex(trackIndex, clipIndex - 1).data(MultitrackModel::DurationRole).toInt();
        m_model.liftClip(trackIndex, clipIndex - 1);
        // A negative delta lengthens the clip. With a transition of 20 frames the clip is trimmed
        // by -20 and takes back the frames the transition had covered.
        m_model.trimClipIn(trackIndex, clipIndex, -duration, false, false);
        m_trimDelta += delta;
        setTrimCommand(new Timeline::RemoveTransitionByTrimInCommand(m_model, trackIndex, clipIndex - 1, m_trimDelta,
                                                                     false));
        moveUpdateCommand(trackIndex, clipIndex - 1, clipIndex, -1);
        return true;
    }
    if (m_model.trimTransitionOutValid(trackIndex, clipIndex, delta)) {
        m_model.trimTransitionOut(trackIndex, clipIndex, delta);
        m_trimDelta += delta;
        setTrimCommand(new Timeline::TrimTransitionOutCommand(m_model, trackIndex, clipIndex, m_trimDelta, false));
        return true;
    }
    return false;
}

// Applies one step of a drag on the clip's start and returns false if the model allows neither a
// transition step nor a plain trim. The model is called with clipIndex, the present index, while
// the plain trim command is built with oldClipIndex.
bool TimelineDock::trimClipIn(int trackIndex, int clipIndex, int oldClipIndex, int delta, bool ripple)
{
    // Two zero totals count as the start of a gesture. This also holds after steps of +3 and -3:
    // the next step drops the pending command and takes a new snapshot.
    if (m_trimDelta == 0 && m_transitionDelta == 0)
        resetGesture();
    if (ripple || !trimInTransitionStep(trackIndex, clipIndex, delta)) {
        if (!m_model.trimClipInValid(trackIndex, clipIndex, delta, ripple))
            return false;
        beginTrimSnapshot(ripple ? UndoHelper::HintNoXml : UndoHelper::HintRebuildTracks);
        // The trim below may return a different index, but the update command still holds this one
        // and is matched by it.
        const int oldClip = clipIndex;
        clipIndex = m_model.trimClipIn(trackIndex, clipIndex, delta, ripple, rippleAllTracks());
        m_trimDelta += delta;
        setTrimCommand(new Timeline::TrimClipInCommand(m_model, trackIndex, oldClipIndex, m_trimDelta, ripple, false));
        if (m_updateCommand && m_updateCommand->trackIndex() == trackIndex
            && m_updateCommand->clipIndex() == oldClip)
            m_updateCommand->setPosition(trackIndex, clipIndex, m_updateCommand->position() + delta);
    }
    afterTrimStep(trackIndex, clipIndex);
    return true;
}

// Mirrors trimInTransitionStep for the clip's end. The transition follows the clip here, at
// clipIndex + 1, so the clip keeps its own index. skipUpdate becomes true only when an existing
// transition is trimmed, which leaves the update command as it is.
bool TimelineDock::trimOutTransitionStep(int trackIndex, int clipIndex, int delta, bool& skipUpdate)
{
    skipUpdate = false;
    beginTrimSnapshot(UndoHelper::HintNone);
    if (m_model.addTransitionByTrimOutValid(trackIndex, clipIndex, delta)) {
        m_model.addTransitionByTrimOut(trackIndex, clipIndex, delta);
        m_transitionDelta += delta;
        setTrimCommand(new Timeline::AddTransitionByTrimOutCommand(m_model, trackIndex, clipIndex, m_transitionDelta,
                                                                   m_trimDelta, false));
        return true;
    }
    if (m_model.removeTransitionByTrimOutValid(trackIndex, clipIndex, delta)) {
        const int duration = m_model.makeIndex(trackIndex, clipIndex + 1).data(MultitrackModel::DurationRole).toInt();
        m_model.liftClip(trackIndex, clipIndex + 1);
        // As at the clip's start, the negative delta gives back the length of the lifted
        // transition, this time at the end.
        m_model.trimClipOut(trackIndex, clipIndex, -duration, false, false);
        m_trimDelta += delta;
        setTrimCommand(new Timeline::RemoveTransitionByTrimOutCommand(m_model, trackIndex, clipIndex + 1, m_trimDelta,
                                                                      false));
        return true;
    }
    if (m_model.trimTransitionInValid(trackIndex, clipIndex, delta)) {
        m_model.trimTransitionIn(trackIndex, clipIndex, delta);
        m_trimDelta += delta;
        setTrimCommand(new Timeline::TrimTransitionInCommand(m_model, trackIndex, clipIndex, m_trimDelta, false));
        skipUpdate = true;
        return true;
    }
    return false;
}

bool TimelineDock::trimClipOut(int trackIndex, int clipIndex, int delta, bool ripple)
{
    if (m_trimDelta == 0 && m_transitionDelta == 0)
        resetGesture();
    bool skipUpdate = false;
    if (ripple || !trimOutTransitionStep(trackIndex, clipIndex, delta, skipUpdate)) {
        if (!m_model.trimClipOutValid(trackIndex, clipIndex, delta, ripple))
            return false;
        beginTrimSnapshot(ripple ? UndoHelper::HintNoXml : UndoHelper::HintNone);
        m_model.trimClipOut(trackIndex, clipIndex, delta, ripple, rippleAllTracks());
        m_trimDelta += delta;
        setTrimCommand(new Timeline::TrimClipOutCommand(m_model, trackIndex, clipIndex, m_trimDelta, ripple, false));
    }
    if (!skipUpdate)
        moveUpdateCommand(trackIndex, clipIndex, clipIndex, -1);
    afterTrimStep(trackIndex, clipIndex);
    return true;
}

void TimelineDock::commitTrimCommand()
{
    if (m_trimCommand && (m_trimDelta || m_transitionDelta)) {
        // The snapshot passes to the command before the push, so undo can return to the state
        // before the first step.
        if (m_undoHelper)
            m_trimCommand->setUndoHelper(m_undoHelper.release());
        pushCommand(m_trimCommand.release());
    }
    // A release where the drag started pushes nothing and keeps nothing.
    resetGesture();
}

void TimelineDock::trimClipAtPlayhead(bool out, bool ripple)
{
    int trackIndex = currentTrack();
    int clipIndex = -1;
    if (!clipUnderPlayhead(m_position, trackIndex, clipIndex))
        return;
    setCurrentTrack(trackIndex);
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    if (!info)
        return;
    if (out) {
        // The delta is what lies from the playhead to the clip's end: start 100, length 50 and
        // playhead 120 give 30. No drag has changed the model here, so the command is built with
        // true where drag steps pass false.
        pushCommand(new Timeline::TrimClipOutCommand(m_model, trackIndex, clipIndex,
                                                     info->start + info->frame_count - m_position, ripple, true));
        moveUpdateCommand(trackIndex, clipIndex, clipIndex, -1);
        return;
    }
    // Copied because setPosition below may move the playhead while the old position is still
    // needed for the update command.
    const int position = m_position;
    pushCommand(new Timeline::TrimClipInCommand(m_model, trackIndex, clipIndex, position - info->start, ripple, true));
    if (ripple)
        setPosition(info->start);
    if (m_updateCommand && m_updateCommand->trackIndex() == trackIndex && m_updateCommand->clipIndex() == clipIndex)
        m_updateCommand->setPosition(trackIndex, clipIndex, m_updateCommand->position() + position - info->start);
}

bool TimelineDock::moveClip(int fromTrack, int toTrack, int clipIndex, int position, bool ripple)
{
    if (toTrack >= 0 && clipIndex >= 0) {
        std::unique_ptr<Mlt::Playlist> from = trackPlaylist(fromTrack);
        const int length = from ? from->clip_length(clipIndex) : 0;
        std::unique_ptr<Mlt::Playlist> to = trackPlaylist(toTrack);
        if (to) {
            // Refuses a drop whose first or last frame would land on a transition. A clip of 50
            // frames dropped at 200 is checked at 200 and 249.
            const int first = to->get_clip_index_at(position);
            const int last = to->get_clip_index_at(position + length - 1);
            if (m_model.isTransition(*to, first) || m_model.isTransition(*to, last))
                return false;
        }
    }
    if (selection().size() < 2 && m_model.addTransitionValid(fromTrack, toTrack, clipIndex, position, ripple)) {
        emit transitionAdded(fromTrack, clipIndex, position, ripple);
        if (m_updateCommand)
            m_updateCommand->setPosition(toTrack, clipIndex, position);
        return true;
    }
    // Each point holds the clip index in x and the track in y. The whole selection shifts by the
    // same number of tracks, so a drag from track 1 to 3 takes a clip on track 2 to 4, and a lock
    // at either end stops the move.
    for (const QPoint& point : selection()) {
        if (isTrackLocked(point.y())) {
            pulseLockButtonOnTrack(point.y());
            return false;
        }
        const int landing = point.y() + toTrack - fromTrack;
        if (isTrackLocked(landing)) {
            pulseLockButtonOnTrack(landing);
            return false;
        }
    }
    emit clipMoved(fromTrack, toTrack, clipIndex, position, ripple);
    if (m_updateCommand)
        m_updateCommand->setPosition(toTrack, clipIndex, position);
    return true;
}

void TimelineDock::onClipMoved(int fromTrack, int toTrack, int clipIndex, int position, bool ripple)
{
    const QList<QPoint> points = selection();
    if (points.isEmpty())
        return;
    // Turns the drop position into an offset shared by the selection. If the dragged clip starts
    // at 100 and is dropped at 130, the offset is 30 and a clip at 200 goes to 230. If the dragged
    // clip is not selected, position is used as the offset unchanged.
    if (points.contains(QPoint(clipIndex, fromTrack))) {
        std::unique_ptr<Mlt::ClipInfo> dragged(getClipInfo(fromTrack, clipIndex));
        if (dragged)
            position -= dragged->start;
    }
    auto command = new Timeline::MoveClipCommand(m_model, toTrack - fromTrack, ripple);
    for (const QPoint& point : points) {
        std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(point.y(), point.x()));
        if (!info || !info->cut)
            continue;
        LOG_DEBUG() << "moving clip at" << point << "start" << info->start << "+" << position << "="
                    << info->start + position;
        info->cut->set("_kadrion:playlistStart", info->start + position);
        // The command finds each clip again by its identity.
        Mlt::Controller::singleton().ensureHasUuid(*info->cut);
        command->selection().insert(info->start, *info->cut);
    }
    setSelection();
    blockSelection(true);
    pushCommand(command);
    // Runs the events left queued by the push while the selection is still blocked, so unblocking
    // has to come last.
    QCoreApplication::processEvents();
    blockSelection(false);
}

void TimelineDock::onTransitionAdded(int trackIndex, int clipIndex, int position, bool ripple)
{
    setSelection();
    auto command = new Timeline::AddTransitionCommand(*this, trackIndex, clipIndex, position, ripple);
    pushCommand(command);
    // The index is read from the command after the push, so the command must still exist then.
    setSelection({QPoint(command->transitionIndex(), trackIndex)});
}
