/*
 * Builds the Open Other dialog under different conditions and checks what a user would meet: the
 * pages in its stack, the tree that leads to them and the producer that comes out. initTestCase
 * has to run first, since it prepares the settings folder, engine and profile, and records in
 * m_pages which pages exist here. Platform-dependent tests consult hasPage or look for a tree
 * item. The tests make their own dialogs and reach inside them through Form, by object name.
 * Choosing goes from a tree item to a page, whose panel feeds newProducer; load goes the other
 * way, from a producer to a page and its fields.
 */
#include <QtTest>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <Mlt.h>

#include "dialogs/openotherdialog.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/abstractproducerwidget.h"

#include <memory>

namespace {

// Every page the dialog can hold, in stack order, with its panel.
const QList<QStringList> kAllPages = {
    {"networkTab", "networkWidget", "NetworkProducerWidget"},
    {"decklinkTab", "decklinkWidget", "DecklinkProducerWidget"},
    {"dshowVideoTab", "dshowVideoWidget", "AudioVideoDeviceWidget"},
    {"avfoundationTab", "avfoundationWidget", "AvfoundationProducerWidget"},
    {"colorTab", "colorWidget", "ColorProducerWidget"},
    {"textTab", "textWidget", "TextProducerWidget"},
    {"noiseTab", "noiseWidget", "NoiseWidget"},
    {"isingTab", "isingWidget", "IsingWidget"},
    {"lissajousTab", "lissajousWidget", "LissajousWidget"},
    {"plasmaTab", "plasmaWidget", "PlasmaWidget"},
    {"v4lTab", "v4lWidget", "Video4LinuxWidget"},
    {"colorbarsTab", "colorbarsWidget", "ColorBarsWidget"},
    {"pulseTab", "pulseWidget", "PulseAudioWidget"},
    {"jackTab", "jackWidget", "JackProducerWidget"},
    {"alsaTab", "alsaWidget", "AlsaWidget"},
    {"x11grabTab", "x11grabWidget", "X11grabWidget"},
    {"gdigrabTab", "gdigrabWidget", "GDIgrabWidget"},
    {"toneTab", "toneWidget", "ToneProducerWidget"},
    {"countTab", "countWidget", "CountProducerWidget"},
    {"blipTab", "blipWidget", "BlipProducerWidget"},
};

// Shortcuts to the three widgets the tests drive, found by object name. The pointers belong to the
// dialog, so a Form must not outlive the dialog it was made from. Renaming one of these widgets
// leaves its pointer null.
struct Form {
    QTreeWidget* tree;
    QStackedWidget* stack;
    QDialogButtonBox* buttons;
    explicit Form(QDialog& d)
        : tree(d.findChild<QTreeWidget*>("treeWidget"))
        , stack(d.findChild<QStackedWidget*>("methodTabWidget"))
        , buttons(d.findChild<QDialogButtonBox*>("buttonBox"))
    {
    }
    // Pages are identified by object name, such as "colorTab", which is also what the tree items
    // carry as user data. The stack must hold at least one page.
    QString page() const { return stack->currentWidget()->objectName(); }
    // Searches below the headings too and gives null when nothing has exactly this text, so
    // callers also use it to ask whether a type is offered at all.
    QTreeWidgetItem* item(const QString& text) const
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Flattens the two-level tree into text so that one comparison covers headings, order, nesting
    // and target pages. A heading gives "Generator", and a child below it gives "  Color ->
    // colorTab" with two leading spaces.
    QStringList outline() const
    {
        QStringList lines;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            lines << top->text(0);
            for (int j = 0; j < top->childCount(); ++j)
                lines << "  " + top->child(j)->text(0) + " -> "
                             + top->child(j)->data(0, Qt::UserRole).toString();
        }
        return lines;
    }
};

// Selects through a real mouse click rather than setCurrentItem. The dialog must be shown and the
// item not null.
void clickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the tree widget itself.
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

// The dialog built with the real panels and engine: its pages, its tree of
// offered types, loading an open source and the producer of the page chosen.
class TestOpenOtherDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Object names of the pages found by initTestCase. Expected values are derived from this list,
    // so the same tests fit builds with different sets of pages.
    QStringList m_pages;

    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }
    bool hasPage(const char* name) const { return m_pages.contains(QLatin1String(name)); }

private slots:
    // Order matters here: the settings folder is redirected before the settings object is used,
    // and headless mode is chosen before the controller is first asked for.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Presets then land below app/ in the temporary folder, where pagesHoldTheirPanels looks
        // for them.
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        // The 25 frames per second of this profile are what the length in loadShowsOpenSourceType
        // is worked out from.
        mlt().setProfile("atsc_1080p_25");
        // GPU off is the state the other tests start from. treeListsWhatEngineAndBuildOffer
        // switches it on for a moment and puts it back.
        KadrionSettings::singleton().setPlayerGPU(false);
        // A throwaway dialog, built just to read its page names. Searching direct children keeps
        // the widgets inside the panels out of the list.
        OpenOtherDialog dialog;
        for (QWidget* page : Form(dialog).stack->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            m_pages << page->objectName();
    }

    // A device listing that hangs leaves the dialog usable in a few seconds, its lists at "None".
    void hangingDeviceListLeavesTheDialogUsable()
    {
        const QByteArray path = qgetenv("PATH");
        // A failed check returns from the test early, so the old PATH is put back by a guard. It
        // is set up before PATH is changed; otherwise later tests could run the hanging program.
        auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        // With exec the sleep takes over the process of the script instead of running as its
        // child, so ending that process ends the sleep as well.
        TestSupport::putProgramOnPath(m_root.filePath("hanging"), "ffmpeg", "exec sleep 60");
        QElapsedTimer clock;
        clock.start();
        OpenOtherDialog dialog;
        // The listing waits 2 s for a start and 4 s for an end; generous on a loaded machine.
        QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
        Form form(dialog);
        QTreeWidgetItem* device = form.item("Audio/Video Device");
        QVERIFY(device);
        // Setting the current item is enough to switch the page, so the dialog need not be shown
        // for this test.
        form.tree->setCurrentItem(device);
        QCOMPARE(form.page(), QString("dshowVideoTab"));
        for (const char* list : {"videoCombo", "audioCombo"}) {
            auto* combo = form.stack->currentWidget()->findChild<QComboBox*>(list);
            QVERIFY(combo && combo->isEnabled());
            QCOMPARE(combo->itemText(0), QString("None"));
        }
        // The audio list gets nothing from the hanging program and keeps its single "None" entry.
        // The video list is allowed to hold more, which is why the check on the producer below
        // depends on its count.
        QCOMPARE(form.stack->currentWidget()->findChild<QComboBox*>("audioCombo")->count(), 1);
        std::unique_ptr<Mlt::Producer> p(dialog.newProducer(mlt().profile()));
        QVERIFY(p && p->is_valid());
        // With "None" as the sole video choice the producer is still valid, but it carries
        // error=1. If a video device is listed, that property is not checked.
        if (form.stack->currentWidget()->findChild<QComboBox*>("videoCombo")->count() == 1)
            QCOMPARE(p->get_int("error"), 1);
        QCOMPARE(QString::fromUtf8(p->get("kadrion:caption")), QString("Audio/Video Device"));
    }

    // Walks the stack and matches every page against kAllPages by object name, then checks a few
    // fixed properties of the dialog, its splitter and its tree.
    void pagesHoldTheirPanels()
    {
        OpenOtherDialog dialog;
        Form form(dialog);
        QCOMPARE(dialog.objectName(), QString("OpenOtherDialog"));
        QCOMPARE(dialog.windowTitle(), QString("Open Other"));
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        QVERIFY(dialog.isSizeGripEnabled());
        // The pages this build has keep the fixed order, each with its one panel.
        int last = -1;
        QStringList names;
        for (int i = 0; i < form.stack->count(); ++i) {
            QWidget* page = form.stack->widget(i);
            // Stays -1 for a page that kAllPages does not know. As last also starts at -1, the
            // check row > last then fails before row is used as an index.
            int row = -1;
            for (int r = 0; r < kAllPages.size(); ++r)
                if (kAllPages[r][0] == page->objectName())
                    row = r;
            // Rows must rise but may skip: a stack holding rows 0, 4 and 5 passes, while 0, 5, 4
            // fails at the third page. A page that appears twice fails as well.
            QVERIFY2(row > last, qPrintable(page->objectName()));
            last = row;
            names << page->objectName();
            // The panel has to sit directly in its page; one nested deeper would not be found.
            QWidget* panel = page->findChild<QWidget*>(kAllPages[row][1], Qt::FindDirectChildrenOnly);
            QVERIFY2(panel, qPrintable(kAllPages[row][1]));
            // The class name comes from the object's own meta-object, so a plain QWidget carrying
            // the right object name would still fail.
            QCOMPARE(QString(panel->metaObject()->className()), kAllPages[row][2]);
            QVERIFY(dynamic_cast<AbstractProducerWidget*>(panel));
        }
        // These two pages are required in every build, because other tests use them without asking
        // hasPage.
        for (const char* mine : {"colorTab", "countTab"})
            QVERIFY(names.contains(mine));
        // Presets of hosted panels live under their class names, not the names the form gives.
        QVERIFY(QFile::exists(m_root.filePath("app/presets/ColorProducerWidget/(defaults)")));
        QVERIFY(QFile::exists(m_root.filePath("app/presets/CountProducerWidget/(defaults)")));
        QVERIFY(!QFile::exists(m_root.filePath("app/presets/colorWidget")));

        auto* splitter = dialog.findChild<QSplitter*>("splitter");
        QVERIFY(!splitter->childrenCollapsible());
        QCOMPARE(splitter->handleWidth(), 0);
        QCOMPARE(form.tree->minimumWidth(), 140);
        // With expanding by the user turned off, a double click cannot close a heading.
        // treeListsWhatEngineAndBuildOffer tries that with the mouse.
        QVERIFY(!form.tree->itemsExpandable());
        QVERIFY(!form.tree->rootIsDecorated());
        QVERIFY(form.tree->isHeaderHidden());
    }

    void treeListsWhatEngineAndBuildOffer_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::newRow("gpu off") << false;
        QTest::newRow("gpu on") << true;
    }

    // Works out the expected outline from two sources, the producers and filters the engine
    // reports and the pages in m_pages, and compares it with the real tree in one go. The order in
    // which lines are added below is the order the tree must have.
    void treeListsWhatEngineAndBuildOffer()
    {
        QFETCH(bool, gpu);
        KadrionSettings::singleton().setPlayerGPU(gpu);
        OpenOtherDialog dialog;
        // Reset straight after construction, before any check can return early, so the GPU row
        // cannot affect later tests. The expected tree thus reflects the setting as it was while
        // the dialog was being built.
        KadrionSettings::singleton().setPlayerGPU(false);
        Form form(dialog);
        // The repository hands out a newly allocated list that the caller has to delete, hence the
        // smart pointers.
        std::unique_ptr<Mlt::Properties> producers(mlt().repository()->producers());
        std::unique_ptr<Mlt::Properties> filters(mlt().repository()->filters());

        QStringList expected;
        if (hasPage("networkTab"))
            expected << "Network";
        QStringList devices;
        // SDI/HDMI needs both the engine's producer and the page, while the other devices depend
        // on the page alone.
        if (producers->property_exists("decklink") && hasPage("decklinkTab"))
            devices << "  SDI/HDMI -> decklinkTab";
        if (hasPage("dshowVideoTab"))
            devices << "  Audio/Video Device -> dshowVideoTab";
        const QList<QStringList> captures = {{"Video4Linux", "v4lTab"}, {"Screen", "x11grabTab"},
                                             {"PulseAudio", "pulseTab"}, {"JACK Audio", "jackTab"},
                                             {"ALSA Audio", "alsaTab"}};
        for (const QStringList& c : captures) {
            if (hasPage(qPrintable(c[1])))
                devices << "  " + c[0] + " -> " + c[1];
        }
        // The Device heading is expected only when something stands below it; Generator is
        // expected in any case.
        if (!devices.isEmpty())
            expected << "Device" << devices;
        expected << "Generator";
        // Each entry holds the tree text, the engine service it needs and the page it leads to.
        // "Audio Tone", for instance, needs the service tone and opens toneTab.
        const QList<QStringList> generators = {
            {"Color", "color", "colorTab"},        {"Text", "qtext", "textTab"},
            {"Noise", "noise", "noiseTab"},        {"Ising", "frei0r.ising0r", "isingTab"},
            {"Lissajous", "frei0r.lissajous0r", "lissajousTab"},
            {"Plasma", "frei0r.plasma", "plasmaTab"},
            {"Color Bars", "frei0r.test_pat_B", "colorbarsTab"},
            {"Audio Tone", "tone", "toneTab"},     {"Count", "count", "countTab"},
            {"Blip Flash", "blipflash", "blipTab"}};
        for (const QStringList& g : generators) {
            if (!producers->property_exists(g[1].toLatin1().constData()) || !hasPage(qPrintable(g[2])))
                continue;
            // Text has two further conditions: the dynamictext filter must exist and the GPU
            // setting must be off. With gpu true the line is missing even if qtext and textTab are
            // both there.
            if (g[0] == "Text" && (gpu || !filters->property_exists("dynamictext")))
                continue;
            expected << "  " + g[0] + " -> " + g[2];
        }
        QCOMPARE(form.outline(), expected);
        // The engine of this test offers the colour and count generators.
        QVERIFY(form.item("Color") && form.item("Count"));
        // Stricter than the outline: with the GPU off and a textTab page, the item must be there,
        // so an engine lacking qtext or dynamictext fails here.
        QCOMPARE(form.item("Text") != nullptr, !gpu && hasPage("textTab"));
        // Every heading is open and stays open on double click.
        for (int i = 0; i < form.tree->topLevelItemCount(); ++i)
            QVERIFY(form.tree->topLevelItem(i)->isExpanded());
        // The window must be on screen before the mouse is used, so that the tree is laid out and
        // the heading has a real rectangle to click in.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidgetItem* heading = form.item("Generator");
        QTest::mouseDClick(form.tree->viewport(), Qt::LeftButton, {},
                           form.tree->visualItemRect(heading).center());
        QVERIFY(heading->isExpanded());
    }

    // A new dialog must already have a current panel, without any click. The expected page is
    // networkTab where the build has it, and colorTab otherwise.
    void startsOnFirstOfferedPage()
    {
        OpenOtherDialog dialog;
        Form form(dialog);
        const QString first = hasPage("networkTab") ? "networkTab" : "colorTab";
        QCOMPARE(form.page(), first);
        QVERIFY(dialog.currentProducerWidget());
        QCOMPARE(dynamic_cast<QWidget*>(dialog.currentProducerWidget())->parentWidget(),
                 form.stack->currentWidget());
    }

    // Each row gives the tree text to click, the page it must open and the mlt_service of the
    // resulting producer. The three can differ, as in "Blip Flash", blipTab and blipflash.
    void chosenPageMakesItsProducer_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("service");

        QTest::newRow("color") << "Color" << "colorTab" << QByteArray("color");
        QTest::newRow("count") << "Count" << "countTab" << QByteArray("count");
        QTest::newRow("noise") << "Noise" << "noiseTab" << QByteArray("noise");
        QTest::newRow("tone") << "Audio Tone" << "toneTab" << QByteArray("tone");
        QTest::newRow("blip") << "Blip Flash" << "blipTab" << QByteArray("blipflash");
        QTest::newRow("plasma") << "Plasma" << "plasmaTab" << QByteArray("frei0r.plasma");
        QTest::newRow("color bars") << "Color Bars" << "colorbarsTab"
                                    << QByteArray("frei0r.test_pat_B");
    }

    // Follows the full path of a user: click the type, press OK, then ask the closed dialog for
    // its producer. Rows whose type is absent from the tree are skipped before anything is
    // clicked.
    void chosenPageMakesItsProducer()
    {
        QFETCH(QString, item);
        QFETCH(QString, page);
        QFETCH(QByteArray, service);
        OpenOtherDialog dialog;
        Form form(dialog);
        if (!form.item(item))
            QSKIP("this build or engine does not offer the type");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        clickItem(form.tree, form.item(item));
        QCOMPARE(form.page(), page);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(form.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The dialog still answers after it was accepted, and the caller owns the producer it
        // returns.
        std::unique_ptr<Mlt::Producer> p(dialog.newProducer(mlt().profile()));
        QVERIFY(p && p->is_valid());
        QCOMPARE(QByteArray(p->get("mlt_service")), service);
        // Compares the underlying profile pointers, so the producer must use the very profile
        // passed in and not an equal copy.
        QVERIFY(p->get_profile() == mlt().profile().get_profile());
        // Asking for one frame goes further than checking the handle. The frame is declared after
        // the producer and is therefore released before it.
        std::unique_ptr<Mlt::Frame> frame(p->get_frame());
        QVERIFY(frame && frame->is_valid());
    }

    // A heading has no page of its own. Clicking it moves the selection in the tree, while the
    // stack and newProducer stay with the type chosen before.
    void headingKeepsPageAndCancelRejects()
    {
        OpenOtherDialog dialog;
        Form form(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        clickItem(form.tree, form.item("Count"));
        clickItem(form.tree, form.item("Generator"));
        QCOMPARE(form.tree->currentItem(), form.item("Generator"));
        QCOMPARE(form.page(), QString("countTab"));
        std::unique_ptr<Mlt::Producer> p(dialog.newProducer(mlt().profile()));
        QCOMPARE(QByteArray(p->get("mlt_service")), QByteArray("count"));

        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::mouseClick(form.buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void loadShowsOpenSourceType()
    {
        // A colour clip: the Color page with that colour, ready to derive a new clip.
        {
            Mlt::Producer clip(mlt().profile(), "color:");
            clip.set("resource", "#FF00FF00");
            OpenOtherDialog dialog;
            Form form(dialog);
            // Moves away from the Color page first, so that load itself has to bring it back.
            // Otherwise a dialog that starts on that page would pass without doing anything.
            form.tree->setCurrentItem(form.item("Count"));
            dialog.load(&clip);
            QCOMPARE(form.page(), QString("colorTab"));
            QCOMPARE(dialog.findChild<QWidget*>("colorWidget")->findChild<QLabel*>("colorLabel")->text(), QString("#FF00FF00"));
            std::unique_ptr<Mlt::Producer> p(dialog.newProducer(mlt().profile()));
            QCOMPARE(QByteArray(p->get("resource")), QByteArray("#FF00FF00"));
            // The open clip itself is not touched.
            QVERIFY(!clip.get("kadrion:detail"));
        }
        // A counter: the Count page with its settings.
        {
            Mlt::Producer clip(mlt().profile(), "count:");
            clip.set("direction", "up");
            clip.set("style", "frames");
            // The length is given as clock text: 50 frames at 25 per second make 2 seconds. The
            // new producer must come back to exactly 50 frames, which checks the conversion in
            // both directions.
            clip.set("length", clip.frames_to_time(50, mlt_time_clock));
            OpenOtherDialog dialog;
            Form form(dialog);
            dialog.load(&clip);
            QCOMPARE(form.page(), QString("countTab"));
            QCOMPARE(dialog.findChild<QWidget*>("countWidget")->findChild<QComboBox*>("directionCombo")->currentText(), QString("Up"));
            std::unique_ptr<Mlt::Producer> p(dialog.newProducer(mlt().profile()));
            QCOMPARE(QByteArray(p->get("style")), QByteArray("frames"));
            QCOMPARE(p->get_length(), 50);
        }
    }

    // An open capture shows the page of its device, filled from it.
    void loadShowsTheCaptureDevicePage()
    {
        if (!hasPage("alsaTab"))
            QSKIP("this build has no ALSA page");
        // A colour producer with a capture address as its resource plays the part of an open
        // device, so no sound hardware is needed.
        auto* capture = new Mlt::Producer(mlt().profile(), "color:");
        capture->set("resource", "alsa:hw:1,0?channels=6");
        QCOMPARE(mlt().setProducer(capture), 0);
        // Declared before the dialog and so run after the dialog is gone; the open producer stays
        // alive for as long as the dialog may use it.
        auto closeCapture = qScopeGuard([this] { mlt().close(); });
        OpenOtherDialog dialog;
        Form form(dialog);
        dialog.load(mlt().producer());
        QCOMPARE(form.page(), QString("alsaTab"));
        QWidget* panel = dialog.findChild<QWidget*>("alsaWidget");
        // The address is taken apart: "alsa:" is dropped, "hw:1,0" keeps its own colon and comma,
        // and channels=6 goes to the spin box instead of staying in the text.
        QCOMPARE(panel->findChild<QLineEdit*>("lineEdit")->text(), QString("hw:1,0"));
        QCOMPARE(panel->findChild<QSpinBox*>("alsaChannelsSpinBox")->value(), 6);
    }

    void loadOfOtherSources()
    {
        // Nothing to load: nothing changes.
        OpenOtherDialog dialog;
        Form form(dialog);
        const QString first = form.page();
        dialog.load(nullptr);
        // The cast picks the constructor that wraps an engine handle. The result is a real object
        // around a null handle, a different case from the null pointer passed above.
        Mlt::Properties invalid(static_cast<mlt_properties>(nullptr));
        dialog.load(&invalid);
        QCOMPARE(form.page(), first);

        // A media file or stream opens on the network page with its address.
        const QString video = m_root.filePath("clip.mp4");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=64x36:rate=25:duration=1", video});
        QVERIFY(ffmpeg.waitForFinished(60000));
        Mlt::Producer media(mlt().profile(), video.toUtf8().constData());
        // The wait above tells just that ffmpeg ended in time. A run that ended without writing a
        // usable clip is caught here.
        QVERIFY(media.is_valid());
        dialog.load(&media);
        QCOMPARE(form.page(), QString("networkTab"));
        QCOMPARE(dialog.findChild<QWidget*>("networkWidget")->findChild<QLineEdit*>("urlLineEdit")->text(), video);
        // Makes a producer from the filled-in address, so the path must survive the round trip
        // from source to line edit and back.
        std::unique_ptr<Mlt::Producer> again(dialog.newProducer(mlt().profile()));
        QVERIFY(again->is_valid());
        QCOMPARE(QString::fromUtf8(again->get("resource")), video);

        // Once another page is shown, no generator panel takes the file's
        // properties for its own: the page and its panel stay as they were.
        OpenOtherDialog other;
        Form otherForm(other);
        otherForm.tree->setCurrentItem(otherForm.item("Color"));
        other.load(&media);
        QCOMPARE(otherForm.page(), QString("colorTab"));
        QCOMPARE(other.findChild<QWidget*>("colorWidget")->findChild<QLabel*>("colorLabel")->text(), QString("transparent"));
        // The label "transparent" and the resource #00000000 are the same colour seen from two
        // sides, and both must be as they were before the load.
        std::unique_ptr<Mlt::Producer> p(other.newProducer(mlt().profile()));
        QCOMPARE(QByteArray(p->get("resource")), QByteArray("#00000000"));

        // selectTreeWidget matches items under headings only.
        dialog.selectTreeWidget("Generator");
        // The heading's name matches nothing, so the page set by loading the media file is still
        // shown. The name "Count" below does switch it.
        QCOMPARE(form.page(), QString("networkTab"));
        dialog.selectTreeWidget("Count");
        QCOMPARE(form.page(), QString("countTab"));
    }
};

// Widgets need a full QApplication, which this main creates. The moc file is included because the
// test class is defined in this source file.
QTEST_MAIN(TestOpenOtherDialog)
#include "tst_openotherdialog.moc"
