#include "qmlutilities.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>

#include "settings.h"

QDir QmlUtilities::qmlDir()
{
    QDir dir(QCoreApplication::applicationDirPath());
    return QDir(dir.filePath("share/kadrion/qml"));
}

QQmlEngine* QmlUtilities::sharedEngine()
{
    // Created on first use and kept until exit: every Quick view shares it.
    static QQmlEngine* engine = new QQmlEngine;
    return engine;
}

void QmlUtilities::setCommonProperties(QQmlContext* context)
{
    if (!context)
        return;
    context->setContextProperty("settings", &KadrionSettings::singleton());
}

QUrl QmlUtilities::vuiBaseUrl()
{
    return QUrl::fromLocalFile(qmlDir().filePath("modules/Kadrion/Controls/VuiBase.qml"));
}
