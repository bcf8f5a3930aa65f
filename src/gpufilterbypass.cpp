#include "gpufilterbypass.h"

#include "enginelock.h"
#include "mltxmlchecker.h"
#include "serviceparser.h"
#include "settings.h"

namespace {

const char kStandIn[] = "brightness";
const char kService[] = "kadrion:gpuService";
const char kDisable[] = "kadrion:gpuDisable";
// A value that starts with a GPU service's name makes the engine start its GPU
// pipeline, so the name is kept behind this.
const char kKeptPrefix[] = "gpu:";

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
    const int service = MltXmlChecker::indexOfProperty(properties, QStringLiteral("mlt_service"));
    if (service < 0 || !isGpuService(properties.at(service).second) || KadrionSettings::singleton().playerGPU())
        return false;
    // The name is copied before the next line overwrites it: "movit.blur" is kept as
    // "gpu:movit.blur". Appending leaves the index in service valid.
    properties << Property(QString::fromLatin1(kService), QLatin1String(kKeptPrefix) + properties.at(service).second);
    properties[service].second = QString::fromLatin1(kStandIn);
    const int disable = MltXmlChecker::indexOfProperty(properties, QStringLiteral("disable"));
    if (disable >= 0) {
        properties << Property(QString::fromLatin1(kDisable), properties.at(disable).second);
        properties[disable].second = QStringLiteral("1");
    } else {
        properties << Property(QStringLiteral("disable"), QStringLiteral("1"));
    }
    return true;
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
        // sizeof counts the closing zero, so 5 - 1 = 4 characters of prefix are dropped.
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
        // Tests for null, not empty, so an empty value is put back too.
        if (!kept.disable.isNull())
            kept.filter.set(kDisable, kept.disable.constData());
        kept.filter.set("disable", 1);
    }
}

} // namespace GpuFilterBypass
