/*
 * Feeds real and made-up producers to a small looping preview and judges it by what its child
 * widgets hold: the picture label, the position text and the scrub bar. Profile and clip are made
 * once in initTestCase and shared by the cases that call video(). Pictures reach the label while
 * events run, so the cases wait with the event loop turning, and one blocks it on purpose to fill
 * the worker's queue. Playback order is read from the scrub bar's cursor. The slideshow case
 * reaches the same widget through the dialog that owns it.
 */
#include <QtTest>
#include <QLabel>
#include <QTemporaryDir>

#include <Mlt.h>

#include <memory>

#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "dialogs/slideshowgeneratordialog.h"
#include "widgets/producerpreviewwidget.h"
#include "widgets/scrubbar.h"

using TestSupport::mlt;

namespace {

// Matches both class and object name. A renamed or retyped child ends the whole test program, so
// callers can use the result without a null check.
template <class T> T* part(QWidget& widget, const char* name)
{
    auto* child = widget.findChild<T*>(name);
    if (!child)
        qFatal("no %s", name);
    return child;
}

// A label that holds text or nothing gives a null pixmap, so this stays false until the first
// frame arrives.
bool showsPicture(QWidget& preview)
{
    return !part<QLabel>(preview, "imageLabel")->pixmap(Qt::ReturnByValue).isNull();
}

// The positions of the next pictures shown, as the scrub bar follows them.
QList<int> shownPositions(QWidget& preview, int count)
{
    auto* scrubber = part<ScrubBar>(preview, "scrubber");
    QList<int> positions;
    // Starting from the current cursor leaves out the position already shown; what is recorded is
    // changes.
    int last = scrubber->cursorPosition();
    QElapsedTimer clock;
    clock.start();
    // On a timeout the list comes back shorter than asked, so callers compare its size before they
    // use its entries.
    while (positions.size() < count && clock.elapsed() < 20000) {
        // The wait runs the events that move the cursor. It is short because a position that came
        // and went between two polls would be missed.
        QTest::qWait(5);
        if (scrubber->cursorPosition() != last) {
            last = scrubber->cursorPosition();
            positions << last;
        }
    }
    return positions;
}

} // namespace

// The small looping preview under a real X server, on real frames from ffmpeg media.
class TestProducerPreviewWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_video;

    // Gives a new producer on each call. Callers hand it on with release(), after which the test
    // no longer deletes it.
    std::unique_ptr<Mlt::Producer> video()
    {
        return std::make_unique<Mlt::Producer>(mlt().profile(), m_video.toUtf8().constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The session's data folder is set before the controller is first used, so the run keeps
        // its files in the temporary folder.
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        Mlt::Controller::useHeadless();
        mlt().setProfile("quarter_pal_wide");
        // Ten seconds at 25 frames a second make 250 frames, the count that the duration text and
        // the scrub bar are checked against.
        m_video = TestSupport::makeVideo(m_root.filePath("clip.mp4"), 10.0, "320x180", "25", false);
        QVERIFY(QFileInfo::exists(m_video));
    }

    void pictureSizeFollowsTheRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("size");
        QTest::newRow("16:9") << 16.0 / 9.0 << QSize(320, 180);
        QTest::newRow("4:3") << 4.0 / 3.0 << QSize(320, 240);
        // The width stays 320 and the height follows: 320 / 2.35 is 136.17, which becomes 136.
        QTest::newRow("2.35") << 2.35 << QSize(320, 136);
    }
    void pictureSizeFollowsTheRatio()
    {
        QFETCH(double, ratio);
        QFETCH(QSize, size);
        ProducerPreviewWidget preview(ratio);
        QCOMPARE(preview.previewSize(), size);
        QCOMPARE(part<QLabel>(preview, "imageLabel")->size(), size);
        QVERIFY(!preview.parent());
    }

    void showsRealFramesWithTheirPosition()
    {
        ProducerPreviewWidget preview(16.0 / 9.0);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // Set before start(), because the first picture takes over the label and the text would be
        // gone.
        preview.showText("Generating Preview...");
        QCOMPARE(part<QLabel>(preview, "imageLabel")->text(), QString("Generating Preview..."));
        preview.start(video().release());
        QVERIFY(QTest::qWaitFor([&] { return showsPicture(preview); }, 20000));
        const QImage picture = part<QLabel>(preview, "imageLabel")->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(picture.size(), QSize(320, 180));
        // A blank or one-colour picture has far fewer colours, so this tells a decoded frame from
        // an empty one.
        QVERIFY(TestSupport::colourCount(picture) > 50);
        QVERIFY(part<QLabel>(preview, "positionLabel")->text().endsWith(" / 00:00:10:00"));
        // The maximum is the number of frames, 250, not the last position, 249.
        QCOMPARE(part<ScrubBar>(preview, "scrubber")->maximum(), 250);
        QVERIFY(TestSupport::colourCount(TestSupport::screenshot(&preview, "producer-preview")) > 50);
        // Every second frame is shown.
        const QList<int> positions = shownPositions(preview, 4);
        QCOMPARE(positions.size(), 4);
        for (int i = 1; i < positions.size(); ++i)
            QCOMPARE(positions.at(i) - positions.at(i - 1), 2);
    }

    void scrubbingShowsFramesFromTheNewPosition()
    {
        ProducerPreviewWidget preview(16.0 / 9.0);
        preview.show();
        preview.start(video().release());
        QVERIFY(QTest::qWaitFor([&] { return showsPicture(preview); }, 20000));
        // Emitting the bar's own signal stands in for a user's drag, without depending on mouse
        // coordinates.
        emit part<ScrubBar>(preview, "scrubber")->seeked(100);
        QList<int> positions = shownPositions(preview, 5);
        QCOMPARE(positions.size(), 5);
        // A picture from before the seek may still come through: 8, 100, 102, 104, 106 loses its 8
        // and then counts up from 100. One such leftover is allowed, which is why five are asked
        // for.
        if (positions.first() < 100)
            positions.removeFirst();
        QCOMPARE(positions.first(), 100);
        for (int i = 1; i < positions.size(); ++i)
            QCOMPARE(positions.at(i), 100 + 2 * i);
    }

    void producerOfOneFrameShowsItAgainAndAgain()
    {
        ProducerPreviewWidget preview(16.0 / 9.0);
        preview.show();
        auto* one = new Mlt::Producer(mlt().profile(), "color:#ff336699");
        // Length and out point are both set, since a colour has no natural end. In and out are
        // inclusive, so 0 to 0 is one frame.
        one->set("length", 1);
        one->set_in_and_out(0, 0);
        preview.start(one);
        QVERIFY(QTest::qWaitFor([&] { return showsPicture(preview); }, 20000));
        auto* label = part<QLabel>(preview, "positionLabel");
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("00:00:00:00 / 00:00:00:01"), 20000);
        // Shown again and again, it never moves off its one frame.
        QTest::qWait(300);
        QCOMPARE(part<ScrubBar>(preview, "scrubber")->cursorPosition(), 0);
        QCOMPARE(label->text(), QString("00:00:00:00 / 00:00:00:01"));
    }

    void stopWhileTheQueueIsFullReturnsAndClears()
    {
        ProducerPreviewWidget preview(16.0 / 9.0);
        preview.show();
        preview.start(video().release());
        QVERIFY(QTest::qWaitFor([&] { return showsPicture(preview); }, 20000));
        // Without events the display takes nothing, so the worker fills the queue and waits.
        QThread::msleep(1500);
        // Must return although the worker is waiting for room in the queue and this thread takes
        // nothing from it.
        preview.stop();
        auto* scrubber = part<ScrubBar>(preview, "scrubber");
        QCOMPARE(scrubber->maximum(), 0);
        QVERIFY(part<QLabel>(preview, "positionLabel")->text().isEmpty());
        // The last picture stays until something replaces it; nothing new arrives.
        QVERIFY(showsPicture(preview));
        // A pixmap's cache key changes when its content is replaced, so an equal key later means
        // no new picture was set.
        const qint64 key = part<QLabel>(preview, "imageLabel")->pixmap(Qt::ReturnByValue).cacheKey();
        // A negative check: a stopped preview must not show a picture within this time.
        QTest::qWait(300);
        QCOMPARE(part<QLabel>(preview, "imageLabel")->pixmap(Qt::ReturnByValue).cacheKey(), key);
        // A second stop with nothing running must leave the same cleared state.
        preview.stop();
        QCOMPARE(scrubber->maximum(), 0);
    }

    void slideshowDialogPlaysItsPreview()
    {
        Mlt::Playlist clips(mlt().profile());
        for (const char* size : {"640x160", "480x480"}) {
            const QString path = TestSupport::makeImage(m_root.filePath(QString("still-%1.png").arg(size)), size);
            Mlt::Producer still(mlt().profile(), path.toUtf8().constData());
            // In and out are inclusive, so each still lasts 300 frames.
            clips.append(still, 0, 299);
        }
        SlideshowGeneratorDialog dialog(nullptr, clips);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The test never calls start() here: the dialog itself must have started its preview.
        auto* preview = dialog.findChild<ProducerPreviewWidget*>();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitFor([&] { return showsPicture(*preview); }, 20000));
        // The dialog paints the pictures as the preview shows them.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::colourCount(dialog.grab().toImage()) > 50, 20000);
        const QImage shot = TestSupport::screenshot(&dialog, "slideshow-dialog");
        QVERIFY(TestSupport::colourCount(shot) > 50);
    }

    // The null producer must leave both labels empty. Events run during the wait, so a worker
    // started by mistake would have time to deliver a picture.
    void nullProducerStartsNothing()
    {
        ProducerPreviewWidget preview(16.0 / 9.0);
        preview.start(nullptr);
        // A negative check: nothing may be shown within this time.
        QTest::qWait(200);
        QVERIFY(!showsPicture(preview));
        QVERIFY(part<QLabel>(preview, "positionLabel")->text().isEmpty());
    }
};

QTEST_MAIN(TestProducerPreviewWidget)
#include "tst_producerpreviewwidget.moc"
