/*
 * Tries each candidate encoder by letting ffmpeg encode one generated frame, and trusts the exit
 * code alone. detectAndStore is the entry for the user interface: it runs detect in a background
 * call, which goes through candidates one after another with works, and then stores the names that
 * passed. The arguments for each trial are built separately, because some encoders need extra
 * options.
 */
#include "hardwareencoderprobe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "backgroundcall.h"
#include "jobs/abstractjob.h"
#include "logger.h"
#include "settings.h"

// The render node that VA-API encoders open on Linux.
static const char* const kVaapiDevice = "/dev/dri/renderD128";

QStringList HardwareEncoderProbe::candidates()
{
    // This order is kept by detect and so by the stored list.
    QStringList names {"h264_nvenc", "hevc_nvenc", "h264_amf", "hevc_amf", "h264_qsv", "hevc_qsv"};
#ifdef Q_OS_LINUX
    names << "h264_vaapi" << "hevc_vaapi";
#endif
    return names;
}

QStringList HardwareEncoderProbe::arguments(const QString& encoder)
{
    QStringList args {"-hide_banner"};
    const bool vaapi = encoder.endsWith(QLatin1String("_vaapi"));
    if (vaapi)
        args << "-vaapi_device" << kVaapiDevice;
    // The input is a generated picture, so the trial needs no media file.
    args << "-f" << "lavfi" << "-i" << "color=s=640x360" << "-frames" << "1" << "-an";
    if (encoder == QLatin1String("hevc_qsv"))
        args << "-load_plugin" << "hevc_hw";
    // VA-API encoders take frames already uploaded to the device.
    if (vaapi)
        args << "-vf" << "format=nv12,hwupload";
    // The encoded frame goes to standard output, which works sends to the null device.
    args << "-c:v" << encoder << "-f" << "rawvideo" << "pipe:";
    return args;
}

// Blocks the calling thread: up to 2 seconds for the start, 4 for the encoding and 1 more after a
// kill.
bool HardwareEncoderProbe::works(const QString& ffmpeg, const QString& encoder)
{
    LOG_INFO() << "checking for" << encoder;
    const QStringList args = arguments(encoder);
    LOG_DEBUG() << QFileInfo(ffmpeg).absoluteFilePath() << args;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    process.start(ffmpeg, args);
    bool found = false;
    if (process.waitForStarted(2000)) {
        QCoreApplication::processEvents();
        // All three must hold: the process ended in time, did not crash and returned 0. A time-out
        // therefore counts as not working.
        found = process.waitForFinished(4000) && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0;
        QCoreApplication::processEvents();
    }
    if (!found) {
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        for (const QString& line : errors.split(QRegularExpression("[\r\n]"), Qt::SkipEmptyParts))
            LOG_DEBUG() << line;
    }
    // Reached with a live process after a time-out. It is killed and waited for here, before the
    // QProcess goes out of scope.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    return found;
}

QStringList HardwareEncoderProbe::detect(const QString& ffmpeg)
{
    QStringList found;
    for (const QString& encoder : candidates())
        if (works(ffmpeg, encoder))
            found << encoder;
    return found;
}

bool HardwareEncoderProbe::detectAndStore(const std::function<void(const QString&, int)>& status)
{
    status(QCoreApplication::translate("HardwareEncoderProbe", "Detecting hardware encoders..."), 5);
    // Up to a few seconds per candidate: the window keeps painting meanwhile.
    const QString ffmpeg = AbstractJob::programPath("ffmpeg");
    // The lambda refers to the local ffmpeg string, which stays valid because the call hands back
    // its result before this function goes on.
    const QStringList found = BackgroundCall::run([&ffmpeg] { return detect(ffmpeg); });
    if (found.isEmpty()) {
        status(QCoreApplication::translate("HardwareEncoderProbe", "Nothing found"), 10);
        return false;
    }
    status(QCoreApplication::translate("HardwareEncoderProbe", "Found %1").arg(found.join(", ")), 5);
    KadrionSettings::singleton().setEncodeHardware(found);
    return true;
}
