/*
 * Offers capture cards and video modes and opens the chosen pair as a live producer. The
 * constructor fills both combos, the card list by asking the engine. newProducer puts the combo's
 * position into the resource as the card number and passes the mode as a property. A new choice
 * while a capture is held goes through restart, which closes the old capture completely before it
 * opens the next.
 */
#include "decklinkproducerwidget.h"
#include "ui_decklinkproducerwidget.h"

#include <QCoreApplication>

#include <memory>

#include "logger.h"
#include "mltcontroller.h"
#include "util.h"

namespace {

// A capture names its card only in its resource ("consumer:decklink:1"); a
// stored choice carries "card".
int cardOf(Mlt::Properties& properties)
{
    // Tests for existence rather than value, so a stored card 0 counts as a choice too.
    if (properties.property_exists("card"))
        return properties.get_int("card");
    const QString resource = QString::fromLatin1(properties.get("resource"));
    const QString prefix = QStringLiteral("decklink:");
    // The number is what follows the last "decklink:", so "consumer:decklink:1" gives 1. Without
    // the prefix, or with text after it that is not a number, card 0 is used.
    const int at = resource.lastIndexOf(prefix);
    bool ok = false;
    const int card = at >= 0 ? resource.mid(at + prefix.size()).toInt(&ok) : 0;
    return ok ? card : 0;
}

} // namespace

DecklinkProducerWidget::DecklinkProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DecklinkProducerWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label, QPalette::Window);
    listModes();
    listCards();
}

DecklinkProducerWidget::~DecklinkProducerWidget()
{
    delete ui;
}

void DecklinkProducerWidget::listModes()
{
    static const struct {
        const char* text;
        const char* profile;
    } modes[] = {
        {"HD 720p 50 fps", "atsc_720p_50"},
        {"HD 720p 59.94 fps", "atsc_720p_5994"},
        {"HD 720p 60 fps", "atsc_720p_60"},
        {"HD 1080i 25 fps", "atsc_1080i_50"},
        {"HD 1080i 29.97 fps", "atsc_1080i_5994"},
        {"HD 1080p 23.98 fps", "atsc_1080p_2398"},
        {"HD 1080p 24 fps", "atsc_1080p_24"},
        {"HD 1080p 25 fps", "atsc_1080p_25"},
        {"HD 1080p 29.97 fps", "atsc_1080p_2997"},
        {"HD 1080p 30 fps", "atsc_1080p_30"},
        {"SD NTSC", "dv_ntsc"},
        {"SD PAL", "dv_pal"},
        {"UHD 2160p 23.98 fps", "uhd_2160p_2398"},
        {"UHD 2160p 24 fps", "uhd_2160p_24"},
        {"UHD 2160p 25 fps", "uhd_2160p_25"},
        {"UHD 2160p 29.97 fps", "uhd_2160p_2997"},
        {"UHD 2160p 30 fps", "uhd_2160p_30"},
        {"UHD 2160p 50 fps", "uhd_2160p_50"},
        {"UHD 2160p 59.94 fps", "uhd_2160p_5994"},
        {"UHD 2160p 60 fps", "uhd_2160p_60"},
    };
    // Added first, so it is the selection until the user or a preset picks another mode.
    ui->profileCombo->addItem(tr("Detect Automatically"), QStringLiteral("auto"));
    for (const auto& mode : modes)
        ui->profileCombo->addItem(QString::fromLatin1(mode.text), QString::fromLatin1(mode.profile));
}

void DecklinkProducerWidget::listCards()
{
    Mlt::Profile profile;
    Mlt::Producer cards(profile, "decklink:");
    // Without a usable producer the card combo stays empty, which openRefusal reports.
    if (!cards.is_valid())
        return;
    // This is the request that makes the producer fill in "devices" and the "device.N" names, so
    // it comes before they are read.
    cards.set("list_devices", 1);
    const int count = cards.get_int("devices");
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(cards.get(QStringLiteral("device.%1").arg(i).toLatin1().constData()));
        if (!name.isEmpty())
            ui->deviceCombo->addItem(name);
    }
}

Mlt::Producer* DecklinkProducerWidget::newProducer(Mlt::Profile& profile)
{
    const QString resource = QStringLiteral("consumer:decklink:%1").arg(ui->deviceCombo->currentIndex());
    auto* p = new Mlt::Producer(profile, resource.toLatin1().constData());
    // An invalid producer is returned without these properties; restart leaves it to the
    // controller to refuse it.
    if (p->is_valid()) {
        p->set("profile", ui->profileCombo->currentData().toString().toLatin1().constData());
        p->set("_kadrion:bgcapture", 2);
        p->set("kadrion:caption", tr("SDI/HDMI").toUtf8().constData());
    }
    return p;
}

QString DecklinkProducerWidget::openRefusal() const
{
    // A null text means that nothing stands against opening the panel.
    if (ui->deviceCombo->count() > 0)
        return QString();
    return tr("No SDI/HDMI capture card answered. Connect a card and its driver, then try again.");
}

void DecklinkProducerWidget::loadPreset(Mlt::Properties& properties)
{
    ui->deviceCombo->setCurrentIndex(cardOf(properties));
    const int mode = ui->profileCombo->findData(QString::fromLatin1(properties.get("profile")));
    // A mode that is not in the list leaves the current selection as it is.
    if (mode >= 0)
        ui->profileCombo->setCurrentIndex(mode);
}

// Runs for a user's choice only, so loadPreset can set the combos without restarting a capture.
void DecklinkProducerWidget::on_deviceCombo_activated(int)
{
    restart();
}

void DecklinkProducerWidget::on_profileCombo_activated(int)
{
    restart();
}

void DecklinkProducerWidget::restart()
{
    // With no capture held there is nothing to restart; newProducer reads the combos when one is
    // opened.
    if (!m_producer)
        return;
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    // The player, the panel and the listeners let go in turn, and pending events run, so that the
    // old capture is given up before the card is opened again.
    mlt.close();
    AbstractProducerWidget::setProducer(nullptr);
    emit producerChanged(nullptr);
    QCoreApplication::processEvents();

    Mlt::Producer* capture = newProducer(mlt.profile());
    // The controller frees a producer it refuses, so the panel takes its own
    // reference first and lets go of it again when the capture is refused.
    AbstractProducerWidget::setProducer(capture);
    if (mlt.setProducer(capture) != 0) {
        LOG_WARNING() << "the capture card did not start";
        // Listeners were already told of the null producer above, so a refused capture needs no
        // further signal.
        AbstractProducerWidget::setProducer(nullptr);
        return;
    }
    mlt.play(1.0);
    emit producerChanged(m_producer);
}
