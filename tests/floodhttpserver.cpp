/*
 * Answers HTTP requests with endless chunked bodies from a worker object that lives on a thread of
 * its own. The constructor moves the worker there and waits until it listens, so url() has its
 * port once construction ends. After that the thread's event loop drives everything: a whole
 * request gets the headers, and each bytesWritten tops the socket up again. Both threads use the
 * byte counter while this runs, hence the atomic.
 */
#include "floodhttpserver.h"

#include <QAtomicInteger>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace TestSupport {

namespace {
const qint64 kMaxBytes = 4LL * 1024 * 1024 * 1024;
}

class FloodHttpServer::Worker : public QObject
{
public:
    QAtomicInteger<qint64> sent = 0;

    quint16 listen()
    {
        // Created here rather than in a constructor, so that the server belongs to the worker's
        // thread.
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &Worker::onConnection);
        m_server->listen(QHostAddress::LocalHost);
        return m_server->serverPort();
    }

private:
    void onConnection()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRequest(socket); });
        }
    }

    // Its headers and as much of a body as they announce: the answer comes after
    // the request, as a server gives it.
    static bool hasWholeRequest(const QByteArray& received)
    {
        const int end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QRegularExpression length("\r\ncontent-length:\\s*(\\d+)", QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = length.match(QString::fromLatin1(received.left(end)));
        // With the blank line at 100 and a content-length of 20, the request is whole at 124
        // bytes.
        return !match.hasMatch() || received.size() - (end + 4) >= match.captured(1).toInt();
    }

    void onRequest(QTcpSocket* socket)
    {
        // Peeking leaves the bytes in place, so a request arriving in pieces is judged from its
        // start each time.
        if (socket->property("answering").toBool() || !hasWholeRequest(socket->peek(64 * 1024)))
            return;
        socket->setProperty("answering", true);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { fill(socket); });
        fill(socket);
    }

    void fill(QTcpSocket* socket)
    {
        // Hexadecimal 10000 is 65536 spaces; with its framing a chunk is 65545 bytes.
        static const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n";
        socket->readAll();
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size()) {
            if (sent.loadRelaxed() >= kMaxBytes) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(chunk);
            sent.fetchAndAddRelaxed(chunk.size());
        }
    }

    QTcpServer* m_server = nullptr;
};

FloodHttpServer::FloodHttpServer()
    : m_worker(new Worker)
{
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // The thread must already be running, or this blocking call would never return.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

FloodHttpServer::~FloodHttpServer()
{
    m_thread.quit();
    m_thread.wait();
}

QString FloodHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

qint64 FloodHttpServer::bytesSent() const
{
    return m_worker->sent.loadRelaxed();
}

}
