#ifndef PLAYLISTMODEL_H
#define PLAYLISTMODEL_H

#include <QString>

// The media kind of a file, as the media page, the player and the timeline treat it.
enum MediaType { OtherMedia = 0, AudioMedia = 1, VideoMedia = 2, ImageMedia = 3 };

// The kind from the MIME database (by name and content).
MediaType mediaTypeOfFile(const QString& path);

#endif
