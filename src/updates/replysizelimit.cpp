#include "replysizelimit.h"

#include "logger.h"

#include <QNetworkReply>

ReplySizeLimit::ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes)
    : QObject(reply)
    , m_maxBytes(maxBytes)
{
    // Qt stops reading from the network once its buffer holds this much, so an
    // answer without end, or sent in chunks with no length, cannot fill memory
    // before the limit acts. A request may start on a later turn of the event
    // loop (a post does), and its network thread takes only a size given after
    // that: it is given again once the request is under way.
    const auto limitBuffer = [reply, maxBytes] { reply->setReadBufferSize(maxBytes + 1); };
    limitBuffer();
    QMetaObject::invokeMethod(this, limitBuffer, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::uploadProgress, this, limitBuffer);
    connect(reply, &QNetworkReply::metaDataChanged, this, limitBuffer);
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplySizeLimit::onProgress);
    connect(reply, &QIODevice::readyRead, this, [this, reply] { onProgress(reply->bytesAvailable(), -1); });
}

bool ReplySizeLimit::exceeded(const QNetworkReply* reply)
{
    const auto limit = reply ? reply->findChild<ReplySizeLimit*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return limit && limit->m_exceeded;
}

QString ReplySizeLimit::excerpt(const QString& text)
{
    const int kept = 300;
    if (text.size() <= kept)
        return text;
    return QStringLiteral("%1... (%2 characters)").arg(text.left(kept)).arg(text.size());
}

void ReplySizeLimit::onProgress(qint64 received, qint64 total)
{
    // The announced size stops a large answer before its body comes.
    if (m_exceeded || (received <= m_maxBytes && total <= m_maxBytes))
        return;
    auto reply = static_cast<QNetworkReply*>(parent());
    m_exceeded = true;
    LOG_WARNING() << "the answer of" << reply->url().toString() << "is larger than" << m_maxBytes
                  << "bytes; it is given up";
    // Not from within the reply's own signal: its owner may send the next
    // request when it finishes.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}
