/*
 * Starts the main window with the noupgrade property set and a loopback server as the update
 * address, then checks that the Help menu has no update entry while start-up still sends one
 * request. The property and the address are set before the first MainWindow::singleton() call, so
 * they are in place when the window starts.
 */
#include "loopbackhttpserver.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "updates/updatemanage.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using TestSupport::LoopbackHttpServer;

// The window of a program started with --noupgrade.
class TestNoUpgradeWindow : public QObject
{
    Q_OBJECT
    LoopbackHttpServer m_server;

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        qApp->setProperty("noupgrade", true);
        m_server.setReplies({{200, R"({"version":"0.2.1"})"}});
        UpdateManage::instance()->setRequestUrl(m_server.url("/update.json"));
        MainWindow::singleton().show();
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().closeConsumer();
    }

    void helpMenuHasNoUpdateEntry()
    {
        QCOMPARE(MainWindow::singleton().findChild<QAction*>("actionUpgrade"), nullptr);
        auto help = MainWindow::singleton().findChild<QMenu*>("menuHelp");
        QVERIFY(help);
        for (QAction* action : help->actions())
            QVERIFY(action->text() != "Check for Updates");
    }

    void startupCheckStillRunsOnce()
    {
        // Waiting first means the count below can't be 0 merely because the request is still on
        // its way.
        QVERIFY(m_server.waitForRequests(1));
        // A negative check: no second request may follow.
        QTest::qWait(100);
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

QTEST_MAIN(TestNoUpgradeWindow)
#include "tst_noupgradewindow.moc"
