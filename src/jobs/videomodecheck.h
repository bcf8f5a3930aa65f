#ifndef VIDEOMODECHECK_H
#define VIDEOMODECHECK_H

#include <QList>
#include <QMap>
#include <QString>

class QDomElement;
namespace Mlt {
class Profile;
}
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVOutputFormat;

// Asks the encoder and the muxer of an export job, in this process, whether they accept
// the video (and sound) the job's avformat consumer will give them: the same size, rate,
// scan, pixel format, channels and options. The muxer writes into memory: its header, and for an
// intra-only encoder one black frame.
class VideoModeCheck
{
public:
    VideoModeCheck(const QDomElement& consumer, Mlt::Profile& profile, const QString& target);

    // ffmpeg's own reason the video cannot be written; empty when it can, or when the
    // check cannot tell (codec not in this ffmpeg, hardware encoder, an option it cannot set).
    QString refusal() const;
    // The refusal as the user reads it, naming the mode; empty as refusal() is.
    QString message() const;
    // The mode the job writes, e.g. "1920×1080, 25 fps".
    QString modeText() const;

private:
    enum class Outcome { Writable, Refused, Undecided };

    QList<int> pixelFormats(const AVCodec* codec) const;
    Outcome tryWrite(const AVCodec* codec, const AVOutputFormat* format, int pixelFormat) const;
    void setUp(AVCodecContext* context, int pixelFormat) const;
    Outcome tryMux(AVCodecContext* context, const AVOutputFormat* format) const;
    Outcome writeFrame(AVCodecContext* context, AVFormatContext* output, AVCodecContext* sound) const;
    Outcome writeSilence(AVCodecContext* sound, AVFormatContext* output) const;
    Outcome encode(AVCodecContext* context, AVFrame* frame, AVFormatContext* output, int streamIndex) const;
    // The sound encoder, opened, goes to *sound: the check may encode with it.
    Outcome addSound(AVFormatContext* output, const AVOutputFormat* format, AVCodecContext** sound) const;
    bool applyOptions(void* object, int flags) const;
    bool isOn(const char* name) const;

    QMap<QString, QString> m_options;
    QString m_target;
    int m_width = 0;
    int m_height = 0;
    int m_rateNum = 0;
    int m_rateDen = 1;
    int m_sarNum = 1;
    int m_sarDen = 1;
    bool m_progressive = true;
    bool m_topFieldFirst = true;
    int m_channels = 2;
    int m_sampleRate = 48000;
};

#endif // VIDEOMODECHECK_H
