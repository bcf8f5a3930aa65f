#ifndef RENDERTHREAD_H
#define RENDERTHREAD_H

#include <QThread>
#include <framework/mlt_types.h>

class QOpenGLContext;
class QSurface;

namespace Mlt {

// One engine worker thread in GPU mode: runs the engine's thread function with an
// OpenGL context of its own, shared with the video widget's.
class RenderThread : public QThread
{
    Q_OBJECT
public:
    RenderThread(mlt_thread_function_t function, void* data, QOpenGLContext* shareContext,
                 QSurface* surface);
    ~RenderThread() override;

protected:
    void run() override;

private:
    mlt_thread_function_t m_function;
    void* m_data;
    QOpenGLContext* m_context;
    QSurface* m_surface;
};

} // namespace Mlt

#endif // RENDERTHREAD_H
