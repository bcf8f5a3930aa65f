/*
 * Takes the texts at construction; a caller can then pass texts to checkItems and read the choice
 * back with checkedItems, while buttonBox gives the caller access to the button row.
 */
#ifndef LISTSELECTIONDIALOG_H
#define LISTSELECTIONDIALOG_H

#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QListWidgetItem;
namespace Ui {
class ListSelectionDialog;
}

// A sorted list of texts with check boxes; returns the checked ones.
class ListSelectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ListSelectionDialog(const QStringList& list, QWidget* parent = nullptr);
    ~ListSelectionDialog() override;

    void checkItems(const QStringList& list);
    QStringList checkedItems() const;
    QDialogButtonBox* buttonBox() const;

public slots:
    void onItemActivated(QListWidgetItem* item);

private:
    Ui::ListSelectionDialog* ui;
};

#endif
