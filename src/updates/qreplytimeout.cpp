/*
 * Arms one timer per running reply and aborts the reply if it still runs then.
 */
#include "qreplytimeout.h"

#include <QNetworkReply>
#include <QTimer>

QReplyTimeout::QReplyTimeout(QNetworkReply* reply, int ms)
    : QObject(reply)
{
    if (reply && reply->isRunning())
        QTimer::singleShot(ms, this, &QReplyTimeout::onTimeout);
}

void QReplyTimeout::onTimeout()
{
    auto reply = qobject_cast<QNetworkReply*>(parent());
    if (!reply || !reply->isRunning())
        return;
    // abort makes the reply emit finished, so its owner's failure handling runs before timeout is
    // emitted.
    reply->abort();
    reply->deleteLater();
    emit timeout();
}
