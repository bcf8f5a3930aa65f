#include "timelinecommands.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>
#include <QtConcurrent>

#include "dialogs/longuitask.h"
#include "enginelock.h"
#include "logger.h"
#include "models/multitrackmodel_p.h"
#include "proxymanager.h"
#include "timelinecommands_p.h"
#include "util.h"

// The commands that add, remove, split, join and change clips.

namespace Timeline {

namespace {

bool s_building = false;

bool isPlaylist(Mlt::Producer& producer)
{
    return producer.type() == mlt_service_playlist_type;
}

// Waits for the pool task without letting user input in until its dialog shows:
// a key, a click or a drop must not start another edit while this one is half
// done, and once the modal dialog is up only its Cancel gets through. A cancelled
// build runs to its end on its own and its producer is released there.
Mlt::Producer* buildOffThread(LongUiTask& task, const QString& xml)
{
    const QByteArray text = xml.toUtf8();
    QTimer pulse;
    QObject::connect(&pulse, &QTimer::timeout, &task, [&task] { task.setValue(0); });
    task.setLabelText(QObject::tr("Preparing"));
    task.setRange(0, 0);
    auto watcher = new QFutureWatcher<Mlt::Producer*>;
    watcher->setFuture(QtConcurrent::run(
        [text] { return MultitrackShared::producerFromText(text.constData()); }));
    pulse.start(100);
    QEventLoop loop;
    while (!watcher->isFinished() && !task.cancelRequested()) {
        const auto input = task.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        loop.processEvents(input | QEventLoop::WaitForMoreEvents);
    }
    if (!watcher->isFinished()) {
        QObject::connect(watcher, &QFutureWatcher<Mlt::Producer*>::finished, [watcher] {
            delete watcher->result();
            watcher->deleteLater();
        });
        return nullptr;
    }
    Mlt::Producer* producer = watcher->result();
    delete watcher;
    return producer;
}

// After a cancel the dialog shows again, without its button, while what went in
// comes back out.
void showCancelling(LongUiTask& task)
{
    task.setCancelButton(nullptr);
    task.show();
    task.updateProgress(QObject::tr("Cancelling"), 0, 0);
}

} // namespace

Mlt::Producer* producerFromXml(const QString& xml)
{
    auto producer = MultitrackShared::producerFromText(xml.toUtf8().constData());
    if (producer->is_valid())
        return producer;
    delete producer;
    LOG_WARNING() << "the clip's XML makes no producer; the timeline is unchanged";
    return nullptr;
}

const char* const kAddedBy = "_kadrion:addedBy";

QByteArray addedTag(const QUndoCommand* command)
{
    return QByteArray::number(quintptr(command));
}

using PlacedClip = std::pair<Mlt::Producer, std::pair<int, int>>;

namespace {

// Each append of the engine walks the whole playlist, so the text of many
// producers is written a few producers at a time and the documents are joined.
constexpr int kProducersPerPart = 50;

// The engine's text of a playlist of the given clips.
QString playlistXml(QList<PlacedClip>& clips, const QVector<int>& which, int from, int to)
{
    Mlt::Playlist playlist(mlt().profile());
    for (int i = from; i < to; ++i) {
        PlacedClip& clip = clips[which.at(i)];
        playlist.append(clip.first, clip.second.first, clip.second.second);
    }
    return playlist.count() ? mlt().XML(&playlist) : QString();
}

// The engine names what it writes by its own id when it has one, or by kind and
// number from 0 in every text. An element of one part whose id an earlier part
// took, and the references to it, get the next free number of its kind, as in
// one text; an id kept by a redo is then one the engine could have written.
void collectIds(const QDomNode& parent, QStringList& ids)
{
    for (QDomElement element = parent.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        if (element.hasAttribute("id"))
            ids << element.attribute("id");
        collectIds(element, ids);
    }
}

void renameIds(const QDomNode& parent, const QHash<QString, QString>& renamed)
{
    for (QDomElement element = parent.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        for (const QString& name : {QStringLiteral("id"), QStringLiteral("producer")}) {
            const auto found = renamed.constFind(element.attribute(name));
            if (found != renamed.constEnd() && element.hasAttribute(name))
                element.setAttribute(name, *found);
        }
        renameIds(element, renamed);
    }
}

void keepIdsApart(QDomDocument& part, QSet<QString>& taken, QHash<QString, int>& nextNumber)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*?)\\d*$"));
    QStringList ids;
    collectIds(part, ids);
    const QSet<QString> own(ids.cbegin(), ids.cend());
    QHash<QString, QString> renamed;
    for (const QString& id : qAsConst(ids)) {
        if (!taken.contains(id))
            continue;
        const QString kind = numbered.match(id).captured(1);
        int& number = nextNumber[kind];
        while (taken.contains(kind + QString::number(number)) || own.contains(kind + QString::number(number)))
            ++number;
        renamed.insert(id, kind + QString::number(number++));
    }
    if (!renamed.isEmpty())
        renameIds(part, renamed);
    for (const QString& id : qAsConst(ids))
        taken.insert(renamed.value(id, id));
}

QVector<QDomElement> trackEntries(const QDomElement& track)
{
    QVector<QDomElement> entries;
    for (QDomElement entry = track.firstChildElement("entry"); !entry.isNull(); entry = entry.nextSiblingElement("entry"))
        entries << entry;
    return entries;
}

} // namespace

// The text of a playlist of the entries: only the first entry of each producer is
// written by the engine, the text repeats it for the rest.
static QString entriesXml(QList<PlacedClip>& clips)
{
    QHash<mlt_producer, int> producerIndex;
    QVector<int> firstClip;
    QVector<int> producerOf;
    producerOf.reserve(clips.size());
    for (int i = 0; i < clips.size(); ++i) {
        auto found = producerIndex.constFind(clips[i].first.get_producer());
        if (found == producerIndex.constEnd()) {
            found = producerIndex.insert(clips[i].first.get_producer(), firstClip.size());
            firstClip << i;
        }
        producerOf << *found;
    }
    if (firstClip.size() == clips.size() && firstClip.size() <= kProducersPerPart)
        return playlistXml(clips, firstClip, 0, firstClip.size());
    QDomDocument document;
    QDomElement track;
    QVector<QDomElement> firsts;
    QSet<QString> taken;
    QHash<QString, int> nextNumber;
    for (int from = 0; from < firstClip.size(); from += kProducersPerPart) {
        const int to = qMin(from + kProducersPerPart, firstClip.size());
        QDomDocument part;
        part.setContent(playlistXml(clips, firstClip, from, to));
        keepIdsApart(part, taken, nextNumber);
        QDomElement root = part.documentElement();
        QDomElement partTrack = root.lastChildElement("playlist");
        const QVector<QDomElement> entries = trackEntries(partTrack);
        if (entries.size() != to - from) {
            LOG_WARNING() << "the engine wrote" << entries.size() << "entries of" << to - from;
            return QString();
        }
        if (document.isNull()) {
            document = part;
            track = partTrack;
            for (const QDomElement& entry : entries)
                firsts << track.removeChild(entry).toElement();
            continue;
        }
        QDomElement next;
        for (QDomElement child = root.firstChildElement(); !child.isNull(); child = next) {
            next = child.nextSiblingElement();
            if (child != partTrack && child.tagName() != QLatin1String("profile"))
                document.documentElement().insertBefore(document.importNode(child, true), track);
        }
        for (const QDomElement& entry : entries)
            firsts << document.importNode(entry, true).toElement();
    }
    for (int i = 0; i < clips.size(); ++i) {
        QDomElement entry = firsts.at(producerOf.at(i)).cloneNode().toElement();
        entry.setAttribute("in", clips.at(i).second.first);
        entry.setAttribute("out", clips.at(i).second.second);
        track.appendChild(entry);
    }
    return document.toString(0);
}

// Read through the engine's own calls: wrappers and clip infos per entry would
// cost more than the rest of an undo on a long track. With the entries the undo
// snapshot found added, only those are read.
QString clipsAddedXml(MultitrackModel& model, const QByteArray& tag, const QVector<QPoint>* added)
{
    QList<PlacedClip> clips;
    auto read = [&](mlt_playlist entries, int i) {
        mlt_producer cut = mlt_playlist_get_clip(entries, i);
        mlt_producer parent = cut ? mlt_producer_cut_parent(cut) : nullptr;
        if (parent && parent != &entries->blank && tag == mlt_properties_get(MLT_PRODUCER_PROPERTIES(parent), kAddedBy))
            clips.append({Mlt::Producer(parent), {mlt_producer_get_in(cut), mlt_producer_get_out(cut)}});
    };
    for (int row = 0; row < model.trackList().size(); ++row) {
        std::unique_ptr<Mlt::Playlist> playlist(trackPlaylist(model, row));
        mlt_playlist entries = playlist ? playlist->get_playlist() : nullptr;
        if (!entries)
            continue;
        if (added) {
            for (const QPoint& at : *added)
                if (at.y() == row && at.x() < mlt_playlist_count(entries))
                    read(entries, at.x());
            continue;
        }
        for (int i = 0; i < mlt_playlist_count(entries); ++i)
            read(entries, i);
    }
    if (clips.size() == 1) {
        // One clip goes as the text of a clip, as it came. Its points are set for
        // the text alone, without the change event that would refresh each track.
        Mlt::Producer& parent = clips.first().first;
        const int in = parent.get_in();
        const int out = parent.get_out();
        parent.block();
        parent.set_in_and_out(clips.first().second.first, clips.first().second.second);
        const QString xml = mlt().XML(&parent);
        parent.set_in_and_out(in, out);
        parent.unblock();
        return xml;
    }
    return entriesXml(clips);
}

// Before an add is undone: its clips as they are now, for the redo to put back.
void keepAddedClips(MultitrackModel& model, const QUndoCommand* command, const UndoHelper& helper, QString& xml)
{
    const QVector<QPoint> added = helper.addedEntries();
    const QString now = clipsAddedXml(model, addedTag(command), helper.addedAsRecorded() ? &added : nullptr);
    if (!now.isEmpty())
        xml = now;
}

Mlt::Producer& withProxy(Mlt::Producer& clip, std::unique_ptr<Mlt::Producer>& reopened)
{
    if (!ProxyManager::generateIfNotExists(clip, true))
        return clip;
    const int in = clip.get_in();
    const int out = clip.get_out();
    reopened.reset(producerFromXml(mlt().XML(&clip)));
    if (!reopened)
        return clip;
    reopened->set_in_and_out(in, out);
    return *reopened;
}

// Selection guard

SelectionBlockGuard::SelectionBlockGuard(TimelineSelection& selection)
    : m_selection(selection)
{
    m_selection.blockSelection(true);
}

SelectionBlockGuard::~SelectionBlockGuard()
{
    QCoreApplication::processEvents();
    m_selection.blockSelection(false);
}

// Append

AppendCommand::AppendCommand(MultitrackModel& model, int trackIndex, const QString& xml, bool skipProxy,
                             QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_xml(xml)
    , m_undoHelper(model)
    , m_skipProxy(skipProxy)
{
    setText(QObject::tr("Append to track"));
}

bool AppendCommand::isBuilding()
{
    return s_building;
}

void AppendCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex;
    m_done = false;
    if (s_building) {
        LOG_WARNING() << "another clip is still being appended; this append is dropped";
        setObsolete(true);
        return;
    }
    QScopedValueRollback<bool> building(s_building, true);
    LongUiTask task(QObject::tr("Append to Timeline"));
    task.allowCancel();
    m_undoHelper.recordBeforeState();
    std::unique_ptr<Mlt::Producer> producer(buildOffThread(task, m_xml));
    if (task.cancelRequested()) {
        m_undoHelper.recordAfterState();
        setObsolete(true);
        return;
    }
    if (!producer || !producer->is_valid()) {
        LOG_WARNING() << "the clip's XML makes no producer; nothing is appended";
        m_undoHelper.recordAfterState();
        setObsolete(true);
        return;
    }
    appendEach(*producer, task);
    producer.reset();
    m_undoHelper.recordAfterState();
    if (task.cancelRequested()) {
        takeBack(task);
        setObsolete(true);
        return;
    }
    task.updateProgress(QObject::tr("Finishing"), 0, 0);
    m_done = true;
}

void AppendCommand::appendEach(Mlt::Producer& producer, LongUiTask& task)
{
    if (!isPlaylist(producer)) {
        producer.set(kAddedBy, addedTag(this).constData());
        m_model.appendClip(m_trackIndex, producer, !m_skipProxy);
        return;
    }
    Mlt::Playlist playlist(producer);
    const QByteArray tag = addedTag(this);
    for (int i = 0; i < playlist.count(); ++i) {
        std::unique_ptr<Mlt::Producer> cut(playlist.get_clip(i));
        if (cut && cut->is_valid() && !playlist.is_blank(i))
            cut->parent().set(kAddedBy, tag.constData());
    }
    m_model.appendClips(m_trackIndex, playlist, !m_skipProxy, [&task](int done, int count) {
        task.updateProgress(QObject::tr("Appending"), done, count);
        return !task.cancelRequested();
    });
}

// What went in so far comes out again, so the timeline is as it was. The entries
// come off in chunks: one by one they would hold the window for as long as they
// took to go in.
void AppendCommand::takeBack(LongUiTask& task)
{
    showCancelling(task);
    int keep = -1;
    for (const QPoint& at : m_undoHelper.addedEntries())
        if (at.y() == m_trackIndex && (keep < 0 || at.x() < keep))
            keep = at.x();
    if (keep >= 0) {
        m_model.truncateTrack(m_trackIndex, keep, [&task](int done, int count) {
            task.updateProgress(QObject::tr("Cancelling"), done, count);
        });
    }
    task.updateProgress(QObject::tr("Cancelling"), 0, 0);
    m_undoHelper.undoChanges();
}

// The clips go as they are now, so a redo brings back the work done on them since.
void AppendCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex;
    if (!m_done)
        return;
    keepAddedClips(m_model, this, m_undoHelper, m_xml);
    m_undoHelper.undoChanges();
}

// Insert and overwrite

PlaceCommand::PlaceCommand(MultitrackModel& model, int trackIndex, int position, const QString& xml, bool seek,
                           QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_position(position)
    , m_xml(xml)
    , m_undoHelper(model)
    , m_seek(seek)
{
}

void PlaceCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "position" << m_position;
    m_done = false;
    if (s_building) {
        LOG_WARNING() << "another clip is still being placed; this one is dropped";
        setObsolete(true);
        return;
    }
    QScopedValueRollback<bool> building(s_building, true);
    LongUiTask task(QObject::tr("Add Files"));
    if (cancellable())
        task.allowCancel();
    m_undoHelper.recordBeforeState();
    std::unique_ptr<Mlt::Producer> producer(buildOffThread(task, m_xml));
    if (!producer || !producer->is_valid() || producer->get_length() < 1) {
        if (!task.cancelRequested())
            LOG_WARNING() << "the clip's XML makes no clip; the timeline is unchanged";
        m_undoHelper.recordAfterState();
        setObsolete(true);
        return;
    }
    bool placed = true;
    if (isPlaylist(*producer)) {
        Mlt::Playlist playlist(*producer);
        placed = placeAll(playlist, task);
    } else {
        std::unique_ptr<Mlt::Producer> reopened;
        Mlt::Producer& clip = withProxy(*producer, reopened);
        clip.set(kAddedBy, addedTag(this).constData());
        place(clip, m_position, m_seek, true);
    }
    producer.reset();
    m_undoHelper.recordAfterState();
    if (!placed) {
        // What the placing left (a split at the position) goes too.
        m_undoHelper.undoChanges();
        setObsolete(true);
        return;
    }
    m_done = true;
}

bool PlaceCommand::placeAll(Mlt::Playlist& playlist, LongUiTask& task)
{
    return placeEach(playlist, task);
}

// Clips stacked at one position go in back to front, which leaves them in playlist order.
// A cancel stops it between two clips; the caller takes back what went in.
bool PlaceCommand::placeEach(Mlt::Playlist& playlist, LongUiTask& task)
{
    const int count = playlist.count();
    const bool stacked = stacksAtOnePosition();
    int position = m_position;
    for (int i = 0; i < count; ++i) {
        QScopedPointer<Mlt::ClipInfo> info(playlist.clip_info(stacked ? count - 1 - i : i));
        if (!info || !info->producer)
            continue;
        Mlt::Producer clip(*info->producer);
        task.updateProgress(Util::baseName(ProxyManager::originalResource(clip)), i, count);
        if (cancellable() && task.cancelRequested()) {
            showCancelling(task);
            return false;
        }
        clip.set_in_and_out(info->frame_in, info->frame_out);
        std::unique_ptr<Mlt::Producer> reopened;
        Mlt::Producer& placed = withProxy(clip, reopened);
        placed.set(kAddedBy, addedTag(this).constData());
        place(placed, position, false, i == count - 1);
        if (!stacked)
            position += info->frame_count;
    }
    return true;
}

void PlaceCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "position" << m_position;
    if (!m_done)
        return;
    keepAddedClips(m_model, this, m_undoHelper, m_xml);
    m_undoHelper.undoChanges();
}

InsertCommand::InsertCommand(MultitrackModel& model, int trackIndex, int position, const QString& xml, bool seek,
                             QUndoCommand* parent)
    : PlaceCommand(model, trackIndex, position, xml, seek, parent)
    , m_rippleAllTracks(rippleAllTracks())
{
    setText(QObject::tr("Insert into track"));
}

void InsertCommand::place(Mlt::Producer& clip, int position, bool seek, bool notify)
{
    m_model.insertClip(m_trackIndex, clip, position, m_rippleAllTracks, seek, notify);
}

// The entries go in as one run, in chunks the user can cancel between; a cancel
// takes back what went in the same way.
bool InsertCommand::placeAll(Mlt::Playlist& playlist, LongUiTask& task)
{
    if (m_position < 0)
        return placeEach(playlist, task);
    const QByteArray tag = addedTag(this);
    for (int i = 0; i < playlist.count(); ++i) {
        std::unique_ptr<Mlt::Producer> cut(playlist.get_clip(i));
        if (cut && cut->is_valid() && !playlist.is_blank(i))
            cut->parent().set(kAddedBy, tag.constData());
    }
    bool cancelling = false;
    const int row = m_model.insertClips(m_trackIndex, playlist, m_position, m_rippleAllTracks,
                                        [&](int done, int count) {
        if (task.cancelRequested() && !cancelling) {
            cancelling = true;
            showCancelling(task);
        }
        task.updateProgress(cancelling ? QObject::tr("Cancelling") : QObject::tr("Inserting"), done, count);
        return !cancelling && !task.cancelRequested();
    });
    if (row < 0 && task.cancelRequested() && !cancelling)
        showCancelling(task);
    return row >= 0;
}

OverwriteCommand::OverwriteCommand(MultitrackModel& model, int trackIndex, int position, const QString& xml,
                                   bool seek, QUndoCommand* parent)
    : PlaceCommand(model, trackIndex, position, xml, seek, parent)
{
    setText(QObject::tr("Overwrite onto track"));
}

void OverwriteCommand::place(Mlt::Producer& clip, int position, bool seek, bool notify)
{
    m_model.placeOver(m_trackIndex, clip, position, seek, notify);
}

// Lift, remove, merge, split

ClipSnapshotCommand::ClipSnapshotCommand(MultitrackModel& model, int trackIndex, int clipIndex, int hints,
                                         QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_undoHelper(model)
{
    m_undoHelper.setHints(hints);
}

void ClipSnapshotCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << text() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    m_undoHelper.recordBeforeState();
    apply();
    m_undoHelper.recordAfterState();
}

void ClipSnapshotCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << text() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    m_undoHelper.undoChanges();
}

LiftCommand::LiftCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent)
    : ClipSnapshotCommand(model, trackIndex, clipIndex, UndoHelper::HintRebuildTracks, parent)
{
    setText(QObject::tr("Lift from track"));
}

void LiftCommand::apply()
{
    m_model.liftClip(m_trackIndex, m_clipIndex);
}

RemoveCommand::RemoveCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent)
    : ClipSnapshotCommand(model, trackIndex, clipIndex, UndoHelper::HintRebuildTracks, parent)
    , m_rippleAllTracks(rippleAllTracks())
{
    setText(QObject::tr("Remove from track"));
}

void RemoveCommand::apply()
{
    m_model.removeClip(m_trackIndex, m_clipIndex, m_rippleAllTracks);
}

MergeCommand::MergeCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent)
    : ClipSnapshotCommand(model, trackIndex, clipIndex, UndoHelper::HintNone, parent)
{
    setText(QObject::tr("Merge adjacent clips"));
}

void MergeCommand::apply()
{
    m_model.mergeClipWithNext(m_trackIndex, m_clipIndex, false);
}

SplitCommand::SplitCommand(MultitrackModel& model, int trackIndex, int clipIndex, int position,
                           QUndoCommand* parent)
    : ClipSnapshotCommand(model, trackIndex, clipIndex, UndoHelper::HintRebuildTracks, parent)
    , m_position(position)
{
    setText(QObject::tr("Split clip"));
}

void SplitCommand::apply()
{
    LOG_DEBUG() << "position" << m_position;
    m_model.splitClip(m_trackIndex, m_clipIndex, m_position);
}

// Update and replace

UpdateCommand::UpdateCommand(TimelineSelection& timeline, int trackIndex, int clipIndex, int position,
                             QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_timeline(timeline)
    , m_trackIndex(trackIndex)
    , m_clipIndex(clipIndex)
    , m_position(position)
    , m_undoHelper(*timeline.model())
{
    setText(QObject::tr("Change clip properties"));
    takeSnapshot();
}

// The panel changes the clip's producer before the command is pushed.
void UpdateCommand::takeSnapshot()
{
    m_undoHelper.recordBeforeState();
    m_undoHelper.keepEntry(m_trackIndex, m_clipIndex);
}

void UpdateCommand::setPosition(int trackIndex, int clipIndex, int position)
{
    if (trackIndex >= 0)
        m_trackIndex = trackIndex;
    if (clipIndex >= 0)
        m_clipIndex = clipIndex;
    if (position >= 0)
        m_position = position;
    takeSnapshot();
}

void UpdateCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "position" << m_position;
    m_done = false;
    if (!m_isFirstRedo)
        m_undoHelper.recordBeforeState();
    std::unique_ptr<Mlt::Producer> producer(producerFromXml(m_xmlAfter));
    if (!producer) {
        m_undoHelper.recordAfterState();
        setObsolete(true);
        return;
    }
    MultitrackModel& model = *m_timeline.model();
    model.liftClip(m_trackIndex, m_clipIndex);
    producer->set(kAddedBy, addedTag(this).constData());
    model.placeOver(m_trackIndex, *producer, m_position, false, true);
    m_undoHelper.recordAfterState();
    m_done = true;
}

// The updated clip goes as it is now, so a redo brings back the work done on it since.
void UpdateCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "position" << m_position;
    if (m_done) {
        keepAddedClips(*m_timeline.model(), this, m_undoHelper, m_xmlAfter);
        m_undoHelper.undoChanges();
    }
    m_timeline.emitSelectedFromSelection();
    m_isFirstRedo = false;
}

ReplaceCommand::ReplaceCommand(MultitrackModel& model, int trackIndex, int clipIndex, const QString& xml,
                               QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_xml(xml)
    , m_undoHelper(model)
{
    setText(QObject::tr("Replace timeline clip"));
    m_undoHelper.recordBeforeState();
}

void ReplaceCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    m_done = false;
    if (!m_isFirstRedo)
        m_undoHelper.recordBeforeState();
    std::unique_ptr<Mlt::Producer> producer(producerFromXml(m_xml));
    if (!producer) {
        m_undoHelper.recordAfterState();
        setObsolete(true);
        return;
    }
    producer->set(kAddedBy, addedTag(this).constData());
    m_model.replace(m_trackIndex, m_clipIndex, *producer, !m_keptAsPlaced);
    m_undoHelper.recordAfterState();
    m_done = true;
}

// The replacing clip goes as it is now, so a redo brings back the work done on it since.
void ReplaceCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex;
    if (m_done) {
        const QString before = m_xml;
        keepAddedClips(m_model, this, m_undoHelper, m_xml);
        m_keptAsPlaced = m_keptAsPlaced || m_xml != before;
        m_undoHelper.undoChanges();
    }
    m_isFirstRedo = false;
}

// Detach audio

DetachAudioCommand::DetachAudioCommand(MultitrackModel& model, int trackIndex, int clipIndex, int position,
                                       const QString& xml, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_clipIndex(clipIndex)
    , m_position(position)
    , m_xml(xml)
    , m_undoHelper(model)
{
    setText(QObject::tr("Detach Audio"));
}

// The first audio track with one blank over the whole range, or -1.
int DetachAudioCommand::freeAudioTrack(int length) const
{
    for (int row = 0; row < m_model.trackList().size(); ++row) {
        std::unique_ptr<Mlt::Playlist> playlist(trackPlaylist(m_model, row));
        if (!playlist || !playlist->get("kadrion:audio"))
            continue;
        const int last = m_position + length - 1;
        if (playlist->is_blank_at(m_position) && playlist->is_blank_at(last)
            && playlist->get_clip_index_at(m_position) == playlist->get_clip_index_at(last))
            return row;
    }
    return -1;
}

void DetachAudioCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "position" << m_position;
    m_done = false;
    m_trackAdded = false;
    std::unique_ptr<Mlt::Producer> audio(producerFromXml(m_xml));
    if (!audio || !m_model.tractor()) {
        setObsolete(true);
        return;
    }
    m_audioIndex = QString::fromUtf8(audio->get("audio_index"));
    std::unique_ptr<Mlt::Playlist> source(trackPlaylist(m_model, m_trackIndex));
    if (source) {
        QScopedPointer<Mlt::Producer> clip(source->get_clip(m_clipIndex));
        if (clip && clip->is_valid() && !clip->is_blank()) {
            clip->parent().set("audio_index", -1);
            const QModelIndex index = m_model.makeIndex(m_trackIndex, m_clipIndex);
            emit m_model.dataChanged(index, index, {MultitrackModel::AudioIndexRole, MultitrackModel::AudioLevelsRole});
        }
    }
    m_targetTrackIndex = freeAudioTrack(audio->get_playtime());
    if (m_targetTrackIndex < 0) {
        m_targetTrackIndex = m_model.addAudioTrack();
        m_trackAdded = true;
    }
    m_undoHelper.recordBeforeState();
    audio->set(kAddedBy, addedTag(this).constData());
    m_model.placeOver(m_targetTrackIndex, *audio, m_position, false, true);
    m_undoHelper.recordAfterState();
    m_done = true;
}

void DetachAudioCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "clipIndex" << m_clipIndex << "position" << m_position;
    // A redo that built no audio copy changed nothing, and has no audio index to give back.
    if (!m_done)
        return;
    // The audio clip goes as it is now, so a redo brings back the work done on it since.
    keepAddedClips(m_model, this, m_undoHelper, m_xml);
    if (m_trackAdded) {
        m_model.removeTrack(m_targetTrackIndex);
        m_targetTrackIndex = -1;
    } else {
        m_undoHelper.undoChanges();
    }
    std::unique_ptr<Mlt::Playlist> playlist(trackPlaylist(m_model, m_trackIndex));
    QScopedPointer<Mlt::Producer> clip(playlist ? playlist->get_clip(m_clipIndex) : nullptr);
    if (clip && clip->is_valid()) {
        clip->parent().set("audio_index", m_audioIndex.toUtf8().constData());
        const QModelIndex index = m_model.makeIndex(m_trackIndex, m_clipIndex);
        emit m_model.dataChanged(index, index, {MultitrackModel::AudioIndexRole, MultitrackModel::AudioLevelsRole});
    }
}

} // namespace Timeline
