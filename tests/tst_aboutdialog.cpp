/*
 * Checks the about dialog through its public surface: child widgets are looked up by object name
 * and their texts, sizes and positions compared, then key, mouse and language events are sent and
 * the outcome read back. Each test builds its own dialog on the stack, so no widget state passes
 * from one to the next. Tests that need real input or geometry first show the dialog and wait
 * until it is exposed. Two helpers serve them: one reads a label's text, the other plays a mouse
 * drag.
 */
#include "dialogs/aboutdialog.h"
#include "testsupport.h"
#include "updates/checkupdatedlg.h"
#include "updates/updatemanage.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// A missing label gives a marker such as "<no labelDate>" instead of a null dereference, so the
// failed comparison names the widget that was not found.
QString labelText(const QWidget& dialog, const char* name)
{
    auto label = dialog.findChild<QLabel*>(name);
    return label ? label->text() : QString("<no %1>").arg(name);
}

// Sends press, move and release straight to the widget, with `from` in its own coordinates. With
// the widget at (100, 100), from (200, 300) and delta (15, 5), the press is at global (300, 400)
// and the move at (315, 405).
void drag(QWidget* w, const QPoint& from, const QPoint& delta)
{
    // Taken once, before the widget moves, so the global points stay fixed; the local point is
    // worked out anew for each event, since the widget may have moved in between.
    const QPoint origin = w->geometry().topLeft();
    auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        // A move event names no button as its cause, while `buttons` still reports the left one as
        // held; on release it is already up.
        QMouseEvent event(type, global - w->geometry().topLeft(), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    };
    send(QEvent::MouseButtonPress, origin + from, Qt::LeftButton);
    send(QEvent::MouseMove, origin + from + delta, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, origin + from + delta, Qt::NoButton);
}
}

// Qt Test runs each private slot as a test, except that texts_data() feeds its rows to texts().
class TestAboutDialog : public QObject
{
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void layoutOfTheForm();
    void languageChangeKeepsVersionAndDate();
    void escapeCloses();
    void closeButton();
    void closeButtonFollowsResize();
    void updateButtonRunsTheCheckWithItsDialog();
    void dragZone();
};

void TestAboutDialog::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("name") << "labelAppName" << "Qovra";
    QTest::newRow("version") << "labelVersion" << "0.2.1";
    QTest::newRow("date") << "labelDate" << "2022/01/27";
    QTest::newRow("version caption") << "label_3" << "Version:";
    QTest::newRow("date caption") << "label_4" << "Updated: ";
}

void TestAboutDialog::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    AboutDialog dialog;
    QCOMPARE(labelText(dialog, name.toLatin1()), text);
}

void TestAboutDialog::layoutOfTheForm()
{
    AboutDialog dialog;
    auto update = dialog.findChild<QPushButton*>("checkUpdateBtn");
    auto close = dialog.findChild<QPushButton*>("closeBtn");
    // On failure QVERIFY returns from the test, so the pointers below are never null when used.
    QVERIFY(update && close);
    QCOMPARE(update->text(), QString("Check for Updates >"));
    QCOMPARE(close->toolTip(), QString("Close"));
    QCOMPARE(close->size(), QSize(12, 12));
    QVERIFY(!close->icon().isNull());
    QCOMPARE(close->parentWidget(), dialog.mainFrame());

    // The form fills the content frame, which keeps its own name.
    QCOMPARE(dialog.mainFrame()->objectName(), QString("baseMainFrame"));
    QCOMPARE(dialog.mainFrame()->size(), QSize(354, 309));
    QVERIFY(!dialog.isCaptionVisible());
    // isHidden() rather than !isVisible(): this dialog is never shown, so no child would count as
    // visible anyway.
    QVERIFY(dialog.findChild<QLabel*>("mainCaptionTitle")->isHidden());
    // 40 pixels more than the content frame each way: 354 + 40 and 309 + 40.
    QCOMPARE(dialog.size(), QSize(394, 349));
    QVERIFY(dialog.allowsClosingKeys());
    QVERIFY(dialog.isMovable());

    auto logo = dialog.findChild<QLabel*>("label");
    QVERIFY(logo);
    const QPixmap pixmap = logo->pixmap(Qt::ReturnByValue);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(64, 64));
    QVERIFY(!dialog.windowTitle().isEmpty());
}

void TestAboutDialog::languageChangeKeepsVersionAndDate()
{
    AboutDialog dialog;
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the labels can be read without turning the event loop.
    QApplication::sendEvent(&dialog, &change);
    QCOMPARE(labelText(dialog, "labelVersion"), QString("0.2.1"));
    QCOMPARE(labelText(dialog, "labelDate"), QString("2022/01/27"));
    QCOMPARE(labelText(dialog, "labelAppName"), QString("Qovra"));
    QCOMPARE(labelText(dialog, "label_3"), QString("Version:"));
    QCOMPARE(dialog.findChild<QPushButton*>("checkUpdateBtn")->text(),
             QString("Check for Updates >"));
}

void TestAboutDialog::escapeCloses()
{
    AboutDialog dialog;
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(rejected.count(), 1);
}

void TestAboutDialog::closeButton()
{
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

void TestAboutDialog::closeButtonFollowsResize()
{
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto close = dialog.findChild<QPushButton*>("closeBtn");
    // At the initial width of 394 this is x = 327; after the widening by 100 it must be 427.
    QCOMPARE(close->pos(), QPoint(dialog.width() - 12 - 55, 20));
    dialog.resize(dialog.width() + 100, dialog.height());
    QTRY_COMPARE(close->pos(), QPoint(dialog.width() - 12 - 55, 20));
}

void TestAboutDialog::updateButtonRunsTheCheckWithItsDialog()
{
    UpdateManage::instance()->setRequestUrl(QString());
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QString text;
    QWidget* parent = nullptr;
    bool seen = false;
    // Armed before the click, because the click does not return while the modal check dialog is
    // open. Text and parent are copied out while that dialog still exists, and closing it lets the
    // click finish.
    TestSupport::answerNext<CheckUpdateDlg>([&](CheckUpdateDlg* check) {
        text = check->findChild<QLabel*>("tip_txt_lab")->text();
        parent = check->parentWidget();
        check->close();
    }, &seen);
    QTest::mouseClick(dialog.findChild<QPushButton*>("checkUpdateBtn"), Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(parent, &dialog);
    QCOMPARE(text, QString("No update source is configured."));
    QVERIFY(dialog.isVisible());
}

void TestAboutDialog::dragZone()
{
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(100, 100);
    // The top 385 pixels drag the dialog; the strip below does not.
    drag(&dialog, QPoint(200, 300), QPoint(15, 5));
    QCOMPARE(dialog.pos(), QPoint(115, 105));
    drag(&dialog, QPoint(200, 345), QPoint(15, 5));
    QCOMPARE(dialog.pos(), QPoint(130, 110));
}

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
