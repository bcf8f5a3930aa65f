#include "constants.h"

#include <QObject>

const QString NullDeviceName = QStringLiteral("nul");

const QString ClipMimeType = QStringLiteral("application/vnd.mlt+xml");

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

const char* const Mp4ContainerBoxTypes[Mp4ContainerBoxTypeCount] = {
    "mdia", "minf", "moov", "stbl", "stsd", "trak", "udta", "wave",
    "NONE", "raw ", "twos", "sowt", "fl32", "fl64", "in24", "in32", "ulaw", "alaw", "lpcm", "mp4a",
};

const char* const Mp4SoundSampleDescriptionTypes[Mp4SoundSampleDescriptionTypeCount] = {
    "NONE", "raw ", "twos", "sowt", "fl32", "fl64", "in24", "in32", "ulaw", "alaw", "lpcm", "mp4a",
};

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

const QString TransparentColorLabel = QObject::tr("transparent", "Open Other > Color");

// Base64 of QMainWindow::saveState() images of the main window's docks, by
// object name. Color: left-top dock left; Properties over the video waveform,
// parade, RGB waveform and histogram tabs over the vectorscope and zoom tabs on
// the right; timeline with keyframes tabbed below; audio scopes hidden.
// Audio: Properties beside the peak meter over the spectrum and loudness tabs
// on the right; audio waveform over the timeline below; video scopes hidden.
// Made on a 1920 x 1080 window; tst_layouts prints them again when asked.
static const char kColorLayoutStateBase64[] =
    "AAAA/wAAAAD9AAAABAAAAAAAAAJ7AAADpPwCAAAAAfsAAAAaAEwAZQBmAHQAVABvAHAARABvAGMAawBXAGQBAAAAIAAAA6QAAAA1"
    "AP///gAAAAEAAAGQAAADpPwCAAAABvsAAAAcAHAAcgBvAHAAZQByAHQAaQBlAHMARABvAGMAawEAAAAgAAADUQAAAGwA///+/AAA"
    "A3cAAABNAAAATQEAACD6AAAAAQIAAAAG+wAAACIAVgBpAGQAZQBvAFcAYQB2AGUAZgBvAHIAbQBEAG8AYwBrAQAAAAD/////AAAA"
    "LAD////7AAAAHgBWAGkAZABlAG8AVgBlAGMAdABvAHIARABvAGMAawEAAAAA/////wAAACwA////+wAAABoAUgBnAGIAUABhAHIA"
    "YQBkAGUARABvAGMAawEAAAAA/////wAAACwA////+wAAAB4AUgBnAGIAVwBhAHYAZQBmAG8AcgBtAEQAbwBjAGsBAAAAAP////8A"
    "AAAsAP////sAAAAkAFYAaQBkAGUAbwBIAGkAcwB0AG8AZwByAGEAbQBEAG8AYwBrAQAAAAD/////AAAALAD////7AAAAGgBWAGkA"
    "ZABlAG8AWgBvAG8AbQBEAG8AYwBrAQAAAAD/////AAAALAD////7AAAALABBAHUAZABpAG8ATABvAHUAZABuAGUAcwBzAE0AZQB0"
    "AGUAcgBEAG8AYwBrAAAAAAD/////AAAALAD////7AAAAJABBAHUAZABpAG8AUABlAGEAawBNAGUAdABlAHIARABvAGMAawAAAAAA"
    "/////wAAACwA////+wAAACIAQQB1AGQAaQBvAFMAcABlAGMAdAByAHUAbQBEAG8AYwBrAAAAAAD/////AAAALAD////7AAAAIgBB"
    "AHUAZABpAG8AVwBhAHYAZQBmAG8AcgBtAEQAbwBjAGsAAAAAAP////8AAAAsAP///wAAAAIAAANpAAAALPwBAAAAAfsAAAASAE8A"
    "dABoAGUAcgBEAG8AYwBrAQAAAoEAAANpAAAAWwD///8AAAADAAAHgAAAAE38AQAAAAH8AAAAAAAAB4AAAACFAP////oAAAAAAQAA"
    "AAL7AAAAGABUAGkAbQBlAGwAaQBuAGUARABvAGMAawEAAAAA/////wAAAHMA////+wAAABoASwBlAHkAZgByAGEAbQBlAHMARABv"
    "AGMAawEAAAAA/////wAAAIUA////AAADaQAAA3IAAAABAAAAAgAAAAgAAAAI/AAAAAA=";
static const char kAudioLayoutStateBase64[] =
    "AAAA/wAAAAD9AAAABAAAAAAAAAJ7AAADk/wCAAAAAfsAAAAaAEwAZQBmAHQAVABvAHAARABvAGMAawBXAGQBAAAAIAAAA5MAAAA1"
    "AP///gAAAAEAAAJLAAADk/wCAAAAB/wAAAAgAAADkwAAAL8A/////AEAAAAC/AAABTUAAAGQAAABkAD////8AgAAAAL7AAAAHABw"
    "AHIAbwBwAGUAcgB0AGkAZQBzAEQAbwBjAGsBAAAAIAAAA0AAAABsAP///vwAAANmAAAATQAAAE0BAAAg+gAAAAACAAAAAvsAAAAi"
    "AEEAdQBkAGkAbwBTAHAAZQBjAHQAcgB1AG0ARABvAGMAawEAAAAA/////wAAACwA////+wAAACwAQQB1AGQAaQBvAEwAbwB1AGQA"
    "bgBlAHMAcwBNAGUAdABlAHIARABvAGMAawEAAAAA/////wAAACwA////+wAAACQAQQB1AGQAaQBvAFAAZQBhAGsATQBlAHQAZQBy"
    "AEQAbwBjAGsBAAAGywAAALUAAAC1AP////sAAAAkAFYAaQBkAGUAbwBIAGkAcwB0AG8AZwByAGEAbQBEAG8AYwBrAAAAAAD/////"
    "AAAALAD////7AAAAGgBSAGcAYgBQAGEAcgBhAGQAZQBEAG8AYwBrAAAAAAD/////AAAALAD////7AAAAHgBSAGcAYgBXAGEAdgBl"
    "AGYAbwByAG0ARABvAGMAawAAAAAA/////wAAACwA////+wAAAB4AVgBpAGQAZQBvAFYAZQBjAHQAbwByAEQAbwBjAGsAAAAAAP//"
    "//8AAAAsAP////sAAAAiAFYAaQBkAGUAbwBXAGEAdgBlAGYAbwByAG0ARABvAGMAawAAAAAA/////wAAACwA////+wAAABoAVgBp"
    "AGQAZQBvAFoAbwBvAG0ARABvAGMAawAAAAAA/////wAAACwA////AAAAAgAAAq4AAAAs/AEAAAAB+wAAABIATwB0AGgAZQByAEQA"
    "bwBjAGsBAAACgQAAAq4AAABbAP///wAAAAMAAAeAAAAAXvwBAAAAAfwAAAAAAAAHgAAAALIA////+gAAAAEBAAAAAvwAAAAA////"
    "/wAAALIA/////AIAAAAC+wAAABgAVABpAG0AZQBsAGkAbgBlAEQAbwBjAGsBAAAAAP////8AAAAsAP////sAAAAiAEEAdQBkAGkA"
    "bwBXAGEAdgBlAGYAbwByAG0ARABvAGMAawEAAAAA/////wAAACwA////+wAAABoASwBlAHkAZgByAGEAbQBlAHMARABvAGMAawEA"
    "AAAA/////wAAAIUA////AAACrgAAA2EAAAABAAAAAgAAAAgAAAAI/AAAAAA=";

const QByteArray DefaultColorLayoutState = QByteArray::fromBase64(kColorLayoutStateBase64);
const QByteArray DefaultAudioLayoutState = QByteArray::fromBase64(kAudioLayoutStateBase64);
