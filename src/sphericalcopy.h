#ifndef SPHERICALCOPY_H
#define SPHERICALCOPY_H

class QString;

// The "Set Equirectangular..." copy of a video, shared by the export job and the
// media file panel.
namespace SphericalCopy {

// Writes the copy off the window's thread, as a long film takes its time and
// its source may be slow to read, then tells the result in the status line.
void start(const QString& source, const QString& target);

} // namespace SphericalCopy

#endif
