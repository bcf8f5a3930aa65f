#ifndef TIMELINEITEMS_H
#define TIMELINEITEMS_H

#include <QColor>
#include <QQuickPaintedItem>
#include <QVector>
#include <QVariant>

// Small painted pieces of the timeline view; the timeline QML sizes and colours them.

// The downward marker on the ruler.
class TimelinePlayhead : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit TimelinePlayhead(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

// A corner triangle, top left, in black.
class TimelineTriangle : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit TimelineTriangle(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

// A clip's audio levels as bars every second column, rising from the bottom.
class TimelineWaveform : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QVariant levels READ levels WRITE setLevels NOTIFY propertyChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY propertyChanged)
    Q_PROPERTY(int inPoint READ inPoint WRITE setInPoint NOTIFY inPointChanged)
    Q_PROPERTY(int outPoint READ outPoint WRITE setOutPoint NOTIFY outPointChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY propertyChanged)

public:
    explicit TimelineWaveform(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QVariant levels() const { return m_levels; }
    void setLevels(const QVariant& levels);
    int inPoint() const { return m_inPoint; }
    void setInPoint(int inPoint);
    int outPoint() const { return m_outPoint; }
    void setOutPoint(int outPoint);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);
    bool active() const { return m_active; }
    void setActive(bool active);

signals:
    void propertyChanged();
    void inPointChanged();
    void outPointChanged();

private:
    QVariant m_levels;
    QVector<double> m_values;
    int m_inPoint = 0;
    int m_outPoint = 0;
    QColor m_fillColor;
    bool m_active = true;
};

// The symbol of a transition: a band along the bottom and a bow tie in a rounded box.
class TimelineTransition : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor colorA READ colorA WRITE setColorA NOTIFY propertyChanged)
    Q_PROPERTY(QColor colorB READ colorB WRITE setColorB NOTIFY propertyChanged)
    Q_PROPERTY(QColor colorBk READ colorBk WRITE setColorBk NOTIFY propertyChanged)

public:
    explicit TimelineTransition(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QColor colorA() const { return m_colorA; }
    void setColorA(const QColor& color);
    QColor colorB() const { return m_colorB; }
    void setColorB(const QColor& color);
    QColor colorBk() const { return m_colorBk; }
    void setColorBk(const QColor& color);

signals:
    void propertyChanged();

private:
    void setColor(QColor& member, const QColor& color);

    QColor m_colorA;
    QColor m_colorB;
    QColor m_colorBk;
};

// Makes the timeline items known to QML in "Kadrion.Controls" 1.0.
void registerTimelineItems();

#endif
