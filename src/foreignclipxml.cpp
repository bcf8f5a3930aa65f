#include "foreignclipxml.h"

#include <QDir>
#include <QDomDocument>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <Mlt.h>
#include <memory>

#include "analysisfiles.h"
#include "logger.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "picturesizelimit.h"

namespace {

// A property of the element, given as an attribute or a property child.
QString propertyOf(const QDomElement& element, const QString& name)
{
    if (element.hasAttribute(name))
        return element.attribute(name);
    for (QDomElement p = element.firstChildElement(QStringLiteral("property")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("property"))) {
        if (p.attribute(QStringLiteral("name")) == name)
            return p.text();
    }
    return QString();
}

QString serviceOf(const QDomElement& element)
{
    return propertyOf(element, QStringLiteral("mlt_service"));
}

void removeAll(const QList<QDomElement>& elements)
{
    for (QDomElement element : elements)
        element.parentNode().removeChild(element);
}

// Named where the engine says nothing (a build without the service, or an
// option that reads and writes): they always name a file to write.
bool alwaysWrites(const QString& service, const QString& name)
{
    static const QStringList options {"av.file", "av.stats_file", "av.dumpfile", "av.plot", "av.logfn", "av.stats"};
    if (options.contains(name))
        return true;
    const bool analysis = service.startsWith(QLatin1String("vidstab")) || service.startsWith(QLatin1String("avfilter.deshake"))
                          || service.startsWith(QLatin1String("avfilter.vidstab"));
    return analysis && (name == QLatin1String("filename") || name == QLatin1String("results")
                        || name == QLatin1String("av.filename") || name == QLatin1String("av.result"));
}

// The parameters of a service that its metadata describes as a file it writes.
QSet<QString> writtenFileParameters(mlt_service_type type, const QString& service)
{
    static const QRegularExpression names(QStringLiteral("\\b(file|files|filename|log)\\b"));
    static const QRegularExpression writes(QStringLiteral("\\b(print|store|stores|dump|save|write|writes|output for)\\b"));
    QSet<QString> found;
    Mlt::Repository* repository = Mlt::Controller::singleton().repository();
    std::unique_ptr<Mlt::Properties> metadata(repository ? repository->metadata(type, service.toUtf8().constData())
                                                         : nullptr);
    if (!metadata || !metadata->is_valid())
        return found;
    Mlt::Properties parameters(static_cast<mlt_properties>(metadata->get_data("parameters")));
    for (int i = 0; parameters.is_valid() && i < parameters.count(); ++i) {
        Mlt::Properties parameter(static_cast<mlt_properties>(parameters.get_data(parameters.get_name(i))));
        if (!parameter.is_valid())
            continue;
        const QString description = QString::fromUtf8(parameter.get("description")).toLower();
        if (qstrcmp(parameter.get("widget"), "filesave") == 0
            || (names.match(description).hasMatch() && writes.match(description).hasMatch()))
            found << QString::fromUtf8(parameter.get("identifier"));
    }
    return found;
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

bool writesFile(const QString& tag, const QString& service, const QString& name)
{
    static QHash<QString, QSet<QString>> known;
    if (service.isEmpty())
        return alwaysWrites(service, name);
    const QString key = tag + QLatin1Char('/') + service;
    auto it = known.find(key);
    if (it == known.end())
        it = known.insert(key, writtenFileParameters(serviceType(tag), service));
    return it->contains(name) || alwaysWrites(service, name);
}

// Whether the property (or attribute) names a file that its service, or a service
// nested in it by a prefix ("filter.av.file" of a mask whose "filter" names it), writes.
bool namesWrittenFile(const QDomElement& element, const QString& service, const QString& name)
{
    if (writesFile(element.tagName(), service, name))
        return true;
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QString nested = propertyOf(element, name.left(dot));
    return !nested.isEmpty() && writesFile(QStringLiteral("filter"), nested, name.mid(dot + 1));
}

// The stabiliser reads its "results" file (it writes to its output property):
// keeping it keeps the analysis a copied clip already has.
bool readsResults(const QString& service, const QString& name)
{
    return service == QLatin1String("vidstab") && name == QLatin1String("results");
}

void collectWrittenFiles(const QDomElement& element, QList<QDomElement>& doomed, QStringList& attributes)
{
    const QString service = serviceOf(element);
    for (QDomElement p = element.firstChildElement(QStringLiteral("property")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("property"))) {
        const QString name = p.attribute(QStringLiteral("name"));
        if (!readsResults(service, name) && namesWrittenFile(element, service, name))
            doomed << p;
    }
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QString name = map.item(i).nodeName();
        if (!readsResults(service, name) && namesWrittenFile(element, service, name))
            attributes << name;
    }
}

// An analysis filter left without results writes into the program's own folder,
// never into the working folder the engine would choose.
void giveAnalysisOutputs(QDomDocument& dom)
{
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
    }
}

// The document without its consumers and without the files its services would write.
QString withoutWritePaths(const QByteArray& document)
{
    QDomDocument dom;
    if (!dom.setContent(document))
        return QString();
    QList<QDomElement> doomed;
    const QDomNodeList consumers = dom.elementsByTagName(QStringLiteral("consumer"));
    for (int i = 0; i < consumers.size(); ++i)
        doomed << consumers.at(i).toElement();
    for (const char* tag : {"producer", "chain", "link", "filter", "transition"}) {
        const QDomNodeList services = dom.elementsByTagName(QLatin1String(tag));
        for (int i = 0; i < services.size(); ++i) {
            QDomElement service = services.at(i).toElement();
            QStringList attributes;
            collectWrittenFiles(service, doomed, attributes);
            for (const QString& name : qAsConst(attributes))
                service.removeAttribute(name);
        }
    }
    for (const char* tag : {"producer", "chain"}) {
        const QDomNodeList services = dom.elementsByTagName(QLatin1String(tag));
        for (int i = 0; i < services.size(); ++i) {
            const QString resource = propertyOf(services.at(i).toElement(), QStringLiteral("resource"));
            const QString picture = PictureSizeLimit::refusalOf(resource);
            if (!picture.isEmpty()) {
                LOG_WARNING() << "refused clip XML:" << resource << "-" << picture;
                return QString();
            }
        }
    }
    for (const QDomElement& element : qAsConst(doomed))
        LOG_WARNING() << "clip XML: dropped" << (element.tagName() == QLatin1String("consumer")
                                                     ? element.tagName() : element.attribute(QStringLiteral("name")));
    removeAll(doomed);
    giveAnalysisOutputs(dom);
    return dom.toString(-1);
}

} // namespace

QString ForeignClipXml::checked(const QString& xml)
{
    if (!xml.contains(QLatin1String("<mlt")))
        return QString();
    QTemporaryFile file(QDir(MltXmlChecker::copiesFolder()).filePath(QStringLiteral("clip-XXXXXX.mlt")));
    if (!file.open() || file.write(xml.toUtf8()) < 0 || !file.flush()) {
        LOG_WARNING() << "cannot write clip XML to check it:" << file.errorString();
        return QString();
    }
    file.close();
    MltXmlChecker checker;
    if (checker.check(file.fileName()) != QXmlStreamReader::NoError) {
        LOG_WARNING() << "refused clip XML:" << checker.errorString();
        return QString();
    }
    QFile& copy = checker.temporaryCopy();
    if (!copy.open(QIODevice::ReadOnly))
        return QString();
    return withoutWritePaths(copy.readAll());
}
