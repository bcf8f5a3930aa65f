/*
 * Reports the widget's top-left corner in global screen coordinates.
 */
#include "qmlview.h"

#include <QWidget>

QmlView::QmlView(QWidget* view)
    : QObject(view)
    , m_view(view)
{
}

QPoint QmlView::pos() const
{
    return m_view->mapToGlobal(QPoint(0, 0));
}
