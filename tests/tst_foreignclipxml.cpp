/*
 * Hands clip XML to ForeignClipXml::checked() and judges the answer by the text that comes back,
 * by the reason given through the second argument and by the bytes of a file the clip names. An
 * empty answer means the clip was refused; other answers can be searched for paths and played
 * through MLT. Small static builders write the XML, and the data tables combine them, putting one
 * document inside another where a case needs it. The files lie in one temporary directory shared
 * by the whole run, so watched files are written anew before the cases that compare them.
 * initTestCase() sets up the controller whose profile play() uses.
 */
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

    // A red clip of five frames with the given elements inside its producer.
    static QString redClip(const QString& inner)
    {
        // The frame range is inclusive, so in 0 to out 4 gives 4 - 0 + 1 = 5 frames, the same as
        // the length. The inner text goes in as raw XML, so a caller has to escape its own values.
        // The document must start with exactly "<mlt>": some rows cut those five characters off
        // with mid(5) to put their own elements in front.
        return "<mlt><producer id=\"p\"><property name=\"resource\">red</property><property name=\"mlt_service\">"
               "color</property><property name=\"length\">5</property>" + inner
               + "</producer><playlist id=\"pl\"><entry producer=\"p\" in=\"0\" out=\"4\"/></playlist></mlt>";
    }

    // A filter that prints what it sees into the file, with the option named as given.
    static QString printingFilter(const QString& file, const QString& option = "av.file")
    {
        // The "av." prefix passes an option on to the FFmpeg filter, whose print mode writes to
        // the file named. Both values go in with one arg() call, so a percent sign in the path is
        // not taken for another place marker.
        return QString("<filter><property name=\"mlt_service\">avfilter.metadata</property><property name=\"av.mode\">"
                       "print</property><property name=\"%1\">%2</property></filter>")
            .arg(option, file.toHtmlEscaped());
    }

    // An empty service leaves mlt_service out, so that MLT has to work out the producer from the
    // resource alone. The resource is escaped, so a whole document can be passed as text: with two
    // nested calls "<" becomes "&lt;" and then "&amp;lt;", and each parse takes one layer off
    // again.
    static QString producerOf(const QString& service, const QString& resource)
    {
        return QString("<mlt><producer id=\"p\">%1<property name=\"resource\">%2</property></producer>"
                       "<playlist id=\"pl\"><entry producer=\"p\" in=\"0\" out=\"4\"/></playlist></mlt>")
            .arg(service.isEmpty() ? QString() : "<property name=\"mlt_service\">" + service + "</property>",
                 resource.toHtmlEscaped());
    }

    // Every frame of the clip, with its picture, as a player would take them.
    static void play(const QString& xml)
    {
        Mlt::Producer producer(Mlt::Controller::singleton().profile(), "xml-string", xml.toUtf8().constData());
        // A failed QVERIFY returns from this function only: the test is marked as failed, but its
        // caller goes on with the next line.
        QVERIFY(producer.is_valid());
        // The positions run from 0 to the playtime less one, which is 0 to 4 for a red clip.
        for (int i = 0; i < producer.get_playtime(); ++i) {
            producer.seek(i);
            // get_frame() gives the caller a new frame to own, so it is freed at the end of each
            // round.
            std::unique_ptr<Mlt::Frame> frame(producer.get_frame());
            QVERIFY(frame);
            mlt_image_format format = mlt_image_rgba;
            int width = 0;
            int height = 0;
            // Asking for the picture is what sets the filters to work. MLT filters hook into the
            // frame and run when its image is fetched, so a loop that only took frames could miss
            // a filter that writes.
            QVERIFY(frame->get_image(format, width, height));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Headless mode is chosen before the controller is first asked for; play() later takes its
        // profile from that same controller.
        Mlt::Controller::useHeadless();
        Mlt::Controller::singleton().setProfile("quarter_pal");
    }

    // QtTest calls this before every test function and every data row, so each one that reads back
    // "keep me" speaks for its own clip alone.
    void init() { TestSupport::writeFile(victim(), "keep me"); }

    // The window goes on while a clip is checked: what it had queued runs before the
    // check returns.
    void theWindowGoesOnWhileAClipIsChecked()
    {
        bool ranMeanwhile = false;
        // A queued call runs only when this thread handles its events. Nothing else between here
        // and the assertion does so, which means the flag can turn true only if checked() lets
        // events through before it returns.
        QMetaObject::invokeMethod(this, [&ranMeanwhile] { ranMeanwhile = true; }, Qt::QueuedConnection);
        const QString checked = ForeignClipXml::checked(TestSupport::manyEntriesXml(50, true));
        QVERIFY(ranMeanwhile);
        // A refusal would be an empty string, so this also shows that the clip was accepted.
        QVERIFY(checked.contains("colour49"));
    }

    void filesThatServicesWouldWriteAreDropped_data()
    {
        // Only the kind is stored; the body turns it into XML. However the option is spelled, the
        // outcome must be the same: the clip is accepted and the path is gone.
        QTest::addColumn<QString>("kind");
        QTest::newRow("analysis file") << "analysis";
        QTest::newRow("option as an attribute") << "analysis attributes";
        QTest::newRow("option in capitals") << "analysis in capitals";
    }
    void filesThatServicesWouldWriteAreDropped()
    {
        QFETCH(QString, kind);
        const QString xml = ForeignClipXml::checked(TestSupport::hostileClipXml(kind, victim()));
        // These clips are cleaned, not refused: the result has text, the filter is still in it,
        // and only the path to the victim has been taken out.
        QVERIFY(!xml.isEmpty());
        QVERIFY2(!xml.contains(victim()), qPrintable(xml));
        QVERIFY(xml.contains("vidstab"));
        // The text search comes first and playing second, because a path kept in some other form
        // would escape the search but still show up as changed bytes.
        play(xml);
        QCOMPARE(TestSupport::readFile(victim()), QByteArray("keep me"));
    }

    void consumersAndAnalysisFilesAreDropped()
    {
        // One arg() call fills both places marked %1, so the filter and the consumer name the same
        // file and a single search of the result covers them both.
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
        // The filter names two files: "filename" is where an analysis is written, "results" is
        // where a finished one is read. The check has to tell them apart, dropping the first path
        // and keeping the second.
        const QString results = m_dir.filePath("done.trf");
        // An empty file will do, since this clip is checked but not played.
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

    // Each case would write into the canary file when played; the check either
    // refuses the clip or hands on one that leaves the file as it is.
    void hostileClipXmlLeavesTheCanaryUntouched_data()
    {
        QTest::addColumn<QString>("xml");
        // True stands for an empty answer. A row marked false would have its answer searched for
        // the canary and then played.
        QTest::addColumn<bool>("refused");
        const QString canary = m_dir.filePath("canary.txt");
        const QString included = m_dir.filePath("included.mlt");
        // The printing filter sits in a file of its own here. Rows that include it hold just a
        // path, so nothing in their own text shows the filter or the canary.
        TestSupport::writeFile(included, redClip(printingFilter(canary)).toUtf8());
        const QString includesIncluded = producerOf("xml", included);

        // These names differ from "av.file" in case alone; a changed spelling must not get the
        // option past the check.
        QTest::newRow("option in capitals") << redClip(printingFilter(canary, "AV.FILE")) << true;
        QTest::newRow("option in mixed case") << redClip(printingFilter(canary, "Av.File")) << true;
        QTest::newRow("attribute in capitals")
            << redClip("<filter mlt_service=\"avfilter.metadata\" av.mode=\"print\" AV.FILE=\"" + canary + "\"/>")
            << true;
        // The inner document is escaped text inside a property, so the outer one has no filter
        // element to find. The next row adds a second layer of the same kind.
        QTest::newRow("embedded document") << producerOf("xml-string", redClip(printingFilter(canary))) << true;
        QTest::newRow("embedded in an embedded document")
            << producerOf("xml-string", producerOf("xml-string", redClip(printingFilter(canary)))) << true;
        QTest::newRow("included document") << includesIncluded << true;
        // With no service named, MLT picks the producer from the resource: by the ".mlt" ending in
        // this row, and by the word before the colon in the next.
        QTest::newRow("included document without a service") << producerOf(QString(), included) << true;
        QTest::newRow("included by a prefix") << producerOf(QString(), "xml:" + included) << true;
        QTest::newRow("included by a watermark")
            << redClip("<filter><property name=\"mlt_service\">watermark</property><property name=\"resource\">"
                       + included + "</property></filter>")
            << true;
        QTest::newRow("included by an embedded document") << producerOf("xml-string", includesIncluded) << true;
        // There is no file to read here, so the refusal cannot depend on what an included document
        // holds.
        QTest::newRow("missing included document") << producerOf("xml", m_dir.filePath("missing.mlt")) << true;
        // The option that names an output file differs from filter to filter: "av.log_path" here
        // and "av.filename" in the next row, so looking for "av.file" alone would not do.
        QTest::newRow("libvmaf log") << redClip(QString("<filter><property name=\"mlt_service\">avfilter.libvmaf</property>"
                                                       "<property name=\"av.log_path\">%1</property></filter>").arg(canary))
                                     << true;
        QTest::newRow("signature file")
            << redClip(QString("<filter><property name=\"mlt_service\">avfilter.signature</property>"
                               "<property name=\"av.filename\">%1</property></filter>").arg(canary))
            << true;
        QTest::newRow("service in capitals")
            << redClip(printingFilter(canary).replace("avfilter.metadata", "AVFILTER.METADATA")) << true;
        // FFmpeg reads "pipe:0" as standard input, where a read could wait for data that does not
        // come.
        QTest::newRow("standard input") << producerOf("avformat", "pipe:0") << true;
        QTest::newRow("standard input by a prefix") << producerOf(QString(), "avformat:pipe:0") << true;
        // FFmpeg's lavfi input takes a filter graph as its file name. The graph can print into a
        // file although the clip has no filter element at all.
        QTest::newRow("filter graph") << producerOf("avformat", "lavfi:color,metadata=mode=print:file=" + canary) << true;
        QTest::newRow("network stream") << producerOf("avformat", "tcp://127.0.0.1:9/") << true;
        QTest::newRow("producer that runs a consumer") << producerOf("consumer", "color:red") << true;
        // A SoX effect is one line of text with the name first and its arguments after it, so the
        // file path is only a part of the "effect" value. The next row gives the effect as an
        // attribute, with the path behind "-o".
        QTest::newRow("sound effect profiling noise into a file")
            << redClip(QString("<filter><property name=\"mlt_service\">sox</property>"
                               "<property name=\"effect\">noiseprof %1</property></filter>").arg(canary))
            << true;
        QTest::newRow("sound effect drawing a spectrogram into a file")
            << redClip(QString("<filter mlt_service=\"sox\" effect=\"spectrogram -o %1\"/>").arg(canary)) << true;
    }
    void hostileClipXmlLeavesTheCanaryUntouched()
    {
        QFETCH(QString, xml);
        QFETCH(bool, refused);
        const QString canary = m_dir.filePath("canary.txt");
        TestSupport::writeFile(canary, "canary bytes");
        const QString checked = ForeignClipXml::checked(xml);
        QCOMPARE(checked.isEmpty(), refused);
        if (!refused) {
            QVERIFY2(!checked.contains(canary), qPrintable(checked));
            play(checked);
        }
        // A refused clip is not played, so for those rows this shows that the check itself wrote
        // nothing while it looked at the clip.
        QCOMPARE(TestSupport::readFile(canary), QByteArray("canary bytes"));
    }

    // A file a filter reads stays with the clip: its look is the clip's own.
    void filesThatFiltersReadAreKept()
    {
        const QString lut = m_dir.filePath("look.cube");
        // Size 2 calls for 2 x 2 x 2 = 8 colour lines, with red changing fastest. Each line maps a
        // corner of the colour cube to itself, and the table has to be complete because the clip
        // is played below.
        TestSupport::writeFile(lut, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        const QString xml = ForeignClipXml::checked(
            redClip(QString("<filter><property name=\"mlt_service\">avfilter.lut3d</property>"
                            "<property name=\"av.file\">%1</property></filter>").arg(lut)));
        QVERIFY2(xml.contains(lut), qPrintable(xml));
        play(xml);
    }

    // Checked, the clip names its folder, which the engine would put before the
    // embedded text as before a file name: an invalid clip. It is refused, saying why.
    void embeddedDocumentIsRefusedWithItsReason_data()
    {
        QTest::addColumn<QString>("xml");
        // The embedded clip is a plain red one without filters, so it is the embedding itself that
        // gets refused.
        QTest::newRow("xml-string producer") << producerOf("xml-string", redClip(QString()));
        QTest::newRow("xml-string prefix") << producerOf(QString(), "xml-string:" + redClip(QString()));
        // redClip() inserts its text as it is, so the embedded document must be escaped here;
        // producerOf() does that for the rows above.
        QTest::newRow("in a transition's wipe")
            << redClip("<transition><property name=\"mlt_service\">luma</property><property name=\"resource\">"
                       + ("xml-string:" + redClip(QString())).toHtmlEscaped() + "</property></transition>");
    }

    // Only what the program itself makes may come in a clip: anything else is
    // refused with its name, and nothing of it runs.
    void servicesTheProgramDoesNotMakeAreRefusedByName_data()
    {
        QTest::addColumn<QString>("xml");
        // This is a part of the reason, looked up with contains(), so a row need not repeat the
        // whole sentence.
        QTest::addColumn<QString>("named");
        // Escaped once for the rows that paste it straight into XML. Rows that go through a
        // builder pass the plain path instead, since the builder would escape it a second time.
        const QString canary = m_dir.filePath("canary.txt").toHtmlEscaped();
        QTest::newRow("filter that prints into a file") << redClip(printingFilter(m_dir.filePath("canary.txt")))
                                                         << "the filter \"avfilter.metadata\"";
        // The reason names the outer filter, mask_start, and not the filter inside it.
        QTest::newRow("filter printing from inside a mask")
            << TestSupport::hostileClipXml("mask", m_dir.filePath("canary.txt")) << "the filter \"mask_start\"";
        QTest::newRow("frei0r filter outside the catalogue")
            << redClip("<filter mlt_service=\"frei0r.nervous\"/>") << "the filter \"frei0r.nervous\"";
        QTest::newRow("producer the program does not make")
            << producerOf("hold", m_dir.filePath("canary.txt")) << "the producer \"hold\"";
        // The word before the colon counts as the service, and the reason gives it just as if
        // mlt_service had named it.
        QTest::newRow("producer given by a prefix")
            << producerOf(QString(), "framebuffer:" + m_dir.filePath("canary.txt")) << "the producer \"framebuffer\"";
        TestSupport::writeFile(m_dir.filePath("commands.melt"),
                               ("color:red out=4 -consumer avformat:" + m_dir.filePath("canary.txt")).toUtf8());
        // No service is given, yet the reason must name "melt_file", the producer MLT picks for a
        // file with this ending.
        QTest::newRow("melt command file without a service")
            << producerOf(QString(), m_dir.filePath("commands.melt")) << "the producer \"melt_file\"";
        QTest::newRow("consumer inside a clip")
            << producerOf("consumer", "avformat:" + m_dir.filePath("canary.txt")) << "producer \"consumer\"";
        // mid(5) drops the opening "<mlt>" of the red clip, so the tractor in front and the clip
        // behind it form one document with a single root.
        QTest::newRow("transition the timeline does not make")
            << "<mlt><tractor><multitrack><track producer=\"a\"/></multitrack><transition "
               "mlt_service=\"frei0r.addition\"/></tractor>" + redClip(QString()).mid(5)
            << "the transition \"frei0r.addition\"";
        // The filter itself is accepted, so the refusal comes from its parameter, and a command
        // gets a reason of its own instead of the one for unknown parameters.
        QTest::newRow("command in a known filter")
            << redClip("<filter mlt_service=\"volume\"><property name=\"av.command\">rm " + canary
                       + "</property></filter>")
            << "the filter \"volume\" would run the command its \"av.command\" gives";
        QTest::newRow("known filter with a parameter it does not know")
            << redClip("<filter><property name=\"mlt_service\">brightness</property><property name=\"filename\">"
                       + canary + "</property></filter>")
            << "the filter \"brightness\" has a parameter \"filename\" it does not know";
        QTest::newRow("unknown parameter as an attribute")
            << redClip("<filter mlt_service=\"volume\" av.log_path=\"" + canary + "\"/>")
            << "the filter \"volume\" has a parameter \"av.log_path\" it does not know";
        // "av.file" is an option this filter has, "av.stats_file" is not. A known option beside it
        // must not carry the unknown one through.
        QTest::newRow("catalogue filter with an option its library does not have")
            << redClip("<filter mlt_service=\"avfilter.lut3d\" av.file=\"" + canary + "\" av.stats_file=\""
                       + canary + "\"/>")
            << "the filter \"avfilter.lut3d\" has a parameter \"av.stats_file\" it does not know";
        QTest::newRow("video clip with a parameter it does not know")
            << producerOf("avformat", m_dir.filePath("red.mp4")).replace("</producer>", "<property name=\"av.dump_file\">"
                                                                            + canary + "</property></producer>")
            << "the producer \"avformat\" has a parameter \"av.dump_file\" it does not know";
        // "<producer" matches the opening tag alone: the closing tag has a slash, and the entry's
        // attribute has no bracket before it.
        QTest::newRow("generator with a parameter it does not know as an attribute")
            << producerOf("color", "red").replace("<producer", "<producer log=\"" + canary + "\"")
            << "the producer \"color\" has a parameter \"log\" it does not know";
        QTest::newRow("transition with a parameter it does not know")
            << "<mlt><tractor><multitrack><track producer=\"a\"/></multitrack><transition "
               "mlt_service=\"luma\" log=\"" + canary + "\"/></tractor>" + redClip(QString()).mid(5)
            << "the transition \"luma\" has a parameter \"log\" it does not know";
        // Playlists and tractors have no service name, so the reason gives their id.
        QTest::newRow("playlist with a property it does not know")
            << redClip(QString()).replace("<playlist id=\"pl\">", "<playlist id=\"pl\"><property name=\"log\">"
                                                                      + canary + "</property>")
            << "the playlist \"pl\" has a parameter \"log\" it does not know";
        QTest::newRow("tractor with an attribute it does not know")
            << "<mlt><tractor id=\"t\" log=\"" + canary + "\"><multitrack><track producer=\"pl\"/></multitrack>"
               "</tractor>" + redClip(QString()).mid(5)
            << "the tractor \"t\" has a parameter \"log\" it does not know";
        // The entry has no id, so the reason names it by the producer it plays, "p".
        QTest::newRow("entry with an attribute it does not know")
            << redClip(QString()).replace("<entry ", "<entry log=\"" + canary + "\" ")
            << "the entry \"p\" has a parameter \"log\" it does not know";
    }
    void servicesTheProgramDoesNotMakeAreRefusedByName()
    {
        QFETCH(QString, xml);
        QFETCH(QString, named);
        const QString canary = m_dir.filePath("canary.txt");
        TestSupport::writeFile(canary, "canary bytes");
        // The second argument is optional: tests that need only the yes or no leave it out.
        QString why;
        QVERIFY(ForeignClipXml::checked(xml, &why).isEmpty());
        QVERIFY2(why.contains(named), qPrintable(why));
        QCOMPARE(TestSupport::readFile(canary), QByteArray("canary bytes"));
    }

    void soundEffectCommandsAreRefusedWithTheirName()
    {
        const QString canary = m_dir.filePath("canary.txt");
        QString why;
        QVERIFY(ForeignClipXml::checked(redClip("<filter mlt_service=\"sox.noiseprof\" av.0=\"" + canary + "\"/>"), &why)
                    .isEmpty());
        // The effect is part of the service name here, not a property. The whole sentence is
        // compared, so a change in its wording has to be made here too.
        QCOMPARE(why, QString("the filter \"sox.noiseprof\" runs the commands its text gives, which a clip from outside "
                              "cannot bring"));
    }

    void embeddedDocumentIsRefusedWithItsReason()
    {
        QFETCH(QString, xml);
        QString why;
        QVERIFY(ForeignClipXml::checked(xml, &why).isEmpty());
        // All the rows must give this same sentence, whether the document came by service, by
        // prefix or inside a transition.
        QCOMPARE(why, QString("it holds an embedded document (xml-string), which a clip from outside cannot bring"));
    }

    void pipesAreRefusedWithoutBeingOpened()
    {
        // Opening a named pipe for reading waits until something opens the other end, so a check
        // that opened it would hang here and not return.
        const QString pipe = TestSupport::makePipe(m_dir.filePath("pipe.mp4"));
        QVERIFY(!pipe.isEmpty());
        QVERIFY(ForeignClipXml::checked(TestSupport::hostileClipXml("media", pipe)).isEmpty());
        // With the prefix in front, the text is no longer a plain path; the check has to look
        // behind "avformat:" to see the pipe.
        QVERIFY(ForeignClipXml::checked(TestSupport::hostileClipXml("media", "avformat:" + pipe)).isEmpty());
    }
};

// The class is declared in this source file, so its moc file is included below; without it the
// program would not link.
QTEST_MAIN(TestForeignClipXml)
#include "tst_foreignclipxml.moc"
