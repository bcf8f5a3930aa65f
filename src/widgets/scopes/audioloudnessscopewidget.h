/*
 * Declares a scope that ties one engine filter to a Quick view, a time label and a timer. Six
 * toggle slots take the on or off state of one meter each, and toggleMeter takes a filter switch
 * and a key along with such a state. A mutex, two peak values and a new-data flag are kept beside
 * them.
 */
#ifndef AUDIOLOUDNESSSCOPEWIDGET_H
#define AUDIOLOUDNESSSCOPEWIDGET_H

#include "scopewidget.h"

namespace Mlt {
class Filter;
}
class QLabel;
class QQuickWidget;
class QTimer;

// Loudness of the played audio (momentary, short-term, integrated, range, peak and
// true peak) measured by the engine's loudness meter and shown by a Quick view.
class AudioLoudnessScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    AudioLoudnessScopeWidget();
    ~AudioLoudnessScopeWidget() override;

    QString getTitle() override;
    void setOrientation(Qt::Orientation orientation) override;
    void setOrientation(Qt::Orientation orientation, bool force);
    void refreshScope(const QSize& size, bool full) override;

    QQuickWidget* view() const { return m_view; }
    QLabel* timeLabel() const { return m_timeLabel; }
    Mlt::Filter* filter() const { return m_filter; }

protected:
    bool event(QEvent* event) override;

public slots:
    void resetQview();
    void onResetButtonClicked();
    void onIntegratedToggled(bool checked);
    void onShorttermToggled(bool checked);
    void onMomentaryToggled(bool checked);
    void onRangeToggled(bool checked);
    void onPeakToggled(bool checked);
    void onTruePeakToggled(bool checked);
    void updateMeters();

private:
    // Q_INVOKABLE makes this callable by name through QMetaObject::invokeMethod, which can queue
    // the call to the widget's thread.
    Q_INVOKABLE void showTime(const QString& text);
    void toggleMeter(const char* filterSwitch, const QString& key, bool checked);
    int enabledMeterCount() const;
    void buildControls();

    Mlt::Filter* m_filter;
    QMutex m_peakMutex;
    double m_peak;
    double m_truePeak;
    bool m_newData;
    // An int rather than Qt::Orientation, so it can also hold a value that is neither orientation.
    int m_orientation;
    QQuickWidget* m_view;
    QLabel* m_timeLabel;
    QTimer* m_timer;
};

#endif
