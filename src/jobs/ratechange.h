#ifndef RATECHANGE_H
#define RATECHANGE_H

class QDomDocument;

// A project written at one frame rate and rendered at another: the engine reads
// its clock times at the new rate, so an out point (the start of the last
// frame) would lose the rest of that frame, and rounding each entry by itself
// would let every one gain a frame. Times are moved to the frame of the new rate
// nearest to where the old one started, and a playlist's entries to where their
// running time falls, so the timeline lasts as long at every rate.
class RateChange
{
public:
    // Rewrites the clock times of the document written at from (num/den) for rendering at to.
    static void apply(QDomDocument& document, int fromNum, int fromDen, int toNum, int toDen);
};

#endif
