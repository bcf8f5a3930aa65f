#ifndef FRAMERENDERER_H
#define FRAMERENDERER_H

#include "sharedframe.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QOpenGLContext>
#include <QSemaphore>
#include <QThread>
#include <qopengl.h>
#include <mlt++/MltFrame.h>

class QOpenGLFunctions_3_2_Core;
class QSurface;

namespace Mlt {

// Takes frames from the engine's consumer thread, uploads them into textures on a
// context shared with the video widget and announces them. At most three frames are
// in flight: the engine takes a slot of the semaphore, showFrame gives it back.
class FrameRenderer : public QThread
{
    Q_OBJECT
public:
    FrameRenderer(QOpenGLContext* shareContext, QSurface* surface);
    ~FrameRenderer() override;

    QSemaphore* semaphore() { return &m_semaphore; }
    SharedFrame getDisplayFrame();
    QImage image();
    void requestImage();
    QOpenGLContext* context() const { return m_context; }

    // Uploads and announces a frame; `fps` is the rate of the consumer that showed it.
    Q_INVOKABLE void showFrame(Mlt::Frame frame, double fps = 0.0);
    // Waits until every frame handed over has been shown; false after `ms` without.
    bool waitForFramesInFlight(int ms);

public slots:
    void cleanup();

signals:
    void textureReady(GLuint yName, GLuint uName = 0, GLuint vName = 0);
    void frameDisplayed(const SharedFrame& frame);
    void imageReady();

private:
    void showGpuFrame(Mlt::Frame& frame);
    void uploadCpuFrame(const SharedFrame& frame);
    void publishTextures();
    void waitForTurn(Mlt::Frame& frame, double fps);
    void setDisplayFrame(const SharedFrame& frame);
    void readBackTexture(GLuint texture, int width, int height);

    static constexpr int kFramesInFlight = 3;
    QSemaphore m_semaphore;
    // Guards m_displayFrame and m_image: the GUI thread copies them while this
    // thread replaces them.
    QMutex m_frameMutex;
    SharedFrame m_displayFrame;
    QOpenGLContext* m_context;
    QSurface* m_surface;
    QAtomicInt m_imageRequested;
    QImage m_image;
    GLuint m_renderTexture[3];
    GLuint m_displayTexture[3];
    QOpenGLFunctions_3_2_Core* m_gl32;
    // When the last frame was announced, and its position, for pacing playback.
    QElapsedTimer m_clock;
    qint64 m_lastShownNs = 0;
    int m_lastPosition = -2;
};

} // namespace Mlt

#endif // FRAMERENDERER_H
