#ifndef VIDEORGBPLOTSCOPEWIDGET_H
#define VIDEORGBPLOTSCOPEWIDGET_H

#include "scopewidget.h"

#include <QImage>

// What the RGB parade and the RGB waveform share: the red, green and blue values of
// each frame column plotted as hit counts over a 0 to 255 axis, and its graticule.
class VideoRgbPlotScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    explicit VideoRgbPlotScopeWidget(const QString& name);
    ~VideoRgbPlotScopeWidget() override;

    void refreshScope(const QSize& size, bool full) override;

    QImage displayImage();
    virtual QString valueText(int x, int y) = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    int displayWidth();
    // Plot columns per frame column: 3 side by side, or 1 overlaid.
    virtual bool sideBySide() const = 0;

private:
    SharedFrame m_frame;
    QImage m_renderImg;
    QMutex m_mutex;
    QImage m_displayImg;
};

class VideoRgbParadeScopeWidget : public VideoRgbPlotScopeWidget
{
    Q_OBJECT

public:
    VideoRgbParadeScopeWidget();
    QString getTitle() override;
    QString valueText(int x, int y) override;

protected:
    bool sideBySide() const override { return true; }
};

class VideoRgbWaveformScopeWidget : public VideoRgbPlotScopeWidget
{
    Q_OBJECT

public:
    VideoRgbWaveformScopeWidget();
    QString getTitle() override;
    QString valueText(int x, int y) override;

protected:
    bool sideBySide() const override { return false; }
};

// Plots hit counts of 8-bit samples per frame column into an RGBX image 256 rows high
// (row 255 - value), 15 per hit up to 255. `channels` bytes are read per pixel, each
// `pixelStride` apart in rows of `rowStride` bytes; channel c of frame column x lands
// in plot column x + c * channelColumns, in byte c, or in all three colour bytes when
// `grey` is set. Done in blocks of columns so that the counts stay in the cache.
void plotColumns(const uint8_t* source, int width, int height, int rowStride, int pixelStride, int channels,
                 int channelColumns, bool grey, QImage& plot);

// Draws a finished plot stretched over the rectangle, or black before the first one.
void drawPlot(QPainter& painter, const QImage& plot, const QRect& rect);

// Draws the value lines 255, 191, 127, 64 and 0 of an 8-bit plot over a widget.
void drawValueGraticule(QPainter& painter, const QWidget& widget);

#endif
