/*
 * Measures loudness with an MLT filter and shows the results in a QML view. refreshScope feeds
 * queued audio to the filter and gathers peaks; a timer runs updateMeters, which pushes the
 * readings to the view. The peaks and the new-data flag pass between the two under m_peakMutex.
 * The kMeters table ties each meter's menu entry, saved setting, filter switch and QML properties
 * together, and a change of meters updates filter and settings, then resizes the widget and
 * reloads the view.
 */
#include "audioloudnessscopewidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <Mlt.h>
#include <cmath>

#include "logger.h"
#include "mltcontroller.h"
#include "qmltypes/qmlutilities.h"
#include "settings.h"

namespace {

// Starting point for the running maxima, low enough for ordinary readings to replace: a first peak
// of -12.3 wins over it.
const double kNoPeak = -100.0;

// One row per meter, linking the names it goes by in the menu, the settings, the filter and the
// QML view.
struct Meter {
    const char* text;
    // Used for the saved setting and as the menu action's object name.
    const char* key;
    const char* filterSwitch;
    // The filter property holding the reading, or null for the two peaks, which are taken from
    // m_peak and m_truePeak instead.
    const char* value;
    const char* qmlSwitch;
    const char* qmlValue;
    void (AudioLoudnessScopeWidget::*slot)(bool);
};

// In the order the menu lists them.
const Meter kMeters[] = {
    {QT_TRANSLATE_NOOP("AudioLoudnessScopeWidget", "Momentary Loudness"), "momentary", "calc_momentary", "momentary",
     "enableMomentary", "momentary", &AudioLoudnessScopeWidget::onMomentaryToggled},
    {QT_TRANSLATE_NOOP("AudioLoudnessScopeWidget", "Short Term Loudness"), "shortterm", "calc_shortterm", "shortterm",
     "enableShortterm", "shortterm", &AudioLoudnessScopeWidget::onShorttermToggled},
    {QT_TRANSLATE_NOOP("AudioLoudnessScopeWidget", "Integrated Loudness"), "integrated", "calc_program", "program",
     "enableIntegrated", "integrated", &AudioLoudnessScopeWidget::onIntegratedToggled},
    {QT_TRANSLATE_NOOP("AudioLoudnessScopeWidget", "Loudness Range"), "range", "calc_range", "range", "enableRange",
     "range", &AudioLoudnessScopeWidget::onRangeToggled},
    {QT_TRANSLATE_NOOP("AudioLoudnessScopeWidget", "Peak"), "peak", "calc_peak", nullptr, "enablePeak", "peak",
     &AudioLoudnessScopeWidget::onPeakToggled},
    {QT_TRANSLATE_NOOP("AudioLoudnessScopeWidget", "True Peak"), "truepeak", "calc_true_peak", nullptr,
     "enableTruePeak", "truePeak", &AudioLoudnessScopeWidget::onTruePeakToggled},
};

// The order the view's switches are set in and the values are pushed.
const int kViewOrder[] = {2, 1, 0, 3, 4, 5};

bool meterShown(const Meter& meter)
{
    return KadrionSettings::singleton().loudnessScopeShowMeter(QString::fromLatin1(meter.key));
}

// Scales, rounds and scales back: -23.46 becomes -234.6, then -235, then -23.5.
double oneDecimal(double value)
{
    return std::round(value * 10.0) / 10.0;
}

}

AudioLoudnessScopeWidget::AudioLoudnessScopeWidget()
    : ScopeWidget(QStringLiteral("AudioLoudnessMeter"))
    , m_filter(nullptr)
    , m_peak(kNoPeak)
    , m_truePeak(kNoPeak)
    , m_newData(false)
    , m_orientation(-1)
    , m_view(new QQuickWidget(QmlUtilities::sharedEngine(), this))
    , m_timeLabel(new QLabel(this))
    , m_timer(nullptr)
{
    m_filter = new Mlt::Filter(Mlt::Controller::singleton().profile(), "loudness_meter");
    // Starts the filter with the saved choice of meters, matching the check marks that
    // buildControls sets from the same settings.
    for (const Meter& meter : kMeters)
        m_filter->set(meter.filterSwitch, meterShown(meter) ? 1 : 0);

    setAutoFillBackground(true);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &AudioLoudnessScopeWidget::updateMeters);
    m_timer->start(100);

    m_view->setFocusPolicy(Qt::StrongFocus);
    QmlUtilities::setCommonProperties(m_view->rootContext());
    buildControls();
    // Loads the QML once the scene graph is ready; until a load succeeds there is no root object,
    // which is why its users test for null.
    connect(m_view->quickWindow(), &QQuickWindow::sceneGraphInitialized, this,
            &AudioLoudnessScopeWidget::resetQview);
}

// The refresh must have ended before the filter is deleted, because refreshScope works on it.
AudioLoudnessScopeWidget::~AudioLoudnessScopeWidget()
{
    m_timer->stop();
    waitForRefresh();
    delete m_filter;
}

void AudioLoudnessScopeWidget::buildControls()
{
    auto vbox = new QVBoxLayout(this);
    vbox->setContentsMargins(4, 4, 4, 4);
    vbox->addWidget(m_view);
    auto hbox = new QHBoxLayout;
    vbox->addLayout(hbox);

    auto configure = new QToolButton(this);
    configure->setToolTip(tr("Configure Graphs"));
    configure->setIcon(QIcon::fromTheme(QStringLiteral("show-menu"),
                                        QIcon(QStringLiteral(":/icons/oxygen/32x32/actions/show-menu.png"))));
    configure->setPopupMode(QToolButton::InstantPopup);
    auto menu = new QMenu(this);
    for (const Meter& meter : kMeters) {
        QAction* action = menu->addAction(tr(meter.text));
        action->setObjectName(QString::fromLatin1(meter.key));
        action->setCheckable(true);
        // Set before the signal is connected, so restoring the saved state does not run the slot
        // and reload the view.
        action->setChecked(meterShown(meter));
        connect(action, &QAction::toggled, this, meter.slot);
    }
    configure->setMenu(menu);
    hbox->addWidget(configure);

    auto reset = new QPushButton(tr("Reset"), this);
    reset->setToolTip(tr("Reset the measurement."));
    reset->setCheckable(false);
    reset->setMaximumWidth(100);
    connect(reset, &QPushButton::clicked, this, &AudioLoudnessScopeWidget::onResetButtonClicked);
    hbox->addWidget(reset);

    m_timeLabel->setToolTip(tr("Time Since Reset"));
    m_timeLabel->setText(QStringLiteral("00:00:00:00"));
    const QFontMetrics metrics(font());
    // A fixed width, measured from a sample text, keeps the label from resizing as the digits
    // change.
    m_timeLabel->setFixedSize(metrics.horizontalAdvance(QStringLiteral("HH:MM:SS:MM")), metrics.height());
    hbox->addWidget(m_timeLabel);
    hbox->addStretch();
}

QString AudioLoudnessScopeWidget::getTitle()
{
    return tr("Audio Loudness");
}

void AudioLoudnessScopeWidget::setOrientation(Qt::Orientation orientation)
{
    setOrientation(orientation, false);
}

int AudioLoudnessScopeWidget::enabledMeterCount() const
{
    int n = 0;
    for (const Meter& meter : kMeters)
        n += meterShown(meter) ? 1 : 0;
    return n;
}

// The size depends on the number of shown meters as well as the orientation, so force lets a
// caller recompute it when just the meters changed. Six meters need a width of 324 when vertical,
// while three would give 162 and are raised to 200; horizontally, six give a height of 32 + 282 =
// 314.
void AudioLoudnessScopeWidget::setOrientation(Qt::Orientation orientation, bool force)
{
    if (!force && int(orientation) == m_orientation)
        return;
    const int n = enabledMeterCount();
    if (orientation == Qt::Vertical) {
        const int width = qMax(200, 54 * n);
        setMinimumSize(width, 250);
        setMaximumSize(width, 500);
    } else {
        const int height = qMax(80, 32 + 47 * n);
        setMinimumSize(250, height);
        setMaximumSize(500, height);
    }
    updateGeometry();
    // Kept even without a root object, so that resetQview can apply it after loading.
    m_orientation = int(orientation);
    if (QQuickItem* root = m_view->rootObject())
        root->setProperty("orientation", m_orientation);
}

bool AudioLoudnessScopeWidget::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    // The view's background colour is copied from the palette on loading, so a new style or
    // palette needs a reload.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        resetQview();
    return result;
}

// Empties the source before setting it again, which replaces the root object. The new root knows
// nothing of earlier settings, so the meter switches and the orientation are applied afresh after
// each load.
void AudioLoudnessScopeWidget::resetQview()
{
    if (m_view->status() != QQuickWidget::Null)
        m_view->setSource(QUrl());
    QDir dir = QmlUtilities::qmlDir();
    dir.cd(QStringLiteral("scopes"));
    dir.cd(QStringLiteral("audioloudness"));
    m_view->engine()->addImportPath(dir.path());
    QDir modules = QmlUtilities::qmlDir();
    modules.cd(QStringLiteral("modules"));
    m_view->engine()->addImportPath(modules.path());
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->quickWindow()->setColor(palette().window().color());
    m_view->setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("audioloudnessscope.qml"))));
    if (QQuickItem* root = m_view->rootObject()) {
        for (int index : kViewOrder)
            root->setProperty(kMeters[index].qmlSwitch, meterShown(kMeters[index]));
        root->setProperty("orientation", m_orientation);
    }
}

// Does nothing until refreshScope has delivered audio since the last tick. The peaks then fall
// back to the floor, so each peak shown is the highest of one interval, not of the whole
// measurement.
void AudioLoudnessScopeWidget::updateMeters()
{
    QMutexLocker locker(&m_peakMutex);
    if (!m_newData)
        return;
    if (QQuickItem* root = m_view->rootObject()) {
        for (int index : kViewOrder) {
            const Meter& meter = kMeters[index];
            if (!m_filter->get_int(meter.filterSwitch))
                continue;
            double value = 0.0;
            // Rows without a filter property are the peaks. Index 4 is the Peak row of kMeters, so
            // reordering that table means changing this test too.
            if (meter.value)
                value = m_filter->get_double(meter.value);
            else
                value = index == 4 ? m_peak : m_truePeak;
            root->setProperty(meter.qmlValue, oneDecimal(value));
        }
    }
    m_newData = false;
    m_peak = kNoPeak;
    m_truePeak = kNoPeak;
}

// Drains the whole queue, since integrated loudness and range build on the audio that went before
// and a skipped frame would distort them. Peaks are merged by maximum: -9 followed by -14 within
// one interval stays -9.
void AudioLoudnessScopeWidget::refreshScope(const QSize&, bool)
{
    while (m_queue.count() > 0) {
        if (!filterAudio(m_queue.pop(), *m_filter, mlt_audio_f32le).is_valid())
            continue;
        const double peak = m_filter->get_double("peak");
        const double truePeak = m_filter->get_double("true_peak");
        // Locked after the filtering is done, so updateMeters waits for the short merge and not
        // for audio processing.
        QMutexLocker locker(&m_peakMutex);
        m_peak = qMax(m_peak, peak);
        m_truePeak = qMax(m_truePeak, truePeak);
        m_newData = true;
    }
    const char* time = m_filter->get_time("frames_processed", mlt_time_smpte_df);
    // Queued so that the label is changed in the widget's own thread. The call goes by name, so
    // showTime must remain a slot or invokable method with this spelling.
    QMetaObject::invokeMethod(this, "showTime", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromUtf8(time ? time : "")));
}

void AudioLoudnessScopeWidget::showTime(const QString& text)
{
    m_timeLabel->setText(text);
}

void AudioLoudnessScopeWidget::onResetButtonClicked()
{
    m_filter->set("reset", 1);
    // Shown at once, without waiting for the next refresh to report the time.
    m_timeLabel->setText(QStringLiteral("00:00:00:00"));
    setOrientation(Qt::Orientation(m_orientation), true);
    resetQview();
}

// The setting must be stored before the last two calls, because both read it back through
// meterShown: one to count the meters for the size, the other to switch them in the new view.
void AudioLoudnessScopeWidget::toggleMeter(const char* filterSwitch, const QString& key, bool checked)
{
    m_filter->set(filterSwitch, checked ? 1 : 0);
    KadrionSettings::singleton().setLoudnessScopeShowMeter(key, checked);
    setOrientation(Qt::Orientation(m_orientation), true);
    resetQview();
}

// The filter calls this meter "program". Both strings repeat its row in kMeters and must change
// along with it.
void AudioLoudnessScopeWidget::onIntegratedToggled(bool checked)
{
    toggleMeter("calc_program", QStringLiteral("integrated"), checked);
}

void AudioLoudnessScopeWidget::onShorttermToggled(bool checked)
{
    toggleMeter("calc_shortterm", QStringLiteral("shortterm"), checked);
}

void AudioLoudnessScopeWidget::onMomentaryToggled(bool checked)
{
    toggleMeter("calc_momentary", QStringLiteral("momentary"), checked);
}

void AudioLoudnessScopeWidget::onRangeToggled(bool checked)
{
    toggleMeter("calc_range", QStringLiteral("range"), checked);
}

void AudioLoudnessScopeWidget::onPeakToggled(bool checked)
{
    toggleMeter("calc_peak", QStringLiteral("peak"), checked);
}

// The setting's key has no underscore, unlike the filter switch.
void AudioLoudnessScopeWidget::onTruePeakToggled(bool checked)
{
    toggleMeter("calc_true_peak", QStringLiteral("truepeak"), checked);
}
