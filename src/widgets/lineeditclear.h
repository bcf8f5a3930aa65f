#ifndef LINEEDITCLEAR_H
#define LINEEDITCLEAR_H

#include <QLineEdit>

class QToolButton;

// A line edit with a clear button at its right end, shown only while there is text.
class LineEditClear : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEditClear(QWidget* parent = nullptr);

    QToolButton* clearButton() const { return m_clearButton; }

public slots:
    void updateCloseButton(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int frameWidth() const;

    QToolButton* m_clearButton;
};

#endif
