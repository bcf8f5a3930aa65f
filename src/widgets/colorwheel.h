#ifndef COLORWHEEL_H
#define COLORWHEEL_H

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>

// A colour chooser: a hue and saturation wheel with a value slider to its
// right. A drag edits the control it began in, and only while over it.
class QPainter;

// The hue ring with its white centre on the disc, the painter's origin at the
// wheel's centre; shared by the widget and the QML item.
void paintHueDisc(QPainter& painter, const QRectF& disc, qreal radius);

class ColorWheel : public QWidget
{
    Q_OBJECT

public:
    explicit ColorWheel(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    // Replaces the colour without redrawing or announcing it.
    void setColor(const QColor& color) { m_color = color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void colorChanged(const QColor& color);

public slots:
    void changeColor(const QColor& color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int wheelSize() const;
    int sliderDrawWidth() const;
    QColor colorAt(const QPoint& point) const;
    void drawWheel();
    void drawSlider();

    QSize m_initialSize;
    QImage m_image;
    bool m_isMouseDown;
    QPoint m_lastPoint;
    int m_margin;
    int m_sliderWidth;
    QRegion m_wheelRegion;
    QRegion m_sliderRegion;
    QColor m_color;
    bool m_isInWheel;
    bool m_isInSlider;
};

#endif
