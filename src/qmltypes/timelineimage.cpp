#include "timelineimage.h"

#include <QPainter>

#include "database.h"
#include "models/playlistmodel.h"
#include "qmltypes/imagerendermanage.h"

TimelineImage::TimelineImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setClip(true);
    setAntialiasing(false);
    connect(this, &TimelineImage::propertyChanged, this, &TimelineImage::onPropertyChanged);
    connect(this, &TimelineImage::propertyReady, this, &TimelineImage::onPropertyReady);
}

TimelineImage::~TimelineImage()
{
    if (m_render)
        ImageRenderManage::instance().remove(m_renderId);
}

template <class T> void TimelineImage::change(T& member, const T& value)
{
    if (member == value)
        return;
    member = value;
    emit propertyChanged();
}

void TimelineImage::setInPoint(int value) { change(m_clip.inPoint, value); }
void TimelineImage::setOutPoint(int value) { change(m_clip.outPoint, value); }
void TimelineImage::setPosition(int value) { change(m_clip.position, value); }
void TimelineImage::setFramenum(int value) { change(m_clip.count, value); }
void TimelineImage::setSMltService(const QString& value) { change(m_clip.service, value); }
void TimelineImage::setSClipResource(const QString& value) { change(m_clip.resource, value); }

void TimelineImage::setSHash(const QString& value)
{
    if (m_clip.hash == value)
        return;
    m_clip.hash = value;
    emit propertyReady();
}

void TimelineImage::onPropertyChanged()
{
    if (!m_render)
        return;
    m_render->setClip(m_clip);
}

void TimelineImage::onPropertyReady()
{
    if (m_renderId > 0)
        return;
    const MediaType type = mediaTypeOfFile(m_clip.resource);
    if (type != VideoMedia && type != ImageMedia)
        return;
    ImageRenderManage& manager = ImageRenderManage::instance();
    // The request may be let go on the render thread; it is deleted where it lives.
    m_render = QSharedPointer<ImageRender>(new ImageRender(manager.newId()), &QObject::deleteLater);
    m_renderId = m_render->id();
    connect(m_render.data(), &ImageRender::updateImages, this, [this] { update(); });
    onPropertyChanged();
}

// QML may set the hash before the resource; once all are set the request is made.
void TimelineImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    if (!m_clip.hash.isEmpty())
        onPropertyReady();
}

// A hidden item paints nothing and so asks for nothing: once shown it paints
// again, or a picture that came while it was hidden would never show.
void TimelineImage::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue)
        update();
}

void TimelineImage::paint(QPainter* painter)
{
    if (!isVisible() || !m_render)
        return;
    // A zoom repaints every picture at a new size: the picture stays in memory
    // while the request names it, so the store reads and decodes it once.
    const QString key = m_render->key();
    if (key != m_imageKey || m_image.isNull()) {
        m_imageKey = key;
        m_image = key.isEmpty() ? QImage() : Database::singleton().getThumbnail(key);
    }
    if (m_image.isNull()) {
        ImageRenderManage::instance().enqueue(m_render);
        return;
    }
    painter->drawImage(QRect(0, 0, int(width()), int(height())), m_image);
}
