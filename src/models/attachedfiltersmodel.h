#ifndef ATTACHEDFILTERSMODEL_H
#define ATTACHEDFILTERSMODEL_H

#include <QAbstractListModel>
#include <QList>
#include <QScopedPointer>

#include <Mlt.h>

class MetadataModel;
class QmlMetadata;

// The filters and links attached to the clip, track or output being edited, each
// paired with its description. The one place that attaches, detaches and reorders
// the user's filters on an engine producer.
class AttachedFiltersModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString producerTitle READ producerTitle NOTIFY trackTitleChanged)
    Q_PROPERTY(bool isProducerSelected READ isProducerSelected NOTIFY isProducerSelectedChanged)
    Q_PROPERTY(bool supportsLinks READ supportsLinks NOTIFY supportsLinksChanged)

public:
    enum ModelRoles { TypeDisplayRole = Qt::UserRole + 1, PluginTypeRole };

    // The catalogue gives each attached service its description.
    explicit AttachedFiltersModel(MetadataModel* catalogue, QObject* parent = nullptr);
    ~AttachedFiltersModel() override;

    Mlt::Producer* producer() const { return m_producer.data(); }
    QString producerTitle() const;
    bool isProducerSelected() const;
    bool supportsLinks() const;

    // A new handle the caller owns, or null.
    Mlt::Service* getService(int row) const;
    QmlMetadata* getMetadata(int row) const;
    int mltFilterIndex(int row) const;
    int mltLinkIndex(int row) const;

    void setProducer(Mlt::Producer* producer = nullptr);
    // Removes the description's filter when one is attached, else attaches it.
    void toggleFilter(QmlMetadata* meta);
    void setLutFile(const QByteArray& path);

    // Whether filters may go onto the timeline output; asks the user once per empty output.
    bool confirmOutputFilter();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::DropActions supportedDropActions() const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void changed();
    void duplicateAddFailed(int index);
    void trackTitleChanged();
    void isProducerSelectedChanged();
    void supportsLinksChanged();
    void addedOrRemoved(Mlt::Producer*);
    void requestConvert(QString message, bool set709Convert, bool withSubClip);

public slots:
    void add(QmlMetadata* meta);
    void remove(int row);
    bool move(int fromRow, int toRow);

private:
    static void producerChanged(mlt_properties owner, void* object, mlt_event_data data);
    bool isChain() const;
    int linkCount() const;
    int placementRow(const QmlMetadata* meta) const;
    int engineIndexFor(int row) const;
    bool isDuplicate(const QmlMetadata* meta);
    void addFilter(QmlMetadata* meta, int row);
    void addLink(QmlMetadata* meta, int row);
    void prepare(Mlt::Service& service, const QmlMetadata* meta) const;
    void pausePlayer() const;
    void announceAddedOrRemoved();

    MetadataModel* m_catalogue;
    QScopedPointer<Mlt::Producer> m_producer;
    QScopedPointer<Mlt::Event> m_event;
    int m_loaderFilterCount = 0;
    QList<QmlMetadata*> m_metaList;
    int m_dropRow = -1;
};

#endif
