#ifndef REPLYSIZELIMIT_H
#define REPLYSIZELIMIT_H

#include <QObject>

class QNetworkReply;

// Aborts a network reply whose answer grows past a size, so that a huge or
// endless answer is never held in memory; the reply then finishes as failed.
// It is a child of the reply, so it goes away with it.
class ReplySizeLimit : public QObject
{
    Q_OBJECT
public:
    ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes);

    // Whether the limit aborted that reply.
    static bool exceeded(const QNetworkReply* reply);
    // What of an answer goes to the log: its first few hundred characters.
    static QString excerpt(const QString& text);

private:
    void onProgress(qint64 received, qint64 total);

    qint64 m_maxBytes;
    bool m_exceeded = false;
};

#endif
