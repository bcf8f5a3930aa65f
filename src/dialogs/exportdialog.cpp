#include "exportdialog.h"
#include "ui_exportdialog.h"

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
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardItemModel>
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

// The style sheet's images live in the library's resources, which a static library
// must register itself.
static void initFormImages()
{
    Q_INIT_RESOURCE(images);
}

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
    , ui(new Ui::ExportDialog)
{
    setCaptionHeight(40);
    setCaptionVisible(true);
    initFormImages();
    ui->setupUi(mainFrame());
    placeOverWindow();
    setBorderRadius(5);
    setFocus();
    setTitle(tr("Export"));
    setMovable(true);
    connect(closeButton(), &QPushButton::clicked, this, &QWidget::close);

    ui->suffixListWidget->addItems({"MP4", "AVI", "MKV", "MP3"});
    const int suffix = settings().encodeSuffix();
    ui->suffixListWidget->setCurrentRow(suffix >= 0 && suffix < ui->suffixListWidget->count() ? suffix : 0);
    connect(ui->suffixListWidget, &QListWidget::currentTextChanged, this, &ExportDialog::onOutputSuffixChanged);
    connect(ui->suffixListWidget, &QListWidget::currentRowChanged, this, &ExportDialog::onOutputSuffixIndexChanged);
    onOutputSuffixChanged(ui->suffixListWidget->currentItem()->text());
    ui->exportProgressArea->hide();
    ui->exportDoneArea->hide();

    fillChoices();
    connectChoices();
    ui->outputNameLineEdit->setText(timestampName());
    m_exportFolder = settings().encodePath();
    addFolderButton();
    ui->saveToLineEdit->setText(outputFolder(m_exportFolder));

    connect(&JobQueue::singleton(), &JobQueue::jobAdded, this, &ExportDialog::onJobAdded);
    connect(ui->exportButton, &QPushButton::clicked, this, &ExportDialog::onExportButtonClicked);
    connect(ui->closeButton, &QPushButton::clicked, this, &ExportDialog::onCloseButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ExportDialog::onCancelButtonClicked);
    connect(ui->openFolderButton, &QPushButton::clicked, this, &ExportDialog::onOpenFolderButtonClicked);
    connect(ui->expandAudioButton, &QPushButton::clicked, this, &ExportDialog::onExpandAudioButtonClicked);
    ui->expandAudioButton->setCheckable(true);
    // The only radio button of its row: without this a click could never turn it off.
    ui->gpuAccelRadioButton->setAutoExclusive(false);
    ui->gpuAccelRadioButton->setChecked(settings().encodeUseHardware());
    connect(ui->gpuAccelRadioButton, &QRadioButton::clicked, this, &ExportDialog::onGpuAccelRadioButtonClicked);
    hideUnreadRows();
    ui->audioArea->hide();
}

ExportDialog::~ExportDialog() = default;

// The folder button sits inside the read-only folder field; its size and image come
// from the form's style sheet.
void ExportDialog::addFolderButton()
{
    auto* layout = new QHBoxLayout(ui->saveToLineEdit);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    auto* button = new QPushButton(ui->saveToLineEdit);
    button->setObjectName(QStringLiteral("lineEditButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tr("Choose the folder"));
    layout->addWidget(button);
    ui->saveToLineEdit->setTextMargins(0, 0, 40, 0);
    connect(button, &QPushButton::clicked, this, &ExportDialog::onSelectOutputFolderButtonClicked);
}

// Quality, video bit rate and the estimates are laid out but never read or filled in.
void ExportDialog::hideUnreadRows()
{
    const QList<QWidget*> unread {ui->label_10, ui->videoQualityArea, ui->qualityBestRadioButton,
                                  ui->qualityBetterRadioButton, ui->qualityGoodRadioButton, ui->label_14,
                                  ui->videoBitRateCombobox, ui->label, ui->label_2, ui->label_3, ui->label_4,
                                  ui->label_5};
    for (QWidget* widget : unread)
        widget->hide();
}

// Centred on the window, and whole on the window's screen even where the window is not.
void ExportDialog::placeOverWindow()
{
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
    ui->videoCodecCombo->addItem(QStringLiteral("H.264"), QStringLiteral("libx264"));
    ui->videoCodecCombo->addItem(QStringLiteral("HEVC"), QStringLiteral("libx265"));
    ui->resolutionCombobox->addItems({"480P", "720P", "1080P", "2K", "4K"});
    ui->frameRateComboBox->addItems({"24fps", "25fps", "30fps", "50fps", "60fps"});
    restoreIndex(ui->videoCodecCombo, settings().encodeVcodec());
    restoreIndex(ui->resolutionCombobox, settings().encodeResolution());
    restoreIndex(ui->frameRateComboBox, settings().encodeFrameRate());
    restoreIndex(ui->audioBitRateCombobox, settings().encodeABitrate());
    restoreIndex(ui->audioChannelCombobox, settings().encodeAChannel());
    ui->audioChannelCombobox->removeItem(2);
    if (ui->audioChannelCombobox->currentIndex() < 0)
        ui->audioChannelCombobox->setCurrentIndex(1);
    restoreIndex(ui->audioCodecCombobox, settings().encodeACodec());
    restoreIndex(ui->audioSampleRateCombobox, settings().encodeASampleRate());
    offerSampleRates();
    connect(ui->frameRateComboBox, &QComboBox::currentTextChanged, this, &ExportDialog::offerSampleRates);
}

// Matroska keeps times in whole milliseconds. AAC's lead-in of 1024 samples at 48000 Hz
// (21 ms) sets every 24 fps picture half a frame late, so readers that count frames at
// the rate round two pictures onto one. No muxer or engine setting moves the pictures
// apart from the sound, so that pair is not offered.
void ExportDialog::offerSampleRates()
{
    const QListWidgetItem* format = ui->suffixListWidget->currentItem();
    const bool halfFrameLate = format && format->text() == QLatin1String("MKV")
                               && ui->frameRateComboBox->currentText() == QLatin1String("24fps");
    auto* rates = qobject_cast<QStandardItemModel*>(ui->audioSampleRateCombobox->model());
    const int row = ui->audioSampleRateCombobox->findText(QStringLiteral("48000Hz"));
    if (!rates || row < 0)
        return;
    rates->item(row)->setEnabled(!halfFrameLate);
    if (halfFrameLate && ui->audioSampleRateCombobox->currentIndex() == row)
        ui->audioSampleRateCombobox->setCurrentIndex(ui->audioSampleRateCombobox->findText(QStringLiteral("44100Hz")));
}

// After the choices are restored, so that opening the dialog writes no setting.
void ExportDialog::connectChoices()
{
    const QList<QPair<QComboBox*, void (KadrionSettings::*)(int)>> choices {
        {ui->videoCodecCombo, &KadrionSettings::setEncodeVcodec},
        {ui->resolutionCombobox, &KadrionSettings::setEncodeResolution},
        {ui->frameRateComboBox, &KadrionSettings::setEncodeFrameRate},
        {ui->audioBitRateCombobox, &KadrionSettings::setEncodeABitrate},
        {ui->audioChannelCombobox, &KadrionSettings::setEncodeAChannel},
        {ui->audioCodecCombobox, &KadrionSettings::setEncodeACodec},
        {ui->audioSampleRateCombobox, &KadrionSettings::setEncodeASampleRate},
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
    ui->videoTitleArea->setVisible(video);
    ui->videoArea->setVisible(video);
    fillAudioCodecs(text);
    offerSampleRates();
}

// The audio encoders a format offers, named as readers name what they write. melt ends
// AAC in AVI with an empty chunk that fails to decode, so AVI carries MP3.
void ExportDialog::fillAudioCodecs(const QString& format)
{
    const QSignalBlocker blocker(ui->audioCodecCombobox);
    ui->audioCodecCombobox->clear();
    if (format == QLatin1String("AVI") || format == QLatin1String("MP3"))
        ui->audioCodecCombobox->addItem(QStringLiteral("mp3"), QStringLiteral("libmp3lame"));
    else
        ui->audioCodecCombobox->addItem(QStringLiteral("aac"), QStringLiteral("aac"));
    ui->audioCodecCombobox->setCurrentIndex(0);
}

void ExportDialog::onOutputSuffixIndexChanged(int row)
{
    settings().setEncodeSuffix(row);
}

void ExportDialog::onExpandAudioButtonClicked()
{
    ui->audioArea->setVisible(ui->audioArea->isHidden());
    ui->expandAudioButton->setChecked(ui->audioArea->isVisible());
}

void ExportDialog::onSelectOutputFolderButtonClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), outputFolder(m_exportFolder),
                                                             Util::getFileDialogOptions() | QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    m_exportFolder = folder;
    ui->saveToLineEdit->setText(folder);
    settings().setEncodePath(folder);
}

void ExportDialog::setInputsEnabled(bool enabled)
{
    for (QWidget* input : std::initializer_list<QWidget*> {ui->suffixListWidget, ui->outputNameLineEdit, ui->saveToLineEdit, ui->frameRateComboBox,
                                                           ui->resolutionCombobox, ui->videoCodecCombo, ui->audioCodecCombobox, ui->audioChannelCombobox,
                                                           ui->audioSampleRateCombobox, ui->audioBitRateCombobox, ui->gpuAccelRadioButton})
        input->setEnabled(enabled);
    for (QAbstractButton* quality : ui->buttonGroup->buttons())
        quality->setEnabled(enabled);
}

void ExportDialog::showIdle()
{
    ui->progressBar->setValue(0);
    ui->progressLabel->setText(QStringLiteral("0%"));
    ui->exportArea->show();
    ui->exportProgressArea->hide();
    ui->exportDoneArea->hide();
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
    ui->exportArea->hide();
    ui->exportProgressArea->show();
    ui->progressLabel->setText(QStringLiteral("0%"));
    ui->progressBar->setValue(0);
    setInputsEnabled(false);
    QApplication::processEvents();

    const QString name = ui->outputNameLineEdit->text().isEmpty() ? timestampName() : ui->outputNameLineEdit->text();
    const QString folder = writableOutputFolder(m_exportFolder);
    ui->saveToLineEdit->setText(folder);
    const QString suffix = ui->suffixListWidget->currentItem()->text().toLower();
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
    ui->progressLabel->setText(QStringLiteral("%1%").arg(percent));
    ui->progressBar->setValue(percent);
}

void ExportDialog::onFinished(AbstractJob*, bool success)
{
    if (success) {
        ui->exportDoneArea->show();
        ui->exportProgressArea->hide();
        m_exported = true;
        return;
    }
    // The job removed what it wrote; a file that had the name before is untouched.
    ui->progressLabel->setText(tr("Export failed!"));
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
        ui->expandAudioButton->setCheckable(true);
    // The only radio button of its row: without this a click could never turn it off.
    ui->gpuAccelRadioButton->setAutoExclusive(false);
    ui->gpuAccelRadioButton->setChecked(false);
        QMessageBox::information(this, QString(), QStringLiteral("GPU accelerated video encoding is not supported."));
    }
    settings().setEncodeUseHardware(ui->gpuAccelRadioButton->isChecked());
}

bool ExportDialog::checkForMissingFiles(Mlt::Producer* service, const QString& projectFile)
{
    return ExportJobDocument::missingFiles(
        service, projectFile, false,
        tr("Your project is missing some files.\n\nSave your project, close it, and reopen it.\n"
           "We will attempt to repair your project."));
}
