#ifndef FILEREADPROGRESS_H
#define FILEREADPROGRESS_H

#include <QString>

// How far a reader in this process (the engine loading a project) has got through
// a file, from the position the system keeps for each open file. Without such a
// record, or while no reader has the file open, it stays where it was.
class FileReadProgress
{
public:
    explicit FileReadProgress(const QString& path);

    // Thousandths of the file read so far; never goes back.
    int permille();
    // The reader finds the file ending where it has got: a parser stops at once with
    // an unfinished document. False while no reader has the file open.
    bool endForReader();

private:
    bool holdsFile(const QString& descriptor) const;
    qint64 positionOf(const QString& descriptor) const;

    QString m_path;
    qint64 m_size;
    QString m_descriptor;
    int m_permille = 0;
};

#endif // FILEREADPROGRESS_H
