/*
 * Carries the outcome of an analysis job back to the filter it was run for. The constructor tags
 * the filter with a fresh uuid; a copy made before that lacks the tag and is not found later. When
 * the job finishes, onAnalyzeFinished reads the results from the job's output file, writes them
 * into the XML of exports still waiting, then sets them on the live copies that forEachCopy
 * reaches. After a failed job the tag is cleared from those copies instead. Either way the output
 * file is deleted and the delegate disposes of itself.
 */
#include "qmltypes/analyzedelegate.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "controllers/filtercontroller.h"
#include "findfilterparser.h"
#include "jobs/encodejob.h"
#include "jobs/jobqueue.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"

namespace {

bool readDocument(const QString& fileName, QDomDocument& document)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && document.setContent(&file);
}

// The first child <property> of the element with that name; null when none.
QDomElement propertyElement(const QDomElement& element, const QString& name)
{
    for (QDomElement p = element.firstChildElement("property"); !p.isNull(); p = p.nextSiblingElement("property")) {
        if (p.attribute("name") == name)
            return p;
    }
    return QDomElement();
}

} // namespace

AnalyzeDelegate::AnalyzeDelegate(Mlt::Filter& filter, Mlt::Producer& producer)
    : m_uuid(QUuid::createUuid())
    , m_serviceName(QString::fromUtf8(filter.get("mlt_service")))
    , m_producer(producer)
{
    // The tag is the uuid's text with braces, the same form that toString gives when updateJob
    // compares it; the two must stay alike.
    filter.set("kadrion:hash", m_uuid.toByteArray().constData());
}

QString AnalyzeDelegate::resultsFromXml(const QString& fileName, const QString& serviceName)
{
    QDomDocument document;
    if (!readDocument(fileName, document))
        return QString();
    const QDomNodeList filters = document.elementsByTagName("filter");
    for (int i = 0; i < filters.count(); ++i) {
        const QDomElement filter = filters.at(i).toElement();
        // The first filter of the service decides: if it has no results the answer is empty, even
        // when a later one has some.
        if (propertyElement(filter, "mlt_service").text() == serviceName)
            return propertyElement(filter, "results").text();
    }
    return QString();
}

void AnalyzeDelegate::updateFilter(Mlt::Filter& filter, const QString& results)
{
    filter.set("results", results.toUtf8().constData());
    filter.set("reload", 1);
    // Without the tag, a later search for this uuid passes over the filter, and the tag is not
    // saved with the project.
    filter.Mlt::Properties::clear("kadrion:hash");
    LOG_INFO() << "updated filter" << filter.get("mlt_service") << "with results:" << results;
}

// Edits the export's XML file on disk, since the filter copies in it are text and out of reach of
// forEachCopy. The loop goes on after a match because several filters may carry the same tag.
void AnalyzeDelegate::updateJob(EncodeJob* job, const QString& results)
{
    QDomDocument document;
    if (!readDocument(job->xmlPath(), document))
        return;
    bool updated = false;
    const QDomNodeList filters = document.elementsByTagName("filter");
    for (int i = 0; i < filters.count(); ++i) {
        QDomElement filter = filters.at(i).toElement();
        // An untagged filter gives a null element, whose text is empty and so differs from the
        // uuid.
        if (propertyElement(filter, "kadrion:hash").text() != m_uuid.toString())
            continue;
        // The old property is taken out first, so the filter ends up with one results entry and
        // not two.
        QDomElement old = propertyElement(filter, "results");
        if (!old.isNull())
            filter.removeChild(old);
        QDomElement property = document.createElement("property");
        property.setAttribute("name", "results");
        property.appendChild(document.createTextNode(results));
        filter.appendChild(property);
        updated = true;
        LOG_INFO() << "updated pending job" << job->label() << "with results:" << results;
    }
    QFile file(job->xmlPath());
    // The order of the tests matters: opening with Truncate empties the file, so it is opened only
    // once there is a changed document to write back.
    if (!updated || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream stream(&file);
    document.save(stream, 2);
}

void AnalyzeDelegate::forEachCopy(Mlt::Producer* producer, const std::function<void(Mlt::Filter&)>& change)
{
    if (!producer || !producer->is_valid())
        return;
    FindFilterParser parser(m_uuid);
    parser.start(*producer);
    // The search is over before the first change is made, so a change may clear the very tag the
    // search goes by.
    for (Mlt::Filter& filter : parser.filters())
        change(filter);
}

void AnalyzeDelegate::forEachCopy(const std::function<void(Mlt::Filter&)>& change)
{
    MainWindow& window = MainWindow::singleton();
    if (window.timelineHasTracks())
        forEachCopy(window.multitrackModel()->tractor(), change);
    Mlt::Playlist* playlist = window.mediaPlaylist();
    if (playlist && playlist->count() > 0)
        forEachCopy(playlist, change);
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    // The overload called here skips a null or invalid producer, so neither choice needs a check
    // of its own.
    forEachCopy(mlt.isClip() ? mlt.producer() : mlt.savedProducer(), change);
    forEachCopy(&m_producer, change);
}

void AnalyzeDelegate::onAnalyzeFinished(AbstractJob* job, bool isSuccess)
{
    const QString output = job->objectName();
    if (isSuccess) {
        const QString results = resultsFromXml(output, m_serviceName);
        if (!results.isEmpty()) {
            for (AbstractJob* queued : JobQueue::singleton().jobs()) {
                auto encode = qobject_cast<EncodeJob*>(queued);
                // The cast also accepts classes derived from EncodeJob; comparing the meta object
                // leaves just EncodeJob itself. A job that has already run is left alone.
                if (encode && !encode->ran() && encode->metaObject() == &EncodeJob::staticMetaObject)
                    updateJob(encode, results);
            }
            forEachCopy([this, &results](Mlt::Filter& filter) { updateFilter(filter, results); });
            emit MainWindow::singleton().filterController()->attachedModel()->changed();
        }
    } else {
        // The tag would otherwise be saved with the project.
        forEachCopy([](Mlt::Filter& filter) { filter.Mlt::Properties::clear("kadrion:hash"); });
        const QString placeholder = job->property("filename").toString();
        const QFileInfo info(placeholder);
        // Only an empty file is removed; one that holds data, perhaps from an earlier analysis,
        // stays.
        if (!placeholder.isEmpty() && info.exists() && info.size() == 0)
            QFile::remove(placeholder);
    }
    QFile::remove(output);
    // The delegate serves a single job, so it has to be created with new and not used after this
    // slot.
    deleteLater();
}
