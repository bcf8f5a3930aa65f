/*
 * Steps a scope's background refresh along and checks how many computations ran, on which frames
 * and with which full flag, then checks the docks that host scopes. Semaphores in a test subclass
 * stop the worker at its start or end while the test thread adds requests, and settle() pumps
 * events until the completions have been handled. The worker fills plain lists, so the tests read
 * them when no computation is running. One headless MLT controller and one producer supply the
 * profile and the frames.
 */
#include <QtTest>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSemaphore>
#include <atomic>
#include <thread>

#include <Mlt.h>

#include "controllers/scopecontroller.h"
#include "docks/scopedock.h"
#include "mltcontroller.h"
#include "settings.h"
#include "widgets/scopes/scopewidget.h"

namespace {

// A scope whose computation can be held at its start or at its very end, so that the
// test decides when each step of a refresh happens.
class GatedScope : public ScopeWidget
{
public:
    GatedScope() : ScopeWidget(QStringLiteral("Gated")) {}
    // Waits here and not in the base class, because the worker uses this class's overrides,
    // semaphores and lists, which are gone by the time a base destructor runs.
    ~GatedScope() override { waitForRefresh(); }

    QString getTitle() override { return QStringLiteral("Gated"); }

    void refreshScope(const QSize&, bool full) override
    {
        // Reports on entered that the worker has arrived, then sleeps until start gets a permit.
        // While holdStart stays true, each later computation needs a permit of its own.
        if (holdStart) {
            entered.release();
            start.acquire();
        }
        fullFlags.append(full);
        while (m_queue.count() > 0)
            frames.append(m_queue.pop().get_position());
        // Stored after both lists, so a thread that sees the new count also finds the entries. It
        // equals the length of fullFlags and can serve as an index into it.
        finished = fullFlags.size();
        if (outside)
            ++*outside;
    }

    // The task's last step, after the completion call is queued.
    void refreshInThread() override
    {
        ScopeWidget::refreshInThread();
        if (holdEnd)
            end.acquire();
    }

    void onRefreshThreadComplete() override
    {
        // Frees the held task before the base class handles the completion, so the base may wait
        // for that task without a deadlock.
        if (holdEnd)
            end.release();
        ScopeWidget::onRefreshThreadComplete();
    }

    void setOrientation(Qt::Orientation o) override { orientations.append(o); }

    int queued() const { return m_queue.count(); }

    std::atomic<bool> holdStart {false};
    std::atomic<bool> holdEnd {false};
    QSemaphore entered;
    QSemaphore start;
    QSemaphore end;
    QList<bool> fullFlags;
    QList<int> frames;
    std::atomic<int> finished {0};
    std::atomic<int>* outside = nullptr;
    QList<Qt::Orientation> orientations;
};

}

// The refresh protocol that every scope shares, the dock that hosts a scope and the
// controller that builds the docks.
class TestScopeWidget : public QObject
{
    Q_OBJECT

    QScopedPointer<Mlt::Producer> m_producer;

    SharedFrame frameAt(int position)
    {
        m_producer->seek(position);
        QScopedPointer<Mlt::Frame> frame(m_producer->get_frame());
        return SharedFrame(*frame);
    }

    // Runs events until the scope has been idle for a while; the number of
    // computations it finished by then.
    static int settle(GatedScope& scope)
    {
        QElapsedTimer timer;
        timer.start();
        int quiet = 0;
        while (timer.elapsed() < 10000 && quiet < 5) {
            // Completion calls arrive through this thread's event loop, so waiting without pumping
            // would never see the scope go idle. Five idle polls in a row are required, about 25
            // ms; after 10 s the loop gives up and returns the count so far.
            QCoreApplication::processEvents();
            quiet = scope.isRefreshing() ? 0 : quiet + 1;
            QThread::msleep(5);
        }
        return scope.finished;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Mlt::Factory::init());
        Mlt::Controller::useHeadless();
        m_producer.reset(new Mlt::Producer(Mlt::Controller::singleton().profile(), "color:blue"));
        QVERIFY(m_producer->is_valid());
    }

    void cleanupTestCase()
    {
        // The producer was built on the controller's profile, so it goes first.
        m_producer.reset();
        Mlt::Controller::destroy();
    }

    void framesBeforeTheFirstResizeAreKeptButNotComputed()
    {
        GatedScope scope;
        // Four frames go in and the queue keeps three, so frame 1, the oldest, is dropped.
        for (int i = 1; i <= 4; ++i)
            scope.onNewFrame(frameAt(i));
        QTRY_VERIFY(!scope.isRefreshing());
        QCOMPARE(scope.finished.load(), 0);
        QCOMPARE(scope.queued(), 3);
        scope.resize(100, 80);
        scope.show();
        QVERIFY(settle(scope) > 0);
        QCOMPARE(scope.frames, QList<int>({2, 3, 4}));
    }

    void manyRequestsDuringOneComputationGiveOneFollowUp()
    {
        GatedScope scope;
        scope.resize(100, 80);
        scope.show();
        const int before = settle(scope);
        scope.holdStart = true;
        scope.requestRefresh();
        // Returns once the worker is inside refreshScope(), so the ten requests below certainly
        // meet a running computation.
        scope.entered.acquire();
        for (int i = 0; i < 10; ++i)
            scope.requestRefresh();
        // holdStart is still set, so the follow-up needs a permit too. Ten are given for the two
        // expected, so that surplus computations would raise the count instead of hanging the
        // test.
        scope.start.release(10);
        QCOMPARE(settle(scope), before + 2);
    }

    void requestWhileTheComputationEndsIsServed()
    {
        GatedScope scope;
        scope.resize(100, 80);
        scope.show();
        const int before = settle(scope);
        scope.holdEnd = true;
        scope.requestRefresh();
        // The computation is done and its completion queued, but the task has not returned.
        while (scope.finished < before + 1)
            QThread::msleep(1);
        // No events have been processed since the request, so the first completion is still
        // unhandled when frame 7 arrives. settle() delivers it, and a second computation must then
        // pick up the frame.
        scope.onNewFrame(frameAt(7));
        QCOMPARE(settle(scope), before + 2);
        QCOMPARE(scope.frames.last(), 7);
    }

    void changeEventsForceAFullComputation()
    {
        GatedScope scope;
        scope.resize(100, 80);
        scope.show();
        const int before = settle(scope);
        QEvent change(QEvent::PaletteChange);
        QCoreApplication::sendEvent(&scope, &change);
        settle(scope);
        scope.requestRefresh();
        QCOMPARE(settle(scope), before + 2);
        // mid(before) skips the computations caused by showing. The palette change asks for a full
        // one and the plain request after it gets false, so the flag lasts for one computation.
        QCOMPARE(scope.fullFlags.mid(before), QList<bool>({true, false}));

        scope.hide();
        settle(scope);
        const int hidden = scope.finished;
        QCoreApplication::sendEvent(&scope, &change);
        // While hidden, the change starts nothing but is remembered: the next frame is computed
        // with full set.
        QCOMPARE(settle(scope), hidden);
        scope.onNewFrame(frameAt(3));
        QCOMPARE(settle(scope), hidden + 1);
        QCOMPARE(scope.fullFlags.last(), true);
    }

    void destructionWaitsForTheRunningComputation()
    {
        auto scope = new GatedScope;
        scope->resize(100, 80);
        scope->show();
        settle(*scope);
        std::atomic<int> computed {0};
        scope->outside = &computed;
        scope->holdStart = true;
        scope->requestRefresh();
        QSemaphore* start = &scope->start;
        std::thread releaser([start] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            start->release();
        });
        delete scope;
        // Read before join(), so it is the count at the moment the destructor returned; without
        // the wait it could still be 0.
        const int afterDelete = computed;
        releaser.join();
        QCOMPARE(afterDelete, 1);
    }

    // The window drops the shared pool's queue when it closes; a scope made to
    // refresh just before is still deleted at the restart that follows.
    void destructionEndsAfterTheSharedQueueIsDropped()
    {
        auto scope = new GatedScope;
        scope->resize(100, 80);
        scope->show();
        settle(*scope);
        QThreadPool* shared = QThreadPool::globalInstance();
        QSemaphore busy;
        const int threads = shared->maxThreadCount();
        // Occupies the pool's threads, so a refresh handed to the shared pool could only sit in
        // its queue, where clear() then removes it.
        for (int i = 0; i < threads; ++i)
            shared->start([&busy] { busy.acquire(); });
        scope->requestRefresh();
        shared->clear();
        busy.release(threads);
        std::atomic<bool> deleted {false};
        // This thread can't report a destructor that never returns, so a second one aborts the
        // process after about 10 s, 200 waits of 50 ms.
        std::thread watchdog([&deleted] {
            for (int i = 0; i < 200 && !deleted; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!deleted)
                qFatal("the scope waits for a refresh that will never run");
        });
        delete scope;
        deleted = true;
        watchdog.join();
        // The blocking tasks hold busy by reference, so they must finish before it leaves scope.
        shared->waitForDone();
    }

    void dockOrientationFollowsItsShape_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        QTest::newRow("wide") << QSize(300, 200) << int(Qt::Horizontal);
        QTest::newRow("square") << QSize(200, 200) << int(Qt::Vertical);
        QTest::newRow("tall") << QSize(200, 300) << int(Qt::Vertical);
    }

    void dockOrientationFollowsItsShape()
    {
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        QMainWindow window;
        QMenu menu;
        ScopeController controller(&window, &menu);
        auto scope = new GatedScope;
        ScopeDock dock(&controller, scope);
        QCOMPARE(dock.objectName(), QStringLiteral("GatedDock"));
        QCOMPARE(dock.windowTitle(), QStringLiteral("Gated"));
        dock.resize(size);
        dock.show();
        QTRY_VERIFY(!scope->orientations.isEmpty());
        QCOMPARE(int(scope->orientations.last()), orientation);
    }

    void dockFeedsFramesOnlyWhileSwitchedOn()
    {
        QMainWindow window;
        QMenu menu;
        ScopeController controller(&window, &menu);
        auto scope = new GatedScope;
        ScopeDock dock(&controller, scope);
        dock.resize(200, 200);
        emit controller.newFrame(frameAt(1));
        // A dock not yet shown drops the frame instead of saving it for later: once shown, the
        // list holds frame 2 alone.
        QCOMPARE(scope->queued(), 0);
        dock.show();
        settle(*scope);
        emit controller.newFrame(frameAt(2));
        settle(*scope);
        QCOMPARE(scope->frames, QList<int>({2}));
        dock.hide();
        emit controller.newFrame(frameAt(3));
        QCOMPARE(scope->queued(), 0);
    }

    void controllerBuildsTheScopeDocks_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<QStringList>("docks");
        const QStringList audio {"AudioLoudnessMeterDock", "AudioPeakMeterDock", "AudioSpectrumDock",
                                 "AudioWaveformDock"};
        const QStringList video {"VideoHistogramDock", "RgbParadeDock", "RgbWaveformDock",
                                 "VideoVectorDock",    "VideoWaveformDock", "VideoZoomDock"};
        QTest::newRow("gpu off") << false << audio + video;
        QTest::newRow("gpu on") << true << audio;
    }

    void controllerBuildsTheScopeDocks()
    {
        QFETCH(bool, gpu);
        QFETCH(QStringList, docks);
        KadrionSettings::singleton().setPlayerGPU(gpu);
        QMainWindow window;
        QMenu view;
        new ScopeController(&window, &view);
        // The docks are chosen during construction, so the setting goes back at once, before a
        // failing check can return early and leave it on for later tests.
        KadrionSettings::singleton().setPlayerGPU(false);
        QStringList names;
        for (ScopeDock* dock : window.findChildren<ScopeDock*>()) {
            names << dock->objectName();
            QVERIFY(dock->isHidden());
            QCOMPARE(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
            QVERIFY(!dock->toggleViewAction()->isVisible());
            QVERIFY(!dock->toggleViewAction()->isChecked());
        }
        QCOMPARE(names, docks);
        QCOMPARE(view.actions().size(), 1);
        QAction* scopes = view.actions().first();
        QCOMPARE(scopes->text(), QStringLiteral("Scopes"));
        QVERIFY(!scopes->isVisible());
        // The submenu holds one action per dock: 10 with the GPU player off, 4 with it on, when
        // the six video scopes are left out.
        QCOMPARE(scopes->menu()->actions().size(), docks.size());
    }
};

QTEST_MAIN(TestScopeWidget)
#include "tst_scopewidget.moc"
