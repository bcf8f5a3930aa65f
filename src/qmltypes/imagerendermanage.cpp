/*
 * Hands picture requests from the GUI to a single worker thread. Waiting requests sit in a map
 * keyed by item id, guarded by m_mutex: enqueue files one and wakes the thread, and run takes out
 * the entry with the lowest id and renders it with the lock released. Stopping raises the
 * interruption flag, wakes the thread and waits for it to end.
 */
#include "imagerendermanage.h"

#include <QCoreApplication>

#include "qmltypes/imagerender.h"

namespace {
ImageRenderManage* manager = nullptr;

void stopManager()
{
    if (manager)
        manager->stop();
}
}

ImageRenderManage& ImageRenderManage::instance()
{
    static ImageRenderManage* created = [] {
        manager = new ImageRenderManage;
        manager->start(QThread::InheritPriority);
        // The engine goes down with the application; no picture may be decoding then.
        if (auto app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, manager, &ImageRenderManage::stop,
                             Qt::DirectConnection);
        qAddPostRoutine(stopManager);
        return manager;
    }();
    return *created;
}

ImageRenderManage::ImageRenderManage() = default;

ImageRenderManage::~ImageRenderManage()
{
    stop();
}

int ImageRenderManage::newId()
{
    QMutexLocker lock(&m_mutex);
    return ++m_nextId;
}

void ImageRenderManage::enqueue(const QSharedPointer<ImageRender>& request)
{
    QMutexLocker lock(&m_mutex);
    // An id that is already waiting gets its request replaced here, not a second entry.
    m_requests.insert(request->id(), request);
    m_queued.wakeOne();
}

void ImageRenderManage::remove(int id)
{
    QMutexLocker lock(&m_mutex);
    m_requests.remove(id);
}

bool ImageRenderManage::isWaiting(int id) const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.contains(id);
}

void ImageRenderManage::stop()
{
    if (!isRunning())
        return;
    requestInterruption();
    {
        // The flag is already up, and run tests it under this lock just before it waits, so the
        // wake cannot slip in between that test and the wait.
        QMutexLocker lock(&m_mutex);
        m_queued.wakeAll();
    }
    wait();
}

void ImageRenderManage::run()
{
    while (!isInterruptionRequested()) {
        QSharedPointer<ImageRender> request;
        {
            QMutexLocker lock(&m_mutex);
            if (m_requests.isEmpty()) {
                // Polls once a second, and wakes at once for a new request.
                if (!isInterruptionRequested())
                    m_queued.wait(&m_mutex, 1000);
                continue;
            }
            request = m_requests.take(m_requests.firstKey());
        }
        // Runs unlocked, so enqueue and isWaiting never wait for decoding; the shared pointer
        // keeps the request alive.
        request->render();
    }
}
