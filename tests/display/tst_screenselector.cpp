/*
 * Drives a ScreenSelector with synthetic mouse and key events and checks its signals, its geometry
 * and the application's override cursor. One frameless window, shown once before the tests,
 * receives the events; each test builds its own selector, connects its spies and only then calls
 * startSelection, so no early signal is missed. Without a fixed size a drag is reported once, on
 * release. With a fixed size the rectangle follows the pointer and a move without any button
 * already reports.
 */
#include <QtTest>
#include <QWidget>

#include "widgets/screenselector.h"

// Picking a rectangle or a point on a real X screen: the input goes to a plain
// window under the pointer, and the selector takes it through the application.
class TestScreenSelector : public QObject
{
    Q_OBJECT

    QWidget m_desk;

    QPoint local(const QPoint& global) const { return m_desk.mapFromGlobal(global); }

    void press(const QPoint& global, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(&m_desk, button, {}, local(global));
    }
    void release(const QPoint& global, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(&m_desk, button, {}, local(global));
    }
    // The event is built by hand so that the held buttons and the global position are explicit.
    // sendEvent delivers it before returning, so checks can follow at once; the real pointer does
    // not move.
    void move(const QPoint& global, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, local(global), global, Qt::NoButton, buttons, {});
        QApplication::sendEvent(&m_desk, &event);
    }

private slots:
    void initTestCase()
    {
        m_desk.setWindowFlags(Qt::FramelessWindowHint);
        m_desk.setGeometry(0, 0, 1920, 1080);
        m_desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_desk));
    }

    void dragSelectsTheRectangleBetween_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("selected");
        // The end point is exclusive: dragging to (200, 150) ends the rectangle at (199, 149),
        // which makes it 100 by 50.
        QTest::newRow("down and right") << QPoint(100, 100) << QPoint(200, 150)
                                        << QRect(QPoint(100, 100), QPoint(199, 149));
        // Kept as dragged; whoever uses it normalises.
        QTest::newRow("up and left") << QPoint(200, 150) << QPoint(100, 100)
                                     << QRect(QPoint(200, 150), QPoint(99, 99));
        // With no distance dragged, the pressed pixel itself counts. Taking one off the end point
        // here would give (299, 39) and an empty rectangle.
        QTest::newRow("a click") << QPoint(300, 40) << QPoint(300, 40) << QRect(300, 40, 1, 1);
    }

    void dragSelectsTheRectangleBetween()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        ScreenSelector selector;
        QSignalSpy selected(&selector, &ScreenSelector::screenSelected);
        QSignalSpy cancelled(&selector, &ScreenSelector::cancelled);
        selector.startSelection();
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QVERIFY(!selector.isVisible());
        // Other buttons and keys are swallowed and change nothing.
        press(from, Qt::RightButton);
        QVERIFY(!selector.isVisible());
        QTest::keyClick(&m_desk, Qt::Key_A);
        press(from);
        QVERIFY(selector.isVisible());
        move((from + to) / 2);
        move(to);
        QCOMPARE(selected.count(), 0);
        // An up-left drag has negative width and height, which a widget cannot take, so the
        // selector's own geometry is the normalised form.
        QCOMPARE(selector.geometry(), selector.selectedRect().normalized());
        release(to);
        QCOMPARE(selected.count(), 1);
        QTEST(selected.at(0).at(0).toRect(), "selected");
        QCOMPARE(cancelled.count(), 0);
        QVERIFY(!selector.isVisible());
        QVERIFY(!QApplication::overrideCursor());
        // The application has its input back.
        QSignalSpy again(&selector, &ScreenSelector::screenSelected);
        // The spy is new, so a full press and release that leaves it at zero shows that the
        // finished selector no longer reacts.
        press(from);
        release(to);
        QCOMPARE(again.count(), 0);
    }

    void escapeCancels()
    {
        ScreenSelector selector;
        QSignalSpy selected(&selector, &ScreenSelector::screenSelected);
        QSignalSpy cancelled(&selector, &ScreenSelector::cancelled);
        selector.startSelection(QPoint(50, 60));
        QCOMPARE(QCursor::pos(), QPoint(50, 60));
        press(QPoint(50, 60));
        move(QPoint(80, 90));
        QTest::keyClick(&m_desk, Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(selected.count(), 0);
        QVERIFY(!selector.isVisible());
        QVERIFY(!QApplication::overrideCursor());
        // The button was still down when Escape came; its late release must not turn the cancelled
        // drag into a selection.
        release(QPoint(80, 90));
        QCOMPARE(selected.count(), 0);
    }

    void fixedSizeFollowsTheCursorInsideItsBounds_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("selected");
        // Centring on the cursor would put the corner at (10 - 50, 10 - 25) = (-40, -15); both are
        // held at 0.
        QTest::newRow("top left corner") << QPoint(10, 10) << QRect(0, 0, 100, 50);
        // Centring would give a left edge of 1915 - 50 = 1865. It is held at 1919 - 100 = 1819,
        // and the top at 1079 - 50 = 1029.
        QTest::newRow("bottom right corner") << QPoint(1915, 1075) << QRect(1819, 1029, 100, 50);
        QTest::newRow("middle") << QPoint(500, 300) << QRect(450, 275, 100, 50);
    }

    void fixedSizeFollowsTheCursorInsideItsBounds()
    {
        QFETCH(QPoint, cursor);
        ScreenSelector selector;
        selector.setBoundingRect(QRect(QPoint(0, 0), QPoint(1919, 1079)));
        selector.setFixedSize(QSize(100, 50));
        // The centre of this rectangle is (450, 325), the point where the selection starts, so the
        // selector shows up exactly here before any move.
        selector.setSelectedRect(QRect(400, 300, 100, 50));
        QSignalSpy selected(&selector, &ScreenSelector::screenSelected);
        QSignalSpy pointed(&selector, &ScreenSelector::pointSelected);
        selector.startSelection(QPoint(450, 325));
        QVERIFY(selector.isVisible());
        QCOMPARE(selector.geometry(), QRect(400, 300, 100, 50));
        move(cursor, Qt::NoButton);
        QCOMPARE(selected.count(), 1);
        QTEST(selected.at(0).at(0).toRect(), "selected");
        // The point is the raw cursor position, even where the rectangle was pushed back from an
        // edge.
        QCOMPARE(pointed.at(0).at(0).toPoint(), cursor);
        QCOMPARE(selector.geometry(), selected.at(0).at(0).toRect());
        // No press came before; the release alone reports a second time and ends the selection.
        release(cursor);
        QCOMPARE(selected.count(), 2);
        QVERIFY(!selector.isVisible());
    }

    // Outside its bounds the cursor goes back to their edge and nothing is selected.
    void cursorStaysInsideTheBounds()
    {
        ScreenSelector selector;
        selector.setBoundingRect(QRect(100, 100, 200, 100));
        selector.setFixedSize(QSize(20, 10));
        QSignalSpy selected(&selector, &ScreenSelector::screenSelected);
        selector.startSelection(QPoint(150, 150));
        move(QPoint(500, 20), Qt::NoButton);
        QCOMPARE(selected.count(), 0);
        // The bounds span x 100 to 299 and y 100 to 199, so (500, 20) is pulled back to (299,
        // 100). The check retries because the pointer may take a moment to arrive.
        QTRY_COMPARE(QCursor::pos(), QPoint(299, 100));
        QTest::keyClick(&m_desk, Qt::Key_Escape);
    }
};

QTEST_MAIN(TestScreenSelector)
#include "tst_screenselector.moc"
