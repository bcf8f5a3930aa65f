/*
 * Exercises the static ProxyManager helpers on real files in one temporary directory and on XML
 * held in strings. The project folder and the proxy settings live in process-wide singletons, so
 * init() puts them back before each test function and each data row, and tests may change them
 * freely. Files on disk are not reset and carry over from one test to the next. The XML tests
 * build a document with proxiedDocument() or melt, pass it to restoreOriginalsInXml(), which edits
 * the string in place, and read the result with propertyOf().
 */
#include <QtTest>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "proxymanager.h"
#include "settings.h"
#include "testsupport.h"

// Proxy folders and names, the clean-up of unfinished proxies and the
// rewriting of saved XML back to full-resolution media.
class TestProxyManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates an empty file, or empties an existing one. A failed QVERIFY here leaves only this
    // helper; the calling test is marked as failed but runs on.
    static void touch(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Returns the text of the first property called name inside any element of the given kind, or
    // a null string, which compares equal to "". The search runs on into later elements: if
    // producer0 had no "resource", the value of producer1 would come back.
    static QString propertyOf(const QString& xml, const QString& element, const QString& name)
    {
        QXmlStreamReader reader(xml);
        bool inside = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == element)
                inside = true;
            else if (reader.isEndElement() && reader.name() == element)
                inside = false;
            else if (inside && reader.isStartElement() && reader.name() == QLatin1String("property")
                     && reader.attributes().value("name") == name)
                return reader.readElementText();
        }
        return QString();
    }

    // Builds two producers. The first is marked as a proxy and names its original; the second has
    // kadrion:resource but no kadrion:proxy, so it must come through a restore unchanged. The
    // values go into the XML unescaped, so callers must not pass & or <.
    static QString proxiedDocument(const QString& service, const QString& resource, const QString& original,
                                   const QString& speed = QString())
    {
        QString xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.12.0\">\n"
                      "  <producer id=\"producer0\" in=\"0\" out=\"49\">\n"
                      "    <property name=\"length\">50</property>\n";
        if (!speed.isEmpty())
            xml += QString("    <property name=\"warp_speed\">%1</property>\n").arg(speed);
        xml += QString("    <property name=\"resource\">%1</property>\n").arg(resource);
        // A timewarp producer names its file twice, and both places have to be restored.
        if (service == "timewarp")
            xml += QString("    <property name=\"warp_resource\">%1</property>\n").arg(resource);
        xml += QString("    <property name=\"mlt_service\">%1</property>\n"
                       "    <property name=\"kadrion:proxy\">1</property>\n"
                       "    <property name=\"kadrion:resource\">%2</property>\n"
                       "  </producer>\n"
                       "  <producer id=\"producer1\">\n"
                       "    <property name=\"resource\">/elsewhere/b.mp4</property>\n"
                       "    <property name=\"kadrion:resource\">/kept/b.mp4</property>\n"
                       "  </producer>\n</mlt>\n").arg(service, original);
        return xml;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
    }

    // With an empty project folder the configured folder is used although the project option is
    // on, so tests start from "configured" until they set a project.
    void init()
    {
        Mlt::Controller::singleton().setProjectFolder(QString());
        KadrionSettings::singleton().setProxyUseProjectFolder(true);
        KadrionSettings::singleton().setProxyFolder(m_dir.filePath("configured"));
        QDir().mkpath(m_dir.filePath("configured"));
    }

    // A pending name also ends in the finished extension, so a test for ".mp4" alone would match
    // unfinished proxies too.
    void extensions()
    {
        QCOMPARE(QString(ProxyManager::videoProxyExtension()), QString(".mp4"));
        QCOMPARE(QString(ProxyManager::pendingVideoProxyExtension()), QString(".pending.mp4"));
        QCOMPARE(QString(ProxyManager::imageProxyExtension()), QString(".jpg"));
        QCOMPARE(QString(ProxyManager::pendingImageProxyExtension()), QString(".pending.jpg"));
    }

    void goProCompanion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("companion");
        QTest::newRow("chapter") << "GX010042.MP4" << "GL010042.LRV";
        QTest::newRow("first") << "GOPR0001.MP4" << "GLPR0001.LRV";
        // Everything after the first dot goes, ".tar" included, and the second letter becomes L:
        // GH011234 gives GL011234.
        QTest::newRow("base name up to first dot") << "GH011234.tar.mp4" << "GL011234.LRV";
    }

    // None of these files is created, so the companion path must come from the name alone.
    void goProCompanion()
    {
        QFETCH(QString, name);
        QFETCH(QString, companion);
        QDir dir(m_dir.path());
        QCOMPARE(ProxyManager::GoProProxyFilePath(dir.filePath(name)), dir.filePath(companion));
    }

    // Builds up one property set step by step; each check relies on the values set before it.
    void originalResource()
    {
        Mlt::Properties p;
        p.set("resource", "/proxies/h.mp4");
        QCOMPARE(ProxyManager::originalResource(p), QString("/proxies/h.mp4"));
        // The proxy mark without a recorded original must still give the plain resource.
        p.set("kadrion:proxy", 1);
        QCOMPARE(ProxyManager::originalResource(p), QString("/proxies/h.mp4"));
        p.set("kadrion:resource", "/media/ü.mp4");
        QCOMPARE(ProxyManager::originalResource(p), QString::fromUtf8("/media/ü.mp4"));
        // kadrion:resource is still set here, so this shows that the mark, not the presence of an
        // original, decides. Unmarked timewarp producers answer with warp_resource.
        p.set("kadrion:proxy", 0);
        p.set("mlt_service", "timewarp");
        p.set("warp_resource", "/media/warped.mp4");
        QCOMPARE(ProxyManager::originalResource(p), QString("/media/warped.mp4"));
    }

    void proxyDirChoice()
    {
        const QString configured = m_dir.filePath("configured");
        QCOMPARE(ProxyManager::proxyDir().absolutePath(), configured);

        QTemporaryDir project(m_dir.filePath("project-XXXXXX"));
        Mlt::Controller::singleton().setProjectFolder(project.path());
        // The folder must be missing first, because the next call is expected to create it and not
        // just name it.
        QVERIFY(!QFileInfo::exists(QDir(project.path()).filePath("proxies")));
        QCOMPARE(ProxyManager::proxyDir().absolutePath(), QDir(project.path()).filePath("proxies"));
        QVERIFY(QFileInfo(QDir(project.path()).filePath("proxies")).isDir());

        // The project and its proxies folder still exist, yet switching the option off brings back
        // the configured folder.
        KadrionSettings::singleton().setProxyUseProjectFolder(false);
        QCOMPARE(ProxyManager::proxyDir().absolutePath(), configured);
    }

    void removePendingKeepsFinishedProxies()
    {
        QDir dir(m_dir.filePath("configured"));
        const QString hash = "0123456789abcdef0123456789abcdef";
        for (const char* ext : {".pending.mp4", ".pending.jpg", ".mp4", ".jpg"})
            touch(dir.filePath(hash + ext));
        // A directory with a pending name must survive, as only files may be removed.
        QVERIFY(dir.mkdir("folder.pending.mp4"));
        QVERIFY(ProxyManager::removePending());
        // The list is exact, so a finished proxy left in this folder by another test would break
        // it.
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name), QStringList({hash + ".jpg", hash + ".mp4"}));
        QVERIFY(QFileInfo(dir.filePath("folder.pending.mp4")).isDir());
        // The result tells whether anything was removed; the second call finds no pending file and
        // returns false.
        QVERIFY(!ProxyManager::removePending());
    }

    void removePendingUsesTheProjectProxies()
    {
        QTemporaryDir project(m_dir.filePath("project-XXXXXX"));
        // This file sits in the configured folder as a decoy and must outlive both calls.
        touch(m_dir.filePath("configured/x.pending.mp4"));
        Mlt::Controller::singleton().setProjectFolder(project.path());
        // No "proxies" folder in the project: nothing anywhere is removed.
        QVERIFY(!ProxyManager::removePending());
        QVERIFY(QFileInfo::exists(m_dir.filePath("configured/x.pending.mp4")));

        QDir(project.path()).mkdir("proxies");
        touch(QDir(project.path()).filePath("proxies/y.pending.jpg"));
        QVERIFY(ProxyManager::removePending());
        QVERIFY(!QFileInfo::exists(QDir(project.path()).filePath("proxies/y.pending.jpg")));
        QVERIFY(QFileInfo::exists(m_dir.filePath("configured/x.pending.mp4")));
    }

    // The last two columns hold the expected properties; an empty warpResource means the property
    // must be absent.
    void restoreOriginals_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("warpResource");
        QTest::newRow("inside root") << "avformat" << "/proj/media/a.mp4" << "" << "/proj" << "media/a.mp4" << "";
        // A trailing slash on the root must not change the relative path or leave a slash in front
        // of it.
        QTest::newRow("root with slash") << "avformat" << "/proj/media/a.mp4" << "" << "/proj/" << "media/a.mp4" << "";
        QTest::newRow("outside root") << "avformat" << "/other/a.mp4" << "" << "/proj" << "/other/a.mp4" << "";
        QTest::newRow("no root") << "avformat" << "/proj/a.mp4" << "" << "" << "/proj/a.mp4" << "";
        // The speed is put in front of the relative path in resource only: 2 and a.mp4 give
        // "2:a.mp4", while warp_resource stays "a.mp4".
        QTest::newRow("timewarp") << "timewarp" << "/proj/a.mp4" << "2" << "/proj" << "2:a.mp4" << "a.mp4";
    }

    void restoreOriginals()
    {
        QFETCH(QString, service);
        QFETCH(QString, original);
        QFETCH(QString, speed);
        QFETCH(QString, root);
        QFETCH(QString, resource);
        QFETCH(QString, warpResource);
        QString xml = proxiedDocument(service, "/proxies/0123.mp4", original, speed);
        QVERIFY(ProxyManager::restoreOriginalsInXml(xml, root));
        QCOMPARE(propertyOf(xml, "producer", "resource"), resource);
        QCOMPARE(propertyOf(xml, "producer", "warp_resource"), warpResource);
        QVERIFY(!xml.contains("kadrion:proxy"));
        // A producer without a proxy keeps its properties.
        QVERIFY(xml.contains("<property name=\"kadrion:resource\">/kept/b.mp4</property>"));
        QVERIFY(xml.contains("<property name=\"resource\">/elsewhere/b.mp4</property>"));
        // One is left, that of the second producer; the restored one must lose its record of the
        // original.
        QCOMPARE(xml.count("kadrion:resource"), 1);
        QCOMPARE(propertyOf(xml, "producer", "length"), QString("50"));
    }

    // Runs a project written by melt, with a filter and two tracks, through the rewriting and
    // loads the result in the engine.
    void restoringAMeltProjectKeepsItLoadable()
    {
        const QString clip = TestSupport::makeColorVideo(m_dir.filePath("clip.mp4"), "green", 1.0, "160x120");
        QVERIFY(!clip.isEmpty());
        const QString project = TestSupport::meltProject(m_dir.filePath("p.mlt"),
                                                         {clip, "-attach", "brightness", "-track", clip});
        QFile file(project);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString original = QString::fromUtf8(file.readAll());
        QString xml = original;
        // Success means the XML could be processed, not that something was replaced.
        QVERIFY(ProxyManager::restoreOriginalsInXml(xml, QString()));
        // Nothing to restore: the same content, indented by 2 spaces.
        auto body = [](const QString& text) { return text.mid(text.indexOf("<mlt")).simplified().remove(' '); };
        QCOMPARE(body(xml), body(original));
        QVERIFY(xml.startsWith("<?xml version=\"1.0\"?>"));
        QVERIFY(xml.contains("\n  <producer"));
        QVERIFY(xml.contains("\n    <property name=\"resource\">"));

        Mlt::Profile profile("quarter_pal");
        Mlt::Producer loaded(profile, "xml-string", xml.toUtf8().constData());
        QVERIFY(loaded.is_valid());
        // One second at the 25 frames per second of this profile. The clips lie on separate tracks
        // and play together, so the length is 25 and not 50.
        QCOMPARE(loaded.get_length(), 25);
    }

    void malformedXmlIsLeftAlone_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("truncated") << "<mlt><producer id=\"a\"><property name=\"resource\">x</prop";
        // This is well-formed XML, but a property may hold only text, so it is refused as well.
        QTest::newRow("child in property") << "<mlt><producer><property name=\"a\"><b/></property></producer></mlt>";
        QTest::newRow("not xml") << "no markup at all <<";
        QTest::newRow("unbalanced") << "<mlt><producer></mlt>";
    }

    void malformedXmlIsLeftAlone()
    {
        QFETCH(QString, xml);
        // The call edits its argument, so it works on a copy that can be compared with the
        // untouched input after the failure.
        QString text = xml;
        QVERIFY(!ProxyManager::restoreOriginalsInXml(text, "/root"));
        QCOMPARE(text, xml);
    }
};

QTEST_GUILESS_MAIN(TestProxyManager)
#include "tst_proxymanager.moc"
