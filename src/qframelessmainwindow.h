#ifndef QFRAMELESSMAINWINDOW_H
#define QFRAMELESSMAINWINDOW_H

#include <QMainWindow>

class QFramelessHelper;

// A main window without a system frame; its QFramelessHelper gives it resize
// borders, caption dragging and maximise/restore.
class QFramelessMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit QFramelessMainWindow(QWidget* parent = nullptr, bool resizable = true, bool shadow = true,
                                  bool native = true);

    QFramelessHelper* framelessHelper() const { return m_framelessHelper; }

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    QFramelessHelper* m_framelessHelper = nullptr;
};

#endif
