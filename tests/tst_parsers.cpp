/*
 * Checks four searches that walk a project and collect filters or producers, along with the naming
 * of new files in the project folder. initTestCase makes three short videos and has melt write two
 * projects around them, one rich in filters and one in producers. Each search test loads a project
 * afresh with load, runs a parser over it with start, and then reads the parser's list. The
 * controller's project folder is shared between tests and changes some results, so init clears it
 * before each one.
 */
#include <QtTest>
#include <QTemporaryDir>

#include <Mlt.h>

#include "findanalysisfilterparser.h"
#include "findfilterparser.h"
#include "findnonproxyproducersparser.h"
#include "findproducersbyhashparser.h"
#include "mltcontroller.h"
#include "qmltypes/qmlapplication.h"
#include "testsupport.h"
#include "util.h"

// The four service-tree searches over projects written by melt and loaded
// by the engine's XML producer.
class TestParsers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Media paths. The a clip lasts 2 s, so the in and out points used below, up to frame 24, lie
    // within its 50 frames at 25 per second. The others last 1 s.
    QString m_a, m_b, m_c;
    QString m_filtersProject;
    QString m_producersProject;
    // The id put on one of the two brightness filters; the other gets a random one, so a search
    // that ignored the value would find too many.
    const QUuid m_uuid {"{6f1c2a3b-1d2e-4f50-8a9b-0c1d2e3f4a5b}"};
    QScopedPointer<Mlt::Profile> m_profile;

    // melt cannot set names with a colon: plain markers are renamed afterwards.
    static bool renameMarkers(const QString& path, const QList<QPair<QString, QString>>& markers)
    {
        // Replaces every occurrence of each marker and rewrites the file. A marker that is not
        // found gives false, so a change in the way melt writes properties stops the setup instead
        // of leaving later tests with untagged projects.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QString xml = QString::fromUtf8(file.readAll());
        file.close();
        for (const auto& m : markers) {
            if (!xml.contains(m.first))
                return false;
            xml.replace(m.first, m.second);
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(xml.toUtf8()) > 0;
    }

    // The project's tracks in a tractor, as the timeline holds them: the XML
    // producer presents the loaded root as a plain producer, which a walk
    // would not enter.
    Mlt::Tractor* load(const QString& project)
    {
        // Reads the file again on each call, so changes made to a loaded project stay out of the
        // next test. Returns null if the project cannot be loaded or is not a tractor; otherwise
        // the caller owns the result.
        Mlt::Producer producer(*m_profile, "xml", project.toUtf8().constData());
        // The cast below is valid only if the service really is a tractor. The type it presents
        // does not tell, so the original type is checked.
        if (!producer.is_valid() || producer.get_int("_original_type") != mlt_service_tractor_type)
            return nullptr;
        Mlt::Tractor loaded(mlt_tractor(producer.get_producer()));
        auto tractor = new Mlt::Tractor(*m_profile);
        for (int i = 0; i < loaded.count(); ++i) {
            // track() returns a new wrapper each time, which has to be deleted here. The new
            // tractor holds its own reference to the track.
            QScopedPointer<Mlt::Producer> track(loaded.track(i));
            tractor->set_track(*track, i);
        }
        return tractor;
    }

    static QStringList services(const QList<Mlt::Filter>& filters)
    {
        QStringList result;
        for (auto f : filters)
            result << QString::fromUtf8(f.get("mlt_service"));
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        m_profile.reset(new Mlt::Profile("quarter_pal"));
        m_a = TestSupport::makeVideo(m_dir.filePath("a.mp4"), 2.0, "160x120", "25", false);
        m_b = TestSupport::makeColorVideo(m_dir.filePath("b.mp4"), "red", 1.0, "160x120");
        m_c = TestSupport::makeColorVideo(m_dir.filePath("c.mp4"), "blue", 1.0, "160x120");
        QVERIFY(!m_a.isEmpty() && !m_b.isEmpty() && !m_c.isEmpty());

        const QString stab = m_dir.filePath("vidstab.trf");
        // The first track has a loudness without results, one with results, and a vidstab with the
        // stab path on the b clip. The second has a vidstab with its own file name and two marked
        // brightness filters. The expected lists below follow this order.
        m_filtersProject = TestSupport::meltProject(m_dir.filePath("filters.mlt"), {
            m_a, "in=0", "out=24", "-attach-cut", "loudness", "-attach-cut", "loudness", "results=L-23",
            m_b, "-attach-cut", "vidstab", "filename=" + stab,
            "-track", m_a, "in=10", "out=20", "-attach-cut", "vidstab", "filename=own.trf",
            "-attach-cut", "brightness", "tagmark=1", "-attach-cut", "brightness", "othermark=1"});
        QVERIFY(!m_filtersProject.isEmpty());
        QVERIFY(renameMarkers(m_filtersProject, {
            {"<property name=\"tagmark\">1</property>",
             QString("<property name=\"kadrion:hash\">%1</property>").arg(QString(m_uuid.toByteArray()))},
            {"<property name=\"othermark\">1</property>",
             QString("<property name=\"kadrion:hash\">%1</property>").arg(QUuid::createUuid().toString())}}));

        // The a clip is on two tracks, c appears once as a chain, and b appears twice, as a
        // producer and as a chain, both times marked as a proxy.
        m_producersProject = TestSupport::meltProject(m_dir.filePath("producers.mlt"), {
            m_a, "in=0", "out=9", m_b, "proxymark=1",
            "-track", m_a, "in=5", "out=14", "-chain", m_c,
            "-track", "-chain", m_b, "proxymark=1"});
        QVERIFY(!m_producersProject.isEmpty());
        QVERIFY(renameMarkers(m_producersProject, {
            {"<property name=\"proxymark\">1</property>", "<property name=\"kadrion:proxy\">1</property>"}}));
    }

    // Runs before each test. Two tests set a project folder that is deleted when they end, and
    // analysis filters are treated differently when one is set.
    void init()
    {
        Mlt::Controller::singleton().setProjectFolder(QString());
    }

    void findFilterByUuid()
    {
        QScopedPointer<Mlt::Tractor> project(load(m_filtersProject));
        QVERIFY(project);
        FindFilterParser parser(m_uuid);
        QCOMPARE(parser.start(*project), 0);
        QCOMPARE(parser.filters().size(), 1);
        Mlt::Filter found = parser.filters().first();
        QCOMPARE(QString(found.get("mlt_service")), QString("brightness"));
        QCOMPARE(QByteArray(found.get("kadrion:hash")), m_uuid.toByteArray());

        // A fresh random id matches no filter, so the list must be empty rather than hold a near
        // match.
        FindFilterParser none(QUuid::createUuid());
        none.start(*project);
        QVERIFY(none.filters().isEmpty());
    }

    void filterUuidMustMatchExactly()
    {
        QScopedPointer<Mlt::Tractor> project(load(m_filtersProject));
        QVERIFY(project);
        FindFilterParser parser(m_uuid);
        parser.start(*project);
        QCOMPARE(parser.filters().size(), 1);
        // The run-time uuid form with a line feed is not the analysis tag.
        Mlt::Filter tagged = parser.filters().first();
        // The copy in tagged refers to the same filter as the project, so the second search over
        // that project sees the changed value.
        tagged.set("kadrion:hash", (m_uuid.toByteArray() + "\n").constData());
        FindFilterParser again(m_uuid);
        again.start(*project);
        QVERIFY(again.filters().isEmpty());
    }

    void analysisFiltersWithoutProjectFolder()
    {
        QScopedPointer<Mlt::Tractor> project(load(m_filtersProject));
        QVERIFY(project);
        FindAnalysisFilterParser parser;
        parser.start(*project);
        // One loudness without results, and the stabiliser with its own file.
        QCOMPARE(services(parser.filters()), QStringList({"loudness", "vidstab"}));
        QVERIFY(QString(parser.filters()[1].get("filename")).endsWith("own.trf"));

        // The stabiliser with the default file name was skipped and kept its name.
        QScopedPointer<Mlt::Producer> track(project->track(0));
        // The b clip is second on the first track and so has index 1. Its vidstab is the filter
        // that was passed over.
        Mlt::Playlist playlist(*track);
        QScopedPointer<Mlt::Producer> clip(playlist.get_clip(1));
        QScopedPointer<Mlt::Filter> filter(clip->filter(0));
        QCOMPARE(QString(filter->get("mlt_service")), QString("vidstab"));
        QCOMPARE(QString(filter->get("filename")), m_dir.filePath("vidstab.trf"));
    }

    void analysisFiltersNameResultFilesInTheProjectFolder()
    {
        QTemporaryDir folder(m_dir.filePath("project-XXXXXX"));
        // With 1.stab already present, the next free name is 2.stab, and the existing file is not
        // reused.
        QFile taken(QDir(folder.path()).filePath("1.stab"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        Mlt::Controller::singleton().setProjectFolder(folder.path());

        QScopedPointer<Mlt::Tractor> project(load(m_filtersProject));
        QVERIFY(project);
        FindAnalysisFilterParser parser;
        parser.start(*project);
        // Compared with the test above, the stabiliser with the default name is now included,
        // because there is a folder for its result. It stands between the others since the first
        // track is walked before the second.
        QCOMPARE(services(parser.filters()), QStringList({"loudness", "vidstab", "vidstab"}));
        QCOMPARE(QString::fromUtf8(parser.filters()[1].get("filename")),
                 QDir(folder.path()).filePath("2.stab"));
        QVERIFY(QString(parser.filters()[2].get("filename")).endsWith("own.trf"));
    }

    void nextProjectFileNames()
    {
        QVERIFY(QmlApplication::getNextProjectFile("clip.mp4").isEmpty());
        QTemporaryDir folder(m_dir.filePath("names-XXXXXX"));
        QDir dir(folder.path());
        QFile taken(dir.filePath("clip1.mp4"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        Mlt::Controller::singleton().setProjectFolder(folder.path());
        QCOMPARE(QmlApplication::getNextProjectFile("clip.mp4"), dir.filePath("clip2.mp4"));
        // A name without a dot is used as the extension behind the number, giving 1.notes. For
        // clip.mp4 the number goes before the dot, and clip1.mp4 is taken, so clip2.mp4 follows.
        QCOMPARE(QmlApplication::getNextProjectFile("notes"), dir.filePath("1.notes"));
        // A folder that is set but does not exist gives an empty name, the same as no folder.
        Mlt::Controller::singleton().setProjectFolder(dir.filePath("gone"));
        QVERIFY(QmlApplication::getNextProjectFile("clip.mp4").isEmpty());
    }

    void producersByHashAreCutsOnEveryTrack()
    {
        QScopedPointer<Mlt::Tractor> project(load(m_producersProject));
        QVERIFY(project);
        const QString hash = Util::getFileHash(m_a);
        QVERIFY(!hash.isEmpty());
        FindProducersByHashParser parser(hash);
        parser.start(*project);
        QCOMPARE(parser.producers().size(), 2);
        // Holds the engine's raw pointers, so two wrappers around one producer would count once. A
        // size of 2 shows that the tracks do not share a producer.
        QSet<mlt_producer> parents;
        for (auto p : parser.producers()) {
            QVERIFY(p.is_cut());
            QCOMPARE(QString(p.parent().get("resource")), m_a);
            // The hash is kept on the media producer for the next search.
            QCOMPARE(QString(p.parent().get("kadrion:hash")), hash);
            parents << p.get_parent();
        }
        // One cut on each track, each of its own producer.
        QCOMPARE(parents.size(), 2);

        FindProducersByHashParser other(Util::getFileHash(m_c));
        other.start(*project);
        QCOMPARE(other.producers().size(), 1);
    }

    void nonProxyProducersSkipProxies()
    {
        QScopedPointer<Mlt::Tractor> project(load(m_producersProject));
        QVERIFY(project);
        FindNonProxyProducersParser parser;
        parser.start(*project);
        QStringList found;
        int chains = 0;
        for (auto p : parser.producers()) {
            // The proxy mark and the resource are read from the parent, which works for cuts and
            // whole producers alike.
            QVERIFY(!p.parent().get_int("kadrion:proxy"));
            found << QFileInfo(QString::fromUtf8(p.parent().get("resource"))).fileName();
            if (p.type() == mlt_service_chain_type)
                ++chains;
        }
        // The walk visits each media producer and its cut; b.mp4 plays a proxy
        // both as a producer and as a chain.
        QCOMPARE(found.count("b.mp4"), 0);
        // The a clip is used twice and counted as producer and cut each time, so 2 x 2 = 4. The c
        // clip is used once, giving 2, and of those two only the chain itself has the chain type,
        // not its cut.
        QCOMPARE(found.count("a.mp4"), 4);
        QCOMPARE(found.count("c.mp4"), 2);
        QCOMPARE(chains, 1);
    }
};

// No widgets are used here, so a main without a window system is enough.
QTEST_GUILESS_MAIN(TestParsers)
#include "tst_parsers.moc"
