/*
 * Builds the avformat consumer properties for an export from the controls and the advanced text.
 * The text is read first, and nearly all later writes go through setIfNotSet, so a line typed by
 * the user wins over the matching control. collectProperties then adds audio, the rate control of
 * the codec's family and the picture settings, or stops after audio when video is disabled.
 * loadPresetFromProperties reads the same names back, so the names, value ranges and row orders
 * here must agree with it.
 */
#include "encodedock.h"

#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"
#include "encodedock_p.h"
#include "ui_encodedock.h"
#include "util.h"

#include <QDomElement>
#include <QRegularExpression>
#include <Mlt.h>
#include <cmath>

// Export settings to avformat consumer properties.

using namespace EncodeShared;

namespace {

// The first writer wins. The test is for null, so a name that was set to an empty text still
// counts as set.
void setIfNotSet(Mlt::Properties& p, const char* name, const QString& value)
{
    if (!p.get(name))
        p.set(name, value.toUtf8().constData());
}

void setIfNotSet(Mlt::Properties& p, const char* name, int value)
{
    if (!p.get(name))
        p.set(name, value);
}

}

// The caller owns the result and must delete it; it is returned even when invalid. A realtime of 0
// writes nothing. includeProfile writes size, aspect, scan mode and frame rate even where they
// equal the project's profile; otherwise only differences are written.
Mlt::Properties* EncodeDock::collectProperties(int realtime, bool includeProfile)
{
    auto p = new Mlt::Properties;
    if (!p->is_valid())
        return p;
    QStringList ignored;
    for (const QString& line : ui->advancedTextEdit->toPlainText().split('\n')) {
        // Parsing each line on its own lets a refused name be reported with the line it came from.
        Mlt::Properties one;
        one.parse(line.toUtf8().constData());
        for (int i = 0; i < one.count(); ++i) {
            const QString name = QString::fromUtf8(one.get_name(i));
            if (!presetMaySet(name)) {
                LOG_WARNING() << "the export ignores the preset line" << line;
                ignored.append(line.trimmed());
                continue;
            }
            QStringList dropped;
            const QString value = EncoderOptions::withoutProgramOptions(name, QString::fromUtf8(one.get(i)), &dropped);
            if (!dropped.isEmpty())
                LOG_WARNING() << "the export ignores the options that only the program sets:" << dropped;
            ignored.append(dropped);
            // A value that was emptied by dropping options is not set at all, which leaves the
            // name free for the control's value. A value that was empty from the start is kept.
            if (!value.isEmpty() || dropped.isEmpty())
                p->set(one.get_name(i), value.toUtf8().constData());
        }
    }
    if (!ignored.isEmpty())
        emit statusMessage(tr("The export ignores what only the program sets: %1").arg(ignored.join(QLatin1String(", "))), 15);
    if (realtime)
        setIfNotSet(*p, "real_time", realtime);
    if (ui->formatCombo->currentIndex() != 0)
        setIfNotSet(*p, "f", ui->formatCombo->currentText());
    // Comes before the video check so that an export without video still gets its audio settings.
    collectAudio(*p);
    if (ui->disableVideoCheckbox->isChecked()) {
        setIfNotSet(*p, "vn", 1);
        setIfNotSet(*p, "video_off", 1);
        return p;
    }
    if (ui->videoCodecCombo->currentIndex() > 0)
        setIfNotSet(*p, "vcodec", ui->videoCodecCombo->currentText());
    collectVideoRate(*p);
    collectPicture(*p, includeProfile);
    return p;
}

void EncodeDock::collectPropertiesToElement(QDomElement& consumer, int realtime)
{
    // With false, values equal to the profile stay out of the element unless the advanced text
    // names them.
    Mlt::Properties* p = collectProperties(realtime, false);
    if (p->is_valid()) {
        for (int i = 0; i < p->count(); ++i) {
            const QString name = QString::fromUtf8(p->get_name(i));
            if (!name.isEmpty())
                consumer.setAttribute(name, QString::fromUtf8(p->get(i)));
        }
    }
    delete p;
}

// Writes either the switches that turn audio off or the codec, channels, sample rate and rate
// control. The quality ranges mirror those in applyPendingQualities.
void EncodeDock::collectAudio(Mlt::Properties& p)
{
    if (ui->disableAudioCheckbox->isChecked()) {
        setIfNotSet(p, "an", 1);
        setIfNotSet(p, "audio_off", 1);
        return;
    }
    const QString codec = ui->audioCodecCombo->currentText();
    const bool opus = codec == QLatin1String("libopus");
    if (ui->audioCodecCombo->currentIndex() > 0)
        setIfNotSet(p, "acodec", codec);
    const int channels = ui->audioChannelsCombo->currentIndex();
    // Rows 0, 1 and 2 stand for mono, stereo and 5.1, hence 1, 2 and 6 channels.
    setIfNotSet(p, "channels", channels == 0 ? 1 : channels == 1 ? 2 : 6);
    setIfNotSet(p, "ar", ui->sampleRateCombo->currentText());
    const int rate = ui->audioRateControlCombo->currentIndex();
    const int q = ui->audioQualitySpinner->value();
    if (rate == 0 || rate == 1) {
        setIfNotSet(p, "ab", ui->audioBitrateCombo->currentText());
        // Opus needs its bitrate mode spelled out, as the bitrate alone does not tell average from
        // constant.
        if (opus)
            setIfNotSet(p, "vbr", rate == 0 ? "constrained" : "off");
    } else if (opus) {
        setIfNotSet(p, "vbr", "on");
        setIfNotSet(p, "compression_level", mapQuality(q, 0, 10));
    } else if (codec == QLatin1String("libmp3lame")) {
        // LAME counts downwards, with 0 the best: 50 percent gives 4.5, rounded up to 5.
        setIfNotSet(p, "aq", mapQuality(q, 9, 0));
    } else if (codec == QLatin1String("libvorbis") || codec == QLatin1String("vorbis")) {
        setIfNotSet(p, "aq", mapQuality(q, 0, 10));
    } else {
        setIfNotSet(p, "aq", mapQuality(q, 0, 500));
    }
}

void EncodeDock::collectVideoRate(Mlt::Properties& p)
{
    switch (videoFamily(ui->videoCodecCombo->currentText())) {
    case Family::X265:
        collectX265(p);
        break;
    case Family::Nvenc:
        collectHardwareRate(p, false);
        break;
    case Family::Amf:
        collectHardwareRate(p, true);
        break;
    // Takes x264, QSV, VideoToolbox, VAAPI, libvpx, libaom, WebP and unknown codecs;
    // collectOtherRate tells them apart.
    default:
        collectOtherRate(p);
        break;
    }
}

// Writes the settings twice: into x265-params for the encoder, and as plain properties, which
// loadProperty reads back after parseX26xParams has dropped the owned options. Each step puts its
// options in front, so the user's own text stays last. At 55 percent, with a GOP of 125, 3
// B-frames and no extra text, the result is "keyint=125:bframes=3:crf=23:".
void EncodeDock::collectX265(Mlt::Properties& p)
{
    const QString b = ui->videoBitrateCombo->currentText();
    const QString kb = kilobits(b);
    // x265 counts its buffer in kilobits and the consumer in bits: 1500 on the spinner gives 12000
    // here and 12288000 below.
    const int buffer = int(ui->videoBufferSizeSpinner->value() * 8);
    const int vbufsize = int(ui->videoBufferSizeSpinner->value() * 8 * 1024);
    const int v = mapQuality(ui->videoQualitySpinner->value(), 51, 0);
    QString params = QString::fromUtf8(p.get("x265-params"));
    switch (ui->videoRateControlCombo->currentIndex()) {
    case 0:
        setIfNotSet(p, "vb", b);
        break;
    case 1:
        // params is filled in by the last arg call, so a percent sign in the user's text is not
        // taken for a placeholder.
        params = QStringLiteral("bitrate=%1:vbv-bufsize=%2:vbv-maxrate=%3:%4").arg(kb).arg(buffer).arg(kb, params);
        setIfNotSet(p, "vb", kb);
        setIfNotSet(p, "vbufsize", vbufsize);
        break;
    case 2:
        params = QStringLiteral("crf=%1:%2").arg(v).arg(params);
        setIfNotSet(p, "crf", v);
        break;
    case 3:
        params = QStringLiteral("crf=%1:vbv-bufsize=%2:vbv-maxrate=%3:%4").arg(v).arg(buffer).arg(kb, params);
        setIfNotSet(p, "crf", v);
        setIfNotSet(p, "vbufsize", vbufsize);
        setIfNotSet(p, "vmaxrate", b);
        break;
    }
    params = QStringLiteral("keyint=%1:bframes=%2:%3")
                 .arg(ui->gopSpinner->value())
                 .arg(ui->bFramesSpinner->value())
                 .arg(params);
    if (ui->strictGopCheckBox->isChecked()) {
        params = QStringLiteral("scenecut=0:%1").arg(params);
        setIfNotSet(p, "sc_threshold", 0);
    }
    // Row 0 is interlaced. An interlace= option typed by the user decides the field order itself.
    if (ui->scanModeCombo->currentIndex() == 0 && !params.contains("interlace=")) {
        params = QStringLiteral("interlace=%1:%2")
                     .arg(ui->fieldOrderCombo->currentIndex() == 0 ? "bff" : "tff", params);
    }
    setIfNotSet(p, "g", ui->gopSpinner->value());
    setIfNotSet(p, "bf", ui->bFramesSpinner->value());
    // Set without a check because params already contains the user's text; setIfNotSet would
    // discard everything added above.
    p.set("x265-params", params.toUtf8().constData());
}

// Rate control for NVENC and, with amf true, for AMF. The rows are the same for both, but each
// encoder has its own names for the modes.
void EncodeDock::collectHardwareRate(Mlt::Properties& p, bool amf)
{
    const QString b = ui->videoBitrateCombo->currentText();
    const int q = ui->videoQualitySpinner->value();
    const int v = mapQuality(q, 51, 0);
    const int vbufsize = int(ui->videoBufferSizeSpinner->value() * 8 * 1024);
    switch (ui->videoRateControlCombo->currentIndex()) {
    case 0:
        setIfNotSet(p, "vb", b);
        break;
    case 1:
        if (amf)
            setIfNotSet(p, "rc", "cbr");
        else
            setIfNotSet(p, "cbr", 1);
        setIfNotSet(p, "vb", b);
        // Equal minimum, target and maximum rates make the bitrate constant.
        setIfNotSet(p, "vminrate", b);
        setIfNotSet(p, "vmaxrate", b);
        setIfNotSet(p, "vbufsize", vbufsize);
        break;
    case 2:
        if (amf) {
            setIfNotSet(p, "rc", "cqp");
            // AMF takes a separate quantizer for each frame type; all three get the same value.
            setIfNotSet(p, "qp_i", v);
            setIfNotSet(p, "qp_p", v);
            setIfNotSet(p, "qp_b", v);
        } else {
            setIfNotSet(p, "rc", "constqp");
            setIfNotSet(p, "vglobal_quality", v);
        }
        setIfNotSet(p, "vq", v);
        break;
    case 3:
        if (amf)
            setIfNotSet(p, "rc", "vbr_peak");
        setIfNotSet(p, "qmin", v);
        // The bitrate control is the ceiling here and the quality percentage sets the average
        // below it: "12M" at 55 percent gives a target of 6600000 with a maximum of 12M.
        setIfNotSet(p, "vb", int(std::floor(bitsPerSecond(b) * (q / 100.0) + 0.5)));
        setIfNotSet(p, "vmaxrate", b);
        setIfNotSet(p, "vbufsize", vbufsize);
        break;
    }
    if (ui->dualPassCheckbox->isChecked())
        setIfNotSet(p, "v2pass", 1);
    if (ui->strictGopCheckBox->isChecked()) {
        setIfNotSet(p, "sc_threshold", 0);
        setIfNotSet(p, "strict_gop", 1);
    }
    setIfNotSet(p, "g", ui->gopSpinner->value());
    setIfNotSet(p, "bf", ui->bFramesSpinner->value());
}

// Rate control for the remaining families, by row: 0 average bitrate, 1 constant bitrate, 2
// quality, 3 quality limited by a maximum rate and a buffer.
void EncodeDock::collectOtherRate(Mlt::Properties& p)
{
    const QString b = ui->videoBitrateCombo->currentText();
    const Family f = videoFamily(ui->videoCodecCombo->currentText());
    const int q = ui->videoQualitySpinner->value();
    const int vbufsize = int(ui->videoBufferSizeSpinner->value() * 8 * 1024);
    const int rate = ui->videoRateControlCombo->currentIndex();
    const bool vpx = f == Family::Vpx || f == Family::Aom;
    // Maps the percentage to the codec's own scale. Lower numbers are better except for WebP: 55
    // percent gives crf 23 for x264 and 28 for libvpx, but qscale 55 for WebP.
    auto quality = [&] {
        if (f == Family::X264)
            setIfNotSet(p, "crf", mapQuality(q, 51, 0));
        else if (vpx)
            setIfNotSet(p, "crf", mapQuality(q, 63, 0));
        else if (f == Family::Webp)
            setIfNotSet(p, "qscale", mapQuality(q, 0, 100));
        else
            setIfNotSet(p, "qscale", mapQuality(q, 31, 1));
    };
    auto vaapiQuality = [&] {
        setIfNotSet(p, "vglobal_quality", mapQuality(q, 51, 0));
        setIfNotSet(p, "vq", mapQuality(q, 51, 0));
    };
    if (rate == 0) {
        setIfNotSet(p, "vb", b);
    } else if (rate == 1) {
        setIfNotSet(p, "vb", b);
        setIfNotSet(p, "vminrate", b);
        setIfNotSet(p, "vmaxrate", b);
        setIfNotSet(p, "vbufsize", vbufsize);
    } else if (rate == 2) {
        if (f == Family::Vaapi)
            vaapiQuality();
        else if (f == Family::Qsv)
            setIfNotSet(p, "qscale", mapQuality(q, 51, 1));
        else
            quality();
        // libvpx and libaom treat crf as pure quality only when the bitrate is 0; with a bitrate
        // it becomes a limited mode.
        if (vpx)
            setIfNotSet(p, "vb", 0);
    } else if (rate == 3) {
        if (f == Family::Qsv || f == Family::VideoToolbox) {
            // These two get no quality value in this row; the percentage scales the average
            // bitrate below the maximum instead.
            setIfNotSet(p, "vb", int(std::floor(bitsPerSecond(b) * (q / 100.0) + 0.5)));
        } else if (f == Family::Vaapi) {
            setIfNotSet(p, "vb", b);
            vaapiQuality();
        } else {
            quality();
        }
        setIfNotSet(p, "vmaxrate", b);
        setIfNotSet(p, "vbufsize", vbufsize);
    }
    setIfNotSet(p, "g", ui->gopSpinner->value());
    setIfNotSet(p, "bf", ui->bFramesSpinner->value());
    if (ui->strictGopCheckBox->isChecked()) {
        // A minimum distance equal to the maximum fixes the GOP for these codecs; the others do it
        // by turning scene cut detection off.
        if (vpx)
            setIfNotSet(p, "keyint_min", ui->gopSpinner->value());
        else
            setIfNotSet(p, "sc_threshold", 0);
    }
    if (f == Family::VideoToolbox)
        setIfNotSet(p, "pix_fmt", "nv12");
    if (f == Family::Vaapi) {
        setIfNotSet(p, "vprofile", "main");
        setIfNotSet(p, "connection_type", "x11");
    }
}

// Adds size, aspect, scan mode, scaling, frame rate, threads and passes. Field order, deinterlacer
// and interpolation are written even when includeProfile is false.
void EncodeDock::collectPicture(Mlt::Properties& p, bool includeProfile)
{
    Mlt::Profile& mode = Mlt::Controller::singleton().profile();
    if (includeProfile || ui->widthSpinner->value() != mode.width())
        setIfNotSet(p, "width", ui->widthSpinner->value());
    if (includeProfile || ui->heightSpinner->value() != mode.height())
        setIfNotSet(p, "height", ui->heightSpinner->value());
    const int previewScale = KadrionSettings::singleton().playerPreviewScale();
    // The scale is a fraction of the profile's height: 360 on a 1080 line profile gives a third.
    // The height test avoids a division by zero.
    if (ui->previewScaleCheckBox->isChecked() && !p.get("scale") && previewScale > 0 && mode.height() > 0)
        p.set("scale", double(previewScale) / mode.height());
    // The aspect is tested by hand because setIfNotSet has no version for double and would cut
    // 1.78 to 1.
    if ((includeProfile || ui->aspectNumSpinner->value() != mode.display_aspect_num()
         || ui->aspectDenSpinner->value() != mode.display_aspect_den())
        && !p.get("aspect"))
        p.set("aspect", double(ui->aspectNumSpinner->value()) / ui->aspectDenSpinner->value());
    if (includeProfile || ui->scanModeCombo->currentIndex() != mode.progressive())
        setIfNotSet(p, "progressive", ui->scanModeCombo->currentIndex());
    setIfNotSet(p, "top_field_first", ui->fieldOrderCombo->currentIndex());
    // Both tables follow the combo rows, and loadProperty relies on the same order. qBound turns
    // an index of -1 from an empty selection into the first entry.
    static const char* const deinterlacers[] = {"onefield", "linearblend", "yadif-nospatial", "yadif"};
    static const char* const rescalers[] = {"nearest", "bilinear", "bicubic", "hyper"};
    setIfNotSet(p, "deinterlace_method", deinterlacers[qBound(0, ui->deinterlacerCombo->currentIndex(), 3)]);
    setIfNotSet(p, "rescale", rescalers[qBound(0, ui->interpolationCombo->currentIndex(), 3)]);

    // A numerator or a denominator alone does not count as a rate, so the pair is then written
    // from the spinner.
    const bool rateGiven = p.get("r") || (p.get("frame_rate_num") && p.get("frame_rate_den"));
    // Comparing millionths hides floating point noise but still tells 29.97 from 30000/1001, which
    // is 29.970030.
    const bool sameRate = std::llround(ui->fpsSpinner->value() * 1000000.0) == std::llround(mode.fps() * 1000000.0);
    if (!rateGiven && (includeProfile || !sameRate)) {
        int numerator = 0;
        int denominator = 1;
        Util::normalizeFrameRate(ui->fpsSpinner->value(), numerator, denominator);
        p.set("frame_rate_num", numerator);
        p.set("frame_rate_den", denominator);
    }

    const QString codec = ui->videoCodecCombo->currentText();
    const Family f = videoFamily(codec);
    if (ui->formatCombo->currentText() == QLatin1String("image2")) {
        setIfNotSet(p, "threads", 1);
    } else {
        const int n = ui->videoCodecThreadsSpinner->value();
        const bool autoThreads = f == Family::X264 || f == Family::X265;
        // 0 lets x264 and x265 choose their own thread count; other codecs get a number just below
        // the spinner's maximum.
        setIfNotSet(p, "threads", n > 0 ? n : autoThreads ? 0 : ui->videoCodecThreadsSpinner->maximum() - 1);
    }
    // Two passes serve to hit a bitrate, so plain quality mode (row 2) skips them, as do hardware
    // encoders.
    if (ui->videoRateControlCombo->currentIndex() != 2 && !isHardware(f) && ui->dualPassCheckbox->isEnabled()
        && ui->dualPassCheckbox->isChecked())
        setIfNotSet(p, "pass", 1);
    // x264 has to be told about bottom field first. The option goes in front of the user's
    // x264-params, unless these already name a field order.
    if (ui->scanModeCombo->currentIndex() == 0 && ui->fieldOrderCombo->currentIndex() == 0 && f == Family::X264) {
        const QString params = QString::fromUtf8(p.get("x264-params"));
        if (!params.contains("bff=") && !params.contains("tff="))
            p.set("x264-params", (QStringLiteral("bff=1:") + params).toUtf8().constData());
    }
}
