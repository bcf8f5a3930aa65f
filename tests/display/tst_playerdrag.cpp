#include <QDrag>
#include <QMouseEvent>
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
        MainWindow& window = MainWindow::singleton();
        const QString clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 1.0);
        window.open(clip);
        QVERIFY(Mlt::Controller::singleton().isSeekableClip());
        window.onPlaylistDockTriggered(true);
        PlaylistWd* page = window.mediaPage();
        QVERIFY(page && page->isVisible());
        QCOMPARE(page->stackedWidget()->currentIndex(), 0);

        auto video = qobject_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget());
        QVERIFY(video && video->isVisible());
        int pageDuringDrag = -1;
        // The drag runs its own loop until it is dropped or cancelled.
        QTimer::singleShot(300, this, [&] {
            pageDuringDrag = page->stackedWidget()->currentIndex();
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
        QTRY_VERIFY_WITH_TIMEOUT(pageDuringDrag != -1, 5000);
        QCOMPARE(pageDuringDrag, 1);
    }
};

QTEST_MAIN(TestPlayerDrag)
#include "tst_playerdrag.moc"
