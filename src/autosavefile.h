#ifndef AUTOSAVEFILE_H
#define AUTOSAVEFILE_H

#include <QFile>
#include <QString>

// The autosave copy of one project: "<app data>/autosave/<md5 of path>.mlt".
// The copy is deleted when the object goes away, so releasing a stale copy
// that the user chose not to recover removes it from disk.
class AutoSaveFile : public QFile
{
    Q_OBJECT

public:
    explicit AutoSaveFile(const QString& projectPath, QObject* parent = nullptr);
    ~AutoSaveFile() override;

    // Drops the old copy and makes the next open() use the new path's name.
    void changeFilePath(const QString& projectPath);
    bool open(OpenMode mode) override;
    // Replaces the copy on disk with the whole text, or leaves what was there;
    // reason says why it failed.
    bool writeCopy(const QByteArray& text, QString* reason);

    // An existing copy of the project, or null; the caller owns the result.
    static AutoSaveFile* getFile(const QString& projectPath);

    QString projectPath() const { return m_projectPath; }
    static QString path();
    static QString hashName(const QString& projectPath);

private:
    bool prepareName();

    QString m_projectPath;
    bool m_nameChanged = true;
};

#endif
