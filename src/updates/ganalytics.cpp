/*
 * Turns usage events into measurement-protocol queries and hands them to the worker, which holds
 * the queue and does the network work. Each send method starts from the worker's base query, adds
 * its own items and then the caller's custom values, and enqueues the result; nothing is posted
 * from here. The stream operators write out and read back the queue, so unsent hits can outlive
 * the process.
 */
#include "ganalytics.h"

#include "ganalyticsworker.h"

#include <QDataStream>
#include <QStringList>

namespace {
// Both stream operators use this format, so a change makes times saved earlier unreadable.
const char* kTimeFormat = "yyyy,MM,dd-hh:mm::ss:zzz";
}

GAnalytics* GAnalytics::instance()
{
    // Built on first use and not deleted here. The worker reads the application name, version and
    // screen while it is built, so these must be set up before the first call.
    static GAnalytics* client = new GAnalytics(builtCollectUrl());
    return client;
}

QString GAnalytics::builtCollectUrl()
{
    return QStringLiteral(QOVRA_ANALYTICS_URL);
}

GAnalytics::GAnalytics(const QString& collectUrl, QObject* parent)
    : QObject(parent)
    , d(new GAnalyticsWorker(collectUrl, this))
{
}

GAnalytics::~GAnalytics()
{
    // The worker is also a child of this object; deleting it here takes it off the child list, so
    // it is not deleted twice.
    delete d;
}

void GAnalytics::setTrackingId(const QString& id) { d->trackingId = id; }
void GAnalytics::setClientId(const QString& id) { d->clientId = id; }
void GAnalytics::setLogLevel(LogLevel level) { d->logLevel = level; }
GAnalytics::LogLevel GAnalytics::logLevel() const { return LogLevel(d->logLevel); }
void GAnalytics::setSendIntervalMs(int ms) { d->setSendInterval(ms); }
int GAnalytics::sendIntervalMs() const { return d->timer().interval(); }
void GAnalytics::setPostTimeoutMs(int ms) { d->postTimeoutMs = ms; }
void GAnalytics::setSendingEnabled(bool enabled) { d->enableSending(enabled); }
bool GAnalytics::isSending() const { return d->sending; }
void GAnalytics::setLanguage(const QString& language) { d->language = language; }
QString GAnalytics::language() const { return d->language; }
void GAnalytics::setViewportSize(const QString& size) { d->viewportSize = size; }
QString GAnalytics::viewportSize() const { return d->viewportSize; }
void GAnalytics::setAnonymizeIp(bool anonymize) { d->anonymizeIp = anonymize; }
bool GAnalytics::anonymizeIp() const { return d->anonymizeIp; }
// A hit being posted still counts, as it leaves the queue only once it is accepted or too old.
int GAnalytics::pendingHits() const { return d->queue().size(); }

void GAnalytics::sendScreenView(const QString& screenName, const QVariantMap& customValues)
{
    d->logMessage(Info, QStringLiteral("ScreenView: %1").arg(screenName));
    QUrlQuery query = d->buildBaseQuery(QStringLiteral("screenview"));
    query.addQueryItem(QStringLiteral("cd"), screenName);
    query.addQueryItem(QStringLiteral("an"), d->appName);
    query.addQueryItem(QStringLiteral("av"), d->appVersion);
    d->appendCustomValues(query, customValues);
    d->enqueueQuery(query);
}

void GAnalytics::sendEvent(const QString& category, const QString& action, const QString& label,
                           const QVariant& value, const QVariantMap& customValues)
{
    QUrlQuery query = d->buildBaseQuery(QStringLiteral("event"));
    query.addQueryItem(QStringLiteral("an"), d->appName);
    query.addQueryItem(QStringLiteral("av"), d->appVersion);
    query.addQueryItem(QStringLiteral("ec"), category);
    query.addQueryItem(QStringLiteral("ea"), action);
    // The session events pass neither label nor value: both items are then left out, not sent
    // empty.
    if (!label.isEmpty())
        query.addQueryItem(QStringLiteral("el"), label);
    if (value.isValid())
        query.addQueryItem(QStringLiteral("ev"), value.toString());
    d->appendCustomValues(query, customValues);
    d->enqueueQuery(query);
}

void GAnalytics::sendException(const QString& exceptionDescription, bool exceptionFatal,
                               const QVariantMap& customValues)
{
    QUrlQuery query = d->buildBaseQuery(QStringLiteral("exception"));
    query.addQueryItem(QStringLiteral("an"), d->appName);
    query.addQueryItem(QStringLiteral("av"), d->appVersion);
    query.addQueryItem(QStringLiteral("exd"), exceptionDescription);
    query.addQueryItem(QStringLiteral("exf"), exceptionFatal ? QStringLiteral("1") : QStringLiteral("0"));
    d->appendCustomValues(query, customValues);
    d->enqueueQuery(query);
}

void GAnalytics::startSession()
{
    // Travels as an ordinary event: ec=Session, ea=Start, then sc=start from the custom values.
    sendEvent(QStringLiteral("Session"), QStringLiteral("Start"), QString(), QVariant(),
              {{QStringLiteral("sc"), QStringLiteral("start")}});
}

void GAnalytics::endSession()
{
    sendEvent(QStringLiteral("Session"), QStringLiteral("End"), QString(), QVariant(),
              {{QStringLiteral("sc"), QStringLiteral("end")}});
}

QDataStream& operator<<(QDataStream& out, const GAnalytics& analytics)
{
    QStringList items;
    // The list is flat: query, time, query, time, so two hits give four strings. Full encoding
    // keeps a & inside a value from splitting the query when it is read back.
    for (const PendingHit& hit : analytics.d->queue()) {
        items << hit.query.toString(QUrl::FullyEncoded);
        items << hit.queueTime.toString(QString::fromLatin1(kTimeFormat));
    }
    out << items;
    return out;
}

QDataStream& operator>>(QDataStream& in, GAnalytics& analytics)
{
    QStringList items;
    in >> items;
    // A last item without its time is ignored. Hits join behind those already queued and keep
    // their first queue time, so their age goes on counting.
    for (int i = 0; i + 1 < items.size(); i += 2) {
        const QDateTime when = QDateTime::fromString(items.at(i + 1), QString::fromLatin1(kTimeFormat));
        analytics.d->enqueueQuery(QUrlQuery(items.at(i)), when);
    }
    return in;
}

bool GAnalytics::hasCollectUrl() const
{
    return d->hasCollectUrl();
}
