/*
 * Keeps the descriptions sorted by name and works out which of them should show. Each entry's
 * flags are computed once, when add() inserts it, and isVisible() compares them with a hide mask
 * built from the processing mode and the kind of producer being edited, before looking at the
 * search text or the filter. The setters of those conditions reset the model, because a single
 * change can alter the visibility of many rows. The find functions search the whole list, hidden
 * entries included.
 */
#include "metadatamodel.h"

#include <Mlt.h>

#include "qmltypes/qmlmetadata.h"
#include "settings.h"

MetadataModel::MetadataModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // The processing mode is fixed for the life of the process.
    m_hideMask = KadrionSettings::singleton().playerGPU()
                     ? HiddenFlag | GpuIncompatibleFlag | GpuAlternativeFlag
                     : HiddenFlag | NeedsGpuFlag;
}

int MetadataModel::rowCount(const QModelIndex&) const
{
    return m_list.count();
}

QVariant MetadataModel::data(const QModelIndex& index, int role) const
{
    // value() yields null for a row out of range, so an invalid index, whose row is -1, is caught
    // by the test below.
    const QmlMetadata* meta = m_list.value(index.row());
    if (!index.isValid() || !meta)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return meta->name();
    case HiddenRole:
        return meta->isHidden();
    case FavoriteRole:
        return meta->isFavorite();
    case ServiceRole:
        return meta->mlt_service();
    case IsAudioRole:
        return meta->isAudio();
    case NeedsGpuRole:
        return meta->needsGPU();
    case VisibleRole:
        return isVisible(index.row());
    case PluginTypeRole:
        return int(meta->type());
    default:
        return QVariant();
    }
}

bool MetadataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    QmlMetadata* meta = m_list.value(index.row());
    if (!index.isValid() || !meta)
        return false;
    if (role == FavoriteRole) {
        meta->setIsFavorite(value.toBool());
        // An empty role list tells views that any role may have changed, which is needed because
        // the favourite state can also alter "isVisible".
        emit dataChanged(index, index, {});
    }
    // Other roles are accepted without changing anything or sending a signal.
    return true;
}

QHash<int, QByteArray> MetadataModel::roleNames() const
{
    QHash<int, QByteArray> roles = QAbstractListModel::roleNames();
    roles[NameRole] = "name";
    roles[HiddenRole] = "hidden";
    roles[FavoriteRole] = "favorite";
    roles[ServiceRole] = "service";
    roles[IsAudioRole] = "isAudio";
    roles[NeedsGpuRole] = "needsGpu";
    roles[VisibleRole] = "isVisible";
    roles[PluginTypeRole] = "pluginType";
    return roles;
}

Qt::ItemFlags MetadataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractListModel::flags(index) | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void MetadataModel::add(QmlMetadata* data)
{
    if (!data)
        return;
    // Code-unit order of the lower-cased names; equal names keep their loading order.
    const QString name = data->name().toLower();
    int row = 0;
    // Stops at the first name that is strictly greater. Adding "Blur" to "blur" and "Crop" passes
    // the equal name and lands on row 1.
    while (row < m_list.count() && !(m_list.at(row)->name().toLower() > name))
        ++row;
    // The flags must be set before the row is announced, since a view may ask for "isVisible" as
    // soon as it appears.
    data->setCatalogueFlags(itemFlags(data));
    beginInsertRows(QModelIndex(), row, row);
    m_list.insert(row, data);
    endInsertRows();
    // The model becomes the Qt parent, so the description is deleted along with it.
    data->setParent(this);
}

QmlMetadata* MetadataModel::get(int index) const
{
    return m_list.value(index);
}

bool MetadataModel::isVisible(int row) const
{
    const QmlMetadata* meta = m_list.value(row);
    // The mask comes before everything else, so a search cannot bring up an entry it takes out.
    if (!meta || (meta->catalogueFlags() & m_hideMask))
        return false;
    // Search text replaces the filter rather than narrowing it: with the favourites filter set,
    // searching "bl" also shows a "Blur" that is not a favourite.
    if (!m_search.isEmpty())
        return meta->name().contains(m_search, Qt::CaseInsensitive);
    switch (m_filter) {
    case FavoritesFilter:
        return meta->isFavorite();
    case VideoFilter:
        return !meta->isAudio() && meta->type() != QmlMetadata::Link;
    case AudioFilter:
        return meta->isAudio();
    case LinkFilter:
        return meta->type() == QmlMetadata::Link;
    case NoFilter:
        break;
    }
    return true;
}

void MetadataModel::setFilter(MetadataFilter filter)
{
    beginResetModel();
    m_filter = filter;
    emit filterChanged();
    endResetModel();
}

void MetadataModel::setSearch(const QString& search)
{
    beginResetModel();
    m_search = search;
    emit searchChanged();
    endResetModel();
}

void MetadataModel::setIsClipProducer(bool isClipProducer)
{
    beginResetModel();
    m_isClipProducer = isClipProducer;
    // The bit is set when the producer is not a clip. A mask of 17 becomes 19, and goes back to 17
    // when a clip is selected.
    setMaskBit(ClipOnlyFlag, !isClipProducer);
    endResetModel();
}

void MetadataModel::setIsChainProducer(bool isChainProducer)
{
    beginResetModel();
    m_isChainProducer = isChainProducer;
    // Links show only for a chain; for another producer a mask of 17 becomes 49.
    setMaskBit(LinkFlag, !isChainProducer);
    endResetModel();
}

void MetadataModel::setMaskBit(quint32 bit, bool on)
{
    if (on)
        m_hideMask |= bit;
    else
        m_hideMask &= ~bit;
}

QmlMetadata* MetadataModel::findByObjectName(const QString& name) const
{
    // Case is ignored, and spaces are trimmed from the stored name only, not from the argument.
    // The first match in name order wins.
    for (QmlMetadata* meta : m_list) {
        if (meta->objectName().trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return meta;
    }
    return nullptr;
}

QmlMetadata* MetadataModel::findByService(const QString& service) const
{
    // Where several descriptions share one service, the one sorted first by name is returned.
    for (QmlMetadata* meta : m_list) {
        if (meta->mlt_service().trimmed().compare(service, Qt::CaseInsensitive) == 0)
            return meta;
    }
    return nullptr;
}

QmlMetadata* MetadataModel::findForService(Mlt::Service* service) const
{
    if (!service || !service->is_valid())
        return nullptr;
    // An unset property reads as null, which becomes an empty string and leads to the fallback.
    // Unlike the searches above, the id must match exactly, case included.
    QString id = QString::fromUtf8(service->get("kadrion:filter"));
    if (id.isEmpty())
        id = QString::fromUtf8(service->get("mlt_service"));
    if (id.isEmpty())
        return nullptr;
    for (QmlMetadata* meta : m_list) {
        if (meta->uniqueId() == id)
            return meta;
    }
    return nullptr;
}

// The bits add up: a GPU-compatible link that needs the GPU and has no other trait gives 16 + 32 =
// 48.
quint32 MetadataModel::itemFlags(const QmlMetadata* meta)
{
    quint32 flags = 0;
    if (meta->isHidden())
        flags |= HiddenFlag;
    if (meta->isClipOnly())
        flags |= ClipOnlyFlag;
    if (!meta->isGpuCompatible())
        flags |= GpuIncompatibleFlag;
    // Marks an entry that runs without the GPU but names a GPU counterpart, so that GPU mode can
    // hide it.
    if (!meta->needsGPU() && !meta->gpuAlt().isEmpty())
        flags |= GpuAlternativeFlag;
    if (meta->needsGPU())
        flags |= NeedsGpuFlag;
    if (meta->type() == QmlMetadata::Link)
        flags |= LinkFlag;
    return flags;
}
