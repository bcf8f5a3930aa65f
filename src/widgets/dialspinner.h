#ifndef DIALSPINNER_H
#define DIALSPINNER_H

#include <QByteArray>

class QDoubleSpinBox;
namespace Mlt {
class Producer;
}

// A dial paired with a spinner showing its value / 100, as the generator panels use them.
class DialSpinner
{
public:
    // The spinner's value as the engine reads it: C-locale text whatever the interface shows.
    static QByteArray text(const QDoubleSpinBox* spinner);
    // Rounded, not truncated: 0.29 * 100 is a hair below 29.
    static int dialValue(double spinnerValue);
    // Writes a dial's value to the producer's property (when there is a producer) and
    // follows it in the spinner; true when the producer changed.
    static bool apply(Mlt::Producer* producer, const char* property, int value, QDoubleSpinBox* spinner);
};

#endif
