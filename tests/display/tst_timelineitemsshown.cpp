/*
 * Builds one small QML scene of painted timeline items in a real window, grabs the window as an
 * image and checks pixels at known points. The set-up writes the scene and a red clip into a
 * temporary folder, and both tests load them through show(). Plain painted items can be read from
 * the first good grab, while the clip picture is made asynchronously, so the tests poll grabs or
 * wait for its signal. The second test steps the image item through hidden and shown states around
 * that delivery.
 */
#include <QtTest>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <Mlt.h>
#include <memory>

#include "database.h"
#include "mltcontroller.h"
#include "qmltypes/imagerender.h"
#include "qmltypes/qmlutilities.h"
#include "qmltypes/timelineimage.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

using Mlt::Controller;

// The timeline's painted items in a real Quick window on the scene graph: each
// shows what it paints, and a clip picture arrives once the render thread made it.
class TestTimelineItemsShown : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_video;

    // The scene binds to the three context properties, so they are set before setSource() creates
    // the items. They live in the root context of the shared engine, where each call replaces the
    // values of the one before. The caller owns the view, not the engine.
    std::unique_ptr<QQuickView> show(const QVariantList& levels, const QString& hash)
    {
        auto view = std::make_unique<QQuickView>(QmlUtilities::sharedEngine(), nullptr);
        view->rootContext()->setContextProperty("clipLevels", levels);
        view->rootContext()->setContextProperty("clipFile", m_video);
        view->rootContext()->setContextProperty("clipHash", hash);
        view->setColor(Qt::white);
        view->setSource(QUrl::fromLocalFile(m_dir.filePath("items.qml")));
        if (view->status() != QQuickView::Ready)
            qWarning() << view->errors();
        view->show();
        return view;
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QmlUtilities::registerCommonTypes();
        QVERIFY(m_dir.isValid());
        // The data folder is moved into the temporary one before the database singleton is asked
        // for below.
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        Database::singleton();
        m_video = TestSupport::makeColorVideo(m_dir.filePath("red.mp4"), "red", 12);
        QVERIFY(!m_video.isEmpty());
        TestSupport::writeFile(m_dir.filePath("items.qml"),
                               "import QtQuick 2.12\nimport Kadrion.Controls 1.0\n"
                               "Item { width: 420; height: 100\n"
                               "  TimelineWaveform { width: 100; height: 64; fillColor: '#40c040'\n"
                               "    levels: clipLevels; outPoint: 100 }\n"
                               "  TimelineTransition { x: 120; width: 60; height: 60\n"
                               "    colorA: 'red'; colorB: 'blue'; colorBk: 'lime' }\n"
                               "  TimelinePlayhead { x: 200; width: 20; height: 10 }\n"
                               "  TimelineTriangle { x: 240; width: 20; height: 20 }\n"
                               "  TimelineImage { x: 300; width: 105; height: 80; inPoint: 0; outPoint: 299\n"
                               "    framenum: 3; position: 1; sMltService: 'avformat'\n"
                               "    sClipResource: clipFile; sHash: clipHash } }\n");
    }

    // Both rows go through the same pixel checks, so the two ways of drawing the waveform must
    // look alike.
    void itemsShowWhatTheyPaint_data()
    {
        QTest::addColumn<bool>("framebuffer");
        QTest::newRow("waveform in a frame buffer") << true;
        QTest::newRow("waveform in an image") << false;
    }

    void itemsShowWhatTheyPaint()
    {
        QFETCH(bool, framebuffer);
        // Set before show(), because loading the scene creates the waveform item.
        KadrionSettings::singleton().setTimelineFramebufferWaveform(framebuffer);
        QVariantList levels;
        // Two values a frame for 100 frames, as many frames as the waveform is pixels wide.
        for (int f = 0; f < 100; ++f)
            levels << 256 << 128; // full bars: the louder channel counts
        auto view = show(levels, framebuffer ? "fb" : "image");
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));

        const QColor bar("#40c040");
        // Assigned inside the polled condition, so afterwards it holds the very grab that passed.
        // The point (352, 40) is the middle of the image item, 300 + 52. Low green is required
        // too, since the white background also has red above 200.
        QImage shot;
        // The picture comes from the render thread a moment later.
        QTRY_VERIFY_WITH_TIMEOUT((shot = view->grabWindow()).pixelColor(352, 40).red() > 200
                                     && shot.pixelColor(352, 40).green() < 60,
                                 20000);
        TestSupport::keepScreenshot(shot, QString("timelineitems-%1").arg(framebuffer));
        // Bars alternate between the fill colour and its half-bright form, which darker(200)
        // gives. The point (50, 80) lies below the 64 pixel high waveform, and the two triangle
        // points lie near opposite corners, one painted and one left white.
        const QList<QPair<QPoint, QColor>> expected {
            {{0, 5}, bar}, {{1, 5}, bar.darker(200)}, {{98, 5}, bar}, {{99, 5}, bar.darker(200)},
            {{50, 80}, Qt::white}, {{122, 50}, QColor(Qt::green).darker(200)}, {{135, 30}, Qt::blue},
            {{210, 2}, QPalette().windowText().color()}, {{242, 2}, Qt::black}, {{258, 18}, Qt::white}};
        for (const auto& point : expected)
            QCOMPARE(shot.pixelColor(point.first).name(), point.second.name());
        // The setting belongs to a singleton, so the second row's false would otherwise carry over
        // into the next test.
        KadrionSettings::singleton().setTimelineFramebufferWaveform(true);
    }

    // A picture delivered while its item is hidden shows once the item is shown.
    void aPictureDeliveredWhileHiddenShowsWhenShown()
    {
        auto view = show({0, 0}, "hidden-then-shown");
        TimelineImage* image = nullptr;
        for (QQuickItem* child : view->rootObject()->childItems())
            image = image ? image : qobject_cast<TimelineImage*>(child);
        QVERIFY(image && image->request());
        // Attached before the first grab, so that no delivery goes uncounted.
        QSignalSpy delivered(image->request().data(), &ImageRender::updateImages);
        image->setVisible(false);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->grabWindow();
        // Shown, it asks for its picture; hidden before the picture comes.
        image->setVisible(true);
        view->grabWindow();
        image->setVisible(false);
        // The count is looked at first because wait() reacts to new signals alone and would run
        // into its timeout if the picture had already come.
        QVERIFY(delivered.count() > 0 || delivered.wait(20000));
        // Renders a frame with the picture delivered and the item still hidden, the state the test
        // is about.
        view->grabWindow();
        image->setVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(view->grabWindow().pixelColor(352, 40).red() > 200, 5000);
    }
};

QTEST_MAIN(TestTimelineItemsShown)
#include "tst_timelineitemsshown.moc"
