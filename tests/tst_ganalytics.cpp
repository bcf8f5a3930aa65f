/*
 * Checks an analytics client against a loopback HTTP server: what a hit contains, when it is
 * posted, and when it is kept, repeated or dropped. An event puts an encoded query and its time in
 * the client's queue; once sending is enabled, hits are posted at an interval and leave the queue
 * when accepted or too old. The age item qt is added at posting, not at queueing. The tests see
 * the queue by streaming the client into a string list, and the traffic through the server's
 * recorded requests. Server replies are used in order, so they are set before sending starts.
 */
#include "loopbackhttpserver.h"
#include "settings.h"
#include "updates/ganalytics.h"
#include "updates/usagestatistics.h"

#include <QDataStream>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using TestSupport::LoopbackHttpServer;

namespace {
// Keeps the items in the order they were sent and repeats a duplicate key, so comparing with a
// list checks order, presence and count at once.
QStringList keysOf(const QByteArray& body)
{
    QStringList keys;
    for (const auto& item : QUrlQuery(QString::fromUtf8(body)).queryItems())
        keys << item.first;
    return keys;
}

QString valueOf(const QByteArray& body, const QString& key)
{
    // A missing key and an empty value both give an empty string, so presence has to be checked
    // with keysOf.
    return QUrlQuery(QString::fromUtf8(body)).queryItemValue(key, QUrl::FullyDecoded);
}

// The queued hits as the data stream writes them: query, time, query, time...
QStringList queued(const GAnalytics& client)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << client;
    // Reading back as a QStringList works because the client streams itself in that form.
    QDataStream in(bytes);
    QStringList items;
    in >> items;
    return items;
}

// A message handler is a plain function pointer and cannot capture, so the texts go to a variable
// at namespace scope.
QStringList messages;
void collectMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages << text;
}
}

class TestGAnalytics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstRunPostsNewUserThenOpenAppAndLaterRunsOnlyOpenApp();
    void refusedHitIsPostedAgainWithALargerAge();
    void hitOlderThanFourHoursIsDropped();
    void hitItems_data();
    void hitItems();
    void clientIdStaysOutOfTheLog();
    void oversizedOrLateAnswerKeepsTheHitForTheNextTick_data();
    void oversizedOrLateAnswerKeepsTheHitForTheNextTick();
    void withoutEndpointNothingIsSent();
};

void TestGAnalytics::initTestCase()
{
    // These reappear as the an and av items and in the User-Agent header.
    QCoreApplication::setApplicationName("Qovra");
    QCoreApplication::setApplicationVersion("0.2.1");
}

void TestGAnalytics::firstRunPostsNewUserThenOpenAppAndLaterRunsOnlyOpenApp()
{
    QTemporaryDir folder;
    KadrionSettings settings(folder.path());
    LoopbackHttpServer server;
    {
        // The inner scope destroys this client before the second run is played with the same
        // settings.
        GAnalytics client(server.url("/collect"));
        UsageStatistics::start(settings, client);
        QCOMPARE(client.sendIntervalMs(), 3000);
        QVERIFY(client.isSending());
        // Counted before the wait for the server, so both hits are still queued.
        QCOMPARE(client.pendingHits(), 2);
        QVERIFY(server.waitForRequests(2));
    }
    const auto first = server.requests();
    QCOMPARE(first.size(), 2);
    const QStringList order {"v", "tid", "cid", "t", "ul", "vp", "sr", "an", "av", "ec", "ea", "qt"};
    const QString clientId = settings.gaClientId();
    QVERIFY(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                .match(clientId).hasMatch());
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(settings.firstInstallTime()).hasMatch());
    for (const auto& request : first) {
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/collect"));
        QCOMPARE(keysOf(request.body), order);
        QCOMPARE(valueOf(request.body, "v"), QString("1"));
        QCOMPARE(valueOf(request.body, "tid"), QString("UA-583071935-7"));
        QCOMPARE(valueOf(request.body, "cid"), clientId);
        QCOMPARE(valueOf(request.body, "t"), QString("event"));
        QCOMPARE(valueOf(request.body, "vp"), QString());
        QCOMPARE(valueOf(request.body, "an"), QString("Qovra"));
        QCOMPARE(valueOf(request.body, "av"), QString("0.2.1"));
        QCOMPARE(valueOf(request.body, "ec"), QString("General"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Qovra/0.2.1"));
        QCOMPARE(request.header("Content-Length").toInt(), request.body.size());
    }
    QCOMPARE(valueOf(first.at(0).body, "ea"), QString("G_new_user"));
    QCOMPARE(valueOf(first.at(1).body, "ea"), QString("G_open_app"));
    // A backlog goes over one kept connection; its last hit closes it.
    QCOMPARE(first.at(0).header("Connection").toLower(), QByteArray("keep-alive"));
    QCOMPARE(first.at(1).header("Connection").toLower(), QByteArray("close"));

    // The settings now hold the first run's client id, so this start queues G_open_app alone and
    // reuses the id.
    GAnalytics again(server.url("/collect"));
    UsageStatistics::start(settings, again);
    QCOMPARE(again.pendingHits(), 1);
    QVERIFY(server.waitForRequests(3));
    QCOMPARE(valueOf(server.requests().at(2).body, "ea"), QString("G_open_app"));
    QCOMPARE(valueOf(server.requests().at(2).body, "cid"), clientId);
    QCOMPARE(settings.gaClientId(), clientId);
}

void TestGAnalytics::refusedHitIsPostedAgainWithALargerAge()
{
    LoopbackHttpServer server;
    server.setReplies({{500, "no"}, {200, ""}});
    GAnalytics client(server.url("/collect"));
    client.setSendIntervalMs(300);
    client.sendEvent("General", "G_open_app");
    client.setSendingEnabled(true);
    QVERIFY(server.waitForRequests(2));
    QTRY_COMPARE(client.pendingHits(), 0);
    const qint64 firstAge = valueOf(server.requests().at(0).body, "qt").toLongLong();
    // With a 300 ms interval the second age should be about 300 higher; 270 leaves room for timer
    // tolerance.
    const qint64 secondAge = valueOf(server.requests().at(1).body, "qt").toLongLong();
    // The retry waits one interval and carries the hit's age at that attempt.
    QVERIFY2(secondAge - firstAge >= 270, qPrintable(QString("%1 then %2").arg(firstAge).arg(secondAge)));
    QCOMPARE(server.requests().size(), 2);
}

void TestGAnalytics::hitOlderThanFourHoursIsDropped()
{
    LoopbackHttpServer server;
    // The braces keep this from being read as a function declaration. Without an endpoint the
    // client just queues.
    GAnalytics source(QString{});
    source.sendEvent("General", "fresh");
    const QStringList fresh = queued(source);
    QVERIFY(!fresh.first().contains("qt="));
    const QString format = "yyyy,MM,dd-hh:mm::ss:zzz";
    // Four hours are 14,400,000 ms; one more minute puts the hit clearly past the limit.
    const QString stale = QDateTime::currentDateTime().addMSecs(-14400000 - 60000).toString(format);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Two pairs of query and time, then a lone string without a time, which the load must skip.
    out << QStringList {QString(fresh.first()).replace("fresh", "stale"), stale, fresh.at(0), fresh.at(1), "odd"};

    GAnalytics client(server.url("/collect"));
    QDataStream in(bytes);
    in >> client;
    // The stale hit is still loaded here, as five strings give two hits. Its age is judged when
    // sending, so the server sees one request.
    QCOMPARE(client.pendingHits(), 2);
    client.setSendIntervalMs(50);
    client.setSendingEnabled(true);
    QVERIFY(server.waitForRequests(1));
    QTRY_COMPARE(client.pendingHits(), 0);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(valueOf(server.requests().at(0).body, "ea"), QString("fresh"));
}

void TestGAnalytics::hitItems_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("items");
    const QString base = "v=1&tid=&cid=&t=%1&ul=xx&vp=&sr={sr}&an=Qovra&av=0.2.1&";
    QTest::newRow("event without label or value") << "event" << base.arg("event") + "ec=C&ea=A";
    // A value of 0 is a valid QVariant and is sent as ev=0; an unset one leaves the item out.
    QTest::newRow("event with label and value 0") << "event0" << base.arg("event") + "ec=C&ea=A&el=L&ev=0";
    QTest::newRow("custom values in key order") << "custom" << base.arg("event") + "ec=C&ea=A&a=1&b=2";
    QTest::newRow("exception is fatal by default") << "exception" << base.arg("exception") + "exd=boom&exf=1";
    QTest::newRow("session start") << "session" << base.arg("event") + "ec=Session&ea=Start&sc=start";
    // The text a&b=c ü becomes a%26b%3Dc%20%C3%BC, with ü encoded as its two UTF-8 bytes C3 BC.
    QTest::newRow("delimiters and non-ASCII encoded") << "encoded"
        << base.arg("event") + "ec=C&ea=a%26b%3Dc%20%C3%BC";
    QTest::newRow("screen view") << "screen" << "v=1&tid=&cid=&t=screenview&ul=xx&vp=&sr={sr}&cd=Main&an=Qovra&av=0.2.1";
}

void TestGAnalytics::hitItems()
{
    QFETCH(QString, call);
    QFETCH(QString, items);
    GAnalytics client(QString{});
    client.setLanguage("xx");
    if (call == "event")
        client.sendEvent("C", "A");
    else if (call == "event0")
        client.sendEvent("C", "A", "L", 0);
    else if (call == "custom")
        client.sendEvent("C", "A", QString(), QVariant(), {{"b", 2}, {"a", 1}});
    else if (call == "exception")
        client.sendException("boom");
    else if (call == "session")
        client.startSession();
    else if (call == "encoded")
        client.sendEvent("C", QString::fromUtf8("a&b=c ü"));
    else
        client.sendScreenView("Main");
    const QStringList hits = queued(client);
    QCOMPARE(hits.size(), 2);
    QString expected = items;
    // The sr item depends on the machine, so it is copied from the hit itself; this checks the
    // item's place, not its value.
    expected.replace("{sr}", QRegularExpression("sr=([^&]*)").match(hits.first()).captured(1));
    QCOMPARE(hits.first(), expected);
}

void TestGAnalytics::clientIdStaysOutOfTheLog()
{
    LoopbackHttpServer server;
    GAnalytics client(server.url("/collect"));
    client.setClientId("{secret-client}");
    client.setLogLevel(GAnalytics::Debug);
    client.setSendIntervalMs(50);
    client.sendEvent("General", "G_open_app");
    messages.clear();
    // The handler is swapped in just for the sending and put back before the first QVERIFY,
    // because a failing QVERIFY returns at once and would leave it installed.
    auto previous = qInstallMessageHandler(collectMessages);
    client.setSendingEnabled(true);
    const bool posted = server.waitForRequests(1) && QTest::qWaitFor([&] { return client.pendingHits() == 0; });
    qInstallMessageHandler(previous);
    QVERIFY(posted);
    QVERIFY(valueOf(server.requests().at(0).body, "cid") == "{secret-client}");
    const QString log = messages.join('\n');
    // QDebug puts a QString in quotes, which is why the text sought holds one.
    QVERIFY2(log.contains("[Analytics] \"Query string = v=1"), qPrintable(log));
    QVERIFY(log.contains("Message sent"));
    QVERIFY2(!log.contains("secret"), qPrintable(log));
}

void TestGAnalytics::oversizedOrLateAnswerKeepsTheHitForTheNextTick_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("filler");
    QTest::newRow("4 MB answer without a length") << 200 << qint64(4 * 1024 * 1024);
    // Status 0 makes the server stay silent, so the 500 ms post timeout has to end the attempt.
    QTest::newRow("no answer") << 0 << qint64(0);
}

void TestGAnalytics::oversizedOrLateAnswerKeepsTheHitForTheNextTick()
{
    QFETCH(int, status);
    QFETCH(qint64, filler);
    LoopbackHttpServer::Reply first{status, "GIF89a"};
    first.fillerBytes = filler;
    first.announceLength = false;
    LoopbackHttpServer server;
    // The second attempt gets a plain 200, so exactly two requests show one failure and one retry.
    server.setReplies({first, {200, ""}});
    GAnalytics client(server.url("/collect"));
    client.setPostTimeoutMs(500);
    client.setSendIntervalMs(100);
    client.sendEvent("General", "G_open_app");
    client.setSendingEnabled(true);
    QVERIFY(server.waitForRequests(2));
    QTRY_COMPARE(client.pendingHits(), 0);
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(valueOf(server.requests().at(1).body, "ea"), QString("G_open_app"));
}

void TestGAnalytics::withoutEndpointNothingIsSent()
{
    QTemporaryDir folder;
    KadrionSettings settings(folder.path());
    // No endpoint: starting leaves sending off, yet both first-run hits are queued and the client
    // id is created.
    GAnalytics client(QString{});
    UsageStatistics::start(settings, client);
    QVERIFY(!client.isSending());
    QCOMPARE(client.pendingHits(), 2);
    QVERIFY(!settings.gaClientId().isEmpty());
}

QTEST_MAIN(TestGAnalytics)
#include "tst_ganalytics.moc"
