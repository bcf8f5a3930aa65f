#ifndef TIMELINECLIPPOOL_H
#define TIMELINECLIPPOOL_H

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QQuickItem>
#include <QVariantMap>
#include <QVector>

#include "qmltypes/timelineclipstrip.h"

class QAbstractItemModel;
class QQmlComponent;

// The clip items of one track. Only the clips the strip leaves to items (wide,
// selected or under the mouse, in the view) have one; an item whose clip leaves
// the view waits in the pool for the next clip that comes into it. A timeline
// of thousands of clips then costs the engine the items of one view, not an item
// for every clip, and scrolling hands items on instead of making new ones.
//
// Each item gets the model's roles named in roles (role name: item property),
// and these properties: "clipIndex" (its row, -1 while it waits), "inView",
// "pxPerFrame", and "shownLeft" and "shownRight": the part of the item in the
// view, in its own pixels, widened to whole steps of kShownStep so that it
// changes seldom as the view scrolls. An item whose "held" is true keeps its
// clip while the clip is in the model, and one whose "dragging" is true the
// place it is dragged to. Items are laid out once for the changes of an event,
// before the frame is drawn; then the function laidOut() of each item whose
// clip, place or shown part changed is called, when the item has one.
class TimelineClipPool : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QModelIndex rootIndex READ rootIndex WRITE setRootIndex NOTIFY rootIndexChanged)
    Q_PROPERTY(QQmlComponent* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    Q_PROPERTY(TimelineClipStrip* strip READ strip WRITE setStrip NOTIFY stripChanged)
    Q_PROPERTY(QVariantMap roles READ roles WRITE setRoles NOTIFY rolesChanged)
    Q_PROPERTY(qreal viewLeft READ viewLeft WRITE setViewLeft NOTIFY viewChanged)
    Q_PROPERTY(qreal viewRight READ viewRight WRITE setViewRight NOTIFY viewChanged)
    Q_PROPERTY(qreal pxPerFrame READ pxPerFrame WRITE setPxPerFrame NOTIFY viewChanged)
    Q_PROPERTY(QList<int> keptRows READ keptRows WRITE setKeptRows NOTIFY keptRowsChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemCountChanged)

public:
    static constexpr qreal kShownStep = 512;

    explicit TimelineClipPool(QQuickItem* parent = nullptr);

    QAbstractItemModel* model() const { return m_model; }
    void setModel(QAbstractItemModel* model);
    QModelIndex rootIndex() const { return m_root; }
    void setRootIndex(const QModelIndex& index);
    QQmlComponent* delegate() const { return m_delegate; }
    void setDelegate(QQmlComponent* delegate);
    TimelineClipStrip* strip() const { return m_strip; }
    void setStrip(TimelineClipStrip* strip);
    QVariantMap roles() const { return m_roleNames; }
    void setRoles(const QVariantMap& roles);
    qreal viewLeft() const { return m_left; }
    void setViewLeft(qreal left);
    qreal viewRight() const { return m_right; }
    void setViewRight(qreal right);
    qreal pxPerFrame() const { return m_px; }
    void setPxPerFrame(qreal px);
    // Rows that get an item while in the view however thin they are.
    QList<int> keptRows() const { return m_kept; }
    void setKeptRows(const QList<int>& rows);
    // Items made so far, those waiting included.
    int itemCount() const { return m_itemCount; }

signals:
    void modelChanged();
    void rootIndexChanged();
    void delegateChanged();
    void stripChanged();
    void rolesChanged();
    void viewChanged();
    void keptRowsChanged();
    void itemCountChanged();

protected:
    bool event(QEvent* event) override;
    void updatePolish() override;
    void layout();
    void schedule();

private:
    struct Binding {
        int role = -1;
        QByteArray property;
        int index = -1;
    };
    void setView(qreal& member, qreal value);
    bool isOurs(const QModelIndex& parent) const { return m_root.isValid() && parent == m_root; }
    void onDataChanged(const QModelIndex& from, const QModelIndex& to, const QVector<int>& roles);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onReset();
    void shiftRows(int from, int by);
    void resolveRoles();
    QQuickItem* take(int row, QQuickItem* item);
    QQuickItem* make();
    void release(QQuickItem* item);
    void releaseAll();
    void apply(QQuickItem* item, int row, const QVector<int>& roles = {});
    bool write(QQuickItem* item, int property, const QVariant& value);
    void tellLaidOut(QQuickItem* item);
    void findProperties(QQuickItem* item);
    void place(QQuickItem* item);
    bool isTrue(QQuickItem* item, int property) const;

    QPointer<QAbstractItemModel> m_model;
    QPersistentModelIndex m_root;
    QPointer<QQmlComponent> m_delegate;
    QPointer<TimelineClipStrip> m_strip;
    QVariantMap m_roleNames;
    QVector<Binding> m_bindings;
    int m_startBinding = -1;
    int m_durationBinding = -1;
    qreal m_left = 0;
    qreal m_right = 0;
    qreal m_px = 1;
    QList<int> m_kept;
    QHash<int, QQuickItem*> m_items;
    QVector<QQuickItem*> m_free;
    int m_itemCount = 0;
    bool m_scheduled = false;
    int m_clipIndex = -1;
    int m_inView = -1;
    int m_itemPx = -1;
    int m_dragging = -1;
    int m_held = -1;
    int m_shownLeft = -1;
    int m_shownRight = -1;
    int m_laidOut = -1;
    // Items whose clip values were written since they were last told.
    QSet<QQuickItem*> m_untold;
    // What was written to each item's script-typed properties: reading one back
    // converts the whole value, a clip's sound levels among them.
    QHash<QQuickItem*, QHash<int, QVariant>> m_scripted;
};

#endif // TIMELINECLIPPOOL_H
