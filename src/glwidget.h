#ifndef GLWIDGET_H
#define GLWIDGET_H

#include "mltcontroller.h"
#include "sharedframe.h"

#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLFunctions>
#include <QPoint>
#include <QQuickWidget>
#include <QRectF>
#include <QSemaphore>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <atomic>

class QOpenGLContext;
class QOpenGLShaderProgram;
class QmlFilter;
class QmlMetadata;

namespace Mlt {

class Filter;
class FrameRenderer;
class RenderThread;

// The player's video display and the program's concrete controller. Frames come from
// the engine's consumer thread through the frame renderer and are drawn with OpenGL
// below a QML overlay (the on-video interface of the current filter, or a blank one).
class GLWidget : public QQuickWidget, public Controller, public QOpenGLFunctions
{
    Q_OBJECT
    Q_PROPERTY(QRectF rect READ rect NOTIFY rectChanged)
    Q_PROPERTY(int grid READ grid NOTIFY gridChanged)
    Q_PROPERTY(bool snapToGrid READ snapToGrid NOTIFY snapToGridChanged)
    Q_PROPERTY(float zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(QPoint offset READ offset NOTIFY offsetChanged)

public:
    explicit GLWidget(QWidget* parent = nullptr);
    ~GLWidget() override;

    // Controller
    int reconfigure(bool isMulti) override;
    QWidget* videoWidget() override { return this; }
    int setProducer(Mlt::Producer* producer, bool isMulti = false) override;
    int displayWidth() const override { return int(m_rect.width()); }
    int displayHeight() const override { return int(m_rect.height()); }
    void play(double speed = 1.0) override;
    void pause() override;
    void seek(int position) override;
    void refreshConsumer(bool scrubAudio = false) override;

    QRectF rect() const { return m_rect; }
    int grid() const { return m_grid; }
    bool snapToGrid() const { return m_snapToGrid; }
    float zoom() const;
    QPoint offset() const;
    QPoint constrainedOffset() const;
    int maxTextureSize() const { return m_maxTextureSize; }
    bool isGpuMode() const { return m_glslManager != nullptr; }
    FrameRenderer* frameRenderer() const { return m_frameRenderer.load(); }

    void requestImage();
    QImage image();
    bool imageIsProxy();

    // Shows the overlay file for a filter whose engine service is given; the frames
    // that pass through that filter carry the marker that keeps the overlay shown.
    void showFilterOverlay(Mlt::Service& service, QObject* filter, const QUrl& vuiFile);

    static void uploadTextures(QOpenGLContext* context, const SharedFrame& frame, GLuint texture[3]);

public slots:
    void onFrameDisplayed(const SharedFrame& frame);
    void setGrid(int grid);
    void setZoom(float zoom);
    void setOffsetX(int x);
    void setOffsetY(int y);
    void setBlankScene();
    void setCurrentFilter(QmlFilter* filter, QmlMetadata* meta);
    void setSnapToGrid(bool snap);
    void initializeGL();
    void resizeGL(int width, int height);
    void updateTexture(GLuint yName, GLuint uName, GLuint vName);
    void paintGL();
    void onRefreshTimeout();

signals:
    void frameDisplayed(const SharedFrame& frame);
    void dragStarted();
    void dragEnded();
    void seekTo(int x);
    void gpuNotSupported();
    void started();
    void paused();
    void playing();
    void rectChanged();
    void gridChanged();
    void zoomChanged();
    void offsetChanged();
    void imageReady();
    void snapToGridChanged();
    void toggleZoom(bool);
    // A short message for the window's status line, shown for the seconds given.
    void statusMessage(const QString& message, int seconds);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void waitForFramesInFlight() override;

private:
    void createShader();
    void startDrag();
    void createThread(void** handle, mlt_thread_function_t function, void* data);
    RenderThread* takeRenderThread(void** record);
    void startGlsl();
    void stopGlsl();
    void deleteEvents();
    void dropGlslManager();
    bool overlayFilterApplies(const SharedFrame& frame);
    bool chooseTextures(GLuint texture[3]);
    void drawQuad(const GLuint texture[3], float width, float height, float ratio);

    static void on_frame_show(mlt_consumer, GLWidget* widget, mlt_event_data data);
    bool isLateFrame(mlt_consumer consumer, Mlt::Frame& frame);
    static void on_thread_create(mlt_properties, GLWidget* widget, mlt_event_data data);
    static void on_thread_join(mlt_properties, GLWidget* widget, mlt_event_data data);
    static void on_thread_started(mlt_properties, GLWidget* widget, mlt_event_data);
    static void on_thread_stopped(mlt_properties, GLWidget* widget, mlt_event_data);

    QRectF m_rect;
    int m_grid;
    GLuint m_texture[3];
    QOpenGLShaderProgram* m_shader;
    QPoint m_dragStart;
    Mlt::Filter* m_glslManager;
    QSemaphore m_initSem;
    std::atomic<bool> m_isInitialized;
    Mlt::Event* m_threadStartEvent;
    Mlt::Event* m_threadStopEvent;
    Mlt::Event* m_threadCreateEvent;
    Mlt::Event* m_threadJoinEvent;
    Mlt::Event* m_frameShowEvent;
    // Render threads made for the engine, so that a join only ends one of ours.
    QMutex m_renderThreadsMutex;
    QSet<RenderThread*> m_renderThreads;
    // Set once on the GUI thread, read by the engine's consumer thread.
    std::atomic<FrameRenderer*> m_frameRenderer;
    // The paused position whose frame the consumer's thread has shown; -1 before.
    std::atomic<int> m_pausedShownAt {-1};
    int m_projectionLocation;
    int m_modelViewLocation;
    int m_vertexLocation;
    int m_texCoordLocation;
    int m_colorspaceLocation;
    int m_textureLocation[3];
    float m_zoom;
    QPoint m_offset;
    QOffscreenSurface m_offscreenSurface;
    QOpenGLContext* m_shareContext;
    // The producer of the window's own frames (see SharedFrame::ownCopy).
    Mlt::Producer m_frameOrigin;
    SharedFrame m_sharedFrame;
    QMutex m_mutex;
    QUrl m_savedQmlSource;
    Mlt::Service* m_overlayService;
    bool m_snapToGrid;
    QTimer m_refreshTimer;
    bool m_scrubAudio;
    int m_maxTextureSize;
    bool m_shaderIsGpu;
};

} // namespace Mlt

#endif // GLWIDGET_H
