#include "timespinbox.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QRegExpValidator>
#include <limits>

#include "mltcontroller.h"

namespace {

// The current producer when there is a valid one, else a throw-away colour
// producer on the profile, so conversions always follow the profile's rate.
template <class Convert>
auto withTimeProducer(Convert convert)
{
    Mlt::Controller& controller = Mlt::Controller::singleton();
    Mlt::Producer* current = controller.producer();
    if (current && current->is_valid())
        return convert(*current);
    Mlt::Producer colour(controller.profile(), "color", "black");
    return convert(colour);
}

} // namespace

QString framesToTimecode(int frames)
{
    return withTimeProducer([frames](Mlt::Producer& producer) {
        return QString::fromLatin1(producer.frames_to_time(frames, mlt_time_smpte_df));
    });
}

TimeSpinBox::TimeSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    auto edit = new TimeSpinBoxLineEdit;
    setLineEdit(edit);
    connect(edit, &QLineEdit::textEdited, this, [this] { m_editing = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { m_editing = false; });
    setRange(0, std::numeric_limits<int>::max());
    setFixedWidth(fontMetrics().boundingRect("_HHH:MM:SS;MMM_").width());
    setAlignment(Qt::AlignRight);
    m_validator = new QRegExpValidator(QRegExp("^\\s*(\\d*:){0,2}(\\d*[.;:])?\\d*\\s*$"), this);
    setValue(0);
}

void TimeSpinBox::keyPressEvent(QKeyEvent* event)
{
    QSpinBox::keyPressEvent(event);
    // Keep Return in the field: it must not press the dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit timeEntered(value());
    }
}

QValidator::State TimeSpinBox::validate(QString& input, int& pos) const
{
    return m_validator->validate(input, pos);
}

int TimeSpinBox::valueFromText(const QString& text) const
{
    const QByteArray time = text.toLatin1();
    return withTimeProducer([&time](Mlt::Producer& producer) {
        return producer.time_to_frames(time.constData());
    });
}

QString TimeSpinBox::textFromValue(int value) const
{
    return framesToTimecode(value);
}

TimeSpinBoxLineEdit::TimeSpinBoxLineEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_selectOnMousePress(false)
{
}

void TimeSpinBoxLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    selectAll();
    m_selectOnMousePress = true;
}

void TimeSpinBoxLineEdit::focusOutEvent(QFocusEvent* event)
{
    // Focus moved away by the program (e.g. a popup): keep the selection and
    // do not finish editing.
    if (event->reason() == Qt::OtherFocusReason) {
        event->ignore();
        return;
    }
    QLineEdit::focusOutEvent(event);
}

void TimeSpinBoxLineEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (m_selectOnMousePress) {
        selectAll();
        m_selectOnMousePress = false;
    }
}
