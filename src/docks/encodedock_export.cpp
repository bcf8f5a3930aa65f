/*
 * Takes a click on the export button through the questions and the choice of targets to queued
 * melt jobs. `chooseTargets()` fills `outputFileNames`, `enqueueMelt()` pairs those names with the
 * chosen producer or the single playlist items, and `queueTarget()` queues one job or two for
 * each. `createMeltJob()` writes the settings into a job document and gives null when a check
 * refuses; background captures use it as well. A source that cannot seek leaves this path after
 * the free-space question and goes to `startCapture()`.
 */
#include "encodedock.h"

#include "dialogs/exportdialog.h"
#include "dialogs/exportquestions.h"
#include "dialogs/multifileexportdialog.h"
#include "encodedock_p.h"
#include "jobs/encodejob.h"
#include "jobs/exportjobdocument.h"
#include "jobs/jobqueue.h"
#include "jobs/videomodecheck.h"
#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"
#include "ui_encodedock.h"
#include "util.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <Mlt.h>
#include <cmath>
#include <memory>

// From the Export button to the queued export jobs.

using namespace EncodeShared;

namespace {

bool isImageSequenceCodec(const QString& codec, const QString& format)
{
    static const QStringList stills {"bmp", "dpx", "png", "ppm", "targa", "tiff"};
    return stills.contains(codec)
           || ((codec == QLatin1String("libwebp") || codec == QLatin1String("mjpeg")) && format == QLatin1String("image2"));
}

// "folder/name-%05d.suffix": the encoder numbers the frames.
QString sequencePath(const QString& target)
{
    // One `arg` call fills all three places, so a %2 in the folder name is not taken for a
    // placeholder. The number goes before the first dot: shot.v2.png becomes shot-%05d.v2.png.
    const QFileInfo info(target);
    return QStringLiteral("%1/%2-%05d.%3").arg(info.path(), info.baseName(), info.completeSuffix());
}

} // namespace

QString EncodeDock::projectFileName() const
{
    return m_projectFile ? m_projectFile() : QString();
}

bool EncodeDock::useProxy() const
{
    return ui->previewScaleCheckBox->isChecked() && KadrionSettings::singleton().proxyEnabled();
}

// Leaves one core free and stops at 4: 4 cores give 3 threads, 16 give 4.
int EncodeDock::renderThreads() const
{
    const int cores = QThread::idealThreadCount();
    if (cores > 2 && ui->parallelCheckbox->isChecked())
        return qMin(cores - 1, 4);
    return 1;
}

// Mode 2 aims at a quality, not a bitrate, so a second pass would have nothing to distribute. The
// box can still be ticked while that mode hides it, hence the tests beyond the tick itself.
bool EncodeDock::isDualPass() const
{
    const Family family = videoFamily(ui->videoCodecCombo->currentText());
    return ui->videoRateControlCombo->currentIndex() != 2 && !isHardware(family) && ui->dualPassCheckbox->isEnabled()
           && ui->dualPassCheckbox->isChecked();
}

QString EncodeDock::fromValue() const
{
    return ui->fromCombo->currentData().toString();
}

void EncodeDock::on_encodeButton_clicked()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    if (!mlt.producer())
        return;
    // Stopping comes first, as `chooseTargets()` clears `outputFileNames`, which a running capture
    // still needs for opening its file. A capture through the preview has no job and is known by
    // the caption alone.
    if (immediateJob || m_captureStart.isActive() || ui->encodeButton->text() == tr("Stop Capture")) {
        stopCapture();
        return;
    }
    const bool seekable = mlt.isSeekable(exportSource());
    if (seekable && checkForMissingFiles())
        return;
    if (!chooseTargets(seekable))
        return;
    mlt.pause();
    KadrionSettings::singleton().setEncodePath(QFileInfo(outputFileNames.first()).path());
    const QString caption = seekable ? tr("Export File") : tr("Capture File");
    if (!ExportQuestions::freeSpaceAccepted(this, QFileInfo(outputFileNames.first()).path(), caption)) {
        emit statusMessage(tr("Export canceled."), 5);
        return;
    }
    if (!seekable) {
        startCapture();
        return;
    }
    Mlt::Controller::purgeMemoryPool();
    enqueueAnalysis();
    // In MLT a negative value means no frames are dropped, and its size is the number of render
    // threads: 8 cores with parallel processing ticked give -4. GPU processing keeps to one.
    enqueueMelt(outputFileNames, KadrionSettings::singleton().playerGPU() ? -1 : -renderThreads());
}

bool EncodeDock::chooseTargets(bool seekable)
{
    // A fresh account has no movies folder yet: the dialogs open in one made for them.
    const QString folder = ExportDialog::writableOutputFolder(KadrionSettings::singleton().encodePath());
    QString start = folder;
    const QString project = projectFileName();
    // Just the last suffix of the project goes: trip.v2.mlt with `extension` mp4 proposes
    // trip.v2.mp4.
    if (!project.isEmpty()) {
        const QString base = QFileInfo(project).completeBaseName();
        start += extension.isEmpty() ? QStringLiteral("/") + base : QStringLiteral("/%1.%2").arg(base, extension);
    }
    QString caption = seekable ? tr("Export File") : tr("Capture File");
    outputFileNames.clear();
    if (fromValue() == QLatin1String("batch")) {
        caption = tr("Export Files");
        Mlt::Playlist* playlist = m_playlist ? m_playlist() : nullptr;
        if (!playlist)
            return false;
        MultiFileExportDialog dialog(tr("Export Each Playlist Item"), playlist, QDir(folder).absolutePath(),
                                     QFileInfo(project).completeBaseName(), extension, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        outputFileNames = dialog.getExportFiles();
    } else {
        const QString filter = extension.isEmpty()
                                   ? tr("Determined by Export (*)")
                                   : tr("%1 (*.%2);;All Files (*)").arg(ui->formatCombo->currentText(), extension);
        QString name = QFileDialog::getSaveFileName(this, caption, start, filter, nullptr,
                                                    Util::getFileDialogOptions());
        if (!name.isEmpty() && !extension.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += '.' + extension;
        outputFileNames << name;
    }
    // A cancelled file dialog returns an empty name, which was added to the list all the same, so
    // the first entry is tested too.
    return !outputFileNames.isEmpty() && !outputFileNames.first().isEmpty();
}

bool EncodeDock::checkForMissingFiles()
{
    return ExportJobDocument::missingFiles(
        exportSource(), projectFileName(), useProxy(),
        tr("Your project is missing some files.\n\nSave your project, close it, and reopen it.\n"
           "Qovra will attempt to repair your project."));
}

void EncodeDock::enqueueAnalysis()
{
    ExportQuestions::offerAnalysis(exportSource(), this, windowTitle());
}

void EncodeDock::enqueueMelt(const QStringList& targets, int realtime)
{
    const int firstPass = isDualPass() ? 1 : 0;
    Mlt::Producer* service = fromProducer();
    if (service) {
        queueTarget(service, targets.value(0), realtime, firstPass);
        return;
    }
    Mlt::Playlist* playlist = m_playlist ? m_playlist() : nullptr;
    if (!playlist || playlist->count() <= 0)
        return;
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    // Names and items are paired by index, so a skipped item leaves the others with their own
    // targets, and the shorter of the two lists ends the loop.
    for (int i = 0; i < playlist->count() && i < targets.size(); ++i) {
        std::unique_ptr<Mlt::ClipInfo> info(playlist->clip_info(i));
        if (!info || !info->producer)
            continue;
        Mlt::Producer producer(info->producer);
        // The trip through XML yields a separate producer, so setting in and out points does not
        // touch the one in the playlist. It lives for one turn of the loop, so a queued job must
        // not hold on to it.
        const QByteArray xml = mlt.XML(&producer).toUtf8();
        Mlt::Producer item(mlt.profile(), "xml-string", xml.constData());
        if (!item.is_valid())
            continue;
        item.set_in_and_out(info->frame_in, info->frame_out);
        queueTarget(&item, targets.at(i), realtime, firstPass);
    }
}

// Pass 2 reads what pass 1 logged, so it is queued behind it, and is not made at all when the
// first was refused.
void EncodeDock::queueTarget(Mlt::Producer* service, const QString& target, int realtime, int firstPass)
{
    EncodeJob* job = createMeltJob(service, target, realtime, firstPass);
    if (!job)
        return;
    JobQueue::singleton().add(job);
    if (firstPass != 1)
        return;
    if (EncodeJob* second = createMeltJob(service, target, realtime, 2))
        JobQueue::singleton().add(second);
}

EncodeJob* EncodeDock::createMeltJob(Mlt::Producer* service, const QString& target, int realtime, int pass)
{
    if (Util::warnIfNotWritable(target, this, tr("Export File")))
        return nullptr;
    // `output` is what the encoder writes to, a numbered pattern for picture sequences; `target`
    // stays the chosen name, which the checks and the job get.
    QString output = target;
    if (!ui->disableVideoCheckbox->isChecked()
        && isImageSequenceCodec(ui->videoCodecCombo->currentText(), ui->formatCombo->currentText()))
        output = sequencePath(target);
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    const QString from = fromValue();
    const bool seekable = mlt.isSeekable(service);
    const bool copy = seekable && (from == QLatin1String("clip") || from == QLatin1String("batch"));
    ExportJobDocument job;
    if (!job.load(service, target, copy, useProxy()))
        return nullptr;
    if (job.usesTarget(target)) {
        ExportJobDocument::warnTargetInProject(this);
        return nullptr;
    }
    // The first pass only gathers statistics: its picture goes nowhere.
    QDomElement consumer = job.addConsumer(pass == 1 ? QProcess::nullDevice() : QDir::fromNativeSeparators(output));
    collectPropertiesToElement(consumer, realtime);
    // Must follow the collecting: it extends the collected `x265-params` and takes out attributes
    // that may have been set there.
    setPassAttributes(consumer, output, pass);
    // A numbered picture file per packet: sound would land in files of its own.
    if (output != target)
        consumer.setAttribute("an", 1);
    // `strict` lets FFmpeg use encoders it marks as experimental. `captureToFile()` has the same
    // rule for the preview path; keep the two alike.
    if (ui->formatCombo->currentIndex() == 0 && ui->audioCodecCombo->currentIndex() == 0
        && (output.endsWith(".mp4") || output.endsWith(".mov")))
        consumer.setAttribute("strict", "experimental");
    if (!videoModeAccepted(consumer, target))
        return nullptr;
    job.closePlaylists();
    // A recording keeps what it recorded, under its name, however it ends.
    EncodeJob* encode = job.createJob(target, consumer, seekable);
    encode->setUseMultiConsumer(needsMultiConsumer(from));
    // The two rows of a dual-pass export say which pass each is.
    if (pass > 0)
        encode->setLabel(tr("%1 (pass %2 of 2)").arg(encode->label()).arg(pass));
    return encode;
}

bool EncodeDock::videoModeAccepted(const QDomElement& consumer, const QString& target)
{
    // Camcorder and intermediate presets fit only the mode they were made for; melt
    // would crash or hang on another.
    const QString refusal = VideoModeCheck(consumer, Mlt::Controller::singleton().profile(), target).message();
    if (!refusal.isEmpty())
        emit statusMessage(refusal, 15);
    return refusal.isEmpty();
}

// Both passes derive the same log name from `output`, although the first one writes its picture
// elsewhere: trip.mp4 gives trip.mp4_2pass.log.
void EncodeDock::setPassAttributes(QDomElement& consumer, const QString& output, int pass)
{
    const bool x265 = ui->videoCodecCombo->currentText() == QLatin1String("libx265");
    const QString log = output + QStringLiteral("_2pass.log");
    if (pass > 0 && x265) {
        // Colons separate the options inside `x265-params`, so those in a path such as C:/trip.mp4
        // are escaped. The pass goes in front of the options already collected, which stay.
        QString stats = log;
        stats.replace(':', QLatin1String("\\:"));
        consumer.setAttribute("x265-params",
                              QStringLiteral("pass=%1:stats=%2:%3").arg(pass).arg(stats, consumer.attribute("x265-params")));
        return;
    }
    if (x265)
        return;
    if (pass > 0) {
        consumer.setAttribute("pass", pass);
        consumer.setAttribute("passlogfile", log);
    }
    // Statistics need no sound, so pass 1 turns audio off and drops its codec. The other runs lose
    // `fastfirstpass`, which concerns a first pass alone.
    if (pass == 1) {
        consumer.setAttribute("fastfirstpass", 1);
        consumer.setAttribute("an", 1);
        consumer.removeAttribute("acodec");
    } else {
        consumer.removeAttribute("fastfirstpass");
    }
}

bool EncodeDock::needsMultiConsumer(const QString& from) const
{
    Mlt::Profile& mode = Mlt::Controller::singleton().profile();
    const double aspect = double(ui->aspectNumSpinner->value()) / double(ui->aspectDenSpinner->value());
    if (ui->widthSpinner->value() != mode.width() || ui->heightSpinner->value() != mode.height()
        || aspect != mode.dar())
        return true;
    if (from == QLatin1String("clip"))
        return false;
    // Comparing at four decimals keeps tiny rounding differences from counting as a change:
    // 30000/1001 and 29.97003 both give 299700.
    return std::floor(ui->fpsSpinner->value() * 10000.0) != std::floor(mode.fps() * 10000.0);
}
