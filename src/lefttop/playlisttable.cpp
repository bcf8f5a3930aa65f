/*
 * Adapts a table so that keys travel on to its parent and a move into empty space is announced by
 * a signal.
 */
#include "playlisttable.h"

#include <QDropEvent>
#include <QKeyEvent>

PlaylistTable::PlaylistTable(QWidget* parent)
    : QTableView(parent)
{
}

void PlaylistTable::keyPressEvent(QKeyEvent* event)
{
    const bool selectAll = event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier;
    // Left and Right would move the current cell sideways, and Ctrl+A would select the whole
    // table.
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right && !selectAll)
        QTableView::keyPressEvent(event);
    // The page and the window see every key too.
    event->ignore();
}

void PlaylistTable::dropEvent(QDropEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // No row lies under the pointer, so the receiver has to choose the target.
    if (event->dropAction() == Qt::MoveAction && !index.isValid()) {
        event->acceptProposedAction();
        emit movedToEnd();
        return;
    }
    QTableView::dropEvent(event);
}
