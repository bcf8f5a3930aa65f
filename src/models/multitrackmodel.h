#ifndef MULTITRACKMODEL_H
#define MULTITRACKMODEL_H

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

#include <Mlt.h>

class MediaBin;

enum TrackType { AudioTrackType = 3, VideoTrackType = 4 };

struct TrackEntry {
    TrackType type;
    int number;    // ordinal within its kind, from the bottom video or the first audio track
    int mlt_index; // index of the track in the tractor
};

typedef QList<TrackEntry> TrackList;

// The timeline: one MLT tractor seen as a two-level tree. Top rows are the
// tracks (video from the top down, then audio); their children are the
// entries of each track's playlist: clips, blanks and transitions.
class MultitrackModel : public QAbstractItemModel
{
    Q_OBJECT
    // The undo snapshot edits the track playlists itself, with the model's row notifications.
    friend class UndoHelper;
    Q_PROPERTY(int trackHeight READ trackHeight WRITE setTrackHeight NOTIFY trackHeightChanged)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor NOTIFY scaleFactorChanged)
    Q_PROPERTY(bool filtered READ isFiltered NOTIFY filteredChanged)

public:
    enum ModelRoles {
        NameRole = Qt::UserRole + 1,
        ResourceRole,
        ServiceRole,
        IsBlankRole,
        StartRole,
        DurationRole,
        InPointRole,
        OutPointRole,
        FramerateRole,
        IsMuteRole,
        IsHiddenRole,
        IsAudioRole,
        AudioLevelsRole,
        IsCompositeRole,
        IsLockedRole,
        FadeInRole,
        FadeOutRole,
        IsTransitionRole,
        FileHashRole,
        SpeedRole,
        IsFilteredRole,
        IsBottomVideoRole,
        AudioIndexRole
    };

    explicit MultitrackModel(QObject* parent = nullptr);
    ~MultitrackModel() override;

    // The media page whose playlist the timeline document keeps; without one the
    // model keeps a loaded document's bin itself so that saving does not drop it.
    void setMediaBin(MediaBin* bin) { m_mediaBin = bin; }

    Mlt::Tractor* tractor() const { return m_tractor; }
    const TrackList& trackList() const { return m_trackList; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QModelIndex makeIndex(int trackIndex, int clipIndex) const;

    int trackHeight() const;
    void setTrackHeight(int height);
    double scaleFactor() const;
    void setScaleFactor(double scale);
    bool isFiltered() const;
    static bool isFiltered(Mlt::Service& service);

    bool isTransition(Mlt::Playlist& playlist, int clipIndex) const;
    bool cutsIntoTransition(Mlt::Playlist& playlist, int position) const;
    int bottomVideoTractorIndex() const;
    int longestTrackLength() const;
    Mlt::Transition* findTrackTransition(const QString& service, int mltIndex) const;
    Mlt::Transition* findBlendTransition(int mltIndex) const;
    Mlt::ClipInfo* findClipByUuid(const QUuid& uuid, int& trackIndex, int& clipIndex);

    // Loading, closing and tracks.
    void load();
    void close();
    bool createTractorIfMissing();
    int addVideoTrack();
    int addAudioTrack();
    void insertTrackAbove(int trackIndex, TrackType type);
    void removeTrack(int trackIndex);

    // Placement helpers.
    void removeRegion(int trackIndex, int position, int length);
    void insertSpaceOnTracks(const QList<int>& trackIndexes, int position, int length);

    // Trims and transitions: the tests a drag asks before it acts.
    bool trimClipInValid(int trackIndex, int clipIndex, int delta, bool ripple);
    bool trimClipOutValid(int trackIndex, int clipIndex, int delta, bool ripple);
    bool addTransitionValid(int fromTrack, int toTrack, int clipIndex, int position, bool ripple);
    bool trimTransitionInValid(int trackIndex, int clipIndex, int delta);
    bool trimTransitionOutValid(int trackIndex, int clipIndex, int delta);
    bool addTransitionByTrimInValid(int trackIndex, int clipIndex, int delta);
    bool addTransitionByTrimOutValid(int trackIndex, int clipIndex, int delta);
    bool removeTransitionByTrimInValid(int trackIndex, int clipIndex, int delta);
    bool removeTransitionByTrimOutValid(int trackIndex, int clipIndex, int delta);
    void moveLastFilterBeforeAudio(Mlt::Producer& producer);

    // Split, join and blank upkeep.
    bool mergeClipWithNext(int trackIndex, int clipIndex, bool dryrun);
    void compactBlanks(Mlt::Playlist& playlist, int trackIndex);
    void compactBlanksOnAllTracks();
    void clearMixMarkers(int trackIndex, int clipIndex);

signals:
    void created();
    void loaded();
    void closed();
    void modified();
    void seeked(int position, bool seekPlayer = true);
    void trackHeightChanged();
    void scaleFactorChanged();
    void showStatusMessage(QString);
    void durationChanged();
    void filteredChanged();
    void reloadRequested();
    void appended(int trackIndex, int clipIndex);
    void inserted(int trackIndex, int clipIndex);
    void overWritten(int trackIndex, int clipIndex);
    // A new video track could not get its blend transition; the window shows the text.
    void blendPluginMissing(const QString& message);
    // Sent before an entry's producer (its filters or properties) is changed in
    // place, so an undo snapshot can keep what it was.
    void clipAboutToChange(const QUuid& uuid, Mlt::Producer* parent);

public slots:
    void refreshTrackList();
    void setTrackName(int row, const QString& value);
    void setTrackMute(int row, bool mute);
    void setTrackHidden(int row, bool hidden);
    void setTrackComposite(int row, bool composite);
    void setTrackLock(int row, bool lock);
    int trimClipIn(int trackIndex, int clipIndex, int delta, bool ripple, bool rippleAllTracks);
    void notifyClipIn(int trackIndex, int clipIndex);
    int trimClipOut(int trackIndex, int clipIndex, int delta, bool ripple, bool rippleAllTracks);
    void notifyClipOut(int trackIndex, int clipIndex);
    bool moveClip(int fromTrack, int toTrack, int clipIndex, int position, bool ripple, bool rippleAllTracks);
    bool shiftClip(int trackIndex, int clipIndex, int position);
    int overwriteClip(int trackIndex, Mlt::Producer& clip, int position, bool seek = true);
    QString overwrite(int trackIndex, Mlt::Producer& clip, int position, bool seek = true, bool notify = true);
    void placeOver(int trackIndex, Mlt::Producer& clip, int position, bool seek = true, bool notify = true,
                   Mlt::Playlist* overwritten = nullptr);
    int insertClip(int trackIndex, Mlt::Producer& clip, int position, bool rippleAllTracks, bool seek = true,
                   bool notify = true);
    // Unless asked not to, the clip's proxy is requested (or swapped in when made) before it is placed.
    int appendClip(int trackIndex, Mlt::Producer& clip, bool requestProxy = true);
    // Every entry of a playlist but its blanks, in order, each as appendClip would
    // place it; progress(done, count) is called between chunks of rows and stops
    // the append when it gives false. Gives the last row appended, or -1.
    int appendClips(int trackIndex, Mlt::Playlist& clips, bool requestProxy,
                    const std::function<bool(int, int)>& progress = {});
    // Takes the track back to its first `keep` entries, as they are, in chunks of
    // rows with progress(done, count) between them.
    void truncateTrack(int trackIndex, int keep, const std::function<void(int, int)>& progress = {});
    // Takes the entries first to last off the track; those after them move up as they are.
    void removeEntries(int trackIndex, int first, int last);
    // The entries of a playlist, blanks too, in order at the position, as one
    // insertion; progress(done, count) is called between chunks of rows and a false
    // from it leaves the track as it was but for a split at the position. Gives
    // the row of the first entry, or -1.
    int insertClips(int trackIndex, Mlt::Playlist& clips, int position, bool rippleAllTracks,
                    const std::function<bool(int, int)>& progress = {});
    void removeClip(int trackIndex, int clipIndex, bool rippleAllTracks);
    void liftClip(int trackIndex, int clipIndex);
    void splitClip(int trackIndex, int clipIndex, int position);
    void joinClips(int trackIndex, int clipIndex);
    void fadeIn(int trackIndex, int clipIndex, int duration);
    void fadeOut(int trackIndex, int clipIndex, int duration);
    int addTransition(int trackIndex, int clipIndex, int position, bool ripple, bool rippleAllTracks);
    void removeTransition(int trackIndex, int clipIndex);
    void removeTransitionByTrimIn(int trackIndex, int clipIndex, int delta);
    void removeTransitionByTrimOut(int trackIndex, int clipIndex, int delta);
    void trimTransitionIn(int trackIndex, int clipIndex, int delta);
    void trimTransitionOut(int trackIndex, int clipIndex, int delta);
    int addTransitionByTrimIn(int trackIndex, int clipIndex, int delta);
    void addTransitionByTrimOut(int trackIndex, int clipIndex, int delta);
    void filterAddedOrRemoved(Mlt::Producer* producer);
    void onFilterChanged(Mlt::Service* filter);
    void reload(bool asynchronous = false);
    void adjustBackgroundDuration();
    void adjustTrackFilters();
    void upkeep();
    void replace(int trackIndex, int clipIndex, Mlt::Producer& clip, bool copyFilters = true);
    Q_INVOKABLE void audioLevelsReady(const QModelIndex& index);

private:
    Mlt::Producer* trackProducer(int row) const;
    void aboutToChange(Mlt::Playlist& playlist, int clipIndex);
    std::unique_ptr<Mlt::Playlist> playlistOf(int row) const;
    QString clipTitle(Mlt::Producer& producer) const;
    int fadeLength(Mlt::Producer& producer, bool fadeIn) const;
    QVariant trackData(int row, int role) const;
    QVariant clipData(const QModelIndex& index, int role) const;
    QVariant clipRole(Mlt::Playlist& playlist, Mlt::ClipInfo& info, const QModelIndex& index, int role) const;

    void newTractor();
    void addBackgroundTrack();
    void retainPlaylist();
    void loadPlaylistFromTractor();
    void upgradeDocument();
    Mlt::Transition* newBlendTransition();
    bool reportMissingBlendPlugin(Mlt::Transition& transition);
    void plantMix(int mltIndex);
    Mlt::Playlist* newTrackPlaylist(TrackType type) const;
    void placeBlendBelow(Mlt::Transition& blend, Mlt::Transition* lower, int bottomIndex, int mltIndex);
    void resetVideoBlendTransitions();
    void disableBlendOfFirstTrack();
    void disconnectFromField(Mlt::Service& service);
    void fitTrackFilters(Mlt::Service& service, int length);
    void startAllAudioLevels();
    void startAudioLevels(Mlt::Producer& producer, const QModelIndex& index);
    void removeBlankPlaceholder(Mlt::Playlist& playlist, int trackIndex);
    void placeClip(Mlt::Playlist& playlist, int trackIndex, int row, Mlt::Producer& clip);
    static std::unique_ptr<Mlt::Producer> reopenedOnProxy(Mlt::Producer& clip);
    int appendChunk(Mlt::Playlist& playlist, int trackIndex, Mlt::Playlist& clips, int from, int to,
                    bool requestProxy, bool withBlanks);
    static std::vector<Mlt::Producer> cutsOf(Mlt::Playlist& playlist, int from, int to);
    void appendCuts(Mlt::Playlist& playlist, int trackIndex, std::vector<Mlt::Producer>& cuts,
                    const std::function<bool(int, int)>& progress);
    int openInsertion(Mlt::Playlist& playlist, int trackIndex, int position);
    void removeTail(Mlt::Playlist& playlist, int trackIndex, int keep, const std::function<bool(int, int)>& progress);
    void refill(Mlt::Playlist& playlist, int trackIndex, int keep, const std::function<bool(int, int)>& progress);
    void updateProducerCacheSize();
    void setTrackFlag(int row, int role, const std::function<void(Mlt::Producer&)>& write);
    QModelIndex multitrackItemIndex(Mlt::Properties& holder) const;
    QList<int> otherUnlockedTracks(int trackIndex) const;
    bool isLocked(int trackIndex) const;
    int placeAtEnd(Mlt::Playlist& playlist, int trackIndex, int position, Mlt::Producer& clip);
    void appendBlank(Mlt::Playlist& playlist, int trackIndex, int length);
    void insertBlank(Mlt::Playlist& playlist, int trackIndex, int row, int length);
    void removeEntry(Mlt::Playlist& playlist, int trackIndex, int row);
    void resizeBlank(Mlt::Playlist& playlist, int trackIndex, int row, int length);
    bool cutsInPlace(Mlt::Playlist& playlist, int row) const;
    void cutEnd(Mlt::Playlist& playlist, int trackIndex, int row, int frames, bool head);
    void announce(int trackIndex, int clipIndex, const QVector<int>& roles);
    void announceStartsAfter(const QModelIndex& from, const QModelIndex& to, const QVector<int>& roles);
    void moveClipPastTrackEnd(Mlt::Playlist& playlist, int trackIndex, int clipIndex, int position,
                              bool rippleAllTracks);
    void shiftClipOnTrack(Mlt::Playlist& playlist, int trackIndex, int clipIndex, int position, bool ripple,
                          bool rippleAllTracks, int length);
    bool trimIn(Mlt::Playlist& playlist, int trackIndex, int clipIndex, int& delta, bool ripple, int& result,
                int& position);
    bool trimOut(Mlt::Playlist& playlist, int trackIndex, int clipIndex, int& delta, bool ripple, int& position);
    void rippleOthers(const QList<int>& tracks, int position, int delta);
    void makeTransition(Mlt::Playlist& playlist, int trackIndex, int row, const std::function<void()>& mix);
    void resizeTransition(Mlt::Playlist& playlist, int row, int length, int inDelta, int outDelta);
    bool fade(int trackIndex, int clipIndex, int duration, bool in);
    Mlt::Filter* newPictureFade(int trackIndex, bool in, bool gpu);

    Mlt::Tractor* m_tractor = nullptr;
    TrackList m_trackList;
    bool m_makingTransition = false;
    MediaBin* m_mediaBin = nullptr;
    std::unique_ptr<Mlt::Playlist> m_ownBin;
};

#endif
