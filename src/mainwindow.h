#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "qframelessmainwindow.h"

class AutoSaveFile;
class LeftTopDockWd;
class Player;
class QAction;
class QActionGroup;
class QCloseEvent;
class QDockWidget;
class QLabel;
class QPushButton;
class QScrollArea;
class QSharedMemory;
class QToolButton;
class QUndoStack;

namespace Mlt {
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
// messages and answers a second start of the program.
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

    // The single-instance segment the poll watches; not owned.
    void setSingleInstanceMemory(QSharedMemory* memory) { m_singleInstanceMemory = memory; }
    QSharedMemory* singleInstanceMemory() const { return m_singleInstanceMemory; }

    // Closes the window so that the event loop ends with the restart code.
    void requestRestart();
    int exitCode() const { return m_exitCode; }

    // The name of the property panel class that shows a producer, or empty when
    // no source panel fits (timeline panels and none).
    static QString sourcePanelName(Mlt::Producer& producer);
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
    void setupDockCorners();
    bool isKeyframesDockVisible() const;
    void removeAppDataSetAction();
    QAction* actionAddCustomProfile() const;
    QAction* actionProfileRemove() const;

    // Media bin and timeline hooks; false and null until they exist.
    bool timelineHasTracks() const;
    Mlt::Playlist* mediaPlaylist() const;

    void reverseCurrentClip();
    void mirrorClip();
    void cropSelection();

    // Members other parts of the program reach.
    Player* player() const { return m_player; }
    QUndoStack* undoStack() const { return m_undoStack; }
    LeftTopDockWd* leftTopDock() const { return m_leftTopDock; }
    QDockWidget* propertiesDock() const { return m_propertiesDock; }
    QScrollArea* sourceArea() const { return m_sourceArea; }
    QLabel* propertiesTitle() const { return m_propertiesTitle; }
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
    void hideProducer();
    void closeProducer();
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
    void onPlayerTabIndexChanged(int index);
    void onProfileChanged();

    void updateLayoutSwitcher();
    void clearCurrentLayout();

    void maximizedChanged(bool maximized);
    void openVideo();
    void onEncodeTriggered();
    void onShowAboutDialog();
    void onShowHelpCenter();
    void processMultipleFiles();

    void on_actionChannels1_triggered(bool checked);
    void on_actionChannels2_triggered(bool checked);
    void on_actionChannels6_triggered(bool checked);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    MainWindow();
    void setupUndoStack();
    void setupPlayer();
    void setupLayoutGroup();
    void setupPropertiesDock();
    void setupLeftTopDock();
    void makeMenuBarAsTitleBar();
    QWidget* makeTitleBarLeft();
    QWidget* makeTitleBarRight();
    QPushButton* makeTitleButton(const QString& toolTip, const QString& icon);
    void updateTitleButtonIcon(QPushButton* button, bool hovered);
    bool openProject(QString& url);
    void clearStatusAction();

    Ui::MainWindow* ui;
    Player* m_player = nullptr;
    LeftTopDockWd* m_leftTopDock = nullptr;
    QDockWidget* m_propertiesDock = nullptr;
    QLabel* m_propertiesTitle = nullptr;
    QScrollArea* m_sourceArea = nullptr;
    QString m_currentFile;
    bool m_kKeyHeld = false;
    QUndoStack* m_undoStack = nullptr;
    QActionGroup* m_profileGroup = nullptr;
    QActionGroup* m_externalGroup = nullptr;
    QActionGroup* m_keyerGroup = nullptr;
    QActionGroup* m_layoutGroup = nullptr;
    QStringList m_multipleFiles;
    bool m_isPlaylistLoaded = false;
    QSharedPointer<AutoSaveFile> m_autosaveFile;
    QMutex m_autosaveMutex;
    int m_exitCode = 0;
    QAction* m_statusBarAction = nullptr;
    QToolButton* m_statusActionButton = nullptr;
    QTimer m_statusActionTimer;
    QDateTime m_clipboardUpdatedAt;
    QDateTime m_sourceUpdatedAt;
    QPointer<QWidget> m_currentSourcePanel;
    QString m_sourcePanelName;
    QPushButton* m_minimizeButton = nullptr;
    QPushButton* m_maximizeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTimer m_oneSecondTimer;
    QSharedMemory* m_singleInstanceMemory = nullptr;
};

#endif
