/*
 * Makes a clip's in and out thumbnails in a task, taking each from the database or decoding it,
 * and stores them as properties of the clip's producer. The task reaches the model only through
 * the shared receiver, whose mutex guards the model pointer. The receiver also counts tasks from
 * construction to destruction, which lets detachAndWait() hold the model back until they are gone.
 * Decoding goes through a second producer with a profile of its own, so the clip's producer only
 * supplies names and carries the results.
 */
#include "updatethumbnailtask.h"

#include "database.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "logger.h"
#include "picturesizelimit.h"
#include "settings.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QMutexLocker>
#include <QScopedPointer>

#include <memory>

namespace {

// One lock for the image properties of all producers: without it setImage() could free a QImage
// while image() is copying it.
QMutex imageMutex;

void destroyThumbnailImage(void* image)
{
    delete static_cast<QImage*>(image);
}

void closeHeldFile(void* file)
{
    delete static_cast<QFile*>(file);
}

QString decodingService(const QString& service)
{
    // The plain name matters to openForThumbnails(), which compares it with "avformat" to choose
    // the held-file way of opening.
    if (service == QLatin1String("avformat-novalidate"))
        return QStringLiteral("avformat");
    if (service.startsWith(QLatin1String("xml")))
        return QStringLiteral("xml-nogl");
    return service;
}

// The engine's media reader opens its file again by name as it decodes, and does not
// check the second open: a file removed or replaced in between ends the process. The
// producer reads the file through a descriptor held open for as long as it lives.
Mlt::Producer* openHeld(Mlt::Profile& profile, const QByteArray& decoder, const QString& resource)
{
    auto held = std::make_unique<QFile>(resource);
    if (!QFileInfo(resource).isFile() || !held->open(QIODevice::ReadOnly))
        return nullptr;
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(held->handle());
    auto producer = new Mlt::Producer(profile, decoder.constData(), name.toUtf8().constData());
    if (!producer->is_valid()) {
        delete producer;
        return nullptr;
    }
    // From here the producer owns the file: the engine calls closeHeldFile when the property goes.
    // On the earlier returns the unique_ptr closes it.
    producer->set("_kadrion:held-file", held.release(), 0, closeHeldFile);
    return producer;
}

} // namespace

const char* const UpdateThumbnailTask::kInImage = "_kadrion:thumbnail-in";
const char* const UpdateThumbnailTask::kOutImage = "_kadrion:thumbnail-out";

// Clearing the pointer under the mutex waits out a call into the model that is under way and turns
// later ones into no-ops. The wait for the tasks is outside the lock, because they need the same
// mutex to finish. It polls every 5 ms and gives up after 10 seconds, so it can return with tasks
// still alive.
void ThumbnailReceiver::detachAndWait()
{
    {
        QMutexLocker lock(&m_mutex);
        m_model = nullptr;
    }
    QElapsedTimer waited;
    waited.start();
    while (m_tasks.loadAcquire() > 0 && waited.elapsed() < 10000)
        QThread::msleep(5);
}

bool ThumbnailReceiver::isDetached()
{
    QMutexLocker lock(&m_mutex);
    return !m_model;
}

void ThumbnailReceiver::setMediaTypeOfFile(const QString& resource, int type)
{
    QMutexLocker lock(&m_mutex);
    if (m_model)
        m_model->setMediaTypeOfFile(resource, type);
}

void ThumbnailReceiver::refreshRow(int row)
{
    QMutexLocker lock(&m_mutex);
    if (m_model)
        m_model->refreshRow(row);
}

UpdateThumbnailTask::UpdateThumbnailTask(QSharedPointer<ThumbnailReceiver> receiver, Mlt::Producer& producer,
                                         int in, int out, int row, bool force)
    : m_receiver(receiver)
    , m_producer(producer)
    , m_in(in)
    , m_out(out)
    , m_row(row)
    , m_force(force)
{
    // Counted here and not in run(), so a task that is still queued is waited for too.
    m_receiver->taskMade();
}

UpdateThumbnailTask::~UpdateThumbnailTask()
{
    // Deleted in the body because members, among them the profile it was opened with, are
    // destroyed only afterwards.
    delete m_thumbnailProducer;
    m_thumbnailProducer = nullptr;
    // The clip's producer is let go before the model may go on.
    m_producer = Mlt::Producer();
    m_receiver->taskGone();
}

QString UpdateThumbnailTask::thumbnailKey(const QString& hash, const QString& service, const QString& resource,
                                          const QString& clockTime)
{
    // With a hash the key does not depend on the path, so a renamed file finds its stored
    // thumbnails again.
    if (!hash.isEmpty())
        return QStringLiteral("%1 %2").arg(hash, clockTime);
    const QByteArray text = QStringLiteral("%1 %2 %3").arg(service, resource, clockTime).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

// Drops the last digit of the milliseconds: with a 60 fps time base frame 1 is 00:00:00.017 and
// gives 00:00:00.01. Stored thumbnails are found by this text, so changing the format orphans
// them.
QString UpdateThumbnailTask::keyTime(Mlt::Properties& timeBase, int frame)
{
    QString time = QString::fromLatin1(timeBase.frames_to_time(frame, mlt_time_clock));
    time.chop(1);
    return time;
}

void UpdateThumbnailTask::attachScalers(Mlt::Profile& profile, Mlt::Producer& producer)
{
    for (const char* service : {"swscale", "resize", "avcolor_space"}) {
        Mlt::Filter filter(profile, service);
        if (filter.is_valid())
            producer.attach(filter);
    }
}

// Never returns null: a refused picture gives an empty producer, so callers test is_valid(), and
// they own the result.
Mlt::Producer* UpdateThumbnailTask::openForThumbnails(Mlt::Profile& profile, const QString& service,
                                                      const QString& resource, bool withScalers)
{
    const QString picture = PictureSizeLimit::refusalOf(resource);
    if (!picture.isEmpty()) {
        LOG_WARNING() << "no thumbnail of" << resource << "-" << picture;
        return new Mlt::Producer();
    }
    const QByteArray decoder = decodingService(service).toUtf8();
    // A resource that is not a regular file, or that fails to open this way, falls through to
    // opening by name.
    Mlt::Producer* producer = decoder == "avformat" ? openHeld(profile, decoder, resource) : nullptr;
    if (!producer)
        producer = new Mlt::Producer(profile, decoder.constData(), resource.toUtf8().constData());
    // A thumbnail or a clip's levels need a frame or two: one decoding thread each, where
    // the default of one a core would start and hold a thread context for every core
    // while many clips are read at once.
    producer->set("threads", 1);
    if (withScalers && producer->is_valid())
        attachScalers(profile, *producer);
    return producer;
}

QImage UpdateThumbnailTask::image(Mlt::Producer& producer, const char* name, bool* present)
{
    QMutexLocker lock(&imageMutex);
    auto image = producer.is_valid() ? static_cast<QImage*>(producer.get_data(name)) : nullptr;
    // Tells a property that was never set from a stored null image, which is what a failed decode
    // leaves behind.
    if (present)
        *present = image;
    return image ? *image : QImage();
}

void UpdateThumbnailTask::setImage(Mlt::Producer& producer, const char* name, const QImage& image)
{
    QMutexLocker lock(&imageMutex);
    producer.set(name, new QImage(image), 0, destroyThumbnailImage);
}

// Opened on the first cache miss and reused for the out image. A failed open is kept as well, so
// it is not tried twice.
Mlt::Producer* UpdateThumbnailTask::thumbnailProducer()
{
    if (!m_thumbnailProducer)
        m_thumbnailProducer = openForThumbnails(*m_profile, QString::fromUtf8(m_producer.get("mlt_service")),
                                                QString::fromUtf8(m_producer.get("resource")));
    return m_thumbnailProducer;
}

QString UpdateThumbnailTask::thumbnailKey(int frame)
{
    return thumbnailKey(QString::fromLatin1(m_producer.get("kadrion:hash")),
                        QString::fromUtf8(m_producer.get("mlt_service")),
                        QString::fromUtf8(m_producer.get("resource")), keyTime(m_producer, frame));
}

void UpdateThumbnailTask::makeImage(int frame, const char* name)
{
    const QString key = thumbnailKey(frame);
    QImage image = Database::singleton().getThumbnail(key);
    // Forcing decodes again even when the database has the image, and overwrites the stored one
    // under the same key.
    if (m_force || image.isNull()) {
        Mlt::Producer* decoder = thumbnailProducer();
        image = decoder->is_valid() ? Mlt::Controller::singleton().image(decoder, frame, kWidth, kHeight)
                                    : QImage();
        setImage(m_producer, name, image);
        Database::singleton().putThumbnail(key, image);
    } else {
        setImage(m_producer, name, image);
    }
}

void UpdateThumbnailTask::run()
{
    const QString setting = KadrionSettings::singleton().playlistThumbnails();
    if (setting == QLatin1String("hidden") || !m_producer.is_valid() || m_receiver->isDetached())
        return;
    // Has to exist before makeImage(), since thumbnailProducer() dereferences it.
    m_profile.reset(new Mlt::Profile("atsc_720p_60"));
    const double projectFps = Mlt::Controller::singleton().profile().fps();
    // The points are in project frames and the decoder counts at 60 fps: in a 25 fps project frame
    // 50 becomes 50 / 25 * 60 = 120.
    const int in = qRound(m_in / projectFps * m_profile->fps());
    const int out = qRound(m_out / projectFps * m_profile->fps());

    makeImage(in, kInImage);
    const QString resource = QString::fromUtf8(m_producer.get("resource"));
    m_receiver->setMediaTypeOfFile(resource, mediaTypeOfFile(resource));
    // Repaints now, so the row shows its first image without waiting for the out point to be
    // decoded.
    m_receiver->refreshRow(m_row);

    if (setting == QLatin1String("tall") || setting == QLatin1String("wide")) {
        makeImage(out, kOutImage);
        m_receiver->refreshRow(m_row);
    }
}
