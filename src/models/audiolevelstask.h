#ifndef AUDIOLEVELSTASK_H
#define AUDIOLEVELSTASK_H

#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRunnable>
#include <QScopedPointer>
#include <QVariantList>
#include <Mlt.h>
#include <atomic>

class QImage;

// Reads the audio levels of a clip's source on the pool: two values a frame at
// 25 frames per second over the whole source, cached as a small picture in the
// thumbnail store and hung on every clip of that source as "_kadrion:audio-levels".
// Requests for one source while its task waits or runs join it: one pass serves all.
class AudioLevelsTask : public QRunnable
{
public:
    static constexpr int kChannels = 2;
    static constexpr int kFramesPerSecond = 25;
    static const char* const kProperty;

    // The target is told through its invokable audioLevelsReady(QModelIndex).
    static void start(Mlt::Producer& producer, QObject* target, const QModelIndex& index, bool force = false);
    // Cancels every task that has not finished; later requests start afresh.
    static void closeAll();

    ~AudioLevelsTask() override;
    void run() override;

    bool isSameSource(const AudioLevelsTask& other) const;
    QString cacheKey();
    Mlt::Producer* levelProducer();

    // The cache picture of a list of levels, and the levels it holds.
    static QImage levelsImage(const QVariantList& levels);
    static QVariantList levelsOf(const QImage& image);

private:
    struct Clip {
        Mlt::Producer* producer;
        QPersistentModelIndex index;
    };

    AudioLevelsTask(Mlt::Producer& producer, QObject* target, const QModelIndex& index);
    static bool hasNoAudio(Mlt::Producer& producer);
    void join(Mlt::Producer& producer, const QModelIndex& index);
    QVariantList generate(const QString& key);
    void appendFrameLevels(Mlt::Frame* frame, int position, QVariantList& levels);
    void publish(const QVariantList& levels);

    QPointer<QObject> m_target;
    // The clip whose source is read; the wrapper never changes, its engine
    // properties are read from any thread.
    mutable Mlt::Producer m_source;
    // Every clip served, the source's first; appended by start() under the
    // pending lock while the task may already run.
    QList<Clip> m_clips;
    QScopedPointer<Mlt::Producer> m_levelSource;
    std::atomic<bool> m_canceled {false};
    bool m_force = false;
    Mlt::Profile m_profile;
};

#endif
