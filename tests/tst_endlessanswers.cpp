#include "floodhttpserver.h"
#include "testsupport.h"
#include "updates/ganalytics.h"
#include "updates/updatemanage.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using TestSupport::FloodHttpServer;

namespace {
// What an endless answer may cost the process at the most: the answer's cap, the
// buffers of the network thread and the network's first use (about 2 MB here);
// a client reading on holds gigabytes.
const qint64 kAllowedGrowthKb = 50 * 1024;
// The answers are capped far below this, so a client that sent this much read past the cap.
const qint64 kFarPastTheCap = 64LL * 1024 * 1024;
}

// Servers that answer without end, in chunks, as fast as the client reads.
class TestEndlessAnswers : public QObject
{
    Q_OBJECT

private slots:
    void updateCheckGivesUpAnEndlessAnswerEarly()
    {
        FloodHttpServer server;
        const auto manager = UpdateManage::instance();
        manager->setRequestUrl(server.url("/update.json"));
        QSignalSpy result(manager.data(), &UpdateManage::updateState);
        QWidget window;
        const TestSupport::MemoryGrowth growth;
        manager->checkAtStartup(&window);
        QVERIFY(result.wait(60000));
        QCOMPARE(result.at(0).at(0).toInt(), 1);
        QVERIFY2(growth.kilobytes() < kAllowedGrowthKb, qPrintable(growth.describe()));
        QVERIFY2(server.bytesSent() < kFarPastTheCap, qPrintable(QString::number(server.bytesSent())));
    }

    void statisticsPostGivesUpAnEndlessAnswerEarly()
    {
        FloodHttpServer server;
        TestSupport::LogRecorder log;
        GAnalytics client(server.url("/collect"));
        client.setPostTimeoutMs(30000);
        client.setSendIntervalMs(100);
        client.sendEvent("General", "G_open_app");
        const TestSupport::MemoryGrowth growth;
        client.setSendingEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("is larger than"), 60000);
        client.setSendingEnabled(false);
        QVERIFY2(growth.kilobytes() < kAllowedGrowthKb, qPrintable(growth.describe()));
        QVERIFY2(server.bytesSent() < kFarPastTheCap, qPrintable(QString::number(server.bytesSent())));
        QCOMPARE(client.pendingHits(), 1);
    }
};

QTEST_MAIN(TestEndlessAnswers)
#include "tst_endlessanswers.moc"
