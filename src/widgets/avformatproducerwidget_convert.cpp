/*
 * Turns the held clip into an edit-friendly file or a reversed copy. Both ways open a
 * TranscodeDialog, build ffmpeg arguments from it and the panel's settings, settle on an output
 * name and queue jobs whose post-job action puts the result to use. Reversing takes two jobs:
 * ffmpeg cuts an intermediate file, then melt plays it backwards. The property kadrion:resource
 * connects the two ways: reversing records the source there, restoring reads it, and converting
 * clears it unless the clip is a proxy. Dialogs let other events run, so the panel and clip are
 * checked again afterwards.
 */
#include "avformatproducerwidget.h"
#include "ui_avformatproducerwidget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryFile>

#include <cmath>

#include "dialogs/transcodedialog.h"
#include "jobs/ffmpegjob.h"
#include "jobs/jobqueue.h"
#include "jobs/meltjob.h"
#include "jobs/postjobaction.h"
#include "logger.h"
#include "mltcontroller.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"
#include "util.h"
#include "windowrequests.h"

// Re-encoding a clip into an edit-friendly file, and making a reversed copy.

namespace {

// The macro only marks the text for translation; tr(kConvertMessage) looks it up when a dialog is
// built.
const char* kConvertMessage = QT_TRANSLATE_NOOP(
    "AvformatProducerWidget",
    "Choose an edit-friendly format below and then click OK to choose a file name. After choosing a file name, "
    "a job is created. When it is done, double-click the job to open it.\n");

QString scaleFilter(bool fullRange)
{
    // One arg() fills both %1 places, so input and output range cannot differ and the scaler
    // leaves the levels as they are.
    const char* range = fullRange ? "full" : "mpeg";
    return QString("scale=flags=accurate_rnd+full_chroma_inp+full_chroma_int:in_range=%1:out_range=%1").arg(range);
}

// The first "<base><n>.<suffix>" that does not exist, counting from 1.
QString firstFreeNumbered(const QString& proposal)
{
    const QFileInfo info(proposal);
    const QDir dir = info.dir();
    // For "a - Sub-clip .mkv" the base name ends in a space, so the names tried are "a - Sub-clip
    // 1.mkv", "a - Sub-clip 2.mkv" and so on. If all 999999 are taken, the unnumbered proposal is
    // returned.
    for (int n = 1; n < 1000000; ++n) {
        const QString name = QString("%1%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
        if (!dir.exists(name))
            return dir.filePath(name);
    }
    return proposal;
}

} // namespace

QString AvformatProducerWidget::clockText(int frames) const
{
    // The locale may put a comma before the fraction of a second, while ffmpeg expects a point
    // there.
    return QString::fromLatin1(m_producer->frames_to_time(frames, mlt_time_clock)).replace(',', '.');
}

// The media range of a sub-clip: the timeline clip's range with 15 seconds to spare
// on each side, else the clip's in and out. Both ends are included: ffmpeg stops
// before the time given to "-to", so that is the time of the frame after the end.
AvformatProducerWidget::SourceRange AvformatProducerWidget::sourceRange() const
{
    SourceRange range;
    // Both properties must be present; with just one of them the producer's own in and out are
    // used.
    const bool onTimeline = m_producer->property_exists("_kadrion:filter_in")
                            && m_producer->property_exists("_kadrion:filter_out");
    if (onTimeline) {
        // At 25 fps the margin is 375 frames, so a clip using 500 to 700 of a 2000-frame file
        // gives 125 to 1075. A clip starting at frame 100 would begin at 0, and the end stops at
        // the last frame, which is the play time minus one.
        const int margin = int(std::lround(m_producer->get_fps() * 15.0));
        range.filterIn = m_producer->get_int("_kadrion:filter_in");
        range.filterOut = m_producer->get_int("_kadrion:filter_out");
        range.start = qMax(0, range.filterIn - margin);
        range.end = qMin(m_producer->get_playtime() - 1, range.filterOut + margin);
    } else {
        range.start = m_producer->get_in();
        range.end = m_producer->get_out();
    }
    range.onTimeline = onTimeline;
    return range;
}

void AvformatProducerWidget::appendRange(QStringList& args, const SourceRange& range) const
{
    // Callers add this after "-i", which makes both output options: ffmpeg decodes and drops what
    // comes before the start, and the end is still counted on the source's clock. Frames 125 to
    // 1075 at 25 fps become 5 seconds and 43.04 seconds, which is 951 frames.
    args << "-ss" << clockText(range.start) << "-to" << clockText(range.end + 1);
}

// The clip and track of "_kadrion:multitrack-item" as the timeline's clip UUID; null when none.
QUuid AvformatProducerWidget::timelineClipUuid() const
{
    // In "3:1" the clip is 3 and the track is 1, while the signal takes the track first.
    const QStringList parts = QString::fromUtf8(m_producer->get("_kadrion:multitrack-item")).split(':');
    if (parts.size() != 2)
        return QUuid();
    bool clipOk = false;
    bool trackOk = false;
    const int clip = parts[0].toInt(&clipOk);
    const int track = parts[1].toInt(&trackOk);
    if (!clipOk || !trackOk)
        return QUuid();
    QUuid uuid;
    // The UUID is passed by reference and returned right after the emit, so the receiver has to
    // fill it in during the call. Without an answer it stays null.
    emit WindowRequests::singleton().timelineClipUuidRequested(track, clip, uuid);
    return uuid;
}

// The reverse marker of a clip that is not a proxy; a proxy's link to its file stays.
void AvformatProducerWidget::clearReverseMarker()
{
    if (!m_producer->get_int("kadrion:proxy"))
        m_producer->Mlt::Properties::clear("kadrion:resource");
}

bool AvformatProducerWidget::isSourceChoice(const QString& chosen, const QString& caption)
{
    // True makes the callers give up the output. Their ffmpeg commands carry "-y", so accepting
    // the source as the output would overwrite the file being read.
    if (QDir::toNativeSeparators(chosen) == QDir::toNativeSeparators(mediaPath())) {
        QMessageBox::warning(this, caption,
                             tr("Unable to write file %1\nPerhaps you do not have permission.\n"
                                "Try again with a different folder.")
                                 .arg(QFileInfo(mediaPath()).fileName()),
                             QMessageBox::Ok);
        return true;
    }
    return Util::warnIfNotWritable(chosen, this, caption);
}

void AvformatProducerWidget::on_actionFFmpegConvert_triggered()
{
    if (!isHeld())
        return;
    // On the heap: a source replaced while it runs deletes this panel and the dialog with it.
    QPointer<TranscodeDialog> dialog = new TranscodeDialog(tr(kConvertMessage), ui->scanComboBox->currentIndex() != 0, this);
    dialog->setWindowModality(QmlApplication::dialogModality());
    dialog->setConvert709Checked(m_transferCharacteristic > 7);
    dialog->showSubclipCheckBox();
    convertArguments(*dialog);
    // If the panel went away during the dialog, it took the dialog along; the QPointer is then
    // null and deleting it does nothing.
    delete dialog.data();
}

void AvformatProducerWidget::on_convertButton_clicked()
{
    on_actionFFmpegConvert_triggered();
}

// Runs the dialog and whether it was accepted; a ticked "do not show" box turns the offer off.
static bool runConvertDialog(TranscodeDialog& dialog)
{
    // exec() runs its own event loop, in which the dialog can be deleted with its parent, so the
    // pointer is tested before the dialog is read. The check box counts even when the dialog was
    // cancelled.
    QPointer<TranscodeDialog> alive(&dialog);
    const int result = dialog.exec();
    if (!alive)
        return false;
    if (dialog.isCheckBoxChecked())
        KadrionSettings::singleton().setShowConvertClipDialog(false);
    return result == QDialog::Accepted;
}

void AvformatProducerWidget::convertArguments(TranscodeDialog& dialog)
{
    QPointer<AvformatProducerWidget> alive(this);
    if (!isHeld() || !runConvertDialog(dialog) || !alive)
        return;
    const QString source = mediaPath();
    QStringList args {"-loglevel", "verbose", "-i", source, "-max_muxing_queue_size", "9999"};
    const bool subclip = dialog.isSubclipChecked();
    // Position of the used part inside the new file: with 500 to 700 in use and a range starting
    // at 125 it becomes 375. It stays -1 for a whole file or a clip without a timeline range.
    int in = -1;
    if (subclip) {
        if (KadrionSettings::singleton().proxyEnabled())
            clearReverseMarker();
        const SourceRange range = sourceRange();
        appendRange(args, range);
        if (range.onTimeline)
            in = range.filterIn - range.start;
    }
    const QString audio = m_producer->property_exists("kadrion:defaultAudioIndex")
                              ? QString::fromLatin1(m_producer->get("kadrion:defaultAudioIndex"))
                              : QString::fromLatin1(m_producer->get("audio_index"));
    // Keeps the source's order of video and audio: video index 0 with audio index 1 maps video
    // first, the reverse maps audio first. The capital V leaves out attached pictures.
    if (audio.toInt() > m_producer->get_int("video_index"))
        args << "-map" << "0:V?" << "-map" << "0:a?";
    else
        args << "-map" << "0:a?" << "-map" << "0:V?";
    args << "-map_metadata" << "0" << "-ignore_unknown";

    const bool fullRange = ui->rangeComboBox->currentIndex() != 0;
    const bool interlaced = ui->scanComboBox->currentIndex() == 0;
    // Filters run from left to right, so fields are resolved before frames are scaled or
    // interpolated. The first two parts can end in a comma because the scale filter always follows
    // them; interpolation brings its own comma.
    QString filter;
    if (dialog.isDeinterlaceChecked())
        filter += "bwdif,";
    if (dialog.isConvert709Checked())
        filter += "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
                  "zscale=t=bt709:m=bt709:r=tv,format=yuv422p,";
    filter += scaleFilter(fullRange);
    if (dialog.isFpsOverrideChecked())
        filter += QString(",minterpolate='mi_mode=%1:mc_mode=aobmc:me_mode=bidir:vsbmc=1:fps=%2'")
                      .arg(dialog.frameRateConversion())
                      .arg(dialog.fpsValue(), 0, 'g', 6);
    args << "-vf" << filter << "-color_range" << (fullRange ? "jpeg" : "mpeg");
    // Interlaced coding is asked for only while the frames still have fields. Index 1 of the field
    // order box means top field first.
    if (!dialog.isDeinterlaceChecked() && interlaced)
        args << "-flags" << "+ildct+ilme" << "-top" << QString::number(ui->fieldOrderComboBox->currentIndex());

    QString pattern;
    QString fileFilter;
    switch (dialog.format()) {
    case 0:
        // A keyframe interval of 1 makes each frame decodable by itself, which keeps seeking quick
        // at the cost of a larger file.
        args << "-f" << "mp4" << "-codec:a" << "ac3" << "-b:a" << "512k" << "-codec:v" << "libx264"
             << "-preset" << "medium" << "-g" << "1" << "-crf" << "15";
        pattern = "/%1 - %2.mp4";
        fileFilter = tr("MP4 (*.mp4);;All Files (*)");
        break;
    case 1:
        args << "-f" << "mov" << "-codec:a" << "alac";
        // Frames that are progressive, or become so by deinterlacing, go to DNxHR; interlaced ones
        // go to ProRes.
        if (dialog.isDeinterlaceChecked() || !interlaced)
            args << "-codec:v" << "dnxhd" << "-profile:v" << "dnxhr_hq" << "-pix_fmt" << "yuv422p";
        else
            args << "-codec:v" << "prores_ks" << "-profile:v" << "standard";
        pattern = "/%1 - %2.mov";
        fileFilter = tr("MOV (*.mov);;All Files (*)");
        break;
    default:
        args << "-f" << "matroska" << "-codec:a" << "pcm_f32le" << "-codec:v" << "utvideo" << "-pix_fmt"
             << "yuv422p";
        pattern = "/%1 - %2.mkv";
        fileFilter = tr("MKV (*.mkv);;All Files (*)");
        break;
    }
    if (dialog.isConvert709Checked())
        args << "-colorspace" << "bt709" << "-color_primaries" << "bt709" << "-color_trc" << "bt709";

    const QString base = QFileInfo(source).completeBaseName();
    QString proposal = KadrionSettings::singleton().savePath()
                       + pattern.arg(base, subclip ? tr("Sub-clip") + ' ' : tr("Converted"));
    // Several sub-clips can come from one source and share a base name, so the next free number is
    // proposed.
    if (subclip)
        proposal = firstFreeNumbered(proposal);
    // The title is copied before the file dialog opens, because the TranscodeDialog may be deleted
    // while that runs. Nothing below may use the dialog again.
    const QString title = dialog.windowTitle();
    const QString chosen
        = QFileDialog::getSaveFileName(this, title, proposal, fileFilter, nullptr, Util::getFileDialogOptions());
    // The second test of the panel covers the message box that isSourceChoice can show.
    if (!alive || chosen.isEmpty() || isSourceChoice(chosen, title) || !alive || !isHeld())
        return;
    KadrionSettings::singleton().setSavePath(QFileInfo(chosen).path());
    args << "-y" << chosen;
    // Without this marker restoreReversed has nothing to go back to, so a later Reverse makes a
    // reversed copy.
    clearReverseMarker();

    auto* job = new FfmpegJob(chosen, args, false);
    job->setLabel(tr("Convert %1").arg(Util::baseName(chosen)));
    // A whole-file conversion stands in for the source wherever the hash matches. A sub-clip
    // covers only part of the source, so it replaces just its own timeline clip or is opened by
    // itself.
    if (!subclip) {
        job->setPostJobAction(new ReplaceAllPostJobAction(source, chosen, Util::getHash(*m_producer)));
    } else if (isTimelineClip()) {
        // The job finishes later, when track and clip numbers may have shifted; the UUID still
        // names the same clip.
        const QUuid uuid = timelineClipUuid();
        if (uuid.isNull()) {
            LOG_WARNING() << "the timeline clip of" << source << "is gone; nothing converted";
            // The job has not been queued yet, so it is still deleted here.
            delete job;
            return;
        }
        job->setPostJobAction(new ReplaceOnePostJobAction(source, chosen, QString(), uuid, in));
    } else {
        job->setPostJobAction(new OpenPostJobAction(source, chosen, QString()));
    }
    JobQueue::singleton().add(job);
}

void AvformatProducerWidget::reverse()
{
    on_reverseButton_clicked();
}

// Puts the unreversed media back in place of a clip made by Reverse; false when it cannot.
bool AvformatProducerWidget::restoreReversed()
{
    const QString recorded = QString::fromUtf8(m_producer->get("kadrion:resource"));
    // For a proxy the same property is the link to its file and not a reverse marker, so there is
    // nothing to restore.
    if (recorded.isEmpty() || m_producer->get_int("kadrion:proxy"))
        return false;
    // Cleared before the outcome is known: when a later step returns false, the caller goes on to
    // make a new reversed copy with the marker already gone.
    m_producer->Mlt::Properties::clear("kadrion:resource");
    if (!isTimelineClip()) {
        emit WindowRequests::singleton().openRequested(recorded);
        return true;
    }
    const QUuid uuid = timelineClipUuid();
    if (uuid.isNull())
        return false;
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    Mlt::Producer original(mlt.profile(), recorded.toUtf8().constData());
    if (!original.is_valid())
        return false;
    std::unique_ptr<Mlt::Producer> prepared(mlt.setupNewProducer(&original));
    if (!prepared || !prepared->is_valid())
        return false;
    prepared->set("kadrion:proxy", 1);
    prepared->set("kadrion:resource", recorded.toUtf8().constData());
    // markReversed stores these as clock text; MLT converts such text to frames when it is read as
    // an integer.
    prepared->set_in_and_out(m_producer->get_int("kadrion:originalIn"), m_producer->get_int("kadrion:originalOut"));
    // The prepared producer is deleted when this method returns, so the reference is good only
    // during the emit.
    emit WindowRequests::singleton().replaceTimelineClipRequested(uuid, *prepared);
    return true;
}

void AvformatProducerWidget::on_reverseButton_clicked()
{
    // On a clip that carries the marker the button works as an undo, and the dialog is not shown.
    if (!isHeld() || restoreReversed())
        return;
    QPointer<AvformatProducerWidget> alive(this);
    QPointer<TranscodeDialog> dialog = new TranscodeDialog(tr(kConvertMessage), ui->scanComboBox->currentIndex() != 0, this);
    dialog->setWindowTitle(tr("Reverse..."));
    dialog->setWindowModality(QmlApplication::dialogModality());
    const bool accepted = runConvertDialog(*dialog);
    // No delete is needed on this path, since the dialog is a child of the deleted panel.
    if (!alive)
        return;
    const int format = dialog->format();
    const QString title = dialog->windowTitle();
    delete dialog.data();
    if (!accepted || !isHeld())
        return;
    const QString source = mediaPath();
    const SourceRange range = sourceRange();

    QStringList ffmpeg {"-loglevel", "verbose", "-i", source, "-max_muxing_queue_size", "9999"};
    appendRange(ffmpeg, range);
    // The reversed copy starts at the range's end: the clip's out comes first.
    const int in = range.onTimeline ? range.end - range.filterOut : -1;
    const bool fullRange = ui->rangeComboBox->currentIndex() != 0;
    const bool interlaced = ui->scanComboBox->currentIndex() == 0;
    const QString top = QString::number(ui->fieldOrderComboBox->currentIndex());
    ffmpeg << "-map" << "0:V?" << "-map" << "0:a?" << "-map_metadata" << "0" << "-ignore_unknown";
    ffmpeg << "-vf" << scaleFilter(fullRange) << "-color_range" << (fullRange ? "jpeg" : "mpeg");
    if (interlaced)
        ffmpeg << "-flags" << "+ildct+ilme" << "-top" << top;

    // What follows "-consumer avformat" sets properties of that consumer, so the input file has to
    // be put in front of this list later.
    QStringList melt {"-consumer", "avformat"};
    const QString audio = QString::fromLatin1(m_producer->get("audio_index"));
    // An index such as "1" looks up the channel count in meta.media.1.codec.channels. With "all"
    // there is no single stream to ask, so the count is left unset.
    if (audio == "-1")
        melt << "an=1" << "audio_off=1";
    else if (audio != "all")
        melt << "channels="
                    + QString::fromLatin1(m_producer->get(QString("meta.media.%1.codec.channels").arg(audio).toLatin1().constData()));
    if (m_producer->get_int("video_index") == -1)
        melt << "vn=1" << "video_off=1";

    QString pattern;
    QString fileFilter;
    QString intermediate = "mov";
    // Shared by the MP4 and MOV choices. MP4 also goes through a MOV intermediate, so libx264
    // encodes the picture only once, in the melt step.
    const QStringList intermediateVideo = !interlaced ? QStringList {"-codec:v", "dnxhd", "-profile:v", "dnxhr_hq",
                                                                     "-pix_fmt", "yuv422p"}
                                                      : QStringList {"-codec:v", "prores_ks", "-profile:v", "standard"};
    switch (format) {
    case 0:
        ffmpeg << "-f" << "mov" << "-codec:a" << "alac" << intermediateVideo;
        if (interlaced)
            melt << "top_field_first=" + top;
        melt << "acodec=ac3" << "ab=512k" << "vcodec=libx264" << "vpreset=medium" << "g=1" << "crf=11";
        pattern = "/%1 - %2.mp4";
        fileFilter = tr("MP4 (*.mp4);;All Files (*)");
        break;
    case 1:
        ffmpeg << "-f" << "mov" << "-codec:a" << "alac" << intermediateVideo;
        melt << "acodec=alac";
        if (!interlaced)
            melt << "vcodec=dnxhd" << "vprofile=dnxhr_hq";
        else
            melt << "top_field_first=" + top << "vcodec=prores_ks" << "vprofile=standard";
        pattern = "/%1 - %2.mov";
        fileFilter = tr("MOV (*.mov);;All Files (*)");
        break;
    default:
        ffmpeg << "-f" << "matroska" << "-codec:a" << "pcm_s32le" << "-codec:v" << "utvideo" << "-pix_fmt" << "yuv422p";
        if (interlaced)
            melt << QString("field_order=") + (top == "1" ? "tt" : "bb");
        melt << "acodec=pcm_f32le" << "vcodec=utvideo" << "mlt_audio_format=f32le" << "pix_fmt=yuv422p";
        pattern = "/%1 - %2.mkv";
        fileFilter = tr("MKV (*.mkv);;All Files (*)");
        intermediate = "mkv";
        break;
    }

    const QString proposal
        = KadrionSettings::singleton().savePath() + pattern.arg(QFileInfo(source).completeBaseName(), tr("Reversed"));
    QString output = QmlApplication::getNextProjectFile(proposal);
    // The dialog opens only if no project file name was given. Either way the name goes through
    // the same checks below.
    if (output.isEmpty())
        output = QFileDialog::getSaveFileName(this, title, proposal, fileFilter, nullptr, Util::getFileDialogOptions());
    if (!alive || output.isEmpty() || isSourceChoice(output, title) || !alive || !isHeld())
        return;
    KadrionSettings::singleton().setSavePath(QFileInfo(output).path());

    const QFileInfo outputInfo(output);
    QTemporaryFile temporary(
        QString("%1/%2 - XXXXXX.%3").arg(outputInfo.path(), outputInfo.completeBaseName(), intermediate));
    // The jobs run after this method has returned, so the file must outlive the QTemporaryFile
    // object.
    temporary.setAutoRemove(false);
    // Opening creates the file and replaces the XXXXXX with unique characters, so the name is read
    // only afterwards.
    if (!temporary.open()) {
        LOG_ERROR() << "cannot create the intermediate file in" << outputInfo.path();
        return;
    }
    temporary.close();
    const QString intermediateFile = temporary.fileName();
    // The intermediate file already exists, empty, so ffmpeg needs "-y" to write into it.
    ffmpeg << "-y" << intermediateFile;
    melt.prepend("timewarp:-1.0:" + intermediateFile);
    melt << "target=" + output;
    // Marked only once an output and an intermediate file are settled, so the early returns above
    // leave the clip unmarked.
    markReversed(source, range);

    auto* ffmpegJob = new FfmpegJob(output, ffmpeg, false);
    ffmpegJob->setLabel(tr("Convert %1").arg(Util::baseName(source)));
    auto* meltJob = new MeltJob(output, melt, m_producer->get_int("meta.media.frame_rate_num"),
                                m_producer->get_int("meta.media.frame_rate_den"));
    meltJob->setLabel(tr("Reverse %1").arg(Util::baseName(source)));
    const QUuid uuid = isTimelineClip() ? timelineClipUuid() : QUuid();
    // Unlike a sub-clip conversion, a timeline clip that can no longer be found does not cancel
    // the work: the result is opened instead.
    if (!uuid.isNull())
        meltJob->setPostJobAction(new ReplaceOnePostJobAction(source, output, intermediateFile, uuid, in));
    else
        meltJob->setPostJobAction(new OpenPostJobAction(source, output, intermediateFile));
    // Connected before the job is queued, so that its end cannot be missed.
    unmarkIfReverseFails(meltJob, source);
    // The ffmpeg job goes in first because melt reads the file it writes.
    JobQueue::singleton().add(ffmpegJob);
    JobQueue::singleton().add(meltJob);
}

// Records the unreversed media on the clip, so that Reverse on the reversed clip restores it.
void AvformatProducerWidget::markReversed(const QString& source, const SourceRange& range)
{
    // With proxies in use the property is needed for the proxy's link, so no reverse marker is
    // recorded.
    if (KadrionSettings::singleton().proxyEnabled()) {
        clearReverseMarker();
        return;
    }
    m_producer->set("kadrion:resource", source.toUtf8().constData());
    const int in = range.onTimeline ? range.filterIn : m_producer->get_in();
    const int out = range.onTimeline ? range.filterOut : m_producer->get_out();
    m_producer->set("kadrion:originalIn", m_producer->frames_to_time(in, mlt_time_clock));
    m_producer->set("kadrion:originalOut", m_producer->frames_to_time(out, mlt_time_clock));
}

// A reversal that fails or is stopped leaves the clip unreversed: its marker must not
// make the next Reverse "restore" it.
void AvformatProducerWidget::unmarkIfReverseFails(AbstractJob* job, const QString& source)
{
    // A second handle to the same MLT producer, which holds its own reference: the clip stays
    // valid in the lambda even if the panel is gone when the job ends.
    Mlt::Producer clip(*m_producer);
    connect(job, &AbstractJob::finished, job, [clip, source](AbstractJob*, bool success) mutable {
        // The marker is removed only if it still names this source; a proxy link or a value set
        // since then is left alone.
        if (success || clip.get_int("kadrion:proxy") || QString::fromUtf8(clip.get("kadrion:resource")) != source)
            return;
        clip.Mlt::Properties::clear("kadrion:resource");
        clip.Mlt::Properties::clear("kadrion:originalIn");
        clip.Mlt::Properties::clear("kadrion:originalOut");
    });
}
