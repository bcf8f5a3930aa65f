#include <QAction>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <framework/mlt.h>

#include <Mlt.h>

#include "enginelock.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "testsupport.h"

#include <memory>

// Files opened one after another through the window: each replaced clip gives
// back its producer and the decoder threads it started.
namespace {

int threadCount()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

void markGone(void* gone)
{
    ++*static_cast<int*>(gone);
}

// Marks the source of the clip's chain so that its release counts in gone.
void watchSource(Mlt::Producer& clip, int* gone, int* watched)
{
    Mlt::Producer& parent = clip.parent();
    if (parent.type() != mlt_service_chain_type)
        return;
    mlt_producer source = mlt_chain_get_source(reinterpret_cast<mlt_chain>(parent.get_producer()));
    if (!source)
        return;
    mlt_properties_set_data(MLT_PRODUCER_PROPERTIES(source), "_test:watched", gone, 0, markGone, nullptr);
    ++*watched;
}

// Watches the sources of every clip of the open media bin and timeline; returns how many.
int watchProjectSources(int* gone)
{
    int watched = 0;
    MainWindow& window = MainWindow::singleton();
    if (Mlt::Playlist* bin = window.playlistModel()->playlist()) {
        for (int i = 0; i < bin->count(); ++i) {
            std::unique_ptr<Mlt::Producer> clip(bin->get_clip(i));
            watchSource(*clip, gone, &watched);
        }
    }
    Mlt::Tractor* tractor = window.multitrackModel()->tractor();
    for (int t = 0; tractor && t < tractor->count(); ++t) {
        std::unique_ptr<Mlt::Producer> track(tractor->track(t));
        Mlt::Playlist playlist(*track);
        for (int i = 0; playlist.is_valid() && i < playlist.count(); ++i) {
            std::unique_ptr<Mlt::Producer> clip(playlist.get_clip(i));
            if (clip && !clip->is_blank())
                watchSource(*clip, gone, &watched);
        }
    }
    return watched;
}

// Counts the engine's services made while it listens and not yet closed, by
// kind: each one made through the engine's factory carries a mark that its close releases.
class ServiceCensus
{
public:
    // Never deleted: the marks of services still open at exit call on it.
    static ServiceCensus& instance()
    {
        static auto census = new ServiceCensus;
        return *census;
    }
    int living() const
    {
        QMutexLocker locker(&m_mutex);
        int total = 0;
        for (int count : m_living)
            total += count;
        return total;
    }
    // The kinds that grew since `before`, and by how many.
    QString growthSince(const QHash<QByteArray, int>& before) const
    {
        QMutexLocker locker(&m_mutex);
        QStringList grown;
        for (auto it = m_living.cbegin(); it != m_living.cend(); ++it) {
            if (it.value() > before.value(it.key()))
                grown << QString("%1 +%2").arg(QString::fromUtf8(it.key())).arg(it.value() - before.value(it.key()));
        }
        return grown.join(", ");
    }
    QHash<QByteArray, int> byKind() const
    {
        QMutexLocker locker(&m_mutex);
        return m_living;
    }

private:
    struct Mark {
        ServiceCensus* census;
        QByteArray kind;
    };

    mutable QMutex m_mutex;
    QHash<QByteArray, int> m_living;

    ServiceCensus()
    {
        for (const char* made : {"producer-create-done", "filter-create-done", "transition-create-done",
                                 "link-create-done"})
            mlt_events_listen(mlt_factory_event_object(), this, made, onMade);
    }

    static void gone(void* data)
    {
        std::unique_ptr<Mark> mark(static_cast<Mark*>(data));
        QMutexLocker locker(&mark->census->m_mutex);
        --mark->census->m_living[mark->kind];
    }
    static void onMade(mlt_properties, void* census, mlt_event_data data)
    {
        auto made = static_cast<mlt_factory_event_data*>(mlt_event_data_to_object(data));
        // The engine passes where it keeps the new service.
        auto slot = made ? static_cast<mlt_service*>(made->service) : nullptr;
        if (!slot || !*slot)
            return;
        auto mark = new Mark {static_cast<ServiceCensus*>(census), QByteArray(made->name)};
        {
            QMutexLocker locker(&mark->census->m_mutex);
            ++mark->census->m_living[mark->kind];
        }
        mlt_properties_set_data(MLT_SERVICE_PROPERTIES(*slot), "_test:census", mark, 0, gone, nullptr);
    }
};

} // namespace

class TestRepeatedOpen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Opens the clip and waits until the player has shown a frame of it, so
    // that its decoder has started.
    bool openAndShow(const QString& clip)
    {
        auto video = qobject_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget());
        if (!video)
            return false;
        QSignalSpy shown(video, &Mlt::GLWidget::frameDisplayed);
        MainWindow::singleton().open(clip);
        return shown.count() > 0 || shown.wait(30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase()
    {
        MainWindow::singleton().closeProducer();
        Mlt::Controller::singleton().stop();
    }

    // A project's clips were loaded as chains whose sources (decoders, threads,
    // files) outlived the close, one set more with every open.
    void closingAnOpenedProjectGivesBackTheSourcesOfItsClips()
    {
        QAction* close = MainWindow::singleton().findChild<QAction*>("actionClose");
        QVERIFY(close);
        const QString folder = m_dir.filePath("project");
        QVERIFY(QDir().mkpath(folder));
        const QString project = TestSupport::makeTimelineProject(folder);
        QVERIFY(!project.isEmpty());
        close->trigger();
        for (int cycle = 1; cycle <= 3; ++cycle) {
            MainWindow::singleton().open(project);
            QVERIFY(MainWindow::singleton().multitrackModel()->tractor());
            int gone = 0;
            const int watched = watchProjectSources(&gone);
            QVERIFY2(watched >= 4, qPrintable(QString("%1 clip sources found").arg(watched)));
            close->trigger();
            QTRY_VERIFY2_WITH_TIMEOUT(gone == watched,
                                      qPrintable(QString("cycle %1: %2 of %3 clip sources given back")
                                                     .arg(cycle).arg(gone).arg(watched)),
                                      60000);
        }
    }

    // The engine's resampler, attached to every clip the loader made, closed its own
    // data but not its service: every open of the project left a dozen behind.
    void projectOpenedAndClosedThirtyTimesKeepsTheServicesAndThreadsOfTheSecondTime()
    {
        MainWindow& window = MainWindow::singleton();
        QAction* close = window.findChild<QAction*>("actionClose");
        QVERIFY(close);
        const QString folder = m_dir.filePath("cycles");
        QVERIFY(QDir().mkpath(folder));
        const QString project = TestSupport::makeTimelineProject(folder);
        QVERIFY(!project.isEmpty());
        close->trigger();
        ServiceCensus& census = ServiceCensus::instance();
        int livingAfterSecond = 0;
        QHash<QByteArray, int> kindsAfterSecond;
        int threadsAfterSecond = 0;
        for (int cycle = 1; cycle <= 30; ++cycle) {
            window.open(project);
            QVERIFY2(window.multitrackModel()->tractor(), qPrintable(QString("cycle %1 opened nothing").arg(cycle)));
            close->trigger();
            QVERIFY(!window.multitrackModel()->tractor());
            if (cycle == 2) {
                // What the close lets go of goes once the player is past it.
                QTRY_VERIFY_WITH_TIMEOUT(EngineLock::retiredCount() == 0, 30000);
                livingAfterSecond = census.living();
                kindsAfterSecond = census.byKind();
                threadsAfterSecond = TestSupport::threadCount();
            }
        }
        QVERIFY(threadsAfterSecond > 0);
        // A few services more for work still under way; a leak is a dozen a cycle.
        QTRY_VERIFY2_WITH_TIMEOUT(census.living() <= livingAfterSecond + 10,
                                  qPrintable(QString("%1 services open after the second cycle, %2 after thirty: %3")
                                                 .arg(livingAfterSecond).arg(census.living())
                                                 .arg(census.growthSince(kindsAfterSecond))),
                                  60000);
        QTRY_VERIFY2_WITH_TIMEOUT(TestSupport::threadCount() <= threadsAfterSecond + 8,
                                  qPrintable(QString("threads %1 after the second cycle, %2 after thirty")
                                                 .arg(threadsAfterSecond).arg(TestSupport::threadCount())),
                                  60000);
    }

    void fiftyOpensKeepTheThreadsOfTheSecond()
    {
        const QString clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0);
        QVERIFY(QFileInfo::exists(clip));
        QVERIFY(openAndShow(clip));
        QVERIFY(openAndShow(clip));
        const int afterSecond = threadCount();
        QVERIFY(afterSecond > 0);
        for (int i = 3; i <= 50; ++i)
            QVERIFY2(openAndShow(clip), qPrintable(QString("open %1 showed no frame").arg(i)));
        // Pool threads of work still under way end when idle; leaked decoder threads never do.
        QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= afterSecond + 8,
                                  qPrintable(QString("threads %1 after the second open, %2 after fifty")
                                                 .arg(afterSecond).arg(threadCount())),
                                  60000);
    }
};

QTEST_MAIN(TestRepeatedOpen)
#include "tst_repeatedopen.moc"
