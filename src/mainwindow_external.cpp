/*
 * Fills the external monitor menu and moves the playback output when an entry is picked. The data
 * of each action carries the choice: an empty string for none, a screen index, or a decklink:
 * string with a device index. setupExternalMonitors writes it, and onExternalTriggered and
 * on_menuExternal_aboutToShow read it back with toInt to tell screens from the rest. The choice is
 * also stored in the settings. The keyer menu exists only when a named DeckLink device was found.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QDesktopWidget>
#include <QMenu>
#include <QScreen>

#include <Mlt.h>

#include "logger.h"
#include "player.h"

// External monitors: other screens and DeckLink outputs, and the DeckLink keyer.

using namespace MainWindowShared;

namespace {

const char kDeckLinkPrefix[] = "decklink";
const char kExternalDefaultProfile[] = "atsc_720p_50";

} // namespace

void MainWindow::setupExternalMonitors()
{
    m_externalGroup = new QActionGroup(this);
    ui->actionExternalNone->setData(QString());
    m_externalGroup->addAction(ui->actionExternalNone);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() > 1) {
        for (int i = 0; i < screens.size(); ++i) {
            QScreen* screen = screens.at(i);
            // The screen size is in logical pixels, and the ratio turns it into device pixels:
            // 1280 x 720 at 1.5 is shown as 1920 x 1080.
            const qreal ratio = screen->devicePixelRatio();
            auto action = new QAction(tr("Screen %1 (%2 x %3 @ %4 Hz)")
                                          .arg(i)
                                          .arg(screen->size().width() * ratio, 0, 'g', 6)
                                          .arg(screen->size().height() * ratio, 0, 'g', 6)
                                          .arg(screen->refreshRate(), 0, 'g', 6),
                                      this);
            action->setCheckable(true);
            action->setData(uint(i));
            m_externalGroup->addAction(action);
        }
    }

    Mlt::Profile profile;
    // This consumer serves only to list the devices and goes away at the end of the function.
    Mlt::Consumer decklink(profile, "decklink:");
    if (decklink.is_valid()) {
        decklink.set("list_devices", 1);
        const int count = decklink.get_int("devices");
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(decklink.get(QStringLiteral("device.%1").arg(i).toLatin1().constData()));
            // A skipped device still uses up its index, so the number in the data stays the one
            // MLT gave: with device 0 unnamed, device 1 is stored as decklink:1.
            if (name.isEmpty())
                continue;
            auto action = new QAction(name, this);
            action->setCheckable(true);
            action->setData(QStringLiteral("decklink:%1").arg(i));
            m_externalGroup->addAction(action);
            if (!m_keyerGroup) {
                m_keyerGroup = new QActionGroup(this);
                const QStringList keyers = {tr("Off"), tr("Internal"), tr("External")};
                for (int mode = 0; mode < keyers.size(); ++mode) {
                    auto keyer = new QAction(keyers.at(mode), m_keyerGroup);
                    keyer->setCheckable(true);
                    // 0 is off, 1 internal and 2 external; onKeyerTriggered stores this number.
                    keyer->setData(mode);
                }
            }
        }
    }

    // The none entry is in the group from the start, so more than one means there is a real
    // choice. Otherwise the menu is deleted and its pointer cleared.
    if (m_externalGroup->actions().size() > 1) {
        ui->menuExternal->addActions(m_externalGroup->actions());
        if (m_keyerGroup) {
            m_keyerMenu = ui->menuExternal->addMenu(tr("DeckLink Keyer"));
            m_keyerMenu->addActions(m_keyerGroup->actions());
            m_keyerMenu->setEnabled(false);
            connect(m_keyerGroup, &QActionGroup::triggered, this, &MainWindow::onKeyerTriggered);
        }
    } else {
        delete ui->menuExternal;
        ui->menuExternal = nullptr;
    }
    connect(m_externalGroup, &QActionGroup::triggered, this, &MainWindow::onExternalTriggered);
}

void MainWindow::onExternalTriggered(QAction* action)
{
    LOG_DEBUG() << action->data();
    const QString data = action->data().toString();
    settings().setPlayerExternal(data);
    mlt().stop();
    QWidget* video = mlt().videoWidget();

    bool isScreen = false;
    // The text 1 parses and selects screen 1; an empty string and decklink:0 both fail to parse,
    // and only the second, being non-empty, counts as external.
    const int screen = data.toInt(&isScreen);
    const bool external = !data.isEmpty() && !isScreen;
    if (!external) {
        m_player->moveVideoToScreen(isScreen ? screen : -2);
        if (video)
            video->setProperty("mlt_service", QVariant());
        mlt().resetConsumer();
    } else {
        m_player->moveVideoToScreen(-2);
        if (video)
            video->setProperty("mlt_service", data);
        // An external output is not left on an empty profile setting: a default is stored and
        // applied, and its menu entry is checked to match.
        if (settings().playerProfile().isEmpty()) {
            settings().setPlayerProfile(QString::fromLatin1(kExternalDefaultProfile));
            setProfile(QString::fromLatin1(kExternalDefaultProfile));
            mlt().reloadFromXML(QString());
            for (QAction* mode : m_profileGroup->actions()) {
                if (mode->data().toString() == QLatin1String(kExternalDefaultProfile)) {
                    mode->setChecked(true);
                    break;
                }
            }
        } else {
            mlt().resetConsumer();
        }
    }

    m_profileGroup->actions().first()->setEnabled(!external);
    ui->actionProgressive->setEnabled(!external);
    // With an external output the profile decides on progressive, not the menu action disabled
    // above.
    const bool progressive = external ? bool(mlt().profile().progressive()) : ui->actionProgressive->isChecked();
    if (video)
        video->setProperty("progressive", progressive);
    if (mlt().consumer()) {
        mlt().consumer()->set("progressive", progressive);
        mlt().reloadFromXML(QString());
    }
    if (m_keyerMenu)
        m_keyerMenu->setEnabled(data.startsWith(QLatin1String(kDeckLinkPrefix)));
    if (external) {
        setPreviewScale(0);
        m_previewScaleGroup->setEnabled(false);
    } else {
        // The scale held at 0 for an external output comes back from the settings.
        setPreviewScale(settings().playerPreviewScale());
        m_previewScaleGroup->setEnabled(true);
    }
}

void MainWindow::on_menuExternal_aboutToShow()
{
    const int ownScreen = QApplication::desktop()->screenNumber(this);
    for (QAction* action : m_externalGroup->actions()) {
        bool isScreen = false;
        const int screen = action->data().toInt(&isScreen);
        if (!isScreen)
            continue;
        // The screen that holds this window cannot be picked. If the window was moved onto the
        // chosen screen, the choice falls back to the first entry, none.
        if (screen == ownScreen) {
            if (action->isChecked()) {
                // setChecked emits no triggered signal, so onExternalTriggered does not run and
                // the setting is cleared here.
                m_externalGroup->actions().first()->setChecked(true);
                settings().setPlayerExternal(QString());
            }
            action->setEnabled(false);
        } else {
            action->setEnabled(true);
        }
    }
}

void MainWindow::onKeyerTriggered(QAction* action)
{
    LOG_DEBUG() << action->data();
    // Set before the reset, so that the new mode is in place when the consumer is set up again.
    if (QWidget* video = mlt().videoWidget())
        video->setProperty("keyer", action->data());
    mlt().resetConsumer();
    settings().setPlayerKeyerMode(action->data().toInt());
}
