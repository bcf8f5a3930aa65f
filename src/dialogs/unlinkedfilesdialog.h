#ifndef UNLINKEDFILESDIALOG_H
#define UNLINKEDFILESDIALOG_H

#include <QDialog>
#include <QDir>
#include <QModelIndex>

class QStandardItemModel;

namespace Ui {
class UnlinkedFilesDialog;
}

// Lets the user point missing media of a project at new files, one by one or by
// searching a folder; the choices are written into the checker's model only.
class UnlinkedFilesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UnlinkedFilesDialog(QWidget* parent = nullptr);
    ~UnlinkedFilesDialog();

    void setModel(QStandardItemModel& model);
    // True while rows stay unresolved after looking at the folder's files.
    bool lookInDir(const QDir& dir);

private slots:
    void on_tableView_doubleClicked(const QModelIndex& index);
    void on_searchFolderButton_clicked();

private:
    QStandardItemModel* model() const;
    bool isResolved(int row) const;
    int unresolvedCount() const;
    void setReplacement(int row, const QString& filePath, const QString& hash);

    Ui::UnlinkedFilesDialog* ui;
};

#endif // UNLINKEDFILESDIALOG_H
