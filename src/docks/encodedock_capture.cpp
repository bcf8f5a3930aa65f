#include "encodedock.h"

#include "jobs/encodejob.h"
#include "logger.h"
#include "mltcontroller.h"
#include "ui_encodedock.h"

#include <QFileInfo>
#include <QTimer>
#include <Mlt.h>
#include <memory>
#include <utility>

// Recording a source that cannot seek: through the preview, or by a melt job of its own.

namespace {

const int kOpenCaptureDelayMs = 1500;
// A stopped recorder writes the end of its file; on a busy machine that takes a while,
// and killing it would leave the whole recording unreadable.
const int kCaptureEndMs = 30000;

bool isScreenCapture(const QString& resource)
{
    return resource.startsWith(QLatin1String("gdigrab:")) || resource.startsWith(QLatin1String("x11grab:"));
}

// The engine fires this from its consumer thread when the encoder gives up.
void onConsumerFatalError(mlt_properties, void* dock, mlt_event_data)
{
    QMetaObject::invokeMethod(static_cast<EncodeDock*>(dock), "onCaptureEncoderFailed", Qt::QueuedConnection);
}

} // namespace

bool EncodeDock::hasImmediateJob() const
{
    return immediateJob != nullptr;
}

int EncodeDock::immediateJobFrames() const
{
    return immediateJob ? immediateJob->reportedFrames() : 0;
}

void EncodeDock::startCapture()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    ui->dualPassCheckbox->setChecked(false);
    if (mlt.producer()->get_int("_kadrion:bgcapture")) {
        startBackgroundCapture();
        return;
    }
    ui->encodeButton->setText(tr("Stop Capture"));
    captureToFile(outputFileNames.first());
    emit captureStateChanged(true);
    ui->streamButton->setDisabled(true);
}

void EncodeDock::startBackgroundCapture()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    const int delaySeconds = mlt.producer()->get_int("_kadrion:bgcapture");
    const QString resource = mlt.resource();
    EncodeJob* job = createMeltJob(fromProducer(), outputFileNames.first(), -1, 0);
    delete immediateJob;
    immediateJob = job;
    m_recordingToOpen.clear();
    if (!job)
        return;
    emit hideProducerRequested();
    job->setUseStdin(true);
    job->setKillDelay(kCaptureEndMs);
    connect(job, &AbstractJob::finished, this, &EncodeDock::onFinished);
    if (isScreenCapture(resource)) {
        ui->stopCaptureButton->show();
    } else {
        ui->encodeButton->setText(tr("Stop Capture"));
        ui->fromCombo->setDisabled(true);
    }
    m_captureStart.start(delaySeconds * 1000);
}

void EncodeDock::startImmediateJob()
{
    if (immediateJob)
        immediateJob->start();
}

void EncodeDock::captureToFile(const QString& target)
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    auto* source = new Mlt::Producer(*mlt.producer());
    const double volume = mlt.volume();
    mlt.closeConsumer();
    mlt.close();
    source->seek(0);
    mlt.setProducer(source, true);
    Mlt::Consumer* consumer = mlt.consumer();
    if (!consumer || !consumer->is_valid()) {
        reportCaptureFailure();
        return;
    }
    consumer->set("1", "avformat");
    consumer->set("1.target", target.toUtf8().constData());
    std::unique_ptr<Mlt::Properties> settings(collectProperties(-1));
    for (int i = 0; settings && i < settings->count(); ++i) {
        const QByteArray name = QStringLiteral("1.%1").arg(QString::fromUtf8(settings->get_name(i))).toLatin1();
        consumer->set(name.constData(), settings->get(i));
    }
    if (ui->formatCombo->currentIndex() == 0 && ui->audioCodecCombo->currentIndex() == 0
        && (target.endsWith(".mp4") || target.endsWith(".mov")))
        consumer->set("1.strict", "experimental");
    mlt.setVolume(volume, true);
    mlt.play(1.0);
    watchCaptureEncoder(*consumer);
}

// The multi consumer makes its outputs when it starts; the one that writes the file
// says so when its encoder fails.
void EncodeDock::watchCaptureEncoder(Mlt::Consumer& multi)
{
    delete m_captureListener;
    m_captureListener = nullptr;
    Mlt::Properties output(static_cast<mlt_properties>(multi.get_data("1.consumer")));
    if (output.is_valid())
        m_captureListener = output.listen("consumer-fatal-error", this, onConsumerFatalError);
}

void EncodeDock::onCaptureEncoderFailed()
{
    if (ui->encodeButton->text() != tr("Stop Capture"))
        return;
    LOG_ERROR() << "the capture encoder failed for" << outputFileNames.value(0);
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    // The preview output waits for the failed one to take its frame: end that first.
    if (mlt.consumer()) {
        Mlt::Consumer output(static_cast<mlt_consumer>(mlt.consumer()->get_data("1.consumer")));
        if (output.is_valid())
            output.stop();
    }
    mlt.closeConsumer();
    delete m_captureListener;
    m_captureListener = nullptr;
    emit captureStateChanged(false);
    ui->streamButton->setEnabled(true);
    on_fromCombo_currentIndexChanged(0);
    reportCaptureFailure();
}

void EncodeDock::reportCaptureFailure()
{
    emit statusMessage(tr("Capture failed: unable to write %1").arg(QFileInfo(outputFileNames.value(0)).fileName()), 10);
}

void EncodeDock::stopCapture()
{
    if (m_captureStart.isActive()) {
        // Nothing was recorded yet: the capture simply does not start.
        m_captureStart.stop();
        delete immediateJob;
        immediateJob = nullptr;
        endCaptureState();
        return;
    }
    if (immediateJob) {
        m_recordingToOpen = outputFileNames.value(0);
        m_sinceCaptureStop.start();
        immediateJob->stop();
        ui->fromCombo->setEnabled(true);
        return;
    }
    delete m_captureListener;
    m_captureListener = nullptr;
    Mlt::Controller::singleton().closeConsumer();
    emit captureStateChanged(false);
    ui->streamButton->setEnabled(true);
    QTimer::singleShot(kOpenCaptureDelayMs, this, &EncodeDock::openCaptureFile);
}

void EncodeDock::on_stopCaptureButton_clicked()
{
    ui->stopCaptureButton->hide();
    stopCapture();
}

void EncodeDock::onFinished(AbstractJob*, bool)
{
    if (immediateJob) {
        immediateJob->deleteLater();
        immediateJob = nullptr;
    }
    endCaptureState();
    // The file is complete only now, and it opens no sooner than a preview capture's.
    if (m_recordingToOpen.isEmpty())
        return;
    const QString path = std::exchange(m_recordingToOpen, QString());
    const qint64 wait = qMax<qint64>(0, kOpenCaptureDelayMs - m_sinceCaptureStop.elapsed());
    QTimer::singleShot(int(wait), this, [this, path] { emit openRequested(path); });
}

// Also after a capture that ended by itself: its stop button and the locked From go.
void EncodeDock::endCaptureState()
{
    on_fromCombo_currentIndexChanged(0);
    ui->stopCaptureButton->hide();
    ui->fromCombo->setEnabled(true);
    ui->streamButton->setText(tr("Stream"));
    emit captureStateChanged(false);
    ui->encodeButton->setEnabled(true);
}

void EncodeDock::openCaptureFile()
{
    if (!outputFileNames.isEmpty())
        emit openRequested(outputFileNames.first());
}
