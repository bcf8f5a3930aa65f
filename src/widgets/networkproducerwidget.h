#ifndef NETWORKPRODUCERWIDGET_H
#define NETWORKPRODUCERWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class NetworkProducerWidget;
}

// A network stream opened from the URL the user types.
class NetworkProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit NetworkProducerWidget(QWidget* parent = nullptr);
    ~NetworkProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    // Shows the source's URL and offers Apply; the panel keeps no producer.
    void setProducer(Mlt::Producer* producer) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

private slots:
    void on_preset_selected(void* p);
    void on_preset_saveClicked();
    void on_applyButton_clicked();

private:
    Ui::NetworkProducerWidget* ui;
};

#endif
