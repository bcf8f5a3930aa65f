#include "postjobaction.h"

#include <Mlt.h>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <memory>

#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"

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

// Window operations are called by name: the media page and timeline they act on
// live in the window, which this layer does not depend on at build time.
void callWindow(QObject* target, const char* member, QGenericArgument a0, QGenericArgument a1 = QGenericArgument(),
                QGenericArgument a2 = QGenericArgument())
{
    if (!target || !QMetaObject::invokeMethod(target, member, Qt::DirectConnection, a0, a1, a2))
        LOG_WARNING() << "the window cannot" << member << "yet";
}

QObject* mediaPage()
{
    const auto children = MainWindow::singleton().findChildren<QObject*>();
    for (QObject* child : children) {
        if (child->inherits("PlaylistWd"))
            return child;
    }
    return nullptr;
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
    if (!destination.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    const auto seconds = [](const QDateTime& t) { return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch()); };
    destination.setFileTime(seconds(source.lastRead()), QFileDevice::FileAccessTime);
    destination.setFileTime(seconds(source.lastModified()), QFileDevice::FileModificationTime);
}

void OpenPostJobAction::doAction()
{
    FilePropertiesPostJobAction::doAction();
    removeIfNamed(m_fileToRemove);
    MainWindow::singleton().open(m_dstFile, nullptr, true);
    callWindow(mediaPage(), "on_actionAppendCut_triggered", QGenericArgument());
}

void ReplaceOnePostJobAction::doAction()
{
    FilePropertiesPostJobAction::doAction();
    removeIfNamed(m_fileToRemove);
    auto producer = openOutput(m_dstFile);
    if (!producer)
        return;
    producer->set_in_and_out(m_in, -1);
    callWindow(&MainWindow::singleton(), "replaceTimelineClipByUuid", Q_ARG(QUuid, m_uuid),
               Q_ARG(Mlt::Producer&, *producer));
}

void ReplaceAllPostJobAction::doAction()
{
    FilePropertiesPostJobAction::doAction();
    auto producer = openOutput(m_dstFile);
    if (!producer)
        return;
    callWindow(&MainWindow::singleton(), "replaceMediaByHash", Q_ARG(QString, m_hash),
               Q_ARG(Mlt::Producer&, *producer), Q_ARG(bool, false));
}

QString ProxyFinalizePostJobAction::finalName(const QString& pendingPath)
{
    const QFileInfo info(pendingPath);
    const QString name = info.fileName();
    return info.path() + '/' + name.section('.', 0, 0) + '.' + name.section('.', -1);
}

bool ProxyFinalizePostJobAction::finalize(const QString& pendingPath)
{
    const QString finalPath = finalName(pendingPath);
    // QFile::rename never replaces an existing file.
    if (QFile::rename(pendingPath, finalPath))
        return true;
    LOG_WARNING() << "failed to rename" << pendingPath << "as" << finalPath;
    QFile::remove(pendingPath);
    return false;
}

void ProxyFinalizePostJobAction::doAction()
{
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
    producer->set("kadrion:proxy", 1);
    producer->set("kadrion:resource", m_srcFile.toUtf8().constData());
    callWindow(&MainWindow::singleton(), "replaceMediaByHash", Q_ARG(QString, m_hash),
               Q_ARG(Mlt::Producer&, *producer), Q_ARG(bool, true));
}
