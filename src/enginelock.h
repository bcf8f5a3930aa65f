#ifndef ENGINELOCK_H
#define ENGINELOCK_H

#include <Mlt.h>

// Held by the window's thread while it changes what the player's consumer may be
// rendering: takes the engine's lock on the controller's producer (the tractor,
// playlist or clip the consumer is connected to), so the consumer's threads never
// build a frame from a half-made edit. Nests freely on one thread; the lock is
// taken once, by the outermost guard.
class EngineLock
{
public:
    EngineLock();
    ~EngineLock();
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

    // Lets go of the lock for as long as it lives: for stopping the consumer, whose
    // threads must be able to end the frame they are making, and for a frame this
    // thread makes of the locked service itself (given), which the engine locks too.
    class Release
    {
    public:
        explicit Release(Mlt::Service* service = nullptr);
        ~Release();
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;

    private:
        bool m_held;
    };

    static bool isHeld();

    // A filter, link or transition taken out of the graph is still referenced by
    // the frames waiting in the consumer's queue: it lives on until the consumer
    // has shown enough frames made after it left, or has stopped.
    static void retire(Mlt::Properties& object);
    // Counts a frame the consumer showed; releases what no queued frame can reference.
    static void frameShown();
    // The consumer has stopped: nothing it made is left.
    static void releaseRetired();
    static int retiredCount();

private:
    static void acquire();
    static void release();
};

#endif
