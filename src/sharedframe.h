#ifndef SHAREDFRAME_H
#define SHAREDFRAME_H

#include <QMetaType>
#include <cstdint>
#include <mlt++/MltFrame.h>
#include <mlt++/MltProducer.h>

class SharedFrameData;

// A cheap, copyable and thread-safe handle on one engine frame. Copies share
// one counted block; the last copy releases the frame. Images in other pixel
// formats are converted on demand and cached inside the frame itself.
class SharedFrame
{
public:
    SharedFrame();
    explicit SharedFrame(Mlt::Frame& frame);
    // A frame of its own made from an engine frame, whose properties engine threads may
    // still change and whose buffers they may free: properties, picture, alpha and sound
    // are copied. Its producer is `origin`, of the project's profile and living as long
    // as the window's frames, not the producer it came from, which may close while the
    // copy lives (picture conversions read the profile from it). Whether that producer
    // is a proxy is kept as "_kadrion:proxy".
    static Mlt::Frame ownCopy(Mlt::Frame& frame, Mlt::Producer& origin);
    SharedFrame(const SharedFrame& other);
    ~SharedFrame();
    SharedFrame& operator=(const SharedFrame& other);

    bool is_valid() const;
    Mlt::Frame clone(bool audio = false, bool image = false, bool alpha = false) const;
    int get_int(const char* name) const;
    int64_t get_int64(const char* name) const;
    double get_double(const char* name) const;
    int get_position() const;
    mlt_image_format get_image_format() const;
    int get_image_width() const;
    int get_image_height() const;
    const uint8_t* get_image(mlt_image_format format) const;
    mlt_audio_format get_audio_format() const;
    int get_audio_channels() const;
    int get_audio_frequency() const;
    int get_audio_samples() const;
    const int16_t* get_audio() const;
    Mlt::Producer* get_original_producer() const;

private:
    void release();

    SharedFrameData* d;
};

Q_DECLARE_METATYPE(SharedFrame)

#endif
