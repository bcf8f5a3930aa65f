/*
 * Keeps the user's list of hardware encoders and the switch for using them in step, both stored in
 * KadrionSettings. The dialog edits the list, and saving it empty turns the switch off. Loading a
 * preset then reads the check box and the list to choose a codec.
 */
#include "encodedock.h"

#include "dialogs/listselectiondialog.h"
#include "jobs/hardwareencoderprobe.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"
#include "ui_encodedock.h"

#include <QDialogButtonBox>
#include <QPushButton>

// Which hardware encoders the exports may use.

bool EncodeDock::detectHardwareEncoders()
{
    return HardwareEncoderProbe::detectAndStore(
        [this](const QString& message, int timeout) { emit statusMessage(message, timeout); });
}

void EncodeDock::on_hwencodeButton_clicked()
{
    KadrionSettings& settings = KadrionSettings::singleton();
    ListSelectionDialog dialog(hardwareCodecs(), this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setWindowTitle(tr("Configure Hardware Encoding"));
    dialog.checkItems(settings.encodeHardware());
    QPushButton* detect = dialog.buttonBox()->addButton(tr("Detect"), QDialogButtonBox::ResetRole);
    bool detectAsked = false;
    connect(detect, &QPushButton::clicked, &dialog, [&] {
        detectAsked = true;
        dialog.reject();
    });
    if (dialog.exec() == QDialog::Accepted) {
        const QStringList ticked = dialog.checkedItems();
        settings.setEncodeHardware(ticked);
        if (ticked.isEmpty()) {
            ui->hwencodeCheckBox->setChecked(false);
            settings.setEncodeUseHardware(false);
        }
    }
    // Waits until the dialog has closed. Detect rejects it, so ticks made before that click are
    // not saved.
    if (detectAsked)
        detectHardwareEncoders();
}

void EncodeDock::on_hwencodeCheckBox_clicked(bool checked)
{
    KadrionSettings& settings = KadrionSettings::singleton();
    if (checked && settings.encodeHardware().isEmpty() && !detectHardwareEncoders())
        ui->hwencodeCheckBox->setChecked(false);
    // Reads the box again instead of using checked, since a failed detection may just have cleared
    // it.
    settings.setEncodeUseHardware(ui->hwencodeCheckBox->isChecked());
    // Loads the default preset anew, so that its libx264 is mapped to the codec that fits the new
    // setting.
    resetOptions();
}
