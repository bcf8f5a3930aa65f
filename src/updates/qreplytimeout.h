#ifndef QREPLYTIMEOUT_H
#define QREPLYTIMEOUT_H

#include <QObject>

class QNetworkReply;

// Aborts a network reply that still runs after the given time. It is a child of
// the reply, so it goes away with it.
class QReplyTimeout : public QObject
{
    Q_OBJECT
public:
    QReplyTimeout(QNetworkReply* reply, int ms);

signals:
    void timeout();

private slots:
    void onTimeout();
};

#endif
