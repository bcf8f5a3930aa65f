/*
 * Turns the choices in the export dialog into a render job. collectProperties reads the widgets
 * into a set of engine properties. createMeltJob loads the service into a job document, writes
 * those properties onto its consumer element and creates the job from it. A target that fails one
 * of the checks on the way gives null instead of a job.
 */
#include "exportdialog.h"
#include "ui_exportdialog.h"

#include <QComboBox>
#include <QDomDocument>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryFile>

#include <Mlt.h>

#include "jobs/abstractjob.h"
#include "jobs/hardwareencoderprobe.h"
#include "jobs/encodejob.h"
#include "jobs/exportjobdocument.h"
#include "jobs/meltjob.h"
#include "jobs/videomodecheck.h"
#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"
#include "util.h"

namespace {

struct Resolution {
    const char* name;
    const char* width;
    const char* height;
};
// The names are compared with the text of the resolution box, so both must change together.
const Resolution kResolutions[] = {
    {"480P", "640", "480"}, {"720P", "1280", "720"}, {"1080P", "1920", "1080"},
    {"2K", "2048", "1080"}, {"4K", "4096", "2160"},
};

// The first stored hardware encoder for the software one's codec, else the software one.
QString hardwareFor(const QString& software)
{
    // Stored encoders are matched by prefix: with hevc_nvenc and h264_nvenc stored, libx264 gives
    // h264_nvenc and libx265 gives hevc_nvenc. Another encoder leaves the prefix empty and comes
    // back unchanged.
    const QString prefix = software == QLatin1String("libx264") ? "h264"
                           : software == QLatin1String("libx265") ? "hevc" : QString();
    if (prefix.isEmpty())
        return software;
    for (const QString& encoder : KadrionSettings::singleton().encodeHardware())
        if (encoder.startsWith(prefix))
            return encoder;
    return software;
}

} // namespace

Mlt::Properties* ExportDialog::collectProperties()
{
    auto* properties = new Mlt::Properties;
    if (!properties->is_valid())
        return properties;
    // The text of the list entry doubles as the format name, so MP4 becomes mp4. With no row
    // selected the format is mp4.
    const QString suffix = ui->suffixListWidget->currentItem() ? ui->suffixListWidget->currentItem()->text().toLower() : "mp4";
    LOG_DEBUG() << "collectProperties" << "f" << suffix;
    const bool audioOnly = suffix == QLatin1String("mp3");
    if (!properties->get("f"))
        properties->set("f", suffix.toUtf8().constData());
    // For mp3 no video setting is written; vn and video_off further down turn the picture off.
    if (!audioOnly) {
        QString encoder = ui->videoCodecCombo->currentData().toString();
        if (ui->gpuAccelRadioButton->isChecked())
            encoder = hardwareFor(encoder);
        properties->set("vcodec", encoder.toUtf8().constData());
        // The AVI muxer has no tag of its own for HEVC: without one readers take it for raw video.
        if (suffix == QLatin1String("avi") && (encoder == QLatin1String("libx265") || encoder.startsWith("hevc")))
            properties->set("vtag", "HEVC");
        if (!properties->get("rescale"))
            properties->set("rescale", "bilinear");
        // A text that matches no name sets neither width nor height.
        for (const Resolution& resolution : kResolutions) {
            if (ui->resolutionCombobox->currentText() == QLatin1String(resolution.name)) {
                properties->set("width", resolution.width);
                properties->set("height", resolution.height);
            }
        }
        int numerator = 0;
        int denominator = 0;
        // 30fps is cut to 30 before the conversion; a text that is not a whole number then counts
        // as 0.
        Util::normalizeFrameRate(ui->frameRateComboBox->currentText().remove("fps").toInt(), numerator, denominator);
        properties->set("frame_rate_num", numerator);
        properties->set("frame_rate_den", denominator);
        // At most 150 frames from one key frame to the next, which is 5 seconds at 30 frames per
        // second.
        properties->set("g", "150");
    }
    const int channelRow = ui->audioChannelCombobox->currentIndex();
    properties->set("channels", channelRow == 0 ? 1 : channelRow == 1 ? 2 : 6);
    if (audioOnly) {
        properties->set("vn", 1);
        properties->set("video_off", 1);
    }
    properties->set("acodec", ui->audioCodecCombobox->currentData().toString().toUtf8().constData());
    properties->set("ar", ui->audioSampleRateCombobox->currentText().remove("Hz").toUtf8().constData());
    properties->set("ab", ui->audioBitRateCombobox->currentText().toUtf8().constData());
    // "+faststart" puts the index in front of the media, so the file plays while it loads.
    properties->set("movflags", "+faststart");
    // A negative value tells MLT to render every frame instead of dropping some when it falls
    // behind.
    properties->set("real_time", "-1");
    return properties;
}

MeltJob* ExportDialog::createMeltJob(Mlt::Producer* service, const QString& target)
{
    if (Util::warnIfNotWritable(target, this, tr("Export File")))
        return nullptr;
    ExportJobDocument job;
    if (!job.load(service, target, Mlt::Controller::singleton().isSeekable(service), false))
        return nullptr;
    // Rendering onto a file the project reads would overwrite its own source.
    if (job.usesTarget(target)) {
        ExportJobDocument::warnTargetInProject(this);
        return nullptr;
    }
    QDomElement consumer = job.addConsumer(QDir::fromNativeSeparators(target));
    // The set belongs to this method, and the smart pointer frees it on the refusal path as well.
    std::unique_ptr<Mlt::Properties> properties(collectProperties());
    for (int i = 0; i < properties->count(); ++i) {
        const QString name = QString::fromUtf8(properties->get_name(i));
        if (!name.isEmpty())
            consumer.setAttribute(name, QString::fromUtf8(properties->get(i)));
    }
    // Lets FFmpeg use encoders it marks as experimental.
    if (target.endsWith(".mp4") || target.endsWith(".mov"))
        consumer.setAttribute("strict", "experimental");
    // Reads the consumer element, so it has to follow the attributes set above.
    const QString refusal = VideoModeCheck(consumer, Mlt::Controller::singleton().profile(), target).message();
    if (!refusal.isEmpty()) {
        emit statusMessage(refusal, 15);
        return nullptr;
    }
    job.closePlaylists();
    EncodeJob* encode = job.createJob(target, consumer);
    encode->setUseMultiConsumer(true);
    return encode;
}

bool ExportDialog::detectHardwareEncoders()
{
    return HardwareEncoderProbe::detectAndStore(
        [this](const QString& message, int timeout) { emit statusMessage(message, timeout); });
}
