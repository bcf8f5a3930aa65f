/*
 * Builds a tree of boxes from an MP4 file, changes it and writes it back. load() and
 * loadMultiple() call each other, one level deeper each time, and hand types outside the two
 * tables to the leaf loaders. Each box stores its content size, and add() and merge() do not
 * update it, so resize() has to run before save() writes the headers. Saving walks the same tree
 * and still needs the source stream, for the fixed bytes in front of the children as well as for
 * leaves.
 */
#include "container.h"

#include <algorithm>
#include <iostream>

#include "sa3dbox.h"

using namespace BoxIO;

// Types listed in neither table are not searched for children; they are loaded as leaves.
static const uint32_t containerTypes[] = {
    fourCC("mdia"), fourCC("minf"), fourCC("moov"), fourCC("stbl"), fourCC("stsd"),
    fourCC("trak"), fourCC("udta"), fourCC("wave"),
};
static const uint32_t soundSampleEntries[] = {
    fourCC("NONE"), fourCC("raw "), fourCC("twos"), fourCC("sowt"), fourCC("fl32"), fourCC("fl64"),
    fourCC("in24"), fourCC("in32"), fourCC("ulaw"), fourCC("alaw"), fourCC("lpcm"), fourCC("mp4a"),
};

bool Container::isSoundSampleEntry(uint32_t code)
{
    return std::find(std::begin(soundSampleEntries), std::end(soundSampleEntries), code)
           != std::end(soundSampleEntries);
}

bool Container::isContainerType(uint32_t code)
{
    return isSoundSampleEntry(code)
           || std::find(std::begin(containerTypes), std::end(containerTypes), code) != std::end(containerTypes);
}

// The fixed bytes in front of the children; the sound description version decides it
// for sound sample entries.
static uint32_t preambleOf(std::istream& in, const Header& header, uint64_t position)
{
    // Version with flags and the entry count, four bytes each, come before the entries.
    if (header.code == fourCC("stsd"))
        return 8;
    if (!Container::isSoundSampleEntry(header.code))
        return 0;
    in.clear();
    // Six reserved bytes and a two-byte data reference index precede the version. For an entry at
    // 100 with an 8-byte header, it is read at 116.
    in.seekg(std::streamoff(position + header.headerSize + 8));
    const uint16_t version = read16(in);
    switch (version) {
    case 0:
        // Counted from the start of the content, so the 8 bytes skipped above are included: 8 plus
        // 20. Version 1 adds 16 more.
        return 28;
    case 1:
        return 44;
    case 2:
        return 64;
    default:
        std::cout << "Unsupported sample description version:" << version << std::endl;
        return 0;
    }
}

Box* Container::load(std::istream& in, uint64_t position, uint64_t end, int depth)
{
    // Bounds the recursion, so that a deeply nested file cannot exhaust the stack.
    if (depth > maxDepth) {
        std::cerr << "Error, boxes nested deeper than " << maxDepth << " levels." << std::endl;
        return nullptr;
    }
    // Read here to choose the loader; Box::load() gets the position and reads the header again.
    const Header header = readHeader(in, position);
    if (!isContainerType(header.code)) {
        if (header.code == fourCC("SA3D"))
            return SA3DBox::load(in, position, end);
        return Box::load(in, position, end);
    }
    // With 4 bytes of content this cannot be a sound description, whose fixed part alone takes at
    // least 28, so it is kept as a leaf.
    if (header.code == fourCC("mp4a") && header.sizeField == 12)
        return Box::load(in, position, end);
    if (!fits(header, position, end, "Error: Container box size exceeds bounds."))
        return nullptr;
    auto container = std::make_unique<Container>();
    container->code = header.code;
    container->position = position;
    container->headerSize = header.headerSize;
    container->contentSize = header.size - header.headerSize;
    container->preambleLength = preambleOf(in, header, position);
    // The children's limit is this box's own end, not the parent's, so a child reaching past its
    // container is rejected.
    container->boxes = loadMultiple(in, container->contentStart() + container->preambleLength,
                                    position + header.size, depth + 1);
    // The list is empty when a child failed, but also when there was none; both fail the load.
    if (container->boxes.empty())
        return nullptr;
    return container.release();
}

std::vector<std::unique_ptr<Box>> Container::loadMultiple(std::istream& in, uint64_t start, uint64_t end,
                                                          int depth)
{
    std::vector<std::unique_ptr<Box>> list;
    while (start < end) {
        std::unique_ptr<Box> box(Container::load(in, start, end, depth));
        if (!box) {
            std::cerr << "Error, failed to load box." << std::endl;
            // One bad child discards its siblings too; the unique pointers free those already
            // loaded.
            return {};
        }
        // Box::load() and Container::load() accept no size below 8, so start moves forward past
        // their boxes.
        start = box->position + box->size();
        list.push_back(std::move(box));
    }
    return list;
}

// Takes ownership only on success; when a leaf of that type already exists, the caller's pointer
// still holds the box. Containers of the same type are merged child by child into the first match.
bool Container::add(std::unique_ptr<Box>&& box)
{
    for (auto& existing : boxes) {
        if (existing->code != box->code)
            continue;
        if (existing->type() == ContainerKind && box->type() == ContainerKind) {
            if (!static_cast<Container*>(existing.get())->merge(*static_cast<Container*>(box.get())))
                return false;
            // The children have moved over, so only the empty shell is dropped.
            box.reset();
            return true;
        }
        std::cerr << "Error, cannot merge leafs." << std::endl;
        return false;
    }
    boxes.push_back(std::move(box));
    return true;
}

bool Container::merge(Container& other)
{
    while (!other.boxes.empty()) {
        // After a failure, the children moved so far stay here and the rest remain in other.
        if (!add(std::move(other.boxes.front())))
            return false;
        // add() has emptied this pointer by now, so erasing it frees no box.
        other.boxes.erase(other.boxes.begin());
    }
    return true;
}

void Container::remove(uint32_t code)
{
    contentSize = 0;
    std::vector<std::unique_ptr<Box>> kept;
    for (auto& box : boxes) {
        if (box->code == code)
            continue;
        // Matches are removed at deeper levels too, before the size of this child is read.
        if (box->type() == ContainerKind)
            static_cast<Container*>(box.get())->remove(code);
        contentSize += box->size();
        kept.push_back(std::move(box));
    }
    boxes = std::move(kept);
}

void Container::resize()
{
    contentSize = preambleLength;
    for (auto& box : boxes) {
        // Children come first because size() relies on their stored content size. A preamble of 8
        // and one child of 100 bytes give 108 here.
        if (box->type() == ContainerKind)
            static_cast<Container*>(box.get())->resize();
        contentSize += box->size();
    }
}

// Looks at direct children only and returns the first match. The container keeps ownership, so the
// pointer dies with the child.
Box* Container::child(uint32_t code) const
{
    for (auto& box : boxes)
        if (box->code == code)
            return box.get();
    return nullptr;
}

std::vector<Box*> Container::children(uint32_t code) const
{
    std::vector<Box*> list;
    for (auto& box : boxes)
        if (box->code == code)
            list.push_back(box.get());
    return list;
}

bool Container::save(std::istream& in, std::ostream& out, int64_t delta)
{
    if (!saveHeader(out))
        return false;
    if (preambleLength != 0) {
        in.clear();
        // The preamble is not kept in memory, only its length, so it is copied from the box's
        // original place in the source.
        in.seekg(std::streamoff(contentStart()));
        if (!copy(in, out, preambleLength))
            return false;
    }
    // Leaves seek to their own content, so the order in the tree may differ from the order in the
    // source.
    for (auto& box : boxes)
        if (!box->save(in, out, delta))
            return false;
    return bool(out);
}

void Container::printChildren(const std::string& indent) const
{
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->print(indent + (i + 1 == boxes.size() ? " └──" : " ├──"));
}

void Container::print(const std::string& indent) const
{
    std::cout << "{" << indent << "} {" << name() << "} [{" << headerSize << "}, {" << contentSize << "}]"
              << std::endl;
    printChildren(indent);
}
