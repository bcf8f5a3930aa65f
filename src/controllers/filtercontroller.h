#ifndef FILTERCONTROLLER_H
#define FILTERCONTROLLER_H

#include <QList>
#include <QObject>

class QmlMetadata;

namespace Mlt {
class Service;
}

// The hub of filter editing; for now it holds the catalogue of filter
// descriptions and finds the description of an attached filter or link.
class FilterController : public QObject
{
    Q_OBJECT
public:
    explicit FilterController(QObject* parent = nullptr);

    // The description whose unique id is the service's "kadrion:filter",
    // else its "mlt_service"; the first in catalogue order; null when none.
    QmlMetadata* metadataForService(Mlt::Service* service) const;

    // Descriptions in display order (by lower-cased name); owned by the controller.
    const QList<QmlMetadata*>& catalogue() const { return m_catalogue; }

public slots:
    // Adds a description to the catalogue, which takes ownership.
    void addMetadata(QmlMetadata* meta);

private:
    QList<QmlMetadata*> m_catalogue;
};

#endif
