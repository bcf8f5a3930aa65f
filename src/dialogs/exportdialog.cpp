#include "exportdialog.h"

#include "exportquestions.h"
#include "jobs/exportjobdocument.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <Mlt.h>

#include "jobs/jobqueue.h"
#include "jobs/meltjob.h"
#include "logger.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"
#include "util.h"

namespace {

QString timestampName()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// Restores a stored row; a row the list no longer has falls back to the first one,
// so every choice has a current entry.
void restoreIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

} // namespace

ExportDialog::ExportDialog(Mlt::Producer* service, QWidget* parent)
    : BaseDialog(parent)
    , m_service(service)
{
    setCaptionHeight(40);
    setCaptionVisible(true);
    buildForm();
    placeOverWindow();
    setBorderRadius(5);
    setFocus();
    setTitle(tr("Export"));
    setMovable(true);
    connect(closeButton(), &QPushButton::clicked, this, &QWidget::close);

    m_suffixList->addItems({"MP4", "AVI", "MKV", "MP3"});
    const int suffix = settings().encodeSuffix();
    m_suffixList->setCurrentRow(suffix >= 0 && suffix < m_suffixList->count() ? suffix : 0);
    connect(m_suffixList, &QListWidget::currentTextChanged, this, &ExportDialog::onOutputSuffixChanged);
    connect(m_suffixList, &QListWidget::currentRowChanged, this, &ExportDialog::onOutputSuffixIndexChanged);
    onOutputSuffixChanged(m_suffixList->currentItem()->text());
    m_exportProgressArea->hide();
    m_exportDoneArea->hide();

    fillChoices();
    connectChoices();
    m_nameEdit->setText(timestampName());
    m_exportFolder = settings().encodePath();
    m_saveToEdit->setText(outputFolder(m_exportFolder));

    connect(&JobQueue::singleton(), &JobQueue::jobAdded, this, &ExportDialog::onJobAdded);
    connect(m_exportButton, &QPushButton::clicked, this, &ExportDialog::onExportButtonClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &ExportDialog::onCloseButtonClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &ExportDialog::onCancelButtonClicked);
    connect(m_openFolderButton, &QPushButton::clicked, this, &ExportDialog::onOpenFolderButtonClicked);
    connect(m_expandAudioButton, &QPushButton::clicked, this, &ExportDialog::onExpandAudioButtonClicked);
    m_gpuAccel->setChecked(settings().encodeUseHardware());
    connect(m_gpuAccel, &QRadioButton::clicked, this, &ExportDialog::onGpuAccelRadioButtonClicked);
    m_audioArea->hide();
}

ExportDialog::~ExportDialog() = default;

// Centred on the window, and whole on the window's screen even where the window is not.
void ExportDialog::placeOverWindow()
{
    // The frame has not been laid out yet: without this it counts as 100 x 30.
    mainFrame()->resize(mainFrame()->sizeHint());
    adjustToContent();
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QPoint centre = window ? window->frameGeometry().center() : area.center();
    QRect frame(QPoint(), size());
    frame.moveCenter(centre);
    frame.moveLeft(qBound(area.left(), frame.left(), qMax(area.left(), area.right() + 1 - frame.width())));
    frame.moveTop(qBound(area.top(), frame.top(), qMax(area.top(), area.bottom() + 1 - frame.height())));
    move(frame.topLeft());
}

void ExportDialog::fillChoices()
{
    m_videoCodec->addItem(QStringLiteral("H.264"), QStringLiteral("libx264"));
    m_videoCodec->addItem(QStringLiteral("HEVC"), QStringLiteral("libx265"));
    m_resolution->addItems({"480P", "720P", "1080P", "2K", "4K"});
    m_frameRate->addItems({"24fps", "25fps", "30fps", "50fps", "60fps"});
    restoreIndex(m_videoCodec, settings().encodeVcodec());
    restoreIndex(m_resolution, settings().encodeResolution());
    restoreIndex(m_frameRate, settings().encodeFrameRate());
    restoreIndex(m_audioBitRate, settings().encodeABitrate());
    restoreIndex(m_audioChannel, settings().encodeAChannel());
    m_audioChannel->removeItem(2);
    if (m_audioChannel->currentIndex() < 0)
        m_audioChannel->setCurrentIndex(1);
    restoreIndex(m_audioCodec, settings().encodeACodec());
    restoreIndex(m_audioSampleRate, settings().encodeASampleRate());
}

// After the choices are restored, so that opening the dialog writes no setting.
void ExportDialog::connectChoices()
{
    const QList<QPair<QComboBox*, void (KadrionSettings::*)(int)>> choices {
        {m_videoCodec, &KadrionSettings::setEncodeVcodec},
        {m_resolution, &KadrionSettings::setEncodeResolution},
        {m_frameRate, &KadrionSettings::setEncodeFrameRate},
        {m_audioBitRate, &KadrionSettings::setEncodeABitrate},
        {m_audioChannel, &KadrionSettings::setEncodeAChannel},
        {m_audioCodec, &KadrionSettings::setEncodeACodec},
        {m_audioSampleRate, &KadrionSettings::setEncodeASampleRate},
    };
    for (const auto& choice : choices) {
        choice.first->installEventFilter(this);
        const auto setter = choice.second;
        connect(choice.first, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [setter](int index) { (settings().*setter)(index); });
    }
}

bool ExportDialog::eventFilter(QObject* object, QEvent* event)
{
    // Scrolling the panel must never change an export choice.
    if (qobject_cast<QComboBox*>(object))
        return event->type() == QEvent::Wheel;
    return BaseDialog::eventFilter(object, event);
}

QString ExportDialog::outputFolder(const QString& chosen)
{
    return QDir(chosen).exists() && !chosen.isEmpty()
               ? chosen
               : QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

// A fresh account may have no movies folder yet: it is made, and where that cannot be
// the home folder takes the export.
QString ExportDialog::writableOutputFolder(const QString& chosen)
{
    const QString folder = outputFolder(chosen);
    if (!folder.isEmpty() && QDir().mkpath(folder))
        return folder;
    LOG_WARNING() << "cannot make the export folder" << folder << "- exporting into the home folder";
    return QDir::homePath();
}

void ExportDialog::onOutputSuffixChanged(const QString& text)
{
    const bool video = text != QLatin1String("MP3");
    m_videoTitleArea->setVisible(video);
    m_videoArea->setVisible(video);
}

void ExportDialog::onOutputSuffixIndexChanged(int row)
{
    settings().setEncodeSuffix(row);
}

void ExportDialog::onExpandAudioButtonClicked()
{
    m_audioArea->setVisible(m_audioArea->isHidden());
    m_expandAudioButton->setChecked(m_audioArea->isVisible());
}

void ExportDialog::onSelectOutputFolderButtonClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), outputFolder(m_exportFolder),
                                                             Util::getFileDialogOptions() | QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    m_exportFolder = folder;
    m_saveToEdit->setText(folder);
    settings().setEncodePath(folder);
}

void ExportDialog::setInputsEnabled(bool enabled)
{
    for (QWidget* input : std::initializer_list<QWidget*> {m_suffixList, m_nameEdit, m_saveToEdit, m_frameRate,
                                                           m_resolution, m_videoCodec, m_audioCodec, m_audioChannel,
                                                           m_audioSampleRate, m_audioBitRate, m_gpuAccel})
        input->setEnabled(enabled);
    for (QAbstractButton* quality : m_qualityButtons->buttons())
        quality->setEnabled(enabled);
}

void ExportDialog::showIdle()
{
    m_progressBar->setValue(0);
    m_progressLabel->setText(QStringLiteral("0%"));
    m_exportArea->show();
    m_exportProgressArea->hide();
    m_exportDoneArea->hide();
    setInputsEnabled(true);
}

// An existing file is replaced only when the user says so.
bool ExportDialog::confirmTarget(const QString& target)
{
    if (!QFileInfo::exists(target))
        return true;
    QMessageBox box(QMessageBox::Question, tr("Export File"),
                    tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(target).fileName()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(QmlApplication::dialogModality());
    return box.exec() == QMessageBox::Yes;
}

void ExportDialog::onExportButtonClicked()
{
    m_exportArea->hide();
    m_exportProgressArea->show();
    m_progressLabel->setText(QStringLiteral("0%"));
    m_progressBar->setValue(0);
    setInputsEnabled(false);
    QApplication::processEvents();

    const QString name = m_nameEdit->text().isEmpty() ? timestampName() : m_nameEdit->text();
    const QString folder = writableOutputFolder(m_exportFolder);
    m_saveToEdit->setText(folder);
    const QString suffix = m_suffixList->currentItem()->text().toLower();
    const QString target = folder + '/' + name + '.' + suffix;
    if (!confirmTarget(target)) {
        showIdle();
        return;
    }
    m_targetPath = target;
    m_exported = false;
    Mlt::Controller::singleton().pause();
    if (!ExportQuestions::freeSpaceAccepted(this, folder, tr("Export File"))) {
        emit statusMessage(tr("Export canceled."), 5);
        showIdle();
        return;
    }
    Mlt::Controller::purgeMemoryPool();
    // Analysis jobs queue ahead of the export, which takes their results before it starts.
    ExportQuestions::offerAnalysis(m_service, this, windowTitle());
    enqueueMelt({m_targetPath});
    // A refused target has been explained by then; the form is the user's again.
    if (!m_exportJob)
        showIdle();
}

void ExportDialog::enqueueMelt(const QStringList& targets)
{
    if (!m_service || !m_service->is_valid() || targets.isEmpty())
        return;
    m_exportJob = createMeltJob(m_service, targets.first());
    if (m_exportJob)
        JobQueue::singleton().add(m_exportJob);
}

void ExportDialog::onJobAdded()
{
    const QList<AbstractJob*> jobs = JobQueue::singleton().jobs();
    if (jobs.isEmpty() || !m_exportJob || jobs.last() != m_exportJob)
        return;
    connect(m_exportJob, &AbstractJob::progressUpdated, this, &ExportDialog::onProgressUpdated);
    connect(m_exportJob, &AbstractJob::finished, this,
            [this](AbstractJob* job, bool success) { onFinished(job, success); });
}

void ExportDialog::onProgressUpdated(QStandardItem*, int percent)
{
    m_progressLabel->setText(QStringLiteral("%1%").arg(percent));
    m_progressBar->setValue(percent);
}

void ExportDialog::onFinished(AbstractJob*, bool success)
{
    if (success) {
        m_exportDoneArea->show();
        m_exportProgressArea->hide();
        m_exported = true;
        return;
    }
    // The job removed what it wrote; a file that had the name before is untouched.
    m_progressLabel->setText(tr("Export failed!"));
}

void ExportDialog::cancelExport()
{
    if (!m_exportJob)
        return;
    // The removed job ends its render and removes its partial file; the target keeps what it had.
    const int row = JobQueue::singleton().jobs().indexOf(m_exportJob);
    if (row >= 0)
        JobQueue::singleton().remove(JobQueue::singleton().index(row, 0));
    m_exportJob = nullptr;
}

void ExportDialog::onCancelButtonClicked()
{
    cancelExport();
    showIdle();
}

void ExportDialog::closeEvent(QCloseEvent* event)
{
    if (!m_exported)
        cancelExport();
    BaseDialog::closeEvent(event);
}

void ExportDialog::onCloseButtonClicked()
{
    close();
}

void ExportDialog::onOpenFolderButtonClicked()
{
    if (QFileInfo::exists(m_targetPath)) {
        Util::showInFolder(m_targetPath);
        close();
        return;
    }
    QMessageBox::information(this, tr("File does not exist"), tr("The file has been deleted or moved."));
}

void ExportDialog::onGpuAccelRadioButtonClicked(bool checked)
{
    if (checked && settings().encodeHardware().isEmpty() && !detectHardwareEncoders()) {
        m_gpuAccel->setChecked(false);
        QMessageBox::information(this, QString(), QStringLiteral("GPU accelerated video encoding is not supported."));
    }
    settings().setEncodeUseHardware(m_gpuAccel->isChecked());
}

bool ExportDialog::checkForMissingFiles(Mlt::Producer* service, const QString& projectFile)
{
    return ExportJobDocument::missingFiles(
        service, projectFile, false,
        tr("Your project is missing some files.\n\nSave your project, close it, and reopen it.\n"
           "We will attempt to repair your project."));
}
