/*
 * Measures names in encoded bytes, not characters, against the limit longestName() gets from the
 * folder's file system; the other two methods either report an excess or cut it away.
 */
#include "filenameroom.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

int FileNameRoom::longestName(const QString& folder)
{
    // An empty folder means the current one. If the query fails or gives no limit, 255 is used.
    const long longest = ::pathconf(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                                    _PC_NAME_MAX);
    return longest > 0 ? int(qMin(longest, 4096L)) : 255;
}

QString FileNameRoom::tooLongMessage(const QString& path)
{
    const QFileInfo info(path);
    const int bytes = QFile::encodeName(info.fileName()).size();
    const int longest = longestName(info.path());
    if (bytes <= longest)
        return QString();
    return QCoreApplication::translate("FileNameRoom",
                                       "The file name is too long: it takes %1 bytes, and its folder takes names "
                                       "of at most %2 bytes. Choose a shorter name.")
        .arg(bytes)
        .arg(longest);
}

QString FileNameRoom::fitted(const QString& folder, const QString& base, const QString& tail)
{
    // With a limit of 255 and a 5-byte tail, the base may take 250 bytes. A tail longer than the
    // limit empties the base and is itself kept whole.
    const int room = longestName(folder) - QFile::encodeName(tail).size();
    QString shortened = base;
    while (!shortened.isEmpty() && QFile::encodeName(shortened).size() > room) {
        shortened.chop(1);
        // Never half of a character that takes two UTF-16 units.
        if (!shortened.isEmpty() && QChar(shortened.back()).isHighSurrogate())
            shortened.chop(1);
    }
    return QDir(folder).filePath(shortened + tail);
}
