#ifndef VIDEOHISTOGRAMSCOPEWIDGET_H
#define VIDEOHISTOGRAMSCOPEWIDGET_H

#include "scopewidget.h"

#include <QVector>

// How often each 8-bit value occurs in the newest frame, for luma and for red, green
// and blue, drawn as four stacked curves with their lowest and highest value.
class VideoHistogramScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    VideoHistogramScopeWidget();
    ~VideoHistogramScopeWidget() override;

    QString getTitle() override;
    void refreshScope(const QSize& size, bool full) override;

    // The label of a row: its title, and its lowest and highest value when it has any.
    static QString rowLabel(const QString& title, const QVector<uint32_t>& bins);
    QVector<uint32_t> lumaBins();
    QVector<uint32_t> redBins();
    QVector<uint32_t> greenBins();
    QVector<uint32_t> blueBins();
    // The tool tip for a pointer at (x, y).
    QString valueText(int x, int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QVector<uint32_t> lockedCopy(const QVector<uint32_t>& bins);
    void paintHistogramRow(QPainter& painter, const QString& title, const QColor& fill, const QColor& outline,
                           QVector<uint32_t>& bins, const QRect& rect);

    SharedFrame m_frame;
    QMutex m_mutex;
    QVector<uint32_t> m_yBins;
    QVector<uint32_t> m_rBins;
    QVector<uint32_t> m_gBins;
    QVector<uint32_t> m_bBins;
};

#endif
