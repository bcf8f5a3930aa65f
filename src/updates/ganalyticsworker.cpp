/*
 * Builds hits, queues them and posts the one at the head. The timer calls postMessage, which stops
 * the timer while a reply is awaited; postMessageFinished then either removes the hit and posts
 * the next at once, or leaves it and restarts the timer. So a backlog drains without a wait
 * between hits, while a failure costs one interval.
 */
#include "ganalyticsworker.h"

#include "ganalytics.h"
#include "qreplytimeout.h"
#include "replysizelimit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>

namespace {
const int kInitialIntervalMs = 30000;
// The endpoint answers with a few bytes; a larger answer is given up.
const qint64 kMaxAnswerBytes = 64 * 1024;

// Without a screen the text is null, and itemValue turns it into "sr=" in the query.
QString screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QString();
    return QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height());
}

// An empty item still reads "key=", as the endpoint expects.
QString itemValue(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}
}

// Name, version, language and screen size are read once, here. A system locale of en_US becomes
// en-us. The timer is set up but not started; enableSending does that.
GAnalyticsWorker::GAnalyticsWorker(const QString& collectUrl, GAnalytics* parent)
    : QObject(parent)
    , logLevel(GAnalytics::Error)
    , appName(QCoreApplication::applicationName())
    , appVersion(QCoreApplication::applicationVersion())
    , language(QLocale::system().name().toLower().replace('_', '-'))
    , screenResolution(screenSize())
    , m_request(QUrl(collectUrl))
{
    m_request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    m_request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("%1/%2").arg(appName, appVersion));
    m_timer.setInterval(kInitialIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GAnalyticsWorker::postMessage);
}

QUrlQuery GAnalyticsWorker::buildBaseQuery(const QString& type) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("tid"), itemValue(trackingId));
    query.addQueryItem(QStringLiteral("cid"), itemValue(clientId));
    query.addQueryItem(QStringLiteral("t"), itemValue(type));
    query.addQueryItem(QStringLiteral("ul"), itemValue(language));
    query.addQueryItem(QStringLiteral("vp"), itemValue(viewportSize));
    query.addQueryItem(QStringLiteral("sr"), itemValue(screenResolution));
    if (anonymizeIp)
        query.addQueryItem(QStringLiteral("aip"), QStringLiteral("1"));
    return query;
}

void GAnalyticsWorker::appendCustomValues(QUrlQuery& query, const QVariantMap& customValues) const
{
    // QVariantMap iterates in ascending key order.
    for (auto it = customValues.cbegin(); it != customValues.cend(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
}

// The default time is taken anew at each call. Queuing does not start the timer.
void GAnalyticsWorker::enqueueQuery(const QUrlQuery& query, const QDateTime& when)
{
    m_queue.enqueue({query, when});
}

void GAnalyticsWorker::logMessage(int level, const QString& text) const
{
    if (level < logLevel)
        return;
    qDebug() << "[Analytics]" << text;
}

void GAnalyticsWorker::enableSending(bool enabled)
{
    // Enabling twice must not restart the timer, which would put the next post off again.
    if (enabled == sending)
        return;
    sending = enabled;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

void GAnalyticsWorker::setSendInterval(int ms)
{
    m_timer.setInterval(ms);
}

QString GAnalyticsWorker::loggableQuery(const QUrlQuery& query) const
{
    // The client id identifies the user; it stays out of the log.
    QUrlQuery copy(query);
    if (copy.hasQueryItem(QStringLiteral("cid"))) {
        // queryItems returns a copy, so the changed list has to be set back.
        auto items = copy.queryItems();
        for (auto& item : items) {
            if (item.first == QLatin1String("cid"))
                item.second = QStringLiteral("(hidden)");
        }
        copy.setQueryItems(items);
    }
    return copy.toString(QUrl::FullyEncoded);
}

void GAnalyticsWorker::postMessage()
{
    if (m_queue.isEmpty()) {
        m_timer.start();
        return;
    }
    if (!hasCollectUrl()) {
        // The hits stay queued, but no tick follows until something starts the timer again.
        m_timer.stop();
        return;
    }
    // A tick during a slow post would otherwise send the same head hit a second time.
    m_timer.stop();
    const QByteArray connection = m_queue.size() > 1 ? "keep-alive" : "close";
    // A copy: the queued hit must stay without qt, or each retry would add another one.
    QUrlQuery query = m_queue.head().query;
    const qint64 age = m_queue.head().queueTime.msecsTo(QDateTime::currentDateTime());
    // A hit of exactly four hours still goes out. Each call drops one old hit and looks at the
    // next, until a younger one or an empty queue ends it.
    if (age > maxHitAgeMs) {
        m_queue.dequeue();
        postMessage();
        return;
    }
    // Tells the endpoint how long the hit waited, in milliseconds: one queued 45 seconds ago gets
    // qt=45000.
    query.addQueryItem(QStringLiteral("qt"), QString::number(age));
    const QByteArray body = query.toString(QUrl::FullyEncoded).toUtf8();
    m_request.setRawHeader("Connection", connection);
    m_request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    logMessage(GAnalytics::Debug, QStringLiteral("Query string = ") + loggableQuery(query));
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QNetworkReply* reply = m_manager->post(m_request, body);
    connect(reply, &QNetworkReply::finished, this, &GAnalyticsWorker::postMessageFinished);
    // Given up like a refused hit: it stays queued for the next tick.
    new QReplyTimeout(reply, postTimeoutMs);
    new ReplySizeLimit(reply, kMaxAnswerBytes);
}

void GAnalyticsWorker::postMessageFinished()
{
    auto reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    // With no HTTP answer the attribute is invalid and reads as 0, which counts as a failure
    // below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An answer given up for its size or time is a failed post too.
    if (status < 200 || status > 299 || reply->error() != QNetworkReply::NoError || ReplySizeLimit::exceeded(reply)) {
        logMessage(GAnalytics::Error, QStringLiteral("Error posting message: %1").arg(reply->errorString()));
        m_timer.start();
        return;
    }
    logMessage(GAnalytics::Debug, QStringLiteral("Message sent"));
    // New hits join at the tail, so the head is still the one just accepted.
    if (!m_queue.isEmpty())
        m_queue.dequeue();
    postMessage();
}
