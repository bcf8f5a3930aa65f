#ifndef SCOPEWIDGET_H
#define SCOPEWIDGET_H

#include <QFuture>
#include <QMutex>
#include <QSize>
#include <QThreadPool>
#include <QWidget>
#include <atomic>

#include <mlt++/MltFilter.h>

#include "dataqueue.h"
#include "sharedframe.h"

// The base of every scope panel: it keeps the newest displayed frames and runs the
// scope's computation on the global thread pool, one at a time, repainting when it ends.
class ScopeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ScopeWidget(const QString& name);
    ~ScopeWidget() override;

    virtual QString getTitle() = 0;
    // Lays the scope out for a wide or a tall dock.
    virtual void setOrientation(Qt::Orientation orientation);
    // Asks for one computation; requests made during one fold into one follow-up.
    virtual void requestRefresh();
    // The scope's computation, on a pool thread: the widget size at the last resize
    // and whether a change event asked for a full one.
    virtual void refreshScope(const QSize& size, bool full) = 0;

    bool isRefreshing() const { return !m_future.isFinished(); }

public slots:
    virtual void onNewFrame(const SharedFrame& frame);

protected:
    Q_INVOKABLE virtual void onRefreshThreadComplete();
    virtual void refreshInThread();
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Waits for a running computation; a subclass calls it first in its destructor,
    // before the members the computation uses go away.
    void waitForRefresh();
    // Passes a copy of the frame's audio through an engine filter and fetches it in the
    // format, which runs the filter; an invalid frame for a frame without audio.
    static Mlt::Frame filterAudio(const SharedFrame& frame, Mlt::Filter& filter, mlt_audio_format format);

    DataQueue<SharedFrame> m_queue;

private:
    // Its own pool: a refresh dropped from the shared queue at closing would never
    // finish, and the destructor waits for it.
    QThreadPool m_refreshPool;
    QFuture<void> m_future;
    std::atomic<bool> m_refreshPending;
    QMutex m_mutex;
    bool m_forceRefresh;
    QSize m_size;
};

#endif
