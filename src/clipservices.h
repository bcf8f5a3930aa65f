#ifndef CLIPSERVICES_H
#define CLIPSERVICES_H

#include <QString>
#include <QStringList>

// The services the program itself puts into clips: the filters and links of its
// filter catalogue and those it adds on its own (fades, levels, text), the
// generators of its Open Other menu, the producers it opens media and builds
// timelines with, and the transitions its timeline makes. A clip from outside
// may bring these and no other.
class ClipServices
{
public:
    // Whether an element of the tag ("producer", "chain", "filter", "link",
    // "transition") may name the service.
    static bool allows(const QString& tag, const QString& service);
    // The producers the engine's loader tries, in its order, for a resource
    // given without a service; empty when it would take its default.
    static QStringList loaderCandidates(const QString& resource);
};

#endif
