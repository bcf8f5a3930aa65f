#ifndef VIDEOZOOMWIDGET_H
#define VIDEOZOOMWIDGET_H

#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "sharedframe.h"

// The frame magnified: one flat cell per frame pixel, with the selected pixel outlined.
class VideoZoomWidget : public QWidget
{
    Q_OBJECT

public:
    struct PixelValues {
        uint8_t y;
        uint8_t u;
        uint8_t v;
        uint8_t r;
        uint8_t g;
        uint8_t b;
    };

    explicit VideoZoomWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Takes a new frame on a worker thread, converting it for painting there.
    void takeFrame(const SharedFrame& frame);
    QPoint selectedPixel() const { return m_selectedPixel; }
    int zoom() const { return m_zoom; }
    bool isLocked() const { return m_locked; }
    QRect visiblePixelRect() const;
    void selectPixel(const QPoint& pixel);
    void setImageOffset(const QPoint& offset);
    QPoint imageOffset() const { return m_imageOffset; }
    SharedFrame currentFrame();
    // The values of a pixel of the current frame; false when it lies outside it.
    bool pixelValues(const QPoint& pixel, PixelValues& values);

public slots:
    void lock(bool locked);

signals:
    void pixelSelected(const QPoint& pixel);
    void zoomChanged(int zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPoint framePoint(const QPointF& position) const;
    bool inFrame(const QPoint& pixel) const;

    bool m_locked;
    int m_zoom;
    QPoint m_imageOffset;
    QPoint m_mouseGrabPixel;
    QPoint m_selectedPixel;
    QMutex m_mutex;
    SharedFrame m_frame;
};

#endif
