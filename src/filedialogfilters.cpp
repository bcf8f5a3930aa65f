/*
 * Builds filter texts for file dialogs: entry() turns a name and suffixes into one entry, join()
 * strings entries together, and media() applies entry() to the fixed suffix list under a
 * translated name.
 */
#include "filedialogfilters.h"

#include <QCoreApplication>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("FileDialogFilters", text);
}

} // namespace

namespace FileDialogFilters {

QString entry(const QString& name, const QStringList& suffixes)
{
    QStringList patterns;
    for (const QString& suffix : suffixes) {
        patterns << QStringLiteral("*.") + suffix;
        // "mp4" gives "*.mp4 *.MP4"; a suffix with nothing to raise, such as "MP4", is listed
        // once.
        if (suffix.toUpper() != suffix)
            patterns << QStringLiteral("*.") + suffix.toUpper();
    }
    // Both arguments go in with one call, so a "%2" inside the name is not taken for a
    // placeholder.
    return QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
}

QString join(const QStringList& entries)
{
    return entries.join(QStringLiteral(";;"));
}

QStringList mediaSuffixes()
{
    // Built on the first call; later calls return the same list.
    static const QStringList suffixes {
        // containers and raw streams
        "mp4", "m4v", "mov", "qt", "mkv", "webm", "avi", "flv", "wmv", "asf", "mpg", "mpeg", "m2v", "vob",
        "ts", "m2ts", "mts", "m2t", "mxf", "3gp", "3g2", "ogv", "dv", "nut", "y4m", "hevc", "h264", "h265",
        // audio
        "mp3", "aac", "m4a", "wav", "flac", "opus", "ogg", "oga", "mka", "wma", "ac3", "eac3", "mp2",
        "aif", "aiff", "amr", "wv", "ape", "au", "caf",
        // pictures
        "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "tga", "ppm", "pgm", "exr", "dpx",
        "svg",
        // projects
        "mlt"};
    return suffixes;
}

QString media()
{
    return entry(translated("Media Files"), mediaSuffixes());
}

} // namespace FileDialogFilters
