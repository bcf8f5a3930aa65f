/*
 * Reads, builds and writes the SA3D box. Loading checks the sizes claimed by the file before it
 * uses them, then splits the content into 12 bytes of fixed fields, the channel map and whatever
 * trails it. Saving writes the same pieces in the same order, so contentSize must match their sum.
 */
#include "sa3dbox.h"

#include <climits>
#include <iostream>
#include <memory>

using namespace BoxIO;

// Version, type, order, ordering, normalization and channel count: 1 + 1 + 4 + 1 + 1 + 4 bytes.
static constexpr uint64_t fixedFields = 12;

SA3DBox::SA3DBox()
    : ambisonicTypes {{"periphonic", 0}}
    , channelOrderings {{"ACN", 0}}
    , normalizations {{"SN3D", 0}}
{
    code = fourCC("SA3D");
}

// Negative counts become 0. The channel map starts empty while numChannels is already set, so the
// caller has to add that many entries before saving.
SA3DBox* SA3DBox::create(int channels)
{
    auto* box = new SA3DBox;
    box->contentSize = fixedFields;
    box->numChannels = uint32_t(std::max(channels, 0));
    return box;
}

void SA3DBox::addChannel(uint32_t entry)
{
    channelMap.push_back(entry);
    contentSize += 4;
}

SA3DBox* SA3DBox::load(std::istream& in, uint64_t position, uint64_t end)
{
    const Header header = readHeader(in, position);
    if (header.code != fourCC("SA3D")) {
        std::cerr << "Error: box is not an SA3D box." << std::endl;
        return nullptr;
    }
    // The first test keeps the unsigned subtraction from wrapping; comparing against the remainder
    // avoids an overflow in position + size.
    if (position > end || header.size > end - position) {
        std::cerr << "Error: SA3D box size exceeds bounds." << std::endl;
        return nullptr;
    }
    if (header.size < header.headerSize + fixedFields) {
        std::cerr << "Error, invalid size " << header.size << " in SA3D at " << position << std::endl;
        return nullptr;
    }
    // A box of 44 bytes with an 8-byte header has 32 bytes of content, room for at most (32 - 12)
    // / 4 = 5 entries. With 4 entries, contentSize reaches 28 and 4 bytes are left as trailing.
    const uint64_t content = header.size - header.headerSize;
    std::unique_ptr<SA3DBox> box(new SA3DBox);
    box->position = position;
    box->headerSize = header.headerSize;
    box->version = read8(in);
    box->ambisonicType = read8(in);
    box->ambisonicOrder = read32(in);
    box->channelOrdering = read8(in);
    box->normalization = read8(in);
    box->numChannels = read32(in);
    // The count comes from the file: it may not claim more entries than the box holds.
    if (box->numChannels > (content - fixedFields) / 4) {
        std::cerr << "Error: SA3D channel count " << box->numChannels << " exceeds the box." << std::endl;
        return nullptr;
    }
    box->contentSize = fixedFields;
    for (uint32_t i = 0; i < box->numChannels; ++i)
        box->addChannel(read32(in));
    if (content - box->contentSize > uint64_t(INT32_MAX)) {
        std::cerr << "Error: SA3D box size exceeds bounds." << std::endl;
        return nullptr;
    }
    box->trailing.resize(int(content - box->contentSize));
    in.read(box->trailing.data(), box->trailing.size());
    box->contentSize = content;
    // A failed read leaves the stream failed, so one test covers the reads above; clearing it lets
    // the caller go on using the stream.
    if (!in) {
        in.clear();
        std::cerr << "Error: SA3D box is cut short." << std::endl;
        return nullptr;
    }
    return box.release();
}

bool SA3DBox::save(std::istream&, std::ostream& out, int64_t)
{
    if (!saveHeader(out))
        return false;
    write8(out, version);
    write8(out, ambisonicType);
    write32(out, ambisonicOrder);
    write8(out, channelOrdering);
    write8(out, normalization);
    write32(out, numChannels);
    for (uint32_t entry : channelMap)
        write32(out, entry);
    out.write(trailing.constData(), trailing.size());
    return bool(out);
}
