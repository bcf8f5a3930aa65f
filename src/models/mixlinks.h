#ifndef MIXLINKS_H
#define MIXLINKS_H

#include <Mlt.h>

#include <vector>

// A transition between two clips of a track is a tractor the engine links both
// ways: the clip before it names it "mix_out" and is its "mix_in", the clip after
// it names it "mix_in" and is its "mix_out". The engine writes through a link of
// an entry it takes out, so a link is only ever cut on both ends at once.
namespace MixLinks {

// Cuts the links of a playlist entry (a clip or a transition) to its partners.
void unlink(Mlt::Producer& entry);

// The links of entries taken off a track for a while and put back as they were:
// held aside while the entries are off, so the engine has none to write through
// to their partners, and set again once they are back.
class Held
{
public:
    void hold(Mlt::Producer& entry);
    void restore();

private:
    struct Link {
        mlt_properties side;
        const char* name;
        void* partner;
    };
    void hold(mlt_properties side);

    std::vector<Link> m_links;
};

} // namespace MixLinks

#endif
