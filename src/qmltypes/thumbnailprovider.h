#ifndef THUMBNAILPROVIDER_H
#define THUMBNAILPROVIDER_H

#include <QQuickImageProvider>
#include <Mlt.h>

// The "thumbnail" image provider of the timeline view. An id names a clip's
// frame as "hash/service/resource#frame", with a trailing "!" to decode it
// again; images come from the thumbnail store or are decoded and stored.
class ThumbnailProvider : public QQuickImageProvider
{
public:
    static constexpr int kDefaultWidth = 315;
    static constexpr int kDefaultHeight = 240;

    ThumbnailProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    QString thumbnailKey(const QString& hash, const QString& service, const QString& resource, int frame);
    QImage makeImage(Mlt::Producer& producer, int frame, const QSize& requestedSize);

private:
    QImage imageOf(QString id, const QSize& requestedSize);

    Mlt::Profile m_profile;
};

#endif
