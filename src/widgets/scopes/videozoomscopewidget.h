#ifndef VIDEOZOOMSCOPEWIDGET_H
#define VIDEOZOOMSCOPEWIDGET_H

#include "scopewidget.h"
#include "widgets/screenselector.h"

class QLabel;
class QToolButton;
class VideoZoomWidget;

// The displayed frame magnified, with the selected pixel's position and its R, G, B
// and Y, U, V values; the pixel can be picked on the player's picture.
class VideoZoomScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    VideoZoomScopeWidget();
    ~VideoZoomScopeWidget() override;

    QString getTitle() override;
    void refreshScope(const QSize& size, bool full) override;

    VideoZoomWidget* zoomView() const { return m_zoomWidget; }
    // The texts of the zoom, x, y, R, G, B, Y, U and V labels.
    QStringList labelTexts() const;

    // Maps between frame pixels of a frame w x h and a screen rectangle showing it.
    static QPoint frameToScreen(const QPoint& point, const QRect& display, const QSize& frame);
    static QPoint screenToFrame(const QPoint& point, const QRect& display, const QSize& frame);
    // Where a picture of the display aspect ratio sits inside a w x h widget.
    static QRect pictureRect(const QSize& widget, double aspect);

public slots:
    void onScreenSelectStarted();
    void onLockToggled(bool locked);
    void onScreenRectSelected(const QRect& rect);
    void onScreenPointSelected(const QPoint& point);
    void onPixelSelected(const QPoint& pixel);
    void onZoomChanged(int zoom);
    Q_INVOKABLE void updateLabels();

private:
    QRect displayRect() const;
    QSize frameSize() const;
    void buildLayout();

    VideoZoomWidget* m_zoomWidget;
    ScreenSelector m_selector;
    QLabel* m_zoomLabel;
    QLabel* m_xLabel;
    QLabel* m_yLabel;
    QLabel* m_rLabel;
    QLabel* m_gLabel;
    QLabel* m_bLabel;
    QLabel* m_yValueLabel;
    QLabel* m_uLabel;
    QLabel* m_vLabel;
    QToolButton* m_lockButton;
};

#endif
