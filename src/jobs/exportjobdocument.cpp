/*
 * Builds the MLT XML that an export hands to melt and wraps it in an EncodeJob. load comes first
 * and fills m_document by way of a scratch file; addConsumer then places a consumer element in it,
 * which the caller may go on editing, since the returned element is a handle on the same node.
 * createJob takes that element, makes its last changes in place and serializes a clone of the
 * whole document. missingFiles and usesTarget are checks that need no consumer, and usesTarget has
 * to run before addConsumer, whose target attribute would match itself.
 */
#include "exportjobdocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <Mlt.h>
#include <memory>

#include "jobs/encodejob.h"
#include "jobs/identityfilters.h"
#include "jobs/partialoutput.h"
#include "jobs/ratechange.h"
#include "logger.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "qmltypes/qmlapplication.h"
#include "util.h"

namespace {

// Filters of a copy that starts later keep their place relative to it.
void shiftFilters(Mlt::Producer& copy)
{
    // Positions are rebased to the copy's in point: with an in of 100, a filter at 150 to 200
    // moves to 50 to 100. A copy starting at 0 needs no shift.
    const int in = copy.get_in();
    if (in <= 0)
        return;
    for (int i = 0; i < copy.filter_count(); ++i) {
        std::unique_ptr<Mlt::Filter> filter(copy.filter(i));
        // A filter whose in is 0 keeps its range.
        if (filter && filter->is_valid() && filter->get_in() > 0)
            filter->set_in_and_out(filter->get_in() - in, filter->get_out() - in);
    }
}

// A bit rate as the consumer takes it ("256k", "2M" or bits).
qint64 bitRate(const QString& text)
{
    // Lower-casing first lets "2M" and "2m" both give 2000000; "256k" gives 256000. Text that is
    // no number gives 0, which the caller's comparison treats as below its limit.
    const QString value = text.trimmed().toLower();
    bool ok = false;
    if (value.endsWith('k') || value.endsWith('m')) {
        // The number before the suffix may be fractional: "1.5m" gives 1500000.
        const double number = value.chopped(1).toDouble(&ok);
        return ok ? qint64(number * (value.endsWith('k') ? 1000 : 1000000)) : 0;
    }
    const qint64 bits = value.toLongLong(&ok);
    return ok ? bits : 0;
}

// The engine's own Vorbis encoder takes two channels only and, given any other
// number, melt writes no sound at all; the library's encoder takes them all, one
// channel at no more than 240 kb/s.
void fitAudioEncoder(QDomElement& consumer)
{
    // A consumer without a channels attribute counts as stereo and keeps its encoder.
    const int channels = consumer.attribute("channels", "2").toInt();
    if (consumer.attribute("acodec") != QLatin1String("vorbis") || channels == 2)
        return;
    LOG_INFO() << "encoding" << channels << "channels with libvorbis";
    consumer.setAttribute("acodec", "libvorbis");
    const qint64 kMonoMost = 240000;
    // Only a rate above the limit is lowered: "256k" reads as 256000 and becomes "240k", while
    // "240k" itself stays. A missing or unreadable rate reads as 0 and is left alone.
    if (channels == 1 && bitRate(consumer.attribute("ab")) > kMonoMost) {
        LOG_INFO() << "one Vorbis channel at 240k instead of" << consumer.attribute("ab");
        consumer.setAttribute("ab", "240k");
    }
}

} // namespace

bool ExportJobDocument::load(Mlt::Producer* service, const QString& target, bool copy, bool keepProxies)
{
    Mlt::Controller& controller = Mlt::Controller::singleton();
    std::unique_ptr<Mlt::Producer> copied;
    // The copy is made by serializing the service and loading it again, so shiftFilters changes
    // the copy's filters and not those of the service passed in.
    if (copy && service) {
        const QByteArray xml = controller.XML(service).toUtf8();
        copied.reset(new Mlt::Producer(controller.profile(), "xml-string", xml.constData()));
        if (copied->is_valid())
            shiftFilters(*copied);
    }
    // When no copy was asked for, or the copy did not load, the service itself is saved.
    Mlt::Producer* saved = copied && copied->is_valid() ? copied.get() : service;
    // The file has to be opened before it is used, because a QTemporaryFile has no final name
    // until then and saveXML needs the name.
    std::unique_ptr<QTemporaryFile> scratch(Util::writableTemporaryFile(target));
    if (!scratch->open()) {
        LOG_ERROR() << "unable to write the job document" << scratch->fileName();
        return false;
    }
    if (!controller.saveXML(scratch->fileName(), saved, false, scratch.get(), keepProxies)) {
        LOG_ERROR() << "unable to save the job document" << scratch->fileName();
        return false;
    }
    // Closing and opening again puts the reading position at the start. QTemporaryFile keeps its
    // name when reopened, so the same file is read back.
    scratch->close();
    if (!scratch->open()) {
        LOG_ERROR() << "unable to read the job document" << scratch->fileName();
        return false;
    }
    const bool parsed = m_document.setContent(scratch.get());
    scratch->close();
    if (!parsed) {
        LOG_ERROR() << "unable to read the job document" << scratch->fileName();
        return false;
    }
    // Works on the parsed XML only, so the filters of the service that was saved keep their own
    // state.
    IdentityFilters::passThrough(m_document);
    return true;
}

bool ExportJobDocument::usesTarget(const QString& target) const
{
    // A plain text search over the serialized document, with the target in forward slashes. It
    // also matches when the target is merely part of a longer path, which errs towards refusing
    // the name.
    return m_document.toString(0).contains(QDir::fromNativeSeparators(target));
}

QDomElement ExportJobDocument::addConsumer(const QString& target)
{
    QDomElement consumer = m_document.createElement("consumer");
    const QDomNodeList profiles = m_document.elementsByTagName("profile");
    QDomElement root = m_document.documentElement();
    // Without any profile the consumer becomes the root's first child; otherwise it follows the
    // last one, so that the profiles are read before it.
    if (profiles.isEmpty())
        root.insertBefore(consumer, root.firstChild());
    else
        root.insertAfter(consumer, profiles.at(profiles.size() - 1));
    consumer.setAttribute("mlt_service", "avformat");
    consumer.setAttribute("target", target);
    return consumer;
}

void ExportJobDocument::closePlaylists()
{
    const QDomNodeList playlists = m_document.elementsByTagName("playlist");
    for (int i = 0; i < playlists.size(); ++i)
        playlists.at(i).toElement().setAttribute("autoclose", 1);
}

EncodeJob* ExportJobDocument::createJob(const QString& name, const QDomElement& consumer, bool partial) const
{
    const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
    bool numOk = false;
    bool denOk = false;
    // Numerator and denominator fall back separately: a consumer naming only the numerator gets
    // its denominator from the project's profile.
    int numerator = consumer.attribute("frame_rate_num").toInt(&numOk);
    int denominator = consumer.attribute("frame_rate_den").toInt(&denOk);
    if (!numOk)
        numerator = profile.frame_rate_num();
    if (!denOk)
        denominator = profile.frame_rate_den();
    // A one-file export writes beside its target and takes the name once it succeeded.
    QString partialName;
    // Copying a QDomElement copies a handle, not the node. The attributes set through output
    // therefore change m_document as well, and the clone taken below includes them.
    QDomElement output = consumer;
    fitAudioEncoder(output);
    // The swap happens only when the target is exactly the output name in forward slashes. Any
    // other target is left as it is, and partialName stays empty.
    if (partial && output.attribute("target") == QDir::fromNativeSeparators(name)) {
        partialName = PartialOutput::nameFor(name);
        output.setAttribute("target", QDir::fromNativeSeparators(partialName));
    }
    // Written at the project's rate, read at the export's.
    QDomDocument rendered = m_document.cloneNode(true).toDocument();
    // The first profile under the root gives the rate the document was written at.
    const QDomElement written = m_document.documentElement().firstChildElement("profile");
    // Rates are converted only when the consumer states both halves of its own; with a fallback in
    // either, the document keeps its positions.
    if (numOk && denOk && !written.isNull())
        RateChange::apply(rendered, written.attribute("frame_rate_num").toInt(),
                          written.attribute("frame_rate_den").toInt(), numerator, denominator);
    // The job receives finished text, so later edits of m_document do not reach it. The caller
    // takes the returned pointer.
    auto* job = new EncodeJob(QDir::toNativeSeparators(name), rendered.toString(2), numerator, denominator);
    job->setPartialOutput(partialName);
    return job;
}

void ExportJobDocument::warnTargetInProject(QWidget* parent)
{
    QMessageBox::warning(parent, QCoreApplication::translate("ExportJobDocument", "Export File"),
                         QCoreApplication::translate("ExportJobDocument",
                                                     "You cannot write to a file that is in your project.\n"
                                                     "Try again with a different folder or file name."));
}

bool ExportJobDocument::missingFiles(Mlt::Producer* service, const QString& projectFile, bool keepProxies,
                                     const QString& message)
{
    // True stops the export, so a null or invalid service is refused here without asking the user.
    if (!service || !service->is_valid()) {
        LOG_ERROR() << "Encode: No service to encode";
        return true;
    }
    // The copy holds absolute paths, so it is checked from the temporary folder,
    // whatever room the project's disk has left.
    Q_UNUSED(projectFile)
    std::unique_ptr<QTemporaryFile> scratch(new QTemporaryFile(
        QDir(QDir::tempPath()).filePath(QStringLiteral("%1.XXXXXX").arg(QCoreApplication::applicationName()))));
    // A check that cannot be carried out returns false and lets the export go on; the same holds
    // when the checker reports an XML error below.
    if (!scratch->open()
        || !Mlt::Controller::singleton().saveXML(scratch->fileName(), service, false, scratch.get(), keepProxies)) {
        LOG_ERROR() << "Encode: Unable to check XML - skipping check" << scratch->errorString();
        return false;
    }
    // The checker opens the file by name, so what was written has to be flushed and closed first.
    scratch->close();
    MltXmlChecker checker;
    if (checker.check(scratch->fileName()) != QXmlStreamReader::NoError) {
        LOG_ERROR() << "Encode: Unable to check XML - skipping check";
        return false;
    }
    if (checker.missingFilesModel().rowCount() == 0)
        return false;
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok | QMessageBox::Ignore);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(QmlApplication::dialogModality());
    // Only the Ignore button lets the export continue; every other way of leaving the dialog stops
    // it.
    return box.exec() != QMessageBox::Ignore;
}
