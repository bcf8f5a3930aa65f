#ifndef METADATAMODEL_H
#define METADATAMODEL_H

#include <QAbstractListModel>
#include <QList>
#include <QString>

class QmlMetadata;

namespace Mlt {
class Service;
}

// The catalogue of every accepted filter and link description, sorted by name.
// Rows are never dropped: whether a row shows is the "isVisible" role.
class MetadataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(MetadataFilter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)

public:
    enum ModelRoles {
        NameRole = Qt::UserRole + 1,
        HiddenRole,
        FavoriteRole,
        ServiceRole,
        IsAudioRole,
        NeedsGpuRole,
        VisibleRole,
        PluginTypeRole,
    };

    enum MetadataFilter { NoFilter, FavoritesFilter, VideoFilter, AudioFilter, LinkFilter };
    Q_ENUM(MetadataFilter)

    // Item flags: which kinds of entry the hide mask can take out.
    enum ItemFlag {
        HiddenFlag = 1,
        ClipOnlyFlag = 2,
        GpuIncompatibleFlag = 4,
        GpuAlternativeFlag = 8,
        NeedsGpuFlag = 16,
        LinkFlag = 32,
    };

    explicit MetadataModel(QObject* parent = nullptr);

    Q_INVOKABLE int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void add(QmlMetadata* data);
    Q_INVOKABLE QmlMetadata* get(int index) const;
    Q_INVOKABLE bool isVisible(int row) const;

    MetadataFilter filter() const { return m_filter; }
    void setFilter(MetadataFilter);
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    void setIsClipProducer(bool isClipProducer);
    void setIsChainProducer(bool isChainProducer);

    QmlMetadata* findByObjectName(const QString& name) const;
    QmlMetadata* findByService(const QString& service) const;
    // The description of an attached filter or link: its "kadrion:filter", else its
    // "mlt_service", matched against the descriptions' unique ids.
    QmlMetadata* findForService(Mlt::Service* service) const;

    static quint32 itemFlags(const QmlMetadata* meta);

signals:
    void filterChanged();
    void searchChanged();

private:
    void setMaskBit(quint32 bit, bool on);

    QList<QmlMetadata*> m_list;
    MetadataFilter m_filter = FavoritesFilter;
    QString m_search;
    bool m_isClipProducer = true;
    bool m_isChainProducer = true;
    quint32 m_hideMask;
};

#endif
