/*
 * Checks a bounded queue that drops an item or makes the writer wait when it is full, and makes a
 * reader wait when it is empty. The blocking tests start readers or writers against a queue that
 * cannot serve them yet, then push or pop and expect them to finish. Results pass between threads
 * through atomics, and guard objects join the threads on the way out. The last test counts
 * released video frames to show that dropped items are freed.
 */
#include <QtTest>

#include <Mlt.h>
#include <atomic>
#include <thread>

#include "dataqueue.h"
#include "sharedframe.h"

namespace {

std::atomic<int> g_released {0};

void onFrameReleased(void*)
{
    ++g_released;
}

// Joins a thread on every way out of a test, so a failed check never leaves
// one running into the next test.
struct Joiner
{
    // Refers to a thread owned by the test, so a Joiner is declared after its thread and destroyed
    // before it. A std::thread destroyed while still joinable ends the program.
    std::thread& thread;
    ~Joiner()
    {
        if (thread.joinable())
            thread.join();
    }
};

// Feeds readers that a failed check left waiting, so that they can be joined.
template <class Queue>
struct Feeder
{
    Queue& queue;
    std::atomic<int>& done;
    int readers;
    // Pushes one value for each reader that has not reported: with readers = 4 and done = 3 it
    // pushes once.
    ~Feeder()
    {
        for (int i = done; i < readers; ++i)
            queue.push(0);
    }
};

}

// The bounded queue: its overflow modes and blocking hand-over between threads.
class TestDataQueue : public QObject
{
    Q_OBJECT

    using IntQueue = DataQueue<int>;

    // Works with no other reader around: another pop between count() and pop() would leave this
    // one waiting.
    static QList<int> drain(IntQueue& queue)
    {
        QList<int> items;
        while (queue.count() > 0)
            items << queue.pop();
        return items;
    }

private slots:
    void overflow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("maxSize");
        QTest::addColumn<int>("pushes");
        QTest::addColumn<QList<int>>("expected");
        // Five pushes into three places: dropping the oldest loses 1 and 2, dropping the newest
        // turns 4 and 5 away.
        QTest::newRow("drop oldest") << int(IntQueue::OverflowModeDiscardOldest) << 3 << 5 << QList<int>({3, 4, 5});
        QTest::newRow("drop newest") << int(IntQueue::OverflowModeDiscardNewest) << 3 << 5 << QList<int>({1, 2, 3});
        QTest::newRow("room left") << int(IntQueue::OverflowModeDiscardOldest) << 3 << 2 << QList<int>({1, 2});
        QTest::newRow("size one") << int(IntQueue::OverflowModeDiscardOldest) << 1 << 4 << QList<int>({4});
        // Stops at exactly ten, since an eleventh push would block the test's own thread.
        QTest::newRow("wait, not full") << int(IntQueue::OverflowModeWait) << 10 << 10
                                        << QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    }

    void overflow()
    {
        QFETCH(int, mode);
        QFETCH(int, maxSize);
        QFETCH(int, pushes);
        QFETCH(QList<int>, expected);
        IntQueue queue(maxSize, IntQueue::OverflowMode(mode));
        QCOMPARE(queue.count(), 0);
        for (int i = 1; i <= pushes; ++i)
            queue.push(i);
        QCOMPARE(queue.count(), expected.size());
        QCOMPARE(drain(queue), expected);
    }

    void waitModeBlocksTheWriterUntilAPop()
    {
        IntQueue queue(10, IntQueue::OverflowModeWait);
        for (int i = 1; i <= 10; ++i)
            queue.push(i);
        std::atomic<bool> pushed {false};
        std::thread writer([&]() {
            queue.push(11);
            pushed = true;
        });
        Joiner joiner {writer};
        // A negative check: a full queue must keep the writer waiting all this time.
        QTest::qWait(200);
        QVERIFY(!pushed);
        QCOMPARE(queue.count(), 10);

        // Frees one place for the waiting 11, which joins at the end behind 2 to 10.
        QCOMPARE(queue.pop(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(pushed, 20000);
        QCOMPARE(drain(queue), QList<int>({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    }

    void popBlocksUntilAPush_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("drop oldest") << int(IntQueue::OverflowModeDiscardOldest);
        QTest::newRow("drop newest") << int(IntQueue::OverflowModeDiscardNewest);
        QTest::newRow("wait") << int(IntQueue::OverflowModeWait);
    }

    void popBlocksUntilAPush()
    {
        QFETCH(int, mode);
        IntQueue queue(2, IntQueue::OverflowMode(mode));
        std::atomic<int> got {0};
        std::thread reader([&]() { got = queue.pop(); });
        Joiner joiner {reader};
        // A negative check: an empty queue must keep the reader waiting all this time.
        QTest::qWait(100);
        QCOMPARE(got.load(), 0);
        queue.push(42);
        QTRY_COMPARE_WITH_TIMEOUT(got.load(), 42, 20000);
        QCOMPARE(queue.count(), 0);
    }

    void readerAfterABlockedWriter()
    {
        IntQueue queue(1, IntQueue::OverflowModeWait);
        queue.push(1);
        std::atomic<bool> pushed {false};
        std::thread writer([&]() {
            queue.push(2);
            pushed = true;
        });
        Joiner joinWriter {writer};
        // Negative checks: the writer, then the reader, must stay blocked all this time.
        QTest::qWait(100);
        QVERIFY(!pushed);
        QCOMPARE(queue.pop(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(pushed, 20000);
        QCOMPARE(queue.pop(), 2);

        // Empty again: the next pop waits for the next push.
        std::atomic<int> got {0};
        std::thread reader([&]() { got = queue.pop(); });
        Joiner joinReader {reader};
        QTest::qWait(100);
        QCOMPARE(got.load(), 0);
        queue.push(3);
        QTRY_COMPARE_WITH_TIMEOUT(got.load(), 3, 20000);
    }

    void everyWaitingReaderGetsAnItem()
    {
        // Several rounds: a lost wake-up needs the pushes to beat the readers.
        for (int round = 0; round < 50; ++round) {
            IntQueue queue(8, IntQueue::OverflowModeDiscardOldest);
            // Each value fills a decimal digit of its own, so 1111 means that each was read once.
            // Reading 10 twice and missing 1 would give 1120.
            std::atomic<int> sum {0};
            std::atomic<int> done {0};
            auto read = [&]() {
                sum += queue.pop();
                // Raised after the sum, so done = 4 means that the sum is complete.
                ++done;
            };
            std::thread a(read), b(read), c(read), d(read);
            // Locals are destroyed in reverse order: the feeder declared last runs first and frees
            // stuck readers, then the threads are joined.
            Joiner ja {a}, jb {b}, jc {c}, jd {d};
            Feeder<IntQueue> feeder {queue, done, 4};
            QThread::msleep(10);
            for (int value : {1, 10, 100, 1000})
                queue.push(value);
            QTRY_COMPARE_WITH_TIMEOUT(done.load(), 4, 5000);
            QCOMPARE(sum.load(), 1111);
        }
    }

    void everyWaitingWriterGetsRoom()
    {
        IntQueue queue(2, IntQueue::OverflowModeWait);
        queue.push(1);
        queue.push(2);
        std::atomic<int> done {0};
        std::thread a([&]() { queue.push(3); ++done; });
        std::thread b([&]() { queue.push(4); ++done; });
        Joiner ja {a}, jb {b};
        // A negative check: neither writer may get room before a pop.
        QTest::qWait(100);
        QCOMPARE(done.load(), 0);
        QCOMPARE(queue.pop(), 1);
        QCOMPARE(queue.pop(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(done.load(), 2, 10000);
        QList<int> rest = drain(queue);
        // Which blocked writer gets in first is left open, so the values are compared without
        // regard to order.
        std::sort(rest.begin(), rest.end());
        QCOMPARE(rest, QList<int>({3, 4}));
    }

    void manyItemsAcrossThreadsKeepTheirOrder()
    {
        // Four places for 20000 items, so the writer soon depends on the reader to make room.
        IntQueue queue(4, IntQueue::OverflowModeWait);
        const int total = 20000;
        std::thread writer([&]() {
            for (int i = 0; i < total; ++i)
                queue.push(i);
        });
        Joiner joiner {writer};
        bool inOrder = true;
        for (int i = 0; i < total; ++i)
            inOrder = inOrder && queue.pop() == i;
        QVERIFY(inOrder);
    }

    void droppedFramesAreReleased()
    {
        QVERIFY(Mlt::Factory::init());
        Mlt::Profile profile("quarter_pal");
        Mlt::Producer producer(profile, "color:blue");
        QVERIFY(producer.is_valid());
        g_released = 0;
        {
            DataQueue<SharedFrame> queue(3, DataQueue<SharedFrame>::OverflowModeDiscardOldest);
            for (int i = 0; i < 5; ++i) {
                producer.seek(i);
                QScopedPointer<Mlt::Frame> frame(producer.get_frame());
                // The callback runs when the frame's properties are freed, that is when its last
                // reference goes. The scoped pointer gives up the test's own reference at the end
                // of each turn, which leaves the queue's copy as the last one.
                frame->set("_test.guard", frame.data(), 0, onFrameReleased);
                queue.push(SharedFrame(*frame));
            }
            // Five frames went into three places, so frames 0 and 1 are gone. The popped frame 2
            // is a temporary that dies with its statement, making 3, and leaving the block
            // destroys the queue with its last two, making 5.
            QCOMPARE(g_released.load(), 2);
            QCOMPARE(queue.pop().get_position(), 2);
            QCOMPARE(g_released.load(), 3);
        }
        QCOMPARE(g_released.load(), 5);
    }
};

QTEST_GUILESS_MAIN(TestDataQueue)
#include "tst_dataqueue.moc"
