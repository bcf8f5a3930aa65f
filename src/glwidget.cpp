/*
 * Plays the engine's video in a Qt Quick widget, with a QML overlay on top. Setting a producer
 * prepares a consumer, whose frame-show listener runs on an engine thread and queues accepted
 * frames to the FrameRenderer. The renderer's signals bring texture names and the shown frame
 * back, a repaint is requested, and paintGL draws the quad before Qt Quick draws the overlay.
 * m_mutex guards the texture names and the current frame, which several threads touch. A non-null
 * m_glslManager means GPU mode, in which the engine's threads are made here with OpenGL contexts.
 * The renderer exists only after initializeGL; frames shown before that are dropped.
 */
#include "glwidget.h"

#include "enginelock.h"
#include "framerenderer.h"
#include "jobs/identityfilters.h"
#include "logger.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlutilities.h"
#include "renderthread.h"
#include "settings.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMatrix4x4>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QPalette>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVector2D>
#include <QtMath>
#include <cmath>

namespace {

// The producer count a frame was made under.
const char* const kProducerSerial = "_kadrion:producer_serial";

// Precision qualifiers exist only in OpenGL ES; desktop GLSL 1.10 rejects them.
const char* const kVertexShader =
    "#ifdef GL_ES\n"
    "#define HIGHP highp\n"
    "#else\n"
    "#define HIGHP\n"
    "#endif\n"
    "uniform HIGHP mat4 projection;\n"
    "uniform HIGHP mat4 modelView;\n"
    "attribute HIGHP vec4 vertex;\n"
    "attribute HIGHP vec2 texCoord;\n"
    "varying HIGHP vec2 coordinates;\n"
    "void main(void) {\n"
    "  gl_Position = projection * modelView * vertex;\n"
    "  coordinates = texCoord;\n"
    "}\n";

// createShader puts this block in front of either fragment shader, since both use its macros.
// OpenGL ES gives fragment floats no default precision and makes high precision optional, hence
// the fallback to mediump.
const char* const kFragmentPrecision =
    "#ifdef GL_ES\n"
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "#define HIGHP highp\n"
    "#else\n"
    "#define HIGHP mediump\n"
    "#endif\n"
    "#define MEDIUMP mediump\n"
    "precision mediump float;\n"
    "#else\n"
    "#define HIGHP\n"
    "#define MEDIUMP\n"
    "#endif\n";

// Used in GPU mode, where the engine has already produced a finished picture in a single texture,
// so no colour conversion is left to do.
const char* const kTextureFragmentShader =
    "uniform sampler2D tex;\n"
    "varying HIGHP vec2 coordinates;\n"
    "void main(void) {\n"
    "  gl_FragColor = texture2D(tex, coordinates);\n"
    "}\n";

// The colour space number needs medium precision: a low-precision int holds
// only -256..256 in OpenGL ES, too little for 601 and 709.
const char* const kYuvFragmentShader =
    "uniform sampler2D Ytex, Utex, Vtex;\n"
    "uniform MEDIUMP int colorspace;\n"
    "varying HIGHP vec2 coordinates;\n"
    "void main(void) {\n"
    "  MEDIUMP vec3 texel;\n"
    "  texel.x = texture2D(Ytex, coordinates).r - 16.0/255.0;\n"
    "  texel.y = texture2D(Utex, coordinates).r - 128.0/255.0;\n"
    "  texel.z = texture2D(Vtex, coordinates).r - 128.0/255.0;\n"
    "  MEDIUMP mat3 coefficients;\n"
    "  if (colorspace == 601) {\n"
    "    coefficients = mat3(1.1643, 1.1643, 1.1643,\n"
    "                        0.0, -0.39173, 2.017,\n"
    "                        1.5958, -0.8129, 0.0);\n"
    "  } else {\n"
    "    coefficients = mat3(1.1643, 1.1643, 1.1643,\n"
    "                        0.0, -0.213, 2.112,\n"
    "                        1.793, -0.533, 0.0);\n"
    "  }\n"
    "  gl_FragColor = vec4(coefficients * texel, 1.0);\n"
    "}\n";

// Property set on the consumer once its frame-show listener is attached; reconfigure reads it to
// avoid attaching a second one.
const char* const kFrameShowMarker = "_kadrion:frameShowListener";

// FrameRenderer makes a context of its own under this same condition or in GPU mode. When neither
// holds, it uploads nothing and chooseTextures uploads during the drawing pass instead.
bool threadedOpenGL()
{
    return QOpenGLContext::supportsThreadedOpenGL();
}

} // namespace

namespace Mlt {

// Makes no OpenGL calls: the context exists only when the scene graph initialises, so shaders, the
// offscreen surface and the renderer wait for initializeGL.
GLWidget::GLWidget(QWidget* parent)
    : QQuickWidget(QmlUtilities::sharedEngine(), parent)
    , Controller()
    , QOpenGLFunctions()
    , m_grid(0)
    , m_texture{0, 0, 0}
    , m_shader(nullptr)
    , m_glslManager(nullptr)
    , m_initSem(0)
    , m_isInitialized(false)
    , m_threadStartEvent(nullptr)
    , m_threadStopEvent(nullptr)
    , m_threadCreateEvent(nullptr)
    , m_threadJoinEvent(nullptr)
    , m_frameShowEvent(nullptr)
    , m_frameRenderer(nullptr)
    , m_projectionLocation(-1)
    , m_modelViewLocation(-1)
    , m_vertexLocation(-1)
    , m_texCoordLocation(-1)
    , m_colorspaceLocation(-1)
    , m_textureLocation{-1, -1, -1}
    , m_zoom(0.0f)
    , m_shareContext(nullptr)
    , m_frameOrigin(mlt_producer_new(profile().get_profile()))
    , m_overlayService(nullptr)
    , m_snapToGrid(true)
    , m_scrubAudio(false)
    , m_maxTextureSize(0)
    , m_shaderIsGpu(false)
{
    // The wrapper holds its own reference.
    mlt_producer_close(m_frameOrigin.get_producer());
    // Frames travel between threads as arguments of queued signals, and Qt can only store argument
    // types registered with it.
    qRegisterMetaType<Mlt::Frame>("Mlt::Frame");
    qRegisterMetaType<SharedFrame>("SharedFrame");

    // Shaders are written for GLSL 1.10 and ES 1.00: a core profile would refuse them.
    QSurfaceFormat surfaceFormat = format();
    if (surfaceFormat.renderableType() != QSurfaceFormat::OpenGLES
        && surfaceFormat.profile() == QSurfaceFormat::CoreProfile) {
        surfaceFormat.setProfile(QSurfaceFormat::CompatibilityProfile);
        setFormat(surfaceFormat);
    }
    // Without persistence Qt may release the context and scene graph when the window is hidden.
    // The renderer's context shares textures with this one, so it has to stay.
    quickWindow()->setPersistentOpenGLContext(true);
    quickWindow()->setPersistentSceneGraph(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The frame drawn in beforeRendering is the background of the overlay.
    quickWindow()->setClearBeforeRendering(false);
    setResizeMode(QQuickWidget::SizeRootObjectToView);

    // The QML engine is shared, so another widget may have added this path already; the check
    // keeps the list free of duplicates.
    const QString importPath = QmlUtilities::qmlDir().absoluteFilePath("modules");
    if (!engine()->importPathList().contains(importPath))
        engine()->addImportPath(importPath);
    QmlUtilities::setCommonProperties(rootContext());
    rootContext()->setContextProperty("video", this);

    // Together with refreshConsumer this merges bursts of requests: each request restarts the 10
    // ms wait and one refresh follows the last of them.
    m_refreshTimer.setInterval(10);
    m_refreshTimer.setSingleShot(true);

    // An invalid filter is dropped at once, because the rest of the class takes a non-null
    // m_glslManager as the sign of GPU mode.
    if (KadrionSettings::singleton().playerGPU()) {
        m_glslManager = new Mlt::Filter(profile(), "glsl.manager");
        if (!m_glslManager->is_valid()) {
            delete m_glslManager;
            m_glslManager = nullptr;
        }
    }

    // Direct, because the slot makes OpenGL calls and the context is current only while the signal
    // is being delivered.
    connect(quickWindow(), &QQuickWindow::sceneGraphInitialized, this, &GLWidget::initializeGL,
            Qt::DirectConnection);
    // Queued, so that the QML source is replaced from the event loop and not in the middle of
    // scene graph initialisation.
    connect(quickWindow(), &QQuickWindow::sceneGraphInitialized, this, &GLWidget::setBlankScene,
            Qt::QueuedConnection);
    connect(quickWindow(), &QQuickWindow::beforeRendering, this, &GLWidget::paintGL,
            Qt::DirectConnection);
    connect(&m_refreshTimer, &QTimer::timeout, this, &GLWidget::onRefreshTimeout);
    // zoom() divides by the width of the video rectangle, so its value changes with the rectangle
    // even when m_zoom stays the same.
    connect(this, &GLWidget::rectChanged, this, &GLWidget::zoomChanged);
}

GLWidget::~GLWidget()
{
    // The order matters: playback stops first, then the manager and the listeners go, then the
    // renderer's thread ends. The contexts are deleted last, after the threads that could use
    // them.
    stop();
    delete m_glslManager;
    m_glslManager = nullptr;
    deleteEvents();
    delete m_frameShowEvent;
    m_frameShowEvent = nullptr;
    if (m_frameRenderer && m_frameRenderer.load()->isRunning()) {
        // The renderer's textures belong to a context that lives on its thread, so cleanup is
        // posted there and not called directly. wait() then keeps the object alive until that
        // thread has ended.
        QMetaObject::invokeMethod(m_frameRenderer.load(), "cleanup", Qt::QueuedConnection);
        m_frameRenderer.load()->quit();
        m_frameRenderer.load()->wait();
    }
    // The thread has ended, so a deferred delete would never run: delete it here.
    delete m_frameRenderer.exchange(nullptr);
    delete m_shareContext;
    delete m_shader;
    delete m_overlayService;
}

// Covers only the four thread listeners; the frame-show listener is renewed separately through its
// marker. The pointers must become null, because reconfigure attaches the start and stop listeners
// only where it finds null.
void GLWidget::deleteEvents()
{
    delete m_threadStartEvent;
    delete m_threadStopEvent;
    delete m_threadCreateEvent;
    delete m_threadJoinEvent;
    m_threadStartEvent = nullptr;
    m_threadStopEvent = nullptr;
    m_threadCreateEvent = nullptr;
    m_threadJoinEvent = nullptr;
}

// Leaves GPU mode. Engine filters look the manager up in the global properties, so the pointer
// there is cleared along with the member. paintGL notices the null member at its next pass and
// builds the YUV shader.
void GLWidget::dropGlslManager()
{
    delete m_glslManager;
    m_glslManager = nullptr;
    mlt_properties_set_data(mlt_global_properties(), "glslManager", nullptr, 0, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Controller

int GLWidget::reconfigure(bool isMulti)
{
    // Returns 0 when the consumer is ready and 2 when none could be made. An "mlt_service"
    // property set on the widget names the output; if it is empty, the probe below tries
    // sdl2_audio and falls back to rtaudio. The probe is skipped when a valid consumer is going to
    // be reused.
    QString serviceName = property("mlt_service").toString();
    if (!m_consumer || !m_consumer->is_valid() || isMulti) {
        if (serviceName.isEmpty()) {
            Mlt::FilteredConsumer probe(previewProfile(), "sdl2_audio");
            serviceName = probe.is_valid() ? "sdl2_audio" : "rtaudio";
        }
    }
    // A valid consumer is reused, so the steps after this block must work on both a fresh one and
    // one that has already been configured.
    if (!m_consumer || !m_consumer->is_valid()) {
        auto consumer = new Mlt::FilteredConsumer(previewProfile(),
                                                  isMulti ? "multi" : serviceName.toLatin1().constData());
        delete m_consumer;
        m_consumer = consumer;
        // The old thread listeners belonged to the consumer just deleted. They are cleared before
        // new ones are attached, or the null checks further down would skip the new consumer.
        deleteEvents();
        // In GPU mode the engine's threads need an OpenGL context, so the listener creates them as
        // RenderThreads. Otherwise the engine makes its own threads.
        if (m_glslManager) {
            m_threadCreateEvent = m_consumer->listen("consumer-thread-create", this,
                                                     mlt_listener(on_thread_create));
            m_threadJoinEvent = m_consumer->listen("consumer-thread-join", this,
                                                   mlt_listener(on_thread_join));
        }
    }
    // Closes the producer as well, so a failure leaves neither a half-configured consumer nor a
    // clip without an output.
    if (!m_consumer->is_valid()) {
        LOG_ERROR() << "no consumer for" << serviceName;
        closeConsumer();
        Controller::close();
        return 2;
    }

    if (m_producer && m_producer->is_valid())
        m_consumer->connect(*m_producer);
    // The marker lives on the engine consumer, so a consumer made anew (here or by
    // the controller) gets its listener and a reused one keeps its single listener.
    if (!m_consumer->get_int(kFrameShowMarker)) {
        delete m_frameShowEvent;
        m_frameShowEvent = m_consumer->listen("consumer-frame-show", this, mlt_listener(on_frame_show));
        m_consumer->set(kFrameShowMarker, 1);
    }

    KadrionSettings& settings = KadrionSettings::singleton();
    // A dynamic property not set (yet) by the window falls back to the setting it mirrors.
    auto option = [this](const char* name, const QVariant& fallback) {
        const QVariant value = property(name);
        return value.isValid() ? value : fallback;
    };
    m_consumer->set("real_time", realTime());
    // The default for both modes; the GPU branch near the end replaces it with "glsl" where the
    // output can take it.
    m_consumer->set("mlt_image_format", "yuv422");
    m_consumer->set("color_trc", settings.playerGamma().toLatin1().constData());
    m_consumer->set("channels", option("audio_channels", settings.playerAudioChannels()).toInt());

    // A "multi" consumer passes settings to its nested consumers by number: "0" names the service
    // of the first one and "0.buffer" sets its buffer. With a single consumer the prefix is empty
    // and the same key is plain "buffer".
    const QByteArray prefix = isMulti ? "0." : "";
    auto key = [&prefix](const char* name) { return QByteArray(prefix + name); };
    if (isMulti) {
        m_consumer->set("terminate_on_pause", 0);
        m_consumer->set("0", serviceName.toLatin1().constData());
    }
    if (!profile().progressive())
        m_consumer->set(key("progressive"),
                        option("progressive", settings.playerProgressive()).toBool() ? 1 : 0);
    m_consumer->set(key("rescale"),
                    option("rescale", settings.playerInterpolation()).toString().toLatin1().constData());
    m_consumer->set(key("deinterlace_method"),
                    option("deinterlace_method", settings.playerDeinterlacer())
                        .toString().toLatin1().constData());
    // Sizes follow the frame rate. At 24 fps the buffer is 25 (the minimum), prefill is 1 and
    // drop_max is 6; at 60 fps they are 60, 2 and 15. The buffer therefore holds about a second of
    // video, and at most about a quarter of a second is dropped in a row.
    const double fps = profile().fps();
    m_consumer->set(key("buffer"), qMax(25, int(std::lround(fps))));
    m_consumer->set(key("prefill"), qMax(1, int(std::lround(fps / 25.0))));
    m_consumer->set(key("drop_max"), int(std::lround(fps * 0.25)));
    // Has no setting to fall back on: unless the window has set the property, the consumer's own
    // value stays.
    const QVariant keyer = property("keyer");
    if (keyer.isValid())
        m_consumer->set(key("keyer"), keyer.toInt());
    m_consumer->set(key("video_delay"), settings.playerVideoDelayMs());

    // started() is not emitted here in GPU mode. It waits until the engine's thread runs startGlsl
    // and OpenGL turns out to be supported.
    if (m_glslManager) {
        if (!m_threadStartEvent)
            m_threadStartEvent = m_consumer->listen("consumer-thread-started", this,
                                                    mlt_listener(on_thread_started));
        if (!m_threadStopEvent)
            m_threadStopEvent = m_consumer->listen("consumer-thread-stopped", this,
                                                   mlt_listener(on_thread_stopped));
        // A multi or DeckLink output keeps yuv422, since its frames do not end as textures in this
        // widget.
        if (!isMulti && !serviceName.startsWith("decklink"))
            m_consumer->set("mlt_image_format", "glsl");
    } else {
        // The CPU path has no OpenGL setup on an engine thread to wait for.
        emit started();
    }
    return 0;
}

// The steps depend on each other: a refused producer leaves the consumer untouched, and the video
// rectangle is recomputed only after success, because the new clip may have brought a profile with
// another aspect ratio.
int GLWidget::setProducer(Mlt::Producer* producer, bool isMulti)
{
    int result = Controller::setProducer(producer, isMulti);
    if (!result)
        result = reconfigure(isMulti);
    if (!result)
        resizeGL(width(), height());
    return result;
}

// Speed 0 counts as a pause, so listeners hear paused and not playing.
void GLWidget::play(double speed)
{
    Controller::play(speed);
    if (speed != 0.0)
        emit playing();
    else
        emit paused();
}

void GLWidget::pause()
{
    Controller::pause();
    emit paused();
}

void GLWidget::seek(int position)
{
    Controller::seek(position);
    emit paused();
}

// Does not refresh at once but restarts the single-shot timer. Calls at 0, 4 and 8 ms lead to one
// refresh at about 18 ms, and the scrubAudio value of the last call is the one used.
void GLWidget::refreshConsumer(bool scrubAudio)
{
    m_scrubAudio = scrubAudio;
    m_refreshTimer.start();
}

void GLWidget::onRefreshTimeout()
{
    Controller::refreshConsumer(m_scrubAudio);
}

// ---------------------------------------------------------------------------
// Geometry, zoom and overlay

void GLWidget::resizeGL(int width, int height)
{
    // An empty widget has no aspect ratio and would divide by zero; the last rectangle is kept.
    if (width <= 0 || height <= 0)
        return;
    // Fits the picture inside the widget and centres it. For 16:9 video, a 1000x1000 widget gives
    // 1000x562.5 with bars above and below, and a 2000x900 widget gives 1600x900 with bars 200
    // wide at the sides. Ratios that agree to three decimals count as equal, so rounding leaves no
    // hairline bars.
    const double widgetAspect = double(width) / height;
    const double videoAspect = profile().dar();
    double w = width;
    double h = height;
    if (int(widgetAspect * 1000) == int(videoAspect * 1000)) {
        // Same shape: use the whole widget.
    } else if (height * videoAspect > width) {
        h = width / videoAspect;
    } else {
        w = height * videoAspect;
    }
    // Kept in logical widget pixels; drawQuad multiplies by the device pixel ratio.
    m_rect = QRectF((width - w) * 0.5, (height - h) * 0.5, w, h);
    emit rectChanged();
}

void GLWidget::resizeEvent(QResizeEvent* event)
{
    QQuickWidget::resizeEvent(event);
    resizeGL(event->size().width(), event->size().height());
}

// Converts m_zoom, which is relative to the profile's own pixels, into a scale relative to the
// fitted rectangle. With a 1920 wide profile shown 960 wide, m_zoom 1.0 gives 2.0: the fitted quad
// must double to show the video at its real size. An m_zoom of 0 means fit to the widget.
float GLWidget::zoom() const
{
    if (m_rect.width() <= 0)
        return 0.0f;
    return float(m_zoom * const_cast<GLWidget*>(this)->profile().width() / m_rect.width());
}

QPoint GLWidget::offset() const
{
    if (m_zoom == 0.0f)
        return QPoint();
    return constrainedOffset();
}

// Turns an offset counted from the picture's top left corner into a shift from the centred
// position, by taking away half of what overhangs the widget. For a 1920 wide picture in a 960
// wide widget half the overhang is 480, so offset 0 gives -480 (left edge visible), 480 gives 0
// and 960 gives 480. The result is not clamped.
QPoint GLWidget::constrainedOffset() const
{
    Mlt::Profile& p = const_cast<GLWidget*>(this)->profile();
    const float x = m_offset.x() - (float(p.width()) * m_zoom - float(width())) * 0.5f;
    const float y = m_offset.y() - (float(p.height()) * m_zoom - float(height())) * 0.5f;
    return QPoint(int(x), int(y));
}

void GLWidget::setGrid(int grid)
{
    m_grid = grid;
    emit gridChanged();
    quickWindow()->update();
}

// 0 fits the picture to the widget, and the offset is then ignored by offset() and drawQuad.
void GLWidget::setZoom(float zoom)
{
    m_zoom = zoom;
    emit zoomChanged();
    quickWindow()->update();
}

void GLWidget::setOffsetX(int x)
{
    m_offset.setX(x);
    emit offsetChanged();
    quickWindow()->update();
}

void GLWidget::setOffsetY(int y)
{
    m_offset.setY(y);
    emit offsetChanged();
    quickWindow()->update();
}

void GLWidget::setSnapToGrid(bool snap)
{
    m_snapToGrid = snap;
    emit snapToGridChanged();
}

// The saved source is forgotten too, or onFrameDisplayed would bring the old overlay back at the
// next marked frame.
void GLWidget::setBlankScene()
{
    setSource(QmlUtilities::vuiBaseUrl());
    m_savedQmlSource = QUrl();
    delete m_overlayService;
    m_overlayService = nullptr;
}

// A filter without an overlay file of its own clears the overlay left by the previous filter.
void GLWidget::setCurrentFilter(QmlFilter* filter, QmlMetadata* meta)
{
    if (filter && meta && !meta->vuiFilePath().isEmpty())
        showFilterOverlay(filter->service(), filter, meta->vuiFilePath());
    else
        setBlankScene();
}

void GLWidget::showFilterOverlay(Mlt::Service& service, QObject* filter, const QUrl& vuiFile)
{
    if (!service.is_valid() || !vuiFile.isLocalFile() || !QFileInfo::exists(vuiFile.toLocalFile())) {
        setBlankScene();
        return;
    }
    // This marker is what overlayFilterApplies and onFrameDisplayed look for; without it the
    // overlay would be replaced by the blank scene at the next frame.
    service.set("meta.kadrion.vui", 1);
    // Set before the source is loaded, because the overlay's bindings look up "filter" while it
    // loads.
    rootContext()->setContextProperty("filter", filter);
    setSource(vuiFile);
    delete m_overlayService;
    // A wrapper of its own with its own reference, so the filter can be asked for its range after
    // the caller's object is gone.
    m_overlayService = new Mlt::Service(service);
    // Render a frame that carries the marker, so that the overlay stays.
    refreshConsumer(false);
}

// ---------------------------------------------------------------------------
// Frames

void GLWidget::on_frame_show(mlt_consumer consumer, GLWidget* widget, mlt_event_data data)
{
    // Runs on an engine thread, so it touches no widgets: it checks the frame, takes a slot and
    // hands the work over. Frames the engine did not render and frames that come late after a
    // pause are ignored.
    Mlt::Frame frame = Mlt::EventData(data).to_frame();
    if (!widget || !frame.is_valid() || !frame.get_int("rendered") || widget->isLateFrame(consumer, frame))
        return;
    // Playback may drop a frame the renderer has no room for; a still frame (a pause,
    // a seek, the end) is the picture that stays, so it waits for room.
    const int realTime = mlt_properties_get_int(MLT_CONSUMER_PROPERTIES(consumer), "real_time");
    // With real_time above 0 the engine may drop frames, so a playing frame does not wait at all.
    // At 0 or below it waits up to one second, and a still frame up to five.
    const bool still = frame.get_double("_speed") == 0.0;
    const int timeout = still ? 5000 : realTime > 0 ? 0 : 1000;
    FrameRenderer* renderer = widget->m_frameRenderer.load();
    if (renderer && renderer->semaphore()->tryAcquire(1, timeout)) {
        // Compared again in onFrameDisplayed, since the player may change its producer while the
        // frame sits in the renderer's queue.
        frame.set(kProducerSerial, widget->producerSerial());
        const double fps = mlt_profile_fps(mlt_service_profile(MLT_CONSUMER_SERVICE(consumer)));
        // The window's threads read a copy: the engine goes on with its own frame. In GPU
        // mode the picture is still to be made, from the frame's producers, on the renderer.
        Mlt::Frame shown = widget->isGpuMode() ? frame : SharedFrame::ownCopy(frame, widget->m_frameOrigin);
        // The slot taken above is given back at the end of showFrame, so the queued call must run
        // for the count to stay right. The renderer object lives on its own thread, which makes
        // the lambda run there.
        QMetaObject::invokeMethod(renderer, [renderer, shown, fps]() { renderer->showFrame(shown, fps); },
                                  Qt::QueuedConnection);
    } else if (!KadrionSettings::singleton().playerRealtime()) {
        LOG_WARNING() << "GLWidget dropped frame" << frame.get_position();
    }
}

// A frame made before a pause or a seek can come in after the frame of the paused
// position: shown, it would leave the picture, and the playhead that follows it, on
// a frame the player is not at. Until the producer moves, only its own frame shows.
bool GLWidget::isLateFrame(mlt_consumer consumer, Mlt::Frame& frame)
{
    // Example with the player paused at 100: frame 99 still passes while frame 100 has not been
    // shown; once it has, m_pausedShownAt is 100 and frames 99 or 101 are refused.
    mlt_service service = mlt_service_producer(MLT_CONSUMER_SERVICE(consumer));
    // The consumer's own filters stand between it and the producer.
    while (service && mlt_service_identify(service) == mlt_service_filter_type)
        service = mlt_service_producer(service);
    if (!service || mlt_service_identify(service) == mlt_service_invalid_type)
        return false;
    auto* producer = MLT_PRODUCER(service);
    // While the producer moves, frames at other positions are normal playback.
    if (mlt_producer_get_speed(producer) != 0.0)
        return false;
    // The consumer's frames count from the producer's start, not from its in point.
    const int paused = int(mlt_producer_frame(producer));
    if (frame.get_position() == paused) {
        m_pausedShownAt = paused;
        return false;
    }
    return m_pausedShownAt == paused;
}

// In GPU mode the picture of a frame is made on the renderer's thread, from the
// producers the frame came from: they must outlive the frames queued there.
void GLWidget::waitForFramesInFlight()
{
    // Waits by taking all the renderer's slots, which works only when no frame is queued. After 30
    // seconds it logs and returns anyway, so a caller cannot take the return as proof that the
    // queue is empty.
    FrameRenderer* renderer = m_frameRenderer.load();
    if (renderer && !renderer->waitForFramesInFlight(30000))
        LOG_WARNING() << "frames still queued for display after the player stopped";
}

void GLWidget::onFrameDisplayed(const SharedFrame& frame)
{
    EngineLock::frameShown();
    // Made before the player let its producer go, it would be taken for a frame
    // of the next one, at the position the last one had.
    if (frame.get_int(kProducerSerial) != producerSerial())
        return;
    {
        // Held for the assignment alone, since paintGL locks the same mutex for its whole pass.
        QMutexLocker locker(&m_mutex);
        m_sharedFrame = frame;
    }
    // Switches the overlay with the playhead. When an unmarked frame arrives, the current source
    // is saved and the blank scene loaded; when a marked one follows, the saved source returns.
    // The blank scene itself is never saved, because the second branch requires a different
    // source.
    const QUrl blank = QmlUtilities::vuiBaseUrl();
    if (frame.get_int("meta.kadrion.vui") || overlayFilterApplies(frame)) {
        if (!m_savedQmlSource.isEmpty() && source() != m_savedQmlSource)
            setSource(m_savedQmlSource);
    } else if (source() != blank) {
        m_savedQmlSource = source();
        setSource(blank);
    }
    quickWindow()->update();
    emit frameDisplayed(frame);
}

// The engine hands "meta." properties from producers to their frames, but not from
// filters: a frame of the overlay's filter may lack the marker. Such a frame counts
// as marked while that filter is enabled and covers the frame's position.
bool GLWidget::overlayFilterApplies(const SharedFrame& frame)
{
    if (!m_overlayService || !m_overlayService->is_valid())
        return false;
    if (IdentityFilters::isSwitchedOff(*m_overlayService) || !m_overlayService->get_int("meta.kadrion.vui"))
        return false;
    // Both ends are included: with in 50 and out 99, frames 50 and 99 keep the overlay and frame
    // 100 does not. An out of 0 or less is taken as no range, so the filter covers every position.
    const int position = frame.get_position();
    const int in = m_overlayService->get_int("in");
    const int out = m_overlayService->get_int("out");
    return out <= 0 || (position >= in && position <= out);
}

// paintGL clears with the palette's window colour, so a new palette needs a repaint; announcing
// the last frame again causes one. The frame is copied under the lock and passed on after it,
// because onFrameDisplayed takes the same mutex.
bool GLWidget::event(QEvent* event)
{
    const bool result = QQuickWidget::event(event);
    if (event->type() == QEvent::PaletteChange) {
        SharedFrame frame;
        {
            QMutexLocker locker(&m_mutex);
            frame = m_sharedFrame;
        }
        if (frame.is_valid())
            onFrameDisplayed(frame);
    }
    return result;
}

// Only raises a flag that the renderer answers with imageReady at a frame it shows later. In GPU
// mode image() returns the picture read back for the last request, so wait for that signal before
// calling it.
void GLWidget::requestImage()
{
    if (m_frameRenderer)
        m_frameRenderer.load()->requestImage();
}

QImage GLWidget::image()
{
    if (!m_frameRenderer)
        return QImage();
    if (KadrionSettings::singleton().playerGPU())
        return m_frameRenderer.load()->image();
    SharedFrame frame = m_frameRenderer.load()->getDisplayFrame();
    if (!frame.is_valid())
        return QImage();
    const int width = frame.get_image_width();
    const int height = frame.get_image_height();
    const uint8_t* image = frame.get_image(mlt_image_rgba);
    if (!image || width <= 0 || height <= 0)
        return QImage();
    // The QImage constructor only wraps the frame's buffer, which may go when the local frame
    // does; copy() gives the caller pixels of its own.
    return QImage(image, width, height, width * 4, QImage::Format_RGBA8888).copy();
}

bool GLWidget::imageIsProxy()
{
    if (!m_frameRenderer)
        return false;
    SharedFrame frame = m_frameRenderer.load()->getDisplayFrame();
    if (!frame.is_valid())
        return false;
    // In CPU mode the shown frame is a separate copy that carries the flag itself. In GPU mode it
    // is still the engine's frame, so the original producer is asked; the wrapper returned for it
    // must be deleted here.
    if (!m_glslManager)
        return frame.get_int("_kadrion:proxy");
    Mlt::Producer* producer = frame.get_original_producer();
    const bool isProxy = producer && producer->is_valid() && producer->get_int("kadrion:proxy");
    delete producer;
    return isProxy;
}

// ---------------------------------------------------------------------------
// GPU-mode engine threads

void GLWidget::on_thread_create(mlt_properties, GLWidget* widget, mlt_event_data data)
{
    auto thread = static_cast<mlt_event_data_thread*>(Mlt::EventData(data).to_object());
    if (widget && thread)
        widget->createThread(thread->thread, thread->function, thread->data);
}

void GLWidget::createThread(void** handle, mlt_thread_function_t function, void* data)
{
    // The thread below needs the share context and the offscreen surface, which initializeGL
    // makes. The semaphore is released again straight after it is taken, so other waiting engine
    // threads get through as well. After five seconds the thread is made regardless.
    if (!m_isInitialized) {
        if (QThread::currentThread() == thread()) {
            // The scene graph initialises on this thread; let it run, but not forever.
            QElapsedTimer timer;
            timer.start();
            while (!m_isInitialized && timer.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        } else if (m_initSem.tryAcquire(1, 5000)) {
            // An engine thread must not process application events: wait instead.
            m_initSem.release();
        }
    }
    auto renderThread = new RenderThread(function, data, m_shareContext, &m_offscreenSurface);
    {
        // Recorded before it starts and before the engine can ask to join it, so takeRenderThread
        // can tell threads made here from others.
        QMutexLocker locker(&m_renderThreadsMutex);
        m_renderThreads.insert(renderThread);
    }
    *handle = renderThread;
    renderThread->start();
}

// The engine's join record carries the handle itself where the create record carried
// the place to store it; accept either, but only for a thread made here.
RenderThread* GLWidget::takeRenderThread(void** record)
{
    // The address itself is looked up first and is not dereferenced as a RenderThread. Only when
    // it is unknown is it read as a place holding the handle. Removing the entry also ensures that
    // a thread is handed out for deletion once.
    QMutexLocker locker(&m_renderThreadsMutex);
    auto direct = reinterpret_cast<RenderThread*>(record);
    if (m_renderThreads.remove(direct))
        return direct;
    auto stored = static_cast<RenderThread*>(*record);
    if (m_renderThreads.remove(stored))
        return stored;
    return nullptr;
}

void GLWidget::on_thread_join(mlt_properties, GLWidget* widget, mlt_event_data data)
{
    auto thread = static_cast<mlt_event_data_thread*>(Mlt::EventData(data).to_object());
    if (!widget || !thread || !thread->thread)
        return;
    // The lock on the set is already released here, so other threads can be created or joined
    // while this one waits for the engine's function to finish.
    if (RenderThread* renderThread = widget->takeRenderThread(thread->thread)) {
        renderThread->quit();
        renderThread->wait();
        delete renderThread;
    }
}

void GLWidget::on_thread_started(mlt_properties, GLWidget* widget, mlt_event_data)
{
    if (widget)
        widget->startGlsl();
}

void GLWidget::on_thread_stopped(mlt_properties, GLWidget* widget, mlt_event_data)
{
    if (widget)
        widget->stopGlsl();
}

void GLWidget::startGlsl()
{
    if (!m_glslManager)
        return;
    // Must run on the engine's thread, where the RenderThread's context is current: the manager
    // compiles its shaders there and records the outcome in "glsl_supported".
    m_glslManager->fire_event("init glsl");
    if (m_glslManager->get_int("glsl_supported")) {
        emit started();
    } else {
        // This runs on an engine thread; the GUI thread reads the manager, so drop it there.
        QMetaObject::invokeMethod(this, [this]() {
            dropGlslManager();
            emit gpuNotSupported();
        }, Qt::QueuedConnection);
    }
}

void GLWidget::stopGlsl()
{
    // paintGL holds this mutex while it draws, so the name cannot change in the middle of a pass.
    QMutexLocker locker(&m_mutex);
    m_texture[0] = 0;
}

// ---------------------------------------------------------------------------
// Input

void GLWidget::mousePressEvent(QMouseEvent* event)
{
    QQuickWidget::mousePressEvent(event);
    // A left press that the overlay leaves alone may start a clip drag.
    if (!event->isAccepted() && event->button() == Qt::LeftButton)
        m_dragStart = event->pos();
}

void GLWidget::mouseMoveEvent(QMouseEvent* event)
{
    QQuickWidget::mouseMoveEvent(event);
    if (event->isAccepted())
        return;
    // Shift and Alt scrub without a button pressed: the pointer's share of the width picks the
    // frame. In an 800 wide widget, x 200 of a 1000 frame clip seeks to 250.
    if (event->modifiers() == (Qt::ShiftModifier | Qt::AltModifier) && m_producer) {
        const int x = qRound(event->localPos().x());
        emit seekTo(width() > 0 ? m_producer->get_length() * x / width() : 0);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || m_dragStart.isNull())
        return;
    if ((event->pos() - m_dragStart).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag, which runs its own event loop, so further moves do not start a
    // second one. A null point means that no press is waiting to become a drag.
    m_dragStart = QPoint();
    startDrag();
}

void GLWidget::startDrag()
{
    // Only a single seekable clip can be dragged; a project or a live source is refused with a
    // message.
    if (!m_producer)
        return;
    if (isPlaylist() || isMultitrack()) {
        emit statusMessage(tr("You cannot drag from Project."), 5);
        return;
    }
    if (!isSeekableClip()) {
        emit statusMessage(tr("You cannot drag a non-seekable source"), 5);
        return;
    }
    auto drag = new QDrag(this);
    auto mimeData = new QMimeData;
    mimeData->setData("application/vnd.mlt+xml", XML().toUtf8());
    // The text part carries the clip's playing time in frames, next to the XML that describes the
    // clip.
    mimeData->setText(QString::number(m_producer->get_playtime()));
    // The thumbnail is made only in CPU mode, where the displayed frame has its picture in memory.
    if (m_frameRenderer && !m_glslManager) {
        SharedFrame frame = m_frameRenderer.load()->getDisplayFrame();
        if (frame.is_valid()) {
            Mlt::Frame displayFrame(frame.clone(false, true, false));
            const int height = 45;
            const int width = int(profile().dar() * height);
            QImage image = Controller::image(&displayFrame, width, height);
            if (!image.isNull())
                drag->setPixmap(QPixmap::fromImage(image).scaledToHeight(height));
        }
    }
    drag->setHotSpot(QPoint(0, 0));
    drag->setMimeData(mimeData);
    // An empty media bin shows its views now, so the drag finds a place to drop.
    emit dragStarted();
    // Blocks until the drop or a cancel, so dragEnded follows in either case. Qt deletes the drag
    // object afterwards, and the MIME data with it.
    drag->exec(Qt::LinkAction);
    emit dragEnded();
}

void GLWidget::keyPressEvent(QKeyEvent* event)
{
    QQuickWidget::keyPressEvent(event);
    // Keys the overlay leaves alone travel up to the window's shortcuts.
    if (!event->isAccepted())
        event->ignore();
}

// ---------------------------------------------------------------------------
// OpenGL

void GLWidget::initializeGL()
{
    // Runs with the quick window's context current and may run again if the scene graph is
    // rebuilt. The surface, the renderer and the semaphore are therefore set up only the first
    // time, while the shader is built anew.
    QOpenGLContext* quickContext = quickWindow()->openglContext();
    // Made here on the GUI thread, as Qt requires for offscreen surfaces, and with the same format
    // so that the sharing contexts can be made current on it.
    if (!m_offscreenSurface.isValid()) {
        m_offscreenSurface.setFormat(quickContext->format());
        m_offscreenSurface.create();
    }
    initializeOpenGLFunctions();
    LOG_INFO() << "OpenGL vendor" << QString::fromUtf8(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    LOG_INFO() << "OpenGL renderer" << QString::fromUtf8(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    LOG_INFO() << "OpenGL threaded?" << (threadedOpenGL() ? "true" : "false");
    LOG_INFO() << "OpenGL ES?" << (quickContext->isOpenGLES() ? "true" : "false");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    LOG_INFO() << "OpenGL maximum texture size =" << m_maxTextureSize;
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    LOG_INFO() << "OpenGL maximum viewport size =" << dims[0] << "x" << dims[1];

    // GPU mode needs desktop OpenGL. This is decided before createShader, which picks its fragment
    // shader by the manager.
    if (m_glslManager && quickContext->isOpenGLES()) {
        dropGlslManager();
        emit gpuNotSupported();
    }
    createShader();

    if (!m_frameRenderer) {
        // The quick widget keeps its context current on its own offscreen surface,
        // not on the quick window: restore exactly that afterwards.
        QSurface* surface = quickContext->surface();
        // Released while the sharing contexts are made, because some drivers refuse to share with
        // a context that is current.
        quickContext->doneCurrent();
        if (m_glslManager && !m_shareContext) {
            m_shareContext = new QOpenGLContext;
            m_shareContext->setFormat(quickContext->format());
            m_shareContext->setShareContext(quickContext);
            m_shareContext->create();
        }
        auto renderer = new FrameRenderer(quickContext, &m_offscreenSurface);
        quickContext->makeCurrent(surface);

        connect(renderer, &FrameRenderer::frameDisplayed, this, &GLWidget::onFrameDisplayed,
                Qt::QueuedConnection);
        // Direct, so updateTexture runs on the renderer's thread and the new names are in place
        // before the signal returns. The renderer deletes the set it got back at its next upload;
        // with a queued call paintGL could still draw those deleted names.
        connect(renderer, &FrameRenderer::textureReady, this, &GLWidget::updateTexture,
                Qt::DirectConnection);
        connect(renderer, &FrameRenderer::imageReady, this, &GLWidget::imageReady);
        // Published only when connected, so the first frame handed over is announced.
        m_frameRenderer = renderer;
    }
    if (!m_isInitialized) {
        m_initSem.release();
        m_isInitialized = true;
    }
}

void GLWidget::createShader()
{
    // Needs a current context; initializeGL and paintGL both provide one. m_shaderIsGpu records
    // which kind was built, and paintGL compares it with the manager to see when a rebuild is due.
    delete m_shader;
    m_shader = new QOpenGLShaderProgram;
    m_shaderIsGpu = m_glslManager != nullptr;
    m_shader->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    const QByteArray fragment = QByteArray(kFragmentPrecision)
                                + (m_shaderIsGpu ? kTextureFragmentShader : kYuvFragmentShader);
    m_shader->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment);
    m_shader->link();
    if (m_shaderIsGpu) {
        m_textureLocation[0] = m_shader->uniformLocation("tex");
    } else {
        m_textureLocation[0] = m_shader->uniformLocation("Ytex");
        m_textureLocation[1] = m_shader->uniformLocation("Utex");
        m_textureLocation[2] = m_shader->uniformLocation("Vtex");
        m_colorspaceLocation = m_shader->uniformLocation("colorspace");
    }
    m_projectionLocation = m_shader->uniformLocation("projection");
    m_modelViewLocation = m_shader->uniformLocation("modelView");
    m_vertexLocation = m_shader->attributeLocation("vertex");
    m_texCoordLocation = m_shader->attributeLocation("texCoord");
}

// The given context must be current on the calling thread: the renderer's own, or the quick
// window's during a pass. Without a picture the old textures stay as they are. The three names are
// created and deleted together, so testing the first is enough.
void GLWidget::uploadTextures(QOpenGLContext* context, const SharedFrame& frame, GLuint texture[3])
{
    const int width = frame.get_image_width();
    const int height = frame.get_image_height();
    const uint8_t* image = frame.get_image(mlt_image_yuv420p);
    if (!image || width <= 0 || height <= 0)
        return;
    QOpenGLFunctions* f = context->functions();
    // Rows are packed without padding, while OpenGL assumes multiples of four bytes by default. A
    // picture 854 wide has chroma rows of 427 bytes, which would be read as 428 and slant the
    // colours.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texture[0])
        f->glDeleteTextures(3, texture);
    f->glGenTextures(3, texture);

    // The planes follow each other in one buffer, with chroma at half size both ways. For
    // 1920x1080, Y takes 2073600 bytes, U starts there with 960x540 = 518400 bytes, and V starts
    // at 2592000.
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    const int sizes[3][2] = {{width, height}, {chromaWidth, chromaHeight}, {chromaWidth, chromaHeight}};
    const uint8_t* planes[3] = {image, image + width * height,
                                image + width * height + (chromaWidth * height) / 2};
    for (int i = 0; i < 3; ++i) {
        f->glBindTexture(GL_TEXTURE_2D, texture[i]);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps the opposite edge from bleeding in, and OpenGL ES 2 requires it for sizes
        // that are not powers of two.
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A luminance texture delivers its single byte in the red channel, which is where the YUV
        // shader reads it.
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE,
                        GL_UNSIGNED_BYTE, planes[i]);
    }
}

void GLWidget::updateTexture(GLuint yName, GLuint uName, GLuint vName)
{
    QMutexLocker locker(&m_mutex);
    m_texture[0] = yName;
    m_texture[1] = uName;
    m_texture[2] = vName;
}

// The caller must hold m_mutex. There are three sources: an upload made here when the renderer has
// no context, the texture owned by the current frame in GPU mode, and otherwise the names last set
// by updateTexture. False means there is nothing to draw yet, and only the background appears.
bool GLWidget::chooseTextures(GLuint texture[3])
{
    if (!KadrionSettings::singleton().playerGPU() && !threadedOpenGL()) {
        if (!m_sharedFrame.is_valid())
            return false;
        uploadTextures(quickWindow()->openglContext(), m_sharedFrame, m_texture);
    } else if (m_glslManager) {
        if (m_sharedFrame.is_valid()) {
            auto name = reinterpret_cast<const GLuint*>(m_sharedFrame.get_image(mlt_image_opengl_texture));
            m_texture[0] = name ? *name : 0;
        }
    }
    for (int i = 0; i < 3; ++i)
        texture[i] = m_texture[i];
    return texture[0] != 0;
}

void GLWidget::paintGL()
{
    const qreal ratio = devicePixelRatioF();
    const float width = float(this->width() * ratio);
    const float height = float(this->height() * ratio);

    // Qt Quick and this code share one context, so the state is reset before and after the
    // drawing; otherwise leftovers from one would disturb the other.
    quickWindow()->resetOpenGLState();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glViewport(0, 0, int(width), int(height));
    const QColor color = QPalette().color(QPalette::Window);
    glClearColor(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
    glClear(GL_COLOR_BUFFER_BIT);

    // Held for the whole pass: the texture names and the frame they belong to must
    // not change while they are drawn (in GPU mode the frame owns the texture).
    QMutexLocker locker(&m_mutex);
    // The manager may have been dropped since the shader was built. The rebuild happens here
    // because the context is current.
    if (m_shader && m_shaderIsGpu != (m_glslManager != nullptr))
        createShader();
    GLuint texture[3];
    if (m_shader && chooseTextures(texture))
        drawQuad(texture, width, height, float(ratio));
    // The frame owns its texture in GPU mode and may be replaced as soon as the mutex is released,
    // so the drawing must be complete by then.
    if (m_glslManager)
        glFinish();
    locker.unlock();
    quickWindow()->resetOpenGLState();
}

void GLWidget::drawQuad(const GLuint texture[3], float width, float height, float ratio)
{
    for (int i = 0; i < 3; ++i) {
        if (texture[i]) {
            glActiveTexture(GL_TEXTURE0 + GLenum(i));
            glBindTexture(GL_TEXTURE_2D, texture[i]);
        }
    }
    m_shader->bind();
    // Sampler uniforms take texture unit numbers, matching the units bound above: 0 in GPU mode,
    // and 0, 1 and 2 for Y, U and V.
    if (m_shaderIsGpu) {
        m_shader->setUniformValue(m_textureLocation[0], 0);
    } else {
        for (int i = 0; i < 3; ++i)
            m_shader->setUniformValue(m_textureLocation[i], i);
        m_shader->setUniformValue(m_colorspaceLocation, profile().colorspace());
    }

    // Maps device pixels counted from the widget's centre to OpenGL's range of -1 to 1: with a
    // width of 1920, x 960 becomes 1.
    QMatrix4x4 projection;
    projection.scale(2.0f / width, 2.0f / height);
    m_shader->setUniformValue(m_projectionLocation, projection);
    QMatrix4x4 modelView;
    // The vertices are scaled first and then moved, since the matrix calls apply in reverse, so
    // the shift stays in screen pixels whatever the zoom. Its y keeps the sign because widget
    // coordinates grow downwards and OpenGL's upwards.
    if (m_zoom > 0.0f) {
        const QPoint shift = offset();
        if (!shift.isNull())
            modelView.translate(-shift.x() * ratio, shift.y() * ratio);
        modelView.scale(zoom(), zoom());
    }
    m_shader->setUniformValue(m_modelViewLocation, modelView);

    const float w = float(m_rect.width()) * ratio;
    const float h = float(m_rect.height()) * ratio;
    // Corners in triangle strip order: bottom left, top left, bottom right, top right. The
    // texture's v is 1 at the bottom, because the first row of the picture is its top.
    const QVector2D vertices[4] = {{-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}};
    const QVector2D texCoords[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    m_shader->enableAttributeArray(m_vertexLocation);
    // The shader program gets pointers into these local arrays and no copies, so they must stay
    // alive until glDrawArrays has run.
    m_shader->setAttributeArray(m_vertexLocation, vertices);
    m_shader->enableAttributeArray(m_texCoordLocation);
    m_shader->setAttributeArray(m_texCoordLocation, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_shader->disableAttributeArray(m_vertexLocation);
    m_shader->disableAttributeArray(m_texCoordLocation);
    m_shader->release();

    // Unbinds the textures and returns to unit 0, so that code drawing after this starts from the
    // default unit.
    for (int i = 0; i < 3; ++i) {
        if (texture[i]) {
            glActiveTexture(GL_TEXTURE0 + GLenum(i));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

} // namespace Mlt
