/*
 * Runs the update check and the installer download against a local HTTP server and looks at the
 * requests, signals and dialogs that result. A check makes up to five tries, and its verdict
 * leaves as updateState: 1 for failure, 2 for up to date, 3 for a newer version. The manager is a
 * shared instance that keeps its settings between tests, so cleanup resets the request address and
 * the timeout. Dialogs can open modally and block the caller, so a test registers what to do with
 * them in DialogWatcher before it starts the check.
 */
#include "loopbackhttpserver.h"
#include "testsupport.h"
#include "updates/checkupdatedlg.h"
#include "updates/downloadfile.h"
#include "updates/updatemanage.h"
#include "updates/upgradedlg.h"
#include "updates/upgradeforcedlg.h"
#include "updates/upgradeprogressforcedlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

using TestSupport::LoopbackHttpServer;
using TestSupport::UrlCatcher;

namespace {

const QString kOversizedText = QStringLiteral("The update server's answer was larger than 64 KiB and was refused.");
const QByteArray kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/36.0.1985.143 Safari/537.36";

// Runs an action on each window of a watched class once it shows, from the
// event loop that shows it (also a nested modal one).
class DialogWatcher : public QObject
{
public:
    // Keyed by class name. The list below records just the windows that have an action, so a test
    // that wants to prove a dialog stayed away must register one for it too.
    QHash<QByteArray, std::function<void(QWidget*)>> actions;
    QList<QByteArray> shown;

    DialogWatcher() { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Child widgets get Show events as well; the window test leaves just the top-level ones.
        // The widget check comes first because it makes the cast valid.
        if (event->type() != QEvent::Show || !object->isWidgetType() || !static_cast<QWidget*>(object)->isWindow())
            return false;
        const QByteArray name = object->metaObject()->className();
        if (!actions.contains(name))
            return false;
        shown << name;
        QPointer<QWidget> window(static_cast<QWidget*>(object));
        auto action = actions.value(name);
        // Closing a dialog while its Show event is still being delivered would come before its
        // modal loop runs. The zero timer puts the action into that loop, and the guarded pointer
        // drops it if the window is gone by then.
        QTimer::singleShot(0, window, [window, action] {
            if (window)
                action(window);
        });
        return false;
    }
};


template <class T> T* child(QWidget* window, const char* name)
{
    return window->findChild<T*>(name);
}

// Waits for the check's result view, keeps its texts and closes the dialog.
std::function<void(QWidget*)> readResult(QString* heading, QString* text)
{
    // The wait runs its own event loop, so network replies still arrive. A timeout does not stop
    // the action: the texts are read as they are and the dialog still closes, so the test fails on
    // a comparison instead of hanging. Both pointers must outlive the dialog.
    return [heading, text](QWidget* dialog) {
        (void)QTest::qWaitFor([dialog] { return child<QWidget>(dialog, "tipWd")->isVisible(); }, 15000);
        *heading = child<QLabel>(dialog, "tip_lab")->text();
        *text = child<QLabel>(dialog, "tip_txt_lab")->text();
        dialog->close();
    };
}

QSharedPointer<UpdateManage> manager()
{
    return UpdateManage::instance();
}
}

class TestUpdateManage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void answers_data();
    void answers();
    void newerVersionIsOfferedFromTheAnswerWithTheRequestHeaders();
    void latestVersionShowsItsText();
    void failedAnswersAreSentFiveTimesThenReportTheNetworkError_data();
    void failedAnswersAreSentFiveTimesThenReportTheNetworkError();
    void unansweredRequestIsRetriedOncePerTimeout();
    void oversizedAnswerIsAFailedTry_data();
    void oversizedAnswerIsAFailedTry();
    void oversizedAnswerSaysSoInTheDialog();
    void longAnswerIsLoggedShort();
    void earlierAnswerIsNotOfferedAfterAFailedCheck();
    void withoutUpdateSourceNothingIsSent();
    void downloadLandsInAPrivateFolderAndIsNeverMadeExecutable();
    void downloadErrorLeavesNoPartialFile();
    void finishedDownloadFailsClosedAndKeepsRetryAndTheDownloadPage();
    void progressShowsThePercentage();
    void closingDuringTheDownloadAbortsIt();
    void forcedDownloadCannotBeClosedAndNeverQuits();
    void requiredUpdatePromptRefusesToClose();
    void requiredUpdateIsOfferedWithAWayBack();

private:
    UrlCatcher m_catcher;
};

void TestUpdateManage::initTestCase()
{
    // Nothing the tests do may start a browser or a downloaded file.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
}

void TestUpdateManage::cleanup()
{
    // Runs after each test, also a failed one, and after each data row. The installer and download
    // page addresses are not reset, so a test that needs them sets them itself.
    manager()->setRequestUrl(QString());
    manager()->setTimeoutMs(10000);
    m_catcher.opened.clear();
}

void TestUpdateManage::answers_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("forced");
    // The rows show how versions compare with the running 0.2.1: part by part as numbers, so
    // 0.10.0 wins because 10 is more than 2, although it sorts lower as text.
    const QString latest = "You're on the lastest version %1";
    QTest::newRow("0.10.0 is newer") << R"({"version":"0.10.0","remark":"notes"})" << 3 << "notes" << false;
    QTest::newRow("0.2.0 is older") << R"({"version":"0.2.0"})" << 2 << latest.arg("0.2.0") << false;
    QTest::newRow("0.2.1 is the same") << R"({"version":"0.2.1"})" << 2 << latest.arg("0.2.1") << false;
    QTest::newRow("0.3 has fewer parts") << R"({"version":"0.3"})" << 2 << latest.arg("0.3") << false;
    QTest::newRow("0.2.1.1 has more parts") << R"({"version":"0.2.1.1"})" << 2 << latest.arg("0.2.1.1") << false;
    // The part x0 reads as 0, then 3 beats 2.
    QTest::newRow("letters read as 0") << R"({"version":"x0.3.0","remark":"r"})" << 3 << "r" << false;
    QTest::newRow("no version") << R"({"remark":"r"})" << 2 << latest.arg("") << false;
    QTest::newRow("forced") << R"({"version":"1.0.0","forceUpdate":true})" << 3 << "" << true;
    // The string "true" is not a JSON boolean, so the update is offered without force.
    QTest::newRow("forced as text is not") << R"({"version":"1.0.0","forceUpdate":"true"})" << 3 << "" << false;
}

void TestUpdateManage::answers()
{
    QFETCH(QString, body);
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(bool, forced);
    // A separate object keeps the rows apart from the shared manager. The signal is emitted before
    // processResponse returns, so no waiting is needed.
    UpdateManage updates;
    QSignalSpy result(&updates, &UpdateManage::updateState);
    updates.processResponse(body);
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toInt(), state);
    QCOMPARE(result.at(0).at(1).toString(), text);
    QCOMPARE(updates.isForceUpdate(), forced);
}

void TestUpdateManage::newerVersionIsOfferedFromTheAnswerWithTheRequestHeaders()
{
    LoopbackHttpServer server;
    server.setReplies({{200, R"({"version":"0.10.0","remark":"<b>Fixes</b> & more","url":"http://127.0.0.1:1/x.exe"})"}});
    manager()->setRequestUrl(server.url("/update.json"));
    QString version, notes;
    DialogWatcher watcher;
    watcher.actions["UpgradeDlg"] = [&](QWidget* dialog) {
        version = child<QTextBrowser>(dialog, "versionText")->toPlainText();
        notes = child<QTextBrowser>(dialog, "releaseNotesText")->toPlainText();
        QTest::mouseClick(child<QPushButton>(dialog, "cancelBtnLabel"), Qt::LeftButton);
    };
    QWidget window;
    manager()->checkAtStartup(&window);
    QTRY_COMPARE(watcher.shown, QList<QByteArray>{"UpgradeDlg"});
    // shown is filled when the dialog appears, but the texts are read one event later, so this
    // needs a wait of its own.
    QTRY_COMPARE(version, QString("A new version 0.10.0 is available. Would you like to update now?"));
    // Notes from the network are text, never markup.
    QCOMPARE(notes, QString("<b>Fixes</b> & more"));
    QCOMPARE(server.requests().size(), 1);
    const auto request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QByteArray("/update.json"));
    QCOMPARE(request.header("User-Agent"), kUserAgent);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
}

void TestUpdateManage::latestVersionShowsItsText()
{
    LoopbackHttpServer server;
    server.setReplies({{200, R"({"version":"0.2.1","date":"2022/01/27"})"}});
    manager()->setRequestUrl(server.url("/update.json"));
    QString heading, text;
    DialogWatcher watcher;
    watcher.actions["CheckUpdateDlg"] = readResult(&heading, &text);
    // Not expected to show. With an action it would be recorded and closed, and the last
    // comparison would fail instead of the test hanging.
    watcher.actions["UpgradeDlg"] = [](QWidget* dialog) { dialog->close(); };
    // Returns once the watcher has closed the dialog, so the texts can be compared without
    // waiting.
    manager()->checkWithDialog(nullptr);
    QCOMPARE(text, QString("You're on the lastest version 0.2.1"));
    QCOMPARE(heading, QString("You're up to date!"));
    QCOMPARE(watcher.shown, QList<QByteArray>{"CheckUpdateDlg"});
}

void TestUpdateManage::failedAnswersAreSentFiveTimesThenReportTheNetworkError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The three answers fail at different points: the status is wrong though the JSON is good, the
    // body is not JSON, or it is JSON but not an object. In the two JSON bodies, version 9.9.9
    // would be offered if it got through.
    QTest::newRow("HTTP 500") << 500 << QByteArray(R"({"version":"9.9.9"})");
    QTest::newRow("HTML page with 200") << 200 << QByteArray("<html><body>Sorry</body></html>");
    QTest::newRow("JSON array") << 200 << QByteArray(R"([{"version":"9.9.9"}])");
}

void TestUpdateManage::failedAnswersAreSentFiveTimesThenReportTheNetworkError()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    LoopbackHttpServer server;
    server.setReplies({{status, body, "text/html"}});
    manager()->setRequestUrl(server.url("/update.json"));
    QSignalSpy result(manager().data(), &UpdateManage::updateState);
    QWidget window;
    manager()->checkAtStartup(&window);
    // The failed tries before the last stay silent: one signal stands for the whole series of five
    // requests.
    QTRY_COMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toInt(), 1);
    QCOMPARE(result.at(0).at(1).toString(), QString("Network error, \nplease check your network connection"));
    QCOMPARE(server.requests().size(), 5);
}

void TestUpdateManage::unansweredRequestIsRetriedOncePerTimeout()
{
    LoopbackHttpServer server;
    // Status 0 makes the server take the request and stay silent, so the client's own timeout has
    // to end the try.
    server.setReplies({{0, ""}});
    manager()->setRequestUrl(server.url("/update.json"));
    manager()->setTimeoutMs(200);
    QSignalSpy result(manager().data(), &UpdateManage::updateState);
    QWidget window;
    manager()->checkAtStartup(&window);
    QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, 10000);
    QCOMPARE(result.at(0).at(0).toInt(), 1);
    QCOMPARE(server.requests().size(), 5);
    // One request at a time: nothing is still on its way to report again.
    QTest::qWait(500);
    // The 500 ms above span more than two timeouts, enough for a sixth request or a second report
    // to show up.
    QCOMPARE(result.count(), 1);
    QCOMPARE(server.requests().size(), 5);
}

void TestUpdateManage::oversizedAnswerIsAFailedTry_data()
{
    QTest::addColumn<bool>("announced");
    // With an announced length the size is known from the header; without one the excess shows
    // only while the bytes are counted as they arrive. Both must end the same way.
    QTest::newRow("announced length") << true;
    QTest::newRow("ends when the server closes") << false;
}

void TestUpdateManage::oversizedAnswerIsAFailedTry()
{
    QFETCH(bool, announced);
    // Valid JSON naming a newer version, padded with 4 MB of spaces.
    LoopbackHttpServer::Reply reply{200, R"({"version":"9.9.9"})"};
    // 4 MiB is 64 times the limit of 64 KiB, and since the JSON stays valid, the size alone can be
    // the reason for the failure.
    reply.fillerBytes = 4 * 1024 * 1024;
    reply.announceLength = announced;
    LoopbackHttpServer server;
    server.setReplies({reply});
    manager()->setRequestUrl(server.url("/update.json"));
    QSignalSpy result(manager().data(), &UpdateManage::updateState);
    QWidget window;
    manager()->checkAtStartup(&window);
    QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, 8000);
    QCOMPARE(result.at(0).at(0).toInt(), 1);
    QCOMPARE(result.at(0).at(1).toString(), kOversizedText);
    QCOMPARE(server.requests().size(), 5);
    // The shared manager may still hold a newer version from an earlier test, so the check is that
    // it is not this answer's 9.9.9.
    QVERIFY(!manager()->isNewer() || manager()->lastVersion() != "9.9.9");
}

void TestUpdateManage::oversizedAnswerSaysSoInTheDialog()
{
    LoopbackHttpServer::Reply reply{200, R"({"version":"9.9.9"})"};
    reply.fillerBytes = 4 * 1024 * 1024;
    LoopbackHttpServer server;
    server.setReplies({reply});
    manager()->setRequestUrl(server.url("/update.json"));
    QString heading, text;
    DialogWatcher watcher;
    watcher.actions["CheckUpdateDlg"] = readResult(&heading, &text);
    watcher.actions["UpgradeDlg"] = [](QWidget* dialog) { dialog->close(); };
    manager()->checkWithDialog(nullptr);
    QCOMPARE(text, kOversizedText);
    QCOMPARE(watcher.shown, QList<QByteArray>{"CheckUpdateDlg"});
}

void TestUpdateManage::longAnswerIsLoggedShort()
{
    TestSupport::LogRecorder log;
    UpdateManage updates;
    const QString remark(20000, 'r');
    updates.processResponse(QStringLiteral(R"({"version":"0.2.1","remark":"%1"})").arg(remark));
    QString logged;
    for (const QString& message : log.messages()) {
        if (message.contains("processResponse"))
            logged = message;
    }
    // Debug output may print the string with escaped quotes or as it is, so both spellings are
    // accepted.
    QVERIFY(logged.contains(R"({\"version\":\"0.2.1\")") || logged.contains(R"({"version":"0.2.1")"));
    QVERIFY2(logged.size() < 1000, qPrintable(QString::number(logged.size())));
    // The log gives the full length in place of the full text: 20000 characters of remark plus 31
    // for the rest of the JSON make 20031.
    QVERIFY(logged.contains("20031 characters"));
}

void TestUpdateManage::earlierAnswerIsNotOfferedAfterAFailedCheck()
{
    // Puts a newer version into the shared manager without a request. The failed check that
    // follows must not let it through, or the upgrade dialog would offer 0.10.0 from the earlier
    // answer.
    manager()->processResponse(R"({"version":"0.10.0"})");
    QVERIFY(manager()->isNewer());
    LoopbackHttpServer server;
    server.setReplies({{500, ""}});
    manager()->setRequestUrl(server.url("/update.json"));
    QString heading, text;
    DialogWatcher watcher;
    watcher.actions["CheckUpdateDlg"] = readResult(&heading, &text);
    watcher.actions["UpgradeDlg"] = [](QWidget* dialog) { dialog->close(); };
    manager()->checkWithDialog(nullptr);
    QCOMPARE(text, QString("Network error, \nplease check your network connection"));
    QCOMPARE(watcher.shown, QList<QByteArray>{"CheckUpdateDlg"});
    QCOMPARE(server.requests().size(), 5);
}

void TestUpdateManage::withoutUpdateSourceNothingIsSent()
{
    QString heading, text;
    DialogWatcher watcher;
    watcher.actions["CheckUpdateDlg"] = readResult(&heading, &text);
    manager()->checkWithDialog(nullptr);
    QCOMPARE(text, QString("No update source is configured."));
    QSignalSpy result(manager().data(), &UpdateManage::updateState);
    QWidget window;
    manager()->checkAtStartup(&window);
    // Without a request there is nothing to wait for: the failure is reported before
    // checkAtStartup returns.
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toInt(), 1);
}

void TestUpdateManage::downloadLandsInAPrivateFolderAndIsNeverMadeExecutable()
{
    LoopbackHttpServer server;
    server.setReplies({{200, "MZ installer bytes", "application/octet-stream"}});
    const QString url = server.url("/setup.exe");
    manager()->setInstallerUrl(url);
    QString path;
    {
        // Creating the dialog starts the download. The path is read while it exists, and the block
        // waits for its request before destroying it, so that the count of 1 below is settled.
        UpgradeProgressForceDlg dialog(false);
        path = manager()->installerFile();
        QVERIFY(server.waitForRequests(1));
    }
    QCOMPARE(server.requests().size(), 1);
    const QFileInfo file(path);
    // The name comes from a hash of the address plus a fixed ending, so neither the address nor
    // the server can pick the local file name.
    QCOMPARE(file.fileName(), UpdateManage::md5Hex(url) + "-win.exe");
    const QFileInfo folder(file.absolutePath());
    QVERIFY(folder.absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(folder.fileName().startsWith("qovra-update-"));
    // Qt's permission bits use hex digits: 0x0700 for the user, 0x0070 for the group, 0x0007 for
    // others. The mask drops the owner digit 0x7000 and keeps the rest, so a group or other right
    // would fail the comparison.
    QCOMPARE(folder.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    DownloadFile download(path, url);
    QSignalSpy outcome(&download, &DownloadFile::sDownload);
    QSignalSpy progress(&download, &DownloadFile::sDownloadProgress);
    download.start();
    QTRY_COMPARE(outcome.count(), 1);
    QCOMPARE(outcome.at(0).at(0).toInt(), int(DownloadFile::Done));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("MZ installer bytes"));
    QCOMPARE(written.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The body has 18 bytes, so the final report must have both received and total at 18.
    QCOMPARE(progress.last().at(0).toLongLong(), 18);
    QCOMPARE(progress.last().at(1).toLongLong(), 18);
}

void TestUpdateManage::downloadErrorLeavesNoPartialFile()
{
    LoopbackHttpServer server;
    server.setReplies({{404, "<html>not here</html>", "text/html"}});
    QTemporaryDir folder;
    const QString path = folder.filePath("setup-win.exe");
    DownloadFile download(path, server.url("/missing.exe"));
    QSignalSpy outcome(&download, &DownloadFile::sDownload);
    download.start();
    QTRY_COMPARE(outcome.count(), 1);
    QCOMPARE(outcome.at(0).at(0).toInt(), int(DownloadFile::NetworkFailed));
    QTest::qWait(50);
    QCOMPARE(outcome.count(), 1);
    QVERIFY(!QFileInfo::exists(path));

    // A downloaded address must be a web address.
    DownloadFile local(path, QUrl::fromLocalFile(folder.path()).toString());
    QSignalSpy refused(&local, &DownloadFile::sDownload);
    local.start();
    // The address is refused within start, before an event loop could run, so the count is
    // compared at once.
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toInt(), int(DownloadFile::NetworkFailed));
}

void TestUpdateManage::finishedDownloadFailsClosedAndKeepsRetryAndTheDownloadPage()
{
    LoopbackHttpServer server;
    server.setReplies({{200, "MZ installer bytes", "application/octet-stream"}});
    manager()->setInstallerUrl(server.url("/setup.exe"));
    manager()->setDownloadPageUrl("https://downloads.invalid/qovra");
    QSignalSpy quit(manager().data(), &UpdateManage::quitRequested);
    UpgradeProgressForceDlg dialog(false);
    dialog.show();
    auto failed = child<QLabel>(&dialog, "failedLabel");
    auto retry = child<QPushButton>(&dialog, "retryBtnLabel");
    // The transfer itself succeeds with status 200, yet the dialog ends in the failed view, leaves
    // no file behind and reports no install ready.
    QTRY_VERIFY(failed->isVisible());
    QVERIFY(retry->isVisible());
    QCOMPARE(retry->text(), QString("Retry"));
    QVERIFY(!child<QLabel>(&dialog, "progressLabel")->isVisible());
    QVERIFY(!QFileInfo::exists(manager()->installerFile()));
    QVERIFY(!dialog.isInstallReady());

    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(!failed->isVisible());
    QVERIFY(server.waitForRequests(2));
    QTRY_VERIFY(failed->isVisible());
    QVERIFY(!QFileInfo::exists(manager()->installerFile()));

    QTest::mouseClick(child<QPushButton>(&dialog, "clickHereDownloadBtn"), Qt::LeftButton);
    QCOMPARE(m_catcher.opened, QList<QUrl>{QUrl("https://downloads.invalid/qovra")});
    QCOMPARE(quit.count(), 0);
    QVERIFY(dialog.isVisible());
}

void TestUpdateManage::progressShowsThePercentage()
{
    manager()->setInstallerUrl(QString());
    UpgradeProgressForceDlg dialog(false);
    // 50 of 200 bytes is 50 * 100 / 200 = 25 percent.
    dialog.onDownloadProgress(50, 200);
    QCOMPARE(child<QLabel>(&dialog, "progressLabel")->text(), QString("25%"));
    QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->value(), 25);
    // An unknown size leaves the last percentage.
    dialog.onDownloadProgress(80, -1);
    // Qt reports a total of -1, as in the call above, when no length was announced. Zero must be
    // caught as well, as it would be the divisor.
    dialog.onDownloadProgress(80, 0);
    QCOMPARE(child<QLabel>(&dialog, "progressLabel")->text(), QString("25%"));
}

void TestUpdateManage::closingDuringTheDownloadAbortsIt()
{
    LoopbackHttpServer server;
    server.setReplies({{0, ""}});
    manager()->setInstallerUrl(server.url("/slow.exe"));
    UpgradeProgressForceDlg dialog(false);
    dialog.show();
    // The request has arrived and gets no answer, so the download is still pending when the dialog
    // closes.
    QVERIFY(server.waitForRequests(1));
    // Downloads are children of the shared manager and older ones may remain; the last child is
    // the newest.
    auto download = manager()->findChildren<DownloadFile*>().last();
    QSignalSpy outcome(download, &DownloadFile::sDownload);
    QTest::mouseClick(child<QPushButton>(&dialog, "closeBtn"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // A negative check: the closed download must report no outcome.
    QTest::qWait(100);
    QCOMPARE(outcome.count(), 0);
}

void TestUpdateManage::forcedDownloadCannotBeClosedAndNeverQuits()
{
    LoopbackHttpServer server;
    server.setReplies({{200, "MZ installer bytes", "application/octet-stream"}});
    manager()->setInstallerUrl(server.url("/setup.exe"));
    QSignalSpy quit(manager().data(), &UpdateManage::quitRequested);
    UpgradeProgressForceDlg dialog(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // In forced mode both ways out, the button and Escape, are shut until the download has failed.
    QVERIFY(!child<QPushButton>(&dialog, "closeBtn")->isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY(child<QLabel>(&dialog, "failedLabel")->isVisible());
    QVERIFY(child<QPushButton>(&dialog, "clickHereDownloadBtn")->isVisible());
    QVERIFY(dialog.isVisible());
    QCOMPARE(quit.count(), 0);
    QVERIFY(m_catcher.opened.isEmpty());
    // After the failure the user has a way back to their work.
    auto close = child<QPushButton>(&dialog, "closeBtn");
    QVERIFY(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(quit.count(), 0);
}

void TestUpdateManage::requiredUpdateIsOfferedWithAWayBack()
{
    LoopbackHttpServer server;
    server.setReplies({{200, R"({"version":"1.0.0","forceUpdate":true,"remark":"must"})"}});
    manager()->setRequestUrl(server.url("/update.json"));
    DialogWatcher watcher;
    QString notes;
    // A required update still goes through the ordinary prompt, whose cancel button works.
    watcher.actions["UpgradeDlg"] = [&](QWidget* dialog) {
        notes = child<QTextBrowser>(dialog, "releaseNotesText")->toPlainText();
        QTest::mouseClick(child<QPushButton>(dialog, "cancelBtnLabel"), Qt::LeftButton);
    };
    // A dialog that would not let go is taken off the screen by the test.
    watcher.actions["UpgradeProgressForceDlg"] = [](QWidget* dialog) { dialog->hide(); };
    QWidget window;
    manager()->checkAtStartup(&window);
    QTRY_COMPARE(watcher.shown.size(), 1);
    QCOMPARE(watcher.shown, QList<QByteArray>{"UpgradeDlg"});
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(notes, QString("must"));
}

void TestUpdateManage::requiredUpdatePromptRefusesToClose()
{
    UpgradeForceDlg dialog;
    auto notes = child<QTextBrowser>(&dialog, "releaseNotesText");
    QVERIFY(notes->toPlainText().contains("Release Notes:"));
    dialog.setReleaseNotes("<b>1.</b> faster");
    QCOMPARE(notes->toPlainText(), QString("<b>1.</b> faster"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.close();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    // exec blocks, so the click is queued first. The update button ends the dialog with Rejected,
    // so that result does not mean the user declined.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::mouseClick(child<QPushButton>(&dialog, "updateBtnLabel"), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestUpdateManage)
#include "tst_updatemanage.moc"
