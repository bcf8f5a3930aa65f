/*
 * Lists capture devices on a worker thread, then builds one producer from the chosen video and
 * audio entries. Index 0 of each list means no device, so real devices start at index 1.
 * setProducer() may run before the list has arrived: it stores the wanted resources, and
 * showResources() applies them once both the list and the resources are there. A user's choice
 * goes through reopen(), which restarts the capture and announces the result.
 */
#include "audiovideodevicewidget.h"
#include "ui_audiovideodevicewidget.h"

#include "capturedevices.h"
#include "capturesource.h"
#include "jobs/abstractjob.h"
#include "logger.h"
#include "util.h"

#include <Mlt.h>

#include <QFutureWatcher>
#include <QtConcurrent>

const char* const AudioVideoDeviceWidget::kPanelProperty = "kadrion:panel";
const char* const AudioVideoDeviceWidget::kPanelName = "AudioVideoDeviceWidget";

AudioVideoDeviceWidget::AudioVideoDeviceWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::AudioVideoDeviceWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label, QPalette::Window);
    ui->unavailableLabel->hide();
    listDevices();
}

void AudioVideoDeviceWidget::listDevices()
{
    // ffmpeg takes its time, or hangs until its time-out: the panel stays
    // usable meanwhile and the lists fill when the answer comes.
    const QString ffmpeg = AbstractJob::programPath(QStringLiteral("ffmpeg"));
    // The watcher is a child of the panel, so its callback cannot run on a destroyed panel. The
    // worker gets a copy of the program path and touches no widget.
    auto watcher = new QFutureWatcher<CaptureDevices>(this);
    connect(watcher, &QFutureWatcher<CaptureDevices>::finished, this, [this, watcher] {
        watcher->deleteLater();
        onDevicesListed(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([ffmpeg] { return CaptureDevices::list(ffmpeg); }));
}

void AudioVideoDeviceWidget::onDevicesListed(const CaptureDevices& devices)
{
    // Cleared before showResources() is called, which returns at once while the flag is set.
    m_listing = false;
    ui->listingLabel->hide();
    fill(ui->videoCombo, devices.video);
    fill(ui->audioCombo, devices.audio);
    showResources();
    emit devicesListed();
}

QString AudioVideoDeviceWidget::openRefusal() const
{
    // One chosen device is enough, even while the listing is still running. The later checks go
    // from the temporary cause to the lasting one, so an unfinished search is not reported as a
    // system without devices.
    if (ui->videoCombo->currentIndex() > 0 || ui->audioCombo->currentIndex() > 0)
        return QString();
    if (m_listing)
        return tr("The capture devices are still being looked for. Try again in a moment.");
    if (ui->videoCombo->count() <= 1 && ui->audioCombo->count() <= 1)
        return tr("No capture device was found on this system.");
    return tr("No device is chosen. Choose a video input or an audio input.");
}

AudioVideoDeviceWidget::~AudioVideoDeviceWidget()
{
    delete ui;
}

void AudioVideoDeviceWidget::fill(QComboBox* combo, const QVector<CaptureDevice>& devices)
{
    for (const CaptureDevice& device : devices)
        combo->addItem(device.name, device.resource);
    // Preselects the first real device. showResources() runs after both lists are filled and can
    // replace this choice with the devices of the shown source.
    if (combo->count() > 1)
        combo->setCurrentIndex(1);
}

bool AudioVideoDeviceWidget::select(QComboBox* combo, const QString& resource)
{
    // findData() gives -1 for an unknown resource, and index 0 is the entry for no device, so both
    // count as not found.
    const int index = combo->findData(resource);
    if (index > 0)
        combo->setCurrentIndex(index);
    return index > 0;
}

Mlt::Producer* AudioVideoDeviceWidget::open(Mlt::Profile& profile, QComboBox* combo) const
{
    // Null stands both for no choice and for a device that does not open; newProducer() treats the
    // two alike.
    if (combo->currentIndex() <= 0)
        return nullptr;
    const QString resource = combo->currentData().toString();
    LOG_DEBUG() << resource;
    auto* p = new Mlt::Producer(profile, resource.toUtf8().constData());
    if (p->is_valid())
        return p;
    LOG_WARNING() << "cannot open the capture device" << resource;
    delete p;
    return nullptr;
}

Mlt::Producer* AudioVideoDeviceWidget::newProducer(Mlt::Profile& profile)
{
    Mlt::Producer* video = open(profile, ui->videoCombo);
    Mlt::Producer* audio = open(profile, ui->audioCombo);
    Mlt::Producer* result = nullptr;
    if (video && audio) {
        Mlt::Tractor tractor;
        tractor.set("_profile", profile.get_profile(), 0);
        // setProducer() reads these two names back to find both devices. A source with one input
        // has no "resource1" and is read from "resource".
        tractor.set("resource1", video->get("resource"));
        tractor.set("resource2", audio->get("resource"));
        tractor.set_track(*video, 0);
        tractor.set_track(*audio, 1);
        // The tractor keeps its own references to the tracks, so the local handles can go.
        delete video;
        delete audio;
        result = new Mlt::Producer(tractor);
    } else {
        // An input that does not open is left out; the other one still plays.
        result = video ? video : audio;
    }
    if (!result) {
        result = new Mlt::Producer(profile, "color:");
        const QString videoResource = ui->videoCombo->currentData().toString();
        const QString audioResource = ui->audioCombo->currentData().toString();
        if (!videoResource.isEmpty())
            result->set("resource", videoResource.toUtf8().constData());
        if (!audioResource.isEmpty())
            result->set(videoResource.isEmpty() ? "resource" : "resource2", audioResource.toUtf8().constData());
        result->set("error", 1);
    }
    CaptureSource::markLive(*result);
    result->set("kadrion:caption", tr("Audio/Video Device").toUtf8().constData());
    // Its resources name a camera or a sound server, whose own panels would show it.
    result->set(kPanelProperty, kPanelName);
    return result;
}

void AudioVideoDeviceWidget::setProducer(Mlt::Producer* producer)
{
    if (producer) {
        m_shownResources = QStringList{QString::fromUtf8(producer->get(producer->get("resource1") ? "resource1" : "resource")),
                            QString::fromUtf8(producer->get("resource2"))};
        // Selecting entries from code does not emit activated(), so showing a source does not
        // restart its capture.
        showResources();
    }
    AbstractProducerWidget::setProducer(producer);
}

void AudioVideoDeviceWidget::showResources()
{
    // Until the devices are known, none can be told missing.
    if (m_listing || m_shownResources.isEmpty())
        return;
    QStringList missing;
    for (const QString& resource : qAsConst(m_shownResources)) {
        // Each address is tried in both lists, because the first one belongs to an audio device
        // when the source has no video.
        if (!resource.isEmpty() && !select(ui->videoCombo, resource) && !select(ui->audioCombo, resource))
            missing << resource;
    }
    ui->unavailableLabel->setText(tr("Not available on this system: %1").arg(missing.join(QStringLiteral(", "))));
    ui->unavailableLabel->setVisible(!missing.isEmpty());
}

void AudioVideoDeviceWidget::reopen()
{
    if (!m_producer)
        return;
    ui->unavailableLabel->hide();
    CaptureSource::restart(this, this, [this](Mlt::Producer* p) { emit producerChanged(p); });
}

void AudioVideoDeviceWidget::on_videoCombo_activated(int)
{
    reopen();
}

void AudioVideoDeviceWidget::on_audioCombo_activated(int)
{
    reopen();
}
