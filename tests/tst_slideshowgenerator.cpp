/*
 * Tests the slideshow generator's widget and dialog by setting their controls and inspecting the
 * MLT playlist that getSlideshow() returns. Each test builds a source playlist from generated
 * stills, finds the inputs by object name and then reads entries, filters and transitions back
 * from the result. Where transitions are made, clips sit at even indexes and transitions at odd
 * ones, and each transition shortens the total by its own length. The frame counts rest on the 25
 * fps profile chosen in initTestCase(). Previews are built off the GUI thread, so the tests that
 * look at them keep the event loop running while they wait.
 */
#include <QtTest>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <Mlt.h>

#include <memory>

#include "dialogs/slideshowgeneratordialog.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/scrubbar.h"
#include "widgets/slideshowgeneratorwidget.h"

using TestSupport::mlt;

// Lets mlt_rect travel in a QVariant, which QTest::addColumn and QFETCH need for the rectangle
// columns.
Q_DECLARE_METATYPE(mlt_rect)

namespace {

// Looks a child up by type and object name. A miss ends the run through qFatal, so callers can use
// the result without a null check; renaming a control in the widget breaks these tests here.
template <class T> T* input(QWidget& panel, const char* name)
{
    auto* widget = panel.findChild<T*>(name);
    if (!widget)
        qFatal("no input %s", name);
    return widget;
}

// Durations are in seconds, zoom in percent, and aspect and style are combo box indexes. Tests
// fill this by position, as in {4, aspect, zoom, 1, style}, so the order of the fields must stay.
struct Settings {
    double clip = 10;
    int aspect = SlideshowGeneratorWidget::CropCenter;
    int zoom = 10;
    double transition = 2;
    int style = SlideshowGeneratorWidget::DissolveStyle;
};

void apply(QWidget& panel, const Settings& s)
{
    // The clip duration goes first because it limits the transition spinner: a 1 s clip allows at
    // most 0.5 s. Set the other way round, the transition would be checked against the previous
    // clip's limit.
    input<QDoubleSpinBox>(panel, "clipDurationSpinner")->setValue(s.clip);
    input<QComboBox>(panel, "aspectConversionCombo")->setCurrentIndex(s.aspect);
    input<QSpinBox>(panel, "zoomPercentSpinner")->setValue(s.zoom);
    input<QDoubleSpinBox>(panel, "transitionDurationSpinner")->setValue(s.transition);
    input<QComboBox>(panel, "transitionStyleCombo")->setCurrentIndex(s.style);
}

// The picture transition of a transition entry (the luma inside its tractor).
std::unique_ptr<Mlt::Transition> lumaOf(Mlt::Playlist& playlist, int entry)
{
    std::unique_ptr<Mlt::Producer> clip(playlist.get_clip(entry));
    if (!clip)
        return nullptr;
    // A playlist entry is a cut, and the tractor that holds the transition is the cut's parent.
    Mlt::Tractor tractor(clip->parent());
    // Walks upstream from the tractor's output, one service at a time, until the chain ends.
    // Transitions of another kind are passed over, and null is returned if no luma turns up.
    std::unique_ptr<Mlt::Service> service(tractor.producer());
    while (service && service->is_valid()) {
        if (service->type() == mlt_service_transition_type) {
            // The new wrapper takes its own reference, so it stays usable after service is
            // destroyed on return.
            auto transition = std::make_unique<Mlt::Transition>(*service);
            if (!qstrcmp(transition->get("mlt_service"), "luma"))
                return transition;
        }
        // The argument is evaluated before reset() deletes the old service, so reading the next
        // link from it is fine.
        service.reset(service->producer());
    }
    return nullptr;
}

bool isTransition(Mlt::Playlist& playlist, int entry)
{
    std::unique_ptr<Mlt::Producer> clip(playlist.get_clip(entry));
    // A plain clip lacks this property, so get() gives null; qstrcmp accepts null and reports a
    // difference, which makes the result false.
    return clip && !qstrcmp(clip->parent().get("kadrion:transition"), "lumaMix");
}

QStringList filterNames(Mlt::Producer& producer)
{
    QStringList names;
    for (int i = 0; i < producer.filter_count(); ++i) {
        std::unique_ptr<Mlt::Filter> filter(producer.filter(i));
        // MLT's loader attaches filters of its own and marks them with "_loader". Skipping them
        // leaves the ones the generator added, in their attached order, so comparing lists checks
        // the order too.
        if (filter && !filter->get_int("_loader"))
            names << QString::fromUtf8(filter->get("mlt_service"));
    }
    return names;
}

// Returns the first match, or null if there is none; the fitting test uses that null to skip the
// checks of a filter that a case doesn't have.
std::unique_ptr<Mlt::Filter> filterNamed(Mlt::Producer& producer, const char* service)
{
    for (int i = 0; i < producer.filter_count(); ++i) {
        std::unique_ptr<Mlt::Filter> filter(producer.filter(i));
        if (filter && !qstrcmp(filter->get("mlt_service"), service))
            return filter;
    }
    return nullptr;
}

bool sameRect(const mlt_rect& a, const mlt_rect& b)
{
    // The rectangles come out of floating-point arithmetic, so they are compared within a
    // hundredth of a pixel instead of exactly.
    auto near = [](double x, double y) { return qAbs(x - y) < 0.01; };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.w, b.w) && near(a.h, b.h) && near(a.o, b.o);
}

QString text(const mlt_rect& r)
{
    return QString("%1,%2 %3x%4 %5").arg(r.x).arg(r.y).arg(r.w).arg(r.h).arg(r.o);
}

} // namespace

// The slideshow generator on the real engine: stills made by ffmpeg, a 1080p 25 fps
// project, playlists rendered by melt.
class TestSlideshowGenerator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Maps a short kind name to the path of its image, filled once in initTestCase().
    QMap<QString, QString> m_stills;

    // A source playlist of stills of the given kinds, each 15 s long.
    std::unique_ptr<Mlt::Playlist> sources(const QStringList& kinds)
    {
        auto playlist = std::make_unique<Mlt::Playlist>(mlt().profile());
        for (const QString& kind : kinds) {
            Mlt::Producer still(mlt().profile(), m_stills.value(kind).toUtf8().constData());
            // 375 frames at 25 fps are 15 s, longer than the default clip of 250 frames. The out
            // point is inclusive, hence 374.
            still.set("length", 375);
            playlist->append(still, 0, 374);
        }
        return playlist;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Settings go to the temporary directory before any panel is made, so a run neither reads
        // nor changes the user's own.
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        Mlt::Controller::useHeadless();
        mlt().setProfile("atsc_1080p_25");
        // 320x180 has the project's 16:9 ratio, 480x480 is narrower and 640x160, at 4:1, is wider.
        // The fitting cases are built on these three relations.
        m_stills["same"] = TestSupport::makeImage(m_root.filePath("same.png"), "320x180");
        m_stills["tall"] = TestSupport::makeImage(m_root.filePath("tall.png"), "480x480");
        m_stills["wide"] = TestSupport::makeImage(m_root.filePath("wide.png"), "640x160");
        for (const QString& path : m_stills)
            QVERIFY(QFileInfo::exists(path));
    }

    void threeStillsMakeOnePlaylistThatMeltRendersWhole()
    {
        // A small frame keeps the render short; the frame count is what is checked.
        mlt().setProfile("quarter_pal_wide");
        // A failing QCOMPARE returns from the test at once. The guard restores the profile even
        // then; otherwise the later tests would compute their rectangles from the small frame.
        auto restore = qScopeGuard([] { mlt().setProfile("atsc_1080p_25"); });
        auto clips = sources({"wide", "same", "tall"});
        SlideshowGeneratorWidget panel(clips.get());
        std::unique_ptr<Mlt::Playlist> slideshow(panel.getSlideshow());
        QCOMPARE(slideshow->count(), 5);
        // With the panel's defaults each clip lasts 10 s, or 250 frames, and each of the two
        // transitions overlaps its neighbours by 50, leaving 650.
        QCOMPARE(slideshow->get_playtime(), 3 * 250 - 2 * 50);
        for (int entry : {1, 3}) {
            QVERIFY(isTransition(*slideshow, entry));
            QCOMPARE(slideshow->clip_length(entry), 50);
            auto luma = lumaOf(*slideshow, entry);
            QVERIFY(luma);
            QCOMPARE(QString::fromUtf8(luma->get("resource")), QString());
            QCOMPARE(luma->get_int("alpha_over"), 1);
            QCOMPARE(luma->get_int("progressive"), 1);
        }
        for (int entry : {0, 2, 4})
            QVERIFY(!isTransition(*slideshow, entry));

        const QString path = m_root.filePath("slideshow.mlt");
        TestSupport::writeFile(path, mlt().XML(slideshow.get(), true).toUtf8());
        // Saving to XML and rendering with melt checks that the playlist survives outside this
        // process with its full length.
        QCOMPARE(TestSupport::meltFrameCount(path), 650);
    }

    void fittingAttachesTheFiltersOfEachCase_data()
    {
        using W = SlideshowGeneratorWidget;
        QTest::addColumn<QString>("still");
        QTest::addColumn<int>("aspect");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<mlt_rect>("start");
        QTest::addColumn<mlt_rect>("end");
        QTest::addColumn<mlt_rect>("blur");
        // A filler for filters that a case doesn't attach. The test compares a rectangle only when
        // its filter is found, so these zeros are not checked.
        const mlt_rect none {0, 0, 0, 0, 0};
        const QStringList nothing;
        const QStringList affine {"affine"};

        QTest::newRow("pad black, zoom 0") << "tall" << int(W::PadBlack) << 0 << nothing << none << none << none;
        QTest::newRow("crop center, same ratio, zoom 0") << "same" << int(W::CropCenter) << 0 << nothing << none << none << none;
        // Zoom 10 grows 1920x1080 by 1.1 to 2112x1188. Centring moves the corner by half the
        // growth, (1920 - 2112) / 2 = -96 and (1080 - 1188) / 2 = -54.
        QTest::newRow("crop center, same ratio, zoom 10")
            << "same" << int(W::CropCenter) << 10 << affine << mlt_rect {0, 0, 1920, 1080, 1}
            << mlt_rect {-96, -54, 2112, 1188, 1} << none;
        // The square fills the 1920 width and becomes 1920 high, so y = (1080 - 1920) / 2 = -420.
        // Without zoom the start and end are the same.
        QTest::newRow("crop center, taller source")
            << "tall" << int(W::CropCenter) << 0 << affine << mlt_rect {0, -420, 1920, 1920, 1}
            << mlt_rect {0, -420, 1920, 1920, 1} << none;
        // At 4:1 the still fills the 1080 height with a width of 4320. The pan runs from the left
        // edge at 0 to the right edge at 1920 - 4320 = -2400.
        QTest::newRow("crop and pan, wider source")
            << "wide" << int(W::CropAndPan) << 0 << affine << mlt_rect {0, 0, 4320, 1080, 1}
            << mlt_rect {-2400, 0, 4320, 1080, 1} << none;
        // A negative zoom runs backwards: it starts at 1.2 times the fitted 1080x1080, which is
        // 1296 with x = (1920 - 1296) / 2 = 312, and ends at the plain fit.
        QTest::newRow("pad black, zoom -20 starts larger")
            << "tall" << int(W::PadBlack) << -20 << affine << mlt_rect {312, -108, 1296, 1296, 1}
            << mlt_rect {420, 0, 1080, 1080, 1} << none;
        // The 4:1 still fits the width at a height of 480, centred at y = (1080 - 480) / 2 = 300.
        // No affine is needed without zoom.
        QTest::newRow("pad blur, wider source, zoom 0")
            << "wide" << int(W::PadBlur) << 0 << QStringList {"pillar_echo"} << none << none
            << mlt_rect {0, 300, 1920, 480, 1};
        QTest::newRow("pad blur, same ratio, zoom 0") << "same" << int(W::PadBlur) << 0 << nothing << none << none << none;
        // The affine grows the picture to 1188, while the rectangle of the blurred padding stays
        // at the fit before zoom.
        QTest::newRow("pad blur, taller source, zoom 10")
            << "tall" << int(W::PadBlur) << 10 << QStringList {"affine", "pillar_echo"}
            << mlt_rect {420, 0, 1080, 1080, 1} << mlt_rect {366, -54, 1188, 1188, 1}
            << mlt_rect {420, 0, 1080, 1080, 1};
    }
    void fittingAttachesTheFiltersOfEachCase()
    {
        QFETCH(QString, still);
        QFETCH(int, aspect);
        QFETCH(int, zoom);
        QFETCH(QStringList, filters);
        QFETCH(mlt_rect, start);
        QFETCH(mlt_rect, end);
        QFETCH(mlt_rect, blur);

        auto clips = sources({still});
        SlideshowGeneratorWidget panel(clips.get());
        QCOMPARE(input<QComboBox>(panel, "aspectConversionCombo")->count(), 4);
        // 4 s make 100 frames, so the last position is 99. The transition value has no effect with
        // a single clip.
        apply(panel, {4, aspect, zoom, 1, SlideshowGeneratorWidget::DissolveStyle});
        std::unique_ptr<Mlt::Playlist> slideshow(panel.getSlideshow());
        QCOMPARE(slideshow->count(), 1);
        std::unique_ptr<Mlt::ClipInfo> info(slideshow->clip_info(0));
        Mlt::Producer producer(info->producer);
        QCOMPARE(filterNames(producer), filters);

        if (auto affine = filterNamed(producer, "affine")) {
            const int last = info->frame_count - 1;
            QCOMPARE(last, 99);
            // The rectangle is animated, so it is read at the first and last frame with the clip's
            // length given, which resolves the key frames against that length.
            const mlt_rect first = affine->anim_get_rect("transition.rect", 0, info->frame_count);
            const mlt_rect final = affine->anim_get_rect("transition.rect", last, info->frame_count);
            QVERIFY2(sameRect(first, start), qPrintable(text(first)));
            QVERIFY2(sameRect(final, end), qPrintable(text(final)));
            QCOMPARE(affine->get_int("transition.fill"), 1);
            QCOMPARE(affine->get_int("transition.distort"), 0);
            QCOMPARE(QString(affine->get("background")), QString("color:#000000"));
            QCOMPARE(QString(affine->get("kadrion:filter")), QString("affineSizePosition"));
            // The animated span covers the whole clip, so it must equal 100 frames written as
            // clock time.
            QCOMPARE(QString(affine->get("kadrion:animIn")), QString(affine->frames_to_time(100, mlt_time_clock)));
            QCOMPARE(affine->get_in(), info->frame_in);
            QCOMPARE(affine->get_out(), info->frame_out);
        }
        if (auto pad = filterNamed(producer, "pillar_echo")) {
            QVERIFY2(sameRect(pad->get_rect("rect"), blur), qPrintable(text(pad->get_rect("rect"))));
            QCOMPARE(pad->get_int("blur"), 4);
            QCOMPARE(QString(pad->get("kadrion:filter")), QString("blur_pad"));
        }
    }

    void zoomFollowsTheClipWhenItsInPointIsLater()
    {
        auto clips = std::make_unique<Mlt::Playlist>(mlt().profile());
        Mlt::Producer still(mlt().profile(), m_stills.value("same").toUtf8().constData());
        still.set("length", 500);
        // The cut starts at frame 200 of the source. A 4 s clip then uses frames 200 to 299, and
        // the filter has to cover the same range; one placed at 0 to 99 would be over before the
        // clip begins.
        clips->append(still, 200, 499);
        SlideshowGeneratorWidget panel(clips.get());
        apply(panel, {4, SlideshowGeneratorWidget::CropCenter, 10, 1, SlideshowGeneratorWidget::DissolveStyle});
        std::unique_ptr<Mlt::Playlist> slideshow(panel.getSlideshow());
        std::unique_ptr<Mlt::ClipInfo> info(slideshow->clip_info(0));
        QCOMPARE(info->frame_in, 200);
        Mlt::Producer producer(info->producer);
        auto affine = filterNamed(producer, "affine");
        QVERIFY(affine);
        QCOMPARE(affine->get_in(), 200);
        QCOMPARE(affine->get_out(), 299);
    }

    void transitionDurationIsCappedByTheClipDuration()
    {
        auto clips = sources({"same", "tall"});
        SlideshowGeneratorWidget panel(clips.get());
        auto* transition = input<QDoubleSpinBox>(panel, "transitionDurationSpinner");
        QCOMPARE(transition->value(), 2.0);
        // Shortening the clip to 1 s pulls the transition down from 2 s to half the clip, with no
        // direct change to its spinner.
        input<QDoubleSpinBox>(panel, "clipDurationSpinner")->setValue(1);
        QCOMPARE(transition->value(), 0.5);

        // 0.5 s is 13 frames, more than 25 / 2 - 1.
        std::unique_ptr<Mlt::Playlist> slideshow(panel.getSlideshow());
        QCOMPARE(slideshow->count(), 3);
        // The frame limit is 25 / 2 - 1 = 11 in whole numbers, so the 13 frames asked for are cut
        // to 11 and the total is 50 - 11 = 39.
        QCOMPARE(slideshow->clip_length(1), 11);
        QCOMPARE(slideshow->get_playtime(), 2 * 25 - 11);
    }

    void shortOrNoTransitionsLeaveTheClipsApart_data()
    {
        QTest::addColumn<double>("clip");
        QTest::addColumn<double>("transition");
        QTest::addColumn<bool>("typeEnabled");
        QTest::newRow("duration 0") << 10.0 << 0.0 << false;
        // 0.2 s is 5 frames, which allows 5 / 2 - 1 = 1 frame of transition. That is too short to
        // make one, yet the style controls stay enabled because the duration itself isn't 0.
        QTest::newRow("one frame") << 0.2 << 0.1 << true;
    }
    void shortOrNoTransitionsLeaveTheClipsApart()
    {
        QFETCH(double, clip);
        QFETCH(double, transition);
        QFETCH(bool, typeEnabled);
        auto clips = sources({"same", "tall", "wide"});
        SlideshowGeneratorWidget panel(clips.get());
        // Style 5 is a wipe, so softness would normally be enabled. A disabled spinner can then be
        // put down to the zero duration and not to the style.
        apply(panel, {clip, SlideshowGeneratorWidget::CropCenter, 0, transition, 5});
        QCOMPARE(input<QComboBox>(panel, "transitionStyleCombo")->isEnabled(), typeEnabled);
        QCOMPARE(input<QSpinBox>(panel, "softnessSpinner")->isEnabled(), typeEnabled);
        std::unique_ptr<Mlt::Playlist> slideshow(panel.getSlideshow());
        QCOMPARE(slideshow->count(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!isTransition(*slideshow, i));
    }

    // The combo index runs one ahead of the wipe's number because index 1 is the dissolve: 2 gives
    // luma01 and 23 gives luma22.
    void styleNamesItsWipe_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<bool>("softnessEnabled");
        QTest::newRow("dissolve") << 1 << "" << false;
        QTest::newRow("bar horizontal") << 2 << "%luma01.pgm" << true;
        QTest::newRow("clock top") << 23 << "%luma22.pgm" << true;
    }
    void styleNamesItsWipe()
    {
        QFETCH(int, style);
        QFETCH(QString, resource);
        QFETCH(bool, softnessEnabled);
        auto clips = sources({"same", "tall"});
        SlideshowGeneratorWidget panel(clips.get());
        apply(panel, {2, SlideshowGeneratorWidget::CropCenter, 0, 0.4, style});
        QCOMPARE(input<QComboBox>(panel, "transitionStyleCombo")->count(), 24);
        QCOMPARE(input<QSpinBox>(panel, "softnessSpinner")->isEnabled(), softnessEnabled);
        // setValue() works on a disabled spinner too, so the dissolve row also carries 35 percent,
        // stored as 0.35.
        input<QSpinBox>(panel, "softnessSpinner")->setValue(35);
        std::unique_ptr<Mlt::Playlist> slideshow(panel.getSlideshow());
        auto luma = lumaOf(*slideshow, 1);
        QVERIFY(luma);
        QCOMPARE(QString::fromUtf8(luma->get("resource")), resource);
        QCOMPARE(luma->get_double("softness"), 0.35);
    }

    void randomStyleDrawsOnlyListedStyles()
    {
        QStringList kinds;
        for (int i = 0; i < 40; ++i)
            kinds << "same";
        auto clips = sources(kinds);
        SlideshowGeneratorWidget panel(clips.get());
        // A 0.4 s transition is 10 frames, just under the limit of 11 for a 25-frame clip, so each
        // of the 39 joins gets its full transition.
        apply(panel, {1, SlideshowGeneratorWidget::PadBlack, 0, 0.4, SlideshowGeneratorWidget::RandomStyle});
        QSet<QString> listed {QString()};
        // Pads the number to two digits, so 3 gives "%luma03.pgm". The leading "%l" is no place
        // marker for arg() and stays as it is.
        for (int n = 1; n <= 22; ++n)
            listed << QString("%luma%1.pgm").arg(n, 2, 10, QChar('0'));
        QSet<QString> drawn;
        for (int round = 0; round < 5; ++round) {
            std::unique_ptr<Mlt::Playlist> slideshow(panel.getSlideshow());
            // 40 clips and 39 transitions make 79 entries; five rounds of 39 give the 195 draws
            // counted below.
            QCOMPARE(slideshow->count(), 79);
            for (int entry = 1; entry < slideshow->count(); entry += 2) {
                auto luma = lumaOf(*slideshow, entry);
                QVERIFY(luma);
                const QString resource = QString::fromUtf8(luma->get("resource"));
                QVERIFY2(listed.contains(resource), qPrintable(resource));
                drawn << resource;
            }
        }
        // 195 draws of 23 styles: all but a few show up.
        QVERIFY2(drawn.size() > 15, qPrintable(QString::number(drawn.size())));
    }

    void oneClipGivesOneEntry()
    {
        auto clips = sources({"wide"});
        SlideshowGeneratorWidget panel(clips.get());
        std::unique_ptr<Mlt::Playlist> slideshow(panel.getSlideshow());
        QCOMPARE(slideshow->count(), 1);
        // With no neighbour to overlap, the clip keeps its full 250 frames although the default
        // transition is 2 s.
        QCOMPARE(slideshow->get_playtime(), 250);
    }

    void previewIsBuiltOnThePoolAndShown()
    {
        auto clips = sources({"wide", "same", "tall"});
        SlideshowGeneratorWidget panel(clips.get());
        auto* image = input<QLabel>(panel, "imageLabel");
        QCOMPARE(image->text(), QString("Generating Preview..."));
        // qWaitFor() runs the event loop while it polls, which lets the finished preview reach the
        // label. The long limit allows for slow machines.
        QVERIFY(QTest::qWaitFor([&] { return !image->pixmap(Qt::ReturnByValue).isNull(); }, 20000));

        // Each change hands the build to the pool and returns to the event loop at once.
        bool looped = false;
        // A zero timer fires once the event loop runs again, so the flag shows that control came
        // back after the change.
        QTimer::singleShot(0, [&] { looped = true; });
        input<QSpinBox>(panel, "zoomPercentSpinner")->setValue(20);
        // Checked before any event is processed, so the label must switch inside setValue()
        // itself. Setting text also clears a QLabel's pixmap, which makes the next wait one for
        // the new preview.
        QCOMPARE(image->text(), QString("Generating Preview..."));
        QVERIFY(QTest::qWaitFor([&] { return looped; }, 1000));
        QVERIFY(QTest::qWaitFor([&] { return !image->pixmap(Qt::ReturnByValue).isNull(); }, 20000));
        const QImage picture = image->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(picture.size(), QSize(320, 180));
        // Counting colours tells a real picture from a flat or blank one.
        QVERIFY(TestSupport::colourCount(picture) > 20);
    }

    void quickChangesEndWithThePreviewOfTheLastOne()
    {
        auto clips = sources({"wide", "tall"});
        SlideshowGeneratorWidget panel(clips.get());
        // The shortest clip in the loop is 1 s, whose limit is 0.5 s, so this value survives each
        // change.
        input<QDoubleSpinBox>(panel, "transitionDurationSpinner")->setValue(0.5);
        auto* clip = input<QDoubleSpinBox>(panel, "clipDurationSpinner");
        for (int i = 0; i < 30; ++i) {
            clip->setValue(1.0 + (i % 7) * 0.5);
            // Waits of 0, 7, 14 and 21 ms make the changes land at different stages of a running
            // build.
            QTest::qWait(i % 4 * 7);
        }
        // The loop ends at 1.5 s, since 29 % 7 = 1, so 2.0 is a real change and triggers a last
        // build.
        clip->setValue(2.0);
        auto* scrubber = input<ScrubBar>(panel, "scrubber");
        // Two 50-frame clips joined over 13 frames.
        QVERIFY(QTest::qWaitFor([&] { return scrubber->maximum() == 87; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return !input<QLabel>(panel, "imageLabel")->pixmap(Qt::ReturnByValue).isNull(); }, 20000));
    }

    void dialogBuildsOnThePoolWhileItsPreviewRuns()
    {
        auto clips = sources({"wide", "same", "tall"});
        SlideshowGeneratorDialog dialog(nullptr, *clips);
        QCOMPARE(dialog.windowTitle(), QString("Slideshow Generator - 3 Clips"));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
        dialog.show();
        // The lambda refers to the dialog on the stack. That holds because the loop below doesn't
        // end until the future has finished.
        QFuture<Mlt::Playlist*> future = QtConcurrent::run([&] { return dialog.getSlideshow(); });
        int turns = 0;
        while (!future.isFinished()) {
            // Keeps the GUI thread serving events while the pool works. Blocking on result()
            // instead would hang if the build ever needed this thread.
            QCoreApplication::processEvents();
            ++turns;
        }
        std::unique_ptr<Mlt::Playlist> slideshow(future.result());
        QCOMPARE(slideshow->get_playtime(), 650);
        QVERIFY(turns > 0);
    }

    void dialogButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("ok accepts") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
        QTest::newRow("close rejects") << int(QDialogButtonBox::Close) << int(QDialog::Rejected);
    }
    void dialogButtons()
    {
        QFETCH(int, button);
        QFETCH(int, result);
        auto clips = sources({"same"});
        SlideshowGeneratorDialog dialog(nullptr, *clips);
        QCOMPARE(dialog.windowTitle(), QString("Slideshow Generator - 1 Clips"));
        auto* box = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        // exec() blocks until the dialog closes, so the click is queued beforehand and runs inside
        // the dialog's own event loop.
        QTimer::singleShot(0, [&] { box->button(QDialogButtonBox::StandardButton(button))->click(); });
        QCOMPARE(dialog.exec(), result);
    }
};

// The Q_OBJECT class is defined in this source file, so moc's output has to be included after it.
QTEST_MAIN(TestSlideshowGenerator)
#include "tst_slideshowgenerator.moc"
