#ifndef FILENAMEROOM_H
#define FILENAMEROOM_H

#include <QString>

// How long a file's name may be in its folder: a file system takes names of a limited
// number of bytes, and a name made from another (a temporary or partial file beside it)
// must fit wherever that one fits.
class FileNameRoom
{
public:
    // The longest name, in bytes, the folder takes.
    static int longestName(const QString& folder);
    // Empty when the file's name fits its folder, else the message that says it does not.
    static QString tooLongMessage(const QString& path);
    // The name base + tail in the folder, base shortened (at a whole character) until it fits.
    static QString fitted(const QString& folder, const QString& base, const QString& tail);
};

#endif
