#ifndef MLTCONTROLLER_H
#define MLTCONTROLLER_H

#include <QImage>
#include <QMutex>
#include <QString>
#include <QUuid>
#include <Mlt.h>

#include <atomic>

#include "gpufilterbypass.h"
#include "transportcontrol.h"

class QmlMetadata;
class QTemporaryFile;
class QWidget;

namespace Mlt {

// The one facade over the media engine: the current producer, the preview
// consumer, the project and preview profiles and the project's identity.
// Abstract: the concrete controller builds the consumer and shows the video.
class Controller
{
protected:
    Controller();

public:
    static Controller& singleton(QWidget* parent = nullptr);
    static void destroy();
    // Installs a display-less controller as the singleton; for tools and tests
    // that run the engine without a window. Does nothing once one exists.
    static void useHeadless();
    // Stops the consumer's threads without touching the producer.
    void stopConsumer();

    virtual int reconfigure(bool isMulti) = 0;
    virtual ~Controller();
    virtual QWidget* videoWidget() = 0;
    virtual int setProducer(Mlt::Producer* producer, bool isMulti = false);
    virtual int open(const QString& url, const QString& urlToSave);
    // open() in two steps, so the caller may drop what was read and keep what plays.
    // Reads the file while the player's producer stays; the consumer halts first, as
    // the engine may give the profile the file's video mode. Null when it is refused.
    Mlt::Producer* load(const QString& url);
    // Puts what load() read in place of the producer the player had.
    void use(Mlt::Producer* loaded, const QString& url, const QString& urlToSave);
    // The player goes on with its producer after a load that is not used.
    void resumeAfterLoad();
    virtual void close();
    // Goes up each time the producer is let go: a frame made under another count
    // is of a producer the player no longer shows.
    int producerSerial() const { return m_producerSerial.load(); }
    virtual int displayWidth() const = 0;
    virtual int displayHeight() const = 0;
    virtual void play(double speed = 1.0);
    virtual void pause();
    virtual void seek(int position);
    virtual void refreshConsumer(bool scrubAudio = false);

    // Playback.
    void refresh();
    void stop();
    void rewind(bool forceChangeDirection);
    void fastForward(bool forceChangeDirection);
    void previous(int currentPosition);
    void next(int currentPosition);
    bool isPaused() const;
    void setVolume(double volume, bool muteOnPause = true);
    double volume() const { return m_volume; }
    int realTime() const;
    void closeConsumer();
    int resetConsumer();
    bool enableJack(bool enable = true);
    void stopJack();

    // In and out points of the current producer.
    void setIn(int in);
    void setOut(int out);

    // XML.
    // On failure *error, when given, says why the file could not be written.
    bool saveXML(const QString& fileName, Mlt::Service* service = nullptr, bool withRelativePaths = true,
                 QTemporaryFile* tempFile = nullptr, bool keepProxies = false, QString* error = nullptr);
    QString XML(Mlt::Service* service = nullptr, bool withProfile = false, bool withMetadata = false);
    // The same text in UTF-8, touching no Qt state but the array it returns.
    QByteArray XMLText(Mlt::Service* service = nullptr, bool withProfile = false, bool withMetadata = false);
    void reloadFromXML(const QString& xml);
    void setAudioChannels(int channels);
    int openXML(const QString& fileName);

    // Producers.
    void setSavedProducer(Mlt::Producer* producer);
    Mlt::Producer* setupNewProducer(Mlt::Producer* newProducer);
    void setImageDurationFromDefault(Mlt::Service* service) const;
    void lockCreationTime(Mlt::Producer* producer) const;
    void setDurationFromDefault(Mlt::Producer* producer) const;
    void setProjectFolder(const QString& folderName);
    void resetURL() { m_url.clear(); }

    // Profiles.
    void setProfile(const QString& profileName);
    void updatePreviewProfile();
    void setPreviewScale(int scale);

    // State.
    Mlt::Repository* repository() const { return m_repository; }
    Mlt::Producer* producer() const { return m_producer; }
    Mlt::FilteredConsumer* consumer() const { return m_consumer; }
    Mlt::Profile& profile() { return m_profile; }
    const Mlt::Profile& profile() const { return m_profile; }
    Mlt::Profile& previewProfile() { return m_previewProfile; }
    const Mlt::Profile& previewProfile() const { return m_previewProfile; }
    int audioChannels() const { return m_audioChannels; }
    const QString& URL() const { return m_url; }
    const QString& projectFolder() const { return m_projectFolder; }
    Mlt::Producer* savedProducer() const { return m_savedProducer; }
    Mlt::Producer* filtersClipboard() const { return m_filtersClipboard; }
    TransportControllable* transportControl() { return &m_transportControl; }
    QString resource() const;
    bool isSeekable(Mlt::Producer* producer = nullptr) const;
    bool isPlaylist() const;
    bool isMultitrack() const;
    bool isClip() const;
    bool isSeekableClip() const;
    bool isImageProducer(Mlt::Service* service) const;
    bool isFileProducer(Mlt::Service* service) const;

    // Clip, image and identity utilities.
    static int filterIn(Mlt::Playlist& playlist, int clipIndex);
    static int filterOut(Mlt::Playlist& playlist, int clipIndex);
    // A frame that cannot be had is drawn as a red placeholder, marked as such.
    QImage image(Mlt::Frame* frame, int width, int height);
    static bool isPlaceholder(const QImage& image);
    static const char* const kPlaceholderText;
    QImage image(Mlt::Producer* producer, int frameNumber, int width, int height);
    bool isAudioFilter(const QString& name);
    QUuid uuid(Mlt::Properties& properties) const;
    void setUuid(Mlt::Properties& properties, QUuid uid) const;
    QUuid ensureHasUuid(Mlt::Properties& properties) const;
    static bool fullRange(Mlt::Producer& producer);
    QChar decimalPoint();

    // Engine housekeeping.
    static void resetLocale();
    static void setProducerCacheSize(int trackCount);
    static void purgeMemoryPool();
    // Decoding threads of each clip the program plays, unless MLT_AVFORMAT_THREADS is set.
    static constexpr int kDecoderThreads = 4;
    // Sets MLT_AVFORMAT_THREADS to kDecoderThreads when it is unset and there are more cores;
    // true when it was set here, so child processes can go back to the engine's default.
    static void limitDecoderThreads();
    static bool limitsDecoderThreads();

    // Filters clipboard.
    void initFiltersClipboard();
    // Copies the filters of the producer, else of the current producer, to a fresh clipboard.
    void copyFilters(Mlt::Producer* producer = nullptr);
    // Pastes the filters of `from`, else of the clipboard, onto the producer, else the current one.
    void pasteFilters(Mlt::Producer* producer = nullptr, Mlt::Producer* from = nullptr);
    static void copyFilters(Mlt::Producer& fromProducer, Mlt::Producer& toProducer, bool keepPositions = false,
                            bool includeDisabled = true);

    // Filters following their clip's in and out points.
    static void adjustFilters(Mlt::Producer& producer, int startIndex = 0);
    // in and out are the clip's points before the change; the new ones are in + inDelta and out - outDelta.
    static void adjustFilter(Mlt::Filter* filter, int in, int out, int inDelta, int outDelta);
    // Moves the keys of every keyframable parameter delta frames earlier.
    static void adjustFilterKeyframes(Mlt::Service& service, QmlMetadata* meta, int delta);
    static void adjustClipFilters(Mlt::Producer& producer, int in, int out, int inDelta, int outDelta);
    // The first filter whose "kadrion:filter" is name, owned by the caller; null when none.
    static Mlt::Filter* getFilter(const QString& name, Mlt::Service* service);

protected:
    // Called once the consumer has stopped: returns when no frame it made is still
    // being rendered elsewhere (a display that makes the picture on its own thread).
    virtual void waitForFramesInFlight() {}

private:
    // Stops the consumer and lets go of everything its frames could reference.
    void haltConsumer();
    void haltForLoad();
    static void registerTypes();
    static void copyProfile(const Mlt::Profile& from, Mlt::Profile& to, bool evenHeight);
    static void setDescription(Mlt::Profile& profile, const char* description);
    void takeProfileFromProducer(Mlt::Producer& producer, bool evenHeight);
    void takeProfileInBackground(Mlt::Producer& producer);
    Mlt::Producer* createProducer(const QString& url, bool abnormal);
    Mlt::Producer* createXmlProducer(const QString& fileName);
    void holdStill(int position);
    void fireJackSeek(int position);
    void onJackStarted(int position);
    void onJackStopped(int position);
    static void on_jack_started(mlt_properties owner, void* object, mlt_event_data data);
    static void on_jack_stopped(mlt_properties owner, void* object, mlt_event_data data);
    template <class T> static void replace(T*& member, T* value)
    {
        T* old = member;
        member = value;
        if (old != value)
            delete old;
    }

protected:
    Mlt::Repository* m_repository;
    Mlt::Producer* m_producer;
    Mlt::FilteredConsumer* m_consumer;

private:
    std::atomic<int> m_producerSerial {0};
    Mlt::Profile m_profile;
    Mlt::Profile m_previewProfile;
    int m_audioChannels;
    Mlt::Filter* m_jackFilter;
    QString m_url;
    double m_volume;
    TransportControl m_transportControl;
    Mlt::Producer* m_savedProducer;
    Mlt::Producer* m_filtersClipboard;
    int m_skipJackEvents;
    QString m_projectFolder;
    QMutex m_saveXmlMutex;
};

// The project's own properties (its audio channels, whether it has a folder of
// its own) on a service only while it is written out, and its GPU effects as
// they were loaded: a save leaves the service that plays and is edited as it was.
class ProjectMarks
{
public:
    ProjectMarks(Mlt::Service& service, int audioChannels, bool projectFolder);
    ~ProjectMarks();
    ProjectMarks(const ProjectMarks&) = delete;
    ProjectMarks& operator=(const ProjectMarks&) = delete;

private:
    struct Kept {
        const char* name;
        bool present;
        QByteArray value;
    };
    Mlt::Service& m_service;
    Kept m_kept[2];
    GpuFilterBypass::Lifted m_gpuEffects;
};

} // namespace Mlt

#endif
