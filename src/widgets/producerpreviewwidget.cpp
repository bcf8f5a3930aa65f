/*
 * Plays a producer in a small preview by splitting the work between a pool task and a widget
 * timer. The task seeks, renders and pushes finished items into a bounded queue; the timer pops
 * one item per tick and updates picture, scrubber and time together. Seek requests travel the
 * other way through the atomic m_seekTo, where -1 means none. The producer is owned from start
 * until stop, which must end the task before deleting it.
 */
#include "producerpreviewwidget.h"

#include "logger.h"
#include "mltcontroller.h"
#include "widgets/scrubbar.h"

#include <QImage>
#include <QLabel>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <Mlt.h>

#include <cmath>
#include <memory>

namespace {

const int kPreviewWidth = 320;
const int kQueueSize = 10;

// Rounds the height, then drops an odd last row: a ratio of 1.85 gives 173 and so 172, while 16:9
// gives 180 unchanged.
int evenHeight(double displayAspectRatio)
{
    const int height = int(std::lround(kPreviewWidth / displayAspectRatio));
    return height - height % 2;
}

double projectFps()
{
    return Mlt::Controller::singleton().profile().fps();
}

} // namespace

ProducerPreviewWidget::ProducerPreviewWidget(double displayAspectRatio)
    : QWidget()
    , m_previewSize(kPreviewWidth, evenHeight(displayAspectRatio))
    , m_queue(kQueueSize, DataQueue<QueueItem>::OverflowModeWait)
{
    LOG_DEBUG() << "begin";
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_imageLabel = new QLabel(this);
    m_imageLabel->setObjectName(QStringLiteral("imageLabel"));
    m_imageLabel->setFixedSize(m_previewSize);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_imageLabel);

    m_scrubber = new ScrubBar(this);
    m_scrubber->setObjectName(QStringLiteral("scrubber"));
    m_scrubber->setFocusPolicy(Qt::NoFocus);
    m_scrubber->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    m_scrubber->setMinimumWidth(m_previewSize.width());
    m_scrubber->setMargin(0);
    connect(m_scrubber, &ScrubBar::seeked, this, &ProducerPreviewWidget::seeked);
    layout->addWidget(m_scrubber);

    m_positionLabel = new QLabel(this);
    m_positionLabel->setObjectName(QStringLiteral("positionLabel"));
    m_positionLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_positionLabel);
    LOG_DEBUG() << "end";
}

ProducerPreviewWidget::~ProducerPreviewWidget()
{
    stop();
}

// A null producer leaves the preview idle, with neither timer nor task started.
void ProducerPreviewWidget::start(Mlt::Producer* producer)
{
    m_producer = producer;
    if (!m_producer)
        return;
    const double fps = projectFps();
    m_scrubber->setFramerate(fps);
    m_scrubber->setScale(m_producer->get_length());
    // Two frame durations in milliseconds, to match the worker's step of two frames: 80 at 25 fps.
    m_timerId = startTimer(int(2000.0 / fps));
    // Set before the task starts, so its first pass seeks to the beginning.
    m_seekTo = 0;
    m_generateFrames = true;
    m_future = QtConcurrent::run([this] { generateFrames(); });
}

// The flag is lowered before the queue is emptied, so a worker released from a full queue ends its
// loop. Deletion waits for the task because the worker uses m_producer throughout, and the second
// emptying discards a picture pushed in the meantime.
void ProducerPreviewWidget::stop()
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    m_generateFrames = false;
    // Emptying the queue frees a worker that waits for room, so it can see the flag.
    dropQueued(0);
    m_future.waitForFinished();
    delete m_producer;
    m_producer = nullptr;
    dropQueued(0);
    m_seekTo = 0;
    m_scrubber->onSeek(0);
    m_scrubber->setScale(0);
    m_positionLabel->clear();
}

void ProducerPreviewWidget::showText(const QString& text)
{
    m_imageLabel->setText(text);
}

void ProducerPreviewWidget::seeked(int position)
{
    // A worker waiting for room could not see the request before showing one more old picture.
    // Emptied before the request is made, so the worker cannot have queued the new picture yet.
    dropQueued(0);
    m_seekTo = position;
}

void ProducerPreviewWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // With nothing rendered yet, the last picture stays up until a later tick.
    if (m_queue.count() < 1)
        return;
    const QueueItem item = m_queue.pop();
    m_imageLabel->setPixmap(item.pixmap);
    m_scrubber->onSeek(item.position);
    m_positionLabel->setText(item.positionText);
}

void ProducerPreviewWidget::dropQueued(int keep)
{
    while (m_queue.count() > keep)
        m_queue.pop();
}

void ProducerPreviewWidget::generateFrames()
{
    while (m_generateFrames && m_producer) {
        // Takes the request and clears it in one step, so a seek arriving later is kept for the
        // next pass; of several quick seeks, the last wins.
        const int seekTo = m_seekTo.exchange(-1);
        if (seekTo >= 0) {
            m_producer->seek(seekTo);
            dropQueued(1);
        }
        // Read before rendering, so the step below counts from the rendered frame even if fetching
        // it moves the producer.
        const int position = m_producer->position();
        const int length = m_producer->get_length();
        m_queue.push(renderFrame());
        // Wraps to the start when the step would pass the end: with length 10, position 7 goes to
        // 9 and position 8 to 0.
        m_producer->seek(position + 2 < length ? position + 2 : 0);
    }
}

// A frame without a usable image still yields an item with a null pixmap, so position and time
// keep advancing.
ProducerPreviewWidget::QueueItem ProducerPreviewWidget::renderFrame()
{
    QueueItem item;
    item.position = m_producer->position();
    std::unique_ptr<Mlt::Frame> frame(m_producer->get_frame());
    if (frame && frame->is_valid()) {
        frame->set("rescale.interp", "bilinear");
        mlt_image_format format = mlt_image_rgb;
        int width = m_previewSize.width();
        int height = m_previewSize.height();
        // The buffer belongs to the frame and QImage merely wraps it, so the pixmap must be made
        // while the frame is alive.
        const uchar* image = frame->get_image(format, width, height);
        if (image && width > 0 && height > 0) {
            // A producer that does not scale hands back its own size.
            const QImage picture(image, width, height, width * 3, QImage::Format_RGB888);
            item.pixmap = QPixmap::fromImage(picture.size() == m_previewSize
                                                 ? picture
                                                 : picture.scaled(m_previewSize, Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation));
        }
    }
    item.positionText = QStringLiteral("%1 / %2")
                            .arg(QString::fromUtf8(m_producer->frames_to_time(item.position, mlt_time_smpte_df)),
                                 QString::fromUtf8(m_producer->get_length_time(mlt_time_smpte_df)));
    return item;
}
