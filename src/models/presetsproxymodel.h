#ifndef PRESETSPROXYMODEL_H
#define PRESETSPROXYMODEL_H

#include <QSortFilterProxyModel>

// Keeps a preset row when its name or note matches the search, and a group
// row when one of its rows does.
class PresetsProxyModel : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

#endif
