#ifndef FLOODHTTPSERVER_H
#define FLOODHTTPSERVER_H

#include <QString>
#include <QThread>

namespace TestSupport {

// An HTTP server on 127.0.0.1 that answers every request with an endless
// chunked body, written from a thread of its own as fast as the client takes
// it, so a client that never stops reading fills its memory. It stops once the
// client goes, or after a few gigabytes.
class FloodHttpServer
{
public:
    FloodHttpServer();
    ~FloodHttpServer();

    QString url(const QString& path = QStringLiteral("/")) const;
    // What it has sent so far, over all connections.
    qint64 bytesSent() const;

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker;
    quint16 m_port = 0;
};

}

#endif
