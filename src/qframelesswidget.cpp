/*
 * Gives a plain widget its frameless helper, owned as a child object, and lets that helper answer
 * the widget's native events.
 */
#include "qframelesswidget.h"

#include "qframelesshelper.h"

QFramelessWidget::QFramelessWidget(QWidget* parent, bool resizable, bool shadow, bool native)
    : QWidget(parent)
{
    m_framelessHelper = new QFramelessHelper(this, resizable, shadow, native, this);
}

bool QFramelessWidget::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    return m_framelessHelper ? m_framelessHelper->nativeEvent(eventType, message, result) : false;
}
