/*
 * Turns the JSON frames of a local hand-tracking service into jog and shuttle signals. The
 * constructor calls start(), which wires the socket and opens it; once connected, the listener
 * asks for gestures. Each text frame goes to onMessage(), where gestures come before hands, and a
 * frame with neither may start the heartbeat timer. That timer runs until the socket disconnects.
 */
#include "leapnetworklistener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "logger.h"

namespace {

const int kHeartbeatMs = 90;
// Circles of at least this radius (mm) jog by a second rather than a frame.
const double kLargeCircle = 70.0;

// Anything that is not an array, an index outside it or an entry that is not a number reads as
// 0.0, so callers must check first where 0 would mislead.
double element(const QJsonValue& array, int index)
{
    return array.toArray().at(index).toDouble();
}

} // namespace

LeapNetworkListener::LeapNetworkListener(QObject* parent)
    : LeapNetworkListener(defaultUrl(), parent)
{
}

LeapNetworkListener::LeapNetworkListener(const QUrl& url, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_heartbeat(this)
    , m_socket(QString(), QWebSocketProtocol::Version13, this)
{
    start();
}

QUrl LeapNetworkListener::defaultUrl()
{
    QUrl url;
    url.setScheme("ws");
    url.setHost("127.0.0.1");
    url.setPort(6437);
    url.setPath("/v2.json");
    return url;
}

// May be called again to reconnect: the unique connections keep each slot from running twice per
// signal.
void LeapNetworkListener::start()
{
    connect(&m_socket, &QWebSocket::connected, this, &LeapNetworkListener::onConnected,
            Qt::UniqueConnection);
    connect(&m_socket, &QWebSocket::disconnected, this, &LeapNetworkListener::onDisconnected,
            Qt::UniqueConnection);
    connect(&m_socket, &QWebSocket::textFrameReceived, this, &LeapNetworkListener::onMessage,
            Qt::UniqueConnection);
    // Picks the signal, because QWebSocket also has a plain getter called error().
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &LeapNetworkListener::onError, Qt::UniqueConnection);
    connect(&m_heartbeat, &QTimer::timeout, this, &LeapNetworkListener::heartbeat,
            Qt::UniqueConnection);
    m_socket.open(m_url);
}

void LeapNetworkListener::onConnected()
{
    LOG_DEBUG() << "Connected to Leap Motion";
    // Asks for the "gestures" entries that jogByGestures() reads.
    m_socket.sendTextMessage(QStringLiteral("{\"enableGestures\": true}"));
}

void LeapNetworkListener::onDisconnected()
{
    LOG_DEBUG() << "Disconnected from Leap Motion";
    // Otherwise the timer would go on sending to a closed socket.
    m_heartbeat.stop();
}

void LeapNetworkListener::heartbeat()
{
    m_socket.sendTextMessage(QStringLiteral("{\"heartbeat\": true}"));
}

void LeapNetworkListener::onError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    LOG_DEBUG() << "Leap Motion WebSocket error:" << m_socket.errorString();
}

void LeapNetworkListener::onMessage(const QString& message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (document.isNull())
        return;
    const QJsonObject frame = document.object();
    // The first handler that claims the frame ends its processing, so one frame never both jogs
    // and shuttles.
    if (jogByGestures(frame) || shuttleByHand(frame))
        return;
    const QJsonValue version = frame.value("version");
    if (!version.isUndefined() && !version.isNull() && version.toDouble() >= 2) {
        m_heartbeat.setSingleShot(false);
        // Each such frame restarts the interval, so a beat comes 90 ms after the latest one and
        // then repeats.
        m_heartbeat.start(kHeartbeatMs);
    }
}

// Claims a frame as soon as it holds any gesture, even if none is a circle, which keeps the hand
// from shuttling meanwhile.
bool LeapNetworkListener::jogByGestures(const QJsonObject& frame)
{
    const QJsonArray gestures = frame.value("gestures").toArray();
    if (gestures.isEmpty())
        return false;
    for (const QJsonValue& value : gestures) {
        const QJsonObject gesture = value.toObject();
        if (gesture.value("type").toString() != QLatin1String("circle"))
            continue;
        // A radius of exactly 70 already jogs by a second; a missing one reads as 0 and jogs by a
        // frame.
        const bool small = gesture.value("radius").toDouble() < kLargeCircle;
        // The third component of the circle's normal gives the direction: zero or negative is
        // right, positive is left.
        if (element(gesture.value("normal"), 2) <= 0.0) {
            if (small)
                emit jogRightFrame();
            else
                emit jogRightSecond();
        } else {
            if (small)
                emit jogLeftFrame();
            else
                emit jogLeftSecond();
        }
    }
    return true;
}

bool LeapNetworkListener::shuttleByHand(const QJsonObject& frame)
{
    const QJsonArray hands = frame.value("hands").toArray();
    if (hands.isEmpty())
        return false;
    // With fewer than two pointables the hand does not steer, and the shuttle is set to 0.
    if (frame.value("pointables").toArray().size() < 2) {
        emit shuttle(0.0f);
        return true;
    }
    const QJsonValue palm = hands.first().toObject().value("palmPosition");
    const QJsonValue box = frame.value("interactionBox");
    const QJsonValue center = box.toObject().value("center");
    const QJsonValue size = box.toObject().value("size");
    // Incomplete data still claims the frame, but sends nothing, so the last shuttle value stands.
    if (!palm.isArray() || !box.isObject() || !center.isArray() || !size.isArray())
        return true;
    const double width = element(size, 0);
    // A box without width would turn every hand into full-speed shuttle.
    if (!(width > 0.0) || !std::isfinite(width))
        return true;
    // Maps the palm's place across the box to 0..1, with the centre at 0.5. At 60 from the centre
    // of a box 240 wide, 60 / 240 + 0.5 = 0.75, sent as 0.5; at 180 the 1.25 is held to 1 and sent
    // as 1.
    const double position = (element(palm, 0) - element(center, 0)) / width + 0.5;
    if (!std::isfinite(position))
        return true;
    emit shuttle(float((qBound(0.0, position, 1.0) - 0.5) * 2.0));
    return true;
}
