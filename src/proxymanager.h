#ifndef PROXYMANAGER_H
#define PROXYMANAGER_H

#include <QDir>
#include <QPair>
#include <QString>
#include <QVector>

class QXmlStreamWriter;
namespace Mlt {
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
    static bool removePending();
    static bool restoreOriginalsInXml(QString& xml, QString root);
    static void writeFilteredProperties(QXmlStreamWriter& writer, PropertyList& properties, const QString& root);
};

#endif
