#include "loopbackhttpserver.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"
#include "updates/checkupdatedlg.h"
#include "updates/updatemanage.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

using TestSupport::LoopbackHttpServer;

class TestMainWindowUpdates : public QObject
{
    Q_OBJECT
    LoopbackHttpServer m_server;

    MainWindow& window() { return MainWindow::singleton(); }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        m_server.setReplies({{200, R"({"version":"0.2.1"})"}});
        UpdateManage::instance()->setRequestUrl(m_server.url("/update.json"));
        window().show();
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().closeConsumer();
    }

    void startupCheckAsksTheEndpointOnceAndShowsNothingWhenUpToDate()
    {
        QVERIFY(m_server.waitForRequests(1));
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
        TestSupport::answerNext<CheckUpdateDlg>([&](CheckUpdateDlg* dialog) {
            (void)QTest::qWaitFor([dialog] { return dialog->findChild<QWidget*>("tipWd")->isVisible(); });
            text = dialog->findChild<QLabel*>("tip_txt_lab")->text();
            dialog->close();
        }, &seen);
        action->trigger();
        QVERIFY(seen);
        QCOMPARE(text, QString("You're on the lastest version 0.2.1"));
        QCOMPARE(m_server.requests().size(), 2);
    }

    void finishedForcedUpdateAsksAboutUnsavedWorkFirst()
    {
        window().setWindowModified(true);
        QString question;
        bool seen = false;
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
