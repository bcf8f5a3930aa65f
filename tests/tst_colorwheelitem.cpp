/*
 * Checks ColorWheelItem through mouse clicks sent to a QQuickWindow, wheel events sent straight to
 * the item, and direct calls of its setters. For each test init() builds a new window and item of
 * 230 by 200 and paints the item once through shown(); the tests then compare color(), the hit
 * regions and the count of colorChanged signals. At that size the disc has radius 95 about (100,
 * 100), with the brightness bar to its right.
 */
#include <QtTest>
#include <QPainter>
#include <QQuickWindow>
#include <QtMath>

#include "qmltypes/colorwheelitem.h"

// The colour wheel item in a real Quick window, driven by real mouse events.
class TestColorWheelItem : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickWindow> m_window;
    // Owned by the window's content item, so resetting m_window deletes it too; the pointer is
    // good from init() to cleanup().
    ColorWheelItem* m_wheel = nullptr;

    // A point of the disc at the angle (degrees, counter-clockwise from the right) and
    // the share of the radius.
    static QPoint discPoint(qreal degrees, qreal share)
    {
        // 95 is half the 190 pixel disc. discPoint(105, 0.8) has radius 76 and lands on (80, 27).
        const qreal radius = share * 95;
        return QPoint(qRound(100 + radius * qCos(qDegreesToRadians(degrees))),
                      qRound(100 - radius * qSin(qDegreesToRadians(degrees))));
    }

    // What the item paints at its present size.
    QImage shown()
    {
        QImage image(m_wheel->size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_wheel->paint(&painter);
        return image;
    }

private slots:
    void init()
    {
        m_window.reset(new QQuickWindow);
        m_window->resize(230, 200);
        m_wheel = new ColorWheelItem(m_window->contentItem());
        m_wheel->setSize(QSizeF(230, 200));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Paints once on the test's own thread, so the item has been painted at its final size
        // whatever the window's renderer has done by now.
        shown();
    }

    void cleanup() { m_window.reset(); }

    void pressOnTheDiscPicksTheHueDrawnThere()
    {
        m_wheel->setColor(QColor(0, 0, 255));
        QSignalSpy changed(m_wheel, &ColorWheelItem::colorChanged);
        // Red is drawn 105 degrees round from the right.
        const QPoint red = discPoint(105, 0.8);
        const QRgb drawn = shown().pixel(red);
        QVERIFY2(qRed(drawn) > 200 && qGreen(drawn) < 120 && qBlue(drawn) < 120, qPrintable(QColor(drawn).name()));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, red);
        QCOMPARE(changed.count(), 1);
        const QColor picked = m_wheel->color();
        QVERIFY2(picked.hue() <= 1 || picked.hue() >= 359, qPrintable(picked.name()));
        QVERIFY(qAbs(picked.saturationF() - 0.8) < 0.02);
        QCOMPARE(picked.valueF(), 1.0);

        // The hue is the angle + 255, wrapped at 360, so 225 degrees gives 480 - 360 = 120. A
        // share of 1.0 also shows that the rim belongs to the disc.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, discPoint(105 + 120, 1.0));
        QVERIFY(qAbs(m_wheel->color().hue() - 120) <= 1);
        // Outside the disc and the bar nothing changes.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(2, 198));
        QCOMPARE(changed.count(), 2);
    }

    void barSetsTheBrightnessAndADragFromItLeavesTheHue()
    {
        m_wheel->setColor(QColor::fromHsv(200, 255, 255));
        const QRect bar = m_wheel->sliderRegion().boundingRect();
        QCOMPARE(bar, QRect(200, 5, 20, 190));
        const QPoint middle(bar.center().x(), 5 + 95);
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, middle);
        QCOMPARE(m_wheel->color().hue(), 200);
        QVERIFY(qAbs(m_wheel->color().valueF() - 0.5) < 0.01);
        // This point would give hue 255 if the drag reached the disc; the press on the bar keeps
        // it there.
        QTest::mouseMove(m_window.get(), discPoint(0, 0.5));
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, discPoint(0, 0.5));
        QCOMPARE(m_wheel->color().hue(), 200);
    }

    void mouseWheelStepsTheComponents()
    {
        m_wheel->setColor(QColor(100, 100, 100));
        QSignalSpy changed(m_wheel, &ColorWheelItem::colorChanged);
        // No step has been set yet, so a turn of the wheel leaves the colour alone.
        QWheelEvent still(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_wheel, &still);
        QCOMPARE(changed.count(), 0);
        m_wheel->setStep(0.1);
        // An angle delta of 240 is two notches of 120, so red rises by 2 * 0.1, from 100 / 255 =
        // 0.392 to 0.592, which is 151. The change is announced once.
        QWheelEvent up(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_wheel, &up);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_wheel->red(), qRound((100 / 255.0 + 0.2) * 255));
    }

    void equalValuesAnnounceNothing()
    {
        m_wheel->setColor(QColor(10, 20, 30));
        QSignalSpy changed(m_wheel, &ColorWheelItem::colorChanged);
        m_wheel->setRed(10);
        m_wheel->setColor(QColor(10, 20, 30));
        QCOMPARE(changed.count(), 0);
        m_wheel->setBlueF(1.0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_wheel->blue(), 255);
    }

    void resizingMovesTheHitRegions()
    {
        QCOMPARE(m_wheel->wheelRegion().boundingRect(), QRect(5, 5, 190, 190));
        m_wheel->setSize(QSizeF(120, 100));
        shown();
        QCOMPARE(m_wheel->wheelRegion().boundingRect(), QRect(5, 5, 90, 90));
        // In both sizes the bar starts at x = height and is width - height - 10 wide: 230 - 200 -
        // 10 = 20 before, 120 - 100 - 10 = 10 now.
        QCOMPARE(m_wheel->sliderRegion().boundingRect(), QRect(100, 5, 10, 90));
    }
};

QTEST_MAIN(TestColorWheelItem)
#include "tst_colorwheelitem.moc"
