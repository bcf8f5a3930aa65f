/*
 * Drives the generators of the Open Other menu through the one main window: the tests trigger an
 * entry, answer the dialog it brings up and read the current source back from the MLT controller.
 * Triggering blocks while a modal dialog is up, so whatever answers it must be set up beforehand.
 * The window, the controller, the settings and the undo stack are shared by the tests, so each
 * test first puts the state it depends on into a known condition. The later tests cover the docks,
 * undo, capture, GPU and synchronisation actions in the same way.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDockWidget>
#include <QDomDocument>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <memory>

#include <Mlt.h>

#include "dialogs/systemsyncdialog.h"
#include "docks/lefttopdock.h"
#include "mainwindow.h"
#include "testsupport.h"
#include "widgets/audiovideodevicewidget.h"
#include "mltcontroller.h"
#include "player.h"
#include "settings.h"

namespace {

// Object names in menu order. The tests compare whole lists, so order counts: an entry that moves
// in the menu must move here too.
const QStringList kAllEntries = {"color", "text",       "noise", "ising0r", "lissajous0r",
                                 "plasma", "test_pat_B", "tone",  "count",   "blipflash", "device", "decklink"};

// The service at each position belongs to the entry at the same position above, and the names
// often differ: text needs qtext, plasma needs frei0r.plasma and device needs avformat.
const QStringList kAllProducers = {"color", "qtext", "noise", "frei0r.ising0r", "frei0r.lissajous0r",
                                   "frei0r.plasma", "frei0r.test_pat_B", "tone", "count", "blipflash",
                                   "avformat", "decklink"};

// A stand-in service list as the repository hands it out: one property per service.
void fill(Mlt::Properties& list, const QStringList& names)
{
    // The service name is the property's key, and the value 1 only makes the property exist.
    for (const QString& name : names)
        list.set(name.toLatin1().constData(), 1);
}

// Answers the next modal dialog of the given object name with OK or Cancel.
class DialogAnswer : public QObject
{
public:
    // Construct this before the call that opens the dialog, as that call doesn't return until the
    // dialog closes and the timer fires from the dialog's own event loop. An empty name matches
    // any modal dialog. The timer runs until the object is destroyed, so a further matching dialog
    // would be answered too.
    DialogAnswer(const QString& name, bool accept)
        : m_name(name)
        , m_accept(accept)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswer::poll);
        m_timer.start();
    }
    bool seen() const { return m_seen; }
    QSize size() const { return m_size; }

private:
    void poll()
    {
        // The cast gives null both when no modal widget is up and when it isn't a QDialog. Either
        // way the next tick, 20 ms later, looks again.
        auto dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || (!m_name.isEmpty() && dialog->objectName() != m_name))
            return;
        m_seen = true;
        // The size is taken while the dialog is still open, since it may no longer exist once the
        // caller gets control back.
        m_size = dialog->size();
        m_accept ? dialog->accept() : dialog->reject();
    }

    QString m_name;
    bool m_accept;
    bool m_seen = false;
    QSize m_size;
    QTimer m_timer;
};

class SetValue : public QUndoCommand
{
public:
    // The old value is read here, before the command is pushed. The constructor leaves the target
    // alone because QUndoStack::push() calls redo() itself.
    SetValue(int& target, int value)
        : m_target(target)
        , m_old(target)
        , m_value(value)
    {
    }
    void redo() override { m_target = m_value; }
    void undo() override { m_target = m_old; }

private:
    // A reference, so the int must outlive the command. A test with a local int has to clear the
    // undo stack before it returns.
    int& m_target;
    int m_old;
    int m_value;
};

} // namespace

// The Open Other menu of generators over the real engine repository, opening each
// generator through its panel as the current source, the dock toggles and the
// window's small actions.
class TestOpenOther : public QObject
{
    Q_OBJECT

private:
    MainWindow& window() { return MainWindow::singleton(); }
    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }

    QAction* entry(const QString& name)
    {
        // Gives null when there is no menu or when this engine doesn't offer the entry. Tests that
        // can do without the entry turn that null into a skip. The match is on the object name,
        // not the visible text.
        QMenu* menu = window().openOtherMenu();
        return menu ? menu->findChild<QAction*>(name) : nullptr;
    }

    QString currentService()
    {
        // An empty string stands for no valid source, so comparing it with a service name fails
        // cleanly instead of reading through a null pointer.
        Mlt::Producer* producer = mlt().producer();
        return producer && producer->is_valid() ? QString::fromUtf8(producer->get("mlt_service")) : QString();
    }

    static QStringList propertyNames(const QDomDocument& doc)
    {
        QStringList names;
        // This walks the whole document, including the filters inside a producer, so a name occurs
        // once for each element that carries it. The repeats are kept on purpose for the
        // comparison in openEntry().
        const QDomNodeList properties = doc.elementsByTagName("property");
        for (int i = 0; i < properties.size(); ++i)
            names << properties.at(i).toElement().attribute("name");
        return names;
    }

    void openColorClip()
    {
        // Clears the modified mark that an earlier test may have left before the source is
        // replaced.
        window().setWindowModified(false);
        window().openProducer(new Mlt::Producer(mlt().profile(), "color:red"));
        // A failing QCOMPARE returns from this helper only. The failure is recorded, but the
        // calling test goes on with its next statement.
        QCOMPARE(currentService(), QStringLiteral("color"));
    }

private slots:
    void initTestCase()
    {
        // Headless mode has to be chosen before the first window() call, which brings up the main
        // window.
        Mlt::Controller::useHeadless();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase()
    {
        mlt().stop();
        mlt().closeConsumer();
    }

    void entriesFollowServices_data()
    {
        QTest::addColumn<QStringList>("missingProducers");
        QTest::addColumn<bool>("dynamicText");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<QStringList>("entries");

        // Copies the full list and removes names from the copy, so the menu order survives:
        // without({"text"}) leaves 11 of the 12 entries, beginning color, noise, ising0r.
        auto without = [](const QStringList& names) {
            QStringList entries = kAllEntries;
            for (const QString& name : names)
                entries.removeAll(name);
            return entries;
        };
        QTest::newRow("everything") << QStringList() << true << false << kAllEntries;
        QTest::newRow("GPU processing: no text") << QStringList() << true << true << without({"text"});
        // One missing service takes away two entries here, because text is drawn on a colour
        // source: 10 of the 12 remain.
        QTest::newRow("no colour: neither colour nor text")
            << QStringList{"color"} << true << false << without({"color", "text"});
        QTest::newRow("no Qt text producer") << QStringList{"qtext"} << true << false << without({"text"});
        QTest::newRow("no dynamic text filter") << QStringList() << false << false << without({"text"});
        QTest::newRow("no frei0r")
            << QStringList{"frei0r.ising0r", "frei0r.lissajous0r", "frei0r.plasma", "frei0r.test_pat_B"} << true
            << false << without({"ising0r", "lissajous0r", "plasma", "test_pat_B"});
        QTest::newRow("no tone, count or blip")
            << QStringList{"tone", "count", "blipflash"} << true << false << without({"tone", "count", "blipflash"});
        QTest::newRow("no SDI/HDMI card service") << QStringList{"decklink"} << true << false << without({"decklink"});
        QTest::newRow("nothing") << kAllProducers << false << false << QStringList();
    }

    // Each entry needs its engine services; text needs colour, the Qt text producer,
    // the dynamic text filter and CPU processing.
    void entriesFollowServices()
    {
        QFETCH(QStringList, missingProducers);
        QFETCH(bool, dynamicText);
        QFETCH(bool, gpu);
        QFETCH(QStringList, entries);
        QStringList offered = kAllProducers;
        for (const QString& name : missingProducers)
            offered.removeAll(name);
        Mlt::Properties producers;
        Mlt::Properties filters;
        fill(producers, offered);
        // The brightness filter is in both lists, so the presence of dynamictext is the one
        // difference, and a filter list that merely isn't empty isn't enough for the text entry.
        fill(filters, dynamicText ? QStringList{"dynamictext", "brightness"} : QStringList{"brightness"});
        // Called on the class with made-up lists, so the result doesn't depend on the services
        // installed on the machine.
        QCOMPARE(MainWindow::openOtherEntryNames(producers, filters, gpu), entries);
    }

    // The window's menu holds what this engine offers, in menu order, under the Open Other action.
    void menuOfThisEngine()
    {
        QMenu* menu = window().openOtherMenu();
        QVERIFY(menu);
        auto openOther = window().findChild<QAction*>(QStringLiteral("actionOpenOther2"));
        QVERIFY(openOther);
        QCOMPARE(openOther->menu(), menu);
        // Reached from the File menu of the title bar.
        auto* file = window().findChild<QMenu*>(QStringLiteral("menuFile"));
        QVERIFY(file && file->actions().contains(openOther));
        QVERIFY(openOther->isVisible() && openOther->isEnabled());

        // The repository hands out a new list object at each call and the caller owns it, hence
        // the unique_ptr.
        std::unique_ptr<Mlt::Properties> producers(mlt().repository()->producers());
        std::unique_ptr<Mlt::Properties> filters(mlt().repository()->filters());
        // Expected names come from the same function the table test checks, now fed with the real
        // services and the current GPU setting. Here it is the menu built from them that is
        // tested.
        const QStringList expected =
            MainWindow::openOtherEntryNames(*producers, *filters, KadrionSettings::singleton().playerGPU());
        QStringList names;
        for (QAction* action : menu->actions())
            names << action->objectName();
        QCOMPARE(names, expected);
        // frei0r-plugins is part of the machine set-up: the generators must be there.
        for (const char* name : {"color", "noise", "ising0r", "lissajous0r", "plasma", "test_pat_B", "tone"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        // entry() may return null, but the loop above has already ended the test if either of
        // these two names is missing.
        QCOMPARE(entry("color")->text(), QStringLiteral("Color"));
        QCOMPARE(entry("test_pat_B")->text(), QStringLiteral("Color Bars"));
    }

    void openEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("asks");

        QTest::newRow("color") << "color" << "color" << true;
        // The service is color because a text source is a colour producer with a dynamictext
        // filter on it. openEntry() looks for that filter separately, as the service alone can't
        // tell the two apart.
        QTest::newRow("text") << "text" << "color" << true;
        QTest::newRow("noise, no question") << "noise" << "noise" << false;
        QTest::newRow("ising") << "ising0r" << "frei0r.ising0r" << true;
        QTest::newRow("lissajous") << "lissajous0r" << "frei0r.lissajous0r" << true;
        QTest::newRow("plasma") << "plasma" << "frei0r.plasma" << true;
        QTest::newRow("color bars") << "test_pat_B" << "frei0r.test_pat_B" << true;
        QTest::newRow("tone") << "tone" << "tone" << true;
        QTest::newRow("count") << "count" << "count" << true;
        QTest::newRow("blip flash") << "blipflash" << "blipflash" << true;
    }

    // Each entry shows its panel in an OK/Cancel dialog (noise goes straight on) and the
    // generator it makes becomes the current source.
    void openEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, service);
        QFETCH(bool, asks);
        QAction* action = entry(name);
        if (!action)
            QSKIP("this engine lacks the service");
        window().setWindowModified(false);
        // Closes the source of the previous row. Otherwise the text row, which also expects color,
        // could pass on what the color row left open. The spy is created afterwards so that it
        // counts only what the trigger causes.
        mlt().close();
        QSignalSpy opened(&window(), &MainWindow::producerOpened);

        DialogAnswer answer(QStringLiteral("openOtherPanelDialog"), true);
        action->trigger();
        // Checked in both directions: a dialog has to appear for tone, and none may appear for
        // noise.
        QCOMPARE(answer.seen(), asks);
        if (asks)
            QVERIFY(answer.size().width() >= 426 && answer.size().height() >= 288);
        QCOMPARE(currentService(), service);
        QCOMPARE(opened.count(), 1);
        if (name == QLatin1String("text")) {
            Mlt::Producer* producer = mlt().producer();
            bool hasText = false;
            for (int i = 0; i < producer->filter_count(); ++i) {
                // Each filter(i) call returns a new wrapper that the caller must delete. qstrcmp()
                // gives 0 for equal strings and accepts a null pointer, so a filter without the
                // property does no harm.
                std::unique_ptr<Mlt::Filter> filter(producer->filter(i));
                hasText = hasText || !qstrcmp(filter->get("mlt_service"), "dynamictext");
            }
            QVERIFY(hasText);
        }
        if (name == QLatin1String("decklink"))
            QCOMPARE(window().currentSourcePanelName(), QStringLiteral("DecklinkProducerWidget"));
        // Its clip XML, copied, comes through the check of clip XML from outside whole.
        const QString xml = mlt().XML(mlt().producer());
        QDomDocument before;
        QDomDocument after;
        // An empty result means the XML passed. The two documents then hold it as it was before
        // and after the check.
        const QString why = TestSupport::checkAsForeign(xml, before, after);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Takes away one occurrence for each name that was kept. If resource occurs twice before
        // and once after, one resource remains and the test fails, which a plain contains() test
        // would miss.
        QStringList dropped = propertyNames(before);
        for (const QString& kept : propertyNames(after))
            dropped.removeOne(kept);
        // The file checker clears the detail line for the media page to write anew.
        dropped.removeAll("kadrion:detail");
        QVERIFY2(dropped.isEmpty(), qPrintable(dropped.join(' ')));
        // The panel and the dialog around it are gone.
        QCoreApplication::processEvents();
        QVERIFY(!window().findChild<QDialog*>(QStringLiteral("openOtherPanelDialog")));
    }

    void choiceThatOpensNothingIsToldAndOpensNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The test's machine has no SDI/HDMI card.
        QTest::newRow("SDI/HDMI without a card") << "decklink" << "No SDI/HDMI capture card answered";
        // The reason is compared as a prefix, so this row accepts any message that begins with "No
        // ".
        QTest::newRow("audio/video device without a choice") << "device" << "No ";
    }

    // The reason shows over the dialog, which comes back; Cancel then keeps the source.
    void choiceThatOpensNothingIsToldAndOpensNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QAction* action = entry(name);
        if (!action)
            QSKIP("this engine lacks the service");
        openColorClip();
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        QString told;
        bool backAgain = false;
        // Each handler is registered before the step that opens its dialog. The order is: panel
        // dialog, OK, message box, OK, panel dialog again, Cancel. All of it runs inside
        // trigger(), so capturing the locals by reference is valid.
        TestSupport::answerNext<QDialog>([&](QDialog* dialog) {
            if (auto* devices = dialog->findChild<AudioVideoDeviceWidget*>()) {
                (void)QTest::qWaitFor([devices] { return !devices->isListing(); }, 12000);
                for (auto* combo : devices->findChildren<QComboBox*>())
                    combo->setCurrentIndex(0);
            }
            TestSupport::answerNext<QMessageBox>([&, dialog](QMessageBox* box) {
                told = box->text();
                box->accept();
                TestSupport::answerNext<QDialog>([&backAgain, dialog](QDialog* again) {
                    // Comparing pointers shows that the same dialog has come back, not a new one
                    // with the panel's choices lost.
                    backAgain = again == dialog;
                    again->reject();
                });
            });
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        action->trigger();
        QVERIFY2(told.startsWith(reason), qPrintable(told));
        QVERIFY(backAgain);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(currentService(), QStringLiteral("color"));
    }

    // A text source brings up the filters; every other source its properties.
    void openRaisesItsPanel()
    {
        if (!entry("text") || !entry("tone"))
            QSKIP("this engine lacks the services");
        QWidget* filters = window().leftTopDock()->filterPage();
        // Both docks start hidden, so one that is visible later was brought up by opening a
        // source.
        window().propertiesDock()->hide();
        window().leftTopDock()->hide();
        {
            // The inner block ends this answerer before the next is made, so two timers never
            // compete for the second dialog.
            DialogAnswer answer(QStringLiteral("openOtherPanelDialog"), true);
            entry("tone")->trigger();
        }
        QVERIFY(window().propertiesDock()->isVisible());
        // The left dock must still be hidden after the tone. This is what ties its appearance
        // further down to the text source.
        QVERIFY(!window().leftTopDock()->isVisible());
        {
            DialogAnswer answer(QStringLiteral("openOtherPanelDialog"), true);
            entry("text")->trigger();
        }
        QVERIFY(window().leftTopDock()->isVisible());
        if (filters)
            QVERIFY(filters->isVisible());
    }

    // Cancel keeps the source that was open.
    void cancelKeepsSource()
    {
        if (!entry("plasma"))
            QSKIP("this engine lacks frei0r");
        // The colour clip differs from the plasma entry's service, so a source replaced despite
        // Cancel would show up in currentService().
        openColorClip();
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        DialogAnswer answer(QStringLiteral("openOtherPanelDialog"), false);
        entry("plasma")->trigger();
        QVERIFY(answer.seen());
        QCOMPARE(currentService(), QStringLiteral("color"));
        QCOMPARE(opened.count(), 0);
    }

    // An entry name without a panel does nothing.
    void unknownEntry()
    {
        openColorClip();
        QAction device(QStringLiteral("Screen"), nullptr);
        device.setObjectName(QStringLiteral("screen"));
        // The slot has an overload with parameters as well, and qOverload<>() picks the one
        // without.
        connect(&device, &QAction::triggered, &window(), qOverload<>(&MainWindow::onOpenOtherTriggered));
        QAction upper(QStringLiteral("Color"), nullptr);
        // Differs from the real entry color in its capital letter alone, so the lookup has to
        // respect case.
        upper.setObjectName(QStringLiteral("Color"));
        connect(&upper, &QAction::triggered, &window(), qOverload<>(&MainWindow::onOpenOtherTriggered));
        // With an empty name this catches any modal dialog, so an unexpected one is cancelled and
        // reported instead of blocking the test.
        DialogAnswer answer(QString(), false);
        device.trigger();
        upper.trigger();
        QVERIFY(!answer.seen());
        QCOMPARE(currentService(), QStringLiteral("color"));
    }

    // Dock toggles

    void dockToggles_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("dock");

        QTest::newRow("properties") << "onPropertiesDockTriggered" << "propertiesDock";
        // This row and the next share one dock. They check that the dock appears, not which page
        // is in front.
        QTest::newRow("media page") << "onPlaylistDockTriggered" << "leftTopDock";
        QTest::newRow("filters") << "onFiltersDockTriggered" << "leftTopDock";
    }

    // True shows and raises a dock; false never hides it.
    void dockToggles()
    {
        QFETCH(QString, slot);
        QFETCH(QString, dock);
        // The two docks have different pointer types, and the cast gives the conditional
        // expression a common one.
        QWidget* widget = dock == QLatin1String("propertiesDock") ? static_cast<QWidget*>(window().propertiesDock())
                                                                  : window().leftTopDock();
        widget->hide();
        const QByteArray name = slot.toLatin1();
        // invokeMethod() returns false when no slot has this name and a bool parameter, so a
        // renamed slot fails here. The sequence is false on a hidden dock, true, then false on a
        // visible one, and only the middle call may change anything.
        QVERIFY(QMetaObject::invokeMethod(&window(), name.constData(), Q_ARG(bool, false)));
        QVERIFY(!widget->isVisible());
        QVERIFY(QMetaObject::invokeMethod(&window(), name.constData(), Q_ARG(bool, true)));
        QVERIFY(widget->isVisible());
        QVERIFY(QMetaObject::invokeMethod(&window(), name.constData(), Q_ARG(bool, false)));
        QVERIFY(widget->isVisible());
    }

    void propertiesAction()
    {
        window().propertiesDock()->hide();
        window().findChild<QAction*>(QStringLiteral("actionProperties"))->trigger();
        QVERIFY(window().propertiesDock()->isVisible());
    }

    // Small actions

    void undoAndRedo()
    {
        int value = 1;
        // The stack takes ownership and runs redo() at once, so value goes from 1 to 2 here, back
        // to 1 on undo and to 2 again on redo.
        window().undoStack()->push(new SetValue(value, 2));
        QCOMPARE(value, 2);
        auto undo = window().findChild<QAction*>(QStringLiteral("actionUndo"));
        auto redo = window().findChild<QAction*>(QStringLiteral("actionRedo"));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        QCOMPARE(value, 1);
        QVERIFY(redo->isEnabled());
        redo->trigger();
        QCOMPARE(value, 2);
        // Deletes the command while value still exists, as the command holds a reference to it.
        window().undoStack()->clear();
    }

    void fullScreenToggle()
    {
        // Starts from the normal state so that the first trigger enters and the second leaves. The
        // state is read as maximized, and the action's text names what the next trigger will do.
        window().showNormal();
        auto action = window().findChild<QAction*>(QStringLiteral("actionEnter_Full_Screen"));
        action->trigger();
        QVERIFY(window().isMaximized());
        QCOMPARE(action->text(), QStringLiteral("Exit Full Screen"));
        action->trigger();
        QVERIFY(!window().isMaximized());
        QCOMPARE(action->text(), QStringLiteral("Enter Full Screen"));
    }

    void clipCopiedEnablesSourceTab()
    {
        QTabBar* tabs = window().player()->tabBar();
        // Disabled first, so that the enabled state afterwards can only come from onClipCopied().
        tabs->setTabEnabled(Player::SourceTabIndex, false);
        window().onClipCopied();
        QVERIFY(tabs->isTabEnabled(Player::SourceTabIndex));
    }

    void captureMinimizes_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<int>("background");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("minimized");

        QTest::newRow("desktop capture") << "x11grab:+0,0" << 0 << true << true;
        QTest::newRow("other desktop capture") << "gdigrab:desktop" << 0 << true << true;
        QTest::newRow("screen by device index") << "avfoundation:Capture screen 0" << 0 << true << true;
        QTest::newRow("background desktop capture") << "x11grab:+0,0" << 1 << true << false;
        QTest::newRow("desktop capture stops") << "x11grab:+0,0" << 0 << false << false;
        QTest::newRow("camera") << "video4linux2:/dev/video0" << 0 << true << false;
        // Contains x11grab: but begins with color:, so only a match at the start of the resource
        // counts as a desktop capture.
        QTest::newRow("not at the start") << "color:x11grab:" << 0 << true << false;
    }

    // Starting a desktop capture gets the window out of the picture.
    void captureMinimizes()
    {
        QFETCH(QString, resource);
        QFETCH(int, background);
        QFETCH(bool, started);
        QFETCH(bool, minimized);
        window().showNormal();
        window().setWindowModified(false);
        // A plain colour producer whose resource is overwritten afterwards, so that no row needs a
        // real screen or camera. Both properties are set before the state change that is expected
        // to read them.
        auto producer = new Mlt::Producer(mlt().profile(), "color:black");
        producer->set("resource", resource.toUtf8().constData());
        producer->set("_kadrion:bgcapture", background);
        QCOMPARE(mlt().setProducer(producer), 0);
        window().onCaptureStateChanged(started);
        QCOMPARE(window().isMinimized(), minimized);
        // Brings the window back for the tests that follow. A failed comparison returns before
        // this line, which is why the test also begins with showNormal().
        window().showNormal();
    }

    void gpuNotSupported()
    {
        // The setting, the check mark and the enabled state all begin as true, so each of the
        // three checks at the end shows a real change.
        KadrionSettings::singleton().setPlayerGPU(true);
        auto gpu = window().findChild<QAction*>(QStringLiteral("actionGPU"));
        QVERIFY(gpu);
        gpu->setEnabled(true);
        gpu->setChecked(true);
        DialogAnswer answer(QString(), true);
        window().onGpuNotSupported();
        QVERIFY(answer.seen());
        QVERIFY(!KadrionSettings::singleton().playerGPU());
        QVERIFY(!gpu->isChecked());
        QVERIFY(!gpu->isEnabled());
    }

    // Every trigger makes a new synchronisation dialog.
    void syncDialogEachTime()
    {
        auto action = window().findChild<QAction*>(QStringLiteral("actionSync"));
        // Dialogs from earlier may still be children of the window, so the test counts the
        // increase: 0 before means 2 after. No answerer is needed, because the action must return
        // with its dialog still open.
        const int before = window().findChildren<SystemSyncDialog*>().size();
        action->trigger();
        action->trigger();
        const QList<SystemSyncDialog*> dialogs = window().findChildren<SystemSyncDialog*>();
        QCOMPARE(dialogs.size(), before + 2);
        for (SystemSyncDialog* dialog : dialogs) {
            QVERIFY(dialog->isVisible());
            dialog->close();
        }
    }
};

// Runs the private slots in the order they are declared, with initTestCase() first and
// cleanupTestCase() last. A slot with a matching _data function runs once per row.
QTEST_MAIN(TestOpenOther)
#include "tst_openother.moc"
