/*
 * Gives the program one interface for reporting usage, while the worker behind it keeps the
 * settings, the queue and the timer. Settings are copied into a hit when it is built, so ids,
 * language and viewport size have to be set before the first send. Hits gather even while sending
 * is off.
 */
#ifndef GANALYTICS_H
#define GANALYTICS_H

#include <QObject>
#include <QVariant>
#include <QVariantMap>

class GAnalyticsWorker;
class QDataStream;

// The usage-statistics client: each call becomes one measurement-protocol
// hit in a queue that the worker posts on its send timer.
class GAnalytics : public QObject
{
    Q_OBJECT
public:
    // The order counts: a message is logged when its level is at least the set one, so Error (2)
    // drops Debug and Info.
    enum LogLevel { Debug = 0, Info = 1, Error = 2 };
    Q_ENUM(LogLevel)

    static GAnalytics* instance();
    // The collect endpoint of the build; empty when the build names none.
    static QString builtCollectUrl();
    explicit GAnalytics(const QString& collectUrl, QObject* parent = nullptr);
    ~GAnalytics() override;

    void setTrackingId(const QString& id);
    void setClientId(const QString& id);
    void setLogLevel(LogLevel level);
    LogLevel logLevel() const;
    void setSendIntervalMs(int ms);
    int sendIntervalMs() const;
    // Takes effect from the next post; one under way keeps its limit.
    void setPostTimeoutMs(int ms);
    void setSendingEnabled(bool enabled);
    bool isSending() const;
    void setLanguage(const QString& language);
    QString language() const;
    void setViewportSize(const QString& size);
    QString viewportSize() const;
    void setAnonymizeIp(bool anonymize);
    bool anonymizeIp() const;

    int pendingHits() const;
    bool hasCollectUrl() const;

public slots:
    // Custom values are appended, not merged: a key that equals a standard item appears twice in
    // the hit.
    void sendScreenView(const QString& screenName, const QVariantMap& customValues = QVariantMap());
    void sendEvent(const QString& category, const QString& action, const QString& label = QString(),
                   const QVariant& value = QVariant(), const QVariantMap& customValues = QVariantMap());
    void sendException(const QString& exceptionDescription, bool exceptionFatal = true,
                       const QVariantMap& customValues = QVariantMap());
    void startSession();
    void endSession();

private:
    friend QDataStream& operator<<(QDataStream& out, const GAnalytics& analytics);
    friend QDataStream& operator>>(QDataStream& in, GAnalytics& analytics);

    GAnalyticsWorker* d;
};

QDataStream& operator<<(QDataStream& out, const GAnalytics& analytics);
QDataStream& operator>>(QDataStream& in, GAnalytics& analytics);

#endif
