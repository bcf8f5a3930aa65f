/*
 * Reads and writes single MP4 boxes and the big-endian numbers they are made of. readHeader() and
 * fits() turn the bytes at a file offset into a checked size, and Box::load() records only where
 * the box lies. The payload stays in the source file until save() fetches it, so the same input
 * has to be given to both. save() writes the header and then a shifted chunk offset table, the
 * contents held in memory, or a straight copy from the input.
 */
#include "box.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <vector>

namespace BoxIO {

// Shifts the bytes in, highest first: 00 00 01 02 becomes 258. bytes must not exceed 8 or the
// width of T.
template <typename T> static T readValue(std::istream& in, int bytes)
{
    unsigned char buffer[8] = {};
    // A short read leaves the stream failed, which is how callers tell it from a stored 0.
    if (!in.read(reinterpret_cast<char*>(buffer), bytes))
        return 0;
    T value = 0;
    for (int i = 0; i < bytes; ++i)
        value = T(value << 8) | buffer[i];
    return value;
}

template <typename T> static void writeValue(std::ostream& out, T value, int bytes)
{
    char buffer[8];
    // Fills from the last byte back, so the lowest byte ends up last: 258 in four bytes is 00 00
    // 01 02.
    for (int i = bytes - 1; i >= 0; --i) {
        buffer[i] = char(value & 0xff);
        value = T(value >> 8);
    }
    out.write(buffer, bytes);
}

uint8_t read8(std::istream& in) { return readValue<uint8_t>(in, 1); }
uint16_t read16(std::istream& in) { return readValue<uint16_t>(in, 2); }
uint32_t read32(std::istream& in) { return readValue<uint32_t>(in, 4); }
uint64_t read64(std::istream& in) { return readValue<uint64_t>(in, 8); }
void write8(std::ostream& out, uint8_t value) { writeValue(out, value, 1); }
void write16(std::ostream& out, uint16_t value) { writeValue(out, value, 2); }
void write32(std::ostream& out, uint32_t value) { writeValue(out, value, 4); }
void write64(std::ostream& out, uint64_t value) { writeValue(out, value, 8); }

bool copy(std::istream& in, std::ostream& out, uint64_t length)
{
    constexpr uint64_t blockSize = 67108864;
    std::vector<char> block(size_t(std::min(length, blockSize)));
    while (length > 0 && in && out) {
        const auto n = std::streamsize(std::min(length, blockSize));
        // If the input ends early, the incomplete block is not written.
        if (!in.read(block.data(), n))
            return false;
        out.write(block.data(), n);
        length -= uint64_t(n);
    }
    return in && out;
}

std::string codeName(uint32_t code)
{
    std::string text(4, ' ');
    // The shifts are 24, 16, 8 and 0, so 0x6D6F6F76 gives "moov".
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char(code >> (24 - 8 * i));
    return text;
}

Header readHeader(std::istream& in, uint64_t position)
{
    Header header;
    // An earlier failed read would make the seek fail too.
    in.clear();
    in.seekg(std::streamoff(position));
    header.sizeField = read32(in);
    header.code = read32(in);
    header.size = header.sizeField;
    // A size field of 1 means that the real size follows the type as eight bytes, which makes the
    // header 16 bytes long.
    if (header.sizeField == 1) {
        header.size = read64(in);
        header.headerSize = 16;
    }
    // Size 0 makes fits() reject the box, and clearing the state keeps the stream usable for the
    // next read.
    if (!in) {
        in.clear();
        header.size = 0;
    }
    return header;
}

bool fits(const Header& header, uint64_t position, uint64_t end, const char* boundsMessage)
{
    // The second test matters for the large form: a size of 10 passes the first, but subtracting
    // the 16-byte header would wrap around.
    if (header.size < 8 || header.size < header.headerSize) {
        std::cerr << "Error, invalid size " << header.size << " in " << codeName(header.code) << " at "
                  << position << std::endl;
        return false;
    }
    // A 64-bit size may wrap the sum around: compare with what is left instead.
    if (position > end || header.size > end - position) {
        std::cerr << boundsMessage << std::endl;
        return false;
    }
    return true;
}

}

using namespace BoxIO;

Box* Box::load(std::istream& in, uint64_t position, uint64_t end)
{
    const Header header = readHeader(in, position);
    if (!fits(header, position, end, "Error: Leaf box size exceeds bounds."))
        return nullptr;
    // contents stays unset, which tells save() to copy the payload from the input. The caller owns
    // the box.
    auto* box = new Box;
    box->code = header.code;
    box->position = position;
    box->headerSize = header.headerSize;
    box->contentSize = header.size - header.headerSize;
    return box;
}

Box* Box::create(uint32_t code, const QByteArray& contents)
{
    auto* box = new Box;
    box->code = code;
    box->contents = contents;
    box->contentSize = uint64_t(contents.size());
    return box;
}

const char* Box::name() const
{
    // Shared by calls on all boxes, so two names used in one expression would show the same text.
    static char buffer[5];
    const std::string text = codeName(code);
    std::copy(text.begin(), text.end(), buffer);
    buffer[4] = 0;
    return buffer;
}

bool Box::saveHeader(std::ostream& out) const
{
    // A loaded box keeps its header form, even when its size would now fit the short one.
    if (headerSize == 16) {
        write32(out, 1);
        write32(out, code);
        write64(out, size());
    } else {
        // The short form cannot say 4 GiB or more.
        if (size() > UINT32_MAX) {
            std::cerr << "Error, box " << codeName(code) << " too large for its header." << std::endl;
            return false;
        }
        write32(out, uint32_t(size()));
        write32(out, code);
    }
    return bool(out);
}

bool Box::save(std::istream& in, std::ostream& out, int64_t delta)
{
    if (!saveHeader(out))
        return false;
    if (position + headerSize != 0) {
        in.clear();
        // copy() and the offset table read from wherever the stream stands, and saving other boxes
        // has moved it.
        in.seekg(std::streamoff(contentStart()));
    }
    // Tested before contents, so that tables held in memory are shifted as well.
    if (code == fourCC("stco") || code == fourCC("co64"))
        return saveChunkOffsets(in, out, delta);
    if (contents) {
        out.write(contents->constData(), std::streamsize(contentSize));
        return bool(out);
    }
    return copy(in, out, contentSize);
}

bool Box::saveChunkOffsets(std::istream& in, std::ostream& out, int64_t delta) const
{
    const bool wide = code == fourCC("co64");
    std::string memory;
    if (contents)
        memory.assign(contents->constData(), size_t(contents->size()));
    std::istringstream fromMemory(memory);
    // Lets one loop serve both a table in memory and one still in the file.
    std::istream& source = contents ? static_cast<std::istream&>(fromMemory) : in;

    const uint32_t versionAndFlags = read32(source);
    const uint32_t count = read32(source);
    // Version with flags and the count take 8 bytes, then come the entries: three need 20 bytes in
    // "stco" and 32 in "co64". The product is formed in 64 bits so that a huge count cannot wrap
    // into a match.
    if (8 + uint64_t(count) * (wide ? 8 : 4) != contentSize) {
        std::cerr << "Error, chunk offset table " << codeName(code) << " does not fit its box." << std::endl;
        return false;
    }
    write32(out, versionAndFlags);
    write32(out, count);
    for (uint32_t i = 0; i < count && source; ++i) {
        // A negative delta works through unsigned wrap-around: 1000 with a delta of -200 gives
        // 800.
        if (wide)
            write64(out, read64(source) + uint64_t(delta));
        else
            write32(out, uint32_t(read32(source) + uint32_t(delta)));
    }
    return source && out;
}

void Box::print(const std::string& indent) const
{
    std::cout << "{" << indent << "}{" << name() << "} [{" << headerSize << "}, {" << contentSize << "}]"
              << std::endl;
}
