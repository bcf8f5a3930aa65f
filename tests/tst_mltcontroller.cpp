/*
 * Drives the one Mlt::Controller of the process on the real engine, with clips generated by
 * ffmpeg. initTestCase() asks for the headless controller and makes a shared clip, init() puts the
 * controller back to a known state before each test and data row, and cleanupTestCase() destroys
 * it. Playback tests go through openPlaying(), which opens a clip and hands it on to a consumer;
 * other tests pass their own producers to setProducer() or call the utilities directly. State that
 * init() does not touch, such as the volume, carries over, so the order of the tests matters.
 */
#include <QDomDocument>
#include <QtTest>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "transportcontrol.h"

using Mlt::Controller;

// Opening media, profiles, state queries, clip utilities and the transport object,
// all on the real engine with a display-less controller.
class TestMltController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // That makes 50 frames, numbered 0 to 49. Seek targets and end positions in the tests below
    // rest on these numbers.
    QString m_video; // 2 s, 25 fps, 320x240

    Controller& mlt() { return Controller::singleton(); }

    // A lossless clip: odd sizes are fine, unlike for 4:2:0 H.264.
    QString makeOddVideo(const QString& name, const QString& size, const QString& rate)
    {
        // The option -y lets a later call overwrite the same name. A size such as "321x241" is
        // turned into "321:241" for the scale filter.
        const QString path = m_dir.filePath(name);
        // testsrc2 itself only makes even sizes; scale afterwards.
        auto r = TestSupport::run("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                             QString("testsrc2=size=320x240:rate=%1:duration=1").arg(rate),
                                             "-vf", QString("scale=%1").arg(QString(size).replace('x', ':')),
                                             "-c:v", "ffv1", "-pix_fmt", "yuv444p", path});
        // An empty path stands for a failed ffmpeg run, so callers check for it before they open
        // the clip.
        return r.exitCode == 0 ? path : QString();
    }

    // Opens a clip and gives it a running consumer, as the player does.
    void openPlaying(const QString& path)
    {
        // A failed check leaves this helper only. The calling test is marked as failed but carries
        // on with its next line.
        QCOMPARE(mlt().open(path, path), 0);
        // The player keeps positions absolute while it moves the in and out points.
        mlt().producer()->set("ignore_points", 1);
        // setProducer() takes over the object it is given, so it gets a new wrapper around the
        // same engine producer and not the pointer that the controller already holds.
        QCOMPARE(mlt().setProducer(new Mlt::Producer(*mlt().producer())), 0);
        QVERIFY(mlt().consumer());
        QVERIFY(mlt().consumer()->is_valid());
    }

private slots:
    void initTestCase()
    {
        // This has to come before the first use of singleton(), which happens in init(), so that
        // the controller is created without a display.
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"));
        QVERIFY(!m_video.isEmpty());
    }

    // Runs before each test and each data row. The clip is closed before the profile is reset,
    // because setProfile() with an empty name takes the video mode from the producer that is still
    // open. The 4 seconds are what the expected still image lengths are worked out from.
    void init()
    {
        mlt().close();
        mlt().closeConsumer();
        mlt().resetURL();
        mlt().setProfile(QString());
        KadrionSettings::singleton().setImageDuration(4.0);
    }

    void constructionSetsUpEngine()
    {
        QVERIFY(mlt().repository());
        // Numbers are read and written by locale, and C gives them a dot as decimal point;
        // decimalPointIsDot() checks the same from the controller's side.
        QCOMPARE(qgetenv("LC_ALL"), QByteArray("C"));
        QVERIFY(mlt().filtersClipboard()->is_valid());
        QCOMPARE(mlt().filtersClipboard()->get_int("kadrion:filtersClipboard"), 1);
        QCOMPARE(mlt().audioChannels(), 2);
        // This is the value of a new controller. volumeMutesWhilePaused() sets 0.8 and init() does
        // not call setVolume(), so this test has to run before that one.
        QCOMPARE(mlt().volume(), 1.0);
        QVERIFY(!mlt().videoWidget());
        QCOMPARE(&Controller::singleton(), &mlt());
    }

    void clipsDecodeWithAFewThreads()
    {
        if (!Controller::limitsDecoderThreads()) {
            // Few cores, or a count given from outside: the engine's own choice stands.
            QVERIFY(qEnvironmentVariableIsSet("MLT_AVFORMAT_THREADS")
                    || QThread::idealThreadCount() <= Controller::kDecoderThreads);
            QSKIP("decoder threads are not limited here");
        }
        QCOMPARE(qgetenv("MLT_AVFORMAT_THREADS"), QByteArray::number(Controller::kDecoderThreads));
        // Threads a clip adds while it is open, against one decoded by a single thread:
        // the engine's shared pools start with the first clip and stay.
        const auto added = [this](bool singleThread) {
            // The difference is taken while the clip is still alive and a frame has been fetched.
            // If no frame came, -1 is returned, so that a failure cannot pass for a clip that adds
            // no threads.
            const int before = TestSupport::threadCount();
            Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
            if (singleThread)
                clip.set("threads", 1);
            return TestSupport::shownFrame(clip).is_valid() ? TestSupport::threadCount() - before : -1;
        };
        // This first run only warms up the shared pools, whose threads would otherwise be counted
        // as the clip's own. The second run gives the baseline.
        QVERIFY(added(true) >= 0);
        const int single = added(true);
        const int decoding = added(false);
        QVERIFY(single >= 0);
        // Subtracting the baseline removes the threads that a clip needs besides decoding. With a
        // baseline of 2, a count of 2 + kDecoderThreads still passes.
        QVERIFY2(decoding - single <= Controller::kDecoderThreads, qPrintable(QString::number(decoding - single)));
    }

    void openVideo_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("fps");
        QTest::newRow("25 fps") << "320x240" << "25" << 320 << 240 << 25.0;
        // The clip's rate differs from the 25 fps that the profile starts with, so a producer
        // opened before the profile is settled has the wrong rate and must be opened again.
        QTest::newRow("29.97 fps reopens") << "320x240" << "30000/1001" << 320 << 240 << 30000.0 / 1001;
        // open() rounds both sides up to even numbers, 321 to 322 and 241 to 242. Setting an
        // automatic profile for a producer already in place behaves differently, see
        // automaticProfileRoundsOnlyWidth().
        QTest::newRow("odd size rounds up") << "321x241" << "25" << 322 << 242 << 25.0;
    }
    void openVideo()
    {
        QFETCH(QString, size);
        QFETCH(QString, rate);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, fps);
        // The slash in "30000/1001" would name a subdirectory, so the file name gets an
        // underscore. replace() changes the string in place, hence the copy: ffmpeg still needs
        // the rate with its slash.
        const QString path = makeOddVideo(QString("v-%1-%2.mkv").arg(size, QString(rate).replace('/', '_')),
                                          size, rate);
        QVERIFY(!path.isEmpty());

        QCOMPARE(mlt().open(path, path), 0);
        Mlt::Producer* p = mlt().producer();
        QVERIFY(p && p->is_valid());
        QCOMPARE(mlt().profile().width(), width);
        QCOMPARE(mlt().profile().height(), height);
        QVERIFY(qAbs(mlt().profile().fps() - fps) < 0.001);
        // Taking the mode from the clip must not turn the automatic profile into a chosen one, or
        // the next clip would be forced into this clip's mode.
        QVERIFY(!mlt().profile().is_explicit());
        // The producer lives in the settled profile, not the one it was first opened in.
        QVERIFY(qAbs(p->get_fps() - fps) < 0.001);
        QCOMPARE(mlt().previewProfile().width(), width);
        QCOMPARE(mlt().previewProfile().height(), height);
        QVERIFY(mlt().previewProfile().is_explicit());

        QCOMPARE(int(p->type()), int(mlt_service_chain_type));
        // The clip comes wrapped in a chain. The service name and the decoder's own properties
        // belong to the source inside it, so they are read from there.
        Mlt::Chain chain(*p);
        Mlt::Producer source = chain.get_source();
        QCOMPARE(QByteArray(source.get("mlt_service")), QByteArray("avformat-novalidate"));
        QCOMPARE(source.get_int("mute_on_pause"), 0);
        // A colon shows that the length is kept as time text and not as a bare frame count, whose
        // meaning would change with the frame rate.
        QVERIFY(QByteArray(p->get("length")).contains(':'));
        QCOMPARE(mlt().resource(), path);
        QVERIFY(mlt().isClip());
        QVERIFY(mlt().isSeekableClip());
        QVERIFY(mlt().URL().isEmpty()); // media files never become the project
    }

    void explicitProfileIsKept()
    {
        mlt().setProfile("atsc_720p_50");
        QVERIFY(mlt().profile().is_explicit());
        // The clip is 320x240 at 25 fps, so a profile taken over from it would show in each of the
        // values below. The producer reports 50 fps because it runs at the profile's rate, not at
        // the rate of the file.
        QCOMPARE(mlt().open(m_video, m_video), 0);
        QCOMPARE(mlt().profile().width(), 1280);
        QCOMPARE(mlt().profile().height(), 720);
        QCOMPARE(mlt().profile().fps(), 50.0);
        QCOMPARE(mlt().producer()->get_fps(), 50.0);
    }

    // Each open replaces the producer that a running consumer reads from.
    void reopenWhilePlaying_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("automatic") << QString();
        QTest::newRow("explicit") << QString("atsc_720p_25");
    }
    void reopenWhilePlaying()
    {
        QFETCH(QString, profile);
        mlt().setProfile(profile);
        const QString other = TestSupport::makeVideo(m_dir.filePath("other.mp4"), 1.0);
        // Even rounds open the 2 s clip and odd rounds the 1 s clip, so each round replaces the
        // producer with one of another length.
        for (int i = 0; i < 12; ++i) {
            const QString path = i % 2 ? other : m_video;
            QCOMPARE(mlt().open(path, path), 0);
            QCOMPARE(mlt().setProducer(new Mlt::Producer(*mlt().producer())), 0);
            mlt().play();
            // The waits give the consumer's thread time to fetch frames, so that the next open()
            // lands in the middle of playback. Without them the clip could be replaced before
            // anything had read from it.
            QTest::qWait(40);
            mlt().seek(10);
            QTest::qWait(10);
        }
        mlt().stop();
        mlt().close();
        QVERIFY(!mlt().producer());
    }

    void filtersMoveToChain()
    {
        Mlt::Producer plain(mlt().profile(), m_video.toUtf8().constData());
        QVERIFY(plain.is_valid());
        Mlt::Filter loaderFilter(mlt().profile(), "brightness");
        // This property marks filters that the engine's loader adds by itself. They stay on the
        // inner producer, while filters added by the user have to move to the chain.
        loaderFilter.set("_loader", 1);
        Mlt::Filter userFilter(mlt().profile(), "brightness");
        plain.attach(loaderFilter);
        plain.attach(userFilter);
        // The loader may already have attached filters of its own, so the test compares with this
        // count instead of a fixed number.
        const int before = plain.filter_count();

        // The result is a new object that belongs to the caller, while plain stays with the test
        // and must outlive the calls on it below.
        QScopedPointer<Mlt::Producer> result(mlt().setupNewProducer(&plain));
        QCOMPARE(int(result->type()), int(mlt_service_chain_type));
        QCOMPARE(result->filter_count(), 1);
        QCOMPARE(plain.filter_count(), before - 1);
        QScopedPointer<Mlt::Filter> moved(result->filter(0));
        // filter(0) returns a new wrapper, so the engine pointers inside are compared. Equal
        // pointers show that the filter itself was moved, not a copy of it.
        QCOMPARE(moved->get_filter(), userFilter.get_filter());
    }

    void stillImageDurations_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("out");
        QTest::addColumn<int>("length");
        // 4 s at 25 fps are 100 frames, so the last one is 99. The length is 14400 s, or four
        // hours, of frames.
        QTest::newRow("25 fps default") << "atsc_1080p_25" << 4.0 << 99 << 25 * 14400;
        // 2 s at 30000/1001 fps are 59.94 frames, rounded to 60, which puts the out point at 59.
        // Four hours give 431568.4 frames, cut to 431568.
        QTest::newRow("29.97 fps, 2 s") << "atsc_1080p_2997" << 2.0 << 59 << 431568;
    }
    void stillImageDurations()
    {
        QFETCH(QString, profile);
        QFETCH(double, seconds);
        QFETCH(int, out);
        QFETCH(int, length);
        const QString image = TestSupport::makeImage(m_dir.filePath("still.png"));
        QVERIFY(!image.isEmpty());
        mlt().setProfile(profile);
        KadrionSettings::singleton().setImageDuration(seconds);

        QCOMPARE(mlt().open(image, image), 0);
        Mlt::Producer* p = mlt().producer();
        QVERIFY(mlt().isImageProducer(p));
        QCOMPARE(p->get_int("ttl"), 1);
        QCOMPARE(p->get_int("out"), out);
        // get_length() converts the stored time text back to frames, so the number and the text
        // form are checked apart.
        QCOMPARE(p->get_length(), length);
        QVERIFY(QByteArray(p->get("length")).contains(':'));
    }

    void imageSequenceKeepsItsLength()
    {
        Mlt::Producer p(mlt().profile(), "qimage", TestSupport::makeImage(m_dir.filePath("seq.png")).toUtf8().constData());
        QVERIFY(p.is_valid());
        // With this mark, setImageDurationFromDefault() has to leave the source alone. The values
        // 7 and 5 differ from the 99 and 1 that a plain still image gets, so an overwrite would
        // show.
        p.set("kadrion_sequence", 1);
        p.set("out", 7);
        p.set("ttl", 5);
        mlt().setImageDurationFromDefault(&p);
        QCOMPARE(p.get_int("out"), 7);
        QCOMPARE(p.get_int("ttl"), 5);

        // The explicit reset ignores the kind of source and leaves ttl alone.
        mlt().setDurationFromDefault(&p);
        QCOMPARE(p.get_int("out"), 99);
        QCOMPARE(p.get_int("ttl"), 5);
        QCOMPARE(p.get_length(), 25 * 14400);
    }

    void badMediaFailsCleanly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        // Empty content means that no file is made at all, and the content "pipe" asks for a named
        // pipe. Other content is written to the file as it stands.
        QTest::newRow("missing file") << QByteArray() << "missing.mp4";
        QTest::newRow("garbage video") << QByteArray(4096, 'x') << "garbage.mp4";
        QTest::newRow("truncated project") << QByteArray("<?xml version=\"1.0\"?><mlt><producer id=\"a\"><prop")
                                           << "broken.mlt";
        // The engine would wait for a writer for good.
        QTest::newRow("pipe") << QByteArray("pipe") << "pipe.mp4";
    }
    void badMediaFailsCleanly()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        if (content == "pipe") {
            QVERIFY(!TestSupport::makePipe(path).isEmpty());
        } else if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // A good clip is opened first, so the failing open() has something to clear. Otherwise the
        // checks for an empty state would pass even if it cleared nothing.
        QCOMPARE(mlt().open(m_video, m_video), 0);
        QCOMPARE(mlt().open(path, path), 1);
        QVERIFY(!mlt().producer());
        QVERIFY(!mlt().isClip());
        QVERIFY(mlt().resource().isEmpty());
        QVERIFY(mlt().URL().isEmpty());
    }

    void closeKeepsSeekableClip()
    {
        QCOMPARE(mlt().open(m_video, m_video), 0);
        // The engine pointer is noted before close() and used only for comparison. It shows that
        // the very same producer is kept, not a copy or a newly opened one.
        mlt_producer opened = mlt().producer()->get_producer();
        mlt().close();
        QVERIFY(!mlt().producer());
        QVERIFY(mlt().savedProducer());
        QCOMPARE(mlt().savedProducer()->get_producer(), opened);
    }

    void savedProducerCanBeCleared()
    {
        QCOMPARE(mlt().open(m_video, m_video), 0);
        mlt().setSavedProducer(mlt().producer());
        QVERIFY(mlt().savedProducer());
        // Passing null drops the saved clip, which otherwise outlives close().
        mlt().setSavedProducer(nullptr);
        QVERIFY(!mlt().savedProducer());
    }

    void setProducerTakesOwnership()
    {
        // Null and an invalid producer are both refused with 1, and the controller is left without
        // a producer. The test deletes none of the objects it makes here, as setProducer() takes
        // them over.
        QCOMPARE(mlt().setProducer(nullptr), 1);
        QCOMPARE(mlt().setProducer(new Mlt::Producer(mlt().profile(), "no_such_service_x")), 1);
        QVERIFY(!mlt().producer());
        auto color = new Mlt::Producer(mlt().profile(), "color", "blue");
        QCOMPARE(mlt().setProducer(color), 0);
        // The controller keeps the very object it was given, not a wrapper around it, so a caller
        // can go on using its pointer for as long as that producer stays set.
        QCOMPARE(mlt().producer(), color);
        QVERIFY(mlt().consumer() && mlt().consumer()->is_valid());
        QCOMPARE(mlt().displayWidth(), mlt().previewProfile().width());
        QCOMPARE(mlt().displayHeight(), mlt().previewProfile().height());
    }

    void previewScale_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The scale is the preview height, and the width follows the profile's shape: 720 * 1920 /
        // 1080 = 1280.
        QTest::newRow("720") << 720 << 1280 << 720;
        QTest::newRow("360") << 360 << 640 << 360;
        // The preview is never larger than the profile: 2160 is held at 1080.
        QTest::newRow("above the profile") << 2160 << 1920 << 1080;
        // Zero turns scaling off. As the last row it also leaves scaling off for the tests that
        // follow, since init() does not call setPreviewScale().
        QTest::newRow("off") << 0 << 1920 << 1080;
    }
    void previewScale()
    {
        QFETCH(int, scale);
        QFETCH(int, width);
        QFETCH(int, height);
        mlt().setProfile("atsc_1080p_25");
        QVERIFY(mlt().setProducer(new Mlt::Producer(mlt().profile(), "color", "red")) == 0);
        mlt().setPreviewScale(scale);
        QCOMPARE(mlt().previewProfile().width(), width);
        QCOMPARE(mlt().previewProfile().height(), height);
        QCOMPARE(mlt().consumer()->get_int("width"), width);
        QCOMPARE(mlt().consumer()->get_int("height"), height);
        // Scaling changes the preview profile and the consumer. The profile of the project keeps
        // its full size.
        QCOMPARE(mlt().profile().width(), 1920);
    }

    void automaticProfileRoundsOnlyWidth()
    {
        const QString path = makeOddVideo("odd.mkv", "1919x1081", "25");
        QVERIFY(!path.isEmpty());
        // The producer is made directly and not through open(), so that setProfile() with an empty
        // name is what settles the mode from it.
        Mlt::Producer* p = new Mlt::Producer(mlt().profile(), path.toUtf8().constData());
        QVERIFY(p->is_valid());
        QCOMPARE(mlt().setProducer(p), 0);
        mlt().setProfile(QString());
        QVERIFY(!mlt().profile().is_explicit());
        QCOMPARE(mlt().profile().width(), 1920);
        QCOMPARE(mlt().profile().height(), 1081);
        // The preview does get an even height: 1081 becomes 1082, while the profile itself keeps
        // 1081.
        QCOMPARE(mlt().previewProfile().height(), 1082);

        // The hidden placeholder does not decide the profile.
        auto hidden = new Mlt::Producer(mlt().profile(), "color", "_hide");
        QCOMPARE(mlt().setProducer(hidden), 0);
        mlt().setProfile(QString());
        QCOMPARE(mlt().profile().width(), 1920);
        // The height tells that the profile was settled anew: it was 1081 for the odd clip, while
        // the width was 1920 there too.
        QCOMPARE(mlt().profile().height(), 1080);
        QCOMPARE(mlt().profile().fps(), 25.0);
    }

    void namedProfile()
    {
        mlt().setProfile("atsc_720p_2997");
        QVERIFY(mlt().profile().is_explicit());
        QCOMPARE(mlt().profile().width(), 1280);
        // The rate is compared as a fraction, so a rounded rate such as 2997/100 would not pass.
        QCOMPARE(mlt().profile().frame_rate_num(), 30000);
        QCOMPARE(mlt().profile().frame_rate_den(), 1001);
        QCOMPARE(mlt().previewProfile().width(), 1280);
    }

    // A saved project names its own video mode, whatever mode was chosen before.
    void savedProfileCarriesItsOwnDescription()
    {
        mlt().setProfile("atsc_1080p_25");
        // The second mode follows directly on the first, so a description left over from the 1080p
        // mode would show up in the saved project.
        mlt().setProfile("atsc_720p_50");
        Mlt::Producer colour(mlt().profile(), "color:red");
        QDomDocument saved;
        QVERIFY(saved.setContent(mlt().XML(&colour, true)));
        const QDomElement profile = saved.documentElement().firstChildElement("profile");
        QCOMPARE(profile.attribute("width"), QString("1280"));
        QCOMPARE(profile.attribute("frame_rate_num"), QString("50"));
        QCOMPARE(profile.attribute("description"), QString(Mlt::Profile("atsc_720p_50").description()));
        // The fixed text backs up the comparison above, which would also hold if both sides were
        // empty.
        QCOMPARE(profile.attribute("description"), QString("HD 720p 50 fps"));

        // Taken from the media: described by its own values.
        const QString path = makeOddVideo("described.mkv", "640x360", "30");
        QVERIFY(!path.isEmpty());
        QCOMPARE(mlt().setProducer(new Mlt::Producer(mlt().profile(), path.toUtf8().constData())), 0);
        mlt().setProfile(QString());
        QDomDocument automatic;
        QVERIFY(automatic.setContent(mlt().XML(mlt().producer(), true)));
        QCOMPARE(automatic.documentElement().firstChildElement("profile").attribute("description"),
                 QString("640x360 30 fps"));
    }

    void seekable_data()
    {
        QTest::addColumn<QByteArray>("service");
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<bool>("seekable");
        QTest::newRow("force 0 beats seekable 1")
            << QByteArray("color") << QVariantMap {{"force_seekable", 0}, {"seekable", 1}} << false;
        QTest::newRow("force 1") << QByteArray("noise") << QVariantMap {{"force_seekable", 1}} << true;
        QTest::newRow("seekable 1") << QByteArray("noise") << QVariantMap {{"seekable", 1}} << true;
        QTest::newRow("color") << QByteArray("color") << QVariantMap {} << true;
        QTest::newRow("tone") << QByteArray("tone") << QVariantMap {} << true;
        QTest::newRow("count") << QByteArray("count") << QVariantMap {} << true;
        // The producer is still the colour generator; only its service name is replaced. That way
        // a row can present another service without needing it to be installed.
        QTest::newRow("other generator") << QByteArray("color") << QVariantMap {{"mlt_service", "blipflash"}}
                                         << false;
        QTest::newRow("frei0r") << QByteArray("color") << QVariantMap {{"mlt_service", "frei0r.plasma"}}
                                << true;
        // The service name means nothing here, so the type alone has to make the producer
        // seekable.
        QTest::newRow("mlt_type producer")
            << QByteArray("color") << QVariantMap {{"mlt_service", "x"}, {"mlt_type", "mlt_producer"}} << true;
    }
    void seekable()
    {
        QFETCH(QByteArray, service);
        QFETCH(QVariantMap, props);
        QFETCH(bool, seekable);
        Mlt::Producer p(mlt().profile(), service.constData());
        QVERIFY(p.is_valid());
        // These two lines clear what the engine may have set on the new producer, so that the
        // row's own properties and the service name decide. They must come before the loop, which
        // would otherwise be overwritten.
        p.set("seekable", 0);
        p.set("mlt_type", "");
        for (auto it = props.cbegin(); it != props.cend(); ++it)
            p.set(it.key().toLatin1().constData(), it.value().toString().toUtf8().constData());
        QCOMPARE(mlt().isSeekable(&p), seekable);
    }

    // The engine hands a chain's properties to its source, its type among them:
    // the source is asked once, as the clip it is.
    void chainIsAsSeekableAsItsSourceEvenOfTheChainsType_data()
    {
        QTest::addColumn<QByteArray>("resource");
        QTest::addColumn<bool>("seekable");
        QTest::newRow("generator") << QByteArray("color:red") << true;
        QTest::newRow("live input") << QByteArray("pulse:default") << false;
    }

    void chainIsAsSeekableAsItsSourceEvenOfTheChainsType()
    {
        QFETCH(QByteArray, resource);
        QFETCH(bool, seekable);
        Mlt::Producer source(mlt().profile(), "color:red");
        QVERIFY(source.is_valid());
        // Only the resource text is changed, so the live input row needs no sound server and opens
        // no device.
        source.set("resource", resource.constData());
        Mlt::Chain chain(mlt().profile());
        chain.set_source(source);
        // This comes after set_source(), so that the source carries the chain's type at the moment
        // isSeekable() looks at it.
        source.set("mlt_type", "chain");
        QCOMPARE(mlt().isSeekable(&chain), seekable);
    }

    void producerKinds()
    {
        // init() has closed the producer, so with none set each of these questions is answered
        // with no.
        QVERIFY(!mlt().isPlaylist());
        QVERIFY(!mlt().isMultitrack());
        QVERIFY(!mlt().isClip());
        QVERIFY(!mlt().isSeekable());

        auto playlist = new Mlt::Playlist(mlt().profile());
        QCOMPARE(mlt().setProducer(playlist), 0);
        QVERIFY(mlt().isPlaylist());
        QVERIFY(!mlt().isClip());

        auto tractor = new Mlt::Tractor(mlt().profile());
        QCOMPARE(mlt().setProducer(tractor), 0);
        QVERIFY(!mlt().isMultitrack()); // a tractor is the program's project only when marked
        // The controller holds this same tractor, so marks set through the local pointer take
        // effect on the next question without another setProducer().
        tractor->set("kadrion", 1);
        QVERIFY(mlt().isMultitrack());
        // The virtual mark outweighs the project mark: the same tractor now counts as a clip.
        tractor->set("kadrion:virtual", 1);
        QVERIFY(!mlt().isMultitrack());
        QVERIFY(mlt().isClip());

        Mlt::Producer image(mlt().profile(), "qimage", "x.png");
        Mlt::Properties fake;
        QVERIFY(!mlt().isFileProducer(nullptr));
        Mlt::Producer avformat(mlt().profile(), "color", "red");
        // Renaming the service is enough, since the kind is told from that property; no file is
        // opened.
        avformat.set("mlt_service", "avformat-novalidate");
        QVERIFY(mlt().isFileProducer(&avformat));
        QVERIFY(!mlt().isImageProducer(&avformat));
        avformat.set("mlt_service", "timewarp");
        QVERIFY(mlt().isFileProducer(&avformat));
        // The service name is matched with its case, so a capital letter makes it a different
        // service.
        avformat.set("mlt_service", "Timewarp");
        QVERIFY(!mlt().isFileProducer(&avformat));
    }

    void projectFolderFollowsSettings()
    {
        mlt().setProjectFolder(m_dir.path());
        QCOMPARE(mlt().projectFolder(), m_dir.path());
        QCOMPARE(KadrionSettings::singleton().savePath(), m_dir.path());
        // Clearing the project folder keeps the last save path, so file dialogs do not lose their
        // place.
        mlt().setProjectFolder(QString());
        QVERIFY(mlt().projectFolder().isEmpty());
        QCOMPARE(KadrionSettings::singleton().savePath(), m_dir.path());
    }

    // Clip, image and identity utilities

    void filterInOut()
    {
        Mlt::Playlist playlist(mlt().profile());
        Mlt::Producer a(mlt().profile(), "color", "red");
        Mlt::Producer transition(mlt().profile(), "color", "blue");
        Mlt::Producer b(mlt().profile(), "color", "green");
        // This property marks the entry as a transition. Its 10 frames, 0 to 9, are shared by the
        // clips on both sides.
        transition.set("kadrion:transition", "lumaMix");
        playlist.append(a, 5, 44);
        playlist.append(transition, 0, 9);
        playlist.append(b, 20, 59);

        QCOMPARE(Controller::filterIn(playlist, 0), 5);
        // The first clip goes on under the transition that follows it, so its filters run 10
        // frames further, to 54. In the same way the clip after the transition begins 10 frames
        // earlier, at 10 instead of 20.
        QCOMPARE(Controller::filterOut(playlist, 0), 44 + 10);
        QCOMPARE(Controller::filterIn(playlist, 2), 20 - 10);
        QCOMPARE(Controller::filterOut(playlist, 2), 59);
        // An index outside the playlist's entries 0 to 2 gives -1 from both functions.
        QCOMPARE(Controller::filterIn(playlist, 3), -1);
        QCOMPARE(Controller::filterOut(playlist, -1), -1);
    }

    void imageOfFrame()
    {
        // Without a frame the result is a red picture of the requested size, not a null image. The
        // cast picks the overload for frames, since a bare nullptr would fit the one for producers
        // too.
        QImage red = mlt().image(static_cast<Mlt::Frame*>(nullptr), 160, 90);
        QCOMPARE(red.size(), QSize(160, 90));
        QCOMPARE(red.pixel(80, 45), qRgb(255, 0, 0));

        Mlt::Producer blue(mlt().profile(), "color", "#0000ff");
        QScopedPointer<Mlt::Frame> frame(blue.get_frame());
        QImage img = mlt().image(frame.data(), 64, 36);
        QCOMPARE(img.size(), QSize(64, 36));
        QCOMPARE(qRed(img.pixel(10, 10)), 0);
        QVERIFY(qBlue(img.pixel(10, 10)) > 240); // byte order swapped back from RGBA
    }

    void imageOfProducer_data()
    {
        QTest::addColumn<int>("frame");
        QTest::newRow("middle") << 10;
        QTest::newRow("last frame") << 49;
    }
    void imageOfProducer()
    {
        QFETCH(int, frame);
        Mlt::Producer p(mlt().profile(), m_video.toUtf8().constData());
        QVERIFY(p.is_valid());
        QCOMPARE(p.get_length(), 50);
        QImage img = mlt().image(&p, frame, 160, 120);
        QCOMPARE(img.size(), QSize(160, 120));
        QVERIFY(!img.isNull());
        // Close to the end a seek may settle on a slightly earlier frame, so positions from 43 to
        // 49 are accepted. The row for frame 10 does not reach this check.
        if (frame >= 46)
            QVERIFY(p.position() >= 43 && p.position() < 50);
    }

    void audioFilters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("audio");
        QTest::newRow("volume") << "volume" << true;
        QTest::newRow("brightness") << "brightness" << false;
        // A name that the engine does not know counts as not audio and must not cause an error.
        QTest::newRow("unknown") << "no_such_filter" << false;
    }
    void audioFilters()
    {
        QFETCH(QString, name);
        QFETCH(bool, audio);
        QCOMPARE(mlt().isAudioFilter(name), audio);
    }

    void uuids()
    {
        Mlt::Properties props;
        // Reading does not create an id: uuid() gives a null one until ensureHasUuid() stores one.
        // Later calls of ensureHasUuid() keep the stored id.
        QVERIFY(mlt().uuid(props).isNull());
        const QUuid first = mlt().ensureHasUuid(props);
        QVERIFY(!first.isNull());
        QByteArray stored(props.get("_kadrion:uuid"));
        // 36 digits and dashes, two braces and the closing newline make 39 bytes.
        QCOMPARE(stored.size(), 39);
        QCOMPARE(stored, first.toByteArray() + '\n');
        QCOMPARE(mlt().ensureHasUuid(props), first);
        QCOMPARE(mlt().uuid(props), first);

        const QUuid other = QUuid::createUuid();
        mlt().setUuid(props, other);
        QCOMPARE(mlt().uuid(props), other);
    }

    void colourRange_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QByteArray>("pixFmt");
        QTest::addColumn<int>("videoIndex");
        QTest::addColumn<bool>("full");
        // The pixel format outweighs the tag: a yuvj format is full range even where the tag says
        // mpeg.
        QTest::newRow("yuvj420p") << QByteArray("mpeg") << QByteArray("yuvj420p") << 1 << true;
        QTest::newRow("yuv420p") << QByteArray("mpeg") << QByteArray("yuv420p") << 1 << false;
        // RGB formats count as full range without a tag.
        QTest::newRow("gbrp") << QByteArray() << QByteArray("gbrp") << 1 << true;
        QTest::newRow("rgb24") << QByteArray() << QByteArray("rgb24") << 1 << true;
        QTest::newRow("full range tag") << QByteArray("full") << QByteArray("yuv420p") << 1 << true;
        // The pixel format sits on stream 1, but the index selects stream 0, which is audio. The
        // format must then be left out of account.
        QTest::newRow("index points at audio") << QByteArray() << QByteArray("yuvj420p") << 0 << false;
    }
    void colourRange()
    {
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, pixFmt);
        QFETCH(int, videoIndex);
        QFETCH(bool, full);
        Mlt::Producer p(mlt().profile(), "color", "black");
        // A colour producer is given the metadata of a file with one audio and one video stream,
        // so the cases need no encoded media.
        p.set("meta.media.color_range", range.constData());
        p.set("meta.media.nb_streams", 2);
        p.set("meta.media.0.stream.type", "audio");
        p.set("meta.media.1.stream.type", "video");
        p.set("meta.media.1.codec.pix_fmt", pixFmt.constData());
        p.set("video_index", videoIndex);
        QCOMPARE(Controller::fullRange(p), full);
    }

    void colourRangeOfRealMedia()
    {
        // The table above writes the metadata by hand. Here the engine fills it in from real
        // files, so a property name that it does not use would come to light.
        Mlt::Producer limited(mlt().profile(), m_video.toUtf8().constData());
        QVERIFY(limited.is_valid());
        QVERIFY(!Controller::fullRange(limited));

        const QString path = m_dir.filePath("full.mkv");
        auto r = TestSupport::run("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                             "testsrc2=size=64x48:rate=25:duration=0.2", "-c:v", "mjpeg",
                                             "-pix_fmt", "yuvj420p", path});
        QCOMPARE(r.exitCode, 0);
        Mlt::Producer full(mlt().profile(), path.toUtf8().constData());
        QVERIFY(full.is_valid());
        QVERIFY(Controller::fullRange(full));
    }

    void decimalPointIsDot()
    {
        QCOMPARE(mlt().decimalPoint(), QChar('.'));
    }

    // Playback and transport

    void transportInterface()
    {
        TransportControllable* transport = mlt().transportControl();
        QVERIFY(qobject_cast<TransportControllable*>(transport));
        QVERIFY(qobject_cast<Mlt::TransportControl*>(transport));
        const QMetaObject* meta = &TransportControllable::staticMetaObject;
        // The signatures stand in order of declaration. A default argument adds a second entry,
        // which is why play() follows play(double). Calls by name, as in transportForwards(),
        // depend on these exact forms.
        const QStringList expected {"play(double)", "play()", "pause()", "stop()", "seek(int)",
                                    "rewind(bool)", "fastForward(bool)", "previous(int)", "next(int)",
                                    "setIn(int)", "setOut(int)"};
        // methodOffset() skips the methods inherited from QObject, so an added or removed method
        // of the interface itself fails this check.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(QString(meta->method(meta->methodOffset() + i).methodSignature()), expected.at(i));
        QCOMPARE(transport->parent(), nullptr);
    }

    void transportForwards()
    {
        openPlaying(m_video);
        QObject* transport = mlt().transportControl();
        // The producer is fetched after openPlaying(), which replaces the one from open(); an
        // earlier pointer would be stale.
        Mlt::Producer* p = mlt().producer();

        QVERIFY(QMetaObject::invokeMethod(transport, "play"));
        QCOMPARE(p->get_speed(), 1.0);
        QVERIFY(!mlt().isPaused());
        QVERIFY(QMetaObject::invokeMethod(transport, "play", Q_ARG(double, 2.0)));
        QCOMPARE(p->get_speed(), 2.0);
        QVERIFY(QMetaObject::invokeMethod(transport, "pause"));
        QCOMPARE(p->get_speed(), 0.0);
        QVERIFY(mlt().isPaused());

        // Seeking while paused moves the position but must not start playback, so the speed stays
        // 0.
        QVERIFY(QMetaObject::invokeMethod(transport, "seek", Q_ARG(int, 20)));
        QCOMPARE(p->position(), 20);
        QCOMPARE(p->get_speed(), 0.0);
        // Unlike pause, stop goes back to frame 0 and stops the consumer as well.
        QVERIFY(QMetaObject::invokeMethod(transport, "stop"));
        QCOMPARE(p->position(), 0);
        QVERIFY(mlt().consumer()->is_stopped());

        QVERIFY(QMetaObject::invokeMethod(transport, "setIn", Q_ARG(int, 10)));
        QVERIFY(QMetaObject::invokeMethod(transport, "setOut", Q_ARG(int, 30)));
        QCOMPARE(p->get_in(), 10);
        QCOMPARE(p->get_out(), 30);

        // The argument is the position to search from, not a number of steps: the next stop after
        // 5 is the in point 10. Likewise the stop before 40 is the out point 30.
        QVERIFY(QMetaObject::invokeMethod(transport, "next", Q_ARG(int, 5)));
        QCOMPARE(p->position(), 10);
        QVERIFY(QMetaObject::invokeMethod(transport, "previous", Q_ARG(int, 40)));
        QCOMPARE(p->position(), 30);

        p->set_speed(1.0);
        QVERIFY(QMetaObject::invokeMethod(transport, "fastForward", Q_ARG(bool, false)));
        QCOMPARE(p->get_speed(), 2.0);
        // The forced rewind goes straight from 2 to -1, without slowing down first.
        QVERIFY(QMetaObject::invokeMethod(transport, "rewind", Q_ARG(bool, true)));
        QCOMPARE(p->get_speed(), -1.0);
    }

    void previousNext_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // With the points set to 10 and 30, the stops are 0, 10, 30 and the last frame 49. next()
        // takes the first stop after the position and previous() the last one before it, so a
        // position exactly on a stop moves on: previous from 10 gives 0.
        QTest::newRow("next before in") << true << 5 << 10;
        QTest::newRow("next inside") << true << 20 << 30;
        QTest::newRow("next after out") << true << 40 << 49;
        QTest::newRow("previous after out") << false << 40 << 30;
        QTest::newRow("previous inside") << false << 20 << 10;
        QTest::newRow("previous at in") << false << 10 << 0;
    }
    void previousNext()
    {
        QFETCH(bool, forward);
        QFETCH(int, from);
        QFETCH(int, to);
        openPlaying(m_video);
        mlt().setIn(10);
        mlt().setOut(30);
        if (forward)
            mlt().next(from);
        else
            mlt().previous(from);
        QCOMPARE(mlt().producer()->position(), to);
    }

    void shuttleSpeeds_data()
    {
        QTest::addColumn<bool>("rewind");
        QTest::addColumn<bool>("force");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        // Against the direction of play the speed is halved and the fraction dropped: 3 becomes 1,
        // 1 becomes 0, and -4 becomes -2. Along it the speed doubles, 2 to 4. From a pause it
        // starts at normal speed, and force jumps there from whatever speed was set.
        QTest::newRow("rewind 1") << true << false << 1.0 << 0.0;
        QTest::newRow("rewind 3") << true << false << 3.0 << 1.0;
        QTest::newRow("rewind -2") << true << false << -2.0 << -4.0;
        QTest::newRow("rewind forced 4") << true << true << 4.0 << -1.0;
        QTest::newRow("rewind from pause") << true << false << 0.0 << -1.0;
        QTest::newRow("forward -1") << false << false << -1.0 << -0.0;
        QTest::newRow("forward -4") << false << false << -4.0 << -2.0;
        QTest::newRow("forward 2") << false << false << 2.0 << 4.0;
        QTest::newRow("forward forced -4") << false << true << -4.0 << 1.0;
        QTest::newRow("forward from pause") << false << false << 0.0 << 1.0;
    }
    void shuttleSpeeds()
    {
        QFETCH(bool, rewind);
        QFETCH(bool, force);
        QFETCH(double, before);
        QFETCH(double, after);
        openPlaying(m_video);
        // Frame 20 lies well away from both ends, so neither direction reaches one before the
        // speed is read.
        mlt().producer()->seek(20);
        // The consumer runs, as it does once anything has played.
        mlt().play(before);
        if (rewind)
            mlt().rewind(force);
        else
            mlt().fastForward(force);
        QCOMPARE(mlt().producer()->get_speed(), after);
    }

    void rewindStepsOffLastFrame()
    {
        openPlaying(m_video);
        // In the table above an unforced rewind from 1.0 ends at 0. On the last frame the clip
        // must instead step back from 49 and run backwards.
        mlt().producer()->seek(49);
        mlt().producer()->set_speed(1.0);
        mlt().rewind(false);
        // Playing backwards may already have moved on from 48.
        QVERIFY2(mlt().producer()->position() <= 48,
                 qPrintable(QString::number(mlt().producer()->position())));
        QVERIFY(mlt().producer()->get_speed() < 0.0);
    }

    void volumeMutesWhilePaused()
    {
        openPlaying(m_video);
        mlt().pause();
        mlt().setVolume(0.8, true);
        // The wanted volume is remembered while the consumer gets 0, so the sound can come back at
        // its old level.
        QCOMPARE(mlt().volume(), 0.8);
        QCOMPARE(mlt().consumer()->get_double("volume"), 0.0);
        // The second argument decides about muting, not the pause: the clip is still paused here
        // and the consumer gets 0.8.
        mlt().setVolume(0.8, false);
        QCOMPARE(mlt().consumer()->get_double("volume"), 0.8);
    }

    void setInWithSamePointDoesNothing()
    {
        openPlaying(m_video);
        mlt().setIn(10);
        // Clearing refresh by hand makes it a marker: a call that asks the consumer for a new
        // picture sets it back to 1. Setting point 10 again must leave it at 0, while 11 is a real
        // change.
        mlt().consumer()->set("refresh", 0);
        mlt().setIn(10);
        QCOMPARE(mlt().consumer()->get_int("refresh"), 0);
        mlt().setIn(11);
        QCOMPARE(mlt().consumer()->get_int("refresh"), 1);
    }

    void jackWithoutServerFails()
    {
        openPlaying(m_video);
        // Building the filter directly shows whether JACK can be reached here. If it can, enabling
        // it would succeed and the test would prove nothing.
        Mlt::Filter probe(mlt().profile(), "jack", "Qovra player");
        if (probe.is_valid())
            QSKIP("a JACK filter is available here");
        QVERIFY(!mlt().enableJack(true));
        // Switching JACK off reports success even though it was never switched on.
        QVERIFY(mlt().enableJack(false));
        mlt().play(1.0); // no JACK filter: plain playback
        QCOMPARE(mlt().producer()->get_speed(), 1.0);
    }

    void cacheSizeAndPool()
    {
        // These two calls are made for their effect on the engine, and the test only needs them to
        // return. Real-time mode 0 would mean rendering without a thread of its own.
        Controller::setProducerCacheSize(3);
        Controller::purgeMemoryPool();
        QVERIFY(mlt().realTime() != 0);
    }

    void cleanupTestCase()
    {
        // The controller goes while the temporary directory still exists, so its clips are
        // released before their files are removed. No test may use mlt() after this.
        Controller::destroy();
    }
};

// This main function creates a core application without a GUI, which fits the headless controller
// and lets the tests run without a display.
QTEST_GUILESS_MAIN(TestMltController)
#include "tst_mltcontroller.moc"
