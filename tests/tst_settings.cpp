/*
 * Tests the settings object through three views of the same data: its own getters and setters, raw
 * QSettings access to the INI file, and the native per-user store. A table of keys drives the
 * generic checks of defaults, round trips and unreadable values, while separate tests cover
 * layouts, the proxy folder, the choice of store, signals, properties and threads. init() gives
 * each data row a new temporary folder and an emptied native store, so rows don't depend on each
 * other. Log records pass through an appender registered once for the whole run, and tests empty
 * it before the step they want to observe.
 */
#include <QtTest>
#include <QRect>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <type_traits>

#include "abstractappender.h"
#include "logger.h"
#include "testsupport.h"
#include "settings.h"

// Each key of the store as the tests see it: how to read and write it through
// the object, its default on an empty store and a value that differs from it.
using Getter = QVariant (*)(const KadrionSettings&);
using Setter = void (*)(KadrionSettings&, const QVariant&);
// Test data columns and QFETCH look up their type in Qt's meta-type system, so the function
// pointer types must be declared here before addColumn<Getter>() can compile.
Q_DECLARE_METATYPE(Getter)
Q_DECLARE_METATYPE(Setter)

namespace {

// Wraps a getter, given as a template argument, in a plain function. Nothing is captured, so each
// instantiation converts to the Getter pointer type and fits in a table row. The variant carries
// the getter's own return type, so the values in the table have to compare equal to that type.
template <auto G>
QVariant get(const KadrionSettings& s)
{
    return QVariant::fromValue((s.*G)());
}

// Extracts the bare parameter type from a setter's pointer type: a setter taking const QString&
// gives QString. The primary template is left undefined, so a member that isn't a one-argument
// void setter fails to compile. That is why setFilterFavorite(), which takes a name and a value,
// goes through a lambda in the table.
template <typename M>
struct SetterArg;
template <typename A>
struct SetterArg<void (KadrionSettings::*)(A)> {
    using type = std::decay_t<A>;
};

// Converts the variant to the setter's parameter type before the call. QVariant::value() gives a
// default-constructed value when it can't convert, so a row with a mismatched sample would quietly
// write 0 or an empty string instead of failing here.
template <auto S>
void set(KadrionSettings& s, const QVariant& v)
{
    (s.*S)(v.value<typename SetterArg<decltype(S)>::type>());
}

// One setting as a row of keyTable(). The test functions receive its fields as data columns, in
// the order used by addKeyColumns().
struct Key {
    // Full key as stored, group included: "player/gpu" is the entry gpu under [player], while a
    // key without a slash lands under [General].
    const char* key;
    Getter getter;
    Setter setter; // null for keys without a setter
    // May be one of the placeholders below, so it has to go through resolve() before a comparison.
    // Its type also decides which garbage texts unreadableValueFallsBackToTheDefault_data() tries
    // on the key.
    QVariant defaultValue;
    // Must differ from the default; otherwise a read that wrongly fell back to the default would
    // still pass.
    QVariant sample;
};

// Defaults that depend on the platform or on the data folder.
const QString kMovies = QStringLiteral("<movies>");
const QString kDocuments = QStringLiteral("<documents>");
const QString kLocale = QStringLiteral("<locale>");
// Compared as a whole by resolve(). The <appdata> part is not replaced on its own, so another path
// below the data folder would need its own placeholder and branch.
const QString kProxies = QStringLiteral("<appdata>/proxies");

// Replaces a placeholder with the real value and returns other values unchanged. This happens in
// the test body because the data function runs before init() creates the row's folder, so the
// table can't know the path yet.
QVariant resolve(const QVariant& expected, const QString& appData)
{
    if (expected.userType() != QMetaType::QString)
        return expected;
    const QString text = expected.toString();
    // value(0) gives an empty string when the platform lists no such folder, where indexing the
    // list would be out of range.
    if (text == kMovies)
        return QStandardPaths::standardLocations(QStandardPaths::MoviesLocation).value(0);
    if (text == kDocuments)
        return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    // A plain "en" is expected as "en_US", the same translation specialReads() checks for a stored
    // language. A system locale with a country, such as "de_DE", stays as it is.
    if (text == kLocale)
        return QLocale::system().name() == "en" ? QString("en_US") : QLocale::system().name();
    if (text == kProxies)
        return appData + "/proxies";
    return expected;
}

using S = KadrionSettings;
// The explicit length keeps the leading zero byte; without it the text would end there and the
// array would be empty. It counts 2 control bytes, the 8 letters of "geometry" and 3 closing
// bytes, 13 in all. Comma and equals sign have a meaning in INI syntax, so the bytes also exercise
// the escaping.
const QByteArray kBytes("\x00\x01geometry\xff,=", 13);

// Builds the rows shared by the four generic data functions. A new setting needs a row here to be
// covered by them. Rows with a null setter are left out of the setter round trip but still take
// part in the read tests, where the value is written straight into the file.
QVector<Key> keyTable()
{
    // Samples must survive the setter unchanged. The track height uses 30 because the setter caps
    // at 64, so a sample of 100 would come back as 64. Some texts contain a comma or a space on
    // purpose, to show that quoting in the file works.
    return {
        {"language", get<&S::language>, set<&S::setLanguage>, kLocale, QString("de_DE")},
        {"imageDuration", get<&S::imageDuration>, set<&S::setImageDuration>, 4.0, 2.5},
        {"openPath", get<&S::openPath>, set<&S::setOpenPath>, kMovies, QString("/media/in, with comma")},
        {"savePath", get<&S::savePath>, set<&S::setSavePath>, kDocuments, QString("/media/out")},
        {"recent", get<&S::recent>, set<&S::setRecent>, QStringList(), QStringList{"/a.mlt", "/b c.mp4"}},
        {"theme", get<&S::theme>, set<&S::setTheme>, QString("dark"), QString("light")},
        {"titleBars", get<&S::showTitleBars>, set<&S::setShowTitleBars>, true, false},
        {"toolBar", get<&S::showToolBar>, set<&S::setShowToolBar>, true, false},
        {"textUnderIcons", get<&S::textUnderIcons>, set<&S::setTextUnderIcons>, true, false},
        {"smallIcons", get<&S::smallIcons>, set<&S::setSmallIcons>, false, true},
        {"geometry", get<&S::windowGeometry>, set<&S::setWindowGeometry>, QByteArray(), kBytes},
        {"geometryDefault", get<&S::windowGeometryDefault>, set<&S::setWindowGeometryDefault>, QByteArray(), kBytes},
        {"windowState", get<&S::windowState>, set<&S::setWindowState>, QByteArray(), kBytes},
        {"windowStateDefault", get<&S::windowStateDefault>, set<&S::setWindowStateDefault>, QByteArray(), kBytes},
        {"exportFrameSuffix", get<&S::exportFrameSuffix>, set<&S::setExportFrameSuffix>, QString(".png"), QString(".jpg")},
        {"convertAdvanced", get<&S::convertAdvanced>, set<&S::setConvertAdvanced>, false, true},
        {"gaClientId", get<&S::gaClientId>, set<&S::setGaClientId>, QString(), QString("{1234-abcd}")},
        {"gaTrackingId", get<&S::gaTrackingId>, set<&S::setGaTrackingId>, QString("UA-583071935-7"), QString("UA-1-2")},
        {"firstInstallTime", get<&S::firstInstallTime>, set<&S::setFirstInstallTime>, QString(), QString("2024-01-02T03:04:05")},
        {"showConvertClipDialog", get<&S::showConvertClipDialog>, set<&S::setShowConvertClipDialog>, true, false},
        {"opengl", get<&S::drawMethod>, set<&S::setDrawMethod>, 16, 15},
        {"noupgrade", get<&S::noUpgrade>, set<&S::setNoUpgrade>, false, true},
        {"checkUpgradeAutomatic", get<&S::checkUpgradeAutomatic>, set<&S::setCheckUpgradeAutomatic>, false, true},
        {"askUpgradeAutmatic", get<&S::askUpgradeAutomatic>, set<&S::setAskUpgradeAutomatic>, true, false},
        {"clearRecent", get<&S::clearRecent>, set<&S::setClearRecent>, false, true},
        {"projectsFolder", get<&S::projectsFolder>, set<&S::setProjectsFolder>, kMovies, QString("/projects")},
        {"undoLimit", get<&S::undoLimit>, nullptr, 1000, 25},

        {"encode/path", get<&S::encodePath>, set<&S::setEncodePath>, kMovies, QString("/exports")},
        {"encode/freeSpaceCheck", get<&S::encodeFreeSpaceCheck>, set<&S::setEncodeFreeSpaceCheck>, true, false},
        {"encode/useHardware", get<&S::encodeUseHardware>, set<&S::setEncodeUseHardware>, false, true},
        {"encode/hardware", get<&S::encodeHardware>, set<&S::setEncodeHardware>, QStringList(), QStringList{"h264_vaapi", "hevc_nvenc"}},
        {"encode/advanced", get<&S::encodeAdvanced>, set<&S::setEncodeAdvanced>, false, true},
        {"encode/parallelProcessing", get<&S::encodeParallelProcessing>, set<&S::setEncodeParallelProcessing>, false, true},
        {"encode/suffix", get<&S::encodeSuffix>, set<&S::setEncodeSuffix>, 0, 3},
        {"encode/vcodec", get<&S::encodeVcodec>, set<&S::setEncodeVcodec>, 0, 4},
        {"encode/resolution", get<&S::encodeResolution>, set<&S::setEncodeResolution>, 2, 5},
        {"encode/aBitrate", get<&S::encodeABitrate>, set<&S::setEncodeABitrate>, 2, 6},
        {"encode/aChannel", get<&S::encodeAChannel>, set<&S::setEncodeAChannel>, 1, 7},
        {"encode/aCodec", get<&S::encodeACodec>, set<&S::setEncodeACodec>, 0, 8},
        {"encode/aSampleRate", get<&S::encodeASampleRate>, set<&S::setEncodeASampleRate>, 0, 9},
        {"encode/frameRate", get<&S::encodeFrameRate>, set<&S::setEncodeFrameRate>, 2, 10},

        {"player/audioChannels", get<&S::playerAudioChannels>, set<&S::setPlayerAudioChannels>, 1, 6},
        {"player/deinterlacer", get<&S::playerDeinterlacer>, set<&S::setPlayerDeinterlacer>, QString("onefield"), QString("linearblend")},
        {"player/external", get<&S::playerExternal>, set<&S::setPlayerExternal>, QString(), QString("decklink:0")},
        {"player/gamma", get<&S::playerGamma>, set<&S::setPlayerGamma>, QString("bt709"), QString("iec61966_2_1")},
        {"player/gpu", get<&S::playerGPU>, set<&S::setPlayerGPU>, false, true},
        {"player/jack", get<&S::playerJACK>, set<&S::setPlayerJACK>, false, true},
        {"player/interpolation", get<&S::playerInterpolation>, set<&S::setPlayerInterpolation>, QString("bilinear"), QString("bicubic")},
        {"player/warnGPU", get<&S::playerWarnGPU>, nullptr, false, true},
        {"player/keyer", get<&S::playerKeyerMode>, set<&S::setPlayerKeyerMode>, 0, 2},
        {"player/muted", get<&S::playerMuted>, set<&S::setPlayerMuted>, false, true},
        {"player/profile", get<&S::playerProfile>, set<&S::setPlayerProfile>, QString(), QString("atsc_720p_30")},
        {"player/progressive", get<&S::playerProgressive>, set<&S::setPlayerProgressive>, true, false},
        {"player/realtime", get<&S::playerRealtime>, set<&S::setPlayerRealtime>, true, false},
        {"player/scrubAudio", get<&S::playerScrubAudio>, set<&S::setPlayerScrubAudio>, true, false},
        {"player/volume", get<&S::playerVolume>, set<&S::setPlayerVolume>, 88, 40},
        {"player/zoom", get<&S::playerZoom>, set<&S::setPlayerZoom>, 0.0f, 1.5f},
        {"player/previewScale", get<&S::playerPreviewScale>, set<&S::setPlayerPreviewScale>, 0, 540},
        {"player/videoDelayMs", get<&S::playerVideoDelayMs>, set<&S::setPlayerVideoDelayMs>, 0, -120},

        {"playlist/viewMode", get<&S::viewMode>, set<&S::setViewMode>, QString(), QString("tiled")},
        {"playlist/thumbnails", get<&S::playlistThumbnails>, set<&S::setPlaylistThumbnails>, QString("small"), QString("wide")},
        {"playlist/autoplay", get<&S::playlistAutoplay>, set<&S::setPlaylistAutoplay>, true, false},

        {"timeline/dragScrub", get<&S::timelineDragScrub>, set<&S::setTimelineDragScrub>, false, true},
        {"timeline/waveforms", get<&S::timelineShowWaveforms>, set<&S::setTimelineShowWaveforms>, true, false},
        {"timeline/thumbnails", get<&S::timelineShowThumbnails>, set<&S::setTimelineShowThumbnails>, true, false},
        {"timeline/ripple", get<&S::timelineRipple>, set<&S::setTimelineRipple>, false, true},
        {"timeline/rippleAllTracks", get<&S::timelineRippleAllTracks>, set<&S::setTimelineRippleAllTracks>, false, true},
        {"timeline/snap", get<&S::timelineSnap>, set<&S::setTimelineSnap>, true, false},
        {"timeline/centerPlayhead", get<&S::timelineCenterPlayhead>, set<&S::setTimelineCenterPlayhead>, false, true},
        {"timeline/trackHeight", get<&S::timelineTrackHeight>, set<&S::setTimelineTrackHeight>, 64, 30},
        {"timeline/scrollZoom", get<&S::timelineScrollZoom>, set<&S::setTimelineScrollZoom>, true, false},
        {"timeline/framebufferWaveform", get<&S::timelineFramebufferWaveform>, set<&S::setTimelineFramebufferWaveform>, true, false},

        {"filter/favorite/blur",
         [](const S& s) { return QVariant(s.filterFavorite("blur")); },
         [](S& s, const QVariant& v) { s.setFilterFavorite("blur", v.toString()); }, QString(), QString("yes")},
        {"filter/audioInDuration", get<&S::audioInDuration>, set<&S::setAudioInDuration>, 1.0, 0.5},
        {"filter/audioOutDuration", get<&S::audioOutDuration>, set<&S::setAudioOutDuration>, 1.0, 1.5},
        {"filter/videoInDuration", get<&S::videoInDuration>, set<&S::setVideoInDuration>, 1.0, 2.0},
        {"filter/videoOutDuration", get<&S::videoOutDuration>, set<&S::setVideoOutDuration>, 1.0, 3.25},
        {"filter/askOutput", get<&S::askOutputFilter>, set<&S::setAskOutputFilter>, true, false},

        {"scope/loudness/truepeak",
         [](const S& s) { return QVariant(s.loudnessScopeShowMeter("truepeak")); },
         [](S& s, const QVariant& v) { s.setLoudnessScopeShowMeter("truepeak", v.toBool()); }, true, false},

        {"layout/mode", get<&S::layoutMode>, set<&S::setLayoutMode>, -1, 3},
        {"layout/x_geometry",
         [](const S& s) { return QVariant(s.layoutGeometry("x")); }, nullptr, QByteArray(), kBytes},
        {"layout/x_state",
         [](const S& s) { return QVariant(s.layoutState("x")); }, nullptr, QByteArray(), kBytes},
        {"layout/layouts", get<&S::layouts>, nullptr, QStringList(), QStringList{"Mine", "Other"}},

        {"proxy/enabled", get<&S::proxyEnabled>, set<&S::setProxyEnabled>, false, true},
        {"proxy/folder", get<&S::proxyFolder>, set<&S::setProxyFolder>, kProxies, QString("/fast/proxies")},
        {"proxy/useProjectFolder", get<&S::proxyUseProjectFolder>, set<&S::setProxyUseProjectFolder>, true, false},
        {"proxy/useHardware", get<&S::proxyUseHardware>, set<&S::setProxyUseHardware>, false, true},
    };
}

// Declares the five columns that addKeyRow() fills. The order and types here must match its <<
// chain, since Qt Test checks each value against the column at the same position.
void addKeyColumns()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("sample");
}

// The key doubles as the row's name, so a failure tells which setting broke. The default goes in
// unresolved, and the test body has to call resolve().
void addKeyRow(const Key& k)
{
    QTest::newRow(k.key) << QString(k.key) << k.getter << k.setter << k.defaultValue << k.sample;
}

// Tells the types for which a word like "garbage" is a legitimate value. For those keys a garbage
// text could not be told from a real setting, so they are spared the text rows.
bool isTextOrList(const QVariant& v)
{
    return v.userType() == QMetaType::QString || v.userType() == QMetaType::QStringList
        || v.userType() == QMetaType::QByteArray;
}

// Opens the per-user store that a KadrionSettings built without a folder uses. The two names must
// equal those set in initTestCase(), or the tests would look at a different store. The caller owns
// the result; destroying it writes pending changes, which is why callers keep it in a short-lived
// unique_ptr.
QSettings* nativeStore()
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quirvanta", "Qovra");
}

// An unreadable file and an empty one both give an empty array, so a caller comparing two results
// must make sure that the file exists first.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the log records so the tests can check what the object reports.
class CaptureAppender : public AbstractAppender
{
public:
    // The part of a log record that the tests compare. Time, file, line and category are dropped
    // because they would tie the tests to the source layout.
    struct Record {
        Logger::LogLevel level;
        QString function;
        QString message;
    };
    // Hands over the collected records and leaves the buffer empty in one locked step. Calling it
    // and ignoring the result discards what was logged so far, so that the next call returns just
    // the records of the step under test.
    QVector<Record> take()
    {
        QMutexLocker lock(&m_mutex);
        QVector<Record> result;
        result.swap(m_records);
        return result;
    }

protected:
    // Stores a copy of the function name, so the record doesn't depend on the logger's pointer.
    // Trimming lets expected messages be written without surrounding blanks. The lock is needed
    // because the settings object is also used from worker threads, which may log at the same
    // time.
    void append(const QDateTime&, Logger::LogLevel level, const char*, int, const char* function,
                const QString&, const QString& message) override
    {
        QMutexLocker lock(&m_mutex);
        m_records.append({level, QString::fromUtf8(function), message.trimmed()});
    }

private:
    // Guards m_records in both take() and append(). It isn't recursive, so neither may call the
    // other while holding it.
    QMutex m_mutex;
    QVector<Record> m_records;
};

} // namespace

// Fixture for all the tests. m_dir is replaced by init() for each row, while m_log stays
// registered for the whole run and is merely emptied between rows.
class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    CaptureAppender* m_log = nullptr; // owned by the logger
    // The file that a KadrionSettings built on the temporary folder uses, as
    // nativeStoreAndIniStore() confirms. The path changes with each init(), so it must not be kept
    // across rows.
    QString ini() const { return m_dir->filePath("qovra.ini"); }
    // A raw view of the INI file, as another program (or an older build) sees it.
    void writeRaw(const QString& key, const QVariant& value)
    {
        // The object goes out of scope at the end of the call, which writes the value to disk. A
        // settings object created afterwards therefore finds it.
        QSettings raw(ini(), QSettings::IniFormat);
        raw.setValue(key, value);
    }
    // Callers sync their settings object first, so that pending writes are in the file. INI values
    // can come back as text, which is why callers convert with toInt() or toByteArray(). A missing
    // key gives an invalid variant.
    QVariant readRaw(const QString& key)
    {
        QSettings raw(ini(), QSettings::IniFormat);
        return raw.value(key);
    }

private slots:
    // Runs once before the tests. The organization and application names have to be set before the
    // first settings object exists, because they decide where its native store lives.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Quirvanta");
        QCoreApplication::setApplicationName("Qovra");
        m_log = new CaptureAppender;
        // log() reports at Debug level, so the appender has to accept levels below Warning for
        // logWritesTheMainSettings() to see those records.
        m_log->setDetailsLevel(Logger::Trace);
        cuteLoggerInstance()->registerAppender(m_log);
    }

    // Runs before each data row, not once per test function. Assigning the new folder destroys the
    // previous one together with its files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The native store lies outside the temporary folder and has to be emptied by hand.
        // Otherwise an "appdatadir" left by one test would steer createForSession() in a later
        // one. This clears the real per-user store of these names, so run the tests with
        // XDG_CONFIG_HOME set to a scratch folder.
        std::unique_ptr<QSettings> native(nativeStore());
        native->clear();
        native->sync();
        // Comes last so that records left from the previous row don't count for this one.
        m_log->take();
    }

    void everyKeyReadsItsDefaultOnAnEmptyStore_data()
    {
        addKeyColumns();
        for (const Key& k : keyTable())
            addKeyRow(k);
    }
    // Reads through the getter, then checks that reading left no trace in the file. If a getter
    // stored its default, a later change of that default would not reach existing users.
    void everyKeyReadsItsDefaultOnAnEmptyStore()
    {
        QFETCH(QString, key);
        QFETCH(Getter, getter);
        QFETCH(QVariant, defaultValue);
        KadrionSettings settings(m_dir->path());
        QCOMPARE(getter(settings), resolve(defaultValue, m_dir->path()));
        // Forces pending writes out; without this, a key written by the getter might not have
        // reached the file when it is checked.
        settings.sync();
        QVERIFY2(!QSettings(ini(), QSettings::IniFormat).contains(key), "a getter wrote the store");
    }

    void setterRoundTripsThroughTheIniFile_data()
    {
        addKeyColumns();
        for (const Key& k : keyTable()) {
            // The body calls the setter unconditionally, so keys with a null one must not become
            // rows.
            if (k.setter)
                addKeyRow(k);
        }
    }
    // Follows a value through three stages: the object that wrote it, the raw file, and a second
    // object that knows nothing of the first.
    void setterRoundTripsThroughTheIniFile()
    {
        QFETCH(QString, key);
        QFETCH(Getter, getter);
        QFETCH(Setter, setter);
        QFETCH(QVariant, sample);
        {
            // Lives in an inner scope so that it is destroyed before the file is examined.
            KadrionSettings settings(m_dir->path());
            setter(settings, sample);
            QCOMPARE(getter(settings), sample);
            settings.sync();
        }
        QSettings raw(ini(), QSettings::IniFormat);
        // Compares the complete key list, so a setter that also writes a second key, or uses a
        // differently spelled one, fails here.
        QCOMPARE(raw.allKeys(), QStringList{key});
        QVariant stored = raw.value(key);
        // An INI file holds text, so a volume of 40 can come back as the string "40". Converting
        // to the sample's type first makes the comparison one of values rather than of types.
        QVERIFY(stored.convert(sample.userType()));
        QCOMPARE(stored, sample);

        KadrionSettings reopened(m_dir->path());
        QCOMPARE(getter(reopened), sample);
    }

    // Includes the keys without a setter, such as undoLimit, for which this is the check that a
    // stored value is honored.
    void storedValueIsReadBack_data()
    {
        addKeyColumns();
        for (const Key& k : keyTable())
            addKeyRow(k);
    }
    // Writes the file without the settings object, so a failure here points at the getter and not
    // at a setter that happens to make the same mistake.
    void storedValueIsReadBack()
    {
        QFETCH(QString, key);
        QFETCH(Getter, getter);
        QFETCH(QVariant, sample);
        writeRaw(key, sample);
        KadrionSettings settings(m_dir->path());
        QCOMPARE(getter(settings), sample);
    }

    // Values of a foreign type, or text that is no number or flag, must not be
    // taken for a real setting (0 audio channels, undo limit 0 = unlimited).
    void unreadableValueFallsBackToTheDefault_data()
    {
        addKeyColumns();
        // Has to follow the five shared columns, because the rows below append the stored value
        // last.
        QTest::addColumn<QVariant>("stored");
        for (const Key& k : keyTable()) {
            const QString name(k.key);
            // A rectangle converts to none of the setting types, so this row applies to each key,
            // text and list keys included.
            QTest::newRow(qPrintable(name + " rect")) << name << k.getter << k.setter << k.defaultValue
                                                      << k.sample << QVariant(QRect(1, 2, 3, 4));
            if (isTextOrList(k.defaultValue))
                continue;
            // "12abc" must not be read as 12, and an empty text must not become 0 or false. "nan"
            // and "inf" are accepted by Qt's text-to-double conversion, so a getter that relies on
            // that conversion alone would let them through.
            QStringList garbage{"garbage", "", "12abc", "nan", "inf"};
            // Extra cases for whole numbers. The twenty nines exceed even a 64-bit integer, and
            // "1.5" must not be cut to 1. The latter is a proper value for keys such as
            // imageDuration, so it can't be in the common list.
            if (k.defaultValue.userType() == QMetaType::Int)
                garbage << "99999999999999999999" << "1.5";
            for (const QString& text : garbage) {
                QTest::newRow(qPrintable(name + " '" + text + "'"))
                    << name << k.getter << k.setter << k.defaultValue << k.sample << QVariant(text);
            }
        }
    }
    // Checks two things at once: the getter falls back to the default, and it says so in the log.
    void unreadableValueFallsBackToTheDefault()
    {
        QFETCH(QString, key);
        QFETCH(Getter, getter);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, stored);
        writeRaw(key, stored);
        KadrionSettings settings(m_dir->path());
        // Drops records from the construction, so the warning found below must come from the
        // getter call itself.
        m_log->take();
        QCOMPARE(getter(settings), resolve(defaultValue, m_dir->path()));
        const auto records = m_log->take();
        // The key is searched with its quotes, so a warning about "geometryDefault" doesn't count
        // for "geometry". Other records may be present; one matching warning is enough.
        QVERIFY(std::any_of(records.begin(), records.end(), [&](const CaptureAppender::Record& r) {
            return r.level == Logger::Warning && r.message.contains('"' + key + '"');
        }));
    }

    // Each expected value differs from the key's default, so falling back can't pass for
    // understanding: snap defaults to true and is expected false, volume defaults to 88 and is
    // expected 42.
    void hardEditedIniValuesAreUnderstood_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QVariant>("expected");
        // The Getter(...) cast turns the template function into exactly the column's pointer type,
        // which the row's << operator needs.
        QTest::newRow("bool TRUE") << QByteArray("[player]\ngpu=TRUE\n") << Getter(get<&S::playerGPU>) << QVariant(true);
        QTest::newRow("bool 0") << QByteArray("[timeline]\nsnap=0\n") << Getter(get<&S::timelineSnap>) << QVariant(false);
        QTest::newRow("int spaces") << QByteArray("[player]\nvolume= 42 \n") << Getter(get<&S::playerVolume>) << QVariant(42);
        // QSettings takes an unquoted comma for a list separator and delivers two entries. The
        // getter still has to return the single path "/a, b".
        QTest::newRow("unquoted comma") << QByteArray("[General]\nopenPath=/a, b\n") << Getter(get<&S::openPath>)
                                        << QVariant(QString("/a, b"));
        // The opposite case: without a comma QSettings delivers a plain string, and the getter has
        // to make a list of one entry from it.
        QTest::newRow("single recent") << QByteArray("[General]\nrecent=/one.mlt\n") << Getter(get<&S::recent>)
                                       << QVariant(QStringList{"/one.mlt"});
    }
    void hardEditedIniValuesAreUnderstood()
    {
        QFETCH(QByteArray, line);
        QFETCH(Getter, getter);
        QFETCH(QVariant, expected);
        // Written as plain bytes because QSettings would quote and escape the values, and the
        // hand-edited form would be lost. Closing the file before the settings object is built
        // makes sure the content is on disk.
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(line);
        f.close();
        KadrionSettings settings(m_dir->path());
        QCOMPARE(getter(settings), expected);
    }

    // The values read from the junk are mostly left unchecked; what matters is that reading each
    // key returns and that the store still works afterwards.
    void garbageIniFileDoesNotCrash()
    {
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray junk;
        // A fixed formula keeps the junk the same on each run: i = 0 gives 13, i = 1 gives 7932 %
        // 256 = 252. As 7919 is odd, 256 consecutive steps hit each byte value once, so the 4096
        // bytes contain each value 16 times.
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919 + 13) % 256));
        // Adds broken structure to the random bytes: a group header without its closing bracket, a
        // damaged variant, a line with no key and a group with no name.
        junk.append("\n[player\nvolume=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5\\xff)\n=\n[]\n");
        f.write(junk);
        f.close();

        KadrionSettings settings(m_dir->path());
        for (const Key& k : keyTable())
            k.getter(settings);
        // Whatever the junk decoded to, the channel count must stay usable.
        QVERIFY(settings.playerAudioChannels() >= 1);
        // Writing must still work after reading the junk, and a second object has to find the new
        // value in the file.
        settings.setPlayerVolume(12);
        settings.sync();
        QCOMPARE(KadrionSettings(m_dir->path()).playerVolume(), 12);
    }

    void forgedVariantReadsAsItsDefault_data()
    {
        QTest::addColumn<QByteArray>("line");
        // A string list that claims 2^31 entries: decoding it throws std::bad_alloc.
        QTest::newRow("huge list") << QByteArray("recent=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)");
        // The body adds another [player] section after this one. QSettings merges sections of the
        // same name, so the bad volume and the good gpu entry end up in one group.
        QTest::newRow("huge list in a group")
            << QByteArray("[player]\nvolume=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)");
        // QSettings joins a line ending in a backslash with the next one, and keeps
        // line ends inside quotes.
        QTest::newRow("continued over two lines") << QByteArray("recent=@Variant(\\0\\0\\0\\v\\\n\\x7f\\xff\\xff\\xff)");
        // Backslash, CR and LF together count as one continued line end, so a check that looks for
        // a bare LF after the backslash would miss this form.
        QTest::newRow("continued with CR LF") << QByteArray("recent=@Variant(\\0\\0\\0\\v\\x7f\\\r\n\\xff\\xff\\xff)");
        QTest::newRow("quoted over two lines") << QByteArray("recent=\"@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff\n)\"");
    }

    // The forged entry stands between two good ones. Reading openPath and gpu correctly shows that
    // just the bad entry was dropped and not the rest of the file.
    void forgedVariantReadsAsItsDefault()
    {
        QFETCH(QByteArray, line);
        const QByteArray original = "[General]\nopenPath=/some/where\n" + line + "\n[player]\ngpu=true\n";
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
        f.close();

        KadrionSettings settings(m_dir->path());
        // Both keys are asserted in each row, whichever one is forged. The other is simply absent
        // from the file and reads as its default, which keeps one body valid for all rows.
        QVERIFY(settings.recent().isEmpty());
        QCOMPARE(settings.playerVolume(), 88);
        QCOMPARE(settings.openPath(), QString("/some/where"));
        QVERIFY(settings.playerGPU());
        settings.log();
        bool warned = false;
        // The log was last emptied by init(), so a warning counts whether it came from the
        // construction, from a read or from log().
        for (const auto& r : m_log->take())
            warned |= r.level == Logger::Warning && r.message.contains("unreadable")
                      && (r.message.contains("recent") || r.message.contains("volume"));
        QVERIFY(warned);
        // Nothing is lost: the file as it was stays beside the store.
        QCOMPARE(TestSupport::readFile(ini() + ".unreadable"), original);
    }

    // Stored values that the getters translate or limit. The mixed-case rows fix that the
    // translation is case-sensitive: "en" becomes "en_US" while "EN" is returned untouched.
    void specialReads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QVariant>("expected");
        const Getter language = get<&S::language>;
        const Getter deinterlacer = get<&S::playerDeinterlacer>;
        const Getter external = get<&S::playerExternal>;
        const Getter trackHeight = get<&S::timelineTrackHeight>;
        QTest::newRow("en") << "language" << QVariant("en") << language << QVariant("en_US");
        QTest::newRow("en_GB") << "language" << QVariant("en_GB") << language << QVariant("en_GB");
        QTest::newRow("EN") << "language" << QVariant("EN") << language << QVariant("EN");
        QTest::newRow("yadif") << "player/deinterlacer" << QVariant("yadif") << deinterlacer << QVariant("onefield");
        QTest::newRow("yadif-nospatial") << "player/deinterlacer" << QVariant("yadif-nospatial") << deinterlacer
                                         << QVariant("onefield");
        QTest::newRow("YADIF") << "player/deinterlacer" << QVariant("YADIF") << deinterlacer << QVariant("YADIF");
        // The stored word "sdi" reads as no external monitor, while other values such as the
        // screen number "1" pass through.
        QTest::newRow("sdi") << "player/external" << QVariant("sdi") << external << QVariant(QString());
        QTest::newRow("SDI") << "player/external" << QVariant("SDI") << external << QVariant("SDI");
        QTest::newRow("screen 1") << "player/external" << QVariant("1") << external << QVariant("1");
        // Reading applies an upper limit of 64 but no lower one: 200 gives 64, 20 stays 20, and -5
        // stays -5.
        QTest::newRow("height 200") << "timeline/trackHeight" << QVariant(200) << trackHeight << QVariant(64);
        QTest::newRow("height 20") << "timeline/trackHeight" << QVariant(20) << trackHeight << QVariant(20);
        QTest::newRow("height -5") << "timeline/trackHeight" << QVariant(-5) << trackHeight << QVariant(-5);
    }
    // The value bypasses the setters, since a setter may limit it too. setTimelineTrackHeight(),
    // for example, would store 64 and hide what the getter does with 200.
    void specialReads()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(Getter, getter);
        QFETCH(QVariant, expected);
        writeRaw(key, stored);
        KadrionSettings settings(m_dir->path());
        QCOMPARE(getter(settings), expected);
    }

    // Fixes the text and the order of the lines that log() writes. Settings not set here appear
    // with their defaults, such as display method 16.
    void logWritesTheMainSettings()
    {
        KadrionSettings settings(m_dir->path());
        // Set as "en" but expected as "en_US" below, which shows that log() reports the value as
        // the getter gives it and not as it is stored.
        settings.setLanguage("en");
        settings.setPlayerGPU(true);
        settings.setPlayerProfile("atsc_720p_30");
        settings.setPlayerAudioChannels(6);
        // Discards whatever the construction and the setters logged, so the exact record count
        // below holds.
        m_log->take();
        settings.log();
        const auto records = m_log->take();
        const QStringList expected{
            "language \"en_US\"", "deinterlacer \"onefield\"", "external monitor \"\"",
            "GPU processing true", "interpolation \"bilinear\"", "video mode \"atsc_720p_30\"",
            "realtime true", "audio channels 6", "display method 16"};
        // Stops the test on a differing count before the loop indexes both lists with the same i.
        QCOMPARE(records.size(), expected.size());
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i].level, Logger::Debug);
            QCOMPARE(records[i].function, QString("void KadrionSettings::log()"));
            QCOMPARE(records[i].message, expected[i]);
        }
    }

    // Looks at the raw file because the getter limits the value as well. Through the getter alone,
    // a stored 100 would also read as 64 and the setter's own limit would go unchecked.
    void trackHeightIsStoredAtMost64()
    {
        KadrionSettings settings(m_dir->path());
        settings.setTimelineTrackHeight(100);
        settings.sync();
        QCOMPARE(readRaw("timeline/trackHeight").toInt(), 64);
        settings.setTimelineTrackHeight(20);
        settings.sync();
        QCOMPARE(readRaw("timeline/trackHeight").toInt(), 20);
    }

    // The lists are filled first so that there is a key to remove. Emptying the recent list has to
    // work even while clearRecent is on, although a non-empty list is ignored in that state.
    void emptyListsRemoveTheirKey()
    {
        KadrionSettings settings(m_dir->path());
        settings.setEncodeHardware({"h264_qsv"});
        settings.setRecent({"/a.mlt"});
        settings.setEncodeHardware({});
        settings.setClearRecent(true);
        settings.setRecent({});
        settings.sync();
        QSettings raw(ini(), QSettings::IniFormat);
        QVERIFY(!raw.contains("encode/hardware"));
        QVERIFY(!raw.contains("recent"));
        QCOMPARE(settings.encodeHardware(), QStringList());
    }

    // While the flag is on, a non-empty list is ignored and the stored one stays. Turning the flag
    // off does not apply the ignored list; the caller has to set it again.
    void recentIsNotWrittenWhileClearRecentIsOn()
    {
        KadrionSettings settings(m_dir->path());
        settings.setRecent({"/kept.mlt"});
        settings.setClearRecent(true);
        settings.setRecent({"/new.mlt", "/kept.mlt"});
        QCOMPARE(settings.recent(), QStringList{"/kept.mlt"});
        settings.setClearRecent(false);
        settings.setRecent({"/new.mlt", "/kept.mlt"});
        QCOMPARE(settings.recent(), (QStringList{"/new.mlt", "/kept.mlt"}));
    }

    // The name is appended to the key as given. A slash in it therefore adds a group level: "a/b"
    // is stored as filter/favorite/a/b. Names that were not stored read as an empty text, or as
    // true for the loudness meters.
    void nameKeyedFamiliesAppendTheName()
    {
        KadrionSettings settings(m_dir->path());
        settings.setFilterFavorite("frei0r.glow", "yes");
        settings.setFilterFavorite("a/b", "no");
        settings.setLoudnessScopeShowMeter("peak", false);
        settings.sync();
        QSettings raw(ini(), QSettings::IniFormat);
        QCOMPARE(raw.value("filter/favorite/frei0r.glow").toString(), QString("yes"));
        QCOMPARE(raw.value("filter/favorite/a/b").toString(), QString("no"));
        QCOMPARE(raw.value("scope/loudness/peak").toString(), QString("false"));
        QCOMPARE(settings.filterFavorite("frei0r.glow"), QString("yes"));
        QCOMPARE(settings.filterFavorite("other"), QString());
        QCOMPARE(settings.loudnessScopeShowMeter("peak"), false);
        QCOMPARE(settings.loudnessScopeShowMeter("range"), true);
    }

    void layoutsHideReservedNames()
    {
        // Put into the file directly to imitate a list that already contains a reserved name.
        writeRaw("layout/layouts", QStringList{"__2", "B"});
        KadrionSettings settings(m_dir->path());
        QCOMPARE(settings.layouts(), QStringList{"B"});
        // Returns true when the call adds a new layout and false when the name was already listed,
        // so false here doesn't mean that the save failed.
        QVERIFY(settings.setLayout("A", "geomA", "stateA"));
        QCOMPARE(settings.layouts(), (QStringList{"B", "A"}));
        settings.sync();
        // Saving a layout rewrites the whole list, which also drops the reserved "__2" from the
        // file.
        QCOMPARE(readRaw("layout/layouts").toStringList(), (QStringList{"B", "A"}));
        QCOMPARE(readRaw("layout/A_geometry").toByteArray(), QByteArray("geomA"));
        QCOMPARE(readRaw("layout/A_state").toByteArray(), QByteArray("stateA"));

        // Saving again replaces the pair but does not list the name twice.
        QVERIFY(!settings.setLayout("A", "g2", "s2"));
        QCOMPARE(settings.layoutState("A"), QByteArray("s2"));
        QCOMPARE(settings.layouts(), (QStringList{"B", "A"}));

        // A reserved layout is stored, never listed, and cannot be removed.
        QVERIFY(settings.setLayout("__3", QByteArray(), "dock3"));
        QCOMPARE(settings.layoutState("__3"), QByteArray("dock3"));
        QCOMPARE(settings.layouts(), (QStringList{"B", "A"}));
        QVERIFY(!settings.removeLayout("__3"));
        QCOMPARE(settings.layoutState("__3"), QByteArray("dock3"));
        // An unknown name is reported with false, the same answer as for a reserved one.
        QVERIFY(!settings.removeLayout("missing"));
    }

    // Removal has to clear three keys: the geometry, the state, and the list itself once it is
    // empty. The getters then answer as on a new store.
    void removingTheLastLayoutRemovesItsKeys()
    {
        KadrionSettings settings(m_dir->path());
        QVERIFY(settings.setLayout("Only", "g", "s"));
        QVERIFY(settings.removeLayout("Only"));
        settings.sync();
        QSettings raw(ini(), QSettings::IniFormat);
        QVERIFY(!raw.contains("layout/layouts"));
        QVERIFY(!raw.contains("layout/Only_geometry"));
        QVERIFY(!raw.contains("layout/Only_state"));
        QCOMPARE(settings.layouts(), QStringList());
        QCOMPARE(settings.layoutGeometry("Only"), QByteArray());
    }

    // proxyFolder() is a read with a side effect: it creates the "proxies" folder below the data
    // folder.
    void proxyFolderIsMadeOnEveryRead()
    {
        KadrionSettings settings(m_dir->path());
        const QString proxies = m_dir->filePath("proxies");
        QCOMPARE(settings.proxyFolder(), proxies);
        QVERIFY(QDir(proxies).exists());
        QVERIFY(QDir(proxies).removeRecursively());
        // With a folder of its own configured, the getter returns that one, yet it still recreates
        // the default folder removed just above.
        settings.setProxyFolder("/elsewhere");
        QCOMPARE(settings.proxyFolder(), QString("/elsewhere"));
        QVERIFY(QDir(proxies).exists());
    }

    void proxyFolderFallsBackToTheDataFolder()
    {
        // The data folder is a plain file, so no "proxies" can be made in it.
        const QString blocked = m_dir->filePath("blocked");
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The expected result is the data folder itself, "blocked" and not "blocked/proxies",
        // although here it is no usable folder either.
        KadrionSettings settings(blocked);
        QCOMPARE(settings.proxyFolder(), blocked);
    }

    // Without an argument the object uses the native store, with a folder it uses the INI file
    // there. Both live side by side here to show that a write to one is not seen through the
    // other.
    void nativeStoreAndIniStore()
    {
        KadrionSettings native;
        QVERIFY(native.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QVERIFY(native.fileName().contains("Quirvanta"));
        QCOMPARE(native.appDataLocation(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        native.setTheme("light");
        native.sync();
        // The temporary unique_ptr lives until the end of the full expression, so the store is
        // still open while value() is evaluated.
        QCOMPARE(std::unique_ptr<QSettings>(nativeStore())->value("theme").toString(), QString("light"));
        QVERIFY(!QFile::exists(ini()));

        KadrionSettings local(m_dir->path());
        QCOMPARE(local.fileName(), ini());
        QCOMPARE(local.appDataLocation(), m_dir->path());
        QCOMPARE(local.theme(), QString("dark"));
        local.setTheme("system");
        local.sync();
        QVERIFY(QFile::exists(ini()));
        // The local object has just written "system"; the native one must still answer with its
        // own value.
        QCOMPARE(native.theme(), QString("light"));
    }

    void appDataDirPointsAtAnExistingIniFile()
    {
        writeRaw("player/volume", 33);
        const QString folder = m_dir->path() + "/"; // kept exactly as stored
        {
            // The inner scope closes the store, which writes the pointer out before
            // createForSession() looks for it.
            std::unique_ptr<QSettings> native(nativeStore());
            native->setValue("appdatadir", folder);
        }
        // The caller owns the object that createForSession() returns.
        std::unique_ptr<KadrionSettings> chosen(KadrionSettings::createForSession());
        QCOMPARE(chosen->appDataLocation(), folder);
        // The trailing slash stays in the data location but doesn't lead to a doubled slash in the
        // file name.
        QCOMPARE(chosen->fileName(), QFileInfo(ini()).absoluteFilePath());
        QCOMPARE(chosen->playerVolume(), 33);
    }

    // A pointer to a folder without qovra.ini is ignored as a whole: neither its path nor an empty
    // store there is used, and values keep coming from the native store.
    void appDataDirWithoutIniFileKeepsTheNativeStore()
    {
        {
            std::unique_ptr<QSettings> native(nativeStore());
            native->setValue("appdatadir", m_dir->path());
            native->setValue("player/volume", 44);
        }
        std::unique_ptr<KadrionSettings> chosen(KadrionSettings::createForSession());
        QCOMPARE(chosen->appDataLocation(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QCOMPARE(chosen->playerVolume(), 44);
    }

    // Code that keeps a reference from singleton() does not follow the switch, so it has to ask
    // again after setAppDataForSession(). Here the old pointer serves just as an address to
    // compare.
    void dataFolderForTheSessionReplacesTheInstance()
    {
        KadrionSettings* before = &KadrionSettings::singleton();
        QCOMPARE(&KadrionSettings::singleton(), before);
        KadrionSettings::setAppDataForSession(m_dir->path());
        KadrionSettings& after = KadrionSettings::singleton();
        QVERIFY(&after != before);
        QCOMPARE(after.fileName(), ini());
        QCOMPARE(after.appDataLocation(), m_dir->path());

        // An empty folder goes back to the normal choice rather than "/qovra.ini".
        KadrionSettings::setAppDataForSession(QString());
        QVERIFY(KadrionSettings::singleton().fileName() != ini());
        QVERIFY(!KadrionSettings::singleton().fileName().startsWith("/qovra.ini"));
    }

    // The chosen values cover what a copy could damage: a comma, raw bytes, a list and keys inside
    // groups. The target folder doesn't exist yet, so the call has to create it.
    void moveToEmptyFolderCopiesEveryKey()
    {
        KadrionSettings current(m_dir->path());
        current.setPlayerVolume(21);
        current.setOpenPath("/in, here");
        current.setWindowState(kBytes);
        current.setRecent({"/a.mlt", "/b.mlt"});
        // One layout produces three keys: the list, the geometry and the state. With the four
        // settings above, seven keys are expected in the copy.
        current.setLayout("L", "g", "s");

        const QString target = m_dir->filePath("moved");
        QVERIFY(current.setAppDataLocally(target));
        QSettings copy(target + "/qovra.ini", QSettings::IniFormat);
        QStringList keys = copy.allKeys();
        QStringList expectedKeys{"player/volume", "openPath", "windowState", "recent",
                                 "layout/layouts", "layout/L_geometry", "layout/L_state"};
        // Both lists are sorted because the order in which allKeys() returns the keys is not part
        // of the check.
        keys.sort();
        expectedKeys.sort();
        QCOMPARE(keys, expectedKeys);
        KadrionSettings moved(target);
        QCOMPARE(moved.playerVolume(), 21);
        QCOMPARE(moved.openPath(), QString("/in, here"));
        QCOMPARE(moved.windowState(), kBytes);
        QCOMPARE(moved.layouts(), QStringList{"L"});
        // The move is recorded in the native store, where createForSession() finds it at the next
        // start.
        QCOMPARE(std::unique_ptr<QSettings>(nativeStore())->value("appdatadir").toString(), target);
        // The running instance stays on its own store.
        QCOMPARE(current.fileName(), ini());
    }

    // A folder that already has settings wins over the current ones. The file must stay the same
    // byte for byte, so the volume of 77 is not carried over, but the pointer still moves to that
    // folder.
    void moveToFolderWithIniKeepsThatFile()
    {
        const QString target = m_dir->filePath("existing");
        QVERIFY(QDir().mkpath(target));
        {
            QSettings old(target + "/qovra.ini", QSettings::IniFormat);
            old.setValue("player/volume", 5);
        }
        const QByteArray before = fileBytes(target + "/qovra.ini");
        KadrionSettings current(m_dir->path());
        current.setPlayerVolume(77);
        QVERIFY(current.setAppDataLocally(target));
        QCOMPARE(fileBytes(target + "/qovra.ini"), before);
        QCOMPARE(std::unique_ptr<QSettings>(nativeStore())->value("appdatadir").toString(), target);
    }

    // On failure the call returns false and the earlier pointer stays, so the next start still
    // finds its old folder. Two kinds of failure are tried: a folder below a plain file, which
    // can't be created, and an empty path.
    void moveToUnusableFolderLeavesThePointer()
    {
        std::unique_ptr<QSettings>(nativeStore())->setValue("appdatadir", "/previous");
        const QString file = m_dir->filePath("plainfile");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        KadrionSettings current(m_dir->path());
        current.setPlayerVolume(1);
        QVERIFY(!current.setAppDataLocally(file + "/sub"));
        QVERIFY(!current.setAppDataLocally(QString()));
        QCOMPARE(std::unique_ptr<QSettings>(nativeStore())->value("appdatadir").toString(), QString("/previous"));
    }

    // The signal is given as the meta-object spells it, with parameter types but no names or
    // blanks. Several values equal the default, such as true for snap, because the signals are
    // meant to fire on a write and not just on a change.
    void settersEmitOnlyTheirOwnSignal_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<Setter>("setter");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("openPath") << QByteArray("openPathChanged()") << Setter(set<&S::setOpenPath>) << QVariant("/x");
        QTest::newRow("savePath") << QByteArray("savePathChanged()") << Setter(set<&S::setSavePath>) << QVariant("/y");
        QTest::newRow("dragScrub") << QByteArray("timelineDragScrubChanged()") << Setter(set<&S::setTimelineDragScrub>) << QVariant(false);
        QTest::newRow("waveforms") << QByteArray("timelineShowWaveformsChanged()") << Setter(set<&S::setTimelineShowWaveforms>) << QVariant(true);
        QTest::newRow("thumbnails") << QByteArray("timelineShowThumbnailsChanged()") << Setter(set<&S::setTimelineShowThumbnails>) << QVariant(true);
        QTest::newRow("ripple") << QByteArray("timelineRippleChanged()") << Setter(set<&S::setTimelineRipple>) << QVariant(false);
        QTest::newRow("rippleAll") << QByteArray("timelineRippleAllTracksChanged()") << Setter(set<&S::setTimelineRippleAllTracks>) << QVariant(false);
        QTest::newRow("snap") << QByteArray("timelineSnapChanged()") << Setter(set<&S::setTimelineSnap>) << QVariant(true);
        QTest::newRow("center") << QByteArray("timelineCenterPlayheadChanged()") << Setter(set<&S::setTimelineCenterPlayhead>) << QVariant(true);
        QTest::newRow("scrollZoom") << QByteArray("timelineScrollZoomChanged()") << Setter(set<&S::setTimelineScrollZoom>) << QVariant(true);
        QTest::newRow("fbo") << QByteArray("timelineFramebufferWaveformChanged()") << Setter(set<&S::setTimelineFramebufferWaveform>) << QVariant(true);
        QTest::newRow("channels") << QByteArray("playerAudioChannelsChanged(int)") << Setter(set<&S::setPlayerAudioChannels>) << QVariant(6);
        QTest::newRow("gpu") << QByteArray("playerGpuChanged()") << Setter(set<&S::setPlayerGPU>) << QVariant(false);
        QTest::newRow("audioIn") << QByteArray("audioInDurationChanged()") << Setter(set<&S::setAudioInDuration>) << QVariant(1.0);
        QTest::newRow("audioOut") << QByteArray("audioOutDurationChanged()") << Setter(set<&S::setAudioOutDuration>) << QVariant(2.0);
        QTest::newRow("videoIn") << QByteArray("videoInDurationChanged()") << Setter(set<&S::setVideoInDuration>) << QVariant(3.0);
        QTest::newRow("videoOut") << QByteArray("videoOutDurationChanged()") << Setter(set<&S::setVideoOutDuration>) << QVariant(4.0);
        QTest::newRow("playlistThumbs") << QByteArray("playlistThumbnailsChanged()") << Setter(set<&S::setPlaylistThumbnails>) << QVariant("small");
        QTest::newRow("viewMode") << QByteArray("viewModeChanged()") << Setter(set<&S::setViewMode>) << QVariant("icons");
        QTest::newRow("smallIcons") << QByteArray("smallIconsChanged()") << Setter(set<&S::setSmallIcons>) << QVariant(false);
        QTest::newRow("askOutput") << QByteArray("askOutputFilterChanged()") << Setter(set<&S::setAskOutputFilter>) << QVariant(true);
        // Setters without a signal emit nothing.
        QTest::newRow("volume") << QByteArray() << Setter(set<&S::setPlayerVolume>) << QVariant(10);
        QTest::newRow("trackHeight") << QByteArray() << Setter(set<&S::setTimelineTrackHeight>) << QVariant(10);
    }
    // Watches all the signals the class declares, not just the expected one, so a setter that also
    // announces a neighboring setting fails.
    void settersEmitOnlyTheirOwnSignal()
    {
        QFETCH(QByteArray, signal);
        QFETCH(Setter, setter);
        QFETCH(QVariant, value);
        KadrionSettings settings(m_dir->path());
        const QMetaObject* meta = settings.metaObject();
        // QSignalSpy is a QObject and can't be copied or moved, so the vector holds pointers. Its
        // index runs parallel to that of names.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        QVector<QByteArray> names;
        // Starting at methodOffset() skips the signals inherited from QObject, such as
        // destroyed().
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            spies.push_back(std::make_unique<QSignalSpy>(&settings, method));
            names << method.methodSignature();
        }
        // Makes a new or removed signal show up here, as a reminder to adjust the number and the
        // rows.
        QCOMPARE(names.size(), 22);
        if (!signal.isEmpty())
            QVERIFY2(names.contains(signal), signal.constData());

        // The same value twice: the signal fires on every write.
        setter(settings, value);
        // Two identical writes tell "fires on each write" from "fires on a change", which would
        // give a count of 1 or 0.
        setter(settings, value);
        // The expected signal must have fired twice and each other one not at all. Rows without a
        // signal match no name, so zero is expected throughout.
        for (size_t i = 0; i < spies.size(); ++i) {
            const int expected = names[int(i)] == signal ? 2 : 0;
            QVERIFY2(spies[i]->count() == expected, names[int(i)].constData());
        }
        // The one signal here that carries an argument; the first emission has to deliver the new
        // channel count.
        if (signal == "playerAudioChannelsChanged(int)")
            QCOMPARE(spies[size_t(names.indexOf(signal))]->at(0).at(0).toInt(), 6);
    }

    void qmlPropertiesReadWriteAndNotify_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QByteArray>("notify");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QVariant>("value");
        // The QVariant member lets one table hold flags, numbers and texts. Writable rows use a
        // value that differs from the default; for the two read-only rows the value is not used.
        const struct {
            const char* property;
            const char* notify;
            bool writable;
            QVariant value;
        } rows[] = {
            {"timelineDragScrub", "timelineDragScrubChanged", true, true},
            {"timelineShowWaveforms", "timelineShowWaveformsChanged", true, false},
            {"timelineShowThumbnails", "timelineShowThumbnailsChanged", true, false},
            {"timelineRipple", "timelineRippleChanged", true, true},
            {"timelineRippleAllTracks", "timelineRippleAllTracksChanged", true, true},
            {"timelineSnap", "timelineSnapChanged", true, false},
            {"timelineCenterPlayhead", "timelineCenterPlayheadChanged", true, true},
            {"timelineScrollZoom", "timelineScrollZoomChanged", true, false},
            {"timelineFramebufferWaveform", "timelineFramebufferWaveformChanged", true, false},
            {"openPath", "openPathChanged", true, QString("/open")},
            {"savePath", "savePathChanged", true, QString("/save")},
            {"playlistThumbnails", "playlistThumbnailsChanged", true, QString("tall")},
            {"viewMode", "viewModeChanged", true, QString("detailed")},
            {"playerAudioChannels", "playerAudioChannelsChanged", false, 1},
            {"playerGPU", "playerGpuChanged", false, false},
            {"audioInDuration", "audioInDurationChanged", true, 0.25},
            {"audioOutDuration", "audioOutDurationChanged", true, 0.5},
            {"videoInDuration", "videoInDurationChanged", true, 0.75},
            {"videoOutDuration", "videoOutDurationChanged", true, 1.25},
            {"smallIcons", "smallIconsChanged", true, true},
            {"askOutputFilter", "askOutputFilterChanged", true, false},
        };
        for (const auto& r : rows)
            QTest::newRow(r.property) << QByteArray(r.property) << QByteArray(r.notify) << r.writable << r.value;
    }
    // Goes through the meta-object the way QML does, so it catches a property whose read, write or
    // notify entry is wired to the wrong member.
    void qmlPropertiesReadWriteAndNotify()
    {
        QFETCH(QByteArray, property);
        QFETCH(QByteArray, notify);
        QFETCH(bool, writable);
        QFETCH(QVariant, value);
        KadrionSettings settings(m_dir->path());
        const QMetaObject* meta = settings.metaObject();
        // An unknown name gives index -1 and thereby an invalid property, which the next check
        // reports instead of letting the test go on.
        const QMetaProperty prop = meta->property(meta->indexOfProperty(property));
        QVERIFY(prop.isValid());
        // name() is the bare signal name without its parameter list, unlike the signatures used in
        // the signal test above.
        QCOMPARE(prop.notifySignal().name(), notify);
        QCOMPARE(prop.isWritable(), writable);
        if (!writable)
            return;
        // Has to exist before the write, since a spy records just what is emitted after its
        // creation.
        QSignalSpy spy(&settings, prop.notifySignal());
        QVERIFY(settings.setProperty(property, value));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(settings.property(property), value);
    }

    // Worker threads read and write while the GUI thread does too.
    void concurrentUseKeepsValues()
    {
        // Declared before the threads, and so destroyed after them. The workers hold a reference
        // to it.
        KadrionSettings settings(m_dir->path());
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value because the loop changes it while the workers
            // run. It also keeps the key names apart: f0_0 to f0_499 for the first thread, f3_0 to
            // f3_499 for the last.
            threads.emplace_back(QThread::create([&settings, t] {
                for (int i = 0; i < 500; ++i) {
                    settings.setFilterFavorite(QString("f%1_%2").arg(t).arg(i), "yes");
                    settings.playerVolume();
                    settings.appDataLocation();
                }
            }));
            threads.back()->start();
        }
        // The workers merely read the volume and this loop is its sole writer, so the final value
        // must be the last one written, 499.
        for (int i = 0; i < 500; ++i)
            settings.setPlayerVolume(i);
        for (auto& thread : threads)
            QVERIFY(thread->wait(30000));
        settings.sync();
        QSettings raw(ini(), QSettings::IniFormat);
        raw.beginGroup("filter/favorite");
        // Four threads with 500 distinct names each make 2000 keys; a smaller number means that a
        // write was lost.
        QCOMPARE(raw.childKeys().size(), 2000);
        QCOMPARE(settings.playerVolume(), 499);
    }
};

// Creates a QCoreApplication instead of a GUI one, so the tests run without a display. The class
// is defined in this source file, so its moc output has to be included below for the link to
// succeed.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
