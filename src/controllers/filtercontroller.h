#ifndef FILTERCONTROLLER_H
#define FILTERCONTROLLER_H

#include <QDir>
#include <QList>
#include <QObject>

class QmlMetadata;
class QTimerEvent;

namespace Mlt {
class Service;
}

// The hub of filter editing; for now it holds the catalogue of filter
// descriptions, loads them once, and finds the description of an attached
// filter or link.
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

    // Reads the "meta*.qml" files in the sub-folders of the QML folder's "filters"
    // and keeps the descriptions whose service the engine offers.
    void loadFilterMetadata();
    void loadFilterMetadata(QDir qmlDir);

public slots:
    // Adds a description to the catalogue, which takes ownership.
    void addMetadata(QmlMetadata* meta);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QList<QmlMetadata*> m_catalogue;
};

#endif
