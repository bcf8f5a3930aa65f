#include "picturesizelimit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include "imagesequence.h"

namespace {

// The files a resource names. "qimage:/a/b.png?begin=1" names the file
// /a/b.png; a sequence "/a/shot%04d.png?begin=8" names its first picture,
// /a/shot0008.png, which the engine decodes as it opens the sequence, and the
// later ones it decodes as it plays them.
struct NamedPictures
{
    QString first;
    // For a sequence: its folder and name with "%1" for the number.
    QString numbered;
    int begin = 0;
    int width = 0;
};

NamedPictures picturesOf(QString resource)
{
    for (const char* prefix : {"qimage:", "pixbuf:"}) {
        if (resource.startsWith(QLatin1String(prefix)))
            resource.remove(0, int(qstrlen(prefix)));
    }
    const int query = resource.indexOf(QLatin1String("?begin="));
    NamedPictures named;
    named.begin = query < 0 ? 0 : resource.mid(query + 7).toInt();
    if (query >= 0)
        resource.truncate(query);
    named.first = resource;
    static const QRegularExpression pattern(QStringLiteral("%0?(\\d*)d"));
    const QRegularExpressionMatch match = pattern.match(QFileInfo(resource).fileName());
    if (!match.hasMatch() || QFileInfo::exists(resource))
        return named;
    const int at = resource.lastIndexOf(match.captured(0));
    named.width = match.captured(1).toInt();
    named.numbered = QString(resource).replace(at, match.capturedLength(), QStringLiteral("%1"));
    named.first = named.numbered.arg(named.begin, named.width, 10, QLatin1Char('0'));
    return named;
}

QSize headerSize(const QString& file)
{
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? reader.size() : QSize();
}

} // namespace

QSize PictureSizeLimit::claimedSize(const QString& path)
{
    return headerSize(picturesOf(path).first);
}

bool PictureSizeLimit::fits(const QSize& size)
{
    return !size.isValid() || (size.width() <= MaximumSide && size.height() <= MaximumSide);
}

QString PictureSizeLimit::refusalOf(const QString& path)
{
    const NamedPictures named = picturesOf(path);
    QSize size = headerSize(named.first);
    if (!fits(size)) {
        return QCoreApplication::translate("PictureSizeLimit",
                                           "the picture is %1 x %2 pixels, larger than %3 pixels a side")
            .arg(size.width())
            .arg(size.height())
            .arg(MaximumSide);
    }
    if (named.numbered.isEmpty())
        return QString();
    // Only the headers are read, so even a long sequence is soon judged.
    QString oversized;
    ImageSequence::count(named.numbered, named.begin, named.width, nullptr, [&](const QString& picture) {
        size = headerSize(picture);
        if (fits(size))
            return true;
        oversized = picture;
        return false;
    });
    if (oversized.isEmpty())
        return QString();
    return QCoreApplication::translate("PictureSizeLimit",
                                       "the picture %1 of the sequence is %2 x %3 pixels, larger than %4 pixels a side")
        .arg(QFileInfo(oversized).fileName())
        .arg(size.width())
        .arg(size.height())
        .arg(MaximumSide);
}
