#ifndef BOX_H
#define BOX_H

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <QByteArray>

// The four type bytes of a box as one big-endian value, e.g. fourCC("moov").
constexpr uint32_t fourCC(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16
           | uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// One box of an MP4/QuickTime file. A box without contents in memory refers to its
// bytes in the source file by position and copies them from there when saved.
class Box
{
public:
    enum Kind { LeafKind = 0, ContainerKind = 1 };

    virtual ~Box() = default;
    virtual int type() const { return LeafKind; }
    // Writes the box; chunk offset tables are shifted by the delta. False when a stream
    // failed or the box cannot be written in its form.
    virtual bool save(std::istream& in, std::ostream& out, int64_t delta);
    virtual void print(const std::string& indent) const;

    static Box* load(std::istream& in, uint64_t position, uint64_t end);
    // A leaf made in memory with an 8-byte header.
    static Box* create(uint32_t code, const QByteArray& contents);

    uint64_t size() const { return headerSize + contentSize; }
    uint64_t contentStart() const { return position + headerSize; }
    // Valid until the next call.
    const char* name() const;
    bool inMemory() const { return contents.has_value(); }

    uint32_t code = fourCC("    ");
    uint64_t position = 0;
    uint32_t headerSize = 8;
    uint64_t contentSize = 0;
    std::optional<QByteArray> contents;

protected:
    bool saveHeader(std::ostream& out) const;
    bool saveChunkOffsets(std::istream& in, std::ostream& out, int64_t delta) const;
};

// Big-endian numbers on the two streams; a failed read gives 0.
namespace BoxIO {
uint8_t read8(std::istream& in);
uint16_t read16(std::istream& in);
uint32_t read32(std::istream& in);
uint64_t read64(std::istream& in);
void write8(std::ostream& out, uint8_t value);
void write16(std::ostream& out, uint16_t value);
void write32(std::ostream& out, uint32_t value);
void write64(std::ostream& out, uint64_t value);
// Copies length bytes from the input's current position in large blocks.
bool copy(std::istream& in, std::ostream& out, uint64_t length);
std::string codeName(uint32_t code);

// Size and type at a position; headerSize is 16 for the large form. size is 0 when
// fewer than 8 bytes could be read.
struct Header {
    uint64_t size = 0;
    uint32_t code = 0;
    uint32_t headerSize = 8;
    uint32_t sizeField = 0;
};
Header readHeader(std::istream& in, uint64_t position);
// False, with the reason on standard error, for a size below 8 or past the end.
bool fits(const Header& header, uint64_t position, uint64_t end, const char* boundsMessage);
}

#endif
