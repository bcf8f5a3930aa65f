#ifndef SERVICEPARSER_H
#define SERVICEPARSER_H

#include <Mlt.h>

// A walk over a service tree that visits everything and says nothing: the
// engine's own callbacks print each service. Searches override the callbacks
// they need and always answer 0 so that the walk goes on.
class ServiceParser : public Mlt::Parser
{
public:
    int on_start_producer(Mlt::Producer*) override { return 0; }
    int on_end_producer(Mlt::Producer*) override { return 0; }
    int on_start_playlist(Mlt::Playlist*) override { return 0; }
    int on_end_playlist(Mlt::Playlist*) override { return 0; }
    int on_start_tractor(Mlt::Tractor*) override { return 0; }
    int on_end_tractor(Mlt::Tractor*) override { return 0; }
    int on_start_multitrack(Mlt::Multitrack*) override { return 0; }
    int on_end_multitrack(Mlt::Multitrack*) override { return 0; }
    int on_start_track() override { return 0; }
    int on_end_track() override { return 0; }
    int on_start_filter(Mlt::Filter*) override { return 0; }
    int on_end_filter(Mlt::Filter*) override { return 0; }
    int on_start_transition(Mlt::Transition*) override { return 0; }
    int on_end_transition(Mlt::Transition*) override { return 0; }
    int on_start_chain(Mlt::Chain*) override { return 0; }
    int on_end_chain(Mlt::Chain*) override { return 0; }
    int on_start_link(Mlt::Link*) override { return 0; }
    int on_end_link(Mlt::Link*) override { return 0; }
};

#endif
