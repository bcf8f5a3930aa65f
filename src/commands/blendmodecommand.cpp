/*
 * Changes a track's blend as one undoable step. The constructor records the mode in effect and the
 * tractor above the transition, so it must run before the mode is changed. Redo and undo both go
 * through apply(), which looks the transition up afresh, writes the mode or disables the blend,
 * and announces the result.
 */
#include "blendmodecommand.h"

#include "enginelock.h"
#include "logger.h"
#include "mltcontroller.h"

namespace Timeline {

ChangeBlendModeCommand::ChangeBlendModeCommand(Mlt::Transition& transition, const QString& propertyName,
                                               const QString& mode, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_transition(transition)
    , m_service(transition.get("mlt_service"))
    , m_bTrack(transition.get_b_track())
    , m_propertyName(propertyName)
    , m_newMode(mode)
{
    // consumer() returns a new wrapper that the caller owns. If the walk meets no tractor,
    // m_tractor stays null and current() falls back to the transition given.
    std::unique_ptr<Mlt::Service> service(transition.consumer());
    while (service && service->is_valid() && service->type() != mlt_service_tractor_type)
        service.reset(service->consumer());
    if (service && service->is_valid())
        m_tractor.reset(new Mlt::Tractor(*service));
    setText(QObject::tr("Change track blend mode"));
    // A disabled blend is the empty mode, whatever text the property still holds;
    // an enabled one without text blends in the service's plain mode.
    if (!m_transition.get_int("disable")) {
        m_oldMode = QString::fromUtf8(m_transition.get(m_propertyName.toLatin1().constData()));
        // Noted before the fallback fills m_oldMode: an enabled movit.overlay without text ends
        // with "over" there and false here.
        m_oldModeWritten = !m_oldMode.isEmpty();
        if (m_oldMode.isEmpty())
            m_oldMode = plainMode(m_transition);
    }
}

QString ChangeBlendModeCommand::plainMode(Mlt::Transition& transition)
{
    return qstrcmp(transition.get("mlt_service"), "movit.overlay") ? QStringLiteral("normal")
                                                                   : QStringLiteral("over");
}

Mlt::Transition ChangeBlendModeCommand::current()
{
    if (!m_tractor)
        return m_transition;
    std::unique_ptr<Mlt::Service> service(m_tractor->producer());
    while (service && service->is_valid()) {
        if (service->type() == mlt_service_transition_type) {
            Mlt::Transition transition(*service);
            // Both must match: another track's blend can share the service, and another kind of
            // transition can share the track.
            if (m_service == transition.get("mlt_service") && transition.get_b_track() == m_bTrack)
                return transition;
        }
        service.reset(service->producer());
    }
    return m_transition;
}

void ChangeBlendModeCommand::apply(QString mode)
{
    m_transition = current();
    if (mode.isEmpty()) {
        m_transition.set("disable", 1);
    } else {
        m_transition.set("disable", 0);
        m_transition.set(m_propertyName.toLatin1().constData(), mode.toUtf8().constData());
    }
    Mlt::Controller::singleton().refreshConsumer(false);
    // The signal takes a non-const reference, so it gets apply()'s own copy: a receiver that
    // writes to it cannot alter m_newMode or m_oldMode.
    emit modeChanged(mode);
}

void ChangeBlendModeCommand::redo()
{
    EngineLock guard;
    LOG_DEBUG() << "mode" << m_newMode;
    apply(m_newMode);
}

void ChangeBlendModeCommand::undo()
{
    EngineLock guard;
    LOG_DEBUG() << "mode" << m_newMode;
    // Runs first because it also points m_transition at the transition now in the timeline.
    apply(m_oldMode);
    // A blend that had no mode written blends in its plain mode: it gets no text either.
    if (!m_oldModeWritten)
        m_transition.Mlt::Properties::clear(m_propertyName.toLatin1().constData());
}

} // namespace Timeline
