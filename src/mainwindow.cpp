/*
 * Builds the main window, shows its status messages, and carries it through saving its state and
 * closing. The constructor sets up the undo stack, player, docks and models in a fixed order, then
 * starts the autosave timer and a one-second timer that watches a shared byte for requests to
 * raise the window. Status text goes to both the player and the status bar, and an action shown
 * there belongs to the window until another message replaces it. Closing runs through closeEvent,
 * where m_exitCode decides between ending the process on the spot and returning to main for a
 * restart.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "qmltypes/qmlutilities.h"
#include "ui_mainwindow.h"

#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSharedMemory>
#include <QStatusBar>
#include <QThreadPool>
#include <QToolButton>
#include <QUndoStack>
#include <QQuickWindow>
#include <QWindow>

#include "application.h"
#include "commands/timelinecommands.h"
#include "controllers/filtercontroller.h"
#include "database.h"
#include "dialogs/longuitask.h"
#include "dialogs/aboutdialog.h"
#include "docks/keyframesdock.h"
#include "docks/lefttopdock.h"
#include "docks/timelinedock.h"
#include "models/audiolevelstask.h"
#include "models/playlistmodel.h"
#include "glwidget.h"
#include "jobs/jobqueue.h"
#include "jobs/taskbarprogress.h"
#include "logger.h"
#include "player.h"
#include "proxymanager.h"
#include "windowfocuskeeper.h"

// Construction, window state, status messages, closing; the media bin and timeline hooks.

using namespace MainWindowShared;

namespace {

// Values of the first byte in the single-instance segment. onOneSecondTimerTimeout answers a raise
// request by writing the running value back, so one request raises the window once.
const char kRunning = 'c';
const char kRaiseRequest = 'o';
const int kOneSecond = 1000;
// In milliseconds, like kOneSecond: autosave is tried once a minute.
const int kAutosaveInterval = 60000;
const int kMaxPoolThreads = 4;

} // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(mainwindow);
}

MainWindow& MainWindow::singleton()
{
    // Built on the first call and held by a plain pointer, so leaving main does not run the
    // destructor. The constructor must not call singleton() itself, because the static is still
    // being initialised then.
    static MainWindow* instance = new MainWindow;
    return *instance;
}

MainWindow::MainWindow()
    : QFramelessMainWindow(nullptr, true, true, true)
    , ui(new Ui::MainWindow)
{
    // Comes before setupUi so that resource paths used from there on can be resolved.
    initResources();
    // Before any QML view exists.
    QmlUtilities::registerCommonTypes();
    LOG_INFO() << "device pixel ratio =" << devicePixelRatioF();

    ui->setupUi(this);
    setMinimumSize(640, 360);
    // Busy dialogs of drops, appends and conversions sit over the window.
    LongUiTask::setDefaultParent(this);
    new WindowFocusKeeper(this);
    // Queued: a write may fail in the middle of a layout switch or on another thread.
    connect(&settings(), &KadrionSettings::writeFailed, this, &MainWindow::onSettingsWriteFailed,
            Qt::QueuedConnection);
    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::openVideo);
    connect(ui->actionAboutUs, &QAction::triggered, this, &MainWindow::onShowAboutDialog);
    connect(ui->actionHelpCenter, &QAction::triggered, this, &MainWindow::onShowHelpCenter);
    setupHelpPages();
    // The slot is overloaded; QOverload picks the version without arguments.
    connect(ui->actionExportVideo, &QAction::triggered, this, QOverload<>::of(&MainWindow::onEncodeTriggered));
    connect(this, &MainWindow::producerOpened, this, &MainWindow::onProducerOpened);
    ui->actionSave->setEnabled(false);
    setAcceptDrops(true);

    // Status messages stay on screen: the status line is the only place where a
    // failure reaches the user besides the log.
    m_statusActionButton = new QToolButton(this);
    m_statusActionButton->setAutoRaise(true);
    m_statusActionButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_statusActionButton->hide();
    statusBar()->addWidget(m_statusActionButton);
    statusBar()->setSizeGripEnabled(false);
    // The timeout only hides the button. The action stays owned by the window until
    // clearStatusAction deletes it.
    m_statusActionTimer.setSingleShot(true);
    connect(&m_statusActionTimer, &QTimer::timeout, m_statusActionButton, &QWidget::hide);

    setupUndoStack();
    // showStatusMessage uses m_player without a null check, so no status message may be shown
    // before this call.
    setupPlayer();
    setupScopes();
    setupSettingsMenu();
    // The player options check the settings menu's choice groups: after their set-up.
    buildOpenOtherMenu();
    readPlayerSettings();
    configureVideoWidget();
    setupLayoutGroup();
    setupUpdates();
    setupPropertiesDock();
    setupRecentDock();
    setupLeftTopDock();
    setupTimelineDock();
    setupPlaylistModel();
    // The controller finds filter descriptions here when clips are trimmed.
    setupFilterController();
    setupKeyframesDock();
    setupHistoryDock();
    setupEncodeDock();
    setupJobsDock();
    connectWindowRequests();
    setupDockCorners();

    // Runs after the docks are made, because the state it records as the default covers only docks
    // that already exist.
    readWindowSettings();
    setFocus(Qt::OtherFocusReason);
    setCurrentFile(QString());

    // The epoch stands for "long ago", so a real change to the source or clipboard counts as
    // newer. Project XML already on the clipboard is handled by a direct call, since dataChanged
    // reports only later changes.
    m_sourceUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
    if (QApplication::clipboard()->text().contains(QLatin1String("<mlt ")))
        onClipboardChanged();
    else
        m_clipboardUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &MainWindow::onClipboardChanged);

    // Lowers the limit but does not raise it: 16 threads become 4, while 2 stay 2.
    QThreadPool::globalInstance()->setMaxThreadCount(
        qMin(QThreadPool::globalInstance()->maxThreadCount(), kMaxPoolThreads));
    // Left by a run that ended during a proxy job; no job of this run owns them yet.
    ProxyManager::removePending();
    removeUnfinishedExports();

    // The sizes act as a ratio as well as a wish: a width of 1200 asks for 600 and 300.
    resizeDocks({m_leftTopDock, m_propertiesDock}, {width() / 2, width() / 4}, Qt::Horizontal);

    connect(&m_oneSecondTimer, &QTimer::timeout, this, &MainWindow::onOneSecondTimerTimeout);
    m_oneSecondTimer.start(kOneSecond);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &MainWindow::onAutosaveTimeout);
    m_autosaveTimer.start(kAutosaveInterval);

    makeMenuBarAsTitleBar();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        // QRect::right() is left + width - 1, so the difference is one less than the width. A
        // screen 1920 wide gives 1919 and keeps the button; one 2560 wide gives 2559 and disables
        // it.
        if (geometry.right() - geometry.left() > 1998)
            m_maximizeButton->setEnabled(false);
    }
    setupShuttleInput();
    setupDiagnostics();
    // Nothing is open yet: the start page takes the video's place.
    m_player->showStartPage(true);
}

MainWindow::~MainWindow()
{
    // A status action has no parent, so no other object would delete it. This goes first, while
    // its button and timer still exist.
    clearStatusAction();
    delete ui;
    Mlt::Controller::destroy();
}

void MainWindow::setupUndoStack()
{
    m_undoStack = new QUndoStack(this);
    // QUndoStack accepts a new limit only while it is empty, so this must happen before any
    // command is pushed.
    m_undoStack->setUndoLimit(settings().undoLimit());
    QAction* undo = m_undoStack->createUndoAction(this, QString());
    QAction* redo = m_undoStack->createRedoAction(this, QString());
    undo->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo"),
                                   QIcon(QStringLiteral(":/icons/oxygen/32x32/actions/edit-undo.png"))));
    redo->setIcon(QIcon::fromTheme(QStringLiteral("edit-redo"),
                                   QIcon(QStringLiteral(":/icons/oxygen/32x32/actions/edit-redo.png"))));
    undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    undo->setObjectName(QStringLiteral("undoStackUndo"));
    redo->setObjectName(QStringLiteral("undoStackRedo"));
    // Both go in before Cut, which gives the order undo, redo, separator, Cut.
    ui->menuEdit->insertAction(ui->actionCut, undo);
    ui->menuEdit->insertAction(ui->actionCut, redo);
    ui->menuEdit->insertSeparator(ui->actionCut);
    ui->actionUndo->setIcon(undo->icon());
    ui->actionRedo->setIcon(redo->icon());
    ui->actionUndo->setToolTip(undo->toolTip());
    ui->actionRedo->setToolTip(redo->toolTip());
    // The form's own two actions mirror the stack's state. These signals report changes only, so
    // the actions are disabled by hand below to match the empty stack.
    connect(m_undoStack, &QUndoStack::canUndoChanged, ui->actionUndo, &QAction::setEnabled);
    connect(m_undoStack, &QUndoStack::canRedoChanged, ui->actionRedo, &QAction::setEnabled);
    ui->actionUndo->setEnabled(false);
    ui->actionRedo->setEnabled(false);
}

void MainWindow::setupPlayer()
{
    m_player = new Player;
    m_player->setMinimumSize(340, 240);
    if (QWidget* video = mlt().videoWidget())
        video->installEventFilter(this);
    ui->centralWidget->layout()->addWidget(m_player);

    connect(this, &MainWindow::producerOpened, m_player, &Player::onProducerOpened);
    connect(m_player, &Player::showStatusMessage, this, [this](const QString& message) { showStatusMessage(message); });
    connect(m_player, &Player::inChanged, this, &MainWindow::onCutModified);
    connect(m_player, &Player::outChanged, this, &MainWindow::onCutModified);
    connect(m_player, &Player::tabIndexChanged, this, &MainWindow::onPlayerTabIndexChanged);

    auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
    // Without a GLWidget the player's own signals stay connected, but nothing below is wired.
    if (!video)
        return;
    connect(video, &Mlt::GLWidget::started, this, &MainWindow::processMultipleFiles);
    connect(video, &Mlt::GLWidget::paused, m_player, &Player::showPaused);
    connect(video, &Mlt::GLWidget::playing, m_player, &Player::showPlaying);
    connect(video, &Mlt::GLWidget::toggleZoom, m_player, &Player::toggleZoom);
    connect(video, &Mlt::GLWidget::seekTo, m_player, &Player::seek);
    connect(video, &Mlt::GLWidget::statusMessage, this,
            [this](const QString& message, int seconds) { showStatusMessage(message, seconds); });
    // The scene graph may be initialised on the render thread; the queued connection runs the slot
    // later in the window's own thread.
    connect(video->quickWindow(), &QQuickWindow::sceneGraphInitialized, this, &MainWindow::onSceneGraphInitialized,
            Qt::QueuedConnection);
}

void MainWindow::readWindowSettings()
{
    settings().setWindowGeometryDefault(saveGeometry());
    settings().setWindowStateDefault(saveState());
    settings().sync();
    ui->actionEnter_Full_Screen->setText(isMaximized() ? tr("Exit Full Screen") : tr("Enter Full Screen"));
}

// Told once a run: every later change fails the same way. The box does not
// block: the failure may be met inside any operation that runs the event loop.
void MainWindow::onSettingsWriteFailed(const QString& fileName)
{
    if (m_settingsWriteFailureShown)
        return;
    m_settingsWriteFailureShown = true;
    const QString name = QCoreApplication::applicationName();
    // The two-argument arg() fills both places in one pass, so a percent sign followed by a digit
    // in the path is not taken for a placeholder.
    auto box = new QMessageBox(QMessageBox::Warning, name,
                               tr("%1 could not save its settings to %2.\nChanges to the settings will be lost when "
                                  "it closes.")
                                   .arg(name, QDir::toNativeSeparators(fileName)),
                               QMessageBox::Ok, this);
    box->setWindowModality(Qt::NonModal);
    // No pointer to the box is kept, so it has to delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void MainWindow::saveWindowSettings()
{
    // Leaves full screen first, so that the geometry saved below is that of the ordinary window.
    if (isFullScreen())
        showNormal();
    settings().setPlayerGPU(ui->actionGPU->isChecked());
    // The next run's first switch of layout restores what the user had here.
    keepOutgoingLayout();
    settings().setWindowGeometry(saveGeometry());
    settings().setWindowState(saveState());
    // Written out now because closeEvent may end the process without running destructors.
    settings().sync();
}

bool MainWindow::isKeyframesDockVisible() const
{
    // The pointer is tested because callers may ask before setupKeyframesDock has run. A dock in a
    // hidden window counts as not visible.
    return m_keyframesDock && m_keyframesDock->isVisible();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    Q_UNUSED(event)
}

void MainWindow::dropEvent(QDropEvent* event)
{
    Q_UNUSED(event)
}

void MainWindow::onShowAboutDialog()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::setCurrentFile(const QString& path)
{
    // The untitled project is stored as an empty path, so an empty m_currentFile means that the
    // user has not named the project yet.
    m_currentFile = (path == untitledProjectPath()) ? QString() : path;
    if (m_playlistModel)
        m_playlistModel->setProjectFile(m_currentFile);
    const QString shownName = m_currentFile.isEmpty() ? tr("Untitled") : QFileInfo(m_currentFile).fileName();
    // Qt shows the [*] mark as an asterisk only while the window is flagged as modified. For
    // /videos/trip.mlt the title starts with "trip.mlt".
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(shownName, QCoreApplication::applicationName()));
}

// Creates the data folder, missing parents included, if it does not exist. The file itself is not
// created, and a failure to make the folder is not reported to the caller.
QString MainWindow::untitledProjectPath() const
{
    const QString folder = settings().appDataLocation();
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return dir.filePath(QStringLiteral("__untitled__.mlt"));
}

void MainWindow::requestRestart()
{
    // Set before closing, because closeEvent reads it during the call below. main sees the same
    // code as the result of exec() and starts the replacement process.
    m_exitCode = Application::RestartExitCode;
    QApplication::closeAllWindows();
}

void MainWindow::showStatusMessage(const QString& message, int timeout)
{
    LOG_INFO() << message;
    // The player is handed a null action before clearStatusAction deletes the old one.
    m_player->setStatusLabel(message, timeout, nullptr);
    clearStatusAction();
    // The timeout is in seconds and the status bar wants milliseconds: 3 becomes 3000. Zero or a
    // negative value becomes 0, which keeps the text until something replaces it.
    statusBar()->showMessage(message, qMax(0, timeout) * 1000);
}

// Takes ownership of the action. Showing the same action again keeps it and only sets the text and
// timer anew; a different one deletes its predecessor. A null action is ignored.
void MainWindow::showStatusMessage(QAction* action, int timeout)
{
    if (!action)
        return;
    if (action != m_statusBarAction) {
        clearStatusAction();
        m_statusBarAction = action;
        // Detached from its former parent, which would otherwise delete it as well.
        action->setParent(nullptr);
    }
    m_player->setStatusLabel(action->text(), timeout, action);
    // A temporary message covers widgets added with addWidget, so it would hide the button.
    statusBar()->clearMessage();
    m_statusActionButton->setDefaultAction(action);
    m_statusActionButton->show();
    // Without a positive timeout the timer is stopped, so that one left running by an earlier call
    // cannot hide this button.
    if (timeout > 0)
        m_statusActionTimer.start(timeout * 1000);
    else
        m_statusActionTimer.stop();
}

void MainWindow::clearStatusAction()
{
    if (!m_statusBarAction)
        return;
    m_statusActionTimer.stop();
    m_statusActionButton->hide();
    QAction* action = m_statusBarAction;
    // Cleared before the delete, so that code reached from the action's destruction finds no
    // action to delete again.
    m_statusBarAction = nullptr;
    delete action;
}

void MainWindow::onOneSecondTimerTimeout()
{
    // The pointer is null once main has taken the segment back during shutdown. If the lock fails,
    // a pending request stays in the byte for the next tick.
    if (!m_singleInstanceMemory || !m_singleInstanceMemory->lock())
        return;
    auto byte = static_cast<char*>(m_singleInstanceMemory->data());
    if (byte && *byte == kRaiseRequest) {
        *byte = kRunning;
        LOG_INFO() << "another start asked for this window";
        // Back from the task bar in the state it had, maximised included.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    }
    m_singleInstanceMemory->unlock();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QFramelessMainWindow::showEvent(event);
    restoreViewChecks();
    TaskbarProgress::instance()->setParentWindow(this);
    // The native window handle does not exist until the window is created, so the filter cannot go
    // into the constructor. Installing the same filter again on a later show does not double it.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
    // Opened a second after showing, so the first paint need not wait for it. With the window as
    // context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(kOneSecond, this, [this] { Database::singleton(this); });
    onAutosaveTimeout();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Both questions come before anything is stopped or saved, so a refusal leaves the session as
    // it was. If the first is refused, the second is not asked.
    if (!confirmExitWithJobs() || !confirmDiscardChanges()) {
        event->ignore();
        return;
    }
    JobQueue::singleton().cleanup();
    saveWindowSettings();
    // Nothing is autosaved once the window is going: the project may be closed below.
    m_autosaveTimer.stop();
    // On a restart the project models are closed first. The engine stops either
    // way: a consumer thread still running while the process winds down after
    // the event loop would crash it.
    if (m_exitCode != 0)
        closeProjectModels();
    mlt().stop();
    // Drops tasks still waiting in the pool; those already running are not interrupted.
    QThreadPool::globalInstance()->clear();
    AudioLevelsTask::closeAll();
    waitForAutosave();
    event->accept();
    // main releases the single-instance segment in answer to this signal. It must be emitted
    // before _Exit, after which no more code of the process runs.
    emit aboutToShutDown();
    if (m_exitCode == 0) {
        QCoreApplication::quit();
        LOG_INFO() << "end";
        // _Exit is not bound to flush C streams, so buffered output is written here.
        std::fflush(nullptr);
        // End at once: static clean-up (the settings instance among it) must not run.
        std::_Exit(0);
    }
    // On a restart the code becomes the result of exec() in main, which then launches the new
    // process.
    QCoreApplication::exit(m_exitCode);
    LOG_INFO() << "end";
}

// The view's selection requests during the step would point at clips that moved.
void MainWindow::on_actionUndo_triggered()
{
    // The guard lives until the end of the function, so it covers the whole undo step.
    Timeline::SelectionBlockGuard guard(*m_timelineDock);
    m_undoStack->undo();
}

void MainWindow::on_actionRedo_triggered()
{
    Timeline::SelectionBlockGuard guard(*m_timelineDock);
    m_undoStack->redo();
}

void MainWindow::on_actionEnter_Full_Screen_triggered()
{
    // Switches between maximised and normal size rather than true full screen. The label names
    // what the next click does, so it changes together with the state.
    if (isMaximized()) {
        showNormal();
        ui->actionEnter_Full_Screen->setText(tr("Enter Full Screen"));
    } else {
        showMaximized();
        ui->actionEnter_Full_Screen->setText(tr("Exit Full Screen"));
    }
}

void MainWindow::showMaximizedStart(bool maximized)
{
    if (!maximized)
        return;
    showMaximized();
    // A run started maximised offers no toggle, so its label needs no update here.
    ui->actionEnter_Full_Screen->setVisible(false);
}
