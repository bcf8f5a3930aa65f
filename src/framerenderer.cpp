#include "framerenderer.h"

#include "glwidget.h"
#include "logger.h"
#include "settings.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_1_1>
#include <QOpenGLFunctions_3_2_Core>
#include <cstring>
#include <utility>

namespace Mlt {

FrameRenderer::FrameRenderer(QOpenGLContext* shareContext, QSurface* surface)
    : QThread(nullptr)
    , m_semaphore(kFramesInFlight)
    , m_context(nullptr)
    , m_surface(surface)
    , m_imageRequested(0)
    , m_renderTexture{0, 0, 0}
    , m_displayTexture{0, 0, 0}
    , m_gl32(nullptr)
{
    if (KadrionSettings::singleton().playerGPU() || QOpenGLContext::supportsThreadedOpenGL()) {
        m_context = new QOpenGLContext;
        if (shareContext) {
            m_context->setFormat(shareContext->format());
            m_context->setShareContext(shareContext);
        }
        m_context->create();
        m_context->moveToThread(this);
    }
    m_clock.start();
    setObjectName("FrameRenderer");
    moveToThread(this);
    start();
}

FrameRenderer::~FrameRenderer()
{
    // The 3.2 function table belongs to the context and goes with it.
    delete m_context;
}

SharedFrame FrameRenderer::getDisplayFrame()
{
    QMutexLocker locker(&m_frameMutex);
    return m_displayFrame;
}

QImage FrameRenderer::image()
{
    QMutexLocker locker(&m_frameMutex);
    return m_image;
}

void FrameRenderer::requestImage()
{
    m_imageRequested.storeRelease(1);
}

bool FrameRenderer::waitForFramesInFlight(int ms)
{
    if (!isRunning() || QThread::currentThread() == this)
        return true;
    if (!m_semaphore.tryAcquire(kFramesInFlight, ms))
        return false;
    m_semaphore.release(kFramesInFlight);
    return true;
}

void FrameRenderer::setDisplayFrame(const SharedFrame& frame)
{
    QMutexLocker locker(&m_frameMutex);
    m_displayFrame = frame;
}

void FrameRenderer::showFrame(Mlt::Frame frame, double fps)
{
    const bool gpu = KadrionSettings::singleton().playerGPU();
    const bool upload = m_context && m_context->isValid();
    SharedFrame shown(frame);
    if (upload && gpu)
        showGpuFrame(frame);
    else if (upload)
        uploadCpuFrame(shown);

    waitForTurn(frame, fps);
    if (upload && !gpu)
        publishTextures();
    setDisplayFrame(shown);
    emit frameDisplayed(shown);

    if (m_imageRequested.testAndSetOrdered(1, 0))
        emit imageReady();

    m_semaphore.release();
}

// The engine's video thread shows a frame at once when it is due within 20 ms of
// the last, so above 25 fps frames come in pairs and the second would replace the
// first before a drawing pass shows it. During playback at normal speed, a frame
// that follows the last one waits until most of a frame period has passed since
// that one was announced (a twentieth is left for an audio clock running fast).
void FrameRenderer::waitForTurn(Mlt::Frame& frame, double fps)
{
    const int position = frame.get_position();
    const bool follows = fps > 0.0 && position == m_lastPosition + 1 && frame.get_double("_speed") == 1.0;
    m_lastPosition = position;
    if (follows) {
        const qint64 due = m_lastShownNs + qint64(0.95e9 / fps);
        const qint64 wait = due - m_clock.nsecsElapsed();
        if (wait > 0)
            QThread::usleep(static_cast<unsigned long>(wait / 1000));
    }
    m_lastShownNs = m_clock.nsecsElapsed();
}

void FrameRenderer::showGpuFrame(Mlt::Frame& frame)
{
    frame.set("movit.convert.use_texture", 1);
    mlt_image_format format = mlt_image_opengl_texture;
    int width = 0;
    int height = 0;
    const GLuint* texture = reinterpret_cast<const GLuint*>(frame.get_image(format, width, height));

    m_context->makeCurrent(m_surface);
    GLsync sync = static_cast<GLsync>(frame.get_data("movit.convert.fence"));
    if (sync) {
        if (!m_gl32) {
            m_gl32 = m_context->versionFunctions<QOpenGLFunctions_3_2_Core>();
            if (m_gl32)
                m_gl32->initializeOpenGLFunctions();
        }
        if (m_gl32)
            m_gl32->glClientWaitSync(sync, 0, GL_TIMEOUT_IGNORED);
    }
    if (texture && m_imageRequested.testAndSetOrdered(1, 0)) {
        readBackTexture(*texture, width, height);
        emit imageReady();
    }
    m_context->doneCurrent();
}

void FrameRenderer::readBackTexture(GLuint texture, int width, int height)
{
    auto gl = m_context->versionFunctions<QOpenGLFunctions_1_1>();
    if (!gl || width <= 0 || height <= 0)
        return;
    gl->initializeOpenGLFunctions();
    const int size = width * height * 4;
    auto buffer = static_cast<uchar*>(mlt_pool_alloc(size));
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    QImage image(width, height, QImage::Format_ARGB32);
    std::memcpy(image.scanLine(0), buffer, size_t(size));
    mlt_pool_release(buffer);
    QMutexLocker locker(&m_frameMutex);
    m_image = image;
}

void FrameRenderer::uploadCpuFrame(const SharedFrame& frame)
{
    m_context->makeCurrent(m_surface);
    GLWidget::uploadTextures(m_context, frame, m_renderTexture);
    QOpenGLFunctions* f = m_context->functions();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    // The widget's context draws these textures next; the upload must be complete.
    f->glFinish();
    m_context->doneCurrent();
}

void FrameRenderer::publishTextures()
{
    for (int i = 0; i < 3; ++i)
        std::swap(m_renderTexture[i], m_displayTexture[i]);
    emit textureReady(m_displayTexture[0], m_displayTexture[1], m_displayTexture[2]);
}

void FrameRenderer::cleanup()
{
    if (m_context && m_renderTexture[0] && m_renderTexture[1] && m_renderTexture[2]) {
        m_context->makeCurrent(m_surface);
        m_context->functions()->glDeleteTextures(3, m_renderTexture);
        if (m_displayTexture[0] && m_displayTexture[1] && m_displayTexture[2])
            m_context->functions()->glDeleteTextures(3, m_displayTexture);
        m_context->doneCurrent();
    }
    for (int i = 0; i < 3; ++i) {
        m_renderTexture[i] = 0;
        m_displayTexture[i] = 0;
    }
    // The thread ends after this; hand the context back so that the destructor,
    // which runs on the GUI thread, may delete it.
    if (m_context)
        m_context->moveToThread(QCoreApplication::instance()->thread());
}

} // namespace Mlt
