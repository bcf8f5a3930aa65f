#include "proxymanager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <Mlt.h>
#include <cmath>
#include <memory>

#include "findnonproxyproducersparser.h"
#include "jobs/ffmpegjob.h"
#include "jobs/jobqueue.h"
#include "jobs/postjobaction.h"
#include "jobs/qimagejob.h"
#include "logger.h"
#include "models/updatethumbnailtask.h"
#include "mltcontroller.h"
#include "picturesizelimit.h"
#include "settings.h"
#include "util.h"

namespace {

QString projectFolder()
{
    return Mlt::Controller::singleton().projectFolder();
}

// ffmpeg pixel formats that carry alpha, which a proxy cannot keep.
const QStringList& alphaPixelFormats()
{
    static const QStringList formats {
        "pal8", "argb", "rgba", "abgr", "bgra", "yuva420p", "yuva422p", "yuva444p", "yuva420p9be", "yuva420p9le",
        "yuva422p9be", "yuva422p9le", "yuva444p9be", "yuva444p9le", "yuva420p10be", "yuva420p10le", "yuva422p10be",
        "yuva422p10le", "yuva444p10be", "yuva444p10le", "yuva420p16be", "yuva420p16le", "yuva422p16be",
        "yuva422p16le", "yuva444p16be", "yuva444p16le", "rgba64be", "rgba64le", "bgra64be", "bgra64le", "ya8",
        "ya16le", "ya16be", "gbrap", "gbrap16le", "gbrap16be", "ayuv64le", "ayuv64be", "gbrap12le", "gbrap12be",
        "gbrap10le", "gbrap10be", "gbrapf32be", "gbrapf32le", "yuva422p12be", "yuva422p12le", "yuva444p12be",
        "yuva444p12le"};
    return formats;
}

// The hardware encoders a proxy may use, in the order they are tried, with their arguments.
const QVector<QPair<QString, QStringList>>& hardwareEncoders()
{
    // The device name vaapi0 defined here is the one -filter_hw_device refers to below, so the two
    // must stay the same.
    static const QString vaapi = "vaapi=vaapi0:,connection_type=x11";
    static const QVector<QPair<QString, QStringList>> encoders {
        {"hevc_nvenc", {"-codec:v", "hevc_nvenc", "-rc", "constqp", "-vglobal_quality", "37"}},
        {"hevc_qsv", {"-load_plugin", "hevc_hw", "-codec:v", "hevc_qsv", "-q:v", "36"}},
        {"hevc_amf", {"-codec:v", "hevc_amf", "-rc", "1", "-qp_i", "32", "-qp_p", "32"}},
        {"hevc_vaapi", {"-init_hw_device", vaapi, "-filter_hw_device", "vaapi0", "-codec:v", "hevc_vaapi", "-qp", "37"}},
        {"h264_nvenc", {"-codec:v", "h264_nvenc", "-rc", "constqp", "-vglobal_quality", "37"}},
        {"h264_vaapi", {"-init_hw_device", vaapi, "-filter_hw_device", "vaapi0", "-codec:v", "h264_vaapi", "-qp", "30"}},
        {"hevc_videotoolbox", {"-codec:v", "hevc_videotoolbox", "-b:v", "2M"}},
        {"h264_videotoolbox", {"-codec:v", "h264_videotoolbox", "-b:v", "2M"}},
        {"h264_qsv", {"-codec:v", "h264_qsv", "-q:v", "36"}},
        {"h264_amf", {"-codec:v", "h264_amf", "-rc", "1", "-qp_i", "32", "-qp_p", "32"}},
    };
    return encoders;
}

// Unmatched colorspace numbers, including the 0 read from a missing property, are tagged bt709.
// 601 is split by height: 576 lines get bt470bg primaries and matrix with the smpte170m transfer,
// other heights get smpte170m throughout.
QStringList colorArguments(Mlt::Producer& producer)
{
    const int colorspace = producer.get_int("meta.media.colorspace");
    QString primaries = "bt709", transfer = "bt709", space = "bt709";
    if (colorspace == 240) {
        primaries = transfer = space = "smpte240m";
    } else if (colorspace == 470) {
        primaries = transfer = space = "bt470bg";
    } else if (colorspace == 601 && producer.get_int("meta.media.height") == 576) {
        primaries = space = "bt470bg";
        transfer = "smpte170m";
    } else if (colorspace == 601 || colorspace == 170) {
        primaries = transfer = space = "smpte170m";
    }
    return {"-color_primaries", primaries, "-color_trc", transfer, "-colorspace", space};
}

// Scan mode 0 deinterlaces just the frames flagged as interlaced, 1 adds no deinterlacer, 2 forces
// top field first and other values bottom field first. Mode 0 at 540 lines in limited range gives
// "yadif=deint=interlaced,scale=width=-2:height=540:in_range=mpeg:out_range=mpeg".
QString videoFilter(int scanMode, bool fullRange, bool vaapiUpload)
{
    QString filter;
    if (scanMode == 0)
        filter = "yadif=deint=interlaced,";
    else if (scanMode != 1)
        filter = QString("yadif=parity=%1,").arg(scanMode == 2 ? "tff" : "bff");
    // Width -2 makes ffmpeg keep the aspect ratio and pick an even width, which 4:2:0 chroma
    // needs.
    filter += QString("scale=width=-2:height=%1").arg(ProxyManager::proxyResolution());
    filter += fullRange ? ":in_range=full:out_range=full" : ":in_range=mpeg:out_range=mpeg";
    // The VAAPI encoders read frames from GPU memory, so the upload has to come after the filters
    // that work in main memory.
    if (vaapiUpload)
        filter += ",format=nv12,hwupload";
    return filter;
}

// The existing proxy file of that name: the project's "proxies" folder first, then the proxy folder.
// A proxy or pending file that is a link counts as absent (the link goes): a proxy
// is the program's own file, and one made there would be written where the link points.
QString findProxy(const QString& fileName)
{
    // The project's folder is searched whatever proxyUseProjectFolder says, so proxies made there
    // while the setting was on are still found after it is turned off.
    const QString folder = projectFolder();
    if (!folder.isEmpty()) {
        const QString inProject = QDir(folder).filePath("proxies/" + fileName);
        if (!Util::removeLink(inProject) && QFileInfo::exists(inProject))
            return inProject;
    }
    const QString inProxyFolder = QDir(KadrionSettings::singleton().proxyFolder()).filePath(fileName);
    return !Util::removeLink(inProxyFolder) && QFileInfo::exists(inProxyFolder) ? inProxyFolder : QString();
}

// The proxy file name of the producer, "" when it cannot have one; a camera companion is taken as it is.
QString proxyFileName(Mlt::Producer& producer, const char* videoExtension, const char* imageExtension)
{
    // The prefix test also matches avformat-novalidate. For other services isValidImage may decode
    // the whole picture, so asking for a still's name is not cheap.
    if (QString::fromLatin1(producer.get("mlt_service")).startsWith("avformat"))
        return Util::getHash(producer) + videoExtension;
    if (!ProxyManager::isValidImage(producer))
        return QString();
    return Util::getHash(producer) + imageExtension;
}

// The picture size opening the file found. The producer may be the one the player is
// playing, whose frames only the engine's threads make; a producer of our own is
// decoded when opening told nothing.
QSize mediaSize(Mlt::Producer& producer)
{
    QSize size(producer.get_int("meta.media.width"), producer.get_int("meta.media.height"));
    if (size.isEmpty()) {
        // With video_index 0 the keys become meta.media.0.codec.width and
        // meta.media.0.codec.height.
        const QByteArray stream = "meta.media." + QByteArray::number(producer.get_int("video_index")) + ".codec.";
        size = QSize(producer.get_int(stream + "width"), producer.get_int(stream + "height"));
    }
    if (!size.isEmpty())
        return size;
    Mlt::Profile profile;
    std::unique_ptr<Mlt::Producer> own(UpdateThumbnailTask::openForThumbnails(
        profile, QString::fromUtf8(producer.get("mlt_service")), QString::fromUtf8(producer.get("resource")), false));
    // The size is still empty here, which exceedsThreshold takes as too small for a proxy.
    if (!own->is_valid())
        return size;
    // The frame is wanted just for the size properties that making it sets on the producer; the
    // wrapper belongs to the caller and is deleted at once.
    delete own->get_frame(0);
    return QSize(own->get_int("meta.media.width"), own->get_int("meta.media.height"));
}

bool exceedsThreshold(Mlt::Producer& producer)
{
    // At 540 lines the threshold is 702. A 1280x720 clip exceeds it on both sides and gets a
    // proxy; 720x576 does not, nor does a wide but low 1920x700.
    const int threshold = int(std::lround(ProxyManager::proxyResolution() * 1.3f));
    const QSize size = mediaSize(producer);
    LOG_DEBUG() << size << "threshold" << threshold;
    return size.width() > threshold && size.height() > threshold;
}

// Makes the empty file before the job is queued, so that proxyPending already sees it and a second
// call for the same clip does not queue the work again.
QString createPending(const QString& extension, Mlt::Producer& producer)
{
    const QString target = ProxyManager::proxyDir().filePath(Util::getHash(producer) + extension);
    Util::removeLink(target);
    // NewOnly does not follow a link that came meanwhile.
    QFile file(target);
    // NewOnly fails when a file of that name exists. An ordinary leftover is then emptied and used
    // again, while a link is not opened.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || (!QFileInfo(target).isSymLink() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)))
        file.close();
    return target;
}

// The pending file of a proxy job that has yet to run or is running.
bool belongsToUnfinishedJob(const QString& path)
{
    // Both paths are made absolute and cleaned, so that two spellings of one file compare equal.
    // The job's object name is taken as the path of its target.
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (AbstractJob* job : JobQueue::singleton().jobs()) {
        // A job that has not run yet counts too: its pending file already exists while it waits in
        // the queue.
        if ((!job->ran() || job->isActive()) && QDir::cleanPath(QFileInfo(job->objectName()).absoluteFilePath()) == target)
            return true;
    }
    return false;
}

// The replacing action is given the producer's hash, not the producer, so the producer need not
// outlive the job for its sake.
PostJobAction* proxyAction(const QString& source, const QString& target, Mlt::Producer& producer, bool replace)
{
    if (replace)
        return new ProxyReplacePostJobAction(source, target, Util::getHash(producer));
    return new ProxyFinalizePostJobAction(source, target);
}

}

// Gives the folder for new files and creates the project's "proxies" folder when needed. Lookups
// go through findProxy instead, which tries both places.
QDir ProxyManager::proxyDir()
{
    const QString folder = projectFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()
        && KadrionSettings::singleton().proxyUseProjectFolder()) {
        QDir dir(folder);
        // A failed cd leaves dir where it was, so after mkdir it has to be entered again.
        if (!dir.cd("proxies")) {
            if (dir.mkdir("proxies"))
                dir.cd("proxies");
        }
        return dir;
    }
    return QDir(KadrionSettings::singleton().proxyFolder());
}

// The swap is checked first, because a swapped producer's resource names the proxy. A timewarp
// producer's resource has its speed in front, as in "2:/a/x.mp4", so the plain path comes from
// warp_resource.
QString ProxyManager::originalResource(Mlt::Properties& producer)
{
    if (producer.get_int("kadrion:proxy") && producer.property_exists("kadrion:resource"))
        return QString::fromUtf8(producer.get("kadrion:resource"));
    if (!qstrcmp(producer.get("mlt_service"), "timewarp"))
        return QString::fromUtf8(producer.get("warp_resource"));
    return QString::fromUtf8(producer.get("resource"));
}

const char* ProxyManager::videoProxyExtension()
{
    return ".mp4";
}

// removePending finds leftovers by the pattern "*.pending.*"; the names of pending files must keep
// matching it and those of finished proxies must not.
const char* ProxyManager::pendingVideoProxyExtension()
{
    return ".pending.mp4";
}

const char* ProxyManager::imageProxyExtension()
{
    return ".jpg";
}

const char* ProxyManager::pendingImageProxyExtension()
{
    return ".pending.jpg";
}

QString ProxyManager::GoProProxyFilePath(const QString& mediaPath)
{
    // The first two characters of the base name are replaced and the folder kept: /m/GX010001.MP4
    // gives /m/GL010001.LRV. The result is a candidate path; callers test whether it exists.
    const QFileInfo info(mediaPath);
    const QString path = info.absolutePath() + "/GL" + info.baseName().mid(2) + ".LRV";
    LOG_DEBUG() << path;
    return path;
}

// Used as the height of video proxies and as the base of the size threshold; a preview scale of 0
// gives 540.
int ProxyManager::proxyResolution()
{
    const int scale = KadrionSettings::singleton().playerPreviewScale();
    return scale ? scale : 540;
}

bool ProxyManager::isValidImage(Mlt::Producer& producer)
{
    const QString service = QString::fromLatin1(producer.get("mlt_service"));
    if ((service != "qimage" && service != "pixbuf") || producer.get_int("kadrion_sequence"))
        return false;
    // This comes before the reader so that a picture refused for its size is not decoded here.
    if (!PictureSizeLimit::refusalOf(originalResource(producer)).isEmpty())
        return false;
    QImageReader reader(originalResource(producer));
    // The format is taken from the data, so a misleading file suffix does not matter.
    reader.setDecideFormatFromContent(true);
    // Animations and other files with several images are turned down, since a proxy is a single
    // JPEG.
    if (reader.imageCount() != 1)
        return false;
    // The pixels are read to learn whether the picture has an alpha channel, which JPEG cannot
    // store; a failed read also means no proxy.
    const QImage image = reader.read();
    return !image.isNull() && !image.hasAlphaChannel();
}

// The producer is taken by value, so the assignment of the reopened one below rebinds this copy
// and leaves the caller's alone.
bool ProxyManager::isValidVideo(Mlt::Producer producer)
{
    QString service = QString::fromLatin1(producer.get("mlt_service"));
    const int videoIndex = producer.get_int("video_index");
    if (videoIndex < 0)
        return false;
    if (service == "avformat-novalidate") {
        // avformat-novalidate skips probing the file, so the codec properties tested below may be
        // missing; opening the original again fills them in.
        Mlt::Producer reopened(Mlt::Controller::singleton().profile(), originalResource(producer).toUtf8().constData());
        if (!reopened.is_valid())
            return false;
        reopened.set("video_index", videoIndex);
        producer = reopened;
        service = QString::fromLatin1(producer.get("mlt_service"));
    }
    if (service != "avformat")
        return false;
    // For stream 0 the first pattern becomes meta.media.0.codec.pix_fmt. The temporary byte array
    // lives until the end of the full expression, so constData stays valid during the call.
    const auto key = [videoIndex](const char* pattern) { return QString(pattern).arg(videoIndex).toLatin1(); };
    const QString pixFmt = QString::fromLatin1(producer.get(key("meta.media.%1.codec.pix_fmt").constData()));
    const QString rate = QString::fromLatin1(producer.get(key("meta.media.%1.codec.frame_rate").constData()));
    const QString codec = QString::fromLatin1(producer.get(key("meta.media.%1.codec.name").constData()));
    const int alpha = producer.get_int(key("meta.attr.%1.stream.alpha_mode.markup").constData());
    LOG_DEBUG() << "pix_fmt =" << pixFmt << " codec.frame_rate =" << rate << " alpha_mode =" << (alpha ? "true" : "false");
    // WebM video can carry its alpha beside an ordinary pixel format such as yuv420p, so the
    // alpha_mode tag is tested as well as the format.
    return !alphaPixelFormats().contains(pixFmt) && !alpha && !(codec == "mjpeg" && rate == "90000");
}

bool ProxyManager::proxyExists(Mlt::Producer& producer)
{
    // The companion lies beside the media and needs no hash, so it is looked for first.
    if (QString::fromLatin1(producer.get("mlt_service")).startsWith("avformat")
        && QFileInfo::exists(GoProProxyFilePath(QString::fromUtf8(producer.get("resource")))))
        return true;
    const QString name = proxyFileName(producer, videoProxyExtension(), imageProxyExtension());
    // An empty name must not reach findProxy: the path would then be the folder itself, which can
    // exist and would pass for a proxy.
    return !name.isEmpty() && !findProxy(name).isEmpty();
}

// Looks at files, not at the job queue: a pending file left behind counts until removePending
// deletes it, and meanwhile keeps generateIfNotExists from starting a new job.
bool ProxyManager::proxyPending(Mlt::Producer& producer)
{
    const QString name = proxyFileName(producer, pendingVideoProxyExtension(), pendingImageProxyExtension());
    return !name.isEmpty() && !findProxy(name).isEmpty();
}

// Returns true just when the producer now plays an existing proxy. Queuing a job returns false, as
// does each refusal, so false does not mean that nothing was started.
bool ProxyManager::generateIfNotExists(Mlt::Producer& producer, bool replace)
{
    // A producer already swapped is turned away, otherwise a proxy would be made from a proxy and
    // kadrion:resource would lose the original path.
    if (!KadrionSettings::singleton().proxyEnabled() || !producer.is_valid()
        || producer.get_int("kadrion:disableProxy") || producer.get_int("kadrion:proxy"))
        return false;
    if (proxyExists(producer)) {
        // Copied now because the resource property is overwritten below.
        const QString resource = QString::fromUtf8(producer.get("resource"));
        const QString companion = GoProProxyFilePath(resource);
        QString path;
        if (QString::fromLatin1(producer.get("mlt_service")).startsWith("avformat") && QFileInfo::exists(companion))
            path = companion;
        else
            path = findProxy(proxyFileName(producer, videoProxyExtension(), imageProxyExtension()));
        // The file may have gone since proxyExists saw it.
        if (path.isEmpty())
            return false;
        // The program's own proxy gets the current time as its access and modification time; the
        // companion is one of the user's media files and is left untouched. setFileTime needs the
        // file to be open.
        if (path != companion) {
            QFile file(path);
            if (file.open(QIODevice::ReadWrite)) {
                file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileAccessTime);
                file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            }
        }
        // These two properties must be set together: originalResource returns the saved path when
        // both are there.
        producer.set("kadrion:proxy", 1);
        producer.set("kadrion:resource", resource.toUtf8().constData());
        producer.set("resource", path.toUtf8().constData());
        return true;
    }
    if (proxyPending(producer))
        return false;
    if (isValidVideo(producer)) {
        // Scan mode 0 leaves deinterlacing to the flags of the frames, and a null point means that
        // no -aspect is passed.
        if (exceedsThreshold(producer))
            generateVideoProxy(producer, Mlt::Controller::fullRange(producer), 0, QPoint(), replace);
    } else if (isValidImage(producer)) {
        if (exceedsThreshold(producer))
            generateImageProxy(producer, replace);
    }
    return false;
}

// With replace false, jobs started here get the finalizing action rather than the replacing one.
// Clips whose proxy exists are still switched at once.
void ProxyManager::generateIfNotExistsAll(Mlt::Producer& producer)
{
    FindNonProxyProducersParser parser;
    parser.start(producer);
    for (Mlt::Producer& clip : parser.producers())
        generateIfNotExists(clip, false);
}

QStringList ProxyManager::videoProxyArguments(Mlt::Producer& producer, const QString& source, const QString& target,
                                              bool fullRange, int scanMode, const QPoint& aspectRatio)
{
    KadrionSettings& settings = KadrionSettings::singleton();
    // With hardware encoding off the list is empty, so the tests below fall through to libx264
    // without checking the setting again.
    const QStringList hardware = settings.proxyUseHardware() ? settings.encodeHardware() : QStringList();
    QStringList args {"-loglevel", "verbose", "-i", source, "-max_muxing_queue_size", "9999"};
    const int audioIndex = producer.property_exists("kadrion:defaultAudioIndex")
                               ? producer.get_int("kadrion:defaultAudioIndex") : producer.get_int("audio_index");
    // Keeps audio and video in the order they have in the source, so that stream indexes chosen
    // for the original suit the proxy: video 0 and audio 1 map video first. The question marks let
    // ffmpeg go on when a kind is absent, and the capital V leaves out cover pictures.
    if (audioIndex > producer.get_int("video_index"))
        args << "-map" << "0:V?" << "-map" << "0:a?";
    else
        args << "-map" << "0:a?" << "-map" << "0:V?";
    args << "-map_metadata" << "0" << "-ignore_unknown";
    const bool vaapi = hardware.contains("hevc_vaapi") || hardware.contains("h264_vaapi");
    args << "-vf" << videoFilter(scanMode, fullRange, vaapi);
    args << "-color_range" << (fullRange ? "jpeg" : "mpeg");
    args << colorArguments(producer);
    if (aspectRatio.x() || aspectRatio.y())
        args << "-aspect" << QString("%1:%2").arg(aspectRatio.x()).arg(aspectRatio.y());
    args << "-f" << "mp4" << "-codec:a" << "ac3" << "-b:a" << "256k" << "-pix_fmt" << "yuv420p";
    // The table's order decides, not that of the settings: with h264_qsv and hevc_qsv both
    // enabled, hevc_qsv is used.
    for (const auto& encoder : hardwareEncoders()) {
        if (hardware.contains(encoder.first)) {
            args << encoder.second;
            break;
        }
    }
    if (!args.contains("-codec:v"))
        args << "-codec:v" << "libx264" << "-preset" << "veryfast" << "-crf" << "23";
    // A group size of 1 makes each frame a key frame, so seeking never has to decode earlier
    // frames. -y is needed because createPending has already made the target, and ffmpeg would
    // otherwise not overwrite it.
    args << "-g" << "1" << "-bf" << "0" << "-y" << target;
    return args;
}

void ProxyManager::generateVideoProxy(Mlt::Producer& producer, bool fullRange, int scanMode,
                                      const QPoint& aspectRatio, bool replace)
{
    // Taken through originalResource, so a producer that is already swapped is still encoded from
    // its original.
    const QString source = originalResource(producer);
    const QString target = createPending(pendingVideoProxyExtension(), producer);
    auto* job = new FfmpegJob(target, videoProxyArguments(producer, source, target, fullRange, scanMode, aspectRatio),
                              true);
    job->setLabel(QObject::tr("Make proxy for %1").arg(Util::baseName(source)));
    // Set before the job is added, since from then on it may run.
    job->setPostJobAction(proxyAction(source, target, producer, replace));
    JobQueue::singleton().add(job);
}

void ProxyManager::generateImageProxy(Mlt::Producer& producer, bool replace)
{
    const QString source = originalResource(producer);
    const QString target = createPending(pendingImageProxyExtension(), producer);
    // The resolution is passed as a number now; a later change of the preview scale does not alter
    // a queued job.
    auto* job = new QImageJob(target, source, proxyResolution());
    job->setPostJobAction(proxyAction(source, target, producer, replace));
    JobQueue::singleton().add(job);
}

bool ProxyManager::removePending()
{
    QDir dir;
    const QString folder = projectFolder();
    // The project's folder is chosen without asking proxyUseProjectFolder, and it is not created
    // here. One folder is cleaned per call.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dir.setPath(QDir(folder).filePath("proxies"));
    else
        dir.setPath(KadrionSettings::singleton().proxyFolder());
    if (!dir.exists())
        return false;

    bool removed = false;
    const auto entries = dir.entryInfoList(QStringList() << "*.pending.*",
                                           QDir::Files | QDir::Writable | QDir::NoDotAndDotDot,
                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries) {
        // Removing the file of a waiting or running job would make the clip look unhandled, and a
        // second job could be queued for it.
        if (belongsToUnfinishedJob(info.filePath()))
            continue;
        LOG_INFO() << "removing" << info.filePath();
        // One successful removal is enough for a true result; files that cannot be removed are
        // passed over.
        if (QFile::remove(info.filePath()))
            removed = true;
    }
    return removed;
}

// A path the engine joined to a document root ("/a/b/../media/x.mp4") is
// saved as the file it names, relative to the root when below it.
QString ProxyManager::cleanedUnderRoot(const QString& value, const QString& root)
{
    const bool joined = value.contains(QLatin1String("/../")) || value.contains(QLatin1String("/./"));
    // Relative paths and paths without a joining part are returned unchanged.
    if (!value.startsWith(QLatin1Char('/')) || !joined)
        return value;
    QString path = QDir::cleanPath(value);
    // With root "/a/b/", "/a/b/../b/x.mp4" becomes "x.mp4", while "/a/b/../media/x.mp4" becomes
    // "/a/media/x.mp4" and stays absolute.
    if (!root.isEmpty() && path.startsWith(root))
        path.remove(0, root.size());
    return path;
}

// Copies the document token by token but holds back property elements until the next other start
// tag or end tag, because only the full set tells whether an element was swapped to a proxy. The
// caller's string is replaced on success alone.
bool ProxyManager::restoreOriginalsInXml(QString& xml, QString root)
{
    // The closing slash keeps "/a/bc/x.mp4" from being taken as a file below "/a/b".
    if (!root.isEmpty() && !root.endsWith('/'))
        root += '/';

    QString output;
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(&output);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    PropertyList properties;
    bool lastWasProperty = false;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // An absent standalone flag means "no": it is not written out.
            if (reader.documentVersion().isEmpty())
                writer.writeStartDocument();
            else if (reader.isStandaloneDocument())
                writer.writeStartDocument(reader.documentVersion().toString(), true);
            else
                writer.writeStartDocument(reader.documentVersion().toString());
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement:
            if (reader.name() == QLatin1String("property")) {
                const QString name = reader.attributes().value("name").toString();
                // This also consumes the property's end tag, so the EndElement case below does not
                // see it and writes no stray end.
                const QString value = reader.readElementText();
                properties.append(qMakePair(name, value));
                lastWasProperty = true;
            } else {
                // The held properties belong to the enclosing element and must be written before
                // its child opens.
                writeFilteredProperties(writer, properties, root);
                writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
                writer.writeAttributes(reader.attributes());
                lastWasProperty = false;
            }
            break;
        case QXmlStreamReader::EndElement:
            // Covers elements whose last children are properties; with nothing held back the call
            // writes nothing.
            writeFilteredProperties(writer, properties, root);
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            // Whitespace between elements is left to the writer's own indenting.
            if (!lastWasProperty && !reader.isWhitespace())
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        case QXmlStreamReader::DTD:
            writer.writeDTD(reader.text().toString());
            break;
        case QXmlStreamReader::EntityReference:
            writer.writeEntityReference(reader.name().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                              reader.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
    // The loop also ends on malformed input, so the partial output is dropped here and xml stays
    // as it was.
    if (reader.hasError()) {
        LOG_WARNING() << "invalid XML:" << reader.errorString() << "line" << reader.lineNumber();
        return false;
    }
    xml = output;
    return true;
}

// Works in two passes, since the markers may come after the resource they change: the first
// gathers the original path, service and speed, the second writes.
void ProxyManager::writeFilteredProperties(QXmlStreamWriter& writer, PropertyList& properties,
                                           const QString& root)
{
    bool isProxy = false;
    bool haveOriginal = false;
    QString path;
    QString service;
    QString speed = "1";
    for (const auto& p : properties) {
        if (p.first == QLatin1String("kadrion:proxy")) {
            isProxy = true;
        } else if (p.first == QLatin1String("kadrion:resource")) {
            path = p.second;
            // kadrion:resource wins in either order: it overwrites a path taken from resource
            // earlier and blocks one that comes later.
            haveOriginal = true;
        } else if (p.first == QLatin1String("resource") && !haveOriginal && path.isEmpty()) {
            path = p.second;
        } else if (p.first == QLatin1String("mlt_service")) {
            service = p.second;
        } else if (p.first == QLatin1String("warp_speed")) {
            speed = p.second;
        }
    }

    for (const auto& p : properties) {
        QString value = p.second;
        if (isProxy) {
            // The markers are dropped, so the written element looks as if no proxy had been used.
            if (p.first == QLatin1String("kadrion:proxy") || p.first == QLatin1String("kadrion:resource"))
                continue;
            if (p.first == QLatin1String("resource")) {
                // The path is shortened in place, so a warp_resource later in the list gets the
                // same relative form. With root "/p/", speed 2 and "/p/a/x.mp4", a timewarp
                // resource is written as "2:a/x.mp4".
                if (!root.isEmpty() && path.startsWith(root))
                    path.remove(0, root.size());
                value = service == QLatin1String("timewarp") ? QString("%1:%2").arg(speed, path) : path;
            } else if (p.first == QLatin1String("warp_resource")) {
                value = path;
            }
        } else if (p.first == QLatin1String("resource")) {
            value = cleanedUnderRoot(value, root);
        }
        writer.writeStartElement("property");
        writer.writeAttribute("name", p.first);
        writer.writeCharacters(value);
        writer.writeEndElement();
    }
    // Emptied so that the next element starts with its own properties and these are not written
    // twice.
    properties.clear();
}
