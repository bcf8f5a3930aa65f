/*
 * Fetches a small version document and turns the result into a status message whose action opens
 * the download page. setupUpdates has to run first: it creates m_network and routes each reply
 * that manager finishes to onUpgradeCheckFinished. showUpgradePrompt sends the request, or offers
 * a clickable message that leads to UpdateManage when automatic checks are off or no address is
 * set. m_upgradeUrl is filled from an answer that carries a "url" field and is read later, when
 * the user clicks.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QVersionNumber>

#include "logger.h"
#include "updates/qreplytimeout.h"
#include "updates/replysizelimit.h"
#include "updates/updatemanage.h"

using namespace MainWindowShared;

namespace {
const int kStartupCheckDelayMs = 500;
// The version description is a few bytes; a slow or huge answer is given up.
const qint64 kMaxVersionAnswerBytes = 64 * 1024;
const int kVersionCheckTimeoutMs = 10000;
}

void MainWindow::setupUpdates()
{
    // A finished forced update ends the program the way the user would,
    // asking about unsaved work first.
    connect(UpdateManage::instance().data(), &UpdateManage::quitRequested, this, &QWidget::close);
    m_versionCheckUrl = QStringLiteral(QOVRA_VERSION_CHECK_URL);
    m_network = new QNetworkAccessManager(this);
    // The signal belongs to the manager, not to one reply, so another kind of request sent through
    // m_network would also be handled as a version answer.
    connect(m_network, &QNetworkAccessManager::finished, this, &MainWindow::onUpgradeCheckFinished);
    // The option hides the menu entry only; the start-up check still runs.
    if (settings().noUpgrade() || qApp->property("noupgrade").toBool()) {
        // Deleting the action also takes it out of the menus that show it. From here on
        // ui->actionUpgrade can be null, so code that touches it must test it.
        delete ui->actionUpgrade;
        ui->actionUpgrade = nullptr;
    }
    // With the window as context the pending call is dropped if the window is destroyed within the
    // delay.
    QTimer::singleShot(kStartupCheckDelayMs, this, &MainWindow::onStartupUpdateCheck);
}

void MainWindow::onStartupUpdateCheck()
{
    UpdateManage::instance()->checkAtStartup(this);
}

void MainWindow::on_actionUpgrade_triggered()
{
    UpdateManage::instance()->checkWithDialog(this);
}

void MainWindow::onCheckUpdate()
{
    on_actionUpgrade_triggered();
}

void MainWindow::showUpgradePrompt()
{
    if (!settings().checkUpgradeAutomatic() || m_versionCheckUrl.isEmpty()) {
        if (settings().checkUpgradeAutomatic())
            LOG_INFO() << "no version source is configured";
        auto action = new QAction(tr("Click here to check for a new version of Qovra."), nullptr);
        connect(action, &QAction::triggered, this, &MainWindow::on_actionUpgrade_triggered);
        showStatusMessage(action, 15);
        return;
    }
    showStatusMessage(QStringLiteral("Checking for upgrade..."), 5);
    QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(m_versionCheckUrl)));
    new QReplyTimeout(reply, kVersionCheckTimeoutMs);
    new ReplySizeLimit(reply, kMaxVersionAnswerBytes);
}

void MainWindow::onUpgradeCheckFinished(QNetworkReply* reply)
{
    // The manager is still emitting its signal for this reply, so it may not be deleted directly.
    // It stays readable until control returns to the event loop.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || ReplySizeLimit::exceeded(reply)) {
        LOG_WARNING() << reply->errorString();
        showUpgradeCheckFailure();
        return;
    }
    const QByteArray body = reply->read(kMaxVersionAnswerBytes);
    LOG_DEBUG() << "response: " << ReplySizeLimit::excerpt(QString::fromUtf8(body));
    // Text that is not JSON gives an empty object, so the isString test below catches a malformed
    // body, a missing field and a field of another type alike.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QJsonValue latest = answer.value(QLatin1String("version_string"));
    if (!latest.isString()) {
        LOG_WARNING() << "failed to parse version.json";
        showUpgradeCheckFailure();
        return;
    }
    const QString running = QCoreApplication::applicationVersion();
    // Versions compare by numeric segment: 24.10 is newer than 24.9, which a text comparison would
    // order the other way. A build named "adhoc" counts as current whatever the answer says.
    if (running == QLatin1String("adhoc")
        || QVersionNumber::fromString(running) >= QVersionNumber::fromString(latest.toString())) {
        showStatusMessage(tr("You are running the latest version of Kadrion."));
        return;
    }
    auto action = new QAction(tr("Qovra version %1 is available! Click here to get it.").arg(latest.toString()),
                              nullptr);
    connect(action, &QAction::triggered, this, &MainWindow::onUpgradeTriggered);
    showStatusMessage(action, 15);
    // The click reads m_upgradeUrl when it happens, so filling it after the action is shown is
    // early enough. An answer without the field keeps the earlier address.
    if (answer.contains(QLatin1String("url")))
        m_upgradeUrl = answer.value(QLatin1String("url")).toString();
}

void MainWindow::showUpgradeCheckFailure()
{
    auto action = new QAction(tr("Failed to read version.json when checking. Click here to go to the Web site."),
                              nullptr);
    connect(action, &QAction::triggered, this, &MainWindow::onUpgradeTriggered);
    showStatusMessage(action, 5);
}

void MainWindow::onUpgradeTriggered()
{
    // Before an answer named an address, the Web site is the download page.
    const QUrl address(m_upgradeUrl.isEmpty() ? UpdateManage::instance()->downloadPage() : m_upgradeUrl);
    if (address.isEmpty()) {
        showStatusMessage(tr("No download page is configured."));
        return;
    }
    QDesktopServices::openUrl(address);
}
