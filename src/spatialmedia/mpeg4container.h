#ifndef MPEG4CONTAINER_H
#define MPEG4CONTAINER_H

#include "container.h"

// A whole MP4/QuickTime file: its top-level boxes, written anew with every chunk
// offset following the media data when the boxes in front of it change size.
class Mpeg4Container : public Container
{
public:
    // The input must be positioned at its end: that position is taken as the file size.
    static std::unique_ptr<Mpeg4Container> load(std::istream& in);

    // Writes the file to a different stream than the one it was loaded from; false
    // when a stream failed, so a cut-short output is never taken for a good one.
    bool save(std::istream& in, std::ostream& out, int64_t delta = 0) override;
    void print(const std::string& indent = {}) const override;

    Container* moovBox() const { return lastContainer(fourCC("moov")); }
    Box* freeBox() const;
    Box* ftypBox() const;
    Box* mdatBox() const { return child(fourCC("mdat")); }
    uint64_t firstMediaPosition() const { return m_firstMediaPosition; }

    // The offset by which the media data moves when the tree is written now.
    int64_t mediaDelta();

private:
    Mpeg4Container() { headerSize = 0; }
    Container* lastContainer(uint32_t code) const;
    Box* last(uint32_t code) const;
    // Offsets that would pass 4 GiB after the move need 64-bit tables.
    bool widenChunkOffsets(std::istream& in, int64_t delta);

    uint64_t m_firstMediaPosition = 0;
};

#endif
