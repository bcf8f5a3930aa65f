/*
 * Runs filter analysis through the real job queue and checks what comes back to the filter and to
 * jobs waiting behind it. QmlFilter::analyze() queues a melt job on a document made from the
 * filter's clip; when the job ends, its results are read from the output and put on the live
 * filter. The queue is a shared singleton, so cleanup() empties it after each case, and cases that
 * need to inspect or replace a job's document pause the queue before analyzing.
 */
#include <QtTest>
#include <QDomDocument>
#include <QTemporaryDir>

#include <memory>

#include <Mlt.h>

#include "analysisfiles.h"
#include "jobs/encodejob.h"
#include "jobs/jobqueue.h"
#include "jobs/meltjob.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "qmltypes/analyzedelegate.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "testsupport.h"

using Mlt::Controller;
using ProducerPtr = std::unique_ptr<Mlt::Producer>;
using FilterPtr = std::unique_ptr<Mlt::Filter>;

namespace {

Controller& mlt()
{
    return Controller::singleton();
}

// Returns the first filter of that service in document order, or a null element when none matches
// or the XML does not parse.
QDomElement filterElement(const QString& xml, const QString& service)
{
    QDomDocument document;
    document.setContent(xml);
    const QDomNodeList filters = document.elementsByTagName("filter");
    for (int i = 0; i < filters.count(); ++i) {
        const QDomElement filter = filters.at(i).toElement();
        if (TestSupport::xmlProperty(filter, "mlt_service") == service)
            return filter;
    }
    return QDomElement();
}

// An export-like job: melt renders the document to an MLT XML file.
EncodeJob* exportJob(const QString& xml, const QString& target)
{
    // Puts a consumer just before the closing tag, so that melt writes the target as XML when it
    // plays the document.
    QString document = xml;
    document.replace("</mlt>", QString("<consumer mlt_service=\"xml\" resource=\"%1\"/></mlt>").arg(target));
    return new EncodeJob(target, document, 25, 1);
}

} // namespace

// Filter analysis on real engine filters, run by the job queue as real melt children.
class TestFilterAnalysis : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_sine;
    // Shared by the filters in all cases and left at its defaults.
    QmlMetadata m_meta;

    // The newest job is last in the list. On an empty list value(-1) yields null, and the cast
    // keeps it null.
    MeltJob* lastJob() { return qobject_cast<MeltJob*>(JobQueue::singleton().jobs().value(JobQueue::singleton().jobs().size() - 1)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Controller::useHeadless();
        MainWindow::singleton();
        m_sine = TestSupport::makeAudio(m_dir.filePath("sine.wav"), 2.0);
        QVERIFY(QFile::exists(m_sine));
    }

    // Resumes first, since a case may leave the queue paused and waiting on it would then not end.
    // Rows are removed from the front once nothing is running, so the next case starts with an
    // empty list.
    void cleanup()
    {
        JobQueue::singleton().resume();
        QVERIFY(TestSupport::waitForJobs());
        while (JobQueue::singleton().rowCount() > 0)
            JobQueue::singleton().remove(JobQueue::singleton().index(0, 0));
    }

    void loudnessResultsReachTheFilterAndAnExportQueuedBehind()
    {
        ProducerPtr clip(new Mlt::Producer(mlt().profile(), m_sine.toUtf8().constData()));
        QVERIFY(clip->is_valid());
        FilterPtr loudness(new Mlt::Filter(mlt().profile(), "loudness"));
        clip->attach(*loudness);
        // An export that already ran is left as it was.
        auto earlier = exportJob(mlt().XML(clip.get()), m_dir.filePath("earlier.mlt"));
        JobQueue::singleton().add(earlier);
        // The earlier export has to finish before the analysis is queued, otherwise it would count
        // as pending and receive the results too.
        QVERIFY(TestSupport::waitForJobs());

        QmlFilter filter(*loudness, &m_meta);
        QSignalSpy finished(&filter, &QmlFilter::analyzeFinished);
        filter.analyze(true);
        // Fetched before the pending export is added, as lastJob() would return that one
        // afterwards.
        MeltJob* job = lastJob();
        QVERIFY(job && job != earlier);
        QCOMPARE(job->label(), QString("Analyze sine.wav"));
        // The output is named in the program's own folder, not a temporary
        // file's name given up before melt writes it.
        QCOMPARE(QFileInfo(job->objectName()).absolutePath(), AnalysisFiles::folder());
        // The tag marks the filter while its analysis is outstanding. The export document is
        // serialized next, while the tag is set, so its copy of the filter carries the mark as
        // well.
        const QString tag = loudness->get("kadrion:hash");
        QVERIFY(!tag.isEmpty());
        auto pending = exportJob(mlt().XML(clip.get()), m_dir.filePath("export.mlt"));
        JobQueue::singleton().add(pending);

        QVERIFY(TestSupport::waitForJobs());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        const QString results = loudness->get("results");
        QVERIFY2(results.contains("L:"), qPrintable(results));
        // The reload property is raised along with the results on the live filter.
        QCOMPARE(loudness->get_int("reload"), 1);
        // Either form counts as cleared: the property is absent, or it is present with no value.
        QVERIFY(!loudness->property_exists("kadrion:hash") || !loudness->get("kadrion:hash"));
        QVERIFY(!QFile::exists(job->objectName()));

        // Read back from the job's own document file, because that is what its melt process was
        // given. The export was queued before any results existed, so they must have been added to
        // the file later.
        const QString pendingXml = QString::fromUtf8(TestSupport::readFile(pending->xmlPath()));
        QCOMPARE(TestSupport::xmlProperty(filterElement(pendingXml, "loudness"), "results"), results);
        const QString earlierXml = QString::fromUtf8(TestSupport::readFile(earlier->xmlPath()));
        // The finished export shares the service name but must not have gained a results property.
        QVERIFY(TestSupport::xmlProperty(filterElement(earlierXml, "loudness"), "results").isNull());
    }

    void failedAnalysisRemovesOnlyItsEmptyPlaceholder()
    {
        ProducerPtr clip(new Mlt::Producer(mlt().profile(), m_sine.toUtf8().constData()));
        FilterPtr created(new Mlt::Filter(mlt().profile(), "loudness"));
        FilterPtr existing(new Mlt::Filter(mlt().profile(), "loudness"));
        clip->attach(*created);
        clip->attach(*existing);
        // One filter names a file that does not exist yet, the other a file with earlier contents.
        // Stopping both passes shows that the first file is removed and the second kept.
        const QString placeholder = m_dir.filePath("created.trf");
        const QString kept = m_dir.filePath("kept.trf");
        TestSupport::writeFile(kept, "earlier results");
        created->set("filename", placeholder.toUtf8().constData());
        existing->set("filename", kept.toUtf8().constData());

        // Each pass is stopped while melt plays a long document.
        const QString longRun = QString("<mlt><producer id=\"p\"><property name=\"mlt_service\">color</property>"
                                        "<property name=\"length\">100000</property></producer>"
                                        "<consumer mlt_service=\"null\" real_time=\"1\"/></mlt>");
        // Held back so that both documents can be swapped before any melt process starts.
        JobQueue::singleton().pause();
        QmlFilter first(*created, &m_meta);
        QmlFilter second(*existing, &m_meta);
        QSignalSpy failed(&first, &QmlFilter::analyzeFinished);
        first.analyze(true);
        // Must follow analyze(), which creates the job, and precede the second analyze(), after
        // which lastJob() is the other filter's.
        TestSupport::writeFile(lastJob()->xmlPath(), longRun.toUtf8());
        second.analyze(true);
        TestSupport::writeFile(lastJob()->xmlPath(), longRun.toUtf8());
        // The empty file is made when the pass is queued, since the queue is still paused here.
        QVERIFY(QFile::exists(placeholder));
        JobQueue::singleton().resume();
        QElapsedTimer timer;
        timer.start();
        // The jobs may start at different times, so the loop keeps looking until none is left, for
        // 60 seconds at most.
        while (JobQueue::singleton().hasIncomplete() && timer.elapsed() < 60000) {
            for (AbstractJob* job : JobQueue::singleton().jobs()) {
                // Stops a job once, and not before its process is running. The wait below lets the
                // event loop deliver the state changes this depends on.
                if (job->state() == QProcess::Running && !job->stopped())
                    job->stop();
            }
            QTest::qWait(50);
        }
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toBool(), false);
        QVERIFY(!QFile::exists(placeholder));
        // Contents are compared, not just existence, so truncating the earlier file would fail as
        // well.
        QCOMPARE(TestSupport::readFile(kept), QByteArray("earlier results"));
        // The pass's tag goes with it, so no project saves it.
        QVERIFY(!created->get("kadrion:hash"));
        QVERIFY(!created->get("results"));
    }

    void videoPassAnalysesTheFiltersOwnClipFromItsInPoint()
    {
        // The player shows another clip; the analysis takes the filter's own.
        ProducerPtr shown(new Mlt::Producer(mlt().profile(), m_sine.toUtf8().constData()));
        mlt().setProducer(new Mlt::Producer(*shown));
        ProducerPtr clip(new Mlt::Producer(mlt().profile(), "color", "blue"));
        // The length must exceed the out point, 500, for the range set next to fit within the
        // clip.
        clip->set("length", 1000);
        clip->set_in_and_out(100, 500);
        FilterPtr analysed(new Mlt::Filter(mlt().profile(), "brightness"));
        FilterPtr whole(new Mlt::Filter(mlt().profile(), "sepia"));
        clip->attach(*analysed);
        clip->attach(*whole);
        analysed->set_in_and_out(150, 400);
        // A disabled filter can still be analyzed: its copy in the job is switched on while the
        // live filter stays off.
        analysed->set("disable", 1);

        // The job is never run here; its document alone is examined.
        JobQueue::singleton().pause();
        QmlFilter filter(*analysed, &m_meta);
        filter.analyze(false);
        const QString xml = lastJob()->xmlString();
        // The analyze flag belongs in the job's copy, so the live filter must not have it set.
        QCOMPARE(analysed->get_int("analyze"), 0);
        QCOMPARE(analysed->get_int("disable"), 1);

        QDomDocument document;
        QVERIFY(document.setContent(xml));
        // Passing false to analyze() makes a video pass, for which audio is switched off in the
        // consumer.
        QCOMPARE(document.elementsByTagName("consumer").at(0).toElement().attribute("audio_off"), QString("1"));
        QVERIFY(xml.contains("blue"));
        QVERIFY(!xml.contains("sine.wav"));
        const QDomElement copy = filterElement(xml, "brightness");
        // Positions are counted from the clip's in point, 100: the filter's 150 becomes 50 and its
        // 400 becomes 300. Left unshifted, the pass would cover the wrong frames.
        QCOMPARE(copy.attribute("in"), QString(analysed->frames_to_time(50, mlt_time_clock)));
        QCOMPARE(copy.attribute("out"), QString(analysed->frames_to_time(300, mlt_time_clock)));
        QCOMPARE(TestSupport::xmlProperty(copy, "analyze"), QString("1"));
        QCOMPARE(TestSupport::xmlProperty(copy, "disable"), QString("0"));
        const QDomElement unshifted = filterElement(xml, "sepia");
        QVERIFY(!unshifted.isNull());
        // This filter has no range of its own. Shifting it by 100 as well would give a wrong
        // start, so a missing in point or zero is accepted.
        QVERIFY(!unshifted.hasAttribute("in") || unshifted.attribute("in") == analysed->frames_to_time(0, mlt_time_clock));
        // Removed while the queue is still paused, because cleanup() resumes it and would
        // otherwise let the job run.
        JobQueue::singleton().remove(JobQueue::singleton().index(JobQueue::singleton().rowCount() - 1, 0));
        mlt().close();
    }

    // A time remapping link is wrapped in a QmlFilter like a filter, but asking it to analyze must
    // leave the queue as it was.
    void analysingALinkQueuesNothing()
    {
        Mlt::Chain chain(mlt().profile(), m_sine.toUtf8().constData());
        Mlt::Link link("timeremap");
        QVERIFY(link.is_valid());
        chain.attach(link);
        QmlFilter filter(link, &m_meta);
        const int before = JobQueue::singleton().rowCount();
        filter.analyze(true);
        QCOMPARE(JobQueue::singleton().rowCount(), before);
    }

    // The first loudness filter has no results and the second has some. The lookup stops at the
    // first, so the answer is empty and not "L: 1". An absent service and a missing file give the
    // same empty answer.
    void resultsComeFromTheFirstFilterOfTheService()
    {
        const QString path = m_dir.filePath("results.mlt");
        TestSupport::writeFile(path, "<mlt><producer id=\"p\">"
                                     "<filter><property name=\"mlt_service\">loudness</property></filter>"
                                     "<filter><property name=\"mlt_service\">loudness</property>"
                                     "<property name=\"results\">L: 1</property></filter>"
                                     "</producer></mlt>");
        QCOMPARE(AnalyzeDelegate::resultsFromXml(path, "loudness"), QString());
        QCOMPARE(AnalyzeDelegate::resultsFromXml(path, "volume"), QString());
        QCOMPARE(AnalyzeDelegate::resultsFromXml(m_dir.filePath("missing.mlt"), "loudness"), QString());
    }
};

QTEST_MAIN(TestFilterAnalysis)
#include "tst_filteranalysis.moc"
