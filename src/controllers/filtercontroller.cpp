#include "filtercontroller.h"

#include <QQmlComponent>
#include <QScopedPointer>
#include <QTimerEvent>

#include <Mlt.h>

#include "logger.h"
#include "mltcontroller.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlutilities.h"

namespace {

QStringList serviceNames(Mlt::Properties* services)
{
    QStringList names;
    for (int i = 0; services && i < services->count(); ++i)
        names << QString::fromUtf8(services->get_name(i));
    return names;
}

// The engine's version of a filter service, without the prefix of the FFmpeg wrappers.
QString filterVersion(Mlt::Repository* repository, const QString& service)
{
    QScopedPointer<Mlt::Properties> metadata(
        repository->metadata(mlt_service_filter_type, service.toUtf8().constData()));
    if (!metadata || !metadata->is_valid() || !metadata->get("version"))
        return QString();
    QString version = QString::fromUtf8(metadata->get("version"));
    // The engine spells the prefix "Lavfi" as well as "lavfi".
    if (version.startsWith("lavfi", Qt::CaseInsensitive))
        version.remove(0, 5);
    return version;
}

} // namespace

FilterController::FilterController(QObject* parent)
    : QObject(parent)
{
    // The descriptions are read on the first pass of the event loop.
    startTimer(0);
}

void FilterController::timerEvent(QTimerEvent* event)
{
    killTimer(event->timerId());
    loadFilterMetadata();
}

void FilterController::loadFilterMetadata()
{
    loadFilterMetadata(QmlUtilities::qmlDir());
}

void FilterController::loadFilterMetadata(QDir dir)
{
    Mlt::Repository* repository = Mlt::Controller::singleton().repository();
    QScopedPointer<Mlt::Properties> filters(repository->filters());
    QScopedPointer<Mlt::Properties> links(repository->links());
    const QStringList filterServices = serviceNames(filters.data());
    const QStringList linkServices = serviceNames(links.data());

    dir.cd("filters");
    const auto folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Executable);
    for (const QString& folderName : folders) {
        QDir folder = dir;
        folder.cd(folderName);
        const auto files = folder.entryList({"meta*.qml"}, QDir::Files | QDir::Readable);
        for (const QString& fileName : files) {
            LOG_DEBUG() << "reading filter metadata" << folderName << fileName;
            QQmlComponent component(QmlUtilities::sharedEngine(), folder.absoluteFilePath(fileName));
            QObject* object = component.create();
            auto meta = qobject_cast<QmlMetadata*>(object);
            if (!meta) {
                LOG_WARNING() << "not a filter description:" << fileName << component.errorString();
                delete object;
                continue;
            }
            const QString version = filterVersion(repository, meta->mlt_service());
            if (filterServices.contains(meta->mlt_service())
                && (version.isEmpty() || meta->isMltVersion(version))) {
                LOG_DEBUG() << "added filter" << meta->name();
                meta->loadFavorite();
                meta->setPath(folder);
                meta->setParent(nullptr);
                addMetadata(meta);
                if (!version.isEmpty()) {
                    meta->setProperty("version", version);
                    meta->keyframes()->checkVersion(version);
                }
            } else if (meta->type() == QmlMetadata::Link && linkServices.contains(meta->mlt_service())) {
                LOG_DEBUG() << "added link" << meta->name();
                meta->loadFavorite();
                meta->setPath(folder);
                meta->setParent(nullptr);
                addMetadata(meta);
            } else {
                delete meta;
                continue;
            }
            if (meta->isDeprecated())
                meta->setName(meta->name() + " " + tr("(DEPRECATED)"));
        }
    }
}

QmlMetadata* FilterController::metadataForService(Mlt::Service* service) const
{
    if (!service || !service->is_valid())
        return nullptr;
    QString id = QString::fromUtf8(service->get("kadrion:filter"));
    if (id.isEmpty())
        id = QString::fromUtf8(service->get("mlt_service"));
    if (id.isEmpty())
        return nullptr;
    for (QmlMetadata* meta : m_catalogue) {
        if (meta->uniqueId() == id)
            return meta;
    }
    return nullptr;
}

void FilterController::addMetadata(QmlMetadata* meta)
{
    if (!meta || m_catalogue.contains(meta))
        return;
    // Equal names keep their loading order: insert before the first greater one.
    const QString name = meta->name().toLower();
    int row = 0;
    while (row < m_catalogue.count() && m_catalogue.at(row)->name().toLower() <= name)
        ++row;
    m_catalogue.insert(row, meta);
    meta->setParent(this);
}
