#ifndef AUDIOPEAKMETERSCOPEWIDGET_H
#define AUDIOPEAKMETERSCOPEWIDGET_H

#include "scopewidget.h"

namespace Mlt {
class Filter;
}
class AudioMeterWidget;

// The peak level of every channel of each played frame, in dBFS, on a bar meter.
class AudioPeakMeterScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    AudioPeakMeterScopeWidget();
    ~AudioPeakMeterScopeWidget() override;

    QString getTitle() override;
    void setOrientation(Qt::Orientation orientation) override;
    void refreshScope(const QSize& size, bool full) override;

    AudioMeterWidget* meter() const { return m_meter; }

public slots:
    void reconfigureMeter();

private:
    Mlt::Filter* m_filter;
    AudioMeterWidget* m_meter;
    int m_orientation;
    std::atomic<int> m_channels;
};

#endif
