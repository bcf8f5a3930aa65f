// The media page keeps a bin clip in step with the player's in and out points,
// and edits the creation time of a bin clip.
#include "playlistwd.h"

#include "commands/playlistcommands.h"
#include "dialogs/filedatedialog.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "proxymanager.h"
#include "qmltypes/qmlapplication.h"

#include <QFileInfo>
#include <QPushButton>
#include <QScopedPointer>
#include <QUndoStack>

#include <Mlt.h>

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

} // namespace

// A run of point changes within the timer's time becomes one trim. A change of
// the other point first settles the pending one, so each trim keeps its own step.
void PlaylistWd::onInChanged()
{
    if (m_outChangedTimer.isActive()) {
        m_outChangedTimer.stop();
        onOutTimerFired();
    }
    m_inChangedTimer.start();
}

void PlaylistWd::onOutChanged()
{
    if (m_inChangedTimer.isActive()) {
        m_inChangedTimer.stop();
        onInTimerFired();
    }
    m_outChangedTimer.start();
}

// The bin entry that the player shows, when the player shows it and not a copy.
Mlt::ClipInfo* PlaylistWd::markedClipInPlayer() const
{
    const int row = markedRow();
    Mlt::Playlist* playlist = m_model.playlist();
    Mlt::Producer* current = mlt().producer();
    if (row < 0 || !playlist || !playlist->is_valid() || row >= playlist->count() || !current
        || !current->is_valid())
        return nullptr;
    Mlt::ClipInfo* info = playlist->clip_info(row);
    if (info && info->producer && info->producer->get_producer() == current->get_producer())
        return info;
    delete info;
    return nullptr;
}

void PlaylistWd::onInTimerFired()
{
    trimMarkedClipToPlayer(false);
}

void PlaylistWd::onOutTimerFired()
{
    trimMarkedClipToPlayer(true);
}

void PlaylistWd::trimMarkedClipToPlayer(bool out)
{
    QScopedPointer<Mlt::ClipInfo> info(markedClipInPlayer());
    if (!info)
        return;
    Mlt::Producer* player = mlt().producer();
    const int point = out ? player->get_out() : player->get_in();
    if (point == (out ? info->frame_out : info->frame_in))
        return;
    if (out)
        m_undoStack.push(new Playlist::TrimClipOutCommand(m_model, markedRow(), point));
    else
        m_undoStack.push(new Playlist::TrimClipInCommand(m_model, markedRow(), point));
    setUpdateButtonEnabled(false);
}

void PlaylistWd::on_actionSetFileDate_triggered()
{
    Mlt::Playlist* playlist = m_model.playlist();
    int row = currentRow();
    if (row < 0 || !playlist || playlist->count() == 0)
        return;
    row = qMin(row, playlist->count() - 1);
    QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(row));
    if (!info || !info->producer || !info->producer->is_valid())
        return;
    const QFileInfo file(ProxyManager::originalResource(*info->producer));
    const QString title = file.exists() ? file.fileName() : QString::fromUtf8(info->producer->get("mlt_service"));
    FileDateDialog dialog(title, info->producer, this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.exec();
}
