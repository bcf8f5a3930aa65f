/*
 * Builds a capture address from a device name and a channel count, and opens it as a producer. The
 * same pieces are read back in loadPreset(), which serves both saved presets and a running source.
 * A preset keeps the channel count as a property of its own, while an open producer carries it in
 * the address, so both forms must stay readable.
 */
#include "alsawidget.h"
#include "ui_alsawidget.h"

#include <QUrlQuery>

#include "mltcontroller.h"
#include "util.h"

AlsaWidget::AlsaWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::AlsaWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label_2, QPalette::Window);
    ui->applyButton->hide();
    // Runs while the fields still hold the form's initial values, so those become the default
    // preset.
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

AlsaWidget::~AlsaWidget()
{
    delete ui;
}

QString AlsaWidget::device() const
{
    // An empty field gives "alsa:default"; "hw:1" with 2 channels becomes "alsa:hw:1?channels=2"
    // in resource().
    const QString text = ui->lineEdit->text();
    return QStringLiteral("alsa:") + (text.isEmpty() ? QStringLiteral("default") : text);
}

QString AlsaWidget::resource() const
{
    QString resource = device();
    if (ui->alsaChannelsSpinBox->value() > 0)
        resource += QStringLiteral("?channels=%1").arg(ui->alsaChannelsSpinBox->value());
    return resource;
}

Mlt::Producer* AlsaWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, resource().toUtf8().constData());
    p->set("_kadrion:bgcapture", 1);
    p->set("kadrion:caption", "ALSA");
    return p;
}

Mlt::Properties AlsaWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("resource", device().toUtf8().constData());
    properties.set("channels", ui->alsaChannelsSpinBox->value());
    return properties;
}

void AlsaWidget::loadPreset(Mlt::Properties& properties)
{
    const QString resource = QString::fromUtf8(properties.get("resource"));
    // The first colon ends the scheme, so later ones stay in the device name:
    // "alsa:hw:1,0?channels=2" shows as "hw:1,0".
    const int colon = resource.indexOf(':');
    // The channels of an open capture ride in its resource's query, which the
    // device field must not keep: the next capture would ask for them twice.
    const int query = resource.indexOf('?', colon);
    if (colon >= 0)
        ui->lineEdit->setText(resource.mid(colon + 1, query < 0 ? -1 : query - colon - 1));
    const QUrlQuery options(query < 0 ? QString() : resource.mid(query + 1));
    if (properties.get("channels"))
        ui->alsaChannelsSpinBox->setValue(properties.get_int("channels"));
    else if (options.hasQueryItem(QStringLiteral("channels")))
        ui->alsaChannelsSpinBox->setValue(options.queryItemValue(QStringLiteral("channels")).toInt());
}

void AlsaWidget::setProducer(Mlt::Producer* producer)
{
    ui->applyButton->show();
    if (producer)
        loadPreset(*producer);
}

void AlsaWidget::on_preset_selected(void* p)
{
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    // The preset arrives as an untyped pointer to a heap object, which this slot has to free.
    delete properties;
}

void AlsaWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}

void AlsaWidget::on_applyButton_clicked()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    if (mlt.setProducer(newProducer(mlt.profile())) == 0)
        mlt.play(1.0);
}
