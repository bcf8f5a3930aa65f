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

// How far the process's resident memory has peaked since it was made. Pages of
// mapped files (library code the kernel dropped under load and reads back, a
// library loaded on first use) are not counted: what an answer holds is anonymous.
class MemoryGrowth
{
public:
    MemoryGrowth();
    qint64 kilobytes() const;
    QString describe() const;

private:
    qint64 m_residentKb;
    qint64 m_fileKb;
};

}

#endif
