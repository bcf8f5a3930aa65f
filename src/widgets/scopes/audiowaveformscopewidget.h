#ifndef AUDIOWAVEFORMSCOPEWIDGET_H
#define AUDIOWAVEFORMSCOPEWIDGET_H

#include "scopewidget.h"

#include <QImage>

// The samples of the newest frame, one band per channel, over a grid of full scale
// and silence lines; the pointer shows each channel's sample value and level.
class AudioWaveformScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    AudioWaveformScopeWidget();
    ~AudioWaveformScopeWidget() override;

    QString getTitle() override;
    void refreshScope(const QSize& size, bool full) override;

    QImage displayImage();
    // The tooltip text for a pointer at x; empty when there is nothing to read.
    QString sampleText(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintChannelGrid(const QSize& size);
    void drawChannel(QPainter& painter, const int16_t* audio, int samples, int channel, int width);

    QImage m_renderImg;
    int m_graphTopPadding;
    int m_graphLeftPadding;
    int m_channels;
    int m_cursorPos;
    QMutex m_mutex;
    QImage m_displayImg;
    QImage m_gridImg;
    SharedFrame m_frame;
};

#endif
