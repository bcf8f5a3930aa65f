/*
 * Exercises QmlRichText against the document of a TextEdit created from inline QML. The init slot
 * builds a new editor and text object before each test, and the tests then edit through
 * QmlRichText and inspect the underlying QTextDocument directly. File tests share one temporary
 * folder, so they use different file names. The last test leaves the target unset to pin down the
 * fallbacks.
 */
#include <QtTest>
#include <QClipboard>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <memory>

#include "qmltypes/qmlrichtext.h"
#include "testsupport.h"

namespace {

// Looks only at direct children of the root frame, so a table nested in another is not found.
// Frames that are not tables fail the cast and are skipped; a document without a table gives null.
QTextTable* firstTable(QTextDocument* document)
{
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        if (auto table = qobject_cast<QTextTable*>(frame))
            return table;
    }
    return nullptr;
}

// Selects from the first to the last cursor position inside the cell, which leaves out the
// neighbouring cells. An empty cell has both positions equal and yields an empty string.
QString cellText(QTextTable* table, int row, int column)
{
    QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

} // namespace

// The rich text object on a real QML text editor's document.
class TestQmlRichText : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the text object goes before the editor it
    // targets, and the editor before its engine. Keep this declaration order.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickItem> m_edit;
    std::unique_ptr<QmlRichText> m_text;

    QTextDocument* document() { return m_edit->property("textDocument").value<QQuickTextDocument*>()->textDocument(); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Qt Test calls this before each test function, and the table test also calls it by hand to
    // start again with an empty-of-tables document.
    void init()
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick 2.12\nTextEdit { textFormat: TextEdit.RichText; text: 'hello world' }",
                          QUrl());
        // A QML error makes create() return null; the check below then prints the component's own
        // message instead of letting later lines use a null editor.
        m_edit.reset(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(m_edit, qPrintable(component.errorString()));
        m_text.reset(new QmlRichText);
        QSignalSpy target(m_text.get(), &QmlRichText::targetChanged);
        m_text->setTarget(m_edit.get());
        QCOMPARE(target.count(), 1);
        m_text->setCursorPosition(0);
    }

    void tablesOfRowsAndColumns()
    {
        m_text->insertTable();
        QTextTable* table = firstTable(document());
        QVERIFY(table);
        // Called without arguments, insertTable gives one row and three columns.
        QCOMPARE(table->rows(), 1);
        QCOMPARE(table->columns(), 3);
        QCOMPARE(cellText(table, 0, 0), QString("Row 1"));
        QCOMPARE(cellText(table, 0, 1), QString());
        QCOMPARE(cellText(table, 0, 2), QString("Column 2"));

        // firstTable returns the earliest table, so without a new document the checks below could
        // read the table inserted above.
        init();
        m_text->insertTable(2, 3, 1);
        table = firstTable(document());
        QVERIFY(table);
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->columns(), 3);
        // Row labels count from one, so row index 1 reads "Row 2". The column label depends on
        // more than the column index: index 2 read "Column 2" in the single row above and reads
        // "Column 3" in this second row.
        QCOMPARE(cellText(table, 1, 0), QString("Row 2"));
        QCOMPARE(cellText(table, 1, 2), QString("Column 3"));
        QCOMPARE(table->format().cellPadding(), 1.0);
        QCOMPARE(table->format().border(), 1.0);
    }

    void formatsApplyToTheWordAtTheCursor()
    {
        // Position 2 lies inside "hello" and nothing is selected, so each format set below has to
        // reach the word around the cursor.
        m_text->setCursorPosition(2);
        QSignalSpy bold(m_text.get(), &QmlRichText::boldChanged);
        m_text->setBold(true);
        QCOMPARE(bold.count(), 1);
        QVERIFY(m_text->bold());
        m_text->setItalic(true);
        m_text->setUnderline(true);
        m_text->setFontSize(30);
        m_text->setTextColor(QColor(10, 20, 30));
        QVERIFY(m_text->italic());
        QVERIFY(m_text->underline());
        QCOMPARE(m_text->fontSize(), 30);
        QCOMPARE(m_text->textColor(), QColor(10, 20, 30));
        // The next word keeps its own format.
        m_text->setCursorPosition(8);
        QVERIFY(!m_text->bold());

        // This separate cursor edits the document behind the object's back while its own cursor
        // stays at 8. The range 7 to 9 covers the characters on both sides of that position, and a
        // weight of 63 must not count as bold.
        QTextCursor cursor(document());
        cursor.setPosition(7);
        cursor.setPosition(9, QTextCursor::KeepAnchor);
        QTextCharFormat heavy;
        heavy.setFontWeight(63);
        cursor.mergeCharFormat(heavy);
        QVERIFY(!m_text->bold());
    }

    void alignmentTakesTheSelectionStartNotTheCursor()
    {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText("second");
        // The first block holds 11 characters and a separator, so the second block starts at
        // position 12.
        const int second = cursor.block().position();
        // The selection and the cursor are set apart on purpose: the setter aligns the block at
        // the selection start, while the getter reports the block at the cursor. With the cursor
        // at 0 it still answers left, and only after moving to the second block does it answer
        // right.
        m_text->setSelectionStart(second);
        m_text->setSelectionEnd(second);
        m_text->setCursorPosition(0);
        m_text->setAlignment(Qt::AlignRight);
        QCOMPARE(document()->findBlock(second).blockFormat().alignment(), Qt::AlignRight);
        QCOMPARE(m_text->alignment(), Qt::Alignment(Qt::AlignLeft));
        m_text->setCursorPosition(second);
        QCOMPARE(m_text->alignment(), Qt::Alignment(Qt::AlignRight));
    }

    void plainFilesAreWrappedInTheDefaultStyleAndReadOnce()
    {
        const QString path = m_dir.filePath("plain.txt");
        TestSupport::writeFile(path, "Just words");
        QSignalSpy url(m_text.get(), &QmlRichText::fileUrlChanged);
        QSignalSpy text(m_text.get(), &QmlRichText::textChanged);
        // Plain text gets wrapped in an HTML page carrying the default font and colour, with the
        // file's words as its body.
        m_text->setFileUrl(QUrl::fromLocalFile(path));
        QVERIFY(m_text->text().contains("font-family:Verdana; font-size:72pt; font-weight:600"));
        QVERIFY(m_text->text().contains("color:#ffffff"));
        QVERIFY(m_text->text().contains("<body>Just words</body>"));
        // Setting the same URL again is ignored, so fileUrlChanged stays at one.
        m_text->setFileUrl(QUrl::fromLocalFile(path));
        QCOMPARE(url.count(), 1);
        QCOMPARE(text.count(), 2);
        // A file that cannot be found still changes the URL, but the text is kept and textChanged
        // is not raised again.
        m_text->setFileUrl(QUrl::fromLocalFile(m_dir.filePath("missing.txt")));
        QCOMPARE(url.count(), 2);
        QCOMPARE(text.count(), 2);
    }

    void saveAsAddsTheSuffixOfItsType()
    {
        // The suffix is appended to the full name rather than replacing ".txt", so the result is
        // title.txt.html. The object's URL then follows the name actually written.
        const QString html = m_dir.filePath("title.txt");
        m_text->saveAs(QUrl::fromLocalFile(html), "html");
        QVERIFY(TestSupport::readFile(html + ".html").contains("hello world"));
        QVERIFY(!QFile::exists(html));
        QCOMPARE(m_text->fileUrl(), QUrl::fromLocalFile(html + ".html"));

        const QString plain = m_dir.filePath("notes");
        m_text->saveAs(QUrl::fromLocalFile(plain), "txt");
        QCOMPARE(TestSupport::readFile(plain + ".txt"), QByteArray("hello world"));

        QSignalSpy error(m_text.get(), &QmlRichText::error);
        // The parent folders do not exist, so opening the file for writing fails and the failure
        // arrives as an error signal.
        m_text->saveAs(QUrl::fromLocalFile(m_dir.filePath("no/such/folder/x")), "txt");
        QCOMPARE(error.count(), 1);
        QVERIFY(error.at(0).at(0).toString().startsWith("Cannot save: "));
    }

    void pastePlainInsertsTheClipboardAsText()
    {
        // The tags have to survive as literal characters in toPlainText; had the clipboard been
        // read as HTML, they would have vanished into formatting.
        QGuiApplication::clipboard()->setText("<b>not bold</b>");
        m_text->setCursorPosition(0);
        m_text->pastePlain();
        QVERIFY(document()->toPlainText().startsWith("<b>not bold</b>hello"));
    }

    void withoutATargetTheReadersFallBack()
    {
        QmlRichText alone;
        QCOMPARE(alone.textColor(), QColor(Qt::black));
        QCOMPARE(alone.alignment(), Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(alone.fontSize(), 0);
        QSignalSpy bold(&alone, &QmlRichText::boldChanged);
        // Even with no target, setBold raises its signal, whereas inserting a table simply has no
        // effect and saving reports an error.
        alone.setBold(true);
        alone.insertTable();
        QCOMPARE(bold.count(), 1);
        QSignalSpy error(&alone, &QmlRichText::error);
        alone.saveAs(QUrl::fromLocalFile(m_dir.filePath("nothing")), "txt");
        QCOMPARE(error.count(), 1);
    }
};

QTEST_MAIN(TestQmlRichText)
#include "tst_qmlrichtext.moc"
