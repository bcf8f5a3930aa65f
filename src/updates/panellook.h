#ifndef PANELLOOK_H
#define PANELLOOK_H

#include <Qt>

class QWidget;

// The update dialogs draw their own white panel: frameless, translucent around
// it, with a soft shadow that the margin leaves room for.
namespace PanelLook {
void apply(QWidget* dialog, QWidget* panel, Qt::WindowFlags extraFlags = {});
}

#endif
