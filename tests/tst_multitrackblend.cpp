/*
 * Checks which blend transition new video tracks get when different sets of engine modules are
 * installed. The test starts its own executable again with an environment variable set; that child
 * builds a timeline, prints facts line by line and saves the timeline. The parent compares the
 * lines with the expected ones, then examines the saved XML and has melt play it.
 */
#include <QtTest>
#include <QDomDocument>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "testsupport.h"

// The blend of new video tracks with fewer engine modules installed. The engine
// reads its modules once per process, so each case runs in a child of this test.
namespace {

// Its presence turns the program into the child, and its value is the path the child saves to.
const char* const kChildVariable = "QOVRA_BLEND_CHILD";

// Builds [V?, A1] by adding an audio track, two video tracks and an inserted
// one, saves the timeline and prints what happened, one fact a line.
int runChild(const QString& path)
{
    Mlt::Controller::useHeadless();
    Mlt::Controller::singleton().setProfile("qcif_pal");
    MultitrackModel model;
    QStringList messages;
    QObject::connect(&model, &MultitrackModel::blendPluginMissing,
                     [&messages](const QString& text) { messages << text; });
    // The audio track needs no blend, so it exists in every case. The three video additions after
    // it each succeed or are refused on their own, which is why three messages are expected
    // without any blend.
    model.addAudioTrack();
    const int added = model.addVideoTrack();
    model.addVideoTrack();
    model.insertTrackAbove(1, VideoTrackType);
    QStringList blends;
    for (const TrackEntry& entry : model.trackList()) {
        QScopedPointer<Mlt::Transition> blend(model.findBlendTransition(entry.mlt_index));
        if (blend)
            blends << blend->get("mlt_service");
    }
    // The stream is flushed when it goes out of scope at the return, before the process ends.
    QTextStream out(stdout);
    out << "added " << added << "\n";
    out << "rows " << model.trackList().size() << "\n";
    out << "tracks " << model.tractor()->count() << "\n";
    out << "blends " << blends.join(',') << "\n";
    out << "messages " << messages.size() << "\n";
    // Takes the first line of the message to keep one fact a line; without messages the value is
    // empty.
    out << "message " << messages.value(0).section('\n', 0, 0) << "\n";
    out << "saved " << Mlt::Controller::singleton().saveXML(path, model.tractor()) << "\n";
    return 0;
}

} // namespace

class TestMultitrackBlend : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The row count has to stay second in each expected list, since the test reads the number from
    // there. The track count is one higher because of the background.
    void newVideoTracksBlendWithWhatIsInstalled_data()
    {
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("frei0r installed") << QStringList {"core", "xml", "avformat", "qt", "frei0r"}
                                          << QStringList({"added 0", "rows 4", "tracks 5",
                                                          "blends frei0r.cairoblend,frei0r.cairoblend,frei0r.cairoblend",
                                                          "messages 0"});
        QTest::newRow("no frei0r") << QStringList {"core", "xml", "avformat", "qt"}
                                   << QStringList({"added 0", "rows 4", "tracks 5",
                                                   "blends qtblend,qtblend,qtblend", "messages 0"});
        // Each refused track leaves nothing behind in the tractor: no playlist
        // without a row and no stray mix transition goes into the file.
        QTest::newRow("no blend at all")
            << QStringList {"core", "xml", "avformat"}
            << QStringList({"added -1", "rows 1", "tracks 2", "blends ", "messages 3",
                            "message Error: Qovra could not find the frei0r cairoblend plugin on your system."});
    }
    void newVideoTracksBlendWithWhatIsInstalled()
    {
        QFETCH(QStringList, modules);
        QFETCH(QStringList, expected);
        // The modules are chosen before the child starts, because it inherits the environment as
        // it is then.
        QVERIFY(!TestSupport::useEngineModules(modules).isEmpty());
        const QString path = m_dir.filePath(QString("blend-%1.mlt").arg(QTest::currentDataTag()));
        qputenv(kChildVariable, path.toUtf8());
        const auto result = TestSupport::run(QCoreApplication::applicationFilePath(), {});
        qunsetenv(kChildVariable);
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = QString::fromUtf8(result.out).split('\n');
        for (const QString& line : expected)
            QVERIFY2(lines.contains(line), qPrintable(line + " not in:\n" + lines.join('\n')));
        QVERIFY(lines.contains("saved 1"));

        QDomDocument doc;
        QVERIFY(doc.setContent(TestSupport::readFile(path)));
        const int rows = expected.at(1).section(' ', 1).toInt();
        QCOMPARE(doc.elementsByTagName("tractor").at(0).toElement().elementsByTagName("track").size(), rows + 1);
        int mixes = 0;
        const QDomNodeList transitions = doc.elementsByTagName("transition");
        for (int i = 0; i < transitions.size(); ++i)
            mixes += TestSupport::xmlProperty(transitions.at(i).toElement(), "mlt_service") == "mix";
        // Each row has one "mix", so a refused track that left its transition behind would raise
        // the count.
        QCOMPARE(mixes, rows);
        QString errors;
        QVERIFY2(TestSupport::meltPlays(path, &errors), qPrintable(errors));
        // Cleared after melt has played the file, so that the setting does not carry over into the
        // next row.
        qunsetenv("MLT_REPOSITORY");
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(qEnvironmentVariable(kChildVariable));
    TestMultitrackBlend test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_multitrackblend.moc"
