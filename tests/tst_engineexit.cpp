#include <QtTest>
#include <QTemporaryDir>

#include <Mlt.h>

#include "database.h"
#include "mltcontroller.h"
#include "models/audiolevelstask.h"
#include "settings.h"
#include "testsupport.h"

namespace {

const char* const kBusyMode = "--end-while-busy";

// The child: the player's consumer plays a clip and the pool reads the audio
// levels of every copy when main returns, with nothing stopped, as a program
// whose window is never closed ends.
int endWhileBusy(int argc, char** argv)
{
    QApplication app(argc, argv);
    KadrionSettings::setAppDataForSession(QString::fromLocal8Bit(argv[2]));
    Database::singleton();
    Mlt::Controller::useHeadless();
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    const QString clip = QString::fromLocal8Bit(argv[3]);
    if (mlt.open(clip, clip) != 0 || mlt.setProducer(new Mlt::Producer(*mlt.producer())) != 0 || !mlt.consumer())
        return 3;
    mlt.play();
    QObject receiver;
    std::vector<std::unique_ptr<Mlt::Producer>> copies;
    for (int i = 3; i < argc; ++i) {
        copies.push_back(std::make_unique<Mlt::Producer>(mlt.profile(), argv[i]));
        AudioLevelsTask::start(*copies.back(), &receiver, QModelIndex(), true);
    }
    // The run ends while the engine still plays and the level tasks still read.
    QTest::qWait(200);
    return 0;
}

} // namespace

// The process ends cleanly while the engine is still at work.
class TestEngineExit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_clips;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 10.0, "640x360");
        QVERIFY(!clip.isEmpty());
        m_clips << clip;
        for (int i = 0; i < 8; ++i) {
            const QString copy = m_dir.filePath(QString("copy%1.mp4").arg(i));
            QVERIFY(QFile::copy(clip, copy));
            m_clips << copy;
        }
    }

    void endingWhilePlayingAndReadingLevelsDoesNotCrash()
    {
        const QString self = QCoreApplication::applicationFilePath();
        for (int round = 0; round < 12; ++round) {
            const QStringList args = QStringList {kBusyMode, m_dir.filePath("appdata")} + m_clips;
            const TestSupport::ProcessResult result = TestSupport::run(self, args);
            QVERIFY2(result.finished, qPrintable(QString("round %1 did not end").arg(round)));
            QVERIFY2(result.exitCode == 0,
                     qPrintable(QString("round %1 ended with %2: %3")
                                    .arg(round)
                                    .arg(result.exitCode)
                                    .arg(QString::fromLocal8Bit(result.err.right(400)))));
        }
    }
};

int main(int argc, char** argv)
{
    if (argc > 3 && !qstrcmp(argv[1], kBusyMode))
        return endWhileBusy(argc, argv);
    QApplication app(argc, argv);
    TestEngineExit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_engineexit.moc"
