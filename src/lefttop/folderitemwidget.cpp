/*
 * Builds a one-line header whose title and count are two plain labels in a horizontal row. The
 * full constructor goes through the short one, and later changes pass through the two setters.
 */
#include "folderitemwidget.h"

#include <QHBoxLayout>
#include <QLabel>

FolderItemWidget::FolderItemWidget(QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(tr("Folder"), this))
    , m_count(new QLabel(tr("0"), this))
{
    setObjectName(QStringLiteral("FolderItemWidget"));
    resize(393, 40);
    setStyleSheet(QStringLiteral("QLabel { font-size: 12px; color: #FFFFff; font-weight: 400; }"));
    auto row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    m_title->setObjectName(QStringLiteral("folder_title_lab"));
    m_count->setObjectName(QStringLiteral("folder_count_lab"));
    m_count->setAlignment(Qt::AlignCenter);
    row->addWidget(m_title);
    // The stretch takes the spare width, which keeps the title at the left and the count at the
    // right.
    row->addStretch();
    row->addWidget(m_count);
}

// Delegating first means both labels exist before the setters write to them.
FolderItemWidget::FolderItemWidget(const QString& title, int count, QWidget* parent)
    : FolderItemWidget(parent)
{
    setTitle(title);
    setCount(count);
}

void FolderItemWidget::setTitle(const QString& text)
{
    m_title->setText(text);
}

void FolderItemWidget::setCount(int count)
{
    m_count->setText(QStringLiteral("%1").arg(count));
}
