#ifndef IDENTITYFILTERS_H
#define IDENTITYFILTERS_H

class QDomDocument;
class QDomElement;
namespace Mlt {
class Service;
}

// Filters whose settings change nothing still cost the picture a trip through
// RGB in the engine (a LUT without a file, Size and Position filling the frame).
// The project keeps such a filter switched off while it is so, and shows it as
// on, so that the player, a frame export, melt and an export all show the
// source's pixels; it comes on once its settings change the picture. In an
// export's document every such filter is switched off.
class IdentityFilters
{
public:
    // Switches the filter off while it leaves the picture as it is, and on again once
    // it does not, unless the user switched it off. Call under the engine lock.
    static void settle(Mlt::Service& filter);
    // True when the user switched the filter off, which is what its check box shows.
    static bool isSwitchedOff(Mlt::Service& filter);
    // The user's switch; a filter switched on that changes nothing still stays off in the engine.
    static void switchOff(Mlt::Service& filter, bool off);

    // Sets "disable" on every filter of the document that is at its identity;
    // the number switched off.
    static int passThrough(QDomDocument& document);
    // True when the filter element, in a frame of the given size, leaves the picture as it is.
    static bool isIdentity(const QDomElement& filter, int width, int height);
};

#endif
