/*
 * Runs the export commands of the window: the timeline through a modal dialog, an EDL through a
 * script, and the current frame as an image, besides showing the application log. The timeline
 * export passes a memory check and tests for a producer and tracks before its dialog opens. The
 * frame export works in two steps: the action requests an image and returns, and
 * onGLWidgetImageReady carries on when the video widget signals that it is there.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "controllers/filtercontroller.h"
#include "dialogs/exportdialog.h"
#include "dialogs/saveimagedialog.h"
#include "dialogs/textviewerdialog.h"
#include "docks/recentdock.h"
#include "edlexporter.h"
#include "glwidget.h"
#include "logger.h"
#include "models/multitrackmodel.h"
#include "qmltypes/qmlfilter.h"
#include "util.h"

using namespace MainWindowShared;

namespace {

const char* const kEmptyTimeline = "Unable to export, timeline is empty.";

void tellEmptyTimeline(QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, QString(), QString::fromLatin1(kEmptyTimeline), QMessageBox::Ok, parent);
    box.setWindowModality(QmlApplication::dialogModality());
    box.exec();
}

} // namespace

// Asks the user only when memory is low. Save runs the save action, requests a restart and returns
// false; Ignore and Retry return true, so the caller goes on, Retry after a run of
// onAutosaveTimeout, which may ask again.
bool MainWindow::passesMemoryCheck()
{
    MainWindow* window = this;
    if (!Util::isMemoryLow())
        return true;
    mlt().pause();
    const auto answer = askUser(window, QMessageBox::Critical,
                                QObject::tr("You are running low on available memory!\n\n"
                                            "Please close other applications or web browser tabs and retry.\n"
                                            "Or save and restart Qovra."),
                                QMessageBox::Save | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry,
                                QMessageBox::Ignore);
    if (answer == QMessageBox::Save) {
        window->on_actionSave_triggered();
        window->requestRestart();
        return false;
    }
    if (answer == QMessageBox::Retry)
        window->onAutosaveTimeout();
    return true;
}

void MainWindow::onEncodeTriggered(bool run)
{
    if (!run || !passesMemoryCheck())
        return;
    if (!mlt().producer()) {
        LOG_DEBUG() << "onEncodeTriggered" << "No producer";
        tellEmptyTimeline(this);
        return;
    }
    // The order matters: each test dereferences what the one before found to be non-null.
    if (!m_multitrack || !m_multitrack->tractor() || m_multitrack->trackList().isEmpty()) {
        tellEmptyTimeline(this);
        return;
    }
    Mlt::Tractor* tractor = m_multitrack->tractor();
    // Only a seekable tractor is checked for missing files, as && stops at the first false; when
    // the check returns true the export ends here.
    if (mlt().isSeekable(tractor) && ExportDialog::checkForMissingFiles(tractor, currentFile())) {
        LOG_DEBUG() << "onEncodeTriggered" << "Not seekable";
        return;
    }
    ExportDialog dialog(tractor, this);
    connect(&dialog, &ExportDialog::statusMessage, this,
            [this](const QString& message, int timeout) { showStatusMessage(message, timeout); });
    dialog.exec();
}

void MainWindow::on_actionApplicationLog_triggered()
{
    TextViewerDialog dialog(this);
    QFile log(QDir(settings().appDataLocation()).filePath(QStringLiteral("qovra-log.txt")));
    QByteArray bytes;
    // A log that cannot be opened leaves the bytes empty, and the dialog then shows no text.
    if (log.open(QIODevice::ReadOnly | QIODevice::Text))
        bytes = log.readAll();
    // A zero byte ends the text (a log cut by a crash).
    const int zero = bytes.indexOf('\0');
    // indexOf gives -1 without a zero byte, and the whole log is shown; with the bytes abc, zero,
    // def it gives 3 and only abc is shown.
    dialog.setText(QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes));
    dialog.setWindowTitle(tr("Application Log"));
    dialog.exec();
}

void MainWindow::on_actionExportEDL_triggered()
{
    QString path = QFileDialog::getSaveFileName(this, tr("Export EDL"), Util::existingFolder(settings().savePath()),
                                                tr("EDL (*.edl);;All Files (*)"), nullptr,
                                                Util::getFileDialogOptions());
    if (path.isEmpty())
        return;
    // The comparison is case-sensitive and sees only the last suffix: cut becomes cut.edl, cut.v2
    // becomes cut.v2.edl, and cut.EDL becomes cut.EDL.edl.
    if (QFileInfo(path).suffix() != QLatin1String("edl"))
        path += QStringLiteral(".edl");
    if (Util::warnIfNotWritable(path, this, tr("Export EDL")))
        return;
    switch (EdlExporter::exportTo(EdlExporter::scriptPath(), mlt().XML(nullptr, true, true), path)) {
    case EdlExporter::Written:
        showStatusMessage(tr("Exported %1").arg(QFileInfo(path).fileName()), 5);
        break;
    case EdlExporter::ScriptUnreadable:
        showStatusMessage(tr("Failed to open export-edl.js"), 5);
        break;
    case EdlExporter::ScriptFailed:
        showStatusMessage(tr("A JavaScript error occurred during export."), 5);
        break;
    case EdlExporter::TargetUnwritable:
        showStatusMessage(tr("Unable to write file %1").arg(QFileInfo(path).fileName()), 5);
        break;
    }
}

void MainWindow::on_actionExportFrame_triggered()
{
    auto* video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
    if (!video || !mlt().producer()) {
        showStatusMessage(tr("Unable to export frame."), 5);
        return;
    }
    // No filter's on-screen controls in the picture.
    m_filterController->setCurrentFilter(QmlFilter::DeselectCurrentFilter);
    // Connected before the request, so that an image that is ready at once is not missed.
    connect(video, &Mlt::GLWidget::imageReady, this, &MainWindow::onGLWidgetImageReady);
    // onGLWidgetImageReady sets the stored scale again once the image is taken.
    mlt().setPreviewScale(0);
    video->requestImage();
    // A paused player shows no new frame by itself.
    mlt().refreshConsumer(false);
}

void MainWindow::onGLWidgetImageReady()
{
    auto* video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
    if (!video)
        return;
    const QImage image = video->image();
    // One request, one picture: without this each later image would run the slot again. It comes
    // before the dialogs, whose event loops could deliver another signal.
    disconnect(video, &Mlt::GLWidget::imageReady, this, nullptr);
    if (settings().playerGPU() || settings().playerPreviewScale() != 0)
        mlt().setPreviewScale(settings().playerPreviewScale());
    // On a multitrack the proxy setting alone is enough to ask; for other sources it takes
    // imageIsProxy. A null image skips the question and ends in the error message below.
    if (!image.isNull() && (video->imageIsProxy() || (mlt().isMultitrack() && settings().proxyEnabled()))) {
        QMessageBox box(QMessageBox::Question, tr("Export frame from proxy?"),
                        tr("This frame may be from a lower resolution proxy instead of the original "
                           "source.\n\nDo you still want to continue?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        box.setWindowModality(QmlApplication::dialogModality());
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    if (image.isNull()) {
        showStatusMessage(tr("Unable to export frame."), 5);
        return;
    }
    QImage picture = image;
    SaveImageDialog dialog(this, tr("Export Frame"), picture);
    dialog.exec();
    // No file name means that nothing was chosen, so it ends without a message.
    if (dialog.saveFile().isEmpty())
        return;
    // Only a picture that is really there joins the Recent list.
    if (!dialog.written()) {
        showStatusMessage(tr("Unable to write file %1").arg(QFileInfo(dialog.saveFile()).fileName()), 5);
        return;
    }
    m_recentDock->add(dialog.saveFile());
}
