/*
 * Runs the preset tree and the codec lists of an export panel. The constructor restores saved
 * choices, builds the tree, asks the engine for its formats and codecs, and applies the defaults.
 * The tree is a standard item model behind a sorting and filtering proxy; a row's kPresetRole
 * holds a file name for a custom preset or a repository key for a stock one, and a click uses it
 * to find the properties and load them into the widgets. Adding a preset writes a file and
 * rebuilds the tree, while removing one deletes the file and its row.
 */
#include "encodedock.h"

#include "dialogs/addencodepresetdialog.h"
#include "jobs/encodejob.h"
#include "jobs/hardwareencoderprobe.h"
#include "logger.h"
#include "mltcontroller.h"
#include "presetfile.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"
#include "ui_encodedock.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QThread>
#include <Mlt.h>

namespace {
// The visible text may be shortened or grouped, so the full file name or key is kept under this
// role.
const int kPresetRole = Qt::UserRole + 1;
const char* kStockPrefix = "consumer/avformat/";

// Finds the first direct child with exactly this text, or null; both preset loaders use it to
// reuse a group instead of adding it twice.
QStandardItem* childWithText(QStandardItem* parent, const QString& text)
{
    for (int i = 0; i < parent->rowCount(); ++i) {
        if (parent->child(i)->text() == text)
            return parent->child(i);
    }
    return nullptr;
}

// The names an engine "list" property holds, as the consumer leaves them.
QStringList engineList(Mlt::Properties& consumer, const char* name)
{
    QStringList names;
    // Without a list under this name the wrapper is not valid, and the caller gets an empty list.
    Mlt::Properties list(static_cast<mlt_properties>(consumer.get_data(name)));
    if (!list.is_valid())
        return names;
    for (int i = 0; i < list.count(); ++i)
        names << QString::fromUtf8(list.get(i));
    return names;
}

// A preset name becomes a file name in the presets folder: nothing that could
// lead out of it.
bool isSafePresetName(const QString& name)
{
    // The last test refuses two dots in a row anywhere: "a..b" fails, "a.b" passes.
    return !name.contains('/') && !name.contains('\\') && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QLatin1String(".."));
}
}

EncodeDock::EncodeDock(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui::EncodeDock)
    , presets(Mlt::Repository::presets())
    , profiles(Mlt::Profile::list())
{
    ui->setupUi(this);
    ui->stopCaptureButton->hide();
    const bool advanced = KadrionSettings::singleton().encodeAdvanced();
    ui->advancedButton->setChecked(advanced);
    ui->advancedCheckBox->setChecked(advanced);
    // setChecked does not send clicked, so the slot is called by hand to bring the panel in line
    // with the restored button.
    on_advancedButton_clicked(ui->advancedButton->isChecked());
    ui->parallelCheckbox->setChecked(KadrionSettings::singleton().encodeParallelProcessing());
    ui->videoCodecThreadsSpinner->setMaximum(QThread::idealThreadCount());
    if (QThread::idealThreadCount() <= 2)
        ui->parallelCheckbox->hide();
    toggleViewAction()->setIcon(windowIcon());
    connect(ui->videoBitrateCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &EncodeDock::on_videoBufferDurationChanged);
    connect(ui->videoBufferSizeSpinner, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &EncodeDock::on_videoBufferDurationChanged);

    // The source model has to be set before loadPresets, which fetches it from the proxy and uses
    // it unchecked. The dock is its parent and deletes it.
    presetsModel.setSourceModel(new QStandardItemModel(this));
    presetsModel.setFilterCaseSensitivity(Qt::CaseInsensitive);
    ui->presetsTree->setModel(&presetsModel);
    loadPresets();
    fillCodecLists();
    // One start of the timer leads to one call of startImmediateJob.
    m_captureStart.setSingleShot(true);
    connect(&m_captureStart, &QTimer::timeout, this, &EncodeDock::startImmediateJob);
    // The saved switch alone is not enough: with no hardware encoder in the settings the box stays
    // unchecked.
    ui->hwencodeCheckBox->setChecked(KadrionSettings::singleton().encodeUseHardware()
                                     && !KadrionSettings::singleton().encodeHardware().isEmpty());
    applyDefaults();
}

EncodeDock::~EncodeDock()
{
    // A job that is still there is stopped before anything below is freed.
    if (immediateJob)
        immediateJob->stop();
    delete m_captureListener;
    delete ui;
    delete presets;
    delete profiles;
    delete immediateJob;
}

// Asks the engine for its formats and codecs instead of keeping a fixed list. With "list" as the
// value, starting the avformat consumer makes it leave the names as data on its properties, so
// they can be read only after start.
void EncodeDock::fillCodecLists()
{
    Mlt::Consumer consumer(Mlt::Controller::singleton().profile(), "avformat");
    consumer.set("f", "list");
    consumer.set("acodec", "list");
    consumer.set("vcodec", "list");
    consumer.start();
    consumer.stop();

    // Adding the first item changes the current index, so signals are held back until the format
    // list is complete.
    ui->formatCombo->blockSignals(true);
    for (const QString& name : engineList(consumer, "f")) {
        if (ui->formatCombo->findText(name, Qt::MatchExactly) < 0)
            ui->formatCombo->addItem(name);
    }
    ui->formatCombo->model()->sort(0);
    // Inserted after the sort, so that this entry stays at index 0 whatever its translation; the
    // two codec lists do the same.
    ui->formatCombo->insertItem(0, tr("Automatic from extension"));
    ui->formatCombo->blockSignals(false);

    for (const QString& name : engineList(consumer, "acodec"))
        ui->audioCodecCombo->addItem(name);
    ui->audioCodecCombo->model()->sort(0);
    ui->audioCodecCombo->insertItem(0, tr("Default for format"));

    for (const QString& name : engineList(consumer, "vcodec")) {
        if (name != QLatin1String("nvenc") && name != QLatin1String("wrapped_avframe"))
            ui->videoCodecCombo->addItem(name);
    }
    ui->videoCodecCombo->model()->sort(0);
    ui->videoCodecCombo->insertItem(0, tr("Default for format"));
}

// The one path back to the defaults, shared by the constructor, the reset button and a click on a
// preset row that carries no name.
void EncodeDock::applyDefaults()
{
    isDefaultSettings = true;
    resetOptions();
    onProfileChanged();
}

// Returns an empty string when the folder does not exist or could not be created, so callers test
// for that before building a path. Only saving a preset passes true; reading and deleting do not
// create the folder.
QString EncodeDock::customPresetFolder(bool create) const
{
    QDir dir(KadrionSettings::singleton().appDataLocation());
    const QString path = QStringLiteral("presets/encode");
    if (create && !dir.mkpath(path))
        return QString();
    return dir.exists(path) ? dir.filePath(path) : QString();
}

// Rebuilds the whole tree. Custom has to be appended before Stock, because the two add methods
// find their parents as source rows 0 and 1. Sorting is done by the proxy and leaves those source
// rows in place.
void EncodeDock::loadPresets()
{
    auto model = static_cast<QStandardItemModel*>(presetsModel.sourceModel());
    model->clear();
    model->appendRow(new QStandardItem(tr("Custom")));
    addCustomPresets(model);
    auto stock = new QStandardItem(tr("Stock"));
    model->appendRow(stock);
    // This row gets no kPresetRole, which is how a click on it leads to applyDefaults.
    stock->appendRow(new QStandardItem(tr("Default")));
    addStockPresets(model);
    presetsModel.sort(0);
    ui->presetsTree->expandAll();
}

void EncodeDock::addCustomPresets(QStandardItemModel* model)
{
    QStandardItem* custom = model->item(0);
    const QString folder = customPresetFolder(false);
    if (folder.isEmpty())
        return;
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot);
    for (const QString& file : files) {
        QStringList parts = file.split(')');
        QStandardItem* parent = custom;
        // A name of the form group)name is filed under its group: "Web)Small" becomes Small below
        // Web. A name with an opening bracket, such as "Small (Web)", is not a group and stays
        // whole.
        if (parts.size() > 1 && !parts.at(1).isEmpty() && !file.contains('(')) {
            parent = childWithText(custom, parts.first());
            if (!parent) {
                parent = new QStandardItem(parts.first());
                parent->setData(QString(""), kPresetRole);
                custom->appendRow(parent);
            }
            parts.removeFirst();
        }
        auto item = new QStandardItem(parts.join(')'));
        // The role keeps the whole file name, group part included, since loading and deleting need
        // it.
        item->setData(file, kPresetRole);
        parent->appendRow(item);
    }
}

// Lists the repository's avformat presets that are not marked hidden. The shown name comes from
// the preset's own metadata or, without that, from its key; the part before the first slash then
// becomes a group, so "Audio/Deep/FLAC" is the row Deep/FLAC below Audio.
void EncodeDock::addStockPresets(QStandardItemModel* model)
{
    QStandardItem* stock = model->item(1);
    for (int i = 0; presets && i < presets->count(); ++i) {
        const QString key = QString::fromUtf8(presets->get_name(i));
        if (!key.startsWith(kStockPrefix))
            continue;
        int size = 0;
        // The value stored under the key is itself a property list, wrapped here to read its
        // metadata.
        Mlt::Properties preset(static_cast<mlt_properties>(presets->get_data(i, size)));
        if (!preset.is_valid() || preset.get_int("meta.preset.hidden"))
            continue;
        QString name = QString::fromUtf8(preset.get("meta.preset.name"));
        if (name.isEmpty()) {
            name = key.mid(int(strlen(kStockPrefix)));
            QStringList parts = name.split('/');
            // When the first part names a profile it moves to the end: the key
            // consumer/avformat/dv_pal/DVD gives "DVD (dv_pal)" if dv_pal is a known profile.
            // Otherwise it stays in front and becomes the group.
            if (parts.size() > 1 && profiles && profiles->get_data(parts.first().toUtf8().constData())) {
                const QString mode = parts.takeFirst();
                name = QStringLiteral("%1 (%2)").arg(parts.join('/'), mode);
            }
        }
        QStringList parts = name.split('/');
        QStandardItem* parent = stock;
        if (parts.size() > 1) {
            parent = childWithText(stock, parts.first());
            if (!parent) {
                parent = new QStandardItem(parts.first());
                stock->appendRow(parent);
            }
            parts.removeFirst();
        }
        auto item = new QStandardItem(parts.join('/'));
        item->setData(key, kPresetRole);
        if (preset.get("meta.preset.note"))
            item->setToolTip(QStringLiteral("<p>%1</p>").arg(QString::fromUtf8(preset.get("meta.preset.note"))));
        parent->appendRow(item);
    }
}

// Custom presets lie directly below Custom or one group deeper, so the parent and the grandparent
// are compared. The text is the translated one that loadPresets used.
bool EncodeDock::isCustomPresetRow(const QModelIndex& index) const
{
    const QModelIndex parent = index.parent();
    return parent.data().toString() == tr("Custom") || parent.parent().data().toString() == tr("Custom");
}

void EncodeDock::on_presetsTree_clicked(const QModelIndex& index)
{
    // The two top rows have no parent and are not presets.
    if (!index.isValid() || !index.parent().isValid())
        return;
    const QString name = index.data(kPresetRole).toString();
    if (name.isEmpty()) {
        applyDefaults();
        return;
    }
    Mlt::Properties* preset = nullptr;
    if (isCustomPresetRow(index)) {
        ui->removePresetButton->setEnabled(true);
        preset = new Mlt::Properties;
        const QString folder = customPresetFolder(false);
        const QString path = QDir(folder).filePath(name);
        // The file is read only if the folder exists, the name cannot lead out of it and
        // PresetFile accepts the file.
        if (!folder.isEmpty() && isSafePresetName(name) && PresetFile::check(path))
            preset->load(path.toUtf8().constData());
    } else {
        ui->removePresetButton->setEnabled(false);
        preset = new Mlt::Properties(static_cast<mlt_properties>(presets->get_data(name.toUtf8().constData())));
    }
    if (preset->is_valid()) {
        const QStringList parts = name.split('/');
        // Runs before any value is filled in, as it would otherwise undo what the preset sets.
        resetOptions();
        // A stock key can name a video mode as its third part: consumer/avformat/dv_pal/DVD splits
        // into four parts with dv_pal at index 2. The mode's size, aspect, scan and rate are
        // filled in first, so that the preset's own properties are applied after them. A custom
        // name is a file name without slashes and does not get here.
        if (parts.size() > 3 && profiles && profiles->get_data(parts.at(2).toUtf8().constData())) {
            Mlt::Profile mode(parts.at(2).toUtf8().constData());
            ui->widthSpinner->setValue(mode.width());
            ui->heightSpinner->setValue(mode.height());
            ui->aspectNumSpinner->setValue(mode.display_aspect_num());
            ui->aspectDenSpinner->setValue(mode.display_aspect_den());
            ui->scanModeCombo->setCurrentIndex(mode.progressive() ? 1 : 0);
            ui->fpsSpinner->setValue(mode.fps());
        }
        loadPresetFromProperties(*preset);
    }
    // Both branches above create the object with new, so it is freed here.
    delete preset;
}

// Choosing a row by keyboard takes the same path as a click.
void EncodeDock::on_presetsTree_activated(const QModelIndex& index)
{
    on_presetsTree_clicked(index);
}

void EncodeDock::on_resetButton_clicked()
{
    applyDefaults();
}

// Turns the current settings into name=value lines, lets the user name and edit them, and stores
// the edited text as a file in the presets folder. The name is checked before it becomes part of a
// path.
void EncodeDock::on_addPresetButton_clicked()
{
    Mlt::Properties* settings = collectProperties(0, true);
    QStringList lines;
    if (settings->is_valid()) {
        // The advanced text is parsed over the collected values, so a line such as crf=18 replaces
        // a crf that came from the widgets.
        for (const QString& line : ui->advancedTextEdit->toPlainText().split('\n'))
            settings->parse(line.toUtf8().constData());
        for (int i = 0; i < settings->count(); ++i) {
            const QString name = QString::fromUtf8(settings->get_name(i));
            if (!name.isEmpty())
                lines << QStringLiteral("%1=%2").arg(name, QString::fromUtf8(settings->get(i)));
        }
    }
    // Only the text lines are needed from here on, so the collected properties are freed before
    // the dialog opens.
    delete settings;

    AddEncodePresetDialog dialog(this);
    dialog.setWindowTitle(tr("Add Export Preset"));
    dialog.setProperties(lines.join('\n'));
    if (dialog.exec() != QDialog::Accepted || dialog.presetName().isEmpty())
        return;
    const QString name = dialog.presetName();
    if (!isSafePresetName(name)) {
        LOG_WARNING() << "preset name refused:" << name;
        QMessageBox::warning(this, tr("Add Export Preset"),
                             tr("A preset name cannot contain \"/\", \"\\\" or \"..\"."));
        return;
    }
    const QString folder = customPresetFolder(true);
    QFile file(QDir(folder).filePath(name));
    // An empty folder would make the path relative to the working directory, so it is tested
    // before the file is opened.
    if (!folder.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(dialog.properties().toUtf8());
    else
        LOG_WARNING() << "cannot write preset" << file.fileName();
    file.close();

    // The rebuild drops the old rows and the selection, so the new preset is looked up again, by
    // its stored file name and not by its text.
    loadPresets();
    const QModelIndex custom = presetsModel.index(0, 0);
    for (int i = 0; i < presetsModel.rowCount(custom); ++i) {
        const QModelIndex row = presetsModel.index(i, 0, custom);
        if (row.data(kPresetRole).toString() == name) {
            ui->presetsTree->setCurrentIndex(row);
            break;
        }
    }
}

void EncodeDock::on_removePresetButton_clicked()
{
    const QModelIndex index = ui->presetsTree->currentIndex();
    const QString name = index.data(kPresetRole).toString();
    // Rows without a name are left alone. A stock key contains slashes and is refused here too, so
    // only a name from the presets folder can reach the deletion.
    if (name.isEmpty() || !isSafePresetName(name))
        return;
    QMessageBox box(QMessageBox::Question, tr("Delete Preset"), tr("Are you sure you want to delete %1?").arg(name),
                    QMessageBox::No | QMessageBox::Yes, this);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape counts as No, although Yes is the default button.
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(QmlApplication::dialogModality());
    if (box.exec() != QMessageBox::Yes)
        return;
    const QString folder = customPresetFolder(false);
    if (folder.isEmpty())
        return;
    QFile::remove(QDir(folder).filePath(name));
    // The row is removed through the proxy, which passes it on to the source model, so the tree
    // needs no rebuild and stays expanded.
    presetsModel.removeRow(index.row(), index.parent());
}

// Passes on the probe's candidates without testing or filtering them here.
QStringList EncodeDock::hardwareCodecs()
{
    return HardwareEncoderProbe::candidates();
}
