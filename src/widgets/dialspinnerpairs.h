#ifndef DIALSPINNERPAIRS_H
#define DIALSPINNERPAIRS_H

#include <QObject>
#include <QVector>

#include <MltProperties.h>

class AbstractProducerWidget;
class QDial;
class QDoubleSpinBox;
namespace Mlt {
class Producer;
}

// The dial/spinner pairs of a generator panel, one engine property each: the
// dial holds the spinner's value * 100, the property the spinner's value.
class DialSpinnerPairs : public QObject
{
    Q_OBJECT
public:
    struct Pair
    {
        const char* property;
        QDial* dial;
        QDoubleSpinBox* spinner;
    };

    // The panel gives the producer being edited, if any; it owns this table.
    DialSpinnerPairs(QObject* panel, const AbstractProducerWidget* source, const QVector<Pair>& pairs);

    // The spinners' values as the engine reads them: C-locale text whatever the interface shows.
    Mlt::Properties preset() const;
    void load(Mlt::Properties& properties);

signals:
    void producerChanged(Mlt::Producer* producer);

private:
    void onDialChanged(const Pair& pair, int value);

    const AbstractProducerWidget* m_source;
    QVector<Pair> m_pairs;
};

#endif
