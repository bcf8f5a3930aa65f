#ifndef FUZZWATCHDOG_H
#define FUZZWATCHDOG_H

#include <atomic>
#include <chrono>
#include <thread>

// Calls the report (which ends the process) when one step of a fuzz run takes
// longer than the limit; a step lasts from started() to ended().
class FuzzWatchdog
{
public:
    FuzzWatchdog(long long limitMs, void (*report)(const char*))
        : m_thread([this, limitMs, report] {
            while (!m_done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const long long started = m_started;
                if (started && now() - started > limitMs)
                    report("a step ran too long");
            }
        })
    {
    }
    ~FuzzWatchdog()
    {
        m_done = true;
        m_thread.join();
    }
    void started() { m_started = now(); }
    void ended() { m_started = 0; }

private:
    static long long now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    std::atomic<bool> m_done {false};
    std::atomic<long long> m_started {0};
    std::thread m_thread;
};

#endif
