/*
 * Checks SharedFrame against frames rendered by MLT: how long the frame lives, when its image is
 * converted, and what a clone carries. Most tests take a frame from renderedFrame(), wrap it in
 * one or more handles, delete the original wrapper and then read the counters. Releases are seen
 * through a guard property whose destructor bumps a global, conversions through a replaced
 * convert_image pointer. initTestCase() has to run first, since it starts the factory and makes
 * the profile and the clip. init() zeroes both counters before each test, so the tests can compare
 * absolute values.
 */
#include <QtTest>
#include <QTemporaryDir>

#include <Mlt.h>
#include <atomic>
#include <cstring>
#include <thread>

#include "sharedframe.h"
#include "testsupport.h"

namespace {

// Both counters are atomic because a conversion can run on a worker thread while the test thread
// owns the checks.
std::atomic<int> g_released {0};
std::atomic<int> g_conversions {0};
// Holds the converter that was on the frame before countingConvert replaced it. It must be set
// before the replacement is installed, because countingConvert calls it without a null check.
int (*g_convert)(mlt_frame, uint8_t**, mlt_image_format*, mlt_image_format) = nullptr;

// MLT calls this as the destructor of the "_test.guard" property when the frame's properties are
// torn down. The argument is the dying frame, so it is left untouched.
void onFrameReleased(void*)
{
    ++g_released;
}

// The engine's own converter, counting the calls that change the format.
int countingConvert(mlt_frame frame, uint8_t** image, mlt_image_format* input, mlt_image_format output)
{
    // The comparison comes before the call because an MLT converter writes the resulting format
    // back through input; afterwards the two would be equal and nothing would be counted.
    if (*input != output)
        ++g_conversions;
    return g_convert(frame, image, input, output);
}

}

// The shared frame handle on real engine frames: sharing, release, cached
// conversions across threads and deep copies.
class TestSharedFrame : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QScopedPointer<Mlt::Profile> m_profile;
    QString m_clip;

    // A rendered frame (native 4:2:2 image) whose release is counted.
    Mlt::Frame* renderedFrame(const char* resource = "color:red")
    {
        Mlt::Producer producer(*m_profile, resource);
        if (!producer.is_valid())
            return nullptr;
        Mlt::Frame* frame = producer.get_frame();
        mlt_image_format format = mlt_image_yuv422;
        int width = m_profile->width();
        int height = m_profile->height();
        // Rendering here stores the image and its size in the frame, which is what the handle
        // later reads. The three arguments are references and may be changed by the call.
        frame->get_image(format, width, height);
        // The value only has to be some pointer; what matters is the destructor. The caller owns
        // the returned wrapper and has to delete it.
        frame->set("_test.guard", frame, 0, onFrameReleased);
        return frame;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(Mlt::Factory::init());
        // A profile name is looked up in MLT's data directory, which the factory sets up, so this
        // has to follow Factory::init().
        m_profile.reset(new Mlt::Profile("quarter_pal"));
        m_clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 1.0, "160x120", "25", true);
        QVERIFY(!m_clip.isEmpty());
    }

    void init()
    {
        g_released = 0;
        g_conversions = 0;
    }

    // An empty handle answers the getters with zeros and a null image, and a copy of it is empty
    // too.
    void defaultHandleIsEmpty()
    {
        SharedFrame frame;
        QVERIFY(!frame.is_valid());
        QCOMPARE(frame.get_int("width"), 0);
        QCOMPARE(frame.get_image_width(), 0);
        QCOMPARE(frame.get_image_height(), 0);
        QCOMPARE(frame.get_position(), 0);
        QCOMPARE(frame.get_audio_samples(), 0);
        QVERIFY(!frame.get_image(mlt_image_rgba));
        SharedFrame copy = frame;
        QVERIFY(!copy.is_valid());
    }

    void lastCopyReleasesTheFrameOnce()
    {
        Mlt::Frame* frame = renderedFrame();
        QVERIFY(frame);
        {
            SharedFrame first(*frame);
            // Deleting the wrapper drops just that one reference. The handle holds its own, so the
            // counter stays at 0.
            delete frame;
            QCOMPARE(g_released.load(), 0);
            SharedFrame* copies[3] = {new SharedFrame(first), new SharedFrame(first), nullptr};
            // Starts empty so that the next line assigns onto a handle without a frame. The
            // self-assignment after it must not let go of the frame before taking it again.
            copies[2] = new SharedFrame;
            *copies[2] = *copies[0];
            *copies[2] = *copies[2];
            QCOMPARE(copies[2]->get_image_width(), m_profile->width());
            delete copies[0];
            delete copies[1];
            delete copies[2];
            QCOMPARE(g_released.load(), 0);
            QVERIFY(first.is_valid());
        }
        QCOMPARE(g_released.load(), 1);
    }

    void assignmentReleasesTheOldFrame()
    {
        Mlt::Frame* a = renderedFrame();
        Mlt::Frame* b = renderedFrame();
        SharedFrame handle(*a);
        SharedFrame other(*b);
        delete a;
        delete b;
        // This drops the last reference to the first frame, giving 1. Emptying other changes
        // nothing because handle still shares the second frame; emptying handle then gives 2.
        handle = other;
        QCOMPARE(g_released.load(), 1);
        other = SharedFrame();
        QCOMPARE(g_released.load(), 1);
        handle = SharedFrame();
        QCOMPARE(g_released.load(), 2);
    }

    void nativeFormatReadsTheFrameItself()
    {
        QScopedPointer<Mlt::Frame> frame(renderedFrame());
        SharedFrame shared(*frame);
        QCOMPARE(shared.get_image_format(), mlt_image_yuv422);
        QCOMPARE(shared.get_image_width(), m_profile->width());
        QCOMPARE(shared.get_image_height(), m_profile->height());
        mlt_image_format format = mlt_image_none;
        int width = 0, height = 0;
        const uint8_t* native = frame->get_image(format, width, height);
        // Equal pointers, not just equal bytes, show that neither "none" nor the native format
        // makes a converted copy.
        QCOMPARE(shared.get_image(mlt_image_none), native);
        QCOMPARE(shared.get_image(mlt_image_yuv422), native);
    }

    void twoThreadsConvertOnce()
    {
        Mlt::Frame* frame = renderedFrame();
        g_convert = frame->get_frame()->convert_image;
        QVERIFY(g_convert);
        // The hook sits on the underlying mlt_frame, so it applies to each handle that shares it,
        // including the copies made inside the threads.
        frame->get_frame()->convert_image = countingConvert;
        {
            SharedFrame shared(*frame);
            delete frame;
            const uint8_t* results[2] = {nullptr, nullptr};
            std::atomic<bool> go {false};
            auto ask = [&](int i) {
                SharedFrame mine(shared);
                // Both threads spin until go is set, so their requests overlap. Without this the
                // first could finish before the second starts, and the race would go untested.
                while (!go)
                    std::this_thread::yield();
                // Each thread writes its own array element and the test reads them after the
                // joins, so no lock is needed.
                results[i] = mine.get_image(mlt_image_rgba);
            };
            std::thread t1(ask, 0), t2(ask, 1);
            go = true;
            t1.join();
            t2.join();
            QVERIFY(results[0]);
            QCOMPARE(results[0], results[1]);
            QCOMPARE(g_conversions.load(), 1);
            QCOMPARE(shared.get_image(mlt_image_rgba), results[0]);
            QCOMPARE(g_conversions.load(), 1);

            // Red in 8-bit RGBA, converted from the 4:2:2 frame.
            QVERIFY(results[0][0] > 200);
            QVERIFY(results[0][1] < 40);
            QVERIFY(results[0][2] < 40);
            QCOMPARE(int(results[0][3]), 255);

            // Another format is a second conversion, cached on its own.
            QVERIFY(shared.get_image(mlt_image_rgb));
            QCOMPARE(g_conversions.load(), 2);
            QCOMPARE(g_released.load(), 0);
        }
        // The cached conversions do not keep the frame alive.
        QCOMPARE(g_released.load(), 1);
    }

    void cloneWithoutDataKeepsOtherProperties()
    {
        QScopedPointer<Mlt::Frame> frame(renderedFrame());
        frame->set("meta.test.label", "kept");
        SharedFrame shared(*frame);
        // The first flag asks for the audio and the second for the image. With the flags off, the
        // buffers and the size read as absent or 0, while the label, format and position carry
        // over.
        Mlt::Frame copy = shared.clone(false, false, false);
        QVERIFY(copy.is_valid());
        QVERIFY(!copy.get_data("image"));
        QCOMPARE(copy.get_int("image"), 0);
        QCOMPARE(copy.get_int("width"), 0);
        QCOMPARE(copy.get_int("height"), 0);
        QCOMPARE(copy.get_int("audio"), 0);
        QCOMPARE(copy.get_int("alpha"), 0);
        QCOMPARE(QString(copy.get("meta.test.label")), QString("kept"));
        QCOMPARE(copy.get_int("format"), int(mlt_image_yuv422));
        QCOMPARE(copy.get_position(), frame->get_position());
    }

    void cloneWithImageCopiesTheBytes()
    {
        QScopedPointer<Mlt::Frame> frame(renderedFrame());
        SharedFrame shared(*frame);
        const int size = mlt_image_format_size(mlt_image_yuv422, shared.get_image_width(),
                                               shared.get_image_height(), nullptr);
        Mlt::Frame copy = shared.clone(false, true, false);
        const auto original = static_cast<const uint8_t*>(frame->get_data("image"));
        const auto copied = static_cast<const uint8_t*>(copy.get_data("image"));
        QVERIFY(copied);
        // A different address with the same bytes proves a deep copy rather than a shared buffer.
        QVERIFY(copied != original);
        QCOMPARE(memcmp(copied, original, size_t(size)), 0);
        QCOMPARE(copy.get_int("width"), shared.get_image_width());
    }

    void audioOfARealClip()
    {
        Mlt::Producer producer(*m_profile, m_clip.toUtf8().constData());
        QVERIFY(producer.is_valid());
        QScopedPointer<Mlt::Frame> frame(producer.get_frame());
        mlt_audio_format format = mlt_audio_s16;
        int frequency = 48000, channels = 2;
        // At 25 fps and 48000 Hz a frame holds 48000 / 25 = 1920 samples per channel, so the
        // stereo buffer has 3840 values, or 7680 bytes in the memcmp below.
        int samples = mlt_audio_calculate_frame_samples(25, frequency, 0);
        QVERIFY(frame->get_audio(format, frequency, channels, samples));
        SharedFrame shared(*frame);
        QCOMPARE(shared.get_audio_format(), mlt_audio_s16);
        QCOMPARE(shared.get_audio_channels(), 2);
        QCOMPARE(shared.get_audio_frequency(), 48000);
        QCOMPARE(shared.get_audio_samples(), samples);
        const int16_t* audio = shared.get_audio();
        QVERIFY(audio);
        // A 440 Hz sine: not silent.
        int peak = 0;
        for (int i = 0; i < samples * channels; ++i)
            peak = qMax(peak, qAbs(int(audio[i])));
        QVERIFY(peak > 1000);

        Mlt::Frame withAudio = shared.clone(true, false, false);
        QVERIFY(withAudio.get_data("audio") != frame->get_data("audio"));
        QCOMPARE(memcmp(withAudio.get_data("audio"), audio, size_t(samples * channels * 2)), 0);
        // The caller owns the returned producer. Its resource must be the clip's path, which shows
        // that the frame can be traced back to its source.
        QScopedPointer<Mlt::Producer> original(shared.get_original_producer());
        QVERIFY(original && original->is_valid());
        QCOMPARE(QString(original->get("resource")), m_clip);
    }
};

QTEST_MAIN(TestSharedFrame)
#include "tst_sharedframe.moc"
