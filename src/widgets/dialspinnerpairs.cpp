/*
 * Ties dials to spinners in both directions and passes their values to the edited producer. A
 * spinner edit only moves its dial; the dial's change then writes the property, so both controls
 * reach the engine by one path.
 */
#include "dialspinnerpairs.h"

#include <QDial>
#include <QDoubleSpinBox>
#include <QtMath>

#include <Mlt.h>

#include "abstractproducerwidget.h"

namespace {

// Rounded, not truncated: 0.29 * 100 is a hair below 29.
int dialValue(double spinnerValue)
{
    return qRound(spinnerValue * 100.0);
}

} // namespace

DialSpinnerPairs::DialSpinnerPairs(QObject* panel, const AbstractProducerWidget* source, const QVector<Pair>& pairs)
    : QObject(panel)
    , m_source(source)
    , m_pairs(pairs)
{
    for (const Pair& pair : m_pairs) {
        // The two connections do not chase each other: a dial set to the value it already has
        // emits nothing.
        connect(pair.dial, &QDial::valueChanged, this, [this, pair](int value) { onDialChanged(pair, value); });
        connect(pair.spinner, qOverload<double>(&QDoubleSpinBox::valueChanged), pair.dial,
                [pair](double value) { pair.dial->setValue(dialValue(value)); });
    }
}

Mlt::Properties DialSpinnerPairs::preset() const
{
    Mlt::Properties properties;
    for (const Pair& pair : m_pairs)
        properties.set(pair.property,
                       QByteArray::number(pair.spinner->value(), 'f', pair.spinner->decimals()).constData());
    return properties;
}

// Moving a spinner moves its dial, so loaded values also reach the producer through onDialChanged.
void DialSpinnerPairs::load(Mlt::Properties& properties)
{
    for (const Pair& pair : m_pairs)
        pair.spinner->setValue(properties.get_double(pair.property));
}

void DialSpinnerPairs::onDialChanged(const Pair& pair, int value)
{
    // Asked for at each change, not stored, so the panel can switch producers.
    Mlt::Producer* producer = m_source->producer();
    if (producer)
        producer->set(pair.property, value / 100.0);
    // Setting an equal value would still reformat the text being typed.
    if (qAbs(pair.spinner->value() - value / 100.0) > 0.001)
        pair.spinner->setValue(value / 100.0);
    if (producer)
        emit producerChanged(producer);
}
