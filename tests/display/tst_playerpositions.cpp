#include <QtTest>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include <memory>

#include "docks/timelinedock.h"
#include "framerenderer.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "player.h"
#include "testsupport.h"
#include "widgets/positionfield.h"
#include "xinput.h"

using TestSupport::mlt;
using TestSupport::window;

namespace {

// The renderer has handed the window a frame at the position, which the window
// takes only once the test goes back to its event loop.
class FrameHandedOn
{
public:
    FrameHandedOn(Mlt::FrameRenderer* renderer, int position)
    {
        // Shared with the renderer's thread, which may be in the call as this goes.
        auto handedOn = m_handedOn;
        m_connection = QObject::connect(
            renderer, &Mlt::FrameRenderer::frameDisplayed, renderer,
            [handedOn, position](const SharedFrame& frame) {
                if (frame.get_position() == position)
                    handedOn->release();
            },
            Qt::DirectConnection);
    }
    ~FrameHandedOn() { QObject::disconnect(m_connection); }
    bool wait() { return m_handedOn->tryAcquire(1, 20000); }

private:
    std::shared_ptr<QSemaphore> m_handedOn = std::make_shared<QSemaphore>();
    QMetaObject::Connection m_connection;
};

} // namespace

// Moving the playhead from the keyboard in the Source and the Project player: a
// typed time and the frame steps of the arrow keys.
class TestPlayerPositions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("playerpositions-XXXXXX")};
    QString m_clip;
    QString m_otherClip;
    int m_shown = -1;

    Player& player() { return *window().player(); }
    TimelineDock& timeline() { return *window().timelineDock(); }

    // The clip in the Source player, or on a one-track timeline in the Project player.
    void showIn(const QString& which)
    {
        if (which == QLatin1String("Source")) {
            window().setWindowModified(false);
            window().open(m_clip, nullptr, false);
            QTRY_VERIFY(mlt().isSeekableClip());
            QTRY_COMPARE(player().tabIndex(), Player::SourceTabIndex);
        } else {
            MultitrackModel& model = *timeline().model();
            if (model.tractor())
                model.close();
            model.addVideoTrack();
            Mlt::Producer clip(mlt().profile(), m_clip.toUtf8().constData());
            QVERIFY(clip.is_valid());
            clip.set_in_and_out(0, 99);
            model.appendClip(0, clip, false);
            window().undoStack()->clear();
            window().openCut(new Mlt::Producer(*model.tractor()), false);
            QTRY_VERIFY(mlt().isMultitrack());
            QTRY_COMPARE(player().tabIndex(), Player::ProjectTabIndex);
        }
        player().pause();
        seekTo(10);
    }

    void seekTo(int frame)
    {
        player().seek(frame);
        QTRY_COMPARE_WITH_TIMEOUT(m_shown, frame, 10000);
    }

    // The playhead as the user sees it: the frame shown and where the timeline is.
    void verifyShownAt(const QString& which, int frame)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_shown, frame, 10000);
        QCOMPARE(player().position(), frame);
        QCOMPARE(mlt().producer()->position(), frame);
        if (which == QLatin1String("Project"))
            QCOMPARE(timeline().position(), frame);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_clip = TestSupport::makeVideo(m_dir.filePath("media/clip.mp4"), 4.0, "176x144", "25");
        QVERIFY(!m_clip.isEmpty());
        m_otherClip = TestSupport::makeVideo(m_dir.filePath("media/other.mp4"), 4.0, "176x144", "25");
        QVERIFY(!m_otherClip.isEmpty());
        QVERIFY(TestSupport::showWindow());
        auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
        QVERIFY(video);
        connect(video, &Mlt::GLWidget::frameDisplayed, this,
                [this](const SharedFrame& frame) { m_shown = frame.get_position(); });
        window().onTimelineDockTriggered(true);
    }

    void cleanupTestCase()
    {
        TestSupport::endWindowTest();
    }

    void players_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("Source") << "Source";
        QTest::newRow("Project") << "Project";
    }

    void aTypedTimeSeeksWithReturn_data() { players_data(); }
    void aTypedTimeSeeksWithReturn()
    {
        QFETCH(QString, which);
        showIn(which);
        if (QTest::currentTestFailed())
            return;
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        TestSupport::pressWindowKey(Qt::Key_T);
        QTRY_VERIFY(QApplication::focusWidget() && player().isAncestorOf(QApplication::focusWidget()));
        QWidget* field = QApplication::focusWidget();
        QTest::keyClicks(field, "00:00:02:00");
        QTest::keyClick(field, Qt::Key_Return);
        verifyShownAt(which, qRound(2 * mlt().profile().fps()));
    }

    void theTimeFieldGivesTheKeysBack_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("landsAt");
        QTest::newRow("Source, Return") << "Source" << "Return" << 50;
        QTest::newRow("Source, Escape") << "Source" << "Escape" << 11;
        QTest::newRow("Project, Return") << "Project" << "Return" << 50;
        QTest::newRow("Project, Escape") << "Project" << "Escape" << 11;
    }

    // T, then keys typed as a hand does: the read-out takes a time, Return seeks there and
    // Escape drops it, and either gives the keys back to the window. The keys the read-out
    // has no use for are the window's, and it shows the player's position when not edited.
    void theTimeFieldGivesTheKeysBack()
    {
        QFETCH(QString, which);
        QFETCH(QString, key);
        QFETCH(int, landsAt);
        showIn(which);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(XInput::available());
        // A second seek: the timeline may have let the first one's frame pass.
        seekTo(11);
        verifyShownAt(which, 11);
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        player().setFocus();
        auto* field = player().positionSpinner();
        QVERIFY(XInput::key("t"));
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(XInput::key("Up"));
        QVERIFY(XInput::sync());
        QCOMPARE(field->text(), framesToTimecode(11));
        QCOMPARE(player().position(), 11);

        QVERIFY(XInput::type("50"));
        QVERIFY(XInput::key(key));
        verifyShownAt(which, landsAt);
        QTRY_COMPARE(field->text(), framesToTimecode(landsAt));
        QVERIFY(!field->hasFocus());
        QVERIFY(XInput::key("Right"));
        verifyShownAt(which, landsAt + 1);
        QTRY_COMPARE(field->text(), framesToTimecode(landsAt + 1));
    }

    // A timeline that grows while a seek's frame is still on its way keeps the seek.
    void aSeekStandsWhenTheTimelineGrowsBeforeItsFrameIsShown()
    {
        showIn("Project");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_shown, 10);
        auto* video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
        QSemaphore* free = video->frameRenderer()->semaphore();
        // A renderer with no free slot holds the seek's frame back.
        QTRY_COMPARE(free->available(), 3);
        free->acquire(3);
        player().seek(60);
        MultitrackModel& model = *timeline().model();
        Mlt::Producer clip(mlt().profile(), m_clip.toUtf8().constData());
        clip.set_in_and_out(0, 24);
        model.insertClip(0, clip, 0, false, false);
        QTRY_COMPARE(model.tractor()->get_playtime(), 125);
        free->release(3);
        // The frame may have waited too long and been dropped: the picture is asked for again.
        mlt().refresh();
        verifyShownAt("Project", 60);
    }

    // A frame of a seek the window takes after a later seek leaves the timeline's
    // playhead, where a paste goes, at the later one.
    void aFrameOfAnEarlierSeekLeavesTheTimelinePlayheadAtTheLastOne()
    {
        showIn("Project");
        if (QTest::currentTestFailed())
            return;
        auto* video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
        {
            FrameHandedOn handedOn(video->frameRenderer(), 60);
            timeline().setPosition(60);
            QVERIFY(handedOn.wait());
        }
        QList<int> positions;
        auto connection = connect(&timeline(), &TimelineDock::positionChanged, this,
                                  [&positions, this] { positions << timeline().position(); });
        auto untie = qScopeGuard([connection] { QObject::disconnect(connection); });
        timeline().setPosition(15);
        verifyShownAt("Project", 15);
        QCOMPARE(positions, QList<int>({15}));
    }

    // A frame the last clip made may reach the window after the next clip opened: it
    // is no frame of the next one, which it would pause as if at its end.
    void aFrameOfTheClipBeforeLeavesTheNextOnePlaying()
    {
        showIn("Source");
        if (QTest::currentTestFailed())
            return;
        auto* video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
        const int last = mlt().producer()->get_length() - 1;
        {
            FrameHandedOn handedOn(video->frameRenderer(), last);
            player().seek(last);
            QVERIFY(handedOn.wait());
        }
        QSignalSpy played(&player(), &Player::played);
        window().openCut(new Mlt::Producer(mlt().profile(), m_otherClip.toUtf8().constData()), true);
        QTRY_VERIFY_WITH_TIMEOUT(!played.isEmpty(), 20000);
        QCOMPARE(QString::fromUtf8(mlt().producer()->get("resource")), m_otherClip);
        QTRY_VERIFY_WITH_TIMEOUT(m_shown > 5 && m_shown < last, 20000);
        player().pause();
    }

    // Presses that come before the player shows a frame, as from a held or quick key.
    void everyFrameStepCounts_data() { players_data(); }
    void everyFrameStepCounts()
    {
        QFETCH(QString, which);
        showIn(which);
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 10; ++i)
            TestSupport::pressWindowKey(Qt::Key_Right);
        verifyShownAt(which, 20);
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 7; ++i)
            TestSupport::pressWindowKey(Qt::Key_Left);
        verifyShownAt(which, 13);
        if (QTest::currentTestFailed() || which != QLatin1String("Source"))
            return;
        // An in point set right after the steps lands where they lead.
        for (int i = 0; i < 5; ++i)
            TestSupport::pressWindowKey(Qt::Key_Right);
        TestSupport::pressWindowKey(Qt::Key_I);
        QCOMPARE(mlt().producer()->get_in(), 18);
        verifyShownAt(which, 18);
    }
};

QTEST_MAIN(TestPlayerPositions)
#include "tst_playerpositions.moc"
