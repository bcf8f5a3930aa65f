#include "clipservices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <Mlt.h>

#include "qmltypes/qmlutilities.h"
#include "widgets/sourcepanelfactory.h"

namespace {

// Filters the program adds outside its catalogue: fades, the slideshow's
// motion and blur, text clips and the audio meters.
const char* const kOwnFilters[] = {"brightness", "movit.opacity", "volume",       "affine",
                                   "pillar_echo", "dynamictext",  "audiolevel",   "loudness_meter",
                                   "fft"};

// What the program opens media, sequences, speed changes and nested projects
// with (the engine's loader picks some of them by the file's name: animations,
// titles, Ogg sound, PGM pictures), and what its playlists and timelines are made of.
const char* const kMediaProducers[] = {"avformat", "avformat-novalidate", "qimage",     "pixbuf",        "xml",
                                       "color",    "colour",              "qtext",      "timewarp",      "glaxnimate",
                                       "pango",    "kdenlivetitle",       "vorbis",     "pgm",           "tractor",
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

struct LoaderRule
{
    QRegularExpression pattern;
    QStringList services;
};

// The engine's own table of which producer opens which name ("*.jpg=qimage,pixbuf").
QVector<LoaderRule> loaderRules()
{
    QVector<LoaderRule> rules;
    const char* data = mlt_environment("MLT_DATA");
    QFile file(QDir(QString::fromUtf8(data ? data : "")).filePath(QStringLiteral("core/loader.dict")));
    if (!file.open(QIODevice::ReadOnly))
        return rules;
    const QList<QByteArray> lines = file.read(1024 * 1024).split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const int equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        LoaderRule rule;
        // Its stars take folders too, which Qt's own wildcards do not.
        QString pattern = QRegularExpression::escape(line.left(equals));
        pattern.replace(QLatin1String("\\*"), QLatin1String(".*")).replace(QLatin1String("\\?"), QLatin1String("."));
        rule.pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                          QRegularExpression::CaseInsensitiveOption);
        for (const QString& service : line.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            rule.services << service.section(QLatin1Char(':'), 0, 0);
        rules << rule;
    }
    return rules;
}

} // namespace

QStringList ClipServices::loaderCandidates(const QString& resource)
{
    static const QVector<LoaderRule> rules = loaderRules();
    for (const LoaderRule& rule : rules) {
        if (rule.pattern.match(resource).hasMatch())
            return rule.services;
    }
    return {};
}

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
