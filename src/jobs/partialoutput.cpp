/*
 * Gives a running export a temporary name beside its target, checks the file once written and
 * renames it over the target. The names in use are kept as lines of a text file, which remember
 * and forget read whole, change and write back. finish does not touch that list, so dropping a
 * name from it takes a separate call of forget. At the next start removeLeftovers takes from the
 * list where to look, and from isPartialName what may be deleted.
 */
#include "partialoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <Mlt.h>
#include <cstdio>

#include "filenameroom.h"
#include "logger.h"
#include "settings.h"
#include "util.h"

namespace {

const QString kMarker = QStringLiteral(".partial-");

// A file the engine cannot open is no export, whatever melt said.
bool opens(const QString& path)
{
    Mlt::Profile profile;
    Mlt::Producer producer(profile, "avformat", path.toUtf8().constData());
    return producer.is_valid() && producer.get_length() > 0;
}

}

QString PartialOutput::nameFor(const QString& target)
{
    const QFileInfo info(target);
    // The mask leaves 24 bits, printed without padding as one to six lower-case hex digits:
    // 0x00003f becomes "3f". isPartialName accepts just this range, so the two must change
    // together.
    const QString token = QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16);
    QString tail = kMarker + token;
    if (!info.suffix().isEmpty())
        tail += '.' + info.suffix();
    // Where the target's name fits, the partial one does too: its base gives way.
    return FileNameRoom::fitted(info.path(), info.completeBaseName(), tail);
}

bool PartialOutput::isPartialName(const QString& path)
{
    // One suffix at most may follow the token: "clip.partial-3f.mp4" and "clip.partial-3f" match,
    // "clip.partial-3f.tar.gz" does not.
    static const QRegularExpression pattern("\\.partial-[0-9a-f]{1,6}(\\.[^./]*)?$");
    return pattern.match(QFileInfo(path).fileName()).hasMatch();
}

QString PartialOutput::listPath()
{
    return QDir(KadrionSettings::singleton().appDataLocation()).filePath("partial-exports.txt");
}

QStringList PartialOutput::readList()
{
    QFile file(listPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList paths;
    // Both limits bound the work on a damaged list.
    while (!file.atEnd() && paths.size() < 10000) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        if (!line.isEmpty() && !paths.contains(line))
            paths << line;
    }
    return paths;
}

void PartialOutput::writeList(const QStringList& paths)
{
    // An empty list is stored as no file at all, which readList also reads as empty.
    if (paths.isEmpty()) {
        QFile::remove(listPath());
        return;
    }
    QDir().mkpath(QFileInfo(listPath()).path());
    QString reason;
    if (!Util::writeFileAtomically(listPath(), paths.join('\n').toUtf8() + '\n', nullptr, &reason))
        LOG_WARNING() << "cannot list the partial exports in" << listPath() << reason;
}

void PartialOutput::remember(const QString& path)
{
    QStringList paths = readList();
    if (!paths.contains(path))
        writeList(paths << path);
}

void PartialOutput::forget(const QString& path)
{
    QStringList paths = readList();
    if (paths.removeAll(path) > 0)
        writeList(paths);
}

bool PartialOutput::engineReads(const QString& format)
{
    return format.compare(QLatin1String("webp"), Qt::CaseInsensitive) != 0;
}

bool PartialOutput::finish(const QString& partial, const QString& target, QString* reason, bool readable)
{
    // The cheap checks come first, and the engine opens only a file with content. A failure leaves
    // both files as they were; reason is written only then and must not be null.
    const QFileInfo info(partial);
    if (!info.exists())
        *reason = QStringLiteral("no output file was written");
    else if (info.size() == 0)
        *reason = QStringLiteral("the output file is empty");
    else if (readable && !opens(partial))
        *reason = QStringLiteral("the output file does not open");
    // rename replaces the target in one step: there is never a moment without a file.
    else if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
        *reason = QStringLiteral("the output file cannot take the name %1").arg(target);
    else
        return true;
    return false;
}

QStringList PartialOutput::removeLeftovers()
{
    // This must run before the new run remembers its own exports: it would delete their files, and
    // it empties the list.
    QStringList removed;
    const QStringList paths = readList();
    for (const QString& path : paths) {
        // Only a file of the partial shape: a listed name never reaches a finished export.
        if (!isPartialName(path) || !QFileInfo(path).isFile())
            continue;
        if (QFile::remove(path)) {
            LOG_INFO() << "removed the unfinished export" << path;
            removed << path;
        }
    }
    writeList({});
    return removed;
}
