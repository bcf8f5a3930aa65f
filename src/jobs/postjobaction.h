#ifndef POSTJOBACTION_H
#define POSTJOBACTION_H

#include <QString>
#include <QUuid>

// What a job does with its output once it has succeeded; run once by the job.
class PostJobAction
{
public:
    virtual ~PostJobAction() = default;
    virtual void doAction() = 0;
};

// Gives the output the access and modification times of the source.
class FilePropertiesPostJobAction : public PostJobAction
{
public:
    FilePropertiesPostJobAction(const QString& srcFile, const QString& dstFile)
        : m_srcFile(srcFile), m_dstFile(dstFile) {}
    void doAction() override;

protected:
    QString m_srcFile;
    QString m_dstFile;
};

// Opens the output in the source player and appends it to the media page.
class OpenPostJobAction : public FilePropertiesPostJobAction
{
public:
    OpenPostJobAction(const QString& srcFile, const QString& dstFile, const QString& fileToRemove)
        : FilePropertiesPostJobAction(srcFile, dstFile), m_fileToRemove(fileToRemove) {}
    void doAction() override;

private:
    QString m_fileToRemove;
};

// Puts the output in place of one timeline clip.
class ReplaceOnePostJobAction : public FilePropertiesPostJobAction
{
public:
    ReplaceOnePostJobAction(const QString& srcFile, const QString& dstFile, const QString& fileToRemove,
                            const QUuid& uuid, int in)
        : FilePropertiesPostJobAction(srcFile, dstFile), m_fileToRemove(fileToRemove), m_uuid(uuid), m_in(in) {}
    void doAction() override;

private:
    QString m_fileToRemove;
    QUuid m_uuid;
    int m_in;
};

// Puts the output in place of every use of the media with the hash.
class ReplaceAllPostJobAction : public FilePropertiesPostJobAction
{
public:
    ReplaceAllPostJobAction(const QString& srcFile, const QString& dstFile, const QString& hash)
        : FilePropertiesPostJobAction(srcFile, dstFile), m_hash(hash) {}
    void doAction() override;

private:
    QString m_hash;
};

// Turns a pending proxy file into the finished proxy.
class ProxyFinalizePostJobAction : public FilePropertiesPostJobAction
{
public:
    ProxyFinalizePostJobAction(const QString& srcFile, const QString& dstFile)
        : FilePropertiesPostJobAction(srcFile, dstFile), m_dstFile(dstFile) {}
    void doAction() override;

    // The finished name of a pending proxy file: "<hash>.pending.mp4" -> "<hash>.mp4".
    static QString finalName(const QString& pendingPath);
    // Renames without overwriting; on failure the pending file goes.
    static bool finalize(const QString& pendingPath);

private:
    QString m_dstFile;
};

// Finishes a proxy and switches the open project's uses of the media to it.
class ProxyReplacePostJobAction : public FilePropertiesPostJobAction
{
public:
    ProxyReplacePostJobAction(const QString& srcFile, const QString& dstFile, const QString& hash)
        : FilePropertiesPostJobAction(srcFile, dstFile), m_srcFile(srcFile), m_dstFile(dstFile), m_hash(hash) {}
    void doAction() override;

private:
    QString m_srcFile;
    QString m_dstFile;
    QString m_hash;
};

#endif
