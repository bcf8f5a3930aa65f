#ifndef CHAINSOURCE_H
#define CHAINSOURCE_H

#include <MltChain.h>
#include <MltProducer.h>

// A chain takes a reference on its source, and the engine's close of the chain
// (MLT 7.12) never gives it back: every replaced clip then kept its decoder,
// its threads and its file. Nor does it close the list it made of the source's
// property names, some hundred for a video file. These hand both to the chain's
// own properties, which the close does release.
namespace ChainSource {

// Sets the chain's source; the source goes when the chain goes.
void set(Mlt::Chain& chain, Mlt::Producer& source);
// For a chain that took its source itself (built from a resource).
void adopt(Mlt::Chain& chain);
// Adopts every chain in the producer's tree: the clips of its tracks and playlists
// (transitions' included) and the services a loaded document retains (the media
// bin). Once, for what the XML loader just built: its chains took their sources
// themselves, and the loader kept a reference of its own to each.
void adoptAll(Mlt::Producer& producer);
// Whether the engine's close of a chain keeps its source; asked of the engine once.
bool engineKeepsSource();
// Whether it keeps the list of the source's property names the chain made; asked once.
bool engineKeepsNames();

} // namespace ChainSource

#endif
