/*
 * Exports a two second clip, starts the quality measurement from the finished export job and
 * checks the comparison document, the report and the job's own actions. The tests depend on their
 * order: the set-up fills m_export, the first test fills m_measure, and the later ones use that
 * job and its report. Dialogs open inside trigger(), so their answers are registered beforehand
 * and the results can be checked as soon as it returns.
 */
#include <QtTest>
#include <QAction>
#include <QDomDocument>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include "dialogs/textviewerdialog.h"
#include <Mlt.h>

#include "jobs/encodejob.h"
#include "jobs/jobqueue.h"
#include "jobs/videoqualityjob.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

// Measuring an export against its source: the export job queues a comparison
// render whose report holds the engine's numbers, one line per frame, and the
// comparison opens side by side in the player.
class TestVideoQuality : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    EncodeJob* m_export = nullptr;
    // Stays null until the measuring test has found the job in the queue, so the later tests check
    // it first.
    VideoQualityJob* m_measure = nullptr;

    static MainWindow& window() { return MainWindow::singleton(); }
    static JobQueue& queue() { return JobQueue::singleton(); }

    // Finds an action by its exact visible text among those offered after success, or returns
    // null.
    static QAction* action(AbstractJob* job, const QString& text)
    {
        const auto actions = job->successActions();
        for (QAction* action : actions) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // Call this before the event loop runs again after a start, or the signal may be missed. The
    // second signal argument tells success, and it is read only when wait() has seen a signal.
    static bool waitForSuccess(AbstractJob* job)
    {
        QSignalSpy ended(job, &AbstractJob::finished);
        return ended.wait(120000) && ended.last().at(1).toBool();
    }

    // How many frames melt renders of the document.
    static int frameCount(const QString& xmlPath)
    {
        // An unreadable document gives -1, which fails the caller's lower bound.
        Mlt::Producer comparison(Mlt::Controller::singleton().profile(), "xml", xmlPath.toUtf8().constData());
        return comparison.is_valid() ? comparison.get_playtime() : -1;
    }

    // Reads the first transition of the document. Without one the element is null.
    static QString renderProperty(const QString& xml)
    {
        QDomDocument document;
        document.setContent(xml);
        return TestSupport::xmlProperty(document.elementsByTagName("transition").at(0).toElement(), "render");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        window().setProfile("quarter_pal");
        // 2.0 seconds at 25 frames a second make the 50 frames expected in the report.
        const QString clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0, "360x288", "25", false);
        const QString project = TestSupport::meltProject(m_dir.filePath("edit.mlt"), {"-profile", "quarter_pal", clip});
        QVERIFY(!project.isEmpty());
        const QString target = m_dir.filePath("export.mp4");
        const QString document = TestSupport::renderDocument(project, target, "vcodec=\"mpeg4\" qscale=\"8\" an=\"1\"");
        m_export = static_cast<EncodeJob*>(queue().add(new EncodeJob(target, document, 25, 1)));
        QVERIFY(waitForSuccess(m_export));
    }

    void cleanupTestCase()
    {
        queue().cleanup();
        Mlt::Controller::singleton().stop();
        Mlt::Controller::singleton().close();
    }

    void measuringQueuesAComparisonWhoseReportHasALinePerFrame()
    {
        const QString report = m_dir.filePath("quality");
        // Must exist before the action is triggered, as the file dialog blocks until this callback
        // accepts it. The name is entered without an extension, and the job is expected to add
        // ".txt".
        TestSupport::ModalAnswers answers({}, [report](QDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(qobject_cast<QFileDialog*>(dialog) && name);
            QCOMPARE(dialog->windowTitle(), QString("Video Quality Report"));
            name->setText(report);
            dialog->done(QDialog::Accepted);
        });
        QVERIFY(action(m_export, "Measure Video Quality..."));
        action(m_export, "Measure Video Quality...")->trigger();
        QCOMPARE(answers.otherDialogs, 1);
        // Row 0 is the export and row 1 the measurement it queued.
        QCOMPARE(queue().rowCount(), 2);
        m_measure = qobject_cast<VideoQualityJob*>(queue().jobs().last());
        QVERIFY(m_measure);
        QCOMPARE(m_measure->label(), "Measure " + m_export->objectName());
        QCOMPARE(queue().item(1, JobQueue::LabelColumn)->text(), "Measure " + m_export->objectName());
        QCOMPARE(m_measure->reportPath(), report + ".txt");

        QDomDocument comparison;
        QVERIFY(comparison.setContent(m_measure->xmlString()));
        // Takes the element right after the profile, so a consumer placed elsewhere in the
        // document fails the check.
        const QDomElement consumer = comparison.documentElement().lastChildElement("profile").nextSiblingElement();
        QCOMPARE(consumer.tagName(), QString("consumer"));
        // The null consumer writes no media, a negative real_time keeps MLT from dropping frames,
        // and terminate_on_pause lets the render end by itself.
        QCOMPARE(consumer.attribute("mlt_service"), QString("null"));
        QCOMPARE(consumer.attribute("real_time"), QString("-1"));
        QCOMPARE(consumer.attribute("terminate_on_pause"), QString("1"));
        QCOMPARE(renderProperty(m_measure->xmlString()), QString("0"));

        QVERIFY(waitForSuccess(m_measure));
        const QStringList lines = QString::fromUtf8(TestSupport::readFile(report + ".txt")).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), QString("frame psnr[Y] psnr[Cb] psnr[Cr] ssim[Y] ssim[Cb] ssim[Cr]"));
        const int frames = frameCount(m_measure->xmlPath());

        // The comparison may run longer than the export, hence a lower bound here and the exact
        // count taken from the exported file below.
        QVERIFY(frames >= 50);
        // One line per frame of the export, as ffmpeg counts them, each frame once.
        const int exported = TestSupport::ffprobeStream(m_export->objectName(), "video").value("nb_read_frames").toString().toInt();
        QCOMPARE(exported, 50);
        // One line is the header, so 50 frames mean 51 lines.
        QCOMPARE(lines.size() - 1, exported);
        // Line i + 1 must start with frame number i, counted from 0, which catches gaps, repeats
        // and wrong order.
        for (int i = 0; i < exported; ++i)
            QCOMPARE(lines.at(i + 1).split(' ').first().toInt(), i);
        const QStringList first = lines.at(1).split(' ');
        // The frame number and six measures. Column 1, checked next, is psnr[Y].
        QCOMPARE(first.size(), 7);
        QVERIFY2(first.at(1).toDouble() > 25.0, qPrintable(lines.at(1)));

        // Running the same job again must replace the report. Appending would leave 102 lines
        // instead of the same 51.
        m_measure->start();
        QVERIFY(waitForSuccess(m_measure));
        const QStringList again = QString::fromUtf8(TestSupport::readFile(report + ".txt")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(again.first(), lines.first());
        QCOMPARE(again, lines);
    }

    void viewReportShowsTheReportFile()
    {
        QVERIFY(m_measure);
        QString shown;
        // The viewer has to be rejected here, or trigger() would not return. The text is copied
        // out before that.
        TestSupport::answerNext<TextViewerDialog>([&shown](TextViewerDialog* viewer) {
            shown = viewer->windowTitle() + '\n' + viewer->text();
            viewer->reject();
        });
        action(m_measure, "View Report")->trigger();
        QCOMPARE(shown, "Video Quality Measurement\n" + QString::fromUtf8(TestSupport::readFile(m_measure->reportPath())));
    }

    void openTurnsThePictureOnInTheDocumentAndOpensIt()
    {
        QVERIFY(m_measure);
        TestSupport::ModalAnswers answers({QMessageBox::No, QMessageBox::No});
        // The second pass opens a document whose render property is already 1, and it has to stay
        // 1.
        for (int i = 0; i < 2; ++i) {
            action(m_measure, "Open")->trigger();
            QCOMPARE(renderProperty(m_measure->xmlString()), QString("1"));
            QTRY_COMPARE(Mlt::Controller::singleton().resource(), m_measure->xmlPath());
            // Closed so that the next pass must really open the file again to meet the resource
            // check.
            Mlt::Controller::singleton().close();
        }
        QCOMPARE(answers.unexpected, 0);
    }
};

QTEST_MAIN(TestVideoQuality)
#include "tst_videoquality.moc"
