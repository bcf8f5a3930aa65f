#include "playlistmodel.h"

#include <QMimeDatabase>

MediaType mediaTypeOfFile(const QString& path)
{
    const QString name = QMimeDatabase().mimeTypeForFile(path).name();
    if (name.startsWith(QLatin1String("image/")))
        return ImageMedia;
    if (name.startsWith(QLatin1String("audio/")))
        return AudioMedia;
    if (name.startsWith(QLatin1String("video/")))
        return VideoMedia;
    return OtherMedia;
}
