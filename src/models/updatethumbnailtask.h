#ifndef UPDATETHUMBNAILTASK_H
#define UPDATETHUMBNAILTASK_H

#include <QImage>
#include <QAtomicInt>
#include <QMutex>
#include <QRunnable>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <Mlt.h>

class PlaylistModel;

// The model a thumbnail task reports to. The model detaches itself when it
// goes and waits for the tasks it started: a task still decoding while the
// process ends would run into the engine's own clean-up.
class ThumbnailReceiver
{
public:
    explicit ThumbnailReceiver(PlaylistModel* model) : m_model(model) {}
    // Tasks still queued then end without work.
    void detachAndWait();
    bool isDetached();
    void setMediaTypeOfFile(const QString& resource, int type);
    void refreshRow(int row);
    void taskMade() { m_tasks.ref(); }
    void taskGone() { m_tasks.deref(); }

private:
    QMutex m_mutex;
    PlaylistModel* m_model;
    QAtomicInt m_tasks;
};

// Makes the in (and for "wide" and "tall" the out) thumbnail of one media-bin
// row on the pool: from the thumbnail store when it has them, else decoded by
// a producer of its own; hangs them on the clip's producer.
class UpdateThumbnailTask : public QRunnable
{
public:
    static constexpr int kWidth = 210;
    static constexpr int kHeight = 160;
    static const char* const kInImage;
    static const char* const kOutImage;

    UpdateThumbnailTask(QSharedPointer<ThumbnailReceiver> receiver, Mlt::Producer& producer, int in, int out,
                        int row, bool force);
    ~UpdateThumbnailTask() override;
    void run() override;

    // The store key of a frame: the media hash and clock time, or without a
    // hash the SHA-1 of service, resource and time.
    static QString thumbnailKey(const QString& hash, const QString& service, const QString& resource,
                                const QString& clockTime);
    // Clock text of a frame without its last digit, as keys carry it.
    static QString keyTime(Mlt::Properties& timeBase, int frame);
    // A producer of the file for decoding only, scaled by the engine's filters; may be invalid.
    static Mlt::Producer* openForThumbnails(Mlt::Profile& profile, const QString& service,
                                            const QString& resource, bool withScalers = true);
    static void attachScalers(Mlt::Profile& profile, Mlt::Producer& producer);

    // The images hang on producers the GUI thread draws from while tasks
    // replace them; both sides go through these, which hand copies over under a lock.
    static QImage image(Mlt::Producer& producer, const char* name, bool* present = nullptr);
    static void setImage(Mlt::Producer& producer, const char* name, const QImage& image);

private:
    Mlt::Producer* thumbnailProducer();
    QString thumbnailKey(int frame);
    void makeImage(int frame, const char* name);

    QSharedPointer<ThumbnailReceiver> m_receiver;
    Mlt::Producer m_producer;
    // Made in run(): loading it is file work the GUI thread should not do.
    QScopedPointer<Mlt::Profile> m_profile;
    Mlt::Producer* m_thumbnailProducer = nullptr;
    int m_in;
    int m_out;
    int m_row;
    bool m_force;
};

#endif
