#ifndef FILEDATEDIALOG_H
#define FILEDATEDIALOG_H

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
namespace Mlt {
class Producer;
}

// Edits the creation time the engine keeps on a clip's producer, offering the
// dates found on the producer, the clock, the file system and the file's metadata.
class FileDateDialog : public QDialog
{
    Q_OBJECT

public:
    // The producer is not owned and must outlive the dialog.
    FileDateDialog(const QString& title, Mlt::Producer* producer, QWidget* parent = nullptr);

public slots:
    void accept() override;
    void dateSelected(int index);

private:
    void populateDateOptions(Mlt::Producer* producer);

    Mlt::Producer* m_producer;
    QComboBox* m_dtCombo;
    QDateTimeEdit* m_dtEdit;
};

#endif
