/*
 * Draws the samples of the newest audio frame as one waveform per channel over a labelled grid,
 * and reads out single samples under the pointer. refreshScope builds the picture in m_renderImg
 * and swaps it with m_displayImg, which paintEvent lays over m_gridImg. m_mutex guards the frame,
 * the grid and the shown picture, and is released while drawing so that painting is not held up.
 * The grid must be laid out before the waveform, because paintChannelGrid sets the padding from
 * which drawChannel computes its bands.
 */
#include "audiowaveformscopewidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "audioscale.h"
#include "logger.h"

namespace {

struct Band {
    int top;
    int centre;
    int bottom;
};

// The band of channel i for n channels in a widget h high, each after a gap.
Band channelBand(int i, int n, int h, int gap)
{
    // Room is kept for a gap above each band and one below the last. A height of 200, a gap of 10
    // and two channels give bands 85 high, from 10 to 95 and from 105 to 190.
    const int c = (h - gap - gap * n) / qMax(1, n);
    const int top = gap + i * (gap + c);
    return {top, top + c / 2, top + c};
}

}

AudioWaveformScopeWidget::AudioWaveformScopeWidget()
    : ScopeWidget(QStringLiteral("AudioWaveform"))
    , m_graphTopPadding(0)
    , m_graphLeftPadding(0)
    , m_channels(0)
    , m_cursorPos(-1)
{
    // The grid and waveform images are transparent where nothing is drawn, so the widget's
    // background shows through.
    setAutoFillBackground(true);
    setMinimumSize(100, 100);
    // Lets the sample read-out follow the pointer without a button held.
    setMouseTracking(true);
}

AudioWaveformScopeWidget::~AudioWaveformScopeWidget()
{
    // A running refresh uses the images and the mutex, so it must end before they are destroyed.
    waitForRefresh();
}

QString AudioWaveformScopeWidget::getTitle()
{
    return tr("Audio Waveform");
}

QImage AudioWaveformScopeWidget::displayImage()
{
    QMutexLocker locker(&m_mutex);
    return m_displayImg;
}

void AudioWaveformScopeWidget::refreshScope(const QSize& size, bool full)
{
    QMutexLocker locker(&m_mutex);
    const QSize shownSize = m_displayImg.size();
    // Only the newest frame is shown; older ones waiting in the queue are dropped. With an empty
    // queue the previous frame is kept and drawn again, for example after a resize.
    while (m_queue.count() > 0)
        m_frame = m_queue.pop();
    const SharedFrame frame = m_frame;
    // The work goes on with a local copy of the frame. The lock also has to be released here
    // because paintChannelGrid takes the same mutex.
    locker.unlock();

    // Without usable audio a two-channel grid is shown.
    const int channels = frame.is_valid() && frame.get_audio_channels() > 0 ? frame.get_audio_channels() : 2;
    // m_channels starts at 0, so the first refresh always paints a grid.
    if (size != shownSize || channels != m_channels) {
        m_channels = channels;
        paintChannelGrid(size);
    } else if (full) {
        paintChannelGrid(size);
    }

    // After the swap at the end, this image holds an earlier picture and perhaps an earlier size,
    // so it is replaced if needed and always cleared.
    if (m_renderImg.size() != size)
        m_renderImg = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_renderImg.fill(Qt::transparent);

    QPainter painter(&m_renderImg);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::Text);
    color.setAlpha(127);
    painter.setPen(QPen(color, 0));

    const int samples = frame.is_valid() ? frame.get_audio_samples() : 0;
    // drawChannel reads the first sample before its loop and divides by the count, so it must not
    // be called with none.
    if (samples > 0) {
        // Asked for in 16 bits whatever the frame carries, and read no further than
        // the samples it holds.
        Mlt::Frame copy = frame.clone(true, false, false);
        // These are passed by reference and may come back changed, hence the check of format and
        // channel count before the buffer is read.
        mlt_audio_format format = mlt_audio_s16;
        int frequency = frame.get_audio_frequency();
        int count = frame.get_audio_channels();
        int got = samples;
        auto audio = static_cast<const int16_t*>(copy.get_audio(format, frequency, count, got));
        if (audio && format == mlt_audio_s16 && count == m_channels && got > 0) {
            for (int k = 0; k < m_channels; ++k)
                drawChannel(painter, audio, qMin(got, samples), k, size.width());
        }
    }
    painter.end();

    locker.relock();
    // Swapping takes the lock only for a moment and keeps both buffers for reuse.
    m_displayImg.swap(m_renderImg);
}

void AudioWaveformScopeWidget::drawChannel(QPainter& painter, const int16_t* audio, int samples, int channel,
                                           int width)
{
    const Band band = channelBand(channel, m_channels, m_renderImg.height(), m_graphTopPadding);
    // Maps full scale to half the band height: in a band 85 high, a sample of 16384 moves 21
    // pixels from the centre.
    const double scale = double((band.bottom - band.top) / 2) / 32768.0;
    painter.save();
    painter.translate(0, band.centre);
    // Samples are negated because y grows downwards on screen, so positive values appear above the
    // centre line.
    int maximum = -int(audio[channel]);
    int minimum = maximum;
    for (int j = 0; j < samples; ++j) {
        const int value = -int(audio[j * m_channels + channel]);
        maximum = qMax(maximum, value);
        minimum = qMin(minimum, value);
        // The 64-bit product cannot overflow for long frames. With 1920 samples across 100 pixels,
        // samples 0 to 19 fall in column 0.
        const int x = int(qint64(width) * j / samples);
        const bool last = j + 1 == samples;
        // A column is drawn once the next sample would land in another one, or at the end of the
        // data. The range then carries over: after a column from -5 to 10, a sample of 30 starts
        // the next as 10 to 30, which joins the two lines, while a sample of 4 starts it as 4 to
        // 4.
        if (last || int(qint64(width) * (j + 1) / samples) != x) {
            const int top = int(maximum * scale);
            const int bottom = int(minimum * scale);
            if (top == bottom)
                painter.drawPoint(x, top);
            else
                painter.drawLine(x, bottom, x, top);
            // The next column reaches back to this one's nearer extreme.
            std::swap(maximum, minimum);
        }
    }
    painter.restore();
}

void AudioWaveformScopeWidget::paintChannelGrid(const QSize& size)
{
    const QFont font = meterFont(this->font());
    const QFontMetrics metrics(font);
    const QString zero = tr("0");
    const QString infinity = tr("-inf");
    // Also the gap between the bands, which leaves a text line's height between the edges of
    // neighbouring channels.
    m_graphTopPadding = metrics.height();
    const QRect infinityRect = metrics.tightBoundingRect(infinity);
    m_graphLeftPadding = infinityRect.width() + 6;
    // Shifts the text baseline down so that a label is centred on its grid line.
    const int half = infinityRect.height() / 2;

    QMutexLocker locker(&m_mutex);
    m_gridImg = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_gridImg.fill(Qt::transparent);
    QPainter painter(&m_gridImg);
    QColor color = palette().color(QPalette::Text);
    color.setAlpha(255);
    painter.setPen(color);
    painter.setFont(font);
    const int left = m_graphLeftPadding;
    const int right = size.width() - 1;
    auto line = [&](const QString& text, int y) {
        painter.drawText((left - metrics.horizontalAdvance(text)) / 2, y + half, text);
        painter.drawLine(left, y, right, y);
    };
    // Full scale lies at both edges of a band and silence at its centre, so the zero label appears
    // twice per channel.
    for (int i = 0; i < m_channels; ++i) {
        const Band band = channelBand(i, m_channels, size.height(), m_graphTopPadding);
        line(zero, band.top);
        line(infinity, band.centre);
        line(zero, band.bottom);
    }
}

void AudioWaveformScopeWidget::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    {
        QMutexLocker locker(&m_mutex);
        // Drawing into rect() stretches images of an older size until the next refresh brings
        // matching ones.
        painter.drawImage(rect(), m_gridImg);
        painter.drawImage(rect(), m_displayImg);
    }
    if (m_cursorPos >= 0) {
        QColor color = palette().color(QPalette::Text);
        color.setAlpha(255);
        painter.setPen(color);
        painter.drawLine(m_cursorPos, 0, m_cursorPos, height());
    }
}

QString AudioWaveformScopeWidget::sampleText(int x)
{
    // Held to the end, so a refresh cannot replace m_frame while its samples are read.
    QMutexLocker locker(&m_mutex);
    if (!m_frame.is_valid())
        return QString();
    const int channels = m_frame.get_audio_channels();
    const int samples = m_frame.get_audio_samples();
    if (samples < 10 || channels < 1 || width() < 1)
        return QString();
    Mlt::Frame copy = m_frame.clone(true, false, false);
    mlt_audio_format format = mlt_audio_s16;
    int frequency = m_frame.get_audio_frequency();
    int count = channels;
    int got = samples;
    auto audio = static_cast<const int16_t*>(copy.get_audio(format, frequency, count, got));
    if (!audio || format != mlt_audio_s16 || count != channels || got < 1)
        return QString();
    // A drag may leave the widget: read the nearest sample instead of past the buffer.
    const int j = qBound(0, int(double(x) / width() * got), qMin(got, samples) - 1);
    QString text = tr("Sample: %1\n").arg(j + 1);
    for (int k = 0; k < channels; ++k) {
        // For example, a sample of 16384 gives 0.50 and -6.02 dBFS. A sample of 0 gives minus
        // infinity, which is printed as -inf.
        const double value = audio[j * channels + k] / 32768.0;
        double level = 20.0 * std::log10(std::fabs(value));
        // Keeps a sample just under full scale from being shown as -0.00.
        if (level > -0.01 && level < 0.01)
            level = 0.0;
        text += tr("Ch: %1: %2 (%3 dBFS)")
                    .arg(k + 1)
                    .arg(value, 0, 'f', 2)
                    .arg(level, 0, 'f', 2);
        if (k + 1 < channels)
            text += QLatin1Char('\n');
    }
    return text;
}

void AudioWaveformScopeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QString text = sampleText(qRound(event->localPos().x()));
    // With no sample to show, the cursor line stays where it was.
    if (text.isEmpty())
        return;
    m_cursorPos = qRound(event->localPos().x());
    QToolTip::showText(event->globalPos(), text);
    update();
}

void AudioWaveformScopeWidget::leaveEvent(QEvent*)
{
    // A negative position tells paintEvent to leave out the cursor line.
    m_cursorPos = -1;
    update();
}
