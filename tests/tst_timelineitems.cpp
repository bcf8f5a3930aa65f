/*
 * Creates the painted timeline items from QML text, paints them into pictures in memory and
 * compares single pixels with positions worked out by hand. No window is shown: make() builds an
 * item in the shared engine and paint() calls its paint method directly. Signal spies check which
 * property changes ask for a repaint, and the last test checks the dock's generated form. The QML
 * types have to be registered in initTestCase() before an item is made, and a test that changes
 * the shared profile or settings puts them back itself.
 */
#include <QtTest>
#include <QDockWidget>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "mltcontroller.h"
#include "qmltypes/qmlutilities.h"
#include "qmltypes/timelineitems.h"
#include "settings.h"
#include "ui_timelinedock.h"

using Mlt::Controller;

// The painted pieces of the timeline view, made from QML and painted into pictures.
class TestTimelineItems : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickPaintedItem> make(const QByteArray& body)
    {
        QQmlComponent component(QmlUtilities::sharedEngine());
        component.setData("import QtQuick 2.12\nimport Kadrion.Controls 1.0\n" + body, QUrl());
        auto item = qobject_cast<QQuickPaintedItem*>(component.create());
        // Null either because the QML failed or because its root is not a painted item;
        // errorString() explains the first case, and the caller gets an empty pointer.
        if (!item)
            qWarning() << component.errorString();
        return std::unique_ptr<QQuickPaintedItem>(item);
    }

    // What the scene graph would show: the item painted over a transparent picture.
    static QImage paint(QQuickPaintedItem& item)
    {
        QImage image(int(item.width()), int(item.height()), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, item.antialiasing());
        item.paint(&painter);
        return image;
    }

    static QVariantList levels(const QList<double>& perFrame)
    {
        // Two channels a frame; the second is quieter so the louder one shows.
        QVariantList list;
        // The list is flat, two entries a frame, so frame f sits at 2 * f and 2 * f + 1.
        for (double level : perFrame)
            list << level << level / 2;
        return list;
    }

    static int barTop(const QImage& image, int x, QRgb bar)
    {
        // Searches downwards for the exact bar colour. A column without a bar gives the image
        // height, which matches the expected 64 - 0 for a bar of height 0.
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == bar)
                return y;
        }
        return image.height();
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QmlUtilities::registerCommonTypes();
    }

    void timelineItemsShareTheControlsModule()
    {
        QQmlComponent component(QmlUtilities::sharedEngine());
        component.setData("import QtQuick 2.12\nimport Kadrion.Controls 1.0\nItem {\n"
                          "  TimelineTransition {} TimelinePlayhead {} TimelineTriangle {}\n"
                          "  TimelineWaveform {} TimelineImage {} VuiBase {} }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // A type missing from the module would already have made create() return null; the count
        // shows that each of the six became a child.
        QCOMPARE(root->children().size(), 6);
    }

    void playheadPointsDown()
    {
        auto item = make("TimelinePlayhead { width: 20; height: 10 }");
        QVERIFY(item);
        QVERIFY(!item->antialiasing());
        const QImage image = paint(*item);
        const QRgb ink = QPalette().windowText().color().rgba();
        // The middle column is inked near the top and near the bottom while both lower corners
        // stay clear, so the tip is at the bottom. Without antialiasing the colours are exact.
        QCOMPARE(image.pixel(10, 1), ink);
        QCOMPARE(image.pixel(10, 8), ink);
        QCOMPARE(qAlpha(image.pixel(1, 8)), 0);
        QCOMPARE(qAlpha(image.pixel(18, 8)), 0);
    }

    void triangleFillsTheTopLeftCorner()
    {
        auto item = make("TimelineTriangle { width: 20; height: 20 }");
        QVERIFY(item);
        QVERIFY(item->antialiasing());
        const QImage image = paint(*item);
        QCOMPARE(image.pixel(2, 2), qRgb(0, 0, 0));
        // 15 + 2 is below 20, so this point lies on the filled side of the diagonal; 17 + 17 lies
        // beyond it.
        QCOMPARE(image.pixel(15, 2), qRgb(0, 0, 0));
        QCOMPARE(qAlpha(image.pixel(17, 17)), 0);
    }

    void waveformBarsFollowTheLouderChannel()
    {
        // 25 fps project: frame f of the clip is level frame f.
        QList<double> frames;
        for (int f = 0; f < 100; ++f)
            frames << (f % 4) * 64.0;
        auto item = make("TimelineWaveform { width: 40; height: 64; fillColor: '#40c040' }");
        QVERIFY(item);
        item->setProperty("levels", levels(frames));
        item->setProperty("inPoint", 10);
        item->setProperty("outPoint", 50);
        QVERIFY(item->opaquePainting());
        const QImage image = paint(*item);
        const QRgb bar = QColor("#40c040").rgba();
        const QRgb fill = QColor("#40c040").darker(200).rgba();
        for (int x = 0; x < 40; ++x) {
            const int frame = 10 + x; // one frame a pixel
            // Bars stand in even columns and odd ones are gaps, hence 0 there. Level 256 would
            // fill all 64 rows: at x = 0, frame 10 has 10 % 4 = 2, level 128, height 32, so the
            // bar starts at row 32.
            const int height = x % 2 ? 0 : int(frames.at(frame) / 256 * 64);
            QCOMPARE(barTop(image, x, bar), 64 - height);
            if (height < 64)
                QCOMPARE(image.pixel(x, 0), fill);
        }
    }

    void waveformAtFiftyFramesShowsTheSameSeconds()
    {
        Controller::singleton().setProfile("atsc_720p_50");
        QList<double> frames;
        for (int f = 0; f < 100; ++f)
            frames << (f % 4) * 64.0;
        auto item = make("TimelineWaveform { width: 40; height: 64; fillColor: 'white' }");
        item->setProperty("levels", levels(frames));
        // In and out count project frames, while levels stay at 25 a second. Frames 20 to 100 at
        // 50 fps are level frames 10 to 50, again one a pixel, so column x shows level 10 + x.
        item->setProperty("inPoint", 20);
        item->setProperty("outPoint", 100);
        const QImage image = paint(*item);
        // Put back after painting but before the comparisons, because a failed QCOMPARE leaves the
        // function and would pass 50 fps on to the next tests.
        Controller::singleton().setProfile("atsc_1080p_25");
        for (int x = 0; x < 40; x += 2)
            QCOMPARE(barTop(image, x, qRgb(255, 255, 255)), 64 - int(frames.at(10 + x) / 256 * 64));
    }

    void waveformStopsAtTheEndOfItsLevels()
    {
        auto item = make("TimelineWaveform { width: 40; height: 64; fillColor: 'white' }");
        item->setProperty("levels", levels(QVector<double>(10, 256.0).toList()));
        item->setProperty("outPoint", 40);
        const QImage image = paint(*item);
        const QRgb fill = QColor(Qt::white).darker(200).rgba();
        // Ten full levels over 40 frames in 40 pixels cover columns 0 to 9. The probes at 8 and 12
        // are both even, so the second shows the end of the levels and not a gap between bars.
        QCOMPARE(image.pixel(0, 1), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(8, 1), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(12, 1), fill);
        QCOMPARE(image.pixel(38, 63), fill);
    }

    void waveformPaintsNothingInactiveOrEmpty()
    {
        auto item = make("TimelineWaveform { width: 20; height: 20; fillColor: 'white'; outPoint: 20 }");
        // Without levels not even the background is filled; once levels are there, bar or
        // background makes the pixel non-zero.
        QCOMPARE(paint(*item).pixel(5, 5), 0u);
        item->setProperty("levels", levels(QVector<double>(40, 128.0).toList()));
        QVERIFY(paint(*item).pixel(5, 5) != 0u);
        item->setProperty("active", false);
        const QImage image = paint(*item);
        for (QPoint p : {QPoint(0, 0), QPoint(0, 19), QPoint(10, 10)})
            QCOMPARE(image.pixel(p), 0u);
    }

    void waveformRepaintsOnlyForItsLook()
    {
        auto item = make("TimelineWaveform {}");
        QSignalSpy changed(item.get(), SIGNAL(propertyChanged()));
        QSignalSpy in(item.get(), SIGNAL(inPointChanged()));
        QSignalSpy out(item.get(), SIGNAL(outPointChanged()));
        item->setProperty("inPoint", 5);
        item->setProperty("inPoint", 5);
        item->setProperty("outPoint", 9);
        QCOMPARE(in.count(), 1);
        QCOMPARE(out.count(), 1);
        QCOMPARE(changed.count(), 0);
        item->setProperty("fillColor", QColor(Qt::red));
        item->setProperty("fillColor", QColor(Qt::red));
        item->setProperty("active", false);
        item->setProperty("levels", QVariantList {1, 2});
        // Three changes count: colour, active and levels. Setting red a second time adds nothing,
        // and the in and out points have signals of their own that do not ask for a repaint.
        QCOMPARE(changed.count(), 3);
    }

    void waveformRenderTargetFollowsTheSetting()
    {
        auto framebuffer = make("TimelineWaveform {}");
        QCOMPARE(framebuffer->renderTarget(), QQuickPaintedItem::FramebufferObject);
        KadrionSettings::singleton().setTimelineFramebufferWaveform(false);
        auto image = make("TimelineWaveform {}");
        // Restored before the comparison so that a failure cannot leave it off. The item made in
        // between keeps its image target, so the setting is read when an item is created.
        KadrionSettings::singleton().setTimelineFramebufferWaveform(true);
        QCOMPARE(image->renderTarget(), QQuickPaintedItem::Image);
    }

    void transitionDrawsBandBoxAndBowTie()
    {
        auto item = make("TimelineTransition { width: 60; height: 60;"
                         " colorA: '#ff0000'; colorB: '#0000ff'; colorBk: '#00ff00' }");
        QVERIFY(item);
        QVERIFY(item->antialiasing());
        // At 60 by 60 the band takes rows 40 to 59, the box spans 12 to 48 and the symbol 22 to
        // 38. The probes for blue lie between those edges, where antialiasing does not mix the
        // colours.
        const QImage image = paint(*item);
        // Band: the bottom 20 rows, outside the box.
        QCOMPARE(image.pixel(2, 45), QColor("#00ff00").darker(200).rgba());
        QCOMPARE(qAlpha(image.pixel(2, 30)), 0);
        // Box of 36 at 12: blue inside, clear outside.
        QCOMPARE(image.pixel(15, 30), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(30, 14), qRgb(0, 0, 255));
        QCOMPARE(qAlpha(image.pixel(30, 8)), 0);
        // Bow tie of 16 at 22: red edges, blue inside and above the crossing.
        QVERIFY(qRed(image.pixel(22, 30)) > 100);
        // Lines are smoothed and blend with the blue below them, so red only has to exceed 100
        // instead of matching exactly.
        QVERIFY(qRed(image.pixel(38, 30)) > 100);
        QVERIFY(qRed(image.pixel(30, 30)) > 100);
        QCOMPARE(image.pixel(25, 30), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(30, 25), qRgb(0, 0, 255));
    }

    void narrowTransitionShrinksItsBox()
    {
        // Width 20 under height 60 - 24: box 14, symbol 6.
        auto item = make("TimelineTransition { width: 20; height: 60;"
                         " colorA: '#ff0000'; colorB: '#0000ff'; colorBk: '#00ff00' }");
        // Centred, the box starts at x = (20 - 14) / 2 = 3 and y = (60 - 14) / 2 = 23, and the
        // symbol at x = 7. So x = 4 is inside the box, x = 1 outside it, and y = 20 above it.
        const QImage image = paint(*item);
        QCOMPARE(image.pixel(4, 30), qRgb(0, 0, 255));
        QCOMPARE(qAlpha(image.pixel(1, 30)), 0);
        QCOMPARE(qAlpha(image.pixel(10, 20)), 0);
        QVERIFY(qRed(image.pixel(7, 30)) > 100);
        QCOMPARE(image.pixel(1, 50), QColor("#00ff00").darker(200).rgba());
    }

    void transitionColoursRepaintOnChange()
    {
        auto item = make("TimelineTransition {}");
        QSignalSpy changed(item.get(), SIGNAL(propertyChanged()));
        for (const char* name : {"colorA", "colorB", "colorBk", "colorA"})
            item->setProperty(name, QColor(Qt::red));
        // Four assignments but three signals: colorA is already red when it comes round again.
        QCOMPARE(changed.count(), 3);
    }

    void dockFormHostsAScrollArea()
    {
        QDockWidget dock;
        Ui_TimelineDock form;
        // The form only holds pointers; the widgets become children of the dock, which deletes
        // them. That is why the dock is created first and passed in.
        form.setupUi(&dock);
        QCOMPARE(dock.objectName(), QString("TimelineDock"));
        QCOMPARE(dock.windowTitle(), QString("Timeline"));
        QCOMPARE(dock.minimumSize(), QSize(200, 200));
        QVERIFY(dock.acceptDrops());
        QVERIFY(!dock.windowIcon().isNull());
        QCOMPARE(dock.allowedAreas(), Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
        QCOMPARE(dock.widget(), form.dockWidgetContents);
        QCOMPARE(form.verticalLayout->contentsMargins(), QMargins(0, 2, 0, 0));
        QCOMPARE(form.scrollArea->frameShape(), QFrame::NoFrame);
        QCOMPARE(form.scrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form.scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(form.scrollArea->widgetResizable());
        QCOMPARE(form.scrollArea->widget(), form.scrollAreaWidgetContents);
    }
};

QTEST_MAIN(TestTimelineItems)
#include "tst_timelineitems.moc"
