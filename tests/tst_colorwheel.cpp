/*
 * Drives a real ColorWheel with synthetic mouse events and checks the colour it reports, the
 * signals it sends and the pixels it paints. Before each test init() shows a new wheel of exactly
 * 300 by 300 pixels, and cleanup() deletes it, so no colour or unfinished drag carries over. The
 * expected numbers rest on one geometry: a disc of radius 135 about (135, 135), and a vertical
 * slider crossed at x = 285.
 */
#include <QtTest>

#include <cmath>

#include "testsupport.h"
#include "widgets/colorwheel.h"

namespace {

// A point at a distance from the wheel's centre (135, 135), counter-clockwise from the right.
QPoint onWheel(double degrees, double distance)
{
    // Screen y grows downwards, so the sine is subtracted. For onWheel(105, 100) the cosine is
    // -0.259 and the sine 0.966, which gives (109, 38), above and slightly left of the centre.
    const double radians = degrees * M_PI / 180.0;
    return QPoint(int(std::lround(135 + distance * std::cos(radians))),
                  int(std::lround(135 - distance * std::sin(radians))));
}

// A drag step with the left button held (QTest's move only moves the cursor).
void dragTo(QWidget* widget, const QPoint& point)
{
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class TestColorWheel : public QObject
{
    Q_OBJECT

    ColorWheel* m_wheel = nullptr;

private slots:
    void init()
    {
        m_wheel = new ColorWheel;
        m_wheel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_wheel));
        QCOMPARE(m_wheel->size(), QSize(300, 300));
    }

    void cleanup() { delete m_wheel; }

    void sizes()
    {
        QCOMPARE(m_wheel->maximumSize(), QSize(300, 300));
        QCOMPARE(m_wheel->minimumSizeHint(), QSize(100, 100));
        QCOMPARE(m_wheel->sizeHint(), QSize(300, 300));
        QCOMPARE(m_wheel->cursor().shape(), Qt::CrossCursor);
        QCOMPARE(m_wheel->color(), QColor(Qt::white));
    }

    // A press at distance d gives saturation d / 135 and hue angle + 255, wrapped at 360: 105
    // degrees gives 360, which is 0, and 195 degrees gives 450 - 360 = 90. The centre has no
    // direction, hence -1, QColor's hue for a grey.
    void pressInTheWheel_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("hue");
        QTest::addColumn<double>("saturation");
        QTest::newRow("centre is unsaturated") << QPoint(135, 135) << -1 << 0.0;
        QTest::newRow("right of the centre is hue 255") << onWheel(0, 100) << 255 << 100.0 / 135;
        QTest::newRow("105 degrees on is red") << onWheel(105, 100) << 0 << 100.0 / 135;
        QTest::newRow("edge of the disc is nearly full") << onWheel(195, 129) << 90 << 129.0 / 135;
    }

    void pressInTheWheel()
    {
        QFETCH(QPoint, point);
        QFETCH(int, hue);
        QFETCH(double, saturation);
        // This call emits colorChanged itself, so it comes before the spy; the count below then
        // covers the press alone.
        m_wheel->changeColor(QColor::fromHsvF(0.5, 0.5, 0.8));
        QSignalSpy changed(m_wheel, &ColorWheel::colorChanged);
        QTest::mousePress(m_wheel, Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(changed.count(), 1);
        const QColor color = m_wheel->color();
        // Hue is a circle: 359 against an expected 0 differs by 359 yet is one degree off, which
        // the second half accepts.
        if (hue >= 0)
            QVERIFY2(qAbs(color.hue() - hue) <= 1 || qAbs(color.hue() - hue) >= 359, qPrintable(QString::number(color.hue())));
        QVERIFY(qAbs(color.saturationF() - saturation) < 0.02);
        QVERIFY(qAbs(color.valueF() - 0.8) < 0.01);
        QCOMPARE(color.alphaF(), 1.0);
        QTest::mouseRelease(m_wheel, Qt::LeftButton, Qt::NoModifier, point);
    }

    // The value falls linearly over 260 pixels from y = 5, as 1 - (y - 5) / 260: 0.5 at y = 135
    // and 1 / 260 at y = 264.
    void pressInTheSlider_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<double>("value");
        QTest::newRow("top edge is full value") << 5 << 1.0;
        QTest::newRow("middle") << 135 << 0.5;
        QTest::newRow("bottom edge is nearly black") << 264 << 1.0 / 260;
    }

    void pressInTheSlider()
    {
        QFETCH(int, y);
        QFETCH(double, value);
        m_wheel->changeColor(QColor::fromHsv(120, 200, 100));
        QTest::mousePress(m_wheel, Qt::LeftButton, Qt::NoModifier, QPoint(285, y));
        const QColor color = m_wheel->color();
        QVERIFY2(qAbs(color.valueF() - value) < 0.01, qPrintable(QString::number(color.valueF())));
        QCOMPARE(color.hue(), 120);
        QCOMPARE(color.saturation(), 200);
        QTest::mouseRelease(m_wheel, Qt::LeftButton, Qt::NoModifier, QPoint(285, y));
    }

    void dragEditsOnlyTheControlItBeganIn()
    {
        QSignalSpy changed(m_wheel, &ColorWheel::colorChanged);
        QTest::mousePress(m_wheel, Qt::LeftButton, Qt::NoModifier, onWheel(105, 60));
        const QColor picked = m_wheel->color();
        dragTo(m_wheel, QPoint(285, 200));
        QCOMPARE(m_wheel->color(), picked);
        dragTo(m_wheel, onWheel(0, 60));
        QVERIFY(m_wheel->color() != picked);
        QTest::mouseRelease(m_wheel, Qt::LeftButton, Qt::NoModifier, onWheel(0, 60));
        // Taken after the release, so a signal from the release itself does not count. The next
        // move still claims a held left button, but the drag has ended.
        const int afterRelease = changed.count();
        dragTo(m_wheel, onWheel(200, 60));
        QCOMPARE(changed.count(), afterRelease);
    }

    void pressOutsideBothChangesNothing()
    {
        QSignalSpy changed(m_wheel, &ColorWheel::colorChanged);
        // (1, 1) lies about 190 pixels from the centre, (135, 290) lies 155, and (285, 285) is
        // below the slider. The move to the centre shows that a drag begun outside has no effect
        // on entering the disc.
        for (const QPoint& point : {QPoint(1, 1), QPoint(135, 290), QPoint(285, 285)}) {
            QTest::mousePress(m_wheel, Qt::LeftButton, Qt::NoModifier, point);
            dragTo(m_wheel, QPoint(135, 135));
            QTest::mouseRelease(m_wheel, Qt::LeftButton, Qt::NoModifier, QPoint(135, 135));
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_wheel->color(), QColor(Qt::white));
    }

    void setColorIsSilentAndChangeColorAnnounces()
    {
        QSignalSpy changed(m_wheel, &ColorWheel::colorChanged);
        m_wheel->setColor(Qt::red);
        QCOMPARE(m_wheel->color(), QColor(Qt::red));
        QCOMPARE(changed.count(), 0);
        m_wheel->changeColor(Qt::blue);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<QColor>(), QColor(Qt::blue));
    }

    void picture()
    {
        m_wheel->changeColor(QColor::fromHsv(0, 0, 255));
        const QImage image = m_wheel->grab().toImage();
        // The centre fades to white, red lies 105 degrees on at the rim, the slider runs white to black.
        const QColor rim = image.pixelColor(onWheel(105, 125));
        // At 125 of 135 pixels the saturation is about 0.93, so even red keeps about 19 in green
        // and blue.
        QVERIFY2(rim.red() > 200 && rim.green() < 80 && rim.blue() < 80, qPrintable(rim.name()));
        const QColor cyan = image.pixelColor(onWheel(285, 125));
        QVERIFY2(cyan.red() < 80 && cyan.green() > 150 && cyan.blue() > 150, qPrintable(cyan.name()));
        QVERIFY(image.pixelColor(275, 12).value() > 230);
        QVERIFY(image.pixelColor(295, 262).value() < 30);
        TestSupport::screenshot(m_wheel, "colorwheel");
    }
};

QTEST_MAIN(TestColorWheel)
#include "tst_colorwheel.moc"
