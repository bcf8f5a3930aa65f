/*
 * Checks a frameless dialog base class by building real dialogs and reading back their geometry,
 * result, cursor and signals. The tests use the bare base or a small form derived from it and feed
 * it synthetic key and mouse events, which are delivered synchronously, so the effect can be
 * compared on the next line. Mouse input goes through two helpers, one for a single event and one
 * for a whole press, move and release. The expected numbers rest on a 20-pixel shadow border per
 * side, a 30-pixel caption and a drag zone reaching 19 pixels past the caption height. Each test
 * makes its own dialogs, so the order of the tests doesn't matter.
 */
#include "dialogs/basedialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A dialog as the program's dialogs are built: a form in the content frame
// with a line edit and a default OK button.
class FormDialog : public BaseDialog
{
    Q_OBJECT
public:
    // With allowClosingKeys false the tests expect Escape, Return and Enter to leave the dialog
    // open. With shadow false there is no border around the content. The widgets are children of
    // the content frame, which deletes them.
    explicit FormDialog(bool allowClosingKeys, bool shadow = true, QWidget* parent = nullptr)
        : BaseDialog(parent, shadow)
    {
        setAllowClosingKeys(allowClosingKeys);
        auto layout = new QVBoxLayout(mainFrame());
        edit = new QLineEdit(mainFrame());
        ok = new QPushButton("OK", mainFrame());
        // A QDialog answers Return by clicking its default button, and the click is connected to
        // accept() below, so an allowed Return can end in Accepted.
        ok->setDefault(true);
        layout->addWidget(edit);
        layout->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        // The size must be set before adjustToContent(), which works outwards from the frame: 300
        // by 200 gives a dialog of 340 by 270 with shadow and caption.
        mainFrame()->resize(300, 200);
        adjustToContent();
    }
    // Both pointers are owned by the frame and are valid as long as the dialog lives.
    QLineEdit* edit;
    QPushButton* ok;
};

// Sends a mouse event at a point given relative to the dialog's top-left corner,
// with the global position the window system would give.
void sendMouse(QWidget* w, QEvent::Type type, const QPoint& local,
               Qt::MouseButton button = Qt::LeftButton)
{
    // Qt's buttons() holds what is down after the event, so a release reports none. A move is sent
    // with the button held here.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // Adding the local point to geometry() gives a global position just for a top-level window,
    // because a child's geometry is relative to its parent. button() names the button that
    // changed, hence none for a move.
    QMouseEvent event(type, local, w->geometry().topLeft() + local,
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses at `from`, moves by `delta` (both relative to the geometry at the press)
// and releases.
void drag(QWidget* w, const QPoint& from, const QPoint& delta)
{
    // Taken once, before the press, so that the pointer's global path stays fixed even when the
    // dialog moves under it.
    const QPoint origin = w->geometry().topLeft();
    auto send = [&](QEvent::Type type, const QPoint& global) {
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        // The local point is worked out anew for each event, since the move may already have
        // shifted the window. Example: a dialog at (100, 100) dragged from (150, 35) by (40, 25)
        // gets its move at global (290, 160), local (190, 60). Once it sits at (140, 125), the
        // release at the same global point is local (150, 35).
        QMouseEvent event(type, global - w->geometry().topLeft(), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    };
    send(QEvent::MouseButtonPress, origin + from);
    send(QEvent::MouseMove, origin + from + delta);
    // The release repeats the last global point, so it adds no movement of its own, and it ends
    // the drag before the next one starts.
    send(QEvent::MouseButtonRelease, origin + from + delta);
}
}

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table for the slot of the same name, which then runs once per row. A new test must be declared
// here to be run.
class TestBaseDialog : public QObject
{
    Q_OBJECT
private slots:
    void closingKeys_data();
    void closingKeys();
    void otherKeysStillWork();
    void structure();
    void adjustToContentAddsBorderAndCaption();
    void pressInsideRightBandResizes();
    void leftEdgeStopsAtMinimum();
    void topEdgeStopsAtMinimum();
    void notResizableIgnoresBorder();
    void captionDragMoves();
    void dragStopsAboveScreenBottom();
    void hiddenCaptionDragZone();
    void withoutShadowNoDrag();
    void doubleClickMaximizesAndRestores();
    void centerOnParent();
    void captionClose();
    void logoShowsOnlyWhenAsked();
};

void TestBaseDialog::closingKeys_data()
{
    // The column names must match the QFETCH names in closingKeys(). A result of -1 stands for a
    // dialog that never finished.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<int>("result");

    QTest::newRow("Escape swallowed") << int(Qt::Key_Escape) << false << true << -1;
    QTest::newRow("Return swallowed") << int(Qt::Key_Return) << false << true << -1;
    QTest::newRow("Enter swallowed") << int(Qt::Key_Enter) << false << true << -1;
    QTest::newRow("Escape allowed rejects") << int(Qt::Key_Escape) << true << false
                                            << int(QDialog::Rejected);
    QTest::newRow("Return allowed accepts") << int(Qt::Key_Return) << true << false
                                            << int(QDialog::Accepted);
    QTest::newRow("Enter allowed accepts") << int(Qt::Key_Enter) << true << false
                                           << int(QDialog::Accepted);
}

void TestBaseDialog::closingKeys()
{
    QFETCH(int, key);
    QFETCH(bool, allow);
    QFETCH(bool, stillOpen);
    QFETCH(int, result);

    FormDialog dialog(allow);
    // QDialog::Rejected is 0 and Accepted is 1, so -1 shows whether anything has set the result.
    // The spy is created before the key press so that finished() can't be missed.
    dialog.setResult(-1);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.edit->setFocus();
    // Activation and focus depend on the window system and may arrive late, so the test polls for
    // focus instead of checking once.
    QTRY_VERIFY(dialog.edit->hasFocus());

    // The key goes where the user types: into the line edit, which passes it on.
    QTest::keyClick(dialog.edit, Qt::Key(key));
    QCOMPARE(dialog.isVisible(), stillOpen);
    QCOMPARE(dialog.result(), result);
    // An allowed key must finish the dialog exactly once; a count of 2 would mean that the key was
    // handled by both the child and the dialog.
    QCOMPARE(finished.count(), stillOpen ? 0 : 1);

    // Straight to the dialog too.
    if (stillOpen) {
        // Sent past the line edit, so the swallowing can't depend on which child has the focus.
        QTest::keyClick(&dialog, Qt::Key(key));
        QVERIFY(dialog.isVisible());
    }
}

void TestBaseDialog::otherKeysStillWork()
{
    FormDialog dialog(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.edit->setFocus();
    // The events are sent to the line edit itself. Swallowing the closing keys must not take
    // ordinary letters from it.
    QTest::keyClicks(dialog.edit, "abc");
    QCOMPARE(dialog.edit->text(), QString("abc"));
    QTest::keyClick(dialog.edit, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
}

void TestBaseDialog::structure()
{
    BaseDialog dialog(nullptr, true);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    auto central = dialog.findChild<QWidget*>("mainCentralWidget");
    QVERIFY(central);
    // The 20 in the style sheet is the slice of the shadow image and has to agree with the
    // 20-pixel layout margins checked next; otherwise content and shadow would overlap or leave a
    // gap.
    QVERIFY(dialog.styleSheet().contains("url(:/image/main_window_shadow.png) 20"));
    QCOMPARE(central->layout()->contentsMargins(), QMargins(20, 20, 20, 20));
    QCOMPARE(dialog.mainFrame()->objectName(), QString("baseMainFrame"));
    QCOMPARE(dialog.captionLabel()->objectName(), QString("mainCaptionTitle"));
    QCOMPARE(dialog.closeButton()->objectName(), QString("mainCaptionCloseBtn"));
    QCOMPARE(dialog.captionLabel()->height(), 30);
    QVERIFY(!dialog.closeButton()->icon().isNull());
    // A style sheet naming a missing image raises no error, so the resource is loaded directly to
    // prove that it is built into the program.
    QVERIFY(!QPixmap(":/image/main_window_shadow.png").isNull());

    dialog.setCaptionHeight(45);
    // Equal minimum and maximum fix the caption's height. The close button keeps its own size when
    // the caption grows.
    QCOMPARE(dialog.captionLabel()->minimumHeight(), 45);
    QCOMPARE(dialog.captionLabel()->maximumHeight(), 45);
    QCOMPARE(dialog.closeButton()->size(), QSize(30, 30));
    QCOMPARE(dialog.closeButton()->iconSize(), QSize(15, 15));

    BaseDialog flat(nullptr, false);
    auto flatCentral = flat.findChild<QWidget*>("mainCentralWidget");
    QCOMPARE(flatCentral->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    dialog.move(100, 50);
    // The content starts inside the shadow: 100 + 20 and 50 + 20.
    QCOMPARE(dialog.contentGeometry().topLeft(), QPoint(120, 70));
    QCOMPARE(dialog.offsetPosition(), QPoint(262, 370));
}

void TestBaseDialog::adjustToContentAddsBorderAndCaption()
{
    BaseDialog dialog(nullptr, true);
    dialog.mainFrame()->resize(300, 200);
    dialog.adjustToContent();
    // Width is 300 + 2 * 20. Height is 200 + 2 * 20 plus 30 for the caption.
    QCOMPARE(dialog.size(), QSize(340, 270));

    dialog.setCaptionVisible(false);
    dialog.adjustToContent();
    // A hidden caption takes no room, so the height drops by its 30 pixels to 240.
    QCOMPARE(dialog.size(), QSize(340, 240));

    dialog.resizeDialog(400, 300);
    // resizeDialog() takes the size without the border: 400 + 40 by 300 + 40, with the caption
    // still hidden.
    QCOMPARE(dialog.size(), QSize(440, 340));
}

void TestBaseDialog::pressInsideRightBandResizes()
{
    FormDialog dialog(false);
    dialog.setResizable(true);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize before = dialog.size();
    // 18 pixels from the right edge lies in the band that reacts to a press but outside the one
    // that changes the cursor; 10 pixels from the edge lies in both.
    const QPoint at(before.width() - 18, before.height() / 2);

    // The cursor there is still the arrow...
    sendMouse(&dialog, QEvent::MouseMove, at);
    QCOMPARE(dialog.cursor().shape(), Qt::ArrowCursor);
    sendMouse(&dialog, QEvent::MouseMove, QPoint(before.width() - 10, before.height() / 2));
    QCOMPARE(dialog.cursor().shape(), Qt::SizeHorCursor);
    sendMouse(&dialog, QEvent::MouseMove, QPoint(5, 5));
    QCOMPARE(dialog.cursor().shape(), Qt::SizeFDiagCursor);

    // ...but a press resizes.
    drag(&dialog, at, QPoint(30, 0));
    QCOMPARE(dialog.size(), before + QSize(30, 0));
    // Dragging the right edge must change the width alone and leave the top-left corner in place.
    QCOMPARE(dialog.pos(), QPoint(100, 100));

    // The bottom-left corner moves two edges.
    const QRect start = dialog.geometry();
    drag(&dialog, QPoint(3, start.height() - 3), QPoint(-10, 15));
    // Left goes out by 10 and bottom down by 15, while the top and right edges stay where they
    // were.
    QCOMPARE(dialog.geometry(), start.adjusted(-10, 0, 0, 15));
}

void TestBaseDialog::leftEdgeStopsAtMinimum()
{
    FormDialog dialog(false);
    dialog.mainFrame()->setMinimumWidth(200);
    dialog.setResizable(true);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect start = dialog.geometry();

    drag(&dialog, QPoint(5, start.height() / 2), QPoint(1000, 0));
    // The pull of 1000 goes far past the minimum. The right edge must hold still, because a left
    // edge that kept following the pointer would push the whole window along. The width ends at
    // the frame's minimum of 200 plus 40 for the border.
    QCOMPARE(dialog.geometry().right(), start.right());
    QCOMPARE(dialog.width(), 240);
}

void TestBaseDialog::topEdgeStopsAtMinimum()
{
    FormDialog dialog(false);
    dialog.setCaptionVisible(false);
    dialog.mainFrame()->setMinimumHeight(100);
    // Repeated because the constructor sized the dialog with the caption still in it.
    dialog.adjustToContent();
    dialog.setResizable(true);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect start = dialog.geometry();

    drag(&dialog, QPoint(start.width() / 2, 4), QPoint(0, 1000));
    QCOMPARE(dialog.geometry().bottom(), start.bottom());
    // The frame's minimum of 100 plus 40 for the border; no caption height is added as it is
    // hidden.
    QCOMPARE(dialog.height(), 140);
}

void TestBaseDialog::notResizableIgnoresBorder()
{
    FormDialog dialog(false);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect start = dialog.geometry();
    // setResizable() is not called here, so this also pins down that resizing is off by default.
    drag(&dialog, QPoint(start.width() - 5, start.height() / 2), QPoint(50, 0));
    QCOMPARE(dialog.geometry(), start);
}

void TestBaseDialog::captionDragMoves()
{
    FormDialog dialog(false);
    dialog.setMovable(true);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // y = 35 is inside the zone that ends at 30 + 19 = 49, and the dialog moves by the full delta,
    // from (100, 100) to (140, 125).
    drag(&dialog, QPoint(150, 35), QPoint(40, 25));
    QCOMPARE(dialog.pos(), QPoint(140, 125));
    // Below the caption zone (caption 30 + 19) nothing moves.
    drag(&dialog, QPoint(150, 50), QPoint(40, 25));
    QCOMPARE(dialog.pos(), QPoint(140, 125));
    // Not movable: the caption stays put.
    dialog.setMovable(false);
    drag(&dialog, QPoint(150, 35), QPoint(40, 25));
    QCOMPARE(dialog.pos(), QPoint(140, 125));
}

void TestBaseDialog::dragStopsAboveScreenBottom()
{
    FormDialog dialog(false);
    dialog.setMovable(true);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    // Three screen heights are more than enough to hit the limit. The top must stop 50 pixels
    // above the bottom of the available area, which keeps the caption within reach.
    drag(&dialog, QPoint(150, 35), QPoint(0, area.height() * 3));
    QCOMPARE(dialog.y(), area.bottom() - 50);
    QCOMPARE(dialog.x(), 100);

    drag(&dialog, QPoint(150, 35), QPoint(-area.width() * 3, -area.height() * 3));
    // To the left, 50 pixels of the dialog stay visible: one 340 wide stops at x = -290. Upwards
    // it stops at -40, whatever its height.
    QCOMPARE(dialog.x(), 50 - dialog.width());
    QCOMPARE(dialog.y(), -40);
}

void TestBaseDialog::hiddenCaptionDragZone()
{
    FormDialog dialog(false);
    dialog.setCaptionVisible(false);
    dialog.setMovable(true);
    // With the caption hidden, this height sets the drag zone alone; the label itself keeps its
    // 30, as checked below. The zone ends at 365 + 19 = 384, so y = 384 drags and 385 does not.
    // The frame is made 420 high so that both points lie inside the dialog.
    dialog.setCaptionHeight(365);
    dialog.mainFrame()->resize(354, 420);
    dialog.adjustToContent();
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.captionLabel()->maximumHeight(), 30);

    drag(&dialog, QPoint(200, 384), QPoint(10, 10));
    QCOMPARE(dialog.pos(), QPoint(110, 110));
    drag(&dialog, QPoint(200, 385), QPoint(10, 10));
    QCOMPARE(dialog.pos(), QPoint(110, 110));
}

void TestBaseDialog::withoutShadowNoDrag()
{
    FormDialog dialog(false, false);
    dialog.setMovable(true);
    dialog.setResizable(true);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect start = dialog.geometry();
    // Movable and resizable are both switched on, yet without the shadow neither a caption drag
    // nor an edge drag may change the geometry.
    drag(&dialog, QPoint(150, 10), QPoint(40, 25));
    drag(&dialog, QPoint(start.width() - 2, start.height() / 2), QPoint(40, 0));
    QCOMPARE(dialog.geometry(), start);
}

void TestBaseDialog::doubleClickMaximizesAndRestores()
{
    FormDialog dialog(false);
    dialog.setDoubleClickMaximize(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy spy(&dialog, &BaseDialog::windowShowState);
    auto central = dialog.findChild<QWidget*>("mainCentralWidget");

    // Below the caption zone nothing happens.
    sendMouse(&dialog, QEvent::MouseButtonDblClick, QPoint(100, 60));
    QCOMPARE(spy.count(), 0);

    // y = 40 is within the caption zone ending at 49, while 60 above was outside. The signal
    // carries true for maximized and false for restored.
    sendMouse(&dialog, QEvent::MouseButtonDblClick, QPoint(100, 40));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QTRY_VERIFY(dialog.isMaximized());
    // Maximized, the shadow margins drop to zero so that the content fills the screen; they must
    // come back on restoring. The state itself is polled, since the window system may apply it
    // later.
    QCOMPARE(central->layout()->contentsMargins(), QMargins());

    sendMouse(&dialog, QEvent::MouseButtonDblClick, QPoint(100, 10));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QTRY_VERIFY(!dialog.isMaximized());
    QCOMPARE(central->layout()->contentsMargins(), QMargins(20, 20, 20, 20));

    // Off by default.
    FormDialog plain(false);
    plain.show();
    QSignalSpy plainSpy(&plain, &BaseDialog::windowShowState);
    sendMouse(&plain, QEvent::MouseButtonDblClick, QPoint(100, 10));
    QCOMPARE(plainSpy.count(), 0);
}

void TestBaseDialog::centerOnParent()
{
    QWidget parent;
    parent.setGeometry(200, 100, 600, 400);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    FormDialog child(false, true, &parent);
    child.resize(201, 101);
    BaseDialog::centerOnParent(&child);
    // Integer halves: (600 - 201) / 2 = 199 and (400 - 101) / 2 = 149. mapToGlobal() gives the
    // origin of the parent's client area, which a window frame may shift from the position set
    // above.
    QCOMPARE(child.pos(), parent.mapToGlobal(QPoint(0, 0)) + QPoint(199, 149));

    const QSize screen = QGuiApplication::screens().first()->geometry().size();
    // With true the parent is ignored and the first screen is used, as for a dialog that has no
    // parent.
    BaseDialog::centerOnParent(&child, true);
    QCOMPARE(child.pos(), QPoint((screen.width() - 201) / 2, (screen.height() - 101) / 2));

    FormDialog orphan(false);
    orphan.resize(300, 200);
    BaseDialog::centerOnParent(&orphan);
    QCOMPARE(orphan.pos(), QPoint((screen.width() - 300) / 2, (screen.height() - 200) / 2));
    // A null dialog must be accepted and do nothing; the test passes if the call returns.
    BaseDialog::centerOnParent(nullptr);
}

void TestBaseDialog::captionClose()
{
    FormDialog dialog(false);
    dialog.setTitle("Some title");
    QCOMPARE(dialog.captionLabel()->text(), QString("Some title"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

void TestBaseDialog::logoShowsOnlyWhenAsked()
{
    FormDialog dialog(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The label is hidden by default even in a shown dialog, so visibility is checked after
    // show().
    QVERIFY(!dialog.logoLabel()->isVisible());
    dialog.setLogoVisible(true);
    QVERIFY(dialog.logoLabel()->isVisible());
    QVERIFY(!dialog.logoLabel()->pixmap(Qt::ReturnByValue).isNull());
    dialog.setLogoVisible(false);
    QVERIFY(!dialog.logoLabel()->isVisible());
}

// Q_OBJECT classes defined in a .cpp need their generated .moc included at the end of that same
// file, or the program won't link.
QTEST_MAIN(TestBaseDialog)
#include "tst_basedialog.moc"
