/*
 * Removes the dialog's frame and puts an even shadow around its panel.
 */
#include "panellook.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace PanelLook {

void apply(QWidget* dialog, QWidget* panel, Qt::WindowFlags extraFlags)
{
    // Qt hides a visible widget when its window flags change, so call this before the dialog is
    // shown.
    dialog->setWindowFlags(dialog->windowFlags() | extraFlags | Qt::FramelessWindowHint
                           | Qt::WindowMinimizeButtonHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    auto shadow = new QGraphicsDropShadowEffect(dialog);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(38, 78, 119, 127));
    shadow->setBlurRadius(12);
    panel->setGraphicsEffect(shadow);
}

}
