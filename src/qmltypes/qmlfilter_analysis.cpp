/*
 * Runs the filter over its clip in a background melt job. The live filter is switched briefly into
 * the state the job needs, its clip is saved as XML, and the filter is put back before the outcome
 * of the save is looked at. The XML then gains a consumer that writes to a fresh output file. When
 * the job ends, both a delegate and the panel's own signal hear of it.
 */
#include "qmlfilter.h"

#include <QDomDocument>
#include <QFile>
#include <QScopedPointer>
#include <QTemporaryFile>

#include "analysisfiles.h"
#include "jobs/jobqueue.h"
#include "jobs/meltjob.h"
#include "mltcontroller.h"
#include "proxymanager.h"
#include "qmltypes/analyzedelegate.h"
#include "util.h"

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

bool isSeekableClip(Mlt::Producer& producer)
{
    // Playlists, tractors and multitracks are analysed as they stand; only a single seekable clip
    // gets a copy.
    const mlt_service_type type = producer.type();
    return producer.is_valid() && type != mlt_service_playlist_type && type != mlt_service_tractor_type
           && type != mlt_service_multitrack_type && mlt().isSeekable(&producer);
}

// A copy of the clip, its filters' spans counted from the clip's in point as the copy plays from 0.
Mlt::Producer* clipCopy(Mlt::Producer& clip)
{
    // The round trip through XML gives a separate producer, so shifting its filters leaves the
    // original clip's spans alone.
    const QByteArray xml = mlt().XML(&clip).toUtf8();
    auto copy = new Mlt::Producer(mlt().profile(), "xml-string", xml.constData());
    const int clipIn = copy->get_in();
    for (int i = 0; clipIn > 0 && i < copy->filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(copy->filter(i));
        // With a clip in point of 100, a filter over 120 to 180 moves to 20 to 80. A filter that
        // starts at 0 stays as it is.
        if (filter && filter->is_valid() && filter->get_in() > 0)
            filter->set_in_and_out(filter->get_in() - clipIn, filter->get_out() - clipIn);
    }
    // The caller owns the copy; analyze() keeps it in a scoped pointer.
    return copy;
}

// The analysis document: the input with an xml consumer that renders to the output file.
QString analysisDocument(const QString& inputPath, const QString& outputPath, bool isAudio)
{
    QDomDocument document;
    QFile input(inputPath);
    // An empty result tells analyze() to give up without a job.
    if (!input.open(QIODevice::ReadOnly) || !document.setContent(&input))
        return QString();
    QDomElement consumer = document.createElement("consumer");
    consumer.setAttribute("mlt_service", "xml");
    consumer.setAttribute("all", 1);
    // Sound analysis needs no pictures, and picture analysis needs no sound.
    consumer.setAttribute(isAudio ? "video_off" : "audio_off", 1);
    consumer.setAttribute("no_meta", 1);
    consumer.setAttribute("resource", outputPath);
    const QDomNodeList profiles = document.elementsByTagName("profile");
    QDomElement root = document.documentElement();
    // The consumer follows the last profile, so that a profile, if there is one, is read before
    // it.
    if (profiles.isEmpty())
        root.insertBefore(consumer, root.firstChild());
    else
        root.insertAfter(consumer, profiles.at(profiles.count() - 1));
    return document.toString(2);
}

} // namespace

void QmlFilter::analyze(bool isAudio)
{
    if (!isValid() || m_service.type() != mlt_service_filter_type)
        return;
    Mlt::Filter filter(m_service);
    Mlt::Producer producer(mlt_producer(filter.get_data("service")));
    if (!producer.is_valid())
        return;
    const QString placeholder = QString::fromUtf8(filter.get("filename"));

    QScopedPointer<QTemporaryFile> input(Util::writableTemporaryFile(placeholder));
    if (!input->isOpen() && !input->open())
        return;
    // Cleared before the save, so the document does not carry the results of an earlier run.
    filter.Mlt::Properties::clear("results");
    // The filter is saved enabled, as a disabled one would do nothing in the job. Its own value
    // returns below, even when the save failed.
    const int disabled = filter.get_int("disable");
    filter.set("disable", 0);
    if (!isAudio)
        filter.set("analyze", 1);
    QScopedPointer<Mlt::Producer> copy(isSeekableClip(producer) ? clipCopy(producer) : nullptr);
    Mlt::Service& analysed = copy ? static_cast<Mlt::Service&>(*copy) : producer;
    const bool saved = mlt().saveXML(input->fileName(), &analysed, false, input.data());
    input->close();
    if (!isAudio)
        filter.set("analyze", 0);
    filter.set("disable", disabled);

    // Named in the program's own folder: a temporary file's name, given up
    // before the job runs, could be taken by anyone in between.
    const QString output = AnalysisFiles::newPath(QStringLiteral(".mlt"));
    if (!saved || output.isEmpty())
        return;
    const QString xml = analysisDocument(input->fileName(), output, isAudio);
    if (xml.isEmpty())
        return;

    auto job = new MeltJob(output, xml, mlt().profile().frame_rate_num(), mlt().profile().frame_rate_den());
    auto delegate = new AnalyzeDelegate(filter, producer);
    connect(job, &AbstractJob::finished, delegate, &AnalyzeDelegate::onAnalyzeFinished);
    // With this as the context, the connection ends if the filter object is destroyed before the
    // job.
    connect(job, &AbstractJob::finished, this, [this](AbstractJob*, bool isSuccess) { emit analyzeFinished(isSuccess); });
    job->setLabel(tr("Analyze %1").arg(Util::baseName(ProxyManager::originalResource(producer))));
    // Only a missing file is created, empty, and noted on the job; an existing one is not touched.
    if (!placeholder.isEmpty() && !QFile::exists(placeholder)) {
        job->setProperty("filename", placeholder);
        QFile(placeholder).open(QIODevice::WriteOnly);
    }
    JobQueue::singleton().add(job);
}
