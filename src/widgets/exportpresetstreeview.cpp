/*
 * Emits activated for the new current row, valid or not.
 */
#include "exportpresetstreeview.h"

ExportPresetsTreeView::ExportPresetsTreeView(QWidget* parent)
    : QTreeView(parent)
{
}

void ExportPresetsTreeView::currentChanged(const QModelIndex& current, const QModelIndex&)
{
    emit activated(current);
}
