/*
 * Checks the plots, counts and value texts of the video scopes against results worked out
 * separately. A test typically has ffmpeg write a short file, turns it into a SharedFrame with
 * frameOf(), pushes that through a scope with compute() and then reads the scope's results. The
 * expected side comes from slow, plain loops over the same bytes, from raw pixels dumped by
 * ffmpeg, or from fixed numbers. The tests share the temporary directory, the file counter and the
 * controller's profile, so a test that changes the colour space sets it to 601 at its end.
 */
#include <QtTest>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <Mlt.h>

#include "mltcontroller.h"
#include "qmltypes/qmlprofile.h"
#include "testsupport.h"
#include "widgets/scopes/videohistogramscopewidget.h"
#include "widgets/scopes/videorgbplotscopewidget.h"
#include "widgets/scopes/videovectorscopewidget.h"
#include "widgets/scopes/videowaveformscopewidget.h"
#include "widgets/scopes/videozoomscopewidget.h"
#include "widgets/scopes/videozoomwidget.h"

// The video scopes on real frames of media made by ffmpeg; each computation is run
// directly, as the refresh protocol would run it on a pool thread.
class TestVideoScopes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Number of stills written so far. It only feeds the file names, so that two calls of still()
    // in one test, or in successive data rows, do not write to the same path.
    int m_files = 0;

    // One frame of a lavfi source, stored losslessly (video filters may follow the
    // source after a comma).
    QString still(const QString& source, const QStringList& extra = {})
    {
        const QString path = m_dir.filePath(QStringLiteral("v%1.mkv").arg(++m_files));
        // The extra options come after the fixed ones, so a caller can add the pixel format or a
        // colour tag. With a lossless codec the decoded samples equal the encoded ones, which the
        // exact comparisons below depend on.
        return TestSupport::makeMedia(path, {source}, QStringList({"-frames:v", "1", "-c:v", "ffv1"}) + extra);
    }

    // The first frame of a file in a video mode, as the player shows it or in the
    // file's own pixel format, so that no conversion of the engine comes between.
    static SharedFrame frameOf(const QString& file, const char* profileName,
                               mlt_image_format format = mlt_image_yuv422, const char* service = nullptr,
                               const QSize& size = QSize())
    {
        Mlt::Profile profile(profileName);
        // The default, invalid size keeps the dimensions of the named mode. An explicit one makes
        // the profile as large as the source, so that no scaling alters the samples.
        if (size.isValid()) {
            profile.set_width(size.width());
            profile.set_height(size.height());
        }
        // With a null service MLT picks the producer itself from the file name, or from a
        // "service:argument" string such as the colour clip used further down. Naming a service,
        // as with "qimage", forces that reader.
        Mlt::Producer producer(profile, service, file.toUtf8().constData());
        if (!producer.is_valid())
            return SharedFrame();
        return TestSupport::shownFrame(producer, 2, format);
    }

    // Runs one computation to its end in the calling thread, so the caller can read results
    // straight afterwards. The size is the one passed to the scope for its display image; scopes
    // whose image is scaled to it need the test to scale its expected image too.
    static void compute(ScopeWidget& scope, const SharedFrame& frame, const QSize& size = QSize(256, 256))
    {
        scope.onNewFrame(frame);
        // Handing over a frame may start a refresh in the background. It has to finish before the
        // direct call below, or two computations could work on the same scope at once.
        QTRY_VERIFY(!scope.isRefreshing());
        scope.refreshScope(size, false);
        // Delivers events still queued after the computation, so that updates posted to this
        // thread have taken place before the caller looks at the scope.
        QCoreApplication::processEvents();
    }

    // Switches the colour space of the profile that the whole process shares. The MLT profile is
    // no QObject and sends no signal of its own, so the change has to be announced by hand for
    // listeners to notice it.
    static void useColorspace(int colorspace)
    {
        Mlt::Profile& profile = Mlt::Controller::singleton().profile();
        profile.set_colorspace(colorspace);
        emit QmlProfile::singleton().profileChanged();
    }

    // The (U, V) of every lit plot point, none farther than `tolerance` from a target.
    static QString strayPoint(const QImage& plot, const QVector<QPoint>& targets, int tolerance)
    {
        for (int row = 0; row < 256; ++row) {
            for (int u = 0; u < 256; ++u) {
                // Testing red alone is enough here, because the dots of this plot are grey on
                // black.
                if (qRed(plot.pixel(u, row)) == 0)
                    continue;
                const QPoint point(u, 255 - row);
                // The centre is where colourless pixels fall, so it counts as a target too, but by
                // the sum of both distances: with tolerance 2, (129,129) passes and (130,129) does
                // not. Real targets allow the tolerance on each axis separately, so (90,240) takes
                // in U 88 to 92 and V 238 to 242.
                bool near = (point - QPoint(128, 128)).manhattanLength() <= tolerance;
                for (const QPoint& target : targets)
                    near = near || (qAbs(point.x() - target.x()) <= tolerance && qAbs(point.y() - target.y()) <= tolerance);
                if (!near)
                    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
            }
        }
        // An empty string tells the caller that no dot strayed; otherwise the first stray one
        // found, scanning from the top row, is returned as "U,V".
        return QString();
    }

    // The plot of a frame's bytes by the plain rule: every sample adds 15 to its byte of
    // the pixel at (column, 255 - value) unless that byte is already full.
    static QImage plainPlot(const uint8_t* bytes, int width, int height, int channels, int channelColumns)
    {
        // channelColumns is the distance between the plots of two channels. The width puts them
        // side by side, so with 150 columns the green sample of x = 10 lands in column 160; 0 lays
        // all channels over each other. RGBX8888 stores red, green and blue in that byte order, so
        // a channel number is also a byte offset.
        QImage plot(channelColumns ? 3 * width : width, 256, QImage::Format_RGBX8888);
        plot.fill(QColor(0, 0, 0));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const uint8_t value = bytes[(size_t(y) * width + x) * channels + c];
                    uint8_t* pixel = plot.scanLine(255 - value) + 4 * (x + c * channelColumns);
                    for (int byte = 0; byte < 3; ++byte) {
                        // A single channel raises all three bytes and so draws grey, while of
                        // several channels each raises only its own byte. Since 17 * 15 is 255,
                        // the 17th hit fills a byte exactly; without the limit the next one would
                        // wrap round to 14.
                        if ((channels == 1 || byte == c) && pixel[byte] < 255)
                            pixel[byte] += 15;
                    }
                }
            }
        }
        return plot;
    }

    // Counts how often each byte value occurs in one channel of interleaved samples. A plane of
    // its own is read with channels = 1 and channel = 0. The bins add up to count.
    static QVector<uint32_t> plainBins(const uint8_t* bytes, int count, int channels, int channel)
    {
        QVector<uint32_t> bins(256, 0);
        for (int i = 0; i < count; ++i)
            ++bins[bytes[size_t(i) * channels + channel]];
        return bins;
    }

private slots:
    // Qt Test runs this before the other slots and skips them if it fails. The factory has to be
    // up before the first profile or producer is made, and headless mode is chosen before the
    // tests first ask for the controller.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(Mlt::Factory::init());
        Mlt::Controller::useHeadless();
    }

    void cleanupTestCase()
    {
        Mlt::Controller::destroy();
    }

    void histogramCountsLumaAndColours_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("luma");
        QTest::addColumn<QString>("red");
        QTest::addColumn<int>("lumaValues");
        // Luma keeps to the video range of 16 to 235 while the RGB values derived from it span 0
        // to 255, hence the different limits for the same picture. The last column is the number
        // of distinct luma values: one for each of the eight bars, and one for a flat colour.
        QTest::newRow("pal100bars") << "pal100bars=size=720x576,setsar=16/15" << "Luma\tMin: 16\tMax: 235"
                                    << "Red\tMin: 0\tMax: 255" << 8;
        QTest::newRow("white") << "color=c=white:size=720x576,setsar=16/15" << "Luma\tMin: 235\tMax: 235"
                               << "Red\tMin: 255\tMax: 255" << 1;
        QTest::newRow("black") << "color=c=black:size=720x576,setsar=16/15" << "Luma\tMin: 16\tMax: 16"
                               << "Red\tMin: 0\tMax: 0" << 1;
    }

    void histogramCountsLumaAndColours()
    {
        QFETCH(QString, source);
        QFETCH(QString, luma);
        QFETCH(QString, red);
        QFETCH(int, lumaValues);
        VideoHistogramScopeWidget scope;
        compute(scope, frameOf(still(source, {"-pix_fmt", "yuv420p"}), "dv_pal"));
        const QVector<uint32_t> bins = scope.lumaBins();
        QCOMPARE(VideoHistogramScopeWidget::rowLabel("Luma", bins), luma);
        QCOMPARE(VideoHistogramScopeWidget::rowLabel("Red", scope.redBins()), red);
        QCOMPARE(int(std::count_if(bins.begin(), bins.end(), [](uint32_t n) { return n > 0; })), lumaValues);
        // Each pixel has to be counted exactly once, which makes 414720 in total. The unsigned
        // start value also sets the type in which the sum is formed.
        QCOMPARE(std::accumulate(bins.begin(), bins.end(), 0u), 720u * 576u);
    }

    void plotsAndCountsEqualThePlainRule_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QSize>("size");
        // Flat areas saturate columns, noise spreads values over every row; the widths
        // are no multiple of the columns counted together. A full HD frame is counted in
        // several bands at once.
        QTest::newRow("bars and gradients") << "testsrc2=size=150x120" << QSize(150, 120);
        QTest::newRow("full HD noise") << "testsrc2=size=1916x1080,noise=alls=40:allf=t" << QSize(1916, 1080);
        QTest::newRow("noise") << "testsrc2=size=198x96,noise=alls=60:allf=t" << QSize(198, 96);
        // Each column holds 40 equal samples, more than the 17 that fill a byte, so this row
        // checks that the sum stops at 255.
        QTest::newRow("grey") << "color=c=gray:size=70x40" << QSize(70, 40);
    }

    void plotsAndCountsEqualThePlainRule()
    {
        QFETCH(QString, source);
        QFETCH(QSize, size);
        const SharedFrame frame =
            frameOf(still(source, {"-pix_fmt", "yuv420p"}), "quarter_ntsc", mlt_image_yuv420p, nullptr, size);
        QVERIFY(frame.is_valid());
        // The loops below take their strides from the requested size, so a frame of other
        // dimensions must end the test before any byte is read.
        QCOMPARE(QSize(frame.get_image_width(), frame.get_image_height()), size);
        const int w = size.width();
        const int h = size.height();
        const uint8_t* luma = frame.get_image(mlt_image_yuv420p);
        const uint8_t* rgb = frame.get_image(mlt_image_rgb);

        VideoRgbParadeScopeWidget parade;
        compute(parade, frame);
        QCOMPARE(parade.displayImage(), plainPlot(rgb, w, h, 3, w));
        VideoRgbWaveformScopeWidget overlaid;
        compute(overlaid, frame);
        QCOMPARE(overlaid.displayImage(), plainPlot(rgb, w, h, 3, 0));
        VideoWaveformScopeWidget waveform;
        // Differs from the plot in both directions, so the scaling of the waveform is really
        // exercised. The expected image goes through the same smooth scaling and ends in RGB32,
        // since images of different formats do not compare as equal.
        const QSize shown(333, 217);
        compute(waveform, frame, shown);
        QCOMPARE(waveform.displayImage(), plainPlot(luma, w, h, 1, 0)
                                              .scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                              .convertToFormat(QImage::Format_RGB32));

        VideoVectorScopeWidget vector;
        compute(vector, frame);
        QImage dots(256, 256, QImage::Format_RGBX8888);
        dots.fill(Qt::black);
        // The planar frame holds w * h luma bytes, then a quarter as many for U, then the same for
        // V. This layout holds for the even widths and heights used in the data rows.
        const uint8_t* u = luma + w * h;
        const uint8_t* v = u + w * h / 4;
        for (int i = 0; i < (w / 2) * (h / 2); ++i) {
            // A pair of chroma samples lights the dot at column U, row 255 - V, so a high V lies
            // at the top. The grey area puts all its 35 * 20 = 700 pairs on one dot, which the
            // minimum keeps at 255.
            const int grey = qMin(255, qGray(dots.pixel(u[i], 255 - v[i])) + 15);
            dots.setPixel(u[i], 255 - v[i], qRgb(grey, grey, grey));
        }
        QCOMPARE(vector.plotImage(), dots);

        VideoHistogramScopeWidget histogram;
        compute(histogram, frame);
        QCOMPARE(histogram.lumaBins(), plainBins(luma, w * h, 1, 0));
        QCOMPARE(histogram.redBins(), plainBins(rgb, w * h, 3, 0));
        QCOMPARE(histogram.greenBins(), plainBins(rgb, w * h, 3, 1));
        QCOMPARE(histogram.blueBins(), plainBins(rgb, w * h, 3, 2));
    }

    void histogramWithoutAFrameShowsTitlesAndReadsTheIre()
    {
        VideoHistogramScopeWidget scope;
        compute(scope, SharedFrame());
        QCOMPARE(VideoHistogramScopeWidget::rowLabel("Luma", scope.lumaBins()), QStringLiteral("Luma"));
        // At 512 pixels wide, two columns share one value: x = 32 reads as 16 and x = 470 as 235.
        // IRE runs from 0 at 16 to 100 at 235, so value 0 gives -16 * 100 / 219, about -7. The
        // same column at y = 100 lies outside the luma row and has no IRE.
        scope.resize(512, 400);
        QCOMPARE(scope.valueText(32, 10), QStringLiteral("Value: 16\nIRE: 0"));
        QCOMPARE(scope.valueText(470, 10), QStringLiteral("Value: 235\nIRE: 100"));
        QCOMPARE(scope.valueText(0, 10), QStringLiteral("Value: 0\nIRE: -7"));
        QCOMPARE(scope.valueText(32, 100), QStringLiteral("Value: 16"));
    }

    void vectorscopeDotsLieOnTheColourSpacesTargets_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("colorspace");
        QTest::addColumn<QStringList>("extra");
        const QStringList yuv {"-pix_fmt", "yuv420p"};
        // The filter recomputes the sample values for the other matrix, while the tag below only
        // declares which matrix they follow. The HD rows need both, or values and declaration
        // would disagree.
        const QString to709 = QStringLiteral(",scale=in_color_matrix=bt601:out_color_matrix=bt709:out_range=tv");
        const QStringList tagged709 = yuv + QStringList({"-colorspace", "bt709"});
        QTest::newRow("75% 601") << "pal75bars=size=720x576,setsar=16/15" << "dv_pal" << 601 << yuv;
        QTest::newRow("100% 601") << "pal100bars=size=720x576,setsar=16/15" << "dv_pal" << 601 << yuv;
        QTest::newRow("75% 709") << "pal75bars=size=1280x720" + to709 << "atsc_720p_25" << 709 << tagged709;
        QTest::newRow("100% 709") << "pal100bars=size=1280x720" + to709 << "atsc_720p_25" << 709 << tagged709;
    }

    void vectorscopeDotsLieOnTheColourSpacesTargets()
    {
        QFETCH(QString, source);
        QFETCH(QString, profile);
        QFETCH(int, colorspace);
        QFETCH(QStringList, extra);
        // Set before the scope is built, so that its targets and the frame belong to the same
        // colour space from the start.
        useColorspace(colorspace);
        VideoVectorScopeWidget scope;
        compute(scope, frameOf(still(source, extra), profile.toLatin1().constData(), mlt_image_yuv420p));
        const QImage plot = scope.plotImage();
        QVERIFY(!plot.isNull());
        const QString stray = strayPoint(plot, scope.targets(), 2);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
        // The shared profile outlives this data row, and later tests start from 601.
        useColorspace(601);
    }

    void vectorscopeGraticuleFollowsAModeSwitchWithoutANewFrame()
    {
        useColorspace(601);
        VideoVectorScopeWidget scope;
        scope.resize(256, 256);
        compute(scope, SharedFrame());
        // This target is full red. Its U is 128 - 0.169 * 224, about 90, under 601 and 128 - 0.115
        // * 224, about 102, under 709, whereas V sits at its maximum of 240 in both. U is
        // therefore what reveals the switch.
        QCOMPARE(scope.targets().at(10), QPoint(90, 240));
        const QImage before = scope.displayImage();
        useColorspace(709);
        // The targets follow the signal at once, before any refresh; the picture needs the refresh
        // below, which gets no new frame.
        QCOMPARE(scope.targets().at(10), QPoint(102, 240));
        QTRY_VERIFY(!scope.isRefreshing());
        scope.refreshScope(QSize(256, 256), false);
        QVERIFY(scope.displayImage() != before);
        QCOMPARE(scope.valueText(0, 0), QStringLiteral("U: 0\nV: 255"));
        // The plot is 256 columns wide, so x = 300 lies beyond it and yields no text.
        QVERIFY(scope.valueText(300, 0).isEmpty());
        useColorspace(601);
    }

    void lumaWaveformPlotsRowsAndReadsIre()
    {
        VideoWaveformScopeWidget scope;
        scope.resize(400, 255);
        compute(scope, frameOf(still("color=c=black:size=720x576,setsar=16/15", {"-pix_fmt", "yuv420p"}), "dv_pal"), scope.size());
        const QImage plot = scope.renderImage();
        QCOMPARE(plot.size(), QSize(720, 256));
        for (int x : {0, 359, 719}) {
            // Black has luma 16 and so belongs in row 255 - 16 = 239. All 576 samples of a column
            // fall there, far more than needed for full white, and the row above stays empty.
            QCOMPARE(plot.pixel(x, 239), qRgb(255, 255, 255));
            QCOMPARE(plot.pixel(x, 238), qRgb(0, 0, 0));
        }
        const int zeroLine = int(255 - 16 * 255 / 255.0);
        QCOMPARE(scope.valueText(10, zeroLine), QStringLiteral("Pixel: 10\nIRE: 0"));

        compute(scope, frameOf(still("smptebars=size=720x576,setsar=16/15", {"-pix_fmt", "yuv420p"}), "dv_pal"), scope.size());
        int top = 0;
        // Searches column 0 downwards for the first lit row, which belongs to the brightest sample
        // of that column. The bound ends the search on an empty plot.
        while (top < 255 && qRed(scope.renderImage().pixel(0, top)) == 0)
            ++top;
        const int value = 255 - top;
        const double y = 255 - value * 255 / 255.0;
        const QString text = scope.valueText(0, int(y));
        const int ire = text.section("IRE: ", 1).toInt();
        // The value is mapped to a widget row and read back as text, so some rounding is allowed
        // for. A luma of 180, for example, is 164 * 100 / 219, about 75 IRE.
        QVERIFY2(qAbs(ire - 75) <= 3 || qAbs(ire - 100) <= 3, qPrintable(text));
    }

    void paradeAndRgbWaveformPlaceEachChannel()
    {
        const QString red = TestSupport::makeMedia(m_dir.filePath("red.png"), {"color=c=red:size=1920x1080,format=rgb24"},
                                                   {"-frames:v", "1"});
        // Read by Qt's image loader in RGB, so the pixels reach the scopes as they are in the file.
        const SharedFrame frame = frameOf(red, "atsc_1080p_25", mlt_image_rgb, "qimage");
        QVERIFY(frame.is_valid());
        VideoRgbParadeScopeWidget parade;
        compute(parade, frame);
        const QImage plot = parade.displayImage();
        QCOMPARE(plot.size(), QSize(3 * 1920, 256));
        // Pure red puts the red samples at value 255, the top row of the first third, and green
        // and blue at 0, the bottom row of their own thirds.
        QCOMPARE(plot.pixel(100, 0), qRgb(255, 0, 0));
        QCOMPARE(plot.pixel(1920 + 100, 255), qRgb(0, 255, 0));
        QCOMPARE(plot.pixel(3840 + 100, 255), qRgb(0, 0, 255));
        QCOMPARE(plot.pixel(1920 + 100, 0), qRgb(0, 0, 0));
        // Each channel takes 200 of the 600 columns, so x = 250 is column 50 of the green part and
        // stands for pixel 50 * 1920 / 200 = 480.
        parade.resize(600, 256);
        QCOMPARE(parade.valueText(250, 0), QStringLiteral("Channel: Green\nPixel: 480\nValue: 255"));
        // With two columns for three channels a channel has less than one whole column, so the
        // text names the channel but gives no pixel.
        parade.resize(2, 256);
        QCOMPARE(parade.valueText(1, 255), QStringLiteral("Channel: Green\nValue: 1"));

        VideoRgbWaveformScopeWidget waveform;
        compute(waveform, frame);
        QCOMPARE(waveform.displayImage().pixel(100, 0), qRgb(255, 0, 0));
        // Laid over each other, green and blue both sit at value 0 and add up to cyan in the
        // bottom row.
        QCOMPARE(waveform.displayImage().pixel(100, 255), qRgb(0, 255, 255));
        waveform.resize(960, 256);
        QCOMPARE(waveform.valueText(480, 0), QStringLiteral("Pixel: 960\nValue: 255"));
        // A widget without any area still has to answer: the pixel is left out and the value reads
        // as the top row.
        waveform.resize(0, 0);
        QCOMPARE(waveform.valueText(0, 0), QStringLiteral("Value: 255"));
    }

    void zoomReadsThePickedPixel()
    {
        const QString png = TestSupport::makeMedia(m_dir.filePath("rgb.png"), {"rgbtestsrc=size=320x240"},
                                                   {"-frames:v", "1", "-pix_fmt", "rgb24"});
        const QByteArray rgb = TestSupport::run("ffmpeg", {"-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt",
                                                           "rgb24", "-"}).out;
        const QString planar = still("rgbtestsrc=size=320x240", {"-pix_fmt", "yuv420p"});
        const QByteArray yuv = TestSupport::run("ffmpeg", {"-v", "error", "-i", planar, "-f", "rawvideo", "-pix_fmt",
                                                           "yuv420p", "-"}).out;
        QCOMPARE(rgb.size(), 320 * 240 * 3);
        // Planar 4:2:0 has 76800 luma bytes and two chroma planes of 19200, so U starts at 76800
        // and V at 96000.
        QCOMPARE(yuv.size(), 320 * 240 * 3 / 2);

        // The RGB values from a frame made in RGB, the YUV ones from a frame made in
        // planar YUV: each read straight from the file's own pixels.
        VideoZoomScopeWidget scope;
        scope.resize(600, 400);
        scope.show();
        VideoZoomWidget* view = scope.zoomView();
        // The labels come in the order zoom, x, y, R, G, B, Y, U, V; the ranges taken with mid()
        // in the zoom tests rely on it. Before a pixel is picked the position is empty and the
        // values show dashes.
        QCOMPARE(scope.labelTexts().mid(0, 4), QStringList({"10x", "", "", "---"}));
        const QList<QPoint> points {QPoint(0, 0), QPoint(100, 30), QPoint(250, 200), QPoint(319, 239)};
        compute(scope, frameOf(png, "quarter_ntsc", mlt_image_rgb, "qimage"));
        for (const QPoint& p : points) {
            view->selectPixel(p);
            const int i = p.y() * 320 + p.x();
            // Positions are shown counting from one. The bytes are cast because char may be
            // signed, in which case 200 would print as -56.
            QCOMPARE(scope.labelTexts().mid(1, 5),
                     QStringList({QString::number(p.x() + 1), QString::number(p.y() + 1),
                                  QString::number(uint8_t(rgb[3 * i])), QString::number(uint8_t(rgb[3 * i + 1])),
                                  QString::number(uint8_t(rgb[3 * i + 2]))}));
        }
        compute(scope, frameOf(planar, "quarter_ntsc", mlt_image_yuv420p));
        for (const QPoint& p : points) {
            view->selectPixel(p);
            const int i = p.y() * 320 + p.x();
            // A chroma sample serves a block of two by two pixels, so (250,200) uses sample 100 *
            // 160 + 125 = 16125 of each chroma plane.
            const int c = (p.y() / 2) * 160 + p.x() / 2;
            QCOMPARE(scope.labelTexts().mid(6, 3),
                     QStringList({QString::number(uint8_t(yuv[i])), QString::number(uint8_t(yuv[76800 + c])),
                                  QString::number(uint8_t(yuv[96000 + c]))}));
        }

        // An angle of 120 is one notch of an ordinary mouse wheel and should raise the zoom by a
        // single step, from 10 to 11, with one signal.
        QWheelEvent notch(QPointF(50, 50), view->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSignalSpy zoomed(view, &VideoZoomWidget::zoomChanged);
        QCoreApplication::sendEvent(view, &notch);
        QCOMPARE(view->zoom(), 11);
        QCOMPARE(scope.labelTexts().first(), QStringLiteral("11x"));
        QCOMPARE(zoomed.count(), 1);

        // While locked, moving the mouse must leave the labels alone. After unlocking, the move
        // goes to a different point so that it counts as a new one; at zoom 11 the point (6,6)
        // still lies in the first enlarged pixel, so the labels show the image offset plus one.
        view->lock(true);
        const QStringList locked = scope.labelTexts();
        QTest::mouseMove(view, QPoint(5, 5));
        QCOMPARE(scope.labelTexts(), locked);
        view->lock(false);
        QTest::mouseMove(view, QPoint(6, 6));
        QCOMPARE(scope.labelTexts().mid(1, 2), QStringList({QString::number(view->imageOffset().x() + 1),
                                                             QString::number(view->imageOffset().y() + 1)}));
    }

    // The player hands the scopes packed 4:2:2 frames: the zoom reads Y, U and V from
    // them, and RGB from those values, never from pictures converted for painting.
    void zoomReadsThePlayersFrameItself()
    {
        const QString planar = still("testsrc2=size=320x240", {"-pix_fmt", "yuv422p"});
        const QByteArray yuv = TestSupport::run("ffmpeg", {"-v", "error", "-i", planar, "-f", "rawvideo", "-pix_fmt",
                                                           "yuv422p", "-"}).out;
        QCOMPARE(yuv.size(), 320 * 240 * 2);
        VideoZoomScopeWidget scope;
        VideoZoomWidget* view = scope.zoomView();
        const SharedFrame frame = frameOf(planar, "quarter_ntsc", mlt_image_yuv422);
        // Makes sure the packed format is what the scope gets; with another one the test would
        // check a different way of reading.
        QCOMPARE(frame.get_image_format(), mlt_image_yuv422);
        compute(scope, frame);
        QStringList wrong;
        for (int y = 0; y < 240; ++y) {
            // A step of 7 alternates between even and odd columns, so both pixels of a pair
            // sharing chroma are read. Every row is visited because 4:2:2 halves chroma only
            // across, which also puts V at 76800 + 38400 = 115200.
            for (int x = 0; x < 320; x += 7) {
                view->selectPixel(QPoint(x, y));
                const int c = y * 160 + x / 2;
                const QStringList expected {QString::number(uint8_t(yuv[y * 320 + x])),
                                            QString::number(uint8_t(yuv[76800 + c])),
                                            QString::number(uint8_t(yuv[115200 + c]))};
                // Mismatches are gathered instead of ending the test at the first, so the failure
                // message can show up to five and hint at a pattern.
                if (scope.labelTexts().mid(6, 3) != expected)
                    wrong << QString("%1,%2: %3 for %4").arg(x).arg(y).arg(scope.labelTexts().mid(6, 3).join(' '),
                                                                          expected.join(' '));
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join('\n')));
    }

    void zoomShowsTheRgbOfAPlayerFrame_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("values");
        // A colour clip, made in RGB and turned to Y'CbCr by the engine.
        QTest::newRow("green clip") << "color:0x008000ff" << "0 128 0 80 90 80";
        // Videos made in Y'CbCr by ffmpeg.
        QTest::newRow("dark grey video") << "color=0x080808:size=64x48" << "8 8 8 23 128 128";
        QTest::newRow("white video") << "color=white:size=64x48" << "255 255 255 235 128 128";
    }

    void zoomShowsTheRgbOfAPlayerFrame()
    {
        QFETCH(QString, source);
        QFETCH(QString, values);
        VideoZoomScopeWidget scope;
        // "color:" with a colon is MLT's own colour producer and is opened directly; "color=" is
        // an ffmpeg source and has to be written to a file first.
        const QString file = source.startsWith("color:") ? source : still(source, {"-pix_fmt", "yuv420p"});
        const SharedFrame frame = frameOf(file, "quarter_ntsc", mlt_image_yuv422);
        QCOMPARE(frame.get_image_format(), mlt_image_yuv422);
        compute(scope, frame);
        scope.zoomView()->selectPixel(QPoint(10, 10));
        QCOMPARE(scope.labelTexts().mid(3).join(' '), values);
    }

    void zoomKeepsAPixelOutsideASmallerFrameUnread()
    {
        VideoZoomScopeWidget scope;
        const QString big = still("rgbtestsrc=size=320x240", {"-pix_fmt", "yuv420p"});
        const QString small = still("rgbtestsrc=size=160x120", {"-pix_fmt", "yuv420p"});
        compute(scope, frameOf(big, "quarter_ntsc", mlt_image_yuv420p));
        scope.zoomView()->selectPixel(QPoint(300, 200));
        QCOMPARE(scope.labelTexts().at(1), QStringLiteral("301"));
        // The profile shrinks along with the source, otherwise the engine would scale the picture
        // up and the pixel would still exist. The picked position stays as it was, and its values
        // turn to dashes because (300,200) lies outside 160x120.
        compute(scope, frameOf(small, "quarter_ntsc", mlt_image_yuv420p, nullptr, QSize(160, 120)));
        QCOMPARE(scope.labelTexts().mid(1, 4), QStringList({"301", "201", "---", "---"}));
    }

    void zoomPickMapsThroughThePictureRectangle()
    {
        // A wide player pillar-boxes a 16:9 picture.
        const QRect picture = VideoZoomScopeWidget::pictureRect(QSize(1000, 360), 16.0 / 9.0);
        // At full height the picture is 360 * 16 / 9 = 640 wide, which leaves (1000 - 640) / 2 =
        // 180 on each side.
        QCOMPARE(picture, QRect(180, 0, 640, 360));
        const QRect onScreen(100 + 180, 50, 640, 360);
        // Frames smaller than the profile (preview scale) map with their own size.
        const QSize frame(960, 540);
        QCOMPARE(VideoZoomScopeWidget::screenToFrame(QPoint(280, 50), onScreen, frame), QPoint(0, 0));
        // The picture is 640 pixels wide on screen for 960 in the frame, so an offset of 320
        // becomes 480 and one of 180 becomes 270. The next check goes the opposite way and has to
        // arrive at the same screen point.
        QCOMPARE(VideoZoomScopeWidget::screenToFrame(QPoint(280 + 320, 50 + 180), onScreen, frame), QPoint(480, 270));
        QCOMPARE(VideoZoomScopeWidget::frameToScreen(QPoint(480, 270), onScreen, frame), QPoint(600, 230));
        // An empty rectangle, as when there is no picture on screen, has no width to divide by and
        // maps to the origin.
        QCOMPARE(VideoZoomScopeWidget::screenToFrame(QPoint(5, 5), QRect(), frame), QPoint(0, 0));
    }
};

// Builds the application object that widgets need and runs the slots. The class is declared in a
// source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(TestVideoScopes)
#include "tst_videoscopes.moc"
