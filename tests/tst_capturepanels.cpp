/*
 * Builds the capture source panels and checks them against real MLT producers: the address each
 * panel composes, the properties its producer and preset carry, and what its fields show after it
 * is handed a producer or a preset. Most tests fill fields by object name through child() and
 * setV4l(), then read resource(), newProducer() or getPreset(). initTestCase must run first, since
 * it makes the controller headless and moves the application data to a temporary folder. The
 * controller is shared by all tests, so the test that refits its profile and the one that applies
 * a capture both put it back.
 */
#include <QtTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <Mlt.h>

#include <memory>

#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/alsawidget.h"
#include "widgets/capturesource.h"
#include "widgets/jackproducerwidget.h"
#include "widgets/pulseaudiowidget.h"
#include "widgets/servicepresetwidget.h"
#include "widgets/sourcepanelfactory.h"
#include "widgets/video4linuxwidget.h"
#include "widgets/x11grabwidget.h"

using TestSupport::mlt;

// Lets the pointer travel in a QVariant, which is how QSignalSpy records it and how
// value<Mlt::Producer*>() reads it back.
Q_DECLARE_METATYPE(Mlt::Producer*)

namespace {

// Searches the whole widget tree below w by type and object name. Callers dereference the result
// at once, so the warning is what tells which field was missing.
template <class T> T* child(QWidget& w, const char* name)
{
    auto* found = w.findChild<T*>(name);
    if (!found)
        qWarning() << "no" << name;
    return found;
}

// Fills the Video4Linux fields.
void setV4l(Video4LinuxWidget& panel, const QString& device, int width, int height, double fps, int standard,
            int channel)
{
    child<QLineEdit>(panel, "v4lLineEdit")->setText(device);
    child<QSpinBox>(panel, "v4lWidthSpinBox")->setValue(width);
    child<QSpinBox>(panel, "v4lHeightSpinBox")->setValue(height);
    child<QDoubleSpinBox>(panel, "v4lFramerateSpinBox")->setValue(fps);
    // The standard is a combo index, not a name: 0 leaves it out of the address, 1 gives NTSC and
    // 2 gives PAL.
    child<QComboBox>(panel, "v4lStandardCombo")->setCurrentIndex(standard);
    child<QSpinBox>(panel, "v4lChannelSpinBox")->setValue(channel);
}

// Stands in for a user's choice. Setting the index from code does not emit activated(), so a panel
// listening to that signal would not react without the explicit emit.
void activate(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace

class TestCapturePanels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Has to come before the first panel is built, because building a panel with a preset bar
        // already writes files below this folder.
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        // Registered under the exact spelling used in SIGNAL(), because a string-based QSignalSpy
        // looks the argument type up by name.
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        mlt().setProfile("atsc_1080p_25");
    }

    // The title column is the object name of the heading label, which differs between forms;
    // presets tells whether the form has a preset bar.
    void formsNameTheirPanels_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("presets");
        QTest::newRow("Video4Linux") << "Video4LinuxWidget" << "label_3" << "Video4Linux" << true;
        QTest::newRow("X11") << "X11grabWidget" << "label_9" << "Screen" << true;
        QTest::newRow("PulseAudio") << "PulseAudioWidget" << "label" << "PulseAudio" << false;
        QTest::newRow("JACK") << "JackProducerWidget" << "label_2" << "JACK Audio" << false;
        QTest::newRow("ALSA") << "AlsaWidget" << "label_2" << "ALSA Audio" << true;
    }

    void formsNameTheirPanels()
    {
        QFETCH(QString, panel);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, presets);
        // Created without a parent, so the unique_ptr is the only owner.
        std::unique_ptr<QWidget> w(SourcePanelFactory::create(panel, nullptr));
        QVERIFY(w);
        QCOMPARE(w->objectName(), panel);
        QCOMPARE(w->windowTitle(), QString("Form"));
        auto* label = w->findChild<QLabel*>(title);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QVERIFY(label->font().bold());
        auto* bar = w->findChild<ServicePresetWidget*>("preset");
        QCOMPARE(bool(bar), presets);
        if (presets) {
            QCOMPARE(bar->widgetName(), panel);
            // Nothing was saved here, so the file shows that construction itself writes the
            // defaults preset. Its name goes through tr(), hence the same call in the lookup.
            QVERIFY(QFileInfo::exists(bar->presetFolder() + "/" + QObject::tr("(defaults)")));
            auto* apply = w->findChild<QPushButton*>("applyButton");
            // isHidden() reads the button's own flag. The form is never shown, so isVisible()
            // would be false both before and after setProducer().
            QVERIFY(apply && apply->isHidden());
            // Even a null producer reveals the button: the call alone tells the panel that it is
            // used as a properties panel.
            dynamic_cast<AbstractProducerWidget*>(w.get())->setProducer(nullptr);
            QVERIFY(!apply->isHidden());
        }
    }

    void video4LinuxResource_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("standard");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("resource");
        QTest::newRow("every option")
            << 30.0 << 2 << 3 << "video4linux2:/dev/video1?width=640&height=480&framerate=30&standard=PAL&channel=3";
        // Zero means "not set" for all three fields, so only the size is left in the query.
        QTest::newRow("defaults leave options out") << 0.0 << 0 << 0 << "video4linux2:/dev/video1?width=640&height=480";
        QTest::newRow("fractional rate") << 29.97 << 1 << 0
                                         << "video4linux2:/dev/video1?width=640&height=480&framerate=29.97&standard=NTSC";
    }

    void video4LinuxResource()
    {
        QFETCH(double, fps);
        QFETCH(int, standard);
        QFETCH(int, channel);
        QFETCH(QString, resource);
        Video4LinuxWidget panel;
        setV4l(panel, "/dev/video1", 640, 480, fps, standard, channel);
        QCOMPARE(panel.resource(), resource);
        // A local profile keeps the controller's own out of reach of whatever newProducer() does
        // to it.
        Mlt::Profile profile("atsc_1080p_25");
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(profile));
        // No such camera here: the placeholder names the device.
        QVERIFY(p->is_valid());
        QCOMPARE(p->get_int("error"), 1);
        // The placeholder keeps the bare device address here, without the query that resource()
        // appends.
        QCOMPARE(QString(p->get("resource1")), QString("video4linux2:/dev/video1"));
        // Options become properties by the same rule as in the address: 30 and 29.97 are stored,
        // while 0 leaves the property out altogether.
        QCOMPARE(p->property_exists("framerate"), fps > 0);
        QCOMPARE(p->get_int("channel"), channel);
        QCOMPARE(p->get_int("force_seekable"), 0);
        QCOMPARE(p->get_int("_kadrion:bgcapture"), 1);
        QCOMPARE(QString(p->get("kadrion:caption")), QString("Video4Linux"));
        Mlt::Properties preset = panel.getPreset();
        // A preset differs from the producer here: it carries the frame rate even when it is 0.
        QVERIFY(preset.property_exists("framerate"));
        QCOMPARE(preset.get_double("framerate"), fps);
    }

    void video4LinuxFitsAProfileThatIsNotExplicit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("colorspace");
        QTest::addColumn<double>("fieldFps");
        QTest::addColumn<double>("fps");
        // The field rate of 15 loses against the size: 720x576 sets 25 fps, and 720x480 in the
        // next row sets 30000/1001, about 29.97.
        QTest::newRow("PAL size takes PAL") << 720 << 576 << 601 << 15.0 << 25.0;
        QTest::newRow("NTSC size takes NTSC") << 720 << 480 << 601 << 15.0 << 30000.0 / 1001;
        QTest::newRow("other sizes take the fields") << 800 << 600 << 601 << 15.0 << 15.0;
        // The device's own rate: the profile keeps the one it had, never 0.
        QTest::newRow("rate 0 keeps the profile's") << 800 << 600 << 601 << 0.0 << 25.0;
    }

    void video4LinuxFitsAProfileThatIsNotExplicit()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, colorspace);
        QFETCH(double, fieldFps);
        QFETCH(double, fps);
        Video4LinuxWidget panel;
        setV4l(panel, "/dev/none", width, height, fieldFps, 0, 0);
        Mlt::Profile profile("atsc_1080p_25");
        // Clearing the flag marks the profile as open to change, so newProducer() may fit it to
        // the capture's size, colour space and rate.
        profile.set_explicit(0);
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(profile));
        QCOMPARE(profile.width(), width);
        QCOMPARE(profile.height(), height);
        QCOMPARE(profile.colorspace(), colorspace);
        // The rate is a quotient of two integers, so it is compared with a tolerance instead of
        // exactly.
        QVERIFY(qAbs(profile.fps() - fps) < 1e-6);
        // A rate of 0 in the field must not reach the fraction, where it would give a profile
        // without a usable frame duration.
        QVERIFY(profile.frame_rate_num() > 0 && profile.frame_rate_den() > 0);
    }

    void video4LinuxPresetKeepsAnUnknownStandard()
    {
        Video4LinuxWidget panel;
        // Starting at standard 3 instead of 0 makes a kept index distinguishable from one that was
        // reset.
        setV4l(panel, "/dev/video0", 640, 480, 15, 3, 0);
        Mlt::Properties preset;
        preset.set("device", "/dev/video4");
        preset.set("width", 320);
        preset.set("height", 240);
        // Matches no entry of the combo, so loading has to leave the selection where it was.
        preset.set("standard", "MARS");
        // Audio input 3 is ALSA; loading it must put an AlsaWidget inside the panel, which is
        // looked up below.
        preset.set("audio_ix", 3);
        panel.loadPreset(preset);
        QCOMPARE(child<QComboBox>(panel, "v4lStandardCombo")->currentIndex(), 3);
        QCOMPARE(child<QLineEdit>(panel, "v4lLineEdit")->text(), QString("/dev/video4"));
        QVERIFY(panel.findChild<AlsaWidget*>());
        // Only the beginning is compared, as the rate and standard that follow are not given by
        // this preset.
        QVERIFY(panel.resource().startsWith("video4linux2:/dev/video4?width=320&height=240"));
    }

    void x11Resource_data()
    {
        // The position is a combo index and follow_mouse is that index minus one: 0 gives -1
        // (centre), 1 gives 0 (fixed), 2 gives 1 (follow).
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<int>("follow");
        QTest::newRow("fixed") << 1
                               << "x11grab::0.0+10,20?width=1280&height=720&framerate=25&show_region=1&draw_mouse=1&follow_mouse=0"
                               << 0;
        QTest::newRow("centre under mouse") << 0 << "" << -1;
        QTest::newRow("follow mouse") << 2 << "" << 1;
    }

    void x11Resource()
    {
        QFETCH(int, position);
        QFETCH(QString, resource);
        QFETCH(int, follow);
        X11grabWidget panel;
        child<QLineEdit>(panel, "lineEdit")->setText(":0.0");
        auto* positions = child<QComboBox>(panel, "positionComboBox");
        activate(positions, position);
        // The offsets can be edited only at a fixed position. setValue() works on disabled spin
        // boxes too, so xpos is 10 in every row below.
        QCOMPARE(child<QSpinBox>(panel, "xSpinBox")->isEnabled(), position == 1);
        child<QSpinBox>(panel, "xSpinBox")->setValue(10);
        child<QSpinBox>(panel, "ySpinBox")->setValue(20);
        child<QSpinBox>(panel, "widthSpinBox")->setValue(1280);
        child<QSpinBox>(panel, "heightSpinBox")->setValue(720);
        child<QCheckBox>(panel, "showRegionCheckBox")->setChecked(true);
        child<QCheckBox>(panel, "drawMouseCheckBox")->setChecked(true);
        // Rows that give no address check only the properties below.
        if (!resource.isEmpty())
            QCOMPARE(panel.resource(25), resource);
        Mlt::Profile profile("atsc_720p_25");
        profile.set_explicit(1);
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(profile));
        QCOMPARE(p->get_int("follow_mouse"), follow);
        QCOMPARE(p->get_int("_kadrion:bgcapture"), 1);
        QCOMPARE(p->get_int("force_seekable"), 0);
        QCOMPARE(p->get_int("xpos"), 10);
        // The screen panel leaves the caption unset, unlike the Video4Linux and ALSA panels, which
        // write their own.
        QVERIFY(!p->get("kadrion:caption"));
        Mlt::Properties preset = panel.getPreset();
        QCOMPARE(preset.get_int("follow_mouse"), follow);
        QCOMPARE(preset.get_int("_kadrion:bgcapture"), 1);
    }

    void screenCaptureNamesTheProgramsDisplay()
    {
        const QByteArray before = qgetenv("DISPLAY");
        // A failing QCOMPARE returns from the function at once, so the variable is put back by a
        // guard and not by a last statement.
        auto restore = qScopeGuard([before] { qputenv("DISPLAY", before); });
        // Set before the panel is built, since the display field is filled during construction.
        qputenv("DISPLAY", ":7");
        X11grabWidget panel;
        QCOMPARE(child<QLineEdit>(panel, "lineEdit")->text(), QString(":7"));
        // The display name brings its own colon, which gives the double colon after x11grab.
        QVERIFY(panel.resource(25).startsWith("x11grab::7+"));
        QCOMPARE(QString(panel.getPreset().get("display")), QString(":7"));
    }

    void screenCaptureFitsThePreviewToTheProfileItSets()
    {
        // A reference to the controller's live profile, not a copy: only a change to this one can
        // show whether the preview profile follows.
        Mlt::Profile& profile = mlt().profile();
        auto restore = qScopeGuard([] { mlt().setProfile("atsc_1080p_25"); });
        profile.set_explicit(0);
        // With scale 0 the preview is expected at the full profile size, so 640x480 must appear in
        // both profiles.
        KadrionSettings::singleton().setPlayerPreviewScale(0);
        X11grabWidget panel;
        child<QSpinBox>(panel, "widthSpinBox")->setValue(640);
        child<QSpinBox>(panel, "heightSpinBox")->setValue(480);
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(profile));
        QCOMPARE(profile.width(), 640);
        QCOMPARE(mlt().previewProfile().width(), 640);
        QCOMPARE(mlt().previewProfile().height(), 480);
        QCOMPARE(mlt().previewProfile().frame_rate_num(), 25);
    }

    // A screen source opened by its address alone: the panel shows what the address names.
    void screenAddressFillsThePanel_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::newRow("the panel's own form")
            << "x11grab::1.0+30,40?width=800&height=600&framerate=25&show_region=0&draw_mouse=1&follow_mouse=-1";
        QTest::newRow("ffmpeg's size") << "x11grab::1.0+30,40?video_size=800x600&framerate=25&draw_mouse=1";
    }

    // Both address forms must end in the same fields: video_size=800x600 is split into width 800
    // and height 600, and +30,40 becomes the offsets.
    void screenAddressFillsThePanel()
    {
        QFETCH(QString, resource);
        X11grabWidget panel;
        // A colour producer opens without any display. Only its resource is replaced, so there are
        // no xpos or width properties and the values can come from nowhere but the address.
        Mlt::Producer opened(mlt().profile(), "color:");
        opened.set("resource", resource.toUtf8().constData());
        panel.setProducer(&opened);
        QCOMPARE(child<QLineEdit>(panel, "lineEdit")->text(), QString(":1.0"));
        QVERIFY(child<QCheckBox>(panel, "drawMouseCheckBox")->isChecked());
        QCOMPARE(child<QSpinBox>(panel, "widthSpinBox")->value(), 800);
        QCOMPARE(child<QSpinBox>(panel, "heightSpinBox")->value(), 600);
        QCOMPARE(child<QSpinBox>(panel, "xSpinBox")->value(), 30);
        QCOMPARE(child<QSpinBox>(panel, "ySpinBox")->value(), 40);
        // The panel writes its own form whichever one it read; the second row names no show_region
        // and still gives 0.
        QVERIFY(panel.resource(25).startsWith("x11grab::1.0+30,40?width=800&height=600&framerate=25&show_region=0&draw_mouse=1"));
    }

    // A Windows screen clip is opened in the X11 panel. It is shown as unavailable, but its region
    // is carried over so that applying gives an X11 capture of the same area.
    void windowsScreenCaptureKeepsItsRegion()
    {
        auto w = std::unique_ptr<QWidget>(SourcePanelFactory::create("GDIgrabWidget", nullptr));
        auto* panel = qobject_cast<X11grabWidget*>(w.get());
        QVERIFY(panel);
        Mlt::Producer old(mlt().profile(), "color:");
        old.set("resource", "gdigrab:desktop?offset_x=10&offset_y=20&video_size=640x480&framerate=25");
        old.set("xpos", 10);
        old.set("ypos", 20);
        old.set("width", 640);
        old.set("height", 480);
        // A check box holds only on or off, so 5 comes back as show_region=1 in the address below.
        old.set("show_region", 5);
        old.set("draw_mouse", 0);
        old.set("audio_ix", 2);
        // Marks the clip as one that failed to open, as a placeholder from newProducer() is
        // marked.
        old.set("error", 1);
        panel->setProducer(&old);
        auto* label = child<QLabel>(*panel, "unavailableLabel");
        QVERIFY(!label->isHidden());
        QVERIFY(label->text().contains("gdigrab:desktop"));
        QVERIFY(!child<QPushButton>(*panel, "applyButton")->isHidden());
        // Index 1 is the fixed position, the one in which the offsets 10,20 apply.
        QCOMPARE(child<QComboBox>(*panel, "positionComboBox")->currentIndex(), 1);
        // The stored audio input 2 is not taken over; the combo ends at "none".
        QCOMPARE(child<QComboBox>(*panel, "audioComboBox")->currentIndex(), 0);
        QVERIFY(panel->resource(25).startsWith("x11grab::0.0+10,20?width=640&height=480&framerate=25&show_region=1&draw_mouse=0"));
    }

    void alsaResource_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("resource");
        QTest::newRow("empty device, 2 channels") << "" << 2 << "alsa:default?channels=2";
        // A channel count of 0 drops the query entirely instead of writing channels=0.
        QTest::newRow("empty device, no channels") << "" << 0 << "alsa:default";
        QTest::newRow("UTF-8 device") << QString::fromUtf8("plug:Mikrofon_Ü") << 1 << QString::fromUtf8("alsa:plug:Mikrofon_Ü?channels=1");
    }

    void alsaResource()
    {
        QFETCH(QString, device);
        QFETCH(int, channels);
        QFETCH(QString, resource);
        AlsaWidget panel;
        child<QLineEdit>(panel, "lineEdit")->setText(device);
        child<QSpinBox>(panel, "alsaChannelsSpinBox")->setValue(channels);
        QCOMPARE(panel.resource(), resource);
        // The null device is one that opens here.
        child<QLineEdit>(panel, "lineEdit")->setText("null");
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(mlt().profile()));
        QVERIFY(p->is_valid());
        // The property is UTF-8 bytes, so it is decoded before being compared with the panel's
        // text.
        QCOMPARE(QString::fromUtf8(p->get("resource")), panel.resource());
        QCOMPARE(p->get_int("_kadrion:bgcapture"), 1);
        QCOMPARE(QString(p->get("kadrion:caption")), QString("ALSA"));
    }

    void alsaLoadsItsDevice_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("again");
        // The device contains a colon itself, so only the leading "alsa:" may be removed. This
        // address has no query, so the 6 channels come from the property.
        QTest::newRow("card") << "alsa:hw:1,0" << "hw:1,0" << 6 << "alsa:hw:1,0?channels=6";
        // An open capture: its channels come back once, from the query.
        QTest::newRow("with channels") << "alsa:default?channels=2" << "default" << 2 << "alsa:default?channels=2";
    }

    void alsaLoadsItsDevice()
    {
        QFETCH(QString, resource);
        QFETCH(QString, device);
        AlsaWidget panel;
        Mlt::Properties p;
        p.set("resource", resource.toUtf8().constData());
        if (!resource.contains('?'))
            p.set("channels", 6);
        // The form starts with 2 channels, which is also what one row expects, so the field is
        // zeroed to prove that the value was loaded.
        child<QSpinBox>(panel, "alsaChannelsSpinBox")->setValue(0);
        panel.loadPreset(p);
        QCOMPARE(child<QLineEdit>(panel, "lineEdit")->text(), device);
        QTEST(child<QSpinBox>(panel, "alsaChannelsSpinBox")->value(), "channels");
        QTEST(panel.resource(), "again");
    }

    void alsaForm()
    {
        AlsaWidget panel;
        auto* channels = child<QSpinBox>(panel, "alsaChannelsSpinBox");
        QCOMPARE(channels->minimum(), 0);
        QCOMPARE(channels->maximum(), 8);
        QCOMPARE(channels->value(), 2);
        QCOMPARE(child<QLineEdit>(panel, "lineEdit")->text(), QString("default"));
        auto* apply = child<QPushButton>(panel, "applyButton");
        // A hidden button takes no focus and would be skipped by the Tab key.
        apply->show();
        panel.show();
        panel.activateWindow();
        // focusWidget() is null until the window is active, and the key clicks below are sent to
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&panel, 60000));
        child<QLineEdit>(panel, "lineEdit")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Focus may be reported on the spin box or on the line edit inside it, so both count.
        QVERIFY(QApplication::focusWidget() == channels || channels->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(apply));
    }

    void audioInputJoinsTheCapture_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("tracks");
        QTest::newRow("ALSA null device") << 3 << 2;
        // Zero tracks means that no tractor is expected: the video producer comes back as it was.
        QTest::newRow("no PulseAudio server: left out") << 1 << 0;
        QTest::newRow("none") << 0 << 0;
    }

    void audioInputJoinsTheCapture()
    {
        QFETCH(int, input);
        QFETCH(int, tracks);
        QWidget owner;
        // Declared after its parent, so it is destroyed first and removes itself from owner; the
        // widget is not deleted twice.
        std::unique_ptr<QWidget> audio(CaptureSource::makeAudioPanel(input, &owner));
        if (auto* alsa = qobject_cast<AlsaWidget*>(audio.get()))
            child<QLineEdit>(*alsa, "lineEdit")->setText("null");
        auto* video = new Mlt::Producer(mlt().profile(), "color:red");
        std::unique_ptr<Mlt::Producer> p(CaptureSource::joinAudio(mlt().profile(), video, audio.get()));
        QVERIFY(p && p->is_valid());
        if (!tracks) {
            QCOMPARE(QString(p->get("mlt_service")), QString("color"));
            return;
        }
        // Joined capture is a tractor with the picture on track 0 and the sound on track 1.
        Mlt::Tractor tractor(*p);
        QCOMPARE(tractor.count(), tracks);
        std::unique_ptr<Mlt::Producer> second(tractor.track(1));
        // The count of 2 was not set here; it is the ALSA form's default.
        QCOMPARE(QString(second->get("resource")), QString("alsa:null?channels=2"));
        // Pulling one frame shows that the joined tracks can really be read. The caller owns the
        // frame.
        Mlt::Frame* frame = p->get_frame();
        QVERIFY(frame);
        delete frame;
    }

    void applyReplacesTheCaptureAndAnnouncesIt()
    {
        Video4LinuxWidget panel;
        setV4l(panel, "/dev/none", 640, 480, 25, 0, 0);
        panel.setProducer(nullptr);
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        QVERIFY(QMetaObject::invokeMethod(&panel, "on_applyButton_clicked"));
        // Applying announces twice: first a null producer, so that holders let go of the old
        // capture, then the new one.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).value<Mlt::Producer*>(), nullptr);
        Mlt::Producer* now = changed.at(1).at(0).value<Mlt::Producer*>();
        QCOMPARE(now, mlt().producer());
        // The panel keeps a wrapper object of its own, so the engine handles are compared, not the
        // C++ pointers.
        QVERIFY(panel.producer() && panel.producer()->get_producer() == now->get_producer());
        QCOMPARE(now->get_int("_kadrion:bgcapture"), 1);
        // Leaves the controller without a producer, which the next test relies on in its last
        // check.
        mlt().close();
    }

    void panelDeletedWhileEventsRunStopsTheApply()
    {
        auto* panel = new X11grabWidget;
        panel->setProducer(nullptr);
        QPointer<QWidget> alive(panel);
        // The timer fires only when events are processed. Nothing here runs an event loop, so the
        // deletion happens inside the slot, halfway through the apply.
        QTimer::singleShot(0, [panel] { delete panel; });
        QVERIFY(QMetaObject::invokeMethod(panel, "on_applyButton_clicked"));
        // QPointer turns null when its object dies, which proves that the panel was gone before
        // the slot returned.
        QVERIFY(!alive);
        // After that the slot must not go on to open a capture in the controller.
        QVERIFY(!mlt().producer());
    }
};

QTEST_MAIN(TestCapturePanels)
#include "tst_capturepanels.moc"
