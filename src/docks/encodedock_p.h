#ifndef ENCODEDOCK_P_H
#define ENCODEDOCK_P_H

// Shared by the files of EncodeDock's implementation only.

#include "encoderoptions.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cmath>

namespace EncodeShared {

// A preset line may set any encoder option, but not what the program sets for the job
// itself (where the output goes, which consumer writes it), nor a name that a job
// document cannot hold as an attribute.
inline bool presetMaySet(const QString& name)
{
    static const QStringList owned {"target", "mlt_service", "mlt_type", "resource"};
    static const QRegularExpression attributeName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.:-]*$"));
    return !owned.contains(name) && !EncoderOptions::programSets(name) && attributeName.match(name).hasMatch();
}

enum class Family { X264, X265, Nvenc, Amf, Qsv, VideoToolbox, Vaapi, Vpx, Aom, Webp, Other };

inline Family videoFamily(const QString& codec)
{
    if (codec.startsWith("libx264"))
        return Family::X264;
    if (codec == QLatin1String("libx265"))
        return Family::X265;
    if (codec.contains("nvenc"))
        return Family::Nvenc;
    if (codec.endsWith("_amf"))
        return Family::Amf;
    if (codec.endsWith("_qsv"))
        return Family::Qsv;
    if (codec.endsWith("_videotoolbox"))
        return Family::VideoToolbox;
    if (codec.endsWith("_vaapi"))
        return Family::Vaapi;
    if (codec.startsWith("libvpx"))
        return Family::Vpx;
    if (codec.startsWith("libaom-"))
        return Family::Aom;
    if (codec.startsWith("libwebp"))
        return Family::Webp;
    return Family::Other;
}

inline bool isHardware(Family f)
{
    return f == Family::Nvenc || f == Family::Amf || f == Family::Qsv || f == Family::VideoToolbox
           || f == Family::Vaapi;
}

// Single precision in this order, halves rounded up (results are never negative).
inline int mapQuality(int q, int min, int max)
{
    const float value = float(q) * float(max - min) / 100.0f + float(min);
    return int(std::floor(value + 0.5f));
}

// The leading decimal number of a bitrate text with its "M" or "k" suffix, in bits per second.
inline double bitsPerSecond(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    double value = number.match(text).captured(0).trimmed().toDouble();
    if (text.endsWith('M'))
        value *= 1000000.0;
    else if (text.endsWith('k'))
        value *= 1000.0;
    return value;
}

// A bitrate text in kilobits without its suffix ("12M" gives "12000").
inline QString kilobits(QString text)
{
    return text.remove('k').replace(QLatin1String("M"), QLatin1String("000"));
}

// The percentage that gives a codec value back: the inverse of mapQuality.
inline int unmapQuality(int value, int min, int max)
{
    const float q = float(value - min) * 100.0f / float(max - min);
    return int(std::floor(q + 0.5f));
}

}

#endif
