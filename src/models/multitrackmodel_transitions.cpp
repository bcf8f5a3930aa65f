/*
 * Joins neighbouring clips by a mix entry that sits between them in the MLT playlist, resizes or
 * removes that entry, and fades a clip's ends with attached filters. The overlap and trim edits
 * come in pairs: a Valid method answers whether a step is possible, and the action, which tests
 * little itself, runs after it. Mixes are built by makeTransition and stretched by
 * resizeTransition; views then learn of the change through role announcements and modified(). Over
 * a series of trim steps, m_makingTransition remembers that the mix beside the clip was started by
 * those steps, so the next one resizes it instead of making another.
 */
#include "multitrackmodel.h"

#include "enginelock.h"
#include "multitrackmodel_p.h"
#include "settings.h"

// Transitions between neighbouring clips and the fades at a clip's ends.

using namespace MultitrackShared;

namespace {

bool gpuEffects()
{
    return KadrionSettings::singleton().playerGPU();
}

int lengthOf(Mlt::Playlist& playlist, int row)
{
    return playlist.clip_length(row);
}

} // namespace

// Making and resizing transition entries

void MultitrackModel::makeTransition(Mlt::Playlist& playlist, int trackIndex, int row, const std::function<void()>& mix)
{
    // The row is announced around mix(), so the callback has to insert exactly one entry, at
    // `row`. Mixing clips 3 and 4, for example, puts the new entry at row 4.
    beginInsertRows(index(trackIndex), row, row);
    mix();
    // The mark goes on the parent, which is the mix itself and not its cut in the playlist. It is
    // set before endInsertRows() because views may read the new row as soon as that call signals
    // it.
    QScopedPointer<Mlt::Producer> entry(playlist.get_clip(row));
    if (entry && entry->is_valid())
        entry->parent().set("kadrion:transition", "lumaMix");
    endInsertRows();

    Mlt::Transition picture(profile(), gpuEffects() ? "movit.luma_mix" : "luma");
    if (!gpuEffects())
        picture.set("alpha_over", 1);
    Mlt::Transition sound(profile(), "mix:-1");
    // Picture and sound are blended by separate transitions. Both join the entry at `row`, so this
    // must come after mix() has created it.
    playlist.mix_add(row, &picture);
    playlist.mix_add(row, &sound);
}

// Gives entry `row` the length `length`; each side of the mix keeps one end and
// moves the other by its delta.
void MultitrackModel::resizeTransition(Mlt::Playlist& playlist, int row, int length, int inDelta, int outDelta)
{
    QScopedPointer<Mlt::Producer> entry(playlist.get_clip(row));
    if (!entry || !entry->is_valid())
        return;
    // The playlist entry is a cut; its parent is the tractor that holds the two overlapping clips
    // as tracks 0 and 1.
    Mlt::Tractor tractor(entry->parent());
    if (!tractor.is_valid())
        return;
    // Events stay blocked while the two sides move, so that the playlist does not react to a mix
    // with only one side changed.
    playlist.block();
    // To lengthen a 20-frame mix by 5 at its start, inDelta is -5 and outDelta 0: both sides begin
    // 5 frames earlier in their media, keep their out points and span 25 frames.
    for (int track = 0; track < 2; ++track) {
        QScopedPointer<Mlt::Producer> side(tractor.track(track));
        if (side && side->is_valid())
            side->set_in_and_out(side->get_in() + inDelta, side->get_out() + outDelta);
    }
    playlist.unblock();
    // The multitrack, the tractor, the cut and the transitions each store a range of their own, so
    // all of them get 0 to length - 1. One left out would still work with the old length.
    QScopedPointer<Mlt::Multitrack> multitrack(tractor.multitrack());
    if (multitrack && multitrack->is_valid())
        multitrack->set_in_and_out(0, length - 1);
    tractor.set_in_and_out(0, length - 1);
    // The length comes before the points because MLT limits an out point to the producer's length;
    // in the other order a growing mix could be cut short.
    entry->set("length", entry->frames_to_time(length, mlt_time_clock));
    entry->set_in_and_out(0, length - 1);
    // Follows the chain of connected services down from the tractor, resizing the transitions and
    // passing over other kinds, until no producer is left.
    QScopedPointer<Mlt::Service> service(tractor.producer());
    while (service && service->is_valid()) {
        if (service->type() == mlt_service_transition_type)
            Mlt::Transition(*service).set_in_and_out(0, length - 1);
        service.reset(service->producer());
    }
}

// Dropping a clip over its neighbour

bool MultitrackModel::addTransitionValid(int fromTrack, int toTrack, int clipIndex, int position, bool ripple)
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(toTrack));
    if (!playlist || fromTrack != toTrack || clipIndex < 0 || clipIndex >= playlist->count())
        return false;
    const int count = playlist->count();
    const int target = playlist->get_clip_index_at(position);
    // A gap is a playlist entry too, so the real neighbour may be two rows away: with a blank at
    // row 3, the clip before row 4 is row 2.
    const int previous = (clipIndex > 0 && playlist->is_blank(clipIndex - 1)) ? clipIndex - 2 : clipIndex - 1;
    const int next = (clipIndex + 1 < count && playlist->is_blank(clipIndex + 1)) ? clipIndex + 2 : clipIndex + 1;
    const int endOfCurrent = position + lengthOf(*playlist, clipIndex);
    // Moving left, the clip has to start inside the previous clip and also end after it. With a
    // previous clip on frames 0 to 99 and a moved clip of 50 frames, position 90 passes (end 140)
    // and position 40 fails (end 90).
    if (target < clipIndex) {
        return previous >= 0 && endOfCurrent > playlist->clip_start(previous) + lengthOf(*playlist, previous)
               && position > playlist->clip_start(previous) && !playlist->is_blank_at(position)
               && !isTransition(*playlist, previous);
    }
    // Moving right is ruled out under ripple. Otherwise the clip must start before the next one,
    // and its last frame, endOfCurrent - 1, must not fall in a gap.
    return !ripple && next < count && position < playlist->clip_start(next)
           && !playlist->is_blank_at(endOfCurrent - 1) && !isTransition(*playlist, next);
}

int MultitrackModel::addTransition(int trackIndex, int clipIndex, int position, bool ripple, bool rippleAllTracks)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex >= playlist->count())
        return -1;
    const int count = playlist->count();
    int target = playlist->get_clip_index_at(position);
    const bool blankBefore = clipIndex > 0 && playlist->is_blank(clipIndex - 1);
    const bool blankAfter = clipIndex + 1 < count && playlist->is_blank(clipIndex + 1);
    const int previous = blankBefore ? clipIndex - 2 : clipIndex - 1;
    const int next = blankAfter ? clipIndex + 2 : clipIndex + 1;
    const int endOfCurrent = position + lengthOf(*playlist, clipIndex);
    // Repeats the geometry of addTransitionValid but not its tests for gaps and for a transition
    // next door, so those still rest on the earlier check.
    const bool left = target < clipIndex && previous >= 0
                      && endOfCurrent > playlist->clip_start(previous) + lengthOf(*playlist, previous);
    const bool right = target >= clipIndex && next < count && position < playlist->clip_start(next);
    if (!left && !right)
        return -1;
    // The overlap is the distance moved less the gap crossed. A clip at 120 behind a 20-frame gap,
    // moved to 90, travels 30 frames and overlaps its neighbour by 10.
    int duration = qAbs(position - playlist->clip_start(clipIndex));
    if (target < clipIndex && blankBefore)
        duration -= lengthOf(*playlist, clipIndex - 1);
    else if (target >= clipIndex && blankAfter)
        duration -= lengthOf(*playlist, clipIndex + 1);
    shiftClipOnTrack(*playlist, trackIndex, clipIndex, position, ripple, rippleAllTracks, duration);
    // The shift can change the blank entries and with them the row numbers, so the target is
    // looked up again before mixing.
    target = playlist->get_clip_index_at(position);
    makeTransition(*playlist, trackIndex, target + 1, [&] { playlist->mix(target, duration); });
    // The new entry now lies between the two shortened clips, at target + 1, which is why the
    // second clip is announced at target + 2.
    announce(trackIndex, target, {StartRole, OutPointRole, DurationRole});
    announce(trackIndex, target + 2, {StartRole, InPointRole, DurationRole, AudioLevelsRole});
    emit modified();
    return target + 1;
}

void MultitrackModel::removeTransition(int trackIndex, int clipIndex)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex >= playlist->count())
        return;
    // The markers are cleared while clipIndex still names the transition; once the entry is
    // removed, that row belongs to the clip after it.
    clearMixMarkers(trackIndex, clipIndex);
    removeEntry(*playlist, trackIndex, clipIndex);
    announce(trackIndex, clipIndex - 1, {OutPointRole, DurationRole});
    announce(trackIndex, clipIndex, {InPointRole, DurationRole});
    emit modified();
}

// Trimming the clips beside a transition

bool MultitrackModel::trimTransitionInValid(int trackIndex, int clipIndex, int delta)
{
    // Here clipIndex is the clip before the mix, and a positive delta lengthens the mix at that
    // clip's expense.
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (m_makingTransition || !playlist || clipIndex < 0 || clipIndex + 2 >= playlist->count())
        return false;
    if (!isTransition(*playlist, clipIndex + 1) || lengthOf(*playlist, clipIndex + 1) + delta <= 0)
        return false;
    QScopedPointer<Mlt::ClipInfo> a(playlist->clip_info(clipIndex));
    QScopedPointer<Mlt::ClipInfo> b(playlist->clip_info(clipIndex + 2));
    if (!a || !b || !a->producer)
        return false;
    // The clip after the mix must have enough media ahead of its in point to feed the whole mix.
    // With frame_in 30 and a 20-frame mix, a delta of 5 starts at frame 5, while 11 would need
    // frame -1 and is refused.
    const int out = a->frame_out - delta;
    const int first = b->frame_in - lengthOf(*playlist, clipIndex + 1) - delta;
    return a->frame_in < out && out < a->producer->get_length() && first >= 0 && first <= b->frame_out;
}

void MultitrackModel::trimTransitionIn(int trackIndex, int clipIndex, int delta)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex + 2 >= playlist->count())
        return;
    for (int row = clipIndex; row <= clipIndex + 2; ++row)
        aboutToChange(*playlist, row);
    // The clip gives up as many frames as the mix gains, so the clip after the mix keeps its place
    // on the track.
    const int length = lengthOf(*playlist, clipIndex + 1) + delta;
    resizeTransition(*playlist, clipIndex + 1, length, -delta, 0);
    QScopedPointer<Mlt::ClipInfo> a(playlist->clip_info(clipIndex));
    playlist->resize_clip(clipIndex, a->frame_in, a->frame_out - delta);
    QScopedPointer<Mlt::ClipInfo> b(playlist->clip_info(clipIndex + 2));
    // The clip after the mix keeps its points; only its filters are adjusted, and by the whole new
    // mix length rather than by delta.
    if (b && b->producer)
        Mlt::Controller::adjustClipFilters(*b->producer, b->frame_in, b->frame_out, -length, 0);
    emit dataChanged(makeIndex(trackIndex, clipIndex), makeIndex(trackIndex, clipIndex + 1),
                     {OutPointRole, DurationRole});
    emit modified();
}

bool MultitrackModel::trimTransitionOutValid(int trackIndex, int clipIndex, int delta)
{
    // Mirror of trimTransitionInValid: clipIndex is now the clip after the mix. The clip being
    // extended lies two rows before it, so rows 0 and 1 cannot qualify.
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (m_makingTransition || !playlist || clipIndex <= 1 || clipIndex >= playlist->count())
        return false;
    if (!isTransition(*playlist, clipIndex - 1))
        return false;
    QScopedPointer<Mlt::ClipInfo> a(playlist->clip_info(clipIndex - 2));
    QScopedPointer<Mlt::ClipInfo> b(playlist->clip_info(clipIndex));
    if (!a || !b || !a->producer)
        return false;
    // The clip before the mix has to supply its frames. If it ends at frame 79, a 20-frame mix
    // lengthened by 5 reaches frame 104, so its media must be at least 105 frames long.
    const int last = a->frame_out + lengthOf(*playlist, clipIndex - 1) + delta;
    const int in = b->frame_in + delta;
    return a->frame_in < last && last < a->producer->get_length() && in >= 0 && in <= b->frame_out;
}

void MultitrackModel::trimTransitionOut(int trackIndex, int clipIndex, int delta)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex <= 1 || clipIndex >= playlist->count())
        return;
    for (int row = clipIndex - 2; row <= clipIndex; ++row)
        aboutToChange(*playlist, row);
    const int length = lengthOf(*playlist, clipIndex - 1) + delta;
    // Both sides keep their in points and move their out points, the opposite of trimTransitionIn.
    resizeTransition(*playlist, clipIndex - 1, length, 0, delta);
    QScopedPointer<Mlt::ClipInfo> b(playlist->clip_info(clipIndex));
    playlist->resize_clip(clipIndex, b->frame_in + delta, b->frame_out);
    QScopedPointer<Mlt::ClipInfo> a(playlist->clip_info(clipIndex - 2));
    if (a && a->producer)
        Mlt::Controller::adjustClipFilters(*a->producer, a->frame_in, a->frame_out, 0, -length);
    announce(trackIndex, clipIndex - 1, {OutPointRole, DurationRole});
    announce(trackIndex, clipIndex, {InPointRole, DurationRole});
    emit modified();
}

// Transitions made by trimming a clip into its neighbour

bool MultitrackModel::addTransitionByTrimInValid(int trackIndex, int clipIndex, int delta)
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 1 || clipIndex >= playlist->count())
        return false;
    const bool before = isTransition(*playlist, clipIndex - 1);
    // First step, no mix yet: a negative delta pulls the clip's start over its neighbour, which
    // takes frames from before the in point. A delta of -10 needs frame_in to be at least 10.
    if (!m_makingTransition && delta < 0 && !playlist->is_blank(clipIndex - 1) && !before) {
        QScopedPointer<Mlt::ClipInfo> b(playlist->clip_info(clipIndex));
        return b && b->frame_in >= -delta;
    }
    if (m_makingTransition && before) {
        // Later steps resize the mix already made. With 10 frames and a delta of -5 it becomes 15:
        // the clip before must be longer than 5 frames, and this one needs 15 frames ahead of its
        // in point.
        const int newLength = lengthOf(*playlist, clipIndex - 1) - delta;
        if (newLength <= 0)
            return false;
        if (clipIndex > 1) {
            QScopedPointer<Mlt::ClipInfo> b(playlist->clip_info(clipIndex));
            return b && lengthOf(*playlist, clipIndex - 2) + delta > 0 && b->frame_in - newLength >= 0;
        }
        return true;
    }
    return m_makingTransition;
}

int MultitrackModel::addTransitionByTrimIn(int trackIndex, int clipIndex, int delta)
{
    // trimTransitionIn, called below, takes the lock again, so EngineLock has to allow nesting on
    // one thread.
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 1 || clipIndex >= playlist->count())
        return clipIndex;
    if (!isTransition(*playlist, clipIndex - 1)) {
        QScopedPointer<Mlt::ClipInfo> b(playlist->clip_info(clipIndex));
        aboutToChange(*playlist, clipIndex);
        if (b && b->producer)
            Mlt::Controller::adjustClipFilters(*b->producer, b->frame_in, b->frame_out, delta, 0);
        makeTransition(*playlist, trackIndex, clipIndex, [&] { playlist->mix_out(clipIndex - 1, -delta); });
        announce(trackIndex, clipIndex - 1, {OutPointRole, DurationRole});
        emit modified();
        m_makingTransition = true;
        // The new entry pushed the trimmed clip one row down. The caller has to go on with the
        // returned row, or the next step would address the mix.
        return clipIndex + 1;
    }
    // The sign turns round because trimTransitionIn counts a longer mix as positive, while a trim
    // that lengthens it is negative here.
    if (m_makingTransition)
        trimTransitionIn(trackIndex, clipIndex - 2, -delta);
    return clipIndex;
}

bool MultitrackModel::addTransitionByTrimOutValid(int trackIndex, int clipIndex, int delta)
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex + 1 >= playlist->count())
        return false;
    const bool after = isTransition(*playlist, clipIndex + 1);
    // As in addTransitionByTrimInValid, but the frames come from after the clip's out point.
    if (!m_makingTransition && delta < 0 && !playlist->is_blank(clipIndex + 1) && !after) {
        QScopedPointer<Mlt::ClipInfo> a(playlist->clip_info(clipIndex));
        return a && a->producer && a->producer->get_length() - a->frame_out >= -delta;
    }
    if (m_makingTransition && after) {
        const int newLength = lengthOf(*playlist, clipIndex + 1) - delta;
        if (newLength < 1)
            return false;
        if (clipIndex + 2 < playlist->count()) {
            QScopedPointer<Mlt::ClipInfo> a(playlist->clip_info(clipIndex));
            return a && a->producer && lengthOf(*playlist, clipIndex + 2) + delta > 0
                   && newLength + a->frame_out < a->producer->get_length();
        }
        return true;
    }
    return m_makingTransition;
}

void MultitrackModel::addTransitionByTrimOut(int trackIndex, int clipIndex, int delta)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex + 1 >= playlist->count())
        return;
    if (!isTransition(*playlist, clipIndex + 1)) {
        QScopedPointer<Mlt::ClipInfo> a(playlist->clip_info(clipIndex));
        aboutToChange(*playlist, clipIndex);
        if (a && a->producer)
            Mlt::Controller::adjustClipFilters(*a->producer, a->frame_in, a->frame_out, 0, delta);
        makeTransition(*playlist, trackIndex, clipIndex + 1, [&] { playlist->mix_in(clipIndex, -delta); });
        announce(trackIndex, clipIndex + 2, {InPointRole, DurationRole});
        emit modified();
        m_makingTransition = true;
    } else if (m_makingTransition) {
        // Works out the distance from the clip's new end to the start of the mix, which comes to
        // -delta. A clip at 100 with 50 frames and a delta of -5 ends at 145; the mix starts at
        // 150, so it grows by 5.
        const int end = playlist->clip_start(clipIndex) + lengthOf(*playlist, clipIndex) + delta;
        trimTransitionOut(trackIndex, clipIndex + 2, playlist->clip_start(clipIndex + 1) - end);
    }
}

// Trimming a transition away

bool MultitrackModel::removeTransitionByTrimInValid(int trackIndex, int clipIndex, int delta)
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 2 || clipIndex >= playlist->count())
        return false;
    // The mix is used up once the trim is as long as the mix, whichever way it goes: 12 frames
    // less 12 leaves none. This check is not a pure query, since a positive answer also ends the
    // series of trim steps.
    if (isTransition(*playlist, clipIndex - 1) && lengthOf(*playlist, clipIndex - 1) - qAbs(delta) <= 0) {
        m_makingTransition = false;
        return true;
    }
    return false;
}

bool MultitrackModel::removeTransitionByTrimOutValid(int trackIndex, int clipIndex, int delta)
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex + 2 >= playlist->count())
        return false;
    if (isTransition(*playlist, clipIndex + 1) && lengthOf(*playlist, clipIndex + 1) - qAbs(delta) <= 0) {
        m_makingTransition = false;
        return true;
    }
    return false;
}

void MultitrackModel::removeTransitionByTrimIn(int trackIndex, int clipIndex, int delta)
{
    EngineLock guard;
    clearMixMarkers(trackIndex, clipIndex);
    // Here clipIndex is the transition's own row, not the clip after it as in
    // removeTransitionByTrimInValid. The length must be read before the lift, as it tells how far
    // the previous clip has to grow to fill the hole.
    const int length = makeIndex(trackIndex, clipIndex).data(DurationRole).toInt();
    liftClip(trackIndex, clipIndex);
    trimClipOut(trackIndex, clipIndex - 1, -length, false, false);
    notifyClipOut(trackIndex, clipIndex - 1);
    if (delta) {
        trimClipIn(trackIndex, clipIndex, delta, false, false);
        notifyClipIn(trackIndex, clipIndex);
    }
}

void MultitrackModel::removeTransitionByTrimOut(int trackIndex, int clipIndex, int delta)
{
    EngineLock guard;
    clearMixMarkers(trackIndex, clipIndex + 1);
    const int length = makeIndex(trackIndex, clipIndex + 1).data(DurationRole).toInt();
    liftClip(trackIndex, clipIndex + 1);
    // The following clip is at clipIndex + 2 while the hole is there and at clipIndex + 1 once it
    // has grown over it, hence the different row in the notification.
    trimClipIn(trackIndex, clipIndex + 2, -length, false, false);
    notifyClipIn(trackIndex, clipIndex + 1);
    if (delta) {
        trimClipOut(trackIndex, clipIndex, delta, false, false);
        notifyClipOut(trackIndex, clipIndex);
    }
}

// Fades

void MultitrackModel::fadeIn(int trackIndex, int clipIndex, int duration)
{
    EngineLock guard;
    if (!fade(trackIndex, clipIndex, duration, true))
        return;
    announce(trackIndex, clipIndex, {FadeInRole});
    emit modified();
}

void MultitrackModel::fadeOut(int trackIndex, int clipIndex, int duration)
{
    EngineLock guard;
    if (!fade(trackIndex, clipIndex, duration, false))
        return;
    announce(trackIndex, clipIndex, {FadeOutRole});
    emit modified();
}

Mlt::Filter* MultitrackModel::newPictureFade(int trackIndex, bool in, bool gpu)
{
    const bool bottom = m_trackList.at(trackIndex).mlt_index == bottomVideoTractorIndex();
    auto filter = new Mlt::Filter(profile(), gpu ? "movit.opacity" : "brightness");
    if (gpu) {
        filter->set("kadrion:filter", in ? "fadeInMovit" : "fadeOutMovit");
        filter->set("alpha", bottom ? 1 : -1);
    } else {
        filter->set("kadrion:filter", in ? "fadeInBrightness" : "fadeOutBrightness");
        // On the bottom track alpha stays 1 and fade() animates the level; on others the level
        // stays 1 and alpha is animated, letting the tracks below show through.
        if (bottom) {
            filter->set("alpha", 1);
        } else {
            filter->set("alpha", 0);
            filter->set("level", 1);
        }
    }
    return filter;
}

// Sets, changes or removes one end's fade filters; true when anything changed.
bool MultitrackModel::fade(int trackIndex, int clipIndex, int duration, bool in)
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return false;
    QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(clipIndex));
    if (!info || !info->producer || !info->producer->is_valid())
        return false;
    aboutToChange(*playlist, clipIndex);
    Mlt::Producer& producer = *info->producer;
    const int n = info->frame_count;
    // A fade never exceeds the clip. Key positions count from the clip's first frame: for 100
    // frames and a fade of 25, they are 0 and 24 at the start, 75 and 99 at the end.
    const int d = qMin(duration, n);
    const char* length = in ? "kadrion:animIn" : "kadrion:animOut";
    const int first = in ? 0 : n - d;
    const int last = in ? d - 1 : n - 1;
    bool changed = false;

    auto remove = [&](Mlt::Filter* filter) {
        producer.detach(*filter);
        EngineLock::retire(*filter);
        filterAddedOrRemoved(&producer);
        filter->set(length, 0);
        changed = true;
    };
    const bool gpu = gpuEffects();
    const bool hasVideo = !(producer.property_exists("video_index") && producer.get_int("video_index") == -1);
    if (m_trackList.at(trackIndex).type == VideoTrackType && hasVideo) {
        const char* name = gpu ? (in ? "fadeInMovit" : "fadeOutMovit") : (in ? "fadeInBrightness" : "fadeOutBrightness");
        QScopedPointer<Mlt::Filter> filter(Mlt::Controller::getFilter(name, &producer));
        if (d <= 0 && filter) {
            remove(filter.data());
        } else if (d > 0) {
            if (!filter) {
                filter.reset(newPictureFade(trackIndex, in, gpu));
                producer.attach(*filter);
                // The filter was just attached as the last one, which is the one this call moves,
                // so nothing may be attached in between.
                moveLastFilterBeforeAudio(producer);
                filter->set_in_and_out(info->frame_in, info->frame_out);
            }
            const char* key = gpu ? "opacity" : (filter->get_int("alpha") == 1 ? "level" : "alpha");
            // Old keyframes are dropped first; otherwise a changed duration would leave them among
            // the new ones.
            filter->Mlt::Properties::clear(key);
            filter->anim_set(key, in ? 0.0 : 1.0, first, 0, gpu ? mlt_keyframe_smooth : mlt_keyframe_linear);
            filter->anim_set(key, in ? 1.0 : 0.0, last, 0, mlt_keyframe_linear);
            filter->set(length, d);
            changed = true;
        }
    }

    // Without sound only the picture part counts. False means that nothing was touched, and fadeIn
    // and fadeOut then send no signals.
    if (hasNoSound(producer))
        return changed;
    QScopedPointer<Mlt::Filter> volume(Mlt::Controller::getFilter(in ? "fadeInVolume" : "fadeOutVolume", &producer));
    if (d <= 0) {
        if (volume)
            remove(volume.data());
        return changed;
    }
    if (!volume) {
        volume.reset(new Mlt::Filter(profile(), "volume"));
        volume->set("kadrion:filter", in ? "fadeInVolume" : "fadeOutVolume");
        producer.attach(*volume);
        volume->set_in_and_out(info->frame_in, info->frame_out);
    }
    volume->Mlt::Properties::clear("level");
    volume->anim_set("level", in ? -60.0 : 0.0, first, 0, mlt_keyframe_linear);
    volume->anim_set("level", in ? 0.0 : -60.0, last, 0, mlt_keyframe_linear);
    volume->set(length, d);
    return true;
}

void MultitrackModel::moveLastFilterBeforeAudio(Mlt::Producer& producer)
{
    EngineLock guard;
    const int count = producer.filter_count();
    int i = 0;
    for (; i < count; ++i) {
        QScopedPointer<Mlt::Filter> filter(producer.filter(i));
        if (!filter || !filter->is_valid() || filter->get_int("_loader"))
            continue;
        // The engine's own description of the service tells sound filters apart.
        if (mlt().isAudioFilter(QString::fromUtf8(filter->get("mlt_service"))))
            break;
    }
    // With a loader filter, brightness, volume and the new filter, the loop stops at 2 and the
    // filter goes from 3 to 2. When no sound filter precedes the last one, i is at least count - 1
    // and nothing moves.
    if (i < count - 1)
        producer.move_filter(count - 1, i);
}
