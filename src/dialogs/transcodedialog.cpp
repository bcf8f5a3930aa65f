/*
 * Collects the user's choices for a conversion and hands them out through getters. The
 * deinterlace, frame rate, BT.709 and sub-clip answers are read from the widgets when asked, while
 * the format and the first check box are kept in fields that their slots update. Two check boxes
 * start hidden and appear when the caller asks for them. The on_ slots are bound by name in
 * setupUi, so renaming a widget or a slot breaks the link without a build error.
 */
#include "transcodedialog.h"
#include "ui_transcodedialog.h"

#include <QPushButton>

#include "mltcontroller.h"
#include "settings.h"

TranscodeDialog::TranscodeDialog(const QString& message, bool isProgressive, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TranscodeDialog)
    , m_format(0)
    , m_isChecked(false)
    , m_isProgressive(isProgressive)
{
    ui->setupUi(this);
    setWindowTitle(tr("Convert to Edit-friendly..."));
    ui->messageLabel->setText(message);
    ui->checkBox->hide();
    ui->subclipCheckBox->hide();
    ui->deinterlaceCheckBox->setChecked(false);

    // The frame rate widgets follow the check box. They are also disabled by hand, because toggled
    // fires only on a change and unchecking an unchecked box sends nothing.
    for (QWidget* w : {static_cast<QWidget*>(ui->fpsWidget), static_cast<QWidget*>(ui->fpsLabel),
                       static_cast<QWidget*>(ui->frcComboBox), static_cast<QWidget*>(ui->frcLabel)}) {
        connect(ui->fpsCheckBox, &QAbstractButton::toggled, w, &QWidget::setEnabled);
        w->setEnabled(false);
    }
    ui->fpsCheckBox->setChecked(false);
    ui->fpsWidget->setFps(Mlt::Controller::singleton().profile().fps());
    // The second argument is the item data that frameRateConversion returns, so the visible text
    // can be translated without changing what the caller gets.
    ui->frcComboBox->addItem(tr("Duplicate (fast)"), QString("dup"));
    ui->frcComboBox->addItem(tr("Blend"), QString("blend"));
    ui->frcComboBox->addItem(tr("Motion Compensation (slow)"), QString("mci"));
    ui->frcComboBox->setCurrentIndex(0);

    auto* advanced = new QPushButton(tr("Advanced"));
    advanced->setCheckable(true);
    connect(advanced, &QAbstractButton::toggled, ui->advancedWidget, &QWidget::setVisible);
    ui->buttonBox->addButton(advanced, QDialogButtonBox::ActionRole);
    const bool keepOpen = KadrionSettings::singleton().convertAdvanced();
    advanced->setChecked(keepOpen);
    ui->advancedCheckBox->setChecked(keepOpen);
    // Needed besides the connection: when keepOpen is false the button is already unchecked,
    // toggled does not fire, and the panel would stay as setupUi left it.
    ui->advancedWidget->setVisible(keepOpen);

    // Fills the label and m_format for position 0 without waiting for the slider, which reports
    // only changes.
    on_horizontalSlider_valueChanged(0);
}

TranscodeDialog::~TranscodeDialog()
{
    delete ui;
}

void TranscodeDialog::showCheckBox()
{
    ui->checkBox->show();
}

bool TranscodeDialog::isDeinterlaceChecked() const
{
    return ui->deinterlaceCheckBox->isChecked();
}

bool TranscodeDialog::isFpsOverrideChecked() const
{
    return ui->fpsCheckBox->isChecked();
}

double TranscodeDialog::fpsValue() const
{
    return ui->fpsWidget->fps();
}

QString TranscodeDialog::frameRateConversion() const
{
    return ui->frcComboBox->currentData().toString();
}

bool TranscodeDialog::isConvert709Checked() const
{
    return ui->convert709CheckBox->isChecked();
}

void TranscodeDialog::setConvert709Checked(bool checked)
{
    ui->convert709CheckBox->setChecked(checked);
}

void TranscodeDialog::showSubclipCheckBox()
{
    ui->subclipCheckBox->show();
}

bool TranscodeDialog::isSubclipChecked() const
{
    return ui->subclipCheckBox->isChecked();
}

void TranscodeDialog::setSubclipChecked(bool checked)
{
    ui->subclipCheckBox->setChecked(checked);
}

void TranscodeDialog::on_horizontalSlider_valueChanged(int position)
{
    switch (position) {
    case 0:
        ui->formatLabel->setText(tr("Lossy: I-frame–only %1").arg("H.264/AC-3 MP4"));
        break;
    case 1:
        // With m_isProgressive false, position 1 reads "Intermediate: ProRes/ALAC MOV".
        ui->formatLabel->setText(tr("Intermediate: %1").arg(m_isProgressive ? "DNxHR/ALAC MOV" : "ProRes/ALAC MOV"));
        break;
    case 2:
        ui->formatLabel->setText(tr("Lossless: %1").arg("Ut Video/PCM MKV"));
        break;
    default:
        break;
    }
    m_format = position;
}

// clicked comes from the user, not from setChecked, so checking the box in code would leave
// m_isChecked as it was.
void TranscodeDialog::on_checkBox_clicked(bool checked)
{
    m_isChecked = checked;
}

// Saved at once, whether or not the dialog is accepted; the constructor reads it to decide if the
// Advanced panel starts open.
void TranscodeDialog::on_advancedCheckBox_clicked(bool checked)
{
    KadrionSettings::singleton().setConvertAdvanced(checked);
}
