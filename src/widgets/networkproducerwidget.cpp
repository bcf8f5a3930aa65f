/*
 * Opens a network stream from a typed URL. The URL is the panel's whole state: presets store it
 * under "resource", and a new producer is made straight from it. When the panel shows an existing
 * source, Apply builds a fresh producer from the text and hands it to the controller.
 */
#include "networkproducerwidget.h"
#include "ui_networkproducerwidget.h"

#include "logger.h"
#include "mltcontroller.h"
#include "util.h"

NetworkProducerWidget::NetworkProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::NetworkProducerWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label_2, QPalette::Window);
    // Stays hidden until setProducer is called, as before that there is no opened source to
    // replace.
    ui->applyButton->hide();
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

NetworkProducerWidget::~NetworkProducerWidget()
{
    delete ui;
}

Mlt::Producer* NetworkProducerWidget::newProducer(Mlt::Profile& profile)
{
    return new Mlt::Producer(profile, ui->urlLineEdit->text().toUtf8().constData());
}

void NetworkProducerWidget::setProducer(Mlt::Producer* producer)
{
    ui->applyButton->show();
    // A producer is itself a set of properties, so its "resource" is read by the same code as a
    // preset's.
    if (producer)
        loadPreset(*producer);
}

Mlt::Properties NetworkProducerWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("resource", ui->urlLineEdit->text().toUtf8().constData());
    return properties;
}

void NetworkProducerWidget::loadPreset(Mlt::Properties& properties)
{
    const QString resource = QString::fromUtf8(properties.get("resource"));
    // A playlist or timeline names no address.
    if (resource != QLatin1String("<tractor>") && resource != QLatin1String("<playlist>"))
        ui->urlLineEdit->setText(resource);
}

void NetworkProducerWidget::on_preset_selected(void* p)
{
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    // Ownership came with the pointer, so the properties are freed after use.
    delete properties;
}

void NetworkProducerWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}

void NetworkProducerWidget::on_applyButton_clicked()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    // Zero means the controller accepted the producer, and playback starts at normal speed;
    // otherwise the failure is logged with the URL.
    if (mlt.setProducer(newProducer(mlt.profile())) == 0)
        mlt.play(1.0);
    else
        LOG_WARNING() << "cannot open" << ui->urlLineEdit->text();
}
