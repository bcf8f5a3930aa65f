#include "enginelock.h"

#include <QList>
#include <utility>

#include "mltcontroller.h"

namespace {

struct Retired
{
    mlt_properties object;
    qint64 shownAt;
};

// The guard is taken on the window's thread; these belong to that thread.
thread_local int t_depth = 0;
thread_local mlt_service t_locked = nullptr;
QList<Retired> s_retired;
qint64 s_shown = 0;

// Frames a consumer may hold between being made and being shown: its queue,
// the frames its workers are rendering and the one on screen.
qint64 framesInFlight()
{
    Mlt::FilteredConsumer* consumer = Mlt::Controller::singleton().consumer();
    if (!consumer || !consumer->is_valid())
        return 0;
    return qMax(25, consumer->get_int("buffer")) + qMax(1, consumer->get_int("prefill"))
           + qAbs(consumer->get_int("real_time")) + 4;
}

bool consumerRuns()
{
    Mlt::FilteredConsumer* consumer = Mlt::Controller::singleton().consumer();
    return consumer && consumer->is_valid() && !consumer->is_stopped();
}

} // namespace

EngineLock::EngineLock()
{
    if (t_depth++ == 0)
        acquire();
}

EngineLock::~EngineLock()
{
    if (--t_depth == 0)
        release();
}

void EngineLock::acquire()
{
    Mlt::Producer* producer = Mlt::Controller::singleton().producer();
    if (!producer || !producer->is_valid())
        return;
    t_locked = producer->get_service();
    // Held by reference: the controller may let go of its producer meanwhile.
    mlt_properties_inc_ref(MLT_SERVICE_PROPERTIES(t_locked));
    mlt_service_lock(t_locked);
}

void EngineLock::release()
{
    if (!t_locked)
        return;
    mlt_service locked = t_locked;
    t_locked = nullptr;
    mlt_service_unlock(locked);
    mlt_service_close(locked);
    if (!consumerRuns())
        releaseRetired();
}

bool EngineLock::isHeld()
{
    return t_depth > 0;
}

// A frame of a cut is made by its parent, which the engine locks as well.
static bool makesFrameOfLocked(Mlt::Service* service)
{
    if (!service || service->get_service() == t_locked)
        return true;
    if (!service->is_valid() || !service->get_int("_cut"))
        return false;
    // Only producers are cuts.
    mlt_producer parent = mlt_producer_cut_parent(MLT_PRODUCER(service->get_service()));
    return parent && MLT_PRODUCER_SERVICE(parent) == t_locked;
}

EngineLock::Release::Release(Mlt::Service* service)
    : m_held(t_locked && makesFrameOfLocked(service))
{
    if (m_held)
        mlt_service_unlock(t_locked);
}

EngineLock::Release::~Release()
{
    if (m_held && t_locked)
        mlt_service_lock(t_locked);
}

void EngineLock::retire(Mlt::Properties& object)
{
    if (!object.is_valid())
        return;
    mlt_properties properties = object.get_properties();
    mlt_properties_inc_ref(properties);
    s_retired.append({properties, s_shown});
    if (!isHeld() && !consumerRuns())
        releaseRetired();
}

void EngineLock::frameShown()
{
    ++s_shown;
    if (s_retired.isEmpty())
        return;
    const qint64 horizon = s_shown - framesInFlight();
    while (!s_retired.isEmpty() && s_retired.first().shownAt < horizon)
        mlt_properties_close(s_retired.takeFirst().object);
}

void EngineLock::releaseRetired()
{
    const QList<Retired> retired = std::exchange(s_retired, {});
    for (const Retired& entry : retired)
        mlt_properties_close(entry.object);
}

int EngineLock::retiredCount()
{
    return s_retired.size();
}
