#ifndef CONSTANTS_H
#define CONSTANTS_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// Process-wide constants shared by several parts of the program. They are
// built during static initialisation and never change afterwards.

// The Windows null device; the first pass of a two-pass encode writes to it.
extern const QString NullDeviceName;

// The MIME type under which clips travel as MLT XML (drags and clipboard).
extern const QString ClipMimeType;

// FFmpeg pixel formats that carry an alpha channel.
extern const QStringList PixelFormatsWithAlpha;

// MP4 box types the box reader treats as containers, and the sound sample
// description types it recognises. Four-character codes ("raw " keeps its space).
constexpr int Mp4ContainerBoxTypeCount = 20;
constexpr int Mp4SoundSampleDescriptionTypeCount = 12;
extern const char* const Mp4ContainerBoxTypes[Mp4ContainerBoxTypeCount];
extern const char* const Mp4SoundSampleDescriptionTypes[Mp4SoundSampleDescriptionTypeCount];

// Spherical Video V1 RDF/XML, written as head + fixed properties + tail.
extern const char* const SphericalXmlHead;
extern const char* const SphericalXmlFixedProperties;
extern const char* const SphericalXmlTail;

// The label of a fully transparent colour in the colour and text generators.
// Made before any translator is installed, so it holds the source text.
extern const QString TransparentColorLabel;

#endif
