#ifndef PICTURESIZELIMIT_H
#define PICTURESIZELIMIT_H

#include <QSize>
#include <QString>

// Whether a picture file may be decoded. Only the file's header is read, so a
// small file that claims a huge picture costs nothing to refuse. The engine
// decodes a whole picture as soon as it opens it, at four bytes a pixel and
// several copies, so every road that opens a file asks here first.
class PictureSizeLimit
{
public:
    // The longest side that may be decoded: the common largest texture side,
    // above the pictures of any camera, and at most 256 megapixels in all.
    static constexpr int MaximumSide = 16384;

    // The size the header claims; invalid for a file that is not a picture.
    static QSize claimedSize(const QString& path);
    static bool fits(const QSize& size);
    // Why the file is not decoded, e.g. "the picture is 30000 x 30000 pixels,
    // larger than 16384 pixels a side"; empty when it may be.
    static QString refusalOf(const QString& path);
};

#endif
