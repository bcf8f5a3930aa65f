#ifndef PROXYMANAGER_H
#define PROXYMANAGER_H

#include <QDir>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

class QXmlStreamWriter;
namespace Mlt {
class Producer;
class Properties;
}

// Where proxy files live, how they are named, and how saved XML gets its
// full-resolution media paths back.
class ProxyManager
{
public:
    using PropertyList = QVector<QPair<QString, QString>>;

    ProxyManager() = delete;

    static QDir proxyDir();
    static QString originalResource(Mlt::Properties& producer);
    static const char* videoProxyExtension();
    static const char* pendingVideoProxyExtension();
    static const char* imageProxyExtension();
    static const char* pendingImageProxyExtension();
    static QString GoProProxyFilePath(const QString& mediaPath);
    static int proxyResolution();
    static bool isValidImage(Mlt::Producer& producer);
    static bool isValidVideo(Mlt::Producer producer);
    static bool proxyExists(Mlt::Producer& producer);
    static bool proxyPending(Mlt::Producer& producer);
    static bool removePending();

    // True only when the producer was switched to a proxy that already exists.
    static bool generateIfNotExists(Mlt::Producer& producer, bool replace = true);
    static void generateIfNotExistsAll(Mlt::Producer& producer);
    static void generateVideoProxy(Mlt::Producer& producer, bool fullRange, int scanMode = 0,
                                   const QPoint& aspectRatio = QPoint(), bool replace = true);
    static void generateImageProxy(Mlt::Producer& producer, bool replace = true);
    // The ffmpeg arguments of a video proxy job, after the settings of the moment.
    static QStringList videoProxyArguments(Mlt::Producer& producer, const QString& source, const QString& target,
                                           bool fullRange, int scanMode, const QPoint& aspectRatio);

    static bool restoreOriginalsInXml(QString& xml, QString root);
    static void writeFilteredProperties(QXmlStreamWriter& writer, PropertyList& properties, const QString& root);
    static QString cleanedUnderRoot(const QString& value, const QString& root);
};

#endif
