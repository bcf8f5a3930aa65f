#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

// Files opened one after another through the window: each replaced clip gives
// back its producer and the decoder threads it started.
namespace {

int threadCount()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

} // namespace

class TestRepeatedOpen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Opens the clip and waits until the player has shown a frame of it, so
    // that its decoder has started.
    bool openAndShow(const QString& clip)
    {
        auto video = qobject_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget());
        if (!video)
            return false;
        QSignalSpy shown(video, &Mlt::GLWidget::frameDisplayed);
        MainWindow::singleton().open(clip);
        return shown.count() > 0 || shown.wait(10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase()
    {
        MainWindow::singleton().closeProducer();
        Mlt::Controller::singleton().stop();
    }

    void fiftyOpensKeepTheThreadsOfTheSecond()
    {
        const QString clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0);
        QVERIFY(QFileInfo::exists(clip));
        QVERIFY(openAndShow(clip));
        QVERIFY(openAndShow(clip));
        const int afterSecond = threadCount();
        QVERIFY(afterSecond > 0);
        for (int i = 3; i <= 50; ++i)
            QVERIFY2(openAndShow(clip), qPrintable(QString("open %1 showed no frame").arg(i)));
        QVERIFY2(threadCount() <= afterSecond + 8,
                 qPrintable(QString("threads %1 after the second open, %2 after fifty").arg(afterSecond).arg(threadCount())));
    }
};

QTEST_MAIN(TestRepeatedOpen)
#include "tst_repeatedopen.moc"
