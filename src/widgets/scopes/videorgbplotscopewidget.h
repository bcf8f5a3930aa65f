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

// Draws a finished plot stretched over the rectangle, or black before the first one.
void drawPlot(QPainter& painter, const QImage& plot, const QRect& rect);

// Draws the value lines 255, 191, 127, 64 and 0 of an 8-bit plot over a widget.
void drawValueGraticule(QPainter& painter, const QWidget& widget);

#endif
