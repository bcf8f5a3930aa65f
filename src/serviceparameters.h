#ifndef SERVICEPARAMETERS_H
#define SERVICEPARAMETERS_H

#include <QString>

#include <framework/mlt_types.h>
#include <functional>

namespace Mlt {
class Properties;
}

// The parameters a producer, chain, filter, link or transition of the program may
// carry: those the engine describes for the service, those the program's filter
// panels and its own code set on it, what the engine writes on the clips it opens,
// and the engine's and the program's properties every service has; and the names
// the engine and the program write on a timeline's tractors, playlists and their parts.
class ServiceParameters
{
public:
    // Whether a service of the tag ("producer", "chain", "filter", "link", "transition") knows the name.
    static bool knows(const QString& tag, const QString& service, const QString& name);
    // Whether a tractor, playlist or multitrack, or an entry, track or blank in one, knows the name.
    static bool knowsOnTimeline(const QString& tag, const QString& name);
    // Hands each parameter the engine's description of the service gives to take.
    static void eachDescribed(mlt_service_type type, const QString& service,
                              const std::function<void(Mlt::Properties&)>& take);
};

#endif
