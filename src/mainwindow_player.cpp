/*
 * Player options pass through three places: the stored settings, the menu checks, and the video
 * widget with its running consumer. readPlayerSettings turns stored values into menu checks, and
 * configureVideoWidget turns those checks into widget properties, so saved choices reach the
 * widget by way of the menu. The slots and change methods take a user's choice, store it, and
 * either set it on the consumer or have the producer rebuilt. Checking an action from code does
 * not emit triggered, so restoring the menu does not run the triggered slots again.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QMessageBox>

#include "dialogs/systemsyncdialog.h"
#include "logger.h"
#include "player.h"

// Player options: audio channels, preview scale, deinterlacer, interpolation, gamma.

using namespace MainWindowShared;

// Only 1, 2 and 6 have a menu entry. Another count, say 4, still goes to the widget and the
// controller while the menu keeps its earlier check. Nothing is stored here; storeAudioChannels
// does that.
void MainWindow::setAudioChannels(int channels)
{
    LOG_DEBUG() << channels;
    if (QWidget* video = mlt().videoWidget())
        video->setProperty("audio_channels", channels);
    mlt().setAudioChannels(channels);
    if (channels == 1)
        ui->actionChannels1->setChecked(true);
    else if (channels == 2)
        ui->actionChannels2->setChecked(true);
    else if (channels == 6)
        ui->actionChannels6->setChecked(true);
    emit audioChannelsChanged();
}

void MainWindow::storeAudioChannels(int channels)
{
    settings().setPlayerAudioChannels(channels);
    // The count is read back, so what gets applied is what the settings return, even where that
    // differs from the argument.
    setAudioChannels(settings().playerAudioChannels());
}

// Applies a scale without storing it, which lets readPlayerSettings force one temporarily. A value
// other than 360, 540 or 720 checks the None entry but is still passed on unchanged, so 0 gives
// None and a scale of 0.
void MainWindow::setPreviewScale(int scale)
{
    LOG_DEBUG() << scale;
    switch (scale) {
    case 360:
        ui->actionPreview360->setChecked(true);
        break;
    case 540:
        ui->actionPreview540->setChecked(true);
        break;
    case 720:
        ui->actionPreview720->setChecked(true);
        break;
    default:
        ui->actionPreviewNone->setChecked(true);
        break;
    }
    mlt().setPreviewScale(scale);
    mlt().refreshConsumer();
}

void MainWindow::configureVideoWidget()
{
    // This comes before the external branch below, which reads progressive from the profile.
    if (m_profileGroup && m_profileGroup->checkedAction())
        setProfile(m_profileGroup->checkedAction()->data().toString());
    QWidget* video = mlt().videoWidget();
    // Without a video widget the property writes are skipped, but the profile and the channel
    // count are still applied.
    auto setVideoProperty = [video](const char* name, const QVariant& value) {
        if (video)
            video->setProperty(name, value);
    };
    setVideoProperty("realtime", ui->actionRealtime->isChecked());

    QString external;
    bool isScreen = false;
    if (m_externalGroup && m_externalGroup->checkedAction()) {
        const QVariant data = m_externalGroup->checkedAction()->data();
        external = data.toString();
        // Only the success flag counts here. Data that reads as a number, such as 1, means a
        // screen; text such as a name starting with "decklink" fails to convert and is used as the
        // service name.
        data.toInt(&isScreen);
    }
    if (ui->menuExternal && !external.isEmpty() && !isScreen) {
        // For an external service the scan mode follows the profile, so the user's Progressive
        // choice is disabled rather than read.
        setVideoProperty("mlt_service", external);
        setVideoProperty("progressive", mlt().profile().progressive());
        ui->actionProgressive->setEnabled(false);
    } else {
        setVideoProperty("progressive", ui->actionProgressive->isChecked());
    }

    // In this chain and the two below, the last branch is the fallback: with none of the tested
    // entries checked, the result is 6 channels, "yadif" and "hyper".
    if (ui->actionChannels1->isChecked())
        setAudioChannels(1);
    else if (ui->actionChannels2->isChecked())
        setAudioChannels(2);
    else
        setAudioChannels(6);

    if (ui->actionOneField->isChecked())
        setVideoProperty("deinterlace_method", "onefield");
    else if (ui->actionLinearBlend->isChecked())
        setVideoProperty("deinterlace_method", "linearblend");
    else if (ui->actionYadifTemporal->isChecked())
        setVideoProperty("deinterlace_method", "yadif-nospatial");
    else
        setVideoProperty("deinterlace_method", "yadif");

    if (ui->actionNearest->isChecked())
        setVideoProperty("rescale", "nearest");
    else if (ui->actionBilinear->isChecked())
        setVideoProperty("rescale", "bilinear");
    else if (ui->actionBicubic->isChecked())
        setVideoProperty("rescale", "bicubic");
    else
        setVideoProperty("rescale", "hyper");

    if (m_keyerGroup && m_keyerGroup->checkedAction())
        setVideoProperty("keyer", m_keyerGroup->checkedAction()->data());
}

// Audio channels and preview scale are applied to the controller right away; the scan mode,
// deinterlacer and interpolation are only checked in the menu for configureVideoWidget to read.
// The JACK and GPU actions and the groups may be null, hence the tests.
void MainWindow::readPlayerSettings()
{
    KadrionSettings& s = settings();
    ui->actionRealtime->setChecked(s.playerRealtime());
    ui->actionProgressive->setChecked(s.playerProgressive());
    ui->actionScrubAudio->setChecked(s.playerScrubAudio());
    if (ui->actionJack)
        ui->actionJack->setChecked(s.playerJACK());
    if (ui->actionGPU) {
        if (QWidget* video = mlt().videoWidget())
            video->setProperty("gpu", ui->actionGPU->isChecked());
        ui->actionGPU->setChecked(s.playerGPU());
    }

    const QString external = s.playerExternal();
    bool isScreen = false;
    external.toInt(&isScreen);
    const bool isExternal = !external.isEmpty() && !isScreen;

    setAudioChannels(s.playerAudioChannels());
    QActionGroup* previewGroup = ui->actionPreviewNone->actionGroup();
    // With an external output the preview scale is held at 0 and its group disabled. The stored
    // scale is not overwritten, so it returns when this runs again without such an output.
    if (isExternal) {
        setPreviewScale(0);
        if (previewGroup)
            previewGroup->setEnabled(false);
    } else {
        setPreviewScale(s.playerPreviewScale());
        if (previewGroup)
            previewGroup->setEnabled(true);
    }

    // The names tested here and for the interpolation must match those configureVideoWidget
    // writes. An unknown name ends at the same fallback there and here.
    const QString deinterlacer = s.playerDeinterlacer();
    if (deinterlacer == QLatin1String("onefield"))
        ui->actionOneField->setChecked(true);
    else if (deinterlacer == QLatin1String("linearblend"))
        ui->actionLinearBlend->setChecked(true);
    else if (deinterlacer == QLatin1String("yadif-nospatial"))
        ui->actionYadifTemporal->setChecked(true);
    else
        ui->actionYadifSpatial->setChecked(true);

    const QString interpolation = s.playerInterpolation();
    if (interpolation == QLatin1String("nearest"))
        ui->actionNearest->setChecked(true);
    else if (interpolation == QLatin1String("bilinear"))
        ui->actionBilinear->setChecked(true);
    else if (interpolation == QLatin1String("bicubic"))
        ui->actionBicubic->setChecked(true);
    else
        ui->actionHyper->setChecked(true);

    if (m_externalGroup) {
        for (QAction* action : m_externalGroup->actions()) {
            // The match is on the action's data, not its label. If nothing matches, the group
            // keeps the check it had.
            if (action->data().toString() != external)
                continue;
            action->setChecked(true);
            if (external.startsWith(QLatin1String("decklink")) && m_keyerMenu)
                m_keyerMenu->setEnabled(true);
            break;
        }
    }
    if (m_keyerGroup) {
        for (QAction* action : m_keyerGroup->actions()) {
            if (action->data().toInt() == s.playerKeyerMode()) {
                action->setChecked(true);
                break;
            }
        }
    }

    // An external output gets a named profile even when none is stored. The substitute only
    // selects a menu entry and is not written to the settings.
    QString profile = s.playerProfile();
    if (isExternal && profile.isEmpty())
        profile = QStringLiteral("atsc_720p_50");
    if (m_profileGroup) {
        for (QAction* action : m_profileGroup->actions()) {
            if (isExternal && action->data().toString().isEmpty())
                action->setEnabled(false);
            if (action->data().toString() == profile) {
                action->setChecked(true);
                break;
            }
        }
    }

    if (s.playerGamma() == QLatin1String("bt709"))
        ui->actionGammaRec709->setChecked(true);
    else
        ui->actionGammaSRGB->setChecked(true);
}

// After an option that the consumer reads when it is configured: rebuild the producer
// on the configured consumer, or only draw the frame again.
void MainWindow::refreshAfterPlayerOption(bool reload)
{
    // Without a consumer there is nothing to rebuild or redraw, and the caller has already stored
    // the choice.
    if (!mlt().consumer())
        return;
    if (reload)
        mlt().reloadFromXML(QString());
    else
        mlt().refreshConsumer(false);
}

void MainWindow::on_actionRealtime_triggered(bool checked)
{
    // Stored ahead of the rebuild, so a read of the setting during it returns the new value.
    settings().setPlayerRealtime(checked);
    if (settings().playerGPU())
        mlt().pause();
    refreshAfterPlayerOption(true);
}

void MainWindow::on_actionProgressive_triggered(bool checked)
{
    if (QWidget* video = mlt().videoWidget())
        video->setProperty("progressive", checked);
    if (settings().playerGPU())
        mlt().pause();
    // The order matters: the profile takes the new scan mode, the preview profile is updated after
    // it, and only then is the producer rebuilt on the result.
    if (mlt().consumer()) {
        mlt().profile().set_progressive(checked);
        mlt().updatePreviewProfile();
        // The preview profile starts again at full size; keep the chosen preview scale.
        mlt().setPreviewScale(settings().playerPreviewScale());
        mlt().reloadFromXML(QString());
    }
    settings().setPlayerProgressive(checked);
}

// A player choice the video widget and the running consumer both take.
void MainWindow::setConsumerChoice(const char* property, const QString& value)
{
    // The named array keeps the character pointer valid for both the widget and the consumer call.
    const QByteArray bytes = value.toLatin1();
    if (QWidget* video = mlt().videoWidget())
        video->setProperty(property, bytes.constData());
    if (mlt().consumer()) {
        mlt().consumer()->set(property, bytes.constData());
        mlt().refreshConsumer(false);
    }
}

// Takes effect on the next drawn frame without rebuilding the producer, because the consumer
// accepts the method as a property.
void MainWindow::changeDeinterlacer(const QString& method)
{
    setConsumerChoice("deinterlace_method", method);
    settings().setPlayerDeinterlacer(method);
}

void MainWindow::changeInterpolation(const QString& method)
{
    setConsumerChoice("rescale", method);
    settings().setPlayerInterpolation(method);
}

// Gamma is not set as a property on the consumer, so the new value is stored first and the
// producer is then reloaded.
void MainWindow::changeGamma(const QString& gamma)
{
    settings().setPlayerGamma(gamma);
    mlt().reloadFromXML(QString());
    mlt().refreshConsumer(false);
}

void MainWindow::on_actionJack_triggered(bool checked)
{
    settings().setPlayerJACK(checked);
    // A failed connection takes back both the setting and the check. seekPlaylist also calls this
    // slot directly with the current check, so the warning can appear there too.
    if (mlt().enableJack(checked))
        return;
    if (ui->actionJack)
        ui->actionJack->setChecked(false);
    settings().setPlayerJACK(false);
    QMessageBox::warning(this, QCoreApplication::applicationName(),
                         tr("Failed to connect to JACK.\nPlease verify that JACK is installed and running."));
}

void MainWindow::on_actionScrubAudio_triggered(bool checked)
{
    settings().setPlayerScrubAudio(checked);
}

// The status is shown last, once the new scale is both stored and applied.
void MainWindow::choosePreviewScale(int scale)
{
    settings().setPlayerPreviewScale(scale);
    setPreviewScale(scale);
    m_player->showIdleStatus();
}

void MainWindow::onGpuNotSupported()
{
    // The setting is cleared along with the check, so later tests of playerGPU take the path
    // without GPU processing.
    settings().setPlayerGPU(false);
    if (ui->actionGPU) {
        ui->actionGPU->setChecked(false);
        ui->actionGPU->setEnabled(false);
    }
    LOG_WARNING() << "";
    QMessageBox::critical(this, QCoreApplication::applicationName(), tr("GPU effects are not supported"));
}

void MainWindow::on_actionSync_triggered()
{
    // show returns at once, so the dialog must outlive this method. Deleting it on close keeps
    // closed dialogs from piling up under their parent window.
    auto dialog = new SystemSyncDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
