/*
 * Holds an ordered list of clips in an MLT playlist that it owns, and presents it to Qt views as a
 * table or as single-column tiles. The playlist is null until an edit creates one or load() or
 * setPlaylist() adopts one, and it is null again after close(), so methods test it first. Edits
 * take the engine lock, change the playlist and signal the rows, then emit modified(), or
 * cleared() when a removal leaves nothing. Rows dragged within the list are not moved directly:
 * the model emits moveClip and expects move() to be called in answer. Thumbnails are made by pool
 * tasks and read back from the clip's producer.
 */
#include "playlistmodel.h"

#include "enginelock.h"
#include "logger.h"
#include "mltcontroller.h"
#include "models/updatethumbnailtask.h"
#include "proxymanager.h"
#include "settings.h"
#include "util.h"

#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPalette>
#include <QScopedPointer>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QVector>

#include <Mlt.h>

#include <algorithm>

namespace {

const char* const kMltMimeType = "application/vnd.mlt+xml";
const char* const kUriMimeType = "text/uri-list";
const char* const kItemListMimeType = "application/x-qabstractitemmodeldatalist";

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

QString timecode(Mlt::Producer* producer, int frames)
{
    if (!producer || !producer->is_valid())
        return QString();
    return QString::fromLatin1(producer->frames_to_time(frames, mlt_time_smpte_df));
}

// One picture takes 105 by 80. Wide puts two side by side, tall stacks two, and large gives the
// room of four to a single one. thumbnail() places its pictures by the same numbers, so the two
// must change together.
QSize canvasSize(const QString& setting)
{
    if (setting == QLatin1String("wide"))
        return QSize(210, 80);
    if (setting == QLatin1String("tall"))
        return QSize(105, 160);
    if (setting == QLatin1String("large"))
        return QSize(210, 160);
    return QSize(105, 80);
}

} // namespace

// Finding the type may involve reading the file's content, not just its name, which is why results
// are kept in m_mediaTypes instead of being worked out for each row.
MediaType mediaTypeOfFile(const QString& path)
{
    const QString name = QMimeDatabase().mimeTypeForFile(path).name();
    if (name.startsWith(QLatin1String("image/")))
        return ImageMedia;
    if (name.startsWith(QLatin1String("audio/")))
        return AudioMedia;
    if (name.startsWith(QLatin1String("video/")))
        return VideoMedia;
    return OtherMedia;
}

PlaylistModel::PlaylistModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_receiver(new ThumbnailReceiver(this))
{
    // Lets dataChanged, which carries a QVector<int> of roles, pass through queued connections.
    qRegisterMetaType<QVector<int>>("QVector<int>");
}

PlaylistModel::~PlaylistModel()
{
    // Comes first because thumbnail tasks may still be running on pool threads and report to the
    // receiver, which is a child of this object and goes away with it.
    m_receiver->detachAndWait();
    delete m_playlist;
}

// Rows and columns

int PlaylistModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_playlist)
        return 0;
    return m_playlist->count();
}

int PlaylistModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Tile and icon views draw a whole clip in one cell, so only the detailed view has real
    // columns. Code that builds an index for the last column has to allow for this smaller count.
    switch (m_viewMode) {
    case Unset:
    case Tiled:
    case Icons:
        return 1;
    case Detailed:
        return COLUMN_COUNT;
    default:
        return 0;
    }
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case COLUMN_INDEX:
        return tr("#");
    case COLUMN_THUMBNAIL:
        return tr("Thumbnails");
    case COLUMN_RESOURCE:
        return tr("Clip");
    case COLUMN_IN:
        return tr("In");
    case COLUMN_DURATION:
        return tr("Duration");
    case COLUMN_START:
        return tr("Start");
    case COLUMN_DATE:
        return tr("Date");
    default:
        return QVariant();
    }
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const
{
    // Items are no drop targets: drops land between rows.
    if (index.isValid())
        return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
    return Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QModelIndex PlaylistModel::nextRowIndex(const QModelIndex& index) const
{
    if (index.row() + 1 < rowCount())
        return createIndex(index.row() + 1, index.column());
    return QModelIndex();
}

QModelIndex PlaylistModel::previousRowIndex(const QModelIndex& index) const
{
    if (index.row() > 0)
        return createIndex(index.row() - 1, index.column());
    return QModelIndex();
}

QModelIndex PlaylistModel::makeIndex(int row, int column) const
{
    return index(row, column);
}

void PlaylistModel::setViewMode(int mode)
{
    if (mode == m_viewMode)
        return;
    // A full reset is needed because the mode decides the number of columns, and views must not
    // keep indexes into columns that are gone.
    beginResetModel();
    m_viewMode = mode;
    endResetModel();
}

// Values

QString PlaylistModel::caption(Mlt::Producer& producer) const
{
    if (!producer.is_valid())
        return QString();
    QString text = QString::fromUtf8(producer.get("kadrion:caption"));
    // With no caption set, the name comes from the original media rather than its proxy. A
    // time-warped clip also shows its speed without the sign, so a warp_speed of -2 reads as (2x).
    if (text.isEmpty()) {
        text = Util::baseName(ProxyManager::originalResource(producer));
        if (!qstrcmp(producer.get("mlt_service"), "timewarp"))
            text = QStringLiteral("%1 (%2x)").arg(text).arg(qAbs(producer.get_double("warp_speed")));
    }
    if (text == QLatin1String("<producer>"))
        text = QString::fromUtf8(producer.get("mlt_service"));
    if (producer.get_int("kadrion:proxy"))
        text += QLatin1Char('\n') + tr("(PROXY)");
    // Displaying a clip also makes sure that it has a hash, so this is not free of side effects
    // even though the method is const.
    if (!producer.get("kadrion:hash"))
        Util::getHash(producer);
    return text;
}

QString PlaylistModel::detail(Mlt::Producer& producer) const
{
    if (!producer.is_valid())
        return QString();
    QString text = QString::fromUtf8(producer.get("kadrion:detail"));
    if (text.isEmpty()) {
        text = ProxyManager::originalResource(producer);
        // A relative path is taken from the project file's folder. Without a project file it is
        // left as it is.
        if (!text.isEmpty() && QDir::isRelativePath(text) && !m_projectFile.isEmpty()) {
            const QDir folder(QFileInfo(m_projectFile).canonicalPath());
            text = folder.filePath(text);
        }
        text = QDir::toNativeSeparators(text);
        // The fallbacks run from path to caption to service name, so that generated clips without
        // a file still show something.
        if (text.isEmpty() || Util::baseName(text) == QLatin1String("<producer>"))
            text = QString::fromUtf8(producer.get("kadrion:caption"));
    }
    if (text.isEmpty())
        text = QString::fromUtf8(producer.get("mlt_service"));
    if (!producer.get("kadrion:hash"))
        Util::getHash(producer);
    return text;
}

QImage PlaylistModel::thumbnail(int row) const
{
    const QString setting = KadrionSettings::singleton().playlistThumbnails();
    if (setting == QLatin1String("hidden"))
        return QImage();
    // A new QImage has undefined pixels, so each path below fills the canvas before returning it.
    // m_playlist is not tested here: roleValue() calls this only after it got clip info from the
    // playlist.
    QImage canvas(canvasSize(setting), QImage::Format_ARGB32);
    QScopedPointer<Mlt::Producer> clip(m_playlist->get_clip(row));
    // The pictures belong to the parent producer, not to the cut returned by get_clip(). An
    // invalid clip gives a null parent.
    Mlt::Producer parent(clip && clip->is_valid() ? clip->parent().get_producer() : nullptr);
    bool hasIn = false;
    const QImage in = UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kInImage, &hasIn);
    if (!hasIn) {
        canvas.fill(QApplication::palette().color(QPalette::Base));
        return canvas;
    }
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    const QRect inRect = setting == QLatin1String("large") ? in.rect() : QRect(0, 0, 105, 80);
    painter.drawImage(inRect, in);
    const bool twoImages = setting == QLatin1String("wide") || setting == QLatin1String("tall");
    bool hasOut = false;
    const QImage out = UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kOutImage, &hasOut);
    // The second picture is drawn only if it has arrived; until then its half stays black.
    if (twoImages && hasOut) {
        const QRect outRect = setting == QLatin1String("wide") ? QRect(105, 0, 105, 80) : QRect(0, 80, 105, 80);
        painter.drawImage(outRect, out);
    }
    // The painter has to let go of the canvas before the image is returned.
    painter.end();
    return canvas;
}

QVariant PlaylistModel::roleValue(int row, int role) const
{
    QScopedPointer<Mlt::ClipInfo> info(m_playlist ? m_playlist->clip_info(row) : nullptr);
    if (!info)
        return QVariant();
    Mlt::Producer* producer = info->producer;
    switch (role) {
    case Qt::ToolTipRole:
    case ResourceRole:
        return producer ? detail(*producer) : QString();
    case NumberRole:
        return QString::number(row + 1);
    case ThumbnailRole:
        return thumbnail(row);
    case InRole:
        return timecode(producer, info->frame_in);
    case DurationRole:
        return timecode(producer, info->frame_count);
    case StartRole:
        return timecode(producer, info->start);
    case DateRole: {
        const qint64 time = (producer && producer->is_valid()) ? producer->get_creation_time() : 0;
        if (!time)
            return QString();
        return QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case Qt::DisplayRole:
        return producer ? caption(*producer) : QString();
    default:
        return QVariant();
    }
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const
{
    // Views may still ask for a row that has just gone, so the row is checked against the current
    // count.
    if (!m_playlist || !index.isValid() || index.row() >= m_playlist->count())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (m_viewMode != Detailed || column == COLUMN_RESOURCE)
            return roleValue(index.row(), Qt::DisplayRole);
        if (column >= COLUMN_COUNT)
            return QVariant();
        // Relies on the roles from NumberRole on being declared in the same order as the columns.
        // A column added in one place only would shift all values after it. sortKey() depends on
        // the same order.
        return roleValue(index.row(), NumberRole + column);
    case Qt::DecorationRole:
        if (m_viewMode == Detailed && column != COLUMN_THUMBNAIL)
            return QVariant();
        return roleValue(index.row(), ThumbnailRole);
    case Qt::ToolTipRole:
    case NumberRole:
    case ThumbnailRole:
    case ResourceRole:
    case InRole:
    case DurationRole:
    case StartRole:
    case DateRole:
        return roleValue(index.row(), role);
    default:
        return QVariant();
    }
}

QString PlaylistModel::resourceOfRow(int row) const
{
    QScopedPointer<Mlt::ClipInfo> info(m_playlist ? m_playlist->clip_info(row) : nullptr);
    if (!info || !info->resource)
        return QString();
    return QString::fromUtf8(info->resource);
}

void PlaylistModel::setMediaTypeOfFile(const QString& resource, int type)
{
    // m_mediaTypes is only touched under m_cacheMutex. The slow lookup in cacheMediaTypeOfFile()
    // is done before the lock is taken, so readers do not wait for it.
    QMutexLocker lock(&m_cacheMutex);
    m_mediaTypes.insert(resource, type);
}

void PlaylistModel::cacheMediaTypeOfFile(const QString& resource)
{
    setMediaTypeOfFile(resource, mediaTypeOfFile(resource));
}

int PlaylistModel::mediaTypeOfRow(int row) const
{
    const QString resource = resourceOfRow(row);
    QMutexLocker lock(&m_cacheMutex);
    return m_mediaTypes.value(resource, OtherMedia);
}

void PlaylistModel::refreshRow(int row)
{
    // Views take item-model signals on their own thread only.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, row] { refreshRow(row); }, Qt::QueuedConnection);
        return;
    }
    // Checked after the change of thread, because rows may have been removed while the call was
    // waiting in the queue.
    if (row < 0 || row >= rowCount())
        return;
    emit dataChanged(index(row, 0), index(row, qMax(0, columnCount() - 1)), QVector<int>());
}

void PlaylistModel::emitRowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, qMax(0, columnCount() - 1)));
}

// Drag and drop

QStringList PlaylistModel::mimeTypes() const
{
    QStringList types = QAbstractTableModel::mimeTypes();
    types << QLatin1String(kMltMimeType) << QLatin1String(kUriMimeType);
    return types;
}

QMimeData* PlaylistModel::mimeData(const QModelIndexList& indexes) const
{
    Mlt::Playlist dragged(mlt().profile());
    int frames = 0;
    for (const QModelIndex& index : indexes) {
        // In the detailed view a selected row comes with one index for each column; taking only
        // column 0 adds the clip once.
        if (index.column() != 0 || !m_playlist)
            continue;
        QScopedPointer<Mlt::ClipInfo> info(m_playlist->clip_info(index.row()));
        if (!info || !info->producer)
            continue;
        frames += m_playlist->clip_length(index.row());
        dragged.append(*info->producer, info->frame_in, info->frame_out);
    }
    auto data = new QMimeData;
    data->setData(QLatin1String(kMltMimeType), mlt().XML(&dragged).toUtf8());
    // The text part carries the total length in frames of the dragged clips.
    data->setText(QString::number(frames));
    return data;
}

Qt::DropActions PlaylistModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

bool PlaylistModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent)
{
    Q_UNUSED(column)
    Q_UNUSED(parent)
    if (action == Qt::MoveAction) {
        // The view asks next to remove the dragged rows; removeRows makes that the move.
        m_dropRow = row;
        m_rowsRemoved.clear();
        return true;
    }
    if (data->hasFormat(QLatin1String(kMltMimeType)) || data->hasUrls()) {
        emit dropped(data, row);
        return true;
    }
    if (!data->hasFormat(QLatin1String(kItemListMimeType)))
        return false;
    QByteArray encoded = data->data(QLatin1String(kItemListMimeType));
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    QMap<int, QVariant> roles;
    // Each item read replaces the contents of `roles`, so with several items the last one decides
    // which file is dropped. The tooltip role is used because it holds the path.
    while (!stream.atEnd()) {
        int r, c;
        stream >> r >> c >> roles;
        if (stream.status() != QDataStream::Ok)
            return false;
    }
    if (!roles.contains(Qt::ToolTipRole))
        return false;
    // The receivers own the new data.
    auto converted = new QMimeData;
    converted->setUrls({QUrl::fromLocalFile(roles.value(Qt::ToolTipRole).toString())});
    emit dropped(converted, row);
    return true;
}

bool PlaylistModel::insertRows(int row, int count, const QModelIndex& parent)
{
    Q_UNUSED(count)
    Q_UNUSED(parent)
    if (!m_playlist)
        return false;
    // Nothing is inserted here. The call only notes the target row, unless dropMimeData() has
    // already set one, for the removeRows() that follows.
    if (m_dropRow == -1)
        m_dropRow = row;
    return true;
}

bool PlaylistModel::removeRows(int row, int count, const QModelIndex& parent)
{
    EngineLock guard;
    Q_UNUSED(count)
    Q_UNUSED(parent)
    if (!m_playlist || m_dropRow == -1)
        return false;
    // Taking a row out above the target moves the target up by one, hence m_dropRow - 1: row 1
    // dropped at 5 becomes moveClip(1, 4).
    if (row < m_dropRow) {
        if (!m_rowsRemoved.contains(row)) {
            const int before = int(std::count_if(m_rowsRemoved.cbegin(), m_rowsRemoved.cend(),
                                                 [row](int moved) { return moved < row; }));
            m_rowsRemoved << row;
            emit moveClip(row - before, m_dropRow - 1);
        }
    } else {
        if (!m_rowsRemoved.contains(row)) {
            for (int moved : qAsConst(m_rowsRemoved)) {
                if (moved <= row)
                    ++row;
            }
        }
        m_rowsRemoved << m_dropRow;
        // Moving up needs no such correction: row 6 dropped at 2 becomes moveClip(6, 2). A row
        // dropped on its own place sends no request.
        if (row != m_dropRow)
            emit moveClip(row, m_dropRow);
    }
    // The target serves one call. Until another drop or insertRows() sets it, removeRows()
    // refuses, so views cannot delete clips through it.
    m_dropRow = -1;
    return true;
}

bool PlaylistModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                             const QModelIndex& destinationParent, int destinationChild)
{
    EngineLock guard;
    Q_UNUSED(sourceParent)
    Q_UNUSED(count)
    Q_UNUSED(destinationParent)
    // As a request for the move command: a move behind the undo stack's back
    // would send later index-based undos to the wrong rows.
    if (!m_playlist)
        return false;
    emit moveClip(sourceRow, destinationChild);
    return true;
}

// Sorting

QString PlaylistModel::sortKey(int row, int column) const
{
    if (column == COLUMN_RESOURCE)
        return roleValue(row, Qt::DisplayRole).toString().toLower();
    if (column < 0 || column >= COLUMN_COUNT)
        return QString();
    return roleValue(row, NumberRole + column).toString().toLower();
}

void PlaylistModel::sort(int column, Qt::SortOrder order)
{
    EngineLock guard;
    if (!m_playlist || m_playlist->count() < 2)
        return;
    const int count = m_playlist->count();
    QVector<QPair<QString, int>> keys;
    keys.reserve(count);
    // Each key is worked out once, before sorting, as building the text of a row goes through the
    // engine. The row number in the pair settles ties, so equal clips keep their order when
    // sorting upwards.
    for (int i = 0; i < count; ++i)
        keys.append(qMakePair(sortKey(i, column), i));
    std::sort(keys.begin(), keys.end());
    QVector<int> reordered(count);
    for (int l = 0; l < count; ++l) {
        // The engine wants, for each new position, the old row that goes there. Keys c, a, b give
        // {1, 2, 0} ascending and {0, 2, 1} descending.
        const int position = order == Qt::AscendingOrder ? l : count - 1 - l;
        reordered[position] = keys[l].second;
    }
    m_playlist->reorder(reordered.constData());
    emit dataChanged(index(0, 0), index(count - 1, qMax(0, columnCount() - 1)));
    emit modified();
}

// Thumbnails

void PlaylistModel::startThumbnailTask(Mlt::Producer& producer, int in, int out, int row, bool force)
{
    // The pictures are stored under the media's hash: known before the task
    // starts, it names them once and for good.
    Util::getHash(producer);
    QThreadPool::globalInstance()->start(new UpdateThumbnailTask(m_receiver, producer, in, out, row, force), 1);
}

void PlaylistModel::updateThumbnails(int row)
{
    QScopedPointer<Mlt::ClipInfo> info(m_playlist ? m_playlist->clip_info(row) : nullptr);
    if (info && info->producer && info->producer->is_valid())
        startThumbnailTask(*info->producer, info->frame_in, info->frame_out, row, true);
}

void PlaylistModel::refreshThumbnails()
{
    if (!m_playlist || !m_playlist->is_valid())
        return;
    for (int i = 0; i < m_playlist->count(); ++i) {
        QScopedPointer<Mlt::ClipInfo> info(m_playlist->clip_info(i));
        // Not forced, unlike updateThumbnails(), which asks for one row's pictures explicitly.
        if (info && info->producer && info->producer->is_valid())
            startThumbnailTask(*info->producer, info->frame_in, info->frame_out, i, false);
    }
}

// Editing

void PlaylistModel::createPlaylistIfMissing()
{
    if (m_playlist)
        return;
    m_playlist = new Mlt::Playlist(mlt().profile());
    // Marks the profile as chosen, so that it counts as settled from the first clip on. adopt()
    // does the same for playlists that come from elsewhere.
    mlt().profile().set_explicit(1);
    emit created();
}

// The playlist keeps the clip at its points; the producer itself spans its whole length.
void PlaylistModel::insertClip(Mlt::Producer& producer, int row)
{
    EngineLock guard;
    // The points must be read before the producer is widened. A clip of 250 frames set to 50 to 99
    // becomes a producer of 0 to 249 with a playlist entry of 50 to 99, which can later be trimmed
    // outwards again.
    const int in = producer.get_in();
    const int out = producer.get_out();
    producer.set_in_and_out(0, producer.get_length() - 1);
    startThumbnailTask(producer, in, out, row, false);
    // The caller has to have created the playlist and kept `row` within 0 to count, as a wrong row
    // would break the announcement to the views.
    beginInsertRows(QModelIndex(), row, row);
    // The engine's insert is an append and a move, each refreshing the whole playlist.
    if (row == m_playlist->count())
        m_playlist->append(producer, in, out);
    else
        m_playlist->insert(producer, row, in, out);
    endInsertRows();
}

void PlaylistModel::append(Mlt::Producer& producer, bool emitModified)
{
    EngineLock guard;
    createPlaylistIfMissing();
    insertClip(producer, m_playlist->count());
    if (emitModified)
        emit modified();
}

void PlaylistModel::insert(Mlt::Producer& producer, int row)
{
    EngineLock guard;
    createPlaylistIfMissing();
    // A row out of range is pulled in: -1 inserts at the start, anything beyond the count appends.
    insertClip(producer, qBound(0, row, m_playlist->count()));
    emit modified();
}

void PlaylistModel::remove(int row)
{
    EngineLock guard;
    if (!m_playlist || row < 0 || row >= m_playlist->count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_playlist->remove(row);
    endRemoveRows();
    // The last removal reports cleared() in place of modified(). The empty playlist itself is kept
    // and can take new clips.
    if (m_playlist->count() > 0)
        emit modified();
    else
        emit cleared();
}

void PlaylistModel::update(int row, Mlt::Producer& producer, bool copyFilters)
{
    EngineLock guard;
    if (!m_playlist || row < 0 || row >= m_playlist->count())
        return;
    const int in = producer.get_in();
    const int out = producer.get_out();
    producer.set_in_and_out(0, producer.get_length() - 1);
    startThumbnailTask(producer, in, out, row, false);
    if (copyFilters) {
        // The filters are copied while the old clip is still in the list, before the removal
        // below.
        QScopedPointer<Mlt::Producer> old(m_playlist->get_clip(row));
        if (old && old->is_valid()) {
            Mlt::Producer parent(old->parent());
            Mlt::Controller::copyFilters(parent, producer, false, true);
            Mlt::Controller::adjustFilters(producer, 0);
        }
    }
    // Removing and inserting leaves the number of rows as it was, so views get a plain change of
    // one row and keep their selection.
    m_playlist->remove(row);
    m_playlist->insert(producer, row, in, out);
    emitRowChanged(row);
    emit modified();
}

void PlaylistModel::appendBlank(int frames)
{
    EngineLock guard;
    createPlaylistIfMissing();
    const int row = m_playlist->count();
    beginInsertRows(QModelIndex(), row, row);
    // The engine takes the last frame, not the length: a blank of 25 frames is passed as 24.
    m_playlist->blank(frames - 1);
    endInsertRows();
    emit modified();
}

void PlaylistModel::insertBlank(int frames, int row)
{
    EngineLock guard;
    createPlaylistIfMissing();
    row = qBound(0, row, m_playlist->count());
    beginInsertRows(QModelIndex(), row, row);
    m_playlist->insert_blank(row, frames - 1);
    endInsertRows();
    emit modified();
}

void PlaylistModel::move(int from, int to)
{
    EngineLock guard;
    if (!m_playlist)
        return;
    m_playlist->move(from, to);
    emitRowChanged(from);
    emitRowChanged(to);
    emit modified();
}

void PlaylistModel::setInOut(int row, int in, int out)
{
    EngineLock guard;
    if (!m_playlist || row < 0 || row >= m_playlist->count())
        return;
    QScopedPointer<Mlt::ClipInfo> info(m_playlist->clip_info(row));
    if (!info || !info->producer || !info->producer->is_valid())
        return;
    Mlt::Producer* current = mlt().producer();
    // Wrapper objects differ even for the same clip, so the engine's own pointers are compared.
    // inChanged and outChanged are sent only if the clip in the player is this row's, and only for
    // the point that really moved.
    const bool open = current && current->is_valid()
                      && current->get_producer() == info->producer->get_producer();
    const bool inChange = open && in != info->frame_in;
    const bool outChange = open && out != info->frame_out;
    m_playlist->resize_clip(row, in, out);
    startThumbnailTask(*info->producer, in, out, row, false);
    // With a single column both limits become column 0, so the signal still names valid cells.
    emit dataChanged(index(row, qMin(int(COLUMN_IN), columnCount() - 1)),
                     index(row, qMin(int(COLUMN_START), columnCount() - 1)));
    emit modified();
    if (inChange)
        emit inChanged(in);
    if (outChange)
        emit outChanged(out);
}

void PlaylistModel::clear()
{
    EngineLock guard;
    if (!m_playlist)
        return;
    // An empty list has no row range to announce, since its last row would be -1. cleared() is
    // sent in either case.
    if (m_playlist->count() > 0) {
        beginRemoveRows(QModelIndex(), 0, m_playlist->count() - 1);
        m_playlist->clear();
        endRemoveRows();
    }
    emit cleared();
}

void PlaylistModel::close()
{
    EngineLock guard;
    if (!m_playlist)
        return;
    // Rows are removed from the views while the playlist still exists. The pointer is null before
    // closed() goes out, so receivers that query the model find it empty.
    clear();
    delete m_playlist;
    m_playlist = nullptr;
    emit closed();
}

// Adopting playlists

void PlaylistModel::dropPlaylist()
{
    if (!m_playlist)
        return;
    // Same steps as clear() and close(), but without cleared() or closed(), because a replacement
    // normally follows and listeners should not take this for the user emptying the list.
    if (m_playlist->count() > 0) {
        beginRemoveRows(QModelIndex(), 0, m_playlist->count() - 1);
        m_playlist->clear();
        endRemoveRows();
    }
    delete m_playlist;
    m_playlist = nullptr;
}

void PlaylistModel::adopt(Mlt::Playlist* playlist)
{
    // Takes ownership in every case: an invalid playlist is deleted and m_playlist stays as it
    // was. Callers run dropPlaylist() first and then tell success by m_playlist being set.
    if (!playlist->is_valid()) {
        delete playlist;
        return;
    }
    if (playlist->count() > 0) {
        // The insertion is announced before the pointer is set, so that the model still counts no
        // rows at that moment.
        beginInsertRows(QModelIndex(), 0, playlist->count() - 1);
        m_playlist = playlist;
        endInsertRows();
    } else {
        m_playlist = playlist;
    }
    mlt().profile().set_explicit(1);
}

void PlaylistModel::load()
{
    // The old list goes first, so the model is left without a playlist if the controller has none
    // to offer.
    dropPlaylist();
    Mlt::Producer* current = mlt().producer();
    // A clip marked as a playlist would be taken for one by the engine.
    if (!current || !mlt().isPlaylist())
        return;
    // Mlt::Playlist accepts only a service that the engine identifies as a playlist, and it does
    // so by these two properties. With other values the wrapper would be invalid and adopt() would
    // discard it.
    current->set("mlt_type", "mlt_producer");
    current->set("resource", "<playlist>");
    adopt(new Mlt::Playlist(*current));
    if (m_playlist)
        emit loaded();
}

void PlaylistModel::setPlaylist(Mlt::Playlist& playlist)
{
    if (!playlist.is_valid())
        return;
    // The argument must not be the playlist already held here, since this call empties that one
    // before it could be adopted again.
    dropPlaylist();
    adopt(new Mlt::Playlist(playlist));
    if (!m_playlist)
        return;
    KadrionSettings& settings = KadrionSettings::singleton();
    if (settings.playerGPU() && settings.playlistThumbnails() != QLatin1String("hidden"))
        refreshThumbnails();
    emit loaded();
}

bool PlaylistModel::restore(const QString& xml)
{
    auto producer = new Mlt::Producer(mlt().profile(), "xml-string", xml.toUtf8().constData());
    // The type may show in the stored _original_type or in the producer's own type; either is
    // enough.
    const bool playlist = producer->get_int("_original_type") == mlt_service_playlist_type
                          || producer->type() == mlt_service_playlist_type;
    if (!producer->is_valid() || !playlist) {
        LOG_ERROR() << "failed to restore playlist from XML";
        delete producer;
        return false;
    }
    producer->set("resource", "<playlist>");
    // load() reads its playlist from the controller, so the producer has to be set there first. On
    // success listeners get loaded() and then restored().
    if (mlt().setProducer(producer) != 0)
        return false;
    load();
    mlt().pause();
    emit restored();
    return true;
}

// The bin inside timeline projects

Mlt::Playlist* PlaylistModel::binPlaylist()
{
    // Creates the list if needed, so the result is not null. The model keeps ownership, and the
    // pointer is good only until close(), load() or setPlaylist() replaces the list.
    createPlaylistIfMissing();
    return m_playlist;
}

void PlaylistModel::adoptBin(Mlt::Playlist& playlist)
{
    setPlaylist(playlist);
}
