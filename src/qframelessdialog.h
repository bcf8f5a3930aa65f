#ifndef QFRAMELESSDIALOG_H
#define QFRAMELESSDIALOG_H

#include <QDialog>

class QFramelessHelper;

// A dialog without a system frame; its QFramelessHelper gives it resize
// borders, caption dragging and maximise/restore.
class QFramelessDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QFramelessDialog(QWidget* parent = nullptr, bool resizable = true, bool shadow = true,
                              bool native = true);

    QFramelessHelper* framelessHelper() const { return m_framelessHelper; }

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    QFramelessHelper* m_framelessHelper = nullptr;
};

#endif
