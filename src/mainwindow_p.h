#ifndef MAINWINDOW_P_H
#define MAINWINDOW_P_H

// Shared by the files of MainWindow's implementation only.

#include <QByteArray>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include "logger.h"
#include "mltcontroller.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"

namespace MainWindowShared {

inline Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

inline KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// A question in the program's own modality; the answer is the button pressed.
inline QMessageBox::StandardButton askUser(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::Yes,
                                           QMessageBox::StandardButton escapeButton = QMessageBox::No)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, parent);
    box.setWindowModality(QmlApplication::dialogModality());
    box.setWindowFlags(box.windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    LOG_INFO() << "asking:" << text;
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// While the media bin plays in the project tab, the player's in and out sit on
// it; for as long as this lives the current producer spans its whole length,
// so the bin is written whole.
class WholeCurrentProducer
{
public:
    explicit WholeCurrentProducer(bool widen)
        : m_producer(widen ? mlt().producer() : nullptr)
    {
        if (!m_producer || !m_producer->is_valid()) {
            m_producer = nullptr;
            return;
        }
        m_in = m_producer->get_in();
        m_out = m_producer->get_out();
        m_producer->set_in_and_out(0, m_producer->get_length() - 1);
    }
    ~WholeCurrentProducer()
    {
        if (m_producer)
            m_producer->set_in_and_out(m_in, m_out);
    }
    WholeCurrentProducer(const WholeCurrentProducer&) = delete;
    WholeCurrentProducer& operator=(const WholeCurrentProducer&) = delete;

private:
    Mlt::Producer* m_producer;
    int m_in = 0;
    int m_out = 0;
};

// Connects what a panel declares, found by name since the panels share no Qt base.
inline bool hasSignal(QObject* object, const char* signature)
{
    return object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature)) >= 0;
}

inline bool hasSlot(QObject* object, const char* signature)
{
    return object->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signature)) >= 0;
}

} // namespace MainWindowShared

#endif
