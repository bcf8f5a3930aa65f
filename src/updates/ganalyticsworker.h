#ifndef GANALYTICSWORKER_H
#define GANALYTICSWORKER_H

#include <QDateTime>
#include <QNetworkRequest>
#include <QObject>
#include <QQueue>
#include <QTimer>
#include <QUrlQuery>
#include <QVariantMap>

class QNetworkAccessManager;
class GAnalytics;

// One measurement-protocol hit waiting to be posted.
struct PendingHit
{
    QUrlQuery query;
    QDateTime queueTime;
};

// Queues the usage-statistics hits and posts them one at a time to the
// collect endpoint, driven by a repeating send timer; a hit stays at the head
// until the endpoint accepts it or it is older than four hours.
class GAnalyticsWorker : public QObject
{
    Q_OBJECT
public:
    static const qint64 maxHitAgeMs = 14400000;

    GAnalyticsWorker(const QString& collectUrl, GAnalytics* parent);

    QUrlQuery buildBaseQuery(const QString& type) const;
    void appendCustomValues(QUrlQuery& query, const QVariantMap& customValues) const;
    void enqueueQuery(const QUrlQuery& query, const QDateTime& when = QDateTime::currentDateTime());
    void logMessage(int level, const QString& text) const;
    void enableSending(bool enabled);
    void setSendInterval(int ms);

    bool hasCollectUrl() const { return m_request.url().isValid() && !m_request.url().isEmpty(); }
    const QQueue<PendingHit>& queue() const { return m_queue; }
    const QTimer& timer() const { return m_timer; }

    int logLevel;
    QString trackingId;
    QString clientId;
    QString appName;
    QString appVersion;
    QString language;
    QString screenResolution;
    QString viewportSize;
    bool anonymizeIp = false;
    bool sending = false;
    // The time one post may take before it is given up.
    int postTimeoutMs = 30000;

public slots:
    void postMessage();
    void postMessageFinished();

private:
    QString loggableQuery(const QUrlQuery& query) const;

    QNetworkAccessManager* m_manager = nullptr;
    QQueue<PendingHit> m_queue;
    QTimer m_timer;
    QNetworkRequest m_request;
};

#endif
