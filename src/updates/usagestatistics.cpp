/*
 * Gives the statistics client its identifiers and options before sending the first event. A client
 * id is made once and stored, so later starts reuse it.
 */
#include "usagestatistics.h"

#include "ganalytics.h"
#include "settings.h"

#include <QDateTime>
#include <QUuid>

namespace UsageStatistics {

void start(KadrionSettings& settings, GAnalytics& client)
{
    QString clientId = settings.gaClientId();
    if (clientId.isEmpty()) {
        clientId = QUuid::createUuid().toString(QUuid::WithBraces);
        settings.setGaClientId(clientId);
    }
    client.setClientId(clientId);
    client.setTrackingId(settings.gaTrackingId());
    // Without a collect endpoint the hits stay queued and nothing is sent.
    client.setSendingEnabled(client.hasCollectUrl());
    client.setLogLevel(GAnalytics::Debug);
    client.setSendIntervalMs(3000);
    // An empty install time marks the first start. Storing the time here keeps G_new_user from
    // being sent again, while G_open_app follows on each start.
    if (settings.firstInstallTime().isEmpty()) {
        settings.setFirstInstallTime(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        client.sendEvent(QStringLiteral("General"), QStringLiteral("G_new_user"));
    }
    client.sendEvent(QStringLiteral("General"), QStringLiteral("G_open_app"));
}

}
