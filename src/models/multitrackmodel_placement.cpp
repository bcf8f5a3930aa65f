/*
 * Edits a track's MLT playlist by row and wraps rows that come and go in Qt's begin and end calls,
 * so that views and playlist agree on the numbering. An edit runs under the engine lock, fetches
 * the track's playlist and works through the small row steps that come first here. Inserting and
 * overwriting split or cut the entries at the edges of the range, then place the clip at the freed
 * row or at the track's end. Moves and trims build on the same steps, and a ripple reaches the
 * other unlocked tracks through removeRegion and insertSpaceOnTracks.
 */
#include "multitrackmodel.h"

#include "enginelock.h"
#include "logger.h"
#include "mixlinks.h"
#include "multitrackmodel_p.h"

// Placing, removing and moving clips, and trimming their edges.

using namespace MultitrackShared;

namespace {

// Gives the first frame after the entry, not its last one: a start of 100 and a length of 50 give
// 150.
int entryEnd(Mlt::Playlist& playlist, int row)
{
    return playlist.clip_start(row) + playlist.clip_length(row);
}

} // namespace

// Small steps with their row notifications

bool MultitrackModel::isLocked(int trackIndex) const
{
    QScopedPointer<Mlt::Producer> track(trackProducer(trackIndex));
    // A track that cannot be fetched counts as unlocked.
    return track && track->get_int("kadrion:lock");
}

// The tracks a ripple may touch besides the edited one; locked tracks keep their timing.
QList<int> MultitrackModel::otherUnlockedTracks(int trackIndex) const
{
    QList<int> rows;
    for (int row = 0; row < m_trackList.size(); ++row)
        if (row != trackIndex && !isLocked(row))
            rows << row;
    return rows;
}

void MultitrackModel::announce(int trackIndex, int clipIndex, const QVector<int>& roles)
{
    const QModelIndex clip = makeIndex(trackIndex, clipIndex);
    // A row that has no model index is passed over without a signal.
    if (clip.isValid())
        emit dataChanged(clip, clip, roles);
}

void MultitrackModel::appendBlank(Mlt::Playlist& playlist, int trackIndex, int length)
{
    // The new row's number is the count before the append, and beginInsertRows must be given it
    // while the playlist is still unchanged.
    const int row = playlist.count();
    beginInsertRows(index(trackIndex), row, row);
    // MLT takes a blank's out point, not its length: 10 frames are 0 to 9, hence the minus one
    // here and in insertBlank.
    playlist.blank(length - 1);
    endInsertRows();
}

void MultitrackModel::insertBlank(Mlt::Playlist& playlist, int trackIndex, int row, int length)
{
    beginInsertRows(index(trackIndex), row, row);
    insertBlankEntry(playlist, row, length - 1);
    endInsertRows();
}

// Rows after the removed one drop by one, so a caller that holds a later row has to lower it,
// while a loop that removes a run of entries stays on the same row.
void MultitrackModel::removeEntry(Mlt::Playlist& playlist, int trackIndex, int row)
{
    beginRemoveRows(index(trackIndex), row, row);
    playlist.remove(row);
    endRemoveRows();
}

// The length must be at least one frame. Where a blank may be used up, callers test for that first
// and remove the entry instead.
void MultitrackModel::resizeBlank(Mlt::Playlist& playlist, int trackIndex, int row, int length)
{
    playlist.resize_clip(row, 0, length - 1);
    announce(trackIndex, row, {DurationRole});
}

// An overwrite's edges

// A split there and the removal of one part would leave the entry as a cut of its
// own end does, at three engine walks more and a copy of the producer; only a
// transition beside the entry needs the split, which points its mix at the copy.
bool MultitrackModel::cutsInPlace(Mlt::Playlist& playlist, int row) const
{
    if (playlist.is_blank(row))
        return true;
    // The entry itself is looked at too, between its two neighbours, so a transition is never cut
    // in place.
    for (int side = row - 1; side <= row + 1; ++side)
        if (side >= 0 && side < playlist.count() && isTransition(playlist, side))
            return false;
    return true;
}

// The first or the last `frames` of the entry go; it keeps no fade at that end,
// as the part of a split on the other side of it.
void MultitrackModel::cutEnd(Mlt::Playlist& playlist, int trackIndex, int row, int frames, bool head)
{
    // The info is a snapshot of the entry's points. It still holds the old in and out after the
    // resize below, which the filter adjustment relies on.
    QScopedPointer<Mlt::ClipInfo> info(playlist.clip_info(row));
    if (!info || !info->producer || !info->cut)
        return;
    // A blank has no fades, mix links or filters to look after, so its length is all that changes.
    if (playlist.is_blank(row)) {
        resizeBlank(playlist, trackIndex, row, info->frame_count - frames);
        return;
    }
    Mlt::Producer& clip = *info->producer;
    // Only filters and links change with the points; a producer with none keeps its text.
    const bool plain = clip.filter_count() == 0
                       && (clip.type() != mlt_service_chain_type || Mlt::Chain(clip).link_count() == 0);
    // This has to run while the filters and the points are still the old ones, so it comes before
    // the detaching and the resize.
    if (!plain)
        aboutToChange(playlist, row);
    // Both are asked for by row and so must be read before the resize gives that row new points.
    const int filterIn = Mlt::Controller::filterIn(playlist, row);
    const int filterOut = Mlt::Controller::filterOut(playlist, row);
    for (const char* name : head ? kFadeIns : kFadeOuts)
        detachFilter(clip, name);
    // The mix links the removed part would have taken with it.
    QScopedPointer<Mlt::Producer> beside(head ? (row > 0 ? playlist.get_clip(row - 1) : nullptr)
                                              : (row + 1 < playlist.count() ? playlist.get_clip(row + 1) : nullptr));
    // The links go from both sides of the cut edge: from this entry and from the neighbour at the
    // end that loses frames.
    MixLinks::unlink(*info->cut);
    if (beside)
        MixLinks::unlink(*beside);
    if (!head)
        clearData(clip, "mlt_mix");
    if (head) {
        // With in 10 and out 59, taking 20 frames off the head leaves 30 to 59; taking them off
        // the tail leaves 10 to 39.
        playlist.resize_clip(row, info->frame_in + frames, info->frame_out);
        announce(trackIndex, row, {DurationRole, InPointRole, FadeInRole});
        // The filters get the number of frames lost at the head and none at the tail; the other
        // branch passes them the other way round.
        Mlt::Controller::adjustClipFilters(clip, info->frame_in, filterOut, frames, 0);
    } else {
        playlist.resize_clip(row, info->frame_in, info->frame_out - frames);
        announce(trackIndex, row, {DurationRole, OutPointRole, FadeOutRole});
        Mlt::Controller::adjustClipFilters(clip, filterIn, info->frame_out, 0, frames);
    }
    startAudioLevels(clip, makeIndex(trackIndex, row));
    emit modified();
}

// Placement

// At or after the end of the track: a blank fills any gap first. Gives the clip's row.
int MultitrackModel::placeAtEnd(Mlt::Playlist& playlist, int trackIndex, int position, Mlt::Producer& clip)
{
    removeBlankPlaceholder(playlist, trackIndex);
    // On a track of 100 frames, position 130 needs a blank of 30 first. A gap of zero or less adds
    // nothing, and the clip follows the last entry directly.
    const int gap = position - playlist.get_playtime();
    if (gap > 0)
        appendBlank(playlist, trackIndex, gap);
    const int row = playlist.count();
    placeClip(playlist, trackIndex, row, clip);
    return row;
}

// True when the frame falls inside a transition, past its first frame: a clip
// placed there would cut the transition in two, which has no meaning.
bool MultitrackModel::cutsIntoTransition(Mlt::Playlist& playlist, int position) const
{
    // Nothing can be cut at or before the first frame, nor at or past the end.
    if (position <= 0 || position >= playlist.get_playtime())
        return false;
    const int i = playlist.get_clip_index_at(position);
    // For a transition on frames 50 to 74, position 50 is allowed, 60 is not, and 75 belongs to
    // the next entry.
    return playlist.clip_start(i) < position && isTransition(playlist, i);
}

// Gives the row the clip landed on, or -1 when there is no such track or the position is inside a
// transition. Entries from the position on move right by the clip's length.
int MultitrackModel::insertClip(int trackIndex, Mlt::Producer& clip, int position, bool rippleAllTracks, bool seek,
                                bool notify)
{
    EngineLock guard;
    createTractorIfMissing();
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return -1;
    // Tested before the split below, so a refusal leaves the track as it was.
    if (cutsIntoTransition(*playlist, position)) {
        LOG_WARNING() << "a clip cannot go inside a transition; nothing is inserted at" << position;
        return -1;
    }
    int i = -1;
    // From the last frame on, the clip goes to the end instead: on a track of 100 frames, position
    // 99 already takes the other branch.
    if (position < playlist->get_playtime() - 1) {
        i = playlist->get_clip_index_at(position);
        if (playlist->clip_start(i) < position) {
            // Splitting an entry that starts at 40 at position 60 leaves its first 20 frames on
            // row i and the rest on row i + 1. The clip then takes row i + 1 and pushes the rest
            // along.
            splitClip(trackIndex, i, position);
            announce(trackIndex, i, {DurationRole});
            ++i;
            announce(trackIndex, i, {DurationRole});
        } else if (position < 0) {
            // The frames that would lie before the track's start are cut from the clip itself: at
            // position -10 an in point of 5 becomes 15, and the clip starts at 0. This changes the
            // caller's producer.
            clip.set_in_and_out(clip.get_in() - position, clip.get_out());
            announce(trackIndex, i, {InPointRole, DurationRole});
            position = 0;
        }
        if (!qstrcmp(clip.get("mlt_service"), "blank"))
            insertBlank(*playlist, trackIndex, i, clip.get_playtime());
        else
            placeClip(*playlist, trackIndex, i, clip);
    } else {
        i = placeAtEnd(*playlist, trackIndex, position, clip);
    }
    if (rippleAllTracks) {
        // The other tracks open up by the length of the entry as placed, so a clip shortened at
        // the track's start moves them by its shorter length.
        const QList<int> others = otherUnlockedTracks(trackIndex);
        if (!others.isEmpty())
            insertSpaceOnTracks(others, position, playlist->clip_length(i));
    }
    startAudioLevels(clip.parent(), makeIndex(trackIndex, i));
    if (notify) {
        emit inserted(trackIndex, i);
        emit modified();
        // The seek target is the frame after the clip, where a next one would follow on.
        emit seeked(entryEnd(*playlist, i), seek);
    }
    return i;
}

// Gives the MLT XML of a playlist with the entries around the range as they were before the edit.
// It has no entries when the clip is refused or goes to the track's end.
QString MultitrackModel::overwrite(int trackIndex, Mlt::Producer& clip, int position, bool seek, bool notify)
{
    // placeOver takes the same lock again while this one is held, so the lock must allow nesting.
    EngineLock guard;
    Mlt::Playlist overwritten(profile());
    placeOver(trackIndex, clip, position, seek, notify, &overwritten);
    return mlt().XML(&overwritten);
}

// An overwrite; what it covers goes into `overwritten` when one is given.
void MultitrackModel::placeOver(int trackIndex, Mlt::Producer& clip, int position, bool seek, bool notify,
                                Mlt::Playlist* overwritten)
{
    EngineLock guard;
    createTractorIfMissing();
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return;
    const int length = clip.get_playtime();
    // Both edges are tested: position + length is the first frame after the clip, and if it lies
    // inside a transition, only part of that transition would be covered.
    if (cutsIntoTransition(*playlist, position) || cutsIntoTransition(*playlist, position + length)) {
        LOG_WARNING() << "a clip cannot cover part of a transition; nothing is overwritten at" << position;
        return;
    }
    removeBlankPlaceholder(*playlist, trackIndex);
    int i = playlist->get_clip_index_at(position);
    if (position < playlist->get_playtime() - 1) {
        // What the range covers goes into the result first, as it is now.
        const int last = overwritten ? playlist->get_clip_index_at(position + length) : -1;
        // The result takes whole entries and one neighbour on each side. With entries at 0, 50 and
        // 100, each 50 long, a clip of 50 frames at 50 stores all three: first is row 0, and frame
        // 100 makes last row 2.
        const int first = (position == playlist->clip_start(i)) ? i - 1 : i;
        // Without a result playlist `last` is -1, so the loop does not run and the null pointer is
        // not used.
        for (int k = qMax(0, first); k <= last && k < playlist->count(); ++k) {
            QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(k));
            if (!info)
                continue;
            if (playlist->is_blank(k))
                overwritten->blank(info->frame_count - 1);
            else if (info->producer)
                overwritten->append(*info->producer, info->frame_in, info->frame_out);
        }
        // Frames of the range still to be freed. A clip of 80 at 120, over an entry on 100 to 149,
        // cuts that entry's last 30 and leaves 50 to take from the entries after it.
        int rest = length;
        const int start = playlist->clip_start(i);
        if (start < position) {
            const int end = start + playlist->clip_length(i);
            // The tail can be cut only when the range reaches the entry's end. If it ends inside,
            // frames remain on both sides: a clip of 30 at 120 within 100 to 199 needs the split,
            // then loses the second part's first 30 frames in the loop.
            if (position + length >= end && cutsInPlace(*playlist, i)) {
                cutEnd(*playlist, trackIndex, i, end - position, false);
                rest -= end - position;
            } else {
                splitClip(trackIndex, i, position);
            }
            ++i;
        } else if (position < 0) {
            clip.set_in_and_out(clip.get_in() - position, clip.get_out());
            announce(trackIndex, i, {InPointRole, DurationRole});
            position = 0;
            // The range shrinks with the clip: 50 frames at -10 cover only frames 0 to 39.
            rest = clip.get_playtime();
        }
        // Each removal brings the next entry down to row i, so i stays put. That entry also starts
        // at `position` now, which is why the cut or split at its far side is reckoned as position
        // + rest.
        while (rest > 0 && i < playlist->count()) {
            if (rest < playlist->clip_length(i)) {
                if (cutsInPlace(*playlist, i)) {
                    cutEnd(*playlist, trackIndex, i, rest, true);
                    // The shortened entry stays on row i, and the clip is placed in front of it.
                    break;
                }
                // Row i is now exactly `rest` frames long, so the removal below brings the count
                // to zero and ends the loop.
                splitClip(trackIndex, i, position + rest);
            }
            rest -= playlist->clip_length(i);
            // The markers are cleared by row, so this has to come before the removal gives the row
            // to another entry.
            clearMixMarkers(trackIndex, i);
            removeEntry(*playlist, trackIndex, i);
        }
        placeClip(*playlist, trackIndex, i, clip);
    } else {
        i = placeAtEnd(*playlist, trackIndex, position, clip);
    }
    startAudioLevels(clip.parent(), makeIndex(trackIndex, i));
    if (notify) {
        emit overWritten(trackIndex, i);
        emit modified();
        emit seeked(entryEnd(*playlist, i), seek);
    }
}

// Places the clip only over blank space or at the track's end. Gives its row, or -1 with the track
// unchanged when the range holds anything else.
int MultitrackModel::overwriteClip(int trackIndex, Mlt::Producer& clip, int position, bool seek)
{
    EngineLock guard;
    createTractorIfMissing();
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return -1;
    const int length = clip.get_playtime();
    int b = -1;
    if (position < playlist->get_playtime() - 1) {
        b = playlist->get_clip_index_at(position);
        // When the track reaches past the range, its first and last frames must lie in one entry.
        // A range that runs past the track's end is left to the next test, which allows it only if
        // the blank is the last entry.
        if (playlist->get_playtime() >= position + length && b != playlist->get_clip_index_at(position + length - 1))
            return -1;
        // Only blank space is overwritten here: resizing a clip around the range
        // would change what that clip shows.
        if (!playlist->is_blank(b) || (position + length > entryEnd(*playlist, b) && b + 1 < playlist->count()))
            return -1;
        if (playlist->clip_start(b) < position) {
            // The part of the blank before the position stays as an entry of its own, so that row
            // b starts exactly at the position.
            splitClip(trackIndex, b, position);
            announce(trackIndex, b, {DurationRole});
            ++b;
        } else if (position < 0) {
            clip.set_in_and_out(clip.get_in() - position, clip.get_out());
            announce(trackIndex, b, {InPointRole, DurationRole});
        }
        // The clip's playtime is read anew here because the step above may have shortened it. A
        // blank of 100 frames and a clip of 30 leave 70, which end up after the clip once it is
        // placed on row b.
        const int frames = playlist->clip_length(b);
        if (frames - clip.get_playtime() <= 0) {
            clearMixMarkers(trackIndex, b);
            removeEntry(*playlist, trackIndex, b);
        } else {
            resizeBlank(*playlist, trackIndex, b, frames - clip.get_playtime());
        }
        placeClip(*playlist, trackIndex, b, clip);
    } else {
        b = placeAtEnd(*playlist, trackIndex, position, clip);
    }
    startAudioLevels(clip.parent(), makeIndex(trackIndex, b));
    emit modified();
    if (seek)
        emit seeked(entryEnd(*playlist, b), true);
    return b;
}

// Puts another clip in the entry's place at the same length, so later entries do not move, and
// gives the transitions beside it frames of the new media where they showed the old.
void MultitrackModel::replace(int trackIndex, int clipIndex, Mlt::Producer& clip, bool copyFilters)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return;
    QScopedPointer<Mlt::ClipInfo> old(playlist->clip_info(clipIndex));
    if (!old || !old->producer || !old->producer->is_valid())
        return;
    Mlt::Producer& oldParent = *old->producer;
    const int length = old->frame_count;
    // The frames of the old clip that the transition before it has taken: with a filter in of 20
    // and an entry in of 45 there are 25. The tail is counted the same way, and a missing property
    // counts as zero.
    const int tIn = oldParent.property_exists("_kadrion:filter_in")
                        ? old->frame_in - oldParent.get_int("_kadrion:filter_in") : 0;
    const int tOut = oldParent.property_exists("_kadrion:filter_out")
                         ? oldParent.get_int("_kadrion:filter_out") - old->frame_out : 0;
    // The clip starts after the frames its transition needs and runs for the old length: in 10, 25
    // transition frames and a length of 100 give 35 to 134. For a negative in point the range is
    // counted back from the out point instead.
    int in = clip.get_in() + tIn;
    int out = clip.get_out() - tOut;
    if (clip.get_in() >= 0)
        out = in + length - 1;
    else
        in = out - length + 1;
    clip.set_in_and_out(in, out);
    if (copyFilters) {
        // These two lines overwrite the properties that tIn and tOut were worked out from, so they
        // must stay below that step.
        oldParent.set("_kadrion:filter_in", old->frame_in);
        oldParent.set("_kadrion:filter_out", old->frame_out);
        Mlt::Controller::copyFilters(oldParent, clip, false, true);
        Mlt::Controller::adjustFilters(clip, 0);
    }
    const QString oldHash = QString::fromUtf8(oldParent.get("kadrion:hash"));
    removeEntry(*playlist, trackIndex, clipIndex);
    // A blank of the same length holds the place, so that placeOver has just this range to cover
    // and the entries behind it keep their positions.
    insertBlank(*playlist, trackIndex, clipIndex, length);
    placeOver(trackIndex, clip, playlist->clip_start(clipIndex), false, true);

    // A transition made from the old media's edge now takes the new media's.
    auto sameMedia = [&oldHash](Mlt::Producer* side) {
        return side && side->is_valid() && side->parent().is_valid()
               && QString::fromUtf8(side->parent().get("kadrion:hash")) == oldHash;
    };
    // The clip is the second track of the transition before it, and the first track of the one
    // after.
    if (tIn != 0 && clipIndex > 0 && isTransition(*playlist, clipIndex - 1)) {
        QScopedPointer<Mlt::Producer> entry(playlist->get_clip(clipIndex - 1));
        Mlt::Tractor mix(entry->parent());
        QScopedPointer<Mlt::Producer> second(mix.is_valid() ? mix.track(1) : nullptr);
        if (sameMedia(second.data())) {
            // The tIn frames just before the new in point: with in 35 and 25 frames this is 10 to
            // 34. At the other end the tOut frames just after the out point are used.
            QScopedPointer<Mlt::Producer> cut(clip.parent().cut(in - tIn, in - 1));
            mix.set_track(*cut, 1);
        }
    }
    if (tOut != 0 && clipIndex + 1 < playlist->count() && isTransition(*playlist, clipIndex + 1)) {
        QScopedPointer<Mlt::Producer> entry(playlist->get_clip(clipIndex + 1));
        Mlt::Tractor mix(entry->parent());
        QScopedPointer<Mlt::Producer> first(mix.is_valid() ? mix.track(0) : nullptr);
        if (sameMedia(first.data())) {
            QScopedPointer<Mlt::Producer> cut(clip.parent().cut(out + 1, out + tOut));
            mix.set_track(*cut, 0);
        }
    }
}

void MultitrackModel::removeClip(int trackIndex, int clipIndex, bool rippleAllTracks)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex >= playlist->count())
        return;
    clearMixMarkers(trackIndex, clipIndex);
    QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(clipIndex));
    // Length and start are kept now because the other tracks lose this same span once the entry is
    // gone. Without info both are -1 and the ripple is skipped.
    const int length = info ? info->frame_count : -1;
    const int start = info ? info->start : -1;
    removeEntry(*playlist, trackIndex, clipIndex);
    compactBlanks(*playlist, trackIndex);
    if (length > 0 && rippleAllTracks)
        for (int row : otherUnlockedTracks(trackIndex))
            removeRegion(row, start, length);
    compactBlanks(*playlist, trackIndex);
    emit modified();
}

// False means only that the source track has no playlist. A row without clip info gives true and
// changes nothing.
bool MultitrackModel::moveClip(int fromTrack, int toTrack, int clipIndex, int position, bool ripple,
                               bool rippleAllTracks)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(fromTrack));
    if (!playlist)
        return false;
    QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(clipIndex));
    if (!info || !info->producer)
        return true;
    // Copied before any change to the track, since the moves that lift the entry place this copy.
    QScopedPointer<Mlt::Producer> copy(copyOf(*info->producer));
    if (!copy->is_valid())
        return true;
    clearMixMarkers(fromTrack, clipIndex);
    // The copy is made from the whole producer, so it needs the entry's own points to show the
    // same frames.
    copy->set_in_and_out(info->frame_in, info->frame_out);

    if (ripple) {
        const int length = info->frame_count;
        // Both rows are looked up while the clip is still in the track, so they can be compared
        // with clipIndex.
        const int target = playlist->get_clip_index_at(position);
        const int targetEnd = playlist->get_clip_index_at(position + length - 1);
        // A clip that is already the last entry is not sent this way, as there is nothing for it
        // to pass.
        if (clipIndex + 1 < playlist->count() && position >= playlist->get_playtime()) {
            moveClipPastTrackEnd(*playlist, toTrack, clipIndex, position, rippleAllTracks);
            emit modified();
            return true;
        }
        if (fromTrack == toTrack) {
            if (target >= clipIndex) {
                QList<int> rows {fromTrack};
                if (rippleAllTracks)
                    rows << otherUnlockedTracks(fromTrack);
                // A move to the right adds space in front of the clip: from 100 to 130, 30 frames
                // go in at 100, and the clip and all that follows shift together.
                insertSpaceOnTracks(rows, info->start, position - info->start);
                compactBlanks(*playlist, fromTrack);
                emit modified();
                return true;
            }
            // A move to the left can be a plain shift when the new range starts in blank space and
            // ends either in blank space or within the clip's own entry.
            if (playlist->is_blank_at(position)
                && (targetEnd == clipIndex || playlist->is_blank_at(position + length - 1))) {
                shiftClipOnTrack(*playlist, toTrack, clipIndex, position, true, rippleAllTracks, 0);
                emit modified();
                return true;
            }
        }
        // Otherwise the clip is lifted, the hole it leaves is closed, and the copy is inserted.
        // The position then counts on the track as it is after the removal.
        const int playtime = copy->get_playtime();
        const int start = info->start;
        clearMixMarkers(fromTrack, clipIndex);
        removeEntry(*playlist, fromTrack, clipIndex);
        compactBlanks(*playlist, fromTrack);
        if (playtime > 0 && rippleAllTracks)
            for (int row : otherUnlockedTracks(fromTrack))
                removeRegion(row, start, playtime);
        compactBlanks(*playlist, fromTrack);
        insertClip(toTrack, *copy, position, rippleAllTracks, false, true);
        return true;
    }

    // MLT hands the replaced producer back to the caller, which owns it and must delete it. The
    // blank keeps the other entries where they are.
    delete playlist->replace_with_blank(clipIndex);
    announce(fromTrack, clipIndex, {ResourceRole, ServiceRole, IsBlankRole, IsTransitionRole});
    compactBlanks(*playlist, fromTrack);
    // A clip whose end would fall before the track's start is not placed: 50 frames at -60 end at
    // -10. The entry has been lifted by then, so the change is still reported.
    if (position + copy->get_playtime() < 0)
        emit modified();
    else
        placeOver(toTrack, *copy, position, false, true);
    return true;
}

// A clip moved along its own track, not past the entry beside it, keeps its
// entry: that entry gives up the frames the clip now covers and the frames it
// leaves become blank, as lifting it and overwriting it there would leave the
// track, at a few engine walks instead of a dozen. False, with nothing changed,
// for any other move (a transition near, the track's first frame or its end).
bool MultitrackModel::shiftClip(int trackIndex, int clipIndex, int position)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex >= playlist->count() || playlist->is_blank(clipIndex)
        || isTransition(*playlist, clipIndex) || position < 0)
        return false;
    const int delta = position - playlist->clip_start(clipIndex);
    // `ahead` is the neighbour the clip moves into, `back` the one it moves away from.
    const int ahead = delta > 0 ? clipIndex + 1 : clipIndex - 1;
    const int back = delta > 0 ? clipIndex - 1 : clipIndex + 1;
    if (delta == 0 || ahead < 0 || ahead >= playlist->count() || !cutsInPlace(*playlist, ahead)
        || (back >= 0 && back < playlist->count() && isTransition(*playlist, back)))
        return false;
    const int frames = qAbs(delta);
    const bool blankAhead = playlist->is_blank(ahead);
    // A blank may be used up whole, but a clip must keep a frame: over 40 frames of blank the
    // shift may be 40, over a clip of 40 at most 39.
    if (frames > playlist->clip_length(ahead) || (frames == playlist->clip_length(ahead) && !blankAhead))
        return false;
    // All refusals lie above this line; from here on the track changes.
    clearMixMarkers(trackIndex, clipIndex);
    if (frames == playlist->clip_length(ahead)) {
        removeEntry(*playlist, trackIndex, ahead);
        // With the blank in front of it gone, the clip itself sits one row lower.
        if (ahead < clipIndex)
            --clipIndex;
    } else {
        // Moving right takes the head of the next entry, moving left the tail of the previous one.
        cutEnd(*playlist, trackIndex, ahead, frames, delta > 0);
    }
    // Worked out again, as the clip's row may have dropped since `back` was set.
    const int behind = delta > 0 ? clipIndex - 1 : clipIndex + 1;
    if (behind >= 0 && behind < playlist->count() && playlist->is_blank(behind)) {
        resizeBlank(*playlist, trackIndex, behind, playlist->clip_length(behind) + frames);
    } else if (delta > 0) {
        // The new blank takes the clip's row. With entries at 0, 100 and 150 and the middle one
        // moved to 120, the last loses 20 frames, 20 blank frames go in on row 1, and the clip
        // becomes row 2.
        insertBlank(*playlist, trackIndex, clipIndex, frames);
        ++clipIndex;
    } else if (behind < playlist->count()) {
        // A clip that was the last entry leaves no blank behind; the track just ends earlier.
        insertBlank(*playlist, trackIndex, behind, frames);
    }
    emit overWritten(trackIndex, clipIndex);
    emit modified();
    emit seeked(entryEnd(*playlist, clipIndex), false);
    return true;
}

void MultitrackModel::removeRegion(int trackIndex, int position, int length)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return;
    int i = playlist->get_clip_index_at(position);
    if (i < 0 || i >= playlist->count())
        return;
    // Events stay blocked until the unblock after the loop, so nothing in between may return
    // early.
    playlist->block();
    // The region is clipped to the track: 50 frames from 80 on a track of 100 leave 20 to remove.
    int rest = qMin(length, playlist->get_playtime() - position);
    if (playlist->clip_start(i) < position) {
        splitClip(trackIndex, i, position);
        ++i;
    }
    while (rest > 0 && i < playlist->count()) {
        // After the first split and with each removal, row i starts at `position`, so position +
        // rest is the region's end on the track as it now stands.
        if (rest < playlist->clip_length(i))
            splitClip(trackIndex, i, position + rest);
        rest -= playlist->clip_length(i);
        clearMixMarkers(trackIndex, i);
        removeEntry(*playlist, trackIndex, i);
    }
    playlist->unblock();
    compactBlanks(*playlist, trackIndex);
}

void MultitrackModel::insertSpaceOnTracks(const QList<int>& trackIndexes, int position, int length)
{
    EngineLock guard;
    for (int row : trackIndexes) {
        std::unique_ptr<Mlt::Playlist> playlist(playlistOf(row));
        if (!playlist)
            continue;
        int i = playlist->get_clip_index_at(position);
        // A blank already at the position grows, so no second blank is put beside it. Any other
        // entry is split there, unless it starts just at the position.
        if (i < playlist->count() && playlist->is_blank(i)) {
            resizeBlank(*playlist, row, i, playlist->clip_length(i) + length);
        } else if (length > 0) {
            if (i < playlist->count() && playlist->clip_start(i) < position) {
                splitClip(row, i, position);
                ++i;
            }
            insertBlank(*playlist, row, i, length);
        }
    }
}

void MultitrackModel::moveClipPastTrackEnd(Mlt::Playlist& playlist, int trackIndex, int clipIndex, int position,
                                           bool rippleAllTracks)
{
    // The end, start and length are read before the track changes. The other tracks later lose the
    // frames the clip covered at first.
    const int end = entryEnd(playlist, playlist.count() - 1);
    const int length = playlist.clip_length(clipIndex);
    const int start = playlist.clip_start(clipIndex);
    if (position - end > 0)
        appendBlank(playlist, trackIndex, position - end);
    const int last = playlist.count() - 1;
    if (clipIndex != last) {
        // Qt wants the row in front of which the entry lands, counted before the move, so the end
        // is count(). The playlist wants the final row, which is one less.
        beginMoveRows(index(trackIndex), clipIndex, clipIndex, index(trackIndex), playlist.count());
        playlist.move(clipIndex, last);
        endMoveRows();
        compactBlanks(playlist, trackIndex);
    }
    if (length > 0 && rippleAllTracks)
        for (int row : otherUnlockedTracks(trackIndex))
            removeRegion(row, start, length);
}

void MultitrackModel::shiftClipOnTrack(Mlt::Playlist& playlist, int trackIndex, int clipIndex, int position,
                                       bool ripple, bool rippleAllTracks, int length)
{
    // A length of zero stands for the clip's own length.
    if (length == 0)
        length = playlist.clip_length(clipIndex);
    const int start = playlist.clip_start(clipIndex);
    const int delta = position - start;
    if (clipIndex > 0 && playlist.is_blank(clipIndex - 1)) {
        const int before = playlist.clip_length(clipIndex - 1);
        // The blank in front takes up the whole shift: of 30 frames, a delta of -10 leaves 20,
        // while -30 uses them up, and the clip then drops one row.
        if (delta + before > 0) {
            resizeBlank(playlist, trackIndex, clipIndex - 1, delta + before);
        } else {
            removeEntry(playlist, trackIndex, clipIndex - 1);
            compactBlanks(playlist, trackIndex);
            --clipIndex;
        }
    } else if (delta >= 1) {
        insertBlank(playlist, trackIndex, clipIndex, delta);
        ++clipIndex;
    }
    if (ripple) {
        if (length > 0 && rippleAllTracks) {
            const QList<int> others = otherUnlockedTracks(trackIndex);
            // The other tracks follow the clip: to the left they lose the frames between the new
            // and the old start, to the right they gain as many at the old start.
            if (position < start) {
                for (int row : others)
                    removeRegion(row, position, start - position);
            } else {
                insertSpaceOnTracks(others, start, delta);
                compactBlanks(playlist, trackIndex);
            }
        }
        return;
    }
    // Without ripple the entries after the clip must stay in place, so the blank behind it changes
    // by the opposite amount: after a delta of 10, a blank of 30 keeps 20.
    const int next = clipIndex + 1;
    if (next < playlist.count() && playlist.is_blank(next)) {
        const int after = playlist.clip_length(next);
        if (after - delta > 0) {
            resizeBlank(playlist, trackIndex, next, after - delta);
        } else {
            removeEntry(playlist, trackIndex, next);
            compactBlanks(playlist, trackIndex);
        }
    } else if (delta < 0 && next < playlist.count()) {
        insertBlank(playlist, trackIndex, next, -delta);
    }
}

// Trims

bool MultitrackModel::trimClipInValid(int trackIndex, int clipIndex, int delta, bool ripple)
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return false;
    // A transition's edges move by its own trims, not as a clip's.
    QScopedPointer<Mlt::ClipInfo> info(isTransition(*playlist, clipIndex) ? nullptr : playlist->clip_info(clipIndex));
    if (!info)
        return false;
    // A positive delta shortens the clip. With in 10 and out 59 it may run from -10, the media's
    // first frame, to 49, which leaves a single frame.
    if (info->frame_in + delta < 0 || info->frame_in + delta > info->frame_out)
        return false;
    if (ripple)
        return true;
    // Without ripple a clip can grow at its head only into a blank in front of it.
    if (delta < 0)
        return clipIndex > 0 && playlist->is_blank(clipIndex - 1);
    return !(delta > 0 && clipIndex > 0 && isTransition(*playlist, clipIndex - 1));
}

bool MultitrackModel::trimClipOutValid(int trackIndex, int clipIndex, int delta, bool ripple)
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return false;
    QScopedPointer<Mlt::ClipInfo> info(isTransition(*playlist, clipIndex) ? nullptr : playlist->clip_info(clipIndex));
    if (!info || !info->producer)
        return false;
    // Here too a positive delta shortens: out 59 and a delta of 10 give 49. The result must stay
    // inside the producer and not fall before the in point.
    const int out = info->frame_out - delta;
    if (out >= info->producer->get_length() || out < info->frame_in)
        return false;
    const bool follows = clipIndex + 1 < playlist->count();
    // Growing at the tail without ripple needs a blank after the clip or the end of the track.
    if (!ripple && delta < 0)
        return !follows || playlist->is_blank(clipIndex + 1);
    return !(delta > 0 && !ripple && follows && isTransition(*playlist, clipIndex + 1));
}

// One track's in-point trim; false when there is no such clip.
bool MultitrackModel::trimIn(Mlt::Playlist& playlist, int trackIndex, int clipIndex, int& delta, bool ripple,
                             int& result, int& position)
{
    QScopedPointer<Mlt::ClipInfo> info(clipIndex < playlist.count() ? playlist.clip_info(clipIndex) : nullptr);
    if (!info || !info->producer) {
        LOG_DEBUG() << "Invalid clip info";
        return false;
    }
    // This and the two filter points come before the resize, while the entry still has its old
    // edges.
    aboutToChange(playlist, clipIndex);
    const int filterIn = Mlt::Controller::filterIn(playlist, clipIndex);
    const int filterOut = Mlt::Controller::filterOut(playlist, clipIndex);
    // The old start is where the ripple on the other tracks applies.
    position = info->start;
    // The caller's delta is corrected in place, so the ripple on other tracks uses the frames
    // really trimmed: in 5 and a delta of -20 become -5. The blank in front limits it in the same
    // way.
    if (info->frame_in + delta < 0)
        delta = -info->frame_in;
    const bool blankBefore = clipIndex > 0 && playlist.is_blank(clipIndex - 1);
    if (blankBefore && -delta > playlist.clip_length(clipIndex - 1))
        delta = -playlist.clip_length(clipIndex - 1);
    playlist.resize_clip(clipIndex, info->frame_in + delta, info->frame_out);
    Mlt::Controller::adjustClipFilters(*info->producer, filterIn, filterOut, delta, 0);
    announce(trackIndex, clipIndex, {DurationRole, InPointRole});
    startAudioLevels(*info->producer, makeIndex(trackIndex, clipIndex));
    if (!ripple) {
        // The clip's end stays where it was.
        if (blankBefore) {
            const int before = playlist.clip_length(clipIndex - 1);
            // A blank of 12 frames and a delta of -12 leave nothing, so the entry goes and the
            // clip's row drops by one.
            if (before + delta <= 0) {
                removeEntry(playlist, trackIndex, clipIndex - 1);
                --result;
            } else {
                resizeBlank(playlist, trackIndex, clipIndex - 1, before + delta);
            }
        } else if (delta > 0) {
            // The frames taken from the head become a new blank on the clip's row, which moves the
            // clip up by one.
            insertBlank(playlist, trackIndex, clipIndex, delta);
            ++result;
        }
    }
    emit modified();
    return true;
}

bool MultitrackModel::trimOut(Mlt::Playlist& playlist, int trackIndex, int clipIndex, int& delta, bool ripple,
                              int& position)
{
    QScopedPointer<Mlt::ClipInfo> info(clipIndex < playlist.count() ? playlist.clip_info(clipIndex) : nullptr);
    if (!info || !info->producer)
        return false;
    aboutToChange(playlist, clipIndex);
    const int filterIn = Mlt::Controller::filterIn(playlist, clipIndex);
    const int filterOut = Mlt::Controller::filterOut(playlist, clipIndex);
    // For a trim that shortens, this is the clip's new end: start 100, 50 frames and a delta of 10
    // give 140, and the other tracks then lose 140 to 149.
    position = info->start + info->frame_count - delta;
    // Stops at the producer's last frame: with out 90, a length of 100 and a delta of -20, delta
    // becomes -9 and the out point 99.
    if (info->frame_out - delta >= info->producer->get_length())
        delta = info->frame_out - info->producer->get_length() + 1;
    const bool follows = clipIndex + 1 < playlist.count();
    const bool blankAfter = follows && playlist.is_blank(clipIndex + 1);
    if (blankAfter && -delta > playlist.clip_length(clipIndex + 1))
        delta = -playlist.clip_length(clipIndex + 1);
    // These changes touch only the row after the clip, so clipIndex still holds for the resize
    // below.
    if (!ripple) {
        // The entries after the clip stay where they were.
        if (blankAfter) {
            const int after = playlist.clip_length(clipIndex + 1);
            if (after + delta <= 0)
                removeEntry(playlist, trackIndex, clipIndex + 1);
            else
                resizeBlank(playlist, trackIndex, clipIndex + 1, after + delta);
        } else if (follows && delta > 0) {
            insertBlank(playlist, trackIndex, clipIndex + 1, delta);
        }
    }
    playlist.resize_clip(clipIndex, info->frame_in, info->frame_out - delta);
    Mlt::Controller::adjustClipFilters(*info->producer, filterIn, filterOut, 0, delta);
    announce(trackIndex, clipIndex, {DurationRole, OutPointRole});
    startAudioLevels(*info->producer, makeIndex(trackIndex, clipIndex));
    emit modified();
    return true;
}

void MultitrackModel::rippleOthers(const QList<int>& tracks, int position, int delta)
{
    // The position stays -1 when no trim was made, and then the other tracks must not move either.
    if (tracks.isEmpty() || position < 0)
        return;
    // A negative delta made the clip longer, so the others gain that many frames; a positive one
    // removes them.
    if (delta <= 0)
        insertSpaceOnTracks(tracks, position, -delta);
    else
        for (int row : tracks)
            removeRegion(row, position, delta);
}

// A stale row (the view's index of a clip that is gone) changes nothing and gives -1.
int MultitrackModel::trimClipIn(int trackIndex, int clipIndex, int delta, bool ripple, bool rippleAllTracks)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex >= playlist->count())
        return -1;
    int result = clipIndex;
    int position = -1;
    QList<int> others;
    if (ripple && rippleAllTracks)
        others = otherUnlockedTracks(trackIndex);
    // With a ripple over all tracks a locked track is not trimmed. The position then stays -1,
    // which also stops rippleOthers.
    if (!(rippleAllTracks && isLocked(trackIndex)))
        trimIn(*playlist, trackIndex, clipIndex, delta, ripple, result, position);
    // trimIn may have reduced delta, so this must come after it.
    rippleOthers(others, position, delta);
    return result;
}

int MultitrackModel::trimClipOut(int trackIndex, int clipIndex, int delta, bool ripple, bool rippleAllTracks)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex >= playlist->count())
        return -1;
    int position = -1;
    QList<int> others;
    if (ripple && rippleAllTracks)
        others = otherUnlockedTracks(trackIndex);
    if (!(rippleAllTracks && isLocked(trackIndex)))
        trimOut(*playlist, trackIndex, clipIndex, delta, ripple, position);
    rippleOthers(others, position, delta);
    // The row is the same as before, since a tail trim adds or removes blanks only behind the
    // clip.
    return clipIndex;
}
