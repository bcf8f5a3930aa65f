/*
 * Turns a set of consumer properties into the state of the export controls, the reverse of
 * collectProperties. loadPresetFromProperties walks the properties in their stored order and hands
 * each to loadProperty, which sets a control or keeps the pair as a line for the advanced text
 * box. Quality numbers wait until the loop ends, because their scale depends on the codec and rate
 * control chosen by then. resetOptions sets defaults and sends a small built-in preset down the
 * same path, and codecParams adjusts the controls to the chosen encoder.
 */
#include "encodedock.h"

#include "encodedock_p.h"
#include "mltcontroller.h"
#include "settings.h"
#include "ui_encodedock.h"
#include "util.h"

#include <Mlt.h>

// Consumer properties back into the export controls.

using namespace EncodeShared;

namespace {

// Picks the row whose text equals the given one, case included. Without a match the combo keeps
// its row, so an unknown codec leaves the earlier choice standing.
void selectText(QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text)
            combo->setCurrentIndex(i);
    }
}

int indexOf(const QString& value, const QStringList& choices)
{
    return choices.indexOf(value);
}

}

// Converts a buffer size in bits to the spinner's unit of 1024 bytes, rounded to two decimals. The
// suffixes are decimal: "1500k" is 1500000 bits and gives 183.11. A plain 12288000 gives 1500,
// which the collect methods multiply by 8 * 1024 to get the same number back.
double EncodeDock::getBufferSize(Mlt::Properties& preset, const char* name)
{
    const QString text = QString::fromUtf8(preset.get(name));
    double size = preset.get_double(name);
    if (text.endsWith('k'))
        size *= 1000.0;
    else if (text.endsWith('M'))
        size *= 1000000.0;
    return std::floor(size / 1024.0 / 8.0 * 100.0 + 0.5) / 100.0;
}

void EncodeDock::loadPresetFromProperties(Mlt::Properties& preset)
{
    const QChar decimalPoint = Mlt::Controller::singleton().decimalPoint();
    QStringList other;
    // -1 means that the preset names no quality, so the spinners are left alone.
    int videoQuality = -1;
    int audioQuality = -1;
    ui->disableAudioCheckbox->setChecked(preset.get_int("an"));
    ui->disableVideoCheckbox->setChecked(preset.get_int("vn"));
    extension.clear();
    const QString vcodec = QString::fromUtf8(preset.get("vcodec"));
    const QString format = QString::fromUtf8(preset.get("f"));
    if (vcodec == QLatin1String("libx265") || vcodec.contains("hevc")) {
        // A starting value for HEVC presets without a quality of their own: 45 percent is crf 28
        // on the 51 to 0 scale. A crf in the preset replaces it in applyPendingQualities when
        // plain quality control is selected.
        ui->videoQualitySpinner->setValue(45);
        // Apple players expect the hvc1 tag on HEVC in MP4 and MOV. A vtag in the preset takes
        // precedence.
        if (!preset.get("vtag") && (format == QLatin1String("mp4") || format == QLatin1String("mov")))
            other << QStringLiteral("vtag=hvc1");
    }
    for (int i = 0; i < preset.count(); ++i) {
        const QString name = QString::fromUtf8(preset.get_name(i));
        QString value = QString::fromUtf8(preset.get(i)).trimmed();
        // The converted text goes back into preset because loadProperty reads its numbers from
        // there, not from value.
        if (Util::convertNumericString(value, decimalPoint))
            preset.set(name.toUtf8().constData(), value.toUtf8().constData());
        loadProperty(preset, name, value, other, videoQuality, audioQuality);
    }
    // Must run before the text box is filled, or options that the controls own would show up there
    // and be added a second time on export.
    parseX26xParams(other);
    ui->advancedTextEdit->setPlainText(other.join('\n'));
    applyPendingQualities(videoQuality, audioQuality);
    // Passing true keeps the preset= line that was just loaded for an NVENC codec.
    codecParams(ui->videoCodecCombo->currentIndex(), true);
    // Qt sends activated only when the user picks a row, so the handlers are called by hand after
    // the rows were set in code.
    on_audioRateControlCombo_activated(ui->audioRateControlCombo->currentIndex());
    on_videoRateControlCombo_activated(ui->videoRateControlCombo->currentIndex());
}

// Applies one property; the first matching branch wins. Some branches look at other properties
// through preset, which works in any order, while crf looks at the codec combo and so depends on
// vcodec having come earlier. Qualities are only handed back through the two references.
void EncodeDock::loadProperty(Mlt::Properties& preset, const QString& name, const QString& value,
                              QStringList& other, int& videoQuality, int& audioQuality)
{
    const QByteArray key = name.toUtf8();
    const int number = preset.get_int(key.constData());
    // A buffer size next to a quality means constrained quality (row 3) instead of plain quality
    // (row 2).
    const bool hasBuffer = preset.get("vbufsize");
    if (name == "f") {
        ui->formatCombo->blockSignals(true);
        // An unknown format falls back to row 0, for which collectProperties writes no "f".
        ui->formatCombo->setCurrentIndex(qMax(0, ui->formatCombo->findText(value, Qt::MatchExactly)));
        ui->formatCombo->blockSignals(false);
    } else if (name == "acodec") {
        selectText(ui->audioCodecCombo, value);
    } else if (name == "vcodec") {
        QString codec = value;
        // With hardware encoding on, the two software codecs stand for their format: libx264
        // becomes the first listed encoder that starts with "h264", such as h264_nvenc, and
        // libx265 the first with "hevc". If the list has none, the software codec stays.
        if (ui->hwencodeCheckBox->isChecked()) {
            const char* prefix = codec == "libx264" ? "h264" : codec == "libx265" ? "hevc" : nullptr;
            for (const QString& hw : KadrionSettings::singleton().encodeHardware()) {
                if (prefix && hw.startsWith(prefix)) {
                    codec = hw;
                    break;
                }
            }
        }
        selectText(ui->videoCodecCombo, codec);
    } else if (name == "channels") {
        setAudioChannels(number);
    } else if (name == "ar") {
        ui->sampleRateCombo->setEditText(value);
    } else if (name == "ab") {
        ui->audioBitrateCombo->setEditText(value);
    } else if (name == "vb") {
        // A bitrate of 0 marks quality mode, as collectOtherRate writes it for the libvpx and
        // libaom codecs.
        ui->videoRateControlCombo->setCurrentIndex(number > 0 ? 0 : 2);
        ui->videoBitrateCombo->setEditText(value);
    } else if (name == "g") {
        ui->gopSpinner->setValue(number);
    } else if (name == "sc_threshold" && number == 0 && !value.isEmpty()) {
        // Other thresholds fail this test and end up as a line in the advanced text.
        ui->strictGopCheckBox->setChecked(true);
    } else if (name == "keyint_min" && number == preset.get_int("g")) {
        // An equal minimum and maximum keyframe distance also means a fixed GOP; collectOtherRate
        // writes it this way for libvpx and libaom.
        ui->strictGopCheckBox->setChecked(true);
    } else if (name == "bf") {
        ui->bFramesSpinner->setValue(number);
    } else if (name == "deinterlace" || name == "progressive") {
        ui->scanModeCombo->setCurrentIndex(number);
        on_scanModeCombo_currentIndexChanged(ui->scanModeCombo->currentIndex());
    } else if (name == "top_field_first") {
        ui->fieldOrderCombo->setCurrentIndex(number);
    } else if (name == "width") {
        ui->widthSpinner->setValue(number);
    } else if (name == "height") {
        ui->heightSpinner->setValue(number);
    } else if (name == "aspect") {
        const double aspect = preset.get_double(key.constData());
        // Cutting to hundredths recognises the usual shapes despite rounding: 1.7778 gives 177 and
        // so 16:9, 0.5625 gives 56 and so 9:16. Anything else becomes a fraction of 1000, so 1.25
        // gives 1250:1000.
        const int ratio = int(aspect * 100);
        const int num = ratio == 133 ? 4 : ratio == 177 ? 16 : ratio == 56 ? 9 : int(aspect * 1000);
        const int den = ratio == 133 ? 3 : ratio == 177 ? 9 : ratio == 56 ? 16 : 1000;
        ui->aspectNumSpinner->setValue(num);
        ui->aspectDenSpinner->setValue(den);
    } else if (name == "r") {
        ui->fpsSpinner->setValue(preset.get_double(key.constData()));
    } else if (name == "frame_rate_num") {
        // A missing or zero denominator leaves the spinner alone instead of dividing by zero.
        if (preset.get_int("frame_rate_den"))
            ui->fpsSpinner->setValue(preset.get_double("frame_rate_num") / preset.get_double("frame_rate_den"));
    } else if (name == "pix_fmt") {
        other << QStringLiteral("%1=%2").arg(name, value);
    } else if (name == "pass") {
        // The mere presence of pass ticks the box, whatever its value, while v2pass=0 clears it.
        ui->dualPassCheckbox->setChecked(true);
    } else if (name == "v2pass") {
        ui->dualPassCheckbox->setChecked(number != 0);
    } else if (name == "aq" || name == "compression_level") {
        ui->audioRateControlCombo->setCurrentIndex(2);
        audioQuality = number;
    } else if (name == "vbr") {
        // Reverses the libopus modes that collectAudio writes: "constrained" is row 0, "off" row 1
        // and "on" row 2.
        ui->audioRateControlCombo->setCurrentIndex(value == "off" ? 1 : value == "constrained" ? 0 : 2);
    } else if (name == "vq" || name == "vglobal_quality" || name == "qscale") {
        ui->videoRateControlCombo->setCurrentIndex(hasBuffer ? 3 : 2);
        videoQuality = number;
    } else if (name == "crf") {
        const bool toolbox = ui->videoCodecCombo->currentText().endsWith("_videotoolbox");
        // VideoToolbox goes to the average bitrate row, since codecParams would move it away from
        // the quality row anyway.
        ui->videoRateControlCombo->setCurrentIndex(hasBuffer ? 3 : toolbox ? 0 : 2);
        videoQuality = number;
    } else if (name == "bufsize" || name == "vbufsize") {
        const bool quality = preset.get("vq") || preset.get("qscale") || preset.get("crf");
        ui->videoRateControlCombo->setCurrentIndex(quality ? 3 : 1);
        ui->videoBufferSizeSpinner->setValue(getBufferSize(preset, key.constData()));
    } else if (name == "vmaxrate") {
        ui->videoBitrateCombo->setEditText(value);
    } else if (name == "threads") {
        // Only a single thread is taken over; other counts are dropped and do not reach the
        // advanced text either.
        if (number == 1)
            ui->videoCodecThreadsSpinner->setValue(1);
    } else if (name == "meta.preset.extension") {
        extension = value;
    } else if (name == "deinterlace_method") {
        // The order matches the rows of the combo and the deinterlacers table in collectPicture;
        // change them together.
        const int index = indexOf(value, {"onefield", "linearblend", "yadif-nospatial", "yadif"});
        if (index >= 0)
            ui->deinterlacerCombo->setCurrentIndex(index);
    } else if (name == "rescale") {
        const int index = indexOf(value, {"nearest", "neighbor", "bilinear", "bicubic", "hyper", "lanczos"});
        // Maps six names onto four rows: nearest and neighbor share row 0, hyper and lanczos share
        // row 3.
        static const int rows[] = {0, 0, 1, 2, 3, 3};
        if (index >= 0)
            ui->interpolationCombo->setCurrentIndex(rows[index]);
    } else if (name != "an" && name != "vn" && name != "threads" && !name.startsWith('_')
               && !name.startsWith("meta.preset.") && !(name == "frame_rate_den" && preset.get("frame_rate_num"))) {
        // What no control covers becomes a line that collectProperties parses again on export.
        // Private names, preset metadata and a denominator already used with its numerator are
        // left out.
        other << QStringLiteral("%1=%2").arg(name, QString::fromUtf8(preset.get(key.constData())));
    }
}

// Turns codec values into the percentages of the spinners. The ranges must equal those that the
// collect methods pass to mapQuality, or a saved preset would drift on each load. For example, crf
// 23 on the 51 to 0 scale gives 55 percent, and 55 percent gives crf 23 again.
void EncodeDock::applyPendingQualities(int videoQuality, int audioQuality)
{
    const QString acodec = ui->audioCodecCombo->currentText();
    if (ui->audioRateControlCombo->currentIndex() == 2 && audioQuality >= 0) {
        if (acodec == "libmp3lame")
            ui->audioQualitySpinner->setValue(unmapQuality(audioQuality, 9, 0));
        else if (acodec == "libvorbis" || acodec == "vorbis" || acodec == "libopus")
            ui->audioQualitySpinner->setValue(unmapQuality(audioQuality, 0, 10));
        else
            ui->audioQualitySpinner->setValue(unmapQuality(audioQuality, 0, 500));
    }
    if (ui->videoRateControlCombo->currentIndex() != 2 || videoQuality < 0)
        return;
    switch (videoFamily(ui->videoCodecCombo->currentText())) {
    case Family::X264:
    case Family::X265:
    case Family::Nvenc:
    case Family::Amf:
    case Family::VideoToolbox:
    case Family::Vaapi:
        ui->videoQualitySpinner->setValue(unmapQuality(videoQuality, 51, 0));
        break;
    case Family::Qsv:
        ui->videoQualitySpinner->setValue(unmapQuality(videoQuality, 51, 1));
        break;
    case Family::Vpx:
    case Family::Aom:
        ui->videoQualitySpinner->setValue(unmapQuality(videoQuality, 63, 0));
        break;
    case Family::Webp:
        ui->videoQualitySpinner->setValue(unmapQuality(videoQuality, 0, 100));
        break;
    case Family::Other:
        ui->videoQualitySpinner->setValue(unmapQuality(videoQuality, 31, 1));
        break;
    }
}

// Removes from the x265-params line what collectX265 writes from the controls, and drops the line
// if nothing is left. "x265-params=crf=28:aq-mode=3" becomes "x265-params=aq-mode=3". The prefixes
// include the equals sign and are matched at the start, so "min-keyint=" is kept.
void EncodeDock::parseX26xParams(QStringList& other)
{
    static const char* const owned[] = {"crf=", "bitrate=", "vbv-bufsize=", "vbv-maxrate=",
                                        "keyint=", "bframes=", "scenecut=", "interlace="};
    const int line = other.indexOf(QRegularExpression(QStringLiteral("^x265-params=.*")));
    if (line < 0)
        return;
    QStringList kept;
    // 12 is the length of "x265-params=".
    for (const QString& part : other.at(line).mid(12).split(':')) {
        const bool isOwned = std::any_of(std::begin(owned), std::end(owned),
                                         [&](const char* prefix) { return part.startsWith(prefix); });
        if (!part.isEmpty() && !isOwned)
            kept << part;
    }
    other.removeAt(line);
    if (!kept.isEmpty())
        other.insert(line, QStringLiteral("x265-params=") + kept.join(':'));
}

void EncodeDock::resetOptions()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    ui->formatCombo->setCurrentIndex(0);
    ui->scanModeCombo->setCurrentIndex(1);
    on_scanModeCombo_currentIndexChanged(ui->scanModeCombo->currentIndex());
    ui->deinterlacerCombo->setCurrentIndex(3);
    ui->interpolationCombo->setCurrentIndex(1);
    ui->videoRateControlCombo->setCurrentIndex(2);
    ui->videoBitrateCombo->setEditText(QStringLiteral("12M"));
    ui->videoBufferSizeSpinner->setValue(1500);
    ui->gopSpinner->blockSignals(true);
    // Five seconds of frames, cut to a whole number: 125 at 25 fps, 149 at 29.97.
    ui->gopSpinner->setValue(int(mlt.profile().fps() * 5));
    ui->gopSpinner->blockSignals(false);
    ui->strictGopCheckBox->setChecked(false);
    ui->bFramesSpinner->setValue(3);
    ui->videoCodecThreadsSpinner->setValue(0);
    ui->dualPassCheckbox->setChecked(false);
    ui->disableVideoCheckbox->setChecked(false);
    setAudioChannels(mlt.audioChannels());
    ui->sampleRateCombo->setEditText(QStringLiteral("48000"));
    ui->audioRateControlCombo->setCurrentIndex(0);
    ui->audioBitrateCombo->setEditText(QStringLiteral("384k"));
    ui->audioQualitySpinner->setValue(50);
    ui->disableAudioCheckbox->setChecked(false);
    on_videoBufferDurationChanged();

    // vcodec is set before crf because loadProperty checks the chosen codec when it meets crf.
    // movflags and preset have no control and land in the advanced text.
    Mlt::Properties preset;
    preset.set("f", "mp4");
    preset.set("movflags", "+faststart");
    preset.set("vcodec", "libx264");
    preset.set("crf", "23");
    preset.set("preset", "fast");
    preset.set("acodec", "aac");
    preset.set("meta.preset.extension", "mp4");
    loadPresetFromProperties(preset);
}

// Fits the controls to the current codec, which is read from the combo; the index argument is
// unused. With ignorePreset false, preset= lines are removed for NVENC, whose preset names are not
// those of the software encoders.
void EncodeDock::codecParams(int, bool ignorePreset)
{
    const QString codec = ui->videoCodecCombo->currentText();
    const Family f = videoFamily(codec);
    if (f == Family::Nvenc && !ignorePreset) {
        QString text;
        for (const QString& line : ui->advancedTextEdit->toPlainText().split('\n')) {
            if (!line.startsWith("preset="))
                text += line + '\n';
        }
        ui->advancedTextEdit->setPlainText(text);
    }
    // Many GPUs cannot produce B-frames in HEVC, so these encoders start without them.
    if ((f == Family::Nvenc && codec.contains("hevc")) || (f == Family::Amf && codec.startsWith("hevc_")))
        ui->bFramesSpinner->setValue(0);
    // The check keeps the line from being added again each time the codec is applied.
    if (f == Family::Qsv && codec.startsWith("hevc_")
        && !ui->advancedTextEdit->toPlainText().contains("load_plugin="))
        ui->advancedTextEdit->appendPlainText(QStringLiteral("\nload_plugin=hevc_hw\n"));
    if (f == Family::VideoToolbox && ui->videoRateControlCombo->currentIndex() == 2)
        ui->videoRateControlCombo->setCurrentIndex(0);
    if (isHardware(f)) {
        ui->dualPassCheckbox->setChecked(false);
        ui->dualPassCheckbox->setEnabled(false);
    } else {
        ui->dualPassCheckbox->setEnabled(true);
    }
    // Called directly because the spinner sends no signal when only the codec has changed and its
    // number has not.
    on_videoQualitySpinner_valueChanged(ui->videoQualitySpinner->value());
}
