#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "controllers/filtercontroller.h"
#include "widgets/avformatproducerwidget.h"
#include "widgets/imageproducerwidget.h"

#include <cstdio>
#include <functional>
#include <cstdlib>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDesktopWidget>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QScrollArea>
#include <QSharedMemory>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <Mlt.h>

#include "application.h"
#include "autosavefile.h"
#include "database.h"
#include "dialogs/aboutdialog.h"
#include "docks/lefttopdock.h"
#include "logger.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "player.h"
#include "qframelesshelper.h"
#include "settings.h"
#include "util.h"

// Opening, saving, autosave and recovery
#include <QMessageBox>
#include <QSaveFile>
#include "dialogs/unlinkedfilesdialog.h"
#include "qmltypes/qmlapplication.h"

// Keys, player settings, Open Other
#include <cmath>
#include <memory>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include "dialogs/systemsyncdialog.h"
#include "leapnetworklistener.h"
#include "proxymanager.h"
#include "widgets/abstractproducerwidget.h"
#include "widgets/blipproducerwidget.h"
#include "widgets/colorbarswidget.h"
#include "widgets/colorproducerwidget.h"
#include "widgets/countproducerwidget.h"
#include "widgets/isingwidget.h"
#include "widgets/lissajouswidget.h"
#include "widgets/noisewidget.h"
#include "widgets/plasmawidget.h"
#include "widgets/textproducerwidget.h"
#include "widgets/toneproducerwidget.h"

// Keys, settings menu, video modes, layouts
#include <QInputDialog>
#include <QLocale>
#include "constants.h"
#include "dialogs/customprofiledialog.h"
#include "dialogs/listselectiondialog.h"

namespace {

const char kRunning = 'c';
const char kRaiseRequest = 'o';
const int kOneSecond = 1000;
const int kAutosaveInterval = 60000;
const int kTitleBarHeight = 32;
const int kMaxPoolThreads = 4;
const char kTypeProperty[] = "type";
const char kMaxSize[] = "maxsize";
const char kRestore[] = "restore";

const QString kTitleButtonStyle = QStringLiteral("border: 0px;");
const QString kIconFolder = QStringLiteral(":/icons/dark/32x32/");

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

bool startsWith(const char* text, const char* prefix)
{
    return text && !qstrncmp(text, prefix, qstrlen(prefix));
}

bool equals(const char* text, const char* other)
{
    return text && !qstrcmp(text, other);
}

} // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(mainwindow);
}

MainWindow& MainWindow::singleton()
{
    static MainWindow* instance = new MainWindow;
    return *instance;
}

MainWindow::MainWindow()
    : QFramelessMainWindow(nullptr, true, true, true)
    , ui(new Ui::MainWindow)
{
    initResources();
    LOG_DEBUG() << "begin";
    LOG_INFO() << "device pixel ratio =" << devicePixelRatioF();

    ui->setupUi(this);
    setMinimumSize(640, 360);
    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::openVideo);
    connect(ui->actionAboutUs, &QAction::triggered, this, &MainWindow::onShowAboutDialog);
    connect(ui->actionHelpCenter, &QAction::triggered, this, &MainWindow::onShowHelpCenter);
    connect(ui->actionExportVideo, &QAction::triggered, this, &MainWindow::onEncodeTriggered);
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
    m_statusActionTimer.setSingleShot(true);
    connect(&m_statusActionTimer, &QTimer::timeout, m_statusActionButton, &QWidget::hide);

    setupUndoStack();
    setupPlayer();
    setupSettingsMenu();
    // The player options check the settings menu's choice groups: after their set-up.
    buildOpenOtherMenu();
    readPlayerSettings();
    configureVideoWidget();
    setupLayoutGroup();
    if (settings().noUpgrade() || qApp->property("noupgrade").toBool()) {
        delete ui->actionUpgrade;
        ui->actionUpgrade = nullptr;
    }
    setupPropertiesDock();
    setupLeftTopDock();
    // The controller finds filter descriptions here when clips are trimmed.
    m_filterController = new FilterController(this);
    // The timeline, keyframes, history, export and jobs docks and the scope
    // controller join here, in that order, as they come.
    setupDockCorners();

    readWindowSettings();
    setFocus(Qt::OtherFocusReason);
    setCurrentFile(QString());

    m_sourceUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
    if (QApplication::clipboard()->text().contains(QLatin1String("<mlt ")))
        onClipboardChanged();
    else
        m_clipboardUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &MainWindow::onClipboardChanged);

    QThreadPool::globalInstance()->setMaxThreadCount(
        qMin(QThreadPool::globalInstance()->maxThreadCount(), kMaxPoolThreads));

    resizeDocks({m_leftTopDock, m_propertiesDock}, {width() / 2, width() / 4}, Qt::Horizontal);

    connect(&m_oneSecondTimer, &QTimer::timeout, this, &MainWindow::onOneSecondTimerTimeout);
    m_oneSecondTimer.start(kOneSecond);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &MainWindow::onAutosaveTimeout);
    m_autosaveTimer.start(kAutosaveInterval);

    makeMenuBarAsTitleBar();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        if (geometry.right() - geometry.left() > 1998)
            m_maximizeButton->setEnabled(false);
    }
    setupShuttleInput();
    setupDiagnostics();
    LOG_DEBUG() << "end";
}

MainWindow::~MainWindow()
{
    clearStatusAction();
    delete ui;
}

// Construction steps

void MainWindow::setupUndoStack()
{
    m_undoStack = new QUndoStack(this);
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
    ui->menuEdit->insertAction(ui->actionCut, undo);
    ui->menuEdit->insertAction(ui->actionCut, redo);
    ui->menuEdit->insertSeparator(ui->actionCut);
    ui->actionUndo->setIcon(undo->icon());
    ui->actionRedo->setIcon(redo->icon());
    ui->actionUndo->setToolTip(undo->toolTip());
    ui->actionRedo->setToolTip(redo->toolTip());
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
    connect(m_player, SIGNAL(showStatusMessage(QString)), this, SLOT(showStatusMessage(QString)));
    connect(m_player, &Player::inChanged, this, &MainWindow::onCutModified);
    connect(m_player, &Player::outChanged, this, &MainWindow::onCutModified);
    connect(m_player, &Player::tabIndexChanged, this, &MainWindow::onPlayerTabIndexChanged);

    QWidget* video = mlt().videoWidget();
    if (!video)
        return;
    connect(video, SIGNAL(started()), this, SLOT(processMultipleFiles()));
    connect(video, SIGNAL(paused()), m_player, SLOT(showPaused()));
    connect(video, SIGNAL(playing()), m_player, SLOT(showPlaying()));
    connect(video, SIGNAL(toggleZoom(bool)), m_player, SLOT(toggleZoom(bool)));
    connect(video, SIGNAL(seekTo(int)), m_player, SLOT(seek(int)));
}

void MainWindow::setupLayoutGroup()
{
    m_layoutGroup = new QActionGroup(this);
    m_layoutGroup->setExclusive(true);
    const QList<QAction*> presets = {ui->actionLayoutLogging, ui->actionLayoutEditing, ui->actionLayoutEffects,
                                     ui->actionLayoutColor,   ui->actionLayoutAudio,   ui->actionLayoutPlayer};
    for (QAction* action : presets)
        m_layoutGroup->addAction(action);
    switch (settings().layoutMode()) {
    case 0:
        break;
    case 1:
        ui->actionLayoutLogging->setChecked(true);
        break;
    case 3:
        ui->actionLayoutEffects->setChecked(true);
        break;
    case 4:
        ui->actionLayoutColor->setChecked(true);
        break;
    case 5:
        ui->actionLayoutAudio->setChecked(true);
        break;
    case 6:
        ui->actionLayoutPlayer->setChecked(true);
        break;
    default:
        ui->actionLayoutEditing->setChecked(true);
        break;
    }
}

void MainWindow::setupPropertiesDock()
{
    m_propertiesDock = new QDockWidget(tr("Properties"), this);
    m_propertiesDock->setObjectName(QStringLiteral("propertiesDock"));
    m_propertiesDock->setWindowIcon(ui->actionProperties->icon());
    m_propertiesDock->setMinimumWidth(400);
    m_propertiesDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_propertiesDock->setTitleBarWidget(new QWidget(m_propertiesDock));

    // The panel of the current source: a title above a scroll area that holds it.
    auto panel = new QWidget(m_propertiesDock);
    panel->setObjectName(QStringLiteral("propertiesPanel"));
    auto layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    m_propertiesTitle = new QLabel(tr("Properties"), panel);
    m_propertiesTitle->setObjectName(QStringLiteral("propertiesTitle"));
    QFont titleFont = m_propertiesTitle->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    m_propertiesTitle->setFont(titleFont);
    layout->addWidget(m_propertiesTitle);
    m_sourceArea = new QScrollArea(panel);
    m_sourceArea->setObjectName(QStringLiteral("sourceArea"));
    m_sourceArea->setWidgetResizable(true);
    m_sourceArea->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_sourceArea, 1);
    m_propertiesDock->setWidget(panel);
    addDockWidget(Qt::RightDockWidgetArea, m_propertiesDock);

    connect(m_propertiesDock->toggleViewAction(), &QAction::triggered, this, [this](bool checked) {
        m_propertiesDock->setVisible(checked);
    });
    connect(ui->actionProperties, &QAction::triggered, this, [this] {
        m_propertiesDock->show();
        m_propertiesDock->raise();
    });
}

void MainWindow::setupLeftTopDock()
{
    m_leftTopDock = new LeftTopDockWd(this);
    m_leftTopDock->setMinimumWidth(405);
    addDockWidget(Qt::LeftDockWidgetArea, m_leftTopDock);
}

// Opening

void MainWindow::openMultiple(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_multipleFiles = paths.mid(1);
    open(paths.first());
}

// The engine has started with the first file; the media bin takes the rest once it exists.
void MainWindow::processMultipleFiles()
{
    m_multipleFiles.clear();
    m_isPlaylistLoaded = false;
}

void MainWindow::openVideo()
{
    LOG_DEBUG() << Util::getFileDialogOptions();
    const QStringList files =
        QFileDialog::getOpenFileNames(this, tr("Open File"), settings().openPath(),
                                      tr("All Files (*);;MLT XML (*.mlt)"), nullptr, Util::getFileDialogOptions());
    if (files.isEmpty()) {
        mlt().refresh();
        activateWindow();
        return;
    }
    settings().setOpenPath(QFileInfo(files.first()).path());
    activateWindow();
    // The whole list waits for the engine to start with the first file.
    if (files.size() > 1)
        m_multipleFiles = files;
    open(files.first());
}

void MainWindow::openProducer(Mlt::Producer* producer)
{
    if (!producer || !producer->is_valid())
        showStatusMessage(tr("Failed to open "));
    else if (producer->get_int("error"))
        showStatusMessage(tr("Failed to open ") + QString::fromUtf8(producer->get("resource")));

    bool isScreen = false;
    const int screen = settings().playerExternal().toInt(&isScreen);
    if (isScreen && screen != QApplication::desktop()->screenNumber(this))
        m_player->moveVideoToScreen(screen);

    if (mlt().setProducer(producer) == 0) {
        emit producerOpened(true);
        const QString& url = mlt().URL();
        if (!mlt().profile().is_explicit() || url.endsWith(QLatin1String(".mlt"))
            || url.endsWith(QLatin1String(".xml")))
            emit profileChanged();
    }
    m_player->setFocus();
    activateWindow();
}

void MainWindow::openCut(Mlt::Producer* producer, bool play)
{
    m_player->setPauseAfterOpen(!play);
    openProducer(producer);
    if (producer && producer->is_valid())
        mlt().seek(producer->get_in());
}

void MainWindow::hideProducer()
{
    for (int i = 0; i < 2; ++i) {
        // Idle the consumer so the source it plays is not freed under it.
        mlt().stop();
        openCut(new Mlt::Producer(mlt().profile(), "color:_hide"));
        QCoreApplication::processEvents();
    }
    if (QWidget* panel = m_sourceArea->takeWidget())
        delete panel;
    m_sourcePanelName.clear();
    m_player->reset();
    QCoreApplication::processEvents();
}

void MainWindow::closeProducer()
{
    hideProducer();
    mlt().stop();
    mlt().close();
    mlt().setSavedProducer(nullptr);
}

void MainWindow::seekKeyframes(int position)
{
    m_player->seek(position);
}

// The current source's property panel

QString MainWindow::sourcePanelName(Mlt::Producer& producer)
{
    const char* service = producer.get("mlt_service");
    const char* resource = producer.get("resource");
    const char* resource1 = producer.get("resource1");
    const char* kind = producer.get("kadrion:producer");
    const bool deckLink = resource && QByteArray(resource).contains("decklink");

    if (startsWith(resource, "video4linux2:") || startsWith(resource1, "video4linux2:"))
        return QStringLiteral("Video4LinuxWidget");
    if (startsWith(resource, "pulse:"))
        return QStringLiteral("PulseAudioWidget");
    if (startsWith(resource, "jack:"))
        return QStringLiteral("JackProducerWidget");
    if (startsWith(resource, "alsa:"))
        return QStringLiteral("AlsaWidget");
    if (startsWith(resource, "dshow:") || startsWith(resource1, "dshow:"))
        return QStringLiteral("DirectShowVideoWidget");
    if (startsWith(resource, "avfoundation:"))
        return QStringLiteral("AvfoundationProducerWidget");
    if (startsWith(resource, "x11grab:"))
        return QStringLiteral("X11grabWidget");
    if (startsWith(resource, "gdigrab:"))
        return QStringLiteral("GDIgrabWidget");
    if (startsWith(service, "avformat") || equals(kind, "avformat"))
        return QStringLiteral("AvformatProducerWidget");
    if (mlt().isImageProducer(&producer))
        return QStringLiteral("ImageProducerWidget");
    if (equals(service, "decklink") || deckLink)
        return QStringLiteral("DecklinkProducerWidget");

    static const QList<QPair<const char*, const char*>> generators = {
        {"color", "ColorProducerWidget"},
        {"noise", "NoiseWidget"},
        {"frei0r.ising0r", "IsingWidget"},
        {"frei0r.lissajous0r", "LissajousWidget"},
        {"frei0r.plasma", "PlasmaWidget"},
        {"frei0r.test_pat_B", "ColorBarsWidget"},
        {"tone", "ToneProducerWidget"},
        {"count", "CountProducerWidget"},
        {"blipflash", "BlipProducerWidget"},
    };
    for (const auto& generator : generators) {
        if (equals(service, generator.first))
            return QString::fromLatin1(generator.second);
    }
    return QString();
}

// The source panels by the names sourcePanelName gives; a name without a panel class
// in this build leaves the area empty.
static QWidget* createSourcePanel(const QString& name, QWidget* parent)
{
    static const QHash<QString, std::function<QWidget*(QWidget*)>> panels = {
        {"AvformatProducerWidget", [](QWidget* p) { return new AvformatProducerWidget(p); }},
        {"ImageProducerWidget", [](QWidget* p) { return new ImageProducerWidget(p); }},
        {"ColorProducerWidget", [](QWidget* p) { return new ColorProducerWidget(p); }},
        {"NoiseWidget", [](QWidget* p) { return new NoiseWidget(p); }},
        {"IsingWidget", [](QWidget* p) { return new IsingWidget(p); }},
        {"LissajousWidget", [](QWidget* p) { return new LissajousWidget(p); }},
        {"PlasmaWidget", [](QWidget* p) { return new PlasmaWidget(p); }},
        {"ColorBarsWidget", [](QWidget* p) { return new ColorBarsWidget(p); }},
        {"ToneProducerWidget", [](QWidget* p) { return new ToneProducerWidget(p); }},
        {"CountProducerWidget", [](QWidget* p) { return new CountProducerWidget(p); }},
        {"BlipProducerWidget", [](QWidget* p) { return new BlipProducerWidget(p); }},
    };
    const auto make = panels.value(name);
    return make ? make(parent) : nullptr;
}

// Connects what a panel declares, found by name since the panels share no Qt base.
static bool hasSignal(QObject* object, const char* signature)
{
    return object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature)) >= 0;
}

static bool hasSlot(QObject* object, const char* signature)
{
    return object->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signature)) >= 0;
}

void MainWindow::wireSourcePanel(QWidget* panel)
{
    if (hasSignal(panel, "producerChanged(Mlt::Producer*)"))
        connect(panel, SIGNAL(producerChanged(Mlt::Producer*)), this, SLOT(onProducerChanged()));
    if (hasSignal(panel, "modified()"))
        connect(panel, SIGNAL(modified()), this, SLOT(onProducerModified()));
    if (hasSlot(panel, "rename()"))
        connect(this, SIGNAL(renameRequested()), panel, SLOT(rename()));
}

QWidget* MainWindow::loadProducerWidget(Mlt::Producer* producer)
{
    m_propertiesTitle->setText(tr("Properties"));
    if (!producer || !producer->is_valid()) {
        if (QWidget* panel = m_sourceArea->widget())
            panel->deleteLater();
        m_sourcePanelName.clear();
        return nullptr;
    }
    m_sourceArea->show();
    m_sourcePanelName = sourcePanelName(*producer);
    LOG_DEBUG() << "panel" << (m_sourcePanelName.isEmpty() ? QStringLiteral("none") : m_sourcePanelName);
    QWidget* panel = createSourcePanel(m_sourcePanelName, this);
    if (!panel) {
        if (QWidget* old = m_sourceArea->widget())
            old->deleteLater();
        return nullptr;
    }
    if (m_sourcePanelName == QLatin1String("AvformatProducerWidget"))
        m_currentSourcePanel = panel;
    else if (m_sourcePanelName == QLatin1String("ImageProducerWidget"))
        connect(m_player, SIGNAL(outChanged(int)), panel, SLOT(updateDuration()));
    dynamic_cast<AbstractProducerWidget*>(panel)->setProducer(producer);
    wireSourcePanel(panel);
    // The area deletes the panel it held.
    m_sourceArea->setWidget(panel);
    onProducerChanged();
    return panel;
}

void MainWindow::onProducerOpened(bool withReopen)
{
    QWidget* panel = loadProducerWidget(mlt().producer());
    if (panel && withReopen && !mlt().producer()->get_int("_kadrion:multitrack-item")
        && hasSignal(panel, "producerReopened(bool)"))
        connect(panel, SIGNAL(producerReopened(bool)), m_player, SLOT(onProducerOpened(bool)));
    // Playlist and timeline projects load into their models here once they exist.
    if (mlt().isClip()) {
        m_player->enableTab(Player::SourceTabIndex);
        Util::getHash(*mlt().producer());
        ui->actionPaste->setEnabled(true);
    }
    ui->actionSave->setEnabled(true);
    // Only a document the engine can write back becomes the project file: a
    // foreign one opens as a clip of itself, and saving that clip over the
    // file would make the file include itself. Such a document saves as a new file.
    if (!mlt().URL().isEmpty())
        setCurrentFile(mlt().URL());
}

// Modification tracking

void MainWindow::sourceUpdated()
{
    if (mlt().isClip())
        m_sourceUpdatedAt = QDateTime::currentDateTime();
}

void MainWindow::onProducerChanged()
{
    mlt().refreshConsumer();
    sourceUpdated();
}

void MainWindow::onCutModified()
{
    if (!mediaPlaylist() && !timelineHasTracks())
        setWindowModified(true);
    sourceUpdated();
}

void MainWindow::onProducerModified()
{
    setWindowModified(true);
    sourceUpdated();
}

void MainWindow::onFilterModelChanged()
{
    mlt().refreshConsumer();
    setWindowModified(true);
    sourceUpdated();
}

void MainWindow::resetSourceUpdated()
{
    m_sourceUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
}

void MainWindow::onClipboardChanged()
{
    const QString text = QApplication::clipboard()->text();
    if (text.contains(QLatin1String("<mlt ")) && !text.contains(QLatin1String("kadrion:filtersClipboard"))) {
        m_clipboardUpdatedAt = QDateTime::currentDateTime();
        LOG_DEBUG() << m_clipboardUpdatedAt;
    }
}

void MainWindow::reverseCurrentClip()
{
    // The media-file panel's reverse action runs here once the panel exists.
}

void MainWindow::mirrorClip()
{
    // Handed to the filter controller once it exists.
}

void MainWindow::cropSelection()
{
    // Handed to the filter controller once it exists.
}

// Media bin and timeline

bool MainWindow::timelineHasTracks() const
{
    return false;
}

Mlt::Playlist* MainWindow::mediaPlaylist() const
{
    return nullptr;
}

void MainWindow::seekPlaylist(int start)
{
    Q_UNUSED(start)
    // Nothing to switch to without a media playlist.
}

void MainWindow::seekTimeline(int position, bool seekPlayer)
{
    Q_UNUSED(position)
    Q_UNUSED(seekPlayer)
    // Nothing to switch to without a timeline tractor.
}

void MainWindow::onPlayerTabIndexChanged(int index)
{
    Q_UNUSED(index)
}

void MainWindow::onProfileChanged()
{
    // The timeline properties follow a new profile once the timeline exists.
}

void MainWindow::updateLayoutSwitcher()
{
}

void MainWindow::clearCurrentLayout()
{
    if (QAction* checked = m_layoutGroup->checkedAction()) {
        m_layoutGroup->setExclusive(false);
        checked->setChecked(false);
        m_layoutGroup->setExclusive(true);
    }
}

// Engine and window settings

void MainWindow::setProfile(const QString& profileName)
{
    LOG_DEBUG() << profileName;
    mlt().setProfile(profileName);
    emit profileChanged();
}

void MainWindow::setAudioChannels(int channels)
{
    LOG_DEBUG() << channels;
    if (QWidget* video = mlt().videoWidget())
        video->setProperty("audio_channels", channels);
    mlt().setAudioChannels(channels);
    if (channels == 1)
        ui->actionChannels1->setChecked(true);
    else if (channels == 2)
        ui->actionChannels2->setChecked(true);
    else if (channels == 6)
        ui->actionChannels6->setChecked(true);
    emit audioChannelsChanged();
}

void MainWindow::storeAudioChannels(int channels)
{
    settings().setPlayerAudioChannels(channels);
    setAudioChannels(settings().playerAudioChannels());
}

void MainWindow::on_actionChannels1_triggered(bool checked)
{
    if (checked)
        storeAudioChannels(1);
}

void MainWindow::on_actionChannels2_triggered(bool checked)
{
    if (checked)
        storeAudioChannels(2);
}

void MainWindow::on_actionChannels6_triggered(bool checked)
{
    if (checked)
        storeAudioChannels(6);
}

void MainWindow::setPreviewScale(int scale)
{
    LOG_DEBUG() << scale;
    switch (scale) {
    case 360:
        ui->actionPreview360->setChecked(true);
        break;
    case 540:
        ui->actionPreview540->setChecked(true);
        break;
    case 720:
        ui->actionPreview720->setChecked(true);
        break;
    default:
        ui->actionPreviewNone->setChecked(true);
        break;
    }
    mlt().setPreviewScale(scale);
    mlt().refreshConsumer();
}

void MainWindow::configureVideoWidget()
{
    LOG_DEBUG() << "begin";
    if (m_profileGroup && m_profileGroup->checkedAction())
        setProfile(m_profileGroup->checkedAction()->data().toString());
    QWidget* video = mlt().videoWidget();
    auto setVideoProperty = [video](const char* name, const QVariant& value) {
        if (video)
            video->setProperty(name, value);
    };
    setVideoProperty("realtime", ui->actionRealtime->isChecked());

    QString external;
    bool isScreen = false;
    if (m_externalGroup && m_externalGroup->checkedAction()) {
        const QVariant data = m_externalGroup->checkedAction()->data();
        external = data.toString();
        data.toInt(&isScreen);
    }
    if (ui->menuExternal && !external.isEmpty() && !isScreen) {
        setVideoProperty("mlt_service", external);
        setVideoProperty("progressive", mlt().profile().progressive());
        ui->actionProgressive->setEnabled(false);
    } else {
        setVideoProperty("progressive", ui->actionProgressive->isChecked());
    }

    if (ui->actionChannels1->isChecked())
        setAudioChannels(1);
    else if (ui->actionChannels2->isChecked())
        setAudioChannels(2);
    else
        setAudioChannels(6);

    if (ui->actionOneField->isChecked())
        setVideoProperty("deinterlace_method", "onefield");
    else if (ui->actionLinearBlend->isChecked())
        setVideoProperty("deinterlace_method", "linearblend");
    else if (ui->actionYadifTemporal->isChecked())
        setVideoProperty("deinterlace_method", "yadif-nospatial");
    else
        setVideoProperty("deinterlace_method", "yadif");

    if (ui->actionNearest->isChecked())
        setVideoProperty("rescale", "nearest");
    else if (ui->actionBilinear->isChecked())
        setVideoProperty("rescale", "bilinear");
    else if (ui->actionBicubic->isChecked())
        setVideoProperty("rescale", "bicubic");
    else
        setVideoProperty("rescale", "hyper");

    if (m_keyerGroup && m_keyerGroup->checkedAction())
        setVideoProperty("keyer", m_keyerGroup->checkedAction()->data());
    LOG_DEBUG() << "end";
}

void MainWindow::readWindowSettings()
{
    LOG_DEBUG() << "begin";
    settings().setWindowGeometryDefault(saveGeometry());
    settings().setWindowStateDefault(saveState());
    settings().sync();
    ui->actionEnter_Full_Screen->setText(isMaximized() ? tr("Exit Full Screen") : tr("Enter Full Screen"));
    LOG_DEBUG() << "end";
}

void MainWindow::saveWindowSettings()
{
    if (isFullScreen())
        showNormal();
    settings().setPlayerGPU(ui->actionGPU->isChecked());
    settings().setWindowGeometry(saveGeometry());
    settings().setWindowState(saveState());
    settings().sync();
}

void MainWindow::setupDockCorners()
{
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
}

bool MainWindow::isKeyframesDockVisible() const
{
    return false;
}

void MainWindow::removeAppDataSetAction()
{
    delete ui->actionAppDataSet;
    ui->actionAppDataSet = nullptr;
}

QAction* MainWindow::actionAddCustomProfile() const
{
    return ui->actionAddCustomProfile;
}

QAction* MainWindow::actionProfileRemove() const
{
    return ui->actionProfileRemove;
}

// Title bar

void MainWindow::makeMenuBarAsTitleBar()
{
    LOG_DEBUG() << "begin";
    QMenuBar* bar = ui->menuBar;
    bar->setFixedHeight(kTitleBarHeight);
    framelessHelper()->setTitleBar(bar);
    connect(framelessHelper(), &QFramelessHelper::maximizedChanged, this, &MainWindow::maximizedChanged);

    auto barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    barLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    bar->setCornerWidget(makeTitleBarLeft(), Qt::TopLeftCorner);
    bar->setCornerWidget(makeTitleBarRight(), Qt::TopRightCorner);
    LOG_DEBUG() << "end";
}

QWidget* MainWindow::makeTitleBarLeft()
{
    auto left = new QWidget(ui->menuBar);
    left->setObjectName(QStringLiteral("titleBarLeft"));
    auto layout = new QHBoxLayout(left);
    layout->setContentsMargins(8, 4, 10, 0);
    layout->setSpacing(4);

    auto iconButton = new QPushButton(left);
    iconButton->setObjectName(QStringLiteral("titleIconButton"));
    iconButton->setFixedSize(24, 24);
    iconButton->setIconSize(QSize(24, 24));
    iconButton->setIcon(windowIcon());
    iconButton->setStyleSheet(kTitleButtonStyle);
    layout->addWidget(iconButton);

    auto name = new QLabel(QCoreApplication::applicationName(), left);
    name->setObjectName(QStringLiteral("titleNameLabel"));
    name->setStyleSheet(QStringLiteral("border: 0; font-size: 12px; font-family: Segoe UI; color: #E6E7F2;"));
    layout->addWidget(name);
    layout->addSpacing(40);

    ui->menuLayout->menuAction()->setVisible(false);
    for (QAction* action : {ui->actionShowToolbar, ui->actionShowTitleBars, ui->actionShowSmallIcons,
                            ui->actionShowTextUnderIcons, ui->actionHistory, ui->actionOpenOther,
                            ui->actionExportEDL})
        action->setVisible(false);

    auto container = new QWidget(left);
    auto containerLayout = new QHBoxLayout(container);
    containerLayout->setContentsMargins(0, 2, 0, 0);
    auto menus = new QMenuBar(container);
    menus->setObjectName(QStringLiteral("titleMenuBar"));
    for (QMenu* menu : {ui->menuFile, ui->menuEdit, ui->menuView, ui->menuSettings, ui->menuHelp}) {
        menus->addAction(menu->menuAction());
        ui->menuBar->removeAction(menu->menuAction());
    }
    containerLayout->addWidget(menus);
    layout->addWidget(container);
    return left;
}

QWidget* MainWindow::makeTitleBarRight()
{
    auto right = new QWidget(ui->menuBar);
    right->setObjectName(QStringLiteral("titleBarRight"));
    auto layout = new QHBoxLayout(right);
    layout->setContentsMargins(0, 4, 10, 0);
    layout->setSpacing(4);

    auto exportButton = new QPushButton(tr("Export"), right);
    exportButton->setObjectName(QStringLiteral("titleExportButton"));
    exportButton->setFixedSize(84, 24);
    exportButton->setCursor(Qt::PointingHandCursor);
    exportButton->setStyleSheet(QStringLiteral(
        "border: 0px; font-size: 12px; color: #FFFFFF; background: #5450FF; border-radius: 3px;"));
    connect(exportButton, &QPushButton::clicked, this, &MainWindow::onEncodeTriggered);
    layout->addWidget(exportButton);
    layout->addSpacing(32);

    m_minimizeButton = makeTitleButton(tr("Minimize"), QStringLiteral("min.png"));
    m_maximizeButton = makeTitleButton(tr("Restore"), QStringLiteral("restore.png"));
    m_closeButton = makeTitleButton(tr("Close"), QStringLiteral("close.png"));
    m_minimizeButton->setObjectName(QStringLiteral("minimizeButton"));
    m_maximizeButton->setObjectName(QStringLiteral("maximizeButton"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_minimizeButton, &QPushButton::clicked, framelessHelper(), &QFramelessHelper::showMinimized);
    connect(m_maximizeButton, &QPushButton::clicked, framelessHelper(), &QFramelessHelper::switchMaximizedNormal);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* button : {m_minimizeButton, m_maximizeButton, m_closeButton}) {
        button->installEventFilter(this);
        layout->addWidget(button);
    }
    return right;
}

QPushButton* MainWindow::makeTitleButton(const QString& toolTip, const QString& icon)
{
    auto button = new QPushButton(ui->menuBar);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(kIconFolder + icon));
    button->setStyleSheet(kTitleButtonStyle);
    button->setAttribute(Qt::WA_Hover);
    return button;
}

void MainWindow::updateTitleButtonIcon(QPushButton* button, bool hovered)
{
    QString name;
    if (button == m_minimizeButton)
        name = QStringLiteral("min");
    else if (button == m_closeButton)
        name = QStringLiteral("close");
    else
        name = button->property(kTypeProperty).toString() == QLatin1String(kMaxSize) ? QStringLiteral("max")
                                                                                       : QStringLiteral("restore");
    button->setIcon(QIcon(kIconFolder + name + (hovered ? QStringLiteral("_hover.png") : QStringLiteral(".png"))));
}

void MainWindow::maximizedChanged(bool maximized)
{
    m_maximizeButton->setProperty(kTypeProperty, maximized ? kRestore : kMaxSize);
    if (m_maximizeButton->property(kTypeProperty).toString() == QLatin1String(kMaxSize)) {
        m_maximizeButton->setToolTip(tr("Maximize"));
        m_maximizeButton->setIcon(QIcon(kIconFolder + QStringLiteral("max.png")));
    } else {
        m_maximizeButton->setIcon(QIcon(kIconFolder + QStringLiteral("restore.png")));
        m_maximizeButton->setToolTip(tr("Restore"));
    }
    m_maximizeButton->style()->unpolish(m_maximizeButton);
    m_maximizeButton->style()->polish(m_maximizeButton);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::DragEnter || type == QEvent::Drop) && watched == mlt().videoWidget())
        return false;
    if (type == QEvent::KeyPress) {
        auto key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::ShiftModifier) {
            m_player->setFocus();
            return true;
        }
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto quick = qobject_cast<QQuickWidget*>(QApplication::focusWidget());
        if (quick && quick->quickWindow() && quick->quickWindow()->activeFocusItem()) {
            event->accept();
            QCoreApplication::sendEvent(quick->quickWindow()->activeFocusItem(), event);
            if (!event->isAccepted() && quick->parentWidget())
                QCoreApplication::sendEvent(quick->parentWidget(), event);
            return true;
        }
    }
    if (type == QEvent::HoverEnter || type == QEvent::HoverLeave) {
        auto button = qobject_cast<QPushButton*>(watched);
        if (button && (button == m_minimizeButton || button == m_maximizeButton || button == m_closeButton))
            updateTitleButtonIcon(button, type == QEvent::HoverEnter);
    }
    return QObject::eventFilter(watched, event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_K) {
        m_kKeyHeld = false;
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    Q_UNUSED(event)
}

void MainWindow::dropEvent(QDropEvent* event)
{
    Q_UNUSED(event)
}

// Small actions

void MainWindow::onEncodeTriggered()
{
    // The export dialog opens here once it exists.
    LOG_DEBUG() << "export requested";
}

void MainWindow::onShowAboutDialog()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::onShowHelpCenter()
{
    // The help centre address comes with the update settings.
    LOG_DEBUG() << "help centre requested";
}

// Window state

void MainWindow::setCurrentFile(const QString& path)
{
    m_currentFile = (path == untitledProjectPath()) ? QString() : path;
    const QString shownName = m_currentFile.isEmpty() ? tr("Untitled") : QFileInfo(m_currentFile).fileName();
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(shownName, QCoreApplication::applicationName()));
}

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
    m_exitCode = Application::RestartExitCode;
    QApplication::closeAllWindows();
}

void MainWindow::showStatusMessage(const QString& message, int timeout)
{
    LOG_INFO() << message;
    m_player->setStatusLabel(message, timeout, nullptr);
    clearStatusAction();
    statusBar()->showMessage(message, qMax(0, timeout) * 1000);
}

void MainWindow::showStatusMessage(QAction* action, int timeout)
{
    if (!action)
        return;
    if (action != m_statusBarAction) {
        clearStatusAction();
        m_statusBarAction = action;
        action->setParent(nullptr);
    }
    m_player->setStatusLabel(action->text(), timeout, action);
    statusBar()->clearMessage();
    m_statusActionButton->setDefaultAction(action);
    m_statusActionButton->show();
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
    m_statusBarAction = nullptr;
    delete action;
}

void MainWindow::onOneSecondTimerTimeout()
{
    if (!m_singleInstanceMemory || !m_singleInstanceMemory->lock())
        return;
    auto byte = static_cast<char*>(m_singleInstanceMemory->data());
    if (byte && *byte == kRaiseRequest) {
        *byte = kRunning;
        LOG_INFO() << "another start asked for this window";
        const bool maximized = isMaximized();
        showMinimized();
        if (maximized)
            showMaximized();
        else
            showNormal();
        raise();
        activateWindow();
    }
    m_singleInstanceMemory->unlock();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QFramelessMainWindow::showEvent(event);
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
    QTimer::singleShot(kOneSecond, this, [this] { Database::singleton(this); });
    onAutosaveTimeout();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmExitWithJobs() || !confirmDiscardChanges()) {
        event->ignore();
        return;
    }
    LOG_DEBUG() << "begin";
    // The job queue stops its running job here once it exists.
    saveWindowSettings();
    // On a restart the media bin and timeline models are closed here once they
    // exist. The engine stops either way: a consumer thread still running while
    // the process winds down after the event loop would crash it.
    mlt().stop();
    QThreadPool::globalInstance()->clear();
    waitForAutosave();
    event->accept();
    emit aboutToShutDown();
    if (m_exitCode == 0) {
        QCoreApplication::quit();
        LOG_INFO() << "end";
        std::fflush(nullptr);
        // End at once: static clean-up (the settings instance among it) must not run.
        std::_Exit(0);
    }
    QCoreApplication::exit(m_exitCode);
    LOG_INFO() << "end";
}

// Keys, player settings, Open Other, dock toggles and small actions

namespace {

bool isExactly(const QKeyEvent* event, Qt::KeyboardModifiers modifiers)
{
    return event->modifiers() == modifiers;
}

bool isHeld(const QKeyEvent* event, Qt::KeyboardModifiers modifiers)
{
    return (event->modifiers() & modifiers) == modifiers;
}

// No modifier at all, or only the keypad flag.
bool isPlainOrKeypad(const QKeyEvent* event)
{
    return event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
}

// Frames in one second: the profile's rate rounded half up.
int framesPerSecond()
{
    return int(std::floor(mlt().profile().fps() + 0.5));
}

// Pages of the left-top dock offer their operations by name when they have them.
void invokeIfPresent(QObject* object, const char* signature, int argument = 0)
{
    if (!object)
        return;
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    if (index < 0)
        return;
    const QMetaMethod method = meta->method(index);
    if (method.parameterCount() == 1)
        method.invoke(object, Q_ARG(int, argument));
    else
        method.invoke(object);
}

struct OpenOtherEntry
{
    const char* text;
    const char* name;
    const char* producer;
};

// Generators of the Open Other menu in menu order; each needs its engine producer.
const OpenOtherEntry kOpenOtherEntries[] = {
    {QT_TRANSLATE_NOOP("MainWindow", "Color"), "color", "color"},
    {QT_TRANSLATE_NOOP("MainWindow", "Text"), "text", "qtext"},
    {QT_TRANSLATE_NOOP("MainWindow", "Noise"), "noise", "noise"},
    {QT_TRANSLATE_NOOP("MainWindow", "Ising"), "ising0r", "frei0r.ising0r"},
    {QT_TRANSLATE_NOOP("MainWindow", "Lissajous"), "lissajous0r", "frei0r.lissajous0r"},
    {QT_TRANSLATE_NOOP("MainWindow", "Plasma"), "plasma", "frei0r.plasma"},
    {QT_TRANSLATE_NOOP("MainWindow", "Color Bars"), "test_pat_B", "frei0r.test_pat_B"},
    {QT_TRANSLATE_NOOP("MainWindow", "Audio Tone"), "tone", "tone"},
    {QT_TRANSLATE_NOOP("MainWindow", "Count"), "count", "count"},
    {QT_TRANSLATE_NOOP("MainWindow", "Blip Flash"), "blipflash", "blipflash"},
};

QWidget* makeSourcePanel(const QString& name, QWidget* parent)
{
    if (name == QLatin1String("color"))
        return new ColorProducerWidget(parent);
    if (name == QLatin1String("text"))
        return new TextProducerWidget(parent);
    if (name == QLatin1String("noise"))
        return new NoiseWidget(parent);
    if (name == QLatin1String("ising0r"))
        return new IsingWidget(parent);
    if (name == QLatin1String("lissajous0r"))
        return new LissajousWidget(parent);
    if (name == QLatin1String("plasma"))
        return new PlasmaWidget(parent);
    if (name == QLatin1String("test_pat_B"))
        return new ColorBarsWidget(parent);
    if (name == QLatin1String("tone"))
        return new ToneProducerWidget(parent);
    if (name == QLatin1String("count"))
        return new CountProducerWidget(parent);
    if (name == QLatin1String("blipflash"))
        return new BlipProducerWidget(parent);
    return nullptr;
}

} // namespace

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F12) {
        LOG_DEBUG() << "event isAccepted:" << (event->isAccepted() ? "true" : "false");
        logFocus();
        event->accept();
        return;
    }
    if (event->isAccepted())
        return;
    if (handleKey(event))
        event->accept();
    else
        QFramelessMainWindow::keyPressEvent(event);
}

// True when the key was taken, also when its conditions left nothing to do.
bool MainWindow::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return handleLetterKey(event);
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        if (isPlainOrKeypad(event) && mediaPageVisible() && mediaPlaylistHasRows())
            selectMediaRow(key - Qt::Key_1);
        return true;
    }
    switch (key) {
    case Qt::Key_Space:
        // Selecting the clip under the playhead belongs to the timeline dock.
        return isExactly(event, Qt::ControlModifier) && timelineDockVisible();
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_Semicolon:
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
    case Qt::Key_BraceLeft:
    case Qt::Key_BraceRight:
    case Qt::Key_F3:
    case Qt::Key_F5:
        // Zoom, keyframe and filter trims act on the timeline, keyframes and
        // filter views; without them the key is taken and does nothing.
        return true;
    case Qt::Key_0:
        if (isPlainOrKeypad(event) && !timelineDockVisible() && mediaPageVisible() && mediaPlaylistHasRows())
            selectMediaRow(9);
        return true;
    case Qt::Key_Escape:
        onEscapeKey();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_F2:
        onPropertiesDockTriggered(true);
        emit renameRequested();
        return true;
    case Qt::Key_F11:
        on_actionEnter_Full_Screen_triggered();
        return true;
    default:
        return handleNavigationKey(event);
    }
}

bool MainWindow::handleNavigationKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        m_player->seek(0);
        return true;
    case Qt::Key_End:
        if (mlt().producer() && mlt().producer()->is_valid())
            m_player->seek(mlt().producer()->get_length());
        return true;
    case Qt::Key_Left:
        if (!(isHeld(event, Qt::ControlModifier) && timelineDockVisible()))
            stepLeftOneFrame();
        return true;
    case Qt::Key_Right:
        if (!(isHeld(event, Qt::ControlModifier) && timelineDockVisible()))
            stepRightOneFrame();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Media page rows and timeline tracks; neither is there to move through.
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        int seconds = 1;
        if (isHeld(event, Qt::ControlModifier))
            seconds *= 5;
        if (isHeld(event, Qt::ShiftModifier))
            seconds *= 2;
        seekBySeconds(event->key() == Qt::Key_PageUp ? -seconds : seconds);
        return true;
    }
    default:
        return false;
    }
}

bool MainWindow::handleLetterKey(QKeyEvent* event)
{
    const bool ctrl = isHeld(event, Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_D:
        return isExactly(event, Qt::ControlModifier) || isHeld(event, Qt::ControlModifier | Qt::ShiftModifier);
    case Qt::Key_F:
        if (event->modifiers() == Qt::NoModifier || isExactly(event, Qt::ControlModifier)) {
            invokeIfPresent(m_leftTopDock->filterPage(), "openFilterMenu()");
            return true;
        }
        if (isExactly(event, Qt::ShiftModifier))
            return true;
        if (isHeld(event, Qt::ControlModifier | Qt::ShiftModifier)) {
            on_actionEnter_Full_Screen_triggered();
            return true;
        }
        return false;
    case Qt::Key_I:
        if (!isExactly(event, Qt::ControlModifier) && !isHeld(event, Qt::ControlModifier | Qt::AltModifier))
            setInToCurrent(isHeld(event, Qt::ShiftModifier));
        return true;
    case Qt::Key_O:
        setOutToCurrent(isHeld(event, Qt::ShiftModifier));
        return true;
    case Qt::Key_J:
        if (m_kKeyHeld)
            m_player->seek(m_player->position() - 1);
        else
            m_player->rewind(false);
        return true;
    case Qt::Key_K:
        m_player->pause();
        m_kKeyHeld = true;
        return true;
    case Qt::Key_L:
        if (ctrl && timelineHasTracks())
            return true;
        if (m_kKeyHeld)
            m_player->seek(m_player->position() + 1);
        else
            m_player->fastForward(false);
        return true;
    case Qt::Key_P:
    case Qt::Key_R:
        return handleTimelineToggleKey(event);
    case Qt::Key_T:
        m_player->focusPositionSpinner();
        return true;
    case Qt::Key_E:
    case Qt::Key_G:
    case Qt::Key_N:
    case Qt::Key_Q:
    case Qt::Key_W:
    case Qt::Key_Y:
        return false;
    default:
        // The other letters edit the media page and the timeline.
        return true;
    }
}

// Ctrl+P and Ctrl+R switch the timeline's snapping, scrolling and ripple modes.
bool MainWindow::handleTimelineToggleKey(QKeyEvent* event)
{
    KadrionSettings& s = settings();
    if (!isHeld(event, Qt::ControlModifier))
        return true;
    if (event->key() == Qt::Key_P) {
        if (isExactly(event, Qt::ControlModifier)) {
            s.setTimelineSnap(!s.timelineSnap());
            return true;
        }
        if (isHeld(event, Qt::AltModifier))
            s.setTimelineScrollZoom(!s.timelineScrollZoom());
        if (isHeld(event, Qt::ShiftModifier))
            s.setTimelineCenterPlayhead(!s.timelineCenterPlayhead());
        return true;
    }
    if (isHeld(event, Qt::AltModifier)) {
        s.setTimelineRippleAllTracks(!s.timelineRippleAllTracks());
    } else if (isHeld(event, Qt::ShiftModifier)) {
        const bool ripple = !s.timelineRipple();
        s.setTimelineRippleAllTracks(ripple);
        s.setTimelineRipple(ripple);
    } else {
        s.setTimelineRipple(!s.timelineRipple());
    }
    return true;
}

void MainWindow::onEscapeKey()
{
    const bool hasSaved = mlt().savedProducer() && mlt().savedProducer()->is_valid();
    if (mlt().isPlaylist()) {
        if (timelineHasTracks())
            m_player->onTabBarClicked(Player::ProjectTabIndex);
        else if (hasSaved)
            m_player->onTabBarClicked(Player::SourceTabIndex);
    } else if (mlt().isMultitrack()) {
        if (hasSaved)
            m_player->onTabBarClicked(Player::SourceTabIndex);
    } else if (timelineHasTracks() || !isMediaPlaylistEmpty()) {
        m_player->onTabBarClicked(Player::ProjectTabIndex);
    }
}

bool MainWindow::mediaPageVisible() const
{
    QWidget* page = m_leftTopDock ? m_leftTopDock->mediaPage() : nullptr;
    return page && page->isVisible();
}

bool MainWindow::timelineDockVisible() const
{
    return false;
}

bool MainWindow::isMediaPlaylistEmpty() const
{
    Mlt::Playlist* playlist = mediaPlaylist();
    return !playlist || playlist->count() < 1;
}

bool MainWindow::mediaPlaylistHasRows() const
{
    return !isMediaPlaylistEmpty();
}

void MainWindow::selectMediaRow(int row)
{
    onPlaylistDockTriggered(true);
    invokeIfPresent(m_leftTopDock->mediaPage(), "setIndex(int)", row);
}

void MainWindow::stepLeftOneFrame()
{
    m_player->seek(m_player->position() - 1);
}

void MainWindow::stepRightOneFrame()
{
    m_player->seek(m_player->position() + 1);
}

void MainWindow::stepLeftOneSecond()
{
    seekBySeconds(-1);
}

void MainWindow::stepRightOneSecond()
{
    seekBySeconds(1);
}

// No bounds here: the player ignores a negative position and limits one past the end.
void MainWindow::seekBySeconds(int seconds)
{
    m_player->seek(m_player->position() + seconds * framesPerSecond());
}

void MainWindow::setInToCurrent(bool ripple)
{
    // A project on the timeline is trimmed there; the timeline dock takes the ripple flag.
    if (m_player->tabIndex() == Player::ProjectTabIndex && timelineHasTracks()) {
        Q_UNUSED(ripple)
        return;
    }
    if (!mlt().isSeekableClip())
        return;
    const int position = m_player->position();
    m_player->setIn(position);
    emit m_player->inChanged(position - mlt().producer()->get_in());
}

void MainWindow::setOutToCurrent(bool ripple)
{
    if (m_player->tabIndex() == Player::ProjectTabIndex && timelineHasTracks()) {
        Q_UNUSED(ripple)
        return;
    }
    if (!mlt().isSeekableClip())
        return;
    const int position = m_player->position();
    m_player->setOut(position);
    emit m_player->outChanged(position - mlt().producer()->get_out());
}

void MainWindow::onShuttle(float speed)
{
    if (speed == 0.0f)
        m_player->pause();
    else if (speed > 0.0f)
        m_player->play(double(speed) * 10.0);
    else
        m_player->play(double(speed) * 20.0);
}

void MainWindow::setupShuttleInput()
{
    auto listener = new LeapNetworkListener(this);
    connect(listener, &LeapNetworkListener::shuttle, this, &MainWindow::onShuttle);
    connect(listener, &LeapNetworkListener::jogRightFrame, this, &MainWindow::stepRightOneFrame);
    connect(listener, &LeapNetworkListener::jogRightSecond, this, &MainWindow::stepRightOneSecond);
    connect(listener, &LeapNetworkListener::jogLeftFrame, this, &MainWindow::stepLeftOneFrame);
    connect(listener, &LeapNetworkListener::jogLeftSecond, this, &MainWindow::stepLeftOneSecond);
    if (QWidget* video = mlt().videoWidget())
        connect(video, SIGNAL(gpuNotSupported()), this, SLOT(onGpuNotSupported()));
}

// Player settings

void MainWindow::readPlayerSettings()
{
    LOG_DEBUG() << "begin";
    KadrionSettings& s = settings();
    ui->actionRealtime->setChecked(s.playerRealtime());
    ui->actionProgressive->setChecked(s.playerProgressive());
    ui->actionScrubAudio->setChecked(s.playerScrubAudio());
    if (ui->actionJack)
        ui->actionJack->setChecked(s.playerJACK());
    if (ui->actionGPU) {
        if (QWidget* video = mlt().videoWidget())
            video->setProperty("gpu", ui->actionGPU->isChecked());
        ui->actionGPU->setChecked(s.playerGPU());
    }

    const QString external = s.playerExternal();
    bool isScreen = false;
    external.toInt(&isScreen);
    const bool isExternal = !external.isEmpty() && !isScreen;

    setAudioChannels(s.playerAudioChannels());
    QActionGroup* previewGroup = ui->actionPreviewNone->actionGroup();
    if (isExternal) {
        setPreviewScale(0);
        if (previewGroup)
            previewGroup->setEnabled(false);
    } else {
        setPreviewScale(s.playerPreviewScale());
        if (previewGroup)
            previewGroup->setEnabled(true);
    }

    const QString deinterlacer = s.playerDeinterlacer();
    if (deinterlacer == QLatin1String("onefield"))
        ui->actionOneField->setChecked(true);
    else if (deinterlacer == QLatin1String("linearblend"))
        ui->actionLinearBlend->setChecked(true);
    else if (deinterlacer == QLatin1String("yadif-nospatial"))
        ui->actionYadifTemporal->setChecked(true);
    else
        ui->actionYadifSpatial->setChecked(true);

    const QString interpolation = s.playerInterpolation();
    if (interpolation == QLatin1String("nearest"))
        ui->actionNearest->setChecked(true);
    else if (interpolation == QLatin1String("bilinear"))
        ui->actionBilinear->setChecked(true);
    else if (interpolation == QLatin1String("bicubic"))
        ui->actionBicubic->setChecked(true);
    else
        ui->actionHyper->setChecked(true);

    if (m_externalGroup) {
        for (QAction* action : m_externalGroup->actions()) {
            if (action->data().toString() != external)
                continue;
            action->setChecked(true);
            if (external.startsWith(QLatin1String("decklink")) && m_keyerMenu)
                m_keyerMenu->setEnabled(true);
            break;
        }
    }
    if (m_keyerGroup) {
        for (QAction* action : m_keyerGroup->actions()) {
            if (action->data().toInt() == s.playerKeyerMode()) {
                action->setChecked(true);
                break;
            }
        }
    }

    QString profile = s.playerProfile();
    if (isExternal && profile.isEmpty())
        profile = QStringLiteral("atsc_720p_50");
    if (m_profileGroup) {
        for (QAction* action : m_profileGroup->actions()) {
            if (isExternal && action->data().toString().isEmpty())
                action->setEnabled(false);
            if (action->data().toString() == profile) {
                action->setChecked(true);
                break;
            }
        }
    }

    if (s.playerGamma() == QLatin1String("bt709"))
        ui->actionGammaRec709->setChecked(true);
    else
        ui->actionGammaSRGB->setChecked(true);
    LOG_DEBUG() << "end";
}

// After an option that the consumer reads when it is configured: rebuild the producer
// on the configured consumer, or only draw the frame again.
void MainWindow::refreshAfterPlayerOption(bool reload)
{
    if (!mlt().consumer())
        return;
    if (reload)
        mlt().reloadFromXML(QString());
    else
        mlt().refreshConsumer(false);
}

void MainWindow::on_actionRealtime_triggered(bool checked)
{
    settings().setPlayerRealtime(checked);
    if (settings().playerGPU())
        mlt().pause();
    refreshAfterPlayerOption(true);
}

void MainWindow::on_actionProgressive_triggered(bool checked)
{
    if (QWidget* video = mlt().videoWidget())
        video->setProperty("progressive", checked);
    if (settings().playerGPU())
        mlt().pause();
    if (mlt().consumer()) {
        mlt().profile().set_progressive(checked);
        mlt().updatePreviewProfile();
        // The preview profile starts again at full size; keep the chosen preview scale.
        mlt().setPreviewScale(settings().playerPreviewScale());
        mlt().reloadFromXML(QString());
    }
    settings().setPlayerProgressive(checked);
}

void MainWindow::changeDeinterlacer(bool checked, const char* method)
{
    if (checked) {
        if (QWidget* video = mlt().videoWidget())
            video->setProperty("deinterlace_method", method);
        if (mlt().consumer()) {
            mlt().consumer()->set("deinterlace_method", method);
            mlt().refreshConsumer(false);
        }
    }
    settings().setPlayerDeinterlacer(QString::fromLatin1(method));
}

void MainWindow::changeInterpolation(bool checked, const char* method)
{
    if (checked) {
        if (QWidget* video = mlt().videoWidget())
            video->setProperty("rescale", method);
        if (mlt().consumer()) {
            mlt().consumer()->set("rescale", method);
            mlt().refreshConsumer(false);
        }
    }
    settings().setPlayerInterpolation(QString::fromLatin1(method));
}

void MainWindow::on_actionOneField_triggered(bool checked)
{
    changeDeinterlacer(checked, "onefield");
}

void MainWindow::on_actionLinearBlend_triggered(bool checked)
{
    changeDeinterlacer(checked, "linearblend");
}

void MainWindow::on_actionYadifTemporal_triggered(bool checked)
{
    changeDeinterlacer(checked, "yadif-nospatial");
}

void MainWindow::on_actionYadifSpatial_triggered(bool checked)
{
    changeDeinterlacer(checked, "yadif");
}

void MainWindow::on_actionNearest_triggered(bool checked)
{
    changeInterpolation(checked, "nearest");
}

void MainWindow::on_actionBilinear_triggered(bool checked)
{
    changeInterpolation(checked, "bilinear");
}

void MainWindow::on_actionBicubic_triggered(bool checked)
{
    changeInterpolation(checked, "bicubic");
}

void MainWindow::on_actionHyper_triggered(bool checked)
{
    changeInterpolation(checked, "hyper");
}

void MainWindow::on_actionJack_triggered(bool checked)
{
    settings().setPlayerJACK(checked);
    if (mlt().enableJack(checked))
        return;
    if (ui->actionJack)
        ui->actionJack->setChecked(false);
    settings().setPlayerJACK(false);
    QMessageBox::warning(this, QCoreApplication::applicationName(),
                         tr("Failed to connect to JACK.\nPlease verify that JACK is installed and running."));
}

void MainWindow::on_actionGammaSRGB_triggered(bool checked)
{
    Q_UNUSED(checked)
    settings().setPlayerGamma(QStringLiteral("iec61966_2_1"));
    mlt().reloadFromXML(QString());
    mlt().refreshConsumer(false);
}

void MainWindow::on_actionGammaRec709_triggered(bool checked)
{
    Q_UNUSED(checked)
    settings().setPlayerGamma(QStringLiteral("bt709"));
    mlt().reloadFromXML(QString());
    mlt().refreshConsumer(false);
}

void MainWindow::on_actionScrubAudio_triggered(bool checked)
{
    settings().setPlayerScrubAudio(checked);
}

void MainWindow::choosePreviewScale(bool checked, int scale)
{
    if (!checked)
        return;
    settings().setPlayerPreviewScale(scale);
    setPreviewScale(scale);
    m_player->showIdleStatus();
}

void MainWindow::on_actionPreviewNone_triggered(bool checked)
{
    choosePreviewScale(checked, 0);
}

void MainWindow::on_actionPreview360_triggered(bool checked)
{
    choosePreviewScale(checked, 360);
}

void MainWindow::on_actionPreview540_triggered(bool checked)
{
    choosePreviewScale(checked, 540);
}

void MainWindow::on_actionPreview720_triggered(bool checked)
{
    choosePreviewScale(checked, 720);
}

void MainWindow::on_actionShowTitleBars_triggered(bool checked)
{
    settings().setShowTitleBars(checked);
}

void MainWindow::on_actionProxyStorageShow_triggered()
{
    Util::showInFolder(ProxyManager::proxyDir().path());
}

void MainWindow::on_actionProxyUseProjectFolder_triggered(bool checked)
{
    settings().setProxyUseProjectFolder(checked);
}

// Hardware proxy encoding needs a detected hardware encoder; the export dock
// detects them, and until it has found one the option stays off.
void MainWindow::on_actionProxyUseHardware_triggered(bool checked)
{
    if (checked && settings().encodeHardware().isEmpty())
        ui->actionProxyUseHardware->setChecked(false);
    settings().setProxyUseHardware(ui->actionProxyUseHardware->isChecked());
}

void MainWindow::on_actionProxyConfigureHardware_triggered()
{
    if (settings().encodeHardware().isEmpty()) {
        ui->actionProxyUseHardware->setChecked(false);
        settings().setProxyUseHardware(false);
    }
}

void MainWindow::on_actionClearRecentOnExit_toggled(bool checked)
{
    settings().setClearRecent(checked);
    if (checked)
        settings().setRecent(QStringList());
}

// Open Other

QStringList MainWindow::openOtherEntryNames(Mlt::Properties& producers, Mlt::Properties& filters, bool gpu)
{
    QStringList names;
    for (const OpenOtherEntry& entry : kOpenOtherEntries) {
        if (!producers.property_exists(entry.producer))
            continue;
        // Text draws with Qt on a colour clip; GPU processing has no such path.
        if (!qstrcmp(entry.name, "text")
            && (!producers.property_exists("color") || gpu || !filters.property_exists("dynamictext")))
            continue;
        names << QString::fromLatin1(entry.name);
    }
    return names;
}

void MainWindow::buildOpenOtherMenu()
{
    std::unique_ptr<Mlt::Properties> producers(mlt().repository()->producers());
    std::unique_ptr<Mlt::Properties> filters(mlt().repository()->filters());
    m_openOtherMenu = new QMenu(this);
    m_openOtherMenu->setObjectName(QStringLiteral("openOtherMenu"));
    ui->actionOpenOther2->setMenu(m_openOtherMenu);
    if (!producers || !filters)
        return;
    const QStringList names = openOtherEntryNames(*producers, *filters, settings().playerGPU());
    for (const OpenOtherEntry& entry : kOpenOtherEntries) {
        if (!names.contains(QLatin1String(entry.name)))
            continue;
        QAction* action =
            m_openOtherMenu->addAction(tr(entry.text), this, qOverload<>(&MainWindow::onOpenOtherTriggered));
        action->setObjectName(QString::fromLatin1(entry.name));
    }
}

void MainWindow::onOpenOtherTriggered()
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (QWidget* panel = makeSourcePanel(name, this))
        onOpenOtherTriggered(panel);
}

void MainWindow::onOpenOtherTriggered(QWidget* panel)
{
    QDialog dialog(this);
    // Declared after the dialog, so the panel goes first on every way out.
    std::unique_ptr<QWidget> ownedPanel(panel);
    dialog.setObjectName(QStringLiteral("openOtherPanelDialog"));
    dialog.resize(426, 288);
    auto layout = new QVBoxLayout(&dialog);
    layout->addWidget(panel);
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Noise has nothing to set up.
    const bool askFirst = panel->objectName() != QLatin1String("NoiseWidget");
    if (askFirst && dialog.exec() != QDialog::Accepted)
        return;
    auto source = dynamic_cast<AbstractProducerWidget*>(panel);
    if (!source)
        return;
    openProducer(source->newProducer(mlt().profile()));
    if (panel->objectName() == QLatin1String("TextProducerWidget"))
        onFiltersDockTriggered(true);
    else
        onPropertiesDockTriggered(true);
}

// Dock toggles; false never hides a dock.

void MainWindow::onPropertiesDockTriggered(bool checked)
{
    if (!checked)
        return;
    m_propertiesDock->show();
    m_propertiesDock->raise();
}

void MainWindow::onPlaylistDockTriggered(bool checked)
{
    if (!checked || !m_leftTopDock)
        return;
    m_leftTopDock->show();
    m_leftTopDock->raise();
    if (QWidget* page = m_leftTopDock->mediaPage())
        page->show();
}

void MainWindow::onFiltersDockTriggered(bool checked)
{
    if (!checked || !m_leftTopDock)
        return;
    m_leftTopDock->show();
    m_leftTopDock->raise();
    if (QWidget* page = m_leftTopDock->filterPage())
        page->show();
}

// Small actions

void MainWindow::on_actionUndo_triggered()
{
    m_undoStack->undo();
    QCoreApplication::processEvents();
}

void MainWindow::on_actionRedo_triggered()
{
    m_undoStack->redo();
    QCoreApplication::processEvents();
}

void MainWindow::on_actionEnter_Full_Screen_triggered()
{
    if (isMaximized()) {
        showNormal();
        ui->actionEnter_Full_Screen->setText(tr("Enter Full Screen"));
    } else {
        showMaximized();
        ui->actionEnter_Full_Screen->setText(tr("Exit Full Screen"));
    }
}

// Theme

static QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2d, 0x33);
    const QColor base(0x1f, 0x21, 0x26);
    const QColor text(0xe6, 0xe6, 0xe8);
    const QColor disabled(0x7a, 0x7c, 0x82);
    const QColor highlight(0x52, 0x4f, 0xf5);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window.lighter(110));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window.lighter(115));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, highlight.lighter(140));
    palette.setColor(QPalette::PlaceholderText, disabled);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

void MainWindow::changeTheme(const QString& theme)
{
    LOG_DEBUG() << "begin";
    if (theme == QLatin1String("dark")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(darkPalette());
    } else if (theme == QLatin1String("light")) {
        QStyle* style = QApplication::setStyle(QStringLiteral("Fusion"));
        if (style)
            QApplication::setPalette(style->standardPalette());
        QIcon::setThemeName(QStringLiteral("light"));
    } else {
        QApplication::setStyle(qApp->property("system-style").toString());
        QIcon::setThemeName(QStringLiteral("oxygen"));
    }
    LOG_DEBUG() << "end";
}

void MainWindow::showMaximizedStart(bool maximized)
{
    if (!maximized)
        return;
    showMaximized();
    ui->actionEnter_Full_Screen->setVisible(false);
}

void MainWindow::onGpuNotSupported()
{
    settings().setPlayerGPU(false);
    if (ui->actionGPU) {
        ui->actionGPU->setChecked(false);
        ui->actionGPU->setEnabled(false);
    }
    LOG_WARNING() << "";
    QMessageBox::critical(this, QCoreApplication::applicationName(), tr("GPU effects are not supported"));
}

// A desktop capture should not film this window.
void MainWindow::onCaptureStateChanged(bool started)
{
    if (started && mlt().resource().startsWith(QLatin1String("x11grab:")) && mlt().producer()
        && mlt().producer()->get_int("_kadrion:bgcapture") == 0)
        showMinimized();
}

void MainWindow::onClipCopied()
{
    m_player->enableTab(Player::SourceTabIndex, true);
}

void MainWindow::on_actionAppDataShow_triggered()
{
    Util::showInFolder(settings().appDataLocation());
}

void MainWindow::on_actionSync_triggered()
{
    auto dialog = new SystemSyncDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// These form actions have nothing to do in this window.
void MainWindow::on_actionShowToolbar_triggered(bool) {}
void MainWindow::onToolbarVisibilityChanged(bool) {}
void MainWindow::on_actionOpenOther2_triggered() {}
void MainWindow::on_actionShowTextUnderIcons_toggled(bool) {}
void MainWindow::on_actionShowSmallIcons_toggled(bool) {}

// Diagnostics

void MainWindow::setupDiagnostics()
{
    if (!qEnvironmentVariableIsEmpty("OBSERVE_FOCUS")) {
        connect(qApp, &QApplication::focusChanged, this, &MainWindow::onFocusChanged);
        connect(qApp, &QGuiApplication::focusObjectChanged, this, &MainWindow::onFocusObjectChanged);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::onFocusWindowChanged);
    }
    if (!qEnvironmentVariableIsEmpty("EVENT_DEBUG"))
        QInternal::registerCallback(QInternal::EventNotifyCallback, eventDebugCallback);
}

void MainWindow::logFocus() const
{
    LOG_DEBUG() << "Current focusWidget:" << QApplication::focusWidget();
    LOG_DEBUG() << "Current focusObject:" << QApplication::focusObject();
    LOG_DEBUG() << "Current focusWindow:" << QApplication::focusWindow();
}

void MainWindow::onFocusChanged(QWidget*, QWidget*) const
{
    LOG_DEBUG() << "Focuswidget changed";
    logFocus();
}

void MainWindow::onFocusObjectChanged(QObject*) const
{
    LOG_DEBUG() << "Focusobject changed";
    logFocus();
}

void MainWindow::onFocusWindowChanged(QWindow*) const
{
    LOG_DEBUG() << "Focuswindow changed";
    logFocus();
}

bool MainWindow::eventDebugCallback(void** data)
{
    auto receiver = static_cast<QObject*>(data[0]);
    auto event = static_cast<QEvent*>(data[1]);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        LOG_DEBUG() << event << "->" << receiver;
        break;
    default:
        break;
    }
    return false;
}

// Keys, settings menu, video modes, layouts

namespace {

struct VideoMode
{
    const char* profile;
    const char* label;
    bool translated;
};

const VideoMode kBroadcastModes[] = {
    {"atsc_720p_50", "HD 720p 50 fps", false},
    {"atsc_720p_5994", "HD 720p 59.94 fps", false},
    {"atsc_720p_60", "HD 720p 60 fps", false},
    {"atsc_1080i_50", "HD 1080i 25 fps", false},
    {"atsc_1080i_5994", "HD 1080i 29.97 fps", false},
    {"atsc_1080p_2398", "HD 1080p 23.98 fps", false},
    {"atsc_1080p_24", "HD 1080p 24 fps", false},
    {"atsc_1080p_25", "HD 1080p 25 fps", false},
    {"atsc_1080p_2997", "HD 1080p 29.97 fps", false},
    {"atsc_1080p_30", "HD 1080p 30 fps", false},
    {"atsc_1080p_50", "HD 1080p 50 fps", false},
    {"atsc_1080p_5994", "HD 1080p 59.94 fps", false},
    {"atsc_1080p_60", "HD 1080p 60 fps", false},
    {"dv_ntsc", "SD NTSC", false},
    {"dv_pal", "SD PAL", false},
    {"uhd_2160p_2398", "UHD 2160p 23.98 fps", false},
    {"uhd_2160p_24", "UHD 2160p 24 fps", false},
    {"uhd_2160p_25", "UHD 2160p 25 fps", false},
    {"uhd_2160p_2997", "UHD 2160p 29.97 fps", false},
    {"uhd_2160p_30", "UHD 2160p 30 fps", false},
    {"uhd_2160p_50", "UHD 2160p 50 fps", false},
    {"uhd_2160p_5994", "UHD 2160p 59.94 fps", false},
    {"uhd_2160p_60", "UHD 2160p 60 fps", false},
};

const VideoMode kNonBroadcastModes[] = {
    {"square_ntsc", "640x480 4:3 NTSC", false},
    {"square_pal", "768x576 4:3 PAL", false},
    {"square_ntsc_wide", "854x480 16:9 NTSC", false},
    {"square_pal_wide", "1024x576 16:9 PAL", false},
    {"dv_ntsc_wide", QT_TRANSLATE_NOOP("MainWindow", "DVD Widescreen NTSC"), true},
    {"dv_pal_wide", QT_TRANSLATE_NOOP("MainWindow", "DVD Widescreen PAL"), true},
    {"atsc_720p_2398", "HD 720p 23.98 fps", false},
    {"atsc_720p_24", "HD 720p 24 fps", false},
    {"atsc_720p_25", "HD 720p 25 fps", false},
    {"atsc_720p_2997", "HD 720p 29.97 fps", false},
    {"atsc_720p_30", "HD 720p 30 fps", false},
    {"atsc_1080i_60", "HD 1080i 60 fps", false},
    {"hdv_1080_50i", "HDV 1080i 25 fps", false},
    {"hdv_1080_60i", "HDV 1080i 29.97 fps", false},
    {"hdv_1080_25p", "HDV 1080p 25 fps", false},
    {"hdv_1080_30p", "HDV 1080p 29.97 fps", false},
    {"square_1080p_30", QT_TRANSLATE_NOOP("MainWindow", "Square 1080p 30 fps"), true},
    {"square_1080p_60", QT_TRANSLATE_NOOP("MainWindow", "Square 1080p 60 fps"), true},
    {"vertical_hd_30", QT_TRANSLATE_NOOP("MainWindow", "Vertical HD 30 fps"), true},
    {"vertical_hd_60", QT_TRANSLATE_NOOP("MainWindow", "Vertical HD 60 fps"), true},
};

struct InterfaceLanguage
{
    QLocale::Language language;
    const char* suffix;
    const char* code;
};

const InterfaceLanguage kLanguages[] = {
    {QLocale::Catalan, "", "ca"},
    {QLocale::Chinese, " (China)", "zh_CN"},
    {QLocale::Chinese, " (Taiwan)", "zh_TW"},
    {QLocale::Czech, "", "cs"},
    {QLocale::Danish, "", "da"},
    {QLocale::Dutch, "", "nl"},
    {QLocale::English, " (Great Britain)", "en_GB"},
    {QLocale::English, " (United States)", "en_US"},
    {QLocale::Estonian, "", "et"},
    {QLocale::Finnish, "", "fi"},
    {QLocale::French, "", "fr"},
    {QLocale::Gaelic, "", "gd"},
    {QLocale::Galician, "", "gl"},
    {QLocale::German, "", "de"},
    {QLocale::Greek, "", "el"},
    {QLocale::Hungarian, "", "hu"},
    {QLocale::Italian, "", "it"},
    {QLocale::Japanese, "", "ja"},
    {QLocale::Korean, "", "ko"},
    {QLocale::Nepali, "", "ne"},
    {QLocale::NorwegianBokmal, "", "nb"},
    {QLocale::NorwegianNynorsk, "", "nn"},
    {QLocale::Occitan, "", "oc"},
    {QLocale::Polish, "", "pl"},
    {QLocale::Portuguese, " (Brazil)", "pt_BR"},
    {QLocale::Portuguese, " (Portugal)", "pt_PT"},
    {QLocale::Romanian, "", "ro"},
    {QLocale::Russian, "", "ru"},
    {QLocale::Slovak, "", "sk"},
    {QLocale::Slovenian, "", "sl"},
    {QLocale::Spanish, "", "es"},
    {QLocale::Swedish, "", "sv"},
    {QLocale::Thai, "", "th"},
    {QLocale::Turkish, "", "tr"},
    {QLocale::Ukrainian, "", "uk"},
};

const int kAutomaticDrawing = 0;
const char kDeckLinkPrefix[] = "decklink";
const char kExternalDefaultProfile[] = "atsc_720p_50";

enum LayoutMode { NoPreset = 0, Logging = 1, Editing = 2, Effects = 3, Color = 4, Audio = 5, PlayerOnly = 6 };

QString reservedLayoutName(int mode)
{
    return QStringLiteral("__%1").arg(mode);
}

const QDir::Filters kProfileFileFilter = QDir::Files | QDir::Readable | QDir::NoDotAndDotDot;

// Connects to a slot another part of the window provides, quietly skipping it
// while that slot does not exist.
void connectToSlot(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    const QByteArray normalized = QMetaObject::normalizedSignature(slot + 1);
    if (receiver->metaObject()->indexOfSlot(normalized.constData()) < 0) {
        LOG_DEBUG() << "no slot" << normalized;
        return;
    }
    QObject::connect(sender, signal, receiver, slot);
}

bool sameMode(Mlt::Profile& a, Mlt::Profile& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.sample_aspect_num() == b.sample_aspect_num()
           && a.sample_aspect_den() == b.sample_aspect_den() && a.frame_rate_num() == b.frame_rate_num()
           && a.frame_rate_den() == b.frame_rate_den() && a.colorspace() == b.colorspace()
           && a.progressive() == b.progressive();
}

void uncheckAll(QActionGroup* group)
{
    // An exclusive group lets go of its current action when that action is
    // unchecked; with exclusion switched off it would keep pointing at it.
    if (QAction* checked = group ? group->checkedAction() : nullptr)
        checked->setChecked(false);
}

} // namespace

void MainWindow::setupSettingsMenu()
{
    LOG_DEBUG() << "begin";
    auto channels = new QActionGroup(this);
    channels->addAction(ui->actionChannels1);
    channels->addAction(ui->actionChannels2);
    channels->addAction(ui->actionChannels6);

    auto deinterlacer = new QActionGroup(this);
    deinterlacer->addAction(ui->actionOneField);
    deinterlacer->addAction(ui->actionLinearBlend);
    ui->actionYadifTemporal->setVisible(false);
    ui->actionYadifSpatial->setVisible(false);

    m_previewScaleGroup = new QActionGroup(this);
    m_previewScaleGroup->addAction(ui->actionPreviewNone);
    m_previewScaleGroup->addAction(ui->actionPreview360);
    m_previewScaleGroup->addAction(ui->actionPreview540);
    m_previewScaleGroup->addAction(ui->actionPreview720);

    auto interpolation = new QActionGroup(this);
    interpolation->addAction(ui->actionNearest);
    interpolation->addAction(ui->actionBilinear);
    interpolation->addAction(ui->actionBicubic);
    interpolation->addAction(ui->actionHyper);

    if (settings().playerGPU()) {
        auto gamma = new QActionGroup(this);
        gamma->addAction(ui->actionGammaRec709);
        gamma->addAction(ui->actionGammaSRGB);
    } else {
        delete ui->menuGamma;
        ui->menuGamma = nullptr;
    }

    m_profileGroup = new QActionGroup(this);
    ui->actionProfileAutomatic->setData(QString());
    m_profileGroup->addAction(ui->actionProfileAutomatic);
    buildVideoModeMenu(this, ui->menuProfile, m_customProfileMenu, m_profileGroup, ui->actionAddCustomProfile,
                       ui->actionProfileRemove);

    setupExternalMonitors();
    connect(m_profileGroup, &QActionGroup::triggered, this, &MainWindow::onProfileTriggered);
    setupLanguages();
    setupThemeAndDrawingMethod();
    setupCustomLayouts();

    if (qApp->property("clearRecent").toBool()) {
        ui->actionClearRecentOnExit->setVisible(false);
        settings().setRecent(QStringList());
        settings().setClearRecent(true);
    } else {
        // Only the check mark: the toggled slot would empty the recent list.
        const QSignalBlocker blocker(ui->actionClearRecentOnExit);
        ui->actionClearRecentOnExit->setChecked(settings().clearRecent());
    }
    ui->actionUseProxy->setChecked(settings().proxyEnabled());
    ui->actionProxyUseProjectFolder->setChecked(settings().proxyUseProjectFolder());
    ui->actionProxyUseHardware->setChecked(settings().proxyUseHardware());

    hideUnofferedSettings();
    LOG_DEBUG() << "end";
}

void MainWindow::setupExternalMonitors()
{
    m_externalGroup = new QActionGroup(this);
    ui->actionExternalNone->setData(QString());
    m_externalGroup->addAction(ui->actionExternalNone);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() > 1) {
        for (int i = 0; i < screens.size(); ++i) {
            QScreen* screen = screens.at(i);
            const qreal ratio = screen->devicePixelRatio();
            auto action = new QAction(tr("Screen %1 (%2 x %3 @ %4 Hz)")
                                          .arg(i)
                                          .arg(screen->size().width() * ratio, 0, 'g', 6)
                                          .arg(screen->size().height() * ratio, 0, 'g', 6)
                                          .arg(screen->refreshRate(), 0, 'g', 6),
                                      this);
            action->setCheckable(true);
            action->setData(uint(i));
            m_externalGroup->addAction(action);
        }
    }

    Mlt::Profile profile;
    Mlt::Consumer decklink(profile, "decklink:");
    if (decklink.is_valid()) {
        decklink.set("list_devices", 1);
        const int count = decklink.get_int("devices");
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(decklink.get(QStringLiteral("device.%1").arg(i).toLatin1().constData()));
            if (name.isEmpty())
                continue;
            auto action = new QAction(name, this);
            action->setCheckable(true);
            action->setData(QStringLiteral("decklink:%1").arg(i));
            m_externalGroup->addAction(action);
            if (!m_keyerGroup) {
                m_keyerGroup = new QActionGroup(this);
                const QStringList keyers = {tr("Off"), tr("Internal"), tr("External")};
                for (int mode = 0; mode < keyers.size(); ++mode) {
                    auto keyer = new QAction(keyers.at(mode), m_keyerGroup);
                    keyer->setCheckable(true);
                    keyer->setData(mode);
                }
            }
        }
    }

    if (m_externalGroup->actions().size() > 1) {
        ui->menuExternal->addActions(m_externalGroup->actions());
        if (m_keyerGroup) {
            m_keyerMenu = ui->menuExternal->addMenu(tr("DeckLink Keyer"));
            m_keyerMenu->addActions(m_keyerGroup->actions());
            m_keyerMenu->setEnabled(false);
            connect(m_keyerGroup, &QActionGroup::triggered, this, &MainWindow::onKeyerTriggered);
        }
    } else {
        delete ui->menuExternal;
        ui->menuExternal = nullptr;
    }
    connect(m_externalGroup, &QActionGroup::triggered, this, &MainWindow::onExternalTriggered);
}

void MainWindow::setupLanguages()
{
    m_languagesGroup = new QActionGroup(this);
    for (const InterfaceLanguage& language : kLanguages) {
        auto action = new QAction(QLocale::languageToString(language.language) + QLatin1String(language.suffix),
                                  m_languagesGroup);
        action->setCheckable(true);
        action->setData(QString::fromLatin1(language.code));
    }
    ui->menuLanguage->addActions(m_languagesGroup->actions());
    // "en" checks English (Great Britain): the stored code is a prefix. An
    // empty code is no language at all, not a prefix of every one.
    const QString stored = settings().language();
    if (!stored.isEmpty()) {
        for (QAction* action : m_languagesGroup->actions()) {
            if (action->data().toString().startsWith(stored)) {
                action->setChecked(true);
                break;
            }
        }
    }
    connectToSlot(m_languagesGroup, SIGNAL(triggered(QAction*)), this, SLOT(onLanguageTriggered(QAction*)));
}

void MainWindow::setupThemeAndDrawingMethod()
{
    auto themes = new QActionGroup(this);
    themes->addAction(ui->actionSystemTheme);
    themes->addAction(ui->actionFusionDark);
    themes->addAction(ui->actionFusionLight);
    const QString theme = settings().theme();
    if (theme == QLatin1String("dark"))
        ui->actionFusionDark->setChecked(true);
    else if (theme == QLatin1String("light"))
        ui->actionFusionLight->setChecked(true);
    else
        ui->actionSystemTheme->setChecked(true);

    delete ui->actionJack;
    ui->actionJack = nullptr;

    if (settings().playerGPU()) {
        delete ui->menuDrawingMethod;
        ui->menuDrawingMethod = nullptr;
        return;
    }
    auto methods = new QActionGroup(this);
    ui->actionDrawingAutomatic->setData(kAutomaticDrawing);
    ui->actionDrawingOpenGL->setData(int(Qt::AA_UseDesktopOpenGL));
    methods->addAction(ui->actionDrawingAutomatic);
    methods->addAction(ui->actionDrawingOpenGL);
#ifdef Q_OS_WIN
    ui->actionDrawingDirectX->setData(int(Qt::AA_UseOpenGLES));
    ui->actionDrawingSoftware->setData(int(Qt::AA_UseSoftwareOpenGL));
    methods->addAction(ui->actionDrawingDirectX);
    methods->addAction(ui->actionDrawingSoftware);
#else
    // ANGLE and the bundled software OpenGL exist only on Windows; elsewhere
    // the platform's one OpenGL is used whatever is stored.
    delete ui->actionDrawingDirectX;
    ui->actionDrawingDirectX = nullptr;
    delete ui->actionDrawingSoftware;
    ui->actionDrawingSoftware = nullptr;
#endif
    connectToSlot(methods, SIGNAL(triggered(QAction*)), this, SLOT(onDrawingMethodTriggered(QAction*)));
    const int method = settings().drawMethod();
    QAction* checked = ui->actionDrawingAutomatic;
    for (QAction* action : methods->actions()) {
        if (action->data().toInt() == method)
            checked = action;
    }
    checked->setChecked(true);
}

void MainWindow::setupCustomLayouts()
{
    m_customLayoutGroup = new QActionGroup(this);
    connect(m_customLayoutGroup, &QActionGroup::triggered, this, &MainWindow::onLayoutTriggered);
    const QStringList layouts = settings().layouts();
    if (layouts.isEmpty())
        return;
    ui->menuLayout->addAction(ui->actionLayoutRemove);
    ui->menuLayout->addSeparator();
    for (const QString& name : layouts)
        ui->menuLayout->addAction(addLayoutAction(m_customLayoutGroup, name));
}

void MainWindow::hideUnofferedSettings()
{
    for (QAction* action : {ui->actionRealtime, ui->actionProgressive, ui->actionSync, ui->actionScrubAudio})
        action->setVisible(false);
    for (QMenu* menu : {ui->menuPreviewScaling, ui->menuDeinterlacer, ui->menuDrawingMethod, ui->menuInterpolation,
                        ui->menuGamma, ui->menuData_Directory, ui->menuAudioChannels, ui->menuProfile, ui->menuProxy,
                        ui->menuTheme}) {
        if (menu)
            menu->menuAction()->setVisible(false);
    }
}

void MainWindow::onExternalTriggered(QAction* action)
{
    LOG_DEBUG() << action->data();
    const QString data = action->data().toString();
    settings().setPlayerExternal(data);
    mlt().stop();
    QWidget* video = mlt().videoWidget();

    bool isScreen = false;
    const int screen = data.toInt(&isScreen);
    const bool external = !data.isEmpty() && !isScreen;
    if (!external) {
        m_player->moveVideoToScreen(isScreen ? screen : -2);
        if (video)
            video->setProperty("mlt_service", QVariant());
        mlt().resetConsumer();
    } else {
        m_player->moveVideoToScreen(-2);
        if (video)
            video->setProperty("mlt_service", data);
        if (settings().playerProfile().isEmpty()) {
            settings().setPlayerProfile(QString::fromLatin1(kExternalDefaultProfile));
            setProfile(QString::fromLatin1(kExternalDefaultProfile));
            mlt().reloadFromXML(QString());
            for (QAction* mode : m_profileGroup->actions()) {
                if (mode->data().toString() == QLatin1String(kExternalDefaultProfile)) {
                    mode->setChecked(true);
                    break;
                }
            }
        } else {
            mlt().resetConsumer();
        }
    }

    m_profileGroup->actions().first()->setEnabled(!external);
    ui->actionProgressive->setEnabled(!external);
    const bool progressive = external ? bool(mlt().profile().progressive()) : ui->actionProgressive->isChecked();
    if (video)
        video->setProperty("progressive", progressive);
    if (mlt().consumer()) {
        mlt().consumer()->set("progressive", progressive);
        mlt().reloadFromXML(QString());
    }
    if (m_keyerMenu)
        m_keyerMenu->setEnabled(data.startsWith(QLatin1String(kDeckLinkPrefix)));
    if (external) {
        setPreviewScale(0);
        m_previewScaleGroup->setEnabled(false);
    } else {
        setPreviewScale(settings().playerPreviewScale());
        m_previewScaleGroup->setEnabled(true);
    }
}

void MainWindow::on_menuExternal_aboutToShow()
{
    const int ownScreen = QApplication::desktop()->screenNumber(this);
    for (QAction* action : m_externalGroup->actions()) {
        bool isScreen = false;
        const int screen = action->data().toInt(&isScreen);
        if (!isScreen)
            continue;
        if (screen == ownScreen) {
            if (action->isChecked()) {
                m_externalGroup->actions().first()->setChecked(true);
                settings().setPlayerExternal(QString());
            }
            action->setEnabled(false);
        } else {
            action->setEnabled(true);
        }
    }
}

void MainWindow::onKeyerTriggered(QAction* action)
{
    LOG_DEBUG() << action->data();
    if (QWidget* video = mlt().videoWidget())
        video->setProperty("keyer", action->data());
    mlt().resetConsumer();
    settings().setPlayerKeyerMode(action->data().toInt());
}

// Video modes

QString MainWindow::customProfilesFolder()
{
    return QDir(settings().appDataLocation()).filePath(QStringLiteral("profiles"));
}

QAction* MainWindow::addProfileAction(QObject* parent, QActionGroup* group, const QString& label,
                                      const QString& data)
{
    auto action = new QAction(label, parent);
    action->setCheckable(true);
    action->setData(data);
    group->addAction(action);
    return action;
}

void MainWindow::buildVideoModeMenu(QObject* parent, QMenu* topMenu, QMenu*& customMenu, QActionGroup* group,
                                    QAction* addAction, QAction* removeAction)
{
    auto label = [](const VideoMode& mode) {
        return mode.translated ? tr(mode.label) : QString::fromLatin1(mode.label);
    };
    for (const VideoMode& mode : kBroadcastModes)
        topMenu->addAction(addProfileAction(parent, group, label(mode), QString::fromLatin1(mode.profile)));
    QMenu* nonBroadcast = topMenu->addMenu(tr("Non-Broadcast"));
    for (const VideoMode& mode : kNonBroadcastModes)
        nonBroadcast->addAction(addProfileAction(parent, group, label(mode), QString::fromLatin1(mode.profile)));

    customMenu = topMenu->addMenu(tr("Custom"));
    customMenu->addAction(addAction);
    QDir dir(customProfilesFolder());
    if (!dir.exists())
        return;
    const QStringList files = dir.entryList(kProfileFileFilter, QDir::Unsorted);
    if (!files.isEmpty()) {
        customMenu->addAction(removeAction);
        customMenu->addSeparator();
    }
    for (const QString& name : files)
        customMenu->addAction(addProfileAction(parent, group, name, dir.filePath(name)));
}

void MainWindow::addCustomProfileAction(QObject* parent, const QString& name, QMenu* customMenu,
                                        QAction* removeAction, QActionGroup* group)
{
    QDir dir(customProfilesFolder());
    if (!dir.exists())
        return;
    const QString path = dir.filePath(name);
    if (!customMenu->actions().contains(removeAction)) {
        customMenu->addAction(removeAction);
        customMenu->addSeparator();
    }
    // Saving a mode under an existing name replaced its file: keep one entry.
    QAction* action = nullptr;
    for (QAction* existing : customMenu->actions()) {
        if (group->actions().contains(existing) && existing->data().toString() == path)
            action = existing;
    }
    if (!action) {
        action = addProfileAction(parent, group, name, path);
        customMenu->addAction(action);
    }
    action->setChecked(true);
    settings().setPlayerProfile(path);
    settings().sync();
}

void MainWindow::addCustomProfile(const QString& name, QMenu* customMenu, QAction* removeAction,
                                  QActionGroup* group)
{
    addCustomProfileAction(this, name, customMenu, removeAction, group);
}

void MainWindow::removeCustomProfiles(const QStringList& names, const QString& folder, QMenu* customMenu,
                                      QAction* removeAction)
{
    QDir dir(folder);
    for (const QString& name : names) {
        // Only plain entries of the folder: a name never reaches outside it.
        if (name.isEmpty() || QFileInfo(name).fileName() != name || name == QLatin1String(".")
            || name == QLatin1String("..")) {
            LOG_WARNING() << "not a video mode name" << name;
            continue;
        }
        if (!dir.remove(name))
            LOG_WARNING() << "failed to remove video mode" << dir.filePath(name);
        // A stored mode whose file is gone would load as the engine's fallback
        // profile at the next start: go back to Automatic instead.
        if (settings().playerProfile() == dir.filePath(name)) {
            settings().setPlayerProfile(QString());
            if (m_profileGroup && !m_profileGroup->actions().isEmpty())
                m_profileGroup->actions().first()->setChecked(true);
        }
        for (QAction* action : customMenu->actions()) {
            if (action != removeAction && !action->isSeparator() && action->text() == name) {
                delete action;
                break;
            }
        }
    }
    const QList<QAction*> left = customMenu->actions();
    if (left.size() == 3 && left.contains(removeAction)) {
        customMenu->removeAction(removeAction);
        for (QAction* action : left) {
            if (action->isSeparator()) {
                delete action;
                break;
            }
        }
    }
}

void MainWindow::onProfileTriggered(QAction* action)
{
    const QString profile = action->data().toString();
    settings().setPlayerProfile(profile);
    Mlt::Producer* producer = mlt().producer();
    if (producer && producer->is_valid()) {
        const QString xml = mlt().XML();
        setProfile(profile);
        mlt().reloadFromXML(xml);
        emit producerOpened(false);
    } else {
        setProfile(profile);
    }
}

void MainWindow::checkProfileMatchingProject()
{
    if (!m_profileGroup)
        return;
    Mlt::Profile& current = mlt().profile();
    for (QAction* action : m_profileGroup->actions()) {
        const QString data = action->data().toString();
        // Automatic is what is left when no mode matches; loaded, it would
        // stand for the engine's fallback profile and hide that mode. A
        // custom mode whose file is gone would load as that fallback too.
        if (data.isEmpty() || (data.contains('/') && !QFileInfo::exists(data)))
            continue;
        Mlt::Profile mode(data.toUtf8().constData());
        if (mode.is_valid() && sameMode(mode, current)) {
            action->setChecked(true);
            return;
        }
    }
    m_profileGroup->actions().first()->setChecked(true);
}

void MainWindow::checkProfileFromSettings()
{
    if (!m_profileGroup)
        return;
    const QString stored = settings().playerProfile();
    for (QAction* action : m_profileGroup->actions()) {
        if (action->data().toString() == stored) {
            action->setChecked(true);
            return;
        }
    }
}

void MainWindow::on_actionAddCustomProfile_triggered()
{
    QString xml;
    if (mlt().producer() && mlt().producer()->is_valid())
        xml = mlt().XML();
    CustomProfileDialog dialog(this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A mode whose file could not be written is in use but has no entry.
    if (!dialog.profileName().isEmpty() && !dialog.savedProfilePath().isEmpty())
        addCustomProfile(dialog.profileName(), m_customProfileMenu, ui->actionProfileRemove, m_profileGroup);
    else
        uncheckAll(m_profileGroup);
    emit profileChanged();
    if (!xml.isEmpty()) {
        mlt().reloadFromXML(xml);
        emit producerOpened(false);
    }
}

void MainWindow::on_actionProfileRemove_triggered()
{
    QDir dir(customProfilesFolder());
    if (!dir.exists())
        return;
    ListSelectionDialog dialog(dir.entryList(kProfileFileFilter, QDir::Unsorted), this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setWindowTitle(tr("Remove Video Mode"));
    if (dialog.exec() == QDialog::Accepted)
        removeCustomProfiles(dialog.checkedItems(), dir.path(), m_customProfileMenu, ui->actionProfileRemove);
}

// Layouts

QAction* MainWindow::addLayoutAction(QActionGroup* group, const QString& name)
{
    auto action = new QAction(name, this);
    group->addAction(action);
    return action;
}

// Leaves the active preset for a project-type entry or a custom layout.
void MainWindow::leaveLayoutPreset()
{
    const int mode = settings().layoutMode();
    if (mode != NoPreset) {
        settings().setLayout(reservedLayoutName(mode), QByteArray(), saveState());
        settings().setLayoutMode(NoPreset);
    }
    clearCurrentLayout();
}

void MainWindow::onLayoutTriggered(QAction* action)
{
    Q_UNUSED(action)
    leaveLayoutPreset();
    settings().setWindowState(saveState());
}

void MainWindow::on_actionLayoutPlaylist_triggered()
{
    leaveLayoutPreset();
    m_leftTopDock->show();
    m_leftTopDock->raise();
    QObject* button = m_leftTopDock->findChild<QObject*>(QStringLiteral("leftTopMediaBtn"));
    m_leftTopDock->showPage(button);
    m_leftTopDock->highlightButton(button);
    settings().setWindowState(saveState());
}

void MainWindow::on_actionLayoutClip_triggered()
{
    leaveLayoutPreset();
    m_leftTopDock->show();
    m_leftTopDock->raise();
    QObject* button = m_leftTopDock->findChild<QObject*>(QStringLiteral("leftTopFiltersBtn"));
    m_leftTopDock->showPage(button);
    m_leftTopDock->highlightButton(button);
    settings().setWindowState(saveState());
}

void MainWindow::restoreLayoutOrDefault(int mode, const QByteArray& fallback)
{
    const QByteArray saved = settings().layoutState(reservedLayoutName(mode));
    if (!saved.isEmpty()) {
        if (restoreState(saved))
            return;
        LOG_WARNING() << "unreadable dock state of layout mode" << mode;
    }
    if (!fallback.isEmpty() && !restoreState(fallback))
        LOG_WARNING() << "unreadable default dock state of layout mode" << mode;
}

void MainWindow::runLayoutPreset(int mode)
{
    settings().setLayout(reservedLayoutName(settings().layoutMode()), QByteArray(), saveState());
    settings().setLayoutMode(mode);
    if (mode == Color)
        restoreLayoutOrDefault(mode, DefaultColorLayoutState);
    else if (mode == Audio)
        restoreLayoutOrDefault(mode, DefaultAudioLayoutState);
    settings().setWindowState(saveState());
    if (mode == Logging) {
        const int side = width() / 4;
        resizeDocks({m_leftTopDock, m_propertiesDock}, {side, side}, Qt::Horizontal);
    }
    settings().sync();
}

void MainWindow::on_actionLayoutLogging_triggered()
{
    runLayoutPreset(Logging);
}

void MainWindow::on_actionLayoutEditing_triggered()
{
    runLayoutPreset(Editing);
}

void MainWindow::on_actionLayoutEffects_triggered()
{
    runLayoutPreset(Effects);
}

void MainWindow::on_actionLayoutColor_triggered()
{
    runLayoutPreset(Color);
}

void MainWindow::on_actionLayoutAudio_triggered()
{
    runLayoutPreset(Audio);
}

void MainWindow::on_actionLayoutPlayer_triggered()
{
    runLayoutPreset(PlayerOnly);
}

void MainWindow::on_actionRestoreLayout_triggered()
{
    const int mode = settings().layoutMode();
    if (mode == NoPreset) {
        ui->actionLayoutEditing->setChecked(true);
        runLayoutPreset(Editing);
        return;
    }
    settings().setLayout(reservedLayoutName(mode), QByteArray(), QByteArray());
    settings().setLayoutMode(NoPreset);
    if (mode >= Logging && mode <= PlayerOnly)
        runLayoutPreset(mode);
}

bool MainWindow::addCustomLayout(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Names beginning "__" hold the presets' own arrangements.
    if (name.startsWith(QLatin1String("__"))) {
        showStatusMessage(tr("A layout name may not begin with \"__\"."));
        return false;
    }
    if (!settings().setLayout(name, saveGeometry(), saveState()))
        return true;
    settings().setLayoutMode(NoPreset);
    clearCurrentLayout();
    settings().sync();
    if (!ui->menuLayout->actions().contains(ui->actionLayoutRemove)) {
        ui->menuLayout->addAction(ui->actionLayoutRemove);
        ui->menuLayout->addSeparator();
    }
    ui->menuLayout->addAction(addLayoutAction(m_customLayoutGroup, name));
    return true;
}

void MainWindow::removeCustomLayouts(const QStringList& names)
{
    for (const QString& name : names) {
        if (settings().removeLayout(name))
            settings().sync();
        // Only custom entries: a layout may share its name with a preset.
        for (QAction* action : ui->menuLayout->actions()) {
            if (action->text() == name && m_customLayoutGroup->actions().contains(action)) {
                delete action;
                break;
            }
        }
    }
    if (!settings().layouts().isEmpty())
        return;
    const QList<QAction*> entries = ui->menuLayout->actions();
    const int removeIndex = entries.indexOf(ui->actionLayoutRemove);
    if (removeIndex < 0)
        return;
    ui->menuLayout->removeAction(ui->actionLayoutRemove);
    if (removeIndex + 1 < entries.size() && entries.at(removeIndex + 1)->isSeparator())
        delete entries.at(removeIndex + 1);
}

void MainWindow::on_actionLayoutAdd_triggered()
{
    QInputDialog dialog(this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("Add Custom Layout"));
    dialog.setLabelText(tr("Name"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    addCustomLayout(dialog.textValue());
}

void MainWindow::on_actionLayoutRemove_triggered()
{
    ListSelectionDialog dialog(settings().layouts(), this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setWindowTitle(tr("Remove Layout"));
    if (dialog.exec() == QDialog::Accepted)
        removeCustomLayouts(dialog.checkedItems());
}

// Opening, saving, autosave and recovery

namespace {

bool isProjectFile(const QString& url)
{
    return url.endsWith(QLatin1String(".mlt")) || url.endsWith(QLatin1String(".xml"));
}

QMessageBox::StandardButton askUser(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::Yes,
                                    QMessageBox::StandardButton escapeButton = QMessageBox::No)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, parent);
    box.setWindowModality(QmlApplication::dialogModality());
    box.setWindowFlags(box.windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Either the whole text lands in the file or the file stays as it was.
bool writeFileAtomically(const QString& fileName, const QByteArray& data)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void autosaveTask(MainWindow* window, const QString& xml, int generation)
{
    LoggerTimingHelper timing(cuteLoggerInstance(), Logger::Debug, __FILE__, __LINE__, Q_FUNC_INFO);
    timing.start();
    window->doAutosave(xml, generation);
}

} // namespace

void MainWindow::open(QString url, const Mlt::Properties* properties, bool play)
{
    LOG_DEBUG() << url;
    if (QFileInfo(url).isRelative() && !url.contains(QLatin1Char(':')))
        url = QDir::current().absoluteFilePath(url);
    // Lives for the whole open: its corrected copy may be what the engine loads.
    MltXmlChecker checker;
    const bool isProject = isProjectFile(url);
    bool recovered = false;
    if (isProject && !openProject(url, checker, recovered))
        return;

    // Without a media bin or timeline open, whatever opens replaces the project.
    if (!mediaPlaylist() && !timelineHasTracks()) {
        if (!recovered && !confirmDiscardChanges())
            return;
        if (!isProject)
            onProjectClosed();
        setCurrentFile(QString());
        setWindowModified(recovered);
        sourceUpdated();
        mlt().resetURL();
        if (m_profileGroup && m_profileGroup->checkedAction()
            && m_profileGroup->checkedAction()->data().toString().isEmpty())
            mlt().profile().set_explicit(false);
    }
    if (isProject) {
        // The untitled project before its first save has nothing to load.
        if (!recovered && !QFileInfo::exists(url))
            return;
        checker.setLocale();
        LOG_INFO() << "decimal point" << mlt().decimalPoint();
    }

    const QString fileToLoad = (isProject && checker.loadFromCopy()) ? checker.temporaryCopy().fileName() : url;
    // A recovered copy is saved under its project's own name, never as the copy.
    QString saveUnder = url;
    if (recovered) {
        QMutexLocker locker(&m_autosaveMutex);
        if (m_autosaveFile)
            saveUnder = m_autosaveFile->projectPath();
    }
    if (mlt().open(QDir::fromNativeSeparators(fileToLoad), QDir::fromNativeSeparators(saveUnder)) == 0
        && mlt().producer() && mlt().producer()->is_valid()) {
        Mlt::Producer* producer = mlt().producer();
        // The engine's wrapper has no const accessors; the set is only read.
        auto given = const_cast<Mlt::Properties*>(properties);
        if (given && given->is_valid())
            producer->inherit(*given);
        // What the timeline and media bin models do when they load the project:
        // the engine then writes the document itself, not a reference to its file.
        if (isProject && (mlt().isMultitrack() || mlt().isPlaylist())) {
            producer->set("mlt_type", "mlt_producer");
            producer->set("resource", mlt().isMultitrack() ? "<tractor>" : "<playlist>");
        }
        m_player->setPauseAfterOpen(!play || !mlt().isClip());
        setAudioChannels(mlt().audioChannels());
        openProducer(producer);
        if (isProject)
            checkProfileMatchingProject();
        QString recent = url;
        if (url.startsWith(AutoSaveFile::path())) {
            QMutexLocker locker(&m_autosaveMutex);
            recent.clear();
            if (m_autosaveFile && m_autosaveFile->projectPath() != untitledProjectPath())
                recent = m_autosaveFile->projectPath();
        }
        if (!recent.isEmpty()) {
            addRecent(recent);
            LOG_INFO() << recent;
        }
    } else if (url != untitledProjectPath()) {
        LOG_WARNING() << "failed to open" << url;
        showStatusMessage(tr("Failed to open ") + url);
        emit openFailed(url);
    }
}

// Checks, repairs and recovers a project before the engine loads it; url may
// become a repaired copy or the autosave copy. False stops the open.
bool MainWindow::openProject(QString& url, MltXmlChecker& checker, bool& recovered)
{
    const QString untitled = untitledProjectPath();
    const bool exists = QFileInfo::exists(url);
    if (url != untitled) {
        showStatusMessage(tr("Opening %1").arg(url));
        QCoreApplication::processEvents();
    }
    auto passesCheck = [this, &checker](const QString& fileName) {
        const QXmlStreamReader::Error result = checker.check(fileName);
        if (result == QXmlStreamReader::NoError)
            return true;
        if (result == QXmlStreamReader::CustomError) {
            showIncompatibleProjectMessage(checker.projectEditorVersion());
        } else {
            LOG_WARNING() << fileName << checker.errorString();
            showStatusMessage(tr("Failed to open ") + fileName);
        }
        return false;
    };
    if (exists || url != untitled) {
        if (!passesCheck(url)) {
            if (!QFileInfo::exists(url) || checker.projectEditorVersion().isNull())
                emit openFailed(url);
            return false;
        }
        if (!isCompatibleWithGpuMode(checker))
            return false;
    }
    if (!confirmDiscardChanges())
        return false;
    QCoreApplication::processEvents();
    onProjectClosed();
    Mlt::Controller::purgeMemoryPool();
    if (exists && !isXmlRepaired(checker, url))
        return false;

    recovered = checkAutoSave(url);
    if (recovered) {
        if (!passesCheck(url) || !isCompatibleWithGpuMode(checker) || !isXmlRepaired(checker, url))
            return false;
    } else if (!exists) {
        return true;
    }
    mlt().profile().set_explicit(false);
    setWindowModified(recovered);
    m_sourceUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
    return true;
}

// Stands in for closing the media bin and timeline models: the previous work is
// dropped (saved or discarded by now) and autosaving goes to the untitled project.
void MainWindow::onProjectClosed()
{
    setWindowModified(false);
    m_undoStack->clear();
    replaceAutosaveFile(new AutoSaveFile(untitledProjectPath()));
}

void MainWindow::replaceAutosaveFile(AutoSaveFile* file)
{
    QMutexLocker locker(&m_autosaveMutex);
    m_autosaveFile.reset(file);
    m_autosaveGeneration.fetchAndAddOrdered(1);
}

bool MainWindow::isCompatibleWithGpuMode(MltXmlChecker& checker)
{
    if (checker.usesGpuEffects() && !settings().playerGPU() && settings().playerWarnGPU()) {
        LOG_INFO() << "file uses GPU but GPU not enabled";
        const auto answer = askUser(
            this, QMessageBox::Warning,
            tr("The file you opened uses GPU effects, but GPU effects are not enabled.\n\n"
               "GPU effects are EXPERIMENTAL, UNSTABLE and UNSUPPORTED! Unsupported means do not report bugs "
               "about it.\n\nDo you want to enable GPU effects and restart?"));
        if (answer == QMessageBox::Yes) {
            ui->actionGPU->setChecked(true);
            requestRestart();
        }
        return false;
    }
    if (checker.usesCpuOnlyEffects() && settings().playerGPU()) {
        LOG_INFO() << "file uses GPU incompatible filters but GPU is enabled";
        const auto answer =
            askUser(this, QMessageBox::Question,
                    tr("The file you opened uses CPU effects that are incompatible with GPU effects, but GPU "
                       "effects are enabled.\nDo you want to disable GPU effects and restart?"));
        if (answer == QMessageBox::Yes) {
            ui->actionGPU->setChecked(false);
            requestRestart();
        }
        return false;
    }
    return true;
}

void MainWindow::showIncompatibleProjectMessage(const QString& version)
{
    LOG_INFO() << version;
    askUser(this, QMessageBox::Information,
            tr("This project file requires a newer version!\n\nIt was made with version ") + version,
            QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

bool MainWindow::isXmlRepaired(MltXmlChecker& checker, QString& fileName)
{
    if (checker.wasRepaired()) {
        LOG_WARNING() << fileName;
        const auto answer =
            askUser(this, QMessageBox::Question,
                    tr("Qovra noticed some problems in your project.\nDo you want Qovra to try to repair it?\n\n"
                       "If you choose Yes, Qovra will create a copy of your project\nwith \"- Repaired\" in the "
                       "file name and open it."));
        return answer == QMessageBox::Yes ? saveRepairedXmlFile(checker, fileName) : true;
    }
    if (checker.missingFilesModel().rowCount() == 0)
        return true;
    UnlinkedFilesDialog dialog(this);
    dialog.setModel(checker.missingFilesModel());
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A second pass writes the new paths into the checker's copy.
    if (checker.check(fileName) == QXmlStreamReader::NoError && checker.wasRepaired())
        return saveRepairedXmlFile(checker, fileName);
    return true;
}

bool MainWindow::saveRepairedXmlFile(MltXmlChecker& checker, QString& fileName)
{
    const QFileInfo info(fileName);
    const QString repaired = QStringLiteral("%1/%2 - %3.%4")
                                 .arg(info.path(), info.completeBaseName(), tr("Repaired"), info.suffix());
    LOG_INFO() << "repaired MLT XML file name" << repaired;
    // The repaired file is replaced only once the checker's copy was read whole.
    bool written = false;
    QFile copy(checker.temporaryCopy().fileName());
    if (copy.exists() && copy.open(QIODevice::ReadOnly)) {
        const QByteArray data = copy.readAll();
        copy.close();
        written = !data.isEmpty() && writeFileAtomically(repaired, data);
    }
    if (written) {
        fileName = repaired;
        return true;
    }
    askUser(this, QMessageBox::Warning, tr("Repairing the project failed."), QMessageBox::Ok, QMessageBox::Ok,
            QMessageBox::Ok);
    LOG_WARNING() << "repairing failed";
    return false;
}

bool MainWindow::checkAutoSave(QString& url)
{
    QMutexLocker locker(&m_autosaveMutex);
    QSharedPointer<AutoSaveFile> stale(AutoSaveFile::getFile(url));
    if (stale) {
        const auto answer =
            askUser(this, QMessageBox::Question, tr("Auto-saved files exist. Do you want to recover them now?"));
        if (answer == QMessageBox::Yes) {
            if (stale->open(QIODevice::ReadWrite)) {
                m_autosaveFile = stale;
                m_autosaveGeneration.fetchAndAddOrdered(1);
                url = stale->fileName();
                return true;
            }
            LOG_WARNING() << "failed to recover autosave file" << url << stale->fileName();
            // Keep the copy on disk: it may hold the only record of the edits.
            stale->setFileName(QString());
        }
    }
    m_autosaveFile.reset(new AutoSaveFile(url));
    m_autosaveGeneration.fetchAndAddOrdered(1);
    return false;
}

void MainWindow::openMultiple(const QList<QUrl>& urls)
{
    if (urls.size() == 1) {
        open(Util::removeFileScheme(urls.first()));
        return;
    }
    const QStringList files = Util::sortedFileList(Util::expandDirectories(urls));
    if (files.isEmpty())
        return;
    m_multipleFiles = files;
    open(files.first());
}

void MainWindow::on_actionOpenXML_triggered()
{
    const QStringList files =
        QFileDialog::getOpenFileNames(this, tr("Open File"), settings().openPath(),
                                      tr("MLT XML (*.mlt);;All Files (*)"), nullptr, Util::getFileDialogOptions());
    if (!files.isEmpty())
        open(files.first());
}

bool MainWindow::isOwnProjectFile(QString& resource, bool withDialog)
{
    if (m_player->tabIndex() == Player::ProjectTabIndex && mlt().savedProducer()
        && mlt().savedProducer()->is_valid())
        resource = QString::fromUtf8(mlt().savedProducer()->get("resource"));
    if (resource.isEmpty() || m_currentFile.isEmpty())
        return false;
    const bool own = QFileInfo(resource).absoluteFilePath() == QFileInfo(m_currentFile).absoluteFilePath();
    if (own && withDialog)
        askUser(this, QMessageBox::Information, tr("You cannot add a project to itself!"), QMessageBox::Ok,
                QMessageBox::Ok, QMessageBox::Ok);
    return own;
}

void MainWindow::addRecent(const QString& path)
{
    // The recent dock keeps this list once it exists.
    const QString file = QDir::fromNativeSeparators(path);
    if (file.startsWith(QDir::fromNativeSeparators(QDir::tempPath()) + QLatin1Char('/')))
        return;
    QStringList recent = settings().recent();
    recent.removeAll(file);
    recent.prepend(file);
    while (recent.size() > 100)
        recent.removeLast();
    settings().setRecent(recent);
}

// The timeline's tractor and then the media bin's playlist come first once
// those models exist; until then the project is the current producer.
Mlt::Service* MainWindow::serviceToSave(Mlt::Producer*& owned)
{
    owned = nullptr;
    Mlt::Producer* producer = mlt().producer();
    if (producer && producer->is_valid())
        return producer;
    owned = new Mlt::Playlist(mlt().profile());
    return owned;
}

bool MainWindow::saveProjectXml(const QString& fileName, bool withRelativePaths)
{
    Mlt::Producer* owned = nullptr;
    Mlt::Service* service = serviceToSave(owned);
    // A clip of a project file written into that same file would only name itself.
    if (!qstrcmp(service->get("mlt_service"), "xml")
        && QFileInfo(QString::fromUtf8(service->get("resource"))).absoluteFilePath()
               == QFileInfo(fileName).absoluteFilePath()) {
        LOG_ERROR() << "refusing to write a project that only includes itself" << fileName;
        delete owned;
        return false;
    }
    const bool saved = mlt().saveXML(fileName, service, withRelativePaths);
    delete owned;
    return saved;
}

void MainWindow::showSaveError()
{
    askUser(this, QMessageBox::Critical, tr("There was an error saving. Please try again."), QMessageBox::Ok,
            QMessageBox::Ok, QMessageBox::Ok);
}

bool MainWindow::onProjectSaved(const QString& fileName, bool setProjectFolder)
{
    if (setProjectFolder)
        mlt().setProjectFolder(QFileInfo(fileName).absolutePath());
    if (!saveProjectXml(fileName, true)) {
        LOG_WARNING() << "saving failed" << fileName;
        showSaveError();
        return false;
    }
    QMutexLocker locker(&m_autosaveMutex);
    if (m_autosaveFile)
        m_autosaveFile->changeFilePath(fileName);
    else
        m_autosaveFile.reset(new AutoSaveFile(fileName));
    m_autosaveGeneration.fetchAndAddOrdered(1);
    setCurrentFile(fileName);
    setWindowModified(false);
    m_sourceUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
    if (mlt().producer())
        showStatusMessage(tr("Saved %1").arg(m_currentFile));
    m_undoStack->setClean();
    addRecent(fileName);
    return true;
}

bool MainWindow::on_actionSave_As_triggered()
{
    const QString start = m_currentFile.isEmpty() ? settings().savePath() : m_currentFile;
    QString fileName = QFileDialog::getSaveFileName(this, tr("Save XML"), start, tr("MLT XML (*.mlt)"), nullptr,
                                                    Util::getFileDialogOptions());
    if (fileName.isEmpty())
        return false;
    settings().setSavePath(QFileInfo(fileName).path());
    if (QFileInfo(fileName).suffix() != QLatin1String("mlt"))
        fileName += QLatin1String(".mlt");
    if (Util::warnIfNotWritable(fileName, this, tr("Save XML")))
        return false;
    return onProjectSaved(fileName, false);
}

bool MainWindow::on_actionSave_triggered()
{
    if (m_currentFile.isEmpty())
        return on_actionSave_As_triggered();
    if (Util::warnIfNotWritable(m_currentFile, this, tr("Save XML")))
        return false;
    if (!saveProjectXml(m_currentFile, true)) {
        // The edits stay marked unsaved, with their autosave copy, and whoever
        // asked for the save (close, New, open) must not go on.
        LOG_WARNING() << "saving failed" << m_currentFile;
        showSaveError();
        return false;
    }
    QMutexLocker locker(&m_autosaveMutex);
    m_autosaveFile.reset(new AutoSaveFile(m_currentFile));
    m_autosaveGeneration.fetchAndAddOrdered(1);
    setCurrentFile(m_currentFile);
    setWindowModified(false);
    showStatusMessage(tr("Saved %1").arg(m_currentFile));
    m_undoStack->setClean();
    return true;
}

void MainWindow::onAutosaveTimeout()
{
    if (isWindowModified()) {
        // The document is read here, where the user edits it; the pool only writes the text.
        Mlt::Producer* owned = nullptr;
        Mlt::Service* service = serviceToSave(owned);
        service->set("kadrion:projectAudioChannels", mlt().audioChannels());
        service->set("kadrion:projectFolder", mlt().projectFolder().isEmpty() ? 0 : 1);
        QString xml = mlt().XML(service, true);
        delete owned;
        if (xml.isEmpty() || !ProxyManager::restoreOriginalsInXml(xml, QString())) {
            LOG_ERROR() << "failed to open autosave file for writing" << autosaveFileName();
        } else {
            const int generation = m_autosaveGeneration.loadAcquire();
            QThreadPool::globalInstance()->start([this, xml, generation] { autosaveTask(this, xml, generation); });
        }
    }
    if (!Util::isMemoryLow())
        return;
    mlt().pause();
    const auto answer = askUser(this, QMessageBox::Critical,
                                tr("You are running low on available memory!\n\nPlease close other applications "
                                   "or web browser tabs and retry.\nOr save and restart Qovra."),
                                QMessageBox::Save | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry,
                                QMessageBox::Ignore);
    if (answer == QMessageBox::Save) {
        on_actionSave_triggered();
        requestRestart();
    } else if (answer == QMessageBox::Retry) {
        onAutosaveTimeout();
    }
}

void MainWindow::doAutosave(const QString& xml, int generation)
{
    QMutexLocker locker(&m_autosaveMutex);
    // A save, close or open since the text was taken makes it stale.
    if (m_autosaveStopped || !m_autosaveFile || generation != m_autosaveGeneration.loadAcquire())
        return;
    if (!m_autosaveFile->isOpen() && !m_autosaveFile->open(QIODevice::ReadWrite)) {
        LOG_ERROR() << "failed to open autosave file for writing" << m_autosaveFile->fileName();
        return;
    }
    const QString fileName = m_autosaveFile->fileName();
    m_autosaveFile->close();
    const bool written = writeFileAtomically(fileName, xml.toUtf8());
    m_autosaveFile->open(QIODevice::ReadWrite);
    if (!written)
        LOG_ERROR() << "failed to open autosave file for writing" << fileName;
}

QString MainWindow::autosaveFileName()
{
    QMutexLocker locker(&m_autosaveMutex);
    return m_autosaveFile ? m_autosaveFile->fileName() : QString();
}

// A write already running finishes; none starts afterwards.
void MainWindow::waitForAutosave()
{
    QMutexLocker locker(&m_autosaveMutex);
    m_autosaveStopped = true;
}

bool MainWindow::confirmDiscardChanges()
{
    if (!isWindowModified())
        return true;
    const auto answer = askUser(this, QMessageBox::Warning,
                                tr("The project has been modified.\nDo you want to save your changes?"),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                                QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        return on_actionSave_triggered();
    if (answer == QMessageBox::No) {
        replaceAutosaveFile(nullptr);
        return true;
    }
    return false;
}

bool MainWindow::confirmExitWithJobs()
{
    // The job queue and the export dock ask here about unfinished work once they exist.
    return true;
}

void MainWindow::on_actionClose_triggered()
{
    if (!confirmDiscardChanges())
        return;
    LOG_DEBUG() << "";
    replaceAutosaveFile(nullptr);
    setCurrentFile(QString());
    mlt().resetURL();
    mlt().setProjectFolder(QString());
    ui->actionSave->setEnabled(false);
    mlt().stop();
    closeProducer();
    setWindowModified(false);
    m_undoStack->clear();
    m_player->enableTab(Player::SourceTabIndex, false);
    Mlt::Controller::purgeMemoryPool();
    Mlt::Controller::resetLocale();
    // The recent-projects panel returns to the properties dock once it exists.
}

void MainWindow::on_actionNew_triggered()
{
    on_actionClose_triggered();
}
