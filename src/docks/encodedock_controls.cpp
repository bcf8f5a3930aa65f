/*
 * Answers an edit of one export control by showing, relabelling or refilling others, and looks up
 * the producer an export reads. A change of video mode refills size, aspect, scan mode, frame rate
 * and GOP; an opened producer rebuilds the From list, whose item data `fromProducer()` turns back
 * into a producer. `isDefaultSettings` records that the GOP is still unedited, `extension` the
 * suffix that suits the format. Qt signals no change when a value stays the same, so some handlers
 * are also called directly and must bear running twice.
 */
#include "encodedock.h"

#include "encodedock_p.h"
#include "mltcontroller.h"
#include "settings.h"
#include "ui_encodedock.h"
#include "util.h"

#include <Mlt.h>

// Keeping the export controls consistent while they are edited.

using namespace EncodeShared;

void EncodeDock::setRateRows(int bitrate, int buffer, int quality, int dualPass)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->videoBitrateLabel), static_cast<QWidget*>(ui->videoBitrateCombo),
                       static_cast<QWidget*>(ui->videoBitrateSuffixLabel)})
        w->setVisible(bitrate);
    for (QWidget* w : {static_cast<QWidget*>(ui->videoBufferSizeLabel), static_cast<QWidget*>(ui->videoBufferSizeSpinner),
                       static_cast<QWidget*>(ui->videoBufferSizeSuffixLabel)})
        w->setVisible(buffer);
    for (QWidget* w : {static_cast<QWidget*>(ui->videoQualityLabel), static_cast<QWidget*>(ui->videoQualitySpinner),
                       static_cast<QWidget*>(ui->videoQualitySuffixLabel)})
        w->setVisible(quality);
    ui->dualPassCheckbox->setVisible(dualPass);
}

// Qt emits `activated` only for a choice made by the user, so code that sets this combo itself has
// to call this too. Mode 2, for example, leaves just the quality row, while mode 3 shows all four.
void EncodeDock::on_videoRateControlCombo_activated(int index)
{
    // Rows per mode: bitrate, buffer, quality, dual pass.
    static const int rows[4][4] = {{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 0}, {1, 1, 1, 1}};
    if (index < 0 || index > 3)
        return;
    setRateRows(rows[index][0], rows[index][1], rows[index][2], rows[index][3]);
}

void EncodeDock::on_audioRateControlCombo_activated(int index)
{
    if (index < 0 || index > 2)
        return;
    const bool bitrate = index != 2;
    ui->audioBitrateLabel->setVisible(bitrate);
    ui->audioBitrateCombo->setVisible(bitrate);
    ui->audioBitrateSuffixLabel->setVisible(bitrate);
    ui->audioQualityLabel->setVisible(!bitrate);
    ui->audioQualitySpinner->setVisible(!bitrate);
    ui->audioQualitySuffixLabel->setVisible(!bitrate);
}

// Shows the encoder option behind the quality value. `min` is the codec's number for the lowest
// quality and `max` for the highest, so `min` is the larger one where a smaller number means a
// better picture: libx264 runs from crf 51 to crf 0, libwebp from 0 up to 100.
void EncodeDock::on_videoQualitySpinner_valueChanged(int value)
{
    const QString codec = ui->videoCodecCombo->currentText();
    QString text = QStringLiteral("qscale=%1");
    int min = 31;
    int max = 1;
    if (codec.startsWith("libx264") || codec == QLatin1String("libx265")) {
        text = QStringLiteral("crf=%1"), min = 51, max = 0;
    } else if (codec.startsWith("libvpx") || codec.startsWith("libaom-")) {
        text = QStringLiteral("crf=%1"), min = 63, max = 0;
    } else if (codec.contains("nvenc")) {
        text = ui->videoRateControlCombo->currentIndex() == 2 ? QStringLiteral("vglobal_quality=%1")
                                                               : QStringLiteral("qmin=%1");
        min = 51, max = 0;
    } else if (codec.endsWith("_amf")) {
        text = QStringLiteral("qp_i=qp_p=qp_b=%1"), min = 51, max = 0;
    } else if (codec.endsWith("_vaapi")) {
        text = QStringLiteral("vglobal_quality=%1"), min = 51, max = 0;
    } else if (codec.endsWith("_qsv")) {
        min = 51, max = 1;
    } else if (codec.startsWith("libwebp")) {
        min = 0, max = 100;
    }
    ui->videoQualitySuffixLabel->setText(text.arg(mapQuality(value, min, max)));
}

void EncodeDock::on_audioQualitySpinner_valueChanged(int value)
{
    const QString codec = ui->audioCodecCombo->currentText();
    int aq = mapQuality(value, 0, 500);
    if (codec == QLatin1String("libmp3lame"))
        aq = mapQuality(value, 9, 0);
    else if (codec == QLatin1String("libvorbis") || codec == QLatin1String("vorbis"))
        aq = mapQuality(value, 0, 10);
    ui->audioQualitySuffixLabel->setText(QStringLiteral("aq=%1").arg(aq));
}

void EncodeDock::on_audioCodecCombo_currentIndexChanged(int)
{
    on_audioQualitySpinner_valueChanged(ui->audioQualitySpinner->value());
}

void EncodeDock::on_videoCodecCombo_currentIndexChanged(int index)
{
    codecParams(index, false);
}

// KiB times 8 over kilobits per second gives the seconds the buffer lasts: 1000 KiB at 8000 kb/s
// shows as 1s. Text that yields no number converts to 0 and ends in the branch without a duration.
void EncodeDock::on_videoBufferDurationChanged()
{
    const double kilobitsPerSecond = kilobits(ui->videoBitrateCombo->currentText()).toDouble();
    // Without a bitrate the buffer holds no known duration.
    if (kilobitsPerSecond <= 0.0) {
        ui->videoBufferSizeSuffixLabel->setText(tr("KiB"));
        return;
    }
    const double seconds = 8.0 * ui->videoBufferSizeSpinner->value() / kilobitsPerSecond;
    ui->videoBufferSizeSuffixLabel->setText(tr("KiB (%1s)").arg(seconds, 0, 'g', 6));
}

// Index 0 is interlaced, 1 progressive. A progressive picture has no field order, so a third
// entry, None, is added, chosen and locked. A repeated call does no harm: Qt ignores
// `removeItem(2)` when there is no such item, and the count check stops a second None.
void EncodeDock::on_scanModeCombo_currentIndexChanged(int index)
{
    if (index == 0) {
        ui->fieldOrderCombo->removeItem(2);
        ui->fieldOrderCombo->setEnabled(true);
        return;
    }
    if (ui->fieldOrderCombo->count() <= 2)
        ui->fieldOrderCombo->addItem(tr("None"));
    ui->fieldOrderCombo->setCurrentIndex(ui->fieldOrderCombo->count() - 1);
    ui->fieldOrderCombo->setEnabled(false);
}

void EncodeDock::setAudioChannels(int channels)
{
    ui->audioChannelsCombo->setCurrentIndex(channels == 1 ? 0 : channels == 2 ? 1 : 2);
}

void EncodeDock::onAudioChannelsChanged()
{
    setAudioChannels(Mlt::Controller::singleton().audioChannels());
}

void EncodeDock::onProfileChanged()
{
    Mlt::Profile& mode = Mlt::Controller::singleton().profile();
    const int width = mode.width();
    const int height = mode.height();
    const double sar = mode.sar();
    int num = int(sar * width);
    int den = height;
    if (height > 0) {
        // Cutting the ratio to hundredths lets modes that miss a standard shape by a few pixels
        // still get its plain numbers: 854x480 with square pixels is 1.779, gives 177 and becomes
        // 16:9. Shapes not listed keep their pixel size, as in 2048:1080.
        const int ratio = int(100.0 * (sar * width) / height);
        if (ratio == 133)
            num = 4, den = 3;
        else if (ratio == 177)
            num = 16, den = 9;
        else if (ratio == 56)
            num = 9, den = 16;
    }
    ui->widthSpinner->setValue(width);
    ui->heightSpinner->setValue(height);
    ui->aspectNumSpinner->setValue(num);
    ui->aspectDenSpinner->setValue(den);
    ui->scanModeCombo->setCurrentIndex(mode.progressive() ? 1 : 0);
    // `setCurrentIndex` signals nothing when the index stays the same, so the field order is
    // brought in line here.
    on_scanModeCombo_currentIndexChanged(ui->scanModeCombo->currentIndex());
    // The lower limit moves first, otherwise one left from a faster mode could clamp the new rate.
    // It is a third of the mode's rate, rounded: 25 fps gives 8.
    ui->fpsSpinner->setMinimum(std::floor(mode.fps() / 3.0 + 0.5));
    ui->fpsSpinner->setValue(mode.fps());
    // The GOP follows the mode at five seconds, 125 frames for 25 fps, until it is edited. Signals
    // are blocked because `on_gopSpinner_valueChanged()` would take this write for such an edit
    // and end the following.
    if (isDefaultSettings) {
        ui->gopSpinner->blockSignals(true);
        ui->gopSpinner->setValue(int(std::floor(mode.fps() * 5.0 + 0.5)));
        ui->gopSpinner->blockSignals(false);
    }
}

// `editingFinished` also comes when the field merely loses focus; comparing with `fps`, the last
// value dealt with, keeps the question from being asked again. The listed values are rounded
// fractions over 1001, so 29.97 passes the numerator 30000.
void EncodeDock::on_fpsSpinner_editingFinished()
{
    const double value = ui->fpsSpinner->value();
    if (value == fps)
        return;
    int numerator = 0;
    if (value == 23.98 || value == 23.976)
        numerator = 24000;
    else if (value == 29.97)
        numerator = 30000;
    else if (value == 47.95)
        numerator = 48000;
    else if (value == 59.94)
        numerator = 60000;
    if (numerator)
        Util::showFrameRateDialog(tr("Export Frames/sec"), numerator, ui->fpsSpinner, this);
    fps = ui->fpsSpinner->value();
}

void EncodeDock::on_fpsComboBox_activated(const QString& text)
{
    if (!text.isEmpty())
        ui->fpsSpinner->setValue(text.toDouble());
}

void EncodeDock::on_widthSpinner_editingFinished()
{
    ui->widthSpinner->setValue(Util::coerceMultiple(ui->widthSpinner->value()));
}

void EncodeDock::on_heightSpinner_editingFinished()
{
    ui->heightSpinner->setValue(Util::coerceMultiple(ui->heightSpinner->value()));
}

void EncodeDock::on_advancedButton_clicked(bool checked)
{
    ui->advancedCheckBox->setVisible(checked);
    ui->formatLabel->setVisible(checked);
    ui->formatCombo->setVisible(checked);
    ui->tabWidget->setVisible(checked);
    ui->helpLabel->setVisible(!checked);
    ui->streamButton->hide();
}

void EncodeDock::on_advancedCheckBox_clicked(bool checked)
{
    KadrionSettings::singleton().setEncodeAdvanced(checked);
}

void EncodeDock::on_parallelCheckbox_clicked(bool checked)
{
    KadrionSettings::singleton().setEncodeParallelProcessing(checked);
}

void EncodeDock::on_presetsSearch_textChanged(const QString& search)
{
    // A fixed string, case-insensitive.
    presetsModel.setFilterRegularExpression(
        QRegularExpression(QRegularExpression::escape(search), QRegularExpression::CaseInsensitiveOption));
    if (search.isEmpty())
        ui->presetsTree->expandAll();
}

// A suffix belongs to one format, so a change of format drops it, and code that sets both has to
// set the format first. While it is empty, `chooseTargets()` proposes a name without a suffix.
void EncodeDock::on_formatCombo_currentIndexChanged(int)
{
    extension.clear();
}

void EncodeDock::on_gopSpinner_valueChanged(int)
{
    isDefaultSettings = false;
}

void EncodeDock::onProducerOpened()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    ui->fromCombo->blockSignals(true);
    ui->fromCombo->clear();
    if (m_timeline && m_timeline())
        ui->fromCombo->addItem(tr("Timeline"), QStringLiteral("timeline"));
    Mlt::Playlist* playlist = m_playlist ? m_playlist() : nullptr;
    if (playlist && playlist->count() > 0) {
        ui->fromCombo->addItem(tr("Playlist"), QStringLiteral("playlist"));
        ui->fromCombo->addItem(tr("Each Playlist Item"), QStringLiteral("batch"));
    }
    int selected = 0;
    Mlt::Producer* current = mlt.producer();
    Mlt::Producer* saved = mlt.savedProducer();
    // Source is the clip in the player or, when the player shows something else, the saved one. A
    // current clip with either flag becomes the preselected entry; otherwise the first entry is.
    if (mlt.isClip() && qstrcmp(current->get("resource"), "_hide")) {
        ui->fromCombo->addItem(tr("Source"), QStringLiteral("clip"));
        if (current->get_int("_kadrion:bgcapture") || current->get_int("_kadrion:exportFromDefault"))
            selected = ui->fromCombo->count() - 1;
    } else if (saved && saved->is_valid() && qstrcmp(saved->get("resource"), "_hide")) {
        ui->fromCombo->addItem(tr("Source"), QStringLiteral("clip"));
    }
    ui->fromCombo->blockSignals(false);
    // A running background capture keeps its choice and its Stop caption.
    if (!immediateJob) {
        ui->fromCombo->setCurrentIndex(selected);
        on_fromCombo_currentIndexChanged(selected);
    }
    ui->otherTipLabel->setText(
        tr("You must enter numeric values using '%1' as the decimal point.").arg(mlt.decimalPoint()));
}

// Null for the batch choice, which has no single producer: `enqueueMelt()` takes that null as the
// cue to go through the playlist item by item.
Mlt::Producer* EncodeDock::fromProducer() const
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    const QString from = ui->fromCombo->currentData().toString();
    if (from == QLatin1String("clip"))
        return mlt.isClip() ? mlt.producer() : mlt.savedProducer();
    if (from == QLatin1String("playlist") && m_playlist)
        return m_playlist();
    if (from == QLatin1String("timeline") && m_timeline)
        return m_timeline();
    return nullptr;
}

// What Export works from: each playlist item is judged by the playlist itself.
Mlt::Producer* EncodeDock::exportSource() const
{
    Mlt::Producer* service = fromProducer();
    if (!service && m_playlist)
        service = m_playlist();
    return service;
}

void EncodeDock::setExportSources(std::function<Mlt::Producer*()> timeline, std::function<Mlt::Playlist*()> playlist)
{
    m_timeline = std::move(timeline);
    m_playlist = std::move(playlist);
}

// The index is ignored, so ending a capture can pass 0 just to get the caption back. That matters
// beyond looks: `on_encodeButton_clicked()` knows a capture through the preview by the Stop
// Capture caption, which this replaces.
void EncodeDock::on_fromCombo_currentIndexChanged(int)
{
    ui->encodeButton->setText(Mlt::Controller::singleton().isSeekable(exportSource()) ? tr("Export File")
                                                                                        : tr("Capture File"));
}
