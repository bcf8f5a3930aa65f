#ifndef SCREENSELECTOR_H
#define SCREENSELECTOR_H

#include <QFrame>
#include <QRect>

class QMouseEvent;

// A half-transparent overlay with which the user picks a rectangle (or, with a fixed
// size, a point and the rectangle around it) anywhere on the screen.
class ScreenSelector : public QFrame
{
    Q_OBJECT

public:
    explicit ScreenSelector(QWidget* parent = nullptr);

    void setBoundingRect(const QRect& rect);
    void setFixedSize(const QSize& size);
    void setSelectedRect(const QRect& rect);
    QRect selectedRect() const { return m_selectionRect; }

public slots:
    // Picks from the cursor's position, or from the given one when its x is 0 or more.
    void startSelection(QPoint initialPos);
    void startSelection();

signals:
    void screenSelected(const QRect& rect);
    void pointSelected(const QPoint& point);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onMousePress(QMouseEvent* event, const QPoint& position);
    void onMouseRelease(QMouseEvent* event);
    void onMouseMove(const QPoint& position);
    void dragTo(const QPoint& position);
    void moveFixedRect(const QPoint& position);
    void endSelection();
    void placeFrame();
    bool hasFixedSize() const;
    bool hasBounds() const;

    bool m_selectionInProgress;
    QRect m_selectionRect;
    QPoint m_selectionPoint;
    QSize m_fixedSize;
    QRect m_boundingRect;
};

#endif
