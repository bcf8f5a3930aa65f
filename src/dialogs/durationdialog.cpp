/*
 * Builds its small form in code and keeps the length solely in the spin box, so a caller sets the
 * frames before showing the dialog and reads them back afterwards.
 */
#include "durationdialog.h"

#include "widgets/timespinbox.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>

DurationDialog::DurationDialog(QWidget* parent)
    : QDialog(parent)
    , m_spinBox(new TimeSpinBox(this))
{
    setObjectName(QStringLiteral("DurationDialog"));
    setWindowModality(Qt::WindowModal);
    resize(209, 101);
    setWindowTitle(tr("Set Duration"));

    auto column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    auto row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    auto label = new QLabel(tr("Duration"), this);
    label->setObjectName(QStringLiteral("label"));
    m_spinBox->setObjectName(QStringLiteral("spinBox"));
    m_spinBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_spinBox->setMinimum(1);
    // Needed because a Qt spin box otherwise stops at 99, which would cut longer lengths short.
    m_spinBox->setMaximum(std::numeric_limits<int>::max());
    row->addWidget(label);
    row->addWidget(m_spinBox);
    row->addStretch();
    // The row was created without a parent; adding it here hands its ownership to the column.
    column->addLayout(row);
    column->addStretch();
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void DurationDialog::setFrames(int frames)
{
    m_spinBox->setValue(frames);
}

// Returns the edited value after Cancel as well, so callers must check the dialog's result before
// using it.
int DurationDialog::frames() const
{
    return m_spinBox->value();
}
