#ifndef SPATIALMEDIA_H
#define SPATIALMEDIA_H

#include <string>

// Writes spherical-video metadata into copies of MP4 and QuickTime files.
class SpatialMedia
{
public:
    SpatialMedia() = delete;

    // Copies the file with an equirectangular Spherical Video V1 box in every video
    // track (replacing the tracks' old "uuid" boxes). Paths are UTF-8. False when the
    // input cannot be read or parsed, or the output is the input or cannot be written.
    static bool injectSpherical(const std::string& inPath, const std::string& outPath);
};

#endif
