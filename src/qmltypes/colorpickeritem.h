#ifndef COLORPICKERITEM_H
#define COLORPICKERITEM_H

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>

#include "widgets/screenselector.h"

// Picks the average colour of a rectangle the user marks anywhere on the screen.
class ColorPickerItem : public QObject
{
    Q_OBJECT
public:
    explicit ColorPickerItem(QObject* parent = nullptr);

    // The average colour of the image's pixels; invalid for an empty image.
    static QColor averageColor(const QImage& image);

signals:
    void pickColor();
    void colorPicked(const QColor& color);
    void cancelled();

public slots:
    void screenSelected(const QRect& rect);
    void grabColor();

private:
    ScreenSelector m_selector;
    QRect m_selectedRect;
};

#endif
