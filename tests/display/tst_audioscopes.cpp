/*
 * Checks the audio scopes with signals whose readings are known. wav() has ffmpeg synthesise a
 * file, feed() passes its frames one at a time through a scope's computation, and the tests then
 * read the meter, tool tip, image or view. Expected values follow from the signal's amplitude,
 * except for loudness, where ebur128() takes them from ffmpeg's own measurement. initTestCase()
 * has to come first, since it makes the profile that the producers are built on.
 */
#include <QtTest>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <Mlt.h>

#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/scopes/audioloudnessscopewidget.h"
#include "widgets/scopes/audiometerwidget.h"
#include "widgets/scopes/audiopeakmeterscopewidget.h"
#include "widgets/scopes/audiospectrumscopewidget.h"
#include "widgets/scopes/audiowaveformscopewidget.h"
#include "widgets/scopes/audioscale.h"

namespace {

QStringList g_warnings;

// A Qt message handler is a plain function without a context pointer, so what it collects has to
// go into a global list.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
}

}

// The audio scopes on real frames of WAV files made by ffmpeg: each computation is run
// directly, frame by frame, as the refresh protocol would run it on a pool thread.
class TestAudioScopes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QScopedPointer<Mlt::Profile> m_profile;
    // Numbers the files a1.wav, a2.wav and so on, so that no test overwrites the file of another.
    int m_files = 0;

    // A WAV of an aevalsrc expression (channels separated by "|").
    QString wav(const QString& expression, double seconds = 1.0)
    {
        const QString path = m_dir.filePath(QStringLiteral("a%1.wav").arg(++m_files));
        return TestSupport::makeMedia(path, {QStringLiteral("aevalsrc=%1:s=48000:d=%2").arg(expression).arg(seconds)},
                                      {"-c:a", "pcm_s16le"});
    }

    // Feeds every frame of a file (or the first `frames`) through the scope's computation.
    void feed(ScopeWidget& scope, const QString& file, int channels = 2, int frames = -1,
              const std::function<void()>& afterEach = {})
    {
        Mlt::Producer producer(*m_profile, file.toUtf8().constData());
        QVERIFY(producer.is_valid());
        const int count = frames < 0 ? producer.get_length() : frames;
        for (int i = 0; i < count; ++i) {
            // The frame may start a refresh of its own. Waiting for that to end keeps it from
            // running at the same time as the direct call below, which makes sure that this very
            // frame has been computed before the next one arrives.
            scope.onNewFrame(TestSupport::shownFrame(producer, channels));
            QTRY_VERIFY(!scope.isRefreshing());
            scope.refreshScope(QSize(300, 300), false);
            if (afterEach)
                afterEach();
        }
        // Runs what the computation has posted to the event loop, so that the caller reads the
        // finished state.
        QCoreApplication::processEvents();
    }

    // Moves the pointer over bar k of a meter and reads the tool tip it shows.
    static QString toolTipOverBar(AudioMeterWidget* meter, int k)
    {
        const QRectF area = meter->barArea();
        // Width of one bar with its spacing. With an area 200 wide and two bars it is 100, and the
        // pointer for bar 1 goes to 150, the middle of that bar. The lower bound of 1 avoids a
        // division by zero while the meter has no levels.
        const int pitch = int(area.width()) / qMax(1, meter->levels().size());
        QCursor::setPos(meter->mapToGlobal(QPoint(int(area.x()) + k * pitch + pitch / 2, int(area.height()) / 2)));
        // The same levels are shown once more after the pointer has moved, so that the tool tip is
        // read for the new position.
        meter->showAudio(meter->levels());
        return meter->toolTipText();
    }

    // The summary of ffmpeg's own loudness measurement: I, LRA and true peak.
    static QMap<QString, double> ebur128(const QString& file)
    {
        // ffmpeg writes its log to the error output. The filter also logs running values under the
        // same names, so only the text after the last "Summary:" is searched.
        auto r = TestSupport::run("ffmpeg", {"-nostats", "-i", file, "-af", "ebur128=peak=true", "-f", "null", "-"});
        const QString text = QString::fromUtf8(r.err);
        const QString summary = text.mid(text.lastIndexOf("Summary:"));
        QMap<QString, double> values;
        // The name must stand right before the colon and case counts, so the heading "True peak:"
        // and the line "LRA low:" do not match.
        const QRegularExpression line(QStringLiteral("\\b(I|LRA|Peak):\\s+(-?[0-9.]+)"));
        auto it = line.globalMatch(summary);
        while (it.hasNext()) {
            auto m = it.next();
            values[m.captured(1)] = m.captured(2).toDouble();
        }
        return values;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(Mlt::Factory::init());
        Mlt::Controller::useHeadless();
        // PAL runs at 25 frames a second, so at 48000 Hz each frame carries 1920 samples. The
        // waveform tests and the time label of the loudness test rely on these numbers.
        m_profile.reset(new Mlt::Profile("dv_pal"));
        // The loudness scope's view lives beside the program.
        const QDir appDir(QCoreApplication::applicationDirPath());
        QVERIFY(appDir.exists("share/kadrion/qml/scopes/audioloudness/audioloudnessscope.qml"));
    }

    void cleanupTestCase()
    {
        Mlt::Controller::destroy();
    }

    void meterPeaksFallUntilTheyMeetTheLevel()
    {
        AudioMeterWidget meter;
        meter.setDbLabels({-50, 0, 3});
        meter.setOrientation(Qt::Vertical);
        meter.showAudio({-6.0});
        QCOMPARE(meter.peaks(), QVector<double>({-6.0}));
        for (int i = 1; i <= 5; ++i) {
            meter.showAudio({-40.0});
            // Each call lowers the held peak by 0.2 dB: five calls take it from -6.0 to -7.0,
            // still far above the -40 being shown. The tolerance allows for rounding in the
            // repeated subtraction.
            QVERIFY(qAbs(meter.peaks().first() - (-6.0 - 0.2 * i)) < 1e-9);
        }
        // A level above the held peak lifts it at once, here from -7.0 to -3.0.
        meter.showAudio({-3.0});
        QCOMPARE(meter.peaks(), QVector<double>({-3.0}));
        // A new number of bars starts the peaks again.
        meter.showAudio({-10.0, -20.0});
        QCOMPARE(meter.peaks(), QVector<double>({-10.0, -20.0}));
    }

    void meterLaysOutOneColumnPerBar_data()
    {
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("columns");
        // Without labels the meter is still laid out, for two columns.
        QTest::newRow("nothing yet") << 0 << 2;
        QTest::newRow("six labels") << 6 << 6;
    }

    void meterLaysOutOneColumnPerBar()
    {
        QFETCH(int, labels);
        QFETCH(int, columns);
        AudioMeterWidget meter;
        meter.resize(200, 100);
        meter.setOrientation(Qt::Vertical);
        QStringList names;
        for (int i = 0; i < labels; ++i)
            names << QString::number(i);
        meter.setChannelLabels(names);
        const int pitch = int(meter.barArea().width()) / columns;
        QVERIFY(pitch > 0);
        // The area must be a whole multiple of the pitch. A width of 170 for six columns would
        // give a pitch of 28, and 6 * 28 = 168 would fail.
        QCOMPARE(int(meter.barArea().width()), columns * pitch);
    }

    void peakMeterReadsTheTrueSamplePeak_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QVector<double>>("levels");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QStringList>("labels");
        const QStringList stereo {"L", "R"};
        // An amplitude of 0.1 is 20 * log10(0.1) = -20 dB. At 48 samples per period the twelfth
        // falls right on the crest of the sine, so the sampled peak does not fall short of it.
        QTest::newRow("sine") << "0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t)" << 2 << QVector<double>({-20.0, -20.0})
                              << "L: -20.0dBFS" << stereo;
        // A square wave has the same peak as the sine but about 3 dB more power, so a meter that
        // showed the mean level could not pass both rows.
        QTest::newRow("square") << "0.1*sgn(sin(2*PI*1000*t))|0.1*sgn(sin(2*PI*1000*t))" << 2
                                << QVector<double>({-20.0, -20.0}) << "L: -20.0dBFS" << stereo;
        // Half the amplitude lies 6 dB lower: 20 * log10(0.05) is about -26. The two values also
        // show that the channels are not mixed or swapped.
        QTest::newRow("two levels") << "0.1*sin(2*PI*1000*t)|0.05*sin(2*PI*1000*t)" << 2
                                    << QVector<double>({-20.0, -26.0}) << "L: -20.0dBFS" << stereo;
        // Silence is held at -100 as a level, while the tool tip writes it as minus infinity.
        QTest::newRow("silence") << "0|0" << 2 << QVector<double>({-100.0, -100.0}) << "L: -inf dB" << stereo;
        QTest::newRow("5.1") << "0.1*sin(2*PI*1000*t)|0|0|0|0|0" << 6
                             << QVector<double>({-20.0, -100.0, -100.0, -100.0, -100.0, -100.0}) << "L: -20.0dBFS"
                             << QStringList({"L", "R", "C", "LF", "Ls", "Rs"});
        // For four channels no names are expected, and the tool tip then goes without its prefix.
        // The tone in the last channel checks that the order is kept.
        QTest::newRow("four") << "0|0|0|0.1*sin(2*PI*1000*t)" << 4 << QVector<double>({-100.0, -100.0, -100.0, -20.0})
                              << "-inf dB" << QStringList();
    }

    void peakMeterReadsTheTrueSamplePeak()
    {
        QFETCH(QString, expression);
        QFETCH(int, channels);
        QFETCH(QVector<double>, levels);
        QFETCH(QString, toolTip);
        QFETCH(QStringList, labels);
        AudioPeakMeterScopeWidget scope;
        scope.setOrientation(Qt::Vertical);
        scope.show();
        feed(scope, wav(expression), channels, 3);
        AudioMeterWidget* meter = scope.meter();
        QCOMPARE(meter->levels().size(), levels.size());
        for (int i = 0; i < levels.size(); ++i)
            QVERIFY2(qAbs(meter->levels()[i] - levels[i]) < 0.1, qPrintable(QString::number(meter->levels()[i])));
        QCOMPARE(meter->channelLabels(), labels);
        // Equal minimum and maximum fix the width: 16 * 2 + 25 = 57 for stereo and 121 for six
        // channels.
        QCOMPARE(scope.maximumWidth(), 16 * channels + 25);
        QCOMPARE(scope.minimumWidth(), 16 * channels + 25);
        QCOMPARE(toolTipOverBar(meter, 0), toolTip);
    }

    void peakMeterSkipsFramesWithoutAudio()
    {
        AudioPeakMeterScopeWidget scope;
        Mlt::Producer color(*m_profile, "color:red");
        // The caller owns the Frame object that get_frame() returns, hence the delete below.
        Mlt::Frame* frame = color.get_frame();
        scope.onNewFrame(SharedFrame(*frame));
        delete frame;
        // A default-constructed frame holds no data at all, a further case beside the picture
        // without sound.
        scope.onNewFrame(SharedFrame());
        QTRY_VERIFY(!scope.isRefreshing());
        scope.refreshScope(QSize(100, 100), false);
        QCoreApplication::processEvents();
        QVERIFY(scope.meter()->levels().isEmpty());
    }

    void spectrumFoldsBinsIntoBands()
    {
        // Bins 6 Hz apart: below 18 Hz ignored, then one band further per bin.
        const float bins[] = {9, 9, 9, 0.001f, 0.5f, 0.25f, 0.1f, 0.2f};
        // Bins 3, 4 and 5 lie at 18, 24 and 30 Hz and fill bands 0 to 2. Bins 6 and 7, at 36 and
        // 42 Hz, share band 3, which must read 0.2 and not the sum of 0.3. The large values in the
        // first three bins would show up if they were counted.
        const QVector<double> levels = AudioSpectrumScopeWidget::bandLevels(bins, 8, 6.0);
        QCOMPARE(levels.size(), 31);
        QVERIFY(qAbs(levels[0] - -60.0) < 1e-4);
        QVERIFY(qAbs(levels[1] - 20 * std::log10(0.5)) < 1e-4);
        QVERIFY(qAbs(levels[2] - 20 * std::log10(0.25)) < 1e-4);
        QVERIFY(qAbs(levels[3] - 20 * std::log10(0.2)) < 1e-4);
        // A band that no bin falls into stays at -1000, far below any real level. With no bins at
        // all, as in the next check, the whole list reads so.
        QCOMPARE(levels[4], -1000.0);
        QCOMPARE(AudioSpectrumScopeWidget::bandLevels(nullptr, 0, 6.0), QVector<double>(31, -1000.0));
    }

    void spectrumShowsATonesBand_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("band");
        QTest::newRow("100") << 100 << "100";
        QTest::newRow("1000") << 1000 << "1k";
        QTest::newRow("10000") << 10000 << "10k";
        // A tone away from a band's centre: only the band it is counted in is checked, not its
        // level.
        QTest::newRow("450") << 450 << "400";
    }

    void spectrumShowsATonesBand()
    {
        QFETCH(int, frequency);
        QFETCH(QString, band);
        AudioSpectrumScopeWidget scope;
        const QString tone = QStringLiteral("0.5*sin(2*PI*%1*t)").arg(frequency);
        feed(scope, wav(tone + "|" + tone), 2, 10);
        const QVector<double> levels = scope.meter()->levels();
        QCOMPARE(levels.size(), 31);
        // The index of the loudest band is also the index of its label, as both lists run in the
        // same order.
        const int top = int(std::max_element(levels.begin(), levels.end()) - levels.begin());
        QCOMPARE(AudioSpectrumScopeWidget::bandLabels().at(top), band);
        if (frequency % 10 == 0 && frequency != 450) {
            // An amplitude of 0.5 is about -6.02 dB. The direct neighbours may catch part of the
            // tone, so the drop of 15 dB is asked of the bands two away. The tones tested here lie
            // far enough from both ends of the list for these indexes to be valid.
            QVERIFY2(qAbs(levels[top] - 20 * std::log10(0.5)) < 1.5, qPrintable(QString::number(levels[top])));
            QVERIFY(levels[top - 2] < levels[top] - 15);
            QVERIFY(levels[top + 2] < levels[top] - 15);
        }
    }

    void spectrumOfSilenceReadsMinusInfinity()
    {
        AudioSpectrumScopeWidget scope;
        // Wide enough for 31 bars. In an area narrower than that the pitch in toolTipOverBar()
        // would be 0, and every bar number would point at the same place.
        scope.resize(400, 300);
        scope.show();
        feed(scope, wav("0|0"), 2, 10);
        AudioMeterWidget* meter = scope.meter();
        // Counted from 0, bar 17 is the 1 kHz band.
        QCOMPARE(toolTipOverBar(meter, 17), QStringLiteral("1kHz: -inf dB"));
    }

    void loudnessFollowsFfmpegsMeasurement()
    {
        // Commas inside the expression are escaped for the filter graph.
        const QString tone = QStringLiteral("if(lt(t\\,10)\\,0.5\\,0.158)*sin(2*PI*1000*t)");
        // The tone falls from 0.5 to 0.158 halfway, a drop of 10 dB, so that the loudness range
        // has something to measure. A steady tone would give a range near zero.
        const QString file = wav(tone + "|" + tone, 20);
        const QMap<QString, double> reference = ebur128(file);
        // A missing key would read as 0 in the comparisons below, so all three are checked first.
        QVERIFY(reference.contains("I") && reference.contains("LRA") && reference.contains("Peak"));

        AudioLoudnessScopeWidget scope;
        scope.setOrientation(Qt::Horizontal);
        scope.resetQview();
        QVERIFY(scope.view()->rootObject());
        scope.onResetButtonClicked();
        QCOMPARE(scope.timeLabel()->text(), QStringLiteral("00:00:00:00"));
        QQuickItem* root = scope.view()->rootObject();
        QVERIFY(root);
        // The highest true peak the view showed during the play-through.
        double truePeak = -100.0;
        // Plays the whole file, 500 frames. The integrated loudness and the range build up over
        // the run and are read at its end, but the true peak is gathered after each frame, because
        // the loud half is long past when the file ends.
        feed(scope, file, 2, -1, [&] {
            scope.updateMeters();
            truePeak = qMax(truePeak, root->property("truePeak").toDouble());
        });
        const double integrated = root->property("integrated").toDouble();
        const double range = root->property("range").toDouble();
        QVERIFY2(qAbs(integrated - reference["I"]) <= 0.3, qPrintable(QString::number(integrated)));
        QVERIFY2(qAbs(range - reference["LRA"]) <= 0.3, qPrintable(QString::number(range)));
        QVERIFY2(qAbs(truePeak - reference["Peak"]) <= 0.3, qPrintable(QString::number(truePeak)));
        // 500 frames at 25 a second are 20 seconds, counted from the zero set by the reset.
        QCOMPARE(scope.timeLabel()->text(), QStringLiteral("00:00:20:00"));
        // A tick without new frames changes nothing.
        root->setProperty("truePeak", 1.5);
        scope.updateMeters();
        // The 1.5 was planted in the view and survives only if updateMeters() wrote nothing over
        // it.
        QCOMPARE(root->property("truePeak").toDouble(), 1.5);
    }

    void loudnessMeterToggleIsStoredAndResizesThePanel()
    {
        AudioLoudnessScopeWidget scope;
        scope.setOrientation(Qt::Horizontal);
        // Height for six meters, 32 + 47 * 6 = 314. Switching one off below takes away 47 and
        // leaves 267.
        QCOMPARE(scope.maximumHeight(), 32 + 47 * 6);
        auto momentary = scope.findChild<QAction*>("momentary");
        QVERIFY(momentary && momentary->isChecked());
        // Installed around the toggle alone, so that warnings from building the scope do not
        // count. Faults in QML code are reported as warnings and would be caught here.
        qInstallMessageHandler(collectWarnings);
        g_warnings.clear();
        momentary->setChecked(false);
        qInstallMessageHandler(nullptr);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join("\n")));
        QCOMPARE(KadrionSettings::singleton().loudnessScopeShowMeter("momentary"), false);
        // The filter must also stop computing the value, not just the view stop showing it.
        QCOMPARE(scope.filter()->get_int("calc_momentary"), 0);
        QCOMPARE(scope.maximumHeight(), 32 + 47 * 5);
        QCOMPARE(scope.view()->status(), QQuickWidget::Ready);
        QCOMPARE(scope.view()->rootObject()->property("enableMomentary").toBool(), false);
        QCOMPARE(scope.view()->rootObject()->property("enableRange").toBool(), true);
        scope.setOrientation(Qt::Vertical);
        QCOMPARE(scope.maximumWidth(), 270);
        // Switches the meter on again, so that the stored setting ends as this test found it.
        momentary->setChecked(true);
        QCOMPARE(KadrionSettings::singleton().loudnessScopeShowMeter("momentary"), true);
    }

    void waveformTooltipReadsEachChannel()
    {
        AudioWaveformScopeWidget scope;
        scope.resize(400, 200);
        feed(scope, wav("0.5|0"), 2, 1);
        // The 1920 samples of a frame are spread over 400 pixels, so x = 10 is 10 / 400 * 1920 =
        // 48, shown as 49 because the text counts from 1. The "Sample: 11" in the literal is
        // replaced by that number before the comparison.
        QCOMPARE(scope.sampleText(10),
                 QStringLiteral("Sample: 11\nCh: 1: 0.50 (-6.02 dBFS)\nCh: 2: 0.00 (-inf dBFS)").replace("Sample: 11", "Sample: " + QString::number(int(10.0 / 400 * 1920) + 1)));
        // Beyond the widget the nearest sample is read, never one past the buffer.
        QVERIFY(scope.sampleText(5000).startsWith("Sample: 1920\n"));
        // A position left of the widget reads the first sample.
        QVERIFY(scope.sampleText(-50).startsWith("Sample: 1\n"));
    }

    void waveformFullScaleNegativeReachesTheBandBottom()
    {
        AudioWaveformScopeWidget scope;
        const int gap = QFontMetrics(meterFont(scope.font())).height();
        const int band = 100;
        // A gap on top, then a band and a gap for each of the two channels. With a gap of 15 the
        // height is 15 + 2 * 115 = 245, and the first band ends at 115.
        const int height = gap + 2 * (gap + band);
        feed(scope, wav("-1|0"), 2, 1);
        // Draws again at the size worked out above, since feed() used 300 by 300.
        scope.refreshScope(QSize(300, height), true);
        const QImage image = scope.displayImage();
        QCOMPARE(image.size(), QSize(300, height));
        int lowest = -1;
        for (int y = 0; y < height; ++y) {
            // Looks down the middle column and stops short of the second channel's band, whose
            // silent line would otherwise be taken for the lowest point.
            if (qAlpha(image.pixel(150, y)) > 0 && y < gap + band + gap)
                lowest = y;
        }
        // One pixel of play for rounding at the edge. If nothing was drawn, lowest is still -1 and
        // the check fails.
        QVERIFY2(lowest >= gap + band - 1 && lowest <= gap + band, qPrintable(QString::number(lowest)));
    }
};

QTEST_MAIN(TestAudioScopes)
#include "tst_audioscopes.moc"
