/*
 * Keeps the program's persistent settings in one QSettings store, either the native one of the
 * user or an ini file in a chosen data folder. Before a store is opened, its file is checked and
 * entries that make QSettings throw are taken out. singleton() builds the shared object on first
 * use; instanceMutex guards that object, the session folder and the dropped keys, while m_mutex
 * guards the store inside an object. Getters use typed reads that fall back to a default, and
 * setters use write(), which also reports a store that cannot be written.
 */
#include "settings.h"

#include "logger.h"
#include "util.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cmath>
#include <memory>

// This name and the next form the path of the native store, so a change to either leaves the
// settings stored so far behind.
const char* const KadrionSettings::organizationName = "Quirvanta";
const char* const KadrionSettings::applicationName = "Qovra";
// Looked up in the native store only: it names the folder whose ini file takes the native store's
// place.
const char* const KadrionSettings::appDataDirKey = "appdatadir";

namespace {

// Serves as the default height and as the upper bound, applied on reading as well as on writing.
const int kMaxTrackHeight = 64;
const char* const kLayoutsKey = "layout/layouts";
// layouts() leaves out stored names that begin with this.
const char* const kHiddenLayoutPrefix = "__";

// The process-wide instance and the data folder of this run.
QMutex instanceMutex;
std::unique_ptr<KadrionSettings> instance;
// Empty as long as no folder was given for this run; the native store then decides.
QString sessionFolder;

QString standardFolder(QStandardPaths::StandardLocation location)
{
    // value(0) gives an empty string for an empty list, so a platform that names no such folder
    // leads to the home folder.
    const QString folder = QStandardPaths::standardLocations(location).value(0);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// The name "Edit" with the suffix "_state" gives "layout/Edit_state".
QString layoutKey(const QString& name, const char* suffix)
{
    return QStringLiteral("layout/") + name + QLatin1String(suffix);
}

// The typed reads call this and then return their default; the stored value itself stays as it is.
void warnBadValue(const QString& key, const QVariant& value)
{
    LOG_WARNING() << "ignoring unreadable value of setting" << key << value;
}

// Keys taken out of a store before the log was set up.
QStringList droppedKeys;

// Loads the bytes through a real QSettings, so the answer comes from the same parser that will
// read the file later. When the scratch file cannot be written the answer is true: with no proof
// against it, an entry is kept.
bool loadsWithoutThrowing(const QByteArray& ini)
{
    QTemporaryFile scratch;
    // QSettings opens the file by name, so the bytes must have left this object's buffer before
    // the probe starts.
    if (!scratch.open() || scratch.write(ini) != ini.size() || !scratch.flush())
        return true;
    try {
        QSettings probe(scratch.fileName(), QSettings::IniFormat);
        // Listing the keys makes QSettings parse every section, so a value that throws does so
        // here at the latest.
        probe.allKeys();
    } catch (...) {
        // Catches every type, since it matters only that loading failed and not how.
        return false;
    }
    return true;
}

// The entries of an ini file as QSettings reads them: a backslash takes the
// next character (a line end too) into the entry, a quoted part runs over line
// ends, and an unquoted ';' ends the entry. Every byte belongs to one piece.
QList<QByteArray> iniEntries(const QByteArray& data)
{
    QList<QByteArray> entries;
    int start = 0;
    bool inQuotes = false;
    for (int i = 0; i < data.size(); ++i) {
        const char ch = data.at(i);
        if (ch == '\\') {
            // Steps over the escaped character, so an escaped quote does not flip inQuotes and an
            // escaped line end does not close the entry.
            ++i;
            // A carriage return and a line feed side by side are one line end, so both are
            // skipped. Two equal characters are two line ends, and only the first is escaped.
            if (i + 1 < data.size() && data.at(i) != data.at(i + 1)
                && (data.at(i) == '\n' || data.at(i) == '\r') && (data.at(i + 1) == '\n' || data.at(i + 1) == '\r'))
                ++i;
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if ((ch == '\n' || ch == '\r' || ch == ';') && !inQuotes) {
            // The closing character stays with its entry, so the pieces joined together give the
            // input again. "a=1", a line feed and "b=2" give a piece of four bytes and one of
            // three.
            entries << data.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    // The last entry may lack a line end; without this it would be lost when the file is put
    // together again.
    if (start < data.size())
        entries << data.mid(start);
    return entries;
}

void setAside(const QString& iniFile)
{
    // QFile::copy does not overwrite, so an older copy has to go first. Only the latest unreadable
    // file is kept.
    QFile::remove(iniFile + QStringLiteral(".unreadable"));
    QFile::copy(iniFile, iniFile + QStringLiteral(".unreadable"));
}

// QSettings decodes every "@Variant(" value as it loads a file, and a forged
// count in one throws std::bad_alloc out of its constructor, before any window.
// Each such entry is tried alone on a scratch file; the entries that throw leave
// the file (the whole file is kept beside it), so they read as their defaults.
// Should the rest still throw, the program starts on an empty store.
void dropUnreadableValues(const QString& iniFile)
{
    // Called before QSettings opens the file. A missing file, or one that cannot be read, is left
    // alone.
    QFile file(iniFile);
    if (!QFileInfo(iniFile).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray original = file.readAll();
    file.close();
    // The cheap search comes first, so a file without such a value costs no scratch file; one that
    // loads as a whole is not rewritten.
    if (!original.contains("@Variant(") || loadsWithoutThrowing(original))
        return;
    QByteArray kept;
    for (const QByteArray& entry : iniEntries(original)) {
        // The entry gets a section header of its own because it is cut out of its section, and a
        // line end in case it was the last in the file.
        if (entry.contains("@Variant(") && !loadsWithoutThrowing("[General]\n" + entry + '\n')) {
            // QMutex is not recursive by default, so whoever creates a settings object must not
            // hold instanceMutex at that time; createForSession and its callers keep to this.
            QMutexLocker lock(&instanceMutex);
            // Only the name before the equals sign is kept, as the file spells it and without its
            // section; log() names it later.
            droppedKeys << QString::fromUtf8(entry.left(entry.indexOf('=')).trimmed());
            continue;
        }
        // Section headers, comments and blank lines pass through here too, so the entries that
        // stay keep their section and order.
        kept += entry;
    }
    // Entries that load one by one can still fail together, hence this last test of the whole.
    if (!loadsWithoutThrowing(kept))
        kept.clear();
    // Must come before the write below: after it, the copy is the only place where the dropped
    // values can still be found.
    setAside(iniFile);
    QString reason;
    if (!Util::writeFileAtomically(iniFile, kept, nullptr, &reason))
        LOG_WARNING() << "cannot write the cleaned settings" << iniFile << reason;
}

// Returns the format so that the check can stand inside the constructor's initialiser and be done
// before QSettings loads the file. Where the native store is no such .conf file, the check finds
// nothing to do.
QSettings::Format checkedNativeStore()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    dropUnreadableValues(QStringLiteral("%1/%2/%3.conf").arg(folder, KadrionSettings::organizationName,
                                                             KadrionSettings::applicationName));
    return QSettings::NativeFormat;
}

// Hands the path through for the same reason: as an argument of m_settings, it is evaluated before
// the store opens.
QString checkedIniFile(const QString& iniFile)
{
    dropUnreadableValues(iniFile);
    return iniFile;
}

} // namespace

// m_appDataLocation stays empty here, which makes appDataLocation() answer with the platform's
// folder.
KadrionSettings::KadrionSettings()
    : QObject(nullptr)
    , m_settings(checkedNativeStore(), QSettings::UserScope, organizationName, applicationName)
{
}

KadrionSettings::KadrionSettings(const QString& appDataLocation)
    : QObject(nullptr)
    , m_settings(checkedIniFile(iniFileOf(appDataLocation)), QSettings::IniFormat)
    , m_appDataLocation(appDataLocation)
{
}

KadrionSettings::~KadrionSettings() = default;

// The only place that forms this path, so the file written by setAppDataLocally is the one looked
// for at the next start.
QString KadrionSettings::iniFileOf(const QString& folder)
{
    return folder + QStringLiteral("/qovra.ini");
}

// Picks the store in a fixed order: the folder given for this run, then the folder named in the
// native store, then the native store itself. The caller owns the result and must not hold
// instanceMutex.
KadrionSettings* KadrionSettings::createForSession()
{
    QString folder;
    {
        // Only the copy is made under the lock; the constructors below may need the same mutex to
        // note dropped keys.
        QMutexLocker lock(&instanceMutex);
        folder = sessionFolder;
    }
    if (!folder.isEmpty())
        return new KadrionSettings(folder);

    auto native = std::make_unique<KadrionSettings>();
    const QString pointed = native->readString(appDataDirKey);
    // A folder whose ini file is gone, say on a drive that is not connected, is passed over;
    // otherwise the program would start there on an empty store.
    if (!pointed.isEmpty() && QFile::exists(iniFileOf(pointed))) {
        LOG_DEBUG() << "using settings in" << pointed;
        return new KadrionSettings(pointed);
    }
    // Hands on the object already opened, so the native file is not checked and loaded a second
    // time.
    return native.release();
}

// Creates the object on first use, from whichever thread comes first. The lock is let go while the
// object is built, because building it may take the same mutex.
KadrionSettings& KadrionSettings::singleton()
{
    {
        QMutexLocker lock(&instanceMutex);
        if (instance)
            return *instance;
    }
    // Two threads may both get here and build one each; the test below keeps the first. The local
    // pointer is declared before the lock, so a surplus object is destroyed after the mutex is
    // free.
    std::unique_ptr<KadrionSettings> created(createForSession());
    QMutexLocker lock(&instanceMutex);
    if (!instance)
        instance = std::move(created);
    return *instance;
}

// Before the first use this only notes the folder, and singleton() picks it up. Later it replaces
// the object at once, which destroys the old one: a reference taken from singleton() earlier must
// not be used afterwards, and connections to the old object end with it.
void KadrionSettings::setAppDataForSession(const QString& folder)
{
    bool replace = false;
    {
        QMutexLocker lock(&instanceMutex);
        sessionFolder = folder;
        // Read under the same lock that stores the folder; the new object is then built with the
        // mutex free.
        replace = bool(instance);
    }
    if (!replace)
        return;
    std::unique_ptr<KadrionSettings> created(createForSession());
    QMutexLocker lock(&instanceMutex);
    instance = std::move(created);
}

QString KadrionSettings::appDataLocation() const
{
    // Set only for a store that lives in a data folder, so the settings and the other data stay
    // together.
    if (!m_appDataLocation.isEmpty())
        return m_appDataLocation;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Prepares a folder for later starts: copies the current settings there and notes the folder in
// the native store. This object goes on with its own store and folder; the new one counts when
// createForSession next runs. False means that the native store was not touched.
bool KadrionSettings::setAppDataLocally(const QString& folder)
{
    if (folder.isEmpty()) {
        LOG_WARNING() << "no application data folder given";
        return false;
    }
    const QString iniFile = iniFileOf(folder);
    // An ini file already in the folder is taken up with its own values and not overwritten by the
    // current ones.
    if (!QFile::exists(iniFile)) {
        QSettings target(iniFile, QSettings::IniFormat);
        {
            // Held over the whole copy, so a write from another thread cannot fall between listing
            // the keys and reading their values.
            QMutexLocker lock(&m_mutex);
            const QStringList keys = m_settings.allKeys();
            for (const QString& key : keys)
                target.setValue(key, m_settings.value(key));
        }
        // Forces the file out now; the status and the test for the file below would otherwise say
        // nothing about the write.
        target.sync();
        if (target.status() != QSettings::NoError)
            LOG_WARNING() << "failed to write settings to" << iniFile;
    }
    // createForSession ignores a folder without this file, so the folder is noted only once the
    // file is there.
    if (!QFile::exists(iniFile)) {
        LOG_WARNING() << "application data folder not changed, missing" << iniFile;
        return false;
    }
    // A separate object, because m_settings may itself be an ini file and the folder is looked up
    // in the native store.
    QSettings native(QSettings::NativeFormat, QSettings::UserScope, organizationName, applicationName);
    native.setValue(appDataDirKey, folder);
    native.sync();
    return true;
}

// False means that the store cannot be accessed. A format error does not count as a failure here.
bool KadrionSettings::sync()
{
    {
        // The lock ends with this block because reportWriteFailure takes m_mutex itself.
        QMutexLocker lock(&m_mutex);
        m_settings.sync();
    }
    reportWriteFailure();
    QMutexLocker lock(&m_mutex);
    return m_settings.status() != QSettings::AccessError;
}

// A store that cannot be written (a read-only folder, a full disk) would drop
// every change at exit without a word. The log hears of it once a run; the
// signal comes with each failed write, for whoever listens by then.
void KadrionSettings::reportWriteFailure()
{
    QString file;
    bool first = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_settings.status() != QSettings::AccessError)
            return;
        // Test and mark happen under one lock, so two threads that fail together still log only
        // once.
        first = !m_writeFailureLogged;
        m_writeFailureLogged = true;
        file = m_settings.fileName();
    }
    if (first)
        LOG_WARNING() << "settings could not be written to" << file;
    // Sent after the lock is released, so a slot may read or write settings without waiting on
    // this call.
    emit writeFailed(file);
}

QString KadrionSettings::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.fileName();
}

// To be called once the log is set up: it reports the keys dropped while the store was opened,
// then the settings that matter most for playback.
void KadrionSettings::log()
{
    {
        QMutexLocker lock(&instanceMutex);
        for (const QString& key : qAsConst(droppedKeys))
            LOG_WARNING() << "ignoring unreadable value of setting" << key << "(the file is kept as .unreadable)";
        // Emptied after the report, so a second call does not name the same keys again.
        droppedKeys.clear();
    }
    // The values come through the getters, so the log shows what the program uses, defaults and
    // replaced values included.
    LOG_DEBUG() << "language" << language();
    LOG_DEBUG() << "deinterlacer" << playerDeinterlacer();
    LOG_DEBUG() << "external monitor" << playerExternal();
    LOG_DEBUG() << "GPU processing" << playerGPU();
    LOG_DEBUG() << "interpolation" << playerInterpolation();
    LOG_DEBUG() << "video mode" << playerProfile();
    LOG_DEBUG() << "realtime" << playerRealtime();
    LOG_DEBUG() << "audio channels" << playerAudioChannels();
    LOG_DEBUG() << "display method" << drawMethod();
}

// Store access. Values from an INI file come back as text, so the typed reads
// accept text as well as the native types; anything else falls back to the
// default rather than to a made-up value such as 0 audio channels.

QVariant KadrionSettings::readRaw(const QString& key) const
{
    // A missing key gives an invalid QVariant, by which the typed reads tell "not stored", which
    // is silent, from "unreadable", which is logged.
    QMutexLocker lock(&m_mutex);
    return m_settings.value(key);
}

void KadrionSettings::write(const QString& key, const QVariant& value)
{
    {
        // Released before the failure report, which locks m_mutex again and may run slots.
        QMutexLocker lock(&m_mutex);
        m_settings.setValue(key, value);
    }
    // The store writes itself later on its own; a failure of that shows here.
    reportWriteFailure();
}

void KadrionSettings::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    // QSettings also removes keys below this one if it names a group. The next read gives the
    // default again.
    m_settings.remove(key);
}

// Accepts a bool, a whole number or one of four words. Text such as "yes" is logged and gives the
// default.
bool KadrionSettings::readBool(const QString& key, bool defaultValue) const
{
    const QVariant v = readRaw(key);
    if (!v.isValid())
        return defaultValue;
    switch (v.userType()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toLongLong() != 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Compared by hand because QVariant::toBool takes any text as true unless it is empty, "0"
        // or "false".
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        break;
    }
    default:
        break;
    }
    warnBadValue(key, v);
    return defaultValue;
}

int KadrionSettings::readInt(const QString& key, int defaultValue) const
{
    const QVariant v = readRaw(key);
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    const int result = v.toInt(&ok);
    // A bool converts to 0 or 1 without complaint and has to be ruled out by its type. The text
    // "48" gives 48, while "48 kHz" does not convert and gives the default.
    if (ok && v.userType() != QMetaType::Bool)
        return result;
    warnBadValue(key, v);
    return defaultValue;
}

double KadrionSettings::readDouble(const QString& key, double defaultValue) const
{
    const QVariant v = readRaw(key);
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    const double result = v.toDouble(&ok);
    // The texts "inf" and "nan" convert successfully, so the result must also be tested for being
    // finite before it reaches a duration or a zoom.
    if (ok && std::isfinite(result) && v.userType() != QMetaType::Bool)
        return result;
    warnBadValue(key, v);
    return defaultValue;
}

// Text is returned as it is, other types are converted. A list is joined again: the parts "a" and
// "b" give "a, b".
QString KadrionSettings::readString(const QString& key, const QString& defaultValue) const
{
    QVariant v = readRaw(key);
    if (!v.isValid())
        return defaultValue;
    // An unquoted comma in a hand-edited INI file turns the text into a list.
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    if (v.userType() == QMetaType::QString || v.convert(QMetaType::QString))
        return v.toString();
    // Read afresh because convert() works in place, and after a failure v no longer holds the
    // stored value that the warning should show.
    warnBadValue(key, readRaw(key));
    return defaultValue;
}

// An ini file gives a list of one item back as plain text; the conversion makes it a list of one
// again.
QStringList KadrionSettings::readStringList(const QString& key) const
{
    QVariant v = readRaw(key);
    if (!v.isValid())
        return QStringList();
    if (v.userType() == QMetaType::QStringList || v.convert(QMetaType::QStringList))
        return v.toStringList();
    warnBadValue(key, readRaw(key));
    return QStringList();
}

// Text converts to its bytes, so a value that was stored as plain text is accepted too.
QByteArray KadrionSettings::readByteArray(const QString& key) const
{
    QVariant v = readRaw(key);
    if (!v.isValid())
        return QByteArray();
    if (v.userType() == QMetaType::QByteArray || v.convert(QMetaType::QByteArray))
        return v.toByteArray();
    warnBadValue(key, readRaw(key));
    return QByteArray();
}

// Keys without a group.

QString KadrionSettings::language() const
{
    const QString value = readString(QStringLiteral("language"), QLocale::system().name());
    // Applies to the system's locale name as well as to a stored value, so callers never get a
    // bare "en".
    return value == QLatin1String("en") ? QStringLiteral("en_US") : value;
}

void KadrionSettings::setLanguage(const QString& value) { write(QStringLiteral("language"), value); }
double KadrionSettings::imageDuration() const { return readDouble(QStringLiteral("imageDuration"), 4.0); }
void KadrionSettings::setImageDuration(double value) { write(QStringLiteral("imageDuration"), value); }

QString KadrionSettings::openPath() const
{
    // The default is worked out at each read and not stored, so it follows the system's folder
    // until a path is set.
    return readString(QStringLiteral("openPath"), standardFolder(QStandardPaths::MoviesLocation));
}

void KadrionSettings::setOpenPath(const QString& value)
{
    write(QStringLiteral("openPath"), value);
    // The signal comes after the write, so a slot that calls the getter sees the new value. The
    // setters with a signal below keep this order, and they also signal when the value is the same
    // as before.
    emit openPathChanged();
}

QString KadrionSettings::savePath() const
{
    return readString(QStringLiteral("savePath"), standardFolder(QStandardPaths::DocumentsLocation));
}

void KadrionSettings::setSavePath(const QString& value)
{
    write(QStringLiteral("savePath"), value);
    emit savePathChanged();
}

QStringList KadrionSettings::recent() const { return readStringList(QStringLiteral("recent")); }

void KadrionSettings::setRecent(const QStringList& files)
{
    // An empty list removes the key whatever clearRecent() says; a filled one is written only
    // while clearRecent() is off.
    if (files.isEmpty())
        remove(QStringLiteral("recent"));
    else if (!clearRecent())
        write(QStringLiteral("recent"), files);
}

QString KadrionSettings::theme() const { return readString(QStringLiteral("theme"), QStringLiteral("dark")); }
void KadrionSettings::setTheme(const QString& value) { write(QStringLiteral("theme"), value); }
bool KadrionSettings::showTitleBars() const { return readBool(QStringLiteral("titleBars"), true); }
void KadrionSettings::setShowTitleBars(bool value) { write(QStringLiteral("titleBars"), value); }
bool KadrionSettings::showToolBar() const { return readBool(QStringLiteral("toolBar"), true); }
void KadrionSettings::setShowToolBar(bool value) { write(QStringLiteral("toolBar"), value); }
bool KadrionSettings::textUnderIcons() const { return readBool(QStringLiteral("textUnderIcons"), true); }
void KadrionSettings::setTextUnderIcons(bool value) { write(QStringLiteral("textUnderIcons"), value); }
bool KadrionSettings::smallIcons() const { return readBool(QStringLiteral("smallIcons"), false); }

void KadrionSettings::setSmallIcons(bool value)
{
    write(QStringLiteral("smallIcons"), value);
    emit smallIconsChanged();
}

// An empty array means that nothing was stored. The same goes for the other geometry and state
// getters.
QByteArray KadrionSettings::windowGeometry() const { return readByteArray(QStringLiteral("geometry")); }
void KadrionSettings::setWindowGeometry(const QByteArray& value) { write(QStringLiteral("geometry"), value); }
QByteArray KadrionSettings::windowGeometryDefault() const { return readByteArray(QStringLiteral("geometryDefault")); }
void KadrionSettings::setWindowGeometryDefault(const QByteArray& value) { write(QStringLiteral("geometryDefault"), value); }
QByteArray KadrionSettings::windowState() const { return readByteArray(QStringLiteral("windowState")); }
void KadrionSettings::setWindowState(const QByteArray& value) { write(QStringLiteral("windowState"), value); }
QByteArray KadrionSettings::windowStateDefault() const { return readByteArray(QStringLiteral("windowStateDefault")); }
void KadrionSettings::setWindowStateDefault(const QByteArray& value) { write(QStringLiteral("windowStateDefault"), value); }
QString KadrionSettings::exportFrameSuffix() const { return readString(QStringLiteral("exportFrameSuffix"), QStringLiteral(".png")); }
void KadrionSettings::setExportFrameSuffix(const QString& value) { write(QStringLiteral("exportFrameSuffix"), value); }
bool KadrionSettings::convertAdvanced() const { return readBool(QStringLiteral("convertAdvanced"), false); }
void KadrionSettings::setConvertAdvanced(bool value) { write(QStringLiteral("convertAdvanced"), value); }
QString KadrionSettings::gaClientId() const { return readString(QStringLiteral("gaClientId")); }
void KadrionSettings::setGaClientId(const QString& value) { write(QStringLiteral("gaClientId"), value); }
QString KadrionSettings::gaTrackingId() const { return readString(QStringLiteral("gaTrackingId"), QStringLiteral("UA-583071935-7")); }
void KadrionSettings::setGaTrackingId(const QString& value) { write(QStringLiteral("gaTrackingId"), value); }
QString KadrionSettings::firstInstallTime() const { return readString(QStringLiteral("firstInstallTime")); }
void KadrionSettings::setFirstInstallTime(const QString& value) { write(QStringLiteral("firstInstallTime"), value); }
bool KadrionSettings::showConvertClipDialog() const { return readBool(QStringLiteral("showConvertClipDialog"), true); }
void KadrionSettings::setShowConvertClipDialog(bool value) { write(QStringLiteral("showConvertClipDialog"), value); }
// Holds the number of a Qt application attribute as a plain int, so a stored value has meaning
// only as one of Qt's enum values.
int KadrionSettings::drawMethod() const { return readInt(QStringLiteral("opengl"), Qt::AA_UseOpenGLES); }
void KadrionSettings::setDrawMethod(int value) { write(QStringLiteral("opengl"), value); }
bool KadrionSettings::noUpgrade() const { return readBool(QStringLiteral("noupgrade"), false); }
void KadrionSettings::setNoUpgrade(bool value) { write(QStringLiteral("noupgrade"), value); }
bool KadrionSettings::checkUpgradeAutomatic() const { return readBool(QStringLiteral("checkUpgradeAutomatic"), false); }
void KadrionSettings::setCheckUpgradeAutomatic(bool value) { write(QStringLiteral("checkUpgradeAutomatic"), value); }
// The key's spelling is part of the stored format.
bool KadrionSettings::askUpgradeAutomatic() const { return readBool(QStringLiteral("askUpgradeAutmatic"), true); }
void KadrionSettings::setAskUpgradeAutomatic(bool value) { write(QStringLiteral("askUpgradeAutmatic"), value); }
bool KadrionSettings::clearRecent() const { return readBool(QStringLiteral("clearRecent"), false); }
void KadrionSettings::setClearRecent(bool value) { write(QStringLiteral("clearRecent"), value); }

QString KadrionSettings::projectsFolder() const
{
    return readString(QStringLiteral("projectsFolder"), standardFolder(QStandardPaths::MoviesLocation));
}

void KadrionSettings::setProjectsFolder(const QString& value) { write(QStringLiteral("projectsFolder"), value); }
// There is no setter here, so a limit other than 1000 can only come from the store.
int KadrionSettings::undoLimit() const { return readInt(QStringLiteral("undoLimit"), 1000); }

// "encode"

QString KadrionSettings::encodePath() const
{
    return readString(QStringLiteral("encode/path"), standardFolder(QStandardPaths::MoviesLocation));
}

void KadrionSettings::setEncodePath(const QString& value) { write(QStringLiteral("encode/path"), value); }
bool KadrionSettings::encodeFreeSpaceCheck() const { return readBool(QStringLiteral("encode/freeSpaceCheck"), true); }
void KadrionSettings::setEncodeFreeSpaceCheck(bool value) { write(QStringLiteral("encode/freeSpaceCheck"), value); }
bool KadrionSettings::encodeUseHardware() const { return readBool(QStringLiteral("encode/useHardware"), false); }
void KadrionSettings::setEncodeUseHardware(bool value) { write(QStringLiteral("encode/useHardware"), value); }
QStringList KadrionSettings::encodeHardware() const { return readStringList(QStringLiteral("encode/hardware")); }

void KadrionSettings::setEncodeHardware(const QStringList& value)
{
    // Removing the key has the same effect as storing an empty list, since readStringList gives an
    // empty list for a missing key.
    if (value.isEmpty())
        remove(QStringLiteral("encode/hardware"));
    else
        write(QStringLiteral("encode/hardware"), value);
}

bool KadrionSettings::encodeAdvanced() const { return readBool(QStringLiteral("encode/advanced"), false); }
void KadrionSettings::setEncodeAdvanced(bool value) { write(QStringLiteral("encode/advanced"), value); }
bool KadrionSettings::encodeParallelProcessing() const { return readBool(QStringLiteral("encode/parallelProcessing"), false); }
void KadrionSettings::setEncodeParallelProcessing(bool value) { write(QStringLiteral("encode/parallelProcessing"), value); }
// The numbers of this group come back as stored, with no test of their range; code that uses one
// as an index has to bound it.
int KadrionSettings::encodeSuffix() const { return readInt(QStringLiteral("encode/suffix"), 0); }
void KadrionSettings::setEncodeSuffix(int value) { write(QStringLiteral("encode/suffix"), value); }
int KadrionSettings::encodeVcodec() const { return readInt(QStringLiteral("encode/vcodec"), 0); }
void KadrionSettings::setEncodeVcodec(int value) { write(QStringLiteral("encode/vcodec"), value); }
int KadrionSettings::encodeResolution() const { return readInt(QStringLiteral("encode/resolution"), 2); }
void KadrionSettings::setEncodeResolution(int value) { write(QStringLiteral("encode/resolution"), value); }
int KadrionSettings::encodeABitrate() const { return readInt(QStringLiteral("encode/aBitrate"), 2); }
void KadrionSettings::setEncodeABitrate(int value) { write(QStringLiteral("encode/aBitrate"), value); }
int KadrionSettings::encodeAChannel() const { return readInt(QStringLiteral("encode/aChannel"), 1); }
void KadrionSettings::setEncodeAChannel(int value) { write(QStringLiteral("encode/aChannel"), value); }
int KadrionSettings::encodeACodec() const { return readInt(QStringLiteral("encode/aCodec"), 0); }
void KadrionSettings::setEncodeACodec(int value) { write(QStringLiteral("encode/aCodec"), value); }
int KadrionSettings::encodeASampleRate() const { return readInt(QStringLiteral("encode/aSampleRate"), 0); }
void KadrionSettings::setEncodeASampleRate(int value) { write(QStringLiteral("encode/aSampleRate"), value); }
int KadrionSettings::encodeFrameRate() const { return readInt(QStringLiteral("encode/frameRate"), 2); }
void KadrionSettings::setEncodeFrameRate(int value) { write(QStringLiteral("encode/frameRate"), value); }

// "player"

int KadrionSettings::playerAudioChannels() const { return readInt(QStringLiteral("player/audioChannels"), 1); }

void KadrionSettings::setPlayerAudioChannels(int value)
{
    write(QStringLiteral("player/audioChannels"), value);
    // Carries the value with it, so a slot need not read the store.
    emit playerAudioChannelsChanged(value);
}

QString KadrionSettings::playerDeinterlacer() const
{
    const QString value = readString(QStringLiteral("player/deinterlacer"), QStringLiteral("onefield"));
    // These methods are no longer offered for the preview.
    if (value == QLatin1String("yadif") || value == QLatin1String("yadif-nospatial"))
        return QStringLiteral("onefield");
    // Only the answer is replaced; the store keeps the older name until a new value is set.
    return value;
}

void KadrionSettings::setPlayerDeinterlacer(const QString& value) { write(QStringLiteral("player/deinterlacer"), value); }

QString KadrionSettings::playerExternal() const
{
    const QString value = readString(QStringLiteral("player/external"));
    // A stored "sdi" reads like no external monitor at all, again without a change to the store.
    return value == QLatin1String("sdi") ? QString() : value;
}

void KadrionSettings::setPlayerExternal(const QString& value) { write(QStringLiteral("player/external"), value); }
QString KadrionSettings::playerGamma() const { return readString(QStringLiteral("player/gamma"), QStringLiteral("bt709")); }
void KadrionSettings::setPlayerGamma(const QString& value) { write(QStringLiteral("player/gamma"), value); }
bool KadrionSettings::playerGPU() const { return readBool(QStringLiteral("player/gpu"), false); }

void KadrionSettings::setPlayerGPU(bool value)
{
    write(QStringLiteral("player/gpu"), value);
    emit playerGpuChanged();
}

bool KadrionSettings::playerJACK() const { return readBool(QStringLiteral("player/jack"), false); }
void KadrionSettings::setPlayerJACK(bool value) { write(QStringLiteral("player/jack"), value); }
QString KadrionSettings::playerInterpolation() const { return readString(QStringLiteral("player/interpolation"), QStringLiteral("bilinear")); }
void KadrionSettings::setPlayerInterpolation(const QString& value) { write(QStringLiteral("player/interpolation"), value); }
bool KadrionSettings::playerWarnGPU() const { return readBool(QStringLiteral("player/warnGPU"), false); }
int KadrionSettings::playerKeyerMode() const { return readInt(QStringLiteral("player/keyer"), 0); }
void KadrionSettings::setPlayerKeyerMode(int value) { write(QStringLiteral("player/keyer"), value); }
bool KadrionSettings::playerMuted() const { return readBool(QStringLiteral("player/muted"), false); }
void KadrionSettings::setPlayerMuted(bool value) { write(QStringLiteral("player/muted"), value); }
QString KadrionSettings::playerProfile() const { return readString(QStringLiteral("player/profile")); }
void KadrionSettings::setPlayerProfile(const QString& value) { write(QStringLiteral("player/profile"), value); }
bool KadrionSettings::playerProgressive() const { return readBool(QStringLiteral("player/progressive"), true); }
void KadrionSettings::setPlayerProgressive(bool value) { write(QStringLiteral("player/progressive"), value); }
bool KadrionSettings::playerRealtime() const { return readBool(QStringLiteral("player/realtime"), true); }
void KadrionSettings::setPlayerRealtime(bool value) { write(QStringLiteral("player/realtime"), value); }
bool KadrionSettings::playerScrubAudio() const { return readBool(QStringLiteral("player/scrubAudio"), true); }
void KadrionSettings::setPlayerScrubAudio(bool value) { write(QStringLiteral("player/scrubAudio"), value); }
int KadrionSettings::playerVolume() const { return readInt(QStringLiteral("player/volume"), 88); }
void KadrionSettings::setPlayerVolume(int value) { write(QStringLiteral("player/volume"), value); }
// Kept as a double and narrowed here: 1.1 as a float is stored as 1.1 and narrows back to the same
// float.
float KadrionSettings::playerZoom() const { return float(readDouble(QStringLiteral("player/zoom"), 0.0)); }

void KadrionSettings::setPlayerZoom(float value)
{
    // Stored as a plain number (a float variant would be written as binary),
    // rounded to float precision so the file shows 1.1 rather than 1.10000002.
    write(QStringLiteral("player/zoom"), QString::number(double(value), 'g', 7).toDouble());
}

int KadrionSettings::playerPreviewScale() const { return readInt(QStringLiteral("player/previewScale"), 0); }
void KadrionSettings::setPlayerPreviewScale(int value) { write(QStringLiteral("player/previewScale"), value); }
int KadrionSettings::playerVideoDelayMs() const { return readInt(QStringLiteral("player/videoDelayMs"), 0); }
void KadrionSettings::setPlayerVideoDelayMs(int value) { write(QStringLiteral("player/videoDelayMs"), value); }

// "playlist"

QString KadrionSettings::viewMode() const { return readString(QStringLiteral("playlist/viewMode")); }

void KadrionSettings::setViewMode(const QString& value)
{
    write(QStringLiteral("playlist/viewMode"), value);
    emit viewModeChanged();
}

QString KadrionSettings::playlistThumbnails() const { return readString(QStringLiteral("playlist/thumbnails"), QStringLiteral("small")); }

void KadrionSettings::setPlaylistThumbnails(const QString& value)
{
    write(QStringLiteral("playlist/thumbnails"), value);
    emit playlistThumbnailsChanged();
}

bool KadrionSettings::playlistAutoplay() const { return readBool(QStringLiteral("playlist/autoplay"), true); }
void KadrionSettings::setPlaylistAutoplay(bool value) { write(QStringLiteral("playlist/autoplay"), value); }

// "timeline"

bool KadrionSettings::timelineDragScrub() const { return readBool(QStringLiteral("timeline/dragScrub"), false); }

void KadrionSettings::setTimelineDragScrub(bool value)
{
    write(QStringLiteral("timeline/dragScrub"), value);
    emit timelineDragScrubChanged();
}

bool KadrionSettings::timelineShowWaveforms() const { return readBool(QStringLiteral("timeline/waveforms"), true); }

void KadrionSettings::setTimelineShowWaveforms(bool value)
{
    write(QStringLiteral("timeline/waveforms"), value);
    emit timelineShowWaveformsChanged();
}

bool KadrionSettings::timelineShowThumbnails() const { return readBool(QStringLiteral("timeline/thumbnails"), true); }

void KadrionSettings::setTimelineShowThumbnails(bool value)
{
    write(QStringLiteral("timeline/thumbnails"), value);
    emit timelineShowThumbnailsChanged();
}

bool KadrionSettings::timelineRipple() const { return readBool(QStringLiteral("timeline/ripple"), false); }

void KadrionSettings::setTimelineRipple(bool value)
{
    write(QStringLiteral("timeline/ripple"), value);
    emit timelineRippleChanged();
}

bool KadrionSettings::timelineRippleAllTracks() const { return readBool(QStringLiteral("timeline/rippleAllTracks"), false); }

void KadrionSettings::setTimelineRippleAllTracks(bool value)
{
    write(QStringLiteral("timeline/rippleAllTracks"), value);
    emit timelineRippleAllTracksChanged();
}

bool KadrionSettings::timelineSnap() const { return readBool(QStringLiteral("timeline/snap"), true); }

void KadrionSettings::setTimelineSnap(bool value)
{
    write(QStringLiteral("timeline/snap"), value);
    emit timelineSnapChanged();
}

bool KadrionSettings::timelineCenterPlayhead() const { return readBool(QStringLiteral("timeline/centerPlayhead"), false); }

void KadrionSettings::setTimelineCenterPlayhead(bool value)
{
    write(QStringLiteral("timeline/centerPlayhead"), value);
    emit timelineCenterPlayheadChanged();
}

int KadrionSettings::timelineTrackHeight() const
{
    // Bounded on reading too, since a file edited by hand may hold more: 100 gives 64, while 40
    // stays 40. There is no lower bound.
    return qMin(readInt(QStringLiteral("timeline/trackHeight"), kMaxTrackHeight), kMaxTrackHeight);
}

void KadrionSettings::setTimelineTrackHeight(int value)
{
    write(QStringLiteral("timeline/trackHeight"), qMin(value, kMaxTrackHeight));
}

bool KadrionSettings::timelineScrollZoom() const { return readBool(QStringLiteral("timeline/scrollZoom"), true); }

void KadrionSettings::setTimelineScrollZoom(bool value)
{
    write(QStringLiteral("timeline/scrollZoom"), value);
    emit timelineScrollZoomChanged();
}

bool KadrionSettings::timelineFramebufferWaveform() const { return readBool(QStringLiteral("timeline/framebufferWaveform"), true); }

void KadrionSettings::setTimelineFramebufferWaveform(bool value)
{
    // TimelineWaveform reads this in its constructor, so a new value counts for waveforms made
    // from then on.
    write(QStringLiteral("timeline/framebufferWaveform"), value);
    emit timelineFramebufferWaveformChanged();
}

// "filter"

QString KadrionSettings::filterFavorite(const QString& filterName) const
{
    // Each filter has a key of its own; a filter without one gives an empty string.
    return readString(QStringLiteral("filter/favorite/") + filterName);
}

void KadrionSettings::setFilterFavorite(const QString& filterName, const QString& value)
{
    write(QStringLiteral("filter/favorite/") + filterName, value);
}

double KadrionSettings::audioInDuration() const { return readDouble(QStringLiteral("filter/audioInDuration"), 1.0); }

void KadrionSettings::setAudioInDuration(double value)
{
    write(QStringLiteral("filter/audioInDuration"), value);
    emit audioInDurationChanged();
}

double KadrionSettings::audioOutDuration() const { return readDouble(QStringLiteral("filter/audioOutDuration"), 1.0); }

void KadrionSettings::setAudioOutDuration(double value)
{
    write(QStringLiteral("filter/audioOutDuration"), value);
    emit audioOutDurationChanged();
}

double KadrionSettings::videoInDuration() const { return readDouble(QStringLiteral("filter/videoInDuration"), 1.0); }

void KadrionSettings::setVideoInDuration(double value)
{
    write(QStringLiteral("filter/videoInDuration"), value);
    emit videoInDurationChanged();
}

double KadrionSettings::videoOutDuration() const { return readDouble(QStringLiteral("filter/videoOutDuration"), 1.0); }

void KadrionSettings::setVideoOutDuration(double value)
{
    write(QStringLiteral("filter/videoOutDuration"), value);
    emit videoOutDurationChanged();
}

bool KadrionSettings::askOutputFilter() const { return readBool(QStringLiteral("filter/askOutput"), true); }

void KadrionSettings::setAskOutputFilter(bool value)
{
    write(QStringLiteral("filter/askOutput"), value);
    emit askOutputFilterChanged();
}

// "scope"

bool KadrionSettings::loudnessScopeShowMeter(const QString& meter) const
{
    // A meter whose key was never written counts as shown.
    return readBool(QStringLiteral("scope/loudness/") + meter, true);
}

void KadrionSettings::setLoudnessScopeShowMeter(const QString& meter, bool value)
{
    write(QStringLiteral("scope/loudness/") + meter, value);
}

// "layout"

QStringList KadrionSettings::layouts() const
{
    QStringList result;
    const QStringList stored = readStringList(QLatin1String(kLayoutsKey));
    for (const QString& name : stored) {
        if (!name.startsWith(QLatin1String(kHiddenLayoutPrefix)))
            result << name;
    }
    return result;
}

// Stores a layout under its name. True means that the name was new to the list; for a known name
// the geometry and state are replaced and the list is left alone.
bool KadrionSettings::setLayout(const QString& name, const QByteArray& geometry, const QByteArray& state)
{
    QStringList names = layouts();
    const bool added = !names.contains(name);
    if (added) {
        names << name;
        write(QLatin1String(kLayoutsKey), names);
    }
    write(layoutKey(name, "_geometry"), geometry);
    write(layoutKey(name, "_state"), state);
    return added;
}

// Returns false and changes nothing when layouts() does not give the name, which includes names
// with the hidden prefix.
bool KadrionSettings::removeLayout(const QString& name)
{
    QStringList names = layouts();
    if (!names.contains(name))
        return false;
    names.removeAll(name);
    // With the last name gone the key goes too, and layouts() then reads as an empty list.
    if (names.isEmpty())
        remove(QLatin1String(kLayoutsKey));
    else
        write(QLatin1String(kLayoutsKey), names);
    // Geometry and state have keys of their own outside the list, so they would stay in the store
    // if only the name were removed.
    remove(layoutKey(name, "_geometry"));
    remove(layoutKey(name, "_state"));
    return true;
}

QByteArray KadrionSettings::layoutGeometry(const QString& name) const { return readByteArray(layoutKey(name, "_geometry")); }
QByteArray KadrionSettings::layoutState(const QString& name) const { return readByteArray(layoutKey(name, "_state")); }
// The default of -1 tells a mode that was never stored from a stored 0.
int KadrionSettings::layoutMode() const { return readInt(QStringLiteral("layout/mode"), -1); }
void KadrionSettings::setLayoutMode(int value) { write(QStringLiteral("layout/mode"), value); }

// "proxy"

bool KadrionSettings::proxyEnabled() const { return readBool(QStringLiteral("proxy/enabled"), false); }
void KadrionSettings::setProxyEnabled(bool value) { write(QStringLiteral("proxy/enabled"), value); }

QString KadrionSettings::proxyFolder() const
{
    // The default folder is made on every read, also when another one is stored.
    const QString appData = appDataLocation();
    // Used as it is when the subfolder cannot be made, so the default still names the data folder.
    QString defaultFolder = appData;
    QDir dir(appData);
    // The test for an empty path matters: QDir takes an empty path as the current directory, and
    // the folder would be made wherever the program was started.
    if (!appData.isEmpty() && dir.mkpath(QStringLiteral("proxies")))
        defaultFolder = dir.filePath(QStringLiteral("proxies"));
    return readString(QStringLiteral("proxy/folder"), defaultFolder);
}

void KadrionSettings::setProxyFolder(const QString& value) { write(QStringLiteral("proxy/folder"), value); }
bool KadrionSettings::proxyUseProjectFolder() const { return readBool(QStringLiteral("proxy/useProjectFolder"), true); }
void KadrionSettings::setProxyUseProjectFolder(bool value) { write(QStringLiteral("proxy/useProjectFolder"), value); }
bool KadrionSettings::proxyUseHardware() const { return readBool(QStringLiteral("proxy/useHardware"), false); }
void KadrionSettings::setProxyUseHardware(bool value) { write(QStringLiteral("proxy/useHardware"), value); }
