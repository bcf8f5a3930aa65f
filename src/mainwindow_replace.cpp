/*
 * Swaps a new producer in for the uses of a media file, which are recognised by their hash. A
 * replacement passes through three places in turn: the open or saved source, the media bin, then
 * the timeline. All three get the same producer object, so the source step works on copies made
 * from its XML. A single timeline clip can also be replaced, found by an id that was handed out
 * earlier for its track and position.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"

#include <QScopedPointer>
#include <QUndoStack>

#include <memory>

#include "commands/playlistcommands.h"
#include "docks/recentdock.h"
#include "docks/timelinedock.h"
#include "lefttop/playlistwd.h"
#include "logger.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "player.h"
#include "util.h"

// Putting a new file (a finished proxy, the original again, a conversion) in
// place of every use of one media.

using namespace MainWindowShared;

namespace {

// A clip of its own for each use: the given producer is shared by all of them.
Mlt::Producer* copyOf(Mlt::Producer& producer)
{
    // The round trip through XML gives an object that shares nothing with the argument. The caller
    // owns it.
    return new Mlt::Producer(mlt().profile(), "xml-string", mlt().XML(&producer).toUtf8().constData());
}

// The replacement with the old clip's properties, points and filters.
Mlt::Producer* takeOver(Mlt::Producer& replacement, Mlt::Producer& old, int in, int out)
{
    // This writes into the shared replacement, so the copy has to be taken afterwards to carry the
    // old clip's values.
    Util::passProducerProperties(replacement, old, in, out);
    Mlt::Producer* copy = copyOf(replacement);
    // Filters go onto the copy and not onto the shared producer, where those of one use would pile
    // up on the next. An invalid copy is still returned, only without filters.
    if (copy->is_valid())
        Mlt::Controller::copyFilters(old, *copy, true, true);
    return copy;
}

} // namespace

void MainWindow::replaceMediaByHash(const QString& hash, Mlt::Producer& producer, bool isProxy)
{
    LOG_DEBUG() << hash << producer.get("resource") << isProxy;
    if (!producer.is_valid())
        return;
    if (!isProxy && m_recentDock)
        m_recentDock->add(QString::fromUtf8(producer.get("resource")));
    replaceSourceByHash(hash, producer);
    replaceBinItemsByHash(hash, producer, isProxy);
    replaceTimelineClipsByHash(hash, producer);
}

void MainWindow::replaceSourceByHash(const QString& hash, Mlt::Producer& producer)
{
    Mlt::Producer* current = mlt().producer();
    // A match here returns before the saved producer is looked at, so one call replaces at most
    // one of the two.
    if (current && current->is_valid() && mlt().isClip() && Util::getHash(*current) == hash) {
        Mlt::Producer* source = takeOver(producer, *current, current->get_in(), current->get_out());
        // Set before the open, which would otherwise start playing the new source.
        m_player->setPauseAfterOpen(true);
        openProducer(source);
        return;
    }
    Mlt::Producer* saved = mlt().savedProducer();
    if (saved && saved->is_valid() && Util::getHash(*saved) == hash) {
        // The scoped pointer keeps ownership and deletes this copy at the end of the block.
        QScopedPointer<Mlt::Producer> source(takeOver(producer, *saved, saved->get_in(), saved->get_out()));
        mlt().setSavedProducer(source.data());
    }
}

void MainWindow::replaceBinItemsByHash(const QString& hash, Mlt::Producer& producer, bool isProxy)
{
    Mlt::Playlist* bin = m_playlistModel ? m_playlistModel->playlist() : nullptr;
    if (!bin || !bin->is_valid())
        return;
    // Only a proxy takes the place of existing rows. Any other replacement is appended as a row of
    // its own, as an undoable command, and the old rows stay.
    if (!isProxy) {
        producer.set("_kadrion:playlistIndex", bin->count());
        m_undoStack->push(new Playlist::AppendCommand(*m_playlistModel, mlt().XML(&producer), true));
        return;
    }
    if (PlaylistWd* page = mediaPage())
        page->replaceClipsByHash(hash, producer);
}

// One undo step replaces every timeline clip of the media.
void MainWindow::replaceTimelineClipsByHash(const QString& hash, Mlt::Producer& producer)
{
    if (timelineHasTracks())
        m_timelineDock->replaceClipsByHash(hash, producer);
}

// A null id is the answer for each failure: no timeline, an index out of range, a blank, or a clip
// without a valid producer.
QUuid MainWindow::timelineClipUuid(int trackIndex, int clipIndex)
{
    Mlt::Tractor* tractor = m_multitrack ? m_multitrack->tractor() : nullptr;
    // The conditional yields a temporary list, which this reference keeps alive until the function
    // returns.
    const TrackList& tracks = m_multitrack ? m_multitrack->trackList() : TrackList();
    if (!tractor || trackIndex < 0 || trackIndex >= tracks.size())
        return QUuid();
    // trackIndex counts rows of the track list; the tractor numbers its tracks differently, so
    // mlt_index translates.
    std::unique_ptr<Mlt::Producer> track(tractor->track(tracks[trackIndex].mlt_index));
    if (!track || !track->is_valid())
        return QUuid();
    Mlt::Playlist playlist(*track);
    if (clipIndex < 0 || clipIndex >= playlist.count() || playlist.is_blank(clipIndex))
        return QUuid();
    QScopedPointer<Mlt::ClipInfo> info(playlist.clip_info(clipIndex));
    if (!info || !info->cut || !info->producer || !info->producer->is_valid())
        return QUuid();
    // The id belongs to the cut, not to its parent producer, which several clips may share.
    return mlt().ensureHasUuid(*info->cut);
}

void MainWindow::replaceTimelineClipByUuid(const QUuid& uuid, Mlt::Producer& producer)
{
    if (!m_multitrack || uuid.isNull() || !producer.is_valid())
        return;
    // Both stay at -1 unless the search fills them in, and the test below relies on that.
    int trackIndex = -1;
    int clipIndex = -1;
    QScopedPointer<Mlt::ClipInfo> info(m_multitrack->findClipByUuid(uuid, trackIndex, clipIndex));
    if (!info || !info->producer || trackIndex < 0 || clipIndex < 0)
        return;
    Util::getHash(producer);
    // The in and out points are the replacement's own here, whereas takeOver passes those of the
    // old clip.
    Util::passProducerProperties(producer, *info->producer, producer.get_in(), producer.get_out());
    m_timelineDock->replace(trackIndex, clipIndex, mlt().XML(&producer));
}
