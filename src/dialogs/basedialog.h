#ifndef BASEDIALOG_H
#define BASEDIALOG_H

#include <QDialog>
#include <QRect>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The look and window behaviour of the program's own dialogs: frameless and
// translucent with a shadow border, an optional caption with title and close
// button, a content frame for the subclass, dragging by the caption zone,
// resizing from the border and maximise/restore by double-click. Escape,
// Return and Enter do not close it unless the subclass allows them.
class BaseDialog : public QDialog
{
    Q_OBJECT
public:
    // Bits of the edges a border press resizes.
    enum Edge { RightEdge = 1, BottomEdge = 2, LeftEdge = 4, TopEdge = 8 };

    explicit BaseDialog(QWidget* parent = nullptr, bool shadow = true);

    // The content area; subclasses lay out their widgets in it.
    QFrame* mainFrame() const { return m_mainFrame; }
    QLabel* captionLabel() const { return m_captionLabel; }
    QPushButton* closeButton() const { return m_closeButton; }

    void setMovable(bool movable) { m_movable = movable; }
    void setDoubleClickMaximize(bool enabled) { m_doubleClickMaximize = enabled; }
    void setResizable(bool resizable);
    void setCaptionHeight(int height);
    void setTitle(const QString& title);
    void setCaptionVisible(bool visible);
    // The program's logo at the left of the caption; hidden unless a dialog asks for it.
    void setLogoVisible(bool visible);
    QLabel* logoLabel() const { return m_logoLabel; }
    void setCloseButtonVisible(bool visible);
    void setBorderRadius(int radius);

    bool isMovable() const { return m_movable; }
    bool isResizable() const { return m_resizable; }
    bool isCaptionVisible() const { return m_captionVisible; }
    bool allowsClosingKeys() const { return m_allowClosingKeys; }
    int captionHeight() const { return m_captionHeight; }
    int shadowWidth() const { return m_shadow ? kShadowWidth : 0; }

    // Fits the dialog around the content frame (and caption) and centres it.
    void adjustToContent();
    void resizeDialog(int width, int height);
    // The content frame in screen coordinates.
    QRect contentGeometry() const;
    virtual QPoint offsetPosition() const;

    // Centres on the parent, or on the first screen without parent or when forced.
    static void centerOnParent(QWidget* widget, bool forceScreen = false);

    static constexpr int kShadowWidth = 20;

signals:
    void windowShowState(bool maximized);

public slots:
    void maximizedOrNormalWindow();
    void minimizedWindow();
    void onCaptionCloseBtnClick();

protected:
    // Lets Escape, Return and Enter reach QDialog; set in a subclass constructor.
    void setAllowClosingKeys(bool allow) { m_allowClosingKeys = allow; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    bool m_allowClosingKeys = false;

private:
    int edgesAt(const QPoint& globalPos) const;
    void updateCursor(const QPoint& globalPos);
    void resizeFromBorder(const QPoint& globalPos);
    void moveByCaption(const QPoint& globalPos);
    void applyCaptionStyle();

    QWidget* m_centralWidget;
    QVBoxLayout* m_centralLayout;
    QLabel* m_captionLabel;
    QLabel* m_logoLabel;
    QPushButton* m_closeButton;
    QFrame* m_mainFrame;

    bool m_shadow;
    bool m_resizable = false;
    bool m_resizing = false;
    int m_resizeEdges = 0;
    QPoint m_pressPoint;
    QRect m_pressGeometry;
    bool m_movable = false;
    bool m_moving = false;
    QPoint m_dragOffset;
    bool m_doubleClickMaximize = false;
    int m_captionHeight = 30;
    bool m_captionVisible = false;
};

#endif
