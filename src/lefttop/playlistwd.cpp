/*
 * Shows a playlist model in one of three views and turns user actions into commands on an undo
 * stack, most of them carrying clip XML or a row. The constructor builds the widgets, then the
 * actions, and restores saved settings through those actions; setViewMode then points m_view at
 * the active view, which the handlers use. Files and drops pass checks before pushClip adds them.
 * The property _kadrion:playlistIndex links the clip in the player to its row, stored as row + 1,
 * and handlers that reorder or empty the list clear it.
 */
#include "playlistwd.h"

#include "commands/playlistcommands.h"
#include "dialogs/durationdialog.h"
#include "dialogs/longuitask.h"
#include "lefttop/folderitemwidget.h"
#include "lefttop/playlisticonview.h"
#include "lefttop/playlistlistview.h"
#include "lefttop/playlisttable.h"
#include "lefttop/tileditemdelegate.h"
#include "filedialogfilters.h"
#include "foreignclipxml.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "models/playlistmodel.h"
#include "proxymanager.h"
#include "settings.h"
#include "util.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPushButton>
#include <QScopedPointer>
#include <QStackedWidget>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include <Mlt.h>

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// Used for drops and also by on_actionInsertCut_triggered, which packs the player's clip as if it
// had been dropped.
const char* const kMltMimeType = "application/vnd.mlt+xml";

// The selectors with # match object names set in buildForm; renaming a widget there silently drops
// its style.
const char* const kStyleSheet =
    "QListView,QTableView,QTextBrowser { background: #1D1F30; color: #E6E8F5;"
    " alternate-background-color: #24263A; }"
    "QWidget#bgWd { background: #171826; }"
    "QPushButton#addFilesButton, QPushButton#addFilesButton:hover { background: #0C0D14;"
    " background-image: url(:/icons/dark/32x32/adds.png); background-origin: content;"
    " background-position: top; background-repeat: no-repeat; padding-top: 30px; text-align: bottom;"
    " font-size: 16px; font-weight: 400; color: #7785FF; line-height: 37px; border: 1px dashed #7785FF;"
    " border-radius: 5px; padding-bottom: 20px; padding-left: 3px; padding-right: 3px; }"
    "QPushButton#addFilesButton:hover { background-color: #0C0D14fe; }"
    "QScrollBar { background: transparent; width: 8px; }"
    "QScrollBar::handle { background: lightgray; border: 2px solid transparent; border-radius: 4px; }"
    "QScrollBar::handle:hover { background: gray; }"
    "QScrollBar::handle:pressed { background: #cccccc; }"
    "QScrollBar::sub-line, QScrollBar::add-line { background: transparent; }";

// The desktop theme's icon is preferred; the bundled one is used when the theme has none of that
// name.
QPushButton* barButton(QWidget* parent, const char* name, const QString& toolTip, const char* icon,
                       const char* fallback)
{
    auto button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    button->setIcon(QIcon::fromTheme(QLatin1String(icon), QIcon(QLatin1String(fallback))));
    return button;
}

// The services by which the engine shows a text file as a title.
bool isTextTitleService(const QString& service)
{
    static const QStringList titles {"qtext", "pango", "kdenlivetitle"};
    return titles.contains(service) || service.startsWith(QLatin1String("webvfx"));
}

} // namespace

// The model and the undo stack are held by reference, so both must outlive the page.
PlaylistWd::PlaylistWd(PlaylistModel& model, QUndoStack& undoStack, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_undoStack(undoStack)
{
    // The order counts: the actions must exist before action() looks them up below, and the views
    // before setupView and the connections use them.
    buildForm();
    buildActions();
    action("actionPlayAfterOpen")->setChecked(settings().playlistAutoplay());
    m_stack->setCurrentIndex(0);

    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{m_table, m_list, m_icons})
        setupView(view);
    connect(m_icons, &PlaylistIconView::firstNullClicked, this, &PlaylistWd::on_addFilesButton_clicked);
    connect(m_table, &PlaylistTable::movedToEnd, this, &PlaylistWd::onMovedToEnd);
    connect(m_list, &PlaylistListView::movedToEnd, this, &PlaylistWd::onMovedToEnd);
    connect(&m_model, &PlaylistModel::cleared, this, &PlaylistWd::onPlaylistCleared);
    connect(&m_model, &PlaylistModel::created, this, &PlaylistWd::onPlaylistCreated);
    connect(&m_model, &PlaylistModel::loaded, this, &PlaylistWd::onPlaylistLoaded);
    connect(&m_model, &PlaylistModel::modified, this, &PlaylistWd::onPlaylistModified);
    connect(&m_model, &PlaylistModel::dropped, this, &PlaylistWd::onDropped);
    connect(&m_model, &PlaylistModel::moveClip, this, &PlaylistWd::onMoveClip);
    connect(&m_model, &PlaylistModel::closed, this, &PlaylistWd::onPlaylistClosed);

    // Read before the thumbnail action below changes the row height; hiding thumbnails brings this
    // value back.
    m_defaultRowHeight = m_table->verticalHeader()->defaultSectionSize();
    const QString thumbnails = settings().playlistThumbnails();
    // An unknown saved value falls through to hidden thumbnails.
    const char* thumbnailAction = thumbnails == QLatin1String("wide")    ? "actionLeftAndRight"
                                  : thumbnails == QLatin1String("tall")  ? "actionTopAndBottom"
                                  : thumbnails == QLatin1String("small") ? "actionInOnlySmall"
                                  : thumbnails == QLatin1String("large") ? "actionInOnlyLarge"
                                                                         : "actionThumbnailsHidden";
    // setChecked alone does not emit triggered, so the slot would not run. An action that is
    // already checked in an exclusive group stays checked when triggered and reports true, which
    // is what the slot needs to apply the row height and column.
    action(thumbnailAction)->setChecked(true);
    action(thumbnailAction)->trigger();
    action(thumbnailAction)->setChecked(true);
    const QString viewMode = settings().viewMode();
    action(viewMode == QLatin1String("tiled")   ? "actionTiled"
           : viewMode == QLatin1String("icons") ? "actionIcons"
                                                : "actionDetailed")
        ->setChecked(true);
    // Checking the action above emitted no triggered signal, so the view has to be set up by a
    // direct call.
    updateViewModeFromActions();

    // Starting a running timer again restarts its 100 ms, so a quick series of starts ends in one
    // call.
    for (QTimer* timer : {&m_inChangedTimer, &m_outChangedTimer}) {
        timer->setInterval(100);
        timer->setSingleShot(true);
    }
    connect(&m_inChangedTimer, &QTimer::timeout, this, &PlaylistWd::onInTimerFired);
    connect(&m_outChangedTimer, &QTimer::timeout, this, &PlaylistWd::onOutTimerFired);

    m_folder = new FolderItemWidget(tr("Folder"), 0, this);
    auto item = new QListWidgetItem(m_categories);
    // The row takes its height from this hint; a widget placed on an item does not size it.
    item->setSizeHint(QSize(0, 32));
    m_categories->setItemWidget(item, m_folder);
    m_folder->show();
    m_categories->setCurrentItem(item);
}

PlaylistWd::~PlaylistWd()
{
    // The model belongs to the caller and can live on, so these views let go of it before they are
    // destroyed with the page.
    m_table->setModel(nullptr);
    m_list->setModel(nullptr);
    // An item view does not own the delegate set on it. Outside the tiled mode the pointer is null
    // and the delete does nothing.
    delete m_delegate;
}

// Form

void PlaylistWd::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PlaylistWd"));
    resize(637, 462);
    setStyleSheet(QLatin1String(kStyleSheet));
    auto row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout_3"));
    row->setSpacing(3);
    row->setContentsMargins(0, 3, 0, 1);
    m_categories = new QListWidget(this);
    m_categories->setObjectName(QStringLiteral("mediaCategoryList"));
    m_categories->setFixedWidth(128);
    m_categories->setFrameShape(QFrame::NoFrame);
    m_categories->setLineWidth(0);
    row->addWidget(m_categories);

    auto background = new QWidget(this);
    background->setObjectName(QStringLiteral("bgWd"));
    background->setAttribute(Qt::WA_StyledBackground);
    row->addWidget(background);
    auto column = new QVBoxLayout(background);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(3);
    column->setContentsMargins(0, 3, 0, 0);
    // The order in which pages are added fixes their numbers: 0 is the add button, 1 the views.
    // showPageFor and onPlayerDragStarted rely on these.
    m_stack = new QStackedWidget(background);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setLineWidth(0);
    column->addWidget(m_stack);

    auto addPage = new QWidget;
    addPage->setObjectName(QStringLiteral("page"));
    auto addRow = new QHBoxLayout(addPage);
    addRow->setContentsMargins(0, 0, 0, 0);
    m_addFilesButton = new QPushButton(tr("Add Media"), addPage);
    m_addFilesButton->setObjectName(QStringLiteral("addFilesButton"));
    m_addFilesButton->setFixedSize(200, 115);
    m_addFilesButton->setCursor(Qt::PointingHandCursor);
    m_addFilesButton->setIconSize(QSize(26, 26));
    addRow->addWidget(m_addFilesButton);
    m_stack->addWidget(addPage);
    connect(m_addFilesButton, &QPushButton::clicked, this, &PlaylistWd::on_addFilesButton_clicked);

    auto viewsPage = new QWidget;
    viewsPage->setObjectName(QStringLiteral("page_2"));
    auto views = new QVBoxLayout(viewsPage);
    views->setSpacing(0);
    views->setContentsMargins(0, 0, 0, 0);
    m_table = new PlaylistTable(viewsPage);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->hide();
    m_table->setToolTip(tr("<html><head/><body><p>Double-click a playlist item to open it in the player.</p></body></html>"));
    m_list = new PlaylistListView(viewsPage);
    m_list->setObjectName(QStringLiteral("listView"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Static movement also turns off dragging and dropping in a QListView. setupView turns both on
    // again, so it has to run after this.
    m_list->setMovement(QListView::Static);
    m_icons = new PlaylistIconView(viewsPage);
    m_icons->setObjectName(QStringLiteral("iconView"));
    // The other two views allow extended selection; the grid handles Ctrl and Shift in its own
    // setSelection.
    m_icons->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid paints from its palette: give it the dark look of the other views.
    QPalette iconPalette = m_icons->palette();
    iconPalette.setColor(QPalette::Base, QColor("#1D1F30"));
    iconPalette.setColor(QPalette::WindowText, QColor("#E6E8F5"));
    m_icons->setPalette(iconPalette);
    // The three views share one layout. A hidden widget takes no room there, so the one that
    // setViewMode shows gets the full area.
    views->addWidget(m_table);
    views->addWidget(m_list);
    views->addWidget(m_icons);
    m_stack->addWidget(viewsPage);

    // The bar takes no room; its buttons carry the page's actions by name.
    auto bar = new QWidget(background);
    bar->setObjectName(QStringLiteral("widget_2"));
    bar->setMaximumHeight(0);
    auto buttons = new QHBoxLayout(bar);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    m_addButton = barButton(bar, "addButton", tr("Add the Source to the playlist"), "list-add",
                            ":/icons/oxygen/32x32/actions/list-add.png");
    m_removeButton = barButton(bar, "removeButton", tr("Remove cut"), "list-remove",
                               ":/icons/oxygen/32x32/actions/list-remove.png");
    m_updateButton = barButton(bar, "updateButton", tr("Update"), "dialog-ok",
                               ":/icons/oxygen/32x32/actions/dialog-ok.png");
    auto tiles = barButton(bar, "tilesButton", tr("View as tiles"), "view-list-details",
                           ":/icons/oxygen/32x32/actions/view-list-details.png");
    auto icons = barButton(bar, "iconsButton", tr("View as icons"), "view-list-icons",
                           ":/icons/oxygen/32x32/actions/view-list-icons.png");
    auto details = barButton(bar, "detailsButton", tr("View as details"), "view-list-text",
                             ":/icons/oxygen/32x32/actions/view-list-text.png");
    m_menuButton = barButton(bar, "menuButton", tr("Display a menu of additional actions"), "show-menu",
                             ":/icons/oxygen/32x32/actions/format-justify-fill.png");
    for (QPushButton* button : {m_addButton, m_removeButton, m_updateButton, tiles, icons, details, m_menuButton})
        buttons->addWidget(button);
    buttons->addStretch();
    // All three wait for state: onProducerOpened enables adding, a created or filled playlist
    // enables removing, and a changed or newly placed clip enables updating.
    m_addButton->setEnabled(false);
    m_removeButton->setEnabled(false);
    m_updateButton->setEnabled(false);
    column->addWidget(bar);
    connect(m_addButton, &QPushButton::clicked, this, &PlaylistWd::on_actionAppendCut_triggered);
    connect(m_removeButton, &QPushButton::clicked, this, &PlaylistWd::on_removeButton_clicked);
    connect(m_updateButton, &QPushButton::clicked, this, &PlaylistWd::on_updateButton_clicked);
    connect(tiles, &QPushButton::clicked, this, &PlaylistWd::on_tilesButton_clicked);
    connect(icons, &QPushButton::clicked, this, &PlaylistWd::on_iconsButton_clicked);
    connect(details, &QPushButton::clicked, this, &PlaylistWd::on_detailsButton_clicked);
    connect(m_menuButton, &QPushButton::clicked, this, &PlaylistWd::on_menuButton_clicked);
}

// The object name is the key by which action() finds the result, and the page as parent puts it
// where that search looks.
QAction* PlaylistWd::addAction(const char* name, const QString& text, const QString& toolTip,
                               const QKeySequence& shortcut, bool checkable)
{
    auto result = new QAction(text, this);
    result->setObjectName(QLatin1String(name));
    if (!toolTip.isEmpty())
        result->setToolTip(toolTip);
    result->setShortcut(shortcut);
    result->setCheckable(checkable);
    return result;
}

// Searches the page's direct children and gives null for an unknown name. The callers use the
// result untested, so the names must match those in buildActions exactly.
QAction* PlaylistWd::action(const char* name) const
{
    return findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void PlaylistWd::buildActions()
{
    // Two helpers, because some slots take the checked state that triggered carries and others
    // take nothing.
    auto connectTo = [this](QAction* a, void (PlaylistWd::*slot)()) {
        connect(a, &QAction::triggered, this, slot);
    };
    auto connectChecked = [this](QAction* a, void (PlaylistWd::*slot)(bool)) {
        connect(a, &QAction::triggered, this, slot);
    };
    connectTo(addAction("actionInsertCut", tr("Insert"), tr("Insert"), QKeySequence(Qt::SHIFT + Qt::Key_V)),
              &PlaylistWd::on_actionInsertCut_triggered);
    QAction* append = addAction("actionAppendCut", tr("Append"), tr("Append"), QKeySequence(Qt::SHIFT + Qt::Key_A));
    append->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    connectTo(append, &PlaylistWd::on_actionAppendCut_triggered);
    connectTo(addAction("actionInsertBlank", tr("Insert Blank")), &PlaylistWd::on_actionInsertBlank_triggered);
    connectTo(addAction("actionAppendBlank", tr("Append Blank")), &PlaylistWd::on_actionAppendBlank_triggered);
    connectTo(addAction("actionUpdate", tr("Replace"), QString(), QKeySequence(Qt::SHIFT + Qt::Key_B)),
              &PlaylistWd::on_actionUpdate_triggered);
    connectTo(addAction("actionOpen", tr("Open "), tr("Open the clip in the Source player"),
                        QKeySequence(Qt::CTRL + Qt::Key_Return)),
              &PlaylistWd::on_actionOpen_triggered);
    connectTo(addAction("actionRemove", tr("Remove"), QString(), QKeySequence(Qt::SHIFT + Qt::Key_X)),
              &PlaylistWd::on_removeButton_clicked);
    connectTo(addAction("actionGoto", tr("Goto"), tr("Go to the start of this clip in the Project player"),
                        QKeySequence(Qt::SHIFT + Qt::Key_Return)),
              &PlaylistWd::on_actionGoto_triggered);
    connectTo(addAction("actionRemoveAll", tr("Remove All"), tr("Remove all items from the playlist")),
              &PlaylistWd::on_actionRemoveAll_triggered);
    connectTo(addAction("actionAddToTimeline", tr("Add Selected to Timeline")),
              &PlaylistWd::on_actionAddToTimeline_triggered);
    // An action group is exclusive by default: checking one entry unchecks the others, which the
    // thumbnail slots and updateViewModeFromActions rely on.
    m_thumbnailGroup = new QActionGroup(this);
    const struct {
        const char* name;
        QString text;
        void (PlaylistWd::*slot)(bool);
    } thumbnails[] = {
        {"actionThumbnailsHidden", tr("Hidden"), &PlaylistWd::on_actionThumbnailsHidden_triggered},
        {"actionInOnlyLarge", tr("In Only - Large"), &PlaylistWd::on_actionInOnlyLarge_triggered},
        {"actionInOnlySmall", tr("In Only - Small"), &PlaylistWd::on_actionInOnlySmall_triggered},
        {"actionLeftAndRight", tr("In and Out - Left/Right"), &PlaylistWd::on_actionLeftAndRight_triggered},
        {"actionTopAndBottom", tr("In and Out - Top/Bottom"), &PlaylistWd::on_actionTopAndBottom_triggered},
    };
    for (const auto& t : thumbnails) {
        QAction* a = addAction(t.name, t.text, QString(), QKeySequence(), true);
        m_thumbnailGroup->addAction(a);
        connectChecked(a, t.slot);
    }
    action("actionLeftAndRight")->setToolTip(tr("In and Out - Left/Right"));
    action("actionTopAndBottom")->setToolTip(tr("In and Out - Top/Bottom"));
    connectTo(addAction("actionSortByName", tr("Sort By Name")), &PlaylistWd::on_actionSortByName_triggered);
    connectTo(addAction("actionSortByDate", tr("Sort By Date")), &PlaylistWd::on_actionSortByDate_triggered);
    m_viewGroup = new QActionGroup(this);
    for (auto view : {std::make_pair("actionDetailed", tr("Details")), std::make_pair("actionTiled", tr("Tiles")),
                      std::make_pair("actionIcons", tr("Icons"))}) {
        QAction* a = addAction(view.first, view.second, QString(), QKeySequence(), true);
        m_viewGroup->addAction(a);
        // One slot serves the three view actions; it finds out which one is checked instead of
        // being told.
        connect(a, &QAction::triggered, this, &PlaylistWd::updateViewModeFromActions);
    }
    action("actionDetailed")->setToolTip(tr("View as details"));
    action("actionTiled")->setToolTip(tr("View as tiles"));
    action("actionIcons")->setToolTip(tr("View as icons"));
    connectTo(addAction("actionCopy", tr("Copy"), tr("Open a copy of the clip in the Source player"),
                        QKeySequence(Qt::SHIFT + Qt::Key_C)),
              &PlaylistWd::on_actionCopy_triggered);
    connectChecked(addAction("actionPlayAfterOpen", tr("Play After Open"), QString(), QKeySequence(), true),
                   &PlaylistWd::on_actionPlayAfterOpen_triggered);
    connectTo(addAction("actionSelectAll", tr("Select All"), QString(), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_A)),
              &PlaylistWd::on_actionSelectAll_triggered);
    connectTo(addAction("actionSelectNone", tr("Select None"), QString(), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_D)),
              &PlaylistWd::on_actionSelectNone_triggered);
    connectTo(addAction("actionUpdateThumbnails", tr("Update Thumbnails")),
              &PlaylistWd::on_actionUpdateThumbnails_triggered);
    connectTo(addAction("actionAddToSlideshow", tr("Add Selected to Slideshow")),
              &PlaylistWd::on_actionAddToSlideshow_triggered);
    connectTo(addAction("actionSetFileDate", tr("Set Creation Time...")), &PlaylistWd::on_actionSetFileDate_triggered);
    // A hidden action can still be added to a menu without showing there: makeItemMenu adds
    // actionInsertCut without testing its visibility.
    for (const char* hidden : {"actionCopy", "actionUpdateThumbnails", "actionInsertCut", "actionUpdate", "actionGoto"})
        action(hidden)->setVisible(false);
}

void PlaylistWd::setupView(QAbstractItemView* view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Sets both dragging and accepting drops, and so must follow the static movement given to the
    // list in buildForm.
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDropIndicatorShown(true);
    view->setDragDropOverwriteMode(false);
    view->setAcceptDrops(true);
    // A drag that asks for nothing else is a move, the action that dropEvent in the table and the
    // list tests for.
    view->setDefaultDropAction(Qt::MoveAction);
    view->setAlternatingRowColors(true);
    // setViewMode later shows the one view in use.
    view->hide();
    connect(view, &QWidget::customContextMenuRequested, this, &PlaylistWd::viewCustomContextMenuRequested);
    // A single click opens an item.
    connect(view, &QAbstractItemView::clicked, this, &PlaylistWd::viewDoubleClicked);
}

// Views and thumbnails

void PlaylistWd::setViewMode(int mode)
{
    // The model holds the current mode; asking for the same one leaves the views, their selection
    // and their scroll position untouched.
    if (mode == m_model.viewMode())
        return;
    // Detaches all the views before the model changes its mode, so that no view reads it halfway
    // and at most one is attached afterwards.
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{m_list, m_table, m_icons}) {
        view->setModel(nullptr);
        view->hide();
    }
    if (m_delegate) {
        // The list is told to forget the delegate before it is deleted, or it could still call it.
        m_list->setItemDelegate(nullptr);
        delete m_delegate;
        m_delegate = nullptr;
    }
    m_model.setViewMode(mode);
    if (mode == PlaylistModel::Detailed) {
        m_view = m_table;
        m_table->setModel(&m_model);
        m_table->resizeColumnsToContents();
        // Follows setModel because the header has no columns to hide until a model is attached.
        m_table->setColumnHidden(PlaylistModel::COLUMN_THUMBNAIL,
                                 settings().playlistThumbnails() == QLatin1String("hidden"));
        m_table->show();
    } else if (mode == PlaylistModel::Tiled) {
        m_view = m_list;
        m_list->setDragEnabled(true);
        m_delegate = new TiledItemDelegate(m_list);
        m_list->setItemDelegate(m_delegate);
        m_list->setModel(&m_model);
        m_list->show();
    } else if (mode == PlaylistModel::Icons) {
        m_view = m_icons;
        m_icons->setModel(&m_model);
        m_icons->show();
    }
    // Asks for the thumbnails again now that the model has its new mode and the view is attached.
    m_model.refreshThumbnails();
}

// Saves the choice and applies it in one place, so the setting and the visible view agree. With
// neither of the first two actions checked, the tiled view is taken.
void PlaylistWd::updateViewModeFromActions()
{
    if (action("actionDetailed")->isChecked()) {
        settings().setViewMode(QStringLiteral("detailed"));
        setViewMode(PlaylistModel::Detailed);
    } else if (action("actionIcons")->isChecked()) {
        settings().setViewMode(QStringLiteral("icons"));
        setViewMode(PlaylistModel::Icons);
    } else {
        settings().setViewMode(QStringLiteral("tiled"));
        setViewMode(PlaylistModel::Tiled);
    }
}

void PlaylistWd::on_tilesButton_clicked()
{
    // setChecked does not emit triggered, hence the explicit call that follows.
    action("actionTiled")->setChecked(true);
    updateViewModeFromActions();
}

void PlaylistWd::on_iconsButton_clicked()
{
    action("actionIcons")->setChecked(true);
    updateViewModeFromActions();
}

void PlaylistWd::on_detailsButton_clicked()
{
    action("actionDetailed")->setChecked(true);
    updateViewModeFromActions();
}

// The setting is written first, so whatever runs next, such as the icon grid's updateSizes on the
// change signal, finds the new value. The row height applies to the detailed table alone.
void PlaylistWd::setThumbnails(const QString& value, bool refresh, int rowHeight)
{
    settings().setPlaylistThumbnails(value);
    if (refresh)
        m_model.refreshThumbnails();
    const bool hidden = value == QLatin1String("hidden");
    m_table->setColumnHidden(PlaylistModel::COLUMN_THUMBNAIL, hidden);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    if (!hidden)
        m_table->resizeColumnToContents(PlaylistModel::COLUMN_THUMBNAIL);
}

void PlaylistWd::on_actionThumbnailsHidden_triggered(bool checked)
{
    if (checked)
        setThumbnails(QStringLiteral("hidden"), false, m_defaultRowHeight);
}

void PlaylistWd::on_actionLeftAndRight_triggered(bool checked)
{
    // The argument is evaluated before setThumbnails stores the new value, so it still sees the
    // previous one. Coming from "small" the thumbnails are refreshed; coming from "tall" they are
    // kept and just the row height goes from 160 to 80.
    if (checked)
        setThumbnails(QStringLiteral("wide"), settings().playlistThumbnails() != QLatin1String("tall"), 80);
}

void PlaylistWd::on_actionTopAndBottom_triggered(bool checked)
{
    // Mirror of the left/right case: a switch from "wide" keeps the thumbnails, other previous
    // values refresh them.
    if (checked)
        setThumbnails(QStringLiteral("tall"), settings().playlistThumbnails() != QLatin1String("wide"), 160);
}

void PlaylistWd::on_actionInOnlySmall_triggered(bool checked)
{
    // Thumbnails are refreshed on leaving "hidden" alone. From "large", for instance, the existing
    // ones stay and the rows shrink to 80.
    if (checked)
        setThumbnails(QStringLiteral("small"), settings().playlistThumbnails() == QLatin1String("hidden"), 80);
}

void PlaylistWd::on_actionInOnlyLarge_triggered(bool checked)
{
    if (checked)
        setThumbnails(QStringLiteral("large"), settings().playlistThumbnails() == QLatin1String("hidden"), 160);
}

void PlaylistWd::on_actionPlayAfterOpen_triggered(bool checked)
{
    settings().setPlaylistAutoplay(checked);
}

// Selection and navigation

int PlaylistWd::currentRow() const
{
    // -1 stands for no view or no current item; callers test for it or pass it on as "at the end".
    return m_view && m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
}

void PlaylistWd::incrementIndex()
{
    const QModelIndex current = m_view->currentIndex();
    // Without a current item the first row is taken. An invalid answer leaves the current item as
    // it is.
    const QModelIndex next = current.isValid() ? m_model.nextRowIndex(current) : m_model.makeIndex(0, 0);
    if (next.isValid())
        m_view->setCurrentIndex(next);
}

void PlaylistWd::decrementIndex()
{
    const QModelIndex current = m_view->currentIndex();
    const QModelIndex previous = current.isValid() ? m_model.previousRowIndex(current) : m_model.makeIndex(0, 0);
    if (previous.isValid())
        m_view->setCurrentIndex(previous);
}

void PlaylistWd::setIndex(int row)
{
    if (row >= 0)
        m_view->setCurrentIndex(m_model.makeIndex(row, 0));
}

int PlaylistWd::currentItemStart() const
{
    const int row = currentRow();
    // clip_info returns an object the caller must free, which the scoped pointer does on every
    // path.
    QScopedPointer<Mlt::ClipInfo> info(row >= 0 && m_model.playlist() ? m_model.playlist()->clip_info(row) : nullptr);
    return info ? info->start : -1;
}

void PlaylistWd::on_actionGoto_triggered()
{
    const int start = currentItemStart();
    if (start >= 0)
        emit itemActivated(start);
    m_icons->clearModifierFlags();
}

void PlaylistWd::on_actionSelectAll_triggered()
{
    // Selects through the selection model, which the view's selection mode does not restrict, so
    // this works in the single-selection grid too. The Rows flag extends each step over the
    // table's columns.
    m_view->selectionModel()->clearSelection();
    for (int row = 0; row < m_model.rowCount(); ++row)
        m_view->selectionModel()->select(m_model.index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void PlaylistWd::on_actionSelectNone_triggered()
{
    m_view->selectionModel()->clearSelection();
}

// Opening items

void PlaylistWd::markProducerRow(Mlt::Producer* producer, int row)
{
    // Clears the mark from the source producer behind each playlist entry before setting the new
    // one, so that at most one row is marked. A null producer just clears.
    Mlt::Playlist* playlist = m_model.playlist();
    for (int i = 0; playlist && i < playlist->count(); ++i) {
        QScopedPointer<Mlt::Producer> clip(playlist->get_clip(i));
        if (clip && clip->is_valid())
            clip->parent().Mlt::Properties::clear("_kadrion:playlistIndex");
    }
    // Stored one higher than the row because a missing property reads as 0: row 0 is kept as 1,
    // and markedRow turns an absent mark into -1.
    if (producer && producer->is_valid())
        producer->set("_kadrion:playlistIndex", row + 1);
}

// Clears the player's producer separately, since it need not be one of those behind the playlist
// entries. The update button goes off as well, there being no row left to update.
void PlaylistWd::clearIndexMarks()
{
    if (Mlt::Producer* current = mlt().producer())
        current->set("_kadrion:playlistIndex", nullptr, 0);
    markProducerRow(nullptr, -1);
    m_updateButton->setEnabled(false);
}

// Gives the playlist row the player's clip came from, or -1. The mark can outlast its row, so
// callers check it against rowCount before using it.
int PlaylistWd::markedRow() const
{
    Mlt::Producer* current = mlt().producer();
    return current && current->is_valid() ? current->get_int("_kadrion:playlistIndex") - 1 : -1;
}

void PlaylistWd::viewDoubleClicked(const QModelIndex& index)
{
    Mlt::Playlist* playlist = m_model.playlist();
    QScopedPointer<Mlt::ClipInfo> info(playlist && index.isValid() ? playlist->clip_info(index.row()) : nullptr);
    if (!info || !info->producer)
        return;
    m_icons->clearModifierFlags();
    // The test is for Shift alone; Ctrl+Shift opens the clip as a plain click does. With Shift,
    // the clip's start position in the playlist is sent instead of a producer.
    if (QApplication::keyboardModifiers() == Qt::ShiftModifier) {
        emit itemActivated(info->start);
        return;
    }
    auto producer = new Mlt::Producer(info->producer);
    // The entry's own in and out points are put on the producer, so the player shows the cut and
    // not the whole source.
    producer->set_in_and_out(info->frame_in, info->frame_out);
    // The row is marked before the signal, so a receiver can already read it. The producer is
    // handed over with the signal and not freed here.
    markProducerRow(producer, index.row());
    emit clipOpened(producer, true);
}

void PlaylistWd::on_actionOpen_triggered()
{
    Mlt::Playlist* playlist = m_model.playlist();
    const int row = currentRow();
    QScopedPointer<Mlt::ClipInfo> info(playlist && row >= 0 ? playlist->clip_info(row) : nullptr);
    if (!info || !info->producer)
        return;
    auto producer = new Mlt::Producer(info->producer);
    producer->set_in_and_out(info->frame_in, info->frame_out);
    markProducerRow(producer, row);
    // Play-after-open follows the setting here, whereas a click in a view passes true.
    emit clipOpened(producer, settings().playlistAutoplay());
    m_icons->clearModifierFlags();
}

void PlaylistWd::on_actionCopy_triggered()
{
    Mlt::Playlist* playlist = m_model.playlist();
    const int row = currentRow();
    QScopedPointer<Mlt::ClipInfo> info(playlist && row >= 0 ? playlist->clip_info(row) : nullptr);
    if (!info || !info->producer)
        return;
    // Marks are cleared before the clip is written to XML; otherwise the copy would carry the row
    // mark and count as the playlist's own item.
    clearIndexMarks();
    const QString xml = mlt().XML(info->producer);
    // Building from XML yields a separate producer, so changes to the copy do not reach the
    // playlist's clip.
    auto producer = new Mlt::Producer(mlt().profile(), "xml-string", xml.toUtf8().constData());
    if (!producer->is_valid()) {
        delete producer;
        emit showStatusMessage(tr("The clip could not be copied."));
        return;
    }
    // The points belong to the playlist entry and not to the source that was written out, so they
    // are set again before the clipboard text is made.
    producer->set_in_and_out(info->frame_in, info->frame_out);
    QApplication::clipboard()->setText(mlt().XML(producer));
    emit clipOpened(producer, false);
    m_icons->clearModifierFlags();
}

// The selected clips in selection order, each with its points, in a new playlist.
Mlt::Playlist* PlaylistWd::selectedClips() const
{
    // The caller owns the result, which is not null but may be empty.
    auto result = new Mlt::Playlist(mlt().profile());
    Mlt::Playlist* playlist = m_model.playlist();
    if (!playlist || !m_view)
        return result;
    for (const QModelIndex& index : m_view->selectionModel()->selectedIndexes()) {
        // A selected table row brings one index for each visible column; taking column 0 alone
        // adds the clip once.
        if (index.column() != 0 || playlist->is_blank(index.row()))
            continue;
        QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(index.row()));
        if (info && info->producer && info->producer->is_valid())
            result->append(*info->producer, info->frame_in, info->frame_out);
    }
    return result;
}

void PlaylistWd::on_actionAddToTimeline_triggered()
{
    // The list is freed when this function returns, so a receiver must take what it needs during
    // the signal.
    QScopedPointer<Mlt::Playlist> clips(selectedClips());
    emit addAllTimeline(clips.data(), false);
}

// Every item of the media takes the new producer, keeping its own points and properties.
void PlaylistWd::replaceClipsByHash(const QString& hash, Mlt::Producer& producer)
{
    Mlt::Playlist* playlist = m_model.playlist();
    if (!playlist)
        return;
    // Rows are gathered before the first replacement, so the scan runs over an unchanged playlist.
    QList<int> rows;
    for (int row = 0; row < playlist->count(); ++row) {
        QScopedPointer<Mlt::Producer> clip(playlist->get_clip(row));
        if (clip && clip->is_valid() && Util::getHash(clip->parent()) == hash) {
            clip->set("_kadrion:playlistIndex", row + 1);
            rows << row;
        }
    }
    // Several replacements become one undo step. A single one needs no macro and keeps the
    // command's own text.
    if (rows.size() > 1)
        m_undoStack.beginMacro(tr("Replace %n playlist items", nullptr, rows.size()));
    // The same producer is reused for each row: it takes that row's properties and points and is
    // written to XML at once, before the next row overwrites them.
    for (int row : qAsConst(rows)) {
        QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(row));
        Util::passProducerProperties(producer, *info->producer, info->frame_in, info->frame_out);
        m_undoStack.push(new Playlist::ReplaceCommand(m_model, mlt().XML(&producer), row));
    }
    if (rows.size() > 1)
        m_undoStack.endMacro();
}

// Menus

QMenu* PlaylistWd::makeItemMenu(QMenu* menu)
{
    menu->addAction(action("actionOpen"));
    menu->addAction(action("actionRemove"));
    // Insert needs a clip in the player, so it is left out when the player holds something else.
    if (mlt().isClip())
        menu->addAction(action("actionInsertCut"));
    menu->addAction(action("actionSetFileDate"));
    return menu;
}

QMenu* PlaylistWd::makePageMenu()
{
    auto menu = new QMenu(this);
    // The item entries come first, and only when there is a current item they can act on.
    if (currentRow() >= 0 && m_model.playlist()) {
        makeItemMenu(menu);
        menu->addSeparator();
    }
    for (const char* name : {"actionRemoveAll", "actionSelectAll", "actionSelectNone", "actionAppendBlank",
                             "actionInsertBlank"})
        menu->addAction(action(name));
    // Offered once a timeline receives the clips.
    if (isSignalConnected(QMetaMethod::fromSignal(qOverload<Mlt::Playlist*, bool>(&PlaylistWd::addAllTimeline)))) {
        // A receiver that connects later is picked up, because the menu is built anew for each
        // request.
        menu->addAction(action("actionAddToTimeline"));
        menu->addAction(action("actionAddToSlideshow"));
    }
    menu->addSeparator();
    QMenu* sort = menu->addMenu(tr("Sort"));
    sort->addAction(action("actionSortByName"));
    sort->addAction(action("actionSortByDate"));
    menu->addSeparator();
    QMenu* view = menu->addMenu(tr("View mode"));
    view->addActions(m_viewGroup->actions());
    QMenu* thumbnails = menu->addMenu(tr("Thumbnails"));
    thumbnails->addActions(m_thumbnailGroup->actions());
    menu->addAction(action("actionPlayAfterOpen"));
    return menu;
}

void PlaylistWd::on_menuButton_clicked()
{
    QMenu* menu = makePageMenu();
    // popup returns at once, so the menu cannot be freed here; it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, 0)));
}

void PlaylistWd::viewCustomContextMenuRequested(const QPoint& pos)
{
    if (!m_view || !m_view->currentIndex().isValid() || !m_model.playlist())
        return;
    QMenu* menu = makeItemMenu(new QMenu(this));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The requested position is in viewport coordinates, hence the mapping from the viewport and
    // not from the view.
    menu->popup(m_view->viewport()->mapToGlobal(pos));
}

// Reactions

void PlaylistWd::showPageFor(int rows)
{
    // Page 1 holds the views, page 0 the large add button for an empty bin. The folder count is
    // set here too, so the two stay in step.
    m_stack->setCurrentIndex(rows > 0 ? 1 : 0);
    m_folder->setCount(rows);
}

void PlaylistWd::setUpdateButtonEnabled(bool modified)
{
    m_updateButton->setEnabled(modified);
}

void PlaylistWd::onPlaylistCreated()
{
    m_removeButton->setEnabled(true);
    m_updateButton->setEnabled(false);
}

void PlaylistWd::onPlaylistLoaded()
{
    onPlaylistCreated();
    m_table->resizeColumnsToContents();
    showPageFor(m_model.rowCount());
}

void PlaylistWd::onPlaylistModified()
{
    const int rows = m_model.rowCount();
    // Column widths are fitted when the first item arrives, since an empty table has no contents
    // to measure. Later items leave widths set by the user alone.
    if (rows == 1)
        m_table->resizeColumnsToContents();
    if (rows > 0)
        m_removeButton->setEnabled(true);
    showPageFor(rows);
}

void PlaylistWd::onPlaylistCleared()
{
    m_removeButton->setEnabled(false);
    m_updateButton->setEnabled(false);
    showPageFor(m_model.rowCount());
}

void PlaylistWd::onPlaylistClosed()
{
    m_addButton->setEnabled(false);
    showPageFor(0);
}

void PlaylistWd::onProducerOpened()
{
    m_addButton->setEnabled(!mlt().isMultitrack());
    Mlt::Producer* current = mlt().producer();
    // A value of 0 or less means the opened clip did not come from the playlist. The old mark is
    // then cleared, and the thumbnail column is repainted for all rows.
    if (current && current->is_valid() && current->get_int("_kadrion:playlistIndex") <= 0 && m_model.rowCount() > 0) {
        clearIndexMarks();
        emit m_model.dataChanged(m_model.index(0, PlaylistModel::COLUMN_THUMBNAIL),
                                 m_model.index(m_model.rowCount() - 1, PlaylistModel::COLUMN_THUMBNAIL),
                                 {Qt::DecorationRole});
    }
}

void PlaylistWd::onPlayerDragStarted()
{
    // The views page is shown even for an empty bin, so that the drag finds a view to drop onto.
    if (isVisible())
        m_stack->setCurrentIndex(1);
}

// A drag that ended without a drop gives the empty bin its Add Media button back.
void PlaylistWd::onPlayerDragEnded()
{
    showPageFor(m_model.rowCount());
}

// Keys the views and the page leave go to the window's key map, also while the dock
// floats; they stop here so the window does not see them twice.
void PlaylistWd::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
    // Marking Up and Down as handled keeps them from being sent to the window below.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        event->accept();
    // The views ignore the keys they pass on, so these arrive here unaccepted and continue to the
    // window.
    if (!event->isAccepted())
        QCoreApplication::sendEvent(&MainWindow::singleton(), event);
    event->accept();
}

void PlaylistWd::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    if (!event->isAccepted())
        QCoreApplication::sendEvent(&MainWindow::singleton(), event);
    event->accept();
}

// Edits

Mlt::Producer* PlaylistWd::sourceProducer(bool& seekable) const
{
    // With no clip in the player the saved producer serves as the source. The caller owns the
    // returned wrapper, but it is another reference to the same engine producer and not a clone:
    // points and row marks set on it also show on the original.
    Mlt::Producer* from = mlt().isClip() ? mlt().producer() : mlt().savedProducer();
    seekable = mlt().isSeekableClip() || (mlt().savedProducer() && mlt().isSeekable(mlt().savedProducer()));
    return from && from->is_valid() ? new Mlt::Producer(*from) : nullptr;
}

int PlaylistWd::defaultDuration() const
{
    // Five seconds in whole frames, rounded down: 125 at 25 fps, 149 at 29.97 fps.
    return int(mlt().profile().fps() * 5.0);
}

bool PlaylistWd::askDuration(int& frames, int preset)
{
    DurationDialog dialog(this);
    dialog.setFrames(preset);
    // On cancel, frames keeps the value it had.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    frames = dialog.frames();
    return true;
}

// A source that cannot seek gets the length the user asks for and keeps its
// decoder from validating a seek it cannot make.
bool PlaylistWd::fitUnseekable(Mlt::Producer& producer, int preset)
{
    int frames = 0;
    // Asked before anything is set, so cancelling leaves the producer as it was.
    if (!askDuration(frames, preset))
        return false;
    producer.set("in", 0);
    // The out point is inclusive: 125 frames run from 0 to 124.
    producer.set("out", frames - 1);
    if (!qstrcmp(producer.get("mlt_service"), "avformat"))
        producer.set("mlt_service", "avformat-novalidate");
    return true;
}

bool PlaylistWd::isOwnProject(QString resource)
{
    // With no check installed, the answer is no.
    return m_isOwnProject && m_isOwnProject(resource);
}

void PlaylistWd::on_actionAppendCut_triggered()
{
    bool seekable = false;
    QScopedPointer<Mlt::Producer> producer(sourceProducer(seekable));
    if (!producer || isOwnProject(mlt().resource()))
        return;
    if (!seekable) {
        // Cancelling the duration dialog abandons the append with nothing pushed.
        if (!fitUnseekable(*producer, defaultDuration()))
            return;
    } else {
        ProxyManager::generateIfNotExists(*producer);
    }
    // push runs the command at once, so the new row already counts in the next line: with 4 rows
    // before, rowCount is 5 and row 4 is marked. The XML is taken after the points and proxy are
    // settled, so it includes them.
    m_undoStack.push(new Playlist::AppendCommand(m_model, mlt().XML(producer.data()), true));
    markProducerRow(producer.data(), m_model.rowCount() - 1);
    m_updateButton->setEnabled(true);
}

void PlaylistWd::on_actionUpdate_triggered()
{
    const int row = currentRow();
    Mlt::Playlist* playlist = m_model.playlist();
    QScopedPointer<Mlt::ClipInfo> info(playlist && row >= 0 ? playlist->clip_info(row) : nullptr);
    if (!info || isOwnProject(mlt().resource()))
        return;
    bool seekable = false;
    QScopedPointer<Mlt::Producer> producer(sourceProducer(seekable));
    if (!producer)
        return;
    // A playlist in the player has no single clip to put in the row, so the user is told and the
    // button goes off.
    if (producer->type() == mlt_service_playlist_type) {
        emit showStatusMessage(tr("You cannot insert a playlist into a playlist!"));
        m_updateButton->setEnabled(false);
        return;
    }
    if (!seekable) {
        // The dialog starts at the length of the entry being replaced, and not at the five-second
        // default used for new ones.
        if (!fitUnseekable(*producer, info->frame_count))
            return;
    } else {
        ProxyManager::generateIfNotExists(*producer);
    }
    m_undoStack.push(new Playlist::UpdateCommand(m_model, mlt().XML(producer.data()), row));
    // The new item is linked to the player's clip, so that later changes can be written back to
    // this row.
    markProducerRow(producer.data(), row);
    m_updateButton->setEnabled(true);
}

void PlaylistWd::on_updateButton_clicked()
{
    const int row = markedRow();
    // The mark may name a row that has since gone, so it is checked against the present row count.
    if (!m_model.playlist() || row < 0 || row >= m_model.rowCount())
        return;
    m_undoStack.push(new Playlist::UpdateCommand(m_model, mlt().XML(), row));
    m_updateButton->setEnabled(false);
}

void PlaylistWd::onProducerChanged(Mlt::Producer* producer)
{
    // Takes the row from the mark on the given producer, whatever item is current in the view. An
    // unmarked producer gives -1 and is ignored.
    const int row = producer && producer->is_valid() ? producer->get_int("_kadrion:playlistIndex") - 1 : -1;
    if (row < 0 || !m_model.playlist() || row >= m_model.rowCount())
        return;
    m_undoStack.push(new Playlist::UpdateCommand(m_model, mlt().XML(producer), row));
    m_updateButton->setEnabled(false);
}

void PlaylistWd::onProducerModified()
{
    if (!m_model.playlist())
        return;
    m_updateButton->setEnabled(true);
    // The playlist itself has not changed, just the player's clip, so this asks for a repaint of
    // the marked row's name and pushes no command.
    const int row = markedRow();
    if (row >= 0 && row < m_model.rowCount())
        emit m_model.dataChanged(m_model.index(row, PlaylistModel::COLUMN_RESOURCE),
                                 m_model.index(row, PlaylistModel::COLUMN_RESOURCE), {PlaylistModel::ResourceRole});
}

void PlaylistWd::on_removeButton_clicked()
{
    if (!m_model.playlist() || !m_view || !m_view->selectionModel())
        return;
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    QList<int> rows;
    // A selected table row appears once for each visible column, so repeated rows are dropped. The
    // order of selection is kept.
    for (const QModelIndex& index : selected) {
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    const int n = rows.size();
    if (n > 1)
        m_undoStack.beginMacro(tr("Remove %n playlist items", nullptr, n));
    QList<int> handled;
    // Row numbers date from before the first removal, so each is lowered by the number of smaller
    // rows already handled. Rows 2, 5, 3 are removed as 2, then 5 - 1 = 4, then 3 - 1 = 2.
    for (int r : qAsConst(rows)) {
        int row = r;
        for (int done : qAsConst(handled)) {
            if (done < r)
                --row;
        }
        handled << r;
        if (m_model.playlist()->clip_length(row) > 0)
            m_undoStack.push(new Playlist::RemoveCommand(m_model, row));
    }
    if (n > 1)
        m_undoStack.endMacro();
    // Both sides use the numbering from before the removals, as the mark itself is not adjusted by
    // them.
    if (handled.contains(markedRow())) {
        clearIndexMarks();
        m_updateButton->setEnabled(false);
    }
}

void PlaylistWd::on_actionRemoveAll_triggered()
{
    // Once the list is empty a mark would point at no item.
    clearIndexMarks();
    m_undoStack.push(new Playlist::ClearCommand(m_model));
}

void PlaylistWd::on_actionSortByName_triggered()
{
    // Sorting moves items to other rows, so a mark kept from before would name the wrong one.
    clearIndexMarks();
    m_undoStack.push(new Playlist::SortCommand(m_model, PlaylistModel::COLUMN_RESOURCE, Qt::AscendingOrder));
}

void PlaylistWd::on_actionSortByDate_triggered()
{
    clearIndexMarks();
    m_undoStack.push(new Playlist::SortCommand(m_model, PlaylistModel::COLUMN_DATE, Qt::AscendingOrder));
}

void PlaylistWd::moveClipUp()
{
    const int row = currentRow();
    // Excludes the first row, which cannot go higher, and -1 for no current item.
    if (row > 0) {
        m_undoStack.push(new Playlist::MoveCommand(m_model, row, row - 1));
        clearIndexMarks();
    }
}

void PlaylistWd::moveClipDown()
{
    const int row = currentRow();
    // The last row cannot move down: with 5 rows, row 4 gives 5, which is not below the count.
    if (row >= 0 && row + 1 < m_model.rowCount()) {
        m_undoStack.push(new Playlist::MoveCommand(m_model, row, row + 1));
        clearIndexMarks();
    }
}

void PlaylistWd::onMoveClip(int from, int to)
{
    m_undoStack.push(new Playlist::MoveCommand(m_model, from, to));
    // The selection refers to rows as they were before the move.
    if (m_view && m_view->selectionModel())
        m_view->selectionModel()->clearSelection();
    clearIndexMarks();
}

void PlaylistWd::onMovedToEnd()
{
    const int row = currentRow();
    // The target is the row count, one past the last row.
    if (row >= 0)
        onMoveClip(row, m_model.rowCount());
}

void PlaylistWd::on_actionInsertBlank_triggered()
{
    int frames = 0;
    // Without a current item currentRow gives -1, the value the append action passes, so the blank
    // is then appended. A cancelled dialog pushes nothing.
    if (askDuration(frames, defaultDuration()))
        m_undoStack.push(new Playlist::InsertBlankCommand(m_model, frames, currentRow()));
}

void PlaylistWd::on_actionAppendBlank_triggered()
{
    int frames = 0;
    if (askDuration(frames, defaultDuration()))
        m_undoStack.push(new Playlist::InsertBlankCommand(m_model, frames, -1));
}

void PlaylistWd::on_actionUpdateThumbnails_triggered()
{
    if (!m_model.playlist())
        return;
    // Clears the selection and then asks the model for new thumbnails row by row.
    on_actionSelectNone_triggered();
    for (int row = 0; row < m_model.rowCount(); ++row)
        m_model.updateThumbnails(row);
}

// Drops and adding files

void PlaylistWd::pushClip(const QString& xml, int row)
{
    // A negative row means "at the end"; addFiles and onDropped pass their row through unchanged
    // in that case.
    if (row < 0)
        m_undoStack.push(new Playlist::AppendCommand(m_model, xml, true));
    else
        m_undoStack.push(new Playlist::InsertCommand(m_model, xml, row));
}

QString PlaylistWd::refusalOf(const QString& path)
{
    // An empty result means the file may be added. The tests run from the simplest to the one that
    // reads the content, and existence comes first because a missing file would also fail the next
    // test and get a less exact message.
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return tr("%1 was not added: the file does not exist.").arg(name);
    if (!info.isFile() || !info.isReadable())
        return tr("%1 was not added: the file cannot be read.").arg(name);
    if (info.size() == 0)
        return tr("%1 was not added: the file is empty.").arg(name);
    const QString content = MltXmlChecker::refusalOfAddedFile(path);
    if (!content.isEmpty())
        return tr("%1 was not added: %2.").arg(name, content);
    return QString();
}

void PlaylistWd::addFiles(const QList<QUrl>& urls, int row)
{
    LongUiTask task(tr("Add Files"));
    // Folders are replaced by their files and the whole list is sorted, so the clips enter in
    // sorted order and not in the order of the drop.
    const QStringList paths = Util::sortedFileList(Util::expandDirectories(urls));
    const int n = paths.size();
    bool first = true;
    bool clearAtEnd = true;
    int step = 0;
    for (const QString& path : paths) {
        QString resource = path;
        if (isOwnProject(resource))
            continue;
        task.updateProgress(Util::baseName(path), step++, n);
        const QString refusal = refusalOf(path);
        if (!refusal.isEmpty()) {
            LOG_WARNING() << refusal;
            emit showStatusMessage(refusal);
            continue;
        }
        // The file is opened to learn which service the engine picks for it; the tests below
        // depend on that name.
        Mlt::Producer opened(mlt().profile(), path.toUtf8().constData());
        const QString service = QString::fromLatin1(opened.is_valid() ? opened.get("mlt_service") : "");
        LOG_DEBUG() << "p.get(\"mlt_service\")" << service;
        if (!opened.is_valid() || service.isEmpty()) {
            const QString message = tr("%1 was not added: it is not a media file.").arg(QFileInfo(path).fileName());
            LOG_WARNING() << message;
            emit showStatusMessage(message);
            continue;
        }
        // A file the engine opens as XML is passed over without a message.
        if (service == QLatin1String("xml"))
            continue;
        // The engine makes a title of any text; only media belongs in the bin.
        // Media of a type the system does not name (raw streams) is what the engine decodes.
        if (mediaTypeOfFile(path) == OtherMedia && isTextTitleService(service)) {
            const QString message = tr("%1 was not added: it is not a media file.").arg(QFileInfo(path).fileName());
            LOG_WARNING() << message;
            emit showStatusMessage(message);
            continue;
        }
        Mlt::Producer* source = &opened;
        bool openedInPlayer = false;
        // If the player is empty, the first acceptable file is opened there too. The player is
        // checked again after the signal, because the request may fail; the producer opened above
        // then serves instead.
        if (first && !(mlt().producer() && mlt().producer()->is_valid())) {
            emit openInPlayerRequested(path);
            if (mlt().producer() && mlt().producer()->is_valid()) {
                source = mlt().producer();
                openedInPlayer = true;
            }
        }
        QScopedPointer<Mlt::Producer> producer(mlt().setupNewProducer(source));
        if (mlt().isSeekable(producer.data())) {
            ProxyManager::generateIfNotExists(*producer);
        } else {
            // No dialog is shown while files are added, so a source that cannot seek gets five
            // seconds: at 25 fps, out is 124, counted inclusively from 0.
            producer->set("in", 0);
            producer->set("out", int(mlt().profile().fps() * 5.0 - 1.0));
        }
        pushClip(mlt().XML(producer.data()), row);
        // Moves the insertion point along so that the files keep their order: three files dropped
        // at row 2 become rows 2, 3 and 4. When appending, row stays negative.
        if (row >= 0)
            ++row;
        if (openedInPlayer) {
            // The file now in the player becomes the current item, and the marks are left in place
            // at the end.
            setIndex(0);
            clearAtEnd = false;
        }
        // Reached after a file was added, so if the first one is refused the next still gets its
        // turn in the player.
        first = false;
    }
    if (clearAtEnd)
        clearIndexMarks();
}

void PlaylistWd::onDropped(const QMimeData* data, int row)
{
    // A call without data asks for nothing but clearing the marks.
    if (!data) {
        clearIndexMarks();
        return;
    }
    // File addresses win over clip XML when the data offers both.
    if (data->hasUrls()) {
        addFiles(data->urls(), row);
        return;
    }
    Mlt::Producer* current = mlt().producer();
    // A clip drop also needs a valid producer in the player; its type and seekability decide how
    // the drop is handled.
    if (data->hasFormat(QLatin1String(kMltMimeType)) && current && current->is_valid()) {
        if (current->type() == mlt_service_playlist_type) {
            emit showStatusMessage(tr("You cannot insert a playlist into a playlist!"));
            clearIndexMarks();
            return;
        }
        if (isOwnProject(mlt().resource()))
            return;
        if (mlt().isSeekable(current)) {
            // Clip XML of any program passes the project checks and loses its write paths.
            QString refusal;
            const QString xml =
                ForeignClipXml::checked(QString::fromUtf8(data->data(QLatin1String(kMltMimeType))), &refusal);
            Mlt::Producer dropped(mlt().profile(), "xml-string", xml.toUtf8().constData());
            // The empty text from a failed check is told apart from XML that passed but could not
            // be opened, so each case gets its own message.
            if (xml.isEmpty()) {
                emit showStatusMessage(tr("The dropped clip was refused: %1").arg(refusal));
            } else if (dropped.is_valid()) {
                ProxyManager::generateIfNotExists(dropped);
                pushClip(mlt().XML(&dropped), row);
            } else {
                emit showStatusMessage(tr("The dropped clip could not be read."));
            }
        } else {
            // A source that cannot seek is taken from the player and not from the dropped XML,
            // after the user has set its length. Cancelling adds nothing.
            if (fitUnseekable(*current, defaultDuration()))
                pushClip(mlt().XML(current), row);
        }
    }
    // The rows may have shifted and the new item is not tied to the player, so the link is
    // dropped.
    clearIndexMarks();
}

void PlaylistWd::on_addFilesButton_clicked()
{
    const QString folder = Util::existingFolder(settings().openPath());
    LOG_DEBUG() << Util::getFileDialogOptions();
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Open File"), folder, FileDialogFilters::join({FileDialogFilters::media(), tr("All Files (*)")}),
        nullptr, Util::getFileDialogOptions());
    if (files.isEmpty())
        return;
    // The folder is remembered once files were chosen; cancelling keeps the earlier one.
    settings().setOpenPath(QFileInfo(files.first()).path());
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    // Chosen files take the same path as dropped ones and so pass the same checks. They go after
    // the current item: row 3 gives 4, and no current item gives -1 + 1 = 0, the top of the list.
    onDropped(&data, currentRow() + 1);
}

void PlaylistWd::on_actionInsertCut_triggered()
{
    // With no clip in the player the saved producer is packed instead.
    Mlt::Producer* source = mlt().isClip() ? mlt().producer() : mlt().savedProducer();
    if (!source || !source->is_valid())
        return;
    QMimeData data;
    data.setData(QLatin1String(kMltMimeType), mlt().XML(source).toUtf8());
    // The clip goes in at the current row, pushing that item down; with no current item the row is
    // -1 and it is appended.
    onDropped(&data, currentRow());
}
