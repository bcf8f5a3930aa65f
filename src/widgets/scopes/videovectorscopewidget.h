#ifndef VIDEOVECTORSCOPEWIDGET_H
#define VIDEOVECTORSCOPEWIDGET_H

#include "scopewidget.h"

#include <QImage>
#include <QPoint>
#include <QVector>

// The chroma (U, V) of every chroma sample of the newest frame on a square chart,
// over the 75 % and 100 % colour-bar targets of the project's colour space.
class VideoVectorScopeWidget : public ScopeWidget
{
    Q_OBJECT

public:
    VideoVectorScopeWidget();
    ~VideoVectorScopeWidget() override;

    QString getTitle() override;
    void refreshScope(const QSize& size, bool full) override;

    QImage plotImage() const { return m_plotImg; }
    QImage displayImage();
    QVector<QPoint> targets();
    // The tool tip for a pointer at (x, y); empty outside the chart.
    QString valueText(int x, int y) const;

public slots:
    void profileChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void drawGraticule(int side);
    QRect chartSquare() const;

    SharedFrame m_frame;
    QImage m_plotImg;
    QImage m_graticuleImg;
    QMutex m_mutex;
    QImage m_displayImg;
    QVector<QPoint> m_points;
    bool m_graticuleDirty;
    QMetaObject::Connection m_profileConnection;
};

#endif
