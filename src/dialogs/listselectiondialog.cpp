/*
 * Shows texts as a list of check boxes: the constructor adds them unchecked, checkItems can tick
 * some beforehand, and checkedItems returns the ticked ones in list order.
 */
#include "listselectiondialog.h"
#include "ui_listselectiondialog.h"

#include <QListWidgetItem>

ListSelectionDialog::ListSelectionDialog(const QStringList& list, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ListSelectionDialog)
{
    ui->setupUi(this);
    for (const auto& text : list) {
        // Passing the list widget as the parent both inserts the item and hands over its
        // ownership.
        auto item = new QListWidgetItem(text, ui->listWidget);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    connect(ui->listWidget, &QListWidget::itemActivated, this,
            &ListSelectionDialog::onItemActivated);
}

ListSelectionDialog::~ListSelectionDialog()
{
    // Frees only the structure of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void ListSelectionDialog::checkItems(const QStringList& list)
{
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        auto item = ui->listWidget->item(i);
        // This only ticks: items not named keep their state, and texts without a matching item are
        // ignored.
        if (list.contains(item->text(), Qt::CaseSensitive))
            item->setCheckState(Qt::Checked);
    }
}

QStringList ListSelectionDialog::checkedItems() const
{
    QStringList result;
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        auto item = ui->listWidget->item(i);
        if (item->checkState() == Qt::Checked)
            result << item->text();
    }
    return result;
}

QDialogButtonBox* ListSelectionDialog::buttonBox() const
{
    return ui->buttonBox;
}

void ListSelectionDialog::onItemActivated(QListWidgetItem* item)
{
    if (!item)
        return;
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
