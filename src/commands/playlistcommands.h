#ifndef PLAYLISTCOMMANDS_H
#define PLAYLISTCOMMANDS_H

#include <QString>
#include <QUndoCommand>

class PlaylistModel;
namespace Mlt {
class Producer;
}

// Every edit of the media bin is one of these on the window's undo stack.
// They hold rows, points and clips as MLT XML, and change the bin only
// through the model's slots.
namespace Playlist {

// The clip an XML text makes on the project profile; null, with a message on
// the model, when the text makes none: the command then changes nothing and
// marks itself obsolete, so the stack drops it.
Mlt::Producer* rebuild(PlaylistModel& model, QUndoCommand& command, const QString& xml);
// The XML of a row's clip at its in and out points.
QString clipXml(PlaylistModel& model, int row);

enum MergeId { TrimClipInId = 0, TrimClipOutId, UpdateId };

class AppendCommand : public QUndoCommand
{
public:
    AppendCommand(PlaylistModel& model, const QString& xml, bool emitModified = true,
                  QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    PlaylistModel& m_model;
    QString m_xml;
    bool m_emitModified;
};

class InsertCommand : public QUndoCommand
{
public:
    InsertCommand(PlaylistModel& model, const QString& xml, int row, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    PlaylistModel& m_model;
    QString m_xml;
    int m_row;
};

class UpdateCommand : public QUndoCommand
{
public:
    UpdateCommand(PlaylistModel& model, const QString& xml, int row, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return UpdateId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    PlaylistModel& m_model;
    QString m_newXml;
    QString m_oldXml;
    int m_row;
};

class RemoveCommand : public QUndoCommand
{
public:
    RemoveCommand(PlaylistModel& model, int row, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    PlaylistModel& m_model;
    QString m_xml;
    int m_row;
};

class ClearCommand : public QUndoCommand
{
public:
    explicit ClearCommand(PlaylistModel& model, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    PlaylistModel& m_model;
    QString m_xml;
};

class MoveCommand : public QUndoCommand
{
public:
    MoveCommand(PlaylistModel& model, int from, int to, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    PlaylistModel& m_model;
    int m_from;
    int m_to;
};

class SortCommand : public QUndoCommand
{
public:
    SortCommand(PlaylistModel& model, int column, Qt::SortOrder order, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    PlaylistModel& m_model;
    int m_column;
    Qt::SortOrder m_order;
    QString m_xml;
};

class TrimClipInCommand : public QUndoCommand
{
public:
    TrimClipInCommand(PlaylistModel& model, int row, int in, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return TrimClipInId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    PlaylistModel& m_model;
    int m_row;
    int m_oldIn;
    int m_newIn;
    int m_out;
};

class TrimClipOutCommand : public QUndoCommand
{
public:
    TrimClipOutCommand(PlaylistModel& model, int row, int out, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return TrimClipOutId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    PlaylistModel& m_model;
    int m_row;
    int m_in;
    int m_oldOut;
    int m_newOut;
};

class ReplaceCommand : public QUndoCommand
{
public:
    ReplaceCommand(PlaylistModel& model, const QString& xml, int row, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    PlaylistModel& m_model;
    QString m_newXml;
    QString m_oldXml;
    int m_row;
};

// Blank items go through the stack like every other edit, so that later
// row-based undos still find their rows.
class InsertBlankCommand : public QUndoCommand
{
public:
    // A row of -1 appends.
    InsertBlankCommand(PlaylistModel& model, int frames, int row, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    PlaylistModel& m_model;
    int m_frames;
    int m_row;
};

} // namespace Playlist

#endif
