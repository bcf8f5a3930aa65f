/*
 * Produces one thumbnail of a clip and keeps it in the thumbnail database. The clip is set first;
 * settle then fixes the frame and the database key, and render decodes the frame only when that
 * key has no picture yet. The mutex guards the clip, frame and key, and callers receive copies, so
 * no lock is held during the slow decoding.
 */
#include "imagerender.h"

#include <QCryptographicHash>

#include "database.h"
#include "mltcontroller.h"
#include "models/updatethumbnailtask.h"

ImageRender::ImageRender(int id, QObject* parent)
    : QObject(parent)
    , m_id(id)
{
    // Frame numbers come from the timeline, so the decoder counts at the project's rate.
    const Mlt::Profile& project = Mlt::Controller::singleton().profile();
    if (project.frame_rate_num() > 0 && project.frame_rate_den() > 0) {
        m_rateNum = project.frame_rate_num();
        m_rateDen = project.frame_rate_den();
    }
}

ImageRender::~ImageRender() = default;

void ImageRender::setClip(const Clip& clip)
{
    QMutexLocker lock(&m_mutex);
    m_clip = clip;
}

ImageRender::Clip ImageRender::clip() const
{
    QMutexLocker lock(&m_mutex);
    return m_clip;
}

QString ImageRender::key() const
{
    QMutexLocker lock(&m_mutex);
    return m_key;
}

int ImageRender::frame() const
{
    QMutexLocker lock(&m_mutex);
    return m_frame;
}

// Works out the frame and key once; later clip values keep the first picture.
bool ImageRender::settle(QString& service, QString& resource, int& frame, QString& key)
{
    QMutexLocker lock(&m_mutex);
    if (m_frame == -1) {
        // No pictures asked for: nothing to divide the clip into.
        if (m_clip.count <= 0)
            return false;
        // Takes the middle of the picture's own slice. For in 0, out 100 and 4 pictures the step
        // is 25, and position 1 gives 0 + 25 + 12 = 37.
        const int step = (m_clip.outPoint - m_clip.inPoint) / m_clip.count;
        m_frame = m_clip.inPoint + step * m_clip.position + step / 2;
    }
    if (m_key.isEmpty()) {
        // With a hash, clips of equal content share a picture per frame; otherwise service,
        // resource and frame are digested into a key of fixed length.
        if (!m_clip.hash.isEmpty()) {
            m_key = QStringLiteral("%1_%2").arg(m_clip.hash).arg(m_frame);
        } else {
            const QByteArray text =
                QStringLiteral("%1_%2_%3").arg(m_clip.service, m_clip.resource).arg(m_frame).toUtf8();
            m_key = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
        }
    }
    service = m_clip.service;
    resource = m_clip.resource;
    frame = m_frame;
    key = m_key;
    return true;
}

// Asking for the key also fixes it, so the clip has to be set before.
QString ImageRender::settledKey()
{
    QString service, resource, key;
    int frame = -1;
    return settle(service, resource, frame, key) ? key : QString();
}

bool ImageRender::render()
{
    QString service, resource, key;
    int frame = -1;
    if (!settle(service, resource, frame, key))
        return false;
    if (Database::singleton().getThumbnail(key).isNull()) {
        // Opened at the first miss and kept for later calls; a picture already stored opens
        // nothing.
        if (!m_producer) {
            m_profile.reset(new Mlt::Profile("atsc_720p_60"));
            if (m_rateNum > 0)
                m_profile->set_frame_rate(m_rateNum, m_rateDen);
            m_producer.reset(UpdateThumbnailTask::openForThumbnails(*m_profile, service, resource));
        }
        if (!m_producer->is_valid())
            return false;
        const QImage image = Mlt::Controller::singleton().image(m_producer.data(), frame, kWidth, kHeight);
        // A null image is not stored, so a later call tries again; the signal is emitted all the
        // same.
        if (!image.isNull())
            Database::singleton().putThumbnail(key, image);
    }
    emit updateImages();
    return true;
}
