#ifndef DECKLINKPRODUCERWIDGET_H
#define DECKLINKPRODUCERWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class DecklinkProducerWidget;
}

// Live capture from an SDI or HDMI card: one of the cards the engine reports and
// a signal mode. While it shows a running capture, another choice restarts it.
class DecklinkProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit DecklinkProducerWidget(QWidget* parent = nullptr);
    ~DecklinkProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    void loadPreset(Mlt::Properties& properties) override;
    // The engine opens a capture even without a card: it would show a white
    // picture, so a panel without cards opens nothing.
    QString openRefusal() const override;

signals:
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_deviceCombo_activated(int index);
    void on_profileCombo_activated(int index);

private:
    void listModes();
    void listCards();
    void restart();

    Ui::DecklinkProducerWidget* ui;
};

#endif
