/*
 * Adapts a list view so that keys travel on to its parent and a move into empty space is announced
 * by a signal.
 */
#include "playlistlistview.h"

#include <QDropEvent>
#include <QKeyEvent>

PlaylistListView::PlaylistListView(QWidget* parent)
    : QListView(parent)
{
}

void PlaylistListView::keyPressEvent(QKeyEvent* event)
{
    // The base class would select every row on Ctrl+A.
    if (!(event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier))
        QListView::keyPressEvent(event);
    // The page and the window see every key too.
    event->ignore();
}

void PlaylistListView::dropEvent(QDropEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // No row lies under the pointer, so the receiver has to choose the target.
    if (event->dropAction() == Qt::MoveAction && !index.isValid()) {
        event->acceptProposedAction();
        emit movedToEnd();
        return;
    }
    QListView::dropEvent(event);
}
