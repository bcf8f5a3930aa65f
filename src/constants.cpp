/*
 * Defines the values behind the shared constants. The Qt strings and the list are objects built
 * during static initialisation, so static initialisers in other source files must not count on
 * them, while the plain character tables are ready from the start.
 */
#include "constants.h"

#include <QObject>

const QString NullDeviceName = QStringLiteral("nul");

const QString ClipMimeType = QStringLiteral("application/vnd.mlt+xml");

// Formats deeper than eight bits per component appear once per byte order, since FFmpeg names the
// "be" and "le" forms apart.
const QStringList PixelFormatsWithAlpha = {
    "pal8", "argb", "rgba", "abgr", "bgra",
    "yuva420p", "yuva422p", "yuva444p",
    "yuva420p9be", "yuva420p9le", "yuva422p9be", "yuva422p9le", "yuva444p9be", "yuva444p9le",
    "yuva420p10be", "yuva420p10le", "yuva422p10be", "yuva422p10le", "yuva444p10be", "yuva444p10le",
    "yuva420p16be", "yuva420p16le", "yuva422p16be", "yuva422p16le", "yuva444p16be", "yuva444p16le",
    "rgba64be", "rgba64le", "bgra64be", "bgra64le",
    "ya8", "ya16le", "ya16be",
    "gbrap", "gbrap16le", "gbrap16be",
    "ayuv64le", "ayuv64be",
    "gbrap12le", "gbrap12be", "gbrap10le", "gbrap10be", "gbrapf32be", "gbrapf32le",
    "yuva422p12be", "yuva422p12le", "yuva444p12be", "yuva444p12le",
};

// Eight structural boxes come first, then the twelve entries of the sound table below: 8 + 12 =
// 20. A list shorter than its count would compile and end in null pointers, so change both
// together.
const char* const Mp4ContainerBoxTypes[Mp4ContainerBoxTypeCount] = {
    "mdia", "minf", "moov", "stbl", "stsd", "trak", "udta", "wave",
    "NONE", "raw ", "twos", "sowt", "fl32", "fl64", "in24", "in32", "ulaw", "alaw", "lpcm", "mp4a",
};

const char* const Mp4SoundSampleDescriptionTypes[Mp4SoundSampleDescriptionTypeCount] = {
    "NONE", "raw ", "twos", "sowt", "fl32", "fl64", "in24", "in32", "ulaw", "alaw", "lpcm", "mp4a",
};

// The root element opened here is closed only by SphericalXmlTail.
const char* const SphericalXmlHead =
    "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
    "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">";

const char* const SphericalXmlFixedProperties =
    "<GSpherical:Spherical>true</GSpherical:Spherical>"
    "<GSpherical:Stitched>true</GSpherical:Stitched>"
    "<GSpherical:StitchingSoftware>Spherical Metadata Tool</GSpherical:StitchingSoftware>"
    "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>";

const char* const SphericalXmlTail = "</rdf:SphericalVideo>";

// The second argument tells this text apart from other uses of the word, so a later lookup must
// pass the same one.
const QString TransparentColorLabel = QObject::tr("transparent", "Open Other > Color");

