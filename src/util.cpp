/*
 * Collects stateless helpers for paths, file writing, memory checks, MLT producers and number
 * text. Path helpers first cut off a query suffix, marked by a backslash and question mark, before
 * they look at the disk. Atomic writing goes through a temporary file, and through a second, short
 * name when the final name leaves no room for the temporary suffix. The producer helpers keep a
 * clip's original resource and length in underscore properties, so that speed changes can be
 * applied repeatedly or undone. Failures come back as return values, with a message box in the one
 * helper that warns about unwritable folders.
 */
#include "util.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <sys/stat.h>
#include <mlt++/MltProducer.h>
#include <mlt++/MltProperties.h>

#include "filenameroom.h"
#include "logger.h"
#include "memorylimit.h"
#include "proxymanager.h"
#include "qmltypes/qmlapplication.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const qint64 kHashChunk = 1000000;
const quint32 kLowMemoryKiB = 262144;

// Decimal separators that stored numbers may carry from other locales.
const QChar kDecimalPoints[] = {
    QChar('.'), QChar(','), QChar(' '), QChar('\''), QChar(0x00B7), QChar(0x02D9),
    QChar(0x066B), QChar(0x066C), QChar(0x2009), QChar(0x202F), QChar(0x2396)
};

// Expects eight characters before the first dot and a known suffix in either case, as in
// GX010042.MP4. Which chapter it is gets decided by the prefix tests.
bool isGoProChapterName(const QFileInfo& info)
{
    static const QStringList suffixes {"MP4", "LRV", "360", "WAV"};
    return info.baseName().size() == 8 && suffixes.contains(info.suffix().toUpper());
}

bool isLaterGoProChapter(const QFileInfo& info)
{
    static const QStringList prefixes {"GP", "GH", "GL", "GM", "GS", "GX"};
    const QString prefix = info.baseName().left(2).toUpper();
    return prefixes.contains(prefix) && !Util::isFirstGoProChapter(info);
}

// Drops the four characters that hold the prefix and chapter, so GX010042 and GX020042 both give
// 0042 and meet in one group.
QString goProClipKey(const QFileInfo& info)
{
    return info.baseName().mid(4);
}

}

// An empty result means that the file could not be opened; an empty file still gives the MD5 of no
// bytes.
QString Util::getFileHash(const QString& path)
{
    QFile file(removeQueryString(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes;
    // Large files are hashed by their first and last 1,000,000 bytes, which keeps the cost
    // constant for long videos. A change confined to the middle therefore leaves the hash as it
    // was. At exactly 2,000,000 bytes the whole file is read, which gives the same bytes as the
    // two pieces would.
    if (file.size() > 2 * kHashChunk) {
        bytes = file.read(kHashChunk);
        if (file.seek(file.size() - kHashChunk))
            bytes.append(file.readAll());
    } else {
        bytes = file.readAll();
    }
    file.close();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString Util::getHash(Mlt::Properties& properties)
{
    // A hash already stored on the producer wins, so the file is not read again even if it has
    // changed since.
    QString hash = QString::fromLatin1(properties.get("kadrion:hash"));
    if (!hash.isEmpty())
        return hash;

    const QString service = QString::fromUtf8(properties.get("mlt_service"));
    QString file;
    // The service decides which property names the media. A proxy is hashed by the original it
    // stands for, so the proxy and its original share a hash; timewarp and vidstab keep the file
    // name outside resource.
    if (properties.get_int("kadrion:proxy") && properties.property_exists("kadrion:resource"))
        file = QString::fromUtf8(properties.get("kadrion:resource"));
    else if (service == "timewarp")
        file = QString::fromUtf8(properties.get("warp_resource"));
    else if (service == "vidstab")
        file = QString::fromUtf8(properties.get("filename"));
    else
        file = QString::fromUtf8(properties.get("resource"));

    hash = getFileHash(file);
    // A failed hash is not stored, so a file that is missing now gets another chance on the next
    // call.
    if (!hash.isEmpty())
        properties.set("kadrion:hash", hash.toLatin1().constData());
    return hash;
}

QString Util::removeQueryString(const QString& s)
{
    // The marker is a backslash followed by a question mark, plain or percent-encoded, because a
    // question mark alone may belong to a file name. With clip.mp4\?a=1 the result is clip.mp4. A
    // marker at the very start leaves the string whole.
    int i = s.lastIndexOf("\\?");
    if (i < 0)
        i = s.lastIndexOf("%5C?");
    return i > 0 ? s.left(i) : s;
}

QString Util::baseName(const QString& filePath, bool trimQuery)
{
    // Text that is not an absolute path, such as a network address or a colour, comes back
    // unchanged, even with trimQuery set.
    if (!filePath.startsWith('/') && !hasDriveLetter(filePath))
        return filePath;
    // The query suffix itself holds a backslash: look for separators before it.
    const QString path = removeQueryString(filePath);
    // Both parts are cut from the same string, so nothing is lost between them: /media/a.mp4\?x=1
    // splits into /media/a.mp4 and \?x=1, and gives a.mp4 or a.mp4\?x=1 depending on trimQuery.
    const QString query = filePath.mid(path.size());
    const int separator = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(separator + 1) + (trimQuery ? QString() : query);
}

QString Util::removeFileScheme(const QUrl& url)
{
    // A local path is already decoded; decoding it again would corrupt names
    // that contain a percent sign.
    if (url.scheme() == "file")
        return url.url(QUrl::PreferLocalFile);
    return QUrl::fromPercentEncoding(url.url().toUtf8());
}

bool Util::hasDriveLetter(const QString& path)
{
    // Looks at the second and third characters, so C:/clips matches while a bare C: or C:clip does
    // not.
    const QString s = path.mid(1, 2);
    return s == ":/" || s == ":\\";
}

bool Util::isPipeOrDevice(const QString& path)
{
    // stat follows links, so a link to a pipe or device counts as one. A path that cannot be
    // examined counts as neither.
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
}

bool Util::removeLink(const QString& path)
{
    if (!QFileInfo(path).isSymLink())
        return false;
    LOG_WARNING() << "removing the link" << path << "instead of following it";
    // Removing a link deletes the link itself and leaves its target alone. The return value says
    // that the path was a link.
    QFile::remove(path);
    return true;
}

QList<QUrl> Util::expandDirectories(const QList<QUrl>& urls)
{
    QList<QUrl> result;
    for (const QUrl& url : urls) {
        const QString path = removeFileScheme(url);
        const QFileInfo info(path);
        if (info.isDir()) {
            // Goes one level deep: subfolders are skipped, and unreadable files are left out. The
            // files take the folder's place in the list, ordered by name.
            const auto entries = QDir(path).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
            for (const QFileInfo& entry : entries)
                result << QUrl::fromLocalFile(entry.filePath());
        } else {
            result << url;
        }
    }
    return result;
}

bool Util::isFirstGoProChapter(const QFileInfo& info)
{
    static const QStringList prefixes {"GOPR", "GH01", "GL01", "GM01", "GS01", "GX01"};
    return prefixes.contains(info.baseName().left(4).toUpper());
}

// Returns local paths with the chapters of each GoPro recording together and in order, followed by
// the remaining files in the order given. For GX020042.MP4, a.mov, GX010042.MP4 the result is
// GX010042.MP4, GX020042.MP4, a.mov.
QStringList Util::sortedFileList(const QList<QUrl>& urls)
{
    QMap<QString, QStringList> groups;
    QSet<int> grouped;
    QList<QFileInfo> infos;
    for (const QUrl& url : urls)
        infos << QFileInfo(removeFileScheme(url));

    // First chapters open the groups in a pass of their own, so a later chapter finds its group
    // even when it was listed earlier.
    for (int i = 0; i < infos.size(); ++i) {
        if (isGoProChapterName(infos[i]) && isFirstGoProChapter(infos[i])) {
            groups[goProClipKey(infos[i])] << infos[i].filePath();
            grouped << i;
        }
    }
    for (int i = 0; i < infos.size(); ++i) {
        if (isGoProChapterName(infos[i]) && isLaterGoProChapter(infos[i])) {
            auto group = groups.find(goProClipKey(infos[i]));
            // A later chapter whose first one was not given stays ungrouped and keeps its place
            // among the other files.
            if (group != groups.end()) {
                group->append(infos[i].filePath());
                grouped << i;
            }
        }
    }

    QStringList result;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        // Within one folder a plain sort gives chapter order: GOPR0042 comes before GP010042,
        // because O sorts before P, and GX01 comes before GX02.
        it->sort(Qt::CaseSensitive);
        result << *it;
    }
    for (int i = 0; i < infos.size(); ++i) {
        if (!grouped.contains(i))
            result << infos[i].filePath();
    }
    return result;
}

QStringList Util::showInFolderArguments(const QString& path)
{
    QStringList args;
    if (!QFileInfo(removeQueryString(path)).isDir())
        args << "/select,";
    // The extra replace gives backslashes on systems where toNativeSeparators leaves slashes
    // alone, so the arguments are the same everywhere.
    args << QDir::toNativeSeparators(path).replace('/', '\\');
    return args;
}

void Util::showInFolder(const QString& path)
{
    const QFileInfo info(removeQueryString(path));
    bool started = false;
#ifdef Q_OS_WIN
    started = QProcess::startDetached("explorer", showInFolderArguments(path));
#endif
    // Reached on systems other than Windows, or when explorer did not start. It opens the folder
    // itself, or the one holding the file, without selecting anything.
    if (!started) {
        const QString folder = info.isDir() ? info.filePath() : info.path();
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

namespace {

// QSaveFile writes beside the file under its name and ".XXXXXX": a name with no room left
// for those is written under a short name beside it, which then takes the file's name.
QString writtenName(const QString& fileName)
{
    QFileInfo info(fileName);
    // QSaveFile writes to the target of a link, so the target's name is the one that needs the
    // room.
    if (info.isSymLink())
        info = QFileInfo(info.symLinkTarget());
    // Counted in encoded bytes, because file systems limit bytes: one accented letter may take
    // two. The 7 is the dot and six X characters, so under a limit of 255 a name of 248 bytes
    // still fits and one of 249 does not. An empty result means the file's own name can be used.
    const int bytes = QFile::encodeName(info.fileName()).size();
    if (bytes + 7 <= FileNameRoom::longestName(info.path()))
        return QString();
    // Sixteen random hex digits make a clash with an existing file unlikely. Staying in the same
    // folder lets the later rename work within one file system.
    const quint64 token = QRandomGenerator::global()->generate64();
    return info.dir().filePath(QStringLiteral(".save-%1").arg(token, 16, 16, QLatin1Char('0')));
}

// The short name's file takes the final name, with the permissions an existing one had.
bool moveInPlace(const QString& written, const QString& fileName, QString* why)
{
    const QFileInfo target(fileName);
    // Renaming onto the link would replace it with a plain file, so the move goes to what it
    // points at.
    const QString destination = target.isSymLink() ? target.symLinkTarget() : fileName;
    // Permissions are set before the rename, so the new content does not appear under the final
    // name with the wrong ones.
    if (QFileInfo::exists(destination))
        QFile::setPermissions(written, QFile::permissions(destination));
    if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(destination).constData()) == 0)
        return true;
    *why = qt_error_string(errno);
    // The reason is taken from errno before this removal, which may overwrite it.
    QFile::remove(written);
    return false;
}

}

bool Util::writeFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& writer,
                               QFileDevice::FileError* error, QString* reason)
{
    // Both outputs are optional and are set on failure alone, so callers must go by the return
    // value.
    auto fail = [&](QFileDevice::FileError kind, const QString& why) {
        if (error)
            *error = kind;
        if (reason)
            *reason = why;
        return false;
    };
    const QString tooLong = FileNameRoom::tooLongMessage(fileName);
    if (!tooLong.isEmpty())
        return fail(QFileDevice::OpenError, tooLong);
    const QString shortName = writtenName(fileName);
    // Until commit() the existing file keeps its old content, so a writer that fails halfway does
    // no damage to it.
    QSaveFile file(shortName.isEmpty() ? fileName : shortName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QFileDevice::OpenError, file.errorString());
    // The explicit flush reports a full disk or file size limit that commit would not.
    bool written = writer(file);
    // Clears what earlier calls left behind, so that a nonzero value below comes from the flush.
    // If the writer itself returned false, the flush is skipped and Qt's own text is normally
    // used.
    errno = 0;
    written = written && file.flush() && file.error() == QFileDevice::NoError;
    if (!written) {
        // Qt words a failed buffered write as its unknown error, where the system says why;
        // cancelling then replaces either with its own text.
        const int systemError = errno;
        QString why = file.errorString();
        // A fresh QFile supplies the unknown-error text in the current translation, so the
        // comparison holds in any language.
        if (systemError != 0 && why == QFile().errorString())
            why = qt_error_string(systemError);
        file.cancelWriting();
        return fail(QFileDevice::WriteError, why);
    }
    if (!file.commit())
        return fail(QFileDevice::WriteError, file.errorString());
    QString why;
    // With a short name, commit() has only filled the neighbouring file; the write counts as done
    // once that file has taken the final name.
    if (!shortName.isEmpty() && !moveInPlace(shortName, fileName, &why))
        return fail(QFileDevice::WriteError, why);
    return true;
}

bool Util::writeFileAtomically(const QString& fileName, const QByteArray& data, QFileDevice::FileError* error,
                               QString* reason)
{
    // A short write counts as a failure, which makes the overload above discard the temporary
    // file.
    return writeFileAtomically(
        fileName, [&data](QIODevice& file) { return file.write(data) == data.size(); }, error, reason);
}

bool Util::warnIfNotWritable(const QString& filePath, QWidget* parent, const QString& caption)
{
    // Empty names and addresses with a scheme are not checked here. False means that no warning
    // was shown, while true means that the user has been told.
    if (filePath.isEmpty() || filePath.contains("://"))
        return false;
    const QString tooLong = FileNameRoom::tooLongMessage(filePath);
    if (!tooLong.isEmpty()) {
        QMessageBox::warning(parent, caption, tooLong);
        return true;
    }
    QFileInfo info(filePath);
    // For a file it is the containing folder that must be writable, since a new file is created
    // there.
    if (!info.isDir())
        info = QFileInfo(info.path());
    if (info.isWritable())
        return false;
    const QString name = QFileInfo(filePath).fileName();
    QMessageBox::warning(parent, caption,
                         QObject::tr("Unable to write file %1\n"
                                     "Perhaps you do not have permission.\n"
                                     "Try again with a different folder.").arg(name));
    return true;
}

// The caller owns the returned object. It is already open when it lies in the system's temporary
// folder, but not yet opened when the fallback beside filePath is used.
QTemporaryFile* Util::writableTemporaryFile(const QString& filePath, const QString& templateName)
{
    const QString name = templateName.isEmpty()
                             ? QString("%1.XXXXXX").arg(QCoreApplication::applicationName())
                             : templateName;
    auto file = new QTemporaryFile(QDir(QDir::tempPath()).filePath(name));
    if (file->open() && file->write("", 0) >= 0)
        return file;
    delete file;
    return new QTemporaryFile(QFileInfo(filePath).dir().filePath(name));
}

quint32 Util::availableMemoryKiB()
{
    // Stays at the maximum when nothing can be measured, so an unknown amount is never reported as
    // low.
    quint32 available = 0xFFFFFFFFu;
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status))
        available = quint32(status.ullAvailPhys / 1024);
#else
    QFile meminfo("/proc/meminfo");
    if (meminfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : meminfo.readAll().split('\n')) {
            if (line.startsWith("MemAvailable:")) {
                bool ok = false;
                // Skips the 13 characters of the label and takes the first word: "MemAvailable:
                // 8123456 kB" gives 8123456. An unreadable number leaves the maximum in place.
                const qulonglong kib = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
                if (ok)
                    available = quint32(qMin<qulonglong>(kib, 0xFFFFFFFFu));
                break;
            }
        }
    }
    // A container's limit may leave less than the machine has free.
    const qint64 headroom = MemoryLimit::cgroupHeadroom();
    // The headroom is in bytes, so 536870912 becomes 524288 KiB, and the smaller figure wins. A
    // negative headroom changes nothing.
    if (headroom >= 0)
        available = quint32(qMin<qint64>(available, headroom / 1024));
#endif
    return available;
}

bool Util::isMemoryLow()
{
    return isMemoryLow(availableMemoryKiB());
}

bool Util::isMemoryLow(quint32 availableKiB)
{
    LOG_INFO().noquote() << "available RAM =" << availableKiB << "KB";
    // The limit is 256 MiB, and exactly that much does not count as low.
    return availableKiB < kLowMemoryKiB;
}

QFileDialog::Options Util::getFileDialogOptions()
{
    return QFileDialog::Options();
}

// Climbs from the wanted folder to the nearest one that exists: if /home/a exists but /home/a/x/y
// does not, the result is /home/a.
QString Util::existingFolder(const QString& folder)
{
    if (folder.isEmpty())
        return QDir::homePath();
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        // A root is its own parent. Without this stop a missing root, such as an unplugged drive,
        // would loop forever.
        if (up == path)
            return QDir::homePath();
        path = up;
    }
    return path;
}

QString Util::producerTitle(Mlt::Producer& producer)
{
    if (!producer.is_valid() || producer.is_blank())
        return QString();
    // The order decides the title: a tractor marked as a transition or a named track must be
    // caught before the type test, which would call it Output.
    if (producer.get("kadrion:transition"))
        return QObject::tr("Transition");
    if (producer.get("kadrion:name"))
        return QObject::tr("Track: %1").arg(QString::fromUtf8(producer.get("kadrion:name")));
    if (producer.type() == mlt_service_tractor_type)
        return QObject::tr("Output");
    if (producer.get("kadrion:caption"))
        return QString::fromUtf8(producer.get("kadrion:caption"));
    return baseName(ProxyManager::originalResource(producer));
}

void Util::passProducerProperties(Mlt::Producer& newProducer, Mlt::Producer& oldProducer, int in, int out)
{
    static const char* const cleared[] = {
        "force_progressive", "force_tff", "force_aspect_ratio", "video_delay", "color_range", "speed",
        "warp_speed", "warp_pitch", "kadrion_aspect_num", "kadrion_aspect_den", "kadrion:comment",
        "kadrion:producer", "kadrion:defaultAudioIndex", "kadrion:originalIn", "kadrion:originalOut"
    };
    // Copying skips properties that the old producer lacks, so stale values on the new one have to
    // be cleared first.
    for (const char* name : cleared)
        newProducer.Mlt::Properties::clear(name);
    if (!newProducer.get_int("kadrion:proxy"))
        newProducer.Mlt::Properties::clear("kadrion:resource");

    newProducer.pass_list(oldProducer,
                          "mlt_service, audio_index, video_index, force_progressive, force_tff,"
                          "force_aspect_ratio, video_delay, color_range, warp_speed, warp_pitch,"
                          "kadrion_aspect_num,kadrion_aspect_den,kadrion:comment,kadrion:producer,"
                          "kadrion:defaultAudioIndex,kadrion:originalIn,kadrion:originalOut,"
                          "kadrion:resource,kadrion:disableProxy");

    // Remembers the plain resource and length once, before they are rewritten below. Taking them
    // again on a later call could record an already warped resource and nest one timewarp inside
    // another.
    if (!newProducer.get("_kadrion:resource")) {
        newProducer.set("_kadrion:resource", newProducer.get("resource"));
        newProducer.set("_kadrion:length", newProducer.get("length"));
    }

    QString media = ProxyManager::originalResource(newProducer);
    // Having just taken "timewarp" as its service, the producer may not have
    // a warped file yet: its own media is then the one it had.
    if (media.isEmpty())
        media = QString::fromUtf8(newProducer.get("_kadrion:resource"));
    if (!qstrcmp(oldProducer.get("mlt_service"), "timewarp")) {
        // Reverse playback has a negative speed, but caption and length need its size. With
        // warp_speed -2 and clip.mp4 the caption is "clip.mp4 (2x)", while the resource keeps the
        // sign as timewarp:-2: before the file.
        const double speed = std::fabs(oldProducer.get_double("warp_speed"));
        const QString caption = QString("%1 (%2x)").arg(baseName(media, true)).arg(speed, 0, 'g', 6);
        newProducer.set("kadrion:caption", caption.toUtf8().constData());
        newProducer.set("warp_resource", newProducer.get("_kadrion:resource"));
        const QString resource = QString("timewarp:%1:%2")
                                     .arg(QString::fromUtf8(oldProducer.get("warp_speed")),
                                          QString::fromUtf8(newProducer.get("_kadrion:resource")));
        newProducer.set("resource", resource.toUtf8().constData());
        // The producer's own length, so that carrying settings twice does not
        // divide an already warped length again.
        const int frames = newProducer.time_to_frames(newProducer.get("_kadrion:length"));
        // Faster clips get shorter: 300 frames at speed 2 become 150, and at 0.5 they become 600.
        const int length = int(std::lround(frames * (1.0 / speed)));
        newProducer.set("length", newProducer.frames_to_time(length, mlt_time_clock));
    } else {
        // Without a warp the remembered resource and length are put back, which also undoes an
        // earlier speed change.
        newProducer.set("kadrion:caption", baseName(media, true).toUtf8().constData());
        newProducer.Mlt::Properties::clear("warp_resource");
        newProducer.set("resource", newProducer.get("_kadrion:resource"));
        newProducer.set("length", newProducer.get("_kadrion:length"));
    }
    // Comes after the length is set, because MLT limits the in and out points to the producer's
    // length.
    newProducer.set_in_and_out(in, out);
}

void Util::normalizeFrameRate(double fps, int& numerator, int& denominator)
{
    const long long micro = std::llround(fps * 1000000.0);
    const long long centiMilli = std::llround(fps * 100000.0);
    denominator = 1001;
    if (micro == 23976024)
        numerator = 24000;
    else if (centiMilli == 2997003)
        numerator = 30000;
    else if (micro == 47952048)
        numerator = 48000;
    else if (centiMilli == 5994006)
        numerator = 60000;
    else {
        numerator = int(micro);
        denominator = 1000000;
    }
}

int Util::gcd(int a, int b)
{
    // Euclid's method: 1920 and 1080 pass through 840, 240 and 120 to end at 120. If a is the
    // smaller, the first round just swaps them, and a zero b returns a.
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

int Util::coerceMultiple(int value, int multiple)
{
    // Rounds a non-negative value up: 1080 with multiple 16 gives 1095 / 16 = 68, hence 1088,
    // while an exact multiple stays. The multiple must not be zero.
    return multiple * ((value + multiple - 1) / multiple);
}

bool Util::isDecimalPoint(QChar c)
{
    for (QChar point : kDecimalPoints) {
        if (c == point)
            return true;
    }
    return false;
}

// Checks characters, not grammar: 1e-5 passes, but so do an empty string and a lone sign. Spaces
// pass too, because they are among the decimal points.
bool Util::isNumeric(const QString& s)
{
    for (QChar c : s) {
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || isDecimalPoint(c))
            continue;
        // Digits of other scripts are accepted as well.
        if (c.unicode() >= 128 && c.isDigit())
            continue;
        return false;
    }
    return true;
}

bool Util::convertNumericString(QString& s, QChar decimalPoint)
{
    // False covers both text that is not numeric and numeric text that needed no change. With '.'
    // as the point, "1,5" becomes "1.5" and returns true.
    if (!isNumeric(s))
        return false;
    bool changed = false;
    for (QChar& c : s) {
        if (c != decimalPoint && isDecimalPoint(c)) {
            c = decimalPoint;
            changed = true;
        }
    }
    return changed;
}

bool Util::convertDecimalPoints(QString& s, QChar decimalPoint)
{
    // If the wanted point already occurs, other marks may be separators, so "0.5,0.25" stays as it
    // is.
    if (s.contains(decimalPoint))
        return false;
    bool changed = false;
    for (QChar& c : s) {
        // Spaces are kept because they may separate values: "0,5 0,25" becomes "0.5 0.25".
        if (c != ' ' && isDecimalPoint(c)) {
            c = decimalPoint;
            changed = true;
        }
    }
    return changed;
}

void Util::showFrameRateDialog(const QString& caption, int numerator, QDoubleSpinBox* spinner, QWidget* parent)
{
    // A numerator of 30000 gives 29.970030 in the text, while the spinner receives the unrounded
    // value.
    const double fps = numerator / 1001.0;
    const QString rate = QString::number(fps, 'f', 6);
    QMessageBox dialog(QMessageBox::Question, caption,
                       QObject::tr("The value you entered is very similar to the common,\n"
                                   "more standard %1 = %2/1001.\n\n"
                                   "Do you want to use %1 = %2/1001 instead?")
                           .arg(rate)
                           .arg(numerator),
                       QMessageBox::No | QMessageBox::Yes, parent,
                       Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setDefaultButton(QMessageBox::Yes);
    // Escape counts as No, so the typed value is replaced only after an explicit Yes; a null
    // spinner is allowed.
    dialog.setEscapeButton(QMessageBox::No);
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() == QMessageBox::Yes && spinner)
        spinner->setValue(fps);
}

void Util::setColorsToHighlight(QWidget* widget, QPalette::ColorRole role)
{
    if (!widget)
        return;
    // The Base role is handled by a style sheet whose selectors reach line edits alone; other
    // roles go through the palette.
    if (role == QPalette::Base) {
        widget->setStyleSheet("QLineEdit {font-weight: bold;background-color: palette(highlight);"
                              "color: palette(highlighted-text);selection-background-color: "
                              "palette(alternate-base);selection-color: palette(text);}"
                              "QLineEdit:hover {border: 2px solid palette(button-text);}");
        return;
    }
    // Starts from the application's palette, so colours set earlier on this widget do not carry
    // over.
    QPalette palette = QApplication::palette();
    palette.setColor(role, palette.color(QPalette::Highlight));
    // The text role has to match the background role, or the text could be hard to read on the
    // highlight colour.
    palette.setColor(role == QPalette::Button ? QPalette::ButtonText : QPalette::WindowText,
                     palette.color(QPalette::HighlightedText));
    widget->setPalette(palette);
    // Without this a plain widget would let its parent's background show instead of the new
    // colour.
    widget->setAutoFillBackground(true);
}
