/*
 * Lays a borderless tool button over the right end of a line edit. Clicking it clears the text,
 * and the resulting text change hides the button again.
 */
#include "lineeditclear.h"

#include <QStyle>
#include <QToolButton>

LineEditClear::LineEditClear(QWidget* parent)
    : QLineEdit(parent)
    , m_clearButton(new QToolButton(this))
{
    m_clearButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear"),
                                            QIcon(QStringLiteral(":/icons/oxygen/32x32/actions/edit-clear.png"))));
    m_clearButton->setCursor(Qt::ArrowCursor);
    m_clearButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    m_clearButton->hide();
    connect(m_clearButton, &QToolButton::clicked, this, &QLineEdit::clear);
    connect(this, &QLineEdit::textChanged, this, &LineEditClear::updateCloseButton);
    const QSize hint = minimumSizeHint();
    // Button height plus the frame on both sides and 2 spare pixels: a 16 pixel button and a 2
    // pixel frame need 22.
    const int side = m_clearButton->sizeHint().height() + 2 * frameWidth() + 2;
    setMinimumSize(qMax(hint.width(), side), qMax(hint.height(), side));
}

int LineEditClear::frameWidth() const
{
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

void LineEditClear::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const QSize size = m_clearButton->sizeHint();
    // bottom() is the height minus one, hence the 1 added back: in a 30 pixel edit a 16 pixel
    // button lands at y = 7.
    m_clearButton->move(rect().right() - frameWidth() - size.width(), (rect().bottom() + 1 - size.height()) / 2);
}

void LineEditClear::updateCloseButton(const QString& text)
{
    m_clearButton->setVisible(!text.isEmpty());
}
