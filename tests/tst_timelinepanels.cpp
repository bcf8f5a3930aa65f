/*
 * Builds small real MLT documents from solid colours, opens the transition, track and timeline
 * property panels on them, and checks what the panels show, what they write into the engine and
 * what the result renders. TransitionTractor and TwoTracks supply the documents, and pixelAt
 * renders a reduced frame whose colour tells which track or blend won. The tests share the
 * controller's single profile, so the one that changes it sets it back. Track panel edits leave as
 * commands through a signal and take effect when an undo stack receives them, so the stack is
 * connected before the combo is touched.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QUndoStack>

#include <Mlt.h>

#include <memory>

#include "commands/blendmodecommand.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "widgets/lumamixtransition.h"
#include "widgets/timelinepropertieswidget.h"
#include "widgets/trackpropertieswidget.h"

// The Properties panels of a transition, a track and the timeline, on real
// engine documents made of colour producers.
namespace {

// Asks the controller on each call instead of keeping a copy, so code that runs after a setProfile
// gets the new video mode.
Mlt::Profile& profile()
{
    return Mlt::Controller::singleton().profile();
}

// The caller owns the returned producer. The name is whatever may follow "color:", a word such as
// red or a value such as #ff8040.
Mlt::Producer* colour(const char* name, int length)
{
    // Through the loader, so that frames convert to the image format asked for.
    auto producer = new Mlt::Producer(profile(), QByteArray("color:").append(name).constData());
    producer->set("length", length);
    // In and out points are both inclusive, so a length of 50 gives frames 0 to 49.
    producer->set_in_and_out(0, length - 1);
    return producer;
}

// A transition as the timeline builds it: a short tractor of the two overlapping
// parts with a luma wipe and an audio mix between them.
struct TransitionTractor {
    // Declared before the transitions so that it is destroyed after them. The engine counts
    // references, so the tractor also keeps its own hold on what is planted in it.
    Mlt::Tractor tractor {profile()};
    std::unique_ptr<Mlt::Transition> luma;
    std::unique_ptr<Mlt::Transition> mix;

    // The mix start is a whole number here, with -1 standing for a crossfade. A test that needs a
    // fraction sets it on the mix transition afterwards, before it builds the panel.
    TransitionTractor(const char* resource, int mixStart = -1, double softness = 0.2)
    {
        // These wrappers end with the constructor; the tracks live on through the references the
        // tractor took in set_track.
        std::unique_ptr<Mlt::Producer> a(colour("red", 50));
        std::unique_ptr<Mlt::Producer> b(colour("blue", 50));
        tractor.set("kadrion:transition", "lumaMix");
        tractor.set_track(*a, 0);
        tractor.set_track(*b, 1);
        luma.reset(new Mlt::Transition(profile(), "luma"));
        luma->set("resource", resource);
        luma->set("softness", softness);
        mix.reset(new Mlt::Transition(profile(), "mix"));
        mix->set("start", mixStart);
        tractor.plant_transition(*luma, 0, 1);
        tractor.plant_transition(*mix, 0, 1);
        tractor.set_in_and_out(0, 49);
    }
    // A property that was cleared reads as null and becomes an empty array, which compares equal
    // to QByteArray(). A cleared resource and an empty one therefore look the same to the tests.
    QByteArray resource() const { return luma->get("resource"); }
};

// The RGB of the centre pixel of a frame of the producer.
QColor pixelAt(Mlt::Producer& producer, int frame, int x = -1, int y = -1)
{
    // The position is set before the frame is fetched, because get_frame delivers the frame at the
    // producer's current position.
    producer.seek(frame);
    std::unique_ptr<Mlt::Frame> picture(producer.get_frame());
    mlt_image_format format = mlt_image_rgb;
    // An eighth of the profile keeps rendering quick: 1280 x 720 becomes 160 x 90. The x and y
    // arguments count in this reduced picture, and a negative one means its middle, here 80 and
    // 45.
    int width = profile().width() / 8;
    int height = profile().height() / 8;
    const uint8_t* image = picture->get_image(format, width, height);
    // The engine may change format, width and height through the references it was given. Any
    // other format would make the byte arithmetic below wrong, so an invalid colour is returned
    // instead.
    if (format != mlt_image_rgb)
        return QColor();
    if (x < 0)
        x = width / 2;
    if (y < 0)
        y = height / 2;
    // Three bytes per pixel with rows packed end to end. The buffer belongs to the frame, so the
    // bytes are copied into the QColor before the frame is released on return.
    const uint8_t* p = image + 3 * (y * width + x);
    return QColor(p[0], p[1], p[2]);
}

// A timeline of two video tracks, each one solid colour clip; the top track
// blends over the bottom one.
struct TwoTracks {
    MultitrackModel model;
    // The engine's view of the upper track, for building a TrackPropertiesWidget. It is declared
    // after the model so that it is released before the model goes.
    std::unique_ptr<Mlt::Producer> top;

    TwoTracks(const char* bottomColour, const char* topColour)
    {
        model.createTractorIfMissing();
        model.addVideoTrack();
        std::unique_ptr<Mlt::Producer> bottom(colour(bottomColour, 25));
        std::unique_ptr<Mlt::Producer> upper(colour(topColour, 25));
        // Rows count from the top down and engine tracks from the bottom up. The lower clip
        // therefore goes to row 1, and row 0 is the track fetched below as engine track 2.
        model.appendClip(1, *bottom);
        model.appendClip(0, *upper);
        top.reset(model.tractor()->track(2));
    }
};

// Picks a wipe the way the user does: the entry becomes current, then activated.
void chooseWipe(LumaMixTransition& panel, int index)
{
    auto combo = panel.findChild<QComboBox*>("lumaCombo");
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, so setCurrentIndex alone would not
    // reach code that listens for it. The signal is sent by hand.
    emit combo->activated(index);
}

} // namespace

// Each test builds its own document and panel. Controls are found by object name, so renaming a
// widget in a panel breaks the lookup here, with a null pointer as the result.
class TestTimelinePanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Headless mode is requested before the first call to singleton() in this program's tests.
        Mlt::Controller::useHeadless();
        Mlt::Controller::singleton().setProfile("atsc_720p_25");
    }

    // Transition panel

    void wipeResourceSelectsItsEntry_data()
    {
        // Entry 0 is the dissolve and entry 1 the cut. Built-in wipe NN sits at NN + 1, so 07 is
        // entry 8 and 22 is entry 23, and a file of the user's own selects entry 24.
        QTest::addColumn<QString>("resource");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("customShown");
        QTest::newRow("dissolve") << "" << 0 << false;
        QTest::newRow("built-in 07") << "%luma07.pgm" << 8 << false;
        QTest::newRow("built-in 22") << "%luma22.pgm" << 23 << false;
        QTest::newRow("cut") << "color:#808080" << 1 << false;
        QTest::newRow("custom") << "/some/where/wipe.pgm" << 24 << true;
    }

    void wipeResourceSelectsItsEntry()
    {
        QFETCH(QString, resource);
        QFETCH(int, index);
        QFETCH(bool, customShown);
        TransitionTractor t(resource.toUtf8().constData());
        LumaMixTransition panel(t.tractor);
        QCOMPARE(panel.findChild<QComboBox*>("lumaCombo")->currentIndex(), index);
        auto custom = panel.findChild<QLabel*>("customLumaLabel");
        // The panel is never shown, so isVisible would be false for every child. isVisibleTo tells
        // whether the child would appear if the panel did.
        QCOMPARE(custom->isVisibleTo(&panel), customShown);
        if (customShown) {
            // The label carries the bare file name and the tooltip the whole path.
            QCOMPARE(custom->text(), QString("wipe.pgm"));
            QCOMPARE(custom->toolTip(), resource);
        }
        // Dissolve and cut, entries 0 and 1, have no wipe pattern to turn round, so inverting
        // starts with entry 2.
        QCOMPARE(panel.findChild<QCheckBox*>("invertCheckBox")->isEnabled(), index > 1);
    }

    void loadingWritesNothingBack()
    {
        TransitionTractor t("%luma03.pgm", -1, 0.333);
        // Both values fall between slider steps on purpose. Softness 0.333 shows as 33 and start
        // 0.426 as 43, so a panel that wrote its sliders back while loading would leave 0.33 and
        // 0.43 behind.
        t.mix->set("start", 0.426);
        LumaMixTransition panel(t.tractor);
        QCOMPARE(panel.findChild<QSlider*>("softnessSlider")->value(), 33);
        QCOMPARE(panel.findChild<QSlider*>("mixSlider")->value(), 43);
        QCOMPARE(t.luma->get_double("softness"), 0.333);
        QCOMPARE(t.mix->get_double("start"), 0.426);
        QVERIFY(panel.findChild<QRadioButton*>("mixRadioButton")->isChecked());
    }

    void choosingABuiltInWipeKeepsInvertAndSoftness()
    {
        TransitionTractor t("%luma07.pgm", -1, 0.5);
        t.luma->set("invert", 1);
        LumaMixTransition panel(t.tractor);
        // Created after the panel, so signals sent during loading are not counted.
        QSignalSpy modified(&panel, &LumaMixTransition::modified);
        // Entry 3 is wipe 02 by the NN + 1 rule.
        chooseWipe(panel, 3);
        QCOMPARE(t.resource(), QByteArray("%luma02.pgm"));
        QCOMPARE(t.luma->get_int("progressive"), 1);
        QCOMPARE(t.luma->get_int("invert"), 1);
        QCOMPARE(t.luma->get_double("softness"), 0.5);
        QCOMPARE(modified.size(), 1);
    }

    void dissolveClearsTheWipeAndInvert()
    {
        TransitionTractor t("%luma05.pgm");
        t.luma->set("invert", 1);
        LumaMixTransition panel(t.tractor);
        chooseWipe(panel, 0);
        QCOMPARE(t.resource(), QByteArray());
        QCOMPARE(t.luma->get_int("invert"), 0);
        // The property has to be gone, not merely zero: get returns null only for a property
        // without a value.
        QVERIFY(!t.luma->get("progressive"));
        QVERIFY(!panel.findChild<QCheckBox*>("invertCheckBox")->isEnabled());
        QVERIFY(!panel.findChild<QSlider*>("softnessSlider")->isEnabled());
    }

    void cutAtAPositionIsAGreyThatReopensThere()
    {
        TransitionTractor t("");
        {
            // The first panel lives in its own scope. The one opened after it can learn the choice
            // and the position from the tractor alone.
            LumaMixTransition panel(t.tractor);
            chooseWipe(panel, LumaMixTransition::CutIndex);
            QCOMPARE(panel.findChild<QLabel*>("softnessLabel")->text(), QString("Position"));
            // The softness slider doubles as the position of the cut. Half of 255 rounds to 128,
            // hence the grey #808080, and softness drops from the initial 0.2 to 0 so that the
            // change is hard.
            panel.findChild<QSlider*>("softnessSlider")->setValue(50);
            QCOMPARE(t.resource(), QByteArray("color:#808080"));
            QCOMPARE(t.luma->get_double("softness"), 0.0);
        }
        LumaMixTransition reopened(t.tractor);
        QCOMPARE(reopened.findChild<QComboBox*>("lumaCombo")->currentIndex(), 1);
        QCOMPARE(reopened.findChild<QSlider*>("softnessSlider")->value(), 50);
    }

    void cutRendersOneSwitchNearTheMiddle()
    {
        TransitionTractor t("");
        LumaMixTransition panel(t.tractor);
        chooseWipe(panel, LumaMixTransition::CutIndex);
        panel.findChild<QSlider*>("softnessSlider")->setValue(50);
        int switches = 0;
        // Frame 0 is expected to be red. If the tractor opened on blue, a switch would be counted
        // there and fail the distance check, since frame 0 is 25 away from the middle.
        bool wasRed = true;
        for (int frame = 0; frame < 50; ++frame) {
            const QColor pixel = pixelAt(t.tractor, frame);
            const bool red = pixel.red() > 128;
            // Exactly one of red and blue may be strong, which rules out a blended or a dark frame
            // on either side of the cut.
            QVERIFY2(red != (pixel.blue() > 128), qPrintable(pixel.name()));
            if (red != wasRed) {
                ++switches;
                // Rounding may shift the switch a little; frames 23 to 27 are accepted.
                QVERIFY2(qAbs(frame - 25) <= 2, qPrintable(QString::number(frame)));
            }
            wasRed = red;
        }
        QCOMPARE(switches, 1);
    }

    void barWipeHalvesTheMiddleFrame()
    {
        TransitionTractor t("");
        LumaMixTransition panel(t.tractor);
        // Zero softness gives the bar a sharp edge. It is set first because choosing a wipe keeps
        // the softness, and setValue works even while the slider is disabled.
        panel.findChild<QSlider*>("softnessSlider")->setValue(0);
        chooseWipe(panel, 2);
        const int width = profile().width() / 8;
        // With a picture 160 wide the samples lie at x = 20 and x = 140, well clear of the edge at
        // half time. Which side shows which clip is left open below.
        const QColor left = pixelAt(t.tractor, 25, width / 8);
        const QColor right = pixelAt(t.tractor, 25, width - width / 8);
        QVERIFY(left != right);
        QVERIFY((left.red() > 200 && right.blue() > 200) || (left.blue() > 200 && right.red() > 200));
    }

    void crossfadeAndMixWriteTheStartOnly()
    {
        TransitionTractor t("%luma01.pgm", -1);
        LumaMixTransition panel(t.tractor);
        QSignalSpy modified(&panel, &LumaMixTransition::modified);
        auto slider = panel.findChild<QSlider*>("mixSlider");
        QVERIFY(panel.findChild<QRadioButton*>("crossfadeRadioButton")->isChecked());
        QVERIFY(!slider->isEnabled());
        // The slider is still disabled, but the value is kept and becomes the start of 0.3 once
        // the mix option is chosen. The slots are called directly, so no click has to be
        // simulated.
        slider->setValue(30);
        panel.on_mixRadioButton_clicked();
        QCOMPARE(t.mix->get_double("start"), 0.3);
        QVERIFY(slider->isEnabled());
        panel.on_crossfadeRadioButton_clicked();
        QCOMPARE(t.mix->get_int("start"), -1);
        // The audio settings change the mix transition without announcing a modification, unlike
        // the choice of a wipe.
        QCOMPARE(modified.size(), 0);
    }

    // Track panel

    void blendModesAndTheirUndo()
    {
        TwoTracks timeline("#ff8040", "#808080");
        MultitrackModel& model = timeline.model;
        TrackPropertiesWidget panel(*timeline.top);
        auto combo = panel.findChild<QComboBox*>("blendModeCombo");
        QVERIFY(combo->isVisibleTo(&panel));
        QCOMPARE(combo->count(), 19);
        QCOMPARE(combo->currentText(), QString("Over"));

        QUndoStack undoStack;
        QUndoStack* stack = &undoStack;
        // The stack takes ownership of each command it receives, and push runs the command's redo,
        // which carries out the edit.
        connect(&panel, &TrackPropertiesWidget::editMade, stack, &QUndoStack::push);
        combo->setCurrentIndex(combo->findText("Multiply"));
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->undoText(), QString("Change track blend mode"));
        // getTransition hands over a wrapper the test must release. It refers to the live
        // transition, so later undo steps can be watched through it.
        std::unique_ptr<Mlt::Transition> blend(panel.getTransition("frei0r.cairoblend"));
        QCOMPARE(QByteArray(blend->get("1")), QByteArray("multiply"));
        // Multiply gives a x b / 255 in each channel: ff x 80 gives 80, 80 x 80 gives 40 and 40 x
        // 80 gives 20, all in hex. The tolerance of 3 absorbs colour conversion.
        const QColor product = pixelAt(*model.tractor(), 5);
        QVERIFY2(qAbs(product.red() - 0x80) <= 3 && qAbs(product.green() - 0x40) <= 3
                     && qAbs(product.blue() - 0x20) <= 3,
                 qPrintable(product.name()));

        stack->undo();
        QCOMPARE(combo->currentText(), QString("Over"));
        // An undone command stays on the stack for redo, so the count remains 1 although the combo
        // has gone back.
        QCOMPARE(stack->count(), 1);

        // None disables the transition rather than storing a mode. The upper track then shows
        // unmixed, so its grey is compared exactly.
        combo->setCurrentIndex(combo->findText("None"));
        QCOMPARE(blend->get_int("disable"), 1);
        QCOMPARE(pixelAt(*model.tractor(), 5).name(), QString("#808080"));
        stack->undo();
        QCOMPARE(blend->get_int("disable"), 0);
        QCOMPARE(combo->currentText(), QString("Over"));
    }

    // Lighten keeps the lighter of the two tracks in each colour channel.
    void lightenTakesTheLighterOfEachChannel()
    {
        TwoTracks timeline("#ff8040", "#808080");
        TrackPropertiesWidget panel(*timeline.top);
        QUndoStack stack;
        connect(&panel, &TrackPropertiesWidget::editMade, &stack, &QUndoStack::push);
        auto combo = panel.findChild<QComboBox*>("blendModeCombo");
        combo->setCurrentIndex(combo->findText("Lighten"));
        std::unique_ptr<Mlt::Transition> blend(panel.getTransition("frei0r.cairoblend"));
        QCOMPARE(QByteArray(blend->get("1")), QByteArray("lighten"));
        // The larger value wins in each channel: ff over 80, 80 against an equal 80, and 80 over
        // 40.
        const QColor lighter = pixelAt(*timeline.model.tractor(), 5);
        QVERIFY2(qAbs(lighter.red() - 0xff) <= 3 && qAbs(lighter.green() - 0x80) <= 3
                     && qAbs(lighter.blue() - 0x80) <= 3,
                 qPrintable(lighter.name()));
    }

    void hslModesRenderDifferentlyFromOver_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("saturation") << "HSL Saturation";
        QTest::newRow("luminosity") << "HSL Luminosity";
    }

    void hslModesRenderDifferentlyFromOver()
    {
        QFETCH(QString, entry);
        TwoTracks timeline("#20c040", "#c08060");
        MultitrackModel& model = timeline.model;
        TrackPropertiesWidget panel(*timeline.top);
        QUndoStack stack;
        connect(&panel, &TrackPropertiesWidget::editMade, &stack, &QUndoStack::push);
        auto combo = panel.findChild<QComboBox*>("blendModeCombo");
        // The reference is rendered before the mode changes. Both colours are saturated and differ
        // in hue and brightness, so taking one component from the other track has a visible
        // effect.
        const QColor over = pixelAt(*model.tractor(), 5);
        combo->setCurrentIndex(combo->findText(entry));
        QVERIFY(pixelAt(*model.tractor(), 5) != over);
    }

    void oldHslSpellingsSelectTheirEntries_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entry");
        // The stored texts are spellings that the panel must still recognise. In the last row the
        // transition is disabled, and that outranks the stored mode.
        QTest::newRow("saturation") << "hslsaturatation" << "HSL Saturation";
        QTest::newRow("luminosity") << "hslluminocity" << "HSL Luminosity";
        QTest::newRow("disabled") << "multiply" << "None";
    }

    void oldHslSpellingsSelectTheirEntries()
    {
        QFETCH(QString, stored);
        QFETCH(QString, entry);
        MultitrackModel model;
        QVERIFY(model.createTractorIfMissing());
        model.addVideoTrack();
        std::unique_ptr<Mlt::Producer> track(model.tractor()->track(2));
        std::unique_ptr<Mlt::Transition> blend(model.findBlendTransition(2));
        QVERIFY(blend);
        // Written straight to the transition before the panel exists, as a loaded project would
        // have it.
        blend->set("1", stored.toUtf8().constData());
        blend->set("disable", entry == "None");
        TrackPropertiesWidget panel(*track);
        QCOMPARE(panel.findChild<QComboBox*>("blendModeCombo")->currentText(), entry);
    }

    void otherBlendServicesShowNoBlendRow()
    {
        Mlt::Tractor tractor(profile());
        std::unique_ptr<Mlt::Producer> a(colour("red", 10));
        std::unique_ptr<Mlt::Producer> b(colour("blue", 10));
        tractor.set_track(*a, 0);
        tractor.set_track(*b, 1);
        // The track has a transition, but not the blend service the panel edits, so both the combo
        // and its label are hidden.
        Mlt::Transition qtblend(profile(), "qtblend");
        tractor.plant_transition(qtblend, 0, 1);
        std::unique_ptr<Mlt::Producer> track(tractor.track(1));
        TrackPropertiesWidget panel(*track);
        QVERIFY(!panel.findChild<QComboBox*>("blendModeCombo")->isVisibleTo(&panel));
        QVERIFY(!panel.findChild<QLabel*>("blendModeLabel")->isVisibleTo(&panel));
    }

    // Timeline panel

    void timelinePanelShowsTheVideoMode_data()
    {
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("aspect");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("colorspace");
        QTest::newRow("1080p25") << "atsc_1080p_25" << "1920 x 1080" << "16 : 9" << "25.000000 fps"
                                 << "Progressive" << "ITU-R BT.709";
        // 30000 / 1001 is 29.97002997, shown with six decimals as 29.970030.
        QTest::newRow("1080i 29.97") << "atsc_1080i_5994" << "1920 x 1080" << "16 : 9" << "29.970030 fps"
                                     << "Interlaced" << "ITU-R BT.709";
        // 720 x 576 is 5 : 4 in pixels. The panel shows the display aspect, which differs because
        // the pixels are not square.
        QTest::newRow("dv pal") << "dv_pal" << "720 x 576" << "4 : 3" << "25.000000 fps" << "Interlaced"
                                << "ITU-R BT.601";
    }

    void timelinePanelShowsTheVideoMode()
    {
        QFETCH(QString, profileName);
        QFETCH(QString, resolution);
        QFETCH(QString, aspect);
        QFETCH(QString, rate);
        QFETCH(QString, scan);
        QFETCH(QString, colorspace);
        // The mode is switched before the tractor and the panel are made, since both are built on
        // the profile.
        Mlt::Controller::singleton().setProfile(profileName);
        Mlt::Tractor tractor(profile());
        TimelinePropertiesWidget panel(tractor);
        QCOMPARE(panel.findChild<QLabel*>("resolutionLabel")->text(), resolution);
        QCOMPARE(panel.findChild<QLabel*>("aspectRatioLabel")->text(), aspect);
        QCOMPARE(panel.findChild<QLabel*>("frameRateLabel")->text(), rate);
        QCOMPARE(panel.findChild<QLabel*>("scanModeLabel")->text(), scan);
        QCOMPARE(panel.findChild<QLabel*>("colorspaceLabel")->text(), colorspace);
        // The other tests count on 720p, for example for the sample positions in pixelAt.
        Mlt::Controller::singleton().setProfile("atsc_720p_25");
    }

    // The Properties area picks the panel of what the timeline selects.

    void propertiesAreaShowsTheTimelinePanels()
    {
        MainWindow& window = MainWindow::singleton();
        TransitionTractor t("%luma01.pgm");
        // The window is given a cut of the tractor, not the tractor itself, and still has to find
        // the transition panel.
        std::unique_ptr<Mlt::Producer> cut(t.tractor.cut(0, 49));
        QVERIFY(qobject_cast<LumaMixTransition*>(window.loadProducerWidget(cut.get())));

        MultitrackModel model;
        QVERIFY(model.createTractorIfMissing());
        model.addVideoTrack();
        std::unique_ptr<Mlt::Producer> track(model.tractor()->track(2));
        auto trackPanel = qobject_cast<TrackPropertiesWidget*>(window.loadProducerWidget(track.get()));
        QVERIFY(trackPanel);
        // The window's track panel edits through the window's undo stack.
        window.undoStack()->clear();
        auto combo = trackPanel->findChild<QComboBox*>("blendModeCombo");
        combo->setCurrentIndex(combo->findText("Multiply"));
        QCOMPARE(window.undoStack()->undoText(), QString("Change track blend mode"));
        // The window outlives this test. Emptying its stack drops the command that refers to a
        // transition of the local model.
        window.undoStack()->clear();
        QVERIFY(qobject_cast<TimelinePropertiesWidget*>(window.loadProducerWidget(model.tractor())));
        // The area holds the panel loaded last. QCOMPARE compares the characters of two C strings,
        // not their addresses.
        QCOMPARE(window.sourceArea()->widget()->metaObject()->className(), "TimelinePropertiesWidget");
    }

    void otherColorspacesHaveNoName()
    {
        // A number without a name gives an empty string, which equals QString() whether it is null
        // or just empty.
        QCOMPARE(TimelinePropertiesWidget::colorspaceName(240), QString());
    }
};

// Supplies a main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTimelinePanels)
#include "tst_timelinepanels.moc"
