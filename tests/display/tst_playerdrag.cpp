#include <QDrag>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

#include "glwidget.h"
#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

// A clip dragged out of the player: an empty media bin puts up its views as the
// drag starts, so there is a place to drop it.
class TestPlayerDrag : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
    }

    void dragFromThePlayerShowsTheEmptyBinsViews()
    {
        PlaylistWd* page = emptyBinBesideClip();
        QVERIFY(page);
        QCOMPARE(page->stackedWidget()->currentIndex(), 0);
        int pageDuringDrag = -1;
        dragOutOfThePlayer([&] { pageDuringDrag = page->stackedWidget()->currentIndex(); });
        QTRY_VERIFY_WITH_TIMEOUT(pageDuringDrag != -1, 5000);
        QCOMPARE(pageDuringDrag, 1);
    }

    void dragEndingWithoutADropBringsBackAddMedia()
    {
        PlaylistWd* page = emptyBinBesideClip();
        QVERIFY(page);
        int pageDuringDrag = -1;
        dragOutOfThePlayer([&] { pageDuringDrag = page->stackedWidget()->currentIndex(); });
        QTRY_VERIFY_WITH_TIMEOUT(pageDuringDrag != -1, 5000);
        QCOMPARE(pageDuringDrag, 1);
        QTRY_COMPARE_WITH_TIMEOUT(page->stackedWidget()->currentIndex(), 0, 5000);
        auto addMedia = page->findChild<QPushButton*>("addFilesButton");
        QVERIFY(addMedia);
        QTRY_VERIFY_WITH_TIMEOUT(addMedia->isVisible(), 5000);
    }

private:
    // The clip open in the player and the media page shown with its bin empty.
    PlaylistWd* emptyBinBesideClip()
    {
        MainWindow& window = MainWindow::singleton();
        const QString clip = m_dir.filePath("clip.mp4");
        if (!QFile::exists(clip))
            TestSupport::makeVideo(clip, 1.0);
        window.open(clip);
        if (!Mlt::Controller::singleton().isSeekableClip())
            return nullptr;
        window.onPlaylistDockTriggered(true);
        PlaylistWd* page = window.mediaPage();
        return page && page->isVisible() && page->stackedWidget()->count() > 1 ? page : nullptr;
    }

    // Presses on the picture and moves far enough to start a drag; while the drag runs
    // its own loop, `during` runs and the drag is cancelled, as a drop outside any target.
    void dragOutOfThePlayer(std::function<void()> during)
    {
        auto video = qobject_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget());
        QVERIFY(video && video->isVisible());
        QTimer::singleShot(300, this, [during] {
            during();
            QDrag::cancel();
        });
        const QPoint from = QRect(QPoint(), video->size()).center();
        const QPoint to = from + QPoint(40, 40);
        QMouseEvent press(QEvent::MouseButtonPress, from, video->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(video, &press);
        QMouseEvent move(QEvent::MouseMove, to, video->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(video, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, video->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(video, &release);
    }
};

QTEST_MAIN(TestPlayerDrag)
#include "tst_playerdrag.moc"
