/*
 * Builds command lines for ffmpeg and ffprobe around the clip the panel holds, and hands them to
 * jobs. Each action first makes sure a clip is held and copies its media path. Where a file dialog
 * is needed, the panel can be deleted or lose its clip while the dialog runs, so a QPointer to the
 * panel is tested before any member is used again. Most of the work goes through the job queue;
 * the report starts its job directly, and the projection change is passed on to SphericalCopy.
 */
#include "avformatproducerwidget.h"
#include "ui_avformatproducerwidget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "jobs/ffmpegjob.h"
#include "jobs/ffprobejob.h"
#include "jobs/jobqueue.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"
#include "sphericalcopy.h"
#include "windowrequests.h"
#include "util.h"

// Checking a clip's file, copying out its range, measuring against it, and reporting on it.

void AvformatProducerWidget::on_actionFFmpegIntegrityCheck_triggered()
{
    if (!isHeld())
        return;
    const QString source = mediaPath();
    // Decoding every stream into the null muxer reads the whole file without writing one.
    // "+explode" turns decoding faults into errors and "-xerror" makes ffmpeg stop at an error, so
    // damage ends the job.
    const QStringList args {"-xerror", "-err_detect", "+explode", "-v", "info", "-i", source,
                            "-map", "0", "-f", "null", "pipe:"};
    JobQueue::singleton().add(new FfmpegJob(source, args, true));
}

void AvformatProducerWidget::on_actionExtractSubclip_triggered()
{
    if (!isHeld())
        return;
    const QString source = mediaPath();
    const QFileInfo info(source);
    const QString caption = tr("Extract Sub-clip...");
    const QString proposal = KadrionSettings::singleton().savePath()
                             + QString("/%1 - %2.%3").arg(info.completeBaseName(), tr("Sub-clip"), info.suffix());
    const QString filter = tr("%1 (*.%2);;All Files (*)").arg(info.suffix(), info.suffix());
    QPointer<AvformatProducerWidget> alive(this);
    const QString chosen
        = QFileDialog::getSaveFileName(this, caption, proposal, filter, nullptr, Util::getFileDialogOptions());
    // The panel is tested twice, left to right: once after the file dialog, and again because
    // isSourceChoice can show a message box, during which the panel may also go away.
    if (!alive || chosen.isEmpty() || isSourceChoice(chosen, caption) || !alive || !isHeld())
        return;
    KadrionSettings::singleton().setSavePath(QFileInfo(chosen).path());

    QStringList args {"-loglevel", "verbose", "-i", source};
    // A filter range on the producer wins over its own in and out. With neither property set, in
    // 50 and out 149 at 25 fps give "-ss" at 2 seconds and "-to" at 6 seconds, which is 100
    // frames.
    const bool hasFilterIn = m_producer->property_exists("_kadrion:filter_in");
    const int in = hasFilterIn ? m_producer->get_int("_kadrion:filter_in") : m_producer->get_in();
    const int out = m_producer->property_exists("_kadrion:filter_out") ? m_producer->get_int("_kadrion:filter_out")
                                                                        : m_producer->get_out();
    // A missing property reads as 0, so "-ss" is left out just when both starting points are 0.
    if (m_producer->get_int("_kadrion:filter_in") != 0 || m_producer->get_in() != 0)
        args << "-ss" << clockText(in);
    // ffmpeg stops before the "-to" time: the frame after the out point keeps the out point in.
    args << "-to" << clockText(out + 1);
    // Streams are copied without re-encoding. The question marks let a file without video, audio
    // or subtitles pass, and make_zero shifts the timestamps so that the copy starts at zero.
    args << "-avoid_negative_ts" << "make_zero" << "-map" << "0:V?" << "-map" << "0:a?" << "-map" << "0:s?"
         << "-map_metadata" << "0" << "-codec" << "copy" << "-y" << chosen;
    auto* job = new FfmpegJob(chosen, args, false);
    job->setLabel(tr("Extract sub-clip %1").arg(Util::baseName(source)));
    JobQueue::singleton().add(job);
}

QString AvformatProducerWidget::vmafModel(int width, int height)
{
    // Either dimension reaching its limit selects the 4K model: 1920x1080 gets the first one,
    // 3840x1600 the second.
    const char* name = (width < 3840 && height < 2160) ? "vmaf_v0.6.1.json" : "vmaf_4k_v0.6.1.json";
    return QmlApplication::dataDir().filePath(QString("vmaf/") + name);
}

void AvformatProducerWidget::on_actionFFmpegVideoQuality_triggered()
{
    if (!isHeld())
        return;
    const QString source = mediaPath();
    const QFileInfo info(source);
    // This is the name that the equirectangular action proposes for its copy, so that copy is
    // preselected for comparison.
    const QString selection = QString("%1/%2 - ERP.%3").arg(info.path(), info.completeBaseName(), info.suffix());
    QPointer<AvformatProducerWidget> alive(this);
    const QString distorted = QFileDialog::getOpenFileName(this, tr("Choose the Other Video"),
                                                           selection, QString(), nullptr,
                                                           Util::getFileDialogOptions());
    if (!alive || distorted.isEmpty() || !isHeld())
        return;
    const int width = m_producer->get_int("meta.media.width");
    const int height = m_producer->get_int("meta.media.height");
    // libvmaf compares frames of equal size in pairs, so the other video is scaled to the clip's
    // size and both start at time zero. The distorted input has to come before the reference.
    const QString graph = QString("[0:v]setpts=PTS-STARTPTS[reference];[1:v]scale=%1:%2:flags=bicubic,"
                                  "setpts=PTS-STARTPTS[distorted];[distorted][reference]libvmaf=log_fmt=csv:"
                                  "log_path=/dev/stderr:psnr=true:ssim=true:model_path=%3")
                              .arg(width)
                              .arg(height)
                              .arg(vmafModel(width, height));
    const QStringList args {"-hide_banner", "-i", source, "-i", distorted, "-filter_complex", graph,
                            "-f", "null", "pipe:"};
    JobQueue::singleton().add(new FfmpegJob(source, args, true));
}

void AvformatProducerWidget::on_actionSetEquirectangular_triggered()
{
    if (!isHeld())
        return;
    const QString source = mediaPath();
    const QFileInfo info(source);
    const QString proposal = QString("%1/%2 - ERP.%3").arg(info.path(), info.completeBaseName(), info.suffix());
    QPointer<AvformatProducerWidget> alive(this);
    const QString target = QFileDialog::getSaveFileName(WindowRequests::dialogParent(),
                                                        tr("Set Equirectangular Projection"), proposal, QString(),
                                                        nullptr, Util::getFileDialogOptions());
    // Only the two copied paths are used from here on, so the clip need not be held any longer.
    if (!alive || target.isEmpty())
        return;
    SphericalCopy::start(source, target);
}

void AvformatProducerWidget::on_actionFFmpegInfo_triggered()
{
    if (!isHeld())
        return;
    const QString source = mediaPath();
    // The source has to stay last in this list, because args.last() below hands it to the job.
    const QStringList args {"-v", "quiet", "-print_format", "ini", "-pretty", "-show_format",
                            "-show_programs", "-show_streams", "-find_stream_info", source};
    auto* job = new FfprobeJob(args.last(), args);
    job->start();
}
