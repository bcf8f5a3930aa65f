#include "foreignclipxml.h"

#include <QDir>
#include <QTemporaryFile>
#include <QDomDocument>
#include <QXmlStreamReader>

#include "logger.h"
#include "mltxmlchecker.h"

namespace {

QString serviceOf(const QDomElement& element)
{
    if (element.hasAttribute(QStringLiteral("mlt_service")))
        return element.attribute(QStringLiteral("mlt_service"));
    for (QDomElement p = element.firstChildElement(QStringLiteral("property")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("property"))) {
        if (p.attribute(QStringLiteral("name")) == QLatin1String("mlt_service"))
            return p.text();
    }
    return QString();
}

void removeAll(const QList<QDomElement>& elements)
{
    for (QDomElement element : elements)
        element.parentNode().removeChild(element);
}

// The document without its consumers and analysis output files.
QString withoutWritePaths(const QByteArray& document)
{
    QDomDocument dom;
    if (!dom.setContent(document))
        return QString();
    QList<QDomElement> doomed;
    const QDomNodeList consumers = dom.elementsByTagName(QStringLiteral("consumer"));
    for (int i = 0; i < consumers.size(); ++i)
        doomed << consumers.at(i).toElement();
    const QDomNodeList filters = dom.elementsByTagName(QStringLiteral("filter"));
    for (int i = 0; i < filters.size(); ++i) {
        const QDomElement filter = filters.at(i).toElement();
        // vidstab writes its analysis into the named file.
        if (!serviceOf(filter).startsWith(QLatin1String("vidstab")))
            continue;
        for (QDomElement p = filter.firstChildElement(QStringLiteral("property")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("property"))) {
            if (p.attribute(QStringLiteral("name")) == QLatin1String("filename"))
                doomed << p;
        }
    }
    removeAll(doomed);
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
