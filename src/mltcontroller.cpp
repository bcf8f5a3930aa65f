/*
 * Drives the media engine through one shared controller: it loads clips and projects, plays and
 * seeks them, keeps filters fitted to trims and writes projects as XML. The constructor starts the
 * engine; open then runs load, which leaves the current producer in place until the new one is
 * known to be valid, and use, which closes the old and installs the new. Consumer threads read
 * m_producer, so the consumer is halted before that producer is released. Producers are made in
 * m_profile, and m_previewProfile follows it at the preview size.
 */
#include "mltcontroller.h"

#include "backgroundcall.h"

#include "chainsource.h"
#include "filterclose.h"
#include "enginelock.h"
#include "imagesequence.h"
#include "jobs/identityfilters.h"

#include <clocale>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QFileInfo>
#include <QMetaType>
#include <QScopedPointer>
#include <QTemporaryFile>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include "controllers/filtercontroller.h"
#include "headlesscontroller.h"
#include "glwidget.h"
#include "logger.h"
#include "mainwindow.h"
#include "picturesizelimit.h"
#include "proxymanager.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "util.h"
#include "sharedframe.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Mlt {

namespace {

// Made by singleton or useHeadless, whichever runs first, and owned here until destroy.
Controller* s_instance = nullptr;

const char* const kDefaultProfile = "atsc_1080p_25";
const int kImageLengthSeconds = 14400; // four hours: stills can be stretched far on the timeline

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// Video with subsampled chroma shares one colour sample between neighbouring pixels, so frame
// sizes are kept to multiples of two.
int even(int value)
{
    return Util::coerceMultiple(value, 2);
}

// The wrapper's service, or the current producer's, without taking a new reference yet.
mlt_service serviceOf(Mlt::Service* service, Mlt::Producer* fallback)
{
    // The fallback is used only when no service was passed at all. A wrapper that was passed but
    // is not valid gives null, so a caller's broken service is not silently replaced by the
    // current producer.
    if (service && service->is_valid())
        return service->get_service();
    if (!service && fallback && fallback->is_valid())
        return fallback->get_service();
    return nullptr;
}

// The engine unloads its modules from an exit handler; a consumer still
// decoding then calls into freed code. It stops while the application object
// goes, which also waits for the pool.
void stopEngineWork()
{
    if (s_instance)
        s_instance->stopConsumer();
}

} // namespace

// Instance

Controller& Controller::singleton(QWidget* parent)
{
    // The parent counts only in the call that creates the controller. Later calls return the
    // existing object, which is the headless one if useHeadless came first.
    if (!s_instance) {
        registerTypes();
        Q_UNUSED(parent)
        s_instance = new GLWidget(parent);
    }
    return *s_instance;
}

// Has an effect only before the first call of singleton; once a controller exists, it stays as it
// is.
void Controller::useHeadless()
{
    if (!s_instance) {
        registerTypes();
        s_instance = new HeadlessController;
    }
}

void Controller::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

// Queued connections copy their arguments through Qt's meta-type system, so the types must be
// registered before a controller exists that can emit them to another thread.
void Controller::registerTypes()
{
    qRegisterMetaType<Mlt::Frame>("Mlt::Frame");
    qRegisterMetaType<SharedFrame>("SharedFrame");
    // Source panels and models signal producers across queued connections.
    qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
}

namespace {
// The engine reads its environment once, as it starts.
Mlt::Repository* startEngine()
{
    Controller::limitDecoderThreads();
    Mlt::Repository* repository = Mlt::Factory::init(nullptr);
    FilterClose::repair();
    return repository;
}
}

// Members are initialised in the order the class declares them, not in the order listed here.
// m_repository starts the engine, so its declaration has to stay ahead of the profiles, which are
// built through the engine.
Controller::Controller()
    : m_repository(startEngine())
    , m_producer(nullptr)
    , m_consumer(nullptr)
    , m_profile(kDefaultProfile)
    , m_previewProfile(kDefaultProfile)
    , m_audioChannels(2)
    , m_jackFilter(nullptr)
    , m_volume(1.0)
    , m_savedProducer(nullptr)
    , m_filtersClipboard(nullptr)
    , m_skipJackEvents(0)
{
    resetLocale();
    initFiltersClipboard();
    setProducerCacheSize(0);
    // The static initialiser runs once per process, so a controller that is destroyed and made
    // again does not register the routine twice. The routine looks at s_instance when it runs, so
    // it finds whichever controller is alive then.
    static const bool exitHook = [] {
        qAddPostRoutine(stopEngineWork);
        return true;
    }();
    Q_UNUSED(exitHook)
}

// Does nothing for a consumer that has already stopped; haltConsumer expects one to exist and does
// not test for it.
void Controller::stopConsumer()
{
    if (m_consumer && !m_consumer->is_stopped())
        haltConsumer();
}

void Controller::haltConsumer()
{
    {
        // Its threads may be waiting for the lock an edit of this thread holds.
        EngineLock::Release unlocked;
        m_consumer->stop();
        // Frames already handed out still refer to the producer, so stopping alone is not enough
        // before the producer is released. The wait is inside the same block as the stop so that
        // the lock is free for both.
        waitForFramesInFlight();
    }
    EngineLock::releaseRetired();
}

// close runs first because it halts the consumer and may still store a copy in m_savedProducer,
// which is deleted after it. closeConsumer clears the pointers it deletes, so the deletes of
// m_jackFilter and m_consumer further down then meet null.
Controller::~Controller()
{
    Controller::close();
    closeConsumer();
    delete m_filtersClipboard;
    delete m_savedProducer;
    delete m_jackFilter;
    delete m_consumer;
    delete m_producer;
}

QString Controller::resource() const
{
    if (!m_producer)
        return QString();
    return QString::fromUtf8(m_producer->get("resource"));
}

// Opening and producers

Mlt::Producer* Controller::createProducer(const QString& url, bool abnormal)
{
    const QByteArray path = url.toUtf8();
    Mlt::Profile& profile = m_profile;
    const bool document = url.endsWith(".mlt") || url.endsWith(".xml");
    // The lambda holds references to locals of this method. That works because BackgroundCall::run
    // hands back the result before the method returns. With `abnormal` set, the path becomes the
    // argument of the "abnormal" service; load asks for that only with GPU playback and an
    // automatic profile, and makes the producer again afterwards.
    auto create = [&profile, &path, abnormal, document] {
        auto producer = abnormal ? new Mlt::Producer(profile, "abnormal", path.constData())
                                 : new Mlt::Producer(profile, path.constData());
        // The loaded chains keep their sources past their own close otherwise.
        if (document)
            ChainSource::adoptAll(*producer);
        return producer;
    };
    // A project of thousands of clips takes long to load; the window keeps painting.
    if (document)
        return BackgroundCall::run(create);
    return create();
}

// Returns 0 on success and 1 on failure. After a failure the previous producer is closed as well,
// so nothing stays open. The unique_ptr keeps owning its wrapper throughout; use installs a
// wrapper of its own.
int Controller::open(const QString& url, const QString& urlToSave)
{
    std::unique_ptr<Mlt::Producer> loaded(load(url));
    if (!loaded) {
        close();
        return 1;
    }
    use(loaded.get(), url, urlToSave);
    return 0;
}

// The load may rewrite m_profile with the values of the new media, so playback from it has to end
// first.
void Controller::haltForLoad()
{
    if (m_profile.is_explicit())
        pause();
    if (m_consumer && !m_consumer->is_stopped())
        haltConsumer();
}

// Returns a producer the caller owns, or null, and leaves m_producer untouched either way. The
// refusals for pipes, devices and pictures come before the engine is given the address, because
// creating the producer already opens it.
Mlt::Producer* Controller::load(const QString& url)
{
    haltForLoad();
    // The engine's open of a pipe or device blocks until someone writes to it.
    if (Util::isPipeOrDevice(url)) {
        LOG_WARNING() << "not opening a pipe or device" << url;
        return nullptr;
    }
    const QString picture = PictureSizeLimit::refusalOf(url);
    if (!picture.isEmpty()) {
        LOG_WARNING() << "not opening" << url << "-" << picture;
        return nullptr;
    }
    const bool gpu = settings().playerGPU();
    std::unique_ptr<Mlt::Producer> newProducer(createProducer(url, gpu && !m_profile.is_explicit()));
    if (!newProducer->is_valid())
        return nullptr;

    // Lengths and points of the first producer were counted at this rate. If an automatic profile
    // goes from 25 to 30 fps, the difference of 5 is above 0.001 and the producer is made again.
    // Even 29.97 against 30 differs by about 0.03 and counts as a change.
    const double fps = m_profile.fps();
    if (!m_profile.is_explicit())
        takeProfileInBackground(*newProducer);
    // The first producer was made in the old profile; make it again in the settled one.
    if (std::fabs(m_profile.fps() - fps) > 0.001 || (gpu && !m_profile.is_explicit())) {
        newProducer.reset(createProducer(url, false));
        if (!newProducer->is_valid())
            return nullptr;
    }
    return newProducer.release();
}

// Expects a valid producer. close comes first because it still has to deal with the old one; the
// project's settings are then read from `loaded`, and the new producer is installed last, when its
// properties are final.
void Controller::use(Mlt::Producer* loaded, const QString& url, const QString& urlToSave)
{
    close();
    updatePreviewProfile();
    setPreviewScale(settings().playerPreviewScale());

    if (url.endsWith(".mlt")) {
        // A missing property reads as 0, so projects that do not state a channel count get two
        // channels.
        m_audioChannels = loaded->get_int("kadrion:projectAudioChannels");
        if (!m_audioChannels)
            m_audioChannels = 2;
        if (loaded->get_int("kadrion:projectFolder")) {
            // A checked copy lives in a folder of its own; the project is where it is saved.
            setProjectFolder(QFileInfo(urlToSave.isEmpty() ? url : urlToSave).absolutePath());
            ProxyManager::removePending();
        } else {
            setProjectFolder(QString());
        }
    }

    // A tractor without the "kadrion" property is a multitrack of another program. It does not get
    // m_url, so it is not treated as a project that can be saved back to its own file.
    if (m_url.isEmpty() && !qstrcmp(loaded->get("xml"), "was here")) {
        if (loaded->get_int("_original_type") != mlt_service_tractor_type || loaded->property_exists("kadrion"))
            m_url = urlToSave;
    }

    // A document of another program was read from the checker's copy, which goes
    // away; saved, it must name the user's own file instead.
    if (!urlToSave.isEmpty() && urlToSave != url && QString::fromUtf8(loaded->get("resource")) == url)
        loaded->set("resource", urlToSave.toUtf8().constData());

    replace(m_producer, setupNewProducer(loaded));
}

// load leaves the consumer stopped and use does not start it again, so this is the step that
// brings the picture back. A running consumer is left alone.
void Controller::resumeAfterLoad()
{
    if (m_producer && m_consumer && m_consumer->is_stopped()) {
        m_consumer->start();
        refreshConsumer(false);
    }
}

// Takes ownership of the producer whatever the outcome: a valid one is installed, an invalid one
// deleted. Null closes the current producer and returns 1. Passing the current producer itself
// skips close, which would delete it.
int Controller::setProducer(Mlt::Producer* producer, bool /*isMulti*/)
{
    if (producer != m_producer)
        close();
    if (!producer)
        return 1;
    if (!producer->is_valid()) {
        // Cleared before the delete so that m_producer does not point at freed memory.
        if (producer == m_producer)
            m_producer = nullptr;
        delete producer;
        return 1;
    }
    replace(m_producer, producer);
    return 0;
}

void Controller::close()
{
    if (m_profile.is_explicit())
        pause();
    // The consumer thread reads the producer: stop it before the producer can be released,
    // since connecting the next producer frees this one under a running consumer.
    if (m_consumer && !m_consumer->is_stopped())
        haltConsumer();
    // The consumer has stopped: every frame it made so far is of this producer.
    ++m_producerSerial;
    // Has to come before the delete, since both the test and the copy read m_producer. Only
    // seekable clips are kept; closing a playlist, a multitrack or a live source leaves the
    // earlier saved clip in place.
    if (isSeekableClip())
        setSavedProducer(m_producer);
    delete m_producer;
    m_producer = nullptr;
}

// The stored wrapper holds its own reference to the same engine producer, so deleting m_producer
// does not end it. Null or an invalid producer clears the saved clip.
void Controller::setSavedProducer(Mlt::Producer* producer)
{
    replace(m_savedProducer, producer && producer->is_valid() ? new Mlt::Producer(producer->get_producer()) : nullptr);
}

// Prepares a loaded producer and returns a new wrapper that the caller owns. File media that is
// not yet in a chain is wrapped in one, so links can be attached to it later; everything else
// comes back as another reference to the same producer.
Mlt::Producer* Controller::setupNewProducer(Mlt::Producer* newProducer)
{
    if (!qstrcmp(newProducer->get("mlt_service"), "avformat"))
        newProducer->set("mlt_service", "avformat-novalidate");
    if (!ImageSequence::fitToPictures(*newProducer))
        setImageDurationFromDefault(newProducer);
    lockCreationTime(newProducer);
    newProducer->get_length_time(mlt_time_clock);

    const QString service = QString::fromLatin1(newProducer->get("mlt_service"));
    if (!service.startsWith("avformat"))
        return new Mlt::Producer(newProducer->get_producer());

    newProducer->set("mute_on_pause", 0);
    if (newProducer->type() == mlt_service_chain_type)
        return new Mlt::Producer(newProducer->get_producer());

    auto chain = new Mlt::Chain(singleton().profile());
    ChainSource::set(*chain, *newProducer);
    chain->get_length_time(mlt_time_clock);
    // Normalisers the loader attached stay on the source; the user's filters go on the chain.
    for (int i = 0; i < newProducer->filter_count();) {
        QScopedPointer<Mlt::Filter> filter(newProducer->filter(i));
        if (filter && filter->is_valid() && !filter->get_int("_loader")) {
            newProducer->detach(*filter);
            // Chain has an attach of its own that takes links and hides the inherited one, so the
            // call names Service to reach the filter version.
            chain->Service::attach(*filter);
        } else {
            ++i;
        }
    }
    return chain;
}

void Controller::setImageDurationFromDefault(Mlt::Service* service) const
{
    if (!service || !service->is_valid() || !isImageProducer(service)
        || service->get_int("kadrion_sequence"))
        return;
    // Sets a long available length and a short visible part. At 25 fps the length is 25 x 14400 =
    // 360000 frames, and a default duration of 4 seconds gives out = 99, which is 100 frames
    // counted from 0. Without the long length a still could not be stretched past its default
    // duration.
    const double fps = m_profile.fps();
    service->set("ttl", 1);
    service->set("length", service->frames_to_time(int(std::lround(fps * kImageLengthSeconds)), mlt_time_clock));
    service->set("out", int(std::lround(fps * settings().imageDuration())) - 1);
}

void Controller::lockCreationTime(Mlt::Producer* producer) const
{
    if (!producer || !producer->is_valid() || !isFileProducer(producer))
        return;
    // Writing the time back makes it a property of the clip, so it stays the same if the file's
    // own date changes later. Zero means that no time was found, and nothing is written.
    const int64_t creationTime = producer->get_creation_time();
    if (creationTime)
        producer->set_creation_time(creationTime);
}

// Does the same sums as for images but without asking for the kind of producer, so the caller
// decides which producers get a default duration.
void Controller::setDurationFromDefault(Mlt::Producer* producer) const
{
    if (!producer || !producer->is_valid())
        return;
    const double fps = m_profile.fps();
    producer->set("length", producer->frames_to_time(int(std::lround(fps * kImageLengthSeconds)), mlt_time_clock));
    producer->set("out", int(std::lround(fps * settings().imageDuration())) - 1);
}

// An empty name means the project has no folder of its own; the last save path in the settings is
// then kept.
void Controller::setProjectFolder(const QString& folderName)
{
    m_projectFolder = folderName;
    if (!m_projectFolder.isEmpty())
        settings().setSavePath(m_projectFolder);
    LOG_DEBUG() << "project folder" << m_projectFolder;
}

// Profiles

void Controller::copyProfile(const Mlt::Profile& from, Mlt::Profile& to, bool evenHeight)
{
    // The values are written one by one into the existing profile because producers and consumers
    // keep pointing at it. The width is made even in any case, the height only on request. The
    // explicit flag is not copied; callers set it themselves.
    to.set_colorspace(from.colorspace());
    to.set_frame_rate(from.frame_rate_num(), from.frame_rate_den());
    to.set_height(evenHeight ? even(from.height()) : from.height());
    to.set_progressive(from.progressive());
    to.set_sample_aspect(from.sample_aspect_num(), from.sample_aspect_den());
    to.set_display_aspect(from.display_aspect_num(), from.display_aspect_den());
    to.set_width(even(from.width()));
    setDescription(to, from.description());
}

// The engine writes the description into saved projects: it names the profile the values are.
void Controller::setDescription(Mlt::Profile& profile, const char* description)
{
    mlt_profile raw = profile.get_profile();
    // The same pointer must be left alone: freeing it first would make the copy below read freed
    // memory.
    if (!raw || raw->description == description)
        return;
    free(raw->description);
    // strdup matches the free above and the engine's own release of the field, so memory from new
    // must not be stored here.
    raw->description = description ? strdup(description) : nullptr;
}

void Controller::takeProfileFromProducer(Mlt::Producer& producer, bool evenHeight)
{
    {
        // The engine makes a frame of it, which an edit's lock on it would keep waiting.
        EngineLock::Release unlocked(&producer);
        m_profile.from_producer(producer);
    }
    // Adjusted only after the media's values are in, and before the description is built, so the
    // text names the size really used, such as "1920x1080 25 fps". Six significant digits turn
    // 30000/1001 into 29.97.
    m_profile.set_width(even(m_profile.width()));
    if (evenHeight)
        m_profile.set_height(even(m_profile.height()));
    // Made from the media: the description says what it is, not what the mode was before.
    const QByteArray description = QStringLiteral("%1x%2 %3 fps")
                                       .arg(m_profile.width())
                                       .arg(m_profile.height())
                                       .arg(QString::number(m_profile.fps(), 'g', 6))
                                       .toUtf8();
    setDescription(m_profile, description.constData());
}

// Reading the profile decodes a frame, which opens the first clip's decoder.
void Controller::takeProfileInBackground(Mlt::Producer& producer)
{
    BackgroundCall::run([this, &producer] {
        takeProfileFromProducer(producer, true);
        return true;
    });
}

// A known name copies its values and marks the profile explicit, which makes load keep it instead
// of taking over the media's. An unknown name is logged and changes no value. An empty name means
// Automatic: the flag is cleared and the values come from the open producer, or from the default
// profile when there is none.
void Controller::setProfile(const QString& profileName)
{
    LOG_DEBUG() << "setting to profile" << (profileName.isEmpty() ? QString("Automatic") : profileName);
    if (!profileName.isEmpty()) {
        Mlt::Profile named(profileName.toLatin1().constData());
        if (named.is_valid()) {
            copyProfile(named, m_profile, true);
            m_profile.set_explicit(1);
        } else {
            LOG_WARNING() << "unknown profile" << profileName;
        }
    } else {
        m_profile.set_explicit(0);
        // A colour producer with the resource "_hide" only stands in for content, so its size says
        // nothing about a project and the default profile is used instead.
        const bool placeholder = m_producer && !qstrcmp(m_producer->get("mlt_service"), "color")
                                 && !qstrcmp(m_producer->get("resource"), "_hide");
        if (m_producer && m_producer->is_valid() && !placeholder) {
            takeProfileFromProducer(*m_producer, false);
        } else {
            Mlt::Profile fallback(kDefaultProfile);
            copyProfile(fallback, m_profile, true);
        }
    }
    updatePreviewProfile();
}

// Copies the full project size, which undoes a reduced preview. Where a scale is wanted,
// setPreviewScale has to be called after this, as use and openXML do. The flag is always explicit
// here, so the preview does not take values from media.
void Controller::updatePreviewProfile()
{
    m_previewProfile.set_colorspace(m_profile.colorspace());
    m_previewProfile.set_frame_rate(m_profile.frame_rate_num(), m_profile.frame_rate_den());
    m_previewProfile.set_width(even(m_profile.width()));
    m_previewProfile.set_height(even(m_profile.height()));
    m_previewProfile.set_progressive(m_profile.progressive());
    m_previewProfile.set_sample_aspect(m_profile.sample_aspect_num(), m_profile.sample_aspect_den());
    m_previewProfile.set_display_aspect(m_profile.display_aspect_num(), m_profile.display_aspect_den());
    m_previewProfile.set_explicit(1);
}

// The scale is the wanted height, and zero or less means full size. For a 1920x1080 project at
// 16:9 with square pixels, 540 gives 540 x 16 / 9 = 960 wide. A scale above the project's height
// is cut to that height, which keeps the full width.
void Controller::setPreviewScale(int scale)
{
    int width = m_profile.width();
    int height = m_profile.height();
    if (scale > 0) {
        scale = qMin(scale, height);
        const int sarNum = m_profile.sample_aspect_num();
        const int darDen = m_profile.display_aspect_den();
        // A broken aspect ratio would divide by zero; keep the width then.
        if (scale != height && sarNum > 0 && darDen > 0)
            width = even(((scale * m_profile.display_aspect_num()) / darDen) * m_profile.sample_aspect_den()
                         / sarNum);
        height = scale;
    }
    LOG_DEBUG() << width << "x" << height;
    m_previewProfile.set_width(width);
    m_previewProfile.set_height(height);
    // An existing consumer has sizes of its own and would not notice the changed profile, so it is
    // given them directly.
    if (m_consumer) {
        m_consumer->set("width", width);
        m_consumer->set("height", height);
    }
}

// State queries

// What a producer's own properties say, leaving chains aside.
static bool seekableByItsMarks(Mlt::Producer& p)
{
    // The tests run from strongest to weakest: an explicit mark decides alone, a live address
    // rules seeking out even if the properties claim otherwise, then the producer's own flags
    // count, and last come generators that can make any frame on demand.
    if (p.property_exists("force_seekable"))
        return p.get_int("force_seekable") != 0;
    // Screens, cameras and sound inputs are live whoever wrote the project.
    static const char* const liveSchemes[] = {"x11grab:", "gdigrab:", "video4linux2:", "dshow:",
                                              "avfoundation:", "pulse:", "alsa:", "jack:"};
    const char* resource = p.get("resource");
    // Only the start of the resource is compared, so the device name that follows the scheme does
    // not matter.
    for (const char* scheme : liveSchemes)
        if (resource && !strncmp(resource, scheme, strlen(scheme)))
            return false;
    if (p.get_int("seekable"))
        return true;
    if (p.property_exists("mlt_type") && !qstrcmp(p.get("mlt_type"), "mlt_producer"))
        return true;
    const QString service = QString::fromLatin1(p.get("mlt_service"));
    return service == "color" || service == "tone" || service == "count" || service == "noise"
           || service.startsWith("frei0r.");
}

bool Controller::isSeekable(Mlt::Producer* producer) const
{
    Mlt::Producer* p = producer ? producer : m_producer;
    if (!p || !p->is_valid())
        return false;
    if (p->property_exists("force_seekable"))
        return p->get_int("force_seekable") != 0;
    // A chain carries none of its source's marks: a live source stays live inside one.
    // The source is asked once: it may have been given the chain's type with its properties.
    if (p->type() == mlt_service_chain_type) {
        // The engine's chain structure begins with its producer, so the same handle can be read as
        // a chain. The wrapper takes its own reference for the time of the query. A chain without
        // a source falls through to its own properties.
        if (mlt_producer source = mlt_chain_get_source(reinterpret_cast<mlt_chain>(p->get_producer()))) {
            Mlt::Producer held(source);
            return seekableByItsMarks(held);
        }
    }
    return seekableByItsMarks(*p);
}

// "kadrion:virtual" is set by openXML on a project opened as a clip. It makes this test and
// isMultitrack say no, so such a project is handled as a clip even though it contains a playlist
// or tractor.
bool Controller::isPlaylist() const
{
    return m_producer && m_producer->is_valid() && !m_producer->get_int("kadrion:virtual")
           && (m_producer->get_int("_original_type") == mlt_service_playlist_type
               || resource() == "<playlist>");
}

bool Controller::isMultitrack() const
{
    // A tractor must also carry the "kadrion" property. One written by another program lacks it
    // and so counts as a clip.
    return m_producer && m_producer->is_valid() && !m_producer->get_int("kadrion:virtual")
           && (m_producer->get_int("_original_type") == mlt_service_tractor_type || resource() == "<tractor>")
           && m_producer->property_exists("kadrion");
}

bool Controller::isClip() const
{
    return m_producer && m_producer->is_valid() && !isPlaylist() && !isMultitrack();
}

bool Controller::isSeekableClip() const
{
    return isClip() && isSeekable();
}

bool Controller::isImageProducer(Mlt::Service* service) const
{
    if (!service || !service->is_valid())
        return false;
    const char* name = service->get("mlt_service");
    return !qstrcmp(name, "pixbuf") || !qstrcmp(name, "qimage");
}

bool Controller::isFileProducer(Mlt::Service* service) const
{
    if (!service || !service->is_valid())
        return false;
    const QString name = QString::fromLatin1(service->get("mlt_service"));
    return name == "pixbuf" || name == "qimage" || name.startsWith("avformat") || name.startsWith("timewarp");
}

// Engine housekeeping

void Controller::resetLocale()
{
    // Set in the environment as well as in the process, so programs started from here inherit it.
    // With a locale that writes 0,5 the engine's numbers would no longer match the 0.5 that
    // project files hold.
    qputenv("LC_ALL", "C");
    ::setlocale(LC_ALL, "C");
    LOG_INFO() << "decimal point .";
}

void Controller::setProducerCacheSize(int trackCount)
{
    // Eight pool threads and three tracks give 8 + 2 x 3 = 14 open clips. The floor of four
    // applies on small machines: two threads and no tracks would give only two.
    const int size = QThreadPool::globalInstance()->maxThreadCount() + 2 * trackCount;
    mlt_service_cache_set_size(nullptr, "producer_avformat", qMax(4, size));
}

namespace {
bool decoderThreadsLimited = false;
}

// The engine keeps many clips open at once (see setProducerCacheSize), and FFmpeg gives each
// decoder a thread with its own context for every core: with many short clips played through,
// that held hundreds of threads and most of the memory. A few threads a clip keep HD in real time.
void Controller::limitDecoderThreads()
{
    // A value the user has set wins. On a machine with no more cores than the limit there is
    // nothing to reduce, and the flag stays false in both cases, so it reports only a limit made
    // here.
    if (qEnvironmentVariableIsSet("MLT_AVFORMAT_THREADS") || QThread::idealThreadCount() <= kDecoderThreads)
        return;
    qputenv("MLT_AVFORMAT_THREADS", QByteArray::number(kDecoderThreads));
    decoderThreadsLimited = true;
}

bool Controller::limitsDecoderThreads()
{
    return decoderThreadsLimited;
}

void Controller::purgeMemoryPool()
{
    // The engine's pool is emptied first: its blocks go back to the allocator, and only memory the
    // allocator holds as free can be returned to the system by the trim below.
    mlt_pool_purge();
#ifdef __GLIBC__
    // The engine's threads free into arenas of their own, which keep the pages of a
    // closed project resident otherwise.
    malloc_trim(0);
#endif
}

// Filters can only hang on a service, so a black colour producer serves as their holder. A fresh
// one is made each time, which also drops what was copied before.
void Controller::initFiltersClipboard()
{
    replace(m_filtersClipboard, new Mlt::Producer(m_profile, "color", "black"));
    if (m_filtersClipboard->is_valid())
        m_filtersClipboard->set("kadrion:filtersClipboard", 1);
}

// Filters clipboard and trim adjustments

namespace {

const char* const kFilterName = "kadrion:filter";
const char* const kAnimIn = "kadrion:animIn";
const char* const kAnimOut = "kadrion:animOut";
// These two names have two meanings. On a clip they hold absolute frames that override its in and
// out points. On a copied filter the first is the offset from the clip's in point and the second
// the offset of the filter's end from its own start.
const char* const kFilterIn = "_kadrion:filter_in";
const char* const kFilterOut = "_kadrion:filter_out";

// Trims announce moved filters through the window, and filter descriptions come from its
// filter controller. Tools and tests that run the engine without a widget application
// have no window; nothing is announced or described there.
MainWindow* mainWindow()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return &MainWindow::singleton();
}

QmlMetadata* metadataFor(Mlt::Service& service)
{
    MainWindow* window = mainWindow();
    if (!window)
        return nullptr;
    FilterController* filters = window->filterController();
    return filters ? filters->metadataForService(&service) : nullptr;
}

void announceIn(int delta, Mlt::Service* service)
{
    if (MainWindow* window = mainWindow())
        emit window->serviceInChanged(delta, service);
}

void announceOut(int delta, Mlt::Service* service)
{
    if (MainWindow* window = mainWindow())
        emit window->serviceOutChanged(delta, service);
}

QString filterName(Mlt::Properties& properties)
{
    return QString::fromUtf8(properties.get(kFilterName));
}

// The span the clip's filters see: an override on the clip, else its in and out points.
int clipFilterIn(Mlt::Producer& producer)
{
    return producer.property_exists(kFilterIn) ? producer.get_int(kFilterIn) : producer.get_in();
}

int clipFilterOut(Mlt::Producer& producer)
{
    return producer.property_exists(kFilterOut) ? producer.get_int(kFilterOut) : producer.get_out();
}

// Writes the curve of a fade-out filter for its current length; false for other kinds.
bool writeFadeOutCurve(Mlt::Filter& filter, const QString& name)
{
    // A filter of 100 frames with a fade of 25 gets its keys at 75 and 99. The property is cleared
    // before the keys are set, since keys from an earlier length would otherwise stay in the
    // curve.
    const int length = filter.get_length();
    // A fade longer than the filter starts at its first frame.
    const int start = qMax(0, length - filter.get_int(kAnimOut));
    const int last = qMax(0, length - 1);
    if (name == "fadeOutBrightness") {
        // The brightness filter can fade in two ways, to black through the level or to transparent
        // through alpha; an "alpha" value of 1 marks the first.
        const char* property = filter.get_int("alpha") == 1 ? "level" : "alpha";
        filter.clear(property);
        filter.anim_set(property, 1.0, start, length, mlt_keyframe_linear);
        filter.anim_set(property, 0.0, last, length, mlt_keyframe_linear);
    } else if (name == "fadeOutMovit") {
        filter.clear("opacity");
        filter.anim_set("opacity", 1.0, start, length, mlt_keyframe_smooth);
        filter.anim_set("opacity", 0.0, last, length, mlt_keyframe_linear);
    } else if (name == "fadeOutVolume") {
        // This level is in decibels, so full volume is 0 and the fade ends at -60, unlike the 1 to
        // 0 range of the picture fades.
        filter.clear("level");
        filter.anim_set("level", 0.0, start, length, mlt_keyframe_linear);
        filter.anim_set("level", -60.0, last, length, mlt_keyframe_linear);
    } else {
        return false;
    }
    return true;
}

// Moves the last two keys of the simple animate-out keyframes to the filter's new end.
void fitSimpleKeyframes(Mlt::Filter& filter, QmlMetadata* meta)
{
    const int length = filter.get_length();
    const int animOut = filter.get_int(kAnimOut);
    for (const QString& name : meta->keyframes()->simpleProperties()) {
        const QByteArray property = name.toUtf8();
        // Reading the value once makes the engine parse the keyframe text, without which there is
        // no animation to fetch.
        if (!filter.get_animation(property.constData()))
            filter.anim_get_double(property.constData(), 0, length);
        Mlt::Animation animation(filter.get_animation(property.constData()));
        const int count = animation.is_valid() ? animation.key_count() : 0;
        // With fewer than two keys there is no pair that could form the animate-out part.
        if (count <= 1)
            continue;
        animation.set_length(length);
        // For four keys, a length of 100 and an animate-out of 20, key 2 goes to frame 80 and key
        // 3 to frame 99. The earlier keys belong to the start and stay where they are.
        animation.key_set_frame(count - 2, qMax(0, length - animOut));
        animation.key_set_frame(count - 1, length - 1);
    }
}

void fitFadeOutOrSimpleKeyframes(Mlt::Filter& filter, const QString& name)
{
    // Fade-outs are rewritten completely and are done at that point. Other filters need an
    // animate-out length above zero and metadata that names their simple properties, which exists
    // only when there is a window.
    if (writeFadeOutCurve(filter, name) || filter.get_int(kAnimOut) <= 0)
        return;
    if (QmlMetadata* meta = metadataFor(filter))
        fitSimpleKeyframes(filter, meta);
}

// The animation of a property, parsing keyframe text that nothing has read as one yet.
mlt_animation animationOf(Mlt::Service& service, const char* property, bool isRectangle, int length)
{
    mlt_animation animation = service.get_animation(property);
    const char* text = service.get(property);
    // Keyframe text looks like "0=1;50=0", so the equals sign separates it from a plain number. A
    // plain number is left unparsed and gives null, which callers take as not animated. Rectangles
    // need their own read because their values are not single numbers.
    if (!animation && text && std::strchr(text, '=')) {
        if (isRectangle)
            service.anim_get_rect(property, 0, length);
        else
            service.anim_get_double(property, 0, length);
        animation = service.get_animation(property);
    }
    return animation;
}

void removeKeysBefore(mlt_animation raw, int frame)
{
    if (!raw)
        return;
    Mlt::Animation animation(raw);
    // The first key is removed until it lies at or after the frame, so index 0 is a different key
    // on each pass. The key count shrinks each time, which ends the loop.
    while (animation.key_count() > 0 && animation.key_get_frame(0) < frame) {
        animation.remove(animation.key_get_frame(0));
        animation.interpolate();
    }
}

// The type of the key in effect at a frame: that of the last key at or before it.
mlt_keyframe_type keyTypeAt(Mlt::Animation& animation, int frame)
{
    mlt_keyframe_type type = mlt_keyframe_linear;
    for (int i = 0; i < animation.key_count(); ++i) {
        int keyFrame = 0;
        mlt_keyframe_type keyType = mlt_keyframe_linear;
        animation.key_get(i, keyFrame, keyType);
        // Keys are in frame order, so the search can stop here. With a smooth key at 0 and a
        // linear one at 50, frame 30 gives smooth. A frame before the first key gives linear.
        if (keyFrame > frame)
            break;
        type = keyType;
    }
    return type;
}

} // namespace

void Controller::copyFilters(Mlt::Producer* producer)
{
    Mlt::Producer* source = (producer && producer->is_valid()) ? producer
                            : (m_producer && m_producer->is_valid()) ? m_producer
                                                                      : nullptr;
    if (!source)
        return;
    // The clipboard is renewed before copying, so filters from an earlier copy do not mix with the
    // new ones. Filters that are switched off are left out.
    initFiltersClipboard();
    if (m_filtersClipboard->is_valid())
        copyFilters(*source, *m_filtersClipboard, false, false);
}

void Controller::pasteFilters(Mlt::Producer* producer, Mlt::Producer* from)
{
    Mlt::Producer* target = (producer && producer->is_valid()) ? producer
                            : (m_producer && m_producer->is_valid()) ? m_producer
                                                                      : nullptr;
    if (!target)
        return;
    // Counted before the paste: the filters already on the target keep their places below this
    // index, and adjustFilters then touches only the ones just added.
    const int count = target->filter_count();
    if (from && from->is_valid())
        copyFilters(*from, *target, true, true);
    else if (m_filtersClipboard && m_filtersClipboard->is_valid() && m_filtersClipboard->filter_count() > 0)
        copyFilters(*m_filtersClipboard, *target, true, true);
    else
        return;
    adjustFilters(*target, count);
}

void Controller::copyFilters(Mlt::Producer& fromProducer, Mlt::Producer& toProducer, bool keepPositions,
                             bool includeDisabled)
{
    const int clipIn = clipFilterIn(fromProducer);
    const int clipOut = clipFilterOut(fromProducer);
    for (int i = 0; i < fromProducer.filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(fromProducer.filter(i));
        if (!filter || !filter->is_valid() || filter->get_int("_loader") || !filter->get("mlt_service")
            || (IdentityFilters::isSwitchedOff(*filter) && !includeDisabled))
            continue;
        // A new filter of the same service receives the properties, so later edits on one clip do
        // not reach the other. Loader filters are skipped, because the engine's loader attaches
        // those to each clip itself.
        Mlt::Filter copy(singleton().profile(), filter->get("mlt_service"));
        if (!copy.is_valid())
            continue;
        copy.inherit(*filter);
        toProducer.attach(copy);
        if (keepPositions)
            continue;
        // For a clip from 100 to 299 with a filter from 120 to 199 this stores 20 and 79. A filter
        // that reaches the clip's end stores no length, so after a paste it runs to the end of the
        // target, however long that is.
        copy.set(kFilterIn, filter->get_in() - clipIn);
        if (filter->get_out() != clipOut)
            copy.set(kFilterOut, filter->get_out() - filter->get_in());
        else
            copy.clear(kFilterOut); // a length left from an earlier paste would cut it short
    }

    // Links exist only on chains, so they are copied only when both sides are chains.
    if (fromProducer.type() != mlt_service_chain_type || toProducer.type() != mlt_service_chain_type)
        return;
    Mlt::Chain fromChain(fromProducer);
    Mlt::Chain toChain(toProducer);
    for (int i = 0; i < fromChain.link_count(); ++i) {
        QScopedPointer<Mlt::Link> link(fromChain.link(i));
        if (!link || !link->is_valid() || !link->get("mlt_service"))
            continue;
        Mlt::Link copy(link->get("mlt_service"));
        if (!copy.is_valid())
            continue;
        copy.inherit(*link);
        toChain.attach(copy);
    }
}

void Controller::adjustFilters(Mlt::Producer& producer, int startIndex)
{
    const int clipIn = clipFilterIn(producer);
    const int clipOut = clipFilterOut(producer);
    bool changed = false;
    for (int i = qMax(0, startIndex); i < producer.filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(producer.filter(i));
        if (!filter || !filter->is_valid())
            continue;
        const QString name = filterName(*filter);
        // The fade length has to be recorded before the new in and out points are set, because
        // get_length would then return the changed span.
        if (name.startsWith("fadeIn") && !filter->property_exists(kAnimIn))
            filter->set(kAnimIn, filter->get_length());
        else if (name.startsWith("fadeOut") && !filter->property_exists(kAnimOut))
            filter->set(kAnimOut, filter->get_length());
        if (filter->get_int("_loader"))
            continue;
        // Turns the stored offsets back into frames of this clip. With offsets 20 and 79 on a clip
        // from 0 to 149 the filter runs from 20 to min(149, 99) = 99. Without offsets it covers
        // the whole span.
        const int in = filter->property_exists(kFilterIn) ? clipIn + filter->get_int(kFilterIn) : clipIn;
        const int out = filter->property_exists(kFilterOut) ? qMin(clipOut, in + filter->get_int(kFilterOut))
                                                             : clipOut;
        filter->set_in_and_out(in, out);
        fitFadeOutOrSimpleKeyframes(*filter, name);
        changed = true;
    }
    if (changed)
        singleton().refreshConsumer(false);
}

// `in` and `out` are the clip's points before the trim. A positive inDelta moves the start later,
// a positive outDelta moves the end earlier, so both shorten the clip. A filter follows an edge it
// touched; one that begins or ends inside the clip stays, except for fades, which stick to their
// edge.
void Controller::adjustFilter(Mlt::Filter* filter, int in, int out, int inDelta, int outDelta)
{
    if (!filter || !filter->is_valid())
        return;
    const QString name = filterName(*filter);
    QmlMetadata* meta = metadataFor(*filter);
    const bool loader = filter->get_int("_loader");

    // Stabilisation data is tied to the exact frames it was analysed on.
    const QString service = meta ? meta->mlt_service() : QString::fromUtf8(filter->get("mlt_service"));
    if ((inDelta || outDelta) && service.startsWith("vidstab"))
        filter->clear("results");

    if (inDelta) {
        // The start cannot go below frame 0: from in = 10, a delta of -15 becomes -10.
        if (in + inDelta < 0)
            inDelta = -in;
        const bool fadeIn = name.startsWith("fadeIn");
        const bool moves = fadeIn || (!loader && filter->get_in() <= in);
        // Keys count from the filter's in point: a filter that stays keeps them where they are.
        if (moves && filter->get_int(kAnimIn) == filter->get_int(kAnimOut))
            adjustFilterKeyframes(*filter, meta, inDelta);
        if (fadeIn && !filter->property_exists(kAnimIn))
            filter->set(kAnimIn, filter->get_length());
        if (moves) {
            filter->set_in_and_out(in + inDelta, filter->get_out());
            announceIn(inDelta, filter);
        }
    }

    if (outDelta) {
        if (name.startsWith("fadeOut")) {
            if (!filter->property_exists(kAnimOut))
                filter->set(kAnimOut, filter->get_length());
            // Only the end moves; the curve is rewritten afterwards because it is computed from
            // the new length.
            filter->set_in_and_out(filter->get_in(), out - outDelta);
            writeFadeOutCurve(*filter, name);
            announceOut(outDelta, filter);
        } else if (!loader && filter->get_out() >= out) {
            filter->set_in_and_out(filter->get_in(), out - outDelta);
            announceOut(outDelta, filter);
            if (filter->get_int(kAnimOut) && meta)
                fitSimpleKeyframes(*filter, meta);
        }
    }
}

// Rewrites the keys for a start that moves by delta, so each stays on the same picture. With keys
// at 0 and 50 and a delta of 10, a key is written at 10, the one at 0 is removed, and the shift
// leaves keys at 0 and 40. A negative delta removes nothing and only moves keys later.
void Controller::adjustFilterKeyframes(Mlt::Service& service, QmlMetadata* meta, int delta)
{
    if (!meta || !service.is_valid())
        return;
    const int length = service.get_int("out") - service.get_int("in") + 1;
    for (QmlKeyframesParameter* parameter : meta->keyframes()->parameterList()) {
        if (!parameter)
            continue;
        const QByteArray property = parameter->property().toUtf8();
        QList<QByteArray> ganged;
        for (const QString& name : parameter->gangedProperties())
            ganged << name.toUtf8();
        const bool isRectangle = parameter->isRectangle();
        Mlt::Animation animation(animationOf(service, property.constData(), isRectangle, length));
        if (!animation.is_valid())
            continue;
        // The results are not needed here. The calls make the engine parse the ganged properties,
        // so that the lookups by name further down find their animations.
        for (const QByteArray& name : ganged)
            animationOf(service, name.constData(), isRectangle, length);

        if (animation.key_count() > 0 && animation.key_get_frame(0) < delta) {
            // Keep the value the new first frame had, with the type in effect there.
            const mlt_keyframe_type type = keyTypeAt(animation, delta);
            if (isRectangle) {
                const mlt_rect rect = service.anim_get_rect(property.constData(), delta, length);
                service.anim_set(property.constData(), rect, delta, length, type);
            } else {
                const double value = service.anim_get_double(property.constData(), delta, length);
                service.anim_set(property.constData(), value, delta, length, type);
                for (const QByteArray& name : ganged) {
                    const double gangedValue = service.anim_get_double(name.constData(), delta, length);
                    service.anim_set(name.constData(), gangedValue, delta, length, type);
                }
            }
            removeKeysBefore(service.get_animation(property.constData()), delta);
            for (const QByteArray& name : ganged)
                removeKeysBefore(service.get_animation(name.constData()), delta);
        }

        Mlt::Animation(service.get_animation(property.constData())).shift_frames(-delta);
        for (const QByteArray& name : ganged) {
            Mlt::Animation gangedAnimation(service.get_animation(name.constData()));
            if (gangedAnimation.is_valid())
                gangedAnimation.shift_frames(-delta);
        }
    }
}

// Must run while the producer still has its old in and out points, because filters are compared
// with them. setIn and setOut follow that order.
void Controller::adjustClipFilters(Mlt::Producer& producer, int in, int out, int inDelta, int outDelta)
{
    for (int i = 0; i < producer.filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(producer.filter(i));
        adjustFilter(filter.data(), in, out, inDelta, outDelta);
    }
    if (producer.type() != mlt_service_chain_type)
        return;
    // Links cannot start before the source's first frame either.
    if (in + inDelta < 0)
        inDelta = -in;
    Mlt::Chain chain(producer);
    for (int i = 0; i < chain.link_count(); ++i) {
        QScopedPointer<Mlt::Link> link(chain.link(i));
        if (!link || !link->is_valid())
            continue;
        QmlMetadata* meta = metadataFor(*link);
        // Decided before any property of the link changes. The keys are also shifted before "in"
        // and "out" are written, since the length they are read with comes from those two
        // properties.
        const bool inMoves = link->get_int("in") <= in;
        if (inDelta && inMoves)
            adjustFilterKeyframes(*link, meta, inDelta);
        if (link->get_int("out") >= out) {
            link->set("out", out - outDelta);
            announceOut(outDelta, link.data());
        }
        if (inMoves) {
            link->set("in", in + inDelta);
            announceIn(inDelta, link.data());
        }
    }
}

// The caller owns the returned wrapper and has to delete it; wrappers that do not match are
// deleted here. The name is compared with the filter's "kadrion:filter" property, not with its
// engine service. Null means not found.
Mlt::Filter* Controller::getFilter(const QString& name, Mlt::Service* service)
{
    if (!service || !service->is_valid())
        return nullptr;
    for (int i = 0; i < service->filter_count(); ++i) {
        auto filter = service->filter(i);
        if (filter && filter->is_valid() && filterName(*filter) == name)
            return filter;
        delete filter;
    }
    return nullptr;
}

// Playback

void Controller::play(double speed)
{
    if (m_jackFilter) {
        if (speed != 1.0) {
            // Makes onJackStopped ignore the next two stop notifications, so a stop requested from
            // here is not handled again as if another JACK client had asked for it.
            m_skipJackEvents = 2;
            m_jackFilter->fire_event("jack-stop");
        } else {
            m_jackFilter->fire_event("jack-start");
        }
    }
    if (m_producer)
        m_producer->set_speed(speed);
    if (m_consumer) {
        m_consumer->start();
        refreshConsumer(settings().playerScrubAudio());
    }
    // Comes after the speed is set, because setVolume looks at isPaused, which reads that speed.
    setVolume(m_volume);
}

void Controller::pause()
{
    if (m_producer && !isPaused()) {
        if (m_consumer && m_consumer->is_valid()) {
            // Holds on the frame after the last one the consumer showed. The purge then drops
            // frames that were queued at the old speed, which would otherwise still be played
            // after the pause.
            holdStill(m_consumer->position() + 1);
            m_consumer->purge();
            m_consumer->start();
            if (m_consumer->get_int("real_time") > 0)
                refreshConsumer(false);
        } else {
            m_producer->set_speed(0);
        }
    }
    if (m_jackFilter) {
        // Runs even when playback was paused already, so the JACK transport is stopped and moved
        // to the same position in either case.
        m_skipJackEvents = 2;
        m_jackFilter->fire_event("jack-stop");
        fireJackSeek(m_producer && m_producer->is_valid() ? m_producer->position() : 0);
    }
    setVolume(m_volume);
}

void Controller::seek(int position)
{
    // The second argument keeps the sound on although the producer is about to be paused, so
    // scrubbing can be heard.
    setVolume(m_volume, false);
    if (m_producer) {
        holdStill(position);
        if (m_consumer && m_consumer->is_valid()) {
            // A stopped consumer has no queue to clear and only needs starting. A running one has
            // to drop its queued frames and be told to fetch again, since the speed is now zero.
            if (m_consumer->is_stopped()) {
                m_consumer->start();
            } else {
                m_consumer->purge();
                Controller::refreshConsumer(settings().playerScrubAudio());
            }
        }
    }
    if (m_jackFilter) {
        m_skipJackEvents = 2;
        m_jackFilter->fire_event("jack-stop");
        fireJackSeek(position);
    }
}

// The consumer's thread steps the producer on from the position it read; under the
// engine's lock that step cannot land after this stop and carry the producer past it.
void Controller::holdStill(int position)
{
    // One lock covers both calls: between them the consumer's thread could otherwise move the
    // position. Callers must make sure that m_producer is not null.
    EngineLock lock;
    m_producer->set_speed(0);
    m_producer->seek(position);
}

void Controller::fireJackSeek(int position)
{
    // The seek brings a notification of its own, so one more is ignored. The caller must have
    // tested m_jackFilter.
    ++m_skipJackEvents;
    mlt_events_fire(m_jackFilter->get_properties(), "jack-seek", mlt_event_data_from_int(position));
}

void Controller::refreshConsumer(bool scrubAudio)
{
    if (m_consumer) {
        // Set before the refresh, so the frame that the refresh asks for already follows the new
        // scrub setting.
        m_consumer->set("scrub_audio", scrubAudio);
        m_consumer->set("refresh", 1);
    }
}

void Controller::refresh()
{
    refreshConsumer(false);
}

void Controller::stop()
{
    stopConsumer();
    if (m_producer)
        m_producer->seek(0);
    stopJack();
}

void Controller::rewind(bool forceChangeDirection)
{
    if (!m_producer || !m_producer->is_valid())
        return;
    // At the last frame the position is moved back by one first, so playing backwards starts
    // inside the media.
    if (m_producer->position() >= m_producer->get_length() - 1)
        m_producer->seek(m_producer->get_length() - 2);
    double speed = m_producer->get_speed();
    // A freshly opened producer keeps its speed while nothing plays it yet.
    if (speed == 0.0 || !m_consumer || m_consumer->is_stopped()) {
        play(-1.0);
        return;
    }
    stopJack();
    // Repeated calls go from -1 to -2 to -4. From forward play the speed is halved instead, 4 to 2
    // to 1, and then floor(0.5) gives 0, a stop. With forceChangeDirection forward play turns to
    // -1 at once.
    if (forceChangeDirection && speed > 0.0)
        speed = -1.0;
    else if (speed < 0.0)
        speed *= 2.0;
    else
        speed = std::floor(speed / 2.0);
    m_producer->set_speed(speed);
    // Frames queued at the old speed are dropped so that the new one shows at once.
    if (m_consumer && m_consumer->is_valid())
        m_consumer->purge();
}

void Controller::fastForward(bool forceChangeDirection)
{
    if (!m_producer || !m_producer->is_valid())
        return;
    double speed = m_producer->get_speed();
    if (speed == 0.0 || !m_consumer || m_consumer->is_stopped()) {
        play(1.0);
        return;
    }
    stopJack();
    // The mirror of rewind: forward speeds double, backward ones are halved, and ceil turns -0.5
    // into zero, so -4 passes through -2 and -1 to a stop.
    if (forceChangeDirection && speed < 0.0)
        speed = 1.0;
    else if (speed > 0.0)
        speed *= 2.0;
    else
        speed = std::ceil(speed / 2.0);
    m_producer->set_speed(speed);
    if (m_consumer && m_consumer->is_valid())
        m_consumer->purge();
}

void Controller::previous(int currentPosition)
{
    if (!m_producer || !m_producer->is_valid() || isMultitrack())
        return;
    // With in at 100 and out at 200, position 250 goes to 200, 150 goes to 100, and 100 itself
    // goes to 0. Multitrack projects do not use these points and are left alone.
    if (m_producer->get_out() < currentPosition)
        seek(m_producer->get_out());
    else if (m_producer->get_in() >= currentPosition)
        seek(0);
    else
        seek(m_producer->get_in());
}

void Controller::next(int currentPosition)
{
    if (!m_producer || !m_producer->is_valid() || isMultitrack())
        return;
    // With in at 100 and out at 200, position 50 goes to 100, 150 goes to 200, and 200 goes to the
    // last frame.
    if (currentPosition < m_producer->get_in())
        seek(m_producer->get_in());
    else if (currentPosition < m_producer->get_out())
        seek(m_producer->get_out());
    else
        seek(m_producer->get_length() - 1);
}

bool Controller::isPaused() const
{
    // Speeds are floating point, so anything close to zero counts as paused. Without a producer
    // the answer is false.
    return m_producer && std::fabs(m_producer->get_speed()) < 0.1;
}

void Controller::setVolume(double volume, bool muteOnPause)
{
    // The wanted volume is remembered even when silence is sent, so the next call with m_volume
    // brings it back.
    m_volume = volume;
    const double value = (muteOnPause && isPaused()) ? 0.0 : volume;
    if (m_consumer) {
        // The "multi" consumer passes properties on to its parts by number, so the volume is
        // addressed to the first of them.
        if (!qstrcmp(m_consumer->get("mlt_service"), "multi"))
            m_consumer->set("0.volume", value);
        else
            m_consumer->set("volume", value);
    }
}

// The engine drops late frames for a positive value and shows each one for a negative value, whose
// size is the number of render threads. Without realtime or GPU, eight cores give -4, four give
// -3, and two or fewer give -1.
int Controller::realTime() const
{
    if (settings().playerRealtime())
        return 1;
    if (settings().playerGPU())
        return -1;
    const int cores = QThread::idealThreadCount();
    if (cores <= 2)
        return -1;
    return -qMin(cores - 1, 4);
}

// The consumer is halted before anything is deleted, since its queued frames can refer to the JACK
// filter. Both pointers are cleared, so calling this twice does no harm.
void Controller::closeConsumer()
{
    if (m_consumer)
        haltConsumer();
    delete m_consumer;
    m_consumer = nullptr;
    delete m_jackFilter;
    m_jackFilter = nullptr;
}

int Controller::resetConsumer()
{
    if (!m_consumer)
        return 0;
    // Remembered now because the filter is deleted together with the old consumer. reconfigure is
    // expected to make a new one, and the filter, the volume and playback are restored only if it
    // did.
    const bool jack = m_jackFilter != nullptr;
    haltConsumer();
    delete m_consumer;
    m_consumer = nullptr;
    delete m_jackFilter;
    m_jackFilter = nullptr;
    const int result = reconfigure(false);
    if (m_consumer) {
        enableJack(jack);
        setVolume(m_volume, true);
        m_consumer->start();
    }
    return result;
}

// Returns false only when the JACK filter cannot be made. Without a consumer there is nothing to
// attach to and the call counts as successful.
bool Controller::enableJack(bool enable)
{
    if (!m_consumer)
        return true;
    if (enable && m_jackFilter)
        return true;
    if (enable) {
        auto filter = new Mlt::Filter(m_profile, "jack", "Qovra player");
        if (!filter->is_valid()) {
            delete filter;
            return false;
        }
        m_jackFilter = filter;
        const int channels = settings().playerAudioChannels();
        m_jackFilter->set("channels", channels);
        // With two channels this connects out_2 and out_1 to the system playback ports of the same
        // number and leaves the inputs unconnected. Other channel counts keep the filter's own
        // port settings.
        if (channels >= 1 && channels <= 8) {
            for (int i = channels; i > 0; --i) {
                m_jackFilter->set(QString("in_%1").arg(i).toLatin1().constData(), "-");
                m_jackFilter->set(QString("out_%1").arg(i).toLatin1().constData(),
                                  QString("system:playback_%1").arg(i).toLatin1().constData());
            }
        }
        m_consumer->attach(*m_jackFilter);
        // The JACK filter now plays the sound, so the consumer's own output is switched off;
        // otherwise it would be heard twice.
        m_consumer->set("audio_off", 1);
        // Transport notifications set positions, which makes sense only for media that can seek.
        if (isSeekable()) {
            m_jackFilter->listen("jack-started", this, on_jack_started);
            m_jackFilter->listen("jack-stopped", this, on_jack_stopped);
        }
        return true;
    }
    if (m_jackFilter) {
        // Queued frames reference the filter: it goes once the consumer has stopped.
        haltConsumer();
        m_consumer->detach(*m_jackFilter);
        delete m_jackFilter;
        m_jackFilter = nullptr;
        m_consumer->set("audio_off", 0);
        m_consumer->start();
    }
    return true;
}

void Controller::stopJack()
{
    if (m_jackFilter) {
        m_skipJackEvents = 2;
        m_jackFilter->fire_event("jack-stop");
    }
}

// The engine calls a plain function, so the controller is passed as the listener's object and
// turned back into a pointer here.
void Controller::on_jack_started(mlt_properties, void* object, mlt_event_data data)
{
    if (object)
        static_cast<Controller*>(object)->onJackStarted(mlt_event_data_to_int(data));
}

void Controller::on_jack_stopped(mlt_properties, void* object, mlt_event_data data)
{
    if (object)
        static_cast<Controller*>(object)->onJackStopped(mlt_event_data_to_int(data));
}

void Controller::onJackStarted(int position)
{
    if (m_producer) {
        m_producer->set_speed(1.0);
        m_producer->seek(position);
        Controller::refreshConsumer(false);
    }
}

void Controller::onJackStopped(int position)
{
    // Stops that this controller asked for are counted off here; only one from outside gets past
    // this point and changes the position.
    if (m_skipJackEvents > 0) {
        --m_skipJackEvents;
        return;
    }
    if (m_producer) {
        if (!isPaused()) {
            // The wait is set up before the speed changes. Set up afterwards, the event could fire
            // in between and the wait would miss it.
            Mlt::Event* event = m_consumer ? m_consumer->setup_wait_for("consumer-sdl-paused") : nullptr;
            const int failed = m_producer->set_speed(0);
            if (event && !failed && m_consumer->is_valid() && !m_consumer->is_stopped())
                m_consumer->wait_for(event, false);
            delete event;
        }
        m_producer->seek(position);
    }
    if (m_consumer && m_consumer->get_int("real_time") >= -1)
        m_consumer->purge();
    refreshConsumer(false);
}

// In and out points

void Controller::setIn(int in)
{
    if (!m_producer || !m_producer->is_valid() || m_producer->get_in() == in)
        return;
    const int oldIn = m_producer->get_in();
    // The filters are adjusted first, because they are compared with the clip's old in point.
    // Moving in from 10 to 30 passes a delta of 20.
    adjustClipFilters(*m_producer, oldIn, m_producer->get_out(), in - oldIn, 0);
    m_producer->set("in", in);
    Controller::refreshConsumer(false);
}

void Controller::setOut(int out)
{
    if (!m_producer || !m_producer->is_valid() || m_producer->get_out() == out)
        return;
    const int oldOut = m_producer->get_out();
    // The sign is the reverse of setIn: moving out from 200 to 150 passes 50, and the filters end
    // at 200 - 50 = 150.
    adjustClipFilters(*m_producer, m_producer->get_in(), oldOut, 0, oldOut - out);
    m_producer->set("out", out);
    Controller::refreshConsumer(false);
}

// XML

bool Controller::saveXML(const QString& fileName, Mlt::Service* service, bool withRelativePaths,
                         QTemporaryFile* tempFile, bool keepProxies, QString* error)
{
    // Only one save runs at a time, since each changes properties of the shared service while it
    // writes.
    QMutexLocker locker(&m_saveXmlMutex);
    const QByteArray target = fileName.toUtf8();
    // Given "string", the consumer leaves the XML in a property of that name, so it can be changed
    // and checked before a file is touched. With keepProxies no change is needed and the engine
    // writes the file itself.
    Mlt::Consumer consumer(m_profile, "xml", keepProxies ? target.constData() : "string");
    mlt_service raw = serviceOf(service, m_producer);
    if (!raw)
        return false;
    if (!consumer.is_valid()) {
        LOG_ERROR() << "the xml consumer is not available";
        return false;
    }
    Mlt::Service s(raw);
    const QString root = withRelativePaths ? QFileInfo(fileName).absolutePath() : QString();

    // Sets the project's properties for the time of the save and puts the old values back when
    // this method returns, on the error paths too.
    const ProjectMarks marks(s, m_audioChannels, !m_projectFolder.isEmpty());
    const int ignore = s.get_int("ignore_points");
    // While set, this property makes the engine pass over in and out points. It is switched off
    // for the writing, which happens inside start, and restored straight after it.
    if (ignore)
        s.set("ignore_points", 0);
    consumer.set("time_format", "clock");
    consumer.set("no_meta", 1);
    consumer.set("store", "kadrion");
    consumer.set("no_root", 1);
    consumer.set("root", root.toUtf8().constData());
    consumer.set("title", "Qovra version " QOVRA_VERSION);
    consumer.connect(s);
    consumer.start();
    if (ignore)
        s.set("ignore_points", ignore);

    QString xml = QString::fromUtf8(consumer.get("string"));
    // The engine has already written the file, and the only check of success left is whether the
    // file is there.
    if (keepProxies)
        return QFileInfo(fileName).isFile();
    // An empty document would replace the project with nothing.
    if (xml.isEmpty()) {
        LOG_ERROR() << "the engine produced no MLT XML for" << fileName;
        return false;
    }
    if (!ProxyManager::restoreOriginalsInXml(xml, root))
        return false;

    if (tempFile) {
        QTextStream stream(tempFile);
        stream.setCodec("UTF-8");
        stream << xml;
        // The stream buffers its output, so a write error, such as a full disk, shows in the tests
        // below only after the flush.
        stream.flush();
        if (tempFile->error() != QFileDevice::NoError || stream.status() != QTextStream::Ok) {
            LOG_ERROR() << "error while writing MLT XML file" << tempFile->fileName() << ":"
                        << tempFile->errorString();
            if (error)
                *error = tempFile->errorString();
            return false;
        }
        return true;
    }

    // The old file is replaced only by a complete new one; a direct write could leave it half written.
    QFileDevice::FileError fileError = QFileDevice::NoError;
    QString reason;
    if (!Util::writeFileAtomically(fileName, xml.toUtf8(), &fileError, &reason)) {
        if (fileError == QFileDevice::OpenError)
            LOG_ERROR() << "failed to open MLT XML file for writing" << fileName << ":" << reason;
        else
            LOG_ERROR() << "error while writing MLT XML file" << fileName << ":" << reason;
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

QString Controller::XML(Mlt::Service* service, bool withProfile, bool withMetadata)
{
    return QString::fromUtf8(XMLText(service, withProfile, withMetadata));
}

// Returns empty bytes when there is nothing to write. The service is left as it was found, since
// ignore_points is restored after the writing.
QByteArray Controller::XMLText(Mlt::Service* service, bool withProfile, bool withMetadata)
{
    mlt_service raw = serviceOf(service, m_producer);
    if (!raw)
        return QByteArray();
    Mlt::Consumer consumer(m_profile, "xml", "string");
    if (!consumer.is_valid())
        return QByteArray();
    Mlt::Service s(raw);
    const int ignore = s.get_int("ignore_points");
    if (ignore)
        s.set("ignore_points", 0);
    consumer.set("time_format", "clock");
    // Metadata is left out unless asked for, which keeps the text short.
    if (!withMetadata)
        consumer.set("no_meta", 1);
    consumer.set("store", "kadrion");
    consumer.set("root", "");
    if (!withProfile)
        consumer.set("no_profile", 1);
    consumer.connect(s);
    consumer.start();
    if (ignore)
        s.set("ignore_points", ignore);
    return QByteArray(consumer.get("string"));
}

ProjectMarks::ProjectMarks(Mlt::Service& service, int audioChannels, bool projectFolder)
    : m_service(service)
    , m_kept {{"kadrion:projectAudioChannels", false, {}}, {"kadrion:projectFolder", false, {}}}
    , m_gpuEffects(service)
{
    // Keeps whether a property existed apart from its text, so an empty value and a missing
    // property can be told apart later. The text is copied into the record before the new values
    // are set, as setting them releases the engine's old string.
    for (Kept& kept : m_kept) {
        const char* value = service.get(kept.name);
        kept.present = value != nullptr;
        kept.value = value;
    }
    // The indexes rely on the order of the names in the initialiser above.
    service.set(m_kept[0].name, audioChannels);
    service.set(m_kept[1].name, projectFolder ? 1 : 0);
}

// A property that was not there before is removed rather than set to an empty text, so the service
// shows no trace of the save.
ProjectMarks::~ProjectMarks()
{
    for (const Kept& kept : m_kept) {
        if (kept.present)
            m_service.set(kept.name, kept.value.constData());
        else
            m_service.Mlt::Properties::clear(kept.name);
    }
}

void Controller::reloadFromXML(const QString& xml)
{
    if (!m_consumer || !m_consumer->is_valid() || !m_producer || !m_producer->is_valid())
        return;
    // The position is kept as a time rather than a frame number, so it still points to the same
    // moment if the frame rate has changed in between. It is read before stop, which seeks to the
    // start.
    const QByteArray position = m_consumer->frames_to_time(m_consumer->position(), mlt_time_smpte_df);
    const double speed = m_producer->get_speed();
    const QByteArray text = (xml.isEmpty() ? XML() : xml).toUtf8();

    // Build the new graph before dropping the old one, so bad XML keeps what plays now.
    auto newProducer = new Mlt::Producer(m_profile, "xml-string", text.constData());
    if (!newProducer->is_valid()) {
        LOG_WARNING() << "cannot rebuild the producer from its XML";
        delete newProducer;
        return;
    }
    stop();
    // setProducer takes over the new producer. On success the old position and speed are restored,
    // so a paused project stays paused.
    if (setProducer(newProducer) == 0) {
        if (!position.isEmpty())
            m_producer->seek(position.constData());
        play(speed);
    }
}

// The channel count is part of how the graph is built, so a change rebuilds it from its own XML;
// the same count does nothing.
void Controller::setAudioChannels(int channels)
{
    LOG_DEBUG() << channels;
    if (channels != m_audioChannels) {
        m_audioChannels = channels;
        reloadFromXML(QString());
    }
}

Mlt::Producer* Controller::createXmlProducer(const QString& fileName)
{
    const QByteArray path = fileName.toUtf8();
    Mlt::Profile& profile = m_profile;
    // The lambda refers to locals, which works because the call returns only once it has a result.
    return BackgroundCall::run([&profile, &path] { return new Mlt::Producer(profile, "xml", path.constData()); });
}

// Opens a project file as a single clip. Unlike open, it closes the current producer before it
// knows whether the new one is valid, so after a failure nothing is open.
int Controller::openXML(const QString& fileName)
{
    close();
    Mlt::Producer* newProducer = createXmlProducer(fileName);
    if (!newProducer->is_valid()) {
        delete newProducer;
        return 1;
    }
    const double fps = m_profile.fps();
    if (!m_profile.is_explicit())
        takeProfileInBackground(*newProducer);
    updatePreviewProfile();
    setPreviewScale(settings().playerPreviewScale());
    // Works as in load: lengths were counted at the old rate, so a changed rate means reading the
    // file again.
    if (std::fabs(m_profile.fps() - fps) > 0.001) {
        delete newProducer;
        newProducer = createXmlProducer(fileName);
        if (!newProducer->is_valid()) {
            delete newProducer;
            return 1;
        }
    }
    newProducer->set("kadrion:virtual", 1);
    newProducer->set("resource", fileName.toUtf8().constData());
    // The second wrapper holds its own reference and goes to setProducer, so the first can be
    // deleted whatever the result.
    const int result = setProducer(new Mlt::Producer(newProducer->get_producer()));
    delete newProducer;
    return result;
}

// Clip, image and identity utilities

static bool isTransition(Mlt::ClipInfo* info)
{
    if (!info)
        return false;
    // A playlist entry is a cut of a parent producer, and the mark may be on either of the two, so
    // both are asked. A null entry is no transition.
    Mlt::Producer parent(info->producer);
    Mlt::Producer cut(info->cut);
    return (parent.is_valid() && parent.property_exists("kadrion:transition"))
           || (cut.is_valid() && cut.property_exists("kadrion:transition"));
}

int Controller::filterIn(Mlt::Playlist& playlist, int clipIndex)
{
    QScopedPointer<Mlt::ClipInfo> info(playlist.clip_info(clipIndex));
    if (!info)
        return -1;
    // Frames used by a transition before the clip belong to the clip's filters too. With frame_in
    // at 100 and a transition of 25 frames in front, the result is 75. An index without a clip
    // gives -1.
    int result = info->frame_in;
    if (clipIndex > 0) {
        QScopedPointer<Mlt::ClipInfo> previous(playlist.clip_info(clipIndex - 1));
        if (isTransition(previous.data()))
            result -= previous->frame_count;
    }
    return result;
}

int Controller::filterOut(Mlt::Playlist& playlist, int clipIndex)
{
    QScopedPointer<Mlt::ClipInfo> info(playlist.clip_info(clipIndex));
    if (!info)
        return -1;
    // The mirror of filterIn: a transition after the clip adds its length, so 199 with 25 frames
    // behind it becomes 224.
    int result = info->frame_out;
    if (clipIndex + 1 < playlist.count()) {
        QScopedPointer<Mlt::ClipInfo> next(playlist.clip_info(clipIndex + 1));
        if (isTransition(next.data()))
            result += next->frame_count;
    }
    return result;
}

const char* const Controller::kPlaceholderText = "kadrion:placeholder";

// Looks at the text tag and not at the colour, so a real picture that is all red is not taken for
// a placeholder.
bool Controller::isPlaceholder(const QImage& image)
{
    return !image.text(QString::fromLatin1(kPlaceholderText)).isEmpty();
}

QImage Controller::image(Mlt::Frame* frame, int width, int height)
{
    if (!frame || !frame->is_valid()) {
        QImage placeholder(qMax(0, width), qMax(0, height), QImage::Format_ARGB32);
        placeholder.fill(Qt::red);
        placeholder.setText(QString::fromLatin1(kPlaceholderText), QStringLiteral("1"));
        return placeholder;
    }
    if (width > 0 && height > 0) {
        frame->set("rescale.interp", "bilinear");
        frame->set("deinterlace_method", "onefield");
        frame->set("top_field_first", -1);
    }
    mlt_image_format format = mlt_image_rgba;
    // The engine takes the size by reference and may change it, so the tests and the copy below
    // use what it returned. With a size of 0 it chooses one itself.
    const uint8_t* data = frame->get_image(format, width, height);
    if (!data || width <= 0 || height <= 0)
        return QImage();
    QImage result(width, height, QImage::Format_ARGB32);
    // Pixels of this format take four bytes and rows have no padding, so one copy covers the whole
    // picture. The engine's red and blue are in the opposite places from Qt's on little-endian
    // machines, hence the swap below.
    std::memcpy(result.bits(), data, size_t(width) * size_t(height) * 4);
    return result.rgbSwapped();
}

QImage Controller::image(Mlt::Producer* producer, int frameNumber, int width, int height)
{
    if (!producer || !producer->is_valid())
        return QImage();
    EngineLock::Release unlocked(producer);
    const int length = producer->get_length();
    // With a length of 100, frames up to 95 are read directly. For frame 98 the producer seeks to
    // 92 instead, and up to five reads are tried from there, so the picture may come from slightly
    // earlier than asked.
    if (frameNumber < length - 4) {
        producer->seek(frameNumber);
        QScopedPointer<Mlt::Frame> frame(producer->get_frame());
        return image(frame.data(), width, height);
    }
    // The last frames of some media do not decode; step back and take the first that does.
    producer->seek(frameNumber - 6);
    for (int i = 0; i < 5; ++i) {
        QScopedPointer<Mlt::Frame> frame(producer->get_frame());
        QImage result = image(frame.data(), width, height);
        if (!result.isNull())
            return result;
    }
    return QImage();
}

bool Controller::isAudioFilter(const QString& name)
{
    // The engine describes its filters in metadata, where a list of tags separates sound from
    // picture. A filter without metadata or tags counts as not audio.
    QScopedPointer<Mlt::Properties> metadata(
        m_repository->metadata(mlt_service_filter_type, name.toLatin1().constData()));
    if (!metadata || !metadata->is_valid())
        return false;
    Mlt::Properties tags(static_cast<mlt_properties>(metadata->get_data("tags")));
    if (!tags.is_valid())
        return false;
    for (int i = 0; i < tags.count(); ++i) {
        if (!QString::fromLatin1(tags.get(i)).compare("Audio", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Read on every entry of a snapshot: parsed from the property's own text.
static QUuid parsedUuid(const char* text)
{
    // The text may end in the line break that setUuid writes, which the trim removes. A missing
    // text gives a null id.
    return text ? QUuid::fromString(QLatin1String(text).trimmed()) : QUuid();
}

QUuid Controller::uuid(Mlt::Properties& properties) const
{
    return parsedUuid(properties.get("_kadrion:uuid"));
}

void Controller::setUuid(Mlt::Properties& properties, QUuid uid) const
{
    properties.set("_kadrion:uuid", (uid.toByteArray() + '\n').constData());
}

// An existing id is returned as it is and never replaced, so references to it stay good. Only a
// missing one is created and stored.
QUuid Controller::ensureHasUuid(Mlt::Properties& properties) const
{
    if (const char* text = properties.get("_kadrion:uuid"))
        return parsedUuid(text);
    const QUuid uid = QUuid::createUuid();
    setUuid(properties, uid);
    return uid;
}

bool Controller::fullRange(Mlt::Producer& producer)
{
    // The stated range decides first. Without it, the pixel format of the chosen video stream is
    // used: the yuvj formats are full range by definition, and RGB formats are treated the same
    // way.
    if (!qstrcmp(producer.get("meta.media.color_range"), "full"))
        return true;
    const int videoIndex = producer.get_int("video_index");
    const int streams = producer.get_int("meta.media.nb_streams");
    for (int i = 0; i < streams; ++i) {
        if (i != videoIndex)
            continue;
        const QByteArray type = producer.get(QString("meta.media.%1.stream.type").arg(i).toLatin1().constData());
        if (type != "video")
            continue;
        const QString pixFmt
            = QString::fromLatin1(producer.get(QString("meta.media.%1.codec.pix_fmt").arg(i).toLatin1().constData()));
        return pixFmt.startsWith("yuvj") || pixFmt.contains("gbr") || pixFmt.contains("rgb");
    }
    return false;
}

QChar Controller::decimalPoint()
{
    // Asks the engine how it writes a time instead of asking the C library, so the result is the
    // separator the engine really uses. In "00:00:00.040" index 8 is the point.
    Mlt::Producer producer(m_profile, "color", "black");
    if (producer.is_valid()) {
        const QString time = QString::fromLatin1(producer.get_length_time(mlt_time_clock));
        // hours:minutes:seconds, then the separator of the fraction at index 8
        if (time.length() > 8)
            return time.at(8);
    }
    return QChar('.');
}

} // namespace Mlt
