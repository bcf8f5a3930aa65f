#ifndef JACKPRODUCERWIDGET_H
#define JACKPRODUCERWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class JackProducerWidget;
}

// Audio captured through JACK input ports, which the user connects by hand.
class JackProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit JackProducerWidget(QWidget* parent = nullptr);
    ~JackProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;

private:
    Ui::JackProducerWidget* ui;
};

#endif
