/*
 * Holds a frame rate and reports it once an edit is finished. The list and setFps only fill the
 * spin box; fpsChanged comes from the editing-finished handler, which compares the box with the
 * last rate it handled.
 */
#include "frameratewidget.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>

#include "util.h"

FrameRateWidget::FrameRateWidget(QWidget* parent)
    : QWidget(parent)
    , m_fps(0.0)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_fpsSpinner = new QDoubleSpinBox;
    m_fpsSpinner->setObjectName("fpsSpinner");
    // Six decimals hold the listed NTSC rates in full, such as 23.976024.
    m_fpsSpinner->setDecimals(6);
    m_fpsSpinner->setMinimum(1);
    m_fpsSpinner->setMaximum(1000);
    m_fpsSpinner->setValue(25);
    connect(m_fpsSpinner, &QDoubleSpinBox::editingFinished, this, &FrameRateWidget::on_fpsSpinner_editingFinished);
    layout->addWidget(m_fpsSpinner);

    m_fpsComboBox = new QComboBox;
    m_fpsComboBox->setObjectName("fpsComboBox");
    // Only the arrow shows: the list is a shortcut into the spin box.
    m_fpsComboBox->setMaximumWidth(20);
    m_fpsComboBox->addItems({"", "23.976024", "24", "25", "29.970030", "30", "48", "50", "59.940060", "60"});
    connect(m_fpsComboBox, &QComboBox::currentTextChanged, this, &FrameRateWidget::on_fpsComboBox_activated);
    layout->addWidget(m_fpsComboBox);
}

double FrameRateWidget::fps() const
{
    return m_fpsSpinner->value();
}

void FrameRateWidget::setFps(double fps)
{
    // Leaves m_fps alone, so a new rate set here is reported when the spin box next finishes
    // editing.
    m_fpsSpinner->setValue(fps);
}

void FrameRateWidget::on_fpsSpinner_editingFinished()
{
    const double value = m_fpsSpinner->value();
    // m_fps starts at 0, below the box's minimum, so even the initial 25 is reported once.
    if (value == m_fps)
        return;
    // The question takes the focus, which finishes the editing once more.
    m_fps = value;
    const QString caption = tr("Convert Frames/sec");
    // The exact rates from the list, such as 23.976024, match no short form and raise no question.
    if (value == 23.98 || value == 23.976)
        Util::showFrameRateDialog(caption, 24000, m_fpsSpinner, this);
    else if (value == 29.97)
        Util::showFrameRateDialog(caption, 30000, m_fpsSpinner, this);
    else if (value == 47.95)
        Util::showFrameRateDialog(caption, 48000, m_fpsSpinner, this);
    else if (value == 59.94)
        Util::showFrameRateDialog(caption, 60000, m_fpsSpinner, this);
    m_fps = m_fpsSpinner->value();
    emit fpsChanged(m_fps);
}

void FrameRateWidget::on_fpsComboBox_activated(const QString& text)
{
    // The blank first entry leaves the rate as it is.
    if (!text.isEmpty())
        m_fpsSpinner->setValue(text.toDouble());
}
