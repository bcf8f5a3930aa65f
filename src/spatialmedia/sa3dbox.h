#ifndef SA3DBOX_H
#define SA3DBOX_H

#include <map>
#include <vector>

#include "box.h"

// The spatial (ambisonic) audio box of a sound sample entry, written back field by field.
class SA3DBox : public Box
{
public:
    SA3DBox();
    bool save(std::istream& in, std::ostream& out, int64_t delta) override;

    static SA3DBox* load(std::istream& in, uint64_t position, uint64_t end);
    static SA3DBox* create(int channels);

    // Appends a channel map entry and keeps the content size in line with it.
    void addChannel(uint32_t entry);

    std::map<std::string, uint8_t> ambisonicTypes;
    std::map<std::string, uint8_t> channelOrderings;
    std::map<std::string, uint8_t> normalizations;
    uint8_t version = 0;
    uint8_t ambisonicType = 0;
    uint32_t ambisonicOrder = 0;
    uint8_t channelOrdering = 0;
    uint8_t normalization = 0;
    uint32_t numChannels = 0;
    std::vector<uint32_t> channelMap;
    // Bytes after the channel map, kept so that the box is written back whole.
    QByteArray trailing;
};

#endif
