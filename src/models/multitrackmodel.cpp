/*
 * Presents an MLT tractor to Qt views as a two-level tree, tracks on top and playlist entries
 * below, and carries out the edits on it. m_trackList ties each row to a tractor track; video
 * tracks are prepended and audio tracks appended, so rows run from the topmost video track down to
 * the last audio track, and its mlt_index values must follow any change in the tractor. Reads go
 * from data() through a playlist wrapper made for that call to the engine's entry. Track and clip
 * edits hold an EngineLock, bracket a change in entry count with the matching begin and end row
 * calls, then emit modified, which refits the background and the track filters.
 */
#include "multitrackmodel.h"

#include <QElapsedTimer>
#include <QScopedPointer>

#include <vector>

#include "enginelock.h"
#include "logger.h"
#include "mediabin.h"
#include "mixlinks.h"
#include "multitrackmodel_p.h"
#include "mltcontroller.h"
#include "models/audiolevelstask.h"
#include "proxymanager.h"
#include "settings.h"
#include "util.h"

using namespace MultitrackShared;

namespace {

// Marks an index as a track. A clip index carries the row of its track in internalId instead, so
// this must stay a value that no track row can take.
const quintptr kTrackRow = quintptr(-1);

// An entry's clip info as the engine gives it, but for its start, which the
// engine finds by adding up every entry before: a view reading each row of a
// long track would spend its time there.
Mlt::ClipInfo* infoWithoutStart(Mlt::Playlist& playlist, int row)
{
    // The range is tested before the engine is asked; a row outside it gives nullptr, which
    // clipData() turns into an empty QVariant.
    mlt_playlist list = playlist.get_playlist();
    mlt_producer cut = row >= 0 && row < mlt_playlist_count(list) ? mlt_playlist_get_clip(list, row) : nullptr;
    if (!cut)
        return nullptr;
    mlt_playlist_clip_info info {};
    info.clip = row;
    // The cut holds just the points of this entry; resource, length and frame rate belong to the
    // parent it was cut from.
    info.producer = mlt_producer_cut_parent(cut);
    info.cut = cut;
    // Stands for "not known". clipData() takes the engine's own clip info when StartRole is asked,
    // so this value does not reach a view.
    info.start = -1;
    info.resource = mlt_properties_get(MLT_PRODUCER_PROPERTIES(info.producer), "resource");
    info.frame_in = mlt_producer_get_in(cut);
    info.frame_out = mlt_producer_get_out(cut);
    // Both points are inclusive: in 10 and out 19 make 10 frames.
    info.frame_count = info.frame_out - info.frame_in + 1;
    info.length = mlt_producer_get_length(info.producer);
    info.fps = float(mlt_producer_get_fps(info.producer));
    info.repeat = 1;
    // Mlt::ClipInfo copies the fields out of the local struct, so it may outlive this call. The
    // caller owns it.
    return new Mlt::ClipInfo(&info);
}

// Numbers count from 0 and names from 1, so video number 0 is "V1". Adding and removing tracks
// compare against this text to tell a default name from one the user typed, so a change of the
// format leaves the names in existing documents looking typed.
QString defaultTrackName(TrackType type, int number)
{
    return QString(type == VideoTrackType ? "V%1" : "A%1").arg(number + 1);
}

QString trackName(Mlt::Producer& track)
{
    // A track without the property gives an empty string, since fromUtf8() accepts a null pointer;
    // keepTrackName() relies on that.
    return QString::fromUtf8(track.get("kadrion:name"));
}

void setTrackNameProperty(Mlt::Producer& track, const QString& name)
{
    track.set("kadrion:name", name.toUtf8().constData());
}

// A track without a name gets its default one written into the document.
void keepTrackName(Mlt::Producer& track, TrackType type, int number)
{
    const QString name = trackName(track);
    setTrackNameProperty(track, name.isEmpty() ? defaultTrackName(type, number) : name);
}

// What a track of a document is: a video or audio track by its flags, or by its
// hide bits in documents without them; 0 for tracks that get no row.
int documentTrackKind(Mlt::Producer& track, bool fromOtherEditor)
{
    const QByteArray id = track.get("id");
    // The black background and playlists flagged as such are part of the tractor but not of the
    // timeline, so they are sorted out before the hide bits are looked at.
    if (id == "black_track" || track.get("kadrion:playlist"))
        return 0;
    const int hide = track.get_int("hide");
    // In hide, bit 1 switches off the picture and bit 2 the sound. A track with hide 0 or 2 still
    // shows its picture and counts as video, unless it carries the audio flag.
    if (id != "background" && !track.get("kadrion:audio") && (track.get("kadrion:video") || hide == 0 || hide == 2))
        return VideoTrackType;
    // Only tracks not taken as video get this far. The id "playlist1" is passed over just in
    // documents that have a black_track; elsewhere it may be an ordinary audio track.
    if ((fromOtherEditor && id == "playlist1") || id == "main_bin" || id == "main bin" || track.get("kadrion:video"))
        return 0;
    if (track.get("kadrion:audio") || hide == 1 || hide == 3)
        return AudioTrackType;
    return 0;
}

} // namespace

MultitrackModel::MultitrackModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // These two slots run on every modified signal and must not emit it themselves, or they would
    // call each other without end. adjustBackgroundDuration() emits durationChanged instead.
    connect(this, &MultitrackModel::modified, this, &MultitrackModel::adjustBackgroundDuration);
    connect(this, &MultitrackModel::modified, this, &MultitrackModel::adjustTrackFilters);
    // reload(true) emits this signal and returns. The queued connection runs the reset from the
    // event loop, once the edit that asked for it has unwound.
    connect(this, &MultitrackModel::reloadRequested, this, [this] { reload(); }, Qt::QueuedConnection);
    connect(this, &MultitrackModel::created, this, &MultitrackModel::scaleFactorChanged);
    // The model listens to its own signal. The slot answers with StartRole alone, which its own
    // test turns away, so the second round ends there.
    connect(this, &MultitrackModel::dataChanged, this, &MultitrackModel::announceStartsAfter);
}

MultitrackModel::~MultitrackModel()
{
    delete m_tractor;
}

// An entry whose length changed moves every entry after it: the view places its
// clips by their starts and learns of those moves here.
void MultitrackModel::announceStartsAfter(const QModelIndex& from, const QModelIndex&, const QVector<int>& roles)
{
    // An empty role list means in Qt that everything may have changed, so it counts as a change of
    // length. Track rows are left out: their own length moves no sibling.
    if (!from.isValid() || from.internalId() == kTrackRow || !(roles.isEmpty() || roles.contains(DurationRole)))
        return;
    const QModelIndex track = from.parent();
    const int last = rowCount(track) - 1;
    // With five entries and a change in entry 1, rows 2 to 4 are announced. The last entry has
    // nothing after it to move.
    if (from.row() < last)
        emit dataChanged(index(from.row() + 1, 0, track), index(last, 0, track), {StartRole});
}

// Tree

Mlt::Producer* MultitrackModel::trackProducer(int row) const
{
    if (!m_tractor || row < 0 || row >= m_trackList.size())
        return nullptr;
    // Mlt::Tractor::track() hands out a new wrapper that the caller must delete; callers here hold
    // it in a QScopedPointer. A nullptr result covers a missing tractor, a row out of range and an
    // invalid track alike.
    Mlt::Producer* track = m_tractor->track(m_trackList.at(row).mlt_index);
    if (track && !track->is_valid()) {
        delete track;
        return nullptr;
    }
    return track;
}

// Must run before the playlist is touched, while the index still names the clip and the clip still
// has its old state. Blanks and clips without a uuid are passed over in silence.
void MultitrackModel::aboutToChange(Mlt::Playlist& playlist, int clipIndex)
{
    EngineLock guard;
    if (clipIndex < 0 || clipIndex >= playlist.count() || playlist.is_blank(clipIndex))
        return;
    QScopedPointer<Mlt::Producer> cut(playlist.get_clip(clipIndex));
    if (!cut || !cut->is_valid())
        return;
    const QUuid uuid = mlt().uuid(*cut);
    // The producer passed along belongs to the local cut, which goes away when this method
    // returns, so a receiver must use it during the signal and not keep the pointer.
    if (!uuid.isNull())
        emit clipAboutToChange(uuid, &cut->parent());
}

std::unique_ptr<Mlt::Playlist> MultitrackModel::playlistOf(int row) const
{
    QScopedPointer<Mlt::Producer> track(trackProducer(row));
    if (!track)
        return nullptr;
    // The wrapper refers to the same engine playlist as the track, so edits made through it change
    // the timeline, and deleting it just drops a reference.
    std::unique_ptr<Mlt::Playlist> playlist(new Mlt::Playlist(*track));
    if (!playlist->is_valid())
        return nullptr;
    return playlist;
}

int MultitrackModel::rowCount(const QModelIndex& parent) const
{
    if (!m_tractor)
        return 0;
    if (!parent.isValid())
        return m_trackList.size();
    // Clip entries are leaves. A track index is the one kind of valid parent with rows.
    if (parent.internalId() != kTrackRow)
        return 0;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(parent.row()));
    return playlist ? playlist->count() : 0;
}

int MultitrackModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QModelIndex MultitrackModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column > 0 || row < 0)
        return QModelIndex();
    if (parent.isValid()) {
        if (parent.internalId() != kTrackRow)
            return QModelIndex();
        std::unique_ptr<Mlt::Playlist> playlist(playlistOf(parent.row()));
        if (!playlist || row >= playlist->count())
            return QModelIndex();
        // The clip index remembers its track by row: entry 3 of track 1 is (3, 0) with internalId
        // 1, from which parent() rebuilds (1, 0) with kTrackRow without asking the engine.
        return createIndex(row, column, quintptr(parent.row()));
    }
    if (row >= m_trackList.size())
        return QModelIndex();
    return createIndex(row, column, kTrackRow);
}

QModelIndex MultitrackModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kTrackRow)
        return QModelIndex();
    return createIndex(int(index.internalId()), 0, kTrackRow);
}

QModelIndex MultitrackModel::makeIndex(int trackIndex, int clipIndex) const
{
    // An unknown track gives an invalid index here. Passed on as a parent, it would stand for the
    // root, and the clip number would be taken for a track row.
    const QModelIndex track = index(trackIndex);
    return track.isValid() ? index(clipIndex, 0, track) : QModelIndex();
}

QHash<int, QByteArray> MultitrackModel::roleNames() const
{
    // itemData() asks clipRole() for each key of this table, so a role added here is also read
    // whenever a view fetches a whole clip.
    return {
        {NameRole, "name"},
        {ResourceRole, "resource"},
        {ServiceRole, "mlt_service"},
        {IsBlankRole, "blank"},
        {StartRole, "start"},
        {DurationRole, "duration"},
        {InPointRole, "in"},
        {OutPointRole, "out"},
        {FramerateRole, "fps"},
        {IsMuteRole, "mute"},
        {IsHiddenRole, "hidden"},
        {IsAudioRole, "audio"},
        {AudioLevelsRole, "audioLevels"},
        {IsCompositeRole, "composite"},
        {IsLockedRole, "locked"},
        {FadeInRole, "fadeIn"},
        {FadeOutRole, "fadeOut"},
        {IsTransitionRole, "isTransition"},
        {FileHashRole, "hash"},
        {SpeedRole, "speed"},
        {IsFilteredRole, "filtered"},
        {IsBottomVideoRole, "isBottomVideo"},
        {AudioIndexRole, "audioIndex"},
    };
}

QVariant MultitrackModel::data(const QModelIndex& index, int role) const
{
    if (!m_tractor || !index.isValid())
        return QVariant();
    // The display text differs by level: a track shows its name, a clip its resource.
    if (index.internalId() == kTrackRow)
        return trackData(index.row(), role == Qt::DisplayRole ? NameRole : role);
    return clipData(index, role == Qt::DisplayRole ? ResourceRole : role);
}

QVariant MultitrackModel::trackData(int row, int role) const
{
    QScopedPointer<Mlt::Producer> track(trackProducer(row));
    if (!track)
        return QVariant();
    // at() is within range here, since trackProducer() has already turned away rows outside the
    // list.
    const TrackEntry& entry = m_trackList.at(row);
    switch (role) {
    case NameRole:
        return trackName(*track);
    case DurationRole:
        return Mlt::Playlist(*track).get_playtime();
    case IsMuteRole:
        // The two flags share the hide property, bit 2 for sound and bit 1 for picture. The result
        // is the masked number, so mute reads as 2 or 0 rather than true or false.
        return track->get_int("hide") & 2;
    case IsHiddenRole:
        return track->get_int("hide") & 1;
    case IsAudioRole:
        return entry.type == AudioTrackType;
    case IsCompositeRole: {
        // Compositing is a state of the blend transition, not of the track. A track without a
        // blend, or with a disabled one, counts as not composited.
        QScopedPointer<Mlt::Transition> blend(findBlendTransition(entry.mlt_index));
        return blend && blend->is_valid() && !blend->get_int("disable");
    }
    case IsLockedRole:
        return track->get_int("kadrion:lock");
    case IsFilteredRole:
        return isFiltered(*track);
    case IsBottomVideoRole:
        // Number 0 is the lowest video track, whose blend is kept disabled because there is no
        // video track beneath it.
        return entry.type == VideoTrackType && entry.number == 0;
    default:
        return QVariant();
    }
}

QVariant MultitrackModel::clipData(const QModelIndex& index, int role) const
{
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(int(index.internalId())));
    if (!playlist)
        return QVariant();
    // StartRole is the one role that needs the engine's walk over the earlier entries; the others
    // take the cheap lookup.
    QScopedPointer<Mlt::ClipInfo> info(role == StartRole ? playlist->clip_info(index.row())
                                                         : infoWithoutStart(*playlist, index.row()));
    if (!info)
        return QVariant();
    return clipRole(*playlist, *info, index, role);
}

// A view showing a clip asks for all its roles at once: the clip is looked up once.
QMap<int, QVariant> MultitrackModel::itemData(const QModelIndex& index) const
{
    if (!m_tractor || !index.isValid() || index.internalId() == kTrackRow)
        return QAbstractItemModel::itemData(index);
    QMap<int, QVariant> roles;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(int(index.internalId())));
    // The full clip info is right here, since StartRole is among the roles asked and one walk
    // serves them all.
    QScopedPointer<Mlt::ClipInfo> info(playlist ? playlist->clip_info(index.row()) : nullptr);
    if (!info)
        return roles;
    // Built once and shared by later calls, as the role table does not change while the program
    // runs.
    static const QList<int> kRoles = MultitrackModel::roleNames().keys();
    for (int role : kRoles)
        roles.insert(role, clipRole(*playlist, *info, index, role));
    // data() answers DisplayRole for a clip with its resource, so the map has to hold the same
    // pair for views that read it from here.
    roles.insert(Qt::DisplayRole, roles.value(ResourceRole));
    return roles;
}

// Answers one role from clip info the caller has already looked up. StartRole is right only if
// that info came from the engine's clip_info(); with infoWithoutStart() it would be -1.
QVariant MultitrackModel::clipRole(Mlt::Playlist& playlist, Mlt::ClipInfo& info, const QModelIndex& index,
                                   int role) const
{
    Mlt::Producer* producer = info.producer;
    const bool valid = producer && producer->is_valid();
    switch (role) {
    case NameRole:
        return valid ? clipTitle(*producer) : QString();
    case ResourceRole: {
        QString resource = QString::fromUtf8(info.resource);
        // "<producer>" is a placeholder rather than a file, so the service name is shown in its
        // place when there is one.
        if (resource == "<producer>" && valid && producer->get("mlt_service"))
            resource = QString::fromUtf8(producer->get("mlt_service"));
        return resource;
    }
    case ServiceRole:
        return valid ? QVariant(QString::fromUtf8(producer->get("mlt_service"))) : QVariant();
    case IsBlankRole:
        return bool(playlist.is_blank(index.row()));
    case StartRole:
        return info.start;
    case DurationRole:
        return info.frame_count;
    case InPointRole:
        return info.frame_in;
    case OutPointRole:
        return info.frame_out;
    case FramerateRole:
        return info.fps;
    case IsAudioRole:
        return m_trackList.at(int(index.internalId())).type == AudioTrackType;
    case AudioLevelsRole: {
        // A clip whose sound is off (detached to a clip of its own) shows none.
        if (!valid || !producer->get_data("_kadrion:audio-levels") || hasNoSound(*producer))
            return QVariant();
        // The list is copied under the producer's lock, so a writer that takes the same lock
        // cannot change it halfway through the copy.
        producer->lock();
        const QVariantList levels = *static_cast<QVariantList*>(producer->get_data("_kadrion:audio-levels"));
        producer->unlock();
        return levels;
    }
    case FadeInRole:
        return valid ? fadeLength(*producer, true) : 0;
    case FadeOutRole:
        return valid ? fadeLength(*producer, false) : 0;
    case IsTransitionRole:
        return isTransition(playlist, index.row());
    case FileHashRole:
        return valid ? Util::getHash(*producer) : QString();
    case SpeedRole:
        // qstrcmp() accepts null, so a producer without a service name falls through to normal
        // speed.
        if (valid && !qstrcmp(producer->get("mlt_service"), "timewarp"))
            return producer->get_double("warp_speed");
        return 1.0;
    case IsFilteredRole:
        return valid && isFiltered(*producer);
    case AudioIndexRole:
        return valid ? QVariant(QString::fromUtf8(producer->get("audio_index"))) : QVariant();
    default:
        return QVariant();
    }
}

QString MultitrackModel::clipTitle(Mlt::Producer& producer) const
{
    QString title;
    // The test is for the property's presence, not its content: a caption set to empty text still
    // wins over the file name.
    if (producer.property_exists("kadrion:caption")) {
        title = QString::fromUtf8(producer.get("kadrion:caption"));
    } else {
        // The name comes from the original resource, so a clip playing its proxy keeps the title
        // of its source.
        title = Util::baseName(ProxyManager::originalResource(producer));
        // The sign of the speed, which gives the direction, is dropped: a warp_speed of -2 reads
        // "name (2x)".
        if (!qstrcmp(producer.get("mlt_service"), "timewarp"))
            title = QString("%1 (%2x)").arg(title).arg(qAbs(producer.get_double("warp_speed")));
    }
    if (title == "<producer>")
        title = QString::fromUtf8(producer.get("mlt_service"));
    if (producer.get_int("kadrion:proxy"))
        title += "\n" + tr("(PROXY)");
    return title;
}

int MultitrackModel::fadeLength(Mlt::Producer& producer, bool fadeIn) const
{
    const char* const* names = fadeIn ? kFadeIns : kFadeOuts;
    QScopedPointer<Mlt::Filter> filter;
    // The names are tried in order and the first filter found ends the loop. Both tables must hold
    // at least three names for the fixed bound.
    for (int i = 0; i < 3 && !(filter && filter->is_valid()); ++i)
        filter.reset(Mlt::Controller::getFilter(names[i], &producer));
    if (!filter || !filter->is_valid())
        return 0;
    const char* length = fadeIn ? "kadrion:animIn" : "kadrion:animOut";
    // A fade that carries its own animation length is measured by that; for others the whole
    // length of the filter is the fade.
    return filter->property_exists(length) ? filter->get_int(length) : filter->get_length();
}

bool MultitrackModel::isFiltered() const
{
    return m_tractor && isFiltered(*m_tractor);
}

bool MultitrackModel::isFiltered(Mlt::Service& service)
{
    for (int i = 0; i < service.filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(service.filter(i));
        // MLT's loader attaches normalising filters of its own and marks them with _loader. They
        // do not count as filters of the user.
        if (filter && filter->is_valid() && !filter->get_int("_loader"))
            return true;
    }
    return false;
}

bool MultitrackModel::isTransition(Mlt::Playlist& playlist, int clipIndex) const
{
    QScopedPointer<Mlt::Producer> clip(playlist.get_clip(clipIndex));
    // The mark sits on the parent of the cut, the tractor that mixes the two clips, not on the
    // entry itself.
    return clip && clip->is_valid() && clip->parent().property_exists("kadrion:transition");
}

int MultitrackModel::bottomVideoTractorIndex() const
{
    // Video rows run from top to bottom, so the first one met from the end is the bottom track.
    // Without video tracks the answer is 0, the tractor index of the background.
    for (int row = m_trackList.size() - 1; row >= 0; --row)
        if (m_trackList.at(row).type == VideoTrackType)
            return m_trackList.at(row).mlt_index;
    return 0;
}

// Track list

void MultitrackModel::refreshTrackList()
{
    // The list must be empty on entry, as load() leaves it: the rows found are added to it and
    // nothing is cleared here.
    if (!m_tractor || m_tractor->count() < 1)
        return;
    QList<QSharedPointer<Mlt::Producer>> tracks;
    bool fromOtherEditor = false;
    for (int i = 0; i < m_tractor->count(); ++i) {
        tracks << QSharedPointer<Mlt::Producer>(m_tractor->track(i));
        // Gathered over all tracks before any is sorted, since one black_track changes how the
        // others are read.
        fromOtherEditor |= tracks.last() && !qstrcmp(tracks.last()->get("id"), "black_track");
    }
    int videoCount = 0;
    int audioCount = 0;
    for (int i = 0; i < tracks.size(); ++i) {
        Mlt::Producer* track = tracks.at(i).data();
        if (!track)
            continue;
        const int kind = documentTrackKind(*track, fromOtherEditor);
        if (kind == VideoTrackType) {
            const int number = videoCount++;
            keepTrackName(*track, VideoTrackType, number);
            // Tractor order is bottom up and row order top down, hence the prepend. Video tracks
            // at 1 and 2 and an audio track at 3 give the rows V2 (index 2), V1 (index 1) and A1
            // (index 3).
            m_trackList.prepend({VideoTrackType, number, i});
            if (number == 0) {
                // The bottom video track composites onto nothing.
                QScopedPointer<Mlt::Transition> blend(findBlendTransition(i));
                if (blend && blend->is_valid())
                    blend->set("disable", 1);
            }
        } else if (kind == AudioTrackType) {
            const int number = audioCount++;
            keepTrackName(*track, AudioTrackType, number);
            m_trackList.append({AudioTrackType, number, i});
        }
    }
}

// Properties

int MultitrackModel::trackHeight() const
{
    const int height = m_tractor ? m_tractor->get_int("kadrion:trackHeight") : KadrionSettings::singleton().timelineTrackHeight();
    // A document that stores no height reads as 0 and falls back to the user's setting, held to at
    // least 10.
    return height ? height : qMax(10, KadrionSettings::singleton().timelineTrackHeight());
}

void MultitrackModel::setTrackHeight(int height)
{
    EngineLock guard;
    if (!m_tractor)
        return;
    KadrionSettings::singleton().setTimelineTrackHeight(height);
    // Read back from the settings rather than taken from the argument, so the document stores the
    // very value the settings hold.
    m_tractor->set("kadrion:trackHeight", KadrionSettings::singleton().timelineTrackHeight());
    emit trackHeightChanged();
}

double MultitrackModel::scaleFactor() const
{
    const double scale = m_tractor ? m_tractor->get_double("kadrion:scaleFactor") : 0;
    // A missing property reads as 0, which is no usable scale, so zero and negative values give
    // the default of 1.01.
    return scale > 0 ? scale : 1.01;
}

void MultitrackModel::setScaleFactor(double scale)
{
    if (!m_tractor)
        return;
    m_tractor->set("kadrion:scaleFactor", scale);
    emit scaleFactorChanged();
}

// Loading and closing

void MultitrackModel::load()
{
    EngineLock guard;
    if (m_tractor) {
        // The old rows go in a reset of their own, before the new producer is looked at. If that
        // one turns out to have no tracks, the model is left empty and consistent.
        beginResetModel();
        delete m_tractor;
        m_tractor = nullptr;
        m_trackList.clear();
        endResetModel();
    }
    Mlt::Producer* current = mlt().producer();
    if (!current || !current->is_valid())
        return;
    // Only a real tractor may be told apart as one: a producer that merely plays a
    // timeline (one made for another profile, say) has no tracks to edit.
    if (!current->get_data("multitrack"))
        return;
    // MLT tells the type of a service by these two properties. They must be in place before
    // Mlt::Tractor wraps the producer, or the wrapper would not be valid.
    current->set("mlt_type", "mlt_producer");
    current->set("resource", "<tractor>");
    // An explicit profile is one MLT must not replace by guessing from a clip.
    profile().set_explicit(1);
    m_tractor = new Mlt::Tractor(*current);
    if (!m_tractor->is_valid()) {
        delete m_tractor;
        m_tractor = nullptr;
        return;
    }
    // The order matters: refreshTrackList() fills the rows that upgradeDocument() needs to find
    // the bottom video track, and upkeep() measures the tracks through those same rows.
    loadPlaylistFromTractor();
    updateProducerCacheSize();
    refreshTrackList();
    upgradeDocument();
    upkeep();
    if (!m_trackList.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, m_trackList.size() - 1);
        endInsertRows();
        startAllAudioLevels();
    }
    emit loaded();
    emit filteredChanged();
}

void MultitrackModel::close()
{
    EngineLock guard;
    if (!m_tractor)
        return;
    // The rows leave while the tractor is still there. Without it rowCount() gives 0, and the
    // removal announced to the views would not match the model.
    if (!m_trackList.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, m_trackList.size() - 1);
        m_trackList.clear();
        endRemoveRows();
    }
    delete m_tractor;
    m_tractor = nullptr;
    emit closed();
}

void MultitrackModel::newTractor()
{
    // Precondition: m_tractor is null, since a former one is not released here. No signal is sent
    // either; the callers emit created() once the tractor has its first track.
    m_tractor = new Mlt::Tractor(profile());
    profile().set_explicit(1);
    m_tractor->set("kadrion", 1);
    retainPlaylist();
    // Has to come before any other track, so the background becomes track 0, where the mixes and
    // adjustBackgroundDuration() expect it.
    addBackgroundTrack();
}

bool MultitrackModel::createTractorIfMissing()
{
    // Methods that already hold an EngineLock call this one and others that take it again, so the
    // lock has to allow nesting on one thread.
    EngineLock guard;
    if (m_tractor) {
        if (m_trackList.isEmpty())
            addVideoTrack();
        return true;
    }
    // addVideoTrack() calls back into this method when there is no tractor. Creating the tractor
    // first is what ends that round trip.
    newTractor();
    addVideoTrack();
    emit created();
    return true;
}

void MultitrackModel::retainPlaylist()
{
    Mlt::Playlist* bin = m_mediaBin ? m_mediaBin->binPlaylist() : nullptr;
    if (!m_mediaBin) {
        // Without a media bin the model keeps a playlist of its own, made once and reused, so a
        // document has a bin to save in either case.
        if (!m_ownBin)
            m_ownBin.reset(new Mlt::Playlist(profile()));
        bin = m_ownBin.get();
    }
    if (!bin || !bin->is_valid() || !m_tractor)
        return;
    bin->set("id", "main_bin");
    const QByteArray name = QString("xml_retain %1").arg("main_bin").toUtf8();
    // A property named "xml_retain" plus an id makes MLT's XML consumer write that service along
    // with the tractor. The pointer is stored without a destructor, so the bin must stay alive as
    // long as the tractor refers to it.
    m_tractor->set(name.constData(), bin->get_service(), 0);
}

void MultitrackModel::loadPlaylistFromTractor()
{
    // When MLT loads a document, services outside the tractor's graph are kept under xml_retain,
    // looked up by their id.
    Mlt::Properties retained(static_cast<mlt_properties>(m_tractor->get_data("xml_retain")));
    if (retained.is_valid()) {
        auto serviceOf = [&retained](const char* id) {
            return Mlt::Service(static_cast<mlt_service>(retained.get_data(id)));
        };
        Mlt::Service service = serviceOf("main_bin");
        // Documents may spell the id with a space. The type is tested as well, so an unrelated
        // service under the first id does not hide a playlist under the second.
        if (!service.is_valid() || service.type() != mlt_service_playlist_type)
            service = serviceOf("main bin");
        if (service.is_valid() && service.type() == mlt_service_playlist_type) {
            Mlt::Playlist bin(service);
            if (m_mediaBin)
                m_mediaBin->adoptBin(bin);
            else
                m_ownBin.reset(new Mlt::Playlist(bin));
        }
    }
    // Runs whether or not a bin was found, so the tractor refers to the model's present bin under
    // the id main_bin from here on.
    retainPlaylist();
}

void MultitrackModel::upgradeDocument()
{
    // Starts at 1 because track 0 lies beneath the others and has nothing to be composited onto.
    for (int i = 1; i < m_tractor->count(); ++i) {
        QScopedPointer<Mlt::Transition> old(findTrackTransition("composite", i));
        if (!old || !old->is_valid())
            continue;
        Mlt::Transition blend(profile(), "frei0r.cairoblend");
        if (!blend.is_valid())
            continue;
        // The on or off state and the lower track are read before the old transition leaves the
        // field. If the new plugin is missing, the loop has already moved on and the old
        // transition stays in use.
        blend.set("disable", old->get_int("disable"));
        const int aTrack = old->get_a_track();
        disconnectFromField(*old);
        m_tractor->plant_transition(blend, aTrack, i);
    }

    QScopedPointer<Mlt::Service> service(m_tractor->producer());
    // Collected first and disconnected afterwards: taking a service out during the walk would
    // break the chain of producers the walk follows.
    QList<Mlt::Filter*> retired;
    while (service && service->is_valid()) {
        if (service->type() == mlt_service_filter_type && !qstrcmp(service->get("mlt_service"), "movit.rect"))
            retired << new Mlt::Filter(*service);
        service.reset(service->producer());
    }
    for (Mlt::Filter* filter : retired) {
        disconnectFromField(*filter);
        delete filter;
    }

    const int bottom = bottomVideoTractorIndex();
    for (const TrackEntry& entry : qAsConst(m_trackList)) {
        if (entry.type != VideoTrackType)
            continue;
        QScopedPointer<Mlt::Transition> blend(findBlendTransition(entry.mlt_index));
        // A blend on track 0 goes straight onto the background and keeps doing so; the others are
        // pointed at the bottom video track.
        if (blend && blend->is_valid() && blend->get_a_track() != 0)
            blend->set("a_track", bottom);
    }

    QScopedPointer<Mlt::Producer> track(m_tractor->track(0));
    if (track && track->is_valid()) {
        Mlt::Playlist background(*track);
        QScopedPointer<Mlt::ClipInfo> info(background.is_valid() ? background.clip_info(0) : nullptr);
        // MLT copies properties that begin with "set." onto the frames of a producer, so frames of
        // the background carry test_audio 0, as those of a new background do.
        if (info && info->producer && info->producer->is_valid() && !qstrcmp(info->producer->get("id"), "black"))
            info->producer->set("set.test_audio", 0);
    }
}

// Tracks

void MultitrackModel::addBackgroundTrack()
{
    Mlt::Playlist playlist(profile());
    playlist.set("id", "background");
    Mlt::Producer black(profile(), "color:0");
    black.set("mlt_image_format", "rgba");
    // Written as the fitting to the tracks writes it, so a timeline back at one frame is as new.
    black.set("length", black.frames_to_time(1, mlt_time_clock));
    // One frame is enough to start with, as adjustBackgroundDuration() stretches it to the longest
    // track later.
    black.set_in_and_out(0, 0);
    black.set("id", "black");
    black.set("set.test_audio", 0);
    playlist.append(black);
    // count() is 0 on a new tractor, so this lands on track 0.
    m_tractor->set_track(playlist, m_tractor->count());
}

Mlt::Playlist* MultitrackModel::newTrackPlaylist(TrackType type) const
{
    auto playlist = new Mlt::Playlist(profile());
    if (type == VideoTrackType) {
        playlist->set("kadrion:video", 1);
    } else {
        playlist->set("kadrion:audio", 1);
        // Bit 1 of hide switches the picture off, so an audio track never covers the video tracks
        // below it in the tractor.
        playlist->set("hide", 1);
    }
    // blank() takes an out point, so 0 makes a blank of one frame. It keeps the track from being
    // empty, and removeBlankPlaceholder() takes it away when the first clip arrives.
    playlist->blank(0);
    return playlist;
}

void MultitrackModel::plantMix(int mltIndex)
{
    Mlt::Transition mix(profile(), "mix");
    mix.set("always_active", 1);
    // With sum the two sounds are added up instead of crossfaded.
    mix.set("sum", 1);
    // Each track is mixed onto track 0, so the order of the tracks does not matter for sound,
    // unlike for the blends.
    m_tractor->plant_transition(mix, 0, mltIndex);
}

Mlt::Transition* MultitrackModel::newBlendTransition()
{
    const bool gpu = KadrionSettings::singleton().playerGPU();
    auto blend = new Mlt::Transition(profile(), gpu ? "movit.overlay" : "frei0r.cairoblend");
    // Without GPU processing a missing cairoblend is replaced by qtblend; on the GPU there is no
    // substitute. The result may therefore be invalid, and callers must test it before planting.
    // They own it too.
    if (!blend->is_valid() && !gpu) {
        delete blend;
        blend = new Mlt::Transition(profile(), "qtblend");
    } else if (blend->is_valid() && !gpu) {
        blend->set("threads", 0);
    }
    return blend;
}

bool MultitrackModel::reportMissingBlendPlugin(Mlt::Transition& transition)
{
    // A true result tells the caller to stop: the plugin is missing and the user has been told.
    if (transition.is_valid())
        return false;
    const bool gpu = KadrionSettings::singleton().playerGPU();
    const QString message = tr("Error: Qovra could not find the %1 plugin on your system.\n\n"
                               "Please install the %2 plugins.")
                                .arg(gpu ? "Movit overlay" : "frei0r cairoblend", gpu ? "Movit" : "frei0r");
    LOG_ERROR() << message;
    emit blendPluginMissing(message);
    return true;
}

void MultitrackModel::updateProducerCacheSize()
{
    // Must be called again after each change in the number of tracks; without a tractor the size
    // goes back to 0.
    Mlt::Controller::setProducerCacheSize(m_tractor ? m_tractor->count() : 0);
}

int MultitrackModel::addVideoTrack()
{
    EngineLock guard;
    // createTractorIfMissing() makes the tractor and calls this method again for the track itself,
    // which then sits in row 0.
    if (!m_tractor) {
        createTractorIfMissing();
        return 0;
    }
    // The blend is made first: without it no part of the track enters the tractor.
    QScopedPointer<Mlt::Transition> blend(newBlendTransition());
    if (reportMissingBlendPlugin(*blend))
        return -1;
    const int i = m_tractor->count();
    QScopedPointer<Mlt::Playlist> playlist(newTrackPlaylist(VideoTrackType));
    m_tractor->set_track(*playlist, i);
    updateProducerCacheSize();
    plantMix(i);
    int videoRows = 0;
    for (const TrackEntry& entry : qAsConst(m_trackList))
        videoRows += entry.type == VideoTrackType;
    // The first video track has nothing to composite onto, so its blend is planted but switched
    // off. It stays there to be switched on if another track is put below.
    blend->set("disable", videoRows == 0 ? 1 : 0);
    // The bottom track is looked up before the new row joins the list: for the first video track
    // this gives 0, for later ones the index of V1.
    m_tractor->plant_transition(*blend, bottomVideoTractorIndex(), i);
    setTrackNameProperty(*playlist, defaultTrackName(VideoTrackType, videoRows));
    beginInsertRows(QModelIndex(), 0, 0);
    // The new track is on top and takes the number of video tracks before it: with V1 and V2
    // present it is number 2, "V3", in row 0.
    m_trackList.prepend({VideoTrackType, videoRows, i});
    endInsertRows();
    emit modified();
    return 0;
}

int MultitrackModel::addAudioTrack()
{
    EngineLock guard;
    const bool creating = !m_tractor;
    if (creating)
        newTractor();
    const int i = m_tractor->count();
    QScopedPointer<Mlt::Playlist> playlist(newTrackPlaylist(AudioTrackType));
    m_tractor->set_track(*playlist, i);
    updateProducerCacheSize();
    plantMix(i);
    int audioRows = 0;
    for (const TrackEntry& entry : qAsConst(m_trackList))
        audioRows += entry.type == AudioTrackType;
    setTrackNameProperty(*playlist, defaultTrackName(AudioTrackType, audioRows));
    // The row is the old size of the list, since audio tracks go at the end. On a tractor just
    // made the list is empty and the row is 0.
    const int row = m_trackList.size();
    beginInsertRows(QModelIndex(), row, row);
    m_trackList.append({AudioTrackType, audioRows, i});
    endInsertRows();
    if (creating)
        emit created();
    emit modified();
    return creating ? 0 : row;
}

void MultitrackModel::insertTrackAbove(int trackIndex, TrackType type)
{
    EngineLock guard;
    const int n = m_trackList.size();
    // Above the first row there is no track to place the new one against, so this becomes a plain
    // addition on top. The same goes for an empty timeline.
    if (!m_tractor || trackIndex <= 0 || n == 0) {
        addVideoTrack();
        return;
    }
    const int a = trackIndex;
    const TrackEntry reference = m_trackList.at(qMin(a, n - 1));
    // These two values steer the loop below: tracks at tractor index e or higher move up by one,
    // and tracks of the new type from the threshold on get the next number.
    int e = reference.mlt_index;
    int threshold = reference.number;
    QScopedPointer<Mlt::Transition> lower;
    QScopedPointer<Mlt::Transition> blend;
    if (type == VideoTrackType) {
        // For video, "above" in the rows means one higher in the tractor. With V2 (index 2), V1
        // (index 1) and A1 (index 3), inserting at row 1 refers to V1 and gives e = 2.
        e = reference.mlt_index + 1;
        lower.reset(findBlendTransition(reference.mlt_index));
        // The row just above tells whether the position lies on the border between video and
        // audio, with a video track above it and an audio track at it.
        const TrackEntry& above = m_trackList.at(qMin(a, n) - 1);
        if (reference.type == AudioTrackType && above.type == VideoTrackType) {
            // The new track goes below every video track: it becomes the bottom one.
            lower.reset(findBlendTransition(above.mlt_index));
            threshold = -1;
            e = 1;
        }
        if (a >= n)
            e = reference.mlt_index;
        blend.reset(newBlendTransition());
        // Tested before anything is renumbered, so a missing plugin leaves tracks and names as
        // they were.
        if (reportMissingBlendPlugin(*blend))
            return;
    } else if (a >= n) {
        addAudioTrack();
        return;
    }

    int videoRows = 0;
    int bottom = 0;
    for (int row = 0; row < n; ++row) {
        TrackEntry& entry = m_trackList[row];
        // Video numbers grow upwards, so tracks above the reference are renumbered and the
        // reference keeps its own. Audio numbers grow downwards and the new track takes the place
        // of the reference, hence >= there.
        const bool renumber = entry.type == type
                              && (type == VideoTrackType ? entry.number > threshold : entry.number >= threshold);
        if (renumber) {
            QScopedPointer<Mlt::Producer> track(m_tractor->track(entry.mlt_index));
            // Compared with the old number, before it is raised: "V2" becomes "V3", while a name
            // the user gave stays.
            if (track && trackName(*track) == defaultTrackName(type, entry.number)) {
                setTrackNameProperty(*track, defaultTrackName(type, entry.number + 1));
                emit dataChanged(index(row), index(row), {NameRole});
            }
            ++entry.number;
        }
        if (entry.type == VideoTrackType) {
            ++videoRows;
            // Rows run downwards, so the value left after the loop is that of the lowest video
            // track. It is read before the shift below.
            bottom = entry.mlt_index;
        }
        if (entry.mlt_index >= e)
            ++entry.mlt_index;
    }

    QScopedPointer<Mlt::Playlist> playlist(newTrackPlaylist(type));
    // The list already has its shifted indexes at this point, so tractor and list agree again once
    // the track is in. The mix is planted after that, since e names the new track only now.
    m_tractor->insert_track(*playlist, e);
    updateProducerCacheSize();
    plantMix(e);
    if (type == VideoTrackType)
        placeBlendBelow(*blend, lower.data(), bottom, e);

    // With two video tracks, row 1 gives 2 - 1 = 1, "V2", and row 2 gives 0, "V1". For audio, row
    // 3 behind two video tracks gives 3 - 2 = 1, "A2".
    const int number = type == VideoTrackType ? videoRows - a : a - videoRows;
    setTrackNameProperty(*playlist, defaultTrackName(type, number));
    beginInsertRows(QModelIndex(), a, a);
    m_trackList.insert(a, {type, number, e});
    // Needs the new row in the list: if the track went to the bottom, the blends must now refer to
    // it and its own must be off.
    resetVideoBlendTransitions();
    endInsertRows();
    emit modified();
}

// Puts the blend of a new track into the chain right after the blend of the
// track below, so tracks composite in their order from the bottom up.
void MultitrackModel::placeBlendBelow(Mlt::Transition& blend, Mlt::Transition* lower, int bottomIndex, int mltIndex)
{
    if (lower && lower->is_valid()) {
        // In MLT's chain of services the consumer of the lower blend is whatever runs right after
        // it.
        QScopedPointer<Mlt::Service> consumer(lower->consumer());
        if (consumer && consumer->is_valid()) {
            if (mltIndex != 1 && consumer->type() == mlt_service_transition_type) {
                LOG_DEBUG() << "inserting transition" << bottomIndex << mltIndex;
                Mlt::Transition next(*consumer);
                mlt_transition_connect(blend.get_transition(), lower->get_service(), bottomIndex, mltIndex);
                // The chain lower, next becomes lower, blend, next. The next blend is connected
                // again with its own two tracks, so just its input changes.
                mlt_transition_connect(next.get_transition(), blend.get_service(), next.get_a_track(),
                                       next.get_b_track());
                return;
            }
            // A track at index 1 is the new bottom one, so its blend has to run before that of the
            // track that was lowest until now.
            if (mltIndex == 1) {
                LOG_DEBUG() << "inserting transition" << 0 << 1;
                QScopedPointer<Mlt::Service> feed(lower->producer());
                if (feed && feed->is_valid()) {
                    // The new blend takes over the input of the lower one and joins track 1 onto
                    // the background, track 0.
                    mlt_transition_connect(blend.get_transition(), feed->get_service(), 0, 1);
                    // The former bottom track now composites onto track 1, the new bottom, and
                    // keeps its own upper track.
                    mlt_transition_connect(lower->get_transition(), blend.get_service(), 1, lower->get_b_track());
                }
                return;
            }
        }
    }
    // Also when the lower blend is the last service before the tractor: planting puts it right after.
    LOG_DEBUG() << "appending transition";
    m_tractor->plant_transition(blend, bottomIndex, mltIndex);
}

void MultitrackModel::resetVideoBlendTransitions()
{
    const int bottom = bottomVideoTractorIndex();
    for (const TrackEntry& entry : qAsConst(m_trackList)) {
        if (entry.type != VideoTrackType)
            continue;
        QScopedPointer<Mlt::Transition> blend(findBlendTransition(entry.mlt_index));
        if (!blend || !blend->is_valid())
            continue;
        // A lower track of 0 means the blend goes onto the background by design, so it is not
        // redirected.
        if (blend->get_a_track() != 0)
            blend->set("a_track", bottom);
        // Exactly one blend is switched off, that of number 0; switching on the others also covers
        // a track that was the bottom one until now.
        if (entry.number != 0)
            blend->set("disable", 0);
        else
            blend->set("disable", 1);
    }
}

void MultitrackModel::removeTrack(int trackIndex)
{
    EngineLock guard;
    if (trackIndex < 0 || trackIndex >= m_trackList.size() || !m_tractor) {
        emit modified();
        return;
    }
    const TrackEntry removed = m_trackList.at(trackIndex);
    // Both transitions are looked up by the track's index, so they must be found and taken out
    // before remove_track() shifts the tracks behind it.
    QScopedPointer<Mlt::Transition> blend(findBlendTransition(removed.mlt_index));
    if (blend && blend->is_valid())
        disconnectFromField(*blend);
    QScopedPointer<Mlt::Transition> mix(findTrackTransition("mix", removed.mlt_index));
    if (mix && mix->is_valid())
        disconnectFromField(*mix);

    beginRemoveRows(QModelIndex(), trackIndex, trackIndex);
    m_tractor->remove_track(removed.mlt_index);
    m_trackList.removeAt(trackIndex);
    endRemoveRows();
    updateProducerCacheSize();

    for (int row = 0; row < m_trackList.size(); ++row) {
        TrackEntry& entry = m_trackList[row];
        // Tractor indexes close the gap whatever the type: with tracks 1, 2 and 3, removing 2
        // turns 3 into 2. Numbers, by contrast, close up within one type.
        if (entry.mlt_index > removed.mlt_index)
            --entry.mlt_index;
        if (entry.type != removed.type || entry.number <= removed.number)
            continue;
        // The old number is kept to recognise a default name: after V1 is gone, the track still
        // called "V2" is renamed to "V1".
        const int oldNumber = entry.number--;
        if (entry.type == VideoTrackType && entry.number == 0) {
            // The new bottom video track: its own blend, wherever it sits in the tractor.
            QScopedPointer<Mlt::Transition> bottomBlend(findBlendTransition(entry.mlt_index));
            if (bottomBlend && bottomBlend->is_valid()) {
                bottomBlend->set("disable", 1);
                // The new bottom track lies straight over the background, so its blend refers to
                // track 0 and no longer to the removed track.
                bottomBlend->set("a_track", 0);
            }
            emit dataChanged(index(row), index(row), {IsBottomVideoRole, IsCompositeRole});
        }
        QScopedPointer<Mlt::Producer> track(m_tractor->track(entry.mlt_index));
        // The index was corrected above, so this fetches the track where it sits now.
        if (track && trackName(*track) == defaultTrackName(entry.type, oldNumber)) {
            setTrackNameProperty(*track, defaultTrackName(entry.type, entry.number));
            emit dataChanged(index(row), index(row), {NameRole});
        }
    }
    emit modified();
}

void MultitrackModel::disconnectFromField(Mlt::Service& service)
{
    QScopedPointer<Mlt::Field> field(m_tractor->field());
    if (field && field->is_valid()) {
        field->disconnect_service(service);
        EngineLock::retire(service);
    }
}

// Track flags

void MultitrackModel::setTrackFlag(int row, int role, const std::function<void(Mlt::Producer&)>& write)
{
    // The shared path of the flag setters: fetch the track, let the caller write, then announce
    // the role. A row out of range ends here, without write or signal. Callers take the
    // EngineLock.
    QScopedPointer<Mlt::Producer> track(trackProducer(row));
    if (!track)
        return;
    write(*track);
    // These two roles change the picture, so the paused frame has to be drawn again.
    if (role == IsHiddenRole || role == IsCompositeRole)
        mlt().refreshConsumer(false);
    emit dataChanged(index(row), index(row), {role});
    emit modified();
}

void MultitrackModel::setTrackName(int row, const QString& value)
{
    EngineLock guard;
    setTrackFlag(row, NameRole, [&value](Mlt::Producer& track) { setTrackNameProperty(track, value); });
}

void MultitrackModel::setTrackMute(int row, bool mute)
{
    EngineLock guard;
    setTrackFlag(row, IsMuteRole, [mute](Mlt::Producer& track) {
        const int hide = track.get_int("hide");
        // Just bit 2 is touched: a hidden track with hide 1 goes to 3 when muted and back to 1
        // afterwards.
        track.set("hide", mute ? (hide | 2) : (hide & ~2));
    });
}

void MultitrackModel::setTrackHidden(int row, bool hidden)
{
    EngineLock guard;
    setTrackFlag(row, IsHiddenRole, [hidden](Mlt::Producer& track) {
        const int hide = track.get_int("hide");
        // The counterpart for bit 1, which leaves the mute bit as it is.
        track.set("hide", hidden ? (hide | 1) : (hide & ~1));
    });
}

void MultitrackModel::setTrackLock(int row, bool lock)
{
    EngineLock guard;
    // An unlocked track carries no lock property, as a new one does.
    setTrackFlag(row, IsLockedRole, [lock](Mlt::Producer& track) {
        // Mlt::Producer has a clear() of its own that hides the one taking a property name, so the
        // call names the base class.
        if (lock)
            track.set("kadrion:lock", 1);
        else
            track.Mlt::Properties::clear("kadrion:lock");
    });
}

void MultitrackModel::setTrackComposite(int row, bool composite)
{
    EngineLock guard;
    // The row is tested here as well, because its mlt_index is read before setTrackFlag() makes
    // its own test.
    if (row < 0 || row >= m_trackList.size())
        return;
    const int mltIndex = m_trackList.at(row).mlt_index;
    setTrackFlag(row, IsCompositeRole, [this, composite, mltIndex](Mlt::Producer&) {
        // The track handed in goes unused: the state is written to the blend, where trackData()
        // reads it.
        QScopedPointer<Mlt::Transition> blend(findBlendTransition(mltIndex));
        if (blend && blend->is_valid())
            blend->set("disable", composite ? 0 : 1);
    });
}

void MultitrackModel::notifyClipIn(int trackIndex, int clipIndex)
{
    // An index of -1, or one past the tracks, skips the signal and the refresh.
    if (trackIndex >= 0 && trackIndex < m_trackList.size() && clipIndex >= 0) {
        const QModelIndex clip = makeIndex(trackIndex, clipIndex);
        emit dataChanged(clip, clip, {AudioLevelsRole});
        mlt().refreshConsumer(false);
    }
    // Cleared even when the indexes are out of range, so a transition being made does not stay
    // marked as under way.
    m_makingTransition = false;
}

void MultitrackModel::notifyClipOut(int trackIndex, int clipIndex)
{
    notifyClipIn(trackIndex, clipIndex);
}

void MultitrackModel::audioLevelsReady(const QModelIndex& index)
{
    emit dataChanged(index, index, {AudioLevelsRole});
}

// Transitions of the tractor

Mlt::Transition* MultitrackModel::findTrackTransition(const QString& service, int mltIndex) const
{
    if (!m_tractor)
        return nullptr;
    const QByteArray name = service.toUtf8();
    QScopedPointer<Mlt::Service> current(m_tractor->producer());
    // The walk starts at the last service before the tractor and follows the producers backwards,
    // through filters and transitions alike, until none is left.
    while (current && current->is_valid()) {
        if (current->type() == mlt_service_transition_type && !qstrcmp(current->get("mlt_service"), name)) {
            auto transition = new Mlt::Transition(*current);
            // A track is the upper side, the b track, of its own mix and blend, which makes that
            // index the key to them. The caller owns the result.
            if (transition->get_b_track() == mltIndex)
                return transition;
            delete transition;
        }
        current.reset(current->producer());
    }
    return nullptr;
}

Mlt::Transition* MultitrackModel::findBlendTransition(int mltIndex) const
{
    // A document may have been made with or without GPU processing, or with the fallback, so all
    // three blend services are tried. Tracks without a blend, such as the background, give
    // nullptr.
    for (const char* name : {"frei0r.cairoblend", "movit.overlay", "qtblend"})
        if (Mlt::Transition* blend = findTrackTransition(name, mltIndex))
            return blend;
    return nullptr;
}

// Upkeep

// Once an edit is whole (the undo snapshot after it, an undo, a load): no track
// holds two blanks in a row or ends with one, and the background and the track
// filters span the timeline. Not on every modified signal: an edit made of
// several model calls passes through such states on its way.
void MultitrackModel::upkeep()
{
    EngineLock guard;
    // Blanks go first, since one at the end of a track would count towards the longest length: 100
    // frames of clips with a trailing blank of 50 would stretch the background to 150.
    compactBlanksOnAllTracks();
    adjustBackgroundDuration();
    adjustTrackFilters();
}

int MultitrackModel::longestTrackLength() const
{
    // The background is not in m_trackList and so not measured; otherwise its own length would
    // keep the timeline from getting shorter.
    int length = 0;
    for (int row = 0; row < m_trackList.size(); ++row) {
        QScopedPointer<Mlt::Producer> track(trackProducer(row));
        if (track)
            length = qMax(length, track->get_length());
    }
    return length;
}

void MultitrackModel::adjustTrackFilters()
{
    EngineLock guard;
    if (!m_tractor)
        return;
    const int length = longestTrackLength();
    // Filters on the tractor apply to the whole timeline and follow its length just like those on
    // the single tracks.
    fitTrackFilters(*m_tractor, length);
    for (int row = 0; row < m_trackList.size(); ++row) {
        QScopedPointer<Mlt::Producer> track(trackProducer(row));
        if (track)
            fitTrackFilters(*track, length);
    }
}

void MultitrackModel::fitTrackFilters(Mlt::Service& service, int length)
{
    // The property holds the last frame from the previous fitting. Without it nothing can be
    // compared yet, so the first call just records the length.
    if (service.property_exists("_kadrion:filter_out")) {
        const int old = service.get_int("_kadrion:filter_out");
        const int count = service.filter_count();
        for (int i = 0; i < count; ++i) {
            QScopedPointer<Mlt::Filter> filter(service.filter(i));
            if (!filter || !filter->is_valid() || filter->get_int("_loader"))
                continue;
            // A filter that ended with the timeline goes on doing so; one with an end of its own
            // stays. When the length goes from 100 to 150, an out of 99 becomes 149 and an out of
            // 50 remains.
            if (filter->get_out() == old)
                filter->set_in_and_out(qMax(filter->get_in(), 0), length - 1);
            else if (filter->get_in() < 0)
                filter->set_in_and_out(0, length - 1);
        }
    }
    // MLT does not write properties with a leading underscore to the document, so a loaded one
    // starts with a fresh record.
    service.set("_kadrion:filter_out", length - 1);
}

void MultitrackModel::adjustBackgroundDuration()
{
    EngineLock guard;
    if (!m_tractor)
        return;
    const int length = longestTrackLength();
    QScopedPointer<Mlt::Producer> track(m_tractor->track(0));
    if (!track || !track->is_valid())
        return;
    // Only our own background (or the older black track) follows the timeline: a
    // first track of real clips is never stretched or cut.
    const QByteArray id = track->get("id");
    if (id != "background" && id != "black_track")
        return;
    Mlt::Playlist background(*track);
    QScopedPointer<Mlt::ClipInfo> info(background.is_valid() ? background.clip_info(0) : nullptr);
    if (!info || !info->producer || !info->producer->is_valid() || length < 1)
        return;
    // This runs after every modified signal. Leaving early when nothing changed spares the rewrite
    // and a needless durationChanged.
    if (info->producer->get_length() == length && info->frame_count == length)
        return;
    const QByteArray time = info->producer->frames_to_time(length, mlt_time_clock);
    // The length goes before the points, since MLT holds the out point within the current length
    // and a longer one would be cut off.
    info->producer->set("length", time.constData());
    info->producer->set_in_and_out(0, length - 1);
    if (info->cut && info->cut->is_valid()) {
        info->cut->set("length", time.constData());
        info->cut->set_in_and_out(0, length - 1);
    }
    // The playlist keeps points of its own for the entry, besides those of the producer and the
    // cut, so all three have to agree.
    background.resize_clip(0, 0, length - 1);
    emit durationChanged();
}

QModelIndex MultitrackModel::multitrackItemIndex(Mlt::Properties& holder) const
{
    // The property reads "clip:track", so "3:1" is entry 3 of track 1. Mind the order, which is
    // the reverse of makeIndex(). Text without exactly two parts gives an invalid index.
    if (!holder.get("_kadrion:multitrack-item"))
        return QModelIndex();
    const QStringList parts = QString::fromUtf8(holder.get("_kadrion:multitrack-item")).split(':');
    if (parts.size() != 2)
        return QModelIndex();
    return makeIndex(parts.at(1).toInt(), parts.at(0).toInt());
}

void MultitrackModel::filterAddedOrRemoved(Mlt::Producer* producer)
{
    EngineLock guard;
    if (!m_tractor || !producer || !producer->is_valid())
        return;
    // Wrappers are made anew for each lookup, so identity is judged by the engine service they
    // refer to.
    if (producer->get_service() == m_tractor->get_service()) {
        emit filteredChanged();
        return;
    }
    // Tested before the tracks, as a producer carrying this property is a clip and its fades are
    // what a view shows of its filters.
    if (producer->get("_kadrion:multitrack-item")) {
        const QModelIndex clip = multitrackItemIndex(*producer);
        if (clip.isValid())
            emit dataChanged(clip, clip, {FadeInRole, FadeOutRole});
        return;
    }
    for (int row = 0; row < m_trackList.size(); ++row) {
        QScopedPointer<Mlt::Producer> track(trackProducer(row));
        if (track && track->get_service() == producer->get_service()) {
            emit dataChanged(index(row), index(row), {IsFilteredRole});
            return;
        }
    }
}

void MultitrackModel::onFilterChanged(Mlt::Service* filter)
{
    EngineLock guard;
    if (!filter || !filter->is_valid())
        return;
    // MLT stores on an attached filter the service it is attached to. A detached filter has none,
    // and there is nothing to announce.
    Mlt::Service service(static_cast<mlt_service>(filter->get_data("service")));
    if (!service.is_valid())
        return;
    const QModelIndex clip = multitrackItemIndex(service);
    const QString name = QString::fromUtf8(filter->get("kadrion:filter"));
    QVector<int> roles;
    if (name == "fadeInMovit" || name == "fadeInBrightness" || name == "fadeInVolume")
        roles << FadeInRole;
    if (name == "fadeOutMovit" || name == "fadeOutBrightness" || name == "fadeOutVolume")
        roles << FadeOutRole;
    // Filters on a track or on the tractor give no clip index, and other filters give no roles, so
    // fades on clips alone lead to a signal.
    if (!roles.isEmpty() && clip.isValid())
        emit dataChanged(clip, clip, roles);
}

void MultitrackModel::reload(bool asynchronous)
{
    EngineLock guard;
    if (!m_tractor)
        return;
    if (asynchronous) {
        // Comes back through the queued connection made in the constructor, as a synchronous call.
        emit reloadRequested();
        return;
    }
    // Nothing changes between the two calls: the reset just makes the views read all rows again
    // from the tractor as it stands.
    beginResetModel();
    endResetModel();
    startAllAudioLevels();
    emit filteredChanged();
}

void MultitrackModel::startAllAudioLevels()
{
    for (int row = 0; row < m_trackList.size(); ++row) {
        std::unique_ptr<Mlt::Playlist> playlist(playlistOf(row));
        if (!playlist)
            continue;
        for (int i = 0; i < playlist->count(); ++i) {
            QScopedPointer<Mlt::Producer> clip(playlist->get_clip(i));
            // An audio_index below 0 means that the clip's sound is off. An unset one reads as 0
            // and is included.
            if (clip && clip->is_valid() && !clip->is_blank() && clip->get_int("audio_index") >= 0)
                startAudioLevels(clip->parent(), makeIndex(row, i));
        }
    }
}

// Finished levels come back through audioLevelsReady.
void MultitrackModel::startAudioLevels(Mlt::Producer& producer, const QModelIndex& index)
{
    AudioLevelsTask::start(producer, this, index);
}

// On success the two references hold the position and the caller owns the returned info. With
// nullptr they hold no usable position, as trackIndex has run past the last track.
Mlt::ClipInfo* MultitrackModel::findClipByUuid(const QUuid& uuid, int& trackIndex, int& clipIndex)
{
    for (trackIndex = 0; trackIndex < m_trackList.size(); ++trackIndex) {
        std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
        if (!playlist)
            continue;
        // By the cut first: the engine's clip info adds up every entry before it.
        for (clipIndex = 0; clipIndex < playlist->count(); ++clipIndex) {
            QScopedPointer<Mlt::Producer> cut(playlist->get_clip(clipIndex));
            if (cut && cut->is_valid() && mlt().uuid(*cut) == uuid)
                return playlist->clip_info(clipIndex);
        }
    }
    return nullptr;
}

// Placement

void MultitrackModel::removeBlankPlaceholder(Mlt::Playlist& playlist, int trackIndex)
{
    // A lone blank means a track without clips. Callers must do this before they take count() as
    // the row for the new entry, because it lowers the count from 1 to 0.
    if (playlist.count() == 1 && playlist.is_blank(0)) {
        beginRemoveRows(index(trackIndex), 0, 0);
        playlist.remove(0);
        endRemoveRows();
    }
}

// The entry is a new cut of the clip's parent with the clip's points.
void MultitrackModel::placeClip(Mlt::Playlist& playlist, int trackIndex, int row, Mlt::Producer& clip)
{
    // The points are kept aside because the producer is opened to its full range next. A clip with
    // points 20 and 79 and 300 frames becomes 0 to 299, and the entry gets 20 to 79.
    const int in = clip.get_in();
    const int out = clip.get_out();
    clip.set_in_and_out(0, clip.get_length() - 1);
    beginInsertRows(index(trackIndex), row, row);
    insertEntry(playlist, clip.parent(), row, in, out);
    endInsertRows();
}

int MultitrackModel::appendClip(int trackIndex, Mlt::Producer& clip, bool requestProxy)
{
    EngineLock guard;
    createTractorIfMissing();
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return -1;
    removeBlankPlaceholder(*playlist, trackIndex);
    // Read after the placeholder is gone, so the first clip of a new track takes row 0.
    const int row = playlist->count();
    std::unique_ptr<Mlt::Producer> proxied(requestProxy ? reopenedOnProxy(clip) : nullptr);
    // proxied owns the reopened clip and has to live until the end of the method, since placed may
    // refer to it.
    Mlt::Producer& placed = proxied ? *proxied : clip;
    placeClip(*playlist, trackIndex, row, placed);
    // Needs the row to be in the model, since makeIndex() gives an invalid index for one that does
    // not exist yet.
    startAudioLevels(placed.parent(), makeIndex(trackIndex, row));
    emit appended(trackIndex, row);
    emit modified();
    // Start plus length is the frame after the new clip, the place where the next one would go.
    emit seeked(playlist->clip_start(row) + playlist->clip_length(row));
    return row;
}

// A proxy swapped in changes the resource only: the clip is opened again on it.
static std::unique_ptr<Mlt::Producer> reopened(Mlt::Producer& clip)
{
    // Writing the clip as XML and reading it back gives a producer of its own that opens the proxy
    // and shares nothing with the clip passed in. If it cannot be opened, nullptr makes the
    // callers place the clip as it is.
    std::unique_ptr<Mlt::Producer> proxied(
        new Mlt::Producer(mlt().profile(), "xml-string", mlt().XML(&clip).toUtf8().constData()));
    return proxied->is_valid() ? std::move(proxied) : nullptr;
}

std::unique_ptr<Mlt::Producer> MultitrackModel::reopenedOnProxy(Mlt::Producer& clip)
{
    return ProxyManager::generateIfNotExists(clip) ? reopened(clip) : nullptr;
}

// Runs step(from, to) over [0, count) in chunks, with progress(done, count) before
// each; a false from it stops the run. Each engine append or removal walks the
// whole track, so the later rows go slower: the chunks are sized to take about a
// quarter of a second each, down to a single row once one row takes that long
// (on a track of tens of thousands of entries), so the window answers between them.
static void inChunks(int count, const std::function<bool(int, int)>& progress,
                     const std::function<void(int, int)>& step)
{
    constexpr qint64 kChunkMs = 250;
    constexpr int kMinChunk = 1;
    int chunk = 50;
    QElapsedTimer timer;
    for (int from = 0; from < count;) {
        // Asked before each chunk with the count done so far, so there is no closing call with
        // done equal to count, and a stop leaves the finished chunks in place.
        if (progress && !progress(from, count))
            break;
        const int to = qMin(count, from + chunk);
        timer.start();
        step(from, to);
        // Scales the chunk by its last time: 50 rows in 500 ms give 25 next. In 10 ms they would
        // give 1250, but growth is held to double, here 100, and to 1000 at most. The inner qMax
        // keeps a time of 0 from dividing.
        chunk = qBound(kMinChunk, int(chunk * kChunkMs / qMax<qint64>(1, timer.elapsed())), qMin(2 * chunk, 1000));
        from = to;
    }
}

// One selection, one upkeep of the tracks and one seek for the whole playlist:
// done per entry they cost more than the entries themselves.
int MultitrackModel::appendClips(int trackIndex, Mlt::Playlist& clips, bool requestProxy,
                                 const std::function<bool(int, int)>& progress)
{
    EngineLock guard;
    createTractorIfMissing();
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return -1;
    bool placed = false;
    // Blanks are not wanted here, so a chunk made of blanks or invalid entries places nothing.
    // That is why success is recorded chunk by chunk.
    inChunks(clips.count(), progress, [&](int from, int to) {
        if (appendChunk(*playlist, trackIndex, clips, from, to, requestProxy, false))
            placed = true;
    });
    // Reached with nothing placed, also when progress stopped the run before the first chunk.
    // After a later stop, the clips already on the track stay and are reported as usual.
    if (!placed)
        return -1;
    const int last = playlist->count() - 1;
    emit appended(trackIndex, last);
    emit modified();
    emit seeked(playlist->clip_start(last) + playlist->clip_length(last));
    return last;
}

// Entries are read by their cut: the engine's clip info adds up every entry before.
// The rows of a chunk are announced together once they are all in the track.
int MultitrackModel::appendChunk(Mlt::Playlist& playlist, int trackIndex, Mlt::Playlist& clips, int from, int to,
                                 bool requestProxy, bool withBlanks)
{
    // Entries of one producer share it: their points are kept apart from it.
    struct Entry {
        // The producer is shared with the other cuts of it, and proxied is set just when the clip
        // was reopened.
        Mlt::Producer parent;
        int in;
        int out;
        std::unique_ptr<Mlt::Producer> proxied;
        Mlt::Producer& placed() { return proxied ? *proxied : parent; }
        int blank = 0;
    };
    std::vector<Entry> entries;
    for (int i = from; i < to; ++i) {
        if (withBlanks && clips.is_blank(i)) {
            // A blank carries its length and no producer. The non-zero length is what tells it
            // from a clip further down.
            entries.push_back({Mlt::Producer(), 0, 0, nullptr, clips.clip_length(i)});
            continue;
        }
        std::unique_ptr<Mlt::Producer> cut(clips.get_clip(i));
        if (!cut || !cut->is_valid() || clips.is_blank(i))
            continue;
        Entry entry {cut->parent(), cut->get_in(), cut->get_out(), nullptr};
        // The points go on the shared producer only for a proxy: each change of them
        // is heard by every cut of it already on the track.
        if (requestProxy && ProxyManager::generateIfNotExists(entry.parent)) {
            entry.parent.set_in_and_out(entry.in, entry.out);
            entry.proxied = reopened(entry.parent);
            if (entry.proxied) {
                // The points are taken from the reopened clip, since those are the ones that fit
                // its own frames.
                entry.in = entry.proxied->get_in();
                entry.out = entry.proxied->get_out();
            }
        }
        entries.push_back(std::move(entry));
    }
    if (entries.empty())
        return 0;
    // With blanks wanted, insertClips() is the caller: openInsertion() has already dealt with the
    // placeholder there, and a lone blank on the track is then one to keep.
    if (!withBlanks)
        removeBlankPlaceholder(playlist, trackIndex);
    const int row = playlist.count();
    beginInsertRows(index(trackIndex), row, row + int(entries.size()) - 1);
    for (Entry& entry : entries) {
        if (entry.blank) {
            // blank() takes an out point, so a gap of 25 frames is blank(24).
            playlist.blank(entry.blank - 1);
            continue;
        }
        Mlt::Producer& clip = entry.placed();
        // Skipped when the range is already full, because setting the points reaches every other
        // cut of the same producer.
        if (clip.get_in() != 0 || clip.get_out() != clip.get_length() - 1)
            clip.set_in_and_out(0, clip.get_length() - 1);
        playlist.append(clip.parent(), entry.in, entry.out);
    }
    endInsertRows();
    // Follows endInsertRows(), since the indexes the results come back to exist from then on.
    // Blanks have no sound to measure.
    for (int k = 0; k < int(entries.size()); ++k)
        if (!entries[k].blank)
            startAudioLevels(entries[k].placed().parent(), makeIndex(trackIndex, row + k));
    return int(entries.size());
}

// Removing k entries from the end of a track of n costs about k * (n - k/2) entry
// visits; emptying it in one pass and appending the first `keep` again costs about
// keep * keep / 2. The cheaper one is taken. Either way the kept entries are the
// same cuts as before, with their properties, filters and links.
void MultitrackModel::truncateTrack(int trackIndex, int keep, const std::function<void(int, int)>& progress)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    // Keeping as many entries as there are, or more, leaves the track alone.
    if (!playlist || keep < 0 || keep >= playlist->count())
        return;
    auto report = [&progress](int done, int count) {
        if (progress)
            progress(done, count);
        // Whatever the listener thinks, the answer is true: a truncation stopped halfway would
        // leave the track at neither the old nor the asked length.
        return true;
    };
    const double off = playlist->count() - keep;
    // Keeping 10 of 1000 costs about 50 against 990 * 505, so the track is refilled. Keeping 900
    // costs 405000 against 100 * 950, so the tail is removed.
    if (double(keep) * keep / 2 < off * (keep + off / 2))
        refill(*playlist, trackIndex, keep, report);
    else
        removeTail(*playlist, trackIndex, keep, report);
}

// Each removal walks the whole track: for many entries, cutting the track at the
// first and putting the entries after the last back on costs less.
void MultitrackModel::removeEntries(int trackIndex, int first, int last)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || first < 0 || last < first || last >= playlist->count())
        return;
    const double count = playlist->count();
    const double off = last - first + 1;
    const double after = count - last - 1;
    const double oneByOne = off * (count - off / 2);
    const double cut = qMin(double(first) * first / 2, (off + after) * (first + (off + after) / 2));
    // Taking 800 entries from the middle of 1000, with 100 on either side, costs 480000 one by
    // one. Cutting costs 5000 and putting the tail back 15000, so the tail goes off and on again.
    if (oneByOne <= cut + after * (first + after / 2)) {
        beginRemoveRows(index(trackIndex), first, last);
        // Goes from last to first, so the indexes still to be removed do not shift.
        for (int i = last; i >= first; --i)
            playlist->remove(i);
        endRemoveRows();
        return;
    }
    std::vector<Mlt::Producer> tail = cutsOf(*playlist, last + 1, playlist->count());
    MixLinks::Held links;
    // The links between transitions and their neighbours are noted while the entries are still on
    // the track, and restored once they are back in their order.
    for (Mlt::Producer& entry : tail)
        links.hold(entry);
    truncateTrack(trackIndex, first);
    appendCuts(*playlist, trackIndex, tail, {});
    links.restore();
}

void MultitrackModel::removeTail(Mlt::Playlist& playlist, int trackIndex, int keep,
                                 const std::function<bool(int, int)>& progress)
{
    const int count = playlist.count() - keep;
    inChunks(count, progress, [&](int from, int to) {
        // Computed anew for each chunk, as the track has become shorter. With 100 entries and 10
        // to keep, the first chunk of 50 takes rows 50 to 99 and the next 10 to 49.
        const int last = playlist.count() - 1;
        const int first = last - (to - from) + 1;
        beginRemoveRows(index(trackIndex), first, last);
        for (int i = last; i >= first; --i)
            playlist.remove(i);
        endRemoveRows();
    });
}

void MultitrackModel::refill(Mlt::Playlist& playlist, int trackIndex, int keep,
                             const std::function<bool(int, int)>& progress)
{
    // The wrappers hold references to the cuts, without which clear() would free them.
    std::vector<Mlt::Producer> cuts = cutsOf(playlist, 0, keep);
    beginRemoveRows(index(trackIndex), 0, playlist.count() - 1);
    playlist.clear();
    endRemoveRows();
    appendCuts(playlist, trackIndex, cuts, progress);
}

std::vector<Mlt::Producer> MultitrackModel::cutsOf(Mlt::Playlist& playlist, int from, int to)
{
    // Covers the range from up to but not including to. Each wrapper adds a reference, so a cut
    // outlives its removal from the playlist for as long as the vector does.
    mlt_playlist entries = playlist.get_playlist();
    std::vector<Mlt::Producer> cuts;
    cuts.reserve(qMax(0, to - from));
    for (int i = from; i < to; ++i)
        cuts.emplace_back(mlt_playlist_get_clip(entries, i));
    return cuts;
}

// The cuts go on as they are, each the same entry it was.
void MultitrackModel::appendCuts(Mlt::Playlist& playlist, int trackIndex, std::vector<Mlt::Producer>& cuts,
                                 const std::function<bool(int, int)>& progress)
{
    mlt_playlist entries = playlist.get_playlist();
    inChunks(int(cuts.size()), progress, [&](int from, int to) {
        // The chunk goes after whatever is on the track by now, so the row is read again each
        // time.
        const int row = playlist.count();
        beginInsertRows(index(trackIndex), row, row + to - from - 1);
        for (int i = from; i < to; ++i) {
            mlt_playlist_append_io(entries, cuts[i].get_producer(), cuts[i].get_in(), cuts[i].get_out());
        }
        endInsertRows();
    });
}

// The row the entries inserted at the position take: the entry there is split
// when the position falls inside it; at or past the end of the track a blank
// fills any gap first.
int MultitrackModel::openInsertion(Mlt::Playlist& playlist, int trackIndex, int position)
{
    // A new track holds a blank of one frame, so its playtime is 1 and position 0 comes down this
    // path, where the placeholder is removed.
    if (position >= playlist.get_playtime() - 1) {
        removeBlankPlaceholder(playlist, trackIndex);
        // Measured after the placeholder is gone. On a track of 100 frames, position 130 gets a
        // blank of 30 first.
        const int gap = position - playlist.get_playtime();
        if (gap > 0)
            appendBlank(playlist, trackIndex, gap);
        return playlist.count();
    }
    int row = playlist.get_clip_index_at(position);
    // An entry that begins exactly at the position needs no split and simply moves back. Otherwise
    // the left part keeps the row and the right part, one further, is where the insertion goes.
    if (playlist.clip_start(row) < position) {
        splitClip(trackIndex, row, position);
        announce(trackIndex, row, {DurationRole});
        ++row;
    }
    return row;
}

// Inserted one by one, each entry has the engine walk the whole track and the
// view lay out a row. Instead the entries after the insertion point come off,
// the clips go on at the end in chunks, and the same entries go back after them,
// with their filters and the links of their transitions. A false from progress
// takes the clips back off the same way; the split at the position stays.
int MultitrackModel::insertClips(int trackIndex, Mlt::Playlist& clips, int position, bool rippleAllTracks,
                                 const std::function<bool(int, int)>& progress)
{
    EngineLock guard;
    createTractorIfMissing();
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || position < 0 || clips.count() < 1)
        return -1;
    // Checked before anything is changed, because openInsertion() would split the entry at this
    // position.
    if (cutsIntoTransition(*playlist, position)) {
        LOG_WARNING() << "clips cannot go inside a transition; nothing is inserted at" << position;
        return -1;
    }
    const int row = openInsertion(*playlist, trackIndex, position);
    std::vector<Mlt::Producer> tail = cutsOf(*playlist, row, playlist->count());
    MixLinks::Held links;
    // Has to happen while the tail is still on the track, as the links are about the order of the
    // entries.
    for (Mlt::Producer& cut : tail)
        links.hold(cut);
    const int tailCount = int(tail.size());
    // The tail counts twice, once coming off and once going back. With 30 entries after the
    // position and 10 clips, the three stages start at 0, 30 and 40 out of 70.
    const int total = 2 * tailCount + clips.count();
    bool go = true;
    auto step = [&](int base) {
        return [&, base](int done, int) {
            // Once false, go stays false and progress is not asked again, so a stop in one stage
            // also skips the stages after it.
            go = go && (!progress || progress(base + done, total));
            return go;
        };
    };
    // Used for taking back: it still reports but ignores the answer, since the way back has to be
    // finished.
    auto anyway = [&](int done, int count) {
        if (progress)
            progress(done, count);
        return true;
    };
    // truncateTrack() runs to its end even on a stop, which just shows in go. The track then ends
    // at row, whatever was answered.
    truncateTrack(trackIndex, row, step(0));
    if (go) {
        inChunks(clips.count(), step(tailCount), [&](int first, int last) {
            appendChunk(*playlist, trackIndex, clips, first, last, true, true);
        });
    }
    // Counted before the tail returns, so it covers the new entries alone, blanks included.
    const int placed = playlist->count() - row;
    if (go)
        appendCuts(*playlist, trackIndex, tail, step(tailCount + clips.count()));
    // Also covers a stop while the tail was going back: the track is cut at row again, which drops
    // clips and a partly restored tail, and the whole tail follows.
    if (!go || placed < 1) {
        truncateTrack(trackIndex, row, anyway);
        appendCuts(*playlist, trackIndex, tail, anyway);
        links.restore();
        return -1;
    }
    links.restore();
    const int start = playlist->clip_start(row);
    // The length is the distance from the first new entry to the first of the tail, or to the end
    // of the track without one, so blanks among the clips count too.
    const int length = (tail.empty() ? playlist->get_playtime() : playlist->clip_start(row + placed)) - start;
    if (rippleAllTracks) {
        const QList<int> others = otherUnlockedTracks(trackIndex);
        if (!others.isEmpty())
            insertSpaceOnTracks(others, position, length);
    }
    emit inserted(trackIndex, row);
    emit modified();
    // Goes to the end of the first inserted entry, not of the whole run.
    emit seeked(start + playlist->clip_length(row), false);
    return row;
}

// Split, join and lift

void MultitrackModel::splitClip(int trackIndex, int clipIndex, int position)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist)
        return;
    QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(clipIndex));
    if (!info || !info->producer || !info->producer->is_valid())
        return;
    // Listeners get the clip whole, before points, filters or entries change.
    aboutToChange(*playlist, clipIndex);
    const int in = info->frame_in;
    const int out = info->frame_out;
    const int count = info->frame_count;
    const int start = info->start;
    // Read before the split, while clipIndex still names the undivided clip.
    const int filterIn = Mlt::Controller::filterIn(*playlist, clipIndex);
    const int filterOut = Mlt::Controller::filterOut(*playlist, clipIndex);
    const bool blank = playlist->is_blank(clipIndex);
    Mlt::Producer& right = *info->producer;
    // The right part keeps the original producer and the left one gets the copy, so filters and
    // settings can differ from here on.
    QScopedPointer<Mlt::Producer> left(copyOf(right));

    if (clipIndex > 0 && !blank && isTransition(*playlist, clipIndex - 1) && left->is_valid()) {
        // The transition before now mixes into the left part.
        QScopedPointer<Mlt::Producer> previous(playlist->get_clip(clipIndex - 1));
        Mlt::Tractor mix(previous->parent());
        QScopedPointer<Mlt::Producer> second(mix.is_valid() ? mix.track(1) : nullptr);
        if (second && second->is_valid()) {
            // The copy is cut at the same points as the track it replaces, so the transition shows
            // the same frames as before.
            QScopedPointer<Mlt::Producer> cut(left->cut(second->get_in(), second->get_out()));
            mix.set_track(*cut, 1);
        }
    }
    // A fade belongs to one end of the clip. The end goes to the right part, so the left loses its
    // fade-outs, and the right loses its fade-ins.
    for (const char* name : kFadeOuts)
        detachFilter(*left, name);
    for (const char* name : kFadeIns)
        detachFilter(right, name);

    // For a clip at frame 100 with points 20 to 79, position 130 gives 30 frames: the left part
    // gets 20 to 49 and the right 50 to 79.
    const int duration = position - start;
    beginInsertRows(index(trackIndex), clipIndex, clipIndex);
    if (blank) {
        insertBlankEntry(*playlist, clipIndex, duration - 1);
        // The original blank has moved one row on and loses the frames now held by the new one
        // before it.
        playlist->resize_clip(clipIndex + 1, in + duration, out);
    } else {
        // The insert takes up the right part's points in its own walk.
        setPointsQuietly(*playlist, *info->cut, in + duration, out);
        insertEntry(*playlist, *left, clipIndex, in, in + duration - 1);
        startAudioLevels(*left, makeIndex(trackIndex, clipIndex));
    }
    endInsertRows();
    if (left->is_valid())
        Mlt::Controller::adjustClipFilters(*left, filterIn, out, 0, count - duration);

    const QModelIndex rightIndex = makeIndex(trackIndex, clipIndex + 1);
    emit dataChanged(rightIndex, rightIndex, {DurationRole, InPointRole, FadeInRole});
    if (!blank)
        startAudioLevels(right, rightIndex);
    // The right part lost its first frames, the left one its last: hence duration in the first
    // place here, and count - duration in the second above.
    Mlt::Controller::adjustClipFilters(right, in, filterOut, duration, 0);
    emit modified();
}

void MultitrackModel::joinClips(int trackIndex, int clipIndex)
{
    EngineLock guard;
    if (clipIndex < 0)
        return;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    // There has to be an entry after this one to join with.
    if (!playlist || clipIndex >= playlist->count() - 1)
        return;
    QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(clipIndex));
    QScopedPointer<Mlt::ClipInfo> next(playlist->clip_info(clipIndex + 1));
    if (!info || !next || !info->producer || !info->producer->is_valid())
        return;
    aboutToChange(*playlist, clipIndex);
    aboutToChange(*playlist, clipIndex + 1);
    const int in = info->frame_in;
    const int out = info->frame_out;
    // The second entry is taken to follow on in the source, as splitClip() leaves it; joining does
    // not check this.
    const int length = next->frame_count;
    Mlt::Producer& clip = *info->producer;
    // With one producer behind both entries the fade-outs are there already, and detaching them
    // would be pointless.
    if (next->producer && next->producer->is_valid() && next->producer->get_service() != clip.get_service()) {
        for (const char* name : kFadeOuts) {
            QScopedPointer<Mlt::Filter> fade(Mlt::Controller::getFilter(name, next->producer));
            if (!fade || !fade->is_valid())
                continue;
            // Moved, not shared: the right part's producer goes away with its entry.
            next->producer->detach(*fade);
            clip.attach(*fade);
        }
    }
    // Undoes the split: points 20 to 49 with a next part of 30 frames become 20 to 79.
    playlist->resize_clip(clipIndex, in, out + length);
    const QModelIndex joined = makeIndex(trackIndex, clipIndex);
    emit dataChanged(joined, joined, {DurationRole, OutPointRole, FadeOutRole});
    startAudioLevels(clip, joined);
    // Comes before the removal, while the index still names the right part and its neighbours can
    // be found.
    clearMixMarkers(trackIndex, clipIndex + 1);
    beginRemoveRows(index(trackIndex), clipIndex + 1, clipIndex + 1);
    playlist->remove(clipIndex + 1);
    endRemoveRows();
    // The negative length says that the clip has grown at its end, the reverse of what splitClip()
    // passes.
    Mlt::Controller::adjustClipFilters(clip, in, out, 0, -length);
    emit modified();
}

bool MultitrackModel::mergeClipWithNext(int trackIndex, int clipIndex, bool dryrun)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex + 1 >= playlist->count())
        return false;
    QScopedPointer<Mlt::ClipInfo> a(playlist->clip_info(clipIndex));
    QScopedPointer<Mlt::ClipInfo> b(playlist->clip_info(clipIndex + 1));
    if (!a || !b || !a->producer || !b->producer || playlist->is_blank(clipIndex) || playlist->is_blank(clipIndex + 1))
        return false;
    // The second clip must go on exactly where the first stops, such as out 49 followed by in 50,
    // and come from the same resource. A gap or an overlap in the source rules out a merge.
    if (QString::fromUtf8(a->resource) != QString::fromUtf8(b->resource) || a->frame_out + 1 != b->frame_in)
        return false;
    // The test run ends before the first signal or change, so it can be asked freely whether a
    // merge is possible.
    if (dryrun)
        return true;
    aboutToChange(*playlist, clipIndex);
    aboutToChange(*playlist, clipIndex + 1);

    for (const char* name : {"fadeInVolume", "fadeOutVolume", "fadeInBrightness", "fadeOutBrightness",
                             "fadeInMovit", "fadeOutMovit"}) {
        QScopedPointer<Mlt::Filter> ours(Mlt::Controller::getFilter(name, a->producer));
        QScopedPointer<Mlt::Filter> theirs(Mlt::Controller::getFilter(name, b->producer));
        // If both clips have the same kind of fade, the first one's is kept; otherwise the copy
        // below would leave two on the merged clip.
        if (ours && ours->is_valid() && theirs && theirs->is_valid()) {
            b->producer->detach(*theirs);
            EngineLock::retire(*theirs);
        }
    }
    Mlt::Controller::copyFilters(*b->producer, *a->producer, false, true);
    const QModelIndex merged = makeIndex(trackIndex, clipIndex);
    emit dataChanged(merged, merged, {FadeInRole, FadeOutRole});
    // The second clip turns into a blank before the first grows over its place. Its filters have
    // been copied by then.
    liftClip(trackIndex, clipIndex + 1);
    // A negative amount moves the out point later, here by the length of the second clip, which b
    // still holds after the lift.
    trimClipOut(trackIndex, clipIndex, -b->frame_count, false, false);
    emit modified();
    return true;
}

void MultitrackModel::liftClip(int trackIndex, int clipIndex)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex >= playlist->count())
        return;
    // Done first, while the entry and its neighbours can still be reached through their indexes.
    clearMixMarkers(trackIndex, clipIndex);
    // The call returns the removed clip as a new wrapper, which is deleted to give up the
    // reference. Later entries keep their starts, as the blank has the clip's length.
    delete playlist->replace_with_blank(clipIndex);
    const QModelIndex lifted = makeIndex(trackIndex, clipIndex);
    // Sent before the blanks are compacted, because that may remove this very row.
    emit dataChanged(lifted, lifted, {ResourceRole, ServiceRole, IsBlankRole, IsTransitionRole});
    compactBlanks(*playlist, trackIndex);
    emit modified();
}

void MultitrackModel::compactBlanks(Mlt::Playlist& playlist, int trackIndex)
{
    EngineLock guard;
    const QModelIndex track = index(trackIndex);
    // Each entry is asked once, by the cheap test: this walks every track after every edit.
    mlt_playlist entries = playlist.get_playlist();
    // Carries the answer for the entry before i through the loop, so no entry needs a second test.
    bool previousBlank = playlist.count() > 0 && isBlankEntry(entries, 0);
    for (int i = 1; i < playlist.count();) {
        const bool blank = isBlankEntry(entries, i);
        if (!previousBlank || !blank) {
            previousBlank = blank;
            ++i;
            continue;
        }
        // Blanks of 10 and 15 frames become one with points 0 to 24, so nothing after them moves
        // in time.
        playlist.resize_clip(i - 1, 0, playlist.clip_length(i - 1) + playlist.clip_length(i) - 1);
        const QModelIndex merged = makeIndex(trackIndex, i - 1);
        emit dataChanged(merged, merged, {DurationRole});
        beginRemoveRows(track, i, i);
        // i is not raised after this: the next entry has moved into its place and is compared with
        // the merged blank, so longer runs shrink to one.
        playlist.remove(i);
        endRemoveRows();
    }
    // After the merging the track can end with one blank at most, so a single test is enough.
    const int last = playlist.count() - 1;
    if (last >= 0 && playlist.is_blank(last)) {
        beginRemoveRows(track, last, last);
        playlist.remove(last);
        endRemoveRows();
    }
    // A track must not stay without entries, so it gets the same one-frame blank as a new track.
    if (playlist.count() == 0) {
        beginInsertRows(track, 0, 0);
        playlist.blank(0);
        endInsertRows();
    }
}

void MultitrackModel::compactBlanksOnAllTracks()
{
    EngineLock guard;
    for (int row = 0; row < m_trackList.size(); ++row) {
        std::unique_ptr<Mlt::Playlist> playlist(playlistOf(row));
        if (playlist)
            compactBlanks(*playlist, row);
    }
}

void MultitrackModel::clearMixMarkers(int trackIndex, int clipIndex)
{
    EngineLock guard;
    std::unique_ptr<Mlt::Playlist> playlist(playlistOf(trackIndex));
    if (!playlist || clipIndex < 0)
        return;
    for (int i = clipIndex - 1; i <= clipIndex + 1; ++i) {
        // Neighbours may lie outside the track: -1 is caught here, an index past the end by the
        // test that follows.
        QScopedPointer<Mlt::Producer> entry(i >= 0 ? playlist->get_clip(i) : nullptr);
        if (!entry || !entry->is_valid())
            continue;
        MixLinks::unlink(*entry);
        // The neighbours lose just their links to this entry; the mix itself is dropped from this
        // clip alone.
        if (i == clipIndex)
            clearData(entry->parent(), "mlt_mix");
    }
}
