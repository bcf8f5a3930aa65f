#ifndef SCREENSELECTOR_H
#define SCREENSELECTOR_H

#include <QFrame>
#include <QRect>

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
    bool isSelecting() const { return m_selectionInProgress; }

public slots:
    void startSelection(QPoint initialPos = QPoint(-1, -1));

signals:
    void screenSelected(const QRect& rect);
    void pointSelected(const QPoint& point);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onMouseMove(const QPoint& global);
    void endSelection();
    QPoint clampToBounds(const QPoint& point) const;
    void showRect();

    bool m_selectionInProgress;
    QRect m_selectionRect;
    QSize m_fixedSize;
    QRect m_boundingRect;
    QPoint m_anchor;
};

#endif
