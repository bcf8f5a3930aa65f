/*
 * Draws an item of the view as a tile across the full width and tells the view how high it is.
 * sizeHint() picks the height from the thumbnail setting, while paint() goes by the height of the
 * image it gets and leaves out the in and start lines when that is low. A change of the setting is
 * passed on as sizeHintChanged, so that the view lays its items out again.
 */
#include "tileditemdelegate.h"

#include "models/playlistmodel.h"
#include "settings.h"

#include <QAbstractItemView>
#include <QPainter>

TiledItemDelegate::TiledItemDelegate(QAbstractItemView* view, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
{
    connect(&KadrionSettings::singleton(), &KadrionSettings::playlistThumbnailsChanged, this,
            &TiledItemDelegate::emitSizeHintChanged);
}

void TiledItemDelegate::emitSizeHintChanged()
{
    // The height depends on the setting and not on the item, so no single index is named.
    emit sizeHintChanged(QModelIndex());
}

QSize TiledItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    const QString setting = KadrionSettings::singleton().playlistThumbnails();
    const bool tall = setting == QLatin1String("tall") || setting == QLatin1String("large");
    return QSize(m_view->viewport()->rect().width(), tall ? 170 : 90);
}

void TiledItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
    const int h = painter->fontMetrics().height();
    const int imageHeight = thumb.height();
    const QFont normal = painter->font();
    QFont bold = normal;
    bold.setWeight(75);
    const QRect r = option.rect;

    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, option.palette.highlight());
    else if (option.features & QStyleOptionViewItem::Alternate)
        painter->fillRect(r, option.palette.alternateBase());

    // Centres the image in the row: with top 0, bottom 89 and a height of 80 it starts at 44 - 39
    // = 5 and ends at 84.
    painter->drawImage(QRect(0, (r.top() + r.bottom()) / 2 - (imageHeight - 1) / 2, thumb.width(), imageHeight),
                       thumb);

    const QString number = QStringLiteral("#") + index.data(PlaylistModel::NumberRole).toString();
    painter->setFont(bold);
    // The number is drawn twice, first a dark copy one pixel to the right and below, so that it
    // stands out from the picture.
    painter->setPen(option.palette.dark().color().darker(200));
    painter->drawText(QPoint(r.left() + 5, r.top() + 20), number);
    painter->setPen(option.palette.windowText().color());
    painter->drawText(QPoint(r.left() + 4, r.top() + 19), number);

    painter->setPen(option.palette.color(QPalette::Text));
    // With a line height of 16, an image 90 high has room for five lines (80 < 90); one 80 high
    // gets the block of three.
    const bool roomy = 5 * h < imageHeight;
    const int blockHeight = roomy ? 5 * h : 3 * h;
    const int x = thumb.width() + 10;
    // drawText() takes the baseline, hence the extra line height below the top of the block.
    int y = (r.top() + r.bottom()) / 2 - (blockHeight - 1) / 2 + h;
    // split() gives at least one entry even for an empty text, so first() is valid.
    const QStringList lines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
    painter->drawText(QPoint(x, y), QFontMetrics(bold).elidedText(lines.first(), Qt::ElideMiddle, r.right() - x + 1));
    painter->setFont(normal);
    y += h;
    if (lines.size() > 1) {
        painter->drawText(QPoint(x, y), lines.last());
        y += h;
    }
    painter->drawText(QPoint(x, y), tr("Duration: %1").arg(index.data(PlaylistModel::DurationRole).toString()));
    if (roomy) {
        y += h;
        painter->drawText(QPoint(x, y), tr("In: %1").arg(index.data(PlaylistModel::InRole).toString()));
        y += h;
        painter->drawText(QPoint(x, y), tr("Start: %1").arg(index.data(PlaylistModel::StartRole).toString()));
    }
}
