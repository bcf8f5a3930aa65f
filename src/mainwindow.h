#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QAtomicInt>
#include <atomic>
#include <QMessageBox>
#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QUuid>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <utility>

#include "qframelessmainwindow.h"
#include "pooltasks.h"

class AutoSaveFile;
class EncodeDock;
class JobsDock;
class MltXmlChecker;
class QUrl;
class LeftTopDockWd;
class MultitrackModel;
class TimelineDock;
class FiltersWd;
class KeyframesDock;
class PlaylistModel;
class PlaylistWd;
class Player;
class FilterController;
class ScopeController;
class QAction;
class QProgressBar;
class QActionGroup;
class QCloseEvent;
class QTemporaryFile;
class QDockWidget;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class LongUiTask;
class RecentDock;
class RecentProjectsWd;
class QSharedMemory;
class QToolButton;
class QUndoStack;
class QWindow;

namespace Mlt {
class ClipInfo;
class Playlist;
class Producer;
class Properties;
class Service;
}

namespace Ui {
class MainWindow;
}

// The program's one window: it builds and wires the docks and the player,
// makes producers current, keeps the title of the open project, shows status
// messages and answers a second start of the program. Its implementation is
// spread over mainwindow_<concern>.cpp; mainwindow_p.h holds what they share.
class MainWindow : public QFramelessMainWindow
{
    Q_OBJECT
public:
    // The window, made on first use; the application object deletes it.
    static MainWindow& singleton();
    static void changeTheme(const QString& theme);
    ~MainWindow() override;

    void open(QString url, const Mlt::Properties* properties = nullptr, bool play = true);
    void openMultiple(const QStringList& paths);
    void openProducer(Mlt::Producer* producer);

    QString untitledProjectPath() const;
    void setCurrentFile(const QString& path);
    QString currentFile() const { return m_currentFile; }
    // The open project's file; empty while it is untitled.
    QString fileName() const { return m_currentFile; }

    // The single-instance segment the poll watches; not owned.
    void setSingleInstanceMemory(QSharedMemory* memory) { m_singleInstanceMemory = memory; }
    QSharedMemory* singleInstanceMemory() const { return m_singleInstanceMemory; }

    // Closes the window so that the event loop ends with the restart code.
    void requestRestart();
    int exitCode() const { return m_exitCode; }

    // The name of the property panel class that shows a producer, or empty when
    // no source panel fits (timeline panels and none).
    static QString sourcePanelName(Mlt::Producer& producer);
    // The version description the status-line check reads; a build setting.
    void setVersionCheckUrl(const QString& url) { m_versionCheckUrl = url; }
    // The panel kind chosen for the current source; empty when none.
    QString currentSourcePanelName() const { return m_sourcePanelName; }

    // Engine and window settings.
    void setProfile(const QString& profileName);
    void setAudioChannels(int channels);
    void storeAudioChannels(int channels);
    void setPreviewScale(int scale);
    void configureVideoWidget();
    void readWindowSettings();
    void saveWindowSettings();
    void onSettingsWriteFailed(const QString& fileName);
    void setupDockCorners();
    bool isKeyframesDockVisible() const;
    void removeAppDataSetAction();
    void restoreViewChecks();
    QAction* actionAddCustomProfile() const;
    QAction* actionProfileRemove() const;

    // Keys, settings menu, video modes, layouts
    void setupSettingsMenu();
    QActionGroup* choiceGroup(std::initializer_list<std::pair<QAction*, QVariant>> entries,
                              std::function<void(const QVariant&)> choose);
    static QAction* addProfileAction(QObject* parent, QActionGroup* group, const QString& label,
                                     const QString& data);
    void buildVideoModeMenu(QObject* parent, QMenu* topMenu, QMenu*& customMenu, QActionGroup* group,
                            QAction* addAction, QAction* removeAction);
    void addCustomProfileAction(QObject* parent, const QString& name, QMenu* customMenu, QAction* removeAction,
                                QActionGroup* group);
    void addCustomProfile(const QString& name, QMenu* customMenu, QAction* removeAction, QActionGroup* group);
    void removeCustomProfiles(const QStringList& names, const QString& folder, QMenu* customMenu,
                              QAction* removeAction);
    void checkProfileMatchingProject();
    void checkProfileFromSettings();
    // The folder of the custom video modes; it may not exist.
    static QString customProfilesFolder();
    QAction* addLayoutAction(QActionGroup* group, const QString& name);
    // Stores the current arrangement under name; false when the name is empty.
    bool addCustomLayout(const QString& name);
    void removeCustomLayouts(const QStringList& names);
    QActionGroup* profileGroup() const { return m_profileGroup; }
    QActionGroup* externalGroup() const { return m_externalGroup; }
    QActionGroup* keyerGroup() const { return m_keyerGroup; }
    QActionGroup* languagesGroup() const { return m_languagesGroup; }
    QActionGroup* previewScaleGroup() const { return m_previewScaleGroup; }
    QActionGroup* customLayoutGroup() const { return m_customLayoutGroup; }
    QMenu* customProfileMenu() const { return m_customProfileMenu; }
    QMenu* keyerMenu() const { return m_keyerMenu; }

    // Media bin and timeline hooks; false and null until they exist.
    bool timelineHasTracks() const;
    Mlt::Service* timelineTractor() const;
    // The timeline clip whose cut carries the uuid, and where it is; null when none. The caller frees it.
    Mlt::ClipInfo* findClipInTimeline(const QUuid& uuid, int& trackIndex, int& clipIndex) const;
    Mlt::Playlist* mediaPlaylist() const;
    bool mediaPlaylistHasRows() const;

    void reverseCurrentClip();
    void mirrorClip();
    void cropSelection();

    // Members other parts of the program reach.
    Player* player() const { return m_player; }
    QUndoStack* undoStack() const { return m_undoStack; }
    LeftTopDockWd* leftTopDock() const { return m_leftTopDock; }
    MultitrackModel* multitrackModel() const { return m_multitrack; }
    TimelineDock* timelineDock() const { return m_timelineDock; }
    PlaylistModel* playlistModel() const { return m_playlistModel; }
    PlaylistWd* mediaPage() const;
    QDockWidget* propertiesDock() const { return m_propertiesDock; }
    EncodeDock* encodeDock() const { return m_encodeDock; }
    JobsDock* jobsDock() const { return m_jobsDock; }
    QScrollArea* sourceArea() const;
    FilterController* filterController() const { return m_filterController; }
    FiltersWd* filtersWd() const { return m_filtersWd; }
    KeyframesDock* keyframesDock() const { return m_keyframesDock; }
    QLabel* propertiesTitle() const;
    RecentProjectsWd* recentProjectsPanel() const { return m_recentProjectsPanel; }
    RecentDock* recentDock() const { return m_recentDock; }
    QPushButton* minimizeButton() const { return m_minimizeButton; }
    QPushButton* maximizeButton() const { return m_maximizeButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QActionGroup* layoutGroup() const { return m_layoutGroup; }
    QDateTime clipboardUpdatedAt() const { return m_clipboardUpdatedAt; }
    QDateTime sourceUpdatedAt() const { return m_sourceUpdatedAt; }

    // Title-button hover looks, two global keys and key forwarding into QML views.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void audioChannelsChanged();
    void producerOpened(bool withReopen = true);
    void profileChanged();
    void openFailed(QString url);
    void aboutToShutDown();
    void renameRequested();
    // A filter or link moved with its clip's in or out point by delta frames.
    void serviceInChanged(int delta, Mlt::Service* service);
    void serviceOutChanged(int delta, Mlt::Service* service);

public slots:
    // Timeouts in seconds; 0 keeps the message until the next one.
    void showStatusMessage(const QString& message, int timeout = 5);
    void showStatusMessage(QAction* action, int timeout = 5);
    void onOneSecondTimerTimeout();

    void openCut(Mlt::Producer* producer, bool play = false);
    void onRecentDockTriggered();
    void hideProducer();
    void closeProducer();
    // Every use of the media with that hash (source, bin, timeline) gets the producer.
    void replaceMediaByHash(const QString& hash, Mlt::Producer& producer, bool isProxy);
    // The identity of a timeline clip, given one when it has none; null for no clip.
    QUuid timelineClipUuid(int trackIndex, int clipIndex);
    // The timeline clip of that identity gets the producer, which keeps its own points.
    void replaceTimelineClipByUuid(const QUuid& uuid, Mlt::Producer& producer);
    void seekKeyframes(int position);
    QWidget* loadProducerWidget(Mlt::Producer* producer);
    void onProducerOpened(bool withReopen = true);

    void onProducerChanged();
    void sourceUpdated();
    void onCutModified();
    void onProducerModified();
    void onFilterModelChanged();
    void resetSourceUpdated();
    void onClipboardChanged();

    void seekPlaylist(int start);
    void seekTimeline(int position, bool seekPlayer = true);
    void onMultitrackCreated();
    void onMultitrackModified();
    void onMultitrackClosed();
    void onMultitrackDurationChanged();
    void onTimelineDockTriggered(bool checked = true);
    void onTimelineClipSelected();
    void onTimelineSelectionChanged();
    void onAddAllToTimeline(Mlt::Playlist* playlist, bool skipProxy);
    void on_actionCut_triggered();
    void on_actionCopy_triggered();
    void on_actionPaste_triggered();
    void onPlaylistCreated();
    void onPlaylistCleared();
    void onPlaylistClosed();
    void onPlaylistModified();
    void onPlaylistLoaded();
    void onPlaylistInChanged(int in);
    void onPlaylistOutChanged(int out);
    void updateThumbnails();
    void updateMarkers();
    void onPlayerTabIndexChanged(int index);
    void onProfileChanged();

    void clearCurrentLayout();

    void maximizedChanged(bool maximized);
    void openVideo();
    void onEncodeTriggered() { onEncodeTriggered(true); }
    void onEncodeTriggered(bool run);
    void onKadrionEncodeTriggered(bool checked = true);
    void onJobsDockTriggered();
    void onShowAboutDialog();
    void on_actionApplicationLog_triggered();
    void on_actionExportEDL_triggered();
    void on_actionExportFrame_triggered();
    void onGLWidgetImageReady();
    void onShowHelpCenter();
    void on_actionTopics_triggered();
    void on_actionTutorials_triggered();
    void on_actionKeyboardShortcuts_triggered();
    void processMultipleFiles();
    void on_actionUpgrade_triggered();
    void onStartupUpdateCheck();
    void onCheckUpdate();
    // The status-line version check: nothing in the program starts it.
    void showUpgradePrompt();
    void onUpgradeCheckFinished(QNetworkReply* reply);
    void onUpgradeTriggered();


    // Keys, player settings, Open Other, dock toggles and small actions
    void stepLeftOneFrame();
    void stepRightOneFrame();
    void stepLeftOneSecond();
    void stepRightOneSecond();
    void seekBySeconds(int seconds);
    void setInToCurrent(bool ripple);
    void setOutToCurrent(bool ripple);
    void onShuttle(float speed);

    void readPlayerSettings();
    void setConsumerChoice(const char* property, const QString& value);
    void changeDeinterlacer(const QString& method);
    void changeInterpolation(const QString& method);
    void changeGamma(const QString& gamma);
    void on_actionRealtime_triggered(bool checked);
    void on_actionProgressive_triggered(bool checked);
    void on_actionJack_triggered(bool checked);
    void on_actionScrubAudio_triggered(bool checked);
    void on_actionShowTitleBars_triggered(bool checked);
    void on_actionProxyStorageShow_triggered();
    void on_actionProxyUseProjectFolder_triggered(bool checked);
    void on_actionProxyUseHardware_triggered(bool checked);
    void on_actionProxyConfigureHardware_triggered();
    // Proxy switching and the proxy folder.
    void on_actionUseProxy_triggered(bool checked);
    void on_actionProxyStorageSet_triggered();
    bool reloadForProxies(const QString& copy, bool proxiesOn);
    void offerMissingProxies();
    void on_actionClearRecentOnExit_toggled(bool checked);

    // Object names of the Open Other entries the engine's services allow, in menu order.
    static QStringList openOtherEntryNames(Mlt::Properties& producers, Mlt::Properties& filters, bool gpu);
    QMenu* openOtherMenu() const { return m_openOtherMenu; }
    void buildOpenOtherMenu();
    void onOpenOtherTriggered();
    void onOpenOtherTriggered(QWidget* panel);

    void onPropertiesDockTriggered(bool checked = true);
    void onPlaylistDockTriggered(bool checked = true);
    void onFiltersDockTriggered(bool checked = true);
    void onKeyframesDockTriggered(bool checked = true);
    void onHistoryDockTriggered(bool checked = true);
    void on_actionUndo_triggered();
    void on_actionRedo_triggered();
    void on_actionEnter_Full_Screen_triggered();
    void showMaximizedStart(bool maximized);
    void onGpuNotSupported();
    void onCaptureStateChanged(bool started);
    void onClipCopied();
    void on_actionAppDataShow_triggered();
    void on_actionAppDataSet_triggered();
    void on_actionSync_triggered();
    void on_actionShowToolbar_triggered(bool checked);
    void onToolbarVisibilityChanged(bool visible);
    void on_actionOpenOther2_triggered();
    void on_actionShowTextUnderIcons_toggled(bool checked);
    void on_actionShowSmallIcons_toggled(bool checked);
    void onFocusChanged(QWidget* old, QWidget* now) const;
    void onFocusObjectChanged(QObject* object) const;
    void onFocusWindowChanged(QWindow* window) const;

    // Keys, settings menu, video modes, layouts
    void onProfileTriggered(QAction* action);
    void onExternalTriggered(QAction* action);
    void on_menuExternal_aboutToShow();
    void onKeyerTriggered(QAction* action);
    void onLayoutTriggered(QAction* action);
    void on_actionLayoutPlaylist_triggered();
    void on_actionLayoutClip_triggered();
    void on_actionLayoutLogging_triggered();
    void on_actionLayoutEditing_triggered();
    void on_actionLayoutEffects_triggered();
    void on_actionLayoutColor_triggered();
    void on_actionLayoutAudio_triggered();
    void on_actionLayoutPlayer_triggered();
    void on_actionRestoreLayout_triggered();
    void on_actionLayoutAdd_triggered();
    void on_actionLayoutRemove_triggered();
    void on_actionAddCustomProfile_triggered();
    void on_actionProfileRemove_triggered();

    // Application-wide switches that take effect at the next start
    void onLanguageTriggered(QAction* action);
    void onDrawingMethodTriggered(QAction* action);
    void on_actionSystemTheme_triggered();
    void on_actionFusionDark_triggered();
    void on_actionFusionLight_triggered();
    void on_actionGPU_triggered(bool checked);
    void onSceneGraphInitialized();

    // Opening, saving, autosave and recovery
    bool isCompatibleWithGpuMode(MltXmlChecker& checker);
    bool isXmlRepaired(MltXmlChecker& checker, QString& fileName);
    void openMultiple(const QList<QUrl>& urls);
    void on_actionOpenXML_triggered();
    void on_actionOpenOther_triggered();
    bool on_actionSave_triggered();
    // False when the window is closing for a restart after the low-memory prompt.
    bool passesMemoryCheck();
    bool on_actionSave_As_triggered();
    void on_actionClose_triggered();
    void on_actionNew_triggered();
    void onAutosaveTimeout();

public:
    bool saveRepairedXmlFile(MltXmlChecker& checker, QString& fileName);
    bool checkAutoSave(QString& url);
    bool refusePipeOrDevice(const QString& url);
    void showIncompatibleProjectMessage(const QString& version);
    bool isOwnProjectFile(QString& resource, bool withDialog);
    bool isEmptyNamedProject() const;
    // Writes the open work as a project; false when nothing could be written.
    // With `into`, the text goes into that open file, which stays ours.
    bool saveProjectXml(const QString& fileName, bool withRelativePaths, QTemporaryFile* into = nullptr);
    // A loaded project is written out as a document of its own, not as a reference to its file.
    void markLoadedProject(Mlt::Producer& producer);
    // Saves to a new file and takes it as the project's file; false when the write failed.
    bool onProjectSaved(const QString& fileName, bool setProjectFolder);
    bool confirmDiscardChanges();
    bool confirmExitWithJobs();
    void removeUnfinishedExports();
    void showSaveError();
    // Pool thread: writes the document text taken on the GUI thread into the autosave copy.
    void doAutosave(const QString& xml, int generation);
    // The autosave copy's file name; empty when there is no autosave file.
    QString autosaveFileName();
    // Test hook only: the program itself autosaves every 60 s (but for its debugging aid).
    void setAutosaveIntervalForTest(int msec) { m_autosaveTimer.setInterval(msec); }
    const QTimer& autosaveTimer() const { return m_autosaveTimer; }
    // Once the run ends without the window's close (a termination signal): the jobs'
    // children are ended and the autosave tasks finish before the window goes.
    void stopBackgroundWork();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Asks the question; Yes restarts the program. True when it restarts.
    bool askRestart(const QString& question, QMessageBox::Icon icon = QMessageBox::Information);
    void chooseTheme(const QString& theme);
    void choosePreviewScale(int scale);
    void wireSourcePanel(QWidget* panel);
    void enableBinUpdate();
    void appendToMediaBin(const QString& path, LongUiTask& task, int index, int count);
    QWidget* createTimelinePanel(Mlt::Producer& producer);
    bool isBottomVideoTrack(Mlt::Producer& track) const;
    MainWindow();
    void setupHelpPages();
    void connectWindowRequests();
    void showRequestedText(const QString& title, const QString& text);
    void startNewProject(const QString& path, bool modeChosen, const QString& videoMode);
    void setupUndoStack();
    void setupPlayer();
    void setupScopes();
    void setupLayoutGroup();
    void setupPropertiesDock();
    void setupRecentDock();
    void replaceSourceByHash(const QString& hash, Mlt::Producer& producer);
    void replaceBinItemsByHash(const QString& hash, Mlt::Producer& producer, bool isProxy);
    void replaceTimelineClipsByHash(const QString& hash, Mlt::Producer& producer);
    // A fresh recent-projects panel becomes the Properties dock's content.
    void resetRecentProjectsPanel();
    void setupLeftTopDock();
    void setupUpdates();
    void showUpgradeCheckFailure();
    void setupEncodeDock();
    void setupJobsDock();
    void setupJobsProgress();
    void makeMenuBarAsTitleBar();
    QWidget* makeTitleBarLeft();
    QWidget* makeTitleBarRight();
    QPushButton* makeTitleButton(const QString& toolTip, const QString& icon);
    void updateTitleButtonIcon(QPushButton* button, bool hovered);
    // Opening, saving, autosave and recovery
    bool openProject(QString& url, MltXmlChecker& checker, bool& recovered);
    bool loadInEngine(const QString& fileName, const QString& saveUnder);
    Mlt::Producer* loadProjectInEngine(const QString& fileName, const QString& saveUnder, bool& cancelled);
    void replaceProject(bool recovered, bool loaded);
    void useAutomaticVideoModeIfChosen();
    QSharedPointer<AutoSaveFile> autosaveFile();
    void keepAutosaveFile(const QSharedPointer<AutoSaveFile>& file, bool recovered);
    Mlt::Service* serviceToSave(Mlt::Producer*& owned);
    bool writeAutosaveCopy(bool here);
    // No timeline tracks and a media bin with rows: the project is the bin.
    bool savesMediaBin() const { return !timelineHasTracks() && mediaPlaylistHasRows(); }
    void onProjectClosed();
    void returnToUntitled(bool channelsFirst);
    void setupTimelineDock();
    bool handleTimelineEditKey(QKeyEvent* event);
    bool handleTimelineTrackKey(QKeyEvent* event);
    bool handleZoomKey(QKeyEvent* event);
    bool selectNeighbourClip(QKeyEvent* event, int step);
    bool moveBetweenTracks(QKeyEvent* event, int step);
    void updateFilterRangeOfSelection();
    void setupPlaylistModel();
    void setupMediaPage();
    void loadPlaylistProject();
    void openTimelineInPlayer();
    void setupFilterController();
    void setupFilterPage();
    void setupKeyframesDock();
    void setupHistoryDock();
    void handleKeyframeKey(QKeyEvent* event);
    void wireFilterSource(QWidget* panel);
    void wireTimelineClipPanel(QWidget* panel, Mlt::Producer& producer);
    void closeProjectModels();
    void showMissingBlendPlugin(const QString& message);
    void replaceAutosaveFile(AutoSaveFile* file);
    void addRecent(const QString& path);
    void waitForAutosave();
    void clearStatusAction();

    // Keys, player settings, Open Other, dock toggles and small actions
    bool handleKey(QKeyEvent* event);
    bool handleLetterKey(QKeyEvent* event);
    bool handleTimelineToggleKey(QKeyEvent* event);
    bool handleNavigationKey(QKeyEvent* event);
    void onEscapeKey();
    bool mediaPageVisible() const;
    bool timelineDockVisible() const;
    bool isMediaPlaylistEmpty() const;
    void selectMediaRow(int row);
    void refreshAfterPlayerOption(bool reload);
    void setupShuttleInput();
    void setupDiagnostics();
    void logFocus() const;
    static bool eventDebugCallback(void** data);

    // Keys, settings menu, video modes, layouts
    void setupExternalMonitors();
    void setupLanguages();
    void setupThemeAndDrawingMethod();
    void setupCustomLayouts();
    void hideUnofferedSettings();
    void leaveLayoutPreset();
    void storeWindowState();
    void runLayoutPreset(int mode);
    void keepOutgoingLayout();
    void fitDocksOnScreen();
    void restoreLayoutOrArrange(int mode);

    Ui::MainWindow* ui;
    Player* m_player = nullptr;
    ScopeController* m_scopeController = nullptr;
    FilterController* m_filterController = nullptr;
    FiltersWd* m_filtersWd = nullptr;
    KeyframesDock* m_keyframesDock = nullptr;
    QDockWidget* m_historyDock = nullptr;
    bool m_historyDockShown = false;
    MultitrackModel* m_multitrack = nullptr;
    TimelineDock* m_timelineDock = nullptr;
    PlaylistModel* m_playlistModel = nullptr;
    LeftTopDockWd* m_leftTopDock = nullptr;
    QDockWidget* m_propertiesDock = nullptr;
    EncodeDock* m_encodeDock = nullptr;
    JobsDock* m_jobsDock = nullptr;
    QProgressBar* m_jobsProgress = nullptr;
    RecentProjectsWd* m_recentProjectsPanel = nullptr;
    RecentDock* m_recentDock = nullptr;
    QString m_currentFile;
    QString m_saveError; // why the last project save failed, as the system said it
    bool m_saveNameTooLong = false; // the last save failed for a name its folder cannot take
    bool m_kKeyHeld = false;
    QUndoStack* m_undoStack = nullptr;
    QActionGroup* m_profileGroup = nullptr;
    QActionGroup* m_externalGroup = nullptr;
    QActionGroup* m_keyerGroup = nullptr;
    QActionGroup* m_layoutGroup = nullptr;
    QActionGroup* m_previewScaleGroup = nullptr;
    QActionGroup* m_languagesGroup = nullptr;
    QActionGroup* m_customLayoutGroup = nullptr;
    // The docks are not arranged for the stored layout mode at start: until a
    // layout is applied, the window holds no arrangement worth keeping for it.
    bool m_layoutArranged = false;
    QMenu* m_keyerMenu = nullptr;
    QMenu* m_customProfileMenu = nullptr;
    QStringList m_multipleFiles;
    bool m_isPlaylistLoaded = false;
    QSharedPointer<AutoSaveFile> m_autosaveFile;
    // Recursive: the recovery question holds it while its dialog runs the event loop.
    QRecursiveMutex m_autosaveMutex;
    int m_exitCode = 0;
    // Autosave reads the engine on this thread; it waits while a proxy switch reloads on the pool.
    bool m_switchingProxy = false;
    bool m_settingsWriteFailureShown = false;
    // The engine loads a project on a thread of its own while the window keeps running.
    bool m_loadingProject = false;
    QAction* m_statusBarAction = nullptr;
    QToolButton* m_statusActionButton = nullptr;
    QTimer m_statusActionTimer;
    QDateTime m_clipboardUpdatedAt;
    QDateTime m_sourceUpdatedAt;
    QPointer<QWidget> m_currentSourcePanel;
    QString m_sourcePanelName;
    QNetworkAccessManager* m_network = nullptr;
    QString m_versionCheckUrl;
    QString m_upgradeUrl;
    QPushButton* m_minimizeButton = nullptr;
    QPushButton* m_maximizeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTimer m_oneSecondTimer;
    QSharedMemory* m_singleInstanceMemory = nullptr;
    // Opening, saving, autosave and recovery; the last two under m_autosaveMutex.
    QTimer m_autosaveTimer;
    QAtomicInt m_autosaveGeneration = 0;
    bool m_autosaveStopped = false;
    std::atomic_bool m_autosaveFailureShown {false};
    // A copy of the process is making the autosave text: a tick meanwhile waits for the next.
    std::atomic_bool m_autosaveTextPending {false};
    // Set at the end of the run: a copy of the process still making the text is ended.
    std::atomic_bool m_autosaveCancelled {false};
    // The pool's autosave tasks use the window: it waits for them before it goes.
    PoolTasks m_autosaveTasks;
    int m_navigationPosition = 0;
    QMenu* m_openOtherMenu = nullptr;
};

#endif
