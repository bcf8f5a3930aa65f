#ifndef IMAGERENDERMANAGE_H
#define IMAGERENDERMANAGE_H

#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QThread>
#include <QWaitCondition>

class ImageRender;

// The one thread that makes timeline pictures, oldest request first. Each item
// has at most one waiting entry, so repaints never pile up work.
class ImageRenderManage : public QThread
{
    Q_OBJECT
public:
    // Created and started on first use; stopped when the application quits.
    static ImageRenderManage& instance();
    ~ImageRenderManage() override;

    int newId();
    void enqueue(const QSharedPointer<ImageRender>& request);
    void remove(int id);
    bool isWaiting(int id) const;
    void stop();

protected:
    void run() override;

private:
    ImageRenderManage();

    int m_nextId = 0;
    mutable QMutex m_mutex;
    QWaitCondition m_queued;
    QMap<int, QSharedPointer<ImageRender>> m_requests;
};

#endif
