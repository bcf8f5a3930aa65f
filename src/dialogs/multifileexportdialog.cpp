/*
 * Builds one output path per playlist item and keeps the shown list in step with the input
 * widgets. An edit of the folder, prefix or extension, or a choice in a field combo, ends in
 * rebuildList, which rewrites m_paths and the rows, lets validate mark them and then decides
 * whether OK is enabled. Paths stand in playlist order, so row, path and item share one index, and
 * validate refuses a list whose length differs from the playlist's.
 */
#include "multifileexportdialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <Mlt.h>
#include <memory>

#include "proxymanager.h"
#include "qmltypes/qmlapplication.h"
#include "util.h"

namespace {

// Kept as item data in the combos, so a choice is read back by value and depends neither on its
// row nor on the translated text.
enum Field { None, Name, Index, Date, Hash };

const char* const kReject = ":/icons/oxygen/32x32/status/task-reject.png";
const char* const kComplete = ":/icons/oxygen/32x32/status/task-complete.png";

} // namespace

MultiFileExportDialog::MultiFileExportDialog(const QString& title, Mlt::Playlist* playlist, const QString& directory,
                                             const QString& prefix, const QString& extension, QWidget* parent)
    : QDialog(parent)
    , m_playlist(playlist)
{
    setWindowTitle(title);
    setWindowModality(QmlApplication::dialogModality());
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    const auto label = [&](const QString& text, int row) {
        grid->addWidget(new QLabel(text, this), row, 0, Qt::AlignRight);
    };

    label(tr("Directory"), 0);
    auto* folderRow = new QHBoxLayout;
    m_directory = new QLineEdit(QDir::toNativeSeparators(directory), this);
    auto* browseButton = new QPushButton(this);
    browseButton->setIcon(QIcon::fromTheme("document-open", QIcon(":/icons/oxygen/32x32/actions/document-open.png")));
    connect(browseButton, &QPushButton::clicked, this, &MultiFileExportDialog::browse);
    folderRow->addWidget(m_directory);
    folderRow->addWidget(browseButton);
    grid->addLayout(folderRow, 0, 1, Qt::AlignLeft);

    label(tr("Prefix"), 1);
    m_prefix = new QLineEdit(prefix.isEmpty() ? tr("export") : prefix, this);
    grid->addWidget(m_prefix, 1, 1, Qt::AlignLeft);
    label(tr("Field 1"), 2);
    m_field1 = fieldCombo(None);
    grid->addWidget(m_field1, 2, 1, Qt::AlignLeft);
    label(tr("Field 2"), 3);
    m_field2 = fieldCombo(None);
    grid->addWidget(m_field2, 3, 1, Qt::AlignLeft);
    label(tr("Field 3"), 4);
    // Only this field starts with a value, which makes the first names differ from each other:
    // with the default prefix and three clips they are export-1, export-2 and export-3.
    m_field3 = fieldCombo(Index);
    grid->addWidget(m_field3, 4, 1, Qt::AlignLeft);
    label(tr("Extension"), 5);
    m_extension = new QLineEdit(extension, this);
    grid->addWidget(m_extension, 5, 1, Qt::AlignLeft);

    m_errorIcon = new QLabel(this);
    m_errorIcon->setPixmap(QPixmap(kReject).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    grid->addWidget(m_errorIcon, 6, 0, Qt::AlignRight);
    m_errorText = new QLabel(this);
    grid->addWidget(m_errorText, 6, 1, Qt::AlignLeft);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setIconSize(QSize(16, 16));
    grid->addWidget(m_list, 7, 0, 1, 2);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(m_buttons, 8, 0, 1, 2);

    // rebuildList uses the path list, the error labels and the buttons, so these connections and
    // the first call come after all of those widgets exist.
    connect(m_directory, &QLineEdit::textChanged, this, &MultiFileExportDialog::rebuildList);
    connect(m_prefix, &QLineEdit::textChanged, this, &MultiFileExportDialog::rebuildList);
    connect(m_extension, &QLineEdit::textChanged, this, &MultiFileExportDialog::rebuildList);
    grid->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(m_directory->text()) + browseButton->width());
    setModal(true);
    rebuildList();
    resize(400, 300);
}

QComboBox* MultiFileExportDialog::fieldCombo(int kind)
{
    auto* combo = new QComboBox(this);
    combo->addItem(tr("None"), None);
    combo->addItem(tr("Name"), Name);
    combo->addItem(tr("Index"), Index);
    combo->addItem(tr("Date"), Date);
    combo->addItem(tr("Hash"), Hash);
    combo->setCurrentIndex(combo->findData(kind));
    // activated fires only on a user's choice, so the setCurrentIndex above does not run
    // rebuildList while the constructor is still making the other widgets.
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, &MultiFileExportDialog::rebuildList);
    return combo;
}

QString MultiFileExportDialog::fieldValue(int kind, int index) const
{
    if (kind == Index) {
        // Numbers start at 1 and are padded with zeros to the digits of the item count, so that
        // names sort in playlist order: among 12 clips, index 0 gives 01 and index 11 gives 12.
        const int width = QString::number(m_playlist->count()).size();
        return QStringLiteral("%1").arg(index + 1, width, 10, QChar('0'));
    }
    if (kind == None)
        return QString();
    // clip_info returns a new object, which the smart pointer frees on every return below. The
    // producer belongs to it and must not be used after this method ends.
    std::unique_ptr<Mlt::ClipInfo> info(m_playlist->clip_info(index));
    if (!info || !info->producer || !info->producer->is_valid())
        return QString();
    Mlt::Producer* producer = info->producer;
    if (kind == Name) {
        QString name = QString::fromUtf8(producer->get("kadrion:caption"));
        // Without a caption the file name minus its last suffix is used: clip.v2.mp4 gives
        // clip.v2.
        if (name.isEmpty())
            name = QFileInfo(ProxyManager::originalResource(*producer)).completeBaseName();
        if (name == QLatin1String("<producer>"))
            name = QString::fromUtf8(producer->get("mlt_service"));
        return name;
    }
    if (kind == Date) {
        const int64_t msecs = producer->get_creation_time();
        // A time of 0 counts as unknown and gives an empty value, so the field drops out of the
        // name. The pattern has no colon or slash, which would not fit in a file name.
        return msecs ? QDateTime::fromMSecsSinceEpoch(msecs).toString("yyyyMMdd-HHmmss") : QString();
    }
    return Util::getHash(*producer);
}

QString MultiFileExportDialog::appendField(const QString& name, QComboBox* field, int index) const
{
    const QString value = fieldValue(field->currentData().toInt(), index);
    if (name.isEmpty())
        return value;
    // The dash goes only between two non-empty parts: export and 03 give export-03, export and an
    // empty value stay export, and the test above turns an empty name and 03 into 03.
    return value.isEmpty() ? name : name + '-' + value;
}

void MultiFileExportDialog::rebuildList()
{
    m_paths.clear();
    m_list->clear();
    // A null playlist leaves m_paths empty; validate then returns on its first test, before it
    // would read the playlist.
    for (int i = 0; m_playlist && i < m_playlist->count(); ++i) {
        QString name = m_prefix->text();
        for (QComboBox* field : {m_field1, m_field2, m_field3})
            name = appendField(name, field, i);
        if (!name.isEmpty())
            m_paths << m_directory->text() + QDir::separator() + name + '.' + m_extension->text();
    }
    // The rows must exist before validate runs, because it sets the icon and tooltip of row j for
    // path j.
    m_list->addItems(m_paths);
    const QString error = validate();
    m_errorText->setText(error);
    m_errorIcon->setVisible(!error.isEmpty());
    m_errorText->setVisible(!error.isEmpty());
    QPushButton* ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(error.isEmpty());
    ok->setToolTip(tr("Fix file name errors before export."));
}

// The error shown under the fields (the last one found); each row gets its icon.
QString MultiFileExportDialog::validate()
{
    // Files pair with playlist items by index: an item without a name would shift the rest.
    if (m_paths.isEmpty() || m_paths.size() != m_playlist->count())
        return tr("Empty File Name");
    // This return and the one above come before the loop, so the rows then carry no icons and only
    // the text under the fields tells what is wrong.
    if (!QDir(m_directory->text()).exists())
        return tr("Directory does not exist: %1").arg(m_directory->text());
    QString shown;
    for (int j = 0; j < m_paths.size(); ++j) {
        const QString& path = m_paths.at(j);
        QString error;
        if (QFileInfo::exists(path)) {
            error = tr("File Exists: %1").arg(path);
        } else {
            // Each path is compared with all the others, not just the later ones, so both rows of
            // a pair are marked: with a, b, a rows 0 and 2 fail. The search stops at the first
            // match.
            for (int k = 0; k < m_paths.size() && error.isEmpty(); ++k) {
                if (k != j && m_paths.at(k) == path)
                    error = tr("Duplicate File Name: %1").arg(QFileInfo(path).fileName());
            }
        }
        QListWidgetItem* item = m_list->item(j);
        item->setIcon(QIcon(error.isEmpty() ? kComplete : kReject));
        if (!error.isEmpty()) {
            item->setToolTip(error);
            shown = error;
        }
    }
    return shown;
}

void MultiFileExportDialog::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Export Directory"), m_directory->text(),
                                                             Util::getFileDialogOptions());
    if (folder.isEmpty())
        return;
    // A changed text emits textChanged, which rebuilds the list and checks the new folder, so no
    // direct call is needed.
    m_directory->setText(QDir::toNativeSeparators(folder));
}
