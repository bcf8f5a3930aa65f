/*
 * Builds a frameless window from nested layers and replaces the system's title bar and borders
 * with its own mouse handling. The dialog holds a central widget whose margins leave room for the
 * shadow, and inside it the caption stands above the content frame. A mouse press decides between
 * resizing and moving and records the starting point; move events then act on that state until a
 * release or a loss of focus clears it. Sizing and styling depend on whether the caption is
 * visible, so a subclass settles the caption first, fills the frame, and then fits and rounds the
 * window.
 */
#include "basedialog.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// The images live in the static core library, whose resource object would not
// be linked in without a reference.
static void initChromeImages()
{
    // Q_INIT_RESOURCE declares an external function and must not be expanded inside a namespace,
    // so this function stays outside the anonymous one below. The flag limits the registration to
    // the first dialog built.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(images);
        done = true;
    }
}

namespace {
const char* kCaptionBackground = "rgb(38,40,64)";
const char* kCaptionColor = "#FFFFFF";
const char* kFrameBackground = "rgb(30,32,51)";
const char* kCloseIcon = ":/icons/dark/32x32/window-close.png";
const char* kLogo = ":/icons/kadrion-logo-128.png";
// Margin of the caption drag zone and the border band below and beside it.
const int kBand = 20;
// The cursor shows the right and bottom resize bands narrower than they act.
const int kCursorBand = 15;
}

BaseDialog::BaseDialog(QWidget* parent, bool shadow)
    : QDialog(parent)
    , m_shadow(shadow)
{
    initChromeImages();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto dialogLayout = new QVBoxLayout(this);
    dialogLayout->setSpacing(0);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    m_centralWidget = new QWidget(this);
    m_centralWidget->setObjectName("mainCentralWidget");
    dialogLayout->addWidget(m_centralWidget);
    setStyleSheet(QString("QWidget#mainCentralWidget{border-width: %1px; border-image: "
                          "url(:/image/main_window_shadow.png) %1;}")
                      .arg(kShadowWidth));

    m_centralLayout = new QVBoxLayout(m_centralWidget);
    m_centralLayout->setSpacing(0);
    // 20 with a shadow and 0 without, so a dialog without one gives its content the full area.
    const int margin = shadowWidth();
    m_centralLayout->setContentsMargins(margin, margin, margin, margin);

    m_captionLabel = new QLabel(m_centralWidget);
    m_captionLabel->setObjectName("mainCaptionTitle");
    m_captionLabel->setMinimumSize(0, m_captionHeight);
    m_captionLabel->setMaximumSize(QWIDGETSIZE_MAX, m_captionHeight);
    m_captionLabel->setIndent(24);
    auto captionLayout = new QHBoxLayout(m_captionLabel);
    captionLayout->setContentsMargins(10, 0, 6, 0);
    captionLayout->setSpacing(0);
    // Two thirds of the caption height: the default 30 gives a 20 pixel square for the logo and
    // the close button.
    const int button = 2 * m_captionHeight / 3;
    m_logoLabel = new QLabel(m_captionLabel);
    m_logoLabel->setPixmap(QPixmap(kLogo));
    m_logoLabel->setScaledContents(true);
    m_logoLabel->setMaximumSize(button, button);
    m_logoLabel->hide();
    captionLayout->addWidget(m_logoLabel);
    captionLayout->addStretch();
    m_closeButton = new QPushButton(m_captionLabel);
    m_closeButton->setObjectName("mainCaptionCloseBtn");
    m_closeButton->setMaximumSize(button, button);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet("QPushButton#mainCaptionCloseBtn { border: 0; ;}");
    m_closeButton->setIcon(QIcon(kCloseIcon));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_closeButton, &QPushButton::clicked, this, &BaseDialog::onCaptionCloseBtnClick);
    captionLayout->addWidget(m_closeButton);
    m_centralLayout->addWidget(m_captionLabel);
    applyCaptionStyle();
    m_captionVisible = true;

    m_mainFrame = new QFrame(m_centralWidget);
    m_mainFrame->setObjectName("baseMainFrame");
    m_mainFrame->setFrameShape(QFrame::NoFrame);
    m_centralLayout->addWidget(m_mainFrame);
    // setStyleSheet() replaces the whole sheet, so the frame rule is appended to the existing text
    // to keep the shadow border set above.
    setStyleSheet(styleSheet()
                  + QString("QFrame#baseMainFrame{ background-color: %1; border: 0; }")
                        .arg(kFrameBackground));
}

// Replaces the caption's entire sheet, including corner rules added by setBorderRadius(). A
// caption height change on a visible caption therefore has to come before the rounding.
void BaseDialog::applyCaptionStyle()
{
    m_captionLabel->setStyleSheet(
        QString("QLabel#mainCaptionTitle {background-color: %1; color: %2; font-size: 16px; }")
            .arg(kCaptionBackground, kCaptionColor));
    m_captionLabel->setFixedHeight(m_captionHeight);
    m_captionLabel->setIndent(24);
}

// Without mouse tracking, move events arrive only while a button is held, and the resize cursor
// would not appear on hover. The children cover most of the window, so they need it too. Only
// those that exist now are reached, so call this after the content has been built.
void BaseDialog::setResizable(bool resizable)
{
    m_resizable = resizable;
    setAttribute(Qt::WA_MouseTracking, resizable);
    const auto children = findChildren<QWidget*>();
    for (QWidget* child : children)
        child->setAttribute(Qt::WA_MouseTracking, resizable);
}

void BaseDialog::setCaptionHeight(int height)
{
    m_captionHeight = height;
    // A hidden caption still needs the stored height, because mousePressEvent() and
    // mouseDoubleClickEvent() derive their zones from it.
    if (!m_captionVisible)
        return;
    applyCaptionStyle();
    const int button = 2 * height / 3;
    m_logoLabel->setFixedSize(button, button);
    m_closeButton->setIcon(QIcon(kCloseIcon));
    m_closeButton->setIconSize(QSize(height / 3, height / 3));
    m_closeButton->setFixedSize(button, button);
}

void BaseDialog::setTitle(const QString& title)
{
    m_captionLabel->setText(title);
}

void BaseDialog::setCaptionVisible(bool visible)
{
    // Kept as a separate flag because isVisible() is false for every child until the dialog is
    // shown, while sizing and rounding usually happen in a constructor.
    m_captionVisible = visible;
    m_captionLabel->setVisible(visible);
}

void BaseDialog::setLogoVisible(bool visible)
{
    m_logoLabel->setVisible(visible);
}

void BaseDialog::setCloseButtonVisible(bool visible)
{
    m_closeButton->setVisible(visible);
}

// With a caption, the top corners belong to the caption label and the bottom ones to the frame;
// without it, the frame takes all four. The rules go into the central widget's own sheet, built
// from the dialog's, and so win over the dialog's rules for the same frame.
void BaseDialog::setBorderRadius(int radius)
{
    m_centralWidget->setAttribute(Qt::WA_TranslucentBackground);
    QString sheet = styleSheet();
    if (m_captionVisible) {
        sheet += QString("QFrame#baseMainFrame{ border-bottom-left-radius: %1px; "
                         "border-bottom-right-radius: %1px; } ")
                     .arg(radius);
        m_captionLabel->setStyleSheet(
            m_captionLabel->styleSheet()
            + QString("QLabel#mainCaptionTitle { border-top-left-radius: %1px; "
                      "border-top-right-radius: %1px; } ")
                  .arg(radius));
    } else {
        sheet += QString("QFrame#baseMainFrame{ border-radius: %1px; }").arg(radius);
    }
    m_centralWidget->setStyleSheet(sheet);

    auto effect = new QGraphicsDropShadowEffect(this);
    effect->setBlurRadius(30);
    effect->setColor(QColor(16, 16, 26));
    effect->setOffset(0, 4);
    // The widget takes ownership of the effect and deletes the previous one, so repeated calls do
    // not pile effects up.
    setGraphicsEffect(effect);
}

// Uses the frame's current size, so the form must be set up first. A 400x300 frame with a shadow
// and a 30 pixel caption gives 440x370.
void BaseDialog::adjustToContent()
{
    QSize size = m_mainFrame->size() + QSize(2 * shadowWidth(), 2 * shadowWidth());
    if (m_captionVisible)
        size.rheight() += m_captionLabel->height();
    resize(size);
    centerOnParent(this, false);
}

// Width and height are those of the content; the shadow and a visible caption are added on top.
// The position 0,0 is temporary, since centring follows.
void BaseDialog::resizeDialog(int width, int height)
{
    width += 2 * shadowWidth();
    height += 2 * shadowWidth();
    if (m_captionVisible)
        height += m_captionHeight;
    setGeometry(0, 0, width, height);
    centerOnParent(this, false);
}

QRect BaseDialog::contentGeometry() const
{
    const QPoint origin = pos() + QPoint(shadowWidth(), shadowWidth());
    return QRect(origin, m_mainFrame->size());
}

QPoint BaseDialog::offsetPosition() const
{
    return pos() + QPoint(162, 320);
}

void BaseDialog::centerOnParent(QWidget* widget, bool forceScreen)
{
    if (!widget)
        return;
    QWidget* parent = widget->parentWidget();
    if (!parent || forceScreen) {
        const auto screens = QGuiApplication::screens();
        if (screens.isEmpty())
            return;
        const QSize screen = screens.first()->geometry().size();
        widget->move((screen.width() - widget->width()) / 2,
                     (screen.height() - widget->height()) / 2);
    } else {
        // The parent's origin is mapped to the screen first, so it may itself be a child widget. A
        // parent at x 200, 1000 wide, puts a 440 wide dialog at 200 + 280 = 480.
        widget->move(parent->mapToGlobal(QPoint(0, 0))
                     + QPoint((parent->width() - widget->width()) / 2,
                              (parent->height() - widget->height()) / 2));
    }
}

void BaseDialog::maximizedOrNormalWindow()
{
    if (isMaximized()) {
        // The shadow margins are given back on restore and dropped on maximise, where the content
        // should reach the screen edges.
        const int margin = shadowWidth();
        m_centralLayout->setContentsMargins(margin, margin, margin, margin);
        showNormal();
        emit windowShowState(false);
    } else {
        m_centralLayout->setContentsMargins(0, 0, 0, 0);
        showMaximized();
        emit windowShowState(true);
    }
}

void BaseDialog::minimizedWindow()
{
    showMinimized();
}

void BaseDialog::onCaptionCloseBtnClick()
{
    close();
}

// Takes screen coordinates and returns Edge bits, or 0 away from the border. QRect::right() is the
// last pixel inside: for x 100 and width 400 it is 499, so the bands are 100 to 119 and 480 to
// 499. A corner sets two bits, such as LeftEdge | TopEdge = 12; opposite edges are never combined.
int BaseDialog::edgesAt(const QPoint& g) const
{
    const QRect r = geometry();
    int edges = 0;
    if (g.x() <= r.left() + kBand - 1)
        edges |= LeftEdge;
    else if (g.x() >= r.right() - kBand + 1)
        edges |= RightEdge;
    if (g.y() <= r.top() + kBand - 1)
        edges |= TopEdge;
    else if (g.y() >= r.bottom() - kBand + 1)
        edges |= BottomEdge;
    return edges;
}

void BaseDialog::mousePressEvent(QMouseEvent* event)
{
    if (!m_shadow) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint g = event->globalPos();
    const bool left = event->button() == Qt::LeftButton;
    // Edges are tested before the drag zone because the two overlap: a press in the top band of a
    // resizable dialog resizes it instead of moving it.
    const int edges = m_resizable && left && !isMaximized() ? edgesAt(g) : 0;
    if (edges) {
        m_pressPoint = g;
        m_pressGeometry = geometry();
        m_resizeEdges = edges;
        m_resizing = true;
    } else if (!m_resizing && !isMaximized() && m_movable && left
               && event->pos().y() <= m_captionHeight + kBand - 1) {
        m_moving = true;
        m_dragOffset = g - pos();
    }
    QDialog::mousePressEvent(event);
    // QWidget's press handler marks the event as ignored, so it is accepted again after the base
    // call.
    event->accept();
}

void BaseDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_resizing = false;
    m_moving = false;
    QDialog::mouseReleaseEvent(event);
}

// If focus goes away during a drag, the release may never arrive here; clearing both flags stops
// the window from following the pointer later.
void BaseDialog::focusOutEvent(QFocusEvent* event)
{
    m_resizing = false;
    m_moving = false;
    QDialog::focusOutEvent(event);
}

void BaseDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_shadow && m_doubleClickMaximize) {
        // Positions include the shadow margin, which is 0 while maximised. With a 30 pixel caption
        // the zone is y below 50 normally and below 30 when maximised.
        const int zone = isMaximized() ? m_captionHeight : m_captionHeight + kBand;
        if (event->pos().y() < zone)
            maximizedOrNormalWindow();
    }
    QDialog::mouseDoubleClickEvent(event);
}

void BaseDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_shadow) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    const QPoint g = event->globalPos();
    if (m_resizable && !isMaximized()) {
        updateCursor(g);
        if (m_resizing)
            resizeFromBorder(g);
    }
    if (m_movable && m_moving)
        moveByCaption(g);
    QDialog::mouseMoveEvent(event);
}

void BaseDialog::updateCursor(const QPoint& g)
{
    const QRect r = geometry();
    const bool left = g.x() <= r.left() + kBand - 1;
    const bool right = g.x() >= r.right() - kBand + 1;
    const bool top = g.y() <= r.top() + kBand - 1;
    const bool bottom = g.y() >= r.bottom() - kBand + 1;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Corners come first, since the side tests below would also match them. With right() at 499
    // the corner test starts at x 480, but the plain horizontal cursor only at 485.
    if ((top && left) || (bottom && right))
        shape = Qt::SizeFDiagCursor;
    else if ((bottom && left) || (top && right))
        shape = Qt::SizeBDiagCursor;
    else if (left || g.x() >= r.right() - kCursorBand + 1)
        shape = Qt::SizeHorCursor;
    else if (top || g.y() >= r.bottom() - kCursorBand + 1)
        shape = Qt::SizeVerCursor;
    setCursor(shape);
}

void BaseDialog::resizeFromBorder(const QPoint& g)
{
    const int dx = g.x() - m_pressPoint.x();
    const int dy = g.y() - m_pressPoint.y();
    // Each step starts from the geometry at the press, not the current one, so limited steps do
    // not add up to an error.
    QRect r = m_pressGeometry;
    const int minWidth = m_mainFrame->minimumWidth() + 2 * kShadowWidth;
    const int minHeight = m_mainFrame->minimumHeight() + 2 * kShadowWidth;
    if (m_resizeEdges & RightEdge)
        r.setRight(r.right() + dx);
    if (m_resizeEdges & BottomEdge)
        r.setBottom(r.bottom() + dy);
    if (m_resizeEdges & LeftEdge)
        r.setLeft(qMin(r.left() + dx, r.right() + 1 - minWidth));
    if (m_resizeEdges & TopEdge)
        r.setTop(qMin(r.top() + dy, r.bottom() + 1 - minHeight));
    setGeometry(r);
}

void BaseDialog::moveByCaption(const QPoint& g)
{
    const QPoint requested = g - m_dragOffset;
    QPoint target = requested;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Keeps a strip of the window within reach. For a 440 wide dialog the leftmost x is -390,
        // which leaves 50 pixels showing.
        const QRect area = screen->availableGeometry();
        if (target.y() > area.bottom() - 50)
            target.setY(area.bottom() - 50);
        if (target.x() + 50 >= area.right())
            target.setX(area.right() - 50);
        if (target.x() < 50 - width())
            target.setX(50 - width());
        if (target.y() < -49)
            target.setY(-40);
    }
    move(target);
    // Makes the offset equal to the pointer minus the actual position, which changes it only when
    // the move was limited. With pointer x 2000 and offset 100, a request for 1900 held at 1869
    // makes the offset 131, so the window follows as soon as the pointer turns back.
    m_dragOffset += requested - pos();
}

void BaseDialog::keyPressEvent(QKeyEvent* event)
{
    if (!m_allowClosingKeys) {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // QDialog would reject on Escape and press the default button on Return or Enter.
            // Accepting the key here also keeps it from travelling on to a parent widget.
            event->accept();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}
