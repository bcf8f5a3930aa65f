#include "foreignclipxml.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <Mlt.h>
#include <memory>

#include "analysisfiles.h"
#include "backgroundcall.h"
#include "clipservices.h"
#include "logger.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "picturesizelimit.h"
#include "serviceparameters.h"
#include "util.h"

namespace {

// Documents inside documents: no real clip goes this deep.
const int kMaxDepth = 8;
// Larger included documents are not read to be checked.
const qint64 kMaxIncludedSize = 64 * 1024 * 1024;

const char* const kServiceTags[] = {"producer", "chain", "link", "filter", "transition"};
const char* const kTimelineTags[] = {"tractor", "playlist", "multitrack", "entry", "track", "blank"};

// Services whose own arguments can start a consumer or a melt command line:
// no clip from outside may bring one, whatever their metadata says.
bool runsConsumers(const QString& service)
{
    static const QStringList services {"consumer", "melt", "melt_file"};
    return services.contains(service);
}

// Services whose free text is a command line of their library's effects, some of
// which write files ("noiseprof FILE", "spectrogram -o FILE") or abort the process.
bool takesEffectCommands(const QString& service)
{
    return service == QLatin1String("sox") || service.startsWith(QLatin1String("sox."));
}

// Property names are compared without regard to case: a name the engine or a
// library would take in any case must not slip past in capitals.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A property of the element, given as an attribute or a property child.
QString propertyOf(const QDomElement& element, const QString& name)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        if (sameName(attributes.item(i).nodeName(), name))
            return attributes.item(i).nodeValue();
    }
    for (QDomElement p = element.firstChildElement(QStringLiteral("property")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("property"))) {
        if (sameName(p.attribute(QStringLiteral("name")), name))
            return p.text();
    }
    return QString();
}

QString serviceOf(const QDomElement& element)
{
    return propertyOf(element, QStringLiteral("mlt_service"));
}

mlt_service_type serviceType(const QString& tag)
{
    if (tag == QLatin1String("filter"))
        return mlt_service_filter_type;
    if (tag == QLatin1String("transition"))
        return mlt_service_transition_type;
    if (tag == QLatin1String("link"))
        return mlt_service_link_type;
    return mlt_service_producer_type;
}

Mlt::Properties* serviceList(Mlt::Repository& repository, mlt_service_type type)
{
    switch (type) {
    case mlt_service_filter_type:
        return repository.filters();
    case mlt_service_transition_type:
        return repository.transitions();
    case mlt_service_link_type:
        return repository.links();
    default:
        return repository.producers();
    }
}

// Whether the engine has a service of that type and name.
bool engineHas(mlt_service_type type, const QString& service)
{
    static QHash<int, QSet<QString>> known;
    auto it = known.find(type);
    if (it == known.end()) {
        QSet<QString> names;
        if (Mlt::Repository* repository = Mlt::Controller::singleton().repository()) {
            std::unique_ptr<Mlt::Properties> list(serviceList(*repository, type));
            for (int i = 0; list && i < list->count(); ++i)
                names << QString::fromUtf8(list->get_name(i));
        }
        it = known.insert(type, names);
    }
    return it->contains(service);
}

// What the engine's metadata of a service tells about the files it names.
struct ServiceFiles
{
    // Parameters (in lower case) that name a file the service writes.
    QSet<QString> written;
    // Whether its "resource" names a file (or a stream) rather than a value such as a colour.
    bool resourceIsFile = true;
};

// A parameter of type string named for a file (or a log, a dump, a plot) whose
// description tells of a file and of writing, printing, storing or dumping into
// it; a save-file widget says so too. Text parameters that merely mention a file
// ("the text to overlay ... from the GPS file") have no such name.
bool describesWrittenFile(Mlt::Properties& parameter)
{
    static const QRegularExpression fileName(QStringLiteral("(file|fn|log|dump|plot|stats|path)"));
    static const QRegularExpression names(QStringLiteral("\\b(file|files|filename|log|logs)\\b"));
    static const QRegularExpression writes(
        QStringLiteral("\\b(print|prints|store|stores|dump|save|saves|write|writes|output for|log file)\\b"));
    if (qstrcmp(parameter.get("widget"), "filesave") == 0)
        return true;
    if (qstrcmp(parameter.get("type"), "string") != 0)
        return false;
    const QString identifier = QString::fromUtf8(parameter.get("identifier")).toLower();
    const QString description = QString::fromUtf8(parameter.get("description")).toLower();
    return fileName.match(identifier).hasMatch() && names.match(description).hasMatch()
           && writes.match(description).hasMatch();
}

ServiceFiles readMetadata(mlt_service_type type, const QString& service)
{
    ServiceFiles files;
    ServiceParameters::eachDescribed(type, service, [&files](Mlt::Properties& parameter) {
        const QString name = QString::fromUtf8(parameter.get("identifier")).toLower();
        if (name == QLatin1String("resource")) {
            // What a producer reads; the title or description says whether it is a file.
            static const QRegularExpression file(QStringLiteral("\\b(file|url|resource|producer)\\b"));
            const QString text = QString::fromUtf8(parameter.get("title")) + QLatin1Char(' ')
                                 + QString::fromUtf8(parameter.get("description"));
            files.resourceIsFile = file.match(text.toLower()).hasMatch();
        } else if (describesWrittenFile(parameter)) {
            files.written << name;
        }
    });
    return files;
}

const ServiceFiles& filesOf(mlt_service_type type, const QString& service)
{
    static QHash<QString, ServiceFiles> known;
    const QString key = QString::number(type) + QLatin1Char('/') + service;
    auto it = known.find(key);
    if (it == known.end())
        it = known.insert(key, readMetadata(type, service));
    return *it;
}

// Whether the property names a file that the element's service, or a service
// nested in it by a prefix ("filter.av.file" of a mask whose "filter" names it), writes.
bool namesWrittenFile(const QDomElement& element, const QString& service, const QString& name)
{
    const QString lower = name.toLower();
    if (!service.isEmpty() && filesOf(serviceType(element.tagName()), service).written.contains(lower))
        return true;
    const int dot = lower.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QString nested = propertyOf(element, lower.left(dot));
    if (nested.isEmpty())
        return false;
    const QString option = lower.mid(dot + 1);
    for (mlt_service_type type : {mlt_service_filter_type, mlt_service_transition_type, mlt_service_producer_type}) {
        if (engineHas(type, nested) && filesOf(type, nested).written.contains(option))
            return true;
    }
    return false;
}

// Properties whose value the engine opens as media, a luma or a mask.
bool isResourceName(const QString& name)
{
    const QString lower = name.toLower();
    return lower == QLatin1String("resource") || lower.endsWith(QLatin1String(".resource"))
           || lower == QLatin1String("luma") || lower.endsWith(QLatin1String(".luma"))
           || lower == QLatin1String("src") || lower == QLatin1String("warp_resource");
}

// A value split as the engine's loader reads it: after "plain:", a speed
// ("0.5:") and a producer service ("avformat:", "xml-string:") the rest.
struct Resource
{
    QString service;
    QString rest;
};

Resource splitResource(QString value)
{
    static const QRegularExpression prefix(QStringLiteral("^([A-Za-z0-9_.,+-]+):"));
    static const QRegularExpression speed(QStringLiteral("^[0-9.,+-]+$"));
    Resource resource;
    for (int round = 0; round < 4; ++round) {
        if (value.startsWith(QLatin1String("plain:"))) {
            value = value.mid(6);
            break;
        }
        const QRegularExpressionMatch match = prefix.match(value);
        if (!match.hasMatch())
            break;
        const QString word = match.captured(1);
        if (speed.match(word).hasMatch()) {
            value = value.mid(match.capturedLength());
            continue;
        }
        if (!engineHas(mlt_service_producer_type, word))
            break;
        resource.service = word;
        value = value.mid(match.capturedLength());
        if (word.startsWith(QLatin1String("xml")))
            break;
    }
    resource.rest = value;
    return resource;
}

// A protocol other than a plain file ("pipe:", "fd:", "lavfi:", "http:"): what it
// opens is not a file the checks can see, and some of them write.
bool isNonFileUrl(const QString& value)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch match = scheme.match(value);
    return match.hasMatch() && !sameName(match.captured(1), QStringLiteral("file"));
}

bool looksLikeMltDocument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("mlt") || suffix == QLatin1String("xml"))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4096).contains("<mlt");
}

// An analysis filter left without results writes into the program's own folder,
// never into the working folder the engine would choose. Gives how many it changed.
int giveAnalysisOutputs(QDomDocument& dom)
{
    int given = 0;
    const QDomNodeList filters = dom.elementsByTagName(QStringLiteral("filter"));
    for (int i = 0; i < filters.size(); ++i) {
        QDomElement filter = filters.at(i).toElement();
        const QString property = AnalysisFiles::outputProperty(serviceOf(filter));
        if (property.isEmpty() || !propertyOf(filter, QStringLiteral("results")).isEmpty())
            continue;
        const QString path = AnalysisFiles::newPath(QStringLiteral(".trf"));
        if (path.isEmpty())
            continue;
        QDomElement output = dom.createElement(QStringLiteral("property"));
        output.setAttribute(QStringLiteral("name"), property);
        output.appendChild(dom.createTextNode(path));
        filter.appendChild(output);
        ++given;
    }
    return given;
}

// One document's check: the clip's own, or one embedded in it or included by it.
class DocumentCheck
{
public:
    DocumentCheck(int depth, QString& refusal)
        : m_depth(depth)
        , m_refusal(refusal)
    {}

    // The cleaned text of a document given as text; empty when refused.
    QString checkText(const QString& xml, bool* changed = nullptr)
    {
        if (!xml.contains(QLatin1String("<mlt")))
            return refuse(QStringLiteral("not MLT XML"));
        QTemporaryFile file(QDir(MltXmlChecker::copiesFolder()).filePath(QStringLiteral("clip-XXXXXX.mlt")));
        if (!file.open() || file.write(xml.toUtf8()) < 0 || !file.flush())
            return refuse(QStringLiteral("cannot write it to check it: ") + file.errorString());
        file.close();
        return checkFile(file.fileName(), QFileInfo(file.fileName()).absolutePath(), changed);
    }

    // The cleaned text of a document in a file; empty when refused.
    QString checkFile(const QString& path, const QString& folder, bool* changed)
    {
        if (m_depth > kMaxDepth)
            return refuse(QStringLiteral("documents nested too deep"));
        MltXmlChecker checker;
        if (checker.check(path) != QXmlStreamReader::NoError)
            return refuse(checker.errorString());
        QFile& copy = checker.temporaryCopy();
        if (!copy.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("cannot read the checked copy"));
        QDomDocument dom;
        if (!dom.setContent(copy.readAll()))
            return refuse(QStringLiteral("not well-formed XML"));
        const QDomElement root = dom.documentElement();
        m_root = QDir(MltXmlChecker::documentRoot(root.attribute(QStringLiteral("root")), folder));
        if (!clean(dom))
            return QString();
        if (changed)
            *changed = m_changed;
        return dom.toString(-1);
    }

private:
    QString refuse(const QString& why)
    {
        if (m_refusal.isEmpty())
            m_refusal = why;
        return QString();
    }

    bool clean(QDomDocument& dom)
    {
        QList<QDomElement> consumers;
        const QDomNodeList found = dom.elementsByTagName(QStringLiteral("consumer"));
        for (int i = 0; i < found.size(); ++i)
            consumers << found.at(i).toElement();
        for (QDomElement consumer : qAsConst(consumers)) {
            LOG_WARNING() << "clip XML: dropped consumer" << serviceOf(consumer);
            consumer.parentNode().removeChild(consumer);
            m_changed = true;
        }
        for (const char* tag : kServiceTags) {
            const QDomNodeList services = dom.elementsByTagName(QLatin1String(tag));
            for (int i = 0; i < services.size(); ++i) {
                QDomElement element = services.at(i).toElement();
                if (!cleanService(element))
                    return false;
            }
        }
        if (!refuseUnknownTimelineNames(dom))
            return false;
        m_changed |= giveAnalysisOutputs(dom) > 0;
        return true;
    }

    // A tractor, playlist or multitrack and their entries, tracks and blanks bring only the names they know.
    bool refuseUnknownTimelineNames(const QDomDocument& dom)
    {
        for (const char* tag : kTimelineTags) {
            const QDomNodeList elements = dom.elementsByTagName(QLatin1String(tag));
            for (int i = 0; i < elements.size(); ++i) {
                const QDomElement element = elements.at(i).toElement();
                for (const QString& name : namesOf(element)) {
                    if (!ServiceParameters::knowsOnTimeline(element.tagName(), name)) {
                        refuse(QObject::tr("the %1 \"%2\" has a parameter \"%3\" it does not know, which a clip "
                                           "from outside cannot bring")
                                   .arg(element.tagName(), labelOf(element).left(200), name.left(200)));
                        return false;
                    }
                }
            }
        }
        return true;
    }

    // A picture too large to decode is refused before the engine opens it.
    bool refusePicture(const QDomElement& element)
    {
        const QString resource = propertyOf(element, QStringLiteral("resource"));
        if (resource.isEmpty())
            return true;
        const bool prefixed = resource.contains(QLatin1Char(':')) && !QDir::isAbsolutePath(resource);
        const QString picture = PictureSizeLimit::refusalOf(prefixed ? resource : m_root.absoluteFilePath(resource));
        if (picture.isEmpty())
            return true;
        refuse(picture);
        return false;
    }

    bool cleanService(QDomElement& element)
    {
        const QString service = serviceOf(element);
        const mlt_service_type type = serviceType(element.tagName());
        if (takesEffectCommands(service)) {
            refuse(QObject::tr("the %1 \"%2\" runs the commands its text gives, which a clip from outside cannot bring")
                       .arg(element.tagName(), service));
            return false;
        }
        if (!service.isEmpty() && (runsConsumers(service) || !engineHas(type, service))) {
            refuse(QObject::tr("the engine has no %1 \"%2\" that clips from outside may use")
                       .arg(element.tagName(), service));
            return false;
        }
        if (service == QLatin1String("xml-string"))
            return refuseEmbedded();
        if (!service.isEmpty() && !ClipServices::allows(element.tagName(), service))
            return refuseOutsider(element.tagName(), service);
        if (!refuseCommands(element, service) || !refuseLoaderOutsider(element, service)
            || !refuseUnknownParameters(element, service))
            return false;
        const bool resourceIsFile = service.isEmpty() || filesOf(type, service).resourceIsFile;
        if (resourceIsFile && !refusePicture(element))
            return false;
        QList<QDomElement> doomed;
        for (QDomElement p = element.firstChildElement(QStringLiteral("property")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("property"))) {
            const QString name = p.attribute(QStringLiteral("name"));
            if (namesWrittenFile(element, service, name)) {
                doomed << p;
                continue;
            }
            QString value = p.text();
            if (!checkValue(service, resourceIsFile, name, value))
                return false;
            if (value != p.text()) {
                while (p.hasChildNodes())
                    p.removeChild(p.firstChild());
                p.appendChild(p.ownerDocument().createTextNode(value));
            }
        }
        QStringList doomedAttributes;
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QString name = attributes.item(i).nodeName();
            QString value = attributes.item(i).nodeValue();
            if (namesWrittenFile(element, service, name))
                doomedAttributes << name;
            else if (!checkValue(service, resourceIsFile, name, value))
                return false;
            else if (value != attributes.item(i).nodeValue())
                element.setAttribute(name, value);
        }
        for (QDomElement p : qAsConst(doomed)) {
            LOG_WARNING() << "clip XML: dropped" << p.attribute(QStringLiteral("name")) << "of" << service;
            element.removeChild(p);
        }
        for (const QString& name : qAsConst(doomedAttributes)) {
            LOG_WARNING() << "clip XML: dropped" << name << "of" << service;
            element.removeAttribute(name);
        }
        m_changed |= !doomed.isEmpty() || !doomedAttributes.isEmpty();
        return true;
    }

    // A value the engine may open: an embedded document is refused, an included
    // one must pass unchanged, and a resource must be a file.
    bool checkValue(const QString& service, bool resourceIsFile, const QString& name, QString& value)
    {
        const bool isResource = isResourceName(name);
        const Resource resource = splitResource(value);
        if ((isResource && sameName(name, QStringLiteral("resource")) && service == QLatin1String("xml-string"))
            || resource.service == QLatin1String("xml-string"))
            return refuseEmbedded();
        if (isResource && !resource.service.isEmpty() && !ClipServices::allows(QStringLiteral("producer"), resource.service))
            return refuseOutsider(QStringLiteral("producer"), resource.service);
        if (isResource && (resourceIsFile || !resource.service.isEmpty()) && isNonFileUrl(resource.rest)) {
            refuse(QObject::tr("%1 names %2, which is not a file").arg(name, value.left(200)));
            return false;
        }
        const bool named = isResource && (resource.service.startsWith(QLatin1String("xml"))
                                          || (sameName(name, QStringLiteral("resource")) && service.startsWith(QLatin1String("xml"))));
        QString path = resource.rest;
        if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
            path = QUrl(path).toLocalFile();
        const int query = path.lastIndexOf(QLatin1String("\\?"));
        if (query > 0)
            path.truncate(query);
        if (path.isEmpty() || path.size() > 4096 || path.contains(QLatin1Char('<'))) {
            if (named)
                refuse(QObject::tr("%1 names no document to check").arg(name));
            return !named;
        }
        const QString absolute = m_root.absoluteFilePath(path);
        if (named || looksLikeMltDocument(absolute))
            return checkIncluded(absolute);
        return true;
    }

    bool refuseOutsider(const QString& tag, const QString& service)
    {
        refuse(QObject::tr("the %1 \"%2\" is not one the program makes, which a clip from outside cannot bring")
                   .arg(tag, service));
        return false;
    }

    // A producer without a service is opened by whatever the engine's loader picks
    // for its resource's name ("*.melt" runs a melt command line).
    bool refuseLoaderOutsider(const QDomElement& element, const QString& service)
    {
        if (!service.isEmpty() || serviceType(element.tagName()) != mlt_service_producer_type)
            return true;
        const QString resource = propertyOf(element, QStringLiteral("resource"));
        if (resource.isEmpty() || !splitResource(resource).service.isEmpty())
            return true;
        for (const QString& candidate : ClipServices::loaderCandidates(resource)) {
            if (!engineHas(mlt_service_producer_type, candidate))
                continue;
            if (candidate == QLatin1String("xml-string"))
                return refuseEmbedded();
            return ClipServices::allows(element.tagName(), candidate) || refuseOutsider(element.tagName(), candidate);
        }
        return true;
    }

    // A filter, link or transition brings only the parameters its service knows.
    bool refuseUnknownParameters(const QDomElement& element, const QString& service)
    {
        if (service.isEmpty())
            return true;
        for (const QString& name : namesOf(element)) {
            if (!ServiceParameters::knows(element.tagName(), service, name)) {
                refuse(QObject::tr("the %1 \"%2\" has a parameter \"%3\" it does not know, which a clip from "
                                   "outside cannot bring").arg(element.tagName(), service, name.left(200)));
                return false;
            }
        }
        return true;
    }

    // An entry or track has no id: it is named by the producer it takes.
    static QString labelOf(const QDomElement& element)
    {
        const QString id = element.attribute(QStringLiteral("id"));
        return id.isEmpty() ? element.attribute(QStringLiteral("producer")) : id;
    }

    static QStringList namesOf(const QDomElement& element)
    {
        QStringList names;
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i)
            names << attributes.item(i).nodeName();
        for (QDomElement p = element.firstChildElement(QStringLiteral("property")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("property")))
            names << p.attribute(QStringLiteral("name"));
        return names;
    }

    // A parameter that gives a command line to run, whatever the service.
    bool refuseCommands(const QDomElement& element, const QString& service)
    {
        static const QRegularExpression command(QStringLiteral("(^|\\.)(command|cmd|exec)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QStringList names = namesOf(element);
        for (const QString& name : names) {
            if (command.match(name).hasMatch()) {
                refuse(QObject::tr("the %1 \"%2\" would run the command its \"%3\" gives, which a clip from outside "
                                   "cannot bring").arg(element.tagName(), service, name));
                return false;
            }
        }
        return true;
    }

    // The checked clip names the folder its files are in, and the engine puts that
    // folder before an embedded document's text as before a file name: the clip would
    // only show as invalid.
    bool refuseEmbedded()
    {
        refuse(QObject::tr("it holds an embedded document (xml-string), which a clip from outside cannot bring"));
        return false;
    }

    // An included document is read from its own file when the clip plays: it is
    // checked there and must need no change, as it stays the user's own file.
    bool checkIncluded(const QString& path)
    {
        const QFileInfo info(path);
        if (!info.isFile() || Util::isPipeOrDevice(path) || info.size() > kMaxIncludedSize) {
            refuse(QObject::tr("the included document %1 cannot be checked").arg(path));
            return false;
        }
        QString refusal;
        DocumentCheck inner(m_depth + 1, refusal);
        bool changed = false;
        if (inner.checkFile(path, info.absolutePath(), &changed).isEmpty()) {
            refuse(QObject::tr("the included document %1 is refused: %2").arg(path, refusal));
            return false;
        }
        if (changed) {
            refuse(QObject::tr("the included document %1 would write files").arg(path));
            return false;
        }
        return true;
    }

    int m_depth;
    QString& m_refusal;
    QDir m_root;
    bool m_changed = false;
};

} // namespace

QString ForeignClipXml::checked(const QString& xml, QString* refusal)
{
    // A clip of many producers takes seconds to check: the window goes on meanwhile.
    // One check at a time, as the services' tables above fill on first use.
    static QMutex checking;
    QString why;
    const QString result = BackgroundCall::run([&xml, &why] {
        const QMutexLocker locker(&checking);
        DocumentCheck check(0, why);
        return check.checkText(xml);
    });
    if (result.isEmpty()) {
        LOG_WARNING() << "refused clip XML:" << why;
        if (refusal)
            *refusal = why;
    }
    return result;
}
