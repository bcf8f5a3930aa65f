/*
 * Drives a controller through an engine consumer that shows nothing. setProducer lets the base
 * class take the producer first, and reconfigure then makes or reuses the consumer, connects it
 * and sizes its buffers by the profile's frame rate.
 */
#include "headlesscontroller.h"
#include "logger.h"

#include <cmath>

namespace Mlt {

HeadlessController::HeadlessController() = default;

HeadlessController::~HeadlessController() = default;

int HeadlessController::reconfigure(bool isMulti)
{
    if (!m_consumer || !m_consumer->is_valid()) {
        // isMulti counts only here: a consumer that is still valid is reused whatever its kind.
        auto consumer = new Mlt::FilteredConsumer(previewProfile(), isMulti ? "multi" : "null");
        delete m_consumer;
        m_consumer = consumer;
    }
    if (!m_consumer->is_valid()) {
        LOG_ERROR() << "the null consumer is not available";
        closeConsumer();
        close();
        return 2;
    }
    if (m_producer && m_producer->is_valid())
        m_consumer->connect(*m_producer);
    m_consumer->set("real_time", realTime());
    m_consumer->set("mlt_image_format", "yuv422");
    m_consumer->set("channels", audioChannels());
    // The same read-ahead as the video widget's consumer.
    const double fps = profile().fps();
    // At 60 fps the buffer is 60, the prefill 2 (from 2.4) and drop_max 15; at 24 fps the buffer
    // is held at 25.
    m_consumer->set("buffer", qMax(25, int(std::lround(fps))));
    m_consumer->set("prefill", qMax(1, int(std::lround(fps / 25.0))));
    m_consumer->set("drop_max", int(std::lround(fps * 0.25)));
    return 0;
}

int HeadlessController::setProducer(Mlt::Producer* producer, bool isMulti)
{
    int result = Controller::setProducer(producer, isMulti);
    if (!result)
        result = reconfigure(isMulti);
    return result;
}

int HeadlessController::displayWidth() const
{
    return previewProfile().width();
}

int HeadlessController::displayHeight() const
{
    return previewProfile().height();
}

} // namespace Mlt
