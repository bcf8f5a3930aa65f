#include <QtTest>
#include <QAction>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "commands/playlistcommands.h"
#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;
using TestSupport::bin;

// A bin clip shown in the player and trimmed there with the in and out keys.
class TestBinPlayerTrims : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("binplayertrims-XXXXXX")};
    QString m_video;

    void append(int in, int out)
    {
        Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
        clip.set_in_and_out(in, out);
        window().undoStack()->push(new Playlist::AppendCommand(bin(), mlt().XML(&clip)));
    }

    void seek(int frame)
    {
        window().player()->seek(frame);
        QTRY_COMPARE(window().player()->position(), frame);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        m_video = TestSupport::showWindowWithClip(m_dir.path());
        QVERIFY(!m_video.isEmpty());
    }

    void cleanupTestCase()
    {
        mlt().stop();
        QThreadPool::globalInstance()->waitForDone();
    }

    // A pause given before the play that follows an open comes calls that play off.
    void aPauseRightAfterOpeningKeepsThePlayerPaused()
    {
        window().open(m_video);
        window().player()->pause();
        const auto playing = [] { return mlt().producer() && mlt().producer()->get_speed() != 0.0; };
        QVERIFY(!QTest::qWaitFor(playing, 2000));
    }

    // In and out set in the player on a bin clip trim its row, each point one undo step.
    void aBinClipTrimmedInThePlayerTrimsItsRow()
    {
        append(0, 49);
        append(0, 24);
        PlaylistWd* page = window().mediaPage();
        page->setIndex(0);
        page->action("actionOpen")->trigger();
        QTRY_COMPARE(mlt().producer()->get_int("_kadrion:playlistIndex"), 1);
        window().player()->pause();
        QUndoStack& stack = *window().undoStack();
        const int before = stack.count();
        seek(5);
        TestSupport::pressWindowKey(Qt::Key_I);
        seek(10);
        TestSupport::pressWindowKey(Qt::Key_I);
        seek(30);
        TestSupport::pressWindowKey(Qt::Key_O);
        QTRY_COMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 10-30", "clip.mp4 0-24"}));
        QTRY_COMPARE_WITH_TIMEOUT(stack.count(), before + 2, 20000);
        // No later step follows them.
        QTest::qWait(200);
        QCOMPARE(stack.count(), before + 2);
        QCOMPARE(stack.text(before), QString("Trim playlist item 1 in"));
        QCOMPARE(stack.text(before + 1), QString("Trim playlist item 1 out"));
        stack.undo();
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 10-49", "clip.mp4 0-24"}));
        stack.undo();
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 0-49", "clip.mp4 0-24"}));
        // Points set on a clip that is not in the bin change no row.
        window().open(m_video);
        QTRY_VERIFY(mlt().isSeekableClip() && !mlt().producer()->get_int("_kadrion:playlistIndex"));
        window().player()->pause();
        seek(7);
        TestSupport::pressWindowKey(Qt::Key_I);
        // A negative check: no step and no row change may follow within this time.
        QTest::qWait(200);
        QCOMPARE(stack.count(), before + 2);
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 0-49", "clip.mp4 0-24"}));
    }
};

QTEST_MAIN(TestBinPlayerTrims)
#include "tst_binplayertrims.moc"
