#ifndef TEXTVIEWERDIALOG_H
#define TEXTVIEWERDIALOG_H

#include "basedialog.h"

class QPlainTextEdit;

// Shows a read-only text (a job's log or document) that can be saved to a file.
class TextViewerDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit TextViewerDialog(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // Writes the text; false when the file cannot be written.
    bool saveTo(const QString& path) const;

private:
    void onSaveClicked();

    QPlainTextEdit* m_textEdit;
};

#endif
