#ifndef QMLUTILITIES_H
#define QMLUTILITIES_H

#include <QDir>
#include <QUrl>

class QQmlContext;
class QQmlEngine;

// Where the program's QML lives and what every QML view is given.
class QmlUtilities
{
public:
    QmlUtilities() = delete;

    static QDir qmlDir();
    static QQmlEngine* sharedEngine();
    static void setCommonProperties(QQmlContext* context);
    static QUrl vuiBaseUrl();
};

#endif
