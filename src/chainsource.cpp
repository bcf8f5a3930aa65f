#include "chainsource.h"

#include <MltProfile.h>

#include <QSet>

#include <functional>

namespace {

const char* kHeldSource = "_kadrion:chainSource";
const char* kLoaderSource = "_kadrion:loaderSource";
const char* kHeldNames = "_kadrion:chainSourceNames";

// The engine's own state of a chain, as MLT 7.12 lays it out.
struct ChainState {
    int linkCount;
    int linkSize;
    mlt_link* links;
    mlt_producer source;
    mlt_profile fpsProfile;
    // The names of the source's properties; the chain's close forgets them.
    mlt_properties sourceNames;
};

// The chain's list of its source's property names, where the engine's layout is the one known.
mlt_properties sourceNames(mlt_chain chain)
{
    if (mlt_version_get_major() != 7 || mlt_version_get_minor() != 12)
        return nullptr;
    auto state = static_cast<ChainState*>(chain->local);
    mlt_producer source = mlt_chain_get_source(chain);
    if (!state || !source || state->source != source)
        return nullptr;
    return state->sourceNames;
}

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

// Whether the engine's close of a chain leaves its list of the source's names.
bool closedChainKeepsNames()
{
    Mlt::Profile profile;
    Mlt::Producer source(profile, "color", "black");
    if (!source.is_valid())
        return false;
    mlt_chain chain = mlt_chain_init(profile.get_profile());
    if (!chain)
        return false;
    mlt_chain_set_source(chain, source.get_producer());
    mlt_properties names = sourceNames(chain);
    bool gone = false;
    if (names)
        mlt_properties_set_data(names, "_kadrion:probe", &gone, 0, markGone, nullptr);
    mlt_chain_close(chain);
    const bool kept = names && !gone;
    if (kept)
        mlt_properties_close(names);
    // The source's own reference, which the close keeps as well.
    if (ChainSource::engineKeepsSource())
        mlt_producer_close(source.get_producer());
    return kept;
}

using ChainVisit = std::function<void(mlt_chain)>;

void visitChains(mlt_service service, QSet<mlt_service>& seen, const ChainVisit& visit);

// The services a loaded document keeps outside its tracks, under "xml_retain".
void visitRetained(mlt_properties properties, QSet<mlt_service>& seen, const ChainVisit& visit)
{
    auto retained = static_cast<mlt_properties>(mlt_properties_get_data(properties, "xml_retain", nullptr));
    for (int i = 0; retained && i < mlt_properties_count(retained); ++i)
        visitChains(static_cast<mlt_service>(mlt_properties_get_data_at(retained, i, nullptr)), seen, visit);
}

void visitChains(mlt_service service, QSet<mlt_service>& seen, const ChainVisit& visit)
{
    if (!service || seen.contains(service))
        return;
    seen.insert(service);
    visitRetained(MLT_SERVICE_PROPERTIES(service), seen, visit);
    // A loaded document's root names its file, not "<tractor>": its tracks tell it.
    mlt_service_type type = mlt_service_identify(service);
    if (mlt_properties_get_data(MLT_SERVICE_PROPERTIES(service), "multitrack", nullptr))
        type = mlt_service_tractor_type;
    switch (type) {
    case mlt_service_chain_type:
        visit(reinterpret_cast<mlt_chain>(service));
        break;
    case mlt_service_playlist_type: {
        auto playlist = reinterpret_cast<mlt_playlist>(service);
        for (int i = 0; i < mlt_playlist_count(playlist); ++i) {
            mlt_producer clip = mlt_playlist_get_clip(playlist, i);
            visitChains(clip ? MLT_PRODUCER_SERVICE(mlt_producer_cut_parent(clip)) : nullptr, seen, visit);
        }
        break;
    }
    case mlt_service_tractor_type: {
        mlt_multitrack tracks = mlt_tractor_multitrack(reinterpret_cast<mlt_tractor>(service));
        for (int i = 0; tracks && i < mlt_multitrack_count(tracks); ++i) {
            mlt_producer track = mlt_multitrack_track(tracks, i);
            visitChains(track ? MLT_PRODUCER_SERVICE(mlt_producer_cut_parent(track)) : nullptr, seen, visit);
        }
        break;
    }
    default:
        break;
    }
}

void visitChains(Mlt::Producer& producer, const ChainVisit& visit)
{
    QSet<mlt_service> seen;
    visitChains(MLT_PRODUCER_SERVICE(mlt_producer_cut_parent(producer.get_producer())), seen, visit);
}

// Whether the engine's loader keeps a reference of its own to the source it
// made for a chain, besides the chain's: it never gives that one back.
bool loaderKeepsSource()
{
    Mlt::Profile profile;
    Mlt::Producer loaded(profile, "xml-string",
                         "<mlt><chain id=\"c\"><property name=\"resource\">black</property>"
                         "<property name=\"mlt_service\">color</property></chain>"
                         "<playlist id=\"p\"><entry producer=\"c\"/></playlist></mlt>");
    bool keeps = false;
    if (loaded.is_valid()) {
        visitChains(loaded, [&keeps](mlt_chain chain) {
            mlt_producer source = mlt_chain_get_source(chain);
            keeps = source && mlt_properties_ref_count(MLT_PRODUCER_PROPERTIES(source)) == 2;
            if (keeps)
                mlt_producer_close(source);
            Mlt::Service service(reinterpret_cast<mlt_service>(chain));
            Mlt::Chain wrapped(service);
            ChainSource::adopt(wrapped);
        });
    }
    return keeps;
}

// Hands the chain's list of its source's names to the chain's own properties.
void adoptNames(Mlt::Chain& chain)
{
    if (!chain.is_valid() || !ChainSource::engineKeepsNames())
        return;
    mlt_properties names = sourceNames(chain.get_chain());
    if (names && chain.get_data(kHeldNames) != names)
        chain.set(kHeldNames, names, 0, reinterpret_cast<mlt_destructor>(mlt_properties_close));
}

// The engine closes the chain's source and names when it takes a new source:
// what the chain's properties hold of them keeps the one reference that close
// releases, and lets its own go.
void handBack(Mlt::Chain& chain, const char* name)
{
    if (auto held = static_cast<mlt_properties>(chain.get_data(name))) {
        mlt_properties_inc_ref(held);
        chain.set(name, static_cast<void*>(nullptr), 0);
    }
}

} // namespace

namespace ChainSource {

bool engineKeepsNames()
{
    static const bool keeps = closedChainKeepsNames();
    return keeps;
}

bool engineKeepsSource()
{
    static const bool keeps = closedChainKeepsSource();
    return keeps;
}

void adopt(Mlt::Chain& chain)
{
    adoptNames(chain);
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

void adoptAll(Mlt::Producer& producer)
{
    if (!producer.is_valid())
        return;
    static const bool loaderKeeps = loaderKeepsSource();
    visitChains(producer, [](mlt_chain chain) {
        Mlt::Service service(reinterpret_cast<mlt_service>(chain));
        Mlt::Chain wrapped(service);
        adopt(wrapped);
        mlt_producer source = mlt_chain_get_source(chain);
        // Already adopted when a document loaded inside this one was.
        if (!loaderKeeps || !source || wrapped.get_data(kLoaderSource))
            return;
        wrapped.set(kLoaderSource, source, 0, reinterpret_cast<mlt_destructor>(mlt_producer_close));
    });
}

void set(Mlt::Chain& chain, Mlt::Producer& source)
{
    handBack(chain, kHeldNames);
    handBack(chain, kHeldSource);
    chain.set_source(source);
    adopt(chain);
}

} // namespace ChainSource
