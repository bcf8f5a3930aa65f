#include "longuitask.h"

LongUiTask* LongUiTask::s_current = nullptr;
QPointer<QWidget> LongUiTask::s_defaultParent;

LongUiTask::LongUiTask(const QString& title, QWidget* parent)
    : QProgressDialog(title, QString(), 0, 0, parent ? parent : s_defaultParent.data())
{
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setMinimumDuration(2000);
    s_current = this;
}

LongUiTask::~LongUiTask()
{
    // Cleared even when a newer task exists: a later cancel() then does nothing.
    s_current = nullptr;
}

void LongUiTask::updateProgress(const QString& text, int current, int count)
{
    setLabelText(text);
    setRange(0, count - 1);
    setValue(current);
    // Until the modal dialog shows, a key or a click must not start another edit.
    QCoreApplication::processEvents(isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void LongUiTask::allowCancel()
{
    setCancelButtonText(tr("Cancel"));
    connect(this, &QProgressDialog::canceled, this, [this] { m_cancelRequested = true; });
}

void LongUiTask::cancel()
{
    if (s_current)
        s_current->QProgressDialog::cancel();
}

LongUiTask* LongUiTask::current()
{
    return s_current;
}

void LongUiTask::setDefaultParent(QWidget* parent)
{
    s_defaultParent = parent;
}
