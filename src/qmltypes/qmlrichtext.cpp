/*
 * Edits a text item's QTextDocument through short-lived cursors built from the stored cursor and
 * selection positions. The getters read the format at that cursor; the setters fill a format with
 * just the property to change, merge it into the document and announce it. Loading puts the
 * decoded text in m_text and leaves the document's content alone, while saving reads the document.
 * Without a document the getters return defaults and edits change nothing.
 */
#include "qmltypes/qmlrichtext.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <QTextCodec>
#include <QTextDocument>

namespace {

// setBold() writes one of these two weights and bold() compares with the first.
const int kBold = QFont::Bold;    // 75
const int kNormal = QFont::Normal; // 50

// Goes in front of plain text in loadFile(). The pre-wrap rule keeps line breaks and runs of
// spaces, which HTML would otherwise collapse. The body is left open here, and loadFile() appends
// the closing tags.
const char* const kPlainTextHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">"
    "p, li { white-space: pre-wrap; }"
    "body { font-family:Verdana; font-size:72pt; font-weight:600; font-style:normal; color:#ffffff; }"
    "</style></head><body>";

QString localPath(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    return url.toString();
}

} // namespace

QmlRichText::QmlRichText()
{
    qRegisterMetaType<QQuickTextDocument*>("QQuickTextDocument *");
}

void QmlRichText::setTarget(QQuickItem* target)
{
    // Cleared first, so that a null target, or one without a text document, does not leave edits
    // going to the previous item's document.
    m_document = nullptr;
    m_target = target;
    if (!m_target)
        return;
    // Read by property name, so any item with a textDocument property will do; for others the
    // value is null.
    auto textDocument = m_target->property("textDocument").value<QQuickTextDocument*>();
    if (textDocument) {
        m_document = textDocument->textDocument();
        // size() is taken from the document, so every edit may change it.
        connect(m_document, &QTextDocument::contentsChanged, this, &QmlRichText::sizeChanged);
    }
    emit targetChanged();
}

void QmlRichText::setCursorPosition(int position)
{
    if (position == m_cursorPosition)
        return;
    m_cursorPosition = position;
    // The text at the new position may be formatted differently, so every format property is
    // announced.
    emitFormatChanged();
}

// Builds the cursor that reading and editing share. Equal selection ends mean no selection, and
// the cursor then sits at the cursor position; otherwise the anchor is at the start and the
// position at the end. Without a document it is a null cursor, which callers test for.
QTextCursor QmlRichText::selectionCursor() const
{
    if (!m_document)
        return QTextCursor();
    QTextCursor cursor(m_document);
    if (m_selectionStart == m_selectionEnd) {
        cursor.setPosition(m_cursorPosition);
    } else {
        cursor.setPosition(m_selectionStart);
        cursor.setPosition(m_selectionEnd, QTextCursor::KeepAnchor);
    }
    return cursor;
}

// A cursor reports the format of the character before its position. With a selection from 2 to 5
// that is the character at index 4, so a mixed selection shows the format of its last character.
QTextCharFormat QmlRichText::charFormat() const
{
    const QTextCursor cursor = selectionCursor();
    return cursor.isNull() ? QTextCharFormat() : cursor.charFormat();
}

void QmlRichText::applyCharFormat(const QTextCharFormat& format)
{
    QTextCursor cursor = selectionCursor();
    if (cursor.isNull())
        return;
    // With nothing selected, the change applies to the word around the cursor.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    // Merging touches just the properties set in the format; replacing it would wipe the text's
    // other formatting.
    cursor.mergeCharFormat(format);
}

void QmlRichText::emitFormatChanged()
{
    emit fontFamilyChanged();
    emit alignmentChanged();
    emit boldChanged();
    emit italicChanged();
    emit underlineChanged();
    emit fontSizeChanged();
    emit textColorChanged();
}

QColor QmlRichText::textColor() const
{
    if (selectionCursor().isNull())
        return QColor(Qt::black);
    return charFormat().foreground().color();
}

QString QmlRichText::fontFamily() const
{
    if (selectionCursor().isNull())
        return QString();
    return charFormat().font().family();
}

Qt::Alignment QmlRichText::alignment() const
{
    const QTextCursor cursor = selectionCursor();
    if (cursor.isNull())
        return Qt::AlignLeft;
    const Qt::Alignment alignment = cursor.blockFormat().alignment();
    return alignment ? alignment : Qt::AlignLeft;
}

void QmlRichText::setAlignment(Qt::Alignment alignment)
{
    if (!m_document)
        return;
    QTextBlockFormat format;
    format.setAlignment(alignment);
    // Alignment belongs to whole paragraphs, so one that is only partly selected is aligned
    // entirely.
    QTextCursor cursor(m_document);
    cursor.setPosition(m_selectionStart);
    cursor.setPosition(m_selectionEnd, QTextCursor::KeepAnchor);
    cursor.mergeBlockFormat(format);
    emit alignmentChanged();
}

bool QmlRichText::bold() const
{
    // The weight must match exactly; text with no weight set, or with another heavy weight, does
    // not count as bold.
    const QTextCharFormat format = charFormat();
    return format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() == kBold;
}

bool QmlRichText::italic() const
{
    return charFormat().fontItalic();
}

bool QmlRichText::underline() const
{
    return charFormat().fontUnderline();
}

int QmlRichText::fontSize() const
{
    if (selectionCursor().isNull())
        return 0;
    // Qt gives -1 here when the font's size was set in pixels.
    return int(charFormat().font().pointSize());
}

QSizeF QmlRichText::size() const
{
    return m_document ? m_document->size() : QSizeF();
}

void QmlRichText::setBold(bool bold)
{
    QTextCharFormat format;
    format.setFontWeight(bold ? kBold : kNormal);
    applyCharFormat(format);
    emit boldChanged();
}

void QmlRichText::setItalic(bool italic)
{
    QTextCharFormat format;
    format.setFontItalic(italic);
    applyCharFormat(format);
    emit italicChanged();
}

void QmlRichText::setUnderline(bool underline)
{
    QTextCharFormat format;
    // "Off" is written out as NoUnderline, because merging a format without the property would
    // leave the underline in place.
    format.setUnderlineStyle(underline ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    applyCharFormat(format);
    emit underlineChanged();
}

void QmlRichText::setFontSize(int size)
{
    if (selectionCursor().isNull())
        return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    applyCharFormat(format);
    emit fontSizeChanged();
}

void QmlRichText::setTextColor(const QColor& color)
{
    if (selectionCursor().isNull())
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(color));
    applyCharFormat(format);
    emit textColorChanged();
}

void QmlRichText::setFontFamily(const QString& family)
{
    if (selectionCursor().isNull())
        return;
    QTextCharFormat format;
    format.setFontFamily(family);
    // The list is set along with the single name, since a list already on the text would take
    // precedence over it.
    format.setFontFamilies({family});
    applyCharFormat(format);
    emit fontFamilyChanged();
}

void QmlRichText::setText(const QString& text)
{
    // Stops a binding that writes the same text back from signalling forever.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void QmlRichText::setFileUrl(const QUrl& url)
{
    if (url == m_fileUrl)
        return;
    m_fileUrl = url;
    // Loaded before the signal, so listeners to fileUrlChanged already find the new text.
    loadFile(localPath(url));
    emit fileUrlChanged();
}

void QmlRichText::loadFile(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be opened leaves the current text as it was.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    if (Qt::mightBeRichText(QString::fromUtf8(data.constData()))) {
        // Uses the charset the HTML itself declares, or UTF-8 if it declares none.
        QTextCodec* codec = QTextCodec::codecForHtml(data, QTextCodec::codecForName("UTF-8"));
        setText(codec->toUnicode(data));
    } else {
        // A byte order mark selects the UTF codec; without one the bytes are read as Latin-1,
        // which has a character for every byte.
        QTextCodec* codec = QTextCodec::codecForUtfText(data, QTextCodec::codecForName("ISO-8859-1"));
        setText(QString::fromLatin1(kPlainTextHead) + codec->toUnicode(data) + QStringLiteral("</body></html>"));
    }
    // Whatever listeners to setText() wrote into the document counts as loaded, not as the user's
    // edits.
    if (m_document)
        m_document->setModified(false);
    // setText() is silent when the file holds the text already set, so the signal is sent here
    // regardless.
    emit textChanged();
    emitFormatChanged();
}

void QmlRichText::saveAs(const QUrl& url, const QString& fileType)
{
    const bool isHtml = fileType.contains(QLatin1String("htm"));
    const QString extension = isHtml ? QStringLiteral(".html") : QStringLiteral(".txt");
    QString path = url.toLocalFile();
    // The extension is added, not swapped: "notes" saved as HTML becomes "notes.html", and
    // "notes.txt" becomes "notes.txt.html".
    if (!path.endsWith(extension))
        path += extension;
    if (!m_document) {
        emit error(tr("Cannot save: ") + tr("there is no text to save"));
        return;
    }
    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
    if (!isHtml)
        mode |= QIODevice::Text;
    if (!file.open(mode)) {
        emit error(tr("Cannot save: ") + file.errorString());
        return;
    }
    file.write((isHtml ? m_document->toHtml(QByteArray()) : m_document->toPlainText()).toUtf8());
    file.close();
    // The file is closed by now, because a URL that differs from the current one makes
    // setFileUrl() read it back.
    setFileUrl(QUrl::fromLocalFile(path));
}

void QmlRichText::insertTable(int rows, int columns, int border)
{
    QTextCursor cursor = selectionCursor();
    if (cursor.isNull())
        return;
    // A selection is replaced by the table.
    cursor.insertHtml(tableHtml(rows, columns, border));
}

QString QmlRichText::tableHtml(int rows, int columns, int border) const
{
    // The cells take on the format at the cursor. All values go into one arg() call, so a percent
    // sign inside one is not mistaken for a placeholder. The border width also serves as cell
    // padding.
    QString html = QString("<style>table { border-style: solid; border-color: %1 }"
                           "td { font: %2 %3 %4pt %5;color: %1; vertical-align: top; }</style>"
                           "<table width=100% cellspacing=0 cellpadding=%6 border=%6>")
                       .arg(textColor().name(QColor::HexArgb), QString(italic() ? "italic" : "normal"),
                            QString(bold() ? "bold" : "normal"), QString::number(fontSize()), fontFamily(),
                            QString::number(border));
    for (int r = 1; r <= rows; ++r) {
        html += QString("<tr><td>%1 %2</td>").arg(tr("Row")).arg(r);
        // Starts at 2 because the row label fills the first column: 1 row and 2 columns give "Row
        // 1" and "Column 2".
        for (int c = 2; c <= columns; ++c) {
            // Without a border, a narrow empty cell keeps neighbouring columns apart.
            if (border == 0)
                html += "<td width=5%></td>";
            html += QString("<td>%1 %2</td>").arg(tr("Column")).arg(c);
        }
        html += "</tr>";
    }
    return html + "</table>";
}

void QmlRichText::changeIndent(int delta)
{
    QTextCursor cursor = selectionCursor();
    if (cursor.isNull())
        return;
    QTextBlockFormat format;
    // The new level comes from the block at the cursor's position and is given to all selected
    // blocks. It stops at 0, so indenting less at level 0 stays at 0.
    format.setIndent(qMax(0, cursor.blockFormat().indent() + delta));
    cursor.mergeBlockFormat(format);
}

void QmlRichText::indentLess()
{
    changeIndent(-1);
}

void QmlRichText::indentMore()
{
    changeIndent(1);
}

void QmlRichText::pastePlain()
{
    QTextCursor cursor = selectionCursor();
    // Inserting the clipboard's plain text drops its formatting and replaces any selection.
    if (!cursor.isNull())
        cursor.insertText(QGuiApplication::clipboard()->text());
}
