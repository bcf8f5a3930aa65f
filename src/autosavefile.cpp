/*
 * Keeps a project's autosave copy under a name hashed from the project path. changeFilePath
 * deletes the old copy and only marks the name as outdated; prepareName makes the folder and sets
 * the new name when open or writeCopy next needs it. getFile bypasses that delay for a copy
 * already on disk.
 */
#include "autosavefile.h"

#include "logger.h"
#include "settings.h"
#include "util.h"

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
    // The name is empty until the first successful prepareName(), and then there is no copy to
    // delete.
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

bool AutoSaveFile::prepareName()
{
    if (!m_nameChanged)
        return true;
    const QString folder = path();
    // On failure the mark stays set, so the next open or write tries again.
    if (!QDir().mkpath(folder)) {
        LOG_WARNING() << "cannot create the autosave folder" << folder;
        return false;
    }
    setFileName(folder + "/" + hashName(m_projectPath) + kSuffix);
    m_nameChanged = false;
    return true;
}

bool AutoSaveFile::open(OpenMode mode)
{
    return prepareName() && QFile::open(mode);
}

bool AutoSaveFile::writeCopy(const QByteArray& text, QString* reason)
{
    if (!prepareName()) {
        *reason = tr("cannot create the folder %1").arg(QDir::toNativeSeparators(path()));
        return false;
    }
    // Never opened for writing itself: on a full disk that would leave an empty
    // copy, which a later start would offer to recover.
    close();
    return Util::writeFileAtomically(fileName(), text, nullptr, reason);
}

AutoSaveFile* AutoSaveFile::getFile(const QString& projectPath)
{
    const QString candidate = QDir(path()).absolutePath() + "/" + hashName(projectPath) + kSuffix;
    if (!QFile::exists(candidate))
        return nullptr;
    auto file = new AutoSaveFile(projectPath);
    file->setFileName(candidate);
    // Keeps prepareName() from setting the name again.
    file->m_nameChanged = false;
    return file;
}

QString AutoSaveFile::path()
{
    return KadrionSettings::singleton().appDataLocation() + kAutosaveFolder;
}

QString AutoSaveFile::hashName(const QString& projectPath)
{
    // MD5 gives 32 hexadecimal digits for a path of any length, so slashes never reach the file
    // name.
    return QString::fromLatin1(
        QCryptographicHash::hash(projectPath.toUtf8(), QCryptographicHash::Md5).toHex());
}
