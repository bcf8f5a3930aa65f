/*
 * Holds the undoable steps that rename, mute, hide, composite, lock, add, insert and remove
 * timeline tracks. Where undo needs an old state, the constructor reads it from the model, so a
 * command has to be built before its edit happens. After that, redo and undo call the model with a
 * stored row, each under an EngineLock held for the whole call. A row is a position and not an
 * identity, so finding the same track again relies on the undo stack running the commands in
 * strict order. Removing a track also needs an UndoHelper, because its clips have to come back as
 * well as its settings.
 */
#include "timelinecommands.h"

#include "enginelock.h"
#include "logger.h"
#include "timelinecommands_p.h"

// The commands that change the timeline's tracks.

namespace Timeline {

namespace {

// An invalid QVariant turns into an empty string or false in the conversions of the callers, so
// the constructors do without a check of their own.
QVariant trackRole(MultitrackModel& model, int row, int role)
{
    return model.data(model.index(row), role);
}

} // namespace

// The old name is read with the clamped member and not with the argument, so m_trackIndex has to
// be declared before m_oldName in the class: members are initialised in declaration order. With 4
// tracks, a trackIndex of 9 becomes 3, and the name kept is that of row 3.
NameTrackCommand::NameTrackCommand(MultitrackModel& model, int trackIndex, const QString& name, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_name(name)
    , m_oldName(trackRole(model, m_trackIndex, MultitrackModel::NameRole).toString())
{
    setText(QObject::tr("Change track name"));
}

void NameTrackCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "name" << m_name;
    m_model.setTrackName(m_trackIndex, m_name);
}

void NameTrackCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "name" << m_name;
    m_model.setTrackName(m_trackIndex, m_oldName);
}

// Keeps the state found now, and redo sets its opposite instead of toggling what it finds, so a
// redo gives the same result each time. A track found muted has m_oldValue true: redo passes
// false, undo passes true.
MuteTrackCommand::MuteTrackCommand(MultitrackModel& model, int trackIndex, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_oldValue(trackRole(model, m_trackIndex, MultitrackModel::IsMuteRole).toBool())
{
    setText(QObject::tr("Toggle track mute"));
}

void MuteTrackCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "mute" << !m_oldValue;
    m_model.setTrackMute(m_trackIndex, !m_oldValue);
}

void MuteTrackCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "mute" << !m_oldValue;
    m_model.setTrackMute(m_trackIndex, m_oldValue);
}

// Works like muting, but through a role of its own; RemoveTrackCommand finds both states in the
// bits of one MLT property.
HideTrackCommand::HideTrackCommand(MultitrackModel& model, int trackIndex, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_oldValue(trackRole(model, m_trackIndex, MultitrackModel::IsHiddenRole).toBool())
{
    setText(QObject::tr("Toggle track hidden"));
}

void HideTrackCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "hide" << !m_oldValue;
    m_model.setTrackHidden(m_trackIndex, !m_oldValue);
}

void HideTrackCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "hide" << !m_oldValue;
    m_model.setTrackHidden(m_trackIndex, m_oldValue);
}

// The caller names the target value here, so it may equal the state the track already has. Undo
// goes back to m_oldValue and not to !m_value, which would change a track that redo had left as it
// was.
CompositeTrackCommand::CompositeTrackCommand(MultitrackModel& model, int trackIndex, bool value,
                                             QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_value(value)
    , m_oldValue(trackRole(model, m_trackIndex, MultitrackModel::IsCompositeRole).toBool())
{
    setText(QObject::tr("Change track compositing"));
}

void CompositeTrackCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "composite" << m_value;
    m_model.setTrackComposite(m_trackIndex, m_value);
}

void CompositeTrackCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "composite" << m_value;
    m_model.setTrackComposite(m_trackIndex, m_oldValue);
}

LockTrackCommand::LockTrackCommand(MultitrackModel& model, int trackIndex, bool value, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_value(value)
    , m_oldValue(trackRole(model, m_trackIndex, MultitrackModel::IsLockedRole).toBool())
{
    setText(QObject::tr("Lock track"));
}

void LockTrackCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "lock" << m_value;
    m_model.setTrackLock(m_trackIndex, m_value);
}

void LockTrackCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "lock" << m_value;
    m_model.setTrackLock(m_trackIndex, m_oldValue);
}

// Adding and removing tracks

AddTrackCommand::AddTrackCommand(MultitrackModel& model, bool isVideo, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_isVideo(isVideo)
{
    setText(isVideo ? QObject::tr("Add video track") : QObject::tr("Add audio track"));
}

// The model picks the place of the new track, so its row is known only from the return value. It
// is stored again on each redo because undo removes the track by it.
void AddTrackCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << (m_isVideo ? "video" : "audio");
    m_trackIndex = m_isVideo ? m_model.addVideoTrack() : m_model.addAudioTrack();
    // A negative row means no track was made. Marked obsolete, the command is deleted by the undo
    // stack instead of staying as a step that undoes nothing.
    if (m_trackIndex < 0)
        setObsolete(true);
}

void AddTrackCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << (m_isVideo ? "video" : "audio");
    if (m_trackIndex >= 0)
        m_model.removeTrack(m_trackIndex);
}

InsertTrackCommand::InsertTrackCommand(MultitrackModel& model, int trackIndex, int type, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(trackIndex)
    , m_trackType(VideoTrackType)
{
    // An unknown type means "like the track at this row"; without tracks it stays video. Only this
    // lookup clamps the row: with 3 tracks, row 3 takes the type of row 2, while redo still hands
    // 3 to the model.
    if (type == AudioTrackType || type == VideoTrackType)
        m_trackType = TrackType(type);
    else if (!model.trackList().isEmpty())
        m_trackType = model.trackList().at(clampedRow(model, trackIndex)).type;
    setText(m_trackType == AudioTrackType ? QObject::tr("Insert audio track") : QObject::tr("Insert video track"));
}

void InsertTrackCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "type" << (m_trackType == AudioTrackType ? "audio" : "video");
    m_model.insertTrackAbove(m_trackIndex, m_trackType);
}

void InsertTrackCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "type" << (m_trackType == AudioTrackType ? "audio" : "video");
    m_model.removeTrack(m_trackIndex);
}

// Collects what undo must set by hand on a newly made track. Without a playlist at the row, the
// constructor stops early and the remaining members keep their initial values.
RemoveTrackCommand::RemoveTrackCommand(MultitrackModel& model, int trackIndex, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_trackIndex(clampedRow(model, trackIndex))
    , m_undoHelper(model)
{
    if (!model.trackList().isEmpty())
        m_trackType = model.trackList().at(m_trackIndex).type;
    setText(m_trackType == AudioTrackType ? QObject::tr("Remove audio track") : QObject::tr("Remove video track"));
    std::unique_ptr<Mlt::Playlist> track(trackPlaylist(model, m_trackIndex));
    if (!track)
        return;
    m_trackName = QString::fromUtf8(track->get("kadrion:name"));
    m_hide = track->get_int("hide");
    m_locked = track->get_int("kadrion:lock");
    m_composite = trackRole(model, m_trackIndex, MultitrackModel::IsCompositeRole).toBool();
    // The blend transition is looked up by the track's index in the MLT tractor, which need not
    // equal its row in the model. If none is found, m_blendMode stays null, and undo takes that as
    // nothing to restore.
    QScopedPointer<Mlt::Transition> blend(model.findBlendTransition(model.trackList().at(m_trackIndex).mlt_index));
    if (blend && blend->is_valid())
        m_blendMode = blend->get("1");
    if (track->filter_count() > 0) {
        // This producer is only a holder for copies of the track's filters, owned by the command,
        // so they outlast the track that redo removes.
        m_filtersProducer.reset(new Mlt::Producer(mlt().profile(), "color"));
        if (m_filtersProducer->is_valid())
            Mlt::Controller::copyFilters(*track, *m_filtersProducer, false, true);
    }
}

void RemoveTrackCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "type" << (m_trackType == AudioTrackType ? "audio" : "video");
    // The snapshot spans the emptying of the track, not its removal. The recorded change is thus
    // one of clips alone, which undoChanges can reverse once undo has inserted a track at the same
    // row.
    m_undoHelper.recordBeforeState();
    if (std::unique_ptr<Mlt::Playlist> track = trackPlaylist(m_model, m_trackIndex))
        track->clear();
    m_undoHelper.recordAfterState();
    m_model.removeTrack(m_trackIndex);
}

void RemoveTrackCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "trackIndex" << m_trackIndex << "type" << (m_trackType == AudioTrackType ? "audio" : "video");
    // The track has to exist before anything can be set on it, and before the snapshot can put its
    // clips back.
    m_model.insertTrackAbove(m_trackIndex, m_trackType);
    m_model.setTrackName(m_trackIndex, m_trackName);
    // The track comes back as it was: its mute, hidden, lock and blend states too.
    auto differs = [this](int role, bool value) { return trackRole(m_model, m_trackIndex, role).toBool() != value; };
    // In the MLT hide value, bit 1 hides the picture and bit 2 mutes the sound: 2 is muted only, 3
    // is both. A setter is called only where the new track differs from the old one.
    if (differs(MultitrackModel::IsMuteRole, m_hide & 2))
        m_model.setTrackMute(m_trackIndex, m_hide & 2);
    if (differs(MultitrackModel::IsHiddenRole, m_hide & 1))
        m_model.setTrackHidden(m_trackIndex, m_hide & 1);
    if (differs(MultitrackModel::IsLockedRole, m_locked))
        m_model.setTrackLock(m_trackIndex, m_locked);
    // Compositing is set on video tracks only, and the bottom one is left out.
    if (m_trackType == VideoTrackType && differs(MultitrackModel::IsCompositeRole, m_composite)
        && !trackRole(m_model, m_trackIndex, MultitrackModel::IsBottomVideoRole).toBool())
        m_model.setTrackComposite(m_trackIndex, m_composite);
    if (!m_blendMode.isNull()) {
        QScopedPointer<Mlt::Transition> blend(
            m_model.findBlendTransition(m_model.trackList().at(m_trackIndex).mlt_index));
        if (blend && blend->is_valid())
            blend->set("1", m_blendMode.constData());
    }
    m_undoHelper.undoChanges();
    // Fetched after undoChanges, so the filters go onto the playlist the track has now.
    std::unique_ptr<Mlt::Playlist> track(trackPlaylist(m_model, m_trackIndex));
    if (track && m_filtersProducer && m_filtersProducer->is_valid()) {
        Mlt::Controller::copyFilters(*m_filtersProducer, *track, false, true);
        const QModelIndex index = m_model.index(m_trackIndex);
        // The filters were copied straight to the MLT playlist, past the model, so views learn of
        // them only through this signal.
        emit m_model.dataChanged(index, index, {MultitrackModel::IsFilteredRole});
    }
}

} // namespace Timeline
