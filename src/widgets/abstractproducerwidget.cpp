#include "abstractproducerwidget.h"

AbstractProducerWidget::AbstractProducerWidget()
    : m_producer(nullptr)
{
}

AbstractProducerWidget::~AbstractProducerWidget()
{
    delete m_producer;
}

void AbstractProducerWidget::setProducer(Mlt::Producer* producer)
{
    if (!producer) {
        delete m_producer;
        m_producer = nullptr;
        return;
    }
    // The panel still holds its previous producer while it reads the new values.
    loadPreset(*producer);
    // A fresh handle first: the old one may be the very same service.
    auto* held = new Mlt::Producer(producer);
    delete m_producer;
    m_producer = held;
}

Mlt::Properties AbstractProducerWidget::getPreset() const
{
    return Mlt::Properties();
}

void AbstractProducerWidget::loadPreset(Mlt::Properties&)
{
}
