#include "qmltypes/qmlapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <limits>

#include "mltcontroller.h"

QmlApplication& QmlApplication::singleton()
{
    static QmlApplication* instance = new QmlApplication;
    return *instance;
}

Qt::WindowModality QmlApplication::dialogModality()
{
    return Qt::ApplicationModal;
}

QDir QmlApplication::dataDir()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cd("share");
    return dir;
}

QString QmlApplication::getNextProjectFile(const QString& fileName)
{
    const QString folder = Mlt::Controller::singleton().projectFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    const QDir dir(folder);
    const QFileInfo info(fileName);
    QString base = info.completeBaseName();
    QString suffix = info.suffix();
    if (suffix.isEmpty()) {
        suffix = base;
        base.clear();
    }
    for (quint32 n = 1; n < std::numeric_limits<quint32>::max(); ++n) {
        const QString name = QString("%1%2.%3").arg(base).arg(n).arg(suffix);
        if (!dir.exists(name))
            return dir.filePath(name);
    }
    return QString();
}
