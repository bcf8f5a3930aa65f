/*
 * Shows real ruler widgets, sends them synthetic mouse events and compares signals, getters and
 * single pixels of a grabbed image with values worked out from width, length and margin. Positions
 * are computed in logical pixels and then multiplied by the device-pixel ratio, because the
 * grabbed image is in device pixels. That lets the geometry tests run again in child processes
 * started with another scale factor. The MLT controller and its profile are shared, so the
 * producer is closed and the frame rate restored after each test.
 */
#include <QtTest>
#include <QPainter>
#include <QProcess>
#include <QTime>
#include <QToolTip>
#include <cmath>

#include <Mlt.h>

#include "mltcontroller.h"
#include "widgets/scrubbar.h"

using Mlt::Controller;

namespace {

// Logical pixels left free at each end of the ruler. The expected positions below rest on it, so
// it has to match the widget's own margin.
const int kMargin = 14;
const int kHeight = 40;
// Environment variable that marks a child run and carries the device-pixel ratio the child must
// have.
const char* const kRatioRun = "QOVRA_SCRUBBAR_RATIO";

double ratio()
{
    return qApp->devicePixelRatio();
}

// A shown ruler of the given width and length.
struct Ruler {
    ScrubBar bar;
    bool exposed = false;
    Ruler(int width, int maximum, double fps = 25.0)
    {
        bar.setFramerate(fps);
        bar.resize(width, kHeight);
        bar.show();
        exposed = QTest::qWaitForWindowExposed(&bar);
        // Set last, when the widget has its final width, since the pixels per frame come from
        // width and length together.
        bar.setScale(maximum);
    }
    // Logical pixels per frame: width 1028 and length 500 give (1028 - 28) / 500 = 2.
    double scale() const { return double(bar.width() - 2 * kMargin) / bar.maximum(); }
    QImage image() { return bar.grab().toImage(); }
    QRgb color(QPalette::ColorRole role) const { return bar.palette().color(role).rgb(); }
};

QRgb rgbAt(const QImage& image, int x, int y)
{
    // A QColor built from a QRgb ignores the alpha and is opaque, so the result can be compared
    // with palette colours by plain equality.
    return QColor(image.pixel(x, y)).rgb();
}

bool columnsHave(const QImage& image, int from, int to, int y, QRgb color)
{
    // Limits the columns to the image, so callers may reach past an edge; an empty range gives
    // false. The row is not limited.
    for (int x = qMax(0, from); x <= qMin(image.width() - 1, to); ++x) {
        if (rgbAt(image, x, y) == color)
            return true;
    }
    return false;
}

void sendMouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    const QPointF local(x, widget->height() / 2);
    // A move changes no button, so a drag and a hover differ just in the buttons held. sendEvent()
    // delivers at once, so the spies have their signals when it returns.
    QMouseEvent event(type, local, widget->mapToGlobal(local.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void press(QWidget* w, int x) { sendMouse(w, QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton); }
void drag(QWidget* w, int x) { sendMouse(w, QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton); }
void hover(QWidget* w, int x) { sendMouse(w, QEvent::MouseMove, x, Qt::NoButton, Qt::NoButton); }
void release(QWidget* w, int x) { sendMouse(w, QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton); }

QList<int> ints(const QSignalSpy& spy)
{
    QList<int> values;
    for (const auto& args : spy)
        values << args.at(0).toInt();
    return values;
}

} // namespace

// The ruler's geometry, painting and mouse handling at several widths; the
// geometry tests run again in child processes at other device-pixel ratios.
class TestScrubBar : public QObject
{
    Q_OBJECT

    Controller& mlt() { return Controller::singleton(); }

    void useProducer(bool on)
    {
        if (on)
            QCOMPARE(mlt().setProducer(new Mlt::Producer(mlt().profile(), "color", "red")), 0);
        else
            mlt().close();
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        // In a child run, confirms that the scale factor took effect; otherwise the repeat could
        // silently test the parent's ratio again.
        const QByteArray wanted = qgetenv(kRatioRun);
        if (!wanted.isEmpty())
            QCOMPARE(ratio(), wanted.toDouble());
    }

    void cleanup()
    {
        // QtTest calls this after each test and data row, also after a failure, so tests may
        // change the producer and the profile without restoring them.
        useProducer(false);
        mlt().profile().set_frame_rate(25, 1);
    }

    void otherDeviceRatios_data()
    {
        QTest::addColumn<QString>("factor");
        QTest::newRow("1.5") << "1.5";
        QTest::newRow("2") << "2";
    }

    void otherDeviceRatios()
    {
        QFETCH(QString, factor);
        if (qEnvironmentVariableIsSet(kRatioRun))
            QSKIP("already a child run");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt reads QT_SCALE_FACTOR when the application starts, so another ratio needs another
        // process.
        env.insert("QT_SCALE_FACTOR", factor);
        env.insert(kRatioRun, factor);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Function names on a QtTest command line select what runs. This test is not among them,
        // so the child starts no children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    {"pressMapsPixelToFrame", "headAndCursorFollowFrames", "ticksAndLabels",
                     "selectionAndMarkers", "disabledShowsNothing"});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        if (child.exitCode() != 0)
            qWarning().noquote() << output;
        QCOMPARE(child.exitCode(), 0);
    }

    void pressMapsPixelToFrame_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("frame");
        QTest::newRow("scale 2, first frame") << 1028 << 500 << 14 << 0;
        QTest::newRow("scale 2, left of margin") << 1028 << 500 << 0 << 0;
        // (15 - 14) / 2 is 0.5 and truncates to frame 0, so x = 16 is the first pixel of frame 1.
        // At the far end x = 1027 would give 506 and is held at 500.
        QTest::newRow("scale 2, truncated") << 1028 << 500 << 15 << 0;
        QTest::newRow("scale 2, next frame") << 1028 << 500 << 16 << 1;
        QTest::newRow("scale 2, end") << 1028 << 500 << 1014 << 500;
        QTest::newRow("scale 2, right of ruler") << 1028 << 500 << 1027 << 500;
        // 300 usable pixels for 1000 frames: (44 - 14) / 0.3 is 100 and the next pixel gives
        // 103.3, so the frames between have no pixel of their own.
        QTest::newRow("scale 0.3") << 328 << 1000 << 44 << 100;
        QTest::newRow("scale 0.3, truncated") << 328 << 1000 << 45 << 103;
        QTest::newRow("one frame, middle") << 114 << 1 << 63 << 0;
        QTest::newRow("one frame, end") << 114 << 1 << 114 << 1;
        // 946 is half of 1892, so the quotient lies right at 45000, where floating-point rounding
        // could tip the truncated value. The row therefore repeats the division instead of naming
        // the number.
        QTest::newRow("long ruler") << 1920 << 90000 << 960 << int((960 - 14) / (1892.0 / 90000));
        // 20 - 28 leaves a negative usable width, and the press must still give frame 0.
        QTest::newRow("narrower than margins") << 20 << 100 << 10 << 0;
    }

    void pressMapsPixelToFrame()
    {
        QFETCH(int, width);
        QFETCH(int, maximum);
        QFETCH(int, x);
        QFETCH(int, frame);
        Ruler ruler(width, maximum);
        QSignalSpy seeked(&ruler.bar, &ScrubBar::seeked);
        QSignalSpy ins(&ruler.bar, &ScrubBar::inChanged);
        QSignalSpy outs(&ruler.bar, &ScrubBar::outChanged);
        press(&ruler.bar, x);
        drag(&ruler.bar, x);
        release(&ruler.bar, x);
        // Press and drag each seek, even to an unchanged frame, and the release adds no seek.
        QCOMPARE(ints(seeked), (QList<int>{frame, frame}));
        QVERIFY(ins.isEmpty());
        QVERIFY(outs.isEmpty());
        // A move without a button does not seek.
        hover(&ruler.bar, x);
        QCOMPARE(seeked.count(), 2);
    }

    void headAndCursorFollowFrames_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("frame");
        QTest::newRow("start") << 640 << 250 << 0;
        QTest::newRow("middle") << 640 << 250 << 125;
        QTest::newRow("end") << 640 << 250 << 250;
        QTest::newRow("wide, fractional scale") << 1920 << 1500 << 777;
        QTest::newRow("narrow, long") << 300 << 90000 << 45000;
    }

    void headAndCursorFollowFrames()
    {
        QFETCH(int, width);
        QFETCH(int, maximum);
        QFETCH(int, frame);
        Ruler ruler(width, maximum);
        const double r = ratio();
        QVERIFY(ruler.bar.onSeek(frame));
        // The frame's offset is truncated before the margin is added: with width 640 and length
        // 250, frame 125 is 125 * 2.448 = 306, plus 14 is column 320.
        const int x = int(frame * ruler.scale()) + kMargin;
        QImage image = ruler.image();
        const QRgb text = ruler.color(QPalette::Text);
        // Head triangle at the top, cursor line in the selection strip.
        QCOMPARE(rgbAt(image, int(x * r), int(2 * r)), text);
        // Bounds the size of the marks: at row 2 the head has ended 8 pixels from its centre, and
        // at row 10 the line has ended after 3.
        QVERIFY(!columnsHave(image, int((x + 8) * r), int((x + 12) * r), int(2 * r), text));
        QVERIFY(columnsHave(image, int((x - 1) * r), int((x + 1) * r), int(10 * r), text));
        QVERIFY(!columnsHave(image, int((x + 3) * r), int((x + 8) * r), int(10 * r), text));

        // While the head is dragged the line follows the pointer, the head the frames.
        const int other = frame > maximum / 2 ? 0 : maximum;
        const int otherX = int(other * ruler.scale()) + kMargin;
        QSignalSpy seeked(&ruler.bar, &ScrubBar::seeked);
        press(&ruler.bar, otherX);
        // A position report during the drag moves the head alone; the cursor stays at the pressed
        // frame. The single seek recorded below shows that neither this call nor the release emits
        // one.
        ruler.bar.onSeek(frame);
        image = ruler.image();
        QCOMPARE(ruler.bar.cursorPosition(), other);
        QCOMPARE(rgbAt(image, int(x * r), int(2 * r)), text);
        QVERIFY(columnsHave(image, int((otherX - 1) * r), int((otherX + 1) * r), int(10 * r), text));
        release(&ruler.bar, otherX);
        QCOMPARE(ints(seeked), QList<int>{other});

        // A rescale clears the cursor line.
        ruler.bar.setScale(maximum);
        QCOMPARE(ruler.bar.cursorPosition(), -1);
    }

    // Labels fall on steps of 1, 2, 5, 10k seconds, k minutes, 5k minutes or
    // k hours, at least 1.8 timecode widths apart; boundaries move up a step.
    void secondsPerLabel_data()
    {
        QTest::addColumn<double>("estimate");
        QTest::addColumn<int>("seconds");
        QTest::newRow("under half") << 0.3 << 1;
        QTest::newRow("one") << 1.2 << 1;
        QTest::newRow("two") << 2.2 << 2;
        QTest::newRow("three to five") << 2.7 << 5;
        QTest::newRow("five moves up") << 4.7 << 10;
        QTest::newRow("six") << 6.2 << 10;
        // 10.1 rounds to 10, itself a multiple of the 10 s step, and the next multiple is
        // expected: 20. In the same way 59.8 gives 70, 300.1 gives 360 in one-minute steps and
        // 3599.8 gives 3900 in five-minute steps.
        QTest::newRow("ten moves up") << 10.1 << 20;
        QTest::newRow("sixty moves up") << 59.8 << 70;
        // Just past a limit the step grows: 61.2 goes up to 120 in whole minutes, 301.2 to 600 in
        // five-minute steps and 3601.2 to 7200 in hours.
        QTest::newRow("minutes") << 61.2 << 120;
        QTest::newRow("three hundred") << 300.1 << 360;
        QTest::newRow("five minutes") << 301.2 << 600;
        QTest::newRow("an hour") << 3599.8 << 3900;
        QTest::newRow("hours") << 3601.2 << 7200;
    }

    void secondsPerLabel()
    {
        QFETCH(double, estimate);
        QFETCH(int, seconds);
        const int width = 1028;
        // A first ruler is needed to learn the timecode width, from which the length of the second
        // is worked out.
        Ruler probe(width, 100);
        const int tw = probe.bar.timecodeWidth();
        QVERIFY(tw > 0);
        // The length whose label estimate tw * 1.8 / scale / fps is `estimate`.
        const int maximum = qRound(estimate * 25.0 * (width - 2 * kMargin) / (tw * 1.8));
        // If tw were 60, an estimate of 2.7 would give 2.7 * 25 * 1000 / 108 = 625 frames. At 1.6
        // pixels per frame, 108 pixels then cover 2.7 s, the step is 5 s and labels are 200 pixels
        // apart.
        Ruler ruler(width, maximum);
        QCOMPARE(ruler.bar.secondsPerLabel(), seconds);
        QCOMPARE(ruler.bar.labelInterval(), qRound(ruler.scale() * 25.0 * seconds));
    }

    void ticksAndLabels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<double>("fps");
        QTest::newRow("1920, 1 minute") << 1920 << 1500 << 25.0;
        QTest::newRow("640, 10 seconds") << 640 << 250 << 25.0;
        QTest::newRow("1028, 1 hour") << 1028 << 90000 << 25.0;
        QTest::newRow("300, 30 seconds at 50") << 300 << 1500 << 50.0;
        QTest::newRow("800, 2 seconds") << 800 << 50 << 25.0;
    }

    void ticksAndLabels()
    {
        QFETCH(int, width);
        QFETCH(int, maximum);
        QFETCH(double, fps);
        const double r = ratio();
        mlt().profile().set_frame_rate(int(fps), 1);
        Ruler ruler(width, maximum, fps);
        const int step = int(ruler.bar.labelInterval() * r);
        QVERIFY(ruler.bar.labelInterval() >= 1.8 * ruler.bar.timecodeWidth());
        QVERIFY(step > 2);
        const int W = int(width * r), H = int(kHeight * r), M = int(kMargin * r);
        const int S = int(14 * r);
        const QRgb text = ruler.color(QPalette::Text);
        const QRgb base = ruler.color(QPalette::Base);

        // Without a producer no labels are drawn, which leaves the row free for counting ticks;
        // with one, the labels are compared.
        for (bool withProducer : {false, true}) {
            useProducer(withProducer);
            ruler.bar.onSeek(maximum); // keep the head out of the first labels
            // Also clears the cursor line that onSeek() has just set and that could be taken for a
            // tick, so this call has to come second.
            ruler.bar.setScale(maximum);
            const QImage image = ruler.image();
            // Row S + 1 has only the labelled ticks when no label is drawn.
            QList<int> tickColumns;
            for (int x = M; x < W - M; x += step)
                tickColumns << x;
            for (int x : tickColumns) {
                QVERIFY2(columnsHave(image, x - 1, x + 1, S + 1, text), qPrintable(QString::number(x)));
                // The half and quarter ticks are looked for near the bottom edge, one pixel either
                // way for rounding and pen width. Those that would fall past the ruler's end are
                // exempt.
                QVERIFY(columnsHave(image, x + step / 2 - 1, x + step / 2 + 1, H - 2, text) || x + step / 2 >= W - M);
                QVERIFY(columnsHave(image, x + step / 4 - 1, x + step / 4 + 1, H - 2, text) || x + step / 4 >= W - M);
                // Short ticks stay below the medium one's top.
                QVERIFY(!columnsHave(image, x + step / 4 - 1, x + step / 4 + 1, int(H - 5 * r), text)
                        || step / 4 - step / 2 == 0);
            }
            if (!withProducer) {
                int runs = 0;
                // A wide pen may reach one pixel into the margin.
                for (int x = M - 1; x < W - M; ++x) {
                    // Counts the left edge of each run of text colour, so a tick several pixels
                    // wide counts once. Equal numbers mean there are no long ticks besides the
                    // expected ones.
                    if (rgbAt(image, x, S + 1) == text && rgbAt(image, x - 1, S + 1) != text) {
                        ++runs;
                    }
                }
                QCOMPARE(runs, tickColumns.size());
                QCOMPARE(rgbAt(image, M + 2, S + 1) == text || rgbAt(image, M + 2, S + 1) == base, true);
                continue;
            }
            // Each label that fits reads the time of its tick, hours to seconds.
            const int labelWidth = int(ruler.bar.timecodeWidth() * r);
            // The ruler draws into an image of device pixels; measure the font there.
            QPixmap probe(1, 1);
            const int ascent = QFontMetrics(ruler.bar.font(), &probe).ascent();
            for (int k = 0; k < tickColumns.size(); ++k) {
                const int x = tickColumns[k];
                // Above the medium tick, whose square pen cap reaches up a little.
                const QRect area(x + 2, int(8 * r), step - 4, int(H - 7 * r) - int(8 * r) - 2);
                // A label that would cross the right margin is left out whole, so the row through
                // its digits must hold no text colour.
                if (x >= W - M - labelWidth) {
                    for (int px = area.left(); px <= qMin(W - M - 1, area.right()); ++px)
                        QVERIFY(!columnsHave(image, px, px, ascent + S - 4, text));
                    continue;
                }
                // Draws the expected label alone, with the same font, pen width and baseline, to
                // compare it with the ruler pixel by pixel. At 5 s per label, tick k = 3 should
                // read 00:00:15.
                QPixmap reference(W, H);
                reference.fill(ruler.bar.palette().color(QPalette::Base));
                QPainter painter(&reference);
                painter.setFont(ruler.bar.font());
                painter.setPen(QPen(ruler.bar.palette().color(QPalette::Text), qRound(r)));
                const QString label = QTime(0, 0).addSecs(k * ruler.bar.secondsPerLabel()).toString("hh:mm:ss");
                painter.drawText(QPointF(x + 2 * r, ascent + S - 2 * r), label);
                painter.end();
                const QImage expected = reference.toImage();
                bool inked = false;
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    for (int px = area.left(); px < qMin(area.right(), W - M); ++px) {
                        QVERIFY2(rgbAt(image, px, y) == rgbAt(expected, px, y),
                                 qPrintable(QString("label %1 differs at %2,%3").arg(k).arg(px).arg(y)));
                        inked = inked || rgbAt(expected, px, y) != base;
                    }
                }
                // Guards against a match between two blank areas.
                QVERIFY(inked);
            }
        }
    }

    void selectionAndMarkers()
    {
        const double r = ratio();
        Ruler ruler(1028, 500);
        // Parks the head and the cursor at the right end, column 1014 at ratio 1, clear of the
        // sampled columns.
        ruler.bar.onSeek(500);
        const int M = int(kMargin * r), S = int(14 * r), H = int(kHeight * r);
        const QList<int> markers{100, 300, 420};
        ruler.bar.setMarkers(markers);
        QCOMPARE(ruler.bar.markers(), markers);
        const QRgb highlight = ruler.color(QPalette::Highlight);
        auto markerColumn = [&](int m) { return int(m * 2.0 * r + M); };

        QImage image = ruler.image();
        for (int m : markers)
            QCOMPARE(rgbAt(image, markerColumn(m), H - 2), highlight);
        QVERIFY(rgbAt(image, markerColumn(200), H - 2) != highlight);

        // Any in or out point hides the markers; the selection shows red and highlight.
        ruler.bar.setOutPoint(350);
        image = ruler.image();
        for (int m : markers)
            QVERIFY(rgbAt(image, markerColumn(m), H - 2) != highlight);
        ruler.bar.setInPoint(150);
        image = ruler.image();
        // Frame 250 lies midway between the points, column 514 at ratio 1. Frames 140 and 360,
        // sampled further down, lie 10 frames outside the selection on either side.
        const int middle = int(250 * 2.0 * r) + M;
        QCOMPARE(rgbAt(image, middle, 0), qRgb(255, 0, 0));
        QCOMPARE(rgbAt(image, middle, S / 2), highlight);
        QVERIFY(rgbAt(image, middle, S + 1) != highlight);
        QVERIFY(rgbAt(image, int(140 * 2.0 * r) + M, S / 2) != highlight);
        QVERIFY(rgbAt(image, int(360 * 2.0 * r) + M, S / 2) != highlight);
        // The in and out triangles sit outside the selection.
        const QRgb text = ruler.color(QPalette::Text);
        QCOMPARE(rgbAt(image, int((150 * 2 + kMargin - 5) * r), int(7 * r)), text);
        QCOMPARE(rgbAt(image, int((350 * 2 + kMargin + 5) * r), int(7 * r)), text);

        // -1 clears a point. With both cleared the markers return without being set again, so
        // hiding did not discard them.
        ruler.bar.setInPoint(-1);
        ruler.bar.setOutPoint(-1);
        image = ruler.image();
        for (int m : markers)
            QCOMPARE(rgbAt(image, markerColumn(m), H - 2), highlight);
    }

    void disabledShowsNothing()
    {
        Ruler ruler(640, 250);
        ruler.bar.setMarkers({10, 100});
        ruler.bar.onSeek(100);
        ruler.bar.setEnabled(false);
        const QImage image = ruler.image();
        const QRgb window = ruler.color(QPalette::Window);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(rgbAt(image, x, y), window);
        ruler.bar.setEnabled(true);
        // The head comes back at frame 100 without another seek, so disabling hides the state but
        // keeps it.
        QVERIFY(rgbAt(ruler.image(), int((100 * ruler.scale() + kMargin) * ratio()), int(2 * ratio()))
                != window);
    }

    void inOutHandles_data()
    {
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("grabbed");
        // Scale 2: the in handle spans x - margin 188..206, the out handle 294..312.
        QTest::newRow("left of in") << 100 << 150 << 201 << "none";
        // A handle reaches 12 pixels outward from its point and 6 inward: in at 100 is pixel 200
        // past the margin, so 188 to 206; out at 150 is pixel 300, so 294 to 312.
        QTest::newRow("in, left edge") << 100 << 150 << 202 << "in";
        QTest::newRow("in, on the point") << 100 << 150 << 214 << "in";
        QTest::newRow("in, right edge") << 100 << 150 << 220 << "in";
        QTest::newRow("between") << 100 << 150 << 221 << "none";
        QTest::newRow("out, left edge") << 100 << 150 << 308 << "out";
        QTest::newRow("out, right edge") << 100 << 150 << 326 << "out";
        QTest::newRow("right of out") << 100 << 150 << 327 << "none";
        // x - margin is 202, inside both the in handle, 188 to 206, and the out handle, 202 to
        // 220.
        QTest::newRow("overlap prefers in") << 100 << 104 << 216 << "in";
        // Handles can be grabbed when both points are set; a lone point has none.
        QTest::newRow("only in set") << 100 << -1 << 214 << "none";
        QTest::newRow("only out set") << -1 << 150 << 314 << "none";
    }

    void inOutHandles()
    {
        QFETCH(int, in);
        QFETCH(int, out);
        QFETCH(int, x);
        QFETCH(QString, grabbed);
        Ruler ruler(1028, 500);
        QCOMPARE(ruler.scale(), 2.0);
        ruler.bar.setInPoint(in);
        ruler.bar.setOutPoint(out);
        ruler.bar.onSeek(250); // sets the cursor, so a press away from the handles drags the head
        QSignalSpy seeked(&ruler.bar, &ScrubBar::seeked);
        QSignalSpy ins(&ruler.bar, &ScrubBar::inChanged);
        QSignalSpy outs(&ruler.bar, &ScrubBar::outChanged);
        const int frame = (x - kMargin) / 2;
        const int to = x + 40;
        press(&ruler.bar, x);
        drag(&ruler.bar, to);
        release(&ruler.bar, to);
        drag(&ruler.bar, to + 10); // after release a held move only seeks
        const int toFrame = (to - kMargin) / 2;
        // The mouse steps seek whether or not a handle is held: 40 pixels are 20 frames and 10
        // more are 5, so x = 202 gives 94, 114 and 119.
        QCOMPARE(ints(seeked), (QList<int>{frame, toFrame, toFrame + 5}));
        if (grabbed == "in") {
            QCOMPARE(ints(ins), (QList<int>{frame, toFrame}));
            QVERIFY(outs.isEmpty());
            QCOMPARE(ruler.bar.inPoint(), toFrame);
            QCOMPARE(ruler.bar.cursorPosition(), 250);
        } else if (grabbed == "out") {
            QCOMPARE(ints(outs), (QList<int>{frame, toFrame}));
            QVERIFY(ins.isEmpty());
            QCOMPARE(ruler.bar.outPoint(), toFrame);
            QCOMPARE(ruler.bar.cursorPosition(), 250);
        } else {
            QVERIFY(ins.isEmpty());
            QVERIFY(outs.isEmpty());
            QCOMPARE(ruler.bar.inPoint(), in);
            QCOMPARE(ruler.bar.outPoint(), out);
            // The move after the release seeks to toFrame + 5 but leaves the cursor at toFrame,
            // because the drag has ended.
            QCOMPARE(ruler.bar.cursorPosition(), toFrame);
        }
    }

    void pointsAreStoredClamped_data()
    {
        QTest::addColumn<bool>("isIn");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("stored");
        QTest::newRow("out beyond the end") << false << 5000 << 1000;
        QTest::newRow("out inside") << false << 700 << 700;
        QTest::newRow("out cleared") << false << -1 << -1;
        QTest::newRow("in negative") << true << -7 << -1;
        QTest::newRow("in inside") << true << 300 << 300;
        QTest::newRow("in beyond the end kept") << true << 2000 << 2000;
    }

    void pointsAreStoredClamped()
    {
        QFETCH(bool, isIn);
        QFETCH(int, given);
        QFETCH(int, stored);
        Ruler ruler(1028, 1000);
        QSignalSpy ins(&ruler.bar, &ScrubBar::inChanged);
        QSignalSpy outs(&ruler.bar, &ScrubBar::outChanged);
        if (isIn)
            ruler.bar.setInPoint(given);
        else
            ruler.bar.setOutPoint(given);
        QCOMPARE(isIn ? ruler.bar.inPoint() : ruler.bar.outPoint(), stored);
        // The signal carries the value as given, not the stored one: setOutPoint(5000) stores 1000
        // and emits 5000.
        QCOMPARE(ints(isIn ? ins : outs), QList<int>{given});
        QVERIFY((isIn ? outs : ins).isEmpty());
    }

    void hoverShowsTimecode()
    {
        Ruler ruler(1028, 500);
        hover(&ruler.bar, 514); // no producer: no tool tip
        QVERIFY(QToolTip::text().isEmpty());
        useProducer(true);
        hover(&ruler.bar, 514);
        // (514 - 14) / 2 is frame 250, 10 s at 25 frames per second. x = 2000 lies past the end
        // and is held at frame 500, 20 s.
        QTRY_COMPARE(QToolTip::text(), QString("00:00:10:00"));
        hover(&ruler.bar, 2000);
        QTRY_COMPARE(QToolTip::text(), QString("00:00:20:00"));
    }

    void emptyRulerIsSafe()
    {
        Ruler ruler(640, 0);
        QSignalSpy seeked(&ruler.bar, &ScrubBar::seeked);
        press(&ruler.bar, 300);
        release(&ruler.bar, 300);
        QCOMPARE(ints(seeked), QList<int>{0});
        QVERIFY(ruler.bar.onSeek(50));
        ruler.bar.setFramerate(0.0);
        ruler.bar.resize(10, kHeight);
        // By now the frame rate is 0 and the width is less than both margins, 10 - 28 = -18 usable
        // pixels; scaling and painting must still finish.
        ruler.bar.setScale(100);
        QVERIFY(!ruler.image().isNull());
    }
};

QTEST_MAIN(TestScrubBar)
#include "tst_scrubbar.moc"
