#ifndef AUDIOSPECTRUMSCOPEWIDGET_H
#define AUDIOSPECTRUMSCOPEWIDGET_H

#include "scopewidget.h"

#include <QVector>

namespace Mlt {
class Filter;
class Profile;
}
class AudioMeterWidget;

// The played audio in 31 third-octave bands from 20 Hz to 20 kHz on a bar meter.
class AudioSpectrumScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    AudioSpectrumScopeWidget();
    ~AudioSpectrumScopeWidget() override;

    QString getTitle() override;
    void refreshScope(const QSize& size, bool full) override;

    AudioMeterWidget* meter() const { return m_meter; }

    // The band levels in dB of a magnitude spectrum whose bins lie binWidth Hz apart.
    static QVector<double> bandLevels(const float* bins, int binCount, double binWidth);
    static QStringList bandLabels();

private:
    void processSpectrum();

    Mlt::Profile* m_profile;
    Mlt::Filter* m_filter;
    AudioMeterWidget* m_meter;
};

#endif
