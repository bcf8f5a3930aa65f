#ifndef TASKBARPROGRESS_H
#define TASKBARPROGRESS_H

#include <QPointer>
#include <QWidget>

// The progress on the program's taskbar or dock entry. On Linux desktops this is
// the launcher-entry message on the session bus that docks and task managers read.
class TaskbarProgress
{
public:
    static TaskbarProgress* instance();

    // Called on every show of the main window; nothing is shown before.
    void setParentWindow(QWidget* window);
    void setProgress(int value);
    void resetProgress();

    bool isVisible() const { return m_visible; }
    int value() const { return m_value; }

private:
    TaskbarProgress() = default;
    void publish();

    QPointer<QWidget> m_window;
    bool m_visible = false;
    int m_value = 0;
};

#endif
