/*
 * Holds one colour and offers it to QML whole or by channel. The painted image, the two hit
 * regions and the size they were made for belong together and are renewed together in paint. The
 * mouse handlers share the press flags with colorForPoint, which returns an invalid colour while
 * neither region flag is set.
 */
#ifndef COLORWHEELITEM_H
#define COLORWHEELITEM_H

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QRegion>

// A hue and saturation wheel with a brightness bar beside it; pressing, dragging
// and the mouse wheel set the colour.
class ColorWheelItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int red READ red WRITE setRed)
    Q_PROPERTY(int green READ green WRITE setGreen)
    Q_PROPERTY(int blue READ blue WRITE setBlue)
    Q_PROPERTY(qreal redF READ redF WRITE setRedF)
    Q_PROPERTY(qreal greenF READ greenF WRITE setGreenF)
    Q_PROPERTY(qreal blueF READ blueF WRITE setBlueF)
    Q_PROPERTY(qreal step READ step WRITE setStep)

public:
    explicit ColorWheelItem(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    int red() const { return m_color.red(); }
    void setRed(int red);
    int green() const { return m_color.green(); }
    void setGreen(int green);
    int blue() const { return m_color.blue(); }
    void setBlue(int blue);
    qreal redF() const { return m_color.redF(); }
    void setRedF(qreal red);
    qreal greenF() const { return m_color.greenF(); }
    void setGreenF(qreal green);
    qreal blueF() const { return m_color.blueF(); }
    void setBlueF(qreal blue);
    qreal step() const { return m_step; }
    // The amount each mouse wheel notch adds to red, green and blue alike, on their 0 to 1 scale.
    void setStep(qreal step) { m_step = step; }

    // The colour the point picks, by where the current press began; invalid elsewhere.
    QColor colorForPoint(const QPoint& point) const;
    int wheelSize() const;
    // Both regions are in item coordinates and empty until the item has been painted.
    QRegion wheelRegion() const { return m_wheelRegion; }
    QRegion sliderRegion() const { return m_sliderRegion; }

    void paint(QPainter* painter) override;

signals:
    void colorChanged(const QColor& color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void drawWheel();
    void drawSlider();
    void drawWheelDot(QPainter& painter);
    void drawSliderBar(QPainter& painter);
    void updateCursor(const QPoint& point);

    QImage m_image;
    // True from any left press to its release, also for a press outside both regions.
    bool m_isMouseDown = false;
    QPoint m_lastPoint;
    // The size m_image and the regions were made for; paint rebuilds them when the item's size
    // differs.
    QSize m_size;
    // Free pixels around the disc and above and below the bar. Drawing, hit regions and
    // colorForPoint all count with it.
    int m_margin = 5;
    QRegion m_wheelRegion;
    QRegion m_sliderRegion;
    QColor m_color = QColor(0, 0, 0, 0);
    // At most one of these two is set during a press; the release clears both.
    bool m_isInWheel = false;
    bool m_isInSlider = false;
    // At 0 the mouse wheel moves no channel until a step is set.
    qreal m_step = 0.0;
};

#endif
