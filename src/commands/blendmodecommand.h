#ifndef BLENDMODECOMMAND_H
#define BLENDMODECOMMAND_H

#include <QObject>
#include <QString>
#include <QUndoCommand>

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

    Mlt::Transition m_transition;
    QString m_propertyName;
    QString m_newMode;
    QString m_oldMode;
    bool m_oldModeWritten = false;
};

} // namespace Timeline

#endif
