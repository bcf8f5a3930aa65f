/*
 * Holds the undoable steps that move clips and trim their edges, and the snapshot functions other
 * timeline commands share. Both kinds go back through an UndoHelper, which must record the
 * timeline before and after an edit to reverse it. A move looks its clips up by uuid the first
 * time and by stored places afterwards, because an undo builds new clips. A trim may reach the
 * undo stack after the drag has done it, and then its first redo only records. TrimCommand
 * supplies the parts for this, and its subclasses put them together in their redo and undo.
 */
#include "timelinecommands.h"

#include "enginelock.h"
#include "logger.h"
#include "timelinecommands_p.h"

// The commands of dragging on the timeline: moving clips and trimming their edges.

namespace Timeline {

// The second helper sees the undo as its edit: its before state is the edited timeline, its after
// state the undone one. Undoing that helper therefore works as a redo. A snapshot still kept in
// redo is replaced.
void undoKeepingRedo(MultitrackModel& model, UndoHelper& done, std::unique_ptr<UndoHelper>& redo)
{
    redo = std::make_unique<UndoHelper>(model);
    redo->recordBeforeState();
    done.undoChanges();
    redo->recordAfterState();
}

// A snapshot serves once and is then dropped, since the next undo takes a new one. On false the
// caller has to repeat the model calls itself.
bool redoFromSnapshot(std::unique_ptr<UndoHelper>& redo)
{
    if (!redo)
        return false;
    redo->undoChanges();
    redo.reset();
    return true;
}

// Move

MoveClipCommand::MoveClipCommand(MultitrackModel& model, int trackDelta, bool ripple, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackDelta(trackDelta)
    , m_ripple(ripple)
    , m_rippleAllTracks(rippleAllTracks())
    , m_undoHelper(model)
{
    // The before state is taken at construction and not in redo, so the command must be built
    // while the clips still lie at their old places. The hints are set first, so they are known
    // when the recording starts.
    m_undoHelper.setHints(UndoHelper::HintRebuildTracks);
    m_undoHelper.recordBeforeState();
}

void MoveClipCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "track delta" << m_trackDelta;
    if (!m_redone) {
        const int n = m_selection.size();
        setText(n < 2 ? QObject::tr("Move timelime clip") : QObject::tr("Move %n timelime clips", nullptr, n));
    }
    // A lone clip staying on its track is tried as a single model move first. When a short cut
    // returns false, the general way below takes the clip out and puts it back.
    if (m_ripple && m_trackDelta == 0 && m_selection.size() == 1 && moveSingleRipple())
        return;
    if (!m_ripple && m_trackDelta == 0 && m_selection.size() == 1 && shiftSingle())
        return;
    // A refused move leaves m_done as it was, which keeps undo from reversing an edit that never
    // took place.
    if (!takeOut())
        return;
    putBack();
    if (!m_redone)
        m_undoHelper.recordAfterState();
    m_redone = true;
    m_done = true;
}

// A lone clip rippled along its own track, right or into the blank before it,
// is one model move; its place is fixed by the first redo.
bool MoveClipCommand::moveSingleRipple()
{
    // m_start below 0 means no place has been fixed yet. A first redo that cannot use this way
    // leaves it so, and a target before frame 0 goes the general way too.
    if (m_start < 0 && !m_redone) {
        Mlt::Producer& entry = m_selection.first();
        int trackIndex = -1;
        int clipIndex = -1;
        QScopedPointer<Mlt::ClipInfo> info(m_model.findClipByUuid(mlt().uuid(entry), trackIndex, clipIndex));
        std::unique_ptr<Mlt::Playlist> playlist(trackPlaylist(m_model, trackIndex));
        if (!info || !playlist)
            return false;
        const int t = info->cut->get_int("_kadrion:playlistStart");
        const int a = playlist->get_clip_index_at(t);
        const int e = t + playlist->clip_length(clipIndex) - 1;
        const int b = playlist->get_clip_index_at(e);
        // Accepted are a target start in the clip's own entry or a later one, and a start in a
        // blank whose end lies in a blank or in the clip itself. Take a clip at index 3 on frames
        // 100 to 149, with a blank on 60 to 99 before it: moved to 80, a is 2, e is 129 and b is
        // 3, so it passes.
        if (clipIndex <= a || (playlist->is_blank_at(t) && (playlist->is_blank_at(e) || b == clipIndex))) {
            m_start = t;
            m_trackIndex = trackIndex;
            m_clipIndex = clipIndex;
        }
    }
    if (m_start < 0)
        return false;
    m_model.moveClip(m_trackIndex, m_trackIndex, m_clipIndex, m_start, m_ripple, m_rippleAllTracks);
    if (!m_redone)
        m_undoHelper.recordAfterState();
    m_redone = true;
    m_done = true;
    return true;
}

// A lone clip moved a little along its own track keeps its entry (the model's
// shift); a first redo that shifts it makes every later redo shift it again.
bool MoveClipCommand::shiftSingle()
{
    if (!m_redone) {
        Mlt::Producer& entry = m_selection.first();
        QScopedPointer<Mlt::ClipInfo> info(m_model.findClipByUuid(mlt().uuid(entry), m_trackIndex, m_clipIndex));
        if (!info)
            return false;
        m_start = entry.get_int("_kadrion:playlistStart");
        // A shift the model refuses leaves m_redone false, so the general way still looks the clip
        // up by its uuid.
        m_shifted = m_model.shiftClip(m_trackIndex, m_clipIndex, m_start);
        if (!m_shifted)
            return false;
        m_undoHelper.recordAfterState();
        m_done = true;
    } else if (m_shifted) {
        // m_done follows the result, so undo does nothing after a failed shift. The method still
        // returns true, which keeps redo from moving the clip the general way instead.
        m_done = m_model.shiftClip(m_trackIndex, m_clipIndex, m_start);
        if (!m_done)
            LOG_WARNING() << "the moved clip is not where it was; the move is not done again";
    } else {
        // The first redo went the general way, so the later ones have to as well.
        return false;
    }
    m_redone = true;
    return true;
}

// Takes every clip of the selection off the timeline; false, with nothing
// changed, when a clip cannot be found or would lie wholly before frame 0.
bool MoveClipCommand::takeOut()
{
    // The whole selection is checked before the first clip is taken, because a refusal halfway
    // would leave some clips off the timeline. A clip of 30 frames going to -30 ends at 0 and is
    // refused; one of 31 frames keeps a frame and passes.
    if (!m_redone) {
        for (auto it = m_selection.begin(); it != m_selection.end(); ++it) {
            int trackIndex = -1;
            int clipIndex = -1;
            QScopedPointer<Mlt::ClipInfo> info(m_model.findClipByUuid(mlt().uuid(it.value()), trackIndex, clipIndex));
            const int start = it.value().get_int("_kadrion:playlistStart");
            if (!info || !info->producer || !info->producer->is_valid() || start + info->frame_count <= 0) {
                LOG_WARNING() << "a selected clip is gone or would move before the start; the move is refused";
                setObsolete(true);
                return false;
            }
        }
    }
    // The undo rebuilt the clips, and the ones later redos make again have new
    // ids: a redo takes the clips from the places the first one took them from.
    m_moved.clear();
    if (!m_redone) {
        m_places.clear();
        for (auto it = m_selection.begin(); it != m_selection.end(); ++it) {
            int trackIndex = -1;
            int clipIndex = -1;
            // Looked up again for each clip, since taking one out can shift the indices of the
            // others. A place holds the index as it was at that moment, so later redos must run
            // through m_places in the same order.
            QScopedPointer<Mlt::ClipInfo> info(m_model.findClipByUuid(mlt().uuid(it.value()), trackIndex, clipIndex));
            if (!info || !info->producer || !info->producer->is_valid())
                continue;
            m_places << Place{trackIndex, clipIndex, it.value().get_int("_kadrion:playlistStart")};
            takeOutOne(m_places.last(), *info);
        }
    } else {
        for (const Place& place : qAsConst(m_places)) {
            std::unique_ptr<Mlt::Playlist> playlist(trackPlaylist(m_model, place.track));
            QScopedPointer<Mlt::ClipInfo> info(
                playlist && place.clip < playlist->count() ? playlist->clip_info(place.clip) : nullptr);
            if (info && info->producer && info->producer->is_valid())
                takeOutOne(place, *info);
            else
                LOG_WARNING() << "a moved clip is not where it was; it is not moved again";
        }
    }
    // From here on the selection holds the parent producers, with the properties takeOutOne set on
    // them, which putBack reads.
    m_selection = m_moved;
    return true;
}

// Takes one clip off its track, keeping its parent and where it goes.
void MoveClipCommand::takeOutOne(const Place& place, Mlt::ClipInfo& info)
{
    Mlt::Producer& parent = *info.producer;
    const int last = qMax(0, m_model.trackList().size() - 1);
    // The target row is kept within the tracks: row 2 with a delta of -3 gives 0. The qMax on the
    // last row keeps the range valid when there are no tracks.
    parent.set("_kadrion:newTrackIndex", qBound(0, place.track + m_trackDelta, last));
    parent.set("_kadrion:playlistStart", place.start);
    // The in and out points belong to the cut on the track, not to its parent, so they are carried
    // along as properties.
    parent.set("_kadrion:in", info.frame_in);
    parent.set("_kadrion:out", info.frame_out);
    // Stored before the clip leaves the track, so the map holds its own reference to the producer
    // when the playlist lets go of it.
    m_moved.insert(place.start, parent);
    if (m_ripple)
        m_model.removeClip(place.track, place.clip, m_rippleAllTracks);
    else
        m_model.liftClip(place.track, place.clip);
}

void MoveClipCommand::putBack()
{
    for (auto it = m_selection.begin(); it != m_selection.end(); ++it) {
        Mlt::Producer& clip = it.value();
        const int trackIndex = clip.get_int("_kadrion:newTrackIndex");
        const int start = clip.get_int("_kadrion:playlistStart");
        // The range has to be back before get_playtime is asked, as the length comes from it.
        clip.set_in_and_out(clip.get_int("_kadrion:in"), clip.get_int("_kadrion:out"));
        if (start + clip.get_playtime() < 0)
            continue;
        if (m_ripple)
            m_model.insertClip(trackIndex, clip, start, m_rippleAllTracks, true, true);
        else
            m_model.placeOver(trackIndex, clip, start, false, true);
    }
}

void MoveClipCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "track delta" << m_trackDelta;
    if (m_done)
        m_undoHelper.undoChanges();
}

// Trims

TrimCommand::TrimCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool redo,
                         QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_delta(delta)
    , m_redo(redo)
{
}

// Takes ownership of the helper and drops the one held before.
void TrimCommand::setUndoHelper(UndoHelper* helper)
{
    m_undoHelper.reset(helper);
}

// True once at most: m_redo false says the edit is already on the timeline, and the call sets it,
// so the next redo really repeats the edit.
bool TrimCommand::skipsFirstRedo()
{
    if (m_redo)
        return false;
    m_redo = true;
    return true;
}

bool TrimCommand::undoBySnapshot()
{
    if (!m_undoHelper)
        return false;
    undoKeepingRedo(m_model, *m_undoHelper, m_redoHelper);
    return true;
}

bool TrimCommand::mergeSnapshot(const TrimCommand& later)
{
    // Merging needs a helper on both sides or on neither. With only one, the merged step could not
    // be undone in a single way, so it is refused.
    if (!m_undoHelper || !later.m_undoHelper)
        return !m_undoHelper && !later.m_undoHelper;
    // The states only the later helper kept are taken over first; then the after state is recorded
    // again, so that it covers both edits.
    m_undoHelper->takeKeptStatesFrom(*later.m_undoHelper);
    m_undoHelper->recordAfterState();
    return true;
}

bool TrimCommand::redoBySnapshot()
{
    return redoFromSnapshot(m_redoHelper);
}

ClipEdgeTrimCommand::ClipEdgeTrimCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta,
                                         bool ripple, bool redo, QUndoCommand* parent)
    : TrimCommand(model, trackIndex, clipIndex, delta, redo, parent)
    , m_ripple(ripple)
    , m_rippleAllTracks(rippleAllTracks())
{
}

bool ClipEdgeTrimCommand::recordDrag()
{
    if (!skipsFirstRedo())
        return false;
    if (m_undoHelper)
        m_undoHelper->recordAfterState();
    return true;
}

// Each real redo gets a new helper, so undo returns to the timeline this redo started from. The
// caller has to record the after state once the trim is done.
void ClipEdgeTrimCommand::startSnapshot(int hints)
{
    m_undoHelper.reset(new UndoHelper(m_model));
    m_undoHelper->setHints(hints);
    m_undoHelper->recordBeforeState();
}

void ClipEdgeTrimCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_delta;
    if (m_undoHelper)
        m_undoHelper->undoChanges();
}

bool ClipEdgeTrimCommand::mergeWith(const QUndoCommand* other)
{
    auto that = dynamic_cast<const ClipEdgeTrimCommand*>(other);
    if (!that)
        return false;
    if (id() == TrimClipInId)
        LOG_DEBUG() << "this clipIndex" << m_clipIndex << "that clipIndex" << that->m_clipIndex;
    if (other->id() != id() || that->m_trackIndex != m_trackIndex || that->m_clipIndex != m_clipIndex)
        return false;
    // Trims in opposite directions stay separate steps: 5 and 3 merge to 8, but 5 and -3 do not,
    // and 0 counts with the positive ones. Without a helper here there is nothing to extend, so
    // the merge is refused.
    if (that->m_ripple != m_ripple || that->m_rippleAllTracks != m_rippleAllTracks
        || (that->m_delta < 0) != (m_delta < 0) || !m_undoHelper)
        return false;
    // The later drag's snapshot kept what this one never saw change.
    if (that->m_undoHelper)
        m_undoHelper->takeKeptStatesFrom(*that->m_undoHelper);
    m_undoHelper->recordAfterState();
    m_delta += that->m_delta;
    return true;
}

TrimClipInCommand::TrimClipInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool ripple,
                                     bool redo, QUndoCommand* parent)
    : ClipEdgeTrimCommand(model, trackIndex, clipIndex, delta, ripple, redo, parent)
{
    setText(QObject::tr("Trim clip in point"));
}

void TrimClipInCommand::redo()
{
    EngineLock guard;
    // True when the drag did the trim already; going on would trim a second time.
    if (recordDrag())
        return;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "delta" << m_delta;
    startSnapshot(m_ripple ? UndoHelper::HintNoXml : UndoHelper::HintRebuildTracks);
    m_model.trimClipIn(m_trackIndex, m_clipIndex, m_delta, m_ripple, m_rippleAllTracks);
    m_undoHelper->recordAfterState();
}

TrimClipOutCommand::TrimClipOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta,
                                       bool ripple, bool redo, QUndoCommand* parent)
    : ClipEdgeTrimCommand(model, trackIndex, clipIndex, delta, ripple, redo, parent)
{
    setText(QObject::tr("Trim clip out point"));
}

void TrimClipOutCommand::redo()
{
    EngineLock guard;
    if (recordDrag())
        return;
    startSnapshot(m_ripple ? UndoHelper::HintNone : UndoHelper::HintNoXml);
    const int clipIndex = m_model.trimClipOut(m_trackIndex, m_clipIndex, m_delta, m_ripple, m_rippleAllTracks);
    // The model may report another index for the clip than the one passed in. A negative result is
    // not taken over, and the stored index stays.
    if (clipIndex >= 0)
        m_clipIndex = clipIndex;
    m_undoHelper->recordAfterState();
}

} // namespace Timeline
