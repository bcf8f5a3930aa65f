/*
 * Hands the dialog to a QFramelessHelper, which it also parents, and lets that helper alone answer
 * native events, without calling QDialog's handler.
 */
#include "qframelessdialog.h"

#include "qframelesshelper.h"

QFramelessDialog::QFramelessDialog(QWidget* parent, bool resizable, bool shadow, bool native)
    : QDialog(parent)
{
    m_framelessHelper = new QFramelessHelper(this, resizable, shadow, native, this);
}

bool QFramelessDialog::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    return m_framelessHelper ? m_framelessHelper->nativeEvent(eventType, message, result) : false;
}
