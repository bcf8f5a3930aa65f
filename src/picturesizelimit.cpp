#include "picturesizelimit.h"

#include <QCoreApplication>
#include <QImageReader>

namespace {

// "qimage:/a/b.png?begin=1" names the file /a/b.png.
QString fileOf(QString resource)
{
    for (const char* prefix : {"qimage:", "pixbuf:"}) {
        if (resource.startsWith(QLatin1String(prefix)))
            resource.remove(0, int(qstrlen(prefix)));
    }
    const int query = resource.indexOf(QLatin1String("?begin="));
    return query < 0 ? resource : resource.left(query);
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
