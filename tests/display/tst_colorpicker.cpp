/*
 * Puts a small window, half red and half blue, on the real screen and checks what colour the
 * picker reports for rectangles of it. Setup first waits until a screen grab shows both halves.
 * The tests then share that window, and each has its own picker, whose signals it watches.
 */
#include <QtTest>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "qmltypes/colorpickeritem.h"

namespace {

// Left half pure red, right half pure blue.
class Swatch : public QWidget
{
public:
    Swatch()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setGeometry(100, 100, 20, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, 10, 10, QColor(255, 0, 0));
        painter.fillRect(10, 0, 10, 10, QColor(0, 0, 255));
    }
};

} // namespace

// The colour picker grabbing a real X screen.
class TestColorPicker : public QObject
{
    Q_OBJECT

    Swatch m_swatch;

    QPoint swatchAt(int x, int y) const { return m_swatch.mapToGlobal(QPoint(x, y)); }

private slots:
    void initTestCase()
    {
        m_swatch.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_swatch));
        // The picker reads the screen: wait until the swatch is on it.
        auto onScreen = [this] {
            // Window 0 stands for the whole screen. The two probes lie one in each half, so a
            // partly drawn swatch does not pass.
            const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, m_swatch.x(), m_swatch.y(), 20, 10).toImage();
            return shot.pixelColor(3, 3) == QColor(255, 0, 0) && shot.pixelColor(16, 6) == QColor(0, 0, 255);
        };
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(), 20000);
    }

    void averageOfTheMarkedPixels_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QColor>("color");
        // Columns 9 and 10 are the last red and the first blue one: (255 + 0) / 2 is 127.5,
        // expected rounded down to 127.
        QTest::newRow("red and blue") << QRect(swatchAt(9, 4), QSize(2, 1)) << QColor(127, 0, 127);
        QTest::newRow("one pixel") << QRect(swatchAt(3, 3), QSize(1, 1)) << QColor(255, 0, 0);
        QTest::newRow("blue area") << QRect(swatchAt(12, 2), QSize(5, 5)) << QColor(0, 0, 255);
    }

    void averageOfTheMarkedPixels()
    {
        QFETCH(QRect, rect);
        ColorPickerItem picker;
        QSignalSpy picked(&picker, &ColorPickerItem::colorPicked);
        picker.screenSelected(rect);
        // The wait sees only signals that arrive after it starts, so the picker has to answer from
        // the event loop, not inside screenSelected.
        QVERIFY(picked.wait(5000));
        QTEST(picked.at(0).at(0).value<QColor>(), "color");
    }

    void anEmptyGrabGivesNoColour()
    {
        ColorPickerItem picker;
        QSignalSpy picked(&picker, &ColorPickerItem::colorPicked);
        QSignalSpy cancelled(&picker, &ColorPickerItem::cancelled);
        picker.screenSelected(QRect(swatchAt(3, 3), QSize(0, 0)));
        QVERIFY(cancelled.wait(5000));
        QCOMPARE(picked.count(), 0);
    }

    void escapeCancelsThePick()
    {
        ColorPickerItem picker;
        QSignalSpy cancelled(&picker, &ColorPickerItem::cancelled);
        emit picker.pickColor();
        QTest::keyClick(&m_swatch, Qt::Key_Escape);
        // Compared without waiting: the key press must cancel at once, though it goes to the
        // swatch and not to the picker.
        QCOMPARE(cancelled.count(), 1);
    }
};

QTEST_MAIN(TestColorPicker)
#include "tst_colorpicker.moc"
