#ifndef FILEDIALOGFILTERS_H
#define FILEDIALOGFILTERS_H

#include <QString>
#include <QStringList>

// The filter texts the file dialogs are given. QFileDialog reads a list of
// "Name (*.a *.b)" entries separated by ";;"; anything after the last closing
// parenthesis turns the entry into a literal pattern that matches nothing.
namespace FileDialogFilters {

// One entry: the name and a pattern per suffix, in lower and upper case
// (cameras write ".MP4" and ".JPG"; the dialog matches case on Linux).
QString entry(const QString& name, const QStringList& suffixes);
// The entries as one filter text.
QString join(const QStringList& entries);

// The suffixes of what the engine opens: ffmpeg's common containers and audio
// files, pictures and MLT XML.
QStringList mediaSuffixes();
// "Media Files (...)" naming them all.
QString media();

} // namespace FileDialogFilters

#endif
