#include "chainsource.h"

#include <MltProfile.h>

namespace {

const char* kHeldSource = "_kadrion:chainSource";

void markGone(void* gone)
{
    *static_cast<bool*>(gone) = true;
}

bool closedChainKeepsSource()
{
    Mlt::Profile profile;
    bool gone = false;
    {
        Mlt::Producer source(profile, "color", "black");
        if (!source.is_valid())
            return false;
        source.set("_kadrion:probe", &gone, 0, markGone);
        Mlt::Chain chain(profile);
        chain.set_source(source);
    }
    return !gone;
}

} // namespace

namespace ChainSource {

bool engineKeepsSource()
{
    static const bool keeps = closedChainKeepsSource();
    return keeps;
}

void adopt(Mlt::Chain& chain)
{
    if (!chain.is_valid() || !engineKeepsSource())
        return;
    mlt_producer source = mlt_chain_get_source(chain.get_chain());
    if (!source)
        return;
    // A source set before was already given back by the engine when it was
    // replaced: take a reference for the release its entry makes on the way out.
    if (auto previous = static_cast<mlt_producer>(chain.get_data(kHeldSource))) {
        if (previous == source)
            return;
        mlt_properties_inc_ref(MLT_PRODUCER_PROPERTIES(previous));
    }
    chain.set(kHeldSource, source, 0, reinterpret_cast<mlt_destructor>(mlt_producer_close));
}

void set(Mlt::Chain& chain, Mlt::Producer& source)
{
    chain.set_source(source);
    adopt(chain);
}

} // namespace ChainSource
