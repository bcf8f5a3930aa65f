#ifndef QFRAMELESSWIDGET_H
#define QFRAMELESSWIDGET_H

#include <QWidget>

class QFramelessHelper;

// A plain widget without a system frame; its QFramelessHelper gives it resize
// borders, caption dragging and maximise/restore.
class QFramelessWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QFramelessWidget(QWidget* parent = nullptr, bool resizable = true, bool shadow = true,
                              bool native = true);

    QFramelessHelper* framelessHelper() const { return m_framelessHelper; }

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    QFramelessHelper* m_framelessHelper = nullptr;
};

#endif
