/*
 * Carries out the edits of the bin and their undoing, each under an engine lock and through the
 * model. What an undo needs is read in the constructors: the XML of one clip, the XML of the whole
 * playlist, or the old points. Clips are rebuilt from that text on each run, never kept as live
 * producers. Rows are stored as plain numbers, so a command finds its clip only while the stack
 * undoes and redoes in strict order. When a rebuild or restore fails, the command reports it and
 * marks itself obsolete.
 */
#include "playlistcommands.h"

#include "enginelock.h"
#include "logger.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "models/producerfromtext.h"
#include "proxymanager.h"

#include <QObject>
#include <QScopedPointer>

#include <Mlt.h>

namespace Playlist {

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

// Stands for the command that failed, so that the stack drops it.
void fail(PlaylistModel& model, QUndoCommand& command, const QString& message)
{
    LOG_ERROR() << message;
    command.setObsolete(true);
    emit model.showStatusMessage(message);
}

// Replaces the row with the clip of the XML, optionally keeping the filters of the clip there now.
void updateRow(PlaylistModel& model, QUndoCommand& command, const QString& xml, int row, bool copyFilters)
{
    // The scoped pointer frees the producer after the update. On null, rebuild() has already
    // reported the failure and the row is left alone.
    QScopedPointer<Mlt::Producer> producer(rebuild(model, command, xml));
    if (producer)
        model.update(row, *producer, copyFilters);
}

// A clip entering the bin gets its proxy requested; when one is already made, the clip is rebuilt on it.
Mlt::Producer* rebuildEntering(PlaylistModel& model, QUndoCommand& command, const QString& xml)
{
    Mlt::Producer* producer = rebuild(model, command, xml);
    if (!producer || !ProxyManager::generateIfNotExists(*producer))
        return producer;
    // The text is taken before the first producer is deleted. The command's own XML is not
    // touched, so each redo goes through the proxy check again.
    const QString proxied = mlt().XML(producer);
    delete producer;
    return rebuild(model, command, proxied);
}

} // namespace

// The caller owns the result. An invalid producer is deleted here, so callers need to test only
// for null.
Mlt::Producer* rebuild(PlaylistModel& model, QUndoCommand& command, const QString& xml)
{
    auto producer = producerFromText(mlt().profile(), xml.toUtf8());
    if (producer->is_valid())
        return producer;
    delete producer;
    // The command's text opens the message, as in "Remove playlist item 3 failed: ...", so
    // constructors set it before any redo can run.
    fail(model, command, QObject::tr("%1 failed: the clip could not be rebuilt; the playlist is unchanged.")
                             .arg(command.text()));
    return nullptr;
}

// Gives an empty string when there is no playlist, no such row or no producer behind it.
QString clipXml(PlaylistModel& model, int row)
{
    Mlt::Playlist* playlist = model.playlist();
    QScopedPointer<Mlt::ClipInfo> info(playlist ? playlist->clip_info(row) : nullptr);
    if (!info || !info->producer)
        return QString();
    // The points go on the shared producer only for the write: the playlist stays as it was.
    Mlt::Producer& producer = *info->producer;
    // A row at 10 to 49 on a producer set to 0 to 99 is written as 10 to 49, and the producer then
    // goes back to 0 to 99. The reference belongs to info, which has to outlive these steps.
    const int in = producer.get_in();
    const int out = producer.get_out();
    producer.set_in_and_out(info->frame_in, info->frame_out);
    const QString xml = mlt().XML(&producer);
    producer.set_in_and_out(in, out);
    return xml;
}

// Append

AppendCommand::AppendCommand(PlaylistModel& model, const QString& xml, bool emitModified, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_xml(xml)
    , m_emitModified(emitModified)
{
    // Counted before the clip goes in: with three rows the text says item 4.
    setText(QObject::tr("Append playlist item %1").arg(m_model.rowCount() + 1));
}

void AppendCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "";
    QScopedPointer<Mlt::Producer> producer(rebuildEntering(m_model, *this, m_xml));
    if (producer)
        m_model.append(*producer, m_emitModified);
}

void AppendCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "";
    // No row is stored: by the time this is undone, everything done after the append has been
    // undone too, so its clip is the last one again.
    m_model.remove(m_model.rowCount() - 1);
}

// Insert

InsertCommand::InsertCommand(PlaylistModel& model, const QString& xml, int row, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_xml(xml)
    , m_row(row)
{
    setText(QObject::tr("Insert playist item %1").arg(row + 1));
}

void InsertCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    // A new clip goes through the proxy step, unlike the clips that updateRow() and
    // RemoveCommand::undo() rebuild.
    QScopedPointer<Mlt::Producer> producer(rebuildEntering(m_model, *this, m_xml));
    if (producer)
        m_model.insert(*producer, m_row);
}

void InsertCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    m_model.remove(m_row);
}

// Update

UpdateCommand::UpdateCommand(PlaylistModel& model, const QString& xml, int row, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_newXml(xml)
    , m_oldXml(clipXml(model, row))
    , m_row(row)
{
    // m_oldXml has been read from the row by now, before the first redo replaces the clip there.
    setText(QObject::tr("Update playlist item %1").arg(row + 1));
}

void UpdateCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    // With false, the filters of the clip now in the row are not carried over; ReplaceCommand
    // passes true to keep them.
    updateRow(m_model, *this, m_newXml, m_row, false);
}

void UpdateCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    updateRow(m_model, *this, m_oldXml, m_row, false);
}

bool UpdateCommand::mergeWith(const QUndoCommand* other)
{
    // Timeline commands share the merge ids, and the stack merges by id alone.
    auto that = dynamic_cast<const UpdateCommand*>(other);
    LOG_DEBUG() << "this row" << m_row << "that row" << (that ? that->m_row : -1);
    // The stack runs a pushed command's redo before it tries to merge. An obsolete one has failed
    // there, so its text never reached the row and must not be taken over.
    if (!that || that->id() != id() || that->m_row != m_row || that->isObsolete())
        return false;
    // m_oldXml stays as it is: A to B followed by B to C becomes A to C, and one undo returns to
    // A.
    m_newXml = that->m_newXml;
    return true;
}

// Remove

RemoveCommand::RemoveCommand(PlaylistModel& model, int row, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_xml(clipXml(model, row))
    , m_row(row)
{
    // The clip's XML is already stored at this point; after redo the row is gone and could no
    // longer be read.
    setText(QObject::tr("Remove playlist item %1").arg(row + 1));
}

void RemoveCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    m_model.remove(m_row);
}

void RemoveCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    // Plain rebuild(), as this clip was in the bin before and is not a new arrival.
    QScopedPointer<Mlt::Producer> producer(rebuild(m_model, *this, m_xml));
    if (producer)
        m_model.insert(*producer, m_row);
}

// Clear

ClearCommand::ClearCommand(PlaylistModel& model, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_xml(model.playlist() ? mlt().XML(model.playlist()) : QString())
{
    // The whole playlist was written to m_xml before this, since clearing leaves nothing to
    // rebuild it from.
    setText(QObject::tr("Clear playlist"));
}

void ClearCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "";
    m_model.clear();
}

void ClearCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "";
    if (!m_model.restore(m_xml))
        fail(m_model, *this, QObject::tr("%1 could not be undone: the playlist is unchanged.").arg(text()));
}

// Move

MoveCommand::MoveCommand(PlaylistModel& model, int from, int to, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_from(from)
    , m_to(to)
{
    setText(QObject::tr("Move item from %1 to %2").arg(from + 1).arg(to + 1));
}

void MoveCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "from" << m_from << "to" << m_to;
    m_model.move(m_from, m_to);
}

void MoveCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "from" << m_from << "to" << m_to;
    // The swapped call relies on m_to being the row the item ends up in: after a move from 0 to 2,
    // undo takes the item in row 2 back to row 0.
    m_model.move(m_to, m_from);
}

// Sort

SortCommand::SortCommand(PlaylistModel& model, int column, Qt::SortOrder order, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_column(column)
    , m_order(order)
    , m_xml(model.playlist() ? mlt().XML(model.playlist()) : QString())
{
    // The name shown is the model's own header text for the column.
    setText(QObject::tr("Sort playlist by %1")
                .arg(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
}

void SortCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << m_column;
    m_model.sort(m_column, m_order);
}

void SortCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "";
    // A sort has no reverse that would bring back an arbitrary earlier order, so the playlist is
    // restored from the text taken before it.
    if (!m_model.restore(m_xml))
        fail(m_model, *this, QObject::tr("%1 could not be undone: the playlist is unchanged.").arg(text()));
}

// Trims

namespace {

// The caller owns the returned info and must expect null.
Mlt::ClipInfo* clipInfo(PlaylistModel& model, int row)
{
    Mlt::Playlist* playlist = model.playlist();
    return playlist ? playlist->clip_info(row) : nullptr;
}

} // namespace

TrimClipInCommand::TrimClipInCommand(PlaylistModel& model, int row, int in, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_row(row)
    , m_oldIn(in)
    , m_newIn(in)
    , m_out(-1)
{
    setText(QObject::tr("Trim playlist item %1 in").arg(row + 1));
    // Without an info, the old and new in points are both the requested one and m_out stays at -1.
    QScopedPointer<Mlt::ClipInfo> info(clipInfo(model, row));
    if (info) {
        m_oldIn = info->frame_in;
        m_out = info->frame_out;
    }
}

void TrimClipInCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row << "in" << m_newIn;
    // The model takes both points at once, so the out point read at construction goes along
    // unchanged.
    m_model.setInOut(m_row, m_newIn, m_out);
}

void TrimClipInCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row << "in" << m_oldIn;
    m_model.setInOut(m_row, m_oldIn, m_out);
}

bool TrimClipInCommand::mergeWith(const QUndoCommand* other)
{
    auto that = dynamic_cast<const TrimClipInCommand*>(other);
    LOG_DEBUG() << "this row" << m_row << "that row" << (that ? that->m_row : -1);
    if (!that || that->id() != id() || that->m_row != m_row)
        return false;
    // Only the target moves on: trims from 0 to 5 and from 5 to 12 become one from 0 to 12, and
    // undo returns to 0.
    m_newIn = that->m_newIn;
    return true;
}

TrimClipOutCommand::TrimClipOutCommand(PlaylistModel& model, int row, int out, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_row(row)
    , m_in(-1)
    , m_oldOut(out)
    , m_newOut(out)
{
    setText(QObject::tr("Trim playlist item %1 out").arg(row + 1));
    // Mirrors the in trim: here the in point is the one held fixed, at -1 when the row gives no
    // info.
    QScopedPointer<Mlt::ClipInfo> info(clipInfo(model, row));
    if (info) {
        m_in = info->frame_in;
        m_oldOut = info->frame_out;
    }
}

void TrimClipOutCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row << "out" << m_newOut;
    m_model.setInOut(m_row, m_in, m_newOut);
}

void TrimClipOutCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row << "out" << m_oldOut;
    m_model.setInOut(m_row, m_in, m_oldOut);
}

bool TrimClipOutCommand::mergeWith(const QUndoCommand* other)
{
    auto that = dynamic_cast<const TrimClipOutCommand*>(other);
    LOG_DEBUG() << "this row" << m_row << "that row" << (that ? that->m_row : -1);
    if (!that || that->id() != id() || that->m_row != m_row)
        return false;
    // m_oldOut keeps the point from before the first trim of the run, so one undo takes back the
    // whole drag.
    m_newOut = that->m_newOut;
    return true;
}

// Replace

ReplaceCommand::ReplaceCommand(PlaylistModel& model, const QString& xml, int row, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_newXml(xml)
    , m_oldXml(clipXml(model, row))
    , m_row(row)
{
    setText(QObject::tr("Replace playlist item %1").arg(row + 1));
}

void ReplaceCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    updateRow(m_model, *this, m_newXml, m_row, true);
}

void ReplaceCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    // Undo also passes true: the filters on the clip now in the row go over to the old clip.
    updateRow(m_model, *this, m_oldXml, m_row, true);
}

// Blanks

InsertBlankCommand::InsertBlankCommand(PlaylistModel& model, int frames, int row, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_frames(frames)
    , m_row(row < 0 || row > model.rowCount() ? model.rowCount() : row)
{
    // Uses the clamped m_row, not the argument: with four rows, both -1 and 9 become row 4 and the
    // text says item 5.
    setText(QObject::tr("Insert blank playlist item %1").arg(m_row + 1));
}

void InsertBlankCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row << "frames" << m_frames;
    // The clamped row equals the count only for a blank at the end. A redo meets the same count as
    // the first run, so it takes the same branch.
    if (m_row == m_model.rowCount())
        m_model.appendBlank(m_frames);
    else
        m_model.insertBlank(m_frames, m_row);
}

void InsertBlankCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "row" << m_row;
    // Serves both branches, since an appended blank also sits at m_row.
    m_model.remove(m_row);
}

} // namespace Playlist
