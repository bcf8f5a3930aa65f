/*
 * Drives two producer panels without a display, setting their child widgets by object name and
 * comparing the producers they build property by property. The tests share one controller
 * singleton and one temporary folder, both prepared in initTestCase(), so a test that leaves a
 * producer in the controller has to clear it. main() has two roles: with the child variable set it
 * runs runRefusedRestart(), which prints plain lines, otherwise it runs the test class. One test
 * starts this same executable in the child role and compares those lines.
 */
#include <QtTest>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <Mlt.h>

#include <memory>

#include "loopbackhttpserver.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/decklinkproducerwidget.h"
#include "widgets/networkproducerwidget.h"

// Lets QVariant carry the pointer, which value<Mlt::Producer*>() needs when recorded signal
// arguments are read back.
Q_DECLARE_METATYPE(Mlt::Producer*)

// The SDI/HDMI card panel and the network stream panel on the real engine. The
// engine reads its modules once per process, so the card capture that the engine
// cannot build runs in a child of this test without the card module.
namespace {

// main() tests whether this is set and ignores its value.
const char* const kChildVariable = "QOVRA_SDI_CHILD";

// findChild() gives null for an unknown name and callers use the result unchecked, so the name
// must match a child of the panel.
QComboBox* combo(QWidget& panel, const char* name)
{
    return panel.findChild<QComboBox*>(name);
}

// A held capture whose restart the controller refuses: prints each announcement.
int runRefusedRestart()
{
    // This runs outside Qt Test, so results are printed for the parent to compare instead of being
    // checked here.
    Mlt::Controller::useHeadless();
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    DecklinkProducerWidget panel;
    // A plain colour still opens with the reduced module set, so the panel has a valid producer to
    // hold before the restart fails.
    Mlt::Producer held(mlt.profile(), "color:");
    QTextStream out(stdout);
    out << "held valid " << held.is_valid() << "\n";
    panel.setProducer(&held);
    // Connected after setProducer(), so the output covers just the announcements caused by the
    // choice below.
    QObject::connect(&panel, &DecklinkProducerWidget::producerChanged, [&out](Mlt::Producer* p) {
        out << "announced " << (p ? (p->is_valid() ? "valid" : "invalid") : "null") << "\n";
    });
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the signal is emitted by hand to reach the panel's handler.
    combo(panel, "profileCombo")->setCurrentIndex(4);
    emit combo(panel, "profileCombo")->activated(4);
    out << "holds " << (panel.producer() ? "something" : "nothing") << "\n";
    out << "controller " << (mlt.producer() ? "something" : "nothing") << "\n";
    out.flush();
    return 0;
}

} // namespace

// Qt Test calls initTestCase() first, then the test slots in declaration order, then
// cleanupTestCase(). The temporary folder is removed together with the test object.
class TestSdiNetworkPanels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    // Looked up at each call, so the test object does not touch the singleton before
    // initTestCase() has called useHeadless().
    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }

private slots:
    void initTestCase()
    {
        // Keeps number formatting independent of the machine's locale.
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_root.isValid());
        // Must come before the first panel is built, because panels store their default presets
        // below this folder.
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        // The name has to match the parameter text in the SIGNAL() signature that the spy uses.
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        // This profile gives the frame width of 1920 that the streaming test expects.
        mlt().setProfile("atsc_1080p_25");
    }

    void cleanupTestCase()
    {
        mlt().stop();
        mlt().closeConsumer();
    }

    // This machine has no card: the card list is empty, yet every signal mode is offered.
    void emptyCardListStillOffersTheModes()
    {
        DecklinkProducerWidget panel;
        QCOMPARE(panel.objectName(), QString("DecklinkProducerWidget"));
        QCOMPARE(panel.findChild<QLabel*>("label")->text(), QString("SDI/HDMI"));
        QCOMPARE(combo(panel, "deviceCombo")->count(), 0);
        QComboBox* modes = combo(panel, "profileCombo");
        // One automatic entry at index 0 plus fixed modes at 1 to 20.
        QCOMPARE(modes->count(), 21);
        QCOMPARE(modes->itemText(0), QString("Detect Automatically"));
        QCOMPARE(modes->itemData(0).toString(), QString("auto"));
        QCOMPARE(modes->itemText(4), QString("HD 1080i 25 fps"));
        QCOMPARE(modes->itemData(4).toString(), QString("atsc_1080i_50"));
        QCOMPARE(modes->itemData(12).toString(), QString("dv_pal"));
        QCOMPARE(modes->itemText(20), QString("UHD 2160p 60 fps"));
        QCOMPARE(modes->itemData(20).toString(), QString("uhd_2160p_60"));
        // Every mode names a video mode the engine knows, "auto" aside.
        for (int i = 1; i < modes->count(); ++i) {
            // The temporary byte array lives until the constructor has returned, so the pointer
            // passed in stays valid.
            Mlt::Profile profile(modes->itemData(i).toString().toLatin1().constData());
            QVERIFY2(profile.width() > 0, qPrintable(modes->itemData(i).toString()));
        }

        // newProducer() hands over a heap object that the caller must delete.
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(mlt().profile()));
        QVERIFY(p->is_valid());
        // An empty combo box has current index -1, and that index becomes the card number in the
        // resource. The producer is valid all the same.
        QCOMPARE(QString(p->get("resource")), QString("decklink:-1"));
        QCOMPARE(QString(p->get("profile")), QString("auto"));
        QCOMPARE(p->get_int("_kadrion:bgcapture"), 2);
        QCOMPARE(QString::fromUtf8(p->get("kadrion:caption")), QString("SDI/HDMI"));
    }

    // The chosen card and mode make the capture; loading picks them again.
    void cardAndModeMakeTheCapture()
    {
        DecklinkProducerWidget panel;
        // Two cards as a machine with them would list.
        combo(panel, "deviceCombo")->addItems({"DeckLink Mini Recorder", "DeckLink Duo"});
        // Index 1, the second card, is what appears in "decklink:1"; the card's name plays no part
        // in the resource.
        combo(panel, "deviceCombo")->setCurrentIndex(1);
        combo(panel, "profileCombo")->setCurrentIndex(4);
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(mlt().profile()));
        QVERIFY(p->is_valid());
        QCOMPARE(QString(p->get("resource")), QString("decklink:1"));
        QCOMPARE(QString(p->get("profile")), QString("atsc_1080i_50"));

        // Without "card" the first card; an unknown mode leaves the mode alone.
        Mlt::Properties stored;
        stored.set("profile", "no_such_mode");
        panel.loadPreset(stored);
        // The card goes from 1 back to 0, while the mode stays at the 4 chosen above.
        QCOMPARE(combo(panel, "deviceCombo")->currentIndex(), 0);
        QCOMPARE(combo(panel, "profileCombo")->currentIndex(), 4);
        stored.set("card", 1);
        stored.set("profile", "uhd_2160p_25");
        panel.loadPreset(stored);
        QCOMPARE(combo(panel, "deviceCombo")->currentIndex(), 1);
        QCOMPARE(combo(panel, "profileCombo")->currentText(), QString("UHD 2160p 25 fps"));
        // An open capture names its card in its resource only.
        Mlt::Properties capture;
        capture.set("resource", "consumer:decklink:1");
        capture.set("profile", "dv_ntsc");
        // Moves the card away from 1 first, so ending at 1 shows that the number was read from the
        // resource.
        combo(panel, "deviceCombo")->setCurrentIndex(0);
        panel.loadPreset(capture);
        QCOMPARE(combo(panel, "deviceCombo")->currentIndex(), 1);
        QCOMPARE(combo(panel, "profileCombo")->currentText(), QString("SD NTSC"));
    }

    // Without a capture a choice only moves the selection; with one it restarts the capture.
    void choiceRestartsAHeldCapture()
    {
        DecklinkProducerWidget panel;
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        combo(panel, "profileCombo")->setCurrentIndex(8);
        emit combo(panel, "profileCombo")->activated(8);
        QCOMPARE(changed.count(), 0);

        // Built with mode 8 chosen above, so loading it through setProducer() must leave the
        // selection at 8.
        std::unique_ptr<Mlt::Producer> first(panel.newProducer(mlt().profile()));
        panel.setProducer(first.get());
        QCOMPARE(combo(panel, "profileCombo")->currentIndex(), 8);
        combo(panel, "profileCombo")->setCurrentIndex(12);
        emit combo(panel, "profileCombo")->activated(12);
        // The order matters: null when the old capture is let go, then the restarted one.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).value<Mlt::Producer*>(), nullptr);
        auto* restarted = changed.at(1).at(0).value<Mlt::Producer*>();
        QVERIFY(restarted && restarted->is_valid());
        QCOMPARE(QString(restarted->get("profile")), QString("dv_pal"));
        QVERIFY(panel.producer());
        // Separate wrapper objects can refer to one engine producer, so the underlying pointers
        // are compared and not the wrappers.
        QCOMPARE(panel.producer()->get_producer(), mlt().producer()->get_producer());
        // Empties the shared controller so that later tests do not inherit this capture.
        mlt().stop();
        mlt().close();
    }

    // A restart the controller refuses announces no producer after the null one.
    void refusedRestartAnnouncesNothingMore()
    {
        // The child inherits the reduced module set through the environment. This process has
        // loaded its modules already and keeps them.
        QVERIFY(!TestSupport::useEngineModules({"core"}).isEmpty());
        qputenv(kChildVariable, "1");
        const auto result = TestSupport::run(QCoreApplication::applicationFilePath(), {}, 60000);
        // Both variables are cleared before the first check, because a failing QCOMPARE returns
        // from the slot at once and would leave them set for later tests.
        qunsetenv(kChildVariable);
        qunsetenv("MLT_REPOSITORY");
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts);
        // The whole list is compared, so one extra announcement of whatever kind fails the test.
        QCOMPARE(lines, QStringList({"held valid 1", "announced null", "holds nothing", "controller nothing"}));
    }

    // The URL goes to the engine as typed; the panel names no playlist or timeline.
    void urlIsTheResource()
    {
        NetworkProducerWidget panel;
        QCOMPARE(panel.objectName(), QString("NetworkProducerWidget"));
        auto* url = panel.findChild<QLineEdit*>("urlLineEdit");
        auto* apply = panel.findChild<QPushButton*>("applyButton");
        // isHidden() reads the widget's own flag. isVisible() would be false here in either case,
        // since the panel is not shown.
        QVERIFY(apply->isHidden());
        // The stored defaults hold an empty address.
        std::unique_ptr<Mlt::Properties> defaults(
            Mlt::Properties::parse_yaml(m_root.filePath("app/presets/NetworkProducerWidget/(defaults)").toUtf8().constData()));
        // Building the panel wrote this file; no earlier test creates a panel of this class.
        QVERIFY(defaults && defaults->is_valid());
        QVERIFY(QByteArray(defaults->get("resource")).isEmpty());

        Mlt::Properties source;
        source.set("resource", "http://example.invalid/straße.ts");
        panel.loadPreset(source);
        QCOMPARE(url->text(), QString("http://example.invalid/straße.ts"));
        QCOMPARE(QString::fromUtf8(panel.getPreset().get("resource")), url->text());
        // The field must keep the previous address, neither cleared nor overwritten.
        for (const char* project : {"<playlist>", "<tractor>"}) {
            Mlt::Properties list;
            list.set("resource", project);
            panel.loadPreset(list);
            QCOMPARE(url->text(), QString("http://example.invalid/straße.ts"));
        }
        Mlt::Properties preset = panel.getPreset();
        QCOMPARE(preset.count(), 1);
        // Beyond Latin-1 the address reaches the engine unchanged.
        const QString clip = TestSupport::makeMedia(m_root.filePath(QString::fromUtf8("поток-ß.ts")),
                                                    {"testsrc2=size=64x36:rate=25:duration=1"}, {"-f", "mpegts"});
        // newProducer() reads the field when called, so typing the text is enough and no button
        // press is needed.
        url->setText(clip);
        std::unique_ptr<Mlt::Producer> opened(panel.newProducer(mlt().profile()));
        QVERIFY(opened->is_valid());
        QCOMPARE(QString::fromUtf8(opened->get("resource")), clip);

        // A colour producer with its resource overwritten stands for an open stream, so no
        // connection is attempted. The panel shows its address and reveals the button but does not
        // hold it.
        Mlt::Producer shown(mlt().profile(), "color:");
        shown.set("resource", "rtsp://127.0.0.1:1/live");
        panel.setProducer(&shown);
        QVERIFY(!apply->isHidden());
        QCOMPARE(url->text(), QString("rtsp://127.0.0.1:1/live"));
        QVERIFY(!panel.producer());
    }

    // A stream served over HTTP by this test plays from the URL typed.
    void streamFromALoopbackServerPlays()
    {
        // Two seconds at 25 fps give 50 frames, of which the loop below reads 10.
        const QString clip = TestSupport::makeMedia(m_root.filePath("stream.ts"),
                                                    {"testsrc2=size=160x90:rate=25:duration=2"},
                                                    {"-c:v", "mpeg2video", "-f", "mpegts"});
        QVERIFY(QFile::exists(clip));
        // The engine reads the stream on this thread, so the server answers from its own.
        QThread serving;
        serving.start();
        // Has no parent, as moveToThread() requires. Functions invoked on it then run in the
        // serving thread.
        QObject context;
        context.moveToThread(&serving);
        TestSupport::LoopbackHttpServer* server = nullptr;
        // Blocks until the function has run, so capturing locals by reference is sound and server
        // is set afterwards. Creating the server inside ties it to the serving thread.
        QMetaObject::invokeMethod(&context, [&] {
            server = new TestSupport::LoopbackHttpServer;
            server->setReplies({{200, TestSupport::readFile(clip), "video/mp2t"}});
        }, Qt::BlockingQueuedConnection);
        // Runs on a failed check too. The server is deleted in its own thread while that event
        // loop still runs; then the thread is ended and joined, since destroying a running QThread
        // aborts. Being declared before the producer, the guard acts after the producer has gone.
        auto stopServing = qScopeGuard([&] {
            QMetaObject::invokeMethod(&context, [&] { delete server; }, Qt::BlockingQueuedConnection);
            serving.quit();
            serving.wait();
        });

        NetworkProducerWidget panel;
        panel.findChild<QLineEdit*>("urlLineEdit")->setText(server->url("/stream.ts"));
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(mlt().profile()));
        QVERIFY(p->is_valid());
        QCOMPARE(QString(p->get("resource")), server->url("/stream.ts"));
        for (int i = 0; i < 10; ++i) {
            std::unique_ptr<Mlt::Frame> frame(p->get_frame());
            mlt_image_format format = mlt_image_rgba;
            int width = 0;
            int height = 0;
            QVERIFY(frame->get_image(format, width, height));
            // Frames come out at the profile's width, while the metadata checked after the loop
            // still reports the clip's own 160.
            QCOMPARE(width, 1920);
            p->seek(p->position() + 1);
        }
        QVERIFY(p->get_int("meta.media.width") == 160);
    }
};

int main(int argc, char** argv)
{
    // Both roles build widgets, which need the application object first.
    QApplication app(argc, argv);
    // This branch is why main() is written out: QTEST_MAIN would go straight to the tests.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runRefusedRestart();
    TestSdiNetworkPanels test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sdinetworkpanels.moc"
