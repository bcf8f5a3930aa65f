#ifndef PANELDIALOG_H
#define PANELDIALOG_H

#include <QDialog>
#include <QPoint>

// A frameless dialog that moves while its left mouse button is held on it.
class PanelDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PanelDialog(QWidget* parent = nullptr);

    bool isDragging() const { return dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging = false;
    QPoint dragOffset;
};

#endif
