#ifndef DATAQUEUE_H
#define DATAQUEUE_H

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
#include <deque>

// A bounded, thread-safe FIFO. When full, a push either drops the oldest
// item, drops the new item, or waits for a pop to make room.
template <class T>
class DataQueue
{
public:
    enum OverflowMode {
        OverflowModeDiscardOldest = 0,
        OverflowModeDiscardNewest,
        OverflowModeWait
    };

    DataQueue(int maxSize, OverflowMode mode)
        : m_maxSize(maxSize < 1 ? 1 : maxSize)
        , m_mode(mode)
    {
    }
    virtual ~DataQueue() = default;

    void push(const T& item)
    {
        QMutexLocker locker(&m_mutex);
        if (int(m_items.size()) >= m_maxSize) {
            switch (m_mode) {
            case OverflowModeDiscardOldest:
                m_items.pop_front();
                break;
            case OverflowModeDiscardNewest:
                return;
            case OverflowModeWait:
                while (int(m_items.size()) >= m_maxSize)
                    m_notFull.wait(&m_mutex);
                break;
            }
        }
        m_items.push_back(item);
        // One wake per item: with several readers a wake only on the first
        // item could leave a reader asleep beside a non-empty queue.
        m_notEmpty.wakeOne();
    }

    T pop()
    {
        QMutexLocker locker(&m_mutex);
        while (m_items.empty())
            m_notEmpty.wait(&m_mutex);
        T item = m_items.front();
        m_items.pop_front();
        if (m_mode == OverflowModeWait)
            m_notFull.wakeOne();
        return item;
    }

    int count() const
    {
        QMutexLocker locker(&m_mutex);
        return int(m_items.size());
    }

private:
    std::deque<T> m_items;
    int m_maxSize;
    OverflowMode m_mode;
    mutable QMutex m_mutex;
    QWaitCondition m_notEmpty;
    QWaitCondition m_notFull;
};

#endif
