#include "exportdialog.h"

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
#include "jobs/meltjob.h"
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
const Resolution kResolutions[] = {
    {"480P", "640", "480"}, {"720P", "1280", "720"}, {"1080P", "1920", "1080"},
    {"2K", "2048", "1080"}, {"4K", "4096", "2160"},
};

// The first stored hardware encoder for the software one's codec, else the software one.
QString hardwareFor(const QString& software)
{
    const QString prefix = software == QLatin1String("libx264") ? "h264"
                           : software == QLatin1String("libx265") ? "hevc" : QString();
    if (prefix.isEmpty())
        return software;
    for (const QString& encoder : KadrionSettings::singleton().encodeHardware())
        if (encoder.startsWith(prefix))
            return encoder;
    return software;
}

// Filters of a copy that starts later keep their place relative to it.
void shiftFilters(Mlt::Producer& copy)
{
    const int in = copy.get_in();
    if (in <= 0)
        return;
    for (int i = 0; i < copy.filter_count(); ++i) {
        std::unique_ptr<Mlt::Filter> filter(copy.filter(i));
        if (filter && filter->is_valid() && filter->get_in() > 0)
            filter->set_in_and_out(filter->get_in() - in, filter->get_out() - in);
    }
}

} // namespace

Mlt::Properties* ExportDialog::collectProperties()
{
    auto* properties = new Mlt::Properties;
    if (!properties->is_valid())
        return properties;
    const QString suffix = m_suffixList->currentItem() ? m_suffixList->currentItem()->text().toLower() : "mp4";
    LOG_DEBUG() << "collectProperties" << "f" << suffix;
    const bool audioOnly = suffix == QLatin1String("mp3");
    if (!properties->get("f"))
        properties->set("f", suffix.toUtf8().constData());
    if (!audioOnly) {
        QString encoder = m_videoCodec->currentData().toString();
        if (m_gpuAccel->isChecked())
            encoder = hardwareFor(encoder);
        properties->set("vcodec", encoder.toUtf8().constData());
        if (!properties->get("rescale"))
            properties->set("rescale", "bilinear");
        for (const Resolution& resolution : kResolutions) {
            if (m_resolution->currentText() == QLatin1String(resolution.name)) {
                properties->set("width", resolution.width);
                properties->set("height", resolution.height);
            }
        }
        int numerator = 0;
        int denominator = 0;
        Util::normalizeFrameRate(m_frameRate->currentText().remove("fps").toInt(), numerator, denominator);
        properties->set("frame_rate_num", numerator);
        properties->set("frame_rate_den", denominator);
        properties->set("g", "150");
    }
    const int channelRow = m_audioChannel->currentIndex();
    properties->set("channels", channelRow == 0 ? 1 : channelRow == 1 ? 2 : 6);
    if (audioOnly) {
        properties->set("vn", 1);
        properties->set("video_off", 1);
    }
    properties->set("acodec", audioOnly ? "libmp3lame" : m_audioCodec->currentText().toUtf8().constData());
    properties->set("ar", m_audioSampleRate->currentText().remove("Hz").toUtf8().constData());
    properties->set("ab", m_audioBitRate->currentText().toUtf8().constData());
    // "+faststart" puts the index in front of the media, so the file plays while it loads.
    properties->set("movflags", "+faststart");
    properties->set("real_time", "-1");
    return properties;
}

MeltJob* ExportDialog::createMeltJob(Mlt::Producer* service, const QString& target)
{
    const QString caption = tr("Export File");
    if (Util::warnIfNotWritable(target, this, caption))
        return nullptr;
    Mlt::Controller& controller = Mlt::Controller::singleton();
    std::unique_ptr<Mlt::Producer> copy;
    if (controller.isSeekable(service)) {
        const QByteArray xml = controller.XML(service).toUtf8();
        copy.reset(new Mlt::Producer(controller.profile(), "xml-string", xml.constData()));
        if (copy->is_valid())
            shiftFilters(*copy);
    }
    Mlt::Producer* saved = copy && copy->is_valid() ? copy.get() : service;
    std::unique_ptr<QTemporaryFile> scratch(Util::writableTemporaryFile(target));
    if (!scratch->open()) {
        LOG_ERROR() << "unable to write the job document" << scratch->fileName();
        return nullptr;
    }
    controller.saveXML(scratch->fileName(), saved, false, scratch.get());
    QDomDocument document;
    scratch->close();
    scratch->open();
    const bool parsed = document.setContent(scratch.get());
    scratch->close();
    if (!parsed) {
        LOG_ERROR() << "unable to read the job document" << scratch->fileName();
        return nullptr;
    }

    if (document.toString(0).contains(QDir::fromNativeSeparators(target))) {
        QMessageBox::warning(this, caption,
                             tr("You cannot write to a file that is in your project.\n"
                                "Try again with a different folder or file name."));
        return nullptr;
    }

    QDomElement consumer = document.createElement("consumer");
    const QDomNodeList profiles = document.elementsByTagName("profile");
    QDomElement root = document.documentElement();
    if (profiles.isEmpty())
        root.insertBefore(consumer, root.firstChild());
    else
        root.insertAfter(consumer, profiles.at(profiles.size() - 1));
    consumer.setAttribute("mlt_service", "avformat");
    consumer.setAttribute("target", QDir::fromNativeSeparators(target));
    std::unique_ptr<Mlt::Properties> properties(collectProperties());
    for (int i = 0; i < properties->count(); ++i) {
        const QString name = QString::fromUtf8(properties->get_name(i));
        if (!name.isEmpty())
            consumer.setAttribute(name, QString::fromUtf8(properties->get(i)));
    }
    if (target.endsWith(".mp4") || target.endsWith(".mov"))
        consumer.setAttribute("strict", "experimental");
    const QDomNodeList playlists = document.elementsByTagName("playlist");
    for (int i = 0; i < playlists.size(); ++i)
        playlists.at(i).toElement().setAttribute("autoclose", 1);

    bool numOk = false;
    bool denOk = false;
    int numerator = consumer.attribute("frame_rate_num").toInt(&numOk);
    int denominator = consumer.attribute("frame_rate_den").toInt(&denOk);
    if (!numOk)
        numerator = controller.profile().frame_rate_num();
    if (!denOk)
        denominator = controller.profile().frame_rate_den();
    auto* job = new EncodeJob(QDir::toNativeSeparators(target), document.toString(2), numerator, denominator);
    job->setUseMultiConsumer(true);
    return job;
}

bool ExportDialog::detectHardwareEncoders()
{
    emit statusMessage(tr("Detecting hardware encoders..."), 5);
    const QStringList found = HardwareEncoderProbe::detect(AbstractJob::programPath("ffmpeg"));
    if (found.isEmpty()) {
        emit statusMessage(tr("Nothing found"), 10);
        return false;
    }
    emit statusMessage(tr("Found %1").arg(found.join(", ")), 5);
    KadrionSettings::singleton().setEncodeHardware(found);
    return true;
}
