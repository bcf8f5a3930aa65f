#include "proxymanager.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <mlt++/MltProperties.h>

#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"

namespace {

QString projectFolder()
{
    return Mlt::Controller::singleton().projectFolder();
}

}

QDir ProxyManager::proxyDir()
{
    const QString folder = projectFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()
        && KadrionSettings::singleton().proxyUseProjectFolder()) {
        QDir dir(folder);
        if (!dir.cd("proxies")) {
            if (dir.mkdir("proxies"))
                dir.cd("proxies");
        }
        return dir;
    }
    return QDir(KadrionSettings::singleton().proxyFolder());
}

QString ProxyManager::originalResource(Mlt::Properties& producer)
{
    if (producer.get_int("kadrion:proxy") && producer.property_exists("kadrion:resource"))
        return QString::fromUtf8(producer.get("kadrion:resource"));
    if (!qstrcmp(producer.get("mlt_service"), "timewarp"))
        return QString::fromUtf8(producer.get("warp_resource"));
    return QString::fromUtf8(producer.get("resource"));
}

const char* ProxyManager::videoProxyExtension()
{
    return ".mp4";
}

const char* ProxyManager::pendingVideoProxyExtension()
{
    return ".pending.mp4";
}

const char* ProxyManager::imageProxyExtension()
{
    return ".jpg";
}

const char* ProxyManager::pendingImageProxyExtension()
{
    return ".pending.jpg";
}

QString ProxyManager::GoProProxyFilePath(const QString& mediaPath)
{
    const QFileInfo info(mediaPath);
    const QString path = info.absolutePath() + "/GL" + info.baseName().mid(2) + ".LRV";
    LOG_DEBUG() << path;
    return path;
}

bool ProxyManager::removePending()
{
    QDir dir;
    const QString folder = projectFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dir.setPath(QDir(folder).filePath("proxies"));
    else
        dir.setPath(KadrionSettings::singleton().proxyFolder());
    if (!dir.exists())
        return false;

    bool removed = false;
    const auto entries = dir.entryInfoList(QStringList() << "*.pending.*",
                                           QDir::Files | QDir::Writable | QDir::NoDotAndDotDot,
                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries) {
        LOG_INFO() << "removing" << info.filePath();
        if (QFile::remove(info.filePath()))
            removed = true;
    }
    return removed;
}

bool ProxyManager::restoreOriginalsInXml(QString& xml, QString root)
{
    if (!root.isEmpty() && !root.endsWith('/'))
        root += '/';

    QString output;
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(&output);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    PropertyList properties;
    bool lastWasProperty = false;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // An absent standalone flag means "no": it is not written out.
            if (reader.documentVersion().isEmpty())
                writer.writeStartDocument();
            else if (reader.isStandaloneDocument())
                writer.writeStartDocument(reader.documentVersion().toString(), true);
            else
                writer.writeStartDocument(reader.documentVersion().toString());
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement:
            if (reader.name() == QLatin1String("property")) {
                const QString name = reader.attributes().value("name").toString();
                const QString value = reader.readElementText();
                properties.append(qMakePair(name, value));
                lastWasProperty = true;
            } else {
                writeFilteredProperties(writer, properties, root);
                writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
                writer.writeAttributes(reader.attributes());
                lastWasProperty = false;
            }
            break;
        case QXmlStreamReader::EndElement:
            writeFilteredProperties(writer, properties, root);
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            // Whitespace between elements is left to the writer's own indenting.
            if (!lastWasProperty && !reader.isWhitespace())
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        case QXmlStreamReader::DTD:
            writer.writeDTD(reader.text().toString());
            break;
        case QXmlStreamReader::EntityReference:
            writer.writeEntityReference(reader.name().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                              reader.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        LOG_WARNING() << "invalid XML:" << reader.errorString() << "line" << reader.lineNumber();
        return false;
    }
    xml = output;
    return true;
}

void ProxyManager::writeFilteredProperties(QXmlStreamWriter& writer, PropertyList& properties,
                                           const QString& root)
{
    bool isProxy = false;
    bool haveOriginal = false;
    QString path;
    QString service;
    QString speed = "1";
    for (const auto& p : properties) {
        if (p.first == QLatin1String("kadrion:proxy")) {
            isProxy = true;
        } else if (p.first == QLatin1String("kadrion:resource")) {
            path = p.second;
            haveOriginal = true;
        } else if (p.first == QLatin1String("resource") && !haveOriginal && path.isEmpty()) {
            path = p.second;
        } else if (p.first == QLatin1String("mlt_service")) {
            service = p.second;
        } else if (p.first == QLatin1String("warp_speed")) {
            speed = p.second;
        }
    }

    for (const auto& p : properties) {
        QString value = p.second;
        if (isProxy) {
            if (p.first == QLatin1String("kadrion:proxy") || p.first == QLatin1String("kadrion:resource"))
                continue;
            if (p.first == QLatin1String("resource")) {
                if (!root.isEmpty() && path.startsWith(root))
                    path.remove(0, root.size());
                value = service == QLatin1String("timewarp") ? QString("%1:%2").arg(speed, path) : path;
            } else if (p.first == QLatin1String("warp_resource")) {
                value = path;
            }
        }
        writer.writeStartElement("property");
        writer.writeAttribute("name", p.first);
        writer.writeCharacters(value);
        writer.writeEndElement();
    }
    properties.clear();
}
