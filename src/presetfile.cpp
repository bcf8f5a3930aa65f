#include "presetfile.h"

#include "logger.h"
#include "windowrequests.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace PresetFile {

QString refusal(const QString& path)
{
    // QFileInfo follows links, so a link to a pipe or a device is what it points to.
    // A preset that is gone has nothing to read; its caller finds it empty.
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (!info.isFile())
        return QCoreApplication::translate("PresetFile", "it is not a regular file");
    if (info.size() > kMaxBytes)
        return QCoreApplication::translate("PresetFile", "it is larger than %1 KiB").arg(kMaxBytes / 1024);
    return QString();
}

bool check(const QString& path)
{
    const QString why = refusal(path);
    if (why.isEmpty())
        return true;
    LOG_WARNING() << "preset not read:" << path << why;
    emit WindowRequests::singleton().statusMessage(
        QCoreApplication::translate("PresetFile", "The preset %1 was not read: %2")
            .arg(QFileInfo(path).fileName(), why),
        10);
    return false;
}

}
