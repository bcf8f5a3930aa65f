#ifndef CONTAINER_H
#define CONTAINER_H

#include <memory>
#include <vector>

#include "box.h"

// A box whose content is an optional fixed preamble followed by child boxes.
class Container : public Box
{
public:
    int type() const override { return ContainerKind; }
    bool save(std::istream& in, std::ostream& out, int64_t delta) override;
    void print(const std::string& indent) const override;

    // Real files nest a handful of levels; the reader recurses, so a forged file may not go deeper.
    static constexpr int maxDepth = 64;

    // A container, spatial-audio box or leaf, as the type at the position calls for; depth
    // counts the containers around the position.
    static Box* load(std::istream& in, uint64_t position, uint64_t end, int depth = 0);
    // The boxes covering start..end; empty on error.
    static std::vector<std::unique_ptr<Box>> loadMultiple(std::istream& in, uint64_t start, uint64_t end,
                                                          int depth = 0);
    static bool isContainerType(uint32_t code);
    static bool isSoundSampleEntry(uint32_t code);

    // Takes the box (or merges it into a child container of the same type); on false
    // the box stays with the caller.
    bool add(std::unique_ptr<Box>&& box);
    bool merge(Container& other);
    // Deletes every box of the type at any depth below this one.
    void remove(uint32_t code);
    // Brings every content size in line with the children.
    void resize();

    Box* child(uint32_t code) const;
    std::vector<Box*> children(uint32_t code) const;

    uint32_t preambleLength = 0;
    std::vector<std::unique_ptr<Box>> boxes;

protected:
    void printChildren(const std::string& indent) const;
};

#endif
