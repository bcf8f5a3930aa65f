#ifndef PLAYER_H
#define PLAYER_H

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "sharedframe.h"
#include "transportcontrol.h"

class QAction;
class QTimer;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QSlider;
class QTabBar;
class QToolButton;
class ScrubBar;
class PositionField;

// Stands in for the picture while the current source is audio only: a music
// symbol centred on black.
class MusicThumbnailWd : public QWidget
{
    Q_OBJECT

public:
    explicit MusicThumbnailWd(QWidget* parent = nullptr);
    void setFrameSize(int width, int height);
    QFrame* backgroundFrame() const { return m_frame; }

private:
    QFrame* m_frame;
};

// The preview panel: the controller's video, the scrub bar, the position and
// duration read-outs, Play and zoom, the Source/Project state and the volume
// popup. It drives playback only through its transport signals.
class NewProjectFolder;

class Player : public QWidget
{
    Q_OBJECT

public:
    enum TabIndex { SourceTabIndex = 0, ProjectTabIndex = 1 };
    Q_ENUM(TabIndex)

    explicit Player(QWidget* parent = nullptr);

    void setIn(int in);
    void setOut(int out);
    void setMarkers(const QList<int>& markers);
    void moveVideoToScreen(int screen);
    void connectTransport(TransportControllable* transport);
    void setPauseAfterOpen(bool pause) { m_pauseAfterOpen = pause; }
    TabIndex tabIndex() const;
    int position() const { return m_position; }
    // The shown frame, or after a seek whose frame is not shown yet the frame it goes
    // to: steps and points set from the keyboard count from here.
    int targetPosition() const;
    double setVolume(int value);

    // The widgets, for the window's layouts and its keyboard handling.
    ScrubBar* scrubBar() const { return m_scrubBar; }
    PositionField* positionSpinner() const { return m_positionSpinner; }
    QLabel* durationLabel() const { return m_durationLabel; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QPushButton* muteButton() const { return m_muteButton; }
    QFrame* volumePopup() const { return m_volumePopup; }
    QToolButton* zoomButton() const { return m_zoomButton; }
    QMenu* zoomMenu() const { return m_zoomMenu; }
    QTabBar* tabBar() const { return m_tabBar; }
    NewProjectFolder* startPage() const { return m_startPage; }
    // The start page stands in the video's place while nothing is open.
    void showStartPage(bool show);
    QWidget* transportBar() const { return m_transportBar; }
    MusicThumbnailWd* audioOverlay() const { return m_musicOverlay; }
    QScrollBar* horizontalScrollBar() const { return m_horizontalScroll; }
    QScrollBar* verticalScrollBar() const { return m_verticalScroll; }
    QWidget* videoContainer() const { return m_videoContainer; }
    QAction* actionPlay() const { return m_actionPlay; }
    QAction* actionPause() const { return m_actionPause; }
    QAction* actionSkipNext() const { return m_actionSkipNext; }
    QAction* actionSkipPrevious() const { return m_actionSkipPrevious; }
    QAction* actionRewind() const { return m_actionRewind; }
    QAction* actionFastForward() const { return m_actionFastForward; }
    QAction* actionVolume() const { return m_actionVolume; }
    bool isAudioOnly() const { return m_isAudioOnly; }
    int monitorScreen() const { return m_monitorScreen; }

signals:
    void endOfStream();
    void showStatusMessage(QString);
    // Both carry the change applied to the producer's point, not the point.
    void inChanged(int delta);
    void outChanged(int delta);
    void played(double speed);
    void paused();
    void stopped();
    void seeked(int position);
    void rewound(bool forceChangeDirection);
    void fastForwarded(bool forceChangeDirection);
    void previousSought(int currentPosition);
    void previousSought();
    void nextSought(int currentPosition);
    void nextSought();
    void zoomChanged(float zoom);
    void gridChanged(int grid);
    void tabIndexChanged(int index);

public slots:
    void play(double speed = 1.0);
    void pause();
    void stop();
    void togglePlayPaused();
    void seek(int position);
    void reset();
    void onProducerOpened(bool play = true);
    void postProducerOpened();
    void onDurationChanged();
    void onFrameDisplayed(const SharedFrame& frame);
    void onVolumeChanged(int value);
    void onCaptureStateChanged(bool capturing);
    void rewind(bool forceChangeDirection = true);
    void fastForward(bool forceChangeDirection = true);
    void showPaused();
    void showPlaying();
    void switchToTab(Player::TabIndex index);
    void enableTab(Player::TabIndex index, bool enabled = true);
    void onTabBarClicked(int index);
    void setStatusLabel(const QString& text, int timeoutSeconds, QAction* action);
    void showIdleStatus();
    void focusPositionSpinner();
    void onInChanged(int in);
    void onOutChanged(int out);
    void on_actionSkipNext_triggered();
    void on_actionSkipPrevious_triggered();
    void on_actionVolume_triggered() {}
    void onMuteButtonToggled(bool checked);
    void setZoom(float zoom, const QIcon& icon);
    void onZoomTriggered();
    void toggleZoom(bool checked);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int lengthOf(Mlt::Producer& producer) const;
    void createActions();
    void createVideoArea(class QVBoxLayout* column);
    void createVolumePopup();
    void createTransportBar();
    void createZoomButton();
    void connectWidgets();
    void adjustScrollBars(float horizontal, float vertical);
    void setPlayState(bool playing, bool seekable);
    void callOffOpening();
    void setVolumeIcons(bool muted);
    int lastFrameLimit() const;
    // Neither waiting for the out point's frame nor held on it.
    void releaseOutPoint();

    QAction* m_actionPlay = nullptr;
    QAction* m_actionPause = nullptr;
    QAction* m_actionSkipNext = nullptr;
    QAction* m_actionSkipPrevious = nullptr;
    QAction* m_actionRewind = nullptr;
    QAction* m_actionFastForward = nullptr;
    QAction* m_actionVolume = nullptr;
    ScrubBar* m_scrubBar = nullptr;
    PositionField* m_positionSpinner = nullptr;
    QLabel* m_durationLabel = nullptr;
    QFrame* m_volumePopup = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QPushButton* m_muteButton = nullptr;
    QIcon m_playIcon;
    QIcon m_pauseIcon;
    enum class PlayState { Unset, Paused, Playing, Live };
    PlayState m_playState = PlayState::Unset;
    int m_position = 0;
    int m_seekTarget = -1;
    int m_playPosition = 2147483647;
    int m_stoppedAt = -1;
    // Stopped on the out point and not moved since.
    bool m_heldAtOut = false;
    int m_previousIn = -1;
    int m_previousOut = -1;
    double m_savedVolume = 1.0;
    int m_duration = 0;
    bool m_isSeekable = false;
    float m_zoomToggleFactor = 1.0f;
    bool m_pauseAfterOpen = false;
    // The play that follows an open, and the refresh that follows a paused one;
    // a transport key before they come calls them off.
    QTimer* m_delayedStart = nullptr;
    QTimer* m_openedRefresh = nullptr;
    int m_monitorScreen = -1;
    QPointer<TransportControllable> m_currentTransport;
    QScrollBar* m_horizontalScroll = nullptr;
    QScrollBar* m_verticalScroll = nullptr;
    QToolButton* m_zoomButton = nullptr;
    QMenu* m_zoomMenu = nullptr;
    QTabBar* m_tabBar = nullptr;
    QWidget* m_videoWidget = nullptr;
    QWidget* m_videoContainer = nullptr;
    NewProjectFolder* m_startPage = nullptr;
    QHBoxLayout* m_videoLayout = nullptr;
    QWidget* m_transportBar = nullptr;
    MusicThumbnailWd* m_musicOverlay = nullptr;
    bool m_isAudioOnly = false;
};

#endif
