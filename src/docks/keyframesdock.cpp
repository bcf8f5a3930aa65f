/*
 * Hosts a QML view of one filter's keyframes and moves the playhead between them. The constructor
 * publishes the dock, the model and the producer to the view's context, and the QML is loaded once
 * the scene graph is ready. setCurrentFilter points the model, the signal connections and the
 * context at another filter. Seeking asks the model for a key, moves the producer and returns the
 * key's index. Three time bases meet there: producer positions count from its in point, the
 * model's key positions include that in point, and index look-ups count from the current filter's
 * in point.
 */
#include "keyframesdock.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>

#include "controllers/filtercontroller.h"
#include "logger.h"
#include "mainwindow.h"
#include "qmltypes/qmlproducer.h"
#include "qmltypes/qmlutilities.h"
#include "qmltypes/qmlview.h"

KeyframesDock::KeyframesDock(QmlProducer* producer, QWidget* parent)
    : QDockWidget(tr("Keyframes"), parent)
    , m_quickView(new QQuickWidget(QmlUtilities::sharedEngine(), this))
    , m_producer(producer)
{
    LOG_DEBUG() << "begin";
    setObjectName("KeyframesDock");
    const QIcon icon = QIcon::fromTheme("chronometer", QIcon(":/icons/oxygen/32x32/actions/chronometer.png"));
    setWindowIcon(icon);
    toggleViewAction()->setIcon(icon);
    setMinimumSize(200, 50);
    m_quickView->setFocusPolicy(Qt::StrongFocus);
    m_quickView->quickWindow()->setPersistentSceneGraph(false);
    m_quickView->setAttribute(Qt::WA_AcceptTouchEvents);
    setWidget(m_quickView);

    QQmlContext* context = m_quickView->rootContext();
    QmlUtilities::setCommonProperties(context);
    context->setContextProperty("keyframes", this);
    context->setContextProperty("view", new QmlView(m_quickView));
    context->setContextProperty("parameters", &m_model);
    context->setContextProperty("producer", m_producer);
    // Puts the filter property and the model in place before any QML loads, so the first bindings
    // find both.
    setCurrentFilter(nullptr, nullptr);
    // The signal may come more than once; load returns at once when a source is already set.
    connect(m_quickView->quickWindow(), &QQuickWindow::sceneGraphInitialized, this, [this] { load(); });
    // The view binds to process-wide objects that static clean-up destroys after the event loop.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &KeyframesDock::unloadView);
    setFeatures(QDockWidget::DockWidgetMovable);
    LOG_DEBUG() << "end";
}

// Left to the base class's clean-up of its children, the view would outlive m_model and the empty
// filter, since members are destroyed before the base destructor runs.
KeyframesDock::~KeyframesDock()
{
    // The view reads the model: it goes first.
    delete m_quickView;
}

int KeyframesDock::currentParameter() const
{
    QQuickItem* root = m_quickView->rootObject();
    // A root without this property yields an invalid variant, which toInt also turns into 0.
    return root ? root->property("currentTrack").toInt() : 0;
}

// A null filter, or one whose service is not valid, is replaced together with its metadata by the
// dock's own empty pair. The view and the connections below therefore have an object to work with
// at any time.
void KeyframesDock::setCurrentFilter(QmlFilter* filter, QmlMetadata* meta)
{
    if (!filter || !filter->service().is_valid()) {
        filter = &m_emptyFilter;
        meta = &m_emptyMeta;
    }
    m_model.load(filter, meta);
    for (const QMetaObject::Connection& connection : qAsConst(m_filterConnections))
        disconnect(connection);
    // The handles let the next call undo exactly these connections. Left in place, the previous
    // filter would go on driving the model, and a filter set twice would notify it twice.
    m_filterConnections = {
        connect(filter, QOverload<>::of(&QmlFilter::changed), this, &KeyframesDock::changed),
        connect(filter, QOverload<QString>::of(&QmlFilter::changed), &m_model, &KeyframesModel::onFilterChanged),
        connect(filter, &QmlFilter::animateInChanged, &m_model, &KeyframesModel::reload),
        connect(filter, &QmlFilter::animateOutChanged, &m_model, &KeyframesModel::reload),
        connect(filter, &QmlFilter::inChanged, &m_model, &KeyframesModel::onFilterInChanged),
    };
    m_quickView->rootContext()->setContextProperty("filter", filter);
}

// Without force, a view that already has a source is left as it is. With force the same file is
// set again, so the root object and its state are created anew.
void KeyframesDock::load(bool force)
{
    LOG_DEBUG() << "begin";
    if (!m_quickView->source().isEmpty() && !force)
        return;
    QDir views = QmlUtilities::qmlDir();
    views.cd("views");
    views.cd("keyframes");
    m_quickView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // Read from the palette at each load, which is how a forced reload picks up new colours.
    m_quickView->quickWindow()->setColor(palette().window().color());
    m_quickView->setSource(QUrl::fromLocalFile(views.filePath("keyframes.qml")));
}

// An empty source destroys the root object and its bindings; from then on currentParameter returns
// 0.
void KeyframesDock::unloadView()
{
    m_quickView->setSource(QUrl());
}

void KeyframesDock::onProducerModified()
{
    if (m_producer)
        emit m_producer->producerChanged();
}

// The main window is asked for only under a full QApplication. Without one, or without a
// controller or a current filter, the result is 0 and positions stay unshifted.
int KeyframesDock::currentFilterIn() const
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    FilterController* filters = MainWindow::singleton().filterController();
    QmlFilter* current = filters ? filters->currentFilter() : nullptr;
    return current ? current->in() : 0;
}

// With an in point of 100 and the playhead at 50, the model is asked about 150. If it answers 120,
// the producer goes to 20, and with a filter in point of 110 the index is looked up at 10.
int KeyframesDock::seekPrevious()
{
    if (!m_producer)
        return 0;
    const int in = m_producer->in();
    const int parameter = currentParameter();
    const int previous = m_model.previousKeyframePosition(parameter, m_producer->position() + in);
    m_producer->setPosition(previous - in);
    return m_model.keyframeIndex(parameter, previous - currentFilterIn());
}

// With an in point of 100, the playhead at 50 and a model answer of 180, next is 80 and the
// producer moves there. With a filter in point of 110, the index is looked up at 80 + 100 - 110 =
// 70. If the playhead stays, the look-up uses its present position.
int KeyframesDock::seekNext()
{
    if (!m_producer)
        return 0;
    const int in = m_producer->in();
    const int parameter = currentParameter();
    const int next = m_model.nextKeyframePosition(parameter, m_producer->position() + in) - in;
    int target = m_producer->position();
    // Never backwards: with no later key the playhead stays.
    if (target < next) {
        m_producer->setPosition(next);
        target = next;
    }
    return m_model.keyframeIndex(parameter, target + in - currentFilterIn());
}

bool KeyframesDock::event(QEvent* event)
{
    const bool result = QDockWidget::event(event);
    // A view not loaded yet reads the colours when it first loads.
    const bool restyled = event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange;
    if (restyled && !m_quickView->source().isEmpty())
        load(true);
    // The reload is a side effect only; the caller gets the base class's answer unchanged.
    return result;
}

void KeyframesDock::keyPressEvent(QKeyEvent* event)
{
    QDockWidget::keyPressEvent(event);
    // The window's shortcuts work while the panel has focus.
    if (!event->isAccepted() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QCoreApplication::sendEvent(&MainWindow::singleton(), event);
}

// Follows the same route as keyPressEvent, so the main window can also see the release of a key
// whose press was passed on to it.
void KeyframesDock::keyReleaseEvent(QKeyEvent* event)
{
    QDockWidget::keyReleaseEvent(event);
    if (!event->isAccepted() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QCoreApplication::sendEvent(&MainWindow::singleton(), event);
}
