/*
 * Turns key presses and shuttle messages into seeks, trims and calls on the docks. eventFilter()
 * sees events first and gives keys to a focused QML item; other keys reach keyPressEvent(), and
 * handleKey() sorts them by key into the letter, zoom, keyframe and navigation handlers. A
 * handler's true accepts the event, its false leaves the key to the base class. Two members carry
 * state between keys: m_kKeyHeld makes J and L step single frames while K is down, and
 * m_navigationPosition lets a move between tracks aim at the clip chosen by the last sideways
 * move.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "controllers/filtercontroller.h"
#include "ui_mainwindow.h"

#include "docks/recentdock.h"
#include "docks/timelinedock.h"

#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>

#include <Mlt.h>

#include "docks/keyframesdock.h"
#include "lefttop/filterswd.h"
#include "lefttop/playlistwd.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlproducer.h"
#include "docks/lefttopdock.h"
#include "glwidget.h"
#include "leapnetworklistener.h"
#include "logger.h"
#include "player.h"

// Keys, key forwarding into QML views, jog and shuttle.

using namespace MainWindowShared;

namespace {

// The whole set has to match. Keypad keys also carry KeypadModifier, so Shift with a keypad key is
// not exactly Shift.
bool isExactly(const QKeyEvent* event, Qt::KeyboardModifiers modifiers)
{
    return event->modifiers() == modifiers;
}

// Further modifiers are allowed: Ctrl+Alt+Shift passes a test for Ctrl+Alt. Where combinations
// overlap, the order of the branches therefore decides.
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
    // For example 29.97 + 0.5 = 30.47, which floors to 30, and 23.976 becomes 24.
    return int(std::floor(mlt().profile().fps() + 0.5));
}

// Pages of the left-top dock offer their operations by name when they have them.
void invokeIfPresent(QObject* object, const char* signature, int argument = 0)
{
    if (!object)
        return;
    const QMetaObject* meta = object->metaObject();
    // The lookup compares normalized signatures and finds only what the meta-object knows:
    // signals, slots and invokable methods. An object without the method is left alone silently.
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    if (index < 0)
        return;
    // The argument is handed over only to a method with exactly one parameter, which must be an
    // int.
    const QMetaMethod method = meta->method(index);
    if (method.parameterCount() == 1)
        method.invoke(object, Q_ARG(int, argument));
    else
        method.invoke(object);
}

// Return in a one-line text field of a view, or Escape in any of its text fields, ends the
// typing there. A popup's field (the filter search) keeps the keys while the popup is open.
bool endsTyping(int key, const QQuickItem* item)
{
    // Classes are matched by name along the inheritance chain, so controls derived from these
    // types count and no private Qt header is needed.
    const bool line = item->inherits("QQuickTextInput");
    const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Return in a QQuickTextEdit fails this test, because there it belongs to the text as a new
    // line.
    if (!(line && returnKey) && !(key == Qt::Key_Escape && (line || item->inherits("QQuickTextEdit"))))
        return false;
    // The walk starts at the item itself and goes up to the root, so a popup at any level above
    // the field is found.
    for (const QQuickItem* parent = item; parent; parent = parent->parentItem()) {
        if (parent->inherits("QQuickPopupItem"))
            return false;
    }
    return true;
}

} // namespace

// Runs before the watched object gets the event. Returning true ends the delivery, so each early
// true below means the event has been dealt with here.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Drags and drops on the video widget go to it untouched.
    if ((type == QEvent::DragEnter || type == QEvent::Drop) && watched == mlt().videoWidget())
        return false;
    if (type == QEvent::KeyPress) {
        auto key = static_cast<QKeyEvent*>(event);
        // Tested ahead of the forwarding to QML, so Shift+Escape leads back to the player even
        // while a text field has the focus.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::ShiftModifier) {
            m_player->setFocus();
            return true;
        }
        // The export dock has no menu entry: this key is its way in.
        const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        // Masked rather than compared, so the keypad's 0 works as well. There is no return: the
        // same press goes on through the steps below.
        if (key->key() == Qt::Key_0 && (key->modifiers() & ctrlAlt) == ctrlAlt)
            onKadrionEncodeTriggered(true);
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        // The widget with the focus decides, not the watched object. Without an active QML item
        // the key takes the normal way to keyPressEvent().
        auto quick = qobject_cast<QQuickWidget*>(QApplication::focusWidget());
        if (quick && quick->quickWindow() && quick->quickWindow()->activeFocusItem()) {
            // Handling the key may delete the item, so a guarded pointer is held and tested again
            // after the send.
            QPointer<QQuickItem> item = quick->quickWindow()->activeFocusItem();
            // Worked out before the item sees the key, since its handler may destroy the item or
            // move the focus.
            const bool ending = type == QEvent::KeyPress && endsTyping(static_cast<QKeyEvent*>(event)->key(), item);
            // An item that does not want the key ignores the event. Accepting beforehand makes the
            // flag read after the send the item's own answer.
            event->accept();
            QCoreApplication::sendEvent(item, event);
            // The field has taken the value; the keys go back to the window, this one with them.
            if (ending && item && item->hasActiveFocus()) {
                // Done only if the item still has the focus; when its handler has already moved
                // the focus, that choice stands.
                m_player->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
            // An ignored key is offered to the parent of the quick widget and can climb from there
            // to the window. The filter still returns true, so the watched object does not get the
            // same event a second time.
            if (!event->isAccepted() && quick->parentWidget())
                QCoreApplication::sendEvent(quick->parentWidget(), event);
            return true;
        }
    }
    if (type == QEvent::HoverEnter || type == QEvent::HoverLeave) {
        auto button = qobject_cast<QPushButton*>(watched);
        // Nothing is returned here: the hover event still goes on to the button after its icon is
        // changed.
        if (button && (button == m_minimizeButton || button == m_maximizeButton || button == m_closeButton))
            updateTitleButtonIcon(button, type == QEvent::HoverEnter);
    }
    return QObject::eventFilter(watched, event);
}

// Ends the hold begun by K in handleLetterKey(), after which J and L rewind and play forward
// again.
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
    // Comes before the accepted test below, so the log can also show an event that would stop
    // there.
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
    // Letters and digits are sorted out by range first, so the switch sees only the remaining keys
    // and 0.
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return handleLetterKey(event);
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Rows count from zero: key 3 gives 3 - 1 = 2, the third row. With other modifiers or no
        // visible list, the digit is taken without effect.
        if (isPlainOrKeypad(event) && mediaPageVisible() && mediaPlaylistHasRows())
            selectMediaRow(key - Qt::Key_1);
        return true;
    }
    switch (key) {
    case Qt::Key_Space:
        // Space in any other combination, or with the timeline hidden, goes back to the base
        // class.
        if (!(isExactly(event, Qt::ControlModifier) && timelineDockVisible()))
            return false;
        m_timelineDock->selectClipUnderPlayhead();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        return handleZoomKey(event);
    // On a US layout Shift turns the bracket keys into brace keys, which arrive as codes of their
    // own.
    case Qt::Key_Semicolon:
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
    case Qt::Key_BraceLeft:
    case Qt::Key_BraceRight:
        handleKeyframeKey(event);
        return true;
    case Qt::Key_F5:
        m_multitrack->reload(false);
        if (m_keyframesDock)
            m_keyframesDock->model().reload();
        return true;
    case Qt::Key_F3:
        onRecentDockTriggered();
        m_recentDock->find();
        return true;
    case Qt::Key_0:
        // A visible timeline goes before the media list; only without it does 0 choose row 9, the
        // tenth.
        if (isPlainOrKeypad(event) && timelineDockVisible())
            emit m_timelineDock->zoomToFit();
        else if (isPlainOrKeypad(event) && mediaPageVisible() && mediaPlaylistHasRows())
            selectMediaRow(9);
        // Alt rules out the plain test above, so a press never fits both zooms.
        if (isKeyframesDockVisible() && isHeld(event, Qt::AltModifier))
            emit m_keyframesDock->zoomToFit();
        return true;
    case Qt::Key_Escape:
        onEscapeKey();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Tracks on the timeline win even when the media page is the one on screen; the list is
        // edited only while the timeline has none. Shift alone calls removeSelection(false), and
        // other modifiers lift as a plain press does.
        if (timelineHasTracks()) {
            onTimelineDockTriggered();
            if (isExactly(event, Qt::ShiftModifier))
                m_timelineDock->removeSelection(false);
            else
                m_timelineDock->liftSelection();
        } else if (mediaPlaylistHasRows() && mediaPage()) {
            onPlaylistDockTriggered(true);
            mediaPage()->on_removeButton_clicked();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A negative start means there is no item to act on. Return without exactly Shift or
        // exactly Ctrl does nothing, but is still taken.
        if (mediaPageVisible() && mediaPage()->currentItemStart() >= 0) {
            if (isExactly(event, Qt::ShiftModifier))
                mediaPage()->on_actionGoto_triggered();
            else if (isExactly(event, Qt::ControlModifier))
                mediaPage()->on_actionOpen_triggered();
        }
        return true;
    case Qt::Key_F2:
        onPropertiesDockTriggered(true);
        emit renameRequested();
        return true;
    case Qt::Key_F11:
        on_actionEnter_Full_Screen_triggered();
        return true;
    default:
        // Anything not listed is tried as a navigation key, whose false finally leaves it to the
        // base class.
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
        // The length is a frame count, so 100 frames ask for position 100, one past the last
        // frame, 99. As in seekBySeconds(), the limit is left to the player.
        if (mlt().producer() && mlt().producer()->is_valid())
            m_player->seek(mlt().producer()->get_length());
        return true;
    case Qt::Key_Left:
        // A true result also covers a Ctrl+Left that had no clip to go to, so it never turns into
        // a frame step.
        if (!selectNeighbourClip(event, -1))
            stepLeftOneFrame();
        return true;
    case Qt::Key_Right:
        if (!selectNeighbourClip(event, 1))
            stepRightOneFrame();
        return true;
    case Qt::Key_Up:
        return moveBetweenTracks(event, -1);
    case Qt::Key_Down:
        return moveBetweenTracks(event, 1);
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The factors multiply: 1 second plain, 5 with Ctrl, 2 with Shift, 10 with both.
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
        // The exact test lets Ctrl+Shift+D go on to the next branch, which clears the media page's
        // selection instead of the timeline's.
        if (isExactly(event, Qt::ControlModifier)) {
            m_timelineDock->setSelection();
            m_multitrack->reload(false);
            return true;
        }
        if (isHeld(event, Qt::ControlModifier | Qt::ShiftModifier)) {
            onPlaylistDockTriggered(true);
            if (PlaylistWd* page = mediaPage())
                page->on_actionSelectNone_triggered();
            return true;
        }
        return false;
    case Qt::Key_F:
        if (event->modifiers() == Qt::NoModifier || isExactly(event, Qt::ControlModifier)) {
            // The page gets its full size first: in the bar it is 3 x 3 pixels.
            onFiltersDockTriggered();
            invokeIfPresent(m_leftTopDock->filterPage(), "openFilterMenu()");
            return true;
        }
        if (isExactly(event, Qt::ShiftModifier)) {
            m_filterController->removeCurrent();
            return true;
        }
        // Ctrl+Shift+F gets this far because it fails both exact tests above.
        if (isHeld(event, Qt::ControlModifier | Qt::ShiftModifier)) {
            on_actionEnter_Full_Screen_triggered();
            return true;
        }
        return false;
    case Qt::Key_I:
        if (isExactly(event, Qt::ControlModifier)) {
            onTimelineDockTriggered();
            m_timelineDock->addVideoTrack();
        } else if (isHeld(event, Qt::ControlModifier | Qt::AltModifier)) {
            onTimelineDockTriggered();
            m_timelineDock->insertTrack();
        } else {
            setInToCurrent(isHeld(event, Qt::ShiftModifier));
        }
        return true;
    case Qt::Key_O:
        setOutToCurrent(isHeld(event, Qt::ShiftModifier));
        return true;
    case Qt::Key_J:
        // With K down, J goes from frame 120 to 119; otherwise it starts a rewind.
        if (m_kKeyHeld)
            m_player->seek(m_player->targetPosition() - 1);
        else
            m_player->rewind(false);
        return true;
    case Qt::Key_K:
        m_player->pause();
        // Stays set until keyReleaseEvent() sees K go up.
        m_kKeyHeld = true;
        return true;
    case Qt::Key_L:
        // While the timeline has no tracks, Ctrl+L is treated like a plain L.
        if (ctrl && timelineHasTracks()) {
            const int track = m_timelineDock->currentTrack();
            m_timelineDock->setTrackLock(track, !m_timelineDock->isTrackLocked(track));
            return true;
        }
        if (m_kKeyHeld)
            m_player->seek(m_player->targetPosition() + 1);
        else
            m_player->fastForward(false);
        return true;
    case Qt::Key_P:
        return handleTimelineToggleKey(event);
    case Qt::Key_T:
        m_player->focusPositionSpinner();
        return true;
    case Qt::Key_A:
    case Qt::Key_B:
    case Qt::Key_C:
    case Qt::Key_R:
    case Qt::Key_S:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
        return handleTimelineEditKey(event);
    case Qt::Key_H:
    case Qt::Key_M:
    case Qt::Key_U:
        return handleTimelineTrackKey(event);
    // Returned as not taken, so the base class gets these letters.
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
    // A plain P ends here, taken without effect. R arrives only with Ctrl held, by way of
    // handleTimelineEditKey().
    if (!isHeld(event, Qt::ControlModifier))
        return true;
    if (event->key() == Qt::Key_P) {
        if (isExactly(event, Qt::ControlModifier)) {
            s.setTimelineSnap(!s.timelineSnap());
            return true;
        }
        // The two tests are independent: Ctrl+Alt+Shift+P switches both settings.
        if (isHeld(event, Qt::AltModifier))
            s.setTimelineScrollZoom(!s.timelineScrollZoom());
        if (isHeld(event, Qt::ShiftModifier))
            s.setTimelineCenterPlayhead(!s.timelineCenterPlayhead());
        return true;
    }
    // Here Alt goes before Shift, so Ctrl+Alt+Shift+R switches only the all-tracks setting.
    if (isHeld(event, Qt::AltModifier)) {
        s.setTimelineRippleAllTracks(!s.timelineRippleAllTracks());
    } else if (isHeld(event, Qt::ShiftModifier)) {
        // Both settings get the new ripple value instead of each being inverted: ripple off with
        // all tracks on becomes both on, never a mixed pair.
        const bool ripple = !s.timelineRipple();
        s.setTimelineRippleAllTracks(ripple);
        s.setTimelineRipple(ripple);
    } else {
        s.setTimelineRipple(!s.timelineRipple());
    }
    return true;
}

// Moves between the source and project tabs according to what is loaded. From a playlist, a
// timeline with tracks comes first, then a valid saved producer, and last the media page's open
// action.
void MainWindow::onEscapeKey()
{
    const bool hasSaved = mlt().savedProducer() && mlt().savedProducer()->is_valid();
    if (mlt().isPlaylist()) {
        if (timelineHasTracks())
            m_player->onTabBarClicked(Player::ProjectTabIndex);
        else if (hasSaved)
            m_player->onTabBarClicked(Player::SourceTabIndex);
        else if (PlaylistWd* page = mediaPage())
            page->on_actionOpen_triggered();
    } else if (mlt().isMultitrack()) {
        // Without a valid saved producer there is no source to return to, and Escape does nothing.
        if (hasSaved)
            m_player->onTabBarClicked(Player::SourceTabIndex);
    } else if (timelineHasTracks() || !isMediaPlaylistEmpty()) {
        // For any other producer, the project tab is opened only when the timeline or the media
        // list holds something.
        m_player->onTabBarClicked(Player::ProjectTabIndex);
    }
}

bool MainWindow::mediaPageVisible() const
{
    QWidget* page = m_leftTopDock ? m_leftTopDock->mediaPage() : nullptr;
    // isVisible() is also false when a parent, such as the dock, is hidden.
    return page && page->isVisible();
}

bool MainWindow::timelineDockVisible() const
{
    return m_timelineDock && m_timelineDock->isVisible();
}

// A missing playlist counts as empty, so callers need no null test of their own.
bool MainWindow::isMediaPlaylistEmpty() const
{
    Mlt::Playlist* playlist = mediaPlaylist();
    return !playlist || playlist->count() < 1;
}

bool MainWindow::mediaPlaylistHasRows() const
{
    return !isMediaPlaylistEmpty();
}

// The row is zero-based. The page is brought up first and then gets the row, provided it offers
// setIndex(int); the row is not compared with the list's length here.
void MainWindow::selectMediaRow(int row)
{
    onPlaylistDockTriggered(true);
    invokeIfPresent(m_leftTopDock->mediaPage(), "setIndex(int)", row);
}

void MainWindow::stepLeftOneFrame()
{
    m_player->seek(m_player->targetPosition() - 1);
}

void MainWindow::stepRightOneFrame()
{
    m_player->seek(m_player->targetPosition() + 1);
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
    // At 29.97 frames per second a second counts as 30 frames, so 5 seconds from frame 200 lead to
    // 200 + 5 * 30 = 350.
    m_player->seek(m_player->targetPosition() + seconds * framesPerSecond());
}

// Ripple matters only for the timeline trim; on an open clip it is not used.
void MainWindow::setInToCurrent(bool ripple)
{
    // A project on the timeline is trimmed there.
    if (m_player->tabIndex() == Player::ProjectTabIndex && timelineHasTracks()) {
        // The first argument names the edge: false here for the in side, true in setOutToCurrent()
        // for the out side.
        m_timelineDock->trimClipAtPlayhead(false, ripple);
        return;
    }
    if (!mlt().isSeekableClip())
        return;
    const int position = m_player->targetPosition();
    m_player->setIn(position);
    emit m_player->inChanged(position - mlt().producer()->get_in());
}

void MainWindow::setOutToCurrent(bool ripple)
{
    if (m_player->tabIndex() == Player::ProjectTabIndex && timelineHasTracks()) {
        m_timelineDock->trimClipAtPlayhead(true, ripple);
        return;
    }
    if (!mlt().isSeekableClip())
        return;
    const int position = m_player->targetPosition();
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
    // Owned by the window, so the listener and its connections last as long as the window does.
    auto listener = new LeapNetworkListener(this);
    connect(listener, &LeapNetworkListener::shuttle, this, &MainWindow::onShuttle);
    connect(listener, &LeapNetworkListener::jogRightFrame, this, &MainWindow::stepRightOneFrame);
    connect(listener, &LeapNetworkListener::jogRightSecond, this, &MainWindow::stepRightOneSecond);
    connect(listener, &LeapNetworkListener::jogLeftFrame, this, &MainWindow::stepLeftOneFrame);
    connect(listener, &LeapNetworkListener::jogLeftSecond, this, &MainWindow::stepLeftOneSecond);
    if (auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget()))
        connect(video, &Mlt::GLWidget::gpuNotSupported, this, &MainWindow::onGpuNotSupported);
}

// Timeline rows of the key map.

bool MainWindow::handleZoomKey(QKeyEvent* event)
{
    // Plus and Equal both enlarge, so on layouts where they share a key it works with or without
    // Shift.
    const bool bigger = event->key() != Qt::Key_Minus;
    if (isKeyframesDockVisible() && isHeld(event, Qt::AltModifier))
        bigger ? emit m_keyframesDock->zoomIn() : emit m_keyframesDock->zoomOut();
    // Alt keeps the key away from the timeline even when the keyframes dock is hidden and nothing
    // was zoomed.
    if (!timelineDockVisible() || isHeld(event, Qt::AltModifier))
        return true;
    if (isHeld(event, Qt::ControlModifier))
        bigger ? emit m_timelineDock->makeTracksTaller() : emit m_timelineDock->makeTracksShorter();
    else
        bigger ? emit m_timelineDock->zoomIn() : emit m_timelineDock->zoomOut();
    return true;
}

// Handles the letters shared by the timeline and the media page. In most cases the dock or page
// concerned is brought up before the command runs, and every path returns true, so these letters
// never reach the base class.
bool MainWindow::handleTimelineEditKey(QKeyEvent* event)
{
    QWidget* media = m_leftTopDock->mediaPage();
    const bool shiftOnly = isExactly(event, Qt::ShiftModifier);
    const bool ctrlAlt = isHeld(event, Qt::ControlModifier | Qt::AltModifier);
    const bool usable = timelineHasTracks();
    // Each point holds the clip index in x and the track index in y, while the dock's calls take
    // the track first; hence y before x in the calls below.
    const QList<QPoint> selection = m_timelineDock->selection();
    switch (event->key()) {
    case Qt::Key_A:
        if (shiftOnly) {
            onPlaylistDockTriggered(true);
            invokeIfPresent(media, "on_actionAppendCut_triggered()");
        } else if (isHeld(event, Qt::ControlModifier | Qt::ShiftModifier)) {
            onPlaylistDockTriggered(true);
            invokeIfPresent(media, "on_actionSelectAll_triggered()");
        } else if (isExactly(event, Qt::ControlModifier)) {
            onTimelineDockTriggered();
            m_timelineDock->selectAll();
        } else if (event->modifiers() == Qt::NoModifier) {
            onTimelineDockTriggered();
            m_timelineDock->append(-1);
        }
        // A combination that fits no branch, such as Alt+A, is still taken.
        return true;
    case Qt::Key_B:
        if (ctrlAlt) {
            const int track = m_timelineDock->currentTrack();
            const QModelIndex index = m_multitrack->index(track);
            // An invalid index means there is no such track. The bottom video track keeps its
            // compositing setting.
            if (index.isValid() && !index.data(MultitrackModel::IsBottomVideoRole).toBool())
                m_timelineDock->setTrackComposite(track, !index.data(MultitrackModel::IsCompositeRole).toBool());
        } else if (shiftOnly) {
            if (mediaPlaylistHasRows()) {
                onPlaylistDockTriggered(true);
                invokeIfPresent(media, "on_actionUpdate_triggered()");
            }
        } else {
            onTimelineDockTriggered();
            m_timelineDock->overwrite(-1, -1, QString(), true);
        }
        return true;
    case Qt::Key_C:
        // With an empty media list, Shift+C falls through to copying a timeline clip.
        if (shiftOnly && mediaPlaylistHasRows()) {
            onPlaylistDockTriggered(true);
            invokeIfPresent(media, "on_actionCopy_triggered()");
        } else if (ctrlAlt) {
            onTimelineDockTriggered();
            m_timelineDock->copyToSource();
        } else if (usable) {
            onTimelineDockTriggered();
            if (selection.isEmpty())
                m_timelineDock->copyClip(-1, -1);
            else
                m_timelineDock->copyClip(selection.first().y(), selection.first().x());
        }
        return true;
    case Qt::Key_R:
        // Every Ctrl combination of R switches a ripple setting; only the others replace a clip.
        if (isHeld(event, Qt::ControlModifier))
            return handleTimelineToggleKey(event);
        if (usable) {
            onTimelineDockTriggered();
            // While a clip is open in the player the selection is passed over and -1 is sent for
            // both track and clip, as with no selection.
            if (mlt().isClip() || selection.isEmpty())
                m_timelineDock->replace(-1, -1);
            else
                m_timelineDock->replace(selection.first().y(), selection.first().x());
        }
        return true;
    case Qt::Key_S:
        if (usable)
            m_timelineDock->splitClip(-1, -1);
        return true;
    case Qt::Key_V:
        if (shiftOnly) {
            onPlaylistDockTriggered(true);
            invokeIfPresent(media, "on_actionInsertCut_triggered()");
        } else {
            onTimelineDockTriggered();
            m_timelineDock->insert(-1, -1, QString(), true);
        }
        return true;
    case Qt::Key_X:
    case Qt::Key_Z:
        // Shift+X with an empty list goes on to the timeline. There X works with any modifiers,
        // while Z lifts the selection only when none is held.
        if (shiftOnly && mediaPlaylistHasRows()) {
            onPlaylistDockTriggered(true);
            invokeIfPresent(media, "on_removeButton_clicked()");
        } else if (usable && event->key() == Qt::Key_X) {
            onTimelineDockTriggered();
            m_timelineDock->removeSelection(false);
        } else if (usable && event->modifiers() == Qt::NoModifier) {
            onTimelineDockTriggered();
            m_timelineDock->liftSelection();
        }
        return true;
    default:
        return true;
    }
}

// H and M need Ctrl and a timeline with tracks. Without them the key is taken but changes nothing.
bool MainWindow::handleTimelineTrackKey(QKeyEvent* event)
{
    const int track = m_timelineDock->currentTrack();
    switch (event->key()) {
    case Qt::Key_H:
        if (isHeld(event, Qt::ControlModifier) && timelineHasTracks())
            m_timelineDock->toggleTrackHidden(track);
        return true;
    case Qt::Key_M:
        if (isHeld(event, Qt::ControlModifier) && timelineHasTracks())
            m_timelineDock->toggleTrackMute(track);
        return true;
    case Qt::Key_U:
        // Tested exactly, so that Ctrl+Alt+U, which removes a track, cannot add one.
        if (isExactly(event, Qt::ControlModifier)) {
            onTimelineDockTriggered();
            m_timelineDock->addAudioTrack();
        } else if (isHeld(event, Qt::ControlModifier | Qt::AltModifier)) {
            onTimelineDockTriggered();
            m_timelineDock->removeTrack();
        }
        return true;
    default:
        return true;
    }
}

// Ctrl+Left and Ctrl+Right walk the clips of the selected clip's track; false
// when the key is a plain frame step.
bool MainWindow::selectNeighbourClip(QKeyEvent* event, int step)
{
    if (!(isHeld(event, Qt::ControlModifier) && timelineDockVisible()))
        return false;
    const QList<QPoint> selection = m_timelineDock->selection();
    // With nothing selected, the first press only picks the clip under the playhead; the next one
    // moves on from it.
    if (selection.isEmpty()) {
        m_timelineDock->selectClipUnderPlayhead();
        return true;
    }
    // With several clips selected there is no single neighbour, so the selection stays and the key
    // is still taken.
    if (selection.size() != 1)
        return true;
    const int clip = selection.first().x() + step;
    // Stops at both ends without wrapping: on a track of 3 clips, index 2 + 1 = 3 is refused, as
    // is 0 - 1 = -1.
    if (clip < 0 || (step > 0 && clip >= m_timelineDock->clipCount(m_timelineDock->currentTrack())))
        return true;
    m_timelineDock->setSelection({QPoint(clip, selection.first().y())}, -1, false);
    // Remembers the middle of the new clip, which moveBetweenTracks() uses to find a clip on
    // another track.
    m_navigationPosition = m_timelineDock->clipCenter(m_timelineDock->currentTrack(), clip);
    return true;
}

bool MainWindow::moveBetweenTracks(QKeyEvent* event, int step)
{
    QWidget* media = m_leftTopDock->mediaPage();
    // Alt walks the media list and opens each row it lands on, because the index is moved before
    // the open action runs.
    if (mediaPageVisible() && isHeld(event, Qt::AltModifier) && mediaPlaylistHasRows()) {
        onPlaylistDockTriggered(true);
        invokeIfPresent(media, step < 0 ? "decrementIndex()" : "incrementIndex()");
        invokeIfPresent(media, "on_actionOpen_triggered()");
        return true;
    }
    // Has to come before the Ctrl test further down, which Ctrl+Shift would also pass. The clip is
    // moved first and the index after it, so repeated presses carry the same clip along.
    if (isHeld(event, Qt::ControlModifier | Qt::ShiftModifier)) {
        if (mediaPlaylistHasRows()) {
            onPlaylistDockTriggered(true);
            invokeIfPresent(media, step < 0 ? "moveClipUp()" : "moveClipDown()");
            invokeIfPresent(media, step < 0 ? "decrementIndex()" : "incrementIndex()");
        }
        return true;
    }
    if (!timelineHasTracks())
        return true;
    const int track = m_timelineDock->currentTrack();
    const int target = track + step;
    // The target must be an existing track: with 3 rows, step 1 from track 2 gives 3 and fails,
    // leaving only the plain track change at the end.
    if (isHeld(event, Qt::ControlModifier) && !m_timelineDock->selection().isEmpty() && target >= 0
        && target < m_multitrack->rowCount()) {
        // The saved position is read but not changed here, so several moves up or down keep aiming
        // at the same place.
        const int clip = m_timelineDock->clipIndexAtPosition(target, m_navigationPosition);
        m_timelineDock->incrementCurrentTrack(step);
        // A negative index means no clip was found, and only the current track changes. The index
        // is also capped at the last clip: 5 on a track of 5 clips becomes 4.
        if (clip >= 0)
            m_timelineDock->setSelection({QPoint(qMin(clip, m_timelineDock->clipCount(target) - 1), target)});
        return true;
    }
    m_timelineDock->incrementCurrentTrack(step);
    return true;
}

// Keyframe rows of the key map: they act on the current filter at the filter page's clip position.

void MainWindow::handleKeyframeKey(QKeyEvent* event)
{
    // Without a current filter, a keyframes dock or a filter page, the key has no effect, though
    // handleKey() still counts it as taken.
    QmlFilter* filter = m_filterController ? m_filterController->currentFilter() : nullptr;
    if (!filter || !m_keyframesDock || !m_filtersWd)
        return;
    QmlProducer* producer = m_filtersWd->qmlProducer();
    KeyframesModel& model = m_keyframesDock->model();
    // Adds the producer's in point to its position: position 30 with an in point of 100 gives 130.
    const int clipFrame = producer->position() + producer->in();
    const bool altOnly = isExactly(event, Qt::AltModifier);
    // Stays null when the filter has no keyframe metadata; trimming and animating are then
    // skipped, while the semicolon and the Alt seeks still work.
    QmlKeyframesMetadata* keyframes = filter->metadata() ? filter->metadata()->keyframes() : nullptr;
    switch (event->key()) {
    case Qt::Key_Semicolon: {
        const int parameter = m_keyframesDock->currentParameter();
        // Keyframes are counted from the filter's own start: clip frame 130 with the filter's in
        // at 110 is keyframe position 20.
        const int frame = clipFrame - filter->in();
        if (parameter < 0)
            break;
        // The key works as a switch: a keyframe already at this frame is removed, otherwise one is
        // added.
        if (model.isKeyframe(parameter, frame))
            model.remove(parameter, model.keyframeIndex(parameter, frame));
        else
            model.addKeyframe(parameter, frame);
        break;
    }
    case Qt::Key_BracketLeft:
        if (altOnly)
            emit m_keyframesDock->seekPreviousSimple();
        else if (keyframes && keyframes->allowTrim())
            model.trimFilterIn(clipFrame);
        break;
    case Qt::Key_BracketRight:
        if (altOnly)
            emit m_keyframesDock->seekNextSimple();
        else if (keyframes && keyframes->allowTrim())
            model.trimFilterOut(clipFrame);
        break;
    case Qt::Key_BraceLeft:
        if (keyframes && keyframes->allowAnimateIn())
            filter->setAnimateIn(clipFrame - filter->in());
        break;
    case Qt::Key_BraceRight:
        if (keyframes && keyframes->allowAnimateOut())
            filter->setAnimateOut(filter->out() - clipFrame);
        break;
    default:
        break;
    }
}
