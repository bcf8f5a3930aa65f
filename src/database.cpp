#include "database.h"

#include "dialogs/longuitask.h"
#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"
#include "util.h"

#include <QApplication>
#include <QAtomicInt>
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace {

const char* const kFolderName = "thumbnails";
const char* const kOldDatabase = "db.sqlite3";
const char* const kImportConnection = "kadrion-thumbnail-import";
const int kCleanupIntervalMs = 60000;

Database* instance = nullptr;
QMutex instanceMutex;
QMutex folderMutex;
QAtomicInt guiImportRequested;
QAtomicInt folderWarned;

bool onGuiThread()
{
    auto app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString appDataFolder()
{
    return KadrionSettings::singleton().appDataLocation();
}

bool setFileTimes(const QString& path, const QDateTime& time)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    return file.setFileTime(time, QFileDevice::FileModificationTime)
           && file.setFileTime(time, QFileDevice::FileAccessTime);
}

// Written to a temporary file and renamed, so a reader on another thread sees
// either the old image or the new one, never half a file.
bool savePng(const QString& path, const QImage& image)
{
    if (image.isNull())
        return false;
    // A saved file replaces what a link points at.
    Util::removeLink(path);
    return Util::writeFileAtomically(path, [&image](QIODevice& file) { return image.save(&file, "PNG"); });
}

// The old cache stored wall-clock times without a zone; they are read as UTC.
QDateTime accessedTime(const QVariant& value)
{
    QDateTime time = value.toDateTime();
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), "yyyy-MM-dd HH:mm:ss.zzz");
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), "yyyy-MM-dd HH:mm:ss");
    if (!time.isValid())
        return time;
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch() + time.offsetFromUtc());
}

} // namespace

Database& Database::singleton(QWidget* parent)
{
    Database* created = nullptr;
    {
        QMutexLocker lock(&instanceMutex);
        if (instance)
            return *instance;
        // A parent can only be taken on the thread that owns it.
        QObject* owner = (parent && parent->thread() == QThread::currentThread()) ? parent : nullptr;
        created = instance = new Database(owner);
    }
    // Outside the lock: the import runs the event loop, which may ask for the store.
    created->thumbnailsDir();
    return *created;
}

Database::Database(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kCleanupIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &Database::deleteOldThumbnails);
    auto app = QCoreApplication::instance();
    if (onGuiThread() || !app) {
        m_timer->start();
    } else {
        // Made from a worker: the timer has to tick on the GUI thread.
        moveToThread(app->thread());
        QMetaObject::invokeMethod(m_timer, "start", Qt::QueuedConnection);
    }
}

Database::~Database()
{
    QMutexLocker lock(&instanceMutex);
    if (instance == this)
        instance = nullptr;
}

QString Database::toFileName(const QString& key)
{
    return QString(key).replace(':', '-') + ".png";
}

bool Database::isSafeKey(const QString& key)
{
    return !key.isEmpty() && !key.contains('/') && !key.contains('\\') && !key.contains("..")
           && !key.contains(QChar(0)) && !QDir::isAbsolutePath(key);
}

QDir Database::thumbnailsDir(bool* ok)
{
    QDir dir(appDataFolder());
    const QString path = dir.filePath(kFolderName);
    bool created = false;
    bool usable = false;
    {
        QMutexLocker lock(&folderMutex);
        if (QFileInfo(path).isDir()) {
            usable = true;
        } else if (!onGuiThread() && QFileInfo::exists(dir.filePath(kOldDatabase))) {
            // The import shows a modal progress window, which only the GUI
            // thread may do; leave the folder to it and go without the cache.
            if (guiImportRequested.testAndSetOrdered(0, 1) && qApp) {
                QMetaObject::invokeMethod(qApp, [] {
                    guiImportRequested = 0;
                    Database::thumbnailsDir();
                }, Qt::QueuedConnection);
            }
        } else {
            created = dir.mkpath(kFolderName);
            usable = created;
        }
    }
    // Said once per outage, not on every read and write.
    if (!usable && folderWarned.testAndSetRelaxed(0, 1))
        LOG_WARNING() << "no usable thumbnails folder" << path;
    else if (usable)
        folderWarned = 0;
    if (ok)
        *ok = usable;
    QDir thumbnails(path);
    if (created && onGuiThread())
        importOldDatabase(thumbnails);
    return thumbnails;
}

bool Database::putThumbnail(const QString& key, const QImage& image)
{
    if (!isSafeKey(key)) {
        LOG_WARNING() << "refusing thumbnail key" << key;
        return false;
    }
    // A placeholder stands for a picture not had this time; stored, it would stay the clip's picture.
    if (image.isNull() || Mlt::Controller::isPlaceholder(image))
        return false;
    bool ok = false;
    const QDir dir = thumbnailsDir(&ok);
    return ok && savePng(dir.filePath(toFileName(key)), image);
}

QImage Database::getThumbnail(const QString& key)
{
    if (!isSafeKey(key)) {
        LOG_WARNING() << "refusing thumbnail key" << key;
        return QImage();
    }
    bool ok = false;
    const QDir dir = thumbnailsDir(&ok);
    if (!ok)
        return QImage();
    const QString path = dir.filePath(toFileName(key));
    // Touching the time through a link would touch another file; the entry is made again.
    if (Util::removeLink(path))
        return QImage();
    // ExistingOnly: a read must never create the file.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        const QDateTime now = QDateTime::currentDateTime();
        file.setFileTime(now, QFileDevice::FileModificationTime);
        file.setFileTime(now, QFileDevice::FileAccessTime);
    } else if (!file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly)) {
        return QImage();
    }
    QImage image;
    image.loadFromData(file.readAll());
    return image;
}

void Database::deleteOldThumbnails()
{
    // Static work only: the task may outlive the store.
    QThreadPool::globalInstance()->start([] { removeOldFiles(); });
}

void Database::removeOldFiles()
{
    bool ok = false;
    const QDir dir = thumbnailsDir(&ok);
    if (!ok)
        return;
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                                            QDir::Unsorted);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified();
        const QDateTime tb = b.lastModified();
        if (ta != tb)
            return ta > tb;
        return a.fileName() < b.fileName();
    });
    if (files.size() <= kMaxFiles)
        return;
    LOG_DEBUG() << "removing" << files.size() - kMaxFiles;
    for (int i = kMaxFiles; i < files.size(); ++i) {
        if (!QFile::remove(files[i].absoluteFilePath()))
            LOG_WARNING() << "failed to delete" << files[i].absoluteFilePath();
    }
}

void Database::importOldDatabase(const QDir& thumbnails)
{
    const QString oldPath = QDir(appDataFolder()).filePath(kOldDatabase);
    // Opening a missing SQLite file would create it; the old cache is read only.
    if (!QFileInfo(oldPath).isFile())
        return;
    const bool withDialog = qobject_cast<QApplication*>(QCoreApplication::instance());
    std::unique_ptr<LongUiTask> task;
    if (withDialog)
        task.reset(new LongUiTask(tr("Converting Thumbnails")));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kImportConnection);
        db.setDatabaseName(oldPath);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            int rowCount = -1;
            if (query.exec("SELECT COUNT(*) FROM thumbnails;") && query.next())
                rowCount = query.value(0).toInt();
            query.exec(QString("SELECT hash, accessed, image FROM thumbnails "
                               "ORDER BY accessed DESC LIMIT %1").arg(kMaxFiles));
            for (int i = 0; query.next(); ++i) {
                const QString key = query.value(0).toString();
                if (task)
                    task->updateProgress(
                        tr("Please wait for this one-time update to the thumbnail cache..."), i,
                        rowCount);
                if (!isSafeKey(key)) {
                    LOG_WARNING() << "skipping old thumbnail with unsafe key" << key;
                    continue;
                }
                QImage image;
                if (!image.loadFromData(query.value(2).toByteArray(), "PNG"))
                    continue;
                const QString path = thumbnails.filePath(toFileName(key));
                if (!savePng(path, image))
                    continue;
                const QDateTime accessed = accessedTime(query.value(1));
                if (accessed.isValid())
                    setFileTimes(path, accessed);
            }
            query.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kImportConnection);
}
