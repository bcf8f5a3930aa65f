/*
 * Runs AudioLevelsTask on small media made for the tests and checks the levels hung on a producer,
 * the picture stored for them and the rows told to a receiver. A typical test opens a producer,
 * hands it to start() with a LevelsReceiver and an index of m_rows, then calls finish() so that
 * pool work and queued calls are over before it compares. The picture folder, thread pool, profile
 * and settings are shared, so init() empties the folder and cleanup() drains the pool before it
 * restores profile and waveform setting. Log messages tell a fresh read from a cached one. The
 * last test reaches the same levels through MultitrackModel.
 */
#include <QtTest>
#include <QCryptographicHash>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <Mlt.h>
#include <cmath>
#include <memory>

#include "database.h"
#include "mltcontroller.h"
#include "models/audiolevelstask.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

using Mlt::Controller;

// Told by the task, as the timeline model is.
class LevelsReceiver : public QObject
{
    Q_OBJECT
public:
    // Q_INVOKABLE makes the method callable by name through the meta-object, so a plain QObject
    // can take the model's place.
    Q_INVOKABLE void audioLevelsReady(const QModelIndex& index) { rows << index.row(); }
    // Rows in order of arrival; tests compare the whole list, so a missing, doubled or reordered
    // notice fails.
    QList<int> rows;
};

// Holds a pool thread until released, so tasks behind it wait in the queue.
class Blocker : public QRunnable
{
public:
    // The semaphore is held by reference and must outlive run(); the test drains the pool before
    // its gate leaves scope.
    explicit Blocker(QSemaphore& gate) : m_gate(gate) {}
    // Takes one permit, so a test must release as many permits as it started blockers.
    void run() override { m_gate.acquire(); }

private:
    QSemaphore& m_gate;
};

// Clip audio levels read on the pool, cached in the thumbnail store and hung on the clips.
class TestAudioLevels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_clip;  // 4 s testsrc with a sine
    QString m_steps; // stereo sine stepping down 6 dB a second, then a second of silence
    // Gives valid indexes for rows 0 to 3. Tests with more requests wrap with i % 4, because
    // index() outside the table returns an invalid index.
    QStandardItemModel m_rows {4, 1};

    static Controller& mlt() { return Controller::singleton(); }
    // Follows from the app data folder set in initTestCase(); the tests look here for the stored
    // pictures.
    QString folder() const { return m_dir.filePath("appdata/thumbnails"); }

    // Uses the profile current at the call, so setProfile() has to come first. The hash is
    // computed here because the picture's name starts with it.
    std::unique_ptr<Mlt::Producer> open(const QString& path)
    {
        auto producer = std::make_unique<Mlt::Producer>(mlt().profile(), path.toUtf8().constData());
        Util::getHash(*producer);
        return producer;
    }

    // The order matters: the pool must be idle before the events are processed, or a notice posted
    // by a task still running would be missed.
    static void finish()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // A producer without levels has no data under the key, and the null pointer becomes an empty
    // list.
    static QVariantList levelsOn(Mlt::Producer& producer)
    {
        auto levels = static_cast<QVariantList*>(producer.get_data(AudioLevelsTask::kProperty));
        return levels ? *levels : QVariantList();
    }

    // Counts the messages holding this text, so the recorder has to exist before the task is
    // started.
    static int passes(const TestSupport::LogRecorder& log)
    {
        return log.messages().filter("generating audio levels for").size();
    }

    // The level the engine's meter shows for a peak, on the IEC 60268-18 scale.
    static double iecScale(double db)
    {
        // Ordered from loud to quiet, as the first band whose floor is reached wins. The bands
        // meet at their edges: at -20 dB the second gives 0.3 + 10 * 0.02 = 0.5, the base of the
        // first.
        const struct { double floor, base, slope; } bands[] = {
            {-20, 0.5, 0.025}, {-30, 0.3, 0.02}, {-40, 0.15, 0.015},
            {-50, 0.075, 0.0075}, {-60, 0.025, 0.005}, {-70, 0.0, 0.0025}};
        for (const auto& band : bands) {
            // For -12.04 dB the first band applies: 0.5 + 7.96 * 0.025 = 0.699.
            if (db >= band.floor)
                return band.base + (db - band.floor) * band.slope;
        }
        // Reached below -70 dB and for minus infinity, which fails each comparison.
        return 0.0;
    }

    // ffmpeg's peak of each channel per 40 ms, in dB; silence is -inf.
    QList<QPair<double, double>> ffmpegPeaks(const QString& path)
    {
        const QString out = m_dir.filePath("peaks.txt");
        // 1920 samples at 48000 Hz are 40 ms. reset=1 restarts the statistics at each such block,
        // so a peak belongs to one block and not to the file so far.
        const auto result = TestSupport::run(
            "ffmpeg", {"-v", "error", "-i", path, "-af",
                       "asetnsamples=n=1920:p=0,astats=metadata=1:reset=1,ametadata=print:file=" + out, "-f",
                       "null", "-"});
        // QCOMPARE leaves with a bare return, which a function returning a list cannot have, so it
        // sits in a lambda called on the spot. A failure is recorded and the parsing goes on.
        [&] { QCOMPARE(result.exitCode, 0); }();
        QList<QPair<double, double>> peaks;
        for (const QString& line : QString::fromUtf8(TestSupport::readFile(out)).split('\n')) {
            // Text after the equals sign that is no number counts as silence.
            const auto value = [&line] {
                bool number = false;
                const double db = line.section('=', 1).toDouble(&number);
                return number ? db : -INFINITY;
            };
            // The first channel's line opens a pair and the second channel's line completes it; a
            // second channel with no pair before it is skipped.
            if (line.startsWith("lavfi.astats.1.Peak_level="))
                peaks.append({value(), 0});
            else if (line.startsWith("lavfi.astats.2.Peak_level=") && !peaks.isEmpty())
                peaks.last().second = value();
        }
        return peaks;
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        // Set before the database and the first task are made, so that pictures land where
        // folder() looks.
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        Database::singleton();
        m_clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 4);
        // The amplitude halves each second: 0.5, 0.25, 0.125, 0.0625, then lt() makes it zero from
        // second 4. The backslash keeps the filter parser from splitting the expression at its
        // commas.
        QString steps = "0.5*pow(0.5\\,floor(t))*lt(t\\,4)*sin(2*PI*500*t)";
        // arg() fills both places of %1, and the bar separates the channels, so the second channel
        // runs at half the first, about 6 dB lower.
        steps = QString("aevalsrc='%1|0.5*%1':s=48000:d=5").arg(steps);
        m_steps = TestSupport::makeMedia(m_dir.filePath("steps.wav"), {steps}, {"-c:a", "pcm_s16le"});
        QVERIFY(!m_clip.isEmpty() && !m_steps.isEmpty());
    }

    void init()
    {
        // Starts each test and data row without pictures; one left behind would spare the task its
        // pass and upset the pass counts.
        for (const QString& name : QDir(folder()).entryList(QDir::Files))
            QFile::remove(QDir(folder()).filePath(name));
    }

    void cleanup()
    {
        // Tasks must be over before the profile they may be reading with is changed.
        finish();
        mlt().setProfile("atsc_1080p_25");
        KadrionSettings::singleton().setTimelineShowWaveforms(true);
    }

    void levelsAreCachedAsAPictureAndReadBack()
    {
        TestSupport::LogRecorder log;
        LevelsReceiver receiver;
        auto clip = open(m_clip);
        const QString hash = QString::fromLatin1(clip->get("kadrion:hash"));
        AudioLevelsTask::start(*clip, &receiver, m_rows.index(2, 0));
        finish();
        QCOMPARE(receiver.rows, QList<int> {2});
        const QVariantList levels = levelsOn(*clip);
        // 4 seconds of 25 frames with two values each make 200.
        QCOMPARE(levels.size(), 4 * 25 * 2);
        // Index 20 is frame 10, first channel, well inside the sine.
        QVERIFY(levels.at(20).toDouble() > 100);

        const QImage cached(QDir(folder()).filePath(hash + " audiolevels.png"));
        // A pixel holds four levels and the picture has two rows: (200 + 3) / 4 = 50 pixels, so 25
        // by 2.
        QCOMPARE(cached.size(), QSize((levels.size() + 3) / 4 / 2, 2));
        QVariantList rounded;
        // The picture keeps one byte per level, so fractions are lost on the way through it.
        for (const QVariant& level : levels)
            rounded << (qRound(level.toDouble()) & 0xff);
        QCOMPARE(AudioLevelsTask::levelsOf(cached), rounded);

        // A second request reads the picture: no second pass, whole numbers this time.
        auto again = open(m_clip);
        AudioLevelsTask::start(*again, &receiver, m_rows.index(3, 0));
        finish();
        // The count covers both requests, so the second added none.
        QCOMPARE(passes(log), 1);
        // The outer parentheses keep the comma in the list from splitting the macro's arguments.
        QCOMPARE(receiver.rows, (QList<int> {2, 3}));
        QCOMPARE(levelsOn(*again), rounded);
    }

    void aTwoFrameSourceLeavesOnlyAMarker()
    {
        const QString blip = TestSupport::makeMedia(m_dir.filePath("blip.wav"),
                                                    {"sine=frequency=500:sample_rate=48000:duration=0.08"},
                                                    {"-ac", "2", "-c:a", "pcm_s16le"});
        LevelsReceiver receiver;
        auto first = open(blip);
        AudioLevelsTask::start(*first, &receiver, m_rows.index(0, 0));
        finish();
        // 0.08 s at 25 frames a second is two frames of two channels.
        QCOMPARE(levelsOn(*first).size(), 4);
        const QImage marker(QDir(folder()).filePath(QString(first->get("kadrion:hash")) + " audiolevels.png"));
        // Four levels would give (4 + 3) / 4 / 2 = 0 pixels of width, so a single pixel is stored
        // in place of a picture of levels.
        QCOMPARE(marker.size(), QSize(1, 1));

        // Read back, the marker holds no levels: nothing is published.
        auto again = open(blip);
        AudioLevelsTask::start(*again, &receiver, m_rows.index(1, 0));
        finish();
        QVERIFY(levelsOn(*again).isEmpty());
        QCOMPARE(receiver.rows, QList<int> {0});
    }

    void cutsOfOneSourceShareOnePass()
    {
        TestSupport::LogRecorder log;
        LevelsReceiver receiver;
        auto first = open(m_clip);
        // A second producer of the same file has the same hash, and so the same key.
        auto second = open(m_clip);
        AudioLevelsTask::start(*first, &receiver, m_rows.index(0, 0));
        AudioLevelsTask::start(*second, &receiver, m_rows.index(1, 0));
        finish();
        QCOMPARE(passes(log), 1);
        QCOMPARE(receiver.rows, (QList<int> {0, 1}));
        QCOMPARE(levelsOn(*first).size(), 200);
        // Equal fractions included: levels read back from the picture would be whole numbers.
        QCOMPARE(levelsOn(*second), levelsOn(*first));
    }

    void someClipsGetNoTask_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<bool>("waveforms");
        QTest::addColumn<int>("audioIndex");
        // The test writes only a negative audioIndex to the clip; 1 and 0 leave it as it was
        // opened.
        QTest::newRow("waveforms off") << "clip" << false << 1;
        QTest::newRow("colour") << "color:red" << true << 0;
        QTest::newRow("no audio stream chosen") << "clip" << true << -1;
    }

    void someClipsGetNoTask()
    {
        QFETCH(QString, resource);
        QFETCH(bool, waveforms);
        QFETCH(int, audioIndex);
        TestSupport::LogRecorder log;
        LevelsReceiver receiver;
        KadrionSettings::singleton().setTimelineShowWaveforms(waveforms);
        auto clip = open(resource == "clip" ? m_clip : resource);
        // Rules out a failed open as the reason why no task ran.
        QVERIFY(clip->is_valid());
        if (audioIndex < 0)
            clip->set("audio_index", audioIndex);
        AudioLevelsTask::start(*clip, &receiver, m_rows.index(0, 0));
        finish();
        // finish() has run, so the absence of a pass, a notice and levels is final and not just
        // early.
        QCOMPARE(passes(log), 0);
        QVERIFY(receiver.rows.isEmpty());
        QVERIFY(levelsOn(*clip).isEmpty());
    }

    void levelsFollowFfmpegPeaks_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("25 fps project") << "atsc_1080p_25";
        QTest::newRow("50 fps project") << "atsc_720p_50";
        QTest::newRow("29.97 fps project") << "atsc_1080p_2997";
    }

    void levelsFollowFfmpegPeaks()
    {
        QFETCH(QString, profile);
        // Must precede open(), which builds the producer on the current profile.
        mlt().setProfile(profile);
        LevelsReceiver receiver;
        auto steps = open(m_steps);
        steps->set("kadrion:hash", qPrintable(profile)); // a pass of its own for each rate
        AudioLevelsTask::start(*steps, &receiver, m_rows.index(0, 0));
        finish();
        const QVariantList levels = levelsOn(*steps);
        const auto peaks = ffmpegPeaks(m_steps);
        // 5 s in blocks of 40 ms.
        QCOMPARE(peaks.size(), 125);
        // 250 values in each profile, so levels come 25 to the second whatever the project's frame
        // rate is.
        QCOMPARE(levels.size(), 2 * peaks.size());
        // The engine's meter sits a little above the peak; its steps follow ffmpeg's
        // peaks on the meter's scale, from the first frame of each channel.
        const auto meter = [](double db) { return 256 * 0.9 * iecScale(db); };
        for (int f = 0; f < peaks.size(); ++f) {
            for (int c = 0; c < 2; ++c) {
                const double peak = c ? peaks.at(f).second : peaks.at(f).first;
                const double first = c ? peaks.first().second : peaks.first().first;
                const double level = levels.at(2 * f + c).toDouble();
                // Anchoring on the channel's first frame cancels the constant offset. For -12.04
                // dB after a first peak of -6.02 dB the level must be 6.02 * 0.025 * 230.4, about
                // 35, below the first.
                const double expected = std::isinf(peak) ? 0.0 : levels.at(c).toDouble() + meter(peak) - meter(first);
                const QString where = QString("frame %1 channel %2: %3 for %4 dB, expected %5")
                                          .arg(f).arg(c).arg(level).arg(peak).arg(expected);
                QVERIFY2(qAbs(level - expected) < 3, qPrintable(where));
            }
        }
        // Each second 6 dB quieter, then silence.
        QVERIFY(levels.at(2 * 10).toDouble() - levels.at(2 * 35).toDouble() > 30);
        // Frames 35 and 60 lie at 1.4 s and 2.4 s, one step apart, where about 35 is due; frame
        // 110, at 4.4 s, is in the silence.
        QVERIFY(levels.at(2 * 35).toDouble() - levels.at(2 * 60).toDouble() > 30);
        QVERIFY(levels.at(2 * 110).toDouble() < 1);
    }

    void forcedRequestKeysTheChosenStream()
    {
        auto clip = open(m_clip);
        clip->set("audio_index", 1);
        LevelsReceiver receiver;
        AudioLevelsTask::start(*clip, &receiver, m_rows.index(0, 0), true);
        finish();
        // The default reads -1 and the chosen stream is 1; as they differ, the picture's name
        // carries the stream number.
        QCOMPARE(clip->get_int("kadrion:defaultAudioIndex"), -1);
        QVERIFY(QFileInfo::exists(QDir(folder()).filePath(QString(clip->get("kadrion:hash")) + " audiolevels 1.png")));

        // Without a hash the key is the digest of the resource's key.
        auto bare = std::make_unique<Mlt::Producer>(mlt().profile(), m_steps.toUtf8().constData());
        AudioLevelsTask::start(*bare, &receiver, m_rows.index(1, 0));
        finish();
        // Here the key starts with the path, and its SHA-1 in hex becomes the file name.
        const QByteArray key = (m_steps + " audiolevels").toUtf8();
        const QString digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
        QVERIFY(QFileInfo::exists(QDir(folder()).filePath(digest + ".png")));
    }

    void tasksDroppedByThePoolAreForgotten()
    {
        QThreadPool& pool = *QThreadPool::globalInstance();
        QSemaphore gate;
        // One blocker for each pool thread leaves none free, so the task started next has to stay
        // in the queue.
        for (int i = 0; i < pool.maxThreadCount(); ++i)
            pool.start(new Blocker(gate));
        LevelsReceiver receiver;
        auto clip = open(m_clip);
        AudioLevelsTask::start(*clip, &receiver, m_rows.index(0, 0));
        // As the window does at exit: the queue goes, then the tasks are cancelled.
        pool.clear();
        AudioLevelsTask::closeAll();
        // Must come before finish(), or waitForDone() would wait for the blockers for ever.
        gate.release(pool.maxThreadCount());
        finish();
        QVERIFY(receiver.rows.isEmpty());

        // The dropped task takes no new requests.
        AudioLevelsTask::start(*clip, &receiver, m_rows.index(1, 0));
        finish();
        // Row 1 alone: had the dropped task still been known, this request could have joined it
        // and never been served.
        QCOMPARE(receiver.rows, QList<int> {1});
        QCOMPARE(levelsOn(*clip).size(), 200);
    }

    void cancelledTasksStoreAndPublishNothing()
    {
        LevelsReceiver receiver;
        auto clip = open(m_steps);
        AudioLevelsTask::start(*clip, &receiver, m_rows.index(0, 0));
        // The task may be queued or already reading here; the result must be the same for both.
        AudioLevelsTask::closeAll();
        finish();
        QVERIFY(receiver.rows.isEmpty());
        QVERIFY(levelsOn(*clip).isEmpty());
        QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    }

    // Many sources read at once on the pool while their clips go and new ones
    // of the same files open on this thread.
    void manySourcesReadAtOnceWhileTheirClipsAreReplaced()
    {
        // Four more sources than threads, so that some tasks wait while others read.
        const int count = QThreadPool::globalInstance()->maxThreadCount() + 4;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = m_dir.filePath(QString("copy%1.mp4").arg(i));
            QVERIFY(QFile::exists(path) || QFile::copy(m_clip, path));
            paths << path;
        }
        LevelsReceiver receiver;
        for (int round = 0; round < 3; ++round) {
            // Cancels what the round before left waiting or running on the same files.
            AudioLevelsTask::closeAll();
            for (int i = 0; i < count; ++i) {
                // The producer goes at the end of each turn, while its task may still be queued or
                // reading.
                auto clip = open(paths.at(i));
                AudioLevelsTask::start(*clip, &receiver, m_rows.index(i % 4, 0), true);
            }
        }
        // These clips live until the comparison, and each must get its levels although tasks for
        // dropped clips of the same files may still run.
        std::vector<std::unique_ptr<Mlt::Producer>> clips;
        for (int i = 0; i < count; ++i) {
            clips.push_back(open(paths.at(i)));
            AudioLevelsTask::start(*clips.back(), &receiver, m_rows.index(i % 4, 0), true);
        }
        finish();
        for (const auto& clip : clips)
            QCOMPARE(levelsOn(*clip).size(), 200);
    }

    void timelineClipsGetTheirWaveforms()
    {
        MultitrackModel model;
        auto clip = open(m_clip);
        clip->set_in_and_out(25, 74);
        QCOMPARE(model.appendClip(0, *clip), 0);
        const QModelIndex index = model.index(0, 0, model.index(0));
        QSignalSpy changed(&model, &MultitrackModel::dataChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!model.data(index, MultitrackModel::AudioLevelsRole).toList().isEmpty(), 20000);
        // The cut has 50 frames, which would be 100 values; 200 shows that the levels cover the
        // whole source.
        QCOMPARE(model.data(index, MultitrackModel::AudioLevelsRole).toList().size(), 200);
        // The third argument of dataChanged is the list of changed roles, by which a view knows to
        // redraw the waveform.
        QTRY_VERIFY(std::any_of(changed.cbegin(), changed.cend(), [](const QList<QVariant>& args) {
            return args.at(2).value<QVector<int>>().contains(MultitrackModel::AudioLevelsRole);
        }));
    }
};

// The .moc include below is needed because the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TestAudioLevels)
#include "tst_audiolevels.moc"
