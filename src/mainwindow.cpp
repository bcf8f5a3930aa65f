#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <cstdio>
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

namespace {

const char kRunning = 'c';
const char kRaiseRequest = 'o';
const int kOneSecond = 1000;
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

// An untitled project with no autosave copy shows nothing at start.
bool isUntitledWithoutContent(const QString& url, const QString& untitledPath)
{
    return url == untitledPath && !QFileInfo::exists(url);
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
    configureVideoWidget();
    setupLayoutGroup();
    if (settings().noUpgrade() || qApp->property("noupgrade").toBool()) {
        delete ui->actionUpgrade;
        ui->actionUpgrade = nullptr;
    }
    setupPropertiesDock();
    setupLeftTopDock();
    // The timeline, filters, keyframes, history, export and jobs docks and the
    // scope controller join here, in that order, as they come.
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

    makeMenuBarAsTitleBar();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        if (geometry.right() - geometry.left() > 1998)
            m_maximizeButton->setEnabled(false);
    }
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

void MainWindow::open(QString url, const Mlt::Properties* properties, bool play)
{
    Q_UNUSED(properties)
    LOG_DEBUG() << url;
    if (isUntitledWithoutContent(url, untitledProjectPath()))
        return;
    const bool isProject = url.endsWith(QLatin1String(".mlt")) || url.endsWith(QLatin1String(".xml"));
    QString loadFrom = url;
    if (isProject && !openProject(loadFrom))
        return;
    m_player->setPauseAfterOpen(!play);
    if (mlt().open(loadFrom, url) == 0) {
        openProducer(mlt().producer());
        return;
    }
    LOG_WARNING() << "failed to open" << url;
    showStatusMessage(tr("Failed to open ") + url);
    emit openFailed(url);
}

// Checks and repairs a project before the engine loads it; the copy the checker
// made replaces the url when it must be loaded instead.
bool MainWindow::openProject(QString& url)
{
    MltXmlChecker checker;
    const QString original = url;
    if (checker.check(url) != QXmlStreamReader::NoError) {
        LOG_WARNING() << url << checker.errorString();
        showStatusMessage(tr("Failed to open ") + original);
        emit openFailed(original);
        return false;
    }
    if (checker.loadFromCopy()) {
        QTemporaryFile& copy = checker.temporaryCopy();
        copy.setAutoRemove(false);
        const QString copyName = copy.fileName();
        copy.close();
        url = copyName;
    }
    return true;
}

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
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Open File"), settings().openPath(),
                                                            QString(), nullptr, Util::getFileDialogOptions());
    if (files.isEmpty()) {
        activateWindow();
        return;
    }
    settings().setOpenPath(QFileInfo(files.first()).path());
    openMultiple(files);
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

// The source panels plug in here by name; until a panel class exists its slot
// stays empty and the area shows no controls.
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
    if (QWidget* panel = m_sourceArea->widget())
        panel->deleteLater();
    return nullptr;
}

void MainWindow::onProducerOpened(bool withReopen)
{
    Q_UNUSED(withReopen)
    loadProducerWidget(mlt().producer());
    // Playlist and timeline projects load into their models here once they exist.
    if (mlt().isClip()) {
        m_player->enableTab(Player::SourceTabIndex);
        Util::getHash(*mlt().producer());
        ui->actionPaste->setEnabled(true);
    }
    ui->actionSave->setEnabled(true);
    {
        QMutexLocker locker(&m_autosaveMutex);
        if (m_autosaveFile)
            setCurrentFile(m_autosaveFile->projectPath());
        else if (!mlt().URL().isEmpty())
            setCurrentFile(mlt().URL());
    }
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
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveWindowSettings();
    emit aboutToShutDown();
    event->accept();
    if (m_exitCode == 0) {
        LOG_INFO() << "end";
        std::fflush(nullptr);
        // End at once: static clean-up (the settings instance among it) must not run.
        std::_Exit(0);
    }
    QCoreApplication::exit(m_exitCode);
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
