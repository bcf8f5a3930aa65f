/*
 * Checks how capture devices are found and offered, from the text that ffmpeg prints to the
 * producer a source panel makes. The first tests feed literal listings to the parsers; the later
 * ones put a shell script named ffmpeg on PATH and let the listing or the panel run it. PATH is
 * therefore shared state: it is saved once at the start, changed by single tests and restored
 * after each of them. A panel starts listing when it is constructed and finishes later, so tests
 * wait for the end of the listing before they rely on the device lists.
 */
#include <QtTest>
#include <memory>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <Mlt.h>

#include "capturedevices.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/audiovideodevicewidget.h"
#include "widgets/sourcepanelfactory.h"

// Needed by the qRegisterMetaType() call in initTestCase(), since Qt doesn't know pointers to
// foreign types by itself.
Q_DECLARE_METATYPE(Mlt::Producer*)

namespace {

using Entries = QList<QPair<QString, QString>>;

// Turns devices into plain pairs, which QCOMPARE can compare as a whole list, order and duplicates
// included.
Entries entries(const QVector<CaptureDevice>& devices)
{
    Entries list;
    for (const CaptureDevice& device : devices)
        list << qMakePair(device.name, device.resource);
    return list;
}

// Collects the visible texts in order, so one comparison covers both the entries and their count.
QStringList comboTexts(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestCaptureDevices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // PATH as it was before the first test; cleanup() and useFfmpegScript() go back to it.
    QByteArray m_path;

    // A folder on PATH holding an "ffmpeg" that runs the shell script.
    void useFfmpegScript(const QByteArray& script)
    {
        // Starts from the saved PATH, so that no folder of a script set earlier stays on it. The
        // hash of the script names the folder, which gives different scripts separate folders.
        qputenv("PATH", m_path);
        TestSupport::putProgramOnPath(m_root.filePath(QString::number(qHash(script))), "ffmpeg", script);
    }

private slots:
    void initTestCase()
    {
        // All paths of these tests lie under this folder, so nothing further makes sense if it
        // could not be created.
        QVERIFY(m_root.isValid());
        // Must be read before a test changes PATH, or cleanup() would restore an altered value.
        m_path = qgetenv("PATH");
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        // The producers made in the tests below take their profile from this controller.
        Mlt::Controller::singleton().setProfile("atsc_1080p_25");
    }

    // Qt Test calls this after each test function and each data row, failed ones too, so a script
    // or an empty PATH can't leak into the next.
    void cleanup() { qputenv("PATH", m_path); }

    void directShowListing_data()
    {
        // Entries needs no metatype declaration, because Qt handles a QList or QPair of known
        // types by itself.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Entries>("video");
        QTest::addColumn<Entries>("audio");
        // A device takes two lines: a name in quotes after two spaces, then an alternative name,
        // which becomes the resource. Lines before any heading count as video.
        const QByteArray cam = "[dshow @ 0x1]  \"Cam A\"";
        const QByteArray camAlt = "[dshow @ 0x1]     Alternative name \"pnp-cam-a\"";
        const QByteArray mic = "[dshow @ 0x1]  \"Mic B\"";
        const QByteArray micAlt = "[dshow @ 0x1]     Alternative name \"cm-mic-b\"";
        const QByteArray audioHeading = "[dshow @ 0x1] DirectShow audio devices";
        const QByteArray videoHeading = "[dshow @ 0x1] DirectShow video devices (some may be both video and audio devices)";
        const Entries camA = {{"Cam A", "pnp-cam-a"}};
        const Entries micB = {{"Mic B", "cm-mic-b"}};
        auto join = [](const QList<QByteArray>& lines, const QByteArray& end) {
            QByteArray all;
            for (const QByteArray& line : lines)
                all += line + end;
            return all;
        };
        const QList<QByteArray> both = {videoHeading, cam, camAlt, audioHeading, mic, micAlt};
        QTest::newRow("video then audio") << join(both, "\n") << camA << micB;
        QTest::newRow("CR LF line ends") << join(both, "\r\n") << camA << micB;
        QTest::newRow("CR line ends") << join(both, "\r") << camA << micB;
        // Every kind of line end in one text, including LF CR, which leaves an empty line that
        // must do no harm. The last line has no end at all and must still be read.
        QByteArray mixed = videoHeading + "\r\n" + cam + "\r" + camAlt + "\n" + audioHeading + "\n\r" + mic + "\r\n" + micAlt;
        QTest::newRow("mixed line ends") << mixed << camA << micB;
        // Just the quote itself goes: "Cam A" (video) is listed as Cam A (video).
        QTest::newRow("text after the closing quote is kept")
            << join({"[dshow @ 0x1]  \"Cam A\" (video)", camAlt}, "\n") << Entries{{"Cam A (video)", "pnp-cam-a"}}
            << Entries{};
        // The name line is passed over, but the alternative name still makes an entry, with an
        // empty name.
        QTest::newRow("one space before the quote is no device")
            << join({"[dshow @ 0x1] \"Cam A\"", camAlt}, "\n") << Entries{{"", "pnp-cam-a"}} << Entries{};
        QTest::newRow("alternative name first has no text") << join({camAlt}, "\n") << Entries{{"", "pnp-cam-a"}}
                                                              << Entries{};
        // The name is kept after an entry is made, so a second alternative name gives a second
        // device with the same text.
        QTest::newRow("second alternative name repeats the text")
            << join({cam, camAlt, "[dshow @ 0x1]     Alternative name \"pnp-cam-b\""}, "\n")
            << Entries{{"Cam A", "pnp-cam-a"}, {"Cam A", "pnp-cam-b"}} << Entries{};
        // The audio heading switches the list for all that follows, whatever kind of device it is;
        // the video list stays empty.
        QTest::newRow("audio heading first makes every device audio")
            << join({audioHeading, cam, camAlt, mic, micAlt}, "\n") << Entries{}
            << Entries{{"Cam A", "pnp-cam-a"}, {"Mic B", "cm-mic-b"}};
        QTest::newRow("UTF-8 names") << join({"[dshow @ 0x1]  \"Kamera Ü 日本\"", camAlt}, "\n")
                                     << Entries{{QString::fromUtf8("Kamera Ü 日本"), "pnp-cam-a"}} << Entries{};
        // The text ends at the NUL as a C string would. Without it, Mic B would show up as a
        // second video device, since no audio heading comes before it.
        QTest::newRow("nothing after a NUL") << QByteArray(cam + "\n" + camAlt + "\n").append('\0').append(mic + "\n" + micAlt)
                                             << camA << Entries{};
    }

    void directShowListing()
    {
        QFETCH(QByteArray, text);
        QFETCH(Entries, video);
        QFETCH(Entries, audio);
        const CaptureDevices devices = CaptureDevices::parseDirectShow(text);
        QCOMPARE(entries(devices.video), video);
        QCOMPARE(entries(devices.audio), audio);
    }

    void sourcesListing_data()
    {
        // The prefix is put before the resource of each entry, and the resource is also shown in
        // brackets after the name, which tells apart devices of the same name.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<Entries>("devices");
        // Both the star and the blank start of a line are accepted, and the heading gives no
        // entry. So /dev/video0 becomes video4linux2:/dev/video0, named "Integrated Camera:
        // Integrated C (/dev/video0)".
        QTest::newRow("cameras") << QByteArray("Auto-detected sources for video4linux2,v4l2:\n"
                                               "* /dev/video0 [Integrated Camera: Integrated C] (none)\r\n"
                                               "  /dev/video2 [USB Kamera Ü] (none)\n")
                                 << "video4linux2:"
                                 << Entries{{"Integrated Camera: Integrated C (/dev/video0)", "video4linux2:/dev/video0"},
                                            {QString::fromUtf8("USB Kamera Ü (/dev/video2)"), "video4linux2:/dev/video2"}};
        QTest::newRow("pulse sources") << QByteArray("Auto-detected sources for pulse:\r"
                                                     "  alsa_output.pci.analog-stereo.monitor [Monitor of Built-in Audio] (none)\r"
                                                     "* alsa_input.pci.analog-stereo [Built-in Audio Analog Stereo] (none)\r")
                                       << "pulse:"
                                       << Entries{{"Monitor of Built-in Audio (alsa_output.pci.analog-stereo.monitor)",
                                                   "pulse:alsa_output.pci.analog-stereo.monitor"},
                                                  {"Built-in Audio Analog Stereo (alsa_input.pci.analog-stereo)",
                                                   "pulse:alsa_input.pci.analog-stereo"}};
        // The resource itself holds a colon and a comma, and these must come through unchanged
        // behind the prefix.
        QTest::newRow("the ALSA discard device and errors are left out")
            << QByteArray("Auto-detected sources for alsa:\n"
                          "  null [Discard all samples (playback) or generate zero samples (capture)] (none)\n"
                          "  hw:CARD=PCH,DEV=0 [HDA Intel PCH, ALC257 Analog] (none)\n"
                          "Cannot list sources: Generic error in an external library\n")
            << "alsa:" << Entries{{"HDA Intel PCH, ALC257 Analog (hw:CARD=PCH,DEV=0)", "alsa:hw:CARD=PCH,DEV=0"}};
        // Empty output, as from an ffmpeg that prints nothing, gives an empty list and no error.
        QTest::newRow("nothing") << QByteArray() << "alsa:" << Entries{};
    }

    void sourcesListing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, prefix);
        QFETCH(Entries, devices);
        QCOMPARE(entries(CaptureDevices::parseSources(text, prefix)), devices);
    }

    void listingAsksFfmpegAndTheDeviceFolder()
    {
        // The third argument tells the script which kind of source is asked for. The octal bytes
        // 303 234 are Ü in UTF-8. Any other kind fails with exit code 1, which must not spoil the
        // kinds that worked.
        useFfmpegScript("case \"$3\" in\n"
                        "video4linux2) printf '  /dev/video0 [Cam \\303\\234] (none)\\n' ;;\n"
                        "alsa) printf '  hw:1,0 [USB Mic] (none)\\n' ;;\n"
                        "*) echo 'Cannot list sources' >&2; exit 1 ;;\n"
                        "esac");
        // Stands in for the system's device folder. Empty files are enough, because the listing
        // goes by the names: video0 and video1 are taken, audio is not.
        const QString dev = m_root.filePath("dev");
        QDir().mkpath(dev);
        TestSupport::writeFile(dev + "/video0", "");
        TestSupport::writeFile(dev + "/video1", "");
        TestSupport::writeFile(dev + "/audio", "");
        const CaptureDevices devices = CaptureDevices::list("ffmpeg", dev);
        // What ffmpeg reports comes first, then the files of the folder with their path as the
        // name. The two video0 entries have different paths, so both stay.
        QCOMPARE(entries(devices.video),
                 (Entries{{QString::fromUtf8("Cam Ü (/dev/video0)"), "video4linux2:/dev/video0"},
                          {dev + "/video0", "video4linux2:" + dev + "/video0"},
                          {dev + "/video1", "video4linux2:" + dev + "/video1"}}));
        QCOMPARE(entries(devices.audio), (Entries{{"USB Mic (hw:1,0)", "alsa:hw:1,0"}}));
    }

    void realFfmpegListsWithoutFailing()
    {
        // Uses whatever ffmpeg the machine has, or an empty program path if there is none, and a
        // folder that doesn't exist. The devices found vary, so only their form is checked: a name
        // and a prefix with a colon. An empty list passes as well.
        const CaptureDevices devices = CaptureDevices::list(QStandardPaths::findExecutable("ffmpeg"), m_root.filePath("none"));
        for (const CaptureDevice& device : devices.video + devices.audio)
            QVERIFY(!device.name.isEmpty() && device.resource.contains(':'));
    }

    void brokenFfmpegLeavesOnlyNone_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("missing") << QByteArray();
        // exec replaces the shell with sleep, so ending the process ends the sleep too and leaves
        // no child behind. In the next row the shell kills itself.
        QTest::newRow("hanging") << QByteArray("exec sleep 60");
        QTest::newRow("crashing") << QByteArray("kill -SEGV $$");
    }

    void brokenFfmpegLeavesOnlyNone()
    {
        QFETCH(QByteArray, script);
        // An empty script means no program at all: PATH then names a folder that is never created.
        if (script.isEmpty())
            qputenv("PATH", m_root.filePath("empty").toLocal8Bit());
        else
            useFfmpegScript(script);
        AudioVideoDeviceWidget panel;
        // The listing is bounded by its 2 s start and 4 s end waits and the reaping of what hangs.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isListing(), 30000);
        auto* video = panel.findChild<QComboBox*>("videoCombo");
        auto* audio = panel.findChild<QComboBox*>("audioCombo");
        QVERIFY(video && audio);
        QCOMPARE(comboTexts(audio), QStringList{"None"});
        // Only the first video entry is compared, because devices may also come from a device
        // folder, which doesn't need ffmpeg.
        QCOMPARE(video->itemText(0), QString("None"));
        // A failed listing must not leave the panel locked.
        QVERIFY(video->isEnabled() && audio->isEnabled());
    }

    void nothingChosenGivesThePlaceholder()
    {
        qputenv("PATH", m_root.filePath("empty").toLocal8Bit());
        AudioVideoDeviceWidget panel;
        // Its listing ends before the panel does, and before the program at the last test.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isListing(), 30000);
        // Picks None outright, so the result doesn't depend on a camera the machine may have.
        panel.findChild<QComboBox*>("videoCombo")->setCurrentIndex(0);
        // newProducer() hands the producer over to the caller, so the test must delete it.
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(Mlt::Controller::singleton().profile()));
        QVERIFY(p && p->is_valid());
        // With nothing chosen the panel still gives a valid producer, a color clip marked with
        // error = 1 and a caption, so that callers need no special case.
        QCOMPARE(QString(p->get("mlt_service")), QString("color"));
        QCOMPARE(p->get_int("error"), 1);
        QCOMPARE(p->get_int("force_seekable"), 0);
        QCOMPARE(p->get_int("_kadrion:bgcapture"), 1);
        QCOMPARE(QString::fromUtf8(p->get("kadrion:caption")), QString("Audio/Video Device"));
        QVERIFY(!QByteArray(p->get("resource")).startsWith("dshow:"));
    }

    void chosenDevicesAreCapturedTogether()
    {
        // ALSA's null device is a real capture that gives silence.
        useFfmpegScript("[ \"$3\" = alsa ] && printf '  nul [Zero samples] (none)\\n'; exit 0");
        AudioVideoDeviceWidget panel;
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isListing(), 30000);
        auto* audio = panel.findChild<QComboBox*>("audioCombo");
        // None plus the one device from the script.
        QCOMPARE(audio->count(), 2);
        // A listed null device would be dropped, as the ALSA row of sourcesListing_data() shows.
        // The script therefore offers "nul", and the real resource is put in its place here.
        audio->setItemData(1, "alsa:null");
        audio->setCurrentIndex(1);
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(Mlt::Controller::singleton().profile()));
        QVERIFY(p->is_valid());
        QCOMPARE(QString(p->get("resource")), QString("alsa:null"));
        // Zero marks a real capture, in contrast to the placeholder, which has 1.
        QCOMPARE(p->get_int("error"), 0);
        QCOMPARE(p->get_int("_kadrion:bgcapture"), 1);
    }

    void foreignCaptureShowsAsUnavailable_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("resource1");
        QTest::addColumn<QString>("resource2");
        // Panel names from other platforms must also lead to this widget, and both of their
        // resources must be shown to the user.
        QTest::newRow("DirectShow camera and microphone") << "DirectShowVideoWidget" << "dshow:video=pnp-cam-a"
                                                          << "dshow:audio=cm-mic-b";
        QTest::newRow("AVFoundation") << "AvfoundationProducerWidget" << "avfoundation:FaceTime:none" << "";
    }

    void foreignCaptureShowsAsUnavailable()
    {
        QFETCH(QString, panel);
        QFETCH(QString, resource1);
        QFETCH(QString, resource2);
        qputenv("PATH", m_root.filePath("empty").toLocal8Bit());
        std::unique_ptr<QWidget> widget(SourcePanelFactory::create(panel, nullptr));
        // The factory returns a plain QWidget; the cast proves which class it made.
        auto* devices = qobject_cast<AudioVideoDeviceWidget*>(widget.get());
        QVERIFY(devices);
        // A color producer with its properties overwritten plays the part of a capture that can't
        // be opened on this machine.
        Mlt::Producer old(Mlt::Controller::singleton().profile(), "color:");
        old.set("resource", resource1.toUtf8().constData());
        if (!resource2.isEmpty())
            old.set("resource2", resource2.toUtf8().constData());
        old.set("error", 1);
        devices->setProducer(&old);
        QTRY_VERIFY_WITH_TIMEOUT(!devices->isListing(), 30000);
        auto* label = widget->findChild<QLabel*>("unavailableLabel");
        // The widget is never shown, so isVisible() would be false in any case; isHidden() tells
        // whether the label itself was hidden.
        QVERIFY(label && !label->isHidden());
        QVERIFY(label->text().contains(resource1));
        QVERIFY(label->text().contains(resource2));
        // A device that isn't in the list must leave the choice at None and not at some other
        // camera.
        QCOMPARE(widget->findChild<QComboBox*>("videoCombo")->currentIndex(), 0);
        QVERIFY(devices->producer());
    }

    void panelIsUsableWhileAHangingFfmpegLists()
    {
        useFfmpegScript("exec sleep 60");
        QElapsedTimer clock;
        clock.start();
        AudioVideoDeviceWidget panel;
        // The script sleeps for 60 seconds, so a constructor that waited for ffmpeg would go far
        // over this limit.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        panel.show();
        auto* listing = panel.findChild<QLabel*>("listingLabel");
        // isVisible() is right here, because the panel was shown just before.
        QVERIFY(listing && listing->isVisible());
        auto* video = panel.findChild<QComboBox*>("videoCombo");
        QVERIFY(video->isEnabled());
        // The window keeps answering meanwhile.
        QTest::keyClick(video, Qt::Key_Down);
        // The key is taken without a stall, and the choice stays at None while the list is still
        // to come.
        QCOMPARE(video->currentIndex(), 0);
        QSignalSpy listed(&panel, &AudioVideoDeviceWidget::devicesListed);
        // wait() runs the event loop until the signal comes. The listing gives up on a hanging
        // program well before its 60 seconds are over.
        QVERIFY(listed.wait(30000));
        QVERIFY(!listing->isVisible());
    }

    void captureShownBeforeTheListIsSelectedWhenItComes()
    {
        // The half-second delay keeps the listing going while the producer is set below. These
        // lines lack the "(none)" ending and must be read all the same.
        useFfmpegScript("sleep 0.5; [ \"$3\" = alsa ] && printf '  hw:0 [Card]\\n  hw:1 [Other]\\n'; exit 0");
        AudioVideoDeviceWidget panel;
        QVERIFY(panel.isListing());
        Mlt::Producer old(Mlt::Controller::singleton().profile(), "color:");
        old.set("resource", "alsa:hw:1");
        old.set("error", 1);
        // The panel has to remember this resource, since there is no entry yet that it could
        // select.
        panel.setProducer(&old);
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isListing(), 30000);
        auto* audio = panel.findChild<QComboBox*>("audioCombo");
        // Chosen from the second device, so a panel that just took the first one would fail. The
        // label for unavailable devices has to be gone again.
        QCOMPARE(audio->currentData().toString(), QString("alsa:hw:1"));
        QVERIFY(panel.findChild<QLabel*>("unavailableLabel")->isHidden());
    }

    void deviceCaptureIsShownByItsOwnPanelAfterAReload()
    {
        useFfmpegScript("[ \"$3\" = alsa ] && printf '  nul [Zero samples] (none)\\n'; exit 0");
        AudioVideoDeviceWidget panel;
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isListing(), 30000);
        auto* audio = panel.findChild<QComboBox*>("audioCombo");
        // Same replacement as in chosenDevicesAreCapturedTogether(), so that the producer opens a
        // device that exists.
        audio->setItemData(1, "alsa:null");
        audio->setCurrentIndex(1);
        Mlt::Profile& profile = Mlt::Controller::singleton().profile();
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(profile));
        QVERIFY(p->is_valid());
        QCOMPARE(MainWindow::sourcePanelName(*p), QString("AudioVideoDeviceWidget"));

        // Saved in a project and read back, it still names its panel.
        Mlt::Consumer xml(profile, "xml", "string");
        xml.set("no_meta", 1);
        xml.connect(*p);
        xml.run();
        Mlt::Producer reloaded(profile, "xml-string", xml.get("string"));
        QVERIFY(reloaded.is_valid());
        // The name must survive in what the XML holds, because the reloaded producer has no link
        // to the panel that made it.
        QCOMPARE(MainWindow::sourcePanelName(reloaded), QString("AudioVideoDeviceWidget"));
        std::unique_ptr<QWidget> shown(SourcePanelFactory::create(MainWindow::sourcePanelName(reloaded), nullptr));
        auto* shownPanel = qobject_cast<AudioVideoDeviceWidget*>(shown.get());
        QVERIFY(shownPanel);
        // Waits so that the second panel isn't destroyed in the middle of its listing.
        QTRY_VERIFY_WITH_TIMEOUT(!shownPanel->isListing(), 30000);

        // An ALSA capture of the ALSA panel keeps that panel.
        Mlt::Producer alsa(profile, "alsa:null");
        QCOMPARE(MainWindow::sourcePanelName(alsa), QString("AlsaWidget"));
    }
};

QTEST_MAIN(TestCaptureDevices)
#include "tst_capturedevices.moc"
