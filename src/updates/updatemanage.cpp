/*
 * Asks the update server for the newest version, compares it with the built-in one and offers the
 * update in a dialog. A check runs from startCheck through sendRequest, onRequestFinished and
 * processResponse to finishCheck, which emits updateState; a failed request or unreadable answer
 * goes back to sendRequest until the tries are used up. m_check numbers the checks, m_reply is the
 * one reply that counts and m_checkDone closes the check, so late replies change nothing.
 * Installer downloads go to a private folder and have to pass verifyInstaller before they are
 * opened.
 */
#include "updatemanage.h"

#include "downloadfile.h"
#include "logger.h"
#include "qreplytimeout.h"
#include "replysizelimit.h"
#include "updates/checkupdatedlg.h"
#include "updates/upgradedlg.h"
#include "updates/upgradeprogressforcedlg.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {
const char* kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/36.0.1985.143 Safari/537.36";
// Compared part by part with the server's version, which must have the same number of parts to
// count as newer.
const char* kVersion = "0.2.1";
const int kMaxTries = 5;
const int kQuitDelayMs = 2000;
// An answer is a few kB; anything far larger is no answer of ours.
const qint64 kMaxAnswerBytes = 64 * 1024;
}

const char* const UpdateManage::networkErrorText = "Network error, \nplease check your network connection";

QSharedPointer<UpdateManage> UpdateManage::instance()
{
    // The static pointer holds a reference of its own, so the manager stays when callers drop
    // theirs.
    static QSharedPointer<UpdateManage> manager(new UpdateManage);
    return manager;
}

UpdateManage::UpdateManage(QObject* parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
{
    // This signal comes for each request of the manager, also for aborted ones, so the handler has
    // to tell the current reply from a stale one.
    connect(manager, &QNetworkAccessManager::finished, this, &UpdateManage::onRequestFinished);
}

UpdateManage::~UpdateManage() = default;

QString UpdateManage::builtRequestUrl()
{
    return QStringLiteral(QOVRA_UPDATE_URL);
}

QString UpdateManage::builtDownloadPageUrl()
{
    return QStringLiteral(QOVRA_DOWNLOAD_PAGE_URL);
}

QString UpdateManage::currentVersion()
{
    return QString::fromLatin1(kVersion);
}

QString UpdateManage::releaseDate()
{
    return QStringLiteral("2022/01/27");
}

int UpdateManage::startCheck()
{
    // A new check leaves the reply of an earlier one unanswered.
    if (QNetworkReply* stale = m_reply) {
        // Cleared before the abort, which emits finished: onRequestFinished would otherwise take
        // the stale reply for a failed try and send another request.
        m_reply = nullptr;
        stale->abort();
    }
    ++m_check;
    m_checkDone = false;
    tries = 0;
    m_lastFailure.clear();
    // With no request URL the check ends inside this call, so updateState can arrive before the
    // caller has the check number.
    sendRequest();
    return m_check;
}

void UpdateManage::finishCheck(int state, const QString& text)
{
    // Set before the signal: a slot may start a new check, which must not be marked as done
    // afterwards.
    m_checkDone = true;
    emit updateState(state, text);
}

void UpdateManage::checkAtStartup(QWidget* parent)
{
    QPointer<QWidget> owner(parent);
    // The slot has to disconnect itself, but its handle exists only after connect returns; the
    // shared pointer lets the lambda reach it later.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // The number startCheck will give. It is worked out beforehand because the answer may come
    // before startCheck returns.
    const int check = m_check + 1;
    *connection = connect(this, &UpdateManage::updateState, this, [=](int state, const QString&) {
        // One result ends the listening, whatever it is. A failure or an up-to-date answer stays
        // silent at startup.
        disconnect(*connection);
        if (state != Newer || check != m_check)
            return;
        // Leave the reply's handler before the dialog's own event loop starts.
        QTimer::singleShot(0, this, [=] {
            // The window may have been destroyed before this deferred call runs.
            if (owner)
                offerUpdate(owner);
        });
    });
    startCheck();
}

void UpdateManage::checkWithDialog(QWidget* parent)
{
    CheckUpdateDlg dialog(parent);
    dialog.setShowState(CheckUpdateDlg::Checking);
    dialog.setProgress(0);
    // Connected before startCheck, as a check without a request URL reports its failure at once.
    connect(this, &UpdateManage::downloadProgress, &dialog, &CheckUpdateDlg::onUpdateProgress);
    connect(this, &UpdateManage::updateState, &dialog, &CheckUpdateDlg::onUpdateState);
    const int check = startCheck();
    // Blocks until the dialog closes. If the user closes it early, m_answeredCheck still holds an
    // older number, and a leftover newer flag from that check offers nothing.
    dialog.exec();
    // Only this check's own answer offers an update.
    if (m_answeredCheck == check && newer)
        offerUpdate(parent);
}

bool UpdateManage::canInstallHere()
{
    // The installer is started only after its signature check, which this
    // system does not have (see verifyInstaller).
    return false;
}

// Shows the fields that processResponse stored, so it needs an answered check first.
void UpdateManage::offerUpdate(QWidget* parent)
{
    // A required update that cannot be installed would lock the window behind
    // a dialog that cannot be closed; it is offered the normal way instead.
    if (forceUpdate && !canInstallHere())
        LOG_INFO() << "a required update cannot be installed here; it is offered with a way back";
    if (forceUpdate && canInstallHere()) {
        UpgradeProgressForceDlg dialog(true, parent);
        dialog.exec();
        return;
    }
    UpgradeDlg dialog(parent);
    dialog.setVersion(version);
    dialog.setReleaseNotes(remark);
    dialog.exec();
}

void UpdateManage::sendRequest()
{
    if (m_checkDone)
        return;
    if (requestUrl.isEmpty()) {
        LOG_INFO() << "no update source is configured";
        finishCheck(Failed, tr("No update source is configured."));
        return;
    }
    // Counts requests, not failures: the fifth call still sends, the sixth makes tries 6 and ends
    // the check as failed.
    if (++tries > kMaxTries) {
        finishCheck(Failed, m_lastFailure.isEmpty() ? QString::fromLatin1(networkErrorText) : m_lastFailure);
        return;
    }
    QNetworkRequest request{QUrl(requestUrl)};
    request.setRawHeader("User-Agent", kUserAgent);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateManage::downloadProgress);
    // The aborted reply finishes as a failure, which sends the one retry.
    new QReplyTimeout(reply, m_timeoutMs);
    new ReplySizeLimit(reply, kMaxAnswerBytes);
}

void UpdateManage::onRequestFinished(QNetworkReply* reply)
{
    // Comes before the returns so that stale replies are released too. The object lives on until
    // control is back in the event loop, so it can still be read below.
    reply->deleteLater();
    if (reply != m_reply || m_checkDone)
        return;
    m_reply = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is invalid when no HTTP answer came at all, for example after a time-out.
    if (!status.isValid() || reply->error() != QNetworkReply::NoError || ReplySizeLimit::exceeded(reply)) {
        LOG_DEBUG() << "update request failed:" << reply->errorString();
        // Only the reason of the latest failed request may reach the user, so an earlier one is
        // forgotten. The next try follows at once, without a pause.
        m_lastFailure.clear();
        if (ReplySizeLimit::exceeded(reply))
            m_lastFailure = tr("The update server's answer was larger than %1 KiB and was refused.")
                                .arg(kMaxAnswerBytes / 1024);
        sendRequest();
        return;
    }
    const QByteArray body = reply->read(kMaxAnswerBytes);
    // The text ends at the first NUL byte: {"a":1} followed by NUL and more bytes keeps just its
    // first 7 bytes.
    const int nul = body.indexOf('\0');
    processResponse(QString::fromUtf8(nul < 0 ? body : body.left(nul)));
}

void UpdateManage::processResponse(const QString& body)
{
    LOG_DEBUG() << "processResponse" << ReplySizeLimit::excerpt(body);
    QJsonObject answer;
    // An answer that is no JSON object uses up a try like a network failure.
    if (parseResponse(body, answer) != 0) {
        sendRequest();
        return;
    }
    tries = 0;
    // Missing fields fall back to false or an empty text, so an incomplete answer still completes
    // the check.
    forceUpdate = answer.value("forceUpdate").toBool(false);
    version = answer.value("version").toString();
    date = answer.value("date").toString();
    remark = answer.value("remark").toString();
    installerUrl = answer.value("url").toString();
    // Reads the version member, so it has to come after the assignment above.
    newer = isNewerVersion(QString::fromLatin1(kVersion));
    // Set together with newer before the signal, since checkWithDialog reads both once its dialog
    // has closed.
    m_answeredCheck = m_check;
    if (newer)
        finishCheck(Newer, remark);
    else
        finishCheck(UpToDate, QStringLiteral("You're on the lastest version %1").arg(version));
}

int UpdateManage::parseResponse(const QString& body, QJsonObject& out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    // A valid JSON array is refused as well. On failure the caller's object stays untouched.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return -1;
    out = document.object();
    return 0;
}

// The first differing part decides, compared as numbers: 0.10.0 is newer than 0.2.1 because 10 >
// 2, though "10" sorts before "2" as text. Equal versions are not newer, nor is 0.3 against 0.2.1,
// as the part counts differ. A part that is no number counts as 0.
bool UpdateManage::isNewerVersion(const QString& local) const
{
    const QStringList remoteParts = version.split('.');
    const QStringList localParts = local.split('.');
    if (remoteParts.size() != localParts.size())
        return false;
    for (int i = 0; i < remoteParts.size(); ++i) {
        const int remote = remoteParts.at(i).toInt();
        const int here = localParts.at(i).toInt();
        if (remote != here)
            return remote > here;
    }
    return false;
}

// The same folder serves later downloads while it is valid. An empty result means that none could
// be created, which the caller has to handle.
QString UpdateManage::downloadFolder()
{
    // A folder of our own (mode 0700) with a random name, never a guessable
    // file in the shared temporary folder.
    if (!m_downloadDir || !m_downloadDir->isValid())
        m_downloadDir.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/qovra-update-XXXXXX")));
    return m_downloadDir->isValid() ? m_downloadDir->path() : QString();
}

void UpdateManage::downloadInstallFile(UpgradeProgressForceDlg* dialog)
{
    LOG_DEBUG() << "downloadInstallFile" << "Download url" << installerUrl;
    if (m_download) {
        m_download->onAbort();
        m_download->deleteLater();
    }
    const QString folder = downloadFolder();
    // Hashing the address gives a name of fixed length without path characters, and the same
    // address gives the same name, so a file left from before is removed first.
    installerPath = folder.isEmpty() ? QString()
                                     : folder + QStringLiteral("/%1-win.exe").arg(md5Hex(installerUrl));
    if (QFile::exists(installerPath))
        QFile::remove(installerPath);
    auto download = new DownloadFile(installerPath, installerUrl, this);
    m_download = download;
    // Connected before start so that the dialog misses no early outcome.
    connect(download, &DownloadFile::sDownload, dialog, &UpgradeProgressForceDlg::onDownloadState);
    connect(download, &DownloadFile::sDownloadProgress, dialog, &UpgradeProgressForceDlg::onDownloadProgress);
    connect(dialog, &UpgradeProgressForceDlg::sAbort, download, &DownloadFile::onAbort);
    if (folder.isEmpty()) {
        LOG_WARNING() << "no private folder for the download";
        // Reported from the event loop, after this method has returned. With the dialog as
        // context, the call is dropped if the dialog is gone by then.
        QTimer::singleShot(0, dialog, [dialog] { dialog->onDownloadState(DownloadFile::FileFailed); });
        return;
    }
    download->start();
}

bool UpdateManage::verifyInstaller()
{
    // This system has no code-signature check for the installer, so nothing
    // downloaded is trusted: the file is removed and never started.
    LOG_WARNING() << "the installer's signature cannot be checked here; it is not started";
    if (!installerPath.isEmpty())
        QFile::remove(installerPath);
    return false;
}

bool UpdateManage::openInstaller()
{
    // Must stay ahead of openUrl: the file is opened only if this returns true.
    if (!verifyInstaller())
        return false;
    LOG_DEBUG() << "Open Url" << installerPath;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(installerPath));
}

void UpdateManage::openDownloadPage()
{
    const QUrl page(downloadPageUrl);
    if (page.isEmpty()) {
        LOG_WARNING() << "no download page is configured";
        return;
    }
    QDesktopServices::openUrl(page);
}

void UpdateManage::requestQuitSoon()
{
    // Returns at once; quitRequested follows 2 seconds later.
    QTimer::singleShot(kQuitDelayMs, this, &UpdateManage::quitRequested);
}

// Gives 32 lower-case hex digits, used here to name a file and not to check its content.
QString UpdateManage::md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
