/*
 * Declares an item view that does its own geometry, numbering cells from the tile onwards and
 * deriving painting, clicks and scrolling from that number. Key events set two selection flags
 * which the mouse handling reads, and the owner can clear them from outside. The sizes are
 * recomputed on resize and on model changes.
 */
#ifndef PLAYLISTICONVIEW_H
#define PLAYLISTICONVIEW_H

#include <QAbstractItemView>

// The media page's icon grid: an "Add Media" tile, then one thumbnail cell a
// row, in reading order. Nothing can be dropped onto it.
class PlaylistIconView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit PlaylistIconView(QWidget* parent = nullptr);

    // Cell 0 is the tile; cell r + 1 shows model row r.
    QRect cellRect(int cell) const;
    // The model row under the point: -1 for the tile, -2 right of the last column.
    int rowAt(const QPoint& point) const;
    int itemsPerRow() const { return m_itemsPerRow; }
    // For the owner to call when an action may move the focus away: a key released elsewhere does
    // not reach keyReleaseEvent, and the flag would stay set.
    void clearModifierFlags();

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

signals:
    // Sent when the left button is released on the tile.
    void firstNullClicked();

protected slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    // Zero, as cellRect and rowAt already take the scroll value into account.
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection&) const override { return QRegion(); }

private slots:
    void updateSizes();

private:
    void paintTile(QPainter& painter, const QFont& font) const;
    void paintCell(QPainter& painter, int row, const QRect& cell, const QFont& small, QRect& indicator) const;
    void refresh();

    // Starting sizes, replaced by updateSizes once the model has rows.
    int m_itemWidth = 130;
    int m_itemHeight = 96;
    // A null point means that no drag is over the view.
    QPoint m_draggingOverPos;
    // Divides in cellRect and rowAt, so it must stay at least 1.
    int m_itemsPerRow = 3;
    bool m_isToggleSelect = false;
    bool m_isRangeSelect = false;
    // Set by a plain press and dropped on release; a plain index does not follow row changes, so
    // it must not be kept longer.
    QModelIndex m_pendingSelect;
};

#endif
