/*
 * Turns new frames, resizes and change events into background runs of a subclass's refreshScope.
 * requestRefresh starts a task when none is running and otherwise only marks a run as pending; the
 * task posts onRefreshThreadComplete back to the widget's thread, which repaints and starts the
 * pending run. m_mutex guards the size and the force flag that pass between the two threads.
 */
#include "scopewidget.h"

#include <QThreadPool>
#include <QtConcurrent>

#include "logger.h"

ScopeWidget::ScopeWidget(const QString& name)
    : QWidget()
    , m_queue(3, DataQueue<SharedFrame>::OverflowModeDiscardOldest)
    , m_future()
    , m_refreshPending(false)
    , m_forceRefresh(false)
    , m_size(0, 0)
{
    setObjectName(name);
    m_refreshPool.setMaxThreadCount(1);
}

ScopeWidget::~ScopeWidget()
{
    waitForRefresh();
}

void ScopeWidget::setOrientation(Qt::Orientation)
{
}

void ScopeWidget::onNewFrame(const SharedFrame& frame)
{
    m_queue.push(frame);
    requestRefresh();
}

void ScopeWidget::requestRefresh()
{
    if (m_future.isFinished())
        m_future = QtConcurrent::run(&m_refreshPool, [this] { refreshInThread(); });
    else
        m_refreshPending = true;
}

void ScopeWidget::refreshInThread()
{
    QMutexLocker locker(&m_mutex);
    // Without a size nothing is computed, and m_forceRefresh stays set for the first run that has
    // one.
    if (m_size.width() < 1 || m_size.height() < 1)
        return;
    const QSize size = m_size;
    const bool full = m_forceRefresh;
    m_forceRefresh = false;
    locker.unlock();

    // Cleared before the computation: a request arriving during refreshScope sets it again and
    // gets a follow-up run, where clearing it afterwards would lose that request.
    m_refreshPending = false;
    refreshScope(size, full);
    QMetaObject::invokeMethod(this, "onRefreshThreadComplete", Qt::QueuedConnection);
}

void ScopeWidget::onRefreshThreadComplete()
{
    update();
    // The task has nothing left to do but return: wait for that, so that a request
    // made while it finished is not taken for one still being served.
    m_future.waitForFinished();
    if (m_refreshPending)
        requestRefresh();
}

void ScopeWidget::resizeEvent(QResizeEvent*)
{
    {
        QMutexLocker locker(&m_mutex);
        m_size = size();
    }
    if (isVisible())
        requestRefresh();
}

void ScopeWidget::changeEvent(QEvent*)
{
    {
        QMutexLocker locker(&m_mutex);
        m_forceRefresh = true;
    }
    if (isVisible())
        requestRefresh();
}

void ScopeWidget::waitForRefresh()
{
    m_future.waitForFinished();
}

Mlt::Frame ScopeWidget::filterAudio(const SharedFrame& frame, Mlt::Filter& filter, mlt_audio_format format)
{
    if (!frame.is_valid())
        return Mlt::Frame();
    int channels = frame.get_audio_channels();
    int frequency = frame.get_audio_frequency();
    int samples = frame.get_audio_samples();
    // Checked before the clone, so the filter is not run on a frame without audio.
    if (channels < 1 || frequency < 1 || samples < 1)
        return Mlt::Frame();
    Mlt::Frame copy = frame.clone(true, false, false);
    filter.process(copy);
    copy.get_audio(format, frequency, channels, samples);
    return copy;
}
