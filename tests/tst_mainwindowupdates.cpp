/*
 * Checks the window's two ways of looking for a new version, with local HTTP servers giving the
 * answers. One goes through UpdateManage and its dialogs, the other shows its result in the status
 * line, where a click may open a web address. Modal dialogs block the call that opens them, so a
 * handler for the next dialog is registered before the action that triggers it. The tests share
 * the window and the servers' request counts, so the first two depend on their order, and later
 * ones restore the modified flag.
 */
#include "loopbackhttpserver.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "updates/checkupdatedlg.h"
#include "updates/updatemanage.h"
#include "updates/upgradedlg.h"
#include "updates/upgradeprogressforcedlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QStatusBar>
#include <QToolButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using TestSupport::LoopbackHttpServer;
using TestSupport::UrlCatcher;


// Each kind of check has a server of its own, so a request sent by the wrong one shows up in the
// counts.
class TestMainWindowUpdates : public QObject
{
    Q_OBJECT
    LoopbackHttpServer m_server;
    // Answers the status line's check, while m_server answers UpdateManage.
    LoopbackHttpServer m_versionServer;
    // Receives the addresses the window opens, so no browser starts and a test can compare them.
    UrlCatcher m_catcher;

    // The clickable message of the status line, if one is shown.
    QAction* statusAction()
    {
        // isHidden tells whether the button itself was hidden, without regard to its parents. The
        // first match is returned, and null means that the status line has nothing to click.
        for (auto button : window().statusBar()->findChildren<QToolButton*>()) {
            if (button->defaultAction() && !button->isHidden())
                return button->defaultAction();
        }
        return nullptr;
    }

    MainWindow& window() { return MainWindow::singleton(); }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        // The version that the answers are compared with: 0.2.1 counts as up to date, 0.10.0 and
        // 1.0.0 as newer.
        QCoreApplication::setApplicationVersion("0.2.1");
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
        // Reply and address are in place before the window is shown, so the startup check goes to
        // the local server.
        m_server.setReplies({{200, R"({"version":"0.2.1"})"}});
        UpdateManage::instance()->setRequestUrl(m_server.url("/update.json"));
        window().show();
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().closeConsumer();
    }

    // Has to run first: it expects exactly the one request of the startup check, and the next test
    // counts on from there.
    void startupCheckAsksTheEndpointOnceAndShowsNothingWhenUpToDate()
    {
        QVERIFY(m_server.waitForRequests(1));
        // A negative check: no second request may follow.
        QTest::qWait(100);
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void helpEntryRunsTheCheckWithItsDialog()
    {
        auto action = window().findChild<QAction*>("actionUpgrade");
        QVERIFY(action);
        QString text;
        bool seen = false;
        // Registered before the trigger below, because that call does not return until the dialog
        // closes. The handler waits for the result panel, since the text is final once the answer
        // has arrived.
        TestSupport::answerNext<CheckUpdateDlg>([&](CheckUpdateDlg* dialog) {
            (void)QTest::qWaitFor([dialog] { return dialog->findChild<QWidget*>("tipWd")->isVisible(); });
            text = dialog->findChild<QLabel*>("tip_txt_lab")->text();
            dialog->close();
        }, &seen);
        action->trigger();
        QVERIFY(seen);
        QCOMPARE(text, QString("You're on the lastest version 0.2.1"));
        // The count runs on from the startup check: one request then, one now.
        QCOMPARE(m_server.requests().size(), 2);
    }

    void requiredUpdateLeavesTheWindowAndTheProjectToTheUser()
    {
        // Marks the project as having unsaved work, which must still be there after the offer is
        // turned down.
        window().setWindowModified(true);
        m_server.setReplies({{200, R"({"version":"1.0.0","forceUpdate":true})"}});
        bool offered = false, locked = false;
        TestSupport::answerNext<UpgradeDlg>([](UpgradeDlg* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("cancelBtnLabel"), Qt::LeftButton);
        }, &offered);
        // A dialog that would not let go is taken off the screen by the test.
        TestSupport::answerNext<UpgradeProgressForceDlg>([](UpgradeProgressForceDlg* dialog) { dialog->hide(); },
                                                        &locked);
        window().onStartupUpdateCheck();
        // Waits for either dialog, so that the wrong one is reported by the next line and not as a
        // timeout.
        QTRY_VERIFY(offered || locked);
        QVERIFY(!locked);
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(window().isVisible());
        QVERIFY(window().isWindowModified());
        window().setWindowModified(false);
        // Puts the up-to-date answer back, since the later check through the dialog uses the same
        // server.
        m_server.setReplies({{200, R"({"version":"0.2.1"})"}});
    }

    // An empty opens column stands for a plain message without a link. The filler is the number of
    // extra bytes sent with the answer.
    void statusLineCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("opens");
        const QString failed = "Failed to read version.json when checking. Click here to go to the Web site.";
        const QString page = "http://page.invalid/download";
        // Until an answer names an address, the failure leads to the download page.
        QTest::newRow("version as a number") << 200 << QByteArray(R"({"version_string":3})") << qint64(0) << failed
                                             << page;
        QTest::newRow("HTTP error") << 500 << QByteArray("{}") << qint64(0) << failed << page;
        // The version in this answer is valid and newer, so it is the size that makes the check
        // fail: 4 * 1024 * 1024 = 4194304 bytes of filler.
        QTest::newRow("4 MB answer") << 200 << QByteArray(R"({"version_string":"9.0.0"})")
                                     << qint64(4 * 1024 * 1024) << failed << page;
        QTest::newRow("same version") << 200 << QByteArray(R"({"version_string":"0.2.1"})") << qint64(0)
                                      << "You are running the latest version of Kadrion." << QString();
        // Version parts must be compared as numbers: 10 is more than 2, whereas as text "0.10.0"
        // sorts before "0.2.1". The address uses the JSON escape \/ and has to arrive with plain
        // slashes.
        QTest::newRow("newer with an address")
            << 200 << QByteArray("{\"version_string\":\"0.10.0\",\"url\":\"http:\\/\\/get.invalid\\/q\"}")
            << qint64(0) << "Qovra version 0.10.0 is available! Click here to get it." << "http://get.invalid/q";
    }

    void statusLineCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, filler);
        QFETCH(QString, message);
        QFETCH(QString, opens);
        // Must be the same address as page in the data, which the failure rows expect to be
        // opened.
        UpdateManage::instance()->setDownloadPageUrl("http://page.invalid/download");
        // With this on, showUpgradePrompt sends the request at once. The next test turns it off
        // and gets a message to click instead.
        KadrionSettings::singleton().setCheckUpgradeAutomatic(true);
        LoopbackHttpServer::Reply reply{status, body};
        reply.fillerBytes = filler;
        m_versionServer.setReplies({reply});
        window().setVersionCheckUrl(m_versionServer.url("/version.json"));
        // The server goes on counting from row to row, so the wait is for one request more than
        // before.
        const int before = m_versionServer.requests().size();
        m_catcher.opened.clear();
        window().showUpgradePrompt();
        QCOMPARE(window().statusBar()->currentMessage(), QString("Checking for upgrade..."));
        // While the check is running there must be nothing to click, not even a message left by
        // the previous row.
        QCOMPARE(statusAction(), nullptr);
        QVERIFY(m_versionServer.waitForRequests(before + 1));
        if (opens.isEmpty()) {
            QTRY_COMPARE(window().statusBar()->currentMessage(), message);
            QCOMPARE(statusAction(), nullptr);
            return;
        }
        QTRY_VERIFY(statusAction());
        QCOMPARE(statusAction()->text(), message);
        statusAction()->trigger();
        // Comparing the whole list also shows that a click opens one address and no second one.
        QCOMPARE(m_catcher.opened, QList<QUrl>{QUrl(opens)});
    }

    void statusLinePromptRunsTheCheckWithItsDialog()
    {
        KadrionSettings::singleton().setCheckUpgradeAutomatic(false);
        // This prompt leads to the dialog's check, so the version server's count must be the same
        // at the end.
        const int before = m_versionServer.requests().size();
        window().showUpgradePrompt();
        QVERIFY(statusAction());
        QCOMPARE(statusAction()->text(), QString("Click here to check for a new version of Qovra."));
        bool seen = false;
        TestSupport::answerNext<CheckUpdateDlg>([](CheckUpdateDlg* dialog) { dialog->close(); }, &seen);
        statusAction()->trigger();
        QVERIFY(seen);
        QCOMPARE(m_versionServer.requests().size(), before);
    }

    // Sends the quit signal itself, so no forced update has to be run. The window must ask first,
    // and Cancel must keep it open with its changes unsaved.
    void finishedForcedUpdateAsksAboutUnsavedWorkFirst()
    {
        window().setWindowModified(true);
        QString question;
        bool seen = false;
        // The answer is registered before the signal is sent, because the question box holds up
        // the emit until a button is clicked.
        TestSupport::answerNext<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Cancel)->click();
        }, &seen);
        emit UpdateManage::instance()->quitRequested();
        QVERIFY(seen);
        QVERIFY(question.contains("Do you want to save your changes?"));
        QVERIFY(window().isVisible());
        QVERIFY(window().isWindowModified());
        window().setWindowModified(false);
    }
};

QTEST_MAIN(TestMainWindowUpdates)
#include "tst_mainwindowupdates.moc"
