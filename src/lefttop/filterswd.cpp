#include "filterswd.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>

#include "logger.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/metadatamodel.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlproducer.h"
#include "qmltypes/qmlutilities.h"
#include "qmltypes/qmlview.h"

FiltersWd::FiltersWd(QWidget* parent)
    : QWidget(parent)
    , m_quickView(new QQuickWidget(QmlUtilities::sharedEngine(), this))
    , m_producer(new QmlProducer)
{
    m_quickView->setFocusPolicy(Qt::StrongFocus);
    m_quickView->quickWindow()->setPersistentSceneGraph(false);
    m_quickView->setAttribute(Qt::WA_AcceptTouchEvents);
    QQmlContext* context = m_quickView->rootContext();
    QmlUtilities::setCommonProperties(context);
    context->setContextProperty("view", new QmlView(m_quickView));
    context->setContextProperty("producer", m_producer);
    setModels(nullptr, nullptr);

    connect(m_producer, &QmlProducer::seeked, this, &FiltersWd::seeked);
    connect(this, &FiltersWd::producerInChanged, m_producer, &QmlProducer::inChanged);
    connect(this, &FiltersWd::producerOutChanged, m_producer, &QmlProducer::outChanged);
    setCurrentFilter(nullptr, nullptr, QmlFilter::NoCurrentFilter);
    connect(m_quickView->quickWindow(), &QQuickWindow::sceneGraphInitialized, this, &FiltersWd::resetQview);
    // The view binds to process-wide objects that static clean-up destroys after the event loop.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &FiltersWd::unloadView);
    LOG_DEBUG() << "end";
}

FiltersWd::~FiltersWd()
{
    // The view reads the producer object: it goes first.
    delete m_quickView;
    delete m_producer;
}

void FiltersWd::setModels(MetadataModel* catalogue, AttachedFiltersModel* attached)
{
    QQmlContext* context = m_quickView->rootContext();
    context->setContextProperty("metadatamodel", catalogue);
    context->setContextProperty("attachedfiltersmodel", attached);
}

void FiltersWd::unloadView()
{
    if (QQuickItem* root = m_quickView->rootObject())
        disconnect(root, nullptr, this, nullptr);
    m_quickView->setSource(QUrl());
}

void FiltersWd::resetQview()
{
    LOG_DEBUG() << "begin";
    if (m_quickView->status() != QQuickWidget::Null)
        unloadView();
    QDir views = QmlUtilities::qmlDir();
    views.cd("views");
    views.cd("filter");
    m_quickView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_viewColor = palette().window().color();
    m_quickView->quickWindow()->setColor(m_viewColor);
    m_quickView->setSource(QUrl::fromLocalFile(views.filePath("filterview.qml")));
    if (QQuickItem* root = m_quickView->rootObject()) {
        connect(root, SIGNAL(currentFilterRequested(int)), this, SIGNAL(currentFilterRequested(int)));
        connect(root, SIGNAL(keyframesRequested()), this, SIGNAL(keyframesRequested()));
        connect(root, SIGNAL(filterMenuClosed()), this, SLOT(onFilterMenuClosed()));
    }
    emit currentFilterRequested(QmlFilter::NoCurrentFilter);
    if (m_menuWanted)
        openFilterMenu();
}

void FiltersWd::setCurrentFilter(QmlFilter* filter, QmlMetadata* meta, int index)
{
    QQuickItem* root = m_quickView->rootObject();
    // The open panel goes before the objects it binds to change. Its loader ends the
    // panel's context at once, so the panel no longer answers the producer's signals
    // below; the item itself is deleted later, as this may run from one of its handlers.
    if (root)
        QMetaObject::invokeMethod(root, "setCurrentFilter", Q_ARG(QVariant, QVariant(QmlFilter::NoCurrentFilter)));
    if (filter && filter->producer().is_valid()) {
        m_producer->setProducer(filter->producer());
    } else {
        Mlt::Producer none;
        m_producer->setProducer(none);
    }
    QQmlContext* context = m_quickView->rootContext();
    context->setContextProperty("filter", filter);
    context->setContextProperty("metadata", meta);
    if (filter)
        connect(filter, QOverload<>::of(&QmlFilter::changed), this, &FiltersWd::changed, Qt::UniqueConnection);
    if (root)
        QMetaObject::invokeMethod(root, "setCurrentFilter", Q_ARG(QVariant, QVariant(index)));
}

bool FiltersWd::clipPosition(int position, int* relative)
{
    Mlt::Producer& producer = m_producer->producer();
    if (!producer.is_valid())
        return false;
    const int start = Mlt::Controller::singleton().isMultitrack() ? producer.get_int("_kadrion:playlistStart")
                                                                  : m_producer->in();
    *relative = position - start;
    return true;
}

void FiltersWd::onSeeked(int position)
{
    int relative = 0;
    if (clipPosition(position, &relative))
        m_producer->updatePosition(qBound(0, relative, m_producer->duration()));
}

void FiltersWd::onShowFrame(const SharedFrame& frame)
{
    int relative = 0;
    // Frames outside the clip leave the position where it was.
    if (clipPosition(frame.get_position(), &relative) && relative >= 0 && relative <= m_producer->duration())
        m_producer->updatePosition(relative);
}

void FiltersWd::openFilterMenu()
{
    QVariant opened(false);
    if (QQuickItem* root = m_quickView->rootObject())
        QMetaObject::invokeMethod(root, "openFilterMenu", Q_RETURN_ARG(QVariant, opened));
    m_menuWanted = opened.toBool();
    if (!m_menuWanted)
        return;
    // What the user types next is the menu's search, not a key of the window; closing
    // the menu gives the keys back to where they were, as a popup does.
    QWidget* focused = QApplication::focusWidget();
    if (focused != m_quickView)
        m_focusBeforeMenu = focused;
    m_quickView->setFocus(Qt::PopupFocusReason);
}

void FiltersWd::onFilterMenuClosed()
{
    m_menuWanted = false;
    // Only while the keys are still with the page: a click elsewhere has moved them on.
    if (m_focusBeforeMenu && QApplication::focusWidget() == m_quickView && m_focusBeforeMenu->isVisible())
        m_focusBeforeMenu->setFocus(Qt::PopupFocusReason);
    m_focusBeforeMenu.clear();
}

bool FiltersWd::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    // Moving the page between the bar and the page area also sends these; only new colours reload.
    const bool restyled = event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
    if (restyled && m_quickView->rootObject() && palette().window().color() != m_viewColor)
        resetQview();
    return result;
}

void FiltersWd::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
    // F opens the filter menu through the window; the arrows stay with the page.
    if (event->key() == Qt::Key_F)
        event->ignore();
    else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        event->accept();
}

void FiltersWd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_quickView->setGeometry(rect());
}
