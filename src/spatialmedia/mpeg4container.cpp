/*
 * Loads an MP4 file as a list of top-level boxes and writes it out again when boxes in front of
 * the media data may have changed size. Loading notes where the content of mdat lay; mediaDelta
 * compares that with where it would land now, and save hands the difference to the boxes it
 * writes. Before writing, save turns stco tables that the shift would overflow into co64 ones.
 * Tables not held in memory are read from the input at that point, so the input stream must still
 * be open and readable during save.
 */
#include "mpeg4container.h"

#include <iostream>
#include <sstream>

using namespace BoxIO;

// An empty input, or a tellg that fails with -1, leaves the box list empty and is refused like a
// file that cannot be parsed.
std::unique_ptr<Mpeg4Container> Mpeg4Container::load(std::istream& in)
{
    in.clear();
    const std::streamoff end = in.tellg();
    std::unique_ptr<Mpeg4Container> root(new Mpeg4Container);
    if (end > 0)
        root->boxes = loadMultiple(in, 0, uint64_t(end));
    if (root->boxes.empty()) {
        std::cerr << "Error, failed to load .mp4 file." << std::endl;
        return nullptr;
    }
    if (!root->last(fourCC("moov"))) {
        std::cerr << "Error, file does not contain moov box." << std::endl;
        return nullptr;
    }
    const Box* mdat = root->mdatBox();
    if (!mdat) {
        std::cerr << "Error, file does not contain mdat box." << std::endl;
        return nullptr;
    }
    root->m_firstMediaPosition = mdat->contentStart();
    root->contentSize = 0;
    for (auto& box : root->boxes)
        root->contentSize += box->size();
    return root;
}

Box* Mpeg4Container::last(uint32_t code) const
{
    const auto list = children(code);
    return list.empty() ? nullptr : list.back();
}

// Null also when the last box of that type was not loaded as a container, which keeps the cast
// from being applied to a leaf.
Container* Mpeg4Container::lastContainer(uint32_t code) const
{
    Box* box = last(code);
    return box && box->type() == ContainerKind ? static_cast<Container*>(box) : nullptr;
}

Box* Mpeg4Container::freeBox() const { return last(fourCC("free")); }
Box* Mpeg4Container::ftypBox() const { return last(fourCC("ftyp")); }

// Sizes are refreshed first because edits to the tree change them. Media content that lay at 1000
// and now has 300 more bytes in front gives 300; boxes that shrink give a negative result, and
// changes behind mdat do not count.
int64_t Mpeg4Container::mediaDelta()
{
    resize();
    uint64_t position = 0;
    for (auto& box : boxes) {
        if (box->code == fourCC("mdat")) {
            position += box->headerSize;
            break;
        }
        position += box->size();
    }
    return int64_t(position) - int64_t(m_firstMediaPosition);
}

static void collectTables(const Container& container, uint32_t code, std::vector<Box*>& found)
{
    for (auto& box : container.boxes) {
        if (box->code == code)
            found.push_back(box.get());
        else if (box->type() == Box::ContainerKind)
            collectTables(*static_cast<Container*>(box.get()), code, found);
    }
}

// Reads a 32-bit table into memory as a 64-bit one when any entry would overflow.
static bool widenIfNeeded(std::istream& in, Box& table, int64_t delta)
{
    std::string memory;
    if (table.contents)
        memory.assign(table.contents->constData(), size_t(table.contents->size()));
    // A table already held in memory is parsed through a string stream, so the same reads serve
    // both sources.
    std::istringstream fromMemory(memory);
    std::istream& source = table.contents ? static_cast<std::istream&>(fromMemory) : in;
    if (!table.contents) {
        in.clear();
        in.seekg(std::streamoff(table.contentStart()));
    }
    const uint32_t versionAndFlags = read32(source);
    const uint32_t count = read32(source);
    // The count comes from the file; a table that does not fit its box is refused when saved.
    if (8 + uint64_t(count) * 4 != table.contentSize) {
        in.clear();
        return false;
    }
    // Entries are kept as read, without delta. An entry of 4294967000 with a delta of 500 gives
    // 4294967500, past the 32-bit limit of 4294967295, so the whole table is widened.
    std::vector<uint64_t> entries;
    bool overflows = false;
    for (uint32_t i = 0; i < count && source; ++i) {
        entries.push_back(read32(source));
        overflows = overflows || int64_t(entries.back()) + delta > int64_t(UINT32_MAX);
    }
    in.clear();
    if (!overflows)
        return false;
    std::ostringstream wide;
    write32(wide, versionAndFlags);
    write32(wide, count);
    for (uint64_t entry : entries)
        write64(wide, entry);
    const std::string bytes = wide.str();
    // The new code keeps later passes from collecting this table again. With two entries the
    // content grows from 16 to 24 bytes.
    table.code = fourCC("co64");
    table.contents = QByteArray(bytes.data(), int(bytes.size()));
    table.contentSize = uint64_t(bytes.size());
    return true;
}

bool Mpeg4Container::widenChunkOffsets(std::istream& in, int64_t delta)
{
    std::vector<Box*> tables;
    collectTables(*this, fourCC("stco"), tables);
    bool widened = false;
    // The call stands before the "||" so that a table widened earlier does not short-circuit the
    // rest.
    for (Box* table : tables)
        widened = widenIfNeeded(in, *table, delta) || widened;
    return widened;
}

bool Mpeg4Container::save(std::istream& in, std::ostream& out, int64_t)
{
    // Widening a table grows the boxes in front of the media data, which moves it
    // further: repeat until every offset fits its table.
    int64_t delta = mediaDelta();
    // This ends because each repeated pass has turned at least one stco into co64.
    while (widenChunkOffsets(in, delta))
        delta = mediaDelta();
    for (auto& box : boxes)
        if (!box->save(in, out, delta))
            return false;
    out.flush();
    return bool(out);
}

void Mpeg4Container::print(const std::string&) const
{
    std::cout << "mpeg4 [" << contentSize << "]" << std::endl;
    printChildren({});
}
