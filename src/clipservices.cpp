#include "clipservices.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "qmltypes/qmlutilities.h"
#include "widgets/sourcepanelfactory.h"

namespace {

// Filters the program adds outside its catalogue: fades, the slideshow's
// motion and blur, text clips and the audio meters.
const char* const kOwnFilters[] = {"brightness", "movit.opacity", "volume",       "affine",
                                   "pillar_echo", "dynamictext",  "audiolevel",   "loudness_meter",
                                   "fft"};

// What the program opens media, sequences, speed changes and nested projects
// with, and what its playlists and timelines are made of.
const char* const kMediaProducers[] = {"avformat", "avformat-novalidate", "qimage", "pixbuf",   "xml",
                                       "color",    "colour",              "qtext",  "timewarp", "tractor",
                                       "playlist", "multitrack"};

// The transitions the timeline and the slideshow make between tracks and clips.
const char* const kTransitions[] = {"mix",          "luma",          "movit.luma_mix", "frei0r.cairoblend",
                                    "movit.overlay", "qtblend",      "composite"};

// The services the filter descriptions name, read the way the filter panel finds them.
QSet<QString> catalogueServices()
{
    static const QRegularExpression line(QStringLiteral("^\\s*mlt_service\\s*:\\s*\"([^\"]+)\""),
                                         QRegularExpression::MultilineOption);
    QSet<QString> services;
    QDirIterator files(QmlUtilities::qmlDir().filePath(QStringLiteral("filters")), {QStringLiteral("meta*.qml")},
                       QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto matches = line.globalMatch(QString::fromUtf8(file.read(64 * 1024)));
        while (matches.hasNext())
            services << matches.next().captured(1);
    }
    return services;
}

QSet<QString> producers()
{
    QSet<QString> names;
    for (const char* name : kMediaProducers)
        names << QString::fromLatin1(name);
    for (const SourcePanelFactory::Generator& generator : SourcePanelFactory::generators())
        names << QString::fromLatin1(generator.service);
    return names;
}

QSet<QString> filters()
{
    QSet<QString> names = catalogueServices();
    for (const char* name : kOwnFilters)
        names << QString::fromLatin1(name);
    return names;
}

QSet<QString> transitions()
{
    QSet<QString> names;
    for (const char* name : kTransitions)
        names << QString::fromLatin1(name);
    return names;
}

} // namespace

bool ClipServices::allows(const QString& tag, const QString& service)
{
    // Filled once; the catalogue's files do not change while the program runs.
    static const QSet<QString> ownProducers = producers();
    static const QSet<QString> ownFilters = filters();
    static const QSet<QString> ownTransitions = transitions();
    if (tag == QLatin1String("filter") || tag == QLatin1String("link"))
        return ownFilters.contains(service);
    if (tag == QLatin1String("transition"))
        return ownTransitions.contains(service);
    return ownProducers.contains(service);
}
