#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <Mlt.h>
#include <memory>

#include "dialogs/longuitask.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "testsupport.h"

using TestSupport::mlt;

// A project is loaded by the engine on a thread of its own: the window keeps
// running meanwhile, and what opens is the project the engine reads on its own.
namespace {

// The media of the project's clips, track by track, with their in and out points.
QStringList clipsOf(Mlt::Producer& producer)
{
    QStringList clips;
    // A loaded document keeps its own type aside and reads as a plain producer.
    const int type = producer.property_exists("_original_type") ? producer.get_int("_original_type") : producer.type();
    if (type == mlt_service_tractor_type) {
        Mlt::Tractor tractor(reinterpret_cast<mlt_tractor>(producer.get_producer()));
        for (int i = 0; i < tractor.count(); ++i) {
            std::unique_ptr<Mlt::Producer> track(tractor.track(i));
            if (track && track->is_valid())
                clips << clipsOf(*track);
        }
    } else if (type == mlt_service_playlist_type) {
        Mlt::Playlist playlist(reinterpret_cast<mlt_playlist>(producer.get_producer()));
        for (int i = 0; i < playlist.count(); ++i) {
            std::unique_ptr<Mlt::ClipInfo> info(playlist.clip_info(i));
            if (info)
                clips << QString("%1 %2-%3").arg(QString::fromUtf8(info->resource)).arg(info->frame_in).arg(info->frame_out);
        }
    } else {
        clips << QString("%1 %2-%3").arg(QString::fromUtf8(producer.get("resource"))).arg(producer.get_in()).arg(producer.get_out());
    }
    return clips;
}

// Many colour clips: a long document that the engine still loads quickly.
QString writeColourProject(const QString& path, int clips)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.12.0\">\n";
    QByteArray entries;
    for (int i = 0; i < clips; ++i) {
        xml += QByteArray("  <producer id=\"colour") + QByteArray::number(i)
               + "\" in=\"0\" out=\"4\">\n    <property name=\"mlt_service\">color</property>\n"
                 "    <property name=\"resource\">#ff204060</property>\n    <property name=\"length\">5</property>\n"
                 "  </producer>\n";
        entries += "    <entry producer=\"colour" + QByteArray::number(i) + "\" in=\"0\" out=\"4\"/>\n";
    }
    xml += "  <playlist id=\"playlist0\">\n" + entries + "  </playlist>\n</mlt>\n";
    TestSupport::writeFile(path, xml);
    return path;
}

// Between the checker's first log line (it has read the document's root) and its
// last (the name of its finished copy).
bool checkIsUnderWay(const TestSupport::LogRecorder& log)
{
    return log.contains("decimal point") && !log.contains(MltXmlChecker::copiesFolder() + "/qovra-");
}

} // namespace

class TestProjectLoad : public QObject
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
        MainWindow::singleton().closeProducer();
        mlt().stop();
    }

    void windowRunsWhileTheProjectLoadsAndTheProjectIsTheEnginesOwn()
    {
        QStringList clips;
        for (int i = 0; i < 4; ++i)
            clips << TestSupport::makeVideo(m_dir.filePath(QString("clip%1.mp4").arg(i)), 1.0 + i * 0.5);
        const QString project = TestSupport::meltProject(
            m_dir.filePath("project.mlt"), {clips[0], clips[1], "in=5", "out=20", clips[2], clips[3], "out=9"});
        QVERIFY(QFileInfo::exists(project));

        // Timers fire during the load, and the progress task is there for it.
        int ticksWhileLoading = 0;
        QString taskTitle;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (LongUiTask* task = LongUiTask::current()) {
                ++ticksWhileLoading;
                taskTitle = task->windowTitle();
            }
        });
        ticker.start(0);
        MainWindow::singleton().open(project);
        ticker.stop();
        QVERIFY(ticksWhileLoading > 0);
        QCOMPARE(taskTitle, QString("Open Project"));
        QVERIFY(!LongUiTask::current());

        Mlt::Producer* loaded = mlt().producer();
        QVERIFY(loaded && loaded->is_valid());
        Mlt::Producer direct(mlt().profile(), "xml", project.toUtf8().constData());
        QVERIFY(direct.is_valid());
        QCOMPARE(loaded->get_length(), direct.get_length());
        const QStringList expected = clipsOf(direct);
        QCOMPARE(expected.size(), 4);
        QCOMPARE(clipsOf(*loaded), expected);
    }

    void windowRunsWhileTheProjectIsChecked()
    {
        const QString project = writeColourProject(m_dir.filePath("colours.mlt"), 3000);
        int ticksWhileChecking = 0;
        TestSupport::LogRecorder log;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (checkIsUnderWay(log))
                ++ticksWhileChecking;
        });
        ticker.start(0);
        MainWindow::singleton().open(project);
        ticker.stop();
        QVERIFY(ticksWhileChecking > 0);
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        QCOMPARE(mlt().producer()->get_length(), 3000 * 5);
    }

    // A long open shows, past its delay, how much of the document the engine has
    // read, rising; what opens is still the whole project.
    void longOpenShowsHowFarItHasGot()
    {
        const int count = 5000;
        const QString project = writeColourProject(m_dir.filePath("long.mlt"), count);
        QList<int> values;
        QString label;
        QTimer watching;
        QObject::connect(&watching, &QTimer::timeout, [&] {
            LongUiTask* task = LongUiTask::current();
            if (!task || !task->isVisible() || task->maximum() <= 0)
                return;
            label = task->labelText();
            if (values.isEmpty() || values.last() != task->value())
                values << task->value();
        });
        watching.start(0);
        MainWindow::singleton().open(project);
        watching.stop();
        QCOMPARE(label, QString("long.mlt"));
        QVERIFY2(values.size() >= 2, qPrintable(QString::number(values.size())));
        QVERIFY(std::is_sorted(values.cbegin(), values.cend()));
        QVERIFY(values.last() > values.first());
        QVERIFY(values.last() < 1000);
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        QCOMPARE(mlt().producer()->get_length(), count * 5);
        QCOMPARE(MainWindow::singleton().currentFile(), project);
    }
};

QTEST_MAIN(TestProjectLoad)
#include "tst_projectload.moc"
