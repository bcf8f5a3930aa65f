#include "renderthread.h"

#include <QOpenGLContext>

namespace Mlt {

RenderThread::RenderThread(mlt_thread_function_t function, void* data,
                           QOpenGLContext* shareContext, QSurface* surface)
    : QThread(nullptr)
    , m_function(function)
    , m_data(data)
    , m_context(nullptr)
    , m_surface(surface)
{
    if (shareContext) {
        m_context = new QOpenGLContext;
        m_context->setFormat(shareContext->format());
        m_context->setShareContext(shareContext);
        m_context->create();
        m_context->moveToThread(this);
    }
}

RenderThread::~RenderThread()
{
    // The context was deleted at the end of run(); a thread that never ran still owns it.
    if (!isRunning())
        delete m_context;
}

void RenderThread::run()
{
    if (m_context && m_surface)
        m_context->makeCurrent(m_surface);
    m_function(m_data);
    if (m_context) {
        m_context->doneCurrent();
        delete m_context;
        m_context = nullptr;
    }
}

} // namespace Mlt
