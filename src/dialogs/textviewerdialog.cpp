/*
 * Shows plain text in a read-only, unwrapped editor and writes it to a file the user picks. The
 * editor is the only store of the text: setText fills it, text reads it back, and saveTo encodes
 * that as UTF-8, so the Save button and a direct call of saveTo write the same bytes. The
 * constructor builds the widgets in code inside the base dialog's frame and wires both buttons.
 */
#include "textviewerdialog.h"

#include <QHBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings.h"
#include "util.h"

TextViewerDialog::TextViewerDialog(QWidget* parent)
    : BaseDialog(parent)
    , m_textEdit(new QPlainTextEdit)
{
    setCaptionHeight(40);
    setCaptionVisible(true);
    m_textEdit->setObjectName(QStringLiteral("plainTextEdit"));
    m_textEdit->setReadOnly(true);
    // Nothing can be typed here, so an undo history would have no use.
    m_textEdit->setUndoRedoEnabled(false);
    m_textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(mainFrame());
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(24, 24, 24, 24);
    // The editor was created without a parent; adding it to the frame's layout gives it one, which
    // then deletes it.
    layout->addWidget(m_textEdit);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addStretch(1);
    auto* save = new QPushButton(tr("Save"));
    save->setObjectName(QStringLiteral("btnSave"));
    auto* close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    mainFrame()->resize(720, 402);
    adjustToContent();
    setBorderRadius(5);
    setFocus();
    // Escape closes the viewer.
    setAllowClosingKeys(true);
    setTitle(tr("Application log"));
    setMovable(true);
    setResizable(true);
    setCloseButtonVisible(false);
    connect(save, &QPushButton::clicked, this, &TextViewerDialog::onSaveClicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // A caller's setWindowTitle also reaches setTitle through this, replacing the log title set
    // above.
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
    return Util::writeFileAtomically(path, text().toUtf8());
}

void TextViewerDialog::onSaveClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Text"), Util::existingFolder(KadrionSettings::singleton().savePath()),
                                                      tr("Text Documents (*.txt);;All Files (*)"), nullptr,
                                                      Util::getFileDialogOptions());
    // An empty path means the user cancelled. When warnIfNotWritable returns true the save ends
    // here and saveTo is not tried.
    if (path.isEmpty() || Util::warnIfNotWritable(path, this, tr("Save Text")))
        return;
    if (!saveTo(path))
        QMessageBox::warning(this, windowTitle(), tr("Unable to write file %1").arg(QFileInfo(path).fileName()));
}
