#ifndef EXPORTPRESETSTREEVIEW_H
#define EXPORTPRESETSTREEVIEW_H

#include <QTreeView>

// The export presets tree: moving the current row with the keyboard loads the
// preset under it, as a click does.
class ExportPresetsTreeView : public QTreeView
{
public:
    explicit ExportPresetsTreeView(QWidget* parent = nullptr);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
};

#endif
