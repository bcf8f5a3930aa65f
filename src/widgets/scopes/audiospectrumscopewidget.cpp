/*
 * Feeds queued audio frames to an FFT filter and shows the resulting spectrum as one bar per
 * frequency band. refreshScope drains the queue, processSpectrum reads the bins from the filter,
 * and bandLevels reduces them to the loudest bin of each band in dB. The result goes to the meter
 * as a queued call. kBands fixes both the order of the levels and that of the labels, so the two
 * lists match by index.
 */
#include "audiospectrumscopewidget.h"

#include <QVBoxLayout>
#include <Mlt.h>
#include <cmath>

#include "audiometerwidget.h"
#include "logger.h"

namespace {

struct Band {
    float low;
    float high;
    const char* label;
};

// Third-octave bands; each high edge is the next band's low edge.
const Band kBands[] = {
    {18, 22, "20"},       {22, 28, "25"},       {28, 35, "31"},       {35, 45, "40"},
    {45, 56, "50"},       {56, 71, "63"},       {71, 90, "80"},       {90, 112, "100"},
    {112, 140, "125"},    {140, 179, "160"},    {179, 224, "200"},    {224, 282, "250"},
    {282, 353, "315"},    {353, 484, "400"},    {484, 560, "500"},    {560, 706, "630"},
    {706, 897, "800"},    {897, 1121, "1k"},    {1121, 1401, "1.3k"}, {1401, 1794, "1.6k"},
    {1794, 2242, "2k"},   {2242, 2803, "2.5k"}, {2803, 3531, "3.2k"}, {3531, 4484, "4k"},
    {4484, 5605, "5k"},   {5605, 7062, "6.3k"}, {7062, 8908, "8k"},   {8908, 11210, "10k"},
    {11210, 14012, "13k"}, {14012, 17936, "16k"}, {17936, 22421, "20k"},
};
// Derived from the table, so bands can be added or removed without touching the loops.
const int kBandCount = int(sizeof(kBands) / sizeof(kBands[0]));

}

AudioSpectrumScopeWidget::AudioSpectrumScopeWidget()
    : ScopeWidget(QStringLiteral("AudioSpectrum"))
    , m_profile(new Mlt::Profile)
    , m_filter(nullptr)
    , m_meter(nullptr)
{
    // Needed for the queued showAudio call, which has to copy its argument by type name.
    qRegisterMetaType<QVector<double>>("QVector<double>");
    m_filter = new Mlt::Filter(*m_profile, "fft");
    m_filter->set("window_size", 8000);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_meter = new AudioMeterWidget(this);
    m_meter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_meter->setDbLabels({-50, -40, -35, -30, -25, -20, -15, -10, -5, 0});
    m_meter->setChannelLabels(bandLabels());
    m_meter->setChannelLabelUnits(QStringLiteral("Hz"));
    layout->addWidget(m_meter);
    m_meter->setOrientation(Qt::Vertical);
    m_meter->setMinimumSize(200, 80);
    m_meter->setMaximumSize(600, 600);
    setMinimumSize(204, 84);
    setMaximumSize(604, 604);
}

AudioSpectrumScopeWidget::~AudioSpectrumScopeWidget()
{
    // The refresh uses the filter, and the filter was built on the profile, so they go in this
    // order: wait, filter, profile.
    waitForRefresh();
    delete m_filter;
    delete m_profile;
}

QString AudioSpectrumScopeWidget::getTitle()
{
    return tr("Audio Spectrum");
}

QStringList AudioSpectrumScopeWidget::bandLabels()
{
    QStringList labels;
    for (const Band& band : kBands)
        labels << QString::fromLatin1(band.label);
    return labels;
}

void AudioSpectrumScopeWidget::refreshScope(const QSize&, bool)
{
    bool analysed = false;
    while (m_queue.count() > 0) {
        // Each waiting frame has to pass through the filter, but the meter gets a single spectrum,
        // read after the last frame.
        if (filterAudio(m_queue.pop(), *m_filter, mlt_audio_s16).is_valid())
            analysed = true;
    }
    if (analysed)
        processSpectrum();
}

void AudioSpectrumScopeWidget::processSpectrum()
{
    int size = 0;
    auto bins = static_cast<const float*>(m_filter->get_data("bins", size));
    // Without a bin array the count is 0, and bandLevels then reports silence in every band.
    const int count = bins ? m_filter->get_int("bin_count") : 0;
    // The array may be shorter than its stated count; never read past it.
    const int usable = size > 0 ? qMin(count, size / int(sizeof(float))) : count;
    const QVector<double> levels = bandLevels(bins, usable, m_filter->get_double("bin_width"));
    QMetaObject::invokeMethod(m_meter, "showAudio", Qt::QueuedConnection, Q_ARG(const QVector<double>&, levels));
}

QVector<double> AudioSpectrumScopeWidget::bandLevels(const float* bins, int binCount, double binWidth)
{
    // The result has one entry per band whatever the input, so the meter keeps its number of bars.
    QVector<double> values(kBandCount, 0.0);
    int band = 0;
    bool inside = false;
    // Bins come in rising frequency, so one pass with a moving band index is enough.
    for (int i = 0; bins && i < binCount; ++i) {
        const double f = i * binWidth;
        const double magnitude = bins[i];
        if (!inside) {
            // Bins below the first band, including the one at 0 Hz, are ignored. With bins 6 Hz
            // apart, bin 3 at 18 Hz is the first one used.
            if (f >= kBands[band].low) {
                values[band] = magnitude;
                inside = true;
            }
        } else if (f > kBands[band].high) {
            // Bins above the last band end the loop before the index leaves the table.
            if (++band >= kBandCount)
                break;
            values[band] = magnitude;
        } else {
            values[band] = qMax(values[band], magnitude);
        }
    }
    // A magnitude of 1 gives 0 dB and 0.1 gives -20 dB. Zero has no logarithm, so an empty band
    // gets a value far below the scale.
    for (double& v : values)
        v = v > 0.0 ? 20.0 * std::log10(v) : -1000.0;
    return values;
}
