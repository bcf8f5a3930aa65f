/*
 * Turns a clip's sound into a list of loudness values and hangs it on the clip. On the caller's
 * thread, start() queues a task or adds the clip to a pending one with the same source. On a pool
 * thread, run() takes the levels from the stored picture or decodes the source frame by frame,
 * then publish() writes them to the joined clips and posts a notice to the application's thread.
 * pendingTasksMutex guards the list of pending tasks and, while a task is listed, its clips.
 */
#include "audiolevelstask.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include "database.h"
#include "logger.h"
#include "models/updatethumbnailtask.h"
#include "settings.h"

const char* const AudioLevelsTask::kProperty = "_kadrion:audio-levels";

namespace {
QList<AudioLevelsTask*> pendingTasks;
QMutex pendingTasksMutex;
constexpr int kPublishIntervalMs = 3000;
constexpr int kSampleRate = 48000;
const char* const kLevelNames[AudioLevelsTask::kChannels] = {"meta.media.audio_level.0",
                                                              "meta.media.audio_level.1"};

// Handed to the engine along with the property and run when that value is replaced or its producer
// goes, so the type must match what publish() allocates.
void deleteLevels(void* levels)
{
    delete static_cast<QVariantList*>(levels);
}

// Without the window's close handler (tools, tests) the tasks still stop before
// the application object and the engine go.
void cancelAtExit()
{
    // The flags go up first, so that a pass under way leaves at its next frame and the wait does
    // not last for the rest of the media.
    AudioLevelsTask::closeAll();
    QThreadPool::globalInstance()->waitForDone();
}

// Persistent indexes belong to the model's thread: they are let go there.
template <class F> void onGuiThread(F&& action)
{
    if (auto app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(action), Qt::QueuedConnection);
}
}

AudioLevelsTask::AudioLevelsTask(Mlt::Producer& producer, QObject* target, const QModelIndex& index)
    : m_target(target)
    , m_source(producer)
{
    setAutoDelete(true);
    m_clips.append({new Mlt::Producer(producer), QPersistentModelIndex(index)});
    // The engine's own 25 fps, whatever the project's or MLT_PROFILE say.
    m_profile.set_frame_rate(kFramesPerSecond, 1);
}

AudioLevelsTask::~AudioLevelsTask()
{
    // The pool may delete a task that never ran (its queue cleared at exit).
    {
        // Leaving the list first keeps start() from joining a clip to a task that is being torn
        // down. After a normal run the task is no longer listed and this changes nothing.
        QMutexLocker lock(&pendingTasksMutex);
        pendingTasks.removeOne(this);
    }
    QList<QPersistentModelIndex> indexes;
    for (Clip& clip : m_clips) {
        delete clip.producer;
        indexes.append(std::move(clip.index));
    }
    m_clips.clear();
    auto app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        onGuiThread([indexes = std::move(indexes)] {});
}

bool AudioLevelsTask::hasNoAudio(Mlt::Producer& producer)
{
    const QString service = QString::fromUtf8(producer.get("mlt_service"));
    static const QStringList stills {"pixbuf", "qimage", "webvfx", "color"};
    return stills.contains(service) || service.startsWith("frei0r")
           || (service.startsWith("avformat") && producer.get_int("audio_index") == -1);
}

void AudioLevelsTask::start(Mlt::Producer& producer, QObject* target, const QModelIndex& index, bool force)
{
    if (!KadrionSettings::singleton().timelineShowWaveforms() || !producer.is_valid() || hasNoAudio(producer))
        return;
    static const bool exitHook = [] {
        qAddPostRoutine(cancelAtExit);
        return true;
    }();
    Q_UNUSED(exitHook)
    auto task = new AudioLevelsTask(producer, target, index);
    {
        // The search and the append share one lock: were it released between them, two requests
        // for one source could both find nothing and start two passes.
        QMutexLocker lock(&pendingTasksMutex);
        auto same = std::find_if(pendingTasks.cbegin(), pendingTasks.cend(),
                                 [task](AudioLevelsTask* pending) { return pending->isSameSource(*task); });
        if (same == pendingTasks.cend()) {
            task->m_force = force;
            pendingTasks.append(task);
            QThreadPool::globalInstance()->start(task);
            return;
        }
        (*same)->join(producer, index);
    }
    // Outside the lock: the destructor takes it.
    delete task;
}

void AudioLevelsTask::closeAll()
{
    QMutexLocker lock(&pendingTasksMutex);
    for (AudioLevelsTask* task : qAsConst(pendingTasks))
        task->m_canceled = true;
    // Emptying the list keeps later requests from joining a task that will stop without
    // publishing. The pool still deletes the tasks.
    pendingTasks.clear();
}

// Called with the pending lock held.
void AudioLevelsTask::join(Mlt::Producer& producer, const QModelIndex& index)
{
    m_clips.append({new Mlt::Producer(producer), QPersistentModelIndex(index)});
}

// The audio track is part of the identity: clips of one file with audio_index 1 and 2 need
// different levels, so they get separate passes.
bool AudioLevelsTask::isSameSource(const AudioLevelsTask& other) const
{
    return m_source.is_valid() && other.m_source.is_valid()
           && !qstrcmp(m_source.get("resource"), other.m_source.get("resource"))
           && m_source.get_int("audio_index") == other.m_source.get_int("audio_index");
}

QString AudioLevelsTask::cacheKey()
{
    QString key = QStringLiteral("%1 audiolevels");
    if (m_source.get("kadrion:hash")) {
        key = key.arg(QString::fromUtf8(m_source.get("kadrion:hash")));
    } else {
        key = key.arg(QString::fromUtf8(m_source.get("resource")));
        key = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    }
    // The track enters the key when it differs from the default: index 2 with default 1 adds " 2",
    // so the two tracks do not share a picture. A forced run sets the default to -1, which makes
    // any chosen track count as different.
    if (m_source.property_exists("audio_index")) {
        if (m_force)
            m_source.set("kadrion:defaultAudioIndex", -1);
        if (m_source.property_exists("kadrion:defaultAudioIndex")
            && m_source.get_int("audio_index") != m_source.get_int("kadrion:defaultAudioIndex"))
            key += QStringLiteral(" %1").arg(QString::fromUtf8(m_source.get("audio_index")));
    }
    return key;
}

Mlt::Producer* AudioLevelsTask::levelProducer()
{
    if (m_levelSource)
        return m_levelSource.data();
    m_levelSource.reset(UpdateThumbnailTask::openForThumbnails(m_profile,
                                                               QString::fromUtf8(m_source.get("mlt_service")),
                                                               QString::fromUtf8(m_source.get("resource")), false));
    if (m_levelSource->is_valid()) {
        // Order counts, since attached filters work in turn: channels and format are settled
        // before audiolevel measures the sound. A service the engine lacks is passed over.
        for (const char* service : {"audiochannels", "audioconvert", "audiolevel"}) {
            Mlt::Filter filter(m_profile, service);
            if (filter.is_valid())
                m_levelSource->attach(filter);
        }
        if (m_source.property_exists("audio_index"))
            m_levelSource->set("audio_index", m_source.get("audio_index"));
        m_levelSource->set("video_index", -1);
    }
    return m_levelSource.data();
}

void AudioLevelsTask::appendFrameLevels(Mlt::Frame* frame, int position, QVariantList& levels)
{
    if (!frame || !frame->is_valid() || frame->get_int("test_audio")) {
        // Keep two values a frame over stretches that do not decode.
        if (!levels.isEmpty()) {
            const QVariant last = levels.last();
            for (int i = 0; i < kChannels; ++i)
                levels.append(last);
        }
        return;
    }
    mlt_audio_format format = mlt_audio_s16;
    int frequency = kSampleRate;
    int channels = kChannels;
    // Counted at the level producer's rate: its frames are what is read.
    int samples = mlt_audio_calculate_frame_samples(float(m_profile.fps()), kSampleRate, position);
    frame->get_audio(format, frequency, channels, samples);
    for (int i = 0; i < kChannels; ++i) {
        // Mono sound leaves channels at 1, so both values come from the first level; qMax() keeps
        // a count of 0 from giving index -1. A level of 0.5 becomes 0.45 and is stored as 115.2.
        const double level = frame->get_double(kLevelNames[qMin(i, qMax(channels, 1) - 1)]) * 0.9;
        levels.append(level < 1.0 ? 256.0 * level : 256.0);
    }
}

QVariantList AudioLevelsTask::generate(const QString& key)
{
    QVariantList levels;
    Mlt::Producer* producer = levelProducer();
    QString message = QStringLiteral("generating audio levels for %1").arg(QString::fromUtf8(m_source.get("resource")));
    if (producer->property_exists("audio_index"))
        message += QStringLiteral(" audio track = %1").arg(QString::fromUtf8(producer->get("audio_index")));
    LOG_DEBUG() << message;
    const int length = producer->is_valid() ? producer->get_playtime() : 0;
    QElapsedTimer clock;
    clock.start();
    for (int position = 0; position < length; ++position) {
        if (m_canceled)
            return {};
        producer->seek(position);
        QScopedPointer<Mlt::Frame> frame(producer->get_frame());
        appendFrameLevels(frame.data(), position, levels);
        if (clock.elapsed() > kPublishIntervalMs) {
            // Long media show their waveform while the pass goes on.
            clock.restart();
            if (!m_canceled)
                publish(levels);
        }
    }
    // A cancelled pass leaves before the store is touched, so an incomplete picture is not cached.
    if (m_canceled)
        return {};
    QImage image = levelsImage(levels);
    // No levels, or those of only one or two frames, make a null image. The transparent pixel
    // stored instead marks the source as done: levelsOf() reads it as empty, and the next unforced
    // request does not decode again.
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    Database::singleton().putThumbnail(key, image);
    return levels;
}

void AudioLevelsTask::run()
{
    const QString key = cacheKey();
    const QImage cached = Database::singleton().getThumbnail(key);
    QVariantList levels;
    if (cached.isNull() || m_force)
        levels = generate(key);
    else if (!m_canceled)
        levels = levelsOf(cached);
    {
        // The task leaves the list before the last publish(). Clips joined so far are then in
        // m_clips and get the complete levels, while a later request starts its own task. In the
        // other order a clip could join after the copy was taken and get nothing.
        QMutexLocker lock(&pendingTasksMutex);
        pendingTasks.removeOne(this);
    }
    if (!levels.isEmpty() && !m_canceled)
        publish(levels);
}

void AudioLevelsTask::publish(const QVariantList& levels)
{
    // Copied under the lock and used outside it, so that start() is not held up by the engine
    // locks below. The producers stay alive because the task owns them until its destructor.
    QList<Clip> clips;
    {
        QMutexLocker lock(&pendingTasksMutex);
        clips = m_clips;
    }
    for (const Clip& clip : qAsConst(clips)) {
        clip.producer->lock();
        clip.producer->set(kProperty, new QVariantList(levels), 0, deleteLevels);
        clip.producer->unlock();
        // The target is tested when the action runs, as it may be gone by then. The persistent
        // index follows its row through model changes until that moment.
        onGuiThread([target = m_target, index = clip.index] {
            if (target && target->metaObject()->indexOfMethod("audioLevelsReady(QModelIndex)") >= 0)
                QMetaObject::invokeMethod(target, "audioLevelsReady", Qt::DirectConnection,
                                          Q_ARG(QModelIndex, QModelIndex(index)));
        });
    }
}

// Packs four values, two frames, into a pixel and two pixels into a column. A minute gives 1500
// frames and 3000 values, so its picture is 375 by 2.
QImage AudioLevelsTask::levelsImage(const QVariantList& levels)
{
    const int n = levels.size();
    const int width = (n + 3) / 4 / kChannels;
    if (width <= 0)
        return QImage();
    QImage image(width, kChannels, QImage::Format_ARGB32);
    auto value = [&levels, n](int i) { return int(qRound(levels.at(qMin(i, n - 1)).toDouble())) & 0xff; };
    for (int j = 0; j < width * kChannels; ++j) {
        const int i = 4 * j;
        // Past the end a channel repeats the last value; alpha always does then.
        image.setPixel(j / 2, j % 2, qRgba(value(i), value(i + 1), value(i + 2), value(i + 3)));
    }
    return image;
}

QVariantList AudioLevelsTask::levelsOf(const QImage& image)
{
    QVariantList levels;
    if (image.width() * image.height() <= 1)
        return levels;
    // The fourth value sits in the alpha byte, so the pixels are read in a format whose colours
    // are not scaled by alpha.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int j = 0; j < argb.width() * argb.height(); ++j) {
        // The same walk as in levelsImage(): j = 5 is column 2, row 1. Six values come back as
        // eight, because the last one was repeated to fill the column.
        const QRgb pixel = argb.pixel(j / 2, j % 2);
        levels << qRed(pixel) << qGreen(pixel) << qBlue(pixel) << qAlpha(pixel);
    }
    return levels;
}
