#ifndef DATABASE_H
#define DATABASE_H

#include <QDir>
#include <QImage>
#include <QObject>
#include <QString>

class QTimer;
class QWidget;

// Cache of small images (thumbnails, audio levels) as PNG files named after
// their keys in "<app data>/thumbnails". A read touches the file's time, and a
// clean-up every minute keeps the newest 5000 files.
class Database : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxFiles = 5000;

    // The parent is used only by the call that creates the store.
    static Database& singleton(QWidget* parent = nullptr);
    ~Database() override;

    bool putThumbnail(const QString& key, const QImage& image);
    QImage getThumbnail(const QString& key);

    // The thumbnails folder, created (and the old cache imported) on first
    // need. `ok` is false when there is no usable folder.
    static QDir thumbnailsDir(bool* ok = nullptr);

    static QString toFileName(const QString& key);
    // A key that names a file inside the folder: nothing that could climb out
    // of it or point elsewhere.
    static bool isSafeKey(const QString& key);

public slots:
    void deleteOldThumbnails();

private:
    explicit Database(QObject* parent);
    static void importOldDatabase(const QDir& thumbnails);
    static void removeOldFiles();

    QTimer* m_timer;
};

#endif
