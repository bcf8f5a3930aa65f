#ifndef HARDWAREENCODERPROBE_H
#define HARDWAREENCODERPROBE_H

#include <QStringList>
#include <functional>

// Finds the hardware video encoders the installed ffmpeg can really use, by encoding
// one frame with each candidate; a candidate that does not answer in time is not found.
class HardwareEncoderProbe
{
public:
    static QStringList candidates();
    // The ffmpeg arguments that try one candidate.
    static QStringList arguments(const QString& encoder);
    // The candidates that encoded their frame, in candidate order.
    static QStringList detect(const QString& ffmpeg);
    static bool works(const QString& ffmpeg, const QString& encoder);
    // Probes with the program folder's ffmpeg, telling status (text, seconds) what
    // it does, and stores a non-empty finding as "encode/hardware"; a probe that
    // finds nothing keeps the stored list. True when anything was found.
    static bool detectAndStore(const std::function<void(const QString&, int)>& status);
};

#endif
