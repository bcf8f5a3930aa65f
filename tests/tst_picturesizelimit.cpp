/*
 * Feeds tiny PNG files whose headers claim huge dimensions to the window, the bin, the timeline,
 * the clipboard and the project loader, and checks the refusal text and that the state is
 * unchanged. A memory peak is taken before each test and compared after it; tests that first build
 * media or projects restart that measurement once their setup is done. The tests share one main
 * window with its bin, timeline and undo stack, so they compare against counts and XML taken just
 * before the action instead of fixed values.
 */
#include <QtTest>
#include <QAction>
#include <QBuffer>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QQuickWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUndoStack>

#include <Mlt.h>

#include "autosavefile.h"
#include "docks/timelinedock.h"
#include "jobs/jobqueue.h"
#include "foreignclipxml.h"
#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "controllers/filtercontroller.h"
#include "models/attachedfiltersmodel.h"
#include "qmltypes/qmlapplication.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "models/updatethumbnailtask.h"
#include "picturesizelimit.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/imageproducerwidget.h"
#include "widgets/timespinbox.h"

using TestSupport::bin;
using TestSupport::mlt;
using TestSupport::peakMemory;
using TestSupport::resetPeakMemory;
using TestSupport::writeClaimingPng;
using TestSupport::window;

namespace {

// In kB, like the peak readings: 204800. Decoding 30000 x 30000 pixels at even one byte each takes
// about 879000 kB, so a single decode exceeds this while ordinary work has room.
const qint64 kAllowedGrowthKb = 200 * 1024;

} // namespace

// Pictures too large to decode are refused from their header on every road that
// opens a file, and the process's memory stays where it was.
class TestPictureSizeLimit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("picturesizelimit-XXXXXX")};
    // A file of under 100 bytes whose header claims 30000 x 30000 pixels.
    QString m_huge;
    // Peak memory in kB at the start of the measured stretch; cleanup() subtracts it from the
    // final peak.
    qint64 m_peakBefore = 0;

    // An ordinary clip that passes the checks, used where a project or the bin needs content that
    // gives no cause for refusal.
    QString m_clip;

    QString statusMessage() const { return window().statusBar()->currentMessage(); }
    // The bare reason without a closing full stop, because the messages built around it end
    // differently: some with a full stop, some with a further clause, some with nothing.
    QString refusal() const { return "the picture is 30000 x 30000 pixels, larger than 16384 pixels a side"; }
    // What the project checks say of a document that names the picture.
    QString projectRefusal(const QString& picture) const
    {
        // The message holds the resolved path, so a link in the directory's path would make a
        // plain path differ. The picture must exist when this is called, as canonicalFilePath() is
        // empty for a missing file.
        return "The project names " + QFileInfo(picture).canonicalFilePath() + ", which is not opened: " + refusal()
               + '.';
    }

    // A small picture that grows on disk later, when the test calls grow().
    QString smallPicture(const QString& name) { return TestSupport::makeImage(m_dir.filePath(name), "64x48"); }
    // Growth is in claimed pixels, not in bytes: the file at the same path is replaced by a small
    // one with a 30000 x 30000 header.
    static void grow(const QString& picture) { writeClaimingPng(picture, 30000, 30000); }

    // Peak memory counts from here: what the test made before is not the road's.
    void measureFromHere()
    {
        // The reset has to come before the reading. Otherwise the old high-water mark would become
        // the baseline and hide any growth that stays below it.
        resetPeakMemory();
        m_peakBefore = peakMemory();
    }

    // A project of this program: the clip on its timeline, or the picture when it
    // is not for the media bin, which then holds it. An autosave copy lies
    // elsewhere and names its files with their whole paths.
    QString makeProject(const QString& name, const QString& picture, bool inBin, bool relativePaths = true)
    {
        // A model of its own builds the project, so the timeline in the window is not touched.
        MultitrackModel model;
        // The engine opens the picture here and again for the bin, so callers pass one that is
        // still small and call grow() only after saving.
        Mlt::Producer clip(mlt().profile(), (picture.isEmpty() || inBin ? m_clip : picture).toUtf8().constData());
        clip.set_in_and_out(0, 9);
        model.appendClip(0, clip);
        if (inBin && !picture.isEmpty()) {
            // The bin travels as a property of the tractor, and its "xml_retain" prefix makes the
            // XML writer save it along with the tracks. This local hides the imported bin()
            // function.
            Mlt::Playlist bin(static_cast<mlt_playlist>(model.tractor()->get_data("xml_retain main_bin")));
            Mlt::Producer still(mlt().profile(), picture.toUtf8().constData());
            bin.append(still, 0, 9);
        }
        const QString path = m_dir.filePath(name);
        // An empty path reports a failed save.
        return mlt().saveXML(path, model.tractor(), relativePaths) ? path : QString();
    }

    Mlt::Tractor* timeline() const { return window().timelineDock()->model()->tractor(); }
    // Without a timeline this is an empty string, so a before and after comparison also works when
    // no tractor exists yet.
    QString timelineXml() const { return timeline() ? mlt().XML(timeline()) : QString(); }

    // The image panel the window shows for the current clip.
    ImageProducerWidget* imagePanel() const
    {
        // Panels of earlier clips may still be children of the window, hence the visibility test.
        // Two Mlt::Producer wrappers can stand for one engine producer, so the underlying pointers
        // are compared, not the wrappers.
        for (ImageProducerWidget* panel : window().findChildren<ImageProducerWidget*>()) {
            if (panel->isVisible() && panel->producer() && mlt().producer()
                && panel->producer()->get_producer() == mlt().producer()->get_producer())
                return panel;
        }
        // Null while the panel is not up yet, which lets callers poll with QTRY_VERIFY.
        return nullptr;
    }

    // A file dragged from a file manager and dropped at `at`: whether the move was taken.
    static bool dropFile(QWidget* target, const QPoint& at, const QString& file)
    {
        // The events are delivered synchronously, so this local data outlives every handler that
        // reads it.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        // The drop is sent even if the move was not accepted, so a caller that needs the target to
        // take the drag must check the result.
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return move.isAccepted();
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        // Thumbnails stay off for the whole run; the thumbnail test switches them on for its own
        // stretch and then off again.
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        m_clip = TestSupport::showWindowWithClip(m_dir.path());
        QVERIFY(!m_clip.isEmpty());
        m_huge = writeClaimingPng(m_dir.filePath("huge.png"), 30000, 30000);
        // Shows that the file holds no real pixel data, so a refusal can only come from the size
        // its header claims.
        QVERIFY(QFileInfo(m_huge).size() < 100);
    }

    void cleanupTestCase() { TestSupport::endWindowTest(); }

    void init()
    {
        // Several tests expect the same text, so a message left by the previous one could make a
        // test pass without any refusal.
        window().statusBar()->clearMessage();
        resetPeakMemory();
        m_peakBefore = peakMemory();
        // A peak of zero cannot be a real reading, and the growth computed from it would mean
        // nothing.
        QVERIFY(m_peakBefore > 0);
    }

    void cleanup()
    {
        // Runs after each data row too, so every row has its own memory check on top of its own
        // assertions.
        const qint64 growth = peakMemory() - m_peakBefore;
        QVERIFY2(growth < kAllowedGrowthKb, qPrintable(QString("peak memory grew by %1 kB").arg(growth)));
    }

    void sizesAtTheLimitMayBeDecoded_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("largest square") << QSize(16384, 16384) << true;
        // The limit applies to each side, not to the area: 16385 x 10 is only 163850 pixels and is
        // refused, while 16384 x 16384, over 268 million pixels, fits.
        QTest::newRow("one pixel too wide") << QSize(16385, 10) << false;
        QTest::newRow("one pixel too tall") << QSize(10, 16385) << false;
        QTest::newRow("claimed 30000 square") << QSize(30000, 30000) << false;
    }

    void sizesAtTheLimitMayBeDecoded()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fits);
        const QString path = writeClaimingPng(m_dir.filePath("claimed.png"), size.width(), size.height());
        QCOMPARE(PictureSizeLimit::claimedSize(path), size);
        QCOMPARE(PictureSizeLimit::refusalOf(path).isEmpty(), fits);
        // A resource may carry the engine service as a prefix; the check has to see past it to the
        // file and give the same verdict.
        QCOMPARE(PictureSizeLimit::refusalOf("qimage:" + path).isEmpty(), fits);
        // Media that is no picture is for the engine to judge.
        QVERIFY(PictureSizeLimit::refusalOf(TestSupport::makeVideo(m_dir.filePath("v.mp4"), 0.2, "64x48")).isEmpty());
    }

    void droppedOnTheMediaPageIsRefused()
    {
        const int rows = bin().rowCount();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_huge)});
        // Calls the page's drop handler directly, with a plain picture. The test that drops a
        // project goes through real drag events on the list instead.
        window().mediaPage()->onDropped(&data, -1);
        QCOMPARE(bin().rowCount(), rows);
        QCOMPARE(statusMessage(), "huge.png was not added: " + refusal() + '.');
    }

    void openedInTheWindowIsRefused()
    {
        TestSupport::openInWindow(window(), m_huge);
        QCOMPARE(statusMessage(), "Failed to open " + m_huge + ": " + refusal());
        QVERIFY(mlt().resource() != m_huge);
    }

    void droppedOnTheTimelineIsRefused()
    {
        TimelineDock& timeline = *window().timelineDock();
        // The timeline receives a URL string here, not a path, and the message must still show the
        // bare file name.
        timeline.insert(0, 0, QUrl::fromLocalFile(m_huge).toString(), false);
        QCOMPARE(statusMessage(), "huge.png was not added: " + refusal() + '.');
        // With nothing on the timeline there may be no tractor, and then there is no XML to
        // search.
        if (timeline.model()->tractor())
            QVERIFY(!mlt().XML(timeline.model()->tractor()).contains("huge.png"));
    }

    void pastedClipXmlIsRefused()
    {
        Mlt::Producer clip(mlt().profile(), "color:red");
        // Overwriting the properties of a colour producer yields XML that names the huge picture
        // without the engine opening that file in the test itself.
        clip.set("resource", m_huge.toUtf8().constData());
        clip.set("mlt_service", "qimage");
        const QString xml = mlt().XML(&clip);
        QVERIFY(xml.contains(m_huge));
        // An empty result is how the check reports a refusal; the line before makes sure that the
        // input did name the picture.
        QVERIFY(ForeignClipXml::checked(xml).isEmpty());
    }

    void thumbnailOfAPictureThatGrewIsNotMade()
    {
        const QString picture = smallPicture("grows-in-bin.png");
        // The clip enters the bin while its picture is still small, since a huge one would be
        // refused at this point.
        TestSupport::appendToBin(window(), picture, 0, 9);
        const int row = bin().rowCount() - 1;
        QVERIFY(TestSupport::binRows(bin()).value(row).contains("grows-in-bin.png"));
        // A real picture, too wide to be decoded yet small in memory: were it read,
        // its thumbnail would show.
        const QString wide = TestSupport::makeImage(m_dir.filePath("wide.png"), "20000x8");
        QCOMPARE(PictureSizeLimit::claimedSize(wide), QSize(20000, 8));
        // QFile::rename does not overwrite, so the old picture has to be removed first. The bin's
        // clip keeps its path and now finds the wide picture there.
        QVERIFY(QFile::remove(picture) && QFile::rename(wide, picture));
        measureFromHere();
        KadrionSettings::singleton().setPlaylistThumbnails("wide");
        TestSupport::LogRecorder log;
        bin().refreshThumbnails();
        // The thumbnail tasks run on the global pool; the images and the log can be judged only
        // once it is idle.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
        // Switched off before the checks below, because a failing check returns at once and would
        // leave thumbnails on for the later tests.
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        // get_clip() returns a new wrapper that the caller must delete. The playlist entry is a
        // cut, and the images are looked up on the producer it was cut from.
        QScopedPointer<Mlt::Producer> clip(window().playlistModel()->playlist()->get_clip(row));
        Mlt::Producer parent(clip->parent());
        QVERIFY(UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kInImage).isNull());
        QVERIFY(UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kOutImage).isNull());
        QVERIFY(log.contains("no thumbnail of"));
    }

    // A project naming a picture that grew since it was saved is not opened; the
    // files on disk stay as they were.
    void projectNamingAHugePictureIsNotOpened_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("timeline") << "timeline";
        QTest::newRow("media bin") << "bin";
        QTest::newRow("autosave copy") << "autosave";
    }

    void projectNamingAHugePictureIsNotOpened()
    {
        QFETCH(QString, where);
        const QString picture = smallPicture("project-" + where + ".png");
        QString project;
        QString copy;
        if (where == "autosave") {
            // The project on disk names only the ordinary clip. The picture appears just in the
            // autosave copy, so a refusal in this row shows that the copy is checked as well.
            project = makeProject("recovered.mlt", QString(), false);
            const QString edited = makeProject("edited.mlt", picture, true, false);
            // The copy's file name is derived from the project's path, which is how opening the
            // project finds it.
            copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
            TestSupport::writeFile(copy, TestSupport::readFile(edited));
            QVERIFY(QFile::remove(edited));
        } else {
            project = makeProject("named-in-" + where + ".mlt", picture, where == "bin");
        }
        QVERIFY(!project.isEmpty());
        // The picture must grow after the save, because building the project opens it in the
        // engine.
        grow(picture);
        const QByteArray projectBytes = TestSupport::readFile(project);
        const QByteArray copyBytes = copy.isEmpty() ? QByteArray() : TestSupport::readFile(copy);
        measureFromHere();

        // No question about the edits of the tests before.
        window().setWindowModified(false);
        // Set up before the open, so that a producer opened at any point during the attempt is
        // counted.
        TestSupport::ProducersOpened opened(window());
        // Ok closes the warning. The autosave row gets a Yes in front of it for the question about
        // recovering the copy, which comes first.
        QList<QMessageBox::StandardButton> buttons {QMessageBox::Ok};
        if (!copy.isEmpty())
            buttons.prepend(QMessageBox::Yes);
        TestSupport::ModalAnswers answers(buttons);
        mlt().stop();
        window().open(project);
        // The warning names the file that was actually read: the autosave copy when there is one,
        // otherwise the project.
        const QString refused = QString("Failed to open %1\n\n%2").arg(copy.isEmpty() ? project : copy,
                                                                      projectRefusal(picture));
        QCOMPARE(answers.unexpected, 0);
        // The refusal is the last dialog, after the recovery question if that was asked. If no
        // dialog appeared, value() returns an empty string for index -1 and the comparison fails
        // without an out-of-range access.
        QCOMPARE(answers.texts.value(answers.texts.size() - 1), refused);
        QCOMPARE(answers.icons.value(answers.icons.size() - 1), QMessageBox::Warning);
        QCOMPARE(answers.unexpected, 0);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(TestSupport::readFile(project), projectBytes);
        if (!copy.isEmpty())
            QCOMPARE(TestSupport::readFile(copy), copyBytes);
    }

    // The panel of a picture that grew on disk since it was opened does not load
    // it again, whichever control asks, and says why.
    void imagePanelDoesNotReloadAPictureThatGrew_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("duration") << "duration";
        QTest::newRow("sequence") << "sequence";
        QTest::newRow("reset") << "reset";
    }

    void imagePanelDoesNotReloadAPictureThatGrew()
    {
        QFETCH(QString, control);
        // Each row has its own folder, with this one numbered file in it, so neither another row
        // nor a neighbouring picture affects the sequence control.
        const QString picture = smallPicture("panel-" + control + "/shot-0001.png");
        TestSupport::openInWindow(window(), picture);
        QTRY_VERIFY_WITH_TIMEOUT(imagePanel(), 30000);
        ImageProducerWidget& panel = *imagePanel();
        // Kept to compare by address at the end: a reload that replaced the controller's producer
        // object would show.
        Mlt::Producer* shown = mlt().producer();
        grow(picture);
        measureFromHere();
        QSignalSpy changed(&panel, &ImageProducerWidget::producerChanged);

        if (control == "duration") {
            auto* duration = panel.findChild<TimeSpinBox*>("durationSpinBox");
            QVERIFY(duration);
            // Typing replaces the selected text, and Return commits it, which is what makes the
            // panel act on the new duration.
            duration->setFocus();
            duration->selectAll();
            QTest::keyClicks(duration, "40");
            QTest::keyClick(duration, Qt::Key_Return);
        } else if (control == "sequence") {
            auto* sequence = panel.findChild<QCheckBox*>("sequenceCheckBox");
            QVERIFY(sequence);
            sequence->click();
        } else {
            auto* reset = panel.findChild<QPushButton*>("resetButton");
            QVERIFY(reset);
            QTest::mouseClick(reset, Qt::LeftButton);
        }
        QCOMPARE(statusMessage(), "shot-0001.png was not loaded again: " + refusal() + "; the clip stays as it was.");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(mlt().producer(), shown);
    }

    // A sequence is judged by every one of its pictures' headers, not its first
    // alone: the engine decodes each as it plays it.
    void sequenceWithAHugeLaterPictureIsRefused_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("opened in the window") << "open";
        QTest::newRow("sequence box of the image panel") << "panel";
    }

    void sequenceWithAHugeLaterPictureIsRefused()
    {
        QFETCH(QString, road);
        const QString folder = "sequence-" + road + "/";
        smallPicture(folder + "shot-0001.png");
        smallPicture(folder + "shot-0002.png");
        writeClaimingPng(m_dir.filePath(folder + "shot-0003.png"), 30000, 30000);
        // The huge picture is third of four, so a check that looks only at the first or only at
        // the last file would miss it.
        smallPicture(folder + "shot-0004.png");
        const QString why = "the picture shot-0003.png of the sequence is 30000 x 30000 pixels, larger than 16384 "
                            "pixels a side";
        if (road == "open") {
            // The pattern covers shot-0001.png to shot-0004.png, and the failure message repeats
            // the pattern while the reason names the one bad file.
            const QString sequence = m_dir.filePath(folder + "shot-%04d.png");
            measureFromHere();
            TestSupport::openInWindow(window(), sequence);
            QCOMPARE(statusMessage(), "Failed to open " + sequence + ": " + why);
            QVERIFY(mlt().resource() != sequence);
            return;
        }
        // Opened by itself the first picture is small and accepted; the other files matter only
        // once the box asks for a sequence.
        TestSupport::openInWindow(window(), m_dir.filePath(folder + "shot-0001.png"));
        QTRY_VERIFY_WITH_TIMEOUT(imagePanel(), 30000);
        ImageProducerWidget& panel = *imagePanel();
        Mlt::Producer* shown = mlt().producer();
        measureFromHere();
        QSignalSpy changed(&panel, &ImageProducerWidget::producerChanged);
        auto* box = panel.findChild<QCheckBox*>("sequenceCheckBox");
        QVERIFY(box && !box->isChecked());
        box->click();
        // The message starts with the picture the panel shows, shot-0001.png, although the reason
        // concerns shot-0003.png.
        QCOMPARE(statusMessage(), "shot-0001.png was not loaded again: " + why + "; the clip stays as it was.");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(mlt().producer(), shown);
    }

    // A project dropped on the media page's list passes the project checks before
    // the engine reads it.
    void projectDroppedOnTheMediaPageIsRefused()
    {
        const QString picture = smallPicture("dropped-on-bin.png");
        const QString project = makeProject("dropped-on-bin.mlt", picture, false);
        QVERIFY(!project.isEmpty());
        grow(picture);
        // The bin's list shows once it holds a clip.
        TestSupport::appendToBin(window(), m_clip, 0, 9);
        measureFromHere();
        // Counted after the ordinary clip was added, so the comparisons below see only the effect
        // of the drop.
        const int rows = bin().rowCount();
        const int steps = window().undoStack()->count();
        window().onPlaylistDockTriggered(true);
        const auto shownList = [] {
            // The page has more than one kind of view, so the one wanted is picked by being
            // visible and by accepting drags and drops.
            for (QAbstractItemView* view : window().mediaPage()->findChildren<QAbstractItemView*>()) {
                if (view->isVisible() && view->dragDropMode() == QAbstractItemView::DragDrop)
                    return view;
            }
            // The cast gives both returns the same type, which a lambda without a declared return
            // type requires.
            return static_cast<QAbstractItemView*>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownList(), 10000);
        QAbstractItemView* list = shownList();
        QWidget* target = list->viewport();
        // Item views receive drag events through their viewport. The point is centred and 4 pixels
        // above the lower edge: (150, 396) in a 300 x 400 viewport. The move must be accepted, so
        // the refusal comes from the drop itself.
        QVERIFY(dropFile(target, QPoint(target->width() / 2, target->height() - 4), project));
        QString why = projectRefusal(picture);
        why.chop(1);
        QCOMPARE(statusMessage(), "dropped-on-bin.mlt was not added: " + why + '.');
        QCOMPARE(bin().rowCount(), rows);
        QCOMPARE(window().undoStack()->count(), steps);
    }

    // Use Proxy reloads the project: a picture of its bin that grew on disk since
    // it was added stops the switch, and no proxy job reads it.
    void useProxyLeavesAPictureThatGrew()
    {
        const QString picture = smallPicture("proxied.png");
        TestSupport::appendToBin(window(), picture, 0, 9);
        QVERIFY(TestSupport::binRows(bin()).join(' ').contains("proxied.png"));
        grow(picture);
        measureFromHere();
        const int jobs = JobQueue::singleton().jobs().size();
        auto* useProxy = window().findChild<QAction*>("actionUseProxy");
        QVERIFY(useProxy && !useProxy->isChecked());
        // The Yes is there only so that an unexpected question cannot block the run; the last
        // check requires that none was asked.
        TestSupport::ModalAnswers answers({QMessageBox::Yes});
        useProxy->trigger();
        // The bin may hold other pictures that grew, by other sizes; the first one found is named.
        QVERIFY2(statusMessage().startsWith("Proxies were not turned on: The project names ")
                     && statusMessage().contains(", which is not opened: the picture is ")
                     && statusMessage().endsWith(" pixels, larger than 16384 pixels a side."),
                 qPrintable(statusMessage()));
        // Triggering a checkable action checks it at once, so this shows that the refusal turned
        // it back, and the stored setting must agree.
        QVERIFY(!useProxy->isChecked());
        QVERIFY(!KadrionSettings::singleton().proxyEnabled());
        QCOMPARE(JobQueue::singleton().jobs().size(), jobs);
        QCOMPARE(answers.texts, QStringList());
    }

    // Clip XML that another program put on the clipboard, pasted with Ctrl+V.
    void clipboardPasteNamingAHugePictureIsRefused()
    {
        Mlt::Producer clip(mlt().profile(), "color:red");
        clip.set("resource", m_huge.toUtf8().constData());
        clip.set("mlt_service", "qimage");
        clip.set_in_and_out(0, 9);
        const QString xml = mlt().XML(&clip);
        // The clipboard takes ownership of this object, so it is not deleted here.
        auto* data = new QMimeData;
        data->setData("application/vnd.mlt+xml", xml.toUtf8());
        data->setText(xml);
        QGuiApplication::clipboard()->setMimeData(data);
        // The window keeps a time for its own source and one for the clipboard; the test goes on
        // only once the clipboard's is the later.
        QTRY_VERIFY_WITH_TIMEOUT(window().sourceUpdatedAt() < window().clipboardUpdatedAt(), 10000);
        const QString before = timelineXml();
        const int steps = window().undoStack()->count();
        window().activateWindow();
        QWidget* view = window().timelineDock()->quickView();
        // The key press is meant for the timeline view, so the window is activated and the view
        // focused first.
        view->setFocus();
        TestSupport::LogRecorder log;
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(statusMessage(), "The clip on the clipboard was refused: " + projectRefusal(m_huge));
        QCOMPARE(timelineXml(), before);
        QCOMPARE(window().undoStack()->count(), steps);
        QGuiApplication::clipboard()->clear();
    }

    // Filters another program put on the clipboard, pasted on the clip the filter
    // panel shows: their clip may not name a picture too large to decode.
    void pastedFiltersNamingAHugePictureAreRefused()
    {
        Mlt::Producer carrier(mlt().profile(), "color:black");
        carrier.set("resource", m_huge.toUtf8().constData());
        carrier.set("mlt_service", "qimage");
        // Marks the XML as copied filters, whose clip is merely their carrier.
        carrier.set("kadrion:filtersClipboard", 1);
        // An ordinary filter, which leaves the carrier's picture as the reason for the refusal.
        Mlt::Filter sepia(mlt().profile(), "sepia");
        carrier.attach(sepia);
        const QString xml = mlt().XML(&carrier);
        QVERIFY(xml.contains(m_huge));
        Mlt::Producer target(mlt().profile(), "color:red");
        AttachedFiltersModel* attached = window().filterController()->attachedModel();
        attached->setProducer(&target);
        const int filters = attached->rowCount();
        QGuiApplication::clipboard()->setText(xml);
        QmlApplication::singleton().pasteFilters();
        QCOMPARE(statusMessage(), "The filters on the clipboard were not pasted: " + projectRefusal(m_huge));
        QCOMPARE(attached->rowCount(), filters);
        // The target is a local object, so the model is taken off it before the function ends. A
        // check that fails earlier returns without reaching this.
        attached->setProducer(nullptr);
        QGuiApplication::clipboard()->clear();
    }

    // Files dropped on the timeline's tracks: the picture itself, or a project naming it.
    void fileDroppedOnTheTimelineIsRefused_data()
    {
        QTest::addColumn<bool>("asProject");
        QTest::newRow("picture") << false;
        QTest::newRow("project naming it") << true;
    }

    void fileDroppedOnTheTimelineIsRefused()
    {
        QFETCH(bool, asProject);
        QString dropped = m_huge;
        QString message = "huge.png was not added: " + refusal() + '.';
        if (asProject) {
            const QString picture = smallPicture("dropped-in-project.png");
            dropped = makeProject("dropped.mlt", picture, false);
            // The project was saved with the small picture; only now does the file it names become
            // too large.
            grow(picture);
            QString why = projectRefusal(picture);
            why.chop(1);
            message = "dropped.mlt was not added: " + why + '.';
        }
        measureFromHere();
        const QString before = timelineXml();
        const int steps = window().undoStack()->count();
        QQuickWidget* view = window().timelineDock()->quickView();
        QVERIFY(view);
        // Three quarters across and half way down: (600, 200) in an 800 x 400 view. The result is
        // not checked, since the message and the unchanged timeline decide the test.
        dropFile(view, QPoint(view->width() * 3 / 4, view->height() / 2), dropped);
        QCOMPARE(statusMessage(), message);
        QCOMPARE(timelineXml(), before);
        QCOMPARE(window().undoStack()->count(), steps);
    }
};

// With the widgets module in use this creates a QApplication, which the window and its panels need
// before any of them is built.
QTEST_MAIN(TestPictureSizeLimit)
#include "tst_picturesizelimit.moc"
