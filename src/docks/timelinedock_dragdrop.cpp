#include "timelinedock.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QQuickWidget>
#include <QUrl>

#include "constants.h"
#include "dialogs/longuitask.h"
#include "foreignclipxml.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "proxymanager.h"
#include "util.h"

// Drags over the dock, the clipboard and the keys the view leaves.

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

const QString kFileSeparator = QStringLiteral(",file://");

Mlt::Producer* openDroppedFile(const QString& path)
{
    if (path.endsWith(QLatin1String(".mlt")) || path.endsWith(QLatin1String(".xml"))) {
        auto producer = new Mlt::Producer(mlt().profile(), "xml", path.toUtf8().constData());
        if (producer->is_valid()) {
            producer->set("kadrion:virtual", 1);
            producer->set("resource", path.toUtf8().constData());
        }
        return producer;
    }
    return new Mlt::Producer(mlt().profile(), path.toUtf8().constData());
}

void addDroppedFile(Mlt::Playlist& playlist, const QString& path)
{
    const QString refusal = MltXmlChecker::refusalOfAddedFile(path);
    if (!refusal.isEmpty()) {
        const QString message = QObject::tr("%1 was not added: %2.").arg(Util::baseName(path), refusal);
        LOG_WARNING() << message;
        MainWindow::singleton().showStatusMessage(message);
        return;
    }
    std::unique_ptr<Mlt::Producer> producer(openDroppedFile(path));
    if (!producer->is_valid())
        return;
    if (QString::fromUtf8(producer->get("mlt_service")) == QLatin1String("avformat")
        && producer->get_int("seekable") == 0) {
        MainWindow::singleton().showStatusMessage(QObject::tr("Not adding non-seekable file: ")
                                                  + Util::baseName(path));
        return;
    }
    std::unique_ptr<Mlt::Producer> prepared(mlt().setupNewProducer(producer.get()));
    ProxyManager::generateIfNotExists(*prepared, true);
    playlist.append(*prepared, producer->get_in(), producer->get_out());
}

} // namespace

// Clip XML on the clipboard wins over the source only when it came later.
bool clipboardHoldsNewerClip(const QString& text)
{
    if (!text.contains(QLatin1String("<mlt ")))
        return false;
    MainWindow& window = MainWindow::singleton();
    if (!(window.sourceUpdatedAt() < window.clipboardUpdatedAt()))
        return false;
    return !text.contains(QLatin1String("kadrion:filtersClipboard"));
}

// Dropped files become one playlist of the seekable ones; clip XML from another
// program passes the project checks first.
QString urlListToPlaylistXml(const QString& xml, QString* refusal)
{
    if (!xml.startsWith(QLatin1String("file://")))
        return ForeignClipXml::checked(xml, refusal);
    LongUiTask task(QObject::tr("Drop Files"));
    Mlt::Playlist playlist(mlt().profile());
    QList<QUrl> urls;
    for (QString piece : xml.split(kFileSeparator)) {
        if (!piece.startsWith(QLatin1String("file://")))
            piece.prepend(QLatin1String("file://"));
        urls << QUrl(Util::removeFileScheme(QUrl(piece)));
    }
    const int count = urls.size();
    int i = 0;
    for (const QString& path : Util::sortedFileList(urls)) {
        // The test may put another resource in the text it is given.
        QString resource = path;
        if (MainWindow::singleton().isOwnProjectFile(resource, false))
            continue;
        task.updateProgress(Util::baseName(path), i, count);
        ++i;
        addDroppedFile(playlist, path);
    }
    return mlt().XML(&playlist);
}

namespace {

// A clip taken from the media bin stays there: the drop copies it, when the drag offers that.
void acceptAsCopy(QDropEvent* event)
{
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

} // namespace

// The view is the widget under the mouse and the target of every drag: it takes
// only files. Drags of clip XML are the dock's, at the view's positions.
bool TimelineDock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_quickView)
        return QDockWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
        m_clipDragInView = static_cast<QDragEnterEvent*>(event)->mimeData()->hasFormat(ClipMimeType);
        if (!m_clipDragInView)
            return false;
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return true;
    case QEvent::DragMove:
        if (m_clipDragInView)
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        return m_clipDragInView;
    case QEvent::DragLeave:
        if (!m_clipDragInView)
            return false;
        m_clipDragInView = false;
        dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
        return true;
    case QEvent::Drop:
        if (!m_clipDragInView)
            return false;
        m_clipDragInView = false;
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

void TimelineDock::dragEnterEvent(QDragEnterEvent* event)
{
    const bool hasXml = event->mimeData()->hasFormat(ClipMimeType);
    LOG_DEBUG() << Q_FUNC_INFO << (hasXml ? "true" : "false");
    if (hasXml)
        acceptAsCopy(event);
}

void TimelineDock::dragMoveEvent(QDragMoveEvent* event)
{
    emit dragging(event->posF(), event->mimeData()->text().toInt());
    if (event->mimeData()->hasFormat(ClipMimeType))
        acceptAsCopy(event);
}

void TimelineDock::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event)
    emit dropped();
}

void TimelineDock::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasFormat(ClipMimeType) && currentTrack() >= 0) {
        const QByteArray data = event->mimeData()->data(ClipMimeType);
        emit dropAccepted(QString::fromUtf8(data.constData(), qstrnlen(data.constData(), data.size())));
        acceptAsCopy(event);
    }
    emit dropped();
}

void TimelineDock::copyClip(int trackIndex, int clipIndex)
{
    if (trackIndex < 0)
        trackIndex = currentTrack();
    if (clipIndex < 0)
        clipIndex = clipAtPlayheadOnTrack(trackIndex);
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    if (!info || !info->producer)
        return;
    const QString xml = mlt().XML(info->producer);
    Mlt::Producer copy(mlt().profile(), "xml-string", xml.toUtf8().constData());
    if (!copy.is_valid())
        return;
    copy.set_speed(0);
    copy.seek(info->frame_in);
    copy.set_in_and_out(info->frame_in, info->frame_out);
    mlt().setSavedProducer(&copy);
    QApplication::clipboard()->setText(mlt().XML(&copy));
    emit clipCopied();
}

// Keys the view and the dock leave go to the window's key map, also while the
// dock floats; they stop here so the window does not see them twice.
void TimelineDock::keyPressEvent(QKeyEvent* event)
{
    QDockWidget::keyPressEvent(event);
    if (!event->isAccepted())
        QCoreApplication::sendEvent(&MainWindow::singleton(), event);
    event->accept();
}

void TimelineDock::keyReleaseEvent(QKeyEvent* event)
{
    QDockWidget::keyReleaseEvent(event);
    if (!event->isAccepted())
        QCoreApplication::sendEvent(&MainWindow::singleton(), event);
    event->accept();
}
