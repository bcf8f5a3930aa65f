#include "filtercontroller.h"

#include <Mlt.h>

#include "qmltypes/qmlmetadata.h"

FilterController::FilterController(QObject* parent)
    : QObject(parent)
{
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
