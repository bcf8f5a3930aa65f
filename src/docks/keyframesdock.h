#ifndef KEYFRAMESDOCK_H
#define KEYFRAMESDOCK_H

#include <QDockWidget>
#include <QMetaObject>

#include "models/keyframesmodel.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"

class QmlProducer;
class QQuickWidget;

// The keyframes panel: a QML view of the current filter's keyed parameters over
// the clip's time, editing them through its model.
class KeyframesDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit KeyframesDock(QmlProducer* producer, QWidget* parent = nullptr);
    ~KeyframesDock() override;

    KeyframesModel& model() { return m_model; }
    QQuickWidget* quickWidget() const { return m_quickView; }
    // The parameter row chosen in the view; 0 while there is no view.
    int currentParameter() const;

    Q_INVOKABLE int seekPrevious();
    Q_INVOKABLE int seekNext();

signals:
    void changed();
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void resetZoom();
    void seekPreviousSimple();
    void seekNextSimple();

public slots:
    // Drops the view; done when the event loop ends, before the objects it binds to go.
    void unloadView();
    void setCurrentFilter(QmlFilter* filter, QmlMetadata* meta);
    void load(bool force = false);
    void onProducerModified();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int currentFilterIn() const;

    QQuickWidget* m_quickView;
    QmlMetadata m_emptyMeta;
    QmlFilter m_emptyFilter;
    KeyframesModel m_model;
    QmlProducer* m_producer;
    QList<QMetaObject::Connection> m_filterConnections;
};

#endif
