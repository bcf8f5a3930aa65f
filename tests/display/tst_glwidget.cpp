/*
 * Checks the video widget from engine settings down to drawn pixels, using one widget that
 * initTestCase takes from the controller singleton and the later tests share. Picture tests mostly
 * open a generated clip, seek or play, wait for the frame to be announced, then read the engine's
 * image or grab what was drawn. Frames pass through a renderer guarded by a semaphore of three
 * slots, and several tests take all three being free as the sign that nothing is under way.
 * Profile, consumer and settings carry over from one test to the next, so order matters wherever a
 * test does not set its own. GPU mode is covered by starting this same binary again as a child
 * process.
 */
#include <QtTest>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QPointer>

#include <memory>
#include <thread>

#include "framerenderer.h"
#include "glwidget.h"
#include "qmltypes/qmlutilities.h"
#include "settings.h"
#include "testsupport.h"

// The video widget under a real X server with Mesa: clips made by ffmpeg play through
// the engine's SDL2 audio consumer, frames travel through the renderer thread and are
// drawn with OpenGL.
class TestGLWidget : public QObject
{
    Q_OBJECT

private:
    // Holds the generated clips and the overlay QML; the directory is removed together with the
    // test object.
    QTemporaryDir m_dir;
    // Borrowed from the controller singleton in initTestCase and not deleted through this pointer.
    // It must not be used once cleanupTestCase has destroyed the controller.
    Mlt::GLWidget* m_widget = nullptr;

    // Dereferences without a check. That holds because initTestCase verifies the pointer, and Qt
    // Test runs no test function after initTestCase has failed.
    Mlt::GLWidget& widget() { return *m_widget; }

    // Opens a clip on a fresh consumer, once every frame of the previous one is gone.
    bool openClip(const QString& path)
    {
        // The widget is itself a controller, so opening and closing go through the base class
        // interface.
        Mlt::Controller& mlt = widget();
        mlt.closeConsumer();
        QElapsedTimer timer;
        timer.start();
        // Three is the full number of hand-off slots, so fewer free ones mean the renderer still
        // holds frames. A leftover frame with a high position would satisfy waitForFrameAt for the
        // new clip. After 5 s the method goes on regardless.
        while (widget().frameRenderer()->semaphore()->available() < 3 && timer.elapsed() < 5000)
            QTest::qWait(10);
        // Runs the event loop a little longer, so that signals already queued for this thread are
        // delivered before the new clip is opened.
        QTest::qWait(20);
        mlt.setProfile(QString());
        // open() reports success as 0, as setProducer() does below; this method turns both into
        // true.
        if (mlt.open(path, path) != 0)
            return false;
        return widget().setProducer(mlt.producer()) == 0;
    }

    // Waits until the widget has shown a frame at or after the position.
    bool waitForFrameAt(int position, int timeoutMs = 10000)
    {
        // Only frames announced after this point count, so call this directly after the seek or
        // play, before anything else runs the event loop.
        QSignalSpy spy(m_widget, &Mlt::GLWidget::frameDisplayed);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // Waiting in slices of 200 ms lets the loop check the overall limit even when no frame
            // arrives. The limit can therefore be overrun by up to one slice.
            if (!spy.wait(200))
                continue;
            // Several frames may have gathered during one wait, so all of them are looked at. The
            // comparison accepts later positions too, since playback may drop the exact frame
            // asked for.
            for (const auto& args : spy) {
                if (args.at(0).value<SharedFrame>().get_position() >= position)
                    return true;
            }
            spy.clear();
        }
        return false;
    }

    // What the widget draws once it has rendered the frames it was given.
    QImage grabDrawn()
    {
        // The spy is created before the update is requested, so the render it triggers cannot be
        // missed. The result of the wait is not checked: after 2 s without a render the grab is
        // taken anyway.
        QSignalSpy rendered(m_widget->quickWindow(), &QQuickWindow::afterRendering);
        widget().quickWindow()->update();
        rendered.wait(2000);
        return widget().grabFramebuffer();
    }

    // Samples one pixel, for example (320, 180) of a 640x360 grab. This is enough for clips of a
    // single colour and avoids the borders around the picture.
    static QColor centre(const QImage& image)
    {
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Compares channel by channel and ignores alpha. Clips go through lossy coding and a Y'CbCr
    // conversion, so exact equality cannot be expected: with a tolerance of 10, a red of 238
    // accepts 228 to 248.
    static bool near(const QColor& a, const QColor& b, int tolerance)
    {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
               && qAbs(a.blue() - b.blue()) <= tolerance;
    }

    // Marks an engine frame and blacks out its picture (Y'CbCr 4:2:2, 16 and 128).
    static void scribbleOnShownFrame(mlt_properties, void*, mlt_event_data data)
    {
        // Runs on whichever thread fires the event. The wrapper refers to the engine's own frame
        // and not to a copy of its picture, so the writes below change what the engine holds.
        Mlt::Frame frame = Mlt::EventData(data).to_frame();
        int size = 0;
        auto image = static_cast<uint8_t*>(frame.get_data("image", size));
        const int bytes = frame.get_int("width") * frame.get_int("height") * 2;
        // Packed 4:2:2 takes two bytes per pixel, luma first and then chroma, so a 320x240 frame
        // has 153600 bytes. Any other format is left alone, because the 16 and 128 pattern would
        // not mean black there; the marker below is set either way.
        if (image && frame.get_int("format") == mlt_image_yuv422) {
            for (int i = 0; i + 1 < bytes; i += 2) {
                image[i] = 16;
                image[i + 1] = 128;
            }
        }
        frame.set("meta.test.scribbled", 1);
    }

private slots:
    // Qt Test runs only private slots that return void and take no arguments, so this one is not
    // picked up as a test despite standing among them.
    static bool isGpuChild() { return qEnvironmentVariableIsSet("QOVRA_GLWIDGET_GPU"); }

    // The order matters: the GPU setting and the QML directory have to be in place before the
    // controller singleton is first asked for its widget.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // GPU processing is chosen once per process: a child run of this test covers it.
        if (isGpuChild())
            KadrionSettings::singleton().setPlayerGPU(true);
        // The test binary does not live beside the program: give it the program's QML.
        const QDir appDir(QCoreApplication::applicationDirPath());
        // The link is made only when no share entry exists, so a second run from the same build
        // directory keeps the first link. The check on the base URL below then shows whether the
        // QML can really be reached.
        const QString programShare = QFileInfo(TestSupport::programPath()).absolutePath() + "/share";
        if (!appDir.exists("share"))
            QFile::link(programShare, appDir.filePath("share"));
        QVERIFY(QFileInfo::exists(QmlUtilities::vuiBaseUrl().toLocalFile()));

        // The cast gives null if the controller's widget is of another type, which the next line
        // turns into a failed run instead of a crash later.
        m_widget = dynamic_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget());
        QVERIFY(m_widget);
        m_widget->resize(640, 360);
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget));
        // The renderer and the QML scene may be ready only some time after the window is exposed,
        // so both are polled. Other tests call frameRenderer() without a null check and rely on
        // this wait.
        QTRY_VERIFY(m_widget->frameRenderer() != nullptr);
        QTRY_COMPARE(m_widget->source(), QmlUtilities::vuiBaseUrl());
        QCOMPARE(m_widget->status(), QQuickWidget::Ready);
        QVERIFY(m_widget->maxTextureSize() > 0);
    }

    void cleanupTestCase()
    {
        Mlt::Controller::destroy();
    }

    // The expected numbers follow from the frame rate. The buffer is the rounded rate but at least
    // 25, so 23.976 gives 25. The drop limit is a quarter of the rate, rounded: 29.97 / 4 = 7.49
    // gives 7, while 30 / 4 = 7.5 gives 8. Prefill is 1 up to 30 fps and 2 in the rows from 50
    // fps.
    void consumerFollowsSettings_data()
    {
        QTest::addColumn<int>("fpsNum");
        QTest::addColumn<int>("fpsDen");
        QTest::addColumn<bool>("progressiveProfile");
        QTest::addColumn<int>("buffer");
        QTest::addColumn<int>("prefill");
        QTest::addColumn<int>("dropMax");
        QTest::newRow("23.976") << 24000 << 1001 << true << 25 << 1 << 6;
        QTest::newRow("25") << 25 << 1 << true << 25 << 1 << 6;
        QTest::newRow("29.97") << 30000 << 1001 << true << 30 << 1 << 7;
        QTest::newRow("30") << 30 << 1 << true << 30 << 1 << 8;
        QTest::newRow("50 interlaced") << 50 << 1 << false << 50 << 2 << 13;
        QTest::newRow("59.94") << 60000 << 1001 << true << 60 << 2 << 15;
        QTest::newRow("60") << 60 << 1 << true << 60 << 2 << 15;
    }

    // Sets the settings, the widget's dynamic properties and the profile first, then hands over a
    // producer and reads back what the consumer was given. The values must be in place before
    // setProducer(), which is where the consumer gets them.
    void consumerFollowsSettings()
    {
        QFETCH(int, fpsNum);
        QFETCH(int, fpsDen);
        QFETCH(bool, progressiveProfile);
        KadrionSettings& settings = KadrionSettings::singleton();
        settings.setPlayerGamma("iec61966_2_1");
        settings.setPlayerVideoDelayMs(40);
        widget().setProperty("audio_channels", 1);
        // Asked for a progressive profile: must not reach the consumer.
        widget().setProperty("progressive", progressiveProfile ? false : true);
        widget().setProperty("rescale", "bicubic");
        widget().setProperty("deinterlace_method", "yadif");
        // Setting an invalid QVariant removes a dynamic property. The consumer is expected to have
        // no keyer at all then, which differs from a keyer of 0, as realTimeFollowsSetting checks.
        widget().setProperty("keyer", QVariant());

        Mlt::Profile& profile = widget().profile();
        profile.set_frame_rate(fpsNum, fpsDen);
        profile.set_progressive(progressiveProfile);
        profile.set_explicit(1);
        // The producer is handed over with this call; the test does not delete it.
        QCOMPARE(widget().setProducer(new Mlt::Producer(profile, "color:blue")), 0);
        Mlt::FilteredConsumer* consumer = widget().consumer();
        QVERIFY(consumer && consumer->is_valid());

        QCOMPARE(QString(consumer->get("mlt_service")), QString("sdl2_audio"));
        // QTEST compares with the named column of the current data row, so the expected values
        // need no QFETCH.
        QTEST(consumer->get_int("buffer"), "buffer");
        QTEST(consumer->get_int("prefill"), "prefill");
        QTEST(consumer->get_int("drop_max"), "dropMax");
        QCOMPARE(consumer->get_int("real_time"), widget().realTime());
        QCOMPARE(consumer->get_int("channels"), 1);
        QCOMPARE(QString(consumer->get("color_trc")), QString("iec61966_2_1"));
        QCOMPARE(QString(consumer->get("mlt_image_format")), QString("yuv422"));
        QCOMPARE(QString(consumer->get("rescale")), QString("bicubic"));
        QCOMPARE(QString(consumer->get("deinterlace_method")), QString("yadif"));
        QCOMPARE(consumer->get_int("video_delay"), 40);
        QVERIFY(!consumer->property_exists("keyer"));
        // Progressive output is forced only where the project is interlaced.
        QCOMPARE(consumer->get_int("progressive"), 1);
    }

    void realTimeFollowsSetting_data()
    {
        QTest::addColumn<bool>("realtime");
        QTest::newRow("realtime") << true;
        QTest::newRow("no frame dropping") << false;
    }

    // The sign of real_time carries the choice: 1 lets the engine drop frames to keep time, while
    // a negative value makes it process every frame. Only the sign is checked for the second case.
    void realTimeFollowsSetting()
    {
        QFETCH(bool, realtime);
        KadrionSettings::singleton().setPlayerRealtime(realtime);
        widget().setProperty("keyer", 0);
        QCOMPARE(widget().setProducer(new Mlt::Producer(widget().profile(), "color:blue")), 0);
        Mlt::FilteredConsumer* consumer = widget().consumer();
        if (realtime)
            QCOMPARE(consumer->get_int("real_time"), 1);
        else
            QVERIFY(consumer->get_int("real_time") < 0);
        // A keyer of 0 has to arrive as a property that exists. get_int() also gives 0 for a
        // missing property, so the value alone would prove nothing.
        QVERIFY(consumer->property_exists("keyer"));
        QCOMPARE(consumer->get_int("keyer"), 0);
        // Both values are put back because later tests share the widget and the settings and
        // expect real-time playback without a keyer.
        KadrionSettings::singleton().setPlayerRealtime(true);
        widget().setProperty("keyer", QVariant());
    }

    // With true as second argument, setProducer() builds a consumer that wraps others, and the
    // keys of the first output carry the prefix "0.". At 25 fps the expected buffer of 25 and drop
    // limit of 6 match the plain consumer's table. The consumer is closed before and after, so
    // neither kind leaks into a neighbouring test.
    void multiConsumerPrefixesOutputKeys()
    {
        widget().closeConsumer();
        Mlt::Profile& profile = widget().profile();
        profile.set_frame_rate(25, 1);
        QCOMPARE(widget().setProducer(new Mlt::Producer(profile, "color:blue"), true), 0);
        Mlt::FilteredConsumer* consumer = widget().consumer();
        QCOMPARE(QString(consumer->get("mlt_service")), QString("multi"));
        QCOMPARE(consumer->get_int("terminate_on_pause"), 0);
        QCOMPARE(QString(consumer->get("0")), QString("sdl2_audio"));
        QCOMPARE(consumer->get_int("0.buffer"), 25);
        QCOMPARE(consumer->get_int("0.drop_max"), 6);
        widget().closeConsumer();
    }

    // The 16:9 picture is fitted and centred. In 1000x1000 its height is 1000 * 9 / 16 = 562.5,
    // leaving (1000 - 562.5) / 2 = 218.75 above it. In 1000x400 its width is 400 * 16 / 9 =
    // 711.11, leaving 144.44 on the left.
    void displayRectangle_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("same shape") << QSize(1920, 1080) << QRectF(0, 0, 1920, 1080);
        QTest::newRow("square") << QSize(1000, 1000) << QRectF(0, 218.75, 1000, 562.5);
        QTest::newRow("wide") << QSize(1000, 400) << QRectF(144.4444, 0, 711.1111, 400);
    }

    void displayRectangle()
    {
        QFETCH(QSize, size);
        QFETCH(QRectF, rect);
        Mlt::Profile& profile = widget().profile();
        profile.set_width(1920);
        profile.set_height(1080);
        profile.set_sample_aspect(1, 1);
        profile.set_display_aspect(16, 9);
        QSignalSpy zoomSpy(m_widget, &Mlt::GLWidget::zoomChanged);
        // resizeGL() is called directly, so the rectangle is computed for a size the widget does
        // not really have. The last line of the test calls it again with the real size, so that
        // later drawing is not left with the wrong rectangle.
        widget().resizeGL(size.width(), size.height());
        QCOMPARE(zoomSpy.count(), 1);
        // The tolerance is needed because the expected values of the wide row are thirds and
        // ninths cut to four decimals.
        QVERIFY(qAbs(widget().rect().x() - rect.x()) < 0.01);
        QVERIFY(qAbs(widget().rect().y() - rect.y()) < 0.01);
        QVERIFY(qAbs(widget().rect().width() - rect.width()) < 0.01);
        QVERIFY(qAbs(widget().rect().height() - rect.height()) < 0.01);
        QCOMPARE(widget().displayWidth(), int(rect.width()));
        widget().resizeGL(widget().width(), widget().height());
    }

    void refreshRequestsAreMerged()
    {
        QCOMPARE(widget().setProducer(new Mlt::Producer(widget().profile(), "color:blue")), 0);
        Mlt::FilteredConsumer* consumer = widget().consumer();
        // Cleared first, so that a 1 seen later can only come from the requests below.
        consumer->set("refresh", 0);
        widget().refreshConsumer(true);
        widget().refreshConsumer(true);
        widget().refreshConsumer(false);
        // Deferred: nothing reaches the engine before the timer fires.
        QCOMPARE(consumer->get_int("refresh"), 0);
        // QTRY runs the event loop, which lets the timer fire. Two requests asked for audio
        // scrubbing and the last one did not; the 0 expected below shows that the last request
        // decides.
        QTRY_COMPARE(consumer->get_int("refresh"), 1);
        QCOMPARE(consumer->get_int("scrub_audio"), 0);
    }

    void clipPlaysThroughRenderer()
    {
        const QString clip = TestSupport::makeVideo(m_dir.filePath("play.mp4"), 2.0, "320x240", "25");
        QVERIFY(!clip.isEmpty());
        QVERIFY(openClip(clip));
        const int length = widget().producer()->get_length();
        QCOMPARE(length, 50);

        QSet<QThread*> renderThreads;
        QMutex threadsMutex;
        // A direct connection runs the lambda on the thread that emits the signal, and that thread
        // is what is being recorded. A queued one would run it on the GUI thread and hide the
        // answer. The mutex guards the set, which belongs to this function.
        auto connection = connect(widget().frameRenderer(), &Mlt::FrameRenderer::frameDisplayed, this,
                                  [&](const SharedFrame&) {
                                      QMutexLocker locker(&threadsMutex);
                                      renderThreads.insert(QThread::currentThread());
                                  }, Qt::DirectConnection);
        QSignalSpy frames(m_widget, &Mlt::GLWidget::frameDisplayed);
        QSignalSpy playing(m_widget, &Mlt::GLWidget::playing);
        // The GUI thread keeps copying the renderer's frame while the renderer replaces it.
        int images = 0;
        QTimer copier;
        // Fires on the GUI thread every 5 ms during playback, so image() is called while frames
        // are being replaced. Null images are tolerated, as none may be there yet, but at least
        // one copy must succeed by the end.
        connect(&copier, &QTimer::timeout, this, [&] {
            if (!widget().image().isNull())
                ++images;
            QVERIFY(!widget().imageIsProxy());
        });
        copier.start(5);
        widget().play();
        QCOMPARE(playing.count(), 1);
        // Reaching the last frame, 49 of 50, is not required: a slow machine may pause earlier, as
        // long as something was shown.
        QVERIFY(waitForFrameAt(length - 1, 20000) || frames.count() > 0);
        widget().pause();
        copier.stop();
        // Disconnected before the set is read, since the checks below look at it without taking
        // the mutex.
        disconnect(connection);
        QVERIFY(images > 0);

        // Every frame went through the renderer's own thread, none through the GUI thread.
        QCOMPARE(renderThreads.size(), 1);
        QVERIFY(!renderThreads.contains(QThread::currentThread()));
        // The renderer derives from QThread, so its own address can be compared with the thread
        // the signal came from.
        QCOMPARE(*renderThreads.begin(), static_cast<QThread*>(widget().frameRenderer()));
        // Playing went on through the renderer, and no frame came twice as often; how
        // many were shown is left to the machine, as a loaded one drops frames to keep time.
        QVERIFY2(frames.count() >= 2, qPrintable(QString::number(frames.count())));
        QVERIFY2(frames.count() <= length * 2, qPrintable(QString::number(frames.count())));
        int previous = -1;
        int forward = 0;
        for (const auto& args : frames) {
            const int position = args.at(0).value<SharedFrame>().get_position();
            if (position > previous)
                ++forward;
            previous = position;
        }
        // Two frames may fail to move forward, for example one repeated around the pause.
        // Positions 0, 1, 2, 2, 3 give five frames and four steps forward, which passes. The first
        // frame counts as a step because previous starts at -1.
        QVERIFY(forward >= frames.count() - 2);
        // All hand-off slots are free again once the frames are shown.
        QTRY_COMPARE(widget().frameRenderer()->semaphore()->available(), 3);
    }

    // Playback frames that follow each other are announced at most one period apart
    // (less a twentieth); seeks and paused frames are announced at once.
    void followingFramesAreSpacedByTheirRate_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("spaced");
        QTest::newRow("playing") << 1.0 << 1 << true;
        QTest::newRow("paused") << 0.0 << 1 << false;
        QTest::newRow("seeking") << 1.0 << 10 << false;
    }

    // Bypasses the consumer and posts four frames straight to the renderer, recording on its
    // thread when each one is announced. Only the time between the first and the last is judged.
    void followingFramesAreSpacedByTheirRate()
    {
        QFETCH(double, speed);
        QFETCH(int, step);
        QFETCH(bool, spaced);
        Mlt::FrameRenderer* renderer = widget().frameRenderer();
        // A frame of the player's own consumer coming in between would break the run
        // of following frames.
        widget().stop();
        QTRY_COMPARE(renderer->semaphore()->available(), 3);
        Mlt::Producer colour(widget().profile(), "color:#336699");
        QVERIFY(colour.is_valid());
        QVector<qint64> times;
        QMutex timesMutex;
        QElapsedTimer clock;
        clock.start();
        auto connection = connect(renderer, &Mlt::FrameRenderer::frameDisplayed, this, [&](const SharedFrame& shown) {
            QMutexLocker locker(&timesMutex);
            // The consumer may still hand over a frame of the clip played before.
            if (shown.get_position() >= 1000)
                times.append(clock.elapsed());
        }, Qt::DirectConnection);
        // A slow rate leaves room for uploads on a loaded machine in the rows that are not held.
        const double fps = 2.0;
        const int count = 4;
        for (int i = 0; i < count; ++i) {
            colour.seek(1000 + i * step);
            // The speed is set before get_frame(), because the frame carries the producer's speed
            // along and the renderer has only the frame to tell playing from paused.
            colour.set_speed(speed);
            Mlt::Frame* frame = colour.get_frame();
            frame->set("rendered", 1);
            // showFrame() is called directly here, so the test takes the slot that the renderer
            // gives back later. With three slots, the fourth acquire blocks this thread until one
            // of the earlier frames is done.
            renderer->semaphore()->acquire();
            // A queued call on the renderer object runs in the renderer's thread, as for real
            // frames. The lambda's own Mlt::Frame holds a reference, so deleting the wrapper below
            // does not pull the frame away from it.
            QMetaObject::invokeMethod(renderer, [renderer, copy = Mlt::Frame(*frame), fps] { renderer->showFrame(copy, fps); },
                                      Qt::QueuedConnection);
            delete frame;
        }
        QTRY_COMPARE_WITH_TIMEOUT(renderer->semaphore()->available(), 3, 10000);
        disconnect(connection);
        QMutexLocker locker(&timesMutex);
        QCOMPARE(times.size(), count);
        const qint64 span = times.last() - times.first();
        // Four frames have three gaps, so at 2 fps this is 3 * 0.95 * 1000 / 2 = 1425 ms. The
        // playing row must take at least 1420 ms, with 5 ms allowed for timer rounding, and the
        // other rows must finish sooner than 1425 ms.
        const qint64 held = qint64((count - 1) * 0.95 * 1000 / fps);
        if (spaced)
            QVERIFY2(span >= held - 5, qPrintable(QString::number(span)));
        else
            QVERIFY2(span < held, qPrintable(QString::number(span)));
    }

    // Frames the consumer shows while the renderer holds playback's frames: a playing
    // frame is dropped in real time, a still frame waits for room and is shown.
    void stillFrameWaitsForTheBusyRenderer_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("playing") << 1.0 << false;
        QTest::newRow("still") << 0.0 << true;
    }

    void stillFrameWaitsForTheBusyRenderer()
    {
        QFETCH(double, speed);
        QFETCH(bool, shown);
        Mlt::FrameRenderer* renderer = widget().frameRenderer();
        // An earlier test may have closed the consumer, and the event fired further down needs one
        // to be sent through.
        if (!widget().consumer())
            QCOMPARE(widget().setProducer(new Mlt::Producer(widget().profile(), "color:blue")), 0);
        widget().stop();
        QTRY_COMPARE(renderer->semaphore()->available(), 3);
        Mlt::FilteredConsumer* consumer = widget().consumer();
        QVERIFY(consumer);
        // Dropping playing frames is the behaviour of real-time mode, so the test sets it here and
        // does not depend on what earlier tests left.
        consumer->set("real_time", 1);
        Mlt::Producer colour(widget().profile(), "color:#336699");
        QSignalSpy displayed(renderer, &Mlt::FrameRenderer::frameDisplayed);
        // Playing frames at one a second: once the first is shown, the next three fill
        // every slot, each held for a second.
        colour.set_speed(1.0);
        for (int i = 0; i < 4; ++i) {
            colour.seek(1000 + i);
            std::unique_ptr<Mlt::Frame> frame(colour.get_frame());
            frame->set("rendered", 1);
            renderer->semaphore()->acquire();
            QMetaObject::invokeMethod(renderer, [renderer, copy = Mlt::Frame(*frame)] { renderer->showFrame(copy, 1.0); },
                                      Qt::QueuedConnection);
        }
        // Position 2000 marks the one frame under test, so it can be told from the four that fill
        // the slots.
        colour.seek(2000);
        colour.set_speed(speed);
        std::unique_ptr<Mlt::Frame> last(colour.get_frame());
        last->set("rendered", 1);
        // As the consumer's thread does.
        std::thread show([&] {
            mlt_events_fire(consumer->get_properties(), "consumer-frame-show", mlt_event_data_from_frame(last->get_frame()));
        });
        QTRY_COMPARE_WITH_TIMEOUT(renderer->semaphore()->available(), 3, 20000);
        show.join();
        // Checked again after the join: the still frame may have taken its slot only after the
        // first check had already seen three free ones.
        QTRY_COMPARE_WITH_TIMEOUT(renderer->semaphore()->available(), 3, 20000);
        bool lastShown = false;
        for (const auto& args : displayed)
            lastShown = lastShown || args.at(0).value<SharedFrame>().get_position() == 2000;
        QCOMPARE(lastShown, shown);
    }

    // A frame made before the pause or the seek that comes in after the paused
    // position's own is not shown; the position's own frame still is.
    void lateFrameAfterThePausedFrameIsNotShown_data()
    {
        // The late column is an offset from the in point, like the seek to 12. With an in point of
        // 20, the paused frame is 32 and a late offset of 25 gives frame 45, which must not show.
        // An offset of 12 gives 32 again, which may.
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("late");
        QTest::addColumn<double>("lateSpeed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("playback frame") << 0 << 31 << 1.0 << false;
        QTest::newRow("frame of an earlier seek") << 0 << 40 << 0.0 << false;
        QTest::newRow("trimmed clip, earlier seek") << 20 << 25 << 0.0 << false;
        QTest::newRow("the paused frame again") << 0 << 12 << 0.0 << true;
        QTest::newRow("trimmed clip, the paused frame again") << 20 << 12 << 0.0 << true;
    }
    void lateFrameAfterThePausedFrameIsNotShown()
    {
        QFETCH(int, in);
        QFETCH(int, late);
        QFETCH(double, lateSpeed);
        QFETCH(bool, shown);
        const QString clip = TestSupport::makeVideo(m_dir.filePath("late.mp4"), 3.0, "320x240", "25");
        QVERIFY(openClip(clip));
        Mlt::Producer* producer = widget().producer();
        producer->set_in_and_out(in, producer->get_length() - 1);
        QSignalSpy frames(m_widget, &Mlt::GLWidget::frameDisplayed);
        widget().seek(12);
        // Gives -1 while nothing has been shown, so polling it never reads from an empty list.
        auto lastShown = [&] { return frames.isEmpty() ? -1 : frames.last().at(0).value<SharedFrame>().get_position(); };
        // The consumer's frames count from the clip's start, not from its in point.
        QTRY_COMPARE_WITH_TIMEOUT(lastShown(), in + 12, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(widget().frameRenderer()->semaphore()->available(), 3, 20000);
        // The list starts empty from here, so whatever appears in it afterwards was caused by the
        // late frame.
        frames.clear();

        // A separate, untrimmed producer of the same clip, so its positions count from the clip's
        // start and the in point has to be added by hand.
        Mlt::Producer source(widget().profile(), clip.toUtf8().constData());
        source.seek(in + late);
        source.set_speed(lateSpeed);
        std::unique_ptr<Mlt::Frame> frame(source.get_frame());
        QCOMPARE(frame->get_position(), in + late);
        frame->set("rendered", 1);
        // As the consumer's thread does.
        std::thread show([&] {
            mlt_events_fire(widget().consumer()->get_properties(), "consumer-frame-show",
                            mlt_event_data_from_frame(frame->get_frame()));
        });
        // Joining at once is fine here, unlike in stillFrameWaitsForTheBusyRenderer: all slots
        // were seen free before, so the handler has room and need not wait for this thread.
        show.join();
        if (shown)
            QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(widget().frameRenderer()->semaphore()->available(), 3, 20000);
        // Delivers announcements still queued for this thread. Without it, a frame wrongly let
        // through might not be in the list yet and the test would pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(frames.isEmpty(), !shown);
        // The producer's position counts from its in point, so it stays 12 where the frame shown
        // is in + 12.
        QCOMPARE(widget().producer()->position(), 12);
        if (shown)
            QCOMPARE(lastShown(), in + 12);
    }

    void colourIsDrawn_data()
    {
        QTest::addColumn<int>("colorspace");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("BT.601 orange") << 601 << QColor(0xee, 0x88, 0x22);
        QTest::newRow("BT.709 orange") << 709 << QColor(0xee, 0x88, 0x22);
        QTest::newRow("BT.601 purple") << 601 << QColor(0xc0, 0x20, 0xe0);
        QTest::newRow("BT.709 purple") << 709 << QColor(0xc0, 0x20, 0xe0);
    }

    void colourIsDrawn()
    {
        QFETCH(int, colorspace);
        QFETCH(QColor, colour);
        // The engine converts the clip's Y'CbCr to the project's colour space.
        const QString clip = TestSupport::makeColorVideo(m_dir.filePath(colour.name().mid(1) + ".mp4"),
                                                         colour.name().replace('#', "0x"));
        QVERIFY(!clip.isEmpty());
        QVERIFY(openClip(clip));
        // Set after openClip(), which sets the profile anew. updatePreviewProfile() then carries
        // the value over to the preview profile, and resizeGL() recomputes the drawing rectangle
        // for this clip's shape.
        widget().profile().set_colorspace(colorspace);
        widget().updatePreviewProfile();
        QCOMPARE(widget().previewProfile().colorspace(), colorspace);
        widget().resizeGL(widget().width(), widget().height());

        QSignalSpy imageReady(m_widget, &Mlt::GLWidget::imageReady);
        // Requested before the seek, so that the frame the seek brings is the one an image is made
        // from.
        widget().requestImage();
        widget().seek(10);
        QVERIFY(waitForFrameAt(10));
        // The signal may already have come while waiting for the frame, and wait() only notices
        // new ones, so the count is looked at first.
        QVERIFY(imageReady.count() > 0 || imageReady.wait(5000));

        // The engine's own picture of the frame...
        const QImage frameImage = widget().image();
        QVERIFY(!frameImage.isNull());
        QCOMPARE(frameImage.format(), QImage::Format_RGBA8888);
        QVERIFY2(near(centre(frameImage), colour, 10), qPrintable(centre(frameImage).name()));
        // ...and what the OpenGL pass draws in the widget.
        const QImage drawn = grabDrawn();
        QVERIFY(!drawn.isNull());
        const QColor shown = centre(drawn);
        QVERIFY2(near(shown, colour, 10), qPrintable(shown.name() + " expected " + colour.name()));
    }

    // The engine may go on with a frame once it has been shown: change its properties,
    // write into its picture or free it. The window reads a frame of its own, holding
    // what was shown, so none of that reaches what the player, the timeline or the
    // scopes read on their threads.
    void shownFrameIsTheWindowsOwn()
    {
        const QColor colour(0xee, 0x88, 0x22);
        const QString clip = TestSupport::makeColorVideo(m_dir.filePath("own.mp4"), "0xee8822");
        QVERIFY(!clip.isEmpty());
        QVERIFY(openClip(clip));
        // Listens after the widget, on the engine's thread: what a later engine step does.
        std::unique_ptr<Mlt::Event> after(widget().consumer()->listen(
            "consumer-frame-show", nullptr, mlt_listener(scribbleOnShownFrame)));
        QVERIFY(after && after->is_valid());
        QSignalSpy frames(m_widget, &Mlt::GLWidget::frameDisplayed);
        widget().seek(10);
        QVERIFY(waitForFrameAt(10));
        // Lets frames still on their way finish while the listener is active, so those are spoiled
        // as well before the checks.
        QTRY_COMPARE_WITH_TIMEOUT(widget().frameRenderer()->semaphore()->available(), 3, 20000);
        after.reset();
        QVERIFY(!frames.isEmpty());
        for (const auto& args : frames) {
            const SharedFrame frame = args.at(0).value<SharedFrame>();
            QCOMPARE(frame.get_int("meta.test.scribbled"), 0);
            // The bounds guard against stray frames: after a seek to 10, only the clip's opening
            // frames up to 10 may appear.
            QVERIFY(frame.get_position() >= 0 && frame.get_position() <= 10);
        }
        const QImage image = widget().image();
        QVERIFY(!image.isNull());
        QVERIFY2(near(centre(image), colour, 10), qPrintable(centre(image).name()));
        QVERIFY(!widget().imageIsProxy());
    }

    void letterboxShowsBackground()
    {
        const QString clip = TestSupport::makeColorVideo(m_dir.filePath("red.mp4"), "red");
        QVERIFY(openClip(clip));
        widget().resize(800, 300);
        // At 800x300 the height limits the picture. A 4:3 clip is then 400 wide and starts at x =
        // 200, so the pixel at x = 5 checked below lies well inside the left border.
        QTRY_COMPARE(widget().rect().height(), 300.0);
        widget().seek(5);
        QVERIFY(waitForFrameAt(5));
        const QImage drawn = grabDrawn();
        const QColor background = QPalette().color(QPalette::Window);
        QVERIFY(near(drawn.pixelColor(5, drawn.height() / 2), background, 3));
        QVERIFY(near(centre(drawn), QColor(Qt::red), 12));
        widget().resize(640, 360);
    }

    void zoomDrawsLarger()
    {
        const QString clip = TestSupport::makeColorVideo(m_dir.filePath("green.mp4"), "0x22aa44");
        QVERIFY(openClip(clip));
        widget().profile().set_colorspace(601);
        widget().updatePreviewProfile();
        widget().seek(3);
        QVERIFY(waitForFrameAt(3));
        // 320x240 in a 640x360 widget: 480x360 fitted; zoom 2.0 fills the width.
        QCOMPARE(widget().zoom(), 0.0f);
        QCOMPARE(widget().offset(), QPoint());
        widget().setZoom(2.0f);
        // zoom() reports the scale relative to the fitted size: 320 * 2.0 = 640 pixels against 480
        // fitted gives 1.333. While the picture is fitted it reports 0.
        QVERIFY(qAbs(widget().zoom() - 2.0f * 320 / 480) < 0.001f);
        const QImage zoomed = grabDrawn();
        // The fitted picture starts at x = (640 - 480) / 2 = 80, so the pixel at x = 10 has the
        // clip's colour only when zoomed. The same pixel is checked again after the zoom is reset.
        QVERIFY(near(zoomed.pixelColor(10, zoomed.height() / 2), QColor(0x22, 0xaa, 0x44), 12));
        widget().setZoom(0.0f);
        const QImage fitted = grabDrawn();
        QVERIFY(!near(fitted.pixelColor(10, fitted.height() / 2), QColor(0x22, 0xaa, 0x44), 12));
    }

    // The overlay is shown or put aside depending on a marker that arrives with each displayed
    // frame. Every step seeks to a higher position than the one before, so waitForFrameAt() cannot
    // be satisfied by a frame made before the change.
    void overlayFollowsFrameMarker()
    {
        const QString overlay = m_dir.filePath("overlay.qml");
        QFile file(overlay);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The scene reads a name called filter from its QML context, which the widget has to
        // provide when it loads the overlay.
        file.write("import QtQuick 2.12\nItem { property var shown: filter }\n");
        file.close();
        const QUrl overlayUrl = QUrl::fromLocalFile(overlay);
        const QUrl blank = QmlUtilities::vuiBaseUrl();
        auto producer = new Mlt::Producer(widget().profile(), "color:blue");
        producer->set("length", 100);
        producer->set("out", 99);
        QCOMPARE(widget().setProducer(producer), 0);
        Mlt::Filter filter(widget().profile(), "brightness");
        QVERIFY(filter.is_valid());
        // Attached after setProducer(), through the pointer the test still keeps. From here on the
        // frames pass the filter and pick up its marker.
        producer->attach(filter);

        widget().showFilterOverlay(filter, m_widget, overlayUrl);
        QCOMPARE(widget().source(), overlayUrl);
        QCOMPARE(filter.get_int("meta.kadrion.vui"), 1);
        widget().seek(2);
        QVERIFY(waitForFrameAt(2));
        QCOMPARE(widget().source(), overlayUrl);

        // Frames that do not pass the enabled filter put the overlay aside...
        filter.set("disable", 1);
        widget().seek(4);
        QVERIFY(waitForFrameAt(4));
        QCOMPARE(widget().source(), blank);
        // ...and frames that do bring it back.
        filter.set("disable", 0);
        widget().seek(6);
        QVERIFY(waitForFrameAt(6));
        QCOMPARE(widget().source(), overlayUrl);

        // A marker carried by the frames themselves counts as well.
        filter.set("disable", 1);
        producer->set("meta.kadrion.vui", 1);
        widget().seek(8);
        QVERIFY(waitForFrameAt(8));
        QCOMPARE(widget().source(), overlayUrl);
        producer->set("meta.kadrion.vui", 0);
        widget().seek(10);
        QVERIFY(waitForFrameAt(10));
        QCOMPARE(widget().source(), blank);

        // The blank scene forgets the overlay for good.
        widget().setBlankScene();
        producer->set("meta.kadrion.vui", 1);
        widget().seek(12);
        QVERIFY(waitForFrameAt(12));
        QCOMPARE(widget().source(), blank);
        // The filter is a local object, so it is taken off the producer, which the widget goes on
        // using after this test.
        producer->detach(filter);
    }

    // With a file that does not exist, the base scene stays and the filter gets no marker, so its
    // frames cannot call up an overlay later.
    void missingOverlayFileGivesBlankScene()
    {
        Mlt::Filter filter(widget().profile(), "brightness");
        widget().showFilterOverlay(filter, nullptr, QUrl::fromLocalFile(m_dir.filePath("none.qml")));
        QCOMPARE(widget().source(), QmlUtilities::vuiBaseUrl());
        QVERIFY(!filter.property_exists("meta.kadrion.vui"));
    }

    // Runs gpuModeDrawsFrames in a child process with GPU processing switched on.
    void gpuMode()
    {
        // Also keeps a child that is started without test names from starting a child of its own.
        if (isGpuChild())
            QSKIP("the child runs gpuModeDrawsFrames only");
        QTemporaryDir home;
        // Starts from the full environment, since the child needs the same display and library
        // paths. Home, config and data then point into a temporary directory, keeping the child's
        // settings apart from those of this run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QOVRA_GLWIDGET_GPU", "1");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the functions makes Qt Test run just these two, besides initTestCase and
        // cleanupTestCase.
        child.start(QCoreApplication::applicationFilePath(), {"gpuModeDrawsFrames", "pictureIsUpright"});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.right(3000).constData());
        // A skipped test also leaves exit code 0, so success alone would not show that the frames
        // were drawn. The PASS lines prove that both functions really ran.
        QVERIFY2(output.contains("PASS   : TestGLWidget::gpuModeDrawsFrames()"), output.right(3000).constData());
        QVERIFY2(output.contains("PASS   : TestGLWidget::pictureIsUpright()"), output.right(3000).constData());
    }

    void gpuModeDrawsFrames()
    {
        if (!isGpuChild())
            QSKIP("runs in the child process of gpuMode");
        // Asked both before and after playing, as the mode must still hold once the consumer has
        // started.
        QVERIFY(widget().isGpuMode());
        const QColor colour(0xee, 0x88, 0x22);
        const QString clip = TestSupport::makeColorVideo(m_dir.filePath("gpu.mp4"), "0xee8822");
        QVERIFY(openClip(clip));
        QSignalSpy started(m_widget, &Mlt::GLWidget::started);
        QSignalSpy imageReady(m_widget, &Mlt::GLWidget::imageReady);
        widget().requestImage();
        widget().play();
        QVERIFY(waitForFrameAt(10));
        widget().pause();
        QVERIFY(started.count() > 0 || started.wait(5000));
        QVERIFY(widget().isGpuMode());
        QVERIFY(imageReady.count() > 0 || imageReady.wait(5000));
        // The engine's texture read back...
        const QImage image = widget().image();
        QVERIFY(!image.isNull());
        QVERIFY2(near(centre(image), colour, 12), qPrintable(centre(image).name()));
        // ...and drawn by the widget.
        const QImage drawn = grabDrawn();
        QVERIFY2(near(centre(drawn), colour, 12), qPrintable(centre(drawn).name()));
        widget().stop();
    }

    // Red above blue: the first image row is drawn at the top (also run in GPU mode).
    void pictureIsUpright()
    {
        const QString path = m_dir.filePath("upright.mp4");
        // Two 320x120 halves are stacked into one 320x240 picture, so a flipped drawing would swap
        // the colours.
        auto made = TestSupport::run("ffmpeg", {"-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                                "color=c=red:s=320x120:d=1[a];color=c=blue:s=320x120:d=1[b];[a][b]vstack",
                                                "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", path});
        QCOMPARE(made.exitCode, 0);
        QVERIFY(openClip(path));
        widget().seek(5);
        QVERIFY(waitForFrameAt(5));
        const QImage drawn = grabDrawn();
        const QRect r = widget().rect().toRect();
        // Samples a quarter of the way in from the top and from the bottom of the picture. For a
        // rectangle 360 high that is row 90 in the red half and row 269 in the blue half, both far
        // from the blurred edge at 180.
        const QColor top = drawn.pixelColor(r.center().x(), r.top() + r.height() / 4);
        const QColor bottom = drawn.pixelColor(r.center().x(), r.bottom() - r.height() / 4);
        QVERIFY2(near(top, Qt::red, 16), qPrintable(top.name()));
        QVERIFY2(near(bottom, Qt::blue, 16), qPrintable(bottom.name()));
    }

    void shiftAltMoveSeeks()
    {
        const QString clip = TestSupport::makeVideo(m_dir.filePath("seek.mp4"), 2.0);
        QVERIFY(openClip(clip));
        QSignalSpy seekTo(m_widget, &Mlt::GLWidget::seekTo);
        QMouseEvent move(QEvent::MouseMove, QPointF(widget().width() / 4, 10), Qt::NoButton,
                         Qt::NoButton, Qt::ShiftModifier | Qt::AltModifier);
        QApplication::sendEvent(m_widget, &move);
        QCOMPARE(seekTo.count(), 1);
        // The pointer's share of the width maps to a frame of the 50-frame clip, in whole numbers:
        // at a width of 640, x is 160 and 50 * 160 / 640 gives 12.
        QCOMPARE(seekTo.at(0).at(0).toInt(), 50 * (widget().width() / 4) / widget().width());
        QMouseEvent moveCtrl(QEvent::MouseMove, QPointF(widget().width() / 4, 10), Qt::NoButton,
                             Qt::NoButton, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        QApplication::sendEvent(m_widget, &moveCtrl);
        // The count stays at 1: with Ctrl held as well, the same movement must not seek.
        QCOMPARE(seekTo.count(), 1);
    }
};

// The class is declared in a source file and not in a header, so the moc output has to be included
// below for its meta-object to be compiled.
QTEST_MAIN(TestGLWidget)
#include "tst_glwidget.moc"
