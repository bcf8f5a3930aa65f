/*
 * Keeps a list of file paths, an item model and a stored setting in the same order, and shows the
 * model through a filter proxy driven by the search line. Adding and removing change the list and
 * the model together and store the list at once, so a source row doubles as an index into the
 * list. Rows picked in the view are proxy rows, so they are mapped back to the source, or the path
 * is read from the item itself.
 */
#include "recentdock.h"

#include "ui_recentdock.h"

#include "logger.h"
#include "settings.h"
#include "util.h"

#include <QDir>
#include <QKeyEvent>
#include <QMenu>

namespace {
// Old lists stored drive paths with a leading slash ("/C:/video.mlt").
bool hasSlashBeforeDrive(const QString& path)
{
    // In "/C:/video.mlt" the colon stands at index 2, so it matches; "/home/a.mlt" has an "o"
    // there and does not. The size test keeps at(2) in range.
    return path.size() > 2 && path.at(0) == QLatin1Char('/') && path.at(2) == QLatin1Char(':');
}
}

RecentDock::RecentDock(QWidget* parent)
    : BaseDialog(parent, true)
    , ui(new Ui::RecentDock)
{
    setCaptionHeight(40);
    setTitle(tr("Recent"));
    setCaptionVisible(true);
    setCloseButtonVisible(false);
    setBorderRadius(5);
    setMovable(true);
    setResizable(true);
    setAllowClosingKeys(true);
    ui->setupUi(mainFrame());
    adjustToContent();
    setFocus();

    loadRecent();
    m_proxyModel.setSourceModel(&m_model);
    m_proxyModel.setFilterCaseSensitivity(Qt::CaseInsensitive);
    ui->listWidget->setModel(&m_proxyModel);
    ui->listWidget->installEventFilter(this);

    // setupUi fills the inner frame, so the automatic connection by name looks for slots there;
    // the dialog's own slots have to be connected by hand.
    connect(ui->listWidget, &QListView::activated, this, &RecentDock::on_listWidget_activated);
    connect(ui->listWidget, &QWidget::customContextMenuRequested, this,
            &RecentDock::on_listWidget_customContextMenuRequested);
    connect(ui->lineEdit, &QLineEdit::textChanged, this, &RecentDock::on_lineEdit_textChanged);
    connect(ui->actionDelete, &QAction::triggered, this, &RecentDock::on_actionDelete_triggered);
}

RecentDock::~RecentDock()
{
    delete ui;
}

void RecentDock::loadRecent()
{
    m_recent = KadrionSettings::singleton().recent();
    bool repaired = false;
    for (QString& path : m_recent) {
        if (hasSlashBeforeDrive(path)) {
            path.remove(0, 1);
            repaired = true;
        }
    }
    // Written back only when a path changed, so a list already in the right form causes no write.
    if (repaired) {
        storeRecent();
        KadrionSettings::singleton().sync();
    }
    for (const QString& path : qAsConst(m_recent))
        m_model.appendRow(newItem(path));
}

void RecentDock::storeRecent()
{
    KadrionSettings::singleton().setRecent(m_recent);
}

QStandardItem* RecentDock::newItem(const QString& path)
{
    auto item = new QStandardItem(Util::baseName(path));
    // The tool tip is more than a hint: on_listWidget_activated reads the path back from it, as
    // the text holds just the name.
    item->setToolTip(QDir::toNativeSeparators(path));
    return item;
}

void RecentDock::listProjects(QStandardItemModel& model)
{
    model.clear();
    for (const QString& path : KadrionSettings::singleton().recent()) {
        if (path.endsWith(QLatin1String(".mlt")))
            model.appendRow(newItem(path));
    }
}

void RecentDock::add(const QString& path)
{
    // With one form of separator, the same file given in native or Qt style finds the same entry.
    const QString file = QDir::fromNativeSeparators(path);
    // Temporary files stay out of the list. With a temp path of "/tmp", the added slash keeps
    // "/tmpfiles/a.mlt" from matching.
    if (file.startsWith(QDir::fromNativeSeparators(QDir::tempPath()) + QLatin1Char('/')))
        return;
    // Taking out an existing entry first moves the file to the top instead of listing it twice.
    remove(file);
    m_model.insertRow(0, newItem(file));
    m_recent.prepend(file);
    // The rows stay in step with the list, so a row always names its entry.
    while (m_recent.size() > kMaximumEntries) {
        m_recent.removeLast();
        m_model.removeRow(m_model.rowCount() - 1);
    }
    storeRecent();
}

QString RecentDock::remove(const QString& path)
{
    const QString file = QDir::fromNativeSeparators(path);
    const QString name = Util::baseName(file);
    // Looked up before the list changes, because the same number names the model's row. An unknown
    // path gives -1 and leaves both as they are, yet its name is still returned.
    const int row = m_recent.indexOf(file);
    if (row >= 0)
        m_recent.removeAt(row);
    storeRecent();
    // The row of that very path, not another file of the same name.
    if (row >= 0 && row < m_model.rowCount())
        m_model.removeRow(row);
    return name;
}

void RecentDock::find()
{
    ui->lineEdit->setFocus();
    ui->lineEdit->selectAll();
}

void RecentDock::on_listWidget_activated(const QModelIndex& index)
{
    const QString path = index.data(Qt::ToolTipRole).toString();
    ui->listWidget->setCurrentIndex(QModelIndex());
    emit itemActivated(path);
}

void RecentDock::on_lineEdit_textChanged(const QString& search)
{
    // A fixed string makes "." or "*" match themselves; an empty search shows all rows.
    m_proxyModel.setFilterFixedString(search);
}

void RecentDock::on_actionDelete_triggered()
{
    const QModelIndex current = ui->listWidget->currentIndex();
    if (!current.isValid())
        return;
    // If a search leaves just source row 7 visible, the view calls it row 0; unmapped, the wrong
    // entry would go.
    const int row = m_proxyModel.mapToSource(current).row();
    if (row < 0 || row >= m_recent.size())
        return;
    const QString path = m_recent.takeAt(row);
    storeRecent();
    m_model.removeRow(row);
    LOG_DEBUG() << path;
    emit deleted(path);
}

void RecentDock::on_listWidget_customContextMenuRequested(const QPoint& pos)
{
    if (!ui->listWidget->currentIndex().isValid())
        return;
    QMenu menu(this);
    menu.addAction(ui->actionDelete);
    menu.exec(mapToGlobal(pos + QPoint(0, ui->lineEdit->height())));
}

bool RecentDock::isDeleteKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
}

// The list view would take Backspace and Delete for its keyboard search.
bool RecentDock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->listWidget && event->type() == QEvent::KeyPress
        && isDeleteKey(static_cast<QKeyEvent*>(event))) {
        on_actionDelete_triggered();
        // Reported as handled even when no row was current, so the view never gets the key.
        return true;
    }
    return BaseDialog::eventFilter(watched, event);
}

void RecentDock::keyPressEvent(QKeyEvent* event)
{
    if (isDeleteKey(event)) {
        on_actionDelete_triggered();
        event->accept();
        return;
    }
    BaseDialog::keyPressEvent(event);
}
