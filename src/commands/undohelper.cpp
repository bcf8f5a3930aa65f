#include "undohelper.h"

#include <QDebug>
#include <QScopedPointer>

#include <algorithm>
#include <memory>

#include "enginelock.h"
#include "logger.h"
#include "mltcontroller.h"
#include "models/mixlinks.h"
#include "models/multitrackmodel.h"
#include "models/multitrackmodel_p.h"

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

void clearData(Mlt::Properties& properties, const char* name)
{
    properties.set(name, static_cast<void*>(nullptr), 0);
}

// One playlist entry read by index alone, through the engine's own calls: the
// clip info adds up the lengths of every entry before it and the wrappers take
// a reference each, which a walk over a long track cannot afford.
struct Entry {
    mlt_producer cut = nullptr;
    mlt_producer parentProducer = nullptr;
    int in = -1;
    int out = -1;
    bool blank = false;

    Entry(Mlt::Playlist& playlist, int index)
        : cut(mlt_playlist_get_clip(playlist.get_playlist(), index))
    {
        if (!cut)
            return;
        in = mlt_producer_get_in(cut);
        out = mlt_producer_get_out(cut);
        parentProducer = mlt_producer_cut_parent(cut);
        // Every blank of a playlist is a cut of the playlist's own blank producer.
        blank = parentProducer == &playlist.get_playlist()->blank;
    }
    bool valid() const { return cut != nullptr; }
    // The producer the entry plays; none for a blank.
    mlt_producer parent() const { return blank ? nullptr : parentProducer; }
    // The entry's uuid, given to it now when it has none yet.
    QUuid uuid() const
    {
        Mlt::Properties properties(MLT_PRODUCER_PROPERTIES(cut));
        return mlt().ensureHasUuid(properties);
    }
    QUuid knownUuid() const
    {
        Mlt::Properties properties(MLT_PRODUCER_PROPERTIES(cut));
        return mlt().uuid(properties);
    }
};

// True when no track walked holds two blanks in a row or ends with a blank (but
// for the one-frame blank of an otherwise empty track).
class TidyCheck
{
public:
    void see(int row, const Entry& entry);
    bool tidy() const;

private:
    int m_row = -1;
    bool m_blank = false;
    bool m_lone = false;
    bool m_tidy = true;
};

void TidyCheck::see(int row, const Entry& entry)
{
    if (row != m_row) {
        m_tidy = m_tidy && (!m_blank || m_lone);
        m_row = row;
        m_lone = entry.blank && entry.out == entry.in;
    } else {
        m_tidy = m_tidy && !(m_blank && entry.blank);
        m_lone = false;
    }
    m_blank = entry.blank;
}

bool TidyCheck::tidy() const
{
    return m_tidy && (!m_blank || m_lone);
}

} // namespace

// One track's entries as the record has them, and how many at each end are
// already as they were: only the part between is taken out and put back.
struct UndoHelper::Span {
    int row = -1;
    QVector<QUuid> target;
    int keepFront = 0;
    int keepBack = 0;
    int currentCount = 0;
};

UndoHelper::UndoHelper(MultitrackModel& model)
    : m_model(model)
{
}

UndoHelper::~UndoHelper()
{
    stopListening();
}

void UndoHelper::listen()
{
    stopListening();
    m_listener = QObject::connect(&m_model, &MultitrackModel::clipAboutToChange,
                                  [this](const QUuid& uuid, Mlt::Producer* parent) { keep(uuid, parent); });
}

void UndoHelper::stopListening()
{
    if (m_listener)
        QObject::disconnect(m_listener);
    m_listener = QMetaObject::Connection();
}

void UndoHelper::releaseParents()
{
    for (ClipState& state : m_state)
        state.cut = Mlt::Producer();
    m_sharing.clear();
    m_cuts.clear();
}

// The first change of an entry's producer during the edit: its text is kept as it
// is now, for it and for every entry that plays the same producer.
void UndoHelper::keep(const QUuid& uuid, Mlt::Producer* parent)
{
    auto found = m_state.find(uuid);
    if (found == m_state.end() || found->kept || found->blank || !parent || !parent->is_valid())
        return;
    const QString xml = mlt().XML(parent);
    const QVector<QUuid> sharing = m_sharing.value(parent->get_producer(), {uuid});
    for (const QUuid& id : sharing) {
        auto state = m_state.find(id);
        if (state != m_state.end() && !state->kept) {
            state->xml = xml;
            state->kept = true;
        }
    }
}

template <typename Visit>
void UndoHelper::forEachEntry(Visit visit)
{
    for (int row = 0; row < m_model.trackList().size(); ++row) {
        std::unique_ptr<Mlt::Playlist> playlist(m_model.playlistOf(row));
        if (!playlist)
            continue;
        const int count = playlist->count();
        for (int i = 0; i < count; ++i) {
            const Entry entry(*playlist, i);
            if (entry.valid())
                visit(row, i, entry);
        }
    }
}

// Each clip's cut is held while recording, so that the walk after the edit knows
// it by its cut alone and no other entry can take its address.
void UndoHelper::recordBeforeState()
{
    m_state.clear();
    m_clipsAdded.clear();
    m_addedAt.clear();
    m_insertedOrder.clear();
    m_sharing.clear();
    m_cuts.clear();
    // Most producers play in one entry: only a second one makes a list of them.
    QHash<mlt_producer, QUuid> firstUser;
    forEachEntry([&](int row, int i, const Entry& entry) {
        const QUuid uuid = entry.uuid();
        m_insertedOrder << uuid;
        ClipState& state = *m_state.insert(uuid, ClipState());
        state.oldTrack = row;
        state.oldIndex = i;
        state.blank = entry.blank;
        state.frameIn = entry.in;
        state.frameOut = entry.out;
        m_cuts.insert(entry.cut, uuid);
        if (mlt_producer parent = entry.parent()) {
            state.cut = Mlt::Producer(entry.cut);
            const auto first = firstUser.constFind(parent);
            if (first == firstUser.constEnd()) {
                firstUser.insert(parent, uuid);
            } else {
                QVector<QUuid>& users = m_sharing[parent];
                if (users.isEmpty())
                    users << first.value();
                users << uuid;
            }
        }
    });
    listen();
}

bool UndoHelper::walkAfter(QSet<QUuid>& seen)
{
    seen.clear();
    m_clipsAdded.clear();
    m_addedAt.clear();
    TidyCheck check;
    forEachEntry([&](int row, int i, const Entry& entry) {
        check.see(row, entry);
        const auto known = m_cuts.constFind(entry.cut);
        auto state = known == m_cuts.constEnd() ? m_state.end() : m_state.find(known.value());
        // A blank's cut lives in its playlist and is not held: a new cut may have taken its address.
        if (state != m_state.end() && state->blank && entry.knownUuid() != known.value())
            state = m_state.end();
        if (state == m_state.end()) {
            m_clipsAdded << entry.uuid();
            m_addedAt << QPoint(i, row);
            m_affectedTracks << row;
            return;
        }
        seen << known.value();
        state->newTrack = row;
        state->newIndex = i;
        state->changes = NoChange;
        if (row != state->oldTrack || i != state->oldIndex) {
            state->changes = PositionChanged;
            m_affectedTracks << state->oldTrack << row;
        }
        if (state->kept && entry.parent()) {
            Mlt::Producer parent(entry.parent());
            state->sameContent = mlt().XML(&parent) == state->xml;
            if (!state->sameContent) {
                state->changes |= ContentChanged;
                m_affectedTracks << row;
            }
        }
        if (entry.in != state->frameIn || entry.out != state->frameOut) {
            state->changes |= InOutChanged;
            state->inDelta = state->frameIn - entry.in;
            state->outDelta = entry.out - state->frameOut;
            m_affectedTracks << row;
        }
    });
    for (int row = 0; row < m_model.trackList().size(); ++row) {
        std::unique_ptr<Mlt::Playlist> playlist(m_model.playlistOf(row));
        if (playlist && playlist->count() == 0)
            return false;
    }
    return check.tidy();
}

// Whatever the edit was, the state it is undone to and redone to is a tidy one.
// The edit's own steps leave the blanks tidy as a rule: the walk that records the
// state tells, and the blanks are merged and the state walked again only when not.
void UndoHelper::recordAfterState()
{
    m_model.adjustBackgroundDuration();
    m_model.adjustTrackFilters();
    QSet<QUuid> seen;
    if (!walkAfter(seen)) {
        m_model.upkeep();
        walkAfter(seen);
    }
    for (const QUuid& uuid : qAsConst(m_insertedOrder)) {
        if (seen.contains(uuid))
            continue;
        ClipState& state = m_state[uuid];
        state.changes = ClipRemoved;
        m_affectedTracks << state.oldTrack;
        // Whatever the hints, a clip the edit took away must be rebuilt on undo.
        if (!state.blank && !state.kept && state.cut.is_valid()) {
            state.xml = mlt().XML(&state.cut.parent());
            state.kept = true;
        }
    }
    stopListening();
    releaseParents();
}

bool UndoHelper::addedAsRecorded() const
{
    for (int k = 0; k < m_addedAt.size(); ++k) {
        std::unique_ptr<Mlt::Playlist> playlist(m_model.playlistOf(m_addedAt.at(k).y()));
        const int index = m_addedAt.at(k).x();
        if (!playlist || index >= playlist->count())
            return false;
        const Entry entry(*playlist, index);
        if (!entry.valid() || entry.knownUuid() != m_clipsAdded.at(k))
            return false;
    }
    return true;
}

void UndoHelper::keepEntry(int trackIndex, int clipIndex)
{
    std::unique_ptr<Mlt::Playlist> playlist(m_model.playlistOf(trackIndex));
    if (!playlist || clipIndex < 0 || clipIndex >= playlist->count())
        return;
    const Entry entry(*playlist, clipIndex);
    if (!entry.valid() || !entry.parent())
        return;
    Mlt::Producer parent(entry.parent());
    keep(entry.knownUuid(), &parent);
}

void UndoHelper::takeKeptStatesFrom(const UndoHelper& later)
{
    for (auto it = later.m_state.constBegin(); it != later.m_state.constEnd(); ++it) {
        if (!it->kept)
            continue;
        auto state = m_state.find(it.key());
        if (state != m_state.end() && !state->kept) {
            state->xml = it->xml;
            state->kept = true;
        }
    }
}

// True when entry `index` is the recorded entry, unchanged.
bool UndoHelper::unchanged(Mlt::Playlist& playlist, int index, const QUuid& uuid) const
{
    const auto state = m_state.constFind(uuid);
    if (state == m_state.constEnd() || state->kept)
        return false;
    const Entry entry(playlist, index);
    if (!entry.valid() || entry.knownUuid() != uuid)
        return false;
    return entry.in == state->frameIn && entry.out == state->frameOut && entry.blank == state->blank;
}

// True when entry `index` is the recorded entry as the edit left it.
bool UndoHelper::asLeft(Mlt::Playlist& playlist, int index, const QUuid& uuid) const
{
    const auto state = m_state.constFind(uuid);
    if (state == m_state.constEnd() || !inPlace(*state))
        return false;
    const Entry entry(playlist, index);
    if (!entry.valid() || entry.knownUuid() != uuid)
        return false;
    return entry.in == state->frameIn - state->inDelta && entry.out == state->frameOut + state->outDelta
           && entry.blank == state->blank;
}

// An entry the edit kept, with its content as it was, goes back by its points alone.
bool UndoHelper::inPlace(const ClipState& state)
{
    return !(state.changes & (ContentChanged | ClipRemoved)) && (!state.kept || state.sameContent);
}

// True when the after-state record puts the recorded entry, with its content as it
// was before the edit, at entry `index` of track `row`.
bool UndoHelper::recordedInPlace(int row, int index, const QUuid& uuid) const
{
    const auto state = m_state.constFind(uuid);
    return state != m_state.constEnd() && inPlace(*state) && state->newTrack == row && state->newIndex == index;
}

// Entries at the ends that stay get their points back; the engine walks the whole
// track once for each, so only those whose points the edit changed are resized.
// Gives the rows, as they will be once the span is back, whose points changed
// quietly: they are announced when the playlist has taken the points up.
QVector<int> UndoHelper::restorePoints(int row, Mlt::Playlist& playlist, const Span& span)
{
    QVector<int> quiet;
    // Entries taken out or put back after this walk the playlist anyway.
    const bool changesFollow = span.currentCount - span.keepBack > span.keepFront
                               || span.target.size() - span.keepBack > span.keepFront;
    auto restore = [&](int index, int restoredIndex, const QUuid& uuid) {
        const ClipState& state = *m_state.constFind(uuid);
        if (!(state.changes & InOutChanged))
            return;
        const Entry entry(playlist, index);
        if (!entry.valid() || (entry.in == state.frameIn && entry.out == state.frameOut))
            return;
        if (changesFollow && !entry.blank && !mlt_playlist_clip_is_mix(playlist.get_playlist(), index)) {
            Mlt::Producer cut(entry.cut);
            MultitrackShared::setPointsQuietly(playlist, cut, state.frameIn, state.frameOut);
            quiet << restoredIndex;
            return;
        }
        playlist.resize_clip(index, state.frameIn, state.frameOut);
        m_model.announce(row, index, {MultitrackModel::DurationRole, MultitrackModel::InPointRole,
                                      MultitrackModel::OutPointRole});
    };
    for (int i = 0; i < span.keepFront; ++i)
        restore(i, i, span.target.at(i));
    for (int b = 0; b < span.keepBack; ++b) {
        const int restoredIndex = span.target.size() - 1 - b;
        restore(span.currentCount - 1 - b, restoredIndex, span.target.at(restoredIndex));
    }
    return quiet;
}

template <class Same> void UndoHelper::findKeptEnds(Span& span, Same same) const
{
    const int shorter = qMin(span.currentCount, span.target.size());
    span.keepFront = 0;
    span.keepBack = 0;
    while (span.keepFront < shorter && same(span.keepFront, span.target.at(span.keepFront)))
        ++span.keepFront;
    while (span.keepBack < shorter - span.keepFront
           && same(span.currentCount - 1 - span.keepBack, span.target.at(span.target.size() - 1 - span.keepBack)))
        ++span.keepBack;
}

// An undo starts from the state the record was taken in, so the record alone tells
// which entries at the ends stay; the track itself is read only at the two edges,
// and read whole when they do not match.
UndoHelper::Span UndoHelper::spanOf(int row, Mlt::Playlist& playlist) const
{
    Span span;
    span.row = row;
    for (const QUuid& uuid : m_insertedOrder)
        if (m_state.constFind(uuid)->oldTrack == row)
            span.target << uuid;
    span.currentCount = playlist.count();
    findKeptEnds(span, [&](int index, const QUuid& uuid) { return recordedInPlace(row, index, uuid); });
    const bool frontHolds = span.keepFront == 0
                            || asLeft(playlist, span.keepFront - 1, span.target.at(span.keepFront - 1));
    const bool backHolds = span.keepBack == 0
                           || asLeft(playlist, span.currentCount - span.keepBack,
                                     span.target.at(span.target.size() - span.keepBack));
    if (!frontHolds || !backHolds) {
        LOG_WARNING() << "track" << row << "is not as the snapshot left it; reading it whole";
        findKeptEnds(span, [&](int index, const QUuid& uuid) { return unchanged(playlist, index, uuid); });
    }
    return span;
}

Mlt::Producer* UndoHelper::rebuild(const QUuid& uuid, QHash<QUuid, Mlt::Producer>& current) const
{
    const ClipState& state = *m_state.constFind(uuid);
    if (state.kept) {
        auto producer = MultitrackShared::producerFromText(state.xml.toUtf8().constData());
        if (!producer->is_valid()) {
            LOG_WARNING() << "cannot rebuild the clip" << uuid << "from its XML";
            delete producer;
            return nullptr;
        }
        if (producer->type() == mlt_service_tractor_type)
            producer->set("mlt_type", "mlt_producer");
        return producer;
    }
    // An entry the edit did not change is still on the timeline, somewhere in the part taken out.
    const auto found = current.constFind(uuid);
    if (found != current.constEnd())
        return new Mlt::Producer(*found);
    LOG_WARNING() << "the clip" << uuid << "is gone; its place stays blank";
    return nullptr;
}

void UndoHelper::clearMixLinks(Mlt::Playlist& playlist, int index)
{
    if (index < 0 || index >= playlist.count())
        return;
    QScopedPointer<Mlt::Producer> cut(playlist.get_clip(index));
    if (!cut || !cut->is_valid())
        return;
    MixLinks::unlink(*cut);
    if (cut->parent().get_data("mlt_mix"))
        clearData(cut->parent(), "mlt_mix");
}

// A transition beside a rebuilt clip mixes that clip's producer, not the one it was made from.
void UndoHelper::repairTransitions(Mlt::Playlist& playlist, int index, Mlt::Producer& clip)
{
    const struct {
        int entry;
        int track;
    } sides[] = {{index + 1, 0}, {index - 1, 1}};
    for (const auto& side : sides) {
        if (side.entry < 0 || side.entry >= playlist.count())
            continue;
        QScopedPointer<Mlt::Producer> neighbour(playlist.get_clip(side.entry));
        if (!neighbour || !neighbour->is_valid() || !neighbour->parent().get("kadrion:transition"))
            continue;
        Mlt::Tractor mix(neighbour->parent());
        if (!mix.is_valid())
            continue;
        QScopedPointer<Mlt::Producer> track(mix.track(side.track));
        if (!track || !track->is_valid() || track->parent().get_service() == clip.parent().get_service())
            continue;
        QScopedPointer<Mlt::Producer> cut(clip.parent().cut(track->get_in(), track->get_out()));
        mix.set_track(*cut, side.track);
    }
}

void UndoHelper::restoreSpan(int row, Mlt::Playlist& playlist, const Span& span,
                             QHash<QUuid, Mlt::Producer>& current)
{
    const QVector<int> quiet = restorePoints(row, playlist, span);
    const QModelIndex track = m_model.index(row);
    auto announceQuiet = [&] {
        for (int index : quiet)
            m_model.announce(row, index, {MultitrackModel::DurationRole, MultitrackModel::InPointRole,
                                          MultitrackModel::OutPointRole});
    };
    const int first = span.keepFront;
    const int lastCurrent = span.currentCount - span.keepBack - 1;
    if (lastCurrent >= first) {
        for (int i = first - 1; i <= lastCurrent + 1; ++i)
            clearMixLinks(playlist, i);
        if (lastCurrent == playlist.count() - 1) {
            // The whole end of the track goes (a long append undone): the model
            // takes it off the cheaper way.
            m_model.truncateTrack(row, first);
        } else {
            m_model.removeEntries(row, first, lastCurrent);
        }
    }
    const int targetEnd = span.target.size() - span.keepBack;
    if (targetEnd <= first) {
        announceQuiet();
        return;
    }
    m_model.beginInsertRows(track, first, targetEnd - 1);
    for (int j = first; j < targetEnd; ++j) {
        const QUuid& uuid = span.target.at(j);
        const ClipState& state = *m_state.constFind(uuid);
        QScopedPointer<Mlt::Producer> producer(state.blank ? nullptr : rebuild(uuid, current));
        if (producer)
            MultitrackShared::insertEntry(playlist, *producer, j, state.frameIn, state.frameOut);
        else
            MultitrackShared::insertBlankEntry(playlist, j, state.frameOut - state.frameIn);
        QScopedPointer<Mlt::Producer> cut(playlist.get_clip(j));
        if (cut && cut->is_valid())
            mlt().setUuid(*cut, uuid);
    }
    m_model.endInsertRows();
    announceQuiet();
    for (int j = qMax(0, first - 1); j <= targetEnd && j < playlist.count(); ++j) {
        QScopedPointer<Mlt::Producer> cut(playlist.get_clip(j));
        if (!cut || !cut->is_valid() || playlist.is_blank(j) || cut->parent().get("kadrion:transition"))
            continue;
        repairTransitions(playlist, j, *cut);
        if (j >= first && j < targetEnd)
            m_model.startAudioLevels(cut->parent(), m_model.makeIndex(row, j));
    }
}

// True when no two blanks meet where the span's entries went back, and the track
// neither ends with a blank (but for the one-frame blank of an empty track) nor is empty.
bool UndoHelper::restoredTidy(Mlt::Playlist& playlist, const Span& span)
{
    mlt_playlist entries = playlist.get_playlist();
    const int count = playlist.count();
    const int end = qMin(count - 1, span.target.size() - span.keepBack);
    for (int i = qMax(1, span.keepFront); i <= end; ++i)
        if (MultitrackShared::isBlankEntry(entries, i - 1) && MultitrackShared::isBlankEntry(entries, i))
            return false;
    if (count == 0)
        return false;
    return !MultitrackShared::isBlankEntry(entries, count - 1) || (count == 1 && playlist.clip_length(0) == 1);
}

// Puts every touched track back as recorded. Entries still as they were at either
// end of a track stay; the part between is taken out and put back, each entry
// from its kept text or, when the edit did not change it, from its producer.
void UndoHelper::undoChanges()
{
    EngineLock guard;
    QList<int> rows = m_affectedTracks.values();
    std::sort(rows.begin(), rows.end());
    QList<Span> spans;
    QHash<QUuid, Mlt::Producer> current;
    for (int row : qAsConst(rows)) {
        std::unique_ptr<Mlt::Playlist> playlist(m_model.playlistOf(row));
        if (!playlist)
            continue;
        const Span span = spanOf(row, *playlist);
        for (int i = span.keepFront; i < span.currentCount - span.keepBack; ++i) {
            QScopedPointer<Mlt::Producer> cut(playlist->get_clip(i));
            if (!cut || !cut->is_valid() || playlist->is_blank(i))
                continue;
            const QUuid uuid = mlt().uuid(*cut);
            if (!uuid.isNull())
                current.insert(uuid, cut->parent());
        }
        spans << span;
    }
    bool tidy = true;
    for (const Span& span : qAsConst(spans)) {
        std::unique_ptr<Mlt::Playlist> playlist(m_model.playlistOf(span.row));
        if (!playlist)
            continue;
        restoreSpan(span.row, *playlist, span, current);
        tidy = tidy && restoredTidy(*playlist, span);
    }
    m_clipsAdded.clear();
    m_addedAt.clear();
    // The rest of each track is as the tidy after-state left it: only where entries
    // went back can blanks meet.
    if (tidy) {
        m_model.adjustBackgroundDuration();
        m_model.adjustTrackFilters();
    } else {
        m_model.upkeep();
    }
    // No modified signal for a rebuild of whole tracks: the upkeep above is what it would bring.
    if (!(m_hints & HintRebuildTracks))
        emit m_model.modified();
}

void UndoHelper::debugPrintState() const
{
    qDebug() << "timeline state: {";
    for (int row = 0; row < m_model.trackList().size(); ++row) {
        std::unique_ptr<Mlt::Playlist> playlist(m_model.playlistOf(row));
        if (!playlist)
            continue;
        QString line = QString("   track %1 (mlt-idx %2):").arg(row).arg(m_model.trackList().at(row).mlt_index);
        for (int i = 0; i < playlist->count(); ++i) {
            QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(i));
            if (!info)
                continue;
            const QUuid uuid = info->cut ? mlt().uuid(*info->cut) : QUuid();
            line += QString(" [ %5 %1 -> %2 (%3 frames) %4]")
                        .arg(info->frame_in)
                        .arg(info->frame_out)
                        .arg(info->frame_count)
                        .arg(playlist->is_blank(i) ? "blank " : "")
                        .arg(uuid.toString());
        }
        LOG_DEBUG() << line;
    }
    qDebug() << "}";
}
