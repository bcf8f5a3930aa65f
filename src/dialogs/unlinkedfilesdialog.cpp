/*
 * Fills the second column of a table of missing files with replacements. The model stays with the
 * caller and holds all the state: column 0 has the missing path and its recorded hash, column 1
 * the chosen file, and MediaHashRole on column 1 tells whether the row is resolved. A double click
 * sets one row by hand and then searches that file's folder for the others; the folder button does
 * only the search. The small helpers use the model unchecked, so the methods that call them test
 * it first.
 */
#include "unlinkedfilesdialog.h"
#include "ui_unlinkedfilesdialog.h"

#include "logger.h"
#include "mltxmlchecker.h"
#include "settings.h"
#include "util.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QStandardItemModel>

namespace {
// The complete icon marks a replacement whose hash equals the recorded one, the attempt icon one
// whose hash differs.
const char* kCompleteIcon = ":/icons/oxygen/32x32/status/task-complete.png";
const char* kAttemptIcon = ":/icons/oxygen/32x32/status/task-attempt.png";
}

UnlinkedFilesDialog::UnlinkedFilesDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::UnlinkedFilesDialog)
{
    ui->setupUi(this);
}

UnlinkedFilesDialog::~UnlinkedFilesDialog()
{
    delete ui;
}

void UnlinkedFilesDialog::setModel(QStandardItemModel& model)
{
    model.setHorizontalHeaderLabels({tr("Missing"), tr("Replacement")});
    ui->tableView->setModel(&model);
    ui->tableView->resizeColumnsToContents();
}

// Null until setModel was called.
QStandardItemModel* UnlinkedFilesDialog::model() const
{
    return qobject_cast<QStandardItemModel*>(ui->tableView->model());
}

// Tests for a stored value, not for a matching hash, so a file taken by its name counts as
// resolved too.
bool UnlinkedFilesDialog::isResolved(int row) const
{
    return !model()->index(row, 1).data(MediaHashRole).isNull();
}

int UnlinkedFilesDialog::unresolvedCount() const
{
    int count = 0;
    for (int row = 0; row < model()->rowCount(); ++row)
        if (!isResolved(row))
            ++count;
    return count;
}

void UnlinkedFilesDialog::setReplacement(int row, const QString& filePath, const QString& hash)
{
    QStandardItem* missing = model()->item(row, 0);
    const QString recorded = missing ? missing->data(MediaHashRole).toString() : QString();
    if (missing)
        missing->setIcon(QIcon(QLatin1String(hash == recorded ? kCompleteIcon : kAttemptIcon)));
    const QString nativePath = QDir::toNativeSeparators(filePath);
    auto* item = new QStandardItem(nativePath);
    item->setToolTip(nativePath);
    // A file that cannot be read still counts as chosen: keep a non-null role.
    item->setData(hash.isNull() ? QString(QLatin1String("")) : hash, MediaHashRole);
    // setItem gives the item to the model and deletes the one it replaces, so a row can be chosen
    // again.
    model()->setItem(row, 1, item);
}

void UnlinkedFilesDialog::on_tableView_doubleClicked(const QModelIndex& index)
{
    if (!model() || !index.isValid())
        return;
    const QStringList fileNames = QFileDialog::getOpenFileNames(
        this, tr("Open File"), KadrionSettings::singleton().openPath(), QString(), nullptr,
        Util::getFileDialogOptions());
    if (fileNames.isEmpty())
        return;
    const QFileInfo info(fileNames.first());
    // The chosen row is resolved before the folder is searched, so lookInDir skips it and keeps
    // the user's choice.
    setReplacement(index.row(), info.filePath(), Util::getFileHash(info.filePath()));
    KadrionSettings::singleton().setOpenPath(info.path());
    lookInDir(info.dir());
}

void UnlinkedFilesDialog::on_searchFolderButton_clicked()
{
    const QString dirName = QFileDialog::getExistingDirectory(
        this, windowTitle(), KadrionSettings::singleton().openPath(),
        Util::getFileDialogOptions() | QFileDialog::ShowDirsOnly);
    if (!dirName.isEmpty())
        lookInDir(QDir(dirName));
}

bool UnlinkedFilesDialog::lookInDir(const QDir& dir)
{
    LOG_DEBUG() << dir.canonicalPath();
    if (!model())
        return false;
    // Counted once and lowered with each replacement, so the search stops without hashing further
    // files when the last row is filled.
    int unresolved = unresolvedCount();
    if (unresolved == 0)
        return false;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                                                    QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString hash = Util::getFileHash(entry.absoluteFilePath());
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (isResolved(row))
                continue;
            const QString recorded = model()->index(row, 0).data(MediaHashRole).toString();
            const QString missingName = QFileInfo(QDir::fromNativeSeparators(
                                                      model()->index(row, 0).data().toString()))
                                            .fileName();
            // An empty hash never matches: a file without one would otherwise fit a row with no
            // recorded hash.
            const bool hashMatches = !hash.isEmpty() && hash == recorded;
            // The name alone is enough: for a missing clip.mp4, a clip.mp4 with another hash is
            // taken and gets the attempt icon.
            if (!hashMatches && missingName != entry.fileName())
                continue;
            setReplacement(row, entry.absoluteFilePath(), hash);
            // Lets the table repaint while the other files are still being hashed.
            QCoreApplication::processEvents();
            if (--unresolved == 0)
                return false;
            // One file fills at most one row; the next file starts again at row 0.
            break;
        }
    }
    return true;
}
