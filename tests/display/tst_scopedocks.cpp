/*
 * Drives the one MainWindow shared by the whole run, which initTestCase shows before anything
 * else. Qt Test runs the slots in the order they are declared, so the check that the docks start
 * hidden comes before the test that toggles one. That last test opens a generated tone paused,
 * waits until its frame has settled, triggers the meter's action and compares the measured level
 * with the known level of the tone.
 */
#include <QAction>
#include <QDockWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <Mlt.h>

#include "docks/scopedock.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "player.h"
#include "testsupport.h"
#include "widgets/scopes/audiometerwidget.h"
#include "widgets/scopes/audiopeakmeterscopewidget.h"

// The scope docks in the real window with the real player: hidden at first, fed
// with the displayed frames once shown, even while playback is paused.
class TestScopeDocks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;

    MainWindow& window() { return MainWindow::singleton(); }
    // Null when the controller's video widget is not a GLWidget; initTestCase checks this once, so
    // the later spy can use the result directly.
    Mlt::GLWidget* video() { return dynamic_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QVERIFY(video());
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
    }

    void theWindowHoldsTheScopeDocksHidden()
    {
        const QStringList names {"AudioLoudnessMeterDock", "AudioPeakMeterDock", "AudioSpectrumDock",
                                 "AudioWaveformDock",      "VideoHistogramDock", "RgbParadeDock",
                                 "RgbWaveformDock",        "VideoVectorDock",    "VideoWaveformDock",
                                 "VideoZoomDock"};
        for (const QString& name : names) {
            auto dock = window().findChild<ScopeDock*>(name);
            QVERIFY2(dock, qPrintable(name));
            QVERIFY(dock->isHidden());
            QCOMPARE(window().dockWidgetArea(dock), Qt::RightDockWidgetArea);
        }
        // The loop finds a listed dock that is missing; this count finds a scope dock in the
        // window that the list lacks.
        QCOMPARE(window().findChildren<ScopeDock*>().size(), names.size());
    }

    void peakMeterActionShowsTheCurrentFrameWhilePaused()
    {
        // Both channels carry a sine of amplitude 0.1, which peaks at 20 * log10(0.1) = -20 dB.
        // PCM keeps that level, where a lossy codec could shift it.
        const QString clip = TestSupport::makeMedia(
            m_media.filePath("tone.mkv"),
            {"testsrc2=size=320x240:rate=25:duration=3", "aevalsrc=0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t):s=48000:d=3"},
            {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le", "-shortest"});
        QVERIFY(!clip.isEmpty());
        // Both spies have to exist before open(), since a spy records only signals emitted after
        // its creation.
        QSignalSpy shown(video(), &Mlt::GLWidget::frameDisplayed);
        QSignalSpy refreshed(window().player(), &Player::seeked);
        window().open(clip, nullptr, false);
        QVERIFY(shown.wait(10000));
        // A paused open shows its frame again a moment later, by a seek of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 20000);
        QVERIFY(Mlt::Controller::singleton().isPaused());

        auto dock = window().findChild<ScopeDock*>("AudioPeakMeterDock");
        QVERIFY(dock);
        auto meter = static_cast<AudioPeakMeterScopeWidget*>(dock->scope())->meter();
        // Empty while the dock is hidden, so the levels seen further down can only have come after
        // it was shown.
        QVERIFY(meter->levels().isEmpty());
        auto toggle = window().findChild<QAction*>("actionAudioMeter");
        QVERIFY(toggle);
        toggle->trigger();
        QVERIFY(dock->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!meter->levels().isEmpty(), 10000);
        // Accepts levels between -20.2 and -19.8.
        QVERIFY2(qAbs(meter->levels().first() - -20.0) < 0.2, qPrintable(QString::number(meter->levels().first())));
        toggle->trigger();
        QVERIFY(dock->isHidden());
    }
};

QTEST_MAIN(TestScopeDocks)
#include "tst_scopedocks.moc"
