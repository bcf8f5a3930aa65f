/*
 * Sends key events to the main window or its player and checks what follows: whether the key is
 * taken, where the player seeks, which signals fire and which timeline settings flip. The table in
 * keyMap_data feeds keyMap, which opens a clip, puts the player on a start frame, sets the
 * switches, starts its signal spies, sends the key and compares. The other tests cover what one
 * key press can't show, such as trimming points, a held K, forwarded or already accepted keys, and
 * the shuttle and jog input. Window, player, controller and settings are singletons shared by the
 * tests, so openClip and the explicit resets undo what earlier keys left behind.
 */
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

#include <QUndoStack>

#include "mainwindow.h"
#include "models/multitrackmodel.h"
#include "mltcontroller.h"
#include "player.h"
#include "settings.h"
#include "sharedframe.h"
#include "testsupport.h"

namespace {

// The timeline switches the keys flip, one bit each.
enum Switch { Snap = 1, ScrollZoom = 2, CenterPlayhead = 4, Ripple = 8, RippleAll = 16 };

// Packs the five settings into one number, so a single comparison shows both that the expected
// switch flipped and that the others stayed put. Snap and ripple on, the rest off, gives 1 + 8 =
// 9.
int switches()
{
    KadrionSettings& s = KadrionSettings::singleton();
    return (s.timelineSnap() ? Snap : 0) | (s.timelineScrollZoom() ? ScrollZoom : 0)
           | (s.timelineCenterPlayhead() ? CenterPlayhead : 0) | (s.timelineRipple() ? Ripple : 0)
           | (s.timelineRippleAllTracks() ? RippleAll : 0);
}

// Writes all five settings, cleared bits included, so nothing a previous row switched on survives.
// A masked bit such as 8 for Ripple turns into true when passed as a bool.
void setSwitches(int bits)
{
    KadrionSettings& s = KadrionSettings::singleton();
    s.setTimelineSnap(bits & Snap);
    s.setTimelineScrollZoom(bits & ScrollZoom);
    s.setTimelineCenterPlayhead(bits & CenterPlayhead);
    s.setTimelineRipple(bits & Ripple);
    s.setTimelineRippleAllTracks(bits & RippleAll);
}

// The three markers share the seekTo column with real frame numbers. They are negative so that
// they can't be mistaken for a frame, since frames count from 0.
const int kNoSeek = -1;
const int kEnd = -2; // the player's last frame
const int kAnySeek = -3; // the player may move to a new in or out point

// Declared as the flags type and not as the bare enum value, so that Ctrl | Shift has exactly the
// type of the modifiers column.
const Qt::KeyboardModifiers None = Qt::NoModifier;
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;
const Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

} // namespace

// Test data columns are stored by meta type, so addColumn and QFETCH need this declaration. It has
// to stand outside the unnamed namespace because the macro specialises a global Qt template.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

// The window's global key map, driven with key events against the window and the player
// on real clips; the timeline and media page rows have nothing to act on and must only be
// taken or passed on as the map says.
class TestMainWindowKeys : public QObject
{
    Q_OBJECT

private:
    // Deleted with its contents when the test object goes, so both clips stay on disk for the
    // whole run.
    QTemporaryDir m_media;
    QString m_clip25;
    QString m_clip2997;

    MainWindow& window() { return MainWindow::singleton(); }
    Player& player() { return *window().player(); }

    // Opens the clip unless it is open untouched; waits for the player's delayed seek.
    void openClip(const QString& path)
    {
        // A timeline made by the previous row's keys goes, with its steps.
        if (window().multitrackModel()->tractor()) {
            // The timeline is closed before the check below, because its tracks would otherwise
            // still be there when the clip is reused or opened.
            window().multitrackModel()->close();
            window().undoStack()->clear();
        }
        Mlt::Controller& mlt = Mlt::Controller::singleton();
        Mlt::Producer* current = mlt.producer();
        if (current && current->is_valid() && QString::fromUtf8(current->get("resource")) == path
            && current->get_in() == 0
            && current->get_out() == current->get_length() - 1)
            return;
        // Edits of the previous row must not stop the open with a question.
        window().setWindowModified(false);
        mlt.setProfile(QString());
        // Created before the open, so that a seek sent while open() is still running is counted as
        // well.
        QSignalSpy refreshed(&player(), &Player::seeked);
        window().open(path, nullptr, false);
        // A failing check returns from this helper alone. The calling test is marked as failed but
        // runs on.
        QVERIFY(mlt.producer());
        QVERIFY(mlt.producer()->is_valid());
        // A paused open shows its frame a moment later, by a seek of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 20000);
    }

    // Puts the player on a frame as the video widget would after showing it; a paused
    // player shows the frame its producer stands on.
    void showFrame(int position)
    {
        // Moves the producer directly and not through the player, so that the producer and the
        // shown frame agree before a key is sent. Keys that step or trim start from this position.
        Mlt::Controller::singleton().producer()->seek(position);
        // A frame of its own producer: the engine may be pulling frames from the clip.
        Mlt::Producer marker(Mlt::Controller::singleton().profile(), "color:black");
        // The frame takes its position from the producer it is pulled from, so the marker has to
        // stand on the wanted frame before get_frame.
        marker.seek(position);
        // get_frame returns a new object that the caller must delete.
        std::unique_ptr<Mlt::Frame> frame(marker.get_frame());
        QVERIFY(frame && frame->is_valid());
        SharedFrame shared(*frame);
        // Stands in for the video widget's report. The comparison after it makes sure the player
        // took the position over, as a key tested from another start frame would give misleading
        // numbers.
        player().onFrameDisplayed(shared);
        QCOMPARE(player().position(), position);
    }

    // Returns whether the window took the key. keyMap compares this with the accepted column, so
    // false is the expected answer for keys that are passed on.
    bool sendKey(int key, Qt::KeyboardModifiers modifiers)
    {
        return TestSupport::sendKeyAsHandedOn(&window(), key, modifiers);
    }

    // Ends a K press left over from an earlier row. While K counts as held, J and L step single
    // frames, so a leftover press would change the result of the plain J and L rows.
    void releaseK()
    {
        QTest::keyRelease(&window(), Qt::Key_K);
    }

private slots:
    void initTestCase()
    {
        // Must come before the first use of the window, which is shown further down.
        Mlt::Controller::useHeadless();
        QVERIFY(m_media.isValid());
        // The lengths leave room for the largest jumps: Ctrl+Shift+Page Down goes from frame 50 to
        // 300, which is 12 seconds at 25 fps. The second clip has a fractional rate, to show how a
        // step of one second is rounded. Its 4 seconds hold a little under 120 frames, enough for
        // the out point at 90.
        m_clip25 = TestSupport::makeVideo(m_media.filePath("clip25.mp4"), 20.0, "160x120", "25", false);
        m_clip2997 = TestSupport::makeVideo(m_media.filePath("clip2997.mp4"), 4.0, "160x120", "30000/1001", false);
        QVERIFY(QFileInfo::exists(m_clip25));
        QVERIFY(QFileInfo::exists(m_clip2997));
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    // The engine's consumer thread must be gone before the process tears the engine down.
    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
        Mlt::Controller::singleton().closeConsumer();
    }

    // A row describes one key press: the clip and start frame, whether K is held, the switch bits
    // before, and then what must follow. The signal column names the one watched signal besides
    // seeked that may fire, and an empty name means that none of them may. For "Left" the player
    // stands on 50, the key is taken, seeked fires once with 49 and the switches stay 0.
    void keyMap_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("kHeld");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("seekTo");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("switchesBefore");
        QTest::addColumn<int>("switchesAfter");
        QTest::addColumn<bool>("togglesMaximized");

        // The defaults describe a key that sends no signal, starts and ends with the five switches
        // off, leaves the window size alone and uses the 25 fps clip. A row that names another
        // clip has to spell out the values before it. The values must be streamed in the order and
        // with the types of the columns above, hence the conversions to QString.
        auto row = [](const char* name, int key, Qt::KeyboardModifiers modifiers, int start, bool kHeld,
                      bool accepted, int seekTo, const char* signal = "", int before = 0, int after = 0,
                      bool maximize = false, const char* clip = "25") {
            QTest::newRow(name) << QString::fromLatin1(clip) << key << modifiers << start << kHeld << accepted
                                << seekTo << QString::fromLatin1(signal) << before << after << maximize;
        };

        // Transport
        row("Home", Qt::Key_Home, None, 50, false, true, 0);
        row("Ctrl+Home", Qt::Key_Home, Ctrl, 50, false, true, 0);
        row("End seeks past the last frame, the player limits it", Qt::Key_End, None, 50, false, true, kEnd);
        row("Left", Qt::Key_Left, None, 50, false, true, 49);
        row("Ctrl+Left walks the timeline's clips, no step", Qt::Key_Left, Ctrl, 50, false, true, kNoSeek);
        row("Left at frame 0 asks for -1, ignored", Qt::Key_Left, None, 0, false, true, kNoSeek);
        row("Right", Qt::Key_Right, None, 50, false, true, 51);
        row("Shift+Right", Qt::Key_Right, Shift, 50, false, true, 51);
        // Page Up and Page Down move by one second, here 25 frames: 50 - 25 = 25.
        row("Page Up", Qt::Key_PageUp, None, 50, false, true, 25);
        // 10 - 25 would be -15, before the start of the clip. The key is still taken, but no seek
        // goes out, not even one to frame 0.
        row("Page Up within the first second, ignored", Qt::Key_PageUp, None, 10, false, true, kNoSeek);
        row("Page Down", Qt::Key_PageDown, None, 50, false, true, 75);
        // The modifiers multiply the second: Shift by 2, Ctrl by 5, both by 10. From frame 50 that
        // gives 50 + 50 = 100, 50 + 125 = 175 and 50 + 250 = 300. Alt adds nothing to Ctrl.
        row("Shift+Page Down", Qt::Key_PageDown, Shift, 50, false, true, 100);
        row("Ctrl+Page Down", Qt::Key_PageDown, Ctrl, 50, false, true, 175);
        row("Ctrl+Shift+Page Down", Qt::Key_PageDown, Ctrl | Shift, 50, false, true, 300);
        row("Ctrl+Alt+Page Down: Ctrl held", Qt::Key_PageDown, Ctrl | Alt, 50, false, true, 175);
        // The keypad flag must not hide Ctrl from the key map: 200 - 5 * 25 = 75, as with the
        // ordinary key.
        row("keypad Ctrl+Page Up", Qt::Key_PageUp, Ctrl | Keypad, 200, false, true, 75);
        // One second at 30000/1001 fps counts as 30 frames, 10 + 30 = 40. Cutting the fraction off
        // would give 39.
        row("Page Down at 29.97 fps", Qt::Key_PageDown, None, 10, false, true, 40, "", 0, 0, false, "2997");
        row("J rewinds", Qt::Key_J, None, 50, false, true, kNoSeek, "rewound");
        // The same key as in the row above, but with K down it seeks one frame back and sends no
        // rewound signal.
        row("J with K held steps back", Qt::Key_J, None, 50, true, true, 49);
        row("J with K held at 0, ignored", Qt::Key_J, None, 0, true, true, kNoSeek);
        row("L fast-forwards", Qt::Key_L, None, 50, false, true, kNoSeek, "fastForwarded");
        row("Ctrl+L without a timeline fast-forwards", Qt::Key_L, Ctrl, 50, false, true, kNoSeek, "fastForwarded");
        row("L with K held steps on", Qt::Key_L, None, 50, true, true, 51);
        row("K pauses", Qt::Key_K, None, 50, false, true, kNoSeek, "paused");
        // Moves the in point away from 0, which makes openClip load the clip again for the next
        // row.
        row("I sets the in point", Qt::Key_I, None, 50, false, true, kAnySeek, "inChanged");
        row("Shift+I sets the in point", Qt::Key_I, Shift, 50, false, true, kAnySeek, "inChanged");
        // A new timeline tells its zoom, which pauses the player.
        row("Ctrl+I adds a video track", Qt::Key_I, Ctrl, 50, false, true, kNoSeek, "paused");
        row("Ctrl+Alt+I inserts a track", Qt::Key_I, Ctrl | Alt, 50, false, true, kNoSeek, "paused");
        row("O sets the out point", Qt::Key_O, None, 300, false, true, kAnySeek, "outChanged");
        row("T", Qt::Key_T, None, 50, false, true, kNoSeek);
        row("Escape on a lone clip", Qt::Key_Escape, None, 50, false, true, kNoSeek);

        // Window
        row("F2 renames", Qt::Key_F2, None, 50, false, true, kNoSeek, "renameRequested");
        // keyMap puts the window back to normal size after such a row, so the next one starts from
        // the same state.
        row("Ctrl+Shift+F", Qt::Key_F, Ctrl | Shift, 50, false, true, kNoSeek, "", 0, 0, true);
        row("Ctrl+Alt+Shift+F: Ctrl and Shift held", Qt::Key_F, Ctrl | Alt | Shift, 50, false, true, kNoSeek, "",
            0, 0, true);
        row("F12", Qt::Key_F12, None, 50, false, true, kNoSeek);

        // Timeline switches
        row("Ctrl+P snap on", Qt::Key_P, Ctrl, 50, false, true, kNoSeek, "", 0, Snap);
        // Starts from 1 + 8 = 9 and must end at 8, which shows that switching snap off leaves
        // ripple alone.
        row("Ctrl+P snap off", Qt::Key_P, Ctrl, 50, false, true, kNoSeek, "", Snap | Ripple, Ripple);
        row("Ctrl+Alt+P scroll zoom", Qt::Key_P, Ctrl | Alt, 50, false, true, kNoSeek, "", 0, ScrollZoom);
        row("Ctrl+Shift+P centre playhead", Qt::Key_P, Ctrl | Shift, 50, false, true, kNoSeek, "", CenterPlayhead, 0);
        // Alt and Shift both count here: scroll zoom goes off and centre playhead goes on, so the
        // bits change from 2 to 4.
        row("Ctrl+Alt+Shift+P both", Qt::Key_P, Ctrl | Alt | Shift, 50, false, true, kNoSeek, "", ScrollZoom,
            CenterPlayhead);
        row("P alone", Qt::Key_P, None, 50, false, true, kNoSeek, "", Snap, Snap);
        // RippleAll is set beforehand to show that Ctrl+R flips ripple alone: 16 becomes 24.
        row("Ctrl+R ripple", Qt::Key_R, Ctrl, 50, false, true, kNoSeek, "", RippleAll, Ripple | RippleAll);
        row("Ctrl+Alt+R all tracks", Qt::Key_R, Ctrl | Alt, 50, false, true, kNoSeek, "", Ripple, 0 | Ripple | RippleAll);
        // For R the modifiers don't add up as they do for P. With Alt held just the all-tracks
        // switch flips, 0 to 16, and Shift is ignored.
        row("Ctrl+Alt+Shift+R: Alt wins", Qt::Key_R, Ctrl | Alt | Shift, 50, false, true, kNoSeek, "", 0, RippleAll);
        // Ctrl+Shift+R sets both ripple switches to the opposite of ripple, whatever all tracks
        // was. The four rows go through the combinations: 0 gives 24, 16 gives 24, 8 gives 0 and
        // 24 gives 0. Flipping each switch separately would turn 16 into 8.
        row("Ctrl+Shift+R with ripple off", Qt::Key_R, Ctrl | Shift, 50, false, true, kNoSeek, "", 0,
            Ripple | RippleAll);
        row("Ctrl+Shift+R off, all tracks on", Qt::Key_R, Ctrl | Shift, 50, false, true, kNoSeek, "", RippleAll,
            Ripple | RippleAll);
        row("Ctrl+Shift+R with ripple on", Qt::Key_R, Ctrl | Shift, 50, false, true, kNoSeek, "", Ripple, 0);
        row("Ctrl+Shift+R both on", Qt::Key_R, Ctrl | Shift, 50, false, true, kNoSeek, "", Ripple | RippleAll, 0);
        row("R without a timeline", Qt::Key_R, None, 50, false, true, kNoSeek, "", Snap, Snap);

        // Taken without effect here
        row("digit", Qt::Key_3, None, 50, false, true, kNoSeek);
        row("Ctrl+digit", Qt::Key_3, Ctrl, 50, false, true, kNoSeek);
        row("keypad 0", Qt::Key_0, Keypad, 50, false, true, kNoSeek);
        row("H without Ctrl", Qt::Key_H, None, 50, false, true, kNoSeek);
        row("M without Ctrl", Qt::Key_M, None, 50, false, true, kNoSeek);
        row("Return alone", Qt::Key_Return, None, 50, false, true, kNoSeek);
        row("Shift+X", Qt::Key_X, Shift, 50, false, true, kNoSeek);
        row("Shift+Z", Qt::Key_Z, Shift, 50, false, true, kNoSeek);
        row("Delete", Qt::Key_Delete, None, 50, false, true, kNoSeek);
        row("plus", Qt::Key_Plus, None, 50, false, true, kNoSeek);
        row("Alt+minus", Qt::Key_Minus, Alt, 50, false, true, kNoSeek);
        row("semicolon", Qt::Key_Semicolon, None, 50, false, true, kNoSeek);
        row("Alt+[", Qt::Key_BracketLeft, Alt, 50, false, true, kNoSeek);
        row("}", Qt::Key_BraceRight, Shift, 50, false, true, kNoSeek);
        row("Up", Qt::Key_Up, None, 50, false, true, kNoSeek);
        row("Ctrl+Shift+Down", Qt::Key_Down, Ctrl | Shift, 50, false, true, kNoSeek);
        row("Ctrl+D", Qt::Key_D, Ctrl, 50, false, true, kNoSeek);
        row("Ctrl+Shift+D", Qt::Key_D, Ctrl | Shift, 50, false, true, kNoSeek);
        row("F", Qt::Key_F, None, 50, false, true, kNoSeek);
        row("Shift+F", Qt::Key_F, Shift, 50, false, true, kNoSeek);
        row("Ctrl+Space selects the clip under the playhead", Qt::Key_Space, Ctrl, 50, false, true, kNoSeek);

        // Passed on
        row("D alone", Qt::Key_D, None, 50, false, false, kNoSeek);
        row("Alt+D", Qt::Key_D, Alt, 50, false, false, kNoSeek);
        row("Alt+F", Qt::Key_F, Alt, 50, false, false, kNoSeek);
        row("Space", Qt::Key_Space, None, 50, false, false, kNoSeek);
        row("Ctrl+Shift+Space", Qt::Key_Space, Ctrl | Shift, 50, false, false, kNoSeek);
        row("E, not in the map", Qt::Key_E, None, 50, false, false, kNoSeek);
        row("Ctrl+G, not in the map", Qt::Key_G, Ctrl, 50, false, false, kNoSeek);
        row("Tab, not in the map", Qt::Key_Tab, None, 50, false, false, kNoSeek);
    }

    // Runs one row of the table. The setup comes before the spies and the key after them, so the
    // counts hold just what the key caused.
    void keyMap()
    {
        QFETCH(QString, clip);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, start);
        QFETCH(bool, kHeld);
        QFETCH(bool, accepted);
        QFETCH(int, seekTo);
        QFETCH(QString, signal);
        QFETCH(int, switchesBefore);
        QFETCH(int, switchesAfter);
        QFETCH(bool, togglesMaximized);

        openClip(clip == QLatin1String("25") ? m_clip25 : m_clip2997);
        showFrame(start);
        setSwitches(switchesBefore);
        // Needed at the start as well as at the end, because a failed comparison leaves the
        // function before the last line is reached.
        releaseK();
        // K itself sends paused, as the "K pauses" row shows. Pressing it before the spies exist
        // keeps that signal out of the counts.
        if (kHeld)
            QVERIFY(sendKey(Qt::Key_K, None));
        const bool wasMaximized = window().isMaximized();

        QSignalSpy seeked(&player(), &Player::seeked);
        QSignalSpy rewound(&player(), &Player::rewound);
        QSignalSpy fastForwarded(&player(), &Player::fastForwarded);
        QSignalSpy paused(&player(), &Player::paused);
        QSignalSpy inChanged(&player(), &Player::inChanged);
        QSignalSpy outChanged(&player(), &Player::outChanged);
        QSignalSpy renamed(&window(), &MainWindow::renameRequested);

        QCOMPARE(sendKey(key, modifiers), accepted);
        // Delivers posted events first, so that a late signal is still seen by the checks that
        // expect a count of 0.
        QCoreApplication::processEvents();

        // The empty branch is deliberate: setting a point may or may not move the player, so the
        // seek count is left open for these rows.
        if (seekTo == kAnySeek) {
        } else if (seekTo == kNoSeek) {
            QCOMPARE(seeked.count(), 0);
        } else {
            // Taken from the open clip, so the table needs no exact length. A clip of 500 frames
            // has 499 as its last one; kEnd expects that number, and a plain target beyond it
            // would be expected at 499 too.
            const int last = Mlt::Controller::singleton().producer()->get_length() - 1;
            QCOMPARE(seeked.count(), 1);
            QCOMPARE(seeked.at(0).at(0).toInt(), seekTo == kEnd ? last : qMin(seekTo, last));
        }
        // Each signal is checked in both directions: once if the row names it, and not at all if
        // it doesn't. In and out point changes are checked for presence alone, so more than one of
        // them passes.
        QCOMPARE(rewound.count(), signal == QLatin1String("rewound") ? 1 : 0);
        if (!rewound.isEmpty())
            QCOMPARE(rewound.at(0).at(0).toBool(), false);
        QCOMPARE(fastForwarded.count(), signal == QLatin1String("fastForwarded") ? 1 : 0);
        if (!fastForwarded.isEmpty())
            QCOMPARE(fastForwarded.at(0).at(0).toBool(), false);
        QCOMPARE(paused.count(), signal == QLatin1String("paused") ? 1 : 0);
        QCOMPARE(inChanged.isEmpty(), signal != QLatin1String("inChanged"));
        QCOMPARE(outChanged.isEmpty(), signal != QLatin1String("outChanged"));
        QCOMPARE(renamed.count(), signal == QLatin1String("renameRequested") ? 1 : 0);
        // Compares the whole mask, so a key that flips a second switch by mistake fails here.
        QCOMPARE(switches(), switchesAfter);
        // Compares the change and not the state, so the check holds whatever size the window had
        // before the key.
        QCOMPARE(window().isMaximized() != wasMaximized, togglesMaximized);
        if (togglesMaximized)
            window().showNormal();
        releaseK();
    }

    // In and out keys move the clip's points to the shown frame.
    void inAndOutPoints()
    {
        openClip(m_clip25);
        showFrame(40);
        QVERIFY(sendKey(Qt::Key_I, None));
        showFrame(120);
        QVERIFY(sendKey(Qt::Key_O, None));
        Mlt::Producer* producer = Mlt::Controller::singleton().producer();
        QCOMPARE(producer->get_in(), 40);
        QCOMPARE(producer->get_out(), 120);
    }

    // Once the timeline was used, a clip opened in the Source player is what I and O trim.
    void inAndOutFollowTheShownSourceAfterTheTimeline()
    {
        openClip(m_clip25);
        QVERIFY(sendKey(Qt::Key_I, Qt::ControlModifier));
        QVERIFY(window().multitrackModel()->tractor());
        // Brings the project tab to the front, so that the check for the source tab further down
        // proves that opening the clip switched tabs.
        player().switchToTab(Player::ProjectTabIndex);
        window().setWindowModified(false);
        Mlt::Controller& mlt = Mlt::Controller::singleton();
        QSignalSpy refreshed(&player(), &Player::seeked);
        // Opened directly and not with openClip, which would close the timeline this test depends
        // on.
        window().open(m_clip2997, nullptr, false);
        // The open's own refresh comes a moment later; the frames shown below must follow it.
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 20000);
        QCOMPARE(QString::fromUtf8(mlt.producer()->get("resource")), m_clip2997);
        QCOMPARE(player().tabIndex(), Player::SourceTabIndex);
        showFrame(20);
        QVERIFY(sendKey(Qt::Key_I, None));
        showFrame(90);
        QVERIFY(sendKey(Qt::Key_O, None));
        QCOMPARE(mlt.producer()->get_in(), 20);
        QCOMPARE(mlt.producer()->get_out(), 90);
    }

    // K held switches J and L to single frames until K is released.
    void kHeldUntilReleased()
    {
        openClip(m_clip25);
        showFrame(50);
        QSignalSpy seeked(&player(), &Player::seeked);
        QSignalSpy rewound(&player(), &Player::rewound);
        // Keys go to the player here and not straight to the window. keyPress leaves K down,
        // whereas keyClick sends a press and a release.
        QTest::keyPress(&player(), Qt::Key_K);
        QTest::keyClick(&player(), Qt::Key_J);
        QCOMPARE(seeked.count(), 1);
        QCOMPARE(seeked.at(0).at(0).toInt(), 49);
        QTest::keyRelease(&player(), Qt::Key_K);
        QTest::keyClick(&player(), Qt::Key_J);
        // Still 1: after the release J no longer steps, it rewinds instead.
        QCOMPARE(seeked.count(), 1);
        QCOMPARE(rewound.count(), 1);
    }

    // The player hands keys it does not use to the window, not accepted yet.
    void playerForwardsKeys()
    {
        openClip(m_clip25);
        showFrame(50);
        QSignalSpy seeked(&player(), &Player::seeked);
        // The expected frame is two seconds on, 50 + 2 * 25 = 100. The key is sent to the player,
        // so the seek shows that it found its way to the window's key map.
        QTest::keyClick(&player(), Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(seeked.count(), 1);
        QCOMPARE(seeked.at(0).at(0).toInt(), 100);
    }

    // A key that reaches the window already accepted is someone else's, except F12.
    void acceptedKeysAreLeftAlone()
    {
        openClip(m_clip25);
        showFrame(50);
        QSignalSpy seeked(&player(), &Player::seeked);
        // Holds the bits of all five switches, not just the one for snap.
        const int snap = switches();
        // Keys that would seek from frame 50 if the window acted on them: to 0, 49 and 25.
        // sendEvent delivers them straight to the window with the accepted flag already set.
        for (int key : {int(Qt::Key_Home), int(Qt::Key_Left), int(Qt::Key_PageDown)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            press.accept();
            QCoreApplication::sendEvent(&window(), &press);
        }
        QKeyEvent ctrlP(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
        ctrlP.accept();
        QCoreApplication::sendEvent(&window(), &ctrlP);
        QCOMPARE(seeked.count(), 0);
        QCOMPARE(switches(), snap);

        QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        f12.accept();
        QCoreApplication::sendEvent(&window(), &f12);
        QVERIFY(f12.isAccepted());
    }

    // End asks for nothing with no producer open.
    void endWithoutProducer()
    {
        // Leaves no producer open. A later test that needs a clip gets one through openClip, which
        // copes with a null producer.
        Mlt::Controller::singleton().close();
        QSignalSpy seeked(&player(), &Player::seeked);
        QVERIFY(sendKey(Qt::Key_End, None));
        QCOMPARE(seeked.count(), 0);
    }

    // With the full-screen entry hidden at start its shortcut is gone; the key map's F11 toggles.
    void f11WithHiddenEntry()
    {
        // Starts from normal size, so that the call with false can be seen to leave it alone and
        // the call with true to maximize the window.
        window().showNormal();
        window().showMaximizedStart(false);
        QVERIFY(!window().isMaximized());
        window().showMaximizedStart(true);
        QVERIFY(window().isMaximized());
        auto entry = window().findChild<QAction*>(QStringLiteral("actionEnter_Full_Screen"));
        QVERIFY(entry);
        QVERIFY(!entry->isVisible());
        // The entry names the next action, not the current state: after leaving it reads "Enter",
        // after going back it reads "Exit".
        QVERIFY(sendKey(Qt::Key_F11, None));
        QVERIFY(!window().isMaximized());
        QCOMPARE(entry->text(), QStringLiteral("Enter Full Screen"));
        QVERIFY(sendKey(Qt::Key_F11, None));
        QVERIFY(window().isMaximized());
        QCOMPARE(entry->text(), QStringLiteral("Exit Full Screen"));
        // Size and entry are put back for the tests that follow on the same window.
        window().showNormal();
        entry->setVisible(true);
    }

    // Forward speeds are multiplied by 10 and backward ones by 20: 0.5 gives 5, -0.5 gives -10 and
    // -0.1 gives -2. Speed 0 pauses instead, and its played value is not looked at.
    void shuttle_data()
    {
        QTest::addColumn<float>("speed");
        QTest::addColumn<bool>("pauses");
        QTest::addColumn<double>("played");

        QTest::newRow("stop") << 0.0f << true << 0.0;
        QTest::newRow("half forward") << 0.5f << false << 5.0;
        QTest::newRow("half back") << -0.5f << false << -10.0;
        QTest::newRow("full forward") << 1.0f << false << 10.0;
        QTest::newRow("slight back") << -0.1f << false << -2.0;
    }

    // Hand-gesture shuttle speeds scale differently forwards and backwards.
    void shuttle()
    {
        QFETCH(float, speed);
        QFETCH(bool, pauses);
        QFETCH(double, played);
        openClip(m_clip25);
        showFrame(10);
        QSignalSpy pausedSpy(&player(), &Player::paused);
        QSignalSpy playedSpy(&player(), &Player::played);
        window().onShuttle(speed);
        QCOMPARE(pausedSpy.count(), pauses ? 1 : 0);
        QCOMPARE(playedSpy.count(), pauses ? 0 : 1);
        // The speed arrives as a float, and -0.1f is not exactly -0.1. Times 20 it is off by about
        // 3e-8, so the comparison allows a small difference.
        if (!pauses)
            QVERIFY(qAbs(playedSpy.at(0).at(0).toDouble() - played) < 1e-5);
        // Stops the playback that onShuttle started, so the next row does not begin with a running
        // player.
        player().pause();
    }

    // The 25 fps rows start at frame 100 and the other at 29, as jog sets them: 100 + 25 = 125,
    // 100 - 25 = 75 and 29 + 30 = 59. The last one again counts 29.97 as 30 frames.
    void jog_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("seekTo");

        QTest::newRow("frame right") << "25" << "stepRightOneFrame" << 101;
        QTest::newRow("frame left") << "25" << "stepLeftOneFrame" << 99;
        QTest::newRow("second right") << "25" << "stepRightOneSecond" << 125;
        QTest::newRow("second left") << "25" << "stepLeftOneSecond" << 75;
        QTest::newRow("second right at 29.97 fps") << "2997" << "stepRightOneSecond" << 59;
    }

    // Jog steps of the hand-gesture input; they reach the same slots by name.
    void jog()
    {
        QFETCH(QString, clip);
        QFETCH(QString, slot);
        QFETCH(int, seekTo);
        openClip(clip == QLatin1String("25") ? m_clip25 : m_clip2997);
        showFrame(clip == QLatin1String("25") ? 100 : 29);
        QSignalSpy seeked(&player(), &Player::seeked);
        // invokeMethod returns false if the window has no slot of that name, so a renamed slot
        // fails here. Window and test share a thread, so the slot has run by the time the count is
        // read.
        QVERIFY(QMetaObject::invokeMethod(&window(), slot.toLatin1().constData()));
        QCOMPARE(seeked.count(), 1);
        QCOMPARE(seeked.at(0).at(0).toInt(), seekTo);
    }
};

// Creates the application object and runs the private slots in the order they are declared. The
// moc file is included below because the class with Q_OBJECT lives in this source file.
QTEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindowkeys.moc"
