/*
 * Serves clip frames as images, looking in the thumbnail database first and otherwise decoding the
 * frame and storing it. Frame numbers arrive in the project's frame rate and are converted to that
 * of a fixed private profile, so both keys and decoding use the same time base.
 */
#include "thumbnailprovider.h"

#include "database.h"
#include "mltcontroller.h"
#include "models/updatethumbnailtask.h"
#include "util.h"

#include <QScopedPointer>

// Forced asynchronous loading keeps decoding off the thread that draws the interface.
ThumbnailProvider::ThumbnailProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
    , m_profile("atsc_720p_60")
{
}

QString ThumbnailProvider::thumbnailKey(const QString& hash, const QString& service, const QString& resource,
                                        int frame)
{
    Mlt::Properties timeBase;
    // Size 0 and no destructor mean the temporary properties only borrow the profile and do not
    // free it.
    timeBase.set("_profile", m_profile.get_profile(), 0);
    return UpdateThumbnailTask::thumbnailKey(hash, service, resource,
                                             UpdateThumbnailTask::keyTime(timeBase, frame));
}

QImage ThumbnailProvider::makeImage(Mlt::Producer& producer, int frame, const QSize& requestedSize)
{
    UpdateThumbnailTask::attachScalers(m_profile, producer);
    // Both sides must be positive; otherwise the default size is used.
    const bool sized = requestedSize.width() > 0 && requestedSize.height() > 0;
    const int width = sized ? requestedSize.width() : kDefaultWidth;
    const int height = sized ? requestedSize.height() : kDefaultHeight;
    return Mlt::Controller::singleton().image(&producer, frame, width, height);
}

QImage ThumbnailProvider::imageOf(QString id, const QSize& requestedSize)
{
    // The last mark is taken, because the resource may contain "#" itself.
    const int hashMark = id.lastIndexOf(QLatin1Char('#'));
    if (hashMark < 0)
        return QImage();
    const bool force = id.endsWith(QLatin1Char('!'));
    if (force)
        id.chop(1);
    const QString hash = id.section(QLatin1Char('/'), 0, 0);
    const QString service = id.section(QLatin1Char('/'), 1, 1);
    QString resource = id.section(QLatin1Char('/'), 2);
    const int projectFrame = id.mid(hashMark + 1).toInt();
    // Keeps the time, not the number: frame 50 at 25 fps is 2 seconds, which is frame 120 at 60
    // fps.
    const int frame = qRound(projectFrame / Mlt::Controller::singleton().profile().fps() * m_profile.fps());
    resource = Util::removeQueryString(resource.left(resource.lastIndexOf(QLatin1Char('#'))));

    const QString key = thumbnailKey(hash, service, resource, frame);
    QImage image = Database::singleton().getThumbnail(key);
    // A forced request still reads the store, so the old image is returned if the clip cannot be
    // opened.
    if (!force && !image.isNull())
        return image;
    QScopedPointer<Mlt::Producer> producer(
        UpdateThumbnailTask::openForThumbnails(m_profile, service, resource, false));
    if (producer->is_valid()) {
        image = makeImage(*producer, frame, requestedSize);
        Database::singleton().putThumbnail(key, image);
    }
    return image;
}

QImage ThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image = imageOf(id, requestedSize);
    if (image.isNull()) {
        // One transparent pixel stands in for a missing image, as QML would report a null one as
        // an error.
        image = QImage(1, 1, QImage::Format_Alpha8);
        image.fill(0);
    }
    if (size)
        *size = image.size();
    return image;
}
