#include <QtTest>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>
#include <memory>

#include <Mlt.h>

#include "mainwindow.h"
#include "mltcontroller.h"
#include "player.h"
#include "settings.h"
#include "sharedframe.h"
#include "testsupport.h"
#include "widgets/scopes/audioscale.h"
#include "widgets/scrubbar.h"
#include "widgets/positionfield.h"

using Mlt::Controller;

namespace {

Controller& mlt()
{
    return Controller::singleton();
}

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// Hands the frames the display-less controller's consumer shows to the player
// on the GUI thread, as the video widget does. Only the newest frame waits.
class FrameRelay : public QObject
{
public:
    ~FrameRelay() override { detach(); }

    void attach(Mlt::Consumer* consumer, Player* player)
    {
        m_player = player;
        if (consumer && consumer->get_consumer() == m_consumer)
            return;
        detach();
        m_consumer = consumer->get_consumer();
        m_event = consumer->listen("consumer-frame-show", this, mlt_listener(onFrameShow));
    }

    void detach()
    {
        delete m_event;
        m_event = nullptr;
        m_consumer = nullptr;
        QMutexLocker locker(&m_mutex);
        m_frame = SharedFrame();
    }

private:
    static void onFrameShow(mlt_consumer, FrameRelay* self, mlt_event_data data)
    {
        Mlt::Frame frame = Mlt::EventData(data).to_frame();
        if (!frame.is_valid())
            return;
        QMutexLocker locker(&self->m_mutex);
        self->m_frame = SharedFrame(frame);
        if (self->m_pending)
            return;
        self->m_pending = true;
        QMetaObject::invokeMethod(self, [self]() { self->deliver(); }, Qt::QueuedConnection);
    }

    void deliver()
    {
        SharedFrame frame;
        {
            QMutexLocker locker(&m_mutex);
            frame = m_frame;
            m_pending = false;
        }
        if (m_player && frame.is_valid())
            m_player->onFrameDisplayed(frame);
    }

    QPointer<Player> m_player;
    mlt_consumer m_consumer = nullptr;
    Mlt::Event* m_event = nullptr;
    QMutex m_mutex;
    SharedFrame m_frame;
    bool m_pending = false;
};

// Remembers which keys reached the main window.
class KeyRecorder : public QObject
{
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

QList<int> intArguments(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& arguments : spy)
        values << arguments.first().toInt();
    return values;
}

int sum(const QList<int>& values)
{
    int total = 0;
    for (int v : values)
        total += v;
    return total;
}

} // namespace

Q_DECLARE_METATYPE(QList<int>)

// The preview panel on the real engine: opening clips made by ffmpeg, playing,
// stopping at the out point and the end, in and out points, markers, timecode
// read-outs, volume, zoom and the tab state.
class TestPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_clip;   // 2 s at 25 fps: 50 frames
    QString m_long;   // 4 s at 25 fps: 100 frames
    QString m_ntsc;   // just over a minute at 29.97 fps
    QString m_tone;   // audio only
    std::unique_ptr<Player> m_player;
    FrameRelay m_relay;

    Player& player() { return *m_player; }

    void makePlayer()
    {
        m_relay.detach();
        m_player.reset(new Player);
        m_player->resize(640, 480);
        m_player->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_player.get()));
    }

    // Opens a file the way the main window does and tells the player.
    void open(const QString& path, bool play = false)
    {
        QCOMPARE(mlt().open(path, path), 0);
        QCOMPARE(mlt().setProducer(new Mlt::Producer(*mlt().producer())), 0);
        QVERIFY(mlt().consumer());
        m_relay.attach(mlt().consumer(), m_player.get());
        player().onProducerOpened(play);
    }

    // Seeks through the panel and waits until the frame is shown.
    void seekAndShow(int frame)
    {
        player().seek(frame);
        QTRY_COMPARE_WITH_TIMEOUT(player().position(), frame, 20000);
    }

    // The x coordinate that lands on a frame of the scrub bar, and the frame it gives.
    static int xOfFrame(ScrubBar* bar, int frame)
    {
        return ScrubBar::kMargin + int(std::ceil(frame * bar->scale())) + 1;
    }
    static int frameAtX(ScrubBar* bar, int x)
    {
        return qBound(0, int(std::trunc((x - ScrubBar::kMargin) / bar->scale())), bar->maximum());
    }

    static void sendMove(QWidget* widget, int x)
    {
        const QPoint pos(x, widget->height() / 2);
        QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        m_clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0, "160x120", "25");
        m_long = TestSupport::makeVideo(m_dir.filePath("long.mp4"), 4.0, "160x120", "25");
        m_ntsc = TestSupport::makeVideo(m_dir.filePath("ntsc.mp4"), 61.0, "64x48", "30000/1001", false);
        m_tone = TestSupport::makeAudio(m_dir.filePath("tone.wav"), 1.0);
        QVERIFY(!m_clip.isEmpty() && !m_long.isEmpty() && !m_ntsc.isEmpty() && !m_tone.isEmpty());
    }

    void init()
    {
        mlt().close();
        mlt().resetURL();
        mlt().setProfile(QString());
        settings().setPlayerVolume(88);
        settings().setPlayerMuted(false);
        settings().setPlayerZoom(0.0f);
        makePlayer();
    }

    void cleanup()
    {
        m_relay.detach();
        mlt().pause();
        m_player.reset();
    }

    void cleanupTestCase()
    {
        mlt().close();
        mlt().closeConsumer();
    }

    // Playback starts by itself a moment after opening and pauses on the last frame.
    void opensThenPlaysToTheLastFrame()
    {
        QSignalSpy played(&player(), SIGNAL(played(double)));
        QSignalSpy ended(&player(), &Player::endOfStream);
        open(m_clip, true);
        QCOMPARE(player().durationLabel()->text(), QString("00:00:02:00"));
        QCOMPARE(played.count(), 0);
        QVERIFY(mlt().consumer()->is_stopped());

        QTRY_COMPARE_WITH_TIMEOUT(played.count(), 1, 20000);
        QCOMPARE(played.first().first().toDouble(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(player().position(), 49, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(mlt().isPaused(), 20000);
        QVERIFY(ended.count() >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(player().actionPlay()->text(), QString("Play"), 20000);
        QCOMPARE(player().positionSpinner()->text(), QString("00:00:01:24"));
        QCOMPARE(mlt().producer()->position(), 49);
        QCOMPARE(mlt().producer()->get_int("ignore_points"), 1);
    }

    // Fast forward pressed right after opening wins over what the open itself still
    // had to do: the refresh of a paused open, or the play of one that starts by itself.
    void fastForwardRightAfterOpeningIsNotUndone_data()
    {
        QTest::addColumn<bool>("pauseAfterOpen");
        QTest::newRow("paused open") << true;
        QTest::newRow("open that starts playing") << false;
    }

    void fastForwardRightAfterOpeningIsNotUndone()
    {
        QFETCH(bool, pauseAfterOpen);
        player().setPauseAfterOpen(pauseAfterOpen);
        open(m_clip, true);
        QSignalSpy seeked(&player(), &Player::seeked);
        QSignalSpy played(&player(), SIGNAL(played(double)));
        QSignalSpy forwarded(&player(), &Player::fastForwarded);
        player().actionFastForward()->trigger();
        QCOMPARE(forwarded.count(), 1);
        // Running to the end takes the clip's time, well past the open's own delay.
        QTRY_COMPARE_WITH_TIMEOUT(player().position(), 49, 20000);
        // The only seek is the hold on the last frame.
        for (const QList<QVariant>& seek : seeked)
            QCOMPARE(seek.at(0).toInt(), 49);
        QCOMPARE(played.count(), 0);
    }

    // A seek made while the clip plays holds, however the engine's steps to the next
    // frame fall around it: the player shows the frame sought and the producer stays on it.
    void seekWhilePlayingHolds()
    {
        // The long clip: playback that ran to its end meanwhile would stop by itself.
        const int target = 10;
        open(m_ntsc);
        seekAndShow(target);
        for (int round = 0; round < 30; ++round) {
            player().play(1.0);
            QTRY_VERIFY_WITH_TIMEOUT(player().position() > target, 20000);
            player().seek(target);
            QTRY_VERIFY2_WITH_TIMEOUT(mlt().isPaused() && player().position() == target
                                         && mlt().producer()->position() == target,
                                     qPrintable(QString("round %1 paused %2 player %3 producer %4")
                                                    .arg(round)
                                                    .arg(mlt().isPaused())
                                                    .arg(player().position())
                                                    .arg(mlt().producer()->position())),
                                     20000);
        }
    }

    // Space plays; playback that began before the out point stops on it, one
    // that began after it runs to the end.
    void playStopsAtOutPoint_data()
    {
        QTest::addColumn<int>("out");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::newRow("from the start") << 20 << 0 << 20;
        QTest::newRow("from just before") << 30 << 29 << 30;
        QTest::newRow("from after the out point") << 20 << 30 << 49;
    }

    void playStopsAtOutPoint()
    {
        QFETCH(int, out);
        QFETCH(int, start);
        QFETCH(int, stop);
        open(m_clip);
        player().setOut(out);
        seekAndShow(start);
        player().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&player()));
        QTest::keyClick(&player(), Qt::Key_Space);
        QCOMPARE(player().actionPlay()->text(), QString("Pause"));
        QTRY_VERIFY2_WITH_TIMEOUT(mlt().isPaused() && player().position() == stop
                                     && mlt().producer()->position() == stop,
                                 qPrintable(QString("paused %1 player %2 producer %3").arg(mlt().isPaused()).arg(player().position()).arg(mlt().producer()->position())),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(player().actionPlay()->text(), QString("Play"), 20000);
        QCOMPARE(mlt().producer()->get_out(), out);
    }

    // Frames come to the player late or not at all when it is busy: playback that
    // began before the out point still stops on it, when the first frame past it
    // is one past or lies beyond the clip's end, and a frame made before the stop
    // that comes in before or after the stop's own leaves the position on the out point.
    void lateOrSkippedFramesStillStopOnTheOutPoint_data()
    {
        QTest::addColumn<int>("pastOut");
        QTest::newRow("one frame past") << 21;
        QTest::newRow("beyond the clip's end") << 77;
    }

    void lateOrSkippedFramesStillStopOnTheOutPoint()
    {
        QFETCH(int, pastOut);
        open(m_clip);
        player().setOut(20);
        seekAndShow(10);
        Mlt::Producer clip(mlt().profile(), m_clip.toUtf8().constData());
        // A frame of the clip that says it is at `position`.
        auto frameAt = [&clip](int position) {
            clip.seek(std::min(position, clip.get_length() - 1));
            std::unique_ptr<Mlt::Frame> frame(clip.get_frame());
            mlt_image_format format = mlt_image_yuv422;
            int width = 0;
            int height = 0;
            frame->get_image(format, width, height);
            mlt_frame_set_position(frame->get_frame(), position);
            return SharedFrame(*frame);
        };
        QSignalSpy seeked(&player(), &Player::seeked);
        // The engine's own frames wait in the event loop while these are handed over.
        player().play();
        player().onFrameDisplayed(frameAt(pastOut));
        QCOMPARE(seeked.count(), 1);
        QCOMPARE(seeked.first().first().toInt(), 20);
        const int shown = player().position();
        player().onFrameDisplayed(frameAt(pastOut + 1));
        QCOMPARE(player().position(), shown);
        player().onFrameDisplayed(frameAt(20));
        QCOMPARE(player().position(), 20);
        // Playback's frames that come after the stop's own leave it there too.
        player().onFrameDisplayed(frameAt(23));
        QCOMPARE(player().position(), 20);
        // A seek made past the out point by anyone shows.
        mlt().seek(22);
        player().onFrameDisplayed(frameAt(22));
        QCOMPARE(player().position(), 22);
        player().pause();
        QTest::qWait(200);
    }

    // Each zoom step of the timeline pauses the player: pausing a paused player
    // leaves the play button as it is, which would otherwise repaint the window.
    void pausingAPausedPlayerLeavesThePlayButton()
    {
        open(m_clip);
        player().pause();
        QCOMPARE(player().actionPlay()->text(), QString("Play"));
        QSignalSpy changed(player().actionPlay(), &QAction::changed);
        player().pause();
        player().pause();
        QCOMPARE(changed.count(), 0);
        player().play();
        QCOMPARE(player().actionPlay()->text(), QString("Pause"));
        QVERIFY(changed.count() > 0);
        player().pause();
        QCOMPARE(player().actionPlay()->text(), QString("Play"));
    }

    // Play on the last frame starts again at the in point.
    void playFromTheEndRestartsAtIn_data()
    {
        QTest::addColumn<int>("in");
        QTest::newRow("in point 10") << 10;
        QTest::newRow("no in point") << 0;
    }

    void playFromTheEndRestartsAtIn()
    {
        QFETCH(int, in);
        open(m_clip);
        if (in)
            player().setIn(in);
        seekAndShow(49);
        QSignalSpy seeked(&player(), SIGNAL(seeked(int)));
        player().play();
        QCOMPARE(intArguments(seeked), QList<int>{in});
        QTRY_VERIFY_WITH_TIMEOUT(player().position() > in || mlt().producer()->position() > in, 20000);
    }

    // The signals carry the change of the producer's point, and an in point past
    // the out point (or an out point before the in point) first moves the other one.
    void inAndOutPoints_data()
    {
        QTest::addColumn<int>("startIn");
        QTest::addColumn<int>("startOut");
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<int>>("inDeltas");
        QTest::addColumn<QList<int>>("outDeltas");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("in") << 0 << 49 << "in" << 10 << QList<int>{10} << QList<int>{} << 10 << 49;
        QTest::newRow("in back") << 20 << 49 << "in" << 5 << QList<int>{-15} << QList<int>{} << 5 << 49;
        QTest::newRow("out") << 0 << 49 << "out" << 30 << QList<int>{} << QList<int>{-19} << 0 << 30;
        QTest::newRow("in past out") << 0 << 30 << "in" << 40 << QList<int>{40} << QList<int>{19} << 40 << 49;
        QTest::newRow("out before in") << 10 << 49 << "out" << 5 << QList<int>{-10} << QList<int>{-44} << 0 << 5;
        QTest::newRow("same in") << 10 << 49 << "in" << 10 << QList<int>{} << QList<int>{} << 10 << 49;
    }

    void inAndOutPoints()
    {
        QFETCH(int, startIn);
        QFETCH(int, startOut);
        QFETCH(QString, point);
        QFETCH(int, value);
        QFETCH(QList<int>, inDeltas);
        QFETCH(QList<int>, outDeltas);
        QFETCH(int, in);
        QFETCH(int, out);
        open(m_clip);
        player().setOut(startOut);
        player().setIn(startIn);
        QCOMPARE(mlt().producer()->get_in(), startIn);
        QCOMPARE(mlt().producer()->get_out(), startOut);

        QSignalSpy inSpy(&player(), &Player::inChanged);
        QSignalSpy outSpy(&player(), &Player::outChanged);
        if (point == "in")
            player().setIn(value);
        else
            player().setOut(value);
        QCOMPARE(intArguments(inSpy), inDeltas);
        QCOMPARE(intArguments(outSpy), outDeltas);
        QCOMPARE(mlt().producer()->get_in(), in);
        QCOMPARE(mlt().producer()->get_out(), out);
        QCOMPARE(player().scrubBar()->inPoint(), in);
        QCOMPARE(player().scrubBar()->outPoint(), out);
    }

    // Dragging the in or out mark on the ruler trims the producer; the deltas add
    // up to the whole move. A click elsewhere seeks.
    void scrubBarMouse_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("target");
        QTest::newRow("drag in") << "in" << 20;
        QTest::newRow("drag out") << "out" << 35;
        QTest::newRow("click to seek") << "head" << 25;
    }

    void scrubBarMouse()
    {
        QFETCH(QString, mark);
        QFETCH(int, target);
        open(m_clip);
        seekAndShow(10);
        ScrubBar* bar = player().scrubBar();
        QVERIFY(bar->scale() > 1.0);
        QSignalSpy inSpy(&player(), &Player::inChanged);
        QSignalSpy outSpy(&player(), &Player::outChanged);
        const int y = bar->height() / 2;
        const int targetX = xOfFrame(bar, target);
        const int expected = frameAtX(bar, targetX);
        if (mark == "head") {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(targetX, y));
            QTRY_COMPARE_WITH_TIMEOUT(mlt().producer()->position(), expected, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(player().position(), expected, 20000);
            QVERIFY(inSpy.isEmpty() && outSpy.isEmpty());
            return;
        }
        const int from = mark == "in" ? ScrubBar::kMargin : ScrubBar::kMargin + int(49 * bar->scale());
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
        for (int x = from; x != targetX; x += (targetX > from ? 1 : -1))
            sendMove(bar, x);
        sendMove(bar, targetX);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(targetX, y));
        if (mark == "in") {
            QCOMPARE(mlt().producer()->get_in(), expected);
            QCOMPARE(sum(intArguments(inSpy)), expected);
            QVERIFY(inSpy.count() > 1);
            QVERIFY(outSpy.isEmpty());
        } else {
            QCOMPARE(mlt().producer()->get_out(), expected);
            QCOMPARE(sum(intArguments(outSpy)), expected - 49);
            QVERIFY(inSpy.isEmpty());
        }
    }

    // Alt+Right and Alt+Left walk the markers; without markers they ask the
    // transport for the next or previous point.
    void skipNextAndPrevious_data()
    {
        QTest::addColumn<QList<int>>("markers");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("sought");
        const QList<int> markers {10, 50, 90};
        QTest::newRow("next marker") << markers << 50 << int(Qt::Key_Right) << 90 << false;
        QTest::newRow("past the last marker") << markers << 95 << int(Qt::Key_Right) << 99 << false;
        QTest::newRow("previous marker") << markers << 50 << int(Qt::Key_Left) << 10 << false;
        QTest::newRow("before the first marker") << markers << 5 << int(Qt::Key_Left) << 0 << false;
        QTest::newRow("next without markers: out") << QList<int>() << 30 << int(Qt::Key_Right) << 60 << true;
        QTest::newRow("next without markers: in") << QList<int>() << 5 << int(Qt::Key_Right) << 10 << true;
        QTest::newRow("previous without markers: in") << QList<int>() << 30 << int(Qt::Key_Left) << 10 << true;
        QTest::newRow("previous without markers: out") << QList<int>() << 80 << int(Qt::Key_Left) << 60 << true;
    }

    void skipNextAndPrevious()
    {
        QFETCH(QList<int>, markers);
        QFETCH(int, position);
        QFETCH(int, key);
        QFETCH(int, expected);
        QFETCH(bool, sought);
        open(m_long);
        QCOMPARE(mlt().producer()->get_length(), 100);
        if (markers.isEmpty()) {
            player().setOut(60);
            player().setIn(10);
        }
        player().setMarkers(markers);
        seekAndShow(position);
        player().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&player()));

        QSignalSpy next(&player(), SIGNAL(nextSought()));
        QSignalSpy previous(&player(), SIGNAL(previousSought()));
        QTest::keyClick(&player(), Qt::Key(key), Qt::AltModifier);
        QCOMPARE(next.count(), sought && key == Qt::Key_Right ? 1 : 0);
        QCOMPARE(previous.count(), sought && key == Qt::Key_Left ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(mlt().producer()->position(), expected, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(player().position(), expected, 20000);
    }

    // The read-outs show SMPTE timecode of the profile, drop-frame at 29.97.
    void timecodeReadouts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("separator");
        QTest::newRow("25 fps") << "clip.mp4" << 37 << "00:00:01:12" << ":";
        QTest::newRow("29.97 fps, last frame of a minute") << "ntsc.mp4" << 1799 << "00:00:59;29" << ";";
        QTest::newRow("29.97 fps, frames 0 and 1 dropped") << "ntsc.mp4" << 1800 << "00:01:00;02" << ";";
    }

    void timecodeReadouts()
    {
        QFETCH(QString, file);
        QFETCH(int, frame);
        QFETCH(QString, position);
        QFETCH(QString, separator);
        open(m_dir.filePath(file));
        const int length = mlt().producer()->get_length();
        QCOMPARE(player().durationLabel()->text(), framesToTimecode(length));
        QCOMPARE(player().durationLabel()->text().mid(8, 1), separator);
        seekAndShow(frame);
        QCOMPARE(player().positionSpinner()->text(), position);
    }

    // Seeking clamps to the last frame, ignores negative frames and always shows "Play".
    void seekLimits_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<QList<int>>("emitted");
        QTest::newRow("negative") << -5 << QList<int>{};
        QTest::newRow("beyond the end") << 1000 << QList<int>{49};
        QTest::newRow("inside") << 12 << QList<int>{12};
    }

    void seekLimits()
    {
        QFETCH(int, frame);
        QFETCH(QList<int>, emitted);
        open(m_clip);
        player().showPlaying();
        QCOMPARE(player().actionPlay()->text(), QString("Pause"));
        QSignalSpy seeked(&player(), SIGNAL(seeked(int)));
        player().seek(frame);
        QCOMPARE(intArguments(seeked), emitted);
        QCOMPARE(player().actionPlay()->text(), QString("Play"));
    }

    // A source that cannot seek: no ranges, and fast forward plays normally.
    void notSeekable()
    {
        QCOMPARE(mlt().open(m_clip, m_clip), 0);
        mlt().producer()->set("force_seekable", 0);
        QCOMPARE(mlt().setProducer(new Mlt::Producer(*mlt().producer())), 0);
        m_relay.attach(mlt().consumer(), m_player.get());
        player().onProducerOpened(false);
        QCOMPARE(player().durationLabel()->text(), player().tr("Not Seekable"));
        QVERIFY(!player().scrubBar()->isEnabled());
        QVERIFY(player().actionPlay()->isEnabled());
        QVERIFY(!player().actionSkipNext()->isEnabled());
        QVERIFY(!player().actionFastForward()->isEnabled());

        QSignalSpy played(&player(), SIGNAL(played(double)));
        QSignalSpy fastForwarded(&player(), SIGNAL(fastForwarded(bool)));
        player().fastForward();
        QCOMPARE(played.count(), 1);
        QCOMPARE(fastForwarded.count(), 0);
        QCOMPARE(player().actionPlay()->text(), QString("Stop"));
        QSignalSpy stopped(&player(), SIGNAL(stopped()));
        player().actionPlay()->trigger();
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(player().actionPlay()->text(), QString("Play"));
    }

    // Opened to be shown paused: the current frame appears and nothing plays.
    void pauseAfterOpen()
    {
        QSignalSpy played(&player(), SIGNAL(played(double)));
        QSignalSpy seeked(&player(), SIGNAL(seeked(int)));
        player().setPauseAfterOpen(true);
        open(m_clip, true);
        QTRY_COMPARE_WITH_TIMEOUT(seeked.count(), 1, 20000);
        QCOMPARE(seeked.first().first().toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(player().positionSpinner()->text(), QString("00:00:00:00"), 20000);
        QCOMPARE(played.count(), 0);
        QVERIFY(mlt().isPaused());
    }

    // After reset nothing can be played until the next source opens.
    void resetDisablesTransport()
    {
        open(m_clip);
        seekAndShow(12);
        player().reset();
        QCOMPARE(player().positionSpinner()->text(), QString("00:00:00:00"));
        QCOMPARE(player().durationLabel()->text(), QString("00:00:00:00"));
        QVERIFY(!player().scrubBar()->isEnabled());
        QVERIFY(!player().actionPlay()->isEnabled());
        QVERIFY(!player().actionSkipPrevious()->isEnabled());
        open(m_clip);
        QVERIFY(player().actionPlay()->isEnabled());
        QVERIFY(player().scrubBar()->isEnabled());
    }

    // The tab bar holds the Source/Project state without being shown.
    void tabs()
    {
        QTabBar* bar = player().tabBar();
        QVERIFY(!bar->isVisible());
        QVERIFY(!bar->isTabEnabled(Player::SourceTabIndex));
        QVERIFY(!bar->isTabEnabled(Player::ProjectTabIndex));
        player().enableTab(Player::ProjectTabIndex);
        player().enableTab(Player::SourceTabIndex);
        QVERIFY(bar->isTabEnabled(Player::ProjectTabIndex));

        QSignalSpy changed(&player(), &Player::tabIndexChanged);
        player().switchToTab(Player::ProjectTabIndex);
        QCOMPARE(player().tabIndex(), Player::ProjectTabIndex);
        player().switchToTab(Player::SourceTabIndex);
        QCOMPARE(player().tabIndex(), Player::SourceTabIndex);
        QCOMPARE(intArguments(changed), (QList<int>{1, 0}));

        player().enableTab(Player::ProjectTabIndex, false);
        QVERIFY(!bar->isTabEnabled(Player::ProjectTabIndex));
        // Clicking the current tab changes nothing.
        player().onTabBarClicked(Player::SourceTabIndex);
        QCOMPARE(player().tabIndex(), Player::SourceTabIndex);
        QCOMPARE(changed.count(), 2);
    }

    // A shorter producer while paused: the ranges follow and the head stays in range.
    void durationChangeWhilePaused()
    {
        open(m_long);
        player().setMarkers({10, 20});
        seekAndShow(80);
        QSignalSpy seeked(&player(), SIGNAL(seeked(int)));
        mlt().producer()->set("length", 60);
        mlt().producer()->set("out", 59);
        player().onDurationChanged();
        QCOMPARE(player().durationLabel()->text(), QString("00:00:02:10"));
        QCOMPARE(player().scrubBar()->maximum(), 60);
        QVERIFY(player().scrubBar()->markers().isEmpty());
        QCOMPARE(intArguments(seeked), QList<int>{59});
        QTRY_COMPARE_WITH_TIMEOUT(player().position(), 59, 20000);
    }

    // Small entry points of the window: capture, focus, screens, status.
    void windowEntryPoints()
    {
        open(m_clip);
        player().onCaptureStateChanged(true);
        QVERIFY(!player().actionPlay()->isEnabled());
        player().onCaptureStateChanged(false);
        QVERIFY(player().actionPlay()->isEnabled());

        player().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&player()));
        player().focusPositionSpinner();
        QTRY_VERIFY(player().positionSpinner()->hasFocus());

        // Back into the panel while not full screen, and a next screen on a
        // single-screen desktop, both leave the video where it is.
        QWidget* container = player().videoContainer();
        player().moveVideoToScreen(-2);
        QCOMPARE(player().monitorScreen(), -1);
        QCOMPARE(container->parentWidget(), &player());
        player().moveVideoToScreen(0);
        QCOMPARE(container->parentWidget(), &player());
        QVERIFY(!container->isFullScreen());

        // Icons come from the theme or else from the program's own resources.
        for (QAction* action : {player().actionPlay(), player().actionSkipNext(), player().actionVolume()})
            QVERIFY2(!action->icon().pixmap(16, 16).isNull(), qPrintable(action->objectName()));
        QVERIFY(QFile::exists(":/icons/dark/32x32/music2x.png"));
        QVERIFY(!QIcon(":/icons/oxygen/32x32/actions/zoom-fit").pixmap(16, 16).isNull());

        const QString before = player().positionSpinner()->text();
        player().setStatusLabel("Opened", 5, nullptr);
        player().showIdleStatus();
        QCOMPARE(player().positionSpinner()->text(), before);
    }

    // The slider sets the engine volume (88 is unity) and reports it in dB.
    void volume_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("dB");
        QTest::newRow("top") << int(Qt::Key_End) << 99 << 5.0;
        QTest::newRow("silence") << int(Qt::Key_Home) << 0 << -70.0;
        QTest::newRow("one step down from unity") << int(Qt::Key_Down) << 87 << -0.4545;
        QTest::newRow("one step up from unity") << int(Qt::Key_Up) << 89 << 0.4545;
        QTest::newRow("half way down") << int(Qt::Key_PageDown) << 78 << -4.5454;
    }

    void volume()
    {
        QFETCH(int, key);
        QFETCH(int, value);
        QFETCH(double, dB);
        QCOMPARE(mlt().volume(), 1.0);
        QSignalSpy status(&player(), &Player::showStatusMessage);
        QTest::keyClick(player().volumeSlider(), Qt::Key(key));
        QCOMPARE(player().volumeSlider()->value(), value);
        QCOMPARE(status.count(), 1);
        const QString message = status.first().first().toString();
        QVERIFY2(message.endsWith(" dB"), qPrintable(message));
        QVERIFY2(qAbs(message.chopped(3).toDouble() - dB) < 1e-3, qPrintable(message));
        if (dB == std::round(dB))
            QCOMPARE(message, QString("%1 dB").arg(int(dB)));
        QCOMPARE(mlt().volume(), value / 88.0);
        QCOMPARE(settings().playerVolume(), value);
    }

    // Mute silences and restores; a stored mute applies at start and on every open.
    void mute()
    {
        QPushButton* button = player().muteButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isChecked());
        QCOMPARE(mlt().volume(), 0.0);
        QVERIFY(settings().playerMuted());
        QCOMPARE(button->toolTip(), QString("Unmute"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(mlt().volume(), 1.0);
        QVERIFY(!settings().playerMuted());
        QCOMPARE(button->toolTip(), QString("Mute"));

        settings().setPlayerMuted(true);
        makePlayer();
        QVERIFY(player().muteButton()->isChecked());
        QCOMPARE(mlt().volume(), 0.0);
        open(m_clip);
        QCOMPARE(mlt().volume(), 0.0);
        // Moving the slider unmutes.
        QTest::keyClick(player().volumeSlider(), Qt::Key_Down);
        QVERIFY(!player().muteButton()->isChecked());
        QCOMPARE(mlt().volume(), 87 / 88.0);
        QVERIFY(!settings().playerMuted());
    }

    // Every start is at Zoom Fit; the toggle zooms to the factor stored before.
    void zoomToggle_data()
    {
        QTest::addColumn<float>("stored");
        QTest::addColumn<float>("toggled");
        QTest::newRow("stored 2") << 2.0f << 2.0f;
        QTest::newRow("stored fit") << 0.0f << 1.0f;
        QTest::newRow("no menu entry") << 3.0f << -1.0f;
    }

    void zoomToggle()
    {
        QFETCH(float, stored);
        QFETCH(float, toggled);
        settings().setPlayerZoom(stored);
        makePlayer();
        QToolButton* button = player().zoomButton();
        QVERIFY(!button->isChecked());
        QCOMPARE(settings().playerZoom(), 0.0f);
        QSignalSpy zoom(&player(), &Player::zoomChanged);
        // The left part of the button toggles; the arrow opens the menu.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        if (toggled < 0) {
            QCOMPARE(zoom.count(), 0);
            QCOMPARE(settings().playerZoom(), 0.0f);
            return;
        }
        QCOMPARE(zoom.count(), 1);
        QCOMPARE(zoom.first().first().toFloat(), toggled);
        QCOMPARE(settings().playerZoom(), toggled);
        QVERIFY(button->isChecked());
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        QVERIFY(!button->isChecked());
        QCOMPARE(settings().playerZoom(), 0.0f);
        QCOMPARE(zoom.last().first().toFloat(), 0.0f);
    }

    // The menu's entries pick a factor; zoomed past the widget the scroll bars appear.
    void zoomMenuAndScrollBars()
    {
        open(m_clip);
        const QList<QAction*> actions = player().zoomMenu()->actions();
        QCOMPARE(actions.size(), 6);
        QAction* zoom500 = actions.at(5);
        QCOMPARE(zoom500->text(), QString("Zoom 500%"));
        zoom500->trigger();
        QCOMPARE(settings().playerZoom(), 5.0f);
        QVERIFY(player().zoomButton()->isChecked());
        QVERIFY(player().horizontalScrollBar()->isVisible());
        QCOMPARE(player().horizontalScrollBar()->maximum(),
                 int(5 * mlt().profile().width() - player().videoContainer()->width()));
        actions.at(0)->trigger();
        QVERIFY(!player().zoomButton()->isChecked());
        QVERIFY(!player().horizontalScrollBar()->isVisible());
        QVERIFY(!player().verticalScrollBar()->isVisible());
    }

    // Layout of the parts outside the main column, and the audio-only overlay.
    void stillShowsItsOwnDuration()
    {
        settings().setImageDuration(4.0);
        open(TestSupport::makeImage(m_dir.filePath("still.png"), "160x120"));
        QCOMPARE(player().durationLabel()->text(), QString("00:00:04:00"));
        QCOMPARE(player().scrubBar()->maximum(), 100);
    }

    void geometryAndAudioOverlay()
    {
        player().resize(500, 400);
        QTRY_COMPARE(player().transportBar()->geometry(), QRect(0, 341, 500, 55));
        ScrubBar* bar = player().scrubBar();
        const QRect overlay = player().audioOverlay()->geometry();
        QCOMPARE(overlay.topLeft(), QPoint(0, 50));
        QCOMPARE(overlay.width(), 500);
        QCOMPARE(overlay.bottom() + 1, bar->geometry().top());
        QCOMPARE(bar->geometry().bottom() + 1, player().transportBar()->y());
        QCOMPARE(player().audioOverlay()->backgroundFrame()->size(), overlay.size());

        open(m_tone, true);
        QVERIFY(player().isAudioOnly());
        QVERIFY(player().audioOverlay()->isVisible());
        // The scrub bar of an audio file is there to be clicked.
        const QPoint onBar = bar->geometry().center();
        QCOMPARE(player().childAt(onBar), bar);
        QSignalSpy seeked(&player(), &Player::seeked);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->rect().center());
        QVERIFY(!seeked.isEmpty());
        open(m_clip);
        QVERIFY(!player().isAudioOnly());
        QVERIFY(!player().audioOverlay()->isVisible());
    }

    // Keys the panel does not take go on to the main window.
    void unhandledKeysReachMainWindow()
    {
        KeyRecorder recorder;
        MainWindow::singleton().installEventFilter(&recorder);
        QTest::keyClick(&player(), Qt::Key_J);
        QTest::keyClick(&player(), Qt::Key_K);
        MainWindow::singleton().removeEventFilter(&recorder);
        QCOMPARE(recorder.keys, (QList<int>{Qt::Key_J, Qt::Key_K}));
    }

    // The dB scale beside the volume slider follows the IEC meter scale.
    void iecScaleValues_data()
    {
        QTest::addColumn<double>("dB");
        QTest::addColumn<double>("deflection");
        QTest::newRow("-80") << -80.0 << 0.0;
        QTest::newRow("-70") << -70.0 << 0.0;
        QTest::newRow("-60") << -60.0 << 0.025;
        QTest::newRow("-50") << -50.0 << 0.075;
        QTest::newRow("-40") << -40.0 << 0.15;
        QTest::newRow("-30") << -30.0 << 0.3;
        QTest::newRow("-20") << -20.0 << 0.5;
        QTest::newRow("-12") << -12.0 << 0.7;
        QTest::newRow("-6") << -6.0 << 0.85;
        QTest::newRow("near 0") << 0.0005 << 1.0;
        QTest::newRow("3") << 3.0 << 1.075;
        QTest::newRow("5") << 5.0 << 1.125;
    }

    void iecScaleValues()
    {
        QFETCH(double, dB);
        QFETCH(double, deflection);
        QVERIFY(qAbs(iecScale(dB) - deflection) < 1e-9);
        if (dB >= -70.0 && dB != 0.0005)
            QVERIFY(qAbs(iecScaleToDb(deflection) - dB) < 1e-9);
    }

    void audioScaleFitsTheSlider()
    {
        AudioScale scale;
        QCOMPARE(scale.labels().first(), 5);
        QCOMPARE(scale.labels().last(), -50);
        QVERIFY(!scale.labels().contains(-45));
        QCOMPARE(scale.focusPolicy(), Qt::NoFocus);
        QCOMPARE(scale.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QVERIFY(scale.minimumWidth() >= scale.fontMetrics().horizontalAdvance("-60"));
        // Both orientations paint without trouble.
        for (const QSize size : {QSize(30, 300), QSize(400, 30)}) {
            scale.resize(size);
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            scale.render(&image);
            int painted = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    painted += qAlpha(image.pixel(x, y)) ? 1 : 0;
            QVERIFY(painted > 0);
        }
    }
};

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
