/*
 * Checks how QFramelessHelper divides a window into borders, title bar and client area, and how
 * window state, mouse events and cursor shapes follow from that. A table runs hitTest() over a
 * fixed 1000 x 600 layout, both normal and maximized; further tests show windows and send them
 * state changes or mouse events. The expected areas rest on the geometry set in Window and on a
 * border width of 8, so a change to either calls for new points in the table.
 */
#include "qframelesshelper.h"
#include "qframelessdialog.h"
#include "qframelessmainwindow.h"
#include "qframelesswidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using Hit = QFramelessHelper::HitArea;
// Test data columns keep their values through Qt's meta-type system, which learns of the enum
// here.
Q_DECLARE_METATYPE(QFramelessHelper::HitArea)

namespace {
// A line edit of our own, as the search fields of the program are.
class SearchEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// A 1000 x 600 window whose 40-pixel title bar holds one child of each kind
// the hit test tells apart, laid out left to right.
struct Window {
    QFramelessWidget widget{nullptr, true, true, true};
    // The plain pointers here are not owned: Qt parents delete their children, so everything goes
    // when the widget does.
    QWidget* titleBar = nullptr;
    QPushButton* iconButton = nullptr;

    Window()
    {
        widget.resize(1000, 600);
        titleBar = new QWidget(&widget);
        titleBar->setGeometry(0, 0, 1000, 40);
        iconButton = new QPushButton(titleBar);
        iconButton->setGeometry(10, 5, 30, 30);
        new QLabel("Title", titleBar);
        titleBar->findChild<QLabel*>()->setGeometry(100, 5, 80, 30);
        (new QLineEdit(titleBar))->setGeometry(300, 5, 100, 30);
        (new SearchEdit(titleBar))->setGeometry(410, 5, 80, 30);
        (new QMenuBar(titleBar))->setGeometry(500, 0, 200, 40);
        // The button starts at 750 + 60 = 810, so x = 820 hits it while x = 760 hits nothing but
        // the container around it.
        auto box = new QWidget(titleBar);
        box->setGeometry(750, 0, 100, 40);
        (new QToolButton(box))->setGeometry(60, 5, 30, 30);
        auto client = new QWidget(&widget);
        client->setGeometry(0, 40, 1000, 560);
        helper()->setTitleBar(titleBar);
    }
    QFramelessHelper* helper() const { return widget.framelessHelper(); }
};

// Negative coordinates count from the right or bottom edge (-1 is the last pixel).
QPoint resolve(const QPoint& p, const QSize& size)
{
    // The size of a maximized window is not known when the table is written. At a width of 1920,
    // for example, x = -1 becomes 1919.
    return QPoint(p.x() < 0 ? size.width() + p.x() : p.x(),
                  p.y() < 0 ? size.height() + p.y() : p.y());
}
}

class TestFramelessHelper : public QObject
{
    Q_OBJECT
private slots:
    void hitTest_data();
    void hitTest();
    void notResizableUntilRestored();
    void windowStateSignals();
    void switchWithoutWindow();
    void captionDoubleClickMaximizesAndRestores();
    void clientPressesReachChildren();
    void borderHoverSetsResizeCursor();
    void windowsCarryHelper();
};

void TestFramelessHelper::hitTest_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Hit>("expected");

    QTest::newRow("top-left corner") << false << QPoint(0, 0) << Hit::TopLeft;
    QTest::newRow("top-right corner") << false << QPoint(999, 0) << Hit::TopRight;
    QTest::newRow("bottom-left corner") << false << QPoint(0, 599) << Hit::BottomLeft;
    QTest::newRow("bottom-right corner") << false << QPoint(999, 599) << Hit::BottomRight;
    // The left band covers x = 0 to 7 and the bottom band starts at y = 593, so this point touches
    // the left band alone and is not a corner.
    QTest::newRow("corner band") << false << QPoint(7, 592) << Hit::Left;
    QTest::newRow("left x=7") << false << QPoint(7, 300) << Hit::Left;
    QTest::newRow("left x=8 is client") << false << QPoint(8, 300) << Hit::Client;
    // The right band starts at 993, one pixel after 1000 - 8 = 992, and the bottom band likewise
    // at 593.
    QTest::newRow("right x=992 is client") << false << QPoint(992, 300) << Hit::Client;
    QTest::newRow("right x=993") << false << QPoint(993, 300) << Hit::Right;
    // The menu bar reaches up to y = 0, but the border is decided before the widgets under it.
    QTest::newRow("top over the menu bar") << false << QPoint(600, 7) << Hit::Top;
    QTest::newRow("bottom y=593") << false << QPoint(500, 593) << Hit::Bottom;
    QTest::newRow("bottom y=592 is client") << false << QPoint(500, 592) << Hit::Client;
    // This point lies between the icon button, which ends at x = 39, and the label, which starts
    // at x = 100.
    QTest::newRow("empty title bar") << false << QPoint(60, 20) << Hit::Caption;
    QTest::newRow("label") << false << QPoint(120, 20) << Hit::Caption;
    QTest::newRow("plain container") << false << QPoint(760, 20) << Hit::Caption;
    QTest::newRow("icon button") << false << QPoint(20, 20) << Hit::Client;
    QTest::newRow("tool button in container") << false << QPoint(820, 20) << Hit::Client;
    QTest::newRow("line edit") << false << QPoint(350, 20) << Hit::Client;
    QTest::newRow("line edit subclass") << false << QPoint(450, 20) << Hit::Client;
    QTest::newRow("menu bar left to its widget") << false << QPoint(600, 20) << Hit::Default;
    QTest::newRow("client area") << false << QPoint(500, 300) << Hit::Client;
    // The title bar covers y = 0 to 39, so this is the first row below it.
    QTest::newRow("client below title bar") << false << QPoint(60, 40) << Hit::Client;

    // A maximized window has no borders, so points that were edges before now belong to the title
    // bar or the client area.
    QTest::newRow("maximized: top-left is caption") << true << QPoint(0, 0) << Hit::Caption;
    QTest::newRow("maximized: top edge is caption") << true << QPoint(60, 3) << Hit::Caption;
    QTest::newRow("maximized: left edge") << true << QPoint(0, 300) << Hit::Client;
    QTest::newRow("maximized: right edge") << true << QPoint(-1, 300) << Hit::Client;
    QTest::newRow("maximized: bottom-right") << true << QPoint(-1, -1) << Hit::Client;
    QTest::newRow("maximized: bottom-left") << true << QPoint(0, -1) << Hit::Client;
    QTest::newRow("maximized: icon button") << true << QPoint(20, 20) << Hit::Client;
}

void TestFramelessHelper::hitTest()
{
    QFETCH(bool, maximized);
    QFETCH(QPoint, pos);
    QFETCH(Hit, expected);

    Window w;
    // The other rows use a window that is not shown at all; hitTest() has to manage with the
    // geometry of the widgets.
    if (maximized) {
        w.widget.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
        QVERIFY(w.helper()->isMaximized());
        QVERIFY(!w.helper()->isResizable());
    }
    QCOMPARE(w.helper()->hitTest(resolve(pos, w.widget.size())), expected);
}

void TestFramelessHelper::notResizableUntilRestored()
{
    QFramelessWidget widget(nullptr, false, false, false);
    widget.resize(400, 300);
    // Without borders and without a title bar, even the corner is client area.
    QCOMPARE(widget.framelessHelper()->hitTest(QPoint(0, 0)), Hit::Client);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.showMaximized();
    widget.showNormal();
    QTRY_VERIFY(!widget.isMaximized());
    // A restored window reports borders even when made without them.
    QVERIFY(widget.framelessHelper()->isResizable());
    QCOMPARE(widget.framelessHelper()->hitTest(QPoint(0, 0)), Hit::TopLeft);
}

void TestFramelessHelper::windowStateSignals()
{
    Window w;
    w.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    // The spy starts after the window is shown, so it counts only the state changes made below.
    QSignalSpy spy(w.helper(), &QFramelessHelper::maximizedChanged);

    w.widget.showMaximized();
    QCOMPARE(spy.count(), 1);
    // takeFirst() also empties the spy, so the count of 2 below belongs to the switch alone.
    QCOMPARE(spy.takeFirst().at(0).toBool(), true);
    QVERIFY(!w.helper()->isMovable());

    // The switch announces itself and the state change announces it again.
    w.helper()->switchMaximizedNormal();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(w.helper()->isMovable());
    QVERIFY(w.helper()->isResizable());
    spy.clear();

    w.helper()->switchMaximizedNormal();
    QCOMPARE(spy.count(), 2);
    QVERIFY(w.widget.isMaximized());

    spy.clear();
    w.widget.showMinimized();
    QCOMPARE(spy.count(), 1);
    // Minimizing keeps the maximized state underneath, so the one signal still says true.
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

void TestFramelessHelper::switchWithoutWindow()
{
    QFramelessHelper helper(nullptr, true, true, true);
    QSignalSpy spy(&helper, &QFramelessHelper::maximizedChanged);
    helper.showMaximized();
    helper.showMinimized();
    helper.showNormal();
    QVERIFY(!helper.isMaximized());
    QCOMPARE(helper.hitTest(QPoint(0, 0)), Hit::Client);
    helper.switchMaximizedNormal();
    // The spy has listened since before the show calls. A count of one means that those did
    // nothing without a window and that only the switch announced itself.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

void TestFramelessHelper::captionDoubleClickMaximizesAndRestores()
{
    Window w;
    w.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    // The native window exists only once the widget has been shown, so its handle is taken after
    // that.
    QWindow* handle = w.widget.windowHandle();

    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(120, 20));
    QTRY_VERIFY(w.widget.isMaximized());
    // The children have fixed places, so the same point is still on the label, and thus on the
    // caption, in the maximized window.
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(120, 20));
    QTRY_VERIFY(!w.widget.isMaximized());

    // A double-click on a title-bar button or the client area is the widget's own.
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
    // An unwanted change could arrive late. The wait gives it time to show, whereas a retrying
    // check would pass at once.
    QTest::qWait(50);
    QVERIFY(!w.widget.isMaximized());
}

void TestFramelessHelper::clientPressesReachChildren()
{
    Window w;
    w.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    QSignalSpy clicked(w.iconButton, &QPushButton::clicked);
    // The button covers x = 10 to 39 and y = 5 to 34, so the press lands on it although it is part
    // of the title bar.
    QTest::mouseClick(w.widget.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(clicked.count(), 1);
}

void TestFramelessHelper::borderHoverSetsResizeCursor()
{
    Window w;
    w.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    QWindow* handle = w.widget.windowHandle();

    QTest::mouseMove(handle, QPoint(2, 300));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeHorCursor);
    // This point lies in the right and the bottom band at once, hence the diagonal cursor.
    QTest::mouseMove(handle, QPoint(998, 598));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeFDiagCursor);
    // Back in the client area the arrow must return; a cursor left over from the border would show
    // here.
    QTest::mouseMove(handle, QPoint(500, 300));
    QTRY_COMPARE(handle->cursor().shape(), Qt::ArrowCursor);
}

void TestFramelessHelper::windowsCarryHelper()
{
    QFramelessMainWindow main(nullptr, true, true, true);
    // The first flag decides whether the window can be resized, which is why the two windows
    // differ in isResizable() below.
    QFramelessDialog dialog(nullptr, false, true, true);
    QVERIFY(main.framelessHelper());
    QVERIFY(dialog.framelessHelper());
    QVERIFY(main.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(main.framelessHelper()->window(), &main);
    QCOMPARE(main.framelessHelper()->parent(), &main);
    QCOMPARE(main.framelessHelper()->borderWidth(), 8);
    QVERIFY(main.framelessHelper()->isResizable());
    QVERIFY(!dialog.framelessHelper()->isResizable());
    QVERIFY(main.framelessHelper()->isMovable());

    main.framelessHelper()->setBorderWidth(20);
    main.resize(300, 200);
    // With a width of 20 the left band covers x = 0 to 19, so this is its last pixel.
    QCOMPARE(main.framelessHelper()->hitTest(QPoint(19, 100)), Hit::Left);

    // A title bar that is not part of the window is no caption.
    QWidget elsewhere;
    elsewhere.resize(300, 40);
    main.framelessHelper()->setTitleBar(&elsewhere);
    QCOMPARE(main.framelessHelper()->hitTest(QPoint(100, 30)), Hit::Client);
    // The bar is 40 pixels high and the border now takes the upper 20, so y = 30 is inside the bar
    // but clear of the border.
    auto bar = new QWidget(&main);
    bar->setGeometry(0, 0, 300, 40);
    main.framelessHelper()->setTitleBar(bar);
    QCOMPARE(main.framelessHelper()->hitTest(QPoint(100, 30)), Hit::Caption);
    // The helper has to forget a deleted title bar by itself; a pointer left behind would make the
    // next hit test read a widget that is gone.
    delete bar;
    QVERIFY(!main.framelessHelper()->titleBar());
    QCOMPARE(main.framelessHelper()->hitTest(QPoint(100, 30)), Hit::Client);
}

QTEST_MAIN(TestFramelessHelper)
#include "tst_framelesshelper.moc"
