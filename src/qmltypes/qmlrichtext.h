/*
 * Declares an object that QML drives by setting the target item and keeping the cursor and
 * selection positions up to date; the format properties then act at that place. The target has to
 * come first, as it supplies the document that every edit needs. The text property is separate
 * from that document: it holds what was last loaded or assigned, not what has been typed since.
 */
#ifndef QMLRICHTEXT_H
#define QMLRICHTEXT_H

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

class QQuickItem;
class QTextDocument;

// The formatted text of a QML text-editing item: formats at its cursor or
// selection, tables, plain pastes, and loading or saving it as a file.
class QmlRichText : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition NOTIFY cursorPositionChanged)
    Q_PROPERTY(int selectionStart READ selectionStart WRITE setSelectionStart NOTIFY selectionStartChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY selectionEndChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment NOTIFY alignmentChanged)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged)
    Q_PROPERTY(bool italic READ italic WRITE setItalic NOTIFY italicChanged)
    Q_PROPERTY(bool underline READ underline WRITE setUnderline NOTIFY underlineChanged)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QUrl fileUrl READ fileUrl WRITE setFileUrl NOTIFY fileUrlChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QSizeF size READ size NOTIFY sizeChanged)

public:
    QmlRichText();

    QQuickItem* target() const { return m_target; }
    // Looks up the item's document once, here; the other methods use the stored pointer.
    void setTarget(QQuickItem* target);
    int cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(int position);
    int selectionStart() const { return m_selectionStart; }
    // Only stores the value; it is read with the selection end when the next cursor is built, and
    // equal ends mean no selection.
    void setSelectionStart(int position) { m_selectionStart = position; }
    int selectionEnd() const { return m_selectionEnd; }
    void setSelectionEnd(int position) { m_selectionEnd = position; }
    QColor textColor() const;
    QString fontFamily() const;
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);
    bool bold() const;
    bool italic() const;
    bool underline() const;
    int fontSize() const;
    QUrl fileUrl() const { return m_fileUrl; }
    QString text() const { return m_text; }
    // The size of the laid-out document, or an invalid size while there is none.
    QSizeF size() const;

public slots:
    void setBold(bool bold);
    void setItalic(bool italic);
    void setUnderline(bool underline);
    void setFontSize(int size);
    void setTextColor(const QColor& color);
    void setFontFamily(const QString& family);
    void setFileUrl(const QUrl& url);
    void setText(const QString& text);
    // Any fileType containing "htm" writes HTML and everything else writes plain text, both
    // encoded as UTF-8. Failure to open the file is reported through error().
    void saveAs(const QUrl& url, const QString& fileType);
    // The column count includes the one holding the row labels.
    void insertTable(int rows = 1, int columns = 2, int border = 0);
    void indentLess();
    void indentMore();
    void pastePlain();

signals:
    void targetChanged();
    void cursorPositionChanged();
    void selectionStartChanged();
    void selectionEndChanged();
    void fontFamilyChanged();
    void textColorChanged();
    void alignmentChanged();
    void boldChanged();
    void italicChanged();
    void underlineChanged();
    void fontSizeChanged();
    void fileUrlChanged();
    void textChanged();
    void error(const QString& message);
    void sizeChanged();

private:
    QTextCursor selectionCursor() const;
    // Gives an empty format when there is no document.
    QTextCharFormat charFormat() const;
    void applyCharFormat(const QTextCharFormat& format);
    void emitFormatChanged();
    void changeIndent(int delta);
    void loadFile(const QString& path);
    QString tableHtml(int rows, int columns, int border) const;

    QQuickItem* m_target = nullptr;
    // Belongs to the target's text document object and is not deleted here; null until a target
    // provides one.
    QTextDocument* m_document = nullptr;
    // Starts at -1, so that a first report of position 0 still counts as a change and announces
    // the formats.
    int m_cursorPosition = -1;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    QUrl m_fileUrl;
    QString m_text;
};

#endif
