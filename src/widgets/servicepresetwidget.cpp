/*
 * Offers the presets stored as files and lets the user apply, save and delete them. loadPresets()
 * lists the shared files of the "presets" folder first, then a blank row and the files of the
 * panel's own subfolder. Only m_sharedCount tells the two groups apart, so it has to follow each
 * change to the rows: applying and deleting use it to choose the folder. Saving goes to the
 * panel's own folder. A chosen preset leaves as a new Mlt::Properties through selected(); nothing
 * here deletes it afterwards, so the receiver has to.
 */
#include "servicepresetwidget.h"
#include "ui_servicepresetwidget.h"

#include "logger.h"
#include "presetfile.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"

#include <MltProperties.h>

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdlib>
#include <memory>

namespace {
const char* kPresetsFolder = "presets";
}

// The parent's object name is read once, here, so it must be set before this widget is built. When
// it is empty there is no folder of its own: only shared presets are listed, and saving is
// refused.
ServicePresetWidget::ServicePresetWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ServicePresetWidget)
    , m_widgetName(parent ? parent->objectName() : QString())
    , m_sharedCount(0)
{
    // Also connects the on_... slots by name, so they must keep matching the object names in the
    // form.
    ui->setupUi(this);
}

ServicePresetWidget::~ServicePresetWidget()
{
    delete ui;
}

QString ServicePresetWidget::presetFolder() const
{
    return QDir(KadrionSettings::singleton().appDataLocation())
        .filePath(QString::fromLatin1(kPresetsFolder) + '/' + m_widgetName);
}

bool ServicePresetWidget::isValidPresetName(const QString& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    // The backslash is refused on each platform, as it separates folders on Windows; a zero
    // character would cut the path short where it is passed on as a C string.
    return !name.contains('/') && !name.contains('\\') && !name.contains(QChar(0));
}

// Enters "presets" and then the panel's folder; false when either is missing.
bool ServicePresetWidget::enterPresetFolder(QDir& dir) const
{
    if (m_widgetName.isEmpty() || !isValidPresetName(m_widgetName))
        return false;
    // On failure dir may already have moved into "presets", so callers must not open or remove
    // files through it.
    return dir.cd(kPresetsFolder) && dir.cd(m_widgetName);
}

void ServicePresetWidget::loadPresets()
{
    ui->presetCombo->clear();
    // Reset before the early return, so that the count agrees with the emptied list.
    m_sharedCount = 0;
    QDir dir(KadrionSettings::singleton().appDataLocation());
    if (!dir.cd(kPresetsFolder))
        return;
    const auto sorting = QDir::Name | QDir::IgnoreCase;
    const QStringList shared = dir.entryList(QDir::Files, sorting);
    ui->presetCombo->addItems(shared);
    m_sharedCount = shared.size();
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, sorting);
    for (const QString& folder : folders) {
        // Compared with the real folder names rather than entered directly, so only a direct
        // subfolder can match.
        if (folder != m_widgetName)
            continue;
        QDir own(dir);
        if (!own.cd(folder))
            continue;
        // The blank row stands at index m_sharedCount: with 3 shared files they fill rows 0 to 2,
        // the blank is 3 and own presets start at 4. Choosing it gives empty properties.
        ui->presetCombo->addItem(QString(), QString(""));
        ui->presetCombo->addItems(own.entryList(QDir::Files | QDir::Readable, sorting));
    }
}

void ServicePresetWidget::savePreset(const Mlt::Properties& properties)
{
    QInputDialog dialog(this);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("Save Preset"));
    dialog.setLabelText(tr("Name:"));
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.textValue();
    if (name.isEmpty())
        return;
    if (!isValidPresetName(name)) {
        QMessageBox box(QMessageBox::Warning, tr("Save Preset"),
                        tr("A preset name cannot contain slashes or be \".\" or \"..\"."),
                        QMessageBox::Ok, this);
        box.setWindowModality(QmlApplication::dialogModality());
        box.exec();
        return;
    }
    if (!savePreset(properties, name)) {
        QMessageBox box(QMessageBox::Warning, tr("Save Preset"),
                        tr("The preset %1 could not be written in %2.").arg(name, presetFolder()), QMessageBox::Ok,
                        this);
        box.setWindowModality(QmlApplication::dialogModality());
        box.exec();
        return;
    }
    loadPresets();
    // Select the panel's own entry, not a shared file of the same name.
    for (int i = m_sharedCount; i < ui->presetCombo->count(); ++i) {
        if (ui->presetCombo->itemText(i) == name) {
            // Setting the index in code does not fire activated(), so the saved preset is not
            // applied again.
            ui->presetCombo->setCurrentIndex(i);
            break;
        }
    }
}

bool ServicePresetWidget::savePreset(const Mlt::Properties& properties, const QString& name)
{
    // The name becomes a file name: anything that could reach outside the folder is refused.
    if (!isValidPresetName(name) || !isValidPresetName(m_widgetName)) {
        LOG_WARNING() << "refused preset name" << name << "for" << m_widgetName;
        return false;
    }
    // Written only into the panel's own folder: when that cannot be made, nowhere.
    QDir dir(KadrionSettings::singleton().appDataLocation());
    const QString folder = QString::fromLatin1(kPresetsFolder) + '/' + m_widgetName;
    // mkpath() also succeeds when the folder already exists, and makes "presets" itself if needed.
    if (!dir.mkpath(folder) || !enterPresetFolder(dir)) {
        LOG_ERROR() << "Failed to make the preset folder" << dir.filePath(folder);
        return false;
    }
    return saveProperties(properties, dir.filePath(name));
}

void ServicePresetWidget::saveDefaultPreset(const Mlt::Properties& properties)
{
    // The name is translated, so the file written depends on the language in use. An existing one
    // is overwritten, and a failure is only logged.
    savePreset(properties, tr("(defaults)"));
}

void ServicePresetWidget::on_presetCombo_activated(int index)
{
    const QString name = ui->presetCombo->itemText(index);
    QDir dir(KadrionSettings::singleton().appDataLocation());
    // Shared files lie directly in "presets"; the panel's own ones in its folder.
    if (index < m_sharedCount) {
        if (!dir.cd(kPresetsFolder))
            return;
    } else if (!enterPresetFolder(dir)) {
        return;
    }
    const QString path = dir.filePath(name);
    QByteArray head;
    QFile file(path);
    // A file that fails the check ends here without a signal, so the receiver keeps its current
    // values.
    if (!name.isEmpty() && !PresetFile::check(path))
        return;
    if (!name.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // Three bytes tell the formats apart: "---" opens a YAML document, as saveProperties()
        // writes; anything else goes to the plain properties loader.
        head = file.read(3);
        file.close();
    }
    Mlt::Properties* properties = nullptr;
    if (head == "---") {
        properties = Mlt::Properties::parse_yaml(path.toUtf8().constData());
        if (properties && !properties->is_valid()) {
            delete properties;
            properties = nullptr;
        }
        if (!properties)
            LOG_WARNING() << "failed to read preset" << path;
    } else if (!name.isEmpty() && QFileInfo(path).isFile()) {
        properties = new Mlt::Properties;
        properties->load(path.toUtf8().constData());
    }
    // Reached for the blank row, a missing file or YAML that does not parse: the receiver gets an
    // empty set, not null.
    if (!properties)
        properties = new Mlt::Properties;
    emit selected(properties);
}

void ServicePresetWidget::on_savePresetButton_clicked()
{
    emit saveClicked();
}

void ServicePresetWidget::on_deletePresetButton_clicked()
{
    const QString name = ui->presetCombo->currentText();
    QMessageBox box(QMessageBox::Question, tr("Delete Preset"),
                    tr("Are you sure you want to delete %1?").arg(name),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(QmlApplication::dialogModality());
    if (box.exec() != QMessageBox::Yes)
        return;
    const int index = ui->presetCombo->currentIndex();
    // A shared preset lies directly in "presets"; the panel's own in its folder.
    QDir dir(KadrionSettings::singleton().appDataLocation());
    const bool shared = index >= 0 && index < m_sharedCount;
    // The condition itself moves dir into the right folder, so remove() must stay behind it. The
    // name check keeps the blank row from removing any file.
    if (isValidPresetName(name) && (shared ? dir.cd(kPresetsFolder) : enterPresetFolder(dir)))
        dir.remove(name);
    if (index >= 0) {
        ui->presetCombo->removeItem(index);
        // Keeps the split in place: with 3 shared files, deleting row 1 moves the blank row from 3
        // to 2, which a count of 3 would take for a shared file.
        if (index < m_sharedCount)
            --m_sharedCount;
    }
    ui->presetCombo->setCurrentIndex(0);
}

bool saveProperties(const Mlt::Properties& properties, const QString& path)
{
    // serialise_yaml() is not a const method, hence the copy.
    Mlt::Properties copy(properties);
    // The string comes from C code and must be released with free(), not delete.
    std::unique_ptr<char, decltype(&std::free)> yaml(copy.serialise_yaml(), &std::free);
    QFile file(path);
    // Opening empties an existing preset of that name; no question is asked first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LOG_ERROR() << "Failed to save preset: " + path;
        return false;
    }
    if (yaml)
        file.write(yaml.get());
    file.close();
    return true;
}
