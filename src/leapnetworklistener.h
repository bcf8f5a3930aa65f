#ifndef LEAPNETWORKLISTENER_H
#define LEAPNETWORKLISTENER_H

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

class QJsonObject;

// Jog and shuttle input from the local hand-tracking service: circle gestures
// jog by a frame or a second, an open hand left or right of the tracking box's
// centre shuttles. A client of the service's JSON protocol over WebSocket.
class LeapNetworkListener : public QObject
{
    Q_OBJECT

public:
    explicit LeapNetworkListener(QObject* parent = nullptr);
    // Connects to another endpoint than the service's usual one.
    explicit LeapNetworkListener(const QUrl& url, QObject* parent = nullptr);

    static QUrl defaultUrl();
    void start();

signals:
    void jogRightFrame();
    void jogLeftFrame();
    void jogRightSecond();
    void jogLeftSecond();
    void shuttle(float);

public slots:
    void onConnected();
    void onDisconnected();
    void heartbeat();
    void onMessage(const QString& message);
    void onError(QAbstractSocket::SocketError error);

private:
    bool jogByGestures(const QJsonObject& frame);
    bool shuttleByHand(const QJsonObject& frame);

    QUrl m_url;
    // Before the socket, which says it disconnected while it is destroyed.
    QTimer m_heartbeat;
    QWebSocket m_socket;
};

#endif
