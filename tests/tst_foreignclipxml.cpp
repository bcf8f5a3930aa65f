#include <QtTest>
#include <QTemporaryDir>

#include <Mlt.h>
#include <memory>

#include "analysisfiles.h"
#include "foreignclipxml.h"
#include "mltcontroller.h"
#include "testsupport.h"

// The one check of clip XML that comes from outside the program (a paste or a drop):
// what it keeps plays, and nothing in it writes a file or opens a pipe.
class TestForeignClipXml : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString victim() const { return m_dir.filePath("precious.txt"); }

    // Every frame of the clip, with its picture, as a player would take them.
    static void play(const QString& xml)
    {
        Mlt::Producer producer(Mlt::Controller::singleton().profile(), "xml-string", xml.toUtf8().constData());
        QVERIFY(producer.is_valid());
        for (int i = 0; i < producer.get_playtime(); ++i) {
            producer.seek(i);
            std::unique_ptr<Mlt::Frame> frame(producer.get_frame());
            QVERIFY(frame);
            mlt_image_format format = mlt_image_rgba;
            int width = 0;
            int height = 0;
            QVERIFY(frame->get_image(format, width, height));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        Mlt::Controller::singleton().setProfile("quarter_pal");
    }

    void init() { TestSupport::writeFile(victim(), "keep me"); }

    void filesThatServicesWouldWriteAreDropped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("metadata print file") << "metadata";
        QTest::newRow("options as attributes") << "attributes";
        QTest::newRow("inside a mask") << "mask";
    }
    void filesThatServicesWouldWriteAreDropped()
    {
        QFETCH(QString, kind);
        const QString xml = ForeignClipXml::checked(TestSupport::hostileClipXml(kind, victim()));
        QVERIFY(!xml.isEmpty());
        QVERIFY2(!xml.contains(victim()), qPrintable(xml));
        QVERIFY(xml.contains("avfilter.metadata"));
        play(xml);
        QCOMPARE(TestSupport::readFile(victim()), QByteArray("keep me"));
    }

    void consumersAndAnalysisFilesAreDropped()
    {
        const QString xml = ForeignClipXml::checked(
            QString("<mlt><producer id=\"p\"><property name=\"resource\">red</property><property name=\"mlt_service\">"
                    "color</property><filter><property name=\"mlt_service\">vidstab</property>"
                    "<property name=\"filename\">%1</property></filter>"
                    "</producer><consumer mlt_service=\"avformat\" target=\"%1\"/></mlt>")
                .arg(victim()));
        QVERIFY(!xml.isEmpty());
        QVERIFY2(!xml.contains(victim()), qPrintable(xml));
        QVERIFY(!xml.contains("<consumer"));
        // Its analysis goes to the program's own folder, not the working folder.
        QVERIFY2(xml.contains(AnalysisFiles::folder() + '/'), qPrintable(xml));
    }

    // A stabilised clip copied from a timeline keeps the analysis it reads.
    void analysisResultsAreKept()
    {
        const QString results = m_dir.filePath("done.trf");
        TestSupport::writeFile(results, "");
        const QString xml = ForeignClipXml::checked(
            QString("<mlt><producer id=\"p\"><property name=\"resource\">red</property><property name=\"mlt_service\">"
                    "color</property><filter><property name=\"mlt_service\">vidstab</property>"
                    "<property name=\"filename\">%1</property><property name=\"results\">%2</property></filter>"
                    "</producer></mlt>")
                .arg(victim(), results));
        QVERIFY(!xml.isEmpty());
        QVERIFY2(!xml.contains(victim()), qPrintable(xml));
        QVERIFY2(xml.contains(results), qPrintable(xml));
    }

    void pipesAreRefusedWithoutBeingOpened()
    {
        const QString pipe = TestSupport::makePipe(m_dir.filePath("pipe.mp4"));
        QVERIFY(!pipe.isEmpty());
        QVERIFY(ForeignClipXml::checked(TestSupport::hostileClipXml("media", pipe)).isEmpty());
        QVERIFY(ForeignClipXml::checked(TestSupport::hostileClipXml("media", "avformat:" + pipe)).isEmpty());
    }
};

QTEST_MAIN(TestForeignClipXml)
#include "tst_foreignclipxml.moc"
