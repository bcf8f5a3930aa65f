#include "textviewerdialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "settings.h"
#include "util.h"

TextViewerDialog::TextViewerDialog(QWidget* parent)
    : BaseDialog(parent)
    , m_textEdit(new QPlainTextEdit)
{
    setCaptionVisible(true);
    setCloseButtonVisible(true);
    setMovable(true);
    setResizable(true);
    setAllowClosingKeys(true);
    m_textEdit->setReadOnly(true);
    m_textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close);
    connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, this, &TextViewerDialog::onSaveClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(mainFrame());
    layout->addWidget(m_textEdit);
    layout->addWidget(buttons);
    resizeDialog(760, 520);
    connect(this, &QWidget::windowTitleChanged, this, &BaseDialog::setTitle);
}

void TextViewerDialog::setText(const QString& text)
{
    m_textEdit->setPlainText(text);
}

QString TextViewerDialog::text() const
{
    return m_textEdit->toPlainText();
}

bool TextViewerDialog::saveTo(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(text().toUtf8());
    return file.commit();
}

void TextViewerDialog::onSaveClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Text"), KadrionSettings::singleton().savePath(),
                                                      tr("Text Documents (*.txt);;All Files (*)"), nullptr,
                                                      Util::getFileDialogOptions());
    if (path.isEmpty())
        return;
    if (!saveTo(path))
        QMessageBox::warning(this, windowTitle(), tr("Unable to write file %1").arg(QFileInfo(path).fileName()));
}
