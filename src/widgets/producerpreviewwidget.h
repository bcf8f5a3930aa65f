#ifndef PRODUCERPREVIEWWIDGET_H
#define PRODUCERPREVIEWWIDGET_H

#include "dataqueue.h"

#include <QFuture>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>

namespace Mlt {
class Producer;
}
class QLabel;
class ScrubBar;

// A small looping player of its own: a pool task renders every second frame of
// the producer into a short queue, and a timer shows one picture per two frame
// durations, so the preview keeps the producer's speed without the main player.
class ProducerPreviewWidget : public QWidget
{
    Q_OBJECT

public:
    struct QueueItem {
        QPixmap pixmap;
        int position = 0;
        QString positionText;
    };

    explicit ProducerPreviewWidget(double displayAspectRatio);
    ~ProducerPreviewWidget() override;

    // Takes ownership of the producer; call stop() first when one is running.
    void start(Mlt::Producer* producer);
    void stop();
    void showText(const QString& text);

    QSize previewSize() const { return m_previewSize; }

public slots:
    void seeked(int position);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void generateFrames();
    QueueItem renderFrame();
    void dropQueued(int keep);

    QSize m_previewSize;
    QLabel* m_imageLabel;
    ScrubBar* m_scrubber;
    QLabel* m_positionLabel;
    std::atomic<int> m_seekTo {-1};
    int m_timerId = 0;
    Mlt::Producer* m_producer = nullptr;
    DataQueue<QueueItem> m_queue;
    QFuture<void> m_future;
    std::atomic<bool> m_generateFrames {false};
};

#endif
