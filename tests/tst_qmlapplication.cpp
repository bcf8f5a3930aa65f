/*
 * Drives filter copy and paste through the QmlApplication singleton, then its project file names
 * and plain getters. A paste test makes a color clip, sets it as the producer of the window's
 * attached filters model, calls the application object and reads the clip's filters straight from
 * the engine. The controller, the window and the system clipboard are shared by the whole process.
 * So init() empties the controller's own filters clipboard before each test, and a test detaches
 * its clip from the model before the clip is destroyed.
 */
#include <QtTest>
#include <QClipboard>
#include <QTemporaryDir>

#include <memory>

#include <Mlt.h>

#include "controllers/filtercontroller.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "qmltypes/qmlapplication.h"
#include "testsupport.h"

using Mlt::Controller;
using ProducerPtr = std::unique_ptr<Mlt::Producer>;

namespace {

Controller& mlt()
{
    return Controller::singleton();
}

// Lists the filters in their order on the producer. Filters marked _loader are left out, since the
// engine's loader adds those by itself. Each filter(i) call returns a new wrapper that the caller
// must delete.
QStringList services(Mlt::Producer& producer)
{
    QStringList names;
    for (int i = 0; i < producer.filter_count(); ++i) {
        std::unique_ptr<Mlt::Filter> filter(producer.filter(i));
        if (!filter->get_int("_loader"))
            names << filter->get("mlt_service");
    }
    return names;
}

// Filters clipboard text as another copy of the program writes it.
QString clipboardText(const QString& filters)
{
    return QString("<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" producer=\"p\">"
                   "<producer id=\"p\" in=\"0\" out=\"99\">"
                   "<property name=\"length\">100</property>"
                   "<property name=\"mlt_service\">color</property>"
                   "<property name=\"resource\">black</property>"
                   "<property name=\"kadrion:filtersClipboard\">1</property>%1</producer></mlt>")
        .arg(filters);
}

} // namespace

// The object QML views see as "application", on the real engine and the window's
// filter controller.
class TestQmlApplication : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QmlApplication& app() { return QmlApplication::singleton(); }
    AttachedFiltersModel* attached() { return MainWindow::singleton().filterController()->attachedModel(); }

    // Makes a clip of 100 frames, 0 to 99, in the profile current at the time of the call, so a
    // test must set its profile first.
    ProducerPtr clip()
    {
        ProducerPtr producer(new Mlt::Producer(mlt().profile(), "color", "red"));
        producer->set("length", 100);
        producer->set_in_and_out(0, 99);
        return producer;
    }

    // The producer keeps its own reference to the filter, so the local wrapper may go out of
    // scope.
    void attach(Mlt::Producer& producer, const char* service, bool disabled = false)
    {
        Mlt::Filter filter(mlt().profile(), service);
        filter.set("disable", disabled ? 1 : 0);
        producer.attach(filter);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Controller::useHeadless();
        MainWindow::singleton();
    }

    void init() { mlt().initFiltersClipboard(); }

    void copiedFiltersPasteIntoAProjectOfAnotherProfile()
    {
        mlt().setProfile("atsc_1080p_25");
        ProducerPtr source = clip();
        attach(*source, "brightness");
        // The disabled filter must not be copied, which is why only brightness is expected after
        // the paste.
        attach(*source, "sepia", true);
        attached()->setProducer(source.get());
        QSignalSpy copied(&app(), &QmlApplication::filtersCopied);
        app().copyFilters();
        QCOMPARE(copied.count(), 1);
        QVERIFY(app().hasFiltersOnClipboard());
        const QString text = QGuiApplication::clipboard()->text();
        QVERIFY(text.contains("<mlt "));
        QVERIFY(text.contains("kadrion:filtersClipboard"));

        // Another run of the program: its own clipboard is empty and its project is 720p.
        mlt().initFiltersClipboard();
        mlt().setProfile("atsc_720p_30");
        ProducerPtr target = clip();
        attached()->setProducer(target.get());
        QSignalSpy pasted(&app(), &QmlApplication::filtersPasted);
        app().pasteFilters();
        QCOMPARE(pasted.count(), 1);
        QCOMPARE(services(*target), QStringList({"brightness"}));
        // The model must let go of the clip before target is destroyed at the end of the function.
        attached()->setProducer(nullptr);
        // Later tests run in the profile left here.
        mlt().setProfile("atsc_1080p_25");
    }

    void copyingOnlyDisabledFiltersLeavesTheClipboardEmpty()
    {
        ProducerPtr source = clip();
        attach(*source, "sepia", true);
        attached()->setProducer(source.get());
        app().copyFilters();
        QVERIFY(!app().hasFiltersOnClipboard());
        attached()->setProducer(nullptr);
    }

    // Three outcomes are told apart. Text that is no filters clipboard, or has no filters, falls
    // back to gamma; marked text that is bad pastes nothing; good text wins over the own
    // clipboard.
    void outsideClipboardTextIsCheckedAndFallsBackToTheOwnClipboard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pasted");
        // The own clipboard holds a gamma filter; refused text pastes nothing.
        QTest::newRow("plain text") << "brightness" << QStringList({"gamma"});
        QTest::newRow("not a filters clipboard")
            << QString(clipboardText("<filter><property name=\"mlt_service\">sepia</property></filter>"))
                   .replace("kadrion:filtersClipboard", "other")
            << QStringList({"gamma"});
        QTest::newRow("no filters") << clipboardText(QString()) << QStringList({"gamma"});
        // The path exists but is a device and not a regular file, so the filter is refused and
        // there is no fallback.
        QTest::newRow("a device as a file")
            << clipboardText("<filter><property name=\"mlt_service\">avfilter.lut3d</property>"
                             "<property name=\"av.file\">/dev/zero</property></filter>")
            << QStringList();
        // The closing producer and mlt tags follow an open property, so parsing fails. The marker
        // comes earlier in the text, and the result is an empty paste instead of gamma.
        QTest::newRow("broken XML") << clipboardText("<filter><property name=\"mlt_service\">sepia") << QStringList();
        QTest::newRow("filters clipboard")
            << clipboardText("<filter><property name=\"mlt_service\">sepia</property></filter>")
            << QStringList({"sepia"});
    }

    void outsideClipboardTextIsCheckedAndFallsBackToTheOwnClipboard()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pasted);
        ProducerPtr own = clip();
        attach(*own, "gamma");
        mlt().copyFilters(own.get());
        // Set after the copy, so that this text is what the paste finds on the system clipboard.
        QGuiApplication::clipboard()->setText(text);
        ProducerPtr target = clip();
        attached()->setProducer(target.get());
        app().pasteFilters();
        QCOMPARE(services(*target), pasted);
        attached()->setProducer(nullptr);
    }

    // Pastes two filters that name existing files. The vidstab file name is an output and must be
    // replaced; the lut3d file is only read and must be kept.
    void outsideFilterFilesToWriteAreNotTaken()
    {
        const QString victim = m_dir.filePath("victim.txt");
        const QString lut = m_dir.filePath("look.cube");
        TestSupport::writeFile(victim, "keep me");
        // A table of size 2 needs 2 x 2 x 2 = 8 colour lines after its header.
        TestSupport::writeFile(lut, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        QGuiApplication::clipboard()->setText(clipboardText(
            QString("<filter><property name=\"mlt_service\">vidstab</property>"
                    "<property name=\"filename\">%1</property></filter>"
                    "<filter><property name=\"mlt_service\">avfilter.lut3d</property>"
                    "<property name=\"av.file\">%2</property></filter>")
                .arg(victim, lut)));
        ProducerPtr target = clip();
        attached()->setProducer(target.get());
        app().pasteFilters();
        QCOMPARE(services(*target), QStringList({"vidstab", "avfilter.lut3d"}));
        // The clip had no filters before the paste, so the pasted ones sit at 0 and 1.
        std::unique_ptr<Mlt::Filter> vidstab(target->filter(0));
        std::unique_ptr<Mlt::Filter> kept(target->filter(1));
        QVERIFY(QString(vidstab->get("filename")) != victim);
        QCOMPARE(QString(kept->get("av.file")), lut);
        QCOMPARE(TestSupport::readFile(victim), QByteArray("keep me"));
        attached()->setProducer(nullptr);
    }

    void nextProjectFileIsTheFirstFreeNumber()
    {
        // Without a project folder there is no place for a file, and the name comes back empty.
        QCOMPARE(QmlApplication::getNextProjectFile("clip.mp4"), QString());
        QVERIFY(!QmlApplication::isProjectFolder());
        const QString folder = m_dir.filePath("project");
        QVERIFY(QDir().mkpath(folder));
        TestSupport::writeFile(folder + "/clip1.mp4", "x");
        TestSupport::writeFile(folder + "/1.notes", "x");
        mlt().setProjectFolder(folder);
        QVERIFY(QmlApplication::isProjectFolder());
        QCOMPARE(QmlApplication::getNextProjectFile("clip.mp4"), folder + "/clip2.mp4");
        // A name without a dot is taken as the extension and the number becomes the base name;
        // 1.notes exists, so 2.notes is next.
        QCOMPARE(QmlApplication::getNextProjectFile("notes"), folder + "/2.notes");
        mlt().setProjectFolder(QString());
    }

    void plainValues()
    {
        QCOMPARE(QmlApplication::dialogModality(), Qt::ApplicationModal);
        QCOMPARE(QmlApplication::OS(), QString("Linux"));
        QCOMPARE(QmlApplication::audioChannels(), mlt().audioChannels());
        QCOMPARE(QmlApplication::maxTextureSize(), 0);
        // There is no producer yet, so no timecode can be given.
        QCOMPARE(QmlApplication::timecode(25), QString());
        // release() hands the clip over to the controller, which owns it from here on.
        mlt().setProducer(clip().release());
        // 25 frames make one second because the first test left the controller in a 25 frames per
        // second profile.
        QCOMPARE(QmlApplication::timecode(25), QString("00:00:01:00"));
        mlt().close();
        QVERIFY(QmlApplication::confirmOutputFilter());
        QCOMPARE(QmlApplication::toolTipBaseColor(), QApplication::palette().color(QPalette::ToolTipBase));
    }
};

QTEST_MAIN(TestQmlApplication)
#include "tst_qmlapplication.moc"
