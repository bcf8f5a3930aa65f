#ifndef FILTERSWD_H
#define FILTERSWD_H

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "sharedframe.h"

class MetadataModel;
class AttachedFiltersModel;
class QmlFilter;
class QmlMetadata;
class QmlProducer;
class QQuickWidget;

// The filter page: hosts the QML filter view, hands it the current filter and
// keeps its clip position in step with the player.
class FiltersWd : public QWidget
{
    Q_OBJECT
public:
    explicit FiltersWd(QWidget* parent = nullptr);
    ~FiltersWd() override;

    void setModels(MetadataModel* catalogue, AttachedFiltersModel* attached);
    QmlProducer* qmlProducer() const { return m_producer; }
    QQuickWidget* quickWidget() const { return m_quickView; }

signals:
    void currentFilterRequested(int attachedIndex);
    void changed();
    void seeked(int position);
    void producerInChanged(int delta);
    void producerOutChanged(int delta);
    // The view asked for the keyframes panel.
    void keyframesRequested();

public slots:
    // Drops the view; done when the event loop ends, before the objects it binds to go.
    void unloadView();
    void setCurrentFilter(QmlFilter* filter, QmlMetadata* meta, int index);
    void onSeeked(int position);
    void onShowFrame(const SharedFrame& frame);
    void openFilterMenu();
    void resetQview();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onFilterMenuClosed();

private:
    // The player position as a frame of the clip; false when no clip is shown.
    bool clipPosition(int position, int* relative);

    QQuickWidget* m_quickView;
    QmlProducer* m_producer;
    QColor m_viewColor;
    // The menu was asked for and not closed since: a view that comes up afresh (the page
    // moved to its full size) opens it again.
    bool m_menuWanted = false;
    // The widget that had the keys when the menu was asked for, given them back on close.
    QPointer<QWidget> m_focusBeforeMenu;
};

#endif
