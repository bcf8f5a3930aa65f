#ifndef BLENDMODECOMMAND_H
#define BLENDMODECOMMAND_H

#include <QObject>
#include <QString>
#include <QUndoCommand>

#include <memory>

#include <Mlt.h>

namespace Timeline {

// Changes how a video track is blended over the tracks below it: a mode text in
// one property of its blend transition, or no blending at all for an empty mode.
class ChangeBlendModeCommand : public QObject, public QUndoCommand
{
    Q_OBJECT
public:
    ChangeBlendModeCommand(Mlt::Transition& transition, const QString& propertyName, const QString& mode,
                           QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

    // The mode a blend transition applies when its mode property is empty.
    static QString plainMode(Mlt::Transition& transition);

signals:
    // The mode now in effect, after every redo and undo.
    void modeChanged(QString& mode);

private:
    void apply(QString mode);
    // The track's blend transition now: undoing and redoing the track's addition
    // plants a new one in the timeline's place of the one given.
    Mlt::Transition current();

    Mlt::Transition m_transition;
    std::unique_ptr<Mlt::Tractor> m_tractor;
    QByteArray m_service;
    int m_bTrack;
    QString m_propertyName;
    QString m_newMode;
    QString m_oldMode;
    bool m_oldModeWritten = false;
};

} // namespace Timeline

#endif
