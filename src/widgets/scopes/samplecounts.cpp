#include "samplecounts.h"

#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

namespace SampleCounts {

namespace {

// Frame columns counted together: their counts (64 columns x 256 values x 3 channels
// of 16 bits) stay in the second-level cache while the rows stream past, and each row
// of the block is three whole cache lines of packed RGB.
const int kBlock = 64;
const int kSaturated = 17;
// Rows counted before the counts are clamped, so 16-bit counts never wrap.
const int kRowsPerPass = 60000;
// Each channel's counts start a little after the previous channel's: a multiple of
// 4 KB apart, the three increments of a grey pixel would alias in the store buffer.
const int kChannelStride = 256 * kBlock + 64;

template <int Channels>
void countBlock(const uint8_t* source, int x0, int block, int width, int height, uint16_t* counts)
{
    const size_t rowStride = size_t(width) * Channels;
    for (int first = 0; first < height; first += kRowsPerPass) {
        const int last = std::min(height, first + kRowsPerPass);
        for (int y = first; y < last; ++y) {
            const uint8_t* pixel = source + y * rowStride + size_t(x0) * Channels;
            for (int x = 0; x < block; ++x, pixel += Channels) {
                for (int c = 0; c < Channels; ++c)
                    ++counts[c * kChannelStride + pixel[c] * kBlock + x];
            }
        }
        if (last < height) {
            for (int i = 0; i < Channels * kChannelStride; ++i)
                counts[i] = std::min<uint16_t>(counts[i], kSaturated);
        }
    }
}

// The opaque plot pixels of one value row of a block, in fixed-size loops the compiler
// can vectorise; `Shift` places a channel's value in its byte, or -1 in all three.
template <int Shift>
void hitPixels(const uint16_t* counts, uint32_t* out)
{
    for (int x = 0; x < kBlock; ++x) {
        const uint32_t value = uint32_t(std::min<uint16_t>(counts[x], kSaturated)) * 15;
        out[x] = (Shift < 0 ? value * 0x010101u : value << (Shift < 0 ? 0 : Shift)) | 0xff000000u;
    }
}

bool anyHit(const uint16_t* counts)
{
    uint16_t any = 0;
    for (int x = 0; x < kBlock; ++x)
        any |= counts[x];
    return any != 0;
}

void storePixels(uint32_t* row, uint32_t* pixels, int block)
{
    for (int x = 0; x < kBlock; ++x)
        pixels[x] = qToLittleEndian(pixels[x]);
    if (block == kBlock)
        std::memcpy(row, pixels, sizeof(uint32_t) * kBlock);
    else
        std::memcpy(row, pixels, sizeof(uint32_t) * size_t(block));
}

// Writes the block's lit plot pixels over the black plot and clears its counts for the
// next block.
void writeBlock(uint16_t* counts, int x0, int block, int channels, int channelColumns, QImage& plot)
{
    uint8_t* bits = plot.bits();
    const int stride = plot.bytesPerLine();
    uint32_t red[kBlock];
    uint32_t green[kBlock];
    uint32_t blue[kBlock];
    for (int v = 0; v < 256; ++v) {
        auto row = reinterpret_cast<uint32_t*>(bits + (255 - v) * stride) + x0;
        uint16_t* first = counts + v * kBlock;
        if (channels == 1) {
            if (anyHit(first)) {
                hitPixels<-1>(first, red);
                storePixels(row, red, block);
            }
        } else if (channelColumns > 0) {
            // The channels' columns lie apart: each is written only where it was hit.
            if (anyHit(first)) {
                hitPixels<0>(first, red);
                storePixels(row, red, block);
            }
            if (anyHit(first + kChannelStride)) {
                hitPixels<8>(first + kChannelStride, green);
                storePixels(row + channelColumns, green, block);
            }
            if (anyHit(first + 2 * kChannelStride)) {
                hitPixels<16>(first + 2 * kChannelStride, blue);
                storePixels(row + 2 * channelColumns, blue, block);
            }
        } else if (anyHit(first) || anyHit(first + kChannelStride) || anyHit(first + 2 * kChannelStride)) {
            hitPixels<0>(first, red);
            hitPixels<8>(first + kChannelStride, green);
            hitPixels<16>(first + 2 * kChannelStride, blue);
            for (int x = 0; x < kBlock; ++x)
                red[x] |= green[x] | blue[x];
            storePixels(row, red, block);
        }
        for (int c = 0; c < channels; ++c)
            std::memset(first + c * kChannelStride, 0, sizeof(uint16_t) * kBlock);
    }
}

}

void countBytes(const uint8_t* data, int count, uint32_t* bins)
{
    // Four tables keep runs of equal values from waiting on one another's increments.
    uint32_t part[4][256] = {};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        ++part[0][data[i]];
        ++part[1][data[i + 1]];
        ++part[2][data[i + 2]];
        ++part[3][data[i + 3]];
    }
    for (; i < count; ++i)
        ++part[0][data[i]];
    for (int v = 0; v < 256; ++v)
        bins[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

void countRgb(const uint8_t* data, int pixels, uint32_t* red, uint32_t* green, uint32_t* blue)
{
    // Two pixels at a time, each byte with a table of its own.
    uint32_t part[6][256] = {};
    int i = 0;
    for (; i + 2 <= pixels; i += 2, data += 6) {
        ++part[0][data[0]];
        ++part[1][data[1]];
        ++part[2][data[2]];
        ++part[3][data[3]];
        ++part[4][data[4]];
        ++part[5][data[5]];
    }
    for (; i < pixels; ++i, data += 3) {
        ++part[0][data[0]];
        ++part[1][data[1]];
        ++part[2][data[2]];
    }
    for (int v = 0; v < 256; ++v) {
        red[v] = part[0][v] + part[3][v];
        green[v] = part[1][v] + part[4][v];
        blue[v] = part[2][v] + part[5][v];
    }
}

void plotColumns(const uint8_t* source, int width, int height, int channels, int channelColumns, QImage& plot)
{
    std::vector<uint16_t> counts(size_t(channels) * kChannelStride, 0);
    plot.fill(QColor(0, 0, 0));
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int block = std::min(kBlock, width - x0);
        if (channels == 3)
            countBlock<3>(source, x0, block, width, height, counts.data());
        else
            countBlock<1>(source, x0, block, width, height, counts.data());
        writeBlock(counts.data(), x0, block, channels, channelColumns, plot);
    }
}

}
