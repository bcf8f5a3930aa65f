#include "mainwindow.h"
#include "mainwindow_p.h"
#include "controllers/filtercontroller.h"
#include "ui_mainwindow.h"

#include "docks/recentdock.h"

#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>

#include <Mlt.h>

#include "docks/lefttopdock.h"
#include "glwidget.h"
#include "leapnetworklistener.h"
#include "logger.h"
#include "player.h"

// Keys, key forwarding into QML views, jog and shuttle.

using namespace MainWindowShared;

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

} // namespace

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
    case Qt::Key_F5:
        // Zoom, keyframe and filter trims act on the timeline, keyframes and
        // filter views; without them the key is taken and does nothing.
        return true;
    case Qt::Key_F3:
        onRecentDockTriggered();
        m_recentDock->find();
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
        if (isExactly(event, Qt::ShiftModifier)) {
            m_filterController->removeCurrent();
            return true;
        }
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
    if (auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget()))
        connect(video, &Mlt::GLWidget::gpuNotSupported, this, &MainWindow::onGpuNotSupported);
}
