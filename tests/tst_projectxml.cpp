/*
 * Drives the controller headlessly against real media and checks the XML it saves or returns, and
 * what it rebuilds when that XML is opened or reloaded. One generated clip feeds the cases; saved
 * files are parsed back as DOM trees, and savedProjectPlays and writesIntoTemporaryFile also play
 * them with melt. The controller is a singleton shared by the slots, so init() empties it before
 * each one, together with the log lines collected through s_log. initTestCase() has to come first,
 * because it creates that log collector, selects headless mode and makes the clip.
 */
#include <QtTest>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QTemporaryFile>


#include <Mlt.h>

#include "abstractappender.h"
#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;

namespace {

// Keeps the log records of the test so that error lines can be checked.
class RecordingAppender : public AbstractAppender
{
public:
    QStringList lines;
    // Held by append(), logged() and init() while they use the list, so a record logged from
    // another thread cannot change it under them.
    QMutex mutex;

protected:
    void append(const QDateTime&, Logger::LogLevel level, const char*, int, const char*, const QString&,
                const QString& message) override
    {
        QMutexLocker locker(&mutex);
        // The level goes in front, as in "Error: failed to open", so that logged() can match level
        // and text separately.
        lines << Logger::levelToString(level) + ": " + message;
    }
};

// Null until initTestCase() creates it; logged() and init() dereference it without a check.
RecordingAppender* s_log = nullptr;

// The level must be the whole prefix before the colon, while the text may stand anywhere in the
// line. Both comparisons are case-sensitive.
bool logged(const QString& level, const QString& text)
{
    QMutexLocker locker(&s_log->mutex);
    for (const QString& line : s_log->lines)
        if (line.startsWith(level + ": ") && line.contains(text))
            return true;
    return false;
}

// The value of a <property name="..."> child of the first element with the tag.
QString propertyOf(const QDomDocument& doc, const QString& tag, const QString& name)
{
    // Elements are walked in document order, and one without the property is passed over. The
    // value therefore comes from the first element that has the property, which need not be the
    // first one with the tag.
    const QDomNodeList elements = doc.elementsByTagName(tag);
    for (int i = 0; i < elements.size(); ++i) {
        QDomElement property = elements.at(i).firstChildElement("property");
        for (; !property.isNull(); property = property.nextSiblingElement("property"))
            if (property.attribute("name") == name)
                return property.text();
    }
    // A missing property and an empty one look the same to QCOMPARE, as a null QString equals an
    // empty one.
    return QString();
}

} // namespace

// Writing projects, XML text of services, and rebuilding or reopening from XML.
class TestProjectXml : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Absolute path of the clip. It lies in a media subfolder, so a relative path in a saved
    // project has a folder part to check.
    QString m_video;

    Controller& mlt() { return Controller::singleton(); }

    // Parse errors are not reported here; they surface in the caller, whose comparisons then find
    // elements or attributes missing.
    QDomDocument parse(const QString& path)
    {
        QDomDocument doc;
        doc.setContent(TestSupport::readFile(path));
        return doc;
    }

    void openPlaying(const QString& path)
    {
        QCOMPARE(mlt().open(path, path), 0);
        // The new wrapper refers to the same underlying service as the producer already held. It
        // is handed over as a raw pointer and not deleted here.
        QCOMPARE(mlt().setProducer(new Mlt::Producer(*mlt().producer())), 0);
        QVERIFY(mlt().consumer() && mlt().consumer()->is_valid());
    }

    // A project as the program saves it: a marked tractor with one track.
    Mlt::Tractor* makeProject()
    {
        // Handed to the caller as a raw pointer. MLT services are reference counted, so the local
        // track and clip wrappers may go out of scope once they are connected.
        auto tractor = new Mlt::Tractor(mlt().profile());
        Mlt::Playlist track(mlt().profile());
        Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
        // In and out points are inclusive: frames 0 to 24 are 25 frames, the length
        // reopenProgramProject() expects after reading the project back.
        track.append(clip, 0, 24);
        tractor->set_track(track, 0);
        // Set on the tractor itself so that it is saved with it. reopenProgramProject() relies on
        // the reopened file then counting as multitrack and keeping its URL.
        tractor->set("kadrion", 1);
        return tractor;
    }

private slots:
    void initTestCase()
    {
        s_log = new RecordingAppender;
        cuteLoggerInstance()->registerAppender(s_log);
        // Comes before the first use of Controller::singleton() in this test.
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("media"));
        m_video = TestSupport::makeVideo(m_dir.filePath("media/clip.mp4"));
        QVERIFY(!m_video.isEmpty());
    }

    // QtTest calls this before each slot and each data row. A producer left open would give
    // nothingToSave() something to save, and a project folder left set would change the flag
    // written into the XML.
    void init()
    {
        mlt().close();
        mlt().closeConsumer();
        mlt().resetURL();
        mlt().setProjectFolder(QString());
        mlt().setProfile(QString());
        // Locked only after the controller calls above. If one of them logged on this thread while
        // the lock was held, append() would wait forever for the same non-recursive mutex.
        // Clearing last also drops whatever those calls logged.
        QMutexLocker locker(&s_log->mutex);
        s_log->lines.clear();
    }

    void savedProjectPlays_data()
    {
        QTest::addColumn<bool>("withFolder");
        QTest::newRow("no project folder") << false;
        QTest::newRow("project folder") << true;
    }
    void savedProjectPlays()
    {
        QFETCH(bool, withFolder);
        QCOMPARE(mlt().open(m_video, m_video), 0);
        if (withFolder)
            mlt().setProjectFolder(m_dir.path());
        // Both files lie directly in m_dir, so the clip's relative path is media/clip.mp4 with or
        // without a project folder.
        const QString path = m_dir.filePath(withFolder ? "folder.mlt" : "plain.mlt");

        QVERIFY(mlt().saveXML(path));
        const QDomDocument doc = parse(path);
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.tagName(), QString("mlt"));
        QCOMPARE(root.attribute("title"), QString("Qovra version 0.2.1"));
        // With no root attribute MLT resolves relative resources against the folder of the XML
        // file, so a project can move together with its media.
        QVERIFY(!root.hasAttribute("root"));
        QCOMPARE(propertyOf(doc, "chain", "resource"), QString("media/clip.mp4"));
        QCOMPARE(propertyOf(doc, "chain", "kadrion:projectAudioChannels"), QString("2"));
        // The XML holds a flag, not the path of the folder.
        QCOMPARE(propertyOf(doc, "chain", "kadrion:projectFolder"), QString(withFolder ? "1" : "0"));
        // A colon shows that the out point is written as a clock time and not as a frame number.
        QVERIFY(doc.elementsByTagName("chain").at(0).toElement().attribute("out").contains(':'));
        QVERIFY(TestSupport::readFile(path).startsWith("<?xml"));

        QString errors;
        QVERIFY2(TestSupport::meltPlays(path, &errors), qPrintable(errors));
    }

    void absolutePathsOnRequest()
    {
        QCOMPARE(mlt().open(m_video, m_video), 0);
        const QString path = m_dir.filePath("absolute.mlt");
        // The null service stands for the open producer; the false turns off the relative paths
        // that the other saves expect.
        QVERIFY(mlt().saveXML(path, nullptr, false));
        QCOMPARE(propertyOf(parse(path), "chain", "resource"), m_video);
    }

    void savesGivenServiceWithItsPoints()
    {
        Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
        QVERIFY(clip.is_valid());
        // At 25 frames a second, frame 5 is 5/25 = 0.200 s and frame 20 is 20/25 = 0.800 s, the
        // times expected below.
        clip.set("in", 5);
        clip.set("out", 20);
        clip.set("ignore_points", 1);
        const QString path = m_dir.filePath("points.mlt");
        QVERIFY(mlt().saveXML(path, &clip));
        // A service created directly is written as a producer element, whereas the clips loaded
        // through open() are looked up as chain.
        const QDomElement producer = parse(path).elementsByTagName("producer").at(0).toElement();
        QCOMPARE(producer.attribute("in"), QString("00:00:00.200"));
        QCOMPARE(producer.attribute("out"), QString("00:00:00.800"));
        // The points are written although this property was set, and saving has to leave it on the
        // caller's service as it was.
        QCOMPARE(clip.get_int("ignore_points"), 1);
    }

    void nothingToSave()
    {
        const QString path = m_dir.filePath("nothing.mlt");
        // init() has closed the producer, so there is no default service to fall back on. Neither
        // this call nor the one with an invalid service may create the file.
        QVERIFY(!mlt().saveXML(path));
        Mlt::Producer invalid(mlt().profile(), "no_such_service_x");
        QVERIFY(!mlt().saveXML(path, &invalid));
        QVERIFY(!QFile::exists(path));
    }

    void failedSaveKeepsOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // This row gets as far as writing, so its message differs from the other three, which fail
        // when the target is opened.
        QTest::newRow("write fails midway") << "limit" << "error while writing MLT XML file";
        QTest::newRow("directory at the target") << "directory" << "failed to open MLT XML file for writing";
        QTest::newRow("folder is a regular file") << "underFile" << "failed to open MLT XML file for writing";
        QTest::newRow("missing folder") << "missing" << "failed to open MLT XML file for writing";
    }
    void failedSaveKeepsOldFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QCOMPARE(mlt().open(m_video, m_video), 0);
        // A folder of its own, so that the listing at the end shows just what this row left
        // behind.
        QTemporaryDir dir;
        const QString old = dir.filePath("old.mlt");
        const QByteArray oldContent = "<?xml version=\"1.0\"?>\n<mlt title=\"old\"/>\n";
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(oldContent);
        }
        QString target;
        bool ok = true;
        if (kind == "limit") {
            target = old;
            // The saved text has to be longer than these 512 bytes for the write to break off. The
            // limit is declared in this branch, after the old file was written, and goes out of
            // scope before the checks.
            TestSupport::FileSizeLimit limit(512);
            ok = mlt().saveXML(target);
        } else if (kind == "directory") {
            target = dir.filePath("dir.mlt");
            QVERIFY(QDir(dir.path()).mkdir("dir.mlt"));
            ok = mlt().saveXML(target);
            QVERIFY(QFileInfo(target).isDir());
        } else if (kind == "underFile") {
            // Uses the regular file old.mlt as if it were a folder, so nothing can be created
            // beneath it.
            target = old + "/inside.mlt";
            ok = mlt().saveXML(target);
        } else {
            // The parent folders do not exist, and the listing below also proves that saving did
            // not create them.
            target = dir.filePath("no/such/folder/p.mlt");
            ok = mlt().saveXML(target);
        }
        QVERIFY(!ok);
        QVERIFY2(logged("Error", message), qPrintable(s_log->lines.join('\n')));
        QVERIFY(logged("Error", target));
        QCOMPARE(TestSupport::readFile(old), oldContent);
        // No half-written temporary copy is left beside the project.
        QStringList expected {"old.mlt"};
        if (kind == "directory")
            expected << "dir.mlt";
        // The listing comes sorted by name, so dir.mlt has to stand before old.mlt here too.
        // Hidden entries are listed as well, to catch a temporary copy whose name starts with a
        // dot.
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 expected);
    }

    void writesIntoTemporaryFile()
    {
        QCOMPARE(mlt().open(m_video, m_video), 0);
        QTemporaryFile tmp(m_dir.filePath("export-XXXXXX.mlt"));
        QVERIFY(tmp.open());
        const QString target = m_dir.filePath("export-target.mlt");
        // With an open file passed in, the text goes there and the target path is not created.
        // Both lie in m_dir, so the relative clip path fits either.
        QVERIFY(mlt().saveXML(target, nullptr, true, &tmp));
        // The checks below read the file by name through other handles, which would miss text
        // still in this object's buffer.
        tmp.flush();
        QVERIFY(!QFile::exists(target));
        QDomDocument doc = parse(tmp.fileName());
        QCOMPARE(doc.documentElement().attribute("title"), QString("Qovra version 0.2.1"));
        QCOMPARE(propertyOf(doc, "chain", "resource"), QString("media/clip.mp4"));
        QVERIFY(TestSupport::meltPlays(tmp.fileName()));
    }

    void keepProxiesLetsEngineWriteTheFile()
    {
        QCOMPARE(mlt().open(m_video, m_video), 0);
        const QString target = m_dir.filePath("proxies.mlt");
        // The last argument is left at its default in the other cases; the title must come out the
        // same with it set.
        QVERIFY(mlt().saveXML(target, nullptr, true, nullptr, true));
        QCOMPARE(parse(target).documentElement().attribute("title"), QString("Qovra version 0.2.1"));
    }

    void xmlText()
    {
        // Depends on init() having closed the producer: with nothing open the text is empty, not
        // an error.
        QVERIFY(mlt().XML().isEmpty());
        QCOMPARE(mlt().open(m_video, m_video), 0);
        const QString xml = mlt().XML();
        QVERIFY(xml.contains("<mlt"));
        QVERIFY(!xml.contains("<profile"));
        QVERIFY(!xml.contains("title="));
        QVERIFY(!xml.contains("kadrion:projectFolder"));
        QVERIFY(xml.contains(m_video)); // no root: paths stay absolute
        QVERIFY(mlt().XML(nullptr, true).contains("<profile"));
    }

    void reloadKeepsPositionAndPause()
    {
        openPlaying(m_video);
        mlt().seek(20);
        // Seeking takes effect on the consumer later, so this polls until frame 20 is reached.
        // Reloading sooner could pick up an earlier position.
        QTRY_COMPARE(mlt().consumer()->position(), 20);
        // Kept for comparing addresses. The reload may delete the object, so it must not be
        // dereferenced afterwards.
        Mlt::Producer* before = mlt().producer();
        mlt().reloadFromXML(QString());
        QVERIFY(mlt().producer() != before);
        QVERIFY(mlt().producer()->is_valid());
        QCOMPARE(mlt().producer()->position(), 20);
        QVERIFY(mlt().isPaused());
    }

    void badXmlKeepsCurrentProducer()
    {
        openPlaying(m_video);
        Mlt::Producer* before = mlt().producer();
        // The text breaks off inside an open property element, so it cannot be parsed. The same
        // producer object must stay in place, not an equal copy.
        mlt().reloadFromXML("<mlt><producer id=\"x\"><property name=\"resource\">nowhere");
        QCOMPARE(mlt().producer(), before);
        QVERIFY(mlt().producer()->is_valid());
    }

    void audioChannelsReload()
    {
        openPlaying(m_video);
        Mlt::Producer* before = mlt().producer();
        // Two channels are already in force, so this must not rebuild the producer; the change to
        // 6 below must.
        mlt().setAudioChannels(2);
        QCOMPARE(mlt().producer(), before);

        mlt().setAudioChannels(6);
        QCOMPARE(mlt().audioChannels(), 6);
        QVERIFY(mlt().producer() != before);
        const QString path = m_dir.filePath("channels.mlt");
        QVERIFY(mlt().saveXML(path));
        QCOMPARE(propertyOf(parse(path), "chain", "kadrion:projectAudioChannels"), QString("6"));
        // init() does not set the channel count, so it is put back here for the slots that follow.
        mlt().setAudioChannels(2);
    }

    void reopenProgramProject()
    {
        mlt().setProfile("atsc_720p_25");
        QCOMPARE(mlt().setProducer(makeProject()), 0);
        mlt().setAudioChannels(4);
        mlt().setProjectFolder(m_dir.path());
        const QString path = m_dir.filePath("project.mlt");
        QVERIFY(mlt().saveXML(path));
        // Channels, project folder, profile and save path are moved away from the saved values, so
        // that the checks after reopening can pass only if the project brings them back.
        mlt().setAudioChannels(2);
        mlt().close();
        mlt().setProjectFolder(QString());
        mlt().setProfile(QString());
        KadrionSettings::singleton().setSavePath("/elsewhere");

        // The checker hands over a repaired copy; the project keeps its own name.
        QCOMPARE(mlt().open(path, m_dir.filePath("saved-as.mlt")), 0);
        QVERIFY(mlt().isMultitrack());
        QCOMPARE(mlt().URL(), m_dir.filePath("saved-as.mlt"));
        QCOMPARE(mlt().audioChannels(), 4);
        // The project stores a flag for its folder, so the path has to come from where the project
        // lies. The opened copy and the name it goes by are both in m_dir.
        QCOMPARE(mlt().projectFolder(), m_dir.path());
        QCOMPARE(KadrionSettings::singleton().savePath(), m_dir.path());
        QCOMPARE(mlt().profile().width(), 1280);
        QCOMPARE(mlt().producer()->get_length(), 25);
    }

    void plainXmlIsNotAdopted()
    {
        const QString path = TestSupport::meltProject(m_dir.filePath("melt.mlt"), {m_video});
        QVERIFY(!path.isEmpty());
        // The file opens and plays as media, but its path must not become the project URL, or a
        // later save could be aimed at a file the program did not write.
        QCOMPARE(mlt().open(path, path), 0);
        QVERIFY(mlt().URL().isEmpty());
        QVERIFY(!mlt().isMultitrack());
        QCOMPARE(mlt().audioChannels(), 2);
        QVERIFY(mlt().projectFolder().isEmpty());
    }

    void openXmlAsOneClip()
    {
        const QString path = TestSupport::meltProject(m_dir.filePath("fifty.mlt"),
                                                      {"-profile", "atsc_720p_50", m_video});
        QVERIFY(!path.isEmpty());
        QCOMPARE(mlt().openXML(path), 0);
        // The rate comes from the profile inside the XML, replacing the one init() set.
        QCOMPARE(mlt().profile().fps(), 50.0);
        QCOMPARE(mlt().producer()->get_fps(), 50.0);
        QCOMPARE(mlt().producer()->get_int("kadrion:virtual"), 1);
        // The resource is the XML file itself, so the whole project counts as one clip and not as
        // a playlist.
        QCOMPARE(mlt().resource(), path);
        QVERIFY(mlt().isClip());
        QVERIFY(!mlt().isPlaylist());
        QVERIFY(mlt().consumer());
    }

    void openXmlBadFile()
    {
        const QString path = m_dir.filePath("garbage.mlt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not xml at all");
        f.close();
        // A clip is opened first so that the null producer below means something: a failed
        // openXML() drops what was open, unlike a failed reloadFromXML().
        QCOMPARE(mlt().open(m_video, m_video), 0);
        QCOMPARE(mlt().openXML(path), 1);
        QVERIFY(!mlt().producer());
        QCOMPARE(mlt().openXML(m_dir.filePath("missing.mlt")), 1);
    }

    void cleanupTestCase()
    {
        // Runs while the application object made by the main macro still exists, which destruction
        // of statics at exit would not.
        Controller::destroy();
    }
};

// Creates a QCoreApplication only, so code reached from these tests must not need windows or
// pixmaps.
QTEST_GUILESS_MAIN(TestProjectXml)
#include "tst_projectxml.moc"
