#ifndef TEXTPRODUCERWIDGET_H
#define TEXTPRODUCERWIDGET_H

#include <QColor>
#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class TextProducerWidget;
}

// Makes a text clip: a colour clip with a dynamic-text filter drawing the text.
// The text's look is edited afterwards on that filter.
class TextProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit TextProducerWidget(QWidget* parent = nullptr);
    ~TextProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

    // "#AARRGGBB", or "transparent" for transparent black.
    static QString argbColorName(const QColor& color);
    // The colour producer's resource for a colour text.
    static QString colorNameToResource(const QString& name);
    // The colour label's style: readable text on the colour itself.
    static QString colorStyleSheet(const QColor& color);
    // The text geometry: the bottom quarter of the frame, full width.
    static QString textGeometry(const Mlt::Profile& profile);

signals:
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_colorButton_clicked();
    void on_preset_selected(void* p);
    void on_preset_saveClicked();

private:
    static QColor colorFromResource(const char* resource);
    void setColor(const QColor& color, const QColor& styleColor);
    void applyColorToProducer();

    Ui::TextProducerWidget* ui;
};

#endif
