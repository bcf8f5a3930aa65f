/*
 * Runs the steps that follow a finished job: copying the source's times, deleting an intermediate
 * file, and asking the window through the signals of WindowRequests to open the output or put it
 * into the project. The derived actions start with FilePropertiesPostJobAction::doAction, whose
 * early returns do not stop the steps after it. A proxy is renamed before it is opened, so that
 * the project gets the lasting name.
 */
#include "postjobaction.h"

#include <Mlt.h>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "logger.h"
#include "mltcontroller.h"
#include "windowrequests.h"

namespace {

// The output opened by the engine and prepared as a source; null when it does not open.
std::unique_ptr<Mlt::Producer> openOutput(const QString& path)
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    Mlt::Producer producer(mlt.profile(), path.toUtf8().constData());
    if (!producer.is_valid())
        return nullptr;
    return std::unique_ptr<Mlt::Producer>(mlt.setupNewProducer(&producer));
}

void removeIfNamed(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

}

void FilePropertiesPostJobAction::doAction()
{
    // Without the source's times there is nothing sensible to copy.
    const QFileInfo source(m_srcFile);
    if (!source.exists())
        return;
    QFile destination(m_dstFile);
    // ExistingOnly keeps a missing output from being created as an empty file.
    if (!destination.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    // Cuts the times to whole seconds: 12:00:05.750 is written as 12:00:05.
    const auto seconds = [](const QDateTime& t) { return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch()); };
    destination.setFileTime(seconds(source.lastRead()), QFileDevice::FileAccessTime);
    destination.setFileTime(seconds(source.lastModified()), QFileDevice::FileModificationTime);
}

void OpenPostJobAction::doAction()
{
    FilePropertiesPostJobAction::doAction();
    removeIfNamed(m_fileToRemove);
    emit WindowRequests::singleton().openAndAppendRequested(m_dstFile);
}

void ReplaceOnePostJobAction::doAction()
{
    FilePropertiesPostJobAction::doAction();
    removeIfNamed(m_fileToRemove);
    auto producer = openOutput(m_dstFile);
    if (!producer)
        return;
    // An out point of -1 means the last frame of the output.
    producer->set_in_and_out(m_in, -1);
    emit WindowRequests::singleton().replaceTimelineClipRequested(m_uuid, *producer);
}

void ReplaceAllPostJobAction::doAction()
{
    FilePropertiesPostJobAction::doAction();
    auto producer = openOutput(m_dstFile);
    if (!producer)
        return;
    emit WindowRequests::singleton().replaceMediaRequested(m_hash, *producer, false);
}

QString ProxyFinalizePostJobAction::finalName(const QString& pendingPath)
{
    const QFileInfo info(pendingPath);
    const QString name = info.fileName();
    // Only the parts before the first and after the last dot survive, so the base must hold no dot
    // itself: "a.b.pending.mp4" would become "a.mp4".
    return info.path() + '/' + name.section('.', 0, 0) + '.' + name.section('.', -1);
}

bool ProxyFinalizePostJobAction::finalize(const QString& pendingPath)
{
    const QString finalPath = finalName(pendingPath);
    // QFile::rename never replaces an existing file.
    if (QFile::rename(pendingPath, finalPath))
        return true;
    // A finished proxy that is already there stays, and false stops ProxyReplacePostJobAction
    // before it touches the project.
    LOG_WARNING() << "failed to rename" << pendingPath << "as" << finalPath;
    QFile::remove(pendingPath);
    return false;
}

void ProxyFinalizePostJobAction::doAction()
{
    // The times are set before the rename, which carries them along; afterwards nothing has the
    // name m_dstFile.
    FilePropertiesPostJobAction::doAction();
    finalize(m_dstFile);
}

void ProxyReplacePostJobAction::doAction()
{
    FilePropertiesPostJobAction::doAction();
    if (!ProxyFinalizePostJobAction::finalize(m_dstFile))
        return;
    const QString finalPath = ProxyFinalizePostJobAction::finalName(m_dstFile);
    auto producer = openOutput(finalPath);
    if (!producer) {
        LOG_WARNING() << "proxy file is invalid" << finalPath;
        QFile::remove(finalPath);
        return;
    }
    // Both properties are set before the signal, so that its receiver finds the mark and the
    // original's path on the producer.
    producer->set("kadrion:proxy", 1);
    producer->set("kadrion:resource", m_srcFile.toUtf8().constData());
    emit WindowRequests::singleton().replaceMediaRequested(m_hash, *producer, true);
}
