/*
 * Connects a LeapNetworkListener to a WebSocket server in the same process and checks both
 * directions: the text the listener sends, and the jog and shuttle signals it emits for the frames
 * sent to it. Session holds one connected pair; its start() must succeed before peer is used, and
 * its exchange() ends the frames with a marker frame to learn when they have been handled. The
 * frame table reuses one Session through m_shared, while other tests that need a peer make their
 * own. Both ends live in one thread, so nothing moves until a wait runs the event loop.
 */
#include <QtTest>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

#include "leapnetworklistener.h"

// The hand-tracking listener against a small service on loopback: the test
// plays the service's side of the protocol.
class TestLeapNetworkListener : public QObject
{
    Q_OBJECT

    // One connected pair: the listener and the server's socket for it.
    struct Session {
        QWebSocketServer server{"tracking", QWebSocketServer::NonSecureMode};
        // Null until the server has accepted the listener. The socket belongs to the server, which
        // deletes it.
        QWebSocket* peer = nullptr;
        QStringList received;
        QStringList signalsSeen;
        QString requestPath;
        // Declared last and so destroyed first: its signals write into signalsSeen through lambdas
        // that hold this, and that list must outlive it.
        std::unique_ptr<LeapNetworkListener> listener;

        bool start()
        {
            if (!server.listen(QHostAddress::LocalHost, 0))
                return false;
            // Connected before the listener exists, so neither the connection nor its first
            // message can slip past.
            QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
                peer = server.nextPendingConnection();
                requestPath = peer->requestUrl().path();
                QObject::connect(peer, &QWebSocket::textMessageReceived,
                                 [this](const QString& text) { received << text; });
            });
            QUrl url(QString("ws://127.0.0.1:%1/v2.json").arg(server.serverPort()));
            listener.reset(new LeapNetworkListener(url));
            auto record = [this](const QString& name) { signalsSeen << name; };
            QObject::connect(listener.get(), &LeapNetworkListener::jogRightFrame,
                             [=] { record("rightFrame"); });
            QObject::connect(listener.get(), &LeapNetworkListener::jogLeftFrame,
                             [=] { record("leftFrame"); });
            QObject::connect(listener.get(), &LeapNetworkListener::jogRightSecond,
                             [=] { record("rightSecond"); });
            QObject::connect(listener.get(), &LeapNetworkListener::jogLeftSecond,
                             [=] { record("leftSecond"); });
            QObject::connect(listener.get(), &LeapNetworkListener::shuttle,
                             [=](float speed) { record(QString("shuttle %1").arg(speed)); });
            // The listener speaks first, so one received message proves that the handshake is done
            // and peer is set.
            return QTest::qWaitFor([this] { return !received.isEmpty(); }, 5000);
        }

        QTimer* heartbeatTimer() const { return listener->findChild<QTimer*>(); }

        // Sends frames, then a frame whose effect is known; when that arrives
        // every earlier frame has been handled. Returns the signals of `frames`.
        QStringList exchange(const QStringList& frames)
        {
            signalsSeen.clear();
            for (const QString& frame : frames)
                peer->sendTextMessage(frame);
            peer->sendTextMessage(kFence);
            if (!QTest::qWaitFor([this] { return signalsSeen.contains(kFenceSignal); }, 5000))
                return {"timed out"};
            // No frame follows the fence, so its signal is the last entry; taking it off leaves
            // the signals of the frames. A tested frame must not give this same speed, or the wait
            // could end too early.
            signalsSeen.removeLast();
            return signalsSeen;
        }
    };

    static const QString kFence;
    static const QString kFenceSignal;

    // Builds a frame with one hand. The rows below expect a speed of (palmX - centerX) / (width /
    // 2), held within -1 and 1: palm 150, centre 100 and width 200 give 50 / 100 = 0.5. The
    // pointables are empty objects, as only their number counts.
    static QString hand(double palmX, int pointables, double centerX = 0, double width = 200)
    {
        // Repeats "{}" the given number of times: 2 gives "{},{}", and 0 gives an empty array in
        // the frame.
        QString pointableList = QStringList(QVector<QString>(pointables, "{}").toList()).join(',');
        return QString("{\"hands\": [{\"palmPosition\": [%1, 150, 0]}], \"pointables\": [%2],"
                       " \"interactionBox\": {\"center\": [%3, 200, 0], \"size\": [%4, 200, 200]}}")
            .arg(palmX).arg(pointableList).arg(centerX).arg(width);
    }

    static QString circle(double z, double radius)
    {
        return QString("{\"type\": \"circle\", \"normal\": [0, 0, %1], \"radius\": %2}").arg(z).arg(radius);
    }

    std::unique_ptr<Session> m_shared;

private slots:
    void cleanupTestCase() { m_shared.reset(); }

    void defaultEndpoint()
    {
        QCOMPARE(LeapNetworkListener::defaultUrl().scheme(), QString("ws"));
        QCOMPARE(LeapNetworkListener::defaultUrl().port(), 6437);
        QCOMPARE(LeapNetworkListener::defaultUrl().path(), QString("/v2.json"));
        // QHostAddress reads numeric addresses and does not look names up, so the default host has
        // to be a literal loopback address.
        QVERIFY(QHostAddress(LeapNetworkListener::defaultUrl().host()).isLoopback());
    }

    void connectsAndEnablesGestures()
    {
        Session s;
        QVERIFY(s.start());
        QCOMPARE(s.requestPath, QString("/v2.json"));
        QCOMPARE(s.received, QStringList{"{\"enableGestures\": true}"});
        QVERIFY(!s.heartbeatTimer()->isActive());
    }

    void heartbeatFollowsVersion_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("beats");
        // The heartbeat starts from version 2 on; a null or absent version counts as too old.
        QTest::newRow("version 6") << "{\"version\": 6, \"serviceVersion\": \"2.3.1\"}" << true;
        QTest::newRow("version 2") << "{\"version\": 2}" << true;
        QTest::newRow("version 1") << "{\"version\": 1}" << false;
        QTest::newRow("version null") << "{\"version\": null}" << false;
        QTest::newRow("no version") << "{\"id\": 4}" << false;
    }

    void heartbeatFollowsVersion()
    {
        QFETCH(QString, message);
        QFETCH(bool, beats);
        Session s;
        QVERIFY(s.start());
        s.exchange({message});
        QCOMPARE(s.heartbeatTimer()->isActive(), beats);
        if (!beats)
            return;
        QCOMPARE(s.heartbeatTimer()->interval(), 90);
        // Entry 0 is the gestures request, so four entries mean three heartbeats, about 270 ms at
        // the 90 ms interval.
        QVERIFY(QTest::qWaitFor([&] { return s.received.size() >= 4; }, 5000));
        for (int i = 1; i < s.received.size(); ++i)
            QCOMPARE(s.received.at(i), QString("{\"heartbeat\": true}"));

        // The service goes away: no more heartbeats, no reconnection.
        s.peer->close();
        QVERIFY(QTest::qWaitFor([&] { return !s.heartbeatTimer()->isActive(); }, 5000));
    }

    void framesDriveJogAndShuttle_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QStringList>("expected");
        auto gestures = [](const QStringList& list) {
            return QString("{\"gestures\": [%1]}").arg(list.join(','));
        };
        // The radius limit is 70: 69.9 still steps a frame, 70 steps a second. A z of 0 or below
        // turns right, above 0 left.
        QTest::newRow("small circle clockwise") << gestures({circle(-0.5, 69.9)}) << QStringList{"rightFrame"};
        QTest::newRow("large circle clockwise") << gestures({circle(-0.5, 70)}) << QStringList{"rightSecond"};
        QTest::newRow("normal z 0 is right") << gestures({circle(0, 10)}) << QStringList{"rightFrame"};
        QTest::newRow("small circle counter") << gestures({circle(0.7, 20)}) << QStringList{"leftFrame"};
        QTest::newRow("large circle counter") << gestures({circle(0.7, 120)}) << QStringList{"leftSecond"};
        QTest::newRow("two circles") << gestures({circle(-1, 10), circle(1, 100)})
                                     << QStringList{"rightFrame", "leftSecond"};
        QTest::newRow("other gestures ignored")
            << gestures({"{\"type\": \"swipe\"}", circle(1, 10), "{\"type\": \"keyTap\"}"})
            << QStringList{"leftFrame"};
        // Absent numbers read as 0: z 0 means right and radius 0 is small.
        QTest::newRow("circle without normal") << gestures({"{\"type\": \"circle\"}"}) << QStringList{"rightFrame"};
        QTest::newRow("gestures win over hands")
            << QString("{\"gestures\": [%1], \"hands\": [{}], \"pointables\": [{}, {}]}").arg(circle(1, 10))
            << QStringList{"leftFrame"};
        QTest::newRow("palm at centre") << hand(0, 5) << QStringList{"shuttle 0"};
        QTest::newRow("quarter right") << hand(50, 5) << QStringList{"shuttle 0.5"};
        QTest::newRow("quarter left") << hand(-50, 5) << QStringList{"shuttle -0.5"};
        // 170 / 100 is 1.7 and -400 / 100 is -4; both are held at the ends of the range.
        QTest::newRow("beyond right") << hand(170, 2) << QStringList{"shuttle 1"};
        QTest::newRow("beyond left") << hand(-400, 3) << QStringList{"shuttle -1"};
        QTest::newRow("off-centre box") << hand(150, 5, 100) << QStringList{"shuttle 0.5"};
        // Fewer than two pointables stop the shuttle wherever the palm is; here 90 would otherwise
        // give 0.9.
        QTest::newRow("one pointable stops") << hand(90, 1) << QStringList{"shuttle 0"};
        QTest::newRow("no pointables stops") << QString("{\"hands\": [{}]}") << QStringList{"shuttle 0"};
        // A zero width leaves nothing to divide by, so no signal comes, not even a stop.
        QTest::newRow("box without width") << hand(90, 5, 0, 0) << QStringList{};
        QTest::newRow("palm not an array")
            << QString("{\"hands\": [{\"palmPosition\": 3}], \"pointables\": [1, 2],"
                       " \"interactionBox\": {\"center\": [0], \"size\": [100]}}")
            << QStringList{};
        QTest::newRow("no box") << QString("{\"hands\": [{\"palmPosition\": [1, 2, 3]}], \"pointables\": [1, 2]}")
                                << QStringList{};
        QTest::newRow("empty hands and gestures") << QString("{\"hands\": [], \"gestures\": []}") << QStringList{};
        QTest::newRow("hands as object") << QString("{\"hands\": {\"palmPosition\": [1]}}") << QStringList{};
    }

    void framesDriveJogAndShuttle()
    {
        QFETCH(QString, frame);
        QFETCH(QStringList, expected);
        // One connection serves every row.
        if (!m_shared) {
            m_shared.reset(new Session);
            QVERIFY(m_shared->start());
        }
        QCOMPARE(m_shared->exchange({frame}), expected);
    }

    void malformedInputIsIgnored()
    {
        Session s;
        QVERIFY(s.start());
        const QStringList junk = {"not json", "", "{\"gestures\": [", "[1, 2, 3]", "42", "null",
                                  "{\"gestures\": \"circle\"}", "{\"gestures\": [7, null, []]}",
                                  "{\"gestures\": [{\"type\": \"circle\", \"normal\": \"up\", \"radius\": \"big\"}]}",
                                  QString::fromUtf8("{\"hands\": [\"\xc3\xa9\"], \"pointables\": 5}"),
                                  QString(100000, '{')};
        const QStringList seen = s.exchange(junk);
        // Only the gesture with unreadable numbers counts, as a small right circle.
        QCOMPARE(seen, (QStringList{"rightFrame", "shuttle 0"}));
        QVERIFY(!s.heartbeatTimer()->isActive());
        QCOMPARE(s.exchange({hand(50, 5)}), QStringList{"shuttle 0.5"});
    }

    void noServiceLeavesListenerIdle()
    {
        quint16 port = 0;
        {
            // Borrows a free port from the system and closes it at the end of the scope, leaving
            // an address where the connection is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        LeapNetworkListener listener(QUrl(QString("ws://127.0.0.1:%1/v2.json").arg(port)));
        auto socket = listener.findChild<QWebSocket*>();
        QVERIFY(socket);
        // QWebSocket::error names both a getter and a signal, so the overload must be chosen. The
        // spy has to be in place before wait() runs the event loop.
        QSignalSpy errors(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error));
        QVERIFY(errors.wait(5000));
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!listener.findChild<QTimer*>()->isActive());
    }
};

// A speed no test frame produces.
const QString TestLeapNetworkListener::kFence = TestLeapNetworkListener::hand(12.5, 2);
// The palm at 12.5 over a half width of 100 gives 0.125, and two pointables are the fewest that
// move the shuttle.
const QString TestLeapNetworkListener::kFenceSignal = "shuttle 0.125";

QTEST_GUILESS_MAIN(TestLeapNetworkListener)
#include "tst_leapnetworklistener.moc"
