/*
 * Shows and edits the wipe and the audio mix of a transition between two clips. The constructor
 * finds the luma and mix transitions in the tractor and copies their stored values into the
 * controls; from then on the handlers look the transition up afresh and write the change straight
 * to it. The softness slider has two roles: edge softness for a wipe, and position for a cut,
 * whose position is stored as a grey colour in the resource property.
 */
#include "lumamixtransition.h"

#include "ui_lumamixtransition.h"

#include "mltcontroller.h"
#include "settings.h"
#include "util.h"

#include <QColor>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalBlocker>

#include <cmath>
#include <memory>

namespace {

// Rounds to the nearest whole percent. In binary 0.29 * 100 falls just under 29, and a plain cast
// would show 28.
int percent(double value)
{
    return int(std::floor(value * 100.0 + 0.5));
}

// Wipes follow the dissolve and cut entries of the combo box, so index 2 gives "%luma01.pgm" and
// index 23 gives "%luma22.pgm". loadLuma does the reverse.
QString builtInWipe(int index)
{
    return QStringLiteral("%luma%1.pgm").arg(index - 1, 2, 10, QLatin1Char('0'));
}

} // namespace

LumaMixTransition::LumaMixTransition(Mlt::Producer& transition, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::LumaMixTransition)
    , m_producer(transition)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label_2, QPalette::Window);
    std::unique_ptr<Mlt::Transition> luma(getTransition(QStringLiteral("luma")));
    if (luma && luma->is_valid())
        loadLuma(*luma);
    else
        ui->customLumaLabel->hide();
    std::unique_ptr<Mlt::Transition> mix(getTransition(QStringLiteral("mix")));
    if (mix && mix->is_valid())
        loadMix(*mix);
}

LumaMixTransition::~LumaMixTransition()
{
    delete ui;
}

void LumaMixTransition::showValue(QWidget* slider, QWidget* spinner, int value)
{
    // Showing what is stored must not write it back rounded.
    const QSignalBlocker sliderBlocker(slider);
    // With both widgets blocked neither can pass its value to the other, so the two are set one
    // after the other below.
    const QSignalBlocker spinnerBlocker(spinner);
    static_cast<QAbstractSlider*>(slider)->setValue(value);
    static_cast<QSpinBox*>(spinner)->setValue(value);
}

void LumaMixTransition::loadLuma(Mlt::Transition& luma)
{
    const QString resource = QString::fromUtf8(luma.get("resource"));
    const bool isCut = resource.startsWith(QLatin1String("color:"));
    const int lumaAt = resource.indexOf(QLatin1String("%luma"));
    // An empty resource is how a dissolve is stored; it has no wipe edge to invert or soften.
    if (resource.isEmpty()) {
        ui->invertCheckBox->setEnabled(false);
        ui->softnessSlider->setEnabled(false);
        ui->softnessSpinner->setEnabled(false);
    } else if (lumaAt >= 0) {
        // Takes the two digits after "%luma" and undoes the offset of builtInWipe: "%luma07.pgm"
        // gives 7 + 1 = index 8.
        ui->lumaCombo->setCurrentIndex(resource.mid(lumaAt + 5, 2).toInt() + 1);
    } else if (isCut) {
        ui->lumaCombo->setCurrentIndex(CutIndex);
        ui->softnessLabel->setText(tr("Position"));
        // The grey level is the cut position, and any one channel would do: "color:#808080" has a
        // red of about 0.502 and shows as 50.
        showValue(ui->softnessSlider, ui->softnessSpinner, percent(QColor(resource.mid(6)).redF()));
        ui->invertCheckBox->setEnabled(false);
    } else {
        ui->lumaCombo->setCurrentIndex(CustomIndex);
    }
    ui->invertCheckBox->setChecked(luma.get_int("invert"));
    // For a cut the slider already shows the position, which the stored softness must not replace.
    if (luma.get("softness") && !isCut)
        showValue(ui->softnessSlider, ui->softnessSpinner, percent(luma.get_double("softness")));
    updateCustomLumaLabel(luma);
}

void LumaMixTransition::loadMix(Mlt::Transition& mix)
{
    // A start of -1 marks a crossfade; other values are a fixed mix level from 0 to 1.
    if (mix.get_int("start") == -1) {
        ui->crossfadeRadioButton->setChecked(true);
        ui->mixSlider->setEnabled(false);
        ui->mixSpinner->setEnabled(false);
    } else {
        ui->mixRadioButton->setChecked(true);
    }
    // The bound turns the -100 that a crossfade's -1 would give into 0.
    showValue(ui->mixSlider, ui->mixSpinner, qBound(0, percent(mix.get_double("start")), 100));
}

Mlt::Transition* LumaMixTransition::getTransition(const QString& name)
{
    const QByteArray wanted = name.toLatin1();
    if (!m_producer.is_valid())
        return nullptr;
    // Walks upstream from the tractor's own producer, service by service, until a transition of
    // the wanted kind turns up or the chain ends. The result refers to the same engine object, so
    // setting a property on it changes the project directly.
    std::unique_ptr<Mlt::Service> service(m_producer.producer());
    while (service && service->is_valid()) {
        if (service->type() == mlt_service_transition_type) {
            const char* kind = service->get("mlt_service");
            // The name may be null; both comparisons cope with that and simply do not match.
            if (wanted == kind || (wanted == "luma" && !qstrcmp(kind, "movit.luma_mix")))
                return new Mlt::Transition(*service);
        }
        service.reset(service->producer());
    }
    return nullptr;
}

void LumaMixTransition::updateCustomLumaLabel(Mlt::Transition& transition)
{
    const QString resource = QString::fromUtf8(transition.get("resource"));
    // What is neither empty, a built-in wipe nor a cut colour is a file the user picked, so its
    // name is shown with the full path as tooltip.
    const bool custom = !resource.isEmpty() && !resource.contains(QLatin1String("%luma"))
                        && !resource.startsWith(QLatin1String("color:"));
    ui->customLumaLabel->setVisible(custom);
    ui->customLumaLabel->setText(custom ? QFileInfo(resource).fileName() : QString());
    ui->customLumaLabel->setToolTip(custom ? resource : QString());
}

QString LumaMixTransition::cutResource(int position)
{
    // Position 25 gives a level of 0.25 and "color:#404040"; 0 gives black and 100 white.
    const double level = position / 100.0;
    return QStringLiteral("color:") + QColor::fromRgbF(level, level, level).name();
}

void LumaMixTransition::refreshAndNotify()
{
    Mlt::Controller::singleton().refreshConsumer(false);
    emit modified();
}

void LumaMixTransition::on_invertCheckBox_clicked(bool checked)
{
    std::unique_ptr<Mlt::Transition> luma(getTransition(QStringLiteral("luma")));
    if (!luma || !luma->is_valid())
        return;
    luma->set("invert", checked);
    refreshAndNotify();
}

void LumaMixTransition::on_softnessSlider_valueChanged(int value)
{
    std::unique_ptr<Mlt::Transition> luma(getTransition(QStringLiteral("luma")));
    if (!luma || !luma->is_valid())
        return;
    // For a cut the slider moves the switching point, so the colour is rewritten and the softness
    // left alone.
    if (ui->lumaCombo->currentIndex() == CutIndex)
        luma->set("resource", cutResource(value).toUtf8().constData());
    else
        luma->set("softness", value / 100.0);
    refreshAndNotify();
}

void LumaMixTransition::on_crossfadeRadioButton_clicked()
{
    std::unique_ptr<Mlt::Transition> mix(getTransition(QStringLiteral("mix")));
    if (mix && mix->is_valid())
        mix->set("start", -1);
    // The slider keeps its value while disabled, and on_mixRadioButton_clicked writes that value
    // back over the -1.
    ui->mixSlider->setEnabled(false);
    ui->mixSpinner->setEnabled(false);
}

void LumaMixTransition::on_mixRadioButton_clicked()
{
    std::unique_ptr<Mlt::Transition> mix(getTransition(QStringLiteral("mix")));
    if (mix && mix->is_valid())
        mix->set("start", ui->mixSlider->value() / 100.0);
    ui->mixSlider->setEnabled(true);
    ui->mixSpinner->setEnabled(true);
}

void LumaMixTransition::on_mixSlider_valueChanged(int value)
{
    std::unique_ptr<Mlt::Transition> mix(getTransition(QStringLiteral("mix")));
    if (mix && mix->is_valid())
        mix->set("start", value / 100.0);
}

void LumaMixTransition::chooseCustomFile(Mlt::Transition& luma)
{
    KadrionSettings& settings = KadrionSettings::singleton();
    const QString path = QFileDialog::getOpenFileName(this, tr("Open File"), Util::existingFolder(settings.openPath()), QString(),
                                                      nullptr, Util::getFileDialogOptions());
    activateWindow();
    // A cancelled dialog leaves the transition's resource as it was.
    if (path.isEmpty())
        return;
    luma.set("resource", path.toUtf8().constData());
    Util::getHash(luma);
    settings.setOpenPath(QFileInfo(path).path());
}

void LumaMixTransition::on_lumaCombo_activated(int index)
{
    if (index == DissolveIndex || index == CutIndex) {
        // setChecked does not emit clicked, so the handler is called directly to clear the
        // inversion stored in the engine as well.
        on_invertCheckBox_clicked(false);
        ui->invertCheckBox->setChecked(false);
    }
    // Inversion applies to wipes and custom files, whose indexes lie above the cut; softness is
    // off just for a dissolve, since a cut uses that slider for its position.
    ui->invertCheckBox->setEnabled(index > CutIndex);
    ui->softnessSlider->setEnabled(index != DissolveIndex);
    ui->softnessSpinner->setEnabled(index != DissolveIndex);
    std::unique_ptr<Mlt::Transition> luma(getTransition(QStringLiteral("luma")));
    if (!luma || !luma->is_valid())
        return;
    ui->softnessLabel->setText(index == CutIndex ? tr("Position") : tr("Softness"));
    if (index == DissolveIndex) {
        luma->set("resource", "");
        luma->set("softness", ui->softnessSlider->value() / 100.0);
    } else if (index == CutIndex) {
        luma->set("resource", cutResource(ui->softnessSlider->value()).toUtf8().constData());
    } else if (index == CustomIndex) {
        chooseCustomFile(*luma);
    } else {
        luma->set("resource", builtInWipe(index).toUtf8().constData());
    }
    // Runs for a cut, a wipe or a custom file; a dissolve has just emptied its resource and is
    // skipped.
    if (luma->get("resource") && *luma->get("resource")) {
        luma->set("progressive", 1);
        // A cut keeps its position in the colour, so softness is 0 to give a hard switch, and the
        // slider value must not be stored as softness too.
        const bool cut = index == CutIndex;
        luma->set("invert", cut ? 0 : int(ui->invertCheckBox->isChecked()));
        luma->set("softness", cut ? 0.0 : ui->softnessSlider->value() / 100.0);
    }
    updateCustomLumaLabel(*luma);
    refreshAndNotify();
}
