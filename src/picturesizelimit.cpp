#include "picturesizelimit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace {

// "qimage:/a/b.png?begin=1" names the file /a/b.png; a sequence
// "/a/shot%04d.png?begin=8" names its first picture, /a/shot0008.png, which
// the engine decodes as it opens the sequence.
QString fileOf(QString resource)
{
    for (const char* prefix : {"qimage:", "pixbuf:"}) {
        if (resource.startsWith(QLatin1String(prefix)))
            resource.remove(0, int(qstrlen(prefix)));
    }
    const int query = resource.indexOf(QLatin1String("?begin="));
    const int begin = query < 0 ? 0 : resource.mid(query + 7).toInt();
    if (query >= 0)
        resource.truncate(query);
    static const QRegularExpression pattern(QStringLiteral("%0?(\\d*)d"));
    const QRegularExpressionMatch match = pattern.match(QFileInfo(resource).fileName());
    if (!match.hasMatch() || QFileInfo::exists(resource))
        return resource;
    const int at = resource.lastIndexOf(match.captured(0));
    return resource.replace(at, match.capturedLength(), QStringLiteral("%1").arg(begin, match.captured(1).toInt(), 10, QLatin1Char('0')));
}

} // namespace

QSize PictureSizeLimit::claimedSize(const QString& path)
{
    QImageReader reader(fileOf(path));
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? reader.size() : QSize();
}

bool PictureSizeLimit::fits(const QSize& size)
{
    return !size.isValid() || (size.width() <= MaximumSide && size.height() <= MaximumSide);
}

QString PictureSizeLimit::refusalOf(const QString& path)
{
    const QSize size = claimedSize(path);
    if (fits(size))
        return QString();
    return QCoreApplication::translate("PictureSizeLimit", "the picture is %1 x %2 pixels, larger than %3 pixels a side")
        .arg(size.width())
        .arg(size.height())
        .arg(MaximumSide);
}
