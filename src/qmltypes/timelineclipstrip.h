#ifndef TIMELINECLIPSTRIP_H
#define TIMELINECLIPSTRIP_H

#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QQuickItem>
#include <QVector>

class QAbstractItemModel;

// The clips of one track that are too thin to touch, drawn together as one
// geometry: a zoomed-out timeline shows thousands of them, and an item each
// would cost every frame of a scroll or a zoom. Clips at least minimumWidth
// wide, and the selected ones, are left to the view's clip items; rowsToShow
// names those and draws the rest. The view gives an item to the drawn clip
// under the mouse too, so that every clip can be taken and moved.
class TimelineClipStrip : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QModelIndex rootIndex READ rootIndex WRITE setRootIndex NOTIFY rootIndexChanged)
    Q_PROPERTY(qreal minimumWidth READ minimumWidth WRITE setMinimumWidth NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor transitionColor READ transitionColor WRITE setTransitionColor NOTIFY appearanceChanged)
    Q_PROPERTY(int boxCount READ boxCount NOTIFY boxesChanged)

public:
    explicit TimelineClipStrip(QQuickItem* parent = nullptr);

    QAbstractItemModel* model() const { return m_model; }
    void setModel(QAbstractItemModel* model);
    QModelIndex rootIndex() const { return m_root; }
    void setRootIndex(const QModelIndex& index);
    qreal minimumWidth() const { return m_minimumWidth; }
    void setMinimumWidth(qreal width);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor transitionColor() const { return m_transitionColor; }
    void setTransitionColor(const QColor& color);
    // Boxes drawn for the last view: thin clips sharing a pixel column make one.
    int boxCount() const { return m_boxes.size(); }

    // The rows in the view from left to right (pixels of the track) at the
    // scale given that need an item of their own, in order; the other clips
    // in the view are drawn here.
    Q_INVOKABLE QList<int> rowsToShow(qreal left, qreal right, qreal pxPerFrame, const QList<int>& selected);
    // The row of the clip drawn here at x of the last view, else -1.
    Q_INVOKABLE int drawnRowAt(qreal x) const;
    // Whether a change of these roles (none: all) moves or resizes the clips.
    bool movesBoxes(const QVector<int>& roles) const;
    // The frame where the track's last entry ends.
    Q_INVOKABLE int endFrame();
    // The clip edge nearest frame and nearer than within frames, leaving out
    // the edge at except; -1 if there is none.
    Q_INVOKABLE int nearestEdge(int frame, int except, qreal within);

signals:
    void modelChanged();
    void rootIndexChanged();
    void appearanceChanged();
    void boxesChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    struct Entry {
        int start = 0;
        int duration = 0;
        bool blank = false;
        bool transition = false;
    };
    struct Box {
        int left = 0;
        int right = 0;
        bool transition = false;
        bool operator==(const Box& o) const { return left == o.left && right == o.right && transition == o.transition; }
        bool operator!=(const Box& o) const { return !(*this == o); }
    };
    void markStale() { m_stale = true; }
    void markStaleFor(const QVector<int>& roles);
    void loadEntries();
    int firstRowEndingAfter(double frame) const;
    void addBox(double left, double width, bool transition);

    QPointer<QAbstractItemModel> m_model;
    QPersistentModelIndex m_root;
    qreal m_minimumWidth = 8;
    QColor m_color {"#3f6ea8"};
    QColor m_transitionColor {"#6f9fd8"};
    QVector<Entry> m_entries;
    QVector<int> m_roles;
    bool m_stale = true;
    QVector<Box> m_boxes;
    QList<int> m_shownRows;
    qreal m_pxPerFrame = 0;
};

#endif // TIMELINECLIPSTRIP_H
