#include "abstractproducerwidget.h"

#include "logger.h"

#include <QCoreApplication>
#include <QMessageBox>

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
    // Let go of the previous producer before showing the new one's values: a
    // panel writes what it loads into the producer it holds, and that must not
    // be a different clip. The new handle comes first, as the old one may be the
    // very object passed in.
    auto* held = new Mlt::Producer(producer);
    delete m_producer;
    m_producer = nullptr;
    loadPreset(*held);
    m_producer = held;
}

void AbstractProducerWidget::holdProducer(Mlt::Producer* producer)
{
    auto* held = producer ? new Mlt::Producer(producer) : nullptr;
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

bool AbstractProducerWidget::confirmCanOpen(QWidget* parent) const
{
    const QString refusal = openRefusal();
    if (refusal.isEmpty())
        return true;
    LOG_INFO() << refusal;
    QMessageBox::information(parent, QCoreApplication::translate("AbstractProducerWidget", "Open Other"), refusal);
    return false;
}
