#ifndef AUDIOMETERWIDGET_H
#define AUDIOMETERWIDGET_H

#include <QLinearGradient>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVector>
#include <QWidget>

// A bar meter on the IEC deflection scale: one bar per channel (or band), each with a
// falling peak marker, dB labels along the bars, channel labels across them and a
// tool tip with the level under the pointer.
class AudioMeterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AudioMeterWidget(QWidget* parent = nullptr);

    void setDbLabels(const QVector<int>& labels);
    void setChannelLabels(const QStringList& labels);
    void setChannelLabelUnits(const QString& units);
    void setOrientation(Qt::Orientation orientation);

    QVector<double> levels() const { return m_levels; }
    QVector<double> peaks() const { return m_peaks; }
    QStringList channelLabels() const { return m_channelLabels; }
    QRectF barArea() const { return m_barArea; }
    QString toolTipText() const { return m_toolTip; }

public slots:
    void showAudio(const QVector<double>& levels);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void calculateLayout();
    void updateToolTip();
    double fraction(double level) const;
    void drawDbLabels(QPainter& painter);
    void drawChannelLabels(QPainter& painter);
    void drawBars(QPainter& painter);
    void drawPeaks(QPainter& painter);

    QRectF m_barArea;
    QSizeF m_cellSize;
    Qt::Orientation m_orientation;
    QVector<double> m_levels;
    QVector<double> m_peaks;
    QVector<int> m_dbLabels;
    QStringList m_channelLabels;
    QLinearGradient m_gradient;
    double m_maxDb;
    QString m_units;
    QString m_toolTip;
};

#endif
