#ifndef COLORPRODUCERWIDGET_H
#define COLORPRODUCERWIDGET_H

#include "abstractproducerwidget.h"

#include <QColor>
#include <QWidget>

namespace Ui {
class ColorProducerWidget;
}

// The panel of a solid-colour clip: the engine's "color" producer, whose
// resource is the colour.
class ColorProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit ColorProducerWidget(QWidget* parent = nullptr);
    ~ColorProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

    // "transparent" for a colour of all zero components, else "#AARRGGBB".
    static QString colorToText(const QColor& color);
    // The inverse for storing: the transparent word becomes "#00000000".
    static QString textToResource(const QString& text);
    // A colour from a stored resource: the base name of the text as a colour name.
    static QColor resourceToColor(const QString& resource);

signals:
    void producerChanged(Mlt::Producer* producer);
    void modified();

public slots:
    void rename();

private slots:
    void on_colorButton_clicked();
    void on_lineEdit_editingFinished();
    void on_preset_selected(void* properties);
    void on_preset_saveClicked();

private:
    void showColor(const QColor& color);
    QString currentResource() const;

    Ui::ColorProducerWidget* ui;
    QString m_defaultTitle;
};

#endif
