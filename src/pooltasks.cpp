#include "pooltasks.h"

PoolTasks::Ticket PoolTasks::ticket()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
    }
    // A non-null pointer, so that the deleter surely runs when the last copy goes.
    return Ticket(this, [](void* owner) {
        auto tasks = static_cast<PoolTasks*>(owner);
        std::lock_guard<std::mutex> lock(tasks->m_mutex);
        if (--tasks->m_count == 0)
            tasks->m_none.notify_all();
    });
}

void PoolTasks::waitForNone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_none.wait(lock, [this] { return m_count == 0; });
}
