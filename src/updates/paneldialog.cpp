/*
 * Lets the user drag the dialog by its own surface: a press records where the pointer sits in the
 * frame, and moves keep that distance until release.
 */
#include "paneldialog.h"

#include <QMouseEvent>

PanelDialog::PanelDialog(QWidget* parent)
    : QDialog(parent)
{
}

void PanelDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !isMaximized() && !dragging) {
        dragging = true;
        // Pointer at (110, 70), frame at (100, 50): the offset is (10, 20).
        dragOffset = event->screenPos().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void PanelDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging) {
        move(event->screenPos().toPoint() - dragOffset);
        dragOffset = event->screenPos().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mouseMoveEvent(event);
}

void PanelDialog::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    QDialog::mouseReleaseEvent(event);
}
