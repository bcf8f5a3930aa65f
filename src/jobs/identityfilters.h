#ifndef IDENTITYFILTERS_H
#define IDENTITYFILTERS_H

class QDomDocument;
class QDomElement;

// Filters whose settings change nothing still cost the picture a trip through
// RGB in the engine (a LUT without a file, Size and Position filling the frame).
// In an export's document they are switched off, so the output keeps the
// source's pixels; the project keeps them as they are.
class IdentityFilters
{
public:
    // Sets "disable" on every filter of the document that is at its identity;
    // the number switched off.
    static int passThrough(QDomDocument& document);
    // True when the filter element, in a frame of the given size, leaves the picture as it is.
    static bool isIdentity(const QDomElement& filter, int width, int height);
};

#endif
