#include "timelineimage.h"

#include <QCache>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include "database.h"
#include "models/playlistmodel.h"
#include "qmltypes/imagerendermanage.h"

namespace {

// Decoded pictures shared by all items, in KiB: a scroll or a zoom makes new
// items for pictures shown a moment before, and each read from the store opens,
// touches and decodes a file.
const int kPictureCacheKiB = 16 * 1024;

QImage storedPicture(const QString& key)
{
    static QMutex lock;
    static QCache<QString, QImage> pictures(kPictureCacheKiB);
    {
        QMutexLocker locked(&lock);
        if (const QImage* picture = pictures.object(key))
            return *picture;
    }
    // Read without the lock: another thread's look-up need not wait for the file.
    const QImage picture = Database::singleton().getThumbnail(key);
    if (!picture.isNull()) {
        QMutexLocker locked(&lock);
        pictures.insert(key, new QImage(picture), std::max(1, int(picture.sizeInBytes() / 1024)));
    }
    return picture;
}

// GUI thread. Asked for each new picture: the mime database reads the file's first bytes.
MediaType kindOf(const QString& resource)
{
    static QHash<QString, MediaType> kinds;
    auto found = kinds.constFind(resource);
    if (found == kinds.cend())
        found = kinds.insert(resource, mediaTypeOfFile(resource));
    return found.value();
}

} // namespace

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
    const MediaType type = kindOf(m_clip.resource);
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
    const QString key = m_render->settledKey();
    const QImage picture = key.isEmpty() ? QImage() : storedPicture(key);
    if (picture.isNull()) {
        ImageRenderManage::instance().enqueue(m_render);
        return;
    }
    painter->drawImage(QRect(0, 0, int(width()), int(height())), picture);
}
