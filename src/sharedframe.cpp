/*
 * Shares one MLT frame between handles and makes independent copies of it. The handles point at
 * one heap block holding the frame, an atomic count and a mutex; construction, assignment and
 * release() keep the count. The property getters read straight from the frame and give zero on an
 * invalid handle. get_image() serves the native pixels from the frame itself and other formats
 * from clones stored among its properties, under the mutex. clone() and ownCopy() instead build a
 * new frame whose picture, alpha and sound lie in buffers of its own.
 */
#include "sharedframe.h"

#include <atomic>
#include <cstring>
#include <mutex>

class SharedFrameData
{
public:
    SharedFrameData() = default;
    explicit SharedFrameData(Mlt::Frame& f) : frame(f) {}

    // Starts at 1 for the handle that creates the block, so only copying a handle has to add to
    // it.
    std::atomic<int> ref {1};
    Mlt::Frame frame;
    // Taken by get_image() around the lookup, creation and conversion of cached clones; the plain
    // getters do not take it.
    std::mutex mutex;
};

namespace {

// Destructor callback for the clones that get_image() stores as properties; it matches the new
// Mlt::Frame there.
void deleteFrame(void* frame)
{
    delete static_cast<Mlt::Frame*>(frame);
}

// Copies one data property of a frame into pool memory owned by the target.
void copyData(Mlt::Frame& from, Mlt::Frame& to, const char* name, int fallbackSize)
{
    int size = 0;
    void* data = from.get_data(name, size);
    // A buffer may be stored without its length, so the size worked out from format and dimensions
    // stands in.
    if (size <= 0)
        size = fallbackSize;
    if (!data || size <= 0) {
        to.set(name, 0);
        return;
    }
    void* copy = mlt_pool_alloc(size);
    memcpy(copy, data, size_t(size));
    // The property now owns the buffer, and it must go back through the pool's own release
    // function.
    to.set(name, copy, size, mlt_pool_release);
}

}

SharedFrame::SharedFrame()
    : d(new SharedFrameData)
{
}

SharedFrame::SharedFrame(Mlt::Frame& frame)
    : d(new SharedFrameData(frame))
{
}

Mlt::Frame SharedFrame::ownCopy(Mlt::Frame& frame, Mlt::Producer& origin)
{
    if (!frame.is_valid())
        return Mlt::Frame();
    // Read from the engine frame, because the copy will name origin as its producer and could no
    // longer tell.
    const mlt_producer producer = mlt_frame_get_original_producer(frame.get_frame());
    const int proxy = producer ? mlt_properties_get_int(MLT_PRODUCER_PROPERTIES(producer), "kadrion:proxy") : 0;
    Mlt::Frame copy = SharedFrame(frame).clone(true, true, true);
    // Length 0 and no destructor make this a borrowed pointer: origin has to outlive the copy.
    copy.set("_producer", origin.get_producer(), 0);
    copy.set("_kadrion:proxy", proxy);
    return copy;
}

SharedFrame::SharedFrame(const SharedFrame& other)
    : d(other.d)
{
    if (d)
        d->ref.fetch_add(1);
}

SharedFrame::~SharedFrame()
{
    release();
}

SharedFrame& SharedFrame::operator=(const SharedFrame& other)
{
    // Needed for self-assignment: release() nulls d, so other.d would already be null when copied
    // back below.
    if (other.d == d)
        return *this;
    if (other.d)
        other.d->ref.fetch_add(1);
    release();
    d = other.d;
    return *this;
}

void SharedFrame::release()
{
    // fetch_sub() gives the count before the subtraction. With two handles the first release sees
    // 2 and leaves the block, the second sees 1 and deletes it.
    if (d && d->ref.fetch_sub(1) == 1)
        delete d;
    d = nullptr;
}

bool SharedFrame::is_valid() const
{
    return d && d->frame.is_valid();
}

int SharedFrame::get_int(const char* name) const
{
    // A missing property also reads as 0, so callers cannot tell it from an invalid handle.
    return is_valid() ? d->frame.get_int(name) : 0;
}

int64_t SharedFrame::get_int64(const char* name) const
{
    return is_valid() ? d->frame.get_int64(name) : 0;
}

double SharedFrame::get_double(const char* name) const
{
    return is_valid() ? d->frame.get_double(name) : 0.0;
}

int SharedFrame::get_position() const
{
    return is_valid() ? d->frame.get_position() : 0;
}

mlt_image_format SharedFrame::get_image_format() const
{
    return mlt_image_format(get_int("format"));
}

int SharedFrame::get_image_width() const
{
    return get_int("width");
}

int SharedFrame::get_image_height() const
{
    return get_int("height");
}

mlt_audio_format SharedFrame::get_audio_format() const
{
    return mlt_audio_format(get_int("audio_format"));
}

int SharedFrame::get_audio_channels() const
{
    return get_int("audio_channels");
}

int SharedFrame::get_audio_frequency() const
{
    return get_int("audio_frequency");
}

int SharedFrame::get_audio_samples() const
{
    return get_int("audio_samples");
}

const int16_t* SharedFrame::get_audio() const
{
    if (!is_valid())
        return nullptr;
    mlt_audio_format format = get_audio_format();
    int frequency = get_audio_frequency();
    int channels = get_audio_channels();
    int samples = get_audio_samples();
    // The frame's own values are the request, so no conversion is asked for. MLT takes them by
    // reference, hence the local variables.
    return static_cast<const int16_t*>(d->frame.get_audio(format, frequency, channels, samples));
}

Mlt::Producer* SharedFrame::get_original_producer() const
{
    if (!is_valid())
        return nullptr;
    // MLT++ allocates a new wrapper on each call, which the caller has to delete.
    return d->frame.get_original_producer();
}

const uint8_t* SharedFrame::get_image(mlt_image_format format) const
{
    if (!is_valid())
        return nullptr;
    mlt_image_format nativeFormat = get_image_format();
    int width = get_image_width();
    int height = get_image_height();

    if (format == mlt_image_none)
        format = nativeFormat;
    // The native picture needs no clone, so this path skips the mutex.
    if (format == nativeFormat)
        return d->frame.get_image(format, width, height, 0);

    // Held until the converted image is returned. Otherwise two threads could both miss the cache,
    // and the second clone would replace and free the one whose pixels the first is using.
    std::lock_guard<std::mutex> lock(d->mutex);
    const char* name = mlt_image_format_name(format);
    auto cached = static_cast<Mlt::Frame*>(d->frame.get_data(name));
    if (!cached) {
        mlt_frame source = d->frame.get_frame();
        // Converting on a clone leaves the native picture of the shared frame in place for other
        // handles.
        mlt_frame copy = mlt_frame_clone(source, 0);
        // The converter is a field of the frame struct, not a property; get_image() on the clone
        // needs it to change the format.
        copy->convert_image = source->convert_image;
        cached = new Mlt::Frame(copy);
        // The wrapper took a reference of its own, so the one from creation is given back.
        mlt_frame_close(copy);
        d->frame.set(name, cached, 0, deleteFrame);
        // The clone keeps a reference on its source; inside the source's own
        // properties that would be a cycle that never frees either frame.
        cached->set("_cloned_frame", static_cast<void*>(nullptr), 0);
    }
    return cached->get_image(format, width, height, 0);
}

Mlt::Frame SharedFrame::clone(bool audio, bool image, bool alpha) const
{
    if (!is_valid())
        return Mlt::Frame();
    Mlt::Frame& source = d->frame;
    mlt_frame created = mlt_frame_init(nullptr);
    Mlt::Frame copy(created);
    // Brings over the values that can be serialized, but not raw data pointers, so those needed
    // are passed one by one below.
    copy.inherit(source);
    copy.set("_producer", source.get_data("_producer"), 0, nullptr, nullptr);
    copy.set("movit.convert", source.get_data("movit.convert"), 0, nullptr, nullptr);
    created->convert_image = source.get_frame()->convert_image;
    created->convert_audio = source.get_frame()->convert_audio;

    if (audio && source.get_data("audio")) {
        copyData(source, copy, "audio",
                 mlt_audio_format_size(mlt_audio_format(source.get_int("audio_format")),
                                       source.get_int("audio_samples"), source.get_int("audio_channels")));
    } else {
        // inherit() brought the source's sound values along; they are zeroed so that they do not
        // describe a buffer the copy lacks.
        copy.set("audio", 0);
        copy.set("audio_format", 0);
        copy.set("audio_channels", 0);
        copy.set("audio_frequency", 0);
        copy.set("audio_samples", 0);
    }

    if (image && source.get_data("image")) {
        copyData(source, copy, "image",
                 mlt_image_format_size(mlt_image_format(source.get_int("format")),
                                       source.get_int("width"), source.get_int("height"), nullptr));
    } else {
        copy.set("image", 0);
        copy.set("image_format", 0);
        copy.set("width", 0);
        copy.set("height", 0);
    }

    if (alpha && source.get_data("alpha"))
        copyData(source, copy, "alpha", source.get_int("width") * source.get_int("height"));
    else
        copy.set("alpha", 0);

    // Drops the creation reference; the wrapper's own keeps the frame alive for the caller.
    mlt_frame_close(created);
    return copy;
}
