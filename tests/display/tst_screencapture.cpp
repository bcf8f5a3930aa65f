/*
 * Fills in the capture panel as a user would, asks it for a producer and checks the profile, the
 * resource string and the frames that come out. initTestCase first points the settings at a
 * temporary folder and sets up a headless controller with a 1080p profile at 25 frames per second,
 * which the panels are then built on. Each test makes its own panel, so no field values carry
 * over.
 */
#include <QtTest>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <Mlt.h>

#include <memory>

#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/x11grabwidget.h"

// The screen capture panel against the test's own X server.
class TestScreenCapture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    static void setRegion(X11grabWidget& panel)
    {
        // Fields are looked up by object name and used without a null check, so renaming one in
        // the panel breaks this helper.
        panel.findChild<QLineEdit*>("lineEdit")->setText(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        panel.findChild<QSpinBox*>("xSpinBox")->setValue(10);
        panel.findChild<QSpinBox*>("ySpinBox")->setValue(20);
        panel.findChild<QSpinBox*>("widthSpinBox")->setValue(640);
        panel.findChild<QSpinBox*>("heightSpinBox")->setValue(480);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        Mlt::Controller::useHeadless();
        Mlt::Controller::singleton().setProfile("atsc_1080p_25");
    }

    void newPanelTakesTheScreenSize()
    {
        X11grabWidget panel;
        // The test server's screen is 1920 by 1080.
        QCOMPARE(panel.findChild<QSpinBox*>("widthSpinBox")->value(), 1920);
        QCOMPARE(panel.findChild<QSpinBox*>("heightSpinBox")->value(), 1080);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The window has to be exposed before its picture is taken; no check here depends on the
        // picture.
        TestSupport::screenshot(&panel, "x11grab-panel");
    }

    void regionCaptureIsLiveAndPlays()
    {
        X11grabWidget panel;
        setRegion(panel);
        Mlt::Profile profile("atsc_1080p_25");
        // Marks the profile as not fixed, so it may follow the source: it starts at 1920 by 1080
        // and has to come back as the 640 by 480 region.
        profile.set_explicit(0);
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(profile));
        QCOMPARE(profile.width(), 640);
        QCOMPARE(profile.height(), 480);
        QCOMPARE(profile.frame_rate_num(), 25);
        QCOMPARE(profile.frame_rate_den(), 1);
        QCOMPARE(profile.colorspace(), 709);
        QCOMPARE(profile.sample_aspect_num(), 1);
        QCOMPARE(profile.progressive(), 1);
        QVERIFY2(p->is_valid() && !p->get_int("error"), p->get("resource"));
        QVERIFY(QByteArray(p->get("resource")).startsWith("x11grab:"));
        // The offset and size are the values from setRegion, and the rate matches the 25/1 of the
        // profile.
        QVERIFY(QByteArray(p->get("resource")).contains("+10,20?width=640&height=480&framerate=25"));
        QCOMPARE(p->get_int("_kadrion:bgcapture"), 1);
        QCOMPARE(p->get_int("force_seekable"), 0);
        // Several frames are pulled, so the capture has to keep delivering at the region's size
        // after the first one.
        for (int i = 0; i < 3; ++i) {
            const SharedFrame frame = TestSupport::shownFrame(*p);
            QCOMPARE(frame.get_image_width(), 640);
            QCOMPARE(frame.get_image_height(), 480);
        }
    }
};

QTEST_MAIN(TestScreenCapture)
#include "tst_screencapture.moc"
