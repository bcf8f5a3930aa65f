#include "serviceparameters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <Mlt.h>
#include <memory>

#include "mltcontroller.h"
#include "qmltypes/qmlutilities.h"

namespace {

// What the engine puts on every service and what the timeline sets on its transitions.
const char* const kCommonNames[] = {"in",      "out",     "length",        "mlt_service", "mlt_type", "id",
                                    "title",   "disable", "a_track",       "b_track",     "always_active",
                                    "force_track", "accepts_blanks", "internal_added"};

// What the program's code sets on the filters and blends it adds outside the catalogue panels.
const char* const kOwnNames[] = {"level", "alpha", "opacity", "threads"};

struct Known
{
    QSet<QString> names;
    // Prefixes the service hands on to a service inside it ("transition." of affine).
    QStringList prefixes;
};

// What the engine and the program put on the clips they make: stream choices, the
// engine's reading of the media, the proxy's and the speed clip's own settings.
const char* const kProducerNames[] = {
    "resource",      "eof",          "video_index",  "audio_index",     "astream",       "vstream",
    "seekable",      "creation_time", "mute_on_pause", "ignore_points", "aspect_ratio",  "progressive",
    "top_field_first", "force_aspect_ratio", "force_progressive", "force_tff", "force_fps", "force_colorspace",
    "force_full_luma", "force_full_range", "force_seekable", "color_trc", "color_range", "colorspace",
    "width",         "height",       "frame_rate_num", "frame_rate_den", "length",      "warp_speed",
    "warp_resource", "warp_pitch",   "global_feed",  "parent",          "cut",           "ttl",
    "begin",         "autolength",   "format",       "video_delay",     "speed",
    // The engine's reader of clip XML marks what it made.
    "xml"};

bool isProducerTag(const QString& tag)
{
    return tag == QLatin1String("producer") || tag == QLatin1String("chain");
}

mlt_service_type typeOf(const QString& tag)
{
    if (tag == QLatin1String("transition"))
        return mlt_service_transition_type;
    if (tag == QLatin1String("link"))
        return mlt_service_link_type;
    if (isProducerTag(tag))
        return mlt_service_producer_type;
    return mlt_service_filter_type;
}

void addEngineNames(Known& known, const QString& tag, const QString& service)
{
    ServiceParameters::eachDescribed(typeOf(tag), service, [&known](Mlt::Properties& parameter) {
        const QString name = QString::fromUtf8(parameter.get("identifier")).toLower();
        if (name.endsWith(QLatin1String(".*")))
            known.prefixes << name.chopped(1);
        else if (!name.isEmpty())
            known.names << name;
    });
}

// Generators that need no file: a fresh one shows the names the engine sets on them.
const QSet<QString> kFreshProducers = {QStringLiteral("color"), QStringLiteral("colour"), QStringLiteral("count"),
                                       QStringLiteral("noise"), QStringLiteral("tone")};

// What the engine sets on a fresh service of the name (a version, a default mode).
void addFreshNames(Known& known, const QString& tag, const QString& service)
{
    Mlt::Profile profile;
    const QByteArray name = service.toUtf8();
    std::unique_ptr<Mlt::Service> fresh;
    if (tag == QLatin1String("transition"))
        fresh.reset(new Mlt::Transition(profile, name.constData()));
    else if (tag == QLatin1String("link"))
        fresh.reset(new Mlt::Link(name.constData()));
    else if (isProducerTag(tag)
             && (kFreshProducers.contains(service) || service.startsWith(QLatin1String("frei0r."))))
        fresh.reset(new Mlt::Producer(profile, name.constData(), nullptr));
    else if (isProducerTag(tag))
        return;
    else
        fresh.reset(new Mlt::Filter(profile, name.constData()));
    for (int i = 0; fresh->is_valid() && i < fresh->count(); ++i)
        known.names << QString::fromUtf8(fresh->get_name(i)).toLower();
}

// Every quoted name in the files of each catalogue entry, for the service its description names.
QHash<QString, QSet<QString>> catalogueNames()
{
    static const QRegularExpression service(QStringLiteral("^\\s*mlt_service\\s*:\\s*\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression quoted(QStringLiteral("[\"']([A-Za-z_][A-Za-z0-9_.:-]{0,63})[\"']"));
    QHash<QString, QSet<QString>> names;
    const QDir filters(QmlUtilities::qmlDir().filePath(QStringLiteral("filters")));
    for (const QString& entry : filters.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QSet<QString> services;
        QSet<QString> found;
        QDirIterator files(filters.filePath(entry), {QStringLiteral("*.qml"), QStringLiteral("*.js")},
                           QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.read(1024 * 1024));
            if (QFileInfo(file.fileName()).fileName().startsWith(QLatin1String("meta"))) {
                auto matches = service.globalMatch(text);
                while (matches.hasNext())
                    services << matches.next().captured(1);
            }
            auto matches = quoted.globalMatch(text);
            while (matches.hasNext())
                found << matches.next().captured(1).toLower();
        }
        for (const QString& name : qAsConst(services))
            names[name] += found;
    }
    return names;
}

Known knownOf(const QString& tag, const QString& service)
{
    static const QHash<QString, QSet<QString>> catalogue = catalogueNames();
    Known known;
    for (const char* name : kCommonNames)
        known.names << QString::fromLatin1(name);
    for (const char* name : kOwnNames)
        known.names << QString::fromLatin1(name);
    if (isProducerTag(tag)) {
        for (const char* name : kProducerNames)
            known.names << QString::fromLatin1(name);
        // What the engine sets on a clip's frames.
        known.prefixes << QStringLiteral("set.");
    }
    known.names += catalogue.value(service);
    addEngineNames(known, tag, service);
    addFreshNames(known, tag, service);
    return known;
}

// The program's own marks and the media facts the engine writes.
bool isProgramOrEngineMark(const QString& name)
{
    return name.startsWith(QLatin1String("kadrion")) || name.startsWith(QLatin1String("_kadrion"))
           || name.startsWith(QLatin1String("meta."));
}

// What the engine writes on a tractor, playlist or multitrack and the program sets on its tracks.
const QSet<QString> kTimelineNames = {QStringLiteral("id"),          QStringLiteral("title"),
                                      QStringLiteral("in"),          QStringLiteral("out"),
                                      QStringLiteral("length"),      QStringLiteral("mlt_service"),
                                      QStringLiteral("mlt_type"),    QStringLiteral("global_feed"),
                                      QStringLiteral("hide"),        QStringLiteral("autoclose"),
                                      QStringLiteral("xml_retain")};

// The attributes the engine's reader takes on the parts of a timeline.
const QHash<QString, QSet<QString>> kPartNames = {
    {QStringLiteral("entry"), {QStringLiteral("producer"), QStringLiteral("in"), QStringLiteral("out")}},
    {QStringLiteral("track"),
     {QStringLiteral("producer"), QStringLiteral("hide"), QStringLiteral("in"), QStringLiteral("out")}},
    {QStringLiteral("blank"), {QStringLiteral("length")}}};

} // namespace

bool ServiceParameters::knowsOnTimeline(const QString& tag, const QString& name)
{
    const QString lower = name.toLower();
    if (isProgramOrEngineMark(lower))
        return true;
    const auto part = kPartNames.find(tag);
    return part != kPartNames.end() ? part->contains(lower) : kTimelineNames.contains(lower);
}

void ServiceParameters::eachDescribed(mlt_service_type type, const QString& service,
                                      const std::function<void(Mlt::Properties&)>& take)
{
    Mlt::Repository* repository = Mlt::Controller::singleton().repository();
    std::unique_ptr<Mlt::Properties> metadata(repository ? repository->metadata(type, service.toUtf8().constData())
                                                         : nullptr);
    if (!metadata || !metadata->is_valid())
        return;
    Mlt::Properties parameters(static_cast<mlt_properties>(metadata->get_data("parameters")));
    for (int i = 0; parameters.is_valid() && i < parameters.count(); ++i) {
        Mlt::Properties parameter(static_cast<mlt_properties>(parameters.get_data(parameters.get_name(i))));
        if (parameter.is_valid())
            take(parameter);
    }
}

bool ServiceParameters::knows(const QString& tag, const QString& service, const QString& name)
{
    static QMutex mutex;
    static QHash<QString, Known> cache;
    const QString lower = name.toLower();
    if (isProgramOrEngineMark(lower))
        return true;
    const QMutexLocker locker(&mutex);
    const QString key = tag + QLatin1Char('/') + service;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, knownOf(tag, service));
    if (it->names.contains(lower))
        return true;
    for (const QString& prefix : qAsConst(it->prefixes)) {
        if (lower.startsWith(prefix) && lower.size() > prefix.size())
            return true;
    }
    return false;
}
