/*
 * Decides for each source row whether the search keeps it, trying the children first, so a match
 * at any depth keeps every group above it visible.
 */
#include "presetsproxymodel.h"

bool PresetsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    for (int i = 0; i < sourceModel()->rowCount(index); ++i) {
        if (filterAcceptsRow(i, index))
            return true;
    }
    const QRegularExpression pattern = filterRegularExpression();
    return sourceModel()->data(index, Qt::DisplayRole).toString().contains(pattern)
           || sourceModel()->data(index, Qt::ToolTipRole).toString().contains(pattern);
}
