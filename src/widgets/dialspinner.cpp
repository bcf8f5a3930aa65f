/*
 * Keeps a whole-number dial and a decimal spinner in step at a scale of 100.
 */
#include "dialspinner.h"

#include <QDoubleSpinBox>
#include <QtMath>
#include <Mlt.h>

QByteArray DialSpinner::text(const QDoubleSpinBox* spinner)
{
    return QByteArray::number(spinner->value(), 'f', spinner->decimals());
}

int DialSpinner::dialValue(double spinnerValue)
{
    return qRound(spinnerValue * 100.0);
}

// A dial at 150 stores 1.5; without a producer the spinner still follows, but the result is false.
bool DialSpinner::apply(Mlt::Producer* producer, const char* property, int value, QDoubleSpinBox* spinner)
{
    if (producer)
        producer->set(property, value / 100.0);
    // Setting an equal value would still reformat the text being typed.
    if (qAbs(spinner->value() - value / 100.0) > 0.001)
        spinner->setValue(value / 100.0);
    return producer != nullptr;
}
