#ifndef QFRAMELESSHELPER_H
#define QFRAMELESSHELPER_H

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;
class QMouseEvent;

// Gives a frameless top-level window resize borders, a draggable title bar
// and maximise/restore on a caption double-click. The hit test decides what a
// point of the window is; presses on borders and caption are handed to the
// window system through QWindow::startSystemResize and startSystemMove.
class QFramelessHelper : public QObject
{
    Q_OBJECT
public:
    // What a point of the window is, as the window system would see it.
    enum HitArea {
        Client,
        Caption,
        // A caption point over a menu bar: left to the widget under it.
        Default,
        Left,
        Right,
        Top,
        Bottom,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight
    };
    Q_ENUM(HitArea)

    QFramelessHelper(QWidget* window, bool resizable, bool shadow, bool native,
                     QObject* parent = nullptr);

    // The area at a point given in window coordinates.
    HitArea hitTest(const QPoint& pos) const;
    // The window edges a border area resizes; none for the other areas.
    static Qt::Edges edgesOf(HitArea area);
    static Qt::CursorShape cursorOf(HitArea area);

    bool isMaximized() const;
    int borderWidth() const { return m_borderWidth; }
    bool isMovable() const { return m_movable; }
    bool isResizable() const { return m_resizable; }
    bool hasShadow() const { return m_shadow; }
    bool isNative() const { return m_native; }
    QWidget* titleBar() const { return m_titleBar; }
    QWidget* window() const { return m_window; }

    void setBorderWidth(int width) { m_borderWidth = width; }
    void setMovable(bool movable) { m_movable = movable; }
    void setResizable(bool resizable) { m_resizable = resizable; }
    void setTitleBar(QWidget* titleBar);
    // Contents margins of the maximised window. The window manager fits a
    // frameless window into the work area, so none are needed by default.
    void setMaximizedMargins(const QMargins& margins) { m_maximizedMargins = margins; }

    // Native messages are only looked at on Windows; elsewhere none is handled.
    bool nativeEvent(const QByteArray& eventType, void* message, long* result);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void maximizedChanged(bool maximized);

public slots:
    void showMinimized();
    void showMaximized();
    void showNormal();
    void switchMaximizedNormal();

private:
    void fillScreenWithoutWindowManager();
    void onWindowStateChanged();
    void watchWindowHandle();
    bool handleWindowMouse(QEvent* event);
    void updateCursor(HitArea area, const QPoint& pos);

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    QPointer<QWidget> m_titleBar;
    int m_borderWidth = 8;
    bool m_movable = true;
    bool m_resizable;
    bool m_shadow;
    bool m_native;
    bool m_edgeCursor = false;
    QMargins m_maximizedMargins;
    QRect m_geometryBeforeFill;
    bool m_filledScreen = false;
};

#endif
