/*
 * Changes the player's video delay while the dialog is open. The slider, spin box, apply and undo
 * handlers all end in setDelay, which stores a new value and resets the consumer; rejecting the
 * dialog passes it the value read at construction.
 */
#include "systemsyncdialog.h"
#include "ui_systemsyncdialog.h"

#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"

SystemSyncDialog::SystemSyncDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SystemSyncDialog)
    , m_oldValue(KadrionSettings::singleton().playerVideoDelayMs())
{
    ui->setupUi(this);
    ui->undoButton->setIcon(QIcon::fromTheme("edit-undo",
                                             QIcon(":/icons/oxygen/32x32/actions/edit-undo.png")));
    ui->syncSlider->setValue(m_oldValue);
    ui->applyButton->hide();
}

SystemSyncDialog::~SystemSyncDialog()
{
    delete ui;
}

void SystemSyncDialog::setDelay(int ms)
{
    KadrionSettings& settings = KadrionSettings::singleton();
    // An unchanged value skips the consumer reset, for example when an edit finishes without a
    // change.
    if (ms != settings.playerVideoDelayMs()) {
        LOG_DEBUG() << "video delay" << ms << "ms";
        settings.setPlayerVideoDelayMs(ms);
        Mlt::Controller::singleton().resetConsumer();
    }
    ui->applyButton->hide();
}

void SystemSyncDialog::on_syncSlider_sliderReleased()
{
    setDelay(ui->syncSlider->value());
}

void SystemSyncDialog::on_syncSpinBox_editingFinished()
{
    ui->syncSlider->setValue(ui->syncSpinBox->value());
    setDelay(ui->syncSpinBox->value());
}

void SystemSyncDialog::on_buttonBox_rejected()
{
    setDelay(m_oldValue);
}

void SystemSyncDialog::on_undoButton_clicked()
{
    // Undo goes to a delay of 0, not to m_oldValue.
    ui->syncSlider->setValue(0);
    setDelay(0);
}

// A new number is only pending until setDelay runs, which hides the button again.
void SystemSyncDialog::on_syncSpinBox_valueChanged(int value)
{
    Q_UNUSED(value)
    ui->applyButton->show();
}

void SystemSyncDialog::on_applyButton_clicked()
{
    setDelay(ui->syncSpinBox->value());
}
