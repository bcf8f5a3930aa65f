/*
 * Runs queued audio frames through a level filter and passes the peak of each channel to a bar
 * meter. refreshScope does the measuring and touches the meter only through queued calls, which
 * run later in the thread that owns the widgets. When the number of channels changes, it also
 * queues reconfigureMeter, which renews the labels and the size limits. The atomic m_channels
 * carries the count between the two.
 */
#include "audiopeakmeterscopewidget.h"

#include <QVBoxLayout>
#include <Mlt.h>
#include <cmath>

#include "audiometerwidget.h"
#include "logger.h"
#include "mltcontroller.h"

namespace {

// Levels at or below this read as silence.
const double kSilence = -100.0;

}

AudioPeakMeterScopeWidget::AudioPeakMeterScopeWidget()
    : ScopeWidget(QStringLiteral("AudioPeakMeter"))
    , m_filter(nullptr)
    , m_meter(nullptr)
    , m_orientation(-1)
    , m_channels(0)
{
    m_filter = new Mlt::Filter(Mlt::Controller::singleton().profile(), "audiolevel");
    // Linear levels with the default setting are a mean over the frame; the meter
    // shows the true sample peak, which the filter gives in dB.
    m_filter->set("iec_scale", 0);
    m_filter->set("dbpeak", 1);
    // Queued calls store their arguments, which needs the type registered under the name used in
    // refreshScope.
    qRegisterMetaType<QVector<double>>("QVector<double>");
    setAutoFillBackground(true);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_meter = new AudioMeterWidget(this);
    m_meter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_meter->setDbLabels({-50, -40, -35, -30, -25, -20, -15, -10, -5, 0, 3});
    layout->addWidget(m_meter);
}

AudioPeakMeterScopeWidget::~AudioPeakMeterScopeWidget()
{
    // A refresh still running would use the filter, so it has to end before the filter is deleted.
    waitForRefresh();
    delete m_filter;
}

QString AudioPeakMeterScopeWidget::getTitle()
{
    return tr("Audio Peak Meter");
}

void AudioPeakMeterScopeWidget::setOrientation(Qt::Orientation orientation)
{
    // m_orientation starts at -1, which equals neither orientation, so the first call always gets
    // through.
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    m_meter->setOrientation(orientation);
    reconfigureMeter();
}

void AudioPeakMeterScopeWidget::refreshScope(const QSize&, bool)
{
    while (m_queue.count() > 0) {
        Mlt::Frame copy = filterAudio(m_queue.pop(), *m_filter, mlt_audio_s16);
        if (!copy.is_valid())
            continue;
        const int channels = copy.get_int("audio_channels");
        QVector<double> levels;
        for (int i = 0; i < channels; ++i) {
            const double level = copy.get_double(QStringLiteral("meta.media.audio_level.%1").arg(i).toLatin1().constData());
            // NaN and infinite values would spoil the peak and layout arithmetic, so they count as
            // silence, as does anything below -100.
            levels << (std::isfinite(level) ? qMax(kSilence, level) : kSilence);
        }
        // Sent for every valid frame rather than just the newest, so short peaks are not lost when
        // several frames are waiting.
        QMetaObject::invokeMethod(m_meter, "showAudio", Qt::QueuedConnection, Q_ARG(const QVector<double>&, levels));
        if (channels != m_channels) {
            m_channels = channels;
            QMetaObject::invokeMethod(this, "reconfigureMeter", Qt::QueuedConnection);
        }
    }
}

void AudioPeakMeterScopeWidget::reconfigureMeter()
{
    // Reads the count when the queued call runs, so after several quick changes the latest one
    // applies.
    const int n = m_channels;
    QStringList labels;
    if (n == 2)
        labels << tr("L") << tr("R");
    else if (n == 6)
        labels << tr("L") << tr("R") << tr("C") << tr("LF") << tr("Ls") << tr("Rs");
    // Counts other than 2 and 6 give an empty list, which removes the labels.
    m_meter->setChannelLabels(labels);
    const int across = 16 * n;
    if (m_orientation == Qt::Vertical) {
        m_meter->setMinimumSize(across + 17, 250);
        // The extra 8 over the meter's own minimum is the 4 pixel layout margin on both sides.
        // Equal minimum and maximum fix the width: two channels give 32 + 25 = 57, while the
        // height may range from 258 to 508.
        setMinimumSize(across + 25, 258);
        setMaximumSize(across + 25, 508);
    } else {
        m_meter->setMinimumSize(250, across + 17);
        setMinimumSize(258, across + 25);
        setMaximumSize(508, across + 25);
    }
    updateGeometry();
}
