#include "samplecounts.h"

#include <QImage>
#include <QThreadPool>
#include <QSemaphore>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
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
// Samples a band counts at least. Every band a frame is split into costs CPU time of
// its own (a thread woken, caches filled on another core), so a frame is split only as
// far as it takes to bring the time of a 1080p frame near one copy of that frame.
const int kBandSamples = 1 << 18;

// A chroma pair costs about four samples of a counting pass: a band of pairs also clears
// and merges a table of 64 K counts.
const int kPairCost = 4;

// Runs work(band) for bands 0..count-1: the calling thread takes bands in turn with
// the pool threads that are free now, so a caller that is itself a pool task never
// waits for a thread to come free.
void forBands(int count, const std::function<void(int)>& work)
{
    std::atomic<int> next {0};
    QSemaphore finished;
    auto take = [&] {
        for (int band; (band = next.fetch_add(1)) < count;)
            work(band);
    };
    int helpers = 0;
    while (helpers < count - 1 && QThreadPool::globalInstance()->tryStart([&] {
        take();
        finished.release();
    }))
        ++helpers;
    take();
    finished.acquire(helpers);
}

// Bands for `items` units of `samples` samples each, at most one per pool thread.
int bandCount(int items, int samples)
{
    const int least = std::max(1, kBandSamples / std::max(1, samples));
    return std::max(1, std::min(QThreadPool::globalInstance()->maxThreadCount(), items / least));
}

// The first unit of band `band` of `count` over `items` units.
int bandStart(int band, int count, int items)
{
    return int(int64_t(items) * band / count);
}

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

void storePixels(uint32_t* row, uint32_t* pixels, int block)
{
    for (int x = 0; x < kBlock; ++x)
        pixels[x] = qToLittleEndian(pixels[x]);
    if (block == kBlock)
        std::memcpy(row, pixels, sizeof(uint32_t) * kBlock);
    else
        std::memcpy(row, pixels, sizeof(uint32_t) * size_t(block));
}

// Writes the block's plot pixels, black where nothing was hit, and clears its
// counts for the next block: each plot pixel is written once.
void writeBlock(uint16_t* counts, int x0, int block, int channels, int channelColumns, uint8_t* bits, int stride)
{
    uint32_t red[kBlock];
    uint32_t green[kBlock];
    uint32_t blue[kBlock];
    for (int v = 0; v < 256; ++v) {
        auto row = reinterpret_cast<uint32_t*>(bits + (255 - v) * stride) + x0;
        uint16_t* first = counts + v * kBlock;
        if (channels == 1) {
            hitPixels<-1>(first, red);
            storePixels(row, red, block);
        } else if (channelColumns > 0) {
            hitPixels<0>(first, red);
            storePixels(row, red, block);
            hitPixels<8>(first + kChannelStride, green);
            storePixels(row + channelColumns, green, block);
            hitPixels<16>(first + 2 * kChannelStride, blue);
            storePixels(row + 2 * channelColumns, blue, block);
        } else {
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

void countBytesSerially(const uint8_t* data, int count, uint32_t* bins)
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

void countRgbSerially(const uint8_t* data, int pixels, uint32_t* red, uint32_t* green, uint32_t* blue)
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

}

void countBytes(const uint8_t* data, int count, uint32_t* bins)
{
    const int bands = bandCount(count, 1);
    std::vector<std::array<uint32_t, 256>> parts(static_cast<size_t>(bands));
    forBands(bands, [&](int band) {
        const int first = bandStart(band, bands, count);
        countBytesSerially(data + first, bandStart(band + 1, bands, count) - first, parts[size_t(band)].data());
    });
    for (int v = 0; v < 256; ++v) {
        uint32_t sum = 0;
        for (const auto& part : parts)
            sum += part[size_t(v)];
        bins[v] = sum;
    }
}

void countRgb(const uint8_t* data, int pixels, uint32_t* red, uint32_t* green, uint32_t* blue)
{
    const int bands = bandCount(pixels, 3);
    std::vector<std::array<uint32_t, 3 * 256>> parts(static_cast<size_t>(bands));
    forBands(bands, [&](int band) {
        const int first = bandStart(band, bands, pixels);
        uint32_t* part = parts[size_t(band)].data();
        countRgbSerially(data + size_t(first) * 3, bandStart(band + 1, bands, pixels) - first, part, part + 256,
                         part + 512);
    });
    uint32_t* out[3] = {red, green, blue};
    for (int i = 0; i < 3 * 256; ++i) {
        uint32_t sum = 0;
        for (const auto& part : parts)
            sum += part[size_t(i)];
        out[i / 256][i % 256] = sum;
    }
}

void plotColumns(const uint8_t* source, int width, int height, int channels, int channelColumns, QImage& plot)
{
    // Each band owns whole blocks of frame columns, and so whole columns of the plot.
    uint8_t* bits = plot.bits();
    const int stride = plot.bytesPerLine();
    const int blocks = (width + kBlock - 1) / kBlock;
    const int bands = bandCount(blocks, kBlock * height * channels);
    forBands(bands, [&](int band) {
        const int from = bandStart(band, bands, blocks) * kBlock;
        const int to = std::min(width, bandStart(band + 1, bands, blocks) * kBlock);
        std::vector<uint16_t> counts(size_t(channels) * kChannelStride, 0);
        for (int x0 = from; x0 < to; x0 += kBlock) {
            const int block = std::min(kBlock, width - x0);
            if (channels == 3)
                countBlock<3>(source, x0, block, width, height, counts.data());
            else
                countBlock<1>(source, x0, block, width, height, counts.data());
            writeBlock(counts.data(), x0, block, channels, channelColumns, bits, stride);
        }
    });
}

void plotPairs(const uint8_t* columns, const uint8_t* rows, int count, QImage& plot)
{
    const int bands = bandCount(count, kPairCost);
    std::vector<std::vector<uint32_t>> tables(static_cast<size_t>(bands));
    forBands(bands, [&](int band) {
        std::vector<uint32_t>& table = tables[size_t(band)];
        table.assign(256 * 256, 0);
        const int last = bandStart(band + 1, bands, count);
        for (int i = bandStart(band, bands, count); i < last; ++i)
            ++table[size_t(255 - rows[i]) * 256 + columns[i]];
    });
    // The tables are merged a band of plot rows at a time.
    uint8_t* bits = plot.bits();
    const int stride = plot.bytesPerLine();
    forBands(bands, [&](int band) {
        const int last = bandStart(band + 1, bands, 256);
        for (int y = bandStart(band, bands, 256); y < last; ++y) {
            auto row = reinterpret_cast<uint32_t*>(bits + y * stride);
            for (int x = 0; x < 256; ++x) {
                uint32_t hits = 0;
                for (const auto& table : tables)
                    hits += table[size_t(y) * 256 + size_t(x)];
                const uint32_t value = std::min<uint32_t>(hits, kSaturated) * 15;
                row[x] = qToLittleEndian(value * 0x010101u | 0xff000000u);
            }
        }
    });
}

}
