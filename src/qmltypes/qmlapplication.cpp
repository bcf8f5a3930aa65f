/*
 * Gives QML views the palette, window, clipboard, timecode and project-folder facts of the running
 * program, mostly by asking the main window or the engine controller. Filters are copied in two
 * steps: the controller fills its own filter clipboard, then that clipboard's XML goes to the
 * system clipboard. Pasting reads the system clipboard's text. Whether there is something to paste
 * is judged from both clipboards, with the system one remembered as a flag that
 * readSystemClipboard refreshes.
 */
#include "qmltypes/qmlapplication.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QPalette>
#include <QScopedPointer>
#include <limits>

#include "controllers/filtercontroller.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "qmltypes/clipboardfilters.h"
#include "windowrequests.h"

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

// The producer whose filters the filter panels show, as a handle of its own.
Mlt::Producer* attachedProducer()
{
    // The copy is a second handle on the same engine producer, and the caller deletes it. With
    // nothing attached an empty handle comes back, so the result is never null.
    Mlt::Producer* producer = MainWindow::singleton().filterController()->attachedModel()->producer();
    return producer ? new Mlt::Producer(*producer) : new Mlt::Producer;
}

} // namespace

QmlApplication& QmlApplication::singleton()
{
    static QmlApplication* instance = new QmlApplication;
    return *instance;
}

QmlApplication::QmlApplication()
{
    // Filters copied in another running copy of the program arrive through the system clipboard.
    // Its owner may be slow to answer: the first look waits until construction is over.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &QmlApplication::readSystemClipboard);
        QMetaObject::invokeMethod(this, &QmlApplication::readSystemClipboard, Qt::QueuedConnection);
    }
}

void QmlApplication::readSystemClipboard()
{
    // Only the mark is looked at here; the text is checked and loaded when pasted.
    m_systemClipboardHasFilters = ClipboardFilters::marked(QGuiApplication::clipboard()->text());
    // Emitted even when the flag keeps its value, because hasFiltersOnClipboard also depends on
    // the controller's clipboard, which may have changed.
    emit filtersClipboardChanged();
}

Qt::WindowModality QmlApplication::dialogModality()
{
    return Qt::ApplicationModal;
}

QDir QmlApplication::dataDir()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cd("share");
    return dir;
}

QPoint QmlApplication::mousePos()
{
    return QCursor::pos();
}

QColor QmlApplication::toolTipBaseColor()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

QColor QmlApplication::toolTipTextColor()
{
    return QApplication::palette().color(QPalette::ToolTipText);
}

QString QmlApplication::OS()
{
    return QStringLiteral("Linux");
}

QRect QmlApplication::mainWinRect()
{
    return MainWindow::singleton().geometry();
}

bool QmlApplication::hasFiltersOnClipboard()
{
    Mlt::Producer* clipboard = mlt().filtersClipboard();
    const bool own = clipboard && clipboard->is_valid() && clipboard->filter_count() > 0;
    return own || singleton().m_systemClipboardHasFilters;
}

double QmlApplication::devicePixelRatio()
{
    return MainWindow::singleton().devicePixelRatioF();
}

int QmlApplication::maxTextureSize()
{
    // The controller is a GLWidget only when it draws through OpenGL; otherwise the answer is 0.
    auto glWidget = dynamic_cast<Mlt::GLWidget*>(&mlt());
    return glWidget ? glWidget->maxTextureSize() : 0;
}

void QmlApplication::copyFilters()
{
    QScopedPointer<Mlt::Producer> producer(attachedProducer());
    mlt().copyFilters(producer.data());
    // Read after copyFilters, which fills it. If it is not valid, the system clipboard keeps the
    // text it had.
    Mlt::Producer* clipboard = mlt().filtersClipboard();
    if (clipboard && clipboard->is_valid())
        QGuiApplication::clipboard()->setText(mlt().XML(clipboard));
    // Not every platform tells of its own change at once.
    readSystemClipboard();
    emit filtersCopied();
}

void QmlApplication::pasteFilters()
{
    QScopedPointer<Mlt::Producer> producer(attachedProducer());
    // Asked before the clipboard is read, so a declined paste changes nothing and shows no
    // message.
    if (!confirmOutputFilter())
        return;
    QString refusal;
    QScopedPointer<Mlt::Producer> source(ClipboardFilters::fromText(QGuiApplication::clipboard()->text(), &refusal));
    // The refusal text, not the returned pointer, decides whether the paste goes on.
    if (!refusal.isEmpty()) {
        showStatusMessage(tr("The filters on the clipboard were not pasted: %1").arg(refusal));
        return;
    }
    mlt().pasteFilters(producer.data(), source.data());
    // Passes the model's own producer, since the handle above is deleted when this method returns.
    emit filtersPasted(MainWindow::singleton().filterController()->attachedModel()->producer());
}

QString QmlApplication::timecode(int frames)
{
    Mlt::Producer* producer = mlt().producer();
    if (!producer || !producer->is_valid())
        return QString();
    return QString::fromUtf8(producer->frames_to_time(frames, mlt_time_smpte_df));
}

QString QmlApplication::clockTimecode(int frames, double fps)
{
    // The rate is at least 1, so an fps of 0 cannot cause a division by zero. At 29.97 the rate is
    // 30: 1835 frames are 61 seconds and 5 frames, giving "00:01:01:05".
    const int rate = qMax(1, qRound(fps));
    const int seconds = frames / rate;
    return QString::asprintf("%02d:%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60, frames % rate);
}

int QmlApplication::audioChannels()
{
    return mlt().audioChannels();
}

QString QmlApplication::getNextProjectFile(const QString& fileName)
{
    if (!isProjectFolder())
        return QString();
    const QDir dir(mlt().projectFolder());
    const QFileInfo info(fileName);
    QString base = info.completeBaseName();
    QString suffix = info.suffix();
    // "clip.mp4" leads to "clip1.mp4". A name without a dot, such as "mp4", is taken as the suffix
    // alone and leads to "1.mp4".
    if (suffix.isEmpty()) {
        suffix = base;
        base.clear();
    }
    for (quint32 n = 1; n < std::numeric_limits<quint32>::max(); ++n) {
        const QString name = QString("%1%2.%3").arg(base).arg(n).arg(suffix);
        // The name is only looked up and no file is created, so a second call gives the same name
        // until the caller has written the file.
        if (!dir.exists(name))
            return dir.filePath(name);
    }
    return QString();
}

bool QmlApplication::isProjectFolder()
{
    const QString folder = mlt().projectFolder();
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

void QmlApplication::showStatusMessage(const QString& message, int timeoutSeconds)
{
    emit WindowRequests::singleton().statusMessage(message, timeoutSeconds);
}

bool QmlApplication::confirmOutputFilter()
{
    return MainWindow::singleton().filterController()->attachedModel()->confirmOutputFilter();
}
