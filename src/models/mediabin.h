#ifndef MEDIABIN_H
#define MEDIABIN_H

namespace Mlt {
class Playlist;
}

// What the timeline needs of the media page: the bin playlist it keeps inside
// the timeline document, and a way to hand back the bin a loaded document holds.
class MediaBin
{
public:
    virtual ~MediaBin() = default;
    // The bin playlist, made empty when the page has none; owned by the page.
    virtual Mlt::Playlist* binPlaylist() = 0;
    // The page takes the bin of a loaded document as its own.
    virtual void adoptBin(Mlt::Playlist& playlist) = 0;
};

#endif
