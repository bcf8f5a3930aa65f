/*
 * Serves the tests from the event loop of the thread it lives in, so it moves on only while that
 * thread processes events. Incoming bytes gather in one buffer per socket until a whole request is
 * there. The request is then stamped and recorded, answered from the reply queue, and announced by
 * the signal, in that order. A slot on that signal therefore finds the request already in the
 * list.
 */
#include "loopbackhttpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace TestSupport {

// The first header of that name wins, in any letter case. A missing header and one with an empty
// value both give an empty array.
QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& item : headers) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    }
    return QByteArray();
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_clock.start();
    // Port 0 lets the system choose a free port, so servers running side by side don't collide;
    // url() reads the chosen one back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

QString LoopbackHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path);
}

bool LoopbackHttpServer::waitForRequests(int count)
{
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, 10000);
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The entry goes with its socket, or a later socket at the same address would start
            // with the old bytes.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several at once, so the loop takes whole requests
    // and leaves the rest in the buffer.
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
        }
        const int length = request.header("Content-Length").toInt();
        // With the blank line at 60 and a length of 10, the request needs 60 + 4 + 10 = 74 bytes.
        // Without a Content-Length the number is 0 and the body stays empty.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        request.receivedMs = m_clock.elapsed();
        m_requests.append(request);
        answer(socket, request);
        emit requestReceived();
    }
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const Request& request)
{
    if (m_replies.isEmpty())
        m_replies.append(Reply());
    // With A and B queued, the first request gets A and every later one B, as the last reply is
    // never taken out.
    const Reply reply = m_replies.size() > 1 ? m_replies.takeFirst() : m_replies.first();
    if (reply.status == 0)
        return;
    const bool announce = reply.announceLength && reply.fillerBytes >= 0;
    // Without an announced length the client knows the end of the body only by the close.
    const bool close = !announce || request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    if (announce)
        head += "Content-Length: " + QByteArray::number(reply.body.size() + reply.fillerBytes) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    socket->write(head + "\r\n" + reply.body);
    if (reply.fillerBytes != 0) {
        streamFiller(socket, reply.fillerBytes);
        return;
    }
    if (close)
        socket->disconnectFromHost();
}

void LoopbackHttpServer::streamFiller(QTcpSocket* socket, qint64 bytes)
{
    // Written a chunk at a time as the client takes them, so that an endless
    // answer costs the test no memory.
    const QByteArray chunk(64 * 1024, ' ');
    auto left = std::make_shared<qint64>(bytes);
    auto more = [socket, chunk, left] {
        // At most one chunk may still be waiting when the next is added, which bounds what the
        // socket holds.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > chunk.size())
            return;
        if (*left == 0) {
            socket->disconnectFromHost();
            return;
        }
        // A filler of 100000 bytes goes out as 65536 and then 34464; the next call finds 0 left
        // and closes. A negative count is never lowered, so it goes on until the client leaves.
        const qint64 size = *left < 0 ? chunk.size() : qMin<qint64>(*left, chunk.size());
        socket->write(chunk.constData(), size);
        if (*left > 0)
            *left -= size;
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

}
