/*
 * Chooses where a filter writes its analysis results. assignOutput asks outputProperty which
 * property holds the path, checks whether the present value needs replacing, and sets a path that
 * newPath builds inside folder. An empty string stands for "no such property" or "no folder", and
 * each step stops on it.
 */
#include "analysisfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <Mlt.h>

#include "logger.h"
#include "settings.h"

QString AnalysisFiles::outputProperty(const QString& service)
{
    return service == QLatin1String("vidstab") ? QStringLiteral("filename") : QString();
}

QString AnalysisFiles::folder()
{
    const QString path = QDir(KadrionSettings::singleton().appDataLocation()).filePath(QStringLiteral("analysis"));
    if (!QDir().mkpath(path)) {
        LOG_WARNING() << "cannot make the folder for analysis files" << path;
        return QString();
    }
    return path;
}

QString AnalysisFiles::newPath(const QString& suffix)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return QString();
    return QDir(dir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix);
}

bool AnalysisFiles::landsInWorkingFolder(const QString& value)
{
    return value.isEmpty() || QFileInfo(value).isRelative();
}

bool AnalysisFiles::assignOutput(Mlt::Filter& filter)
{
    if (!filter.is_valid())
        return false;
    const QString property = outputProperty(QString::fromUtf8(filter.get("mlt_service")));
    if (property.isEmpty())
        return false;
    const QByteArray name = property.toUtf8();
    const QString results = QString::fromUtf8(filter.get("results"));
    // Existing results or an absolute path are kept. A value such as "out.trf" is relative and
    // gets replaced, while "/tmp/out.trf" stays.
    if (!results.isEmpty() || !landsInWorkingFolder(QString::fromUtf8(filter.get(name.constData()))))
        return false;
    const QString path = newPath(QStringLiteral(".trf"));
    if (path.isEmpty())
        return false;
    filter.set(name.constData(), path.toUtf8().constData());
    return true;
}
