#ifndef USAGESTATISTICS_H
#define USAGESTATISTICS_H

class GAnalytics;
class KadrionSettings;

// What start-up tells the usage-statistics client: the kept client id, the
// tracking id, and the new-user and open-app events.
namespace UsageStatistics {
void start(KadrionSettings& settings, GAnalytics& client);
}

#endif
