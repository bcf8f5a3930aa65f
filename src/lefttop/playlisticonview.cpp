/*
 * Lays out and paints a scrolling thumbnail grid in which a tile takes cell 0 and model row r
 * takes cell r + 1. updateSizes derives the column count and scroll range from the viewport width
 * and the row count; cellRect and rowAt turn these into positions and back, so painting and
 * hit-testing must keep using the same numbers. The key handlers record Ctrl and Shift, and
 * setSelection reads them when the mouse selects. Model changes pass through refresh, which
 * recomputes the sizes before asking for a repaint.
 */
#include "playlisticonview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QtMath>

#include "models/playlistmodel.h"
#include "settings.h"

namespace {
// Serves as the inset of the grid, the gap between columns, and the amount by which a drawn cell
// is shorter than m_itemHeight.
const int kMargin = 10;
const int kGapBelow = 20;

// A QImage variant can also convert to QPixmap, so the stored type is tested too and an image is
// not sent through a pixmap. A variant with no picture gives a null image, which draws nothing.
QImage decorationOf(const QModelIndex& index)
{
    const QVariant value = index.data(Qt::DecorationRole);
    if (value.canConvert<QPixmap>() && value.userType() == QMetaType::QPixmap)
        return value.value<QPixmap>().toImage();
    return value.value<QImage>();
}
} // namespace

PlaylistIconView::PlaylistIconView(QWidget* parent)
    : QAbstractItemView(parent)
{
    verticalScrollBar()->setSingleStep(100);
    verticalScrollBar()->setPageStep(400);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&KadrionSettings::singleton(), &KadrionSettings::playlistThumbnailsChanged, this,
            &PlaylistIconView::updateSizes);
}

// With 3 columns and 105 x 80 items, cell 4 is column 1 of row 1: left = 1 * 115 + 10 = 125, top =
// 1 * 100 + 10 = 110 less the scroll value, size 105 x 70.
QRect PlaylistIconView::cellRect(int cell) const
{
    const int column = cell % m_itemsPerRow;
    const int row = cell / m_itemsPerRow;
    const int left = column * (m_itemWidth + kMargin) + kMargin;
    const int top = row * (m_itemHeight + kGapBelow) + kMargin - verticalScrollBar()->value();
    return QRect(left, top, m_itemWidth, m_itemHeight - kMargin);
}

// Inverse of cellRect. With 3 columns and no scrolling, (130, 115) gives column 120 / 115 = 1 and
// row 105 / 100 = 1, so 1 * 3 + 1 - 1 = model row 3. Gaps count as part of the cell to their left
// or above, and the result is not limited to the model's row count.
int PlaylistIconView::rowAt(const QPoint& point) const
{
    const int column = (point.x() - kMargin) / (m_itemWidth + kMargin);
    if (column >= m_itemsPerRow)
        return -2;
    const int row = (point.y() + verticalScrollBar()->value() - kMargin) / (m_itemHeight + kGapBelow);
    return row * m_itemsPerRow + column % m_itemsPerRow - 1;
}

void PlaylistIconView::clearModifierFlags()
{
    m_isToggleSelect = false;
    m_isRangeSelect = false;
}

void PlaylistIconView::setModel(QAbstractItemModel* model)
{
    QAbstractItemView::setModel(model);
    refresh();
}

QRect PlaylistIconView::visualRect(const QModelIndex& index) const
{
    return cellRect(index.row() + 1);
}

// A cleared or reloaded bin leaves no stale scroll range.
void PlaylistIconView::reset()
{
    QAbstractItemView::reset();
    refresh();
}

// A change of the current item leaves the scroll position alone.
void PlaylistIconView::scrollTo(const QModelIndex&, ScrollHint) {}

// Both negative answers of rowAt become an invalid index, so the tile cannot be selected or
// clicked as an item.
QModelIndex PlaylistIconView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point);
    if (!model() || row < 0)
        return QModelIndex();
    return model()->index(row, 0);
}

// The base class ignores an invalid index here, so cursor keys do not move the current item.
QModelIndex PlaylistIconView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return QModelIndex();
}

// The base class repaints just visualRegionForSelection, which is empty in this view, so the whole
// viewport has to be updated here.
void PlaylistIconView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    viewport()->update();
}

void PlaylistIconView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
}

// Names are drawn below visualRect, the area the base class would repaint for one item; the full
// refresh covers them as well.
void PlaylistIconView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QVector<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    refresh();
}

void PlaylistIconView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    refresh();
}

void PlaylistIconView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    refresh();
}

void PlaylistIconView::refresh()
{
    updateSizes();
    viewport()->update();
}

// The literals follow from the sizes set here: 115 = 105 + 10 and 100 = 80 + 20, so they must
// change together. At width 360, (360 - 10) / 115 gives 3 columns; 10 rows plus the tile fill
// ceil(11 / 3) = 4 grid rows, 400 pixels high, and a 300-pixel view scrolls up to 400 - 300 + 10 =
// 110. With no rows the old sizes stay and the range is 0.
void PlaylistIconView::updateSizes()
{
    int maximum = 0;
    if (model() && model()->rowCount() > 0) {
        const int width = viewport()->width();
        m_itemsPerRow = width < 240 ? 1 : qMax(1, (width - kMargin) / 115);
        m_itemWidth = 105;
        m_itemHeight = 80;
        const int gridRows = qCeil(double(model()->rowCount() + 1) / m_itemsPerRow);
        const int contentHeight = gridRows * 100;
        if (height() < contentHeight)
            maximum = contentHeight - height() + kMargin;
    }
    verticalScrollBar()->setRange(0, maximum);
}

void PlaylistIconView::resizeEvent(QResizeEvent* event)
{
    updateSizes();
    QAbstractItemView::resizeEvent(event);
}

// With nothing selected and no Shift, the item at the press point takes the command. Ctrl toggles
// the item at the far corner. Shift selects from the first selected index to the far corner. What
// remains is a plain press, which also notes the item for mouseReleaseEvent.
void PlaylistIconView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const QModelIndex first = selected.isEmpty() ? QModelIndex() : selected.first();
    if (selected.isEmpty() && !m_isRangeSelect) {
        selectionModel()->select(indexAt(rect.topLeft()), command);
        return;
    }
    if (m_isToggleSelect) {
        selectionModel()->select(indexAt(rect.bottomRight()), QItemSelectionModel::Toggle);
        return;
    }
    if (m_isRangeSelect && first.isValid()) {
        const QModelIndex last = indexAt(rect.bottomRight());
        if (last.isValid()) {
            // The range may run upwards: from row 7 to row 4 it still selects 4 to 7.
            const int top = qMin(first.row(), last.row());
            const int bottom = qMax(first.row(), last.row());
            selectionModel()->select(QItemSelection(model()->index(top, 0), model()->index(bottom, 0)), command);
        }
        return;
    }
    m_pendingSelect = indexAt(rect.topLeft());
    selectionModel()->select(m_pendingSelect, command);
}

void PlaylistIconView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A plain press on an item is settled here: with no drag position held, that item becomes
        // the sole selection.
        if (m_draggingOverPos.isNull() && m_pendingSelect.isValid()) {
            selectionModel()->select(m_pendingSelect, QItemSelectionModel::ClearAndSelect);
            viewport()->update();
        }
        m_pendingSelect = QModelIndex();
        if (rowAt(event->pos()) == -1)
            emit firstNullClicked();
    }
    QAbstractItemView::mouseReleaseEvent(event);
}

// The page and the window see every key too.
void PlaylistIconView::keyPressEvent(QKeyEvent* event)
{
    QAbstractItemView::keyPressEvent(event);
    event->ignore();
    // Qt reports the modifiers as they stand after the event, so pressing Ctrl or Shift alone
    // already sets its flag.
    m_isToggleSelect = event->modifiers() & Qt::ControlModifier;
    m_isRangeSelect = event->modifiers() & Qt::ShiftModifier;
}

void PlaylistIconView::keyReleaseEvent(QKeyEvent* event)
{
    QAbstractItemView::keyReleaseEvent(event);
    event->ignore();
    clearModifierFlags();
}

void PlaylistIconView::dragMoveEvent(QDragMoveEvent* event)
{
    m_draggingOverPos = event->pos();
    QAbstractItemView::dragMoveEvent(event);
}

void PlaylistIconView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_draggingOverPos = QPoint();
    QAbstractItemView::dragLeaveEvent(event);
}

// Leaves out the base handler, which would pass the dropped data to the model.
void PlaylistIconView::dropEvent(QDropEvent*) {}

void PlaylistIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QFont oldFont = painter.font();
    QFont small = oldFont;
    small.setPixelSize(10);
    QFont large = oldFont;
    large.setPixelSize(12);
    painter.fillRect(rect(), palette().base());
    if (!model())
        return;

    // paintCell fills this in for the cell under a drag; it is painted after the loop so that a
    // later cell cannot cover it.
    QRect indicator;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QRect cell = cellRect(row + 1);
        if (cell.bottom() < 0 || cell.top() > height())
            continue;
        // The tile is drawn together with row 0, so a model without rows shows no tile.
        if (row == 0)
            paintTile(painter, large);
        paintCell(painter, row, cell, small, indicator);
    }
    if (!indicator.isNull())
        painter.fillRect(indicator, palette().buttonText());
    painter.setFont(oldFont);
}

void PlaylistIconView::paintTile(QPainter& painter, const QFont& font) const
{
    const QRect tile = cellRect(0);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(tile, 5, 5, Qt::RelativeSize);
    const QPoint centre = tile.center();
    // The 20-pixel icon sits just above the centre line and the caption starts on it, so the two
    // do not overlap.
    painter.drawImage(QRect(centre.x() - 9, centre.y() - 19, 20, 20), QImage(":/icons/dark/32x32/adds.png"));
    painter.setPen(QColor("#7785FF"));
    painter.setFont(font);
    painter.drawText(QRect(tile.left(), centre.y(), tile.width(), 30), Qt::AlignCenter, tr("Add Media"));
    painter.setBrush(Qt::black);
}

void PlaylistIconView::paintCell(QPainter& painter, int row, const QRect& cell, const QFont& small,
                                 QRect& indicator) const
{
    const QModelIndex index = model()->index(row, 0);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(cell, 5, 5, Qt::RelativeSize);

    // Leaves a 5-pixel black strip above and below the picture, which is stretched to fill the
    // rest.
    const QRect image = cell.adjusted(0, 5, 0, -5);
    auto playlist = qobject_cast<const PlaylistModel*>(model());
    if (playlist && playlist->mediaTypeOfRow(row) == 1) {
        const QPoint centre = image.center();
        painter.drawImage(QRect(centre.x() - 13, centre.y() - 13, 28, 28), QImage(":/icons/dark/32x32/music.png"));
    } else {
        painter.drawImage(image, decorationOf(index));
    }
    if (selectionModel() && selectionModel()->isSelected(index)) {
        painter.setPen(palette().highlight().color().lighter(150));
        painter.setBrush(Qt::transparent);
        painter.drawRoundedRect(cell, 5, 5, Qt::RelativeSize);
    }

    painter.setFont(small);
    // A second line in the display text is what brings up the proxy mark; the name is the first
    // line. Splitting an empty text still yields one empty entry, so first() is valid.
    const QStringList lines = index.data(Qt::DisplayRole).toString().split('\n');
    if (lines.size() > 1) {
        painter.setPen(palette().dark().color().darker(200));
        //: The first letter or symbol of "proxy"
        const QString proxyMark = tr("P");
        // Drawn twice, one pixel apart, dark below and light above, to stay readable on a bright
        // picture.
        painter.drawText(cell.left() + 5, cell.top() + 20, proxyMark);
        painter.setPen(palette().windowText().color());
        painter.drawText(cell.left() + 4, cell.top() + 19, proxyMark);
    }
    painter.setPen(palette().windowText().color());
    const QRect text(QPoint(cell.left() + 3, cell.bottom()), QPoint(cell.right() - 3, cell.bottom() + 15));
    painter.drawText(text, Qt::AlignCenter, painter.fontMetrics().elidedText(lines.first(), Qt::ElideMiddle, text.width()));

    // The insertion bar goes to the nearer side: left of the cell's centre marks its left edge,
    // otherwise its right edge.
    if (!m_draggingOverPos.isNull() && cell.contains(m_draggingOverPos)) {
        if (m_draggingOverPos.x() < cell.center().x())
            indicator = QRect(cell.left() - 1, cell.top(), 2, cell.height());
        else
            indicator = QRect(cell.right(), cell.top(), 2, cell.height());
    }
}
