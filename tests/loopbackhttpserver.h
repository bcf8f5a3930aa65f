#ifndef LOOPBACKHTTPSERVER_H
#define LOOPBACKHTTPSERVER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace TestSupport {

// An HTTP/1.1 server on 127.0.0.1 for the network tests: it records every
// request and answers with the queued replies in turn (the last one repeats).
// A reply with status 0 is never answered.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qint64 receivedMs = 0;
        QByteArray header(const QByteArray& name) const;
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Spaces sent after the body as the client reads them; -1 never ends.
        qint64 fillerBytes = 0;
        // Without a length the body ends when the server closes the connection.
        bool announceLength = true;
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    QString url(const QString& path = QStringLiteral("/")) const;
    void setReplies(const QList<Reply>& replies) { m_replies = replies; }
    const QList<Request>& requests() const { return m_requests; }
    // Waits (at most 10 s) until that many requests have come.
    bool waitForRequests(int count);

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void streamFiller(QTcpSocket* socket, qint64 bytes);

    QTcpServer* m_server;
    QList<Reply> m_replies;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QElapsedTimer m_clock;
};

}

#endif
