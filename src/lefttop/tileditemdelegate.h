#ifndef TILEDITEMDELEGATE_H
#define TILEDITEMDELEGATE_H

#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints the media page's tiles: thumbnail on the left with the row number
// over it, and the name, duration, in point and start beside it.
class TiledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TiledItemDelegate(QAbstractItemView* view, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

public slots:
    void emitSizeHintChanged();

private:
    QAbstractItemView* m_view;
};

#endif
