#ifndef ABSTRACTPRODUCERWIDGET_H
#define ABSTRACTPRODUCERWIDGET_H

#include <MltProducer.h>
#include <MltProfile.h>
#include <MltProperties.h>

#include <QString>

class QWidget;

// The interface every source panel implements beside QWidget. It is no Qt
// object: optional signals and slots of a panel are found by name through the
// panel's meta-object.
class AbstractProducerWidget
{
public:
    AbstractProducerWidget();
    virtual ~AbstractProducerWidget();

    // A new producer for the profile from the panel's fields; the caller owns it.
    virtual Mlt::Producer* newProducer(Mlt::Profile& profile) = 0;
    // Shows the producer's values, then holds a reference of its own on it.
    virtual void setProducer(Mlt::Producer* producer);
    // Holds a reference of its own on the producer (none for null) without showing it.
    void holdProducer(Mlt::Producer* producer);
    // Why the panel's choice opens nothing (no device chosen, no card found),
    // told to the user; empty when it can open.
    virtual QString openRefusal() const { return QString(); }
    // False, after telling the user why in a box over the parent, when the
    // panel's choice opens nothing.
    bool confirmCanOpen(QWidget* parent) const;
    virtual Mlt::Properties getPreset() const;
    virtual void loadPreset(Mlt::Properties& properties);

    Mlt::Producer* producer() const { return m_producer; }

protected:
    Mlt::Producer* m_producer;

private:
    AbstractProducerWidget(const AbstractProducerWidget&) = delete;
    AbstractProducerWidget& operator=(const AbstractProducerWidget&) = delete;
};

#endif
