#ifndef FILTERCONTROLLER_H
#define FILTERCONTROLLER_H

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QScopedPointer>

#include "models/attachedfiltersmodel.h"
#include "models/metadatamodel.h"

class QmlFilter;
class QmlMetadata;
class QTimerEvent;

namespace Mlt {
class Producer;
class Service;
}

// The hub of filter editing: the catalogue of descriptions, the filters attached
// to the selected producer and the one current filter object the panels edit.
class FilterController : public QObject
{
    Q_OBJECT
public:
    explicit FilterController(QObject* parent = nullptr);
    ~FilterController() override;

    MetadataModel* metadataModel() { return &m_metadataModel; }
    AttachedFiltersModel* attachedModel() { return &m_attachedModel; }
    QmlFilter* currentFilter() const { return m_currentFilter.data(); }
    int currentIndex() const { return m_currentFilterIndex; }

    // The description whose unique id is the service's "kadrion:filter",
    // else its "mlt_service"; the first in catalogue order; null when none.
    QmlMetadata* metadataForService(Mlt::Service* service) const;

    // Reads the "meta*.qml" files in the sub-folders of the QML folder's "filters"
    // and keeps the descriptions whose service the engine offers.
    void loadFilterMetadata();
    void loadFilterMetadata(QDir qmlDir);

signals:
    void currentFilterChanged(QmlFilter* filter, QmlMetadata* meta, int index);
    void statusChanged(QString);
    void filterChanged(Mlt::Service*);

public slots:
    void clipMirror();
    void cropSelection();
    // Gives the clip being edited (else the Source player's clip) the look of a ".cube"
    // file, making its LUT filter when it has none; false when no clip takes it.
    bool applyLook(const QString& cubePath);
    void setProducer(Mlt::Producer* producer = nullptr);
    void setCurrentFilter(int attachedIndex, bool isNew = false);
    void onFadeInChanged();
    void onFadeOutChanged();
    void onServiceInChanged(int delta, Mlt::Service* service = nullptr);
    void onServiceOutChanged(int delta, Mlt::Service* service = nullptr);
    void removeCurrent();
    void onProducerChanged();
    // Adds a description to the catalogue, which takes ownership.
    void addMetadata(QmlMetadata* meta);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void handleAttachedModelChange();
    void handleAttachedModelAboutToReset();
    void handleAttachedRowsRemoved(const QModelIndex& parent, int first, int last);
    void handleAttachedRowsInserted(const QModelIndex& parent, int first, int last);
    void handleAttachDuplicateFailed(int index);
    void onQmlFilterChanged();
    void onQmlFilterChanged(const QString& name);
    void onInitFilter();

private:
    bool acceptDescription(QmlMetadata* meta, const QStringList& filterServices, const QStringList& linkServices);
    bool isCurrentService(Mlt::Service* service) const;

    MetadataModel m_metadataModel;
    AttachedFiltersModel m_attachedModel;
    QScopedPointer<QmlFilter> m_currentFilter;
    QScopedPointer<Mlt::Service> m_mltService;
    int m_currentFilterIndex;
};

#endif
