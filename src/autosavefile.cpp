#include "autosavefile.h"

#include "logger.h"
#include "settings.h"

#include <QCryptographicHash>
#include <QDir>

static const char* const kAutosaveFolder = "/autosave";
static const char* const kSuffix = ".mlt";

AutoSaveFile::AutoSaveFile(const QString& projectPath, QObject* parent)
    : QFile(parent)
{
    changeFilePath(projectPath);
}

AutoSaveFile::~AutoSaveFile()
{
    if (!fileName().isEmpty())
        remove();
}

void AutoSaveFile::changeFilePath(const QString& projectPath)
{
    // remove() closes the file first; a failure leaves nothing worth reporting.
    if (!fileName().isEmpty())
        remove();
    m_projectPath = projectPath;
    m_nameChanged = true;
}

bool AutoSaveFile::open(OpenMode mode)
{
    if (m_nameChanged) {
        const QString folder = path();
        if (!QDir().mkpath(folder)) {
            LOG_WARNING() << "cannot create the autosave folder" << folder;
            return false;
        }
        setFileName(folder + "/" + hashName(m_projectPath) + kSuffix);
        m_nameChanged = false;
    }
    return QFile::open(mode);
}

AutoSaveFile* AutoSaveFile::getFile(const QString& projectPath)
{
    const QString candidate = QDir(path()).absolutePath() + "/" + hashName(projectPath) + kSuffix;
    if (!QFile::exists(candidate))
        return nullptr;
    auto file = new AutoSaveFile(projectPath);
    file->setFileName(candidate);
    file->m_nameChanged = false;
    return file;
}

QString AutoSaveFile::path()
{
    return KadrionSettings::singleton().appDataLocation() + kAutosaveFolder;
}

QString AutoSaveFile::hashName(const QString& projectPath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(projectPath.toUtf8(), QCryptographicHash::Md5).toHex());
}
