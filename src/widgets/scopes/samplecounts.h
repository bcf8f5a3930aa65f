#ifndef SAMPLECOUNTS_H
#define SAMPLECOUNTS_H

#include <cstdint>

class QImage;

// The counting passes of the video scopes, kept apart from their widgets so that each
// runs as one tight loop over a frame's bytes. A large frame is split into bands counted
// on the global thread pool at once (the caller counts bands too), then merged.
namespace SampleCounts {

// Sets bins[v] to the number of bytes v in `data` (`count` bytes).
void countBytes(const uint8_t* data, int count, uint32_t* bins);

// Sets red[r], green[g] and blue[b] to the number of pixels of packed 8-bit RGB with that value.
void countRgb(const uint8_t* data, int pixels, uint32_t* red, uint32_t* green, uint32_t* blue);

// Plots hit counts of 8-bit samples per frame column into an RGBX8888 image 256 rows
// high (row 255 - value), 15 per hit up to 255, over opaque black. The source is a plane of luma bytes
// (`channels` 1, plotted grey) or packed RGB (`channels` 3): channel c of frame column
// x lands in byte c of plot column x + c * channelColumns (0: all in one column).
void plotColumns(const uint8_t* source, int width, int height, int channels, int channelColumns, QImage& plot);

// Plots `count` pairs of 8-bit samples into a 256 x 256 RGBX8888 image: pair i hits the
// pixel at column columns[i], row 255 - rows[i], 15 per hit up to 255 in grey, over black.
void plotPairs(const uint8_t* columns, const uint8_t* rows, int count, QImage& plot);

}

#endif
