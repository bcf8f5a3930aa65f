#include "gpufilterbypass.h"

#include <QDomDocument>

#include "enginelock.h"
#include "serviceparser.h"
#include "settings.h"

namespace {

const char kStandIn[] = "brightness";
const char kService[] = "kadrion:gpuService";
const char kDisable[] = "kadrion:gpuDisable";
// A value that starts with a GPU service's name makes the engine start its GPU
// pipeline, so the name is kept behind this.
const char kKeptPrefix[] = "gpu:";

int indexOf(const QList<GpuFilterBypass::Property>& properties, const QString& name)
{
    for (int i = 0; i < properties.size(); ++i) {
        if (properties.at(i).first == name)
            return i;
    }
    return -1;
}

class StandInFinder : public ServiceParser
{
public:
    QList<Mlt::Filter> filters;

    int on_start_filter(Mlt::Filter* filter) override
    {
        if (filter->get(kService))
            filters << Mlt::Filter(*filter);
        return 0;
    }
};

} // namespace

namespace GpuFilterBypass {

bool isGpuService(const QString& service)
{
    return service.startsWith(QLatin1String("movit.")) || service.startsWith(QLatin1String("glsl."));
}

bool standIn(QList<Property>& properties)
{
    const int service = indexOf(properties, QStringLiteral("mlt_service"));
    if (service < 0 || !isGpuService(properties.at(service).second) || KadrionSettings::singleton().playerGPU())
        return false;
    properties << Property(QString::fromLatin1(kService), QLatin1String(kKeptPrefix) + properties.at(service).second);
    properties[service].second = QString::fromLatin1(kStandIn);
    const int disable = indexOf(properties, QStringLiteral("disable"));
    if (disable >= 0) {
        properties << Property(QString::fromLatin1(kDisable), properties.at(disable).second);
        properties[disable].second = QStringLiteral("1");
    } else {
        properties << Property(QStringLiteral("disable"), QStringLiteral("1"));
    }
    return true;
}

QByteArray standInText(const QByteArray& xml)
{
    if (KadrionSettings::singleton().playerGPU() || (!xml.contains("movit.") && !xml.contains("glsl.")))
        return xml;
    QDomDocument document;
    if (!document.setContent(xml))
        return xml;
    bool changed = false;
    const QDomNodeList filters = document.elementsByTagName(QStringLiteral("filter"));
    for (int i = 0; i < filters.size(); ++i) {
        QDomElement filter = filters.at(i).toElement();
        QList<Property> properties;
        QList<QDomElement> elements;
        for (QDomElement p = filter.firstChildElement(QStringLiteral("property")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("property"))) {
            properties << Property(p.attribute(QStringLiteral("name")), p.text());
            elements << p;
        }
        if (filter.hasAttribute(QStringLiteral("mlt_service")))
            continue; // given as an attribute: rare enough to load as it is
        if (!standIn(properties))
            continue;
        changed = true;
        for (int j = 0; j < properties.size(); ++j) {
            if (j < elements.size()) {
                QDomElement& element = elements[j];
                while (element.hasChildNodes())
                    element.removeChild(element.firstChild());
                element.appendChild(document.createTextNode(properties.at(j).second));
                continue;
            }
            QDomElement added = document.createElement(QStringLiteral("property"));
            added.setAttribute(QStringLiteral("name"), properties.at(j).first);
            added.appendChild(document.createTextNode(properties.at(j).second));
            filter.appendChild(added);
        }
    }
    return changed ? document.toByteArray(-1) : xml;
}

Lifted::Lifted(Mlt::Service& root)
{
    StandInFinder finder;
    if (root.is_valid())
        finder.start(root);
    if (finder.filters.isEmpty())
        return;
    m_guard = std::make_unique<EngineLock>();
    for (Mlt::Filter& filter : finder.filters) {
        m_filters << Kept {filter, QByteArray(filter.get(kService)), QByteArray(filter.get(kDisable))};
        filter.set("mlt_service", m_filters.last().service.mid(int(sizeof(kKeptPrefix)) - 1).constData());
        if (filter.get(kDisable))
            filter.set("disable", filter.get(kDisable));
        else
            filter.Mlt::Properties::clear("disable");
        filter.Mlt::Properties::clear(kService);
        filter.Mlt::Properties::clear(kDisable);
    }
}

Lifted::~Lifted()
{
    for (Kept& kept : m_filters) {
        kept.filter.set(kService, kept.service.constData());
        kept.filter.set("mlt_service", kStandIn);
        if (!kept.disable.isNull())
            kept.filter.set(kDisable, kept.disable.constData());
        kept.filter.set("disable", 1);
    }
}

} // namespace GpuFilterBypass
