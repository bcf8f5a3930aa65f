#ifndef UNDOHELPER_H
#define UNDOHELPER_H

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVector>

#include <Mlt.h>

class MultitrackModel;

// A snapshot of every timeline entry (clips, blanks, transitions) taken before an
// edit, compared after it, and used to put the timeline back on undo. Entries are
// known by the uuid on their cut. Only entries the edit changes in place or
// removes are kept as MLT XML: the model announces each in-place change while
// the snapshot records, so the rest of a long timeline costs one walk.
class UndoHelper
{
public:
    enum OptimisationHints { HintNone = 0, HintNoXml = 1, HintRebuildTracks = 2 };
    enum ChangeFlags { NoChange = 0, InOutChanged = 1, ContentChanged = 2, PositionChanged = 4, ClipRemoved = 8 };

    explicit UndoHelper(MultitrackModel& model);
    ~UndoHelper();
    UndoHelper(const UndoHelper&) = delete;
    UndoHelper& operator=(const UndoHelper&) = delete;

    void setHints(int hints) { m_hints = hints; }
    int hints() const { return m_hints; }

    void recordBeforeState();
    void recordAfterState();
    void undoChanges();
    // Keeps one entry's text as it is now, before something outside the model
    // (a property panel) changes its producer in place.
    void keepEntry(int trackIndex, int clipIndex);
    // A later snapshot of the same clips (a trim merged into this one's command)
    // hands over what it kept of entries this one never saw change.
    void takeKeptStatesFrom(const UndoHelper& later);
    void debugPrintState() const;

    // Where the after-state record found each entry the edit added: x = index, y = track row.
    QVector<QPoint> addedEntries() const { return m_addedAt; }
    // True when every entry added is there now, as recorded.
    bool addedAsRecorded() const;

    // Rows of the track list the recorded edits touched.
    QSet<int> affectedTracks() const { return m_affectedTracks; }
    int changesOf(const QUuid& uuid) const { return m_state.value(uuid).changes; }

private:
    // Calls visit(row, index, entry, uuid) for every readable entry of every track.
    template <typename Visit>
    void forEachEntry(Visit visit);
    struct ClipState {
        int oldTrack = -1;
        int oldIndex = -1;
        int newTrack = -1;
        int newIndex = -1;
        bool blank = false;
        QString xml;
        int frameIn = -1;
        int frameOut = -1;
        int inDelta = 0;
        int outDelta = 0;
        int changes = NoChange;
        bool kept = false;     // xml holds the entry as it was before the edit
        bool sameContent = false; // kept, and found unchanged after the edit
        Mlt::Producer cut;     // held while recording, so a removed entry can still be written
    };
    struct Span;

    bool walkAfter(QSet<QUuid>& seen);
    void keep(const QUuid& uuid, Mlt::Producer* parent);
    void listen();
    void stopListening();
    void releaseParents();
    bool unchanged(Mlt::Playlist& playlist, int index, const QUuid& uuid) const;
    bool asLeft(Mlt::Playlist& playlist, int index, const QUuid& uuid) const;
    static bool inPlace(const ClipState& state);
    bool recordedInPlace(int row, int index, const QUuid& uuid) const;
    QVector<int> restorePoints(int row, Mlt::Playlist& playlist, const Span& span);
    template <class Same> void findKeptEnds(Span& span, Same same) const;
    Span spanOf(int row, Mlt::Playlist& playlist) const;
    Mlt::Producer* rebuild(const QUuid& uuid, QHash<QUuid, Mlt::Producer>& current) const;
    void restoreSpan(int row, Mlt::Playlist& playlist, const Span& span, QHash<QUuid, Mlt::Producer>& current);
    static bool restoredTidy(Mlt::Playlist& playlist, const Span& span);
    static void clearMixLinks(Mlt::Playlist& playlist, int index);
    static void repairTransitions(Mlt::Playlist& playlist, int index, Mlt::Producer& clip);

    QHash<QUuid, ClipState> m_state;
    QList<QUuid> m_clipsAdded;
    QVector<QPoint> m_addedAt;
    QList<QUuid> m_insertedOrder;
    QSet<int> m_affectedTracks;
    MultitrackModel& m_model;
    int m_hints = HintNone;
    QMetaObject::Connection m_listener;
    QHash<mlt_producer, QVector<QUuid>> m_sharing;
    QHash<mlt_producer, QUuid> m_cuts;
};

#endif
