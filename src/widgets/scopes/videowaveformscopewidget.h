#ifndef VIDEOWAVEFORMSCOPEWIDGET_H
#define VIDEOWAVEFORMSCOPEWIDGET_H

#include "scopewidget.h"

#include <QImage>

// The luma values of each frame column plotted as a brightness trace, with the 0 and
// 100 IRE lines.
class VideoWaveformScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    VideoWaveformScopeWidget();
    ~VideoWaveformScopeWidget() override;

    QString getTitle() override;
    void refreshScope(const QSize& size, bool full) override;

    QImage renderImage() const { return m_renderImg; }
    QImage displayImage();
    QString valueText(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    SharedFrame m_frame;
    QImage m_renderImg;
    QMutex m_mutex;
    QImage m_displayImg;
};

#endif
