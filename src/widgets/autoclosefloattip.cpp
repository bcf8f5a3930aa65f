/*
 * Shows short messages in a bubble that deletes itself when closed, by its timer or by a caller.
 * The two named kinds each have a file-level pointer, and showTip() closes the previous tip of
 * that kind before it makes the next. showAt() bypasses those pointers, so its tips can overlap.
 */
#include "autoclosefloattip.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These become null by themselves when a tip is deleted, so a tip closed by its timer leaves no
// dangling pointer.
QPointer<AutoCloseFloatTip> newFeaturesTip;
QPointer<AutoCloseFloatTip> formatsTip;

// The bubble's pointer: a small white triangle pointing down.
QPixmap pointerImage()
{
    QPixmap pixmap(14, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(14, 0), QPoint(7, 10)}));
    return pixmap;
}

void closeTip(QPointer<AutoCloseFloatTip>& tip)
{
    // Closing deletes the tip later, from the event loop. Clearing the pointer makes it count as
    // gone at once.
    if (tip)
        tip->close();
    tip = nullptr;
}

void showTip(QPointer<AutoCloseFloatTip>& tip, QWidget* anchor, const QString& text)
{
    if (!anchor)
        return;
    closeTip(tip);
    tip = new AutoCloseFloatTip(anchor);
    tip->setMessage(text);
    // The measured width covers the text without the bubble's margins. For a text 200 wide over an
    // anchor of 1000 by 600, the tip's top left corner lands at (400, 270) inside the anchor.
    const int width = AutoCloseFloatTip::textWidth(text, tip->findChild<QLabel*>("msgText")->font());
    tip->findChild<QLabel*>("triWidgetMid")->hide();
    tip->move(anchor->mapToGlobal(QPoint((anchor->width() - width) / 2, anchor->height() / 2 - 30)));
    tip->show();
}

} // namespace

AutoCloseFloatTip::AutoCloseFloatTip(QWidget* parent)
    : QDialog(parent)
    , m_pointer(new QLabel(this))
    , m_text(new QLabel)
{
    setObjectName(QStringLiteral("AutoCloseFloatTip"));
    setWindowTitle(tr("Message"));
    resize(266, 40);
    setMinimumHeight(40);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closed tips go with their parent at the latest; closing hides them now.
    setAttribute(Qt::WA_DeleteOnClose);

    // showTip() finds this label and "msgText" by object name, so a renamed label must be renamed
    // there too.
    m_pointer->setObjectName(QStringLiteral("triWidgetMid"));
    m_pointer->setPixmap(pointerImage());
    // The pointer is placed by hand, outside the layout. The 10 pixels of spacing below the bubble
    // leave room for its height.
    m_pointer->setGeometry(240, 30, 14, 10);

    auto column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto bubble = new QWidget(this);
    bubble->setObjectName(QStringLiteral("widget_2"));
    bubble->setAttribute(Qt::WA_StyledBackground);
    bubble->setStyleSheet(QStringLiteral("background: white;\nborder-radius: 8px;"));
    auto row = new QHBoxLayout(bubble);
    row->setObjectName(QStringLiteral("horizontalLayout_3"));
    row->setSpacing(11);
    row->setContentsMargins(14, 4, 14, 4);
    m_text->setObjectName(QStringLiteral("msgText"));
    m_text->setStyleSheet(QStringLiteral(
        "border: 0;\nbackground: none;\nfont-size: 14px;\nfont-family: Open Sans;\ncolor: #10101A;"));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setText(tr("New Features are coming soon..."));
    row->addWidget(m_text);
    column->addWidget(bubble);
    column->addSpacing(10);
    // The bubble was created after the pointer and would otherwise be stacked above it.
    m_pointer->raise();

    // The timer is bound to this tip, so it does nothing if the tip was deleted earlier.
    QTimer::singleShot(kLifetimeMs, this, &QWidget::close);
}

AutoCloseFloatTip::~AutoCloseFloatTip() = default;

void AutoCloseFloatTip::setMessage(const QString& text)
{
    m_text->setText(text);
    // Half of the pointer's 14 pixels is 7, so at the initial width of 266 it starts at 126. The
    // width is read now; a later resize does not move the pointer.
    m_pointer->move(width() / 2 - 7, 30);
}

QString AutoCloseFloatTip::message() const
{
    return m_text->text();
}

int AutoCloseFloatTip::textWidth(const QString& text, const QFont& font)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

void AutoCloseFloatTip::showNewFeaturesTip(QWidget* anchor)
{
    showTip(newFeaturesTip, anchor, tr("New Features are coming soon..."));
}

void AutoCloseFloatTip::showFormatsTip(QWidget* anchor)
{
    showTip(formatsTip, anchor, tr("Currently only formats such as MP4/MOV/JPG/PNG/MP3 are supported"));
}

void AutoCloseFloatTip::closeNewFeaturesTip()
{
    closeTip(newFeaturesTip);
}

void AutoCloseFloatTip::closeFormatsTip()
{
    closeTip(formatsTip);
}

// Null before the first tip and again as soon as the current one is closed.
AutoCloseFloatTip* AutoCloseFloatTip::currentNewFeaturesTip()
{
    return newFeaturesTip;
}

void AutoCloseFloatTip::showAt(QWidget* parent, const QString& text, const QPoint& globalPosition)
{
    auto tip = new AutoCloseFloatTip(parent);
    tip->setMessage(text);
    tip->move(globalPosition);
    tip->show();
}
