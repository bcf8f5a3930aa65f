/*
 * Shows a track's name and, where a blend transition is found for it, a combo of blend modes. The
 * constructor looks for a cairoblend transition first, then a Movit overlay, and fills the combo
 * with the modes of the one found. A choice by the user becomes an undo command sent out through
 * editMade; the command's modeChanged signal brings the combo back in step. Changes made to the
 * combo by code are signal-blocked so that they create no commands.
 */
#include "trackpropertieswidget.h"

#include "ui_trackpropertieswidget.h"

#include "commands/blendmodecommand.h"
#include "util.h"

#include <QSignalBlocker>

#include <memory>

namespace {

const char* kCairoBlend = "frei0r.cairoblend";
const char* kMovitOverlay = "movit.overlay";

// Entry text and the mode written to the transition's "1".
QList<QPair<QString, QString>> cairoModes()
{
    // None carries an empty string, the same value the constructor uses for a disabled transition,
    // so findData can select it.
    return {
        {TrackPropertiesWidget::tr("None"), QString()},
        {TrackPropertiesWidget::tr("Over"), "normal"},
        {TrackPropertiesWidget::tr("Add"), "add"},
        {TrackPropertiesWidget::tr("Saturate"), "saturate"},
        {TrackPropertiesWidget::tr("Multiply"), "multiply"},
        {TrackPropertiesWidget::tr("Screen"), "screen"},
        {TrackPropertiesWidget::tr("Overlay"), "overlay"},
        {TrackPropertiesWidget::tr("Darken"), "darken"},
        {TrackPropertiesWidget::tr("Lighten"), "lighten"},
        {TrackPropertiesWidget::tr("Dodge"), "colordodge"},
        {TrackPropertiesWidget::tr("Burn"), "colorburn"},
        {TrackPropertiesWidget::tr("Hard Light"), "hardlight"},
        {TrackPropertiesWidget::tr("Soft Light"), "softlight"},
        {TrackPropertiesWidget::tr("Difference"), "difference"},
        {TrackPropertiesWidget::tr("Exclusion"), "exclusion"},
        {TrackPropertiesWidget::tr("HSL Hue"), "hslhue"},
        {TrackPropertiesWidget::tr("HSL Saturation"), "hslsaturation"},
        {TrackPropertiesWidget::tr("HSL Color"), "hslcolor"},
        {TrackPropertiesWidget::tr("HSL Luminosity"), "hslluminosity"},
    };
}

QList<QPair<QString, QString>> movitModes()
{
    return {{TrackPropertiesWidget::tr("None"), QString()}, {TrackPropertiesWidget::tr("Over"), "over"}};
}

} // namespace

TrackPropertiesWidget::TrackPropertiesWidget(Mlt::Producer& track, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::TrackPropertiesWidget)
    , m_track(track)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    ui->nameLabel->setText(tr("Track: %1").arg(QString::fromUtf8(m_track.get("kadrion:name"))));
    // A track with neither transition keeps these hidden and shows just its name.
    ui->blendModeLabel->hide();
    ui->blendModeCombo->hide();

    // Same search order as blendTransition, so the list shown belongs to the transition that later
    // edits go to.
    std::unique_ptr<Mlt::Transition> transition(getTransition(kCairoBlend));
    if (transition && transition->is_valid()) {
        QString mode = QString::fromUtf8(transition->get("1"));
        // Disabled wins over any stored mode and shows None. Enabled with an empty "1" counts as
        // "normal", which shows Over.
        if (transition->get_int("disable"))
            mode.clear();
        else if (mode.isEmpty())
            mode = QStringLiteral("normal");
        showModes(cairoModes(), canonicalMode(mode));
        return;
    }
    transition.reset(getTransition(kMovitOverlay));
    if (transition && transition->is_valid())
        showModes(movitModes(), transition->get_int("disable") ? QString() : QStringLiteral("over"));
}

TrackPropertiesWidget::~TrackPropertiesWidget()
{
    delete ui;
}

QString TrackPropertiesWidget::canonicalMode(const QString& mode)
{
    // The combo is searched for exact text. An unmapped old spelling would not be found, and the
    // combo would stay on its first entry, None.
    if (mode == QLatin1String("hslsaturatation"))
        return QStringLiteral("hslsaturation");
    if (mode == QLatin1String("hslluminocity"))
        return QStringLiteral("hslluminosity");
    return mode;
}

void TrackPropertiesWidget::showModes(const QList<QPair<QString, QString>>& modes, const QString& mode)
{
    {
        // Adding the first item to an empty combo makes it current and emits currentIndexChanged,
        // which would create an edit command just from opening the panel.
        const QSignalBlocker blocker(ui->blendModeCombo);
        for (const auto& entry : modes)
            ui->blendModeCombo->addItem(entry.first, entry.second);
    }
    ui->blendModeLabel->show();
    ui->blendModeCombo->show();
    // onModeChanged takes a non-const reference, as the command's signal does, so it needs a local
    // copy.
    QString selected = mode;
    onModeChanged(selected);
}

Mlt::Transition* TrackPropertiesWidget::getTransition(const QString& name)
{
    // Two steps: find the track's index in the multitrack that consumes it, then follow the
    // consumers downstream from the multitrack until a transition matches both service name and B
    // track. The wrappers returned by consumer() and track() are owned here and freed by the
    // unique_ptrs.
    std::unique_ptr<Mlt::Service> service(m_track.consumer());
    if (!service || !service->is_valid())
        return nullptr;
    Mlt::Multitrack multitrack(*service);
    if (!multitrack.is_valid())
        return nullptr;
    int trackIndex = 0;
    for (; trackIndex < multitrack.count(); ++trackIndex) {
        // track() returns a new wrapper for each call, so the clips behind the wrappers are
        // compared, not the pointers.
        std::unique_ptr<Mlt::Producer> producer(multitrack.track(trackIndex));
        if (producer && producer->same_clip(m_track))
            break;
    }
    const QByteArray serviceName = name.toLatin1();
    service.reset(multitrack.consumer());
    while (service && service->is_valid()) {
        // The tractor closes the chain of filters and transitions planted on the multitrack;
        // nothing beyond it belongs to these tracks.
        if (service->type() == mlt_service_tractor_type)
            return nullptr;
        if (service->type() == mlt_service_transition_type) {
            Mlt::Transition transition(*service);
            // The returned copy is a second wrapper on the same engine transition, so what is set
            // through it takes effect there.
            if (serviceName == transition.get("mlt_service") && transition.get_b_track() == trackIndex)
                return new Mlt::Transition(transition);
        }
        service.reset(service->consumer());
    }
    return nullptr;
}

Mlt::Transition* TrackPropertiesWidget::blendTransition()
{
    Mlt::Transition* transition = getTransition(kCairoBlend);
    // Covers both a null result and an invalid wrapper; the latter must be freed before the
    // pointer is reused.
    if (!transition || !transition->is_valid()) {
        delete transition;
        transition = getTransition(kMovitOverlay);
    }
    if (transition && !transition->is_valid()) {
        delete transition;
        return nullptr;
    }
    return transition;
}

void TrackPropertiesWidget::on_blendModeCombo_currentIndexChanged(int index)
{
    // -1 means that no entry is current.
    if (index < 0)
        return;
    std::unique_ptr<Mlt::Transition> transition(blendTransition());
    if (!transition)
        return;
    // Nothing is written to the transition here. The command receives the property name "1" and
    // the entry's data, for example "multiply" for Multiply or an empty string for None.
    auto command = new Timeline::ChangeBlendModeCommand(*transition, QStringLiteral("1"),
                                                         ui->blendModeCombo->itemData(index).toString());
    // Connected before the command is emitted, because pushing it on an undo stack runs it at once
    // and its first modeChanged would otherwise be missed.
    connect(command, &Timeline::ChangeBlendModeCommand::modeChanged, this, &TrackPropertiesWidget::onModeChanged);
    emit editMade(command);
}

void TrackPropertiesWidget::onModeChanged(QString& mode)
{
    // A mode the current list lacks, such as "multiply" in the Movit list, leaves the selection as
    // it is.
    const int index = ui->blendModeCombo->findData(mode);
    if (index < 0)
        return;
    // Without the blocker, following a command would raise currentIndexChanged and create another
    // command.
    const QSignalBlocker blocker(ui->blendModeCombo);
    ui->blendModeCombo->setCurrentIndex(index);
}
