#ifndef POOLTASKS_H
#define POOLTASKS_H

#include <condition_variable>
#include <memory>
#include <mutex>

// Counts the tasks of one kind given to a thread pool, from the moment they are
// given until the pool has run them or dropped them unrun, so that their owner
// can wait for them before it goes.
class PoolTasks
{
public:
    // Kept in the task's function: let go when the pool deletes the function.
    using Ticket = std::shared_ptr<void>;

    Ticket ticket();
    void waitForNone();

private:
    std::mutex m_mutex;
    std::condition_variable m_none;
    int m_count = 0;
};

#endif
