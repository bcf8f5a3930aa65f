#ifndef WINDOWFOCUSKEEPER_H
#define WINDOWFOCUSKEEPER_H

#include <QObject>

class QWidget;

// Gives a window the keyboard focus when it is shown and again when a dialog
// it opened closes. Without a window manager that hands it back, the focus
// otherwise stays nowhere until the user clicks the window.
class WindowFocusKeeper : public QObject
{
public:
    // Watches the application's events for the window, which owns the keeper.
    explicit WindowFocusKeeper(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isDialogOfWindow(QObject* object) const;
    void activateLater();

    QWidget* m_window;
};

#endif // WINDOWFOCUSKEEPER_H
