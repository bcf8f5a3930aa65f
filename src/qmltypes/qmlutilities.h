#ifndef QMLUTILITIES_H
#define QMLUTILITIES_H

#include <QDir>
#include <QObject>
#include <QUrl>

class QQmlContext;
class QQmlEngine;

// Where the program's QML lives, the one engine it runs on, and what every QML
// view is given.
class QmlUtilities : public QObject
{
    Q_OBJECT
public:
    explicit QmlUtilities(QObject* parent = nullptr);

    // The program's QML types; once per process, before any view exists.
    static void registerCommonTypes();
    static QDir qmlDir();
    static QQmlEngine* sharedEngine();
    static void setCommonProperties(QQmlContext* context);
    static QUrl vuiBaseUrl();
};

#endif
