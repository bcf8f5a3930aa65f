#ifndef PLAYLISTMODEL_H
#define PLAYLISTMODEL_H

#include <QAbstractTableModel>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QString>

#include "models/mediabin.h"

namespace Mlt {
class Playlist;
class Producer;
}
class QMimeData;
class ThumbnailReceiver;

// The media kind of a file, as the media page, the player and the timeline treat it.
enum MediaType { OtherMedia = 0, AudioMedia = 1, VideoMedia = 2, ImageMedia = 3 };

// The kind from the MIME database (by name and content).
MediaType mediaTypeOfFile(const QString& path);

// The media bin: one engine playlist as a table. The model changes the
// playlist only through its slots, which the playlist undo commands call;
// drops and internal moves that need a command are reported by signals.
class PlaylistModel : public QAbstractTableModel, public MediaBin
{
    Q_OBJECT
public:
    enum ViewMode { Unset = 0, Detailed, Tiled, Icons };
    enum Columns { COLUMN_INDEX = 0, COLUMN_THUMBNAIL, COLUMN_RESOURCE, COLUMN_IN, COLUMN_DURATION, COLUMN_START,
                   COLUMN_DATE, COLUMN_COUNT };
    enum Roles { NumberRole = Qt::UserRole, ThumbnailRole, ResourceRole, InRole, DurationRole, StartRole, DateRole };

    explicit PlaylistModel(QObject* parent = nullptr);
    ~PlaylistModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    Mlt::Playlist* playlist() const { return m_playlist; }
    int viewMode() const { return m_viewMode; }
    void setViewMode(int mode);
    void createPlaylistIfMissing();
    void setInOut(int row, int in, int out);
    void refreshThumbnails();
    void setPlaylist(Mlt::Playlist& playlist);
    QModelIndex nextRowIndex(const QModelIndex& index) const;
    QModelIndex previousRowIndex(const QModelIndex& index) const;
    QModelIndex makeIndex(int row, int column) const;
    // Any thread: the views repaint the row on the model's thread.
    void refreshRow(int row);
    QString resourceOfRow(int row) const;
    void setMediaTypeOfFile(const QString& resource, int type);
    void cacheMediaTypeOfFile(const QString& resource);
    int mediaTypeOfRow(int row) const;

    // The project file relative media paths in tool tips are resolved against.
    void setProjectFile(const QString& path) { m_projectFile = path; }

    // Rebuilds the whole bin from its XML and makes it the player's source
    // (undo of a clear or a sort); false, with the model unchanged, when the
    // XML does not make a playlist.
    bool restore(const QString& xml);

    // The bin a timeline document keeps, made empty when there is none.
    Mlt::Playlist* binPlaylist() override;
    void adoptBin(Mlt::Playlist& playlist) override;

signals:
    void created();
    void cleared();
    void closed();
    void modified();
    void loaded();
    void dropped(const QMimeData* data, int row);
    void moveClip(int from, int to);
    void inChanged(int in);
    void outChanged(int out);
    // The bin was rebuilt by restore(); the window shows it from its start.
    void restored();
    void showStatusMessage(const QString& message);

public slots:
    void clear();
    void load();
    void append(Mlt::Producer& producer, bool emitModified = true);
    void insert(Mlt::Producer& producer, int row);
    void remove(int row);
    void update(int row, Mlt::Producer& producer, bool copyFilters = false);
    void updateThumbnails(int row);
    void appendBlank(int frames);
    void insertBlank(int frames, int row);
    void close();
    void move(int from, int to);

private:
    QString caption(Mlt::Producer& producer) const;
    QString detail(Mlt::Producer& producer) const;
    QImage thumbnail(int row) const;
    QVariant roleValue(int row, int role) const;
    QString sortKey(int row, int column) const;
    void insertClip(Mlt::Producer& producer, int row);
    void startThumbnailTask(Mlt::Producer& producer, int in, int out, int row, bool force);
    void dropPlaylist();
    void adopt(Mlt::Playlist* playlist);
    void emitRowChanged(int row);

    Mlt::Playlist* m_playlist = nullptr;
    int m_dropRow = -1;
    int m_viewMode = Unset;
    QList<int> m_rowsRemoved;
    mutable QMutex m_cacheMutex;
    QMap<QString, int> m_mediaTypes;
    QSharedPointer<ThumbnailReceiver> m_receiver;
    QString m_projectFile;
};

#endif
