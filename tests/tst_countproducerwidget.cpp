/*
 * Tests the counter panel against real "count" producers of the MLT engine. A panel does two jobs:
 * newProducer() makes a clip from its fields, and setProducer() loads a clip, after which changes
 * in the controls are written to that clip and announced by signals. Several tests therefore use
 * one panel as a maker and a second as the editor, then compare the widgets, the clip's properties
 * and the signal counts. The profile in Mlt::Controller and the preset folder are shared by the
 * tests; init() sets the profile back before each one.
 */
#include <QtTest>
#include "testsupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "settings.h"
#include "widgets/countproducerwidget.h"
#include "widgets/servicepresetwidget.h"
#include "widgets/timespinbox.h"

#include <functional>
#include <memory>

namespace {

// Finds a panel's controls by object name. The pointers belong to the panel, so a Form must not be
// used after its panel is gone; a name that is not found gives null.
struct Form {
    QLabel* name;
    QComboBox* direction;
    QComboBox* style;
    QComboBox* sound;
    QComboBox* background;
    QCheckBox* drop;
    TimeSpinBox* duration;
    QComboBox* presets;
    explicit Form(QWidget& w)
        : name(w.findChild<QLabel*>("nameLabel"))
        , direction(w.findChild<QComboBox*>("directionCombo"))
        , style(w.findChild<QComboBox*>("styleCombo"))
        , sound(w.findChild<QComboBox*>("soundCombo"))
        , background(w.findChild<QComboBox*>("backgroundCombo"))
        , drop(w.findChild<QCheckBox*>("dropCheckBox"))
        , duration(w.findChild<TimeSpinBox*>("durationSpinBox"))
        , presets(w.findChild<QComboBox*>("presetCombo"))
    {
    }
};

// Reads the stored data, which is what goes into the clip, and not the text the user sees: the
// entry "Up" holds "up".
QStringList dataOf(QComboBox* combo)
{
    QStringList data;
    for (int i = 0; i < combo->count(); ++i)
        data << combo->itemData(i).toString();
    return data;
}

// Picks an entry with the keyboard, as a user does; the combo reports it activated.
void choose(QComboBox* combo, int index)
{
    // Each key press moves one entry and reports it, so going from 0 to 4 gives four activations.
    // The index must exist in the list, because the loop ends on reaching it.
    combo->setFocus();
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

// Puts the eight properties into one string, so one comparison covers the clip and a failure shows
// them side by side.
QString countProps(Mlt::Properties& p)
{
    return QString("%1 %2 %3 %4 drop=%5 length=%6 out=%7 in=%8")
        .arg(p.get("direction"), p.get("style"), p.get("sound"), p.get("background"))
        .arg(p.get_int("drop"))
        .arg(p.get("length"))
        .arg(p.get_int("out"))
        .arg(p.get_int("in"));
}

} // namespace

// The counter panel with real "count" producers of the engine.
class TestCountProducerWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_appData;

    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }
    QString folder() const { return m_appData + "/presets/CountProducerWidget"; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_appData = m_root.filePath("app");
        // Set before a panel is built, so presets go into the temporary folder and not into the
        // user's own.
        KadrionSettings::setAppDataForSession(m_appData);
        // QSignalSpy can record an argument only if its type is registered under the name used in
        // the signal.
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
    }

    // The controller is a singleton and one test switches its profile, so the frame numbers below
    // hold only if 25 frames per second is set again.
    void init() { mlt().setProfile("atsc_1080p_25"); }

    void formItems()
    {
        CountProducerWidget panel;
        Form form(panel);
        QCOMPARE(panel.objectName(), QString("CountProducerWidget"));
        QCOMPARE(dataOf(form.direction), QStringList({"down", "up"}));
        QCOMPARE(dataOf(form.style),
                 QStringList({"seconds", "seconds+1", "frames", "timecode", "clock"}));
        QCOMPARE(dataOf(form.sound), QStringList({"2pop", "silent", "frame0"}));
        QCOMPARE(dataOf(form.background), QStringList({"clock", "none"}));
        QCOMPARE(form.duration->minimum(), 1);
        QCOMPARE(form.duration->maximum(), 2147483647);
        QVERIFY(form.drop->isChecked());
    }

    void freshPanelMakesCounter()
    {
        CountProducerWidget panel;
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(mlt().profile()));
        QVERIFY(p && p->is_valid());
        QCOMPARE(QByteArray(p->get("mlt_service")), QByteArray("count"));
        QVERIFY(p->get_profile() == mlt().profile().get_profile());
        // Ten seconds at 25 frames per second are 250 frames; out is the index of the last one,
        // 249. The length is stored as clock time, not as a frame count.
        QCOMPARE(countProps(*p),
                 QString("down seconds 2pop clock drop=1 length=00:00:10.000 out=249 in=0"));
        QCOMPARE(p->get_length(), 250);
        QCOMPARE(QByteArray(p->get("kadrion:caption")), QByteArray("Count"));
        QCOMPARE(QByteArray(p->get("kadrion:detail")), QByteArray("Count: Down Seconds"));
        // The engine draws it.
        p->seek(100);
        std::unique_ptr<Mlt::Frame> frame(p->get_frame());
        mlt_image_format format = mlt_image_rgba;
        int w = 64, h = 36;
        QVERIFY(frame->get_image(format, w, h) != nullptr);
        // The default preset holds the starting fields exactly.
        QCOMPARE(TestSupport::readFile(folder() + "/(defaults)"),
                 QByteArray("---\ndirection: down\nstyle: seconds\nsound: 2pop\nbackground: clock\n"
                            "drop: 1\nlength: \"00:00:10.000\"\nout: 249\nin: 0\n...\n"));
    }

    // The default is ten seconds in whole frames, rounded: 29.97 gives 299.7 and so 300, and
    // 23.976 gives 239.76 and so 240.
    void defaultDurationFollowsFrameRate_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("frames");
        QTest::newRow("25") << "atsc_1080p_25" << 250;
        QTest::newRow("29.97") << "atsc_1080p_2997" << 300;
        QTest::newRow("23.976") << "atsc_1080p_2398" << 240;
        QTest::newRow("50") << "atsc_720p_50" << 500;
    }

    void defaultDurationFollowsFrameRate()
    {
        QFETCH(QString, profile);
        QFETCH(int, frames);
        // The profile goes first, because the panel takes its default length from the profile in
        // force when it is built.
        mlt().setProfile(profile);
        CountProducerWidget panel;
        QCOMPARE(Form(panel).duration->value(), frames);
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(mlt().profile()));
        QCOMPARE(p->get_length(), frames);
        QCOMPARE(p->get_int("out"), frames - 1);
    }

    void showsExistingCounter()
    {
        std::unique_ptr<Mlt::Producer> clip(new Mlt::Producer(mlt().profile(), "count:"));
        clip->set("direction", "up");
        clip->set("style", "timecode");
        clip->set("sound", "silent");
        clip->set("background", "none");
        clip->set("drop", 0);
        // 100 frames at 25 per second are written as 00:00:04.000; the panel must turn that back
        // into 100.
        clip->set("length", clip->frames_to_time(100, mlt_time_clock));
        clip->set("out", 99);
        CountProducerWidget panel;
        panel.setProducer(clip.get());
        Form form(panel);
        QCOMPARE(form.direction->currentText(), QString("Up"));
        QCOMPARE(form.style->currentText(), QString("Timecode"));
        QCOMPARE(form.sound->currentText(), QString("Silent"));
        QCOMPARE(form.background->currentText(), QString("None"));
        QVERIFY(!form.drop->isChecked());
        QCOMPARE(form.duration->value(), 100);
        // Compares the engine's own producer under the wrappers, so it passes even if the panel
        // holds a wrapper of its own around the same clip.
        QVERIFY(panel.producer()->get_producer() == clip->get_producer());
    }

    // The detail text is built from the direction and the style, so the sound and background rows
    // expect it unchanged.
    void controlsEditHeldCounter_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("detail");

        QTest::newRow("direction") << "directionCombo" << 1 << QByteArray("direction")
                                   << QByteArray("up") << QByteArray("Count: Up Seconds");
        QTest::newRow("style") << "styleCombo" << 4 << QByteArray("style") << QByteArray("clock")
                               << QByteArray("Count: Down Clock");
        QTest::newRow("sound") << "soundCombo" << 2 << QByteArray("sound") << QByteArray("frame0")
                               << QByteArray("Count: Down Seconds");
        QTest::newRow("background") << "backgroundCombo" << 1 << QByteArray("background")
                                    << QByteArray("none") << QByteArray("Count: Down Seconds");
    }

    void controlsEditHeldCounter()
    {
        QFETCH(QString, control);
        QFETCH(int, index);
        QFETCH(QByteArray, property);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, detail);
        CountProducerWidget maker;
        std::unique_ptr<Mlt::Producer> clip(maker.newProducer(mlt().profile()));
        CountProducerWidget panel;
        panel.setProducer(clip.get());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        choose(panel.findChild<QComboBox*>(control), index);
        // The keyboard passes through the entries in between, and each step is announced: style
        // index 4 gives four signals.
        QCOMPARE(changed.count(), index);
        QCOMPARE(QByteArray(clip->get(property.constData())), value);
        QCOMPARE(QByteArray(clip->get("kadrion:detail")), detail);

        QTest::mouseClick(Form(panel).drop, Qt::LeftButton);
        QCOMPARE(clip->get_int("drop"), 0);
        QCOMPARE(changed.count(), index + 1);

        // Without a held clip the controls only change the panel.
        CountProducerWidget loose;
        loose.show();
        QSignalSpy looseChanged(&loose, SIGNAL(producerChanged(Mlt::Producer*)));
        choose(loose.findChild<QComboBox*>(control), index);
        QCOMPARE(looseChanged.count(), 0);
    }

    void durationEdit()
    {
        CountProducerWidget maker;
        std::unique_ptr<Mlt::Producer> clip(maker.newProducer(mlt().profile()));
        CountProducerWidget panel;
        panel.setProducer(clip.get());
        QSignalSpy reopened(&panel, SIGNAL(producerReopened(bool)));
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        Form form(panel);

        // The same length: nothing rebuilt.
        emit form.duration->editingFinished();
        QCOMPARE(reopened.count(), 0);
        QCOMPARE(changed.count(), 0);

        // setValue() does not emit editingFinished, which belongs to the user's typing, so the
        // test emits it. 75 frames become out 74 and 3 seconds.
        form.duration->setValue(75);
        emit form.duration->editingFinished();
        QCOMPARE(reopened.count(), 1);
        QCOMPARE(reopened.at(0).at(0).toBool(), false);
        QCOMPARE(changed.count(), 1);
        // The test still holds the same clip, so the new length was written into it and not into a
        // replacement.
        QCOMPARE(clip->get_length(), 75);
        QCOMPARE(clip->get_int("out"), 74);
        QCOMPARE(QByteArray(clip->get("length")), QByteArray("00:00:03.000"));
    }

    void presetRoundTripWithoutDropFrame()
    {
        CountProducerWidget panel;
        Form form(panel);
        form.drop->setChecked(false);
        form.style->setCurrentIndex(3);
        form.duration->setValue(125);
        // The click below asks for the preset's name in a dialog, so the answer has to be arranged
        // first.
        TestSupport::answerNext<QInputDialog>([](QInputDialog* d) {
            d->setTextValue("no drop");
            d->accept();
        });
        QTest::mouseClick(panel.findChild<QPushButton*>("savePresetButton"), Qt::LeftButton);
        // 125 frames are 5 seconds with out 124. drop is stored as 0 and not left out, so that
        // loading can clear the box.
        QCOMPARE(TestSupport::readFile(folder() + "/no drop"),
                 QByteArray("---\ndirection: down\nstyle: timecode\nsound: 2pop\nbackground: clock\n"
                            "drop: 0\nlength: \"00:00:05.000\"\nout: 124\nin: 0\n...\n"));
        QCOMPARE(form.presets->currentText(), QString("no drop"));

        // Another panel holding a counter chooses it.
        CountProducerWidget maker;
        std::unique_ptr<Mlt::Producer> clip(maker.newProducer(mlt().profile()));
        CountProducerWidget other;
        other.setProducer(clip.get());
        QSignalSpy changed(&other, SIGNAL(producerChanged(Mlt::Producer*)));
        Form otherForm(other);
        const int index = otherForm.presets->findText("no drop");
        QVERIFY(index > 0);
        // Setting the index from code does not emit activated, which is sent for user choices, so
        // it is emitted by hand.
        otherForm.presets->setCurrentIndex(index);
        emit otherForm.presets->activated(index);
        // A preset changes several properties but is announced once.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!otherForm.drop->isChecked());
        QCOMPARE(otherForm.style->currentText(), QString("Timecode"));
        QCOMPARE(otherForm.duration->value(), 125);
        QCOMPARE(countProps(*clip),
                 QString("down timecode 2pop clock drop=0 length=00:00:05.000 out=124 in=0"));
        QCOMPARE(QByteArray(clip->get("kadrion:detail")), QByteArray("Count: Down Timecode"));
    }

    // A style that matches no entry, whether unknown or in the wrong case, is still written to the
    // clip as it stands, while the combo shows nothing (index -1). A preset without a direction or
    // without a style is ignored whole: the clip stays at down and seconds. The files use two
    // notations the engine reads, key=value and YAML.
    void oddPresets_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("styleIndex");
        QTest::addColumn<QByteArray>("heldStyle");

        QTest::newRow("unknown style")
            << QByteArray("direction=up\nstyle=bogus\nsound=silent\nbackground=none\ndrop=0\nlength=50\n")
            << true << -1 << QByteArray("bogus");
        QTest::newRow("wrong case") << QByteArray("direction=up\nstyle=Clock\n") << true << -1
                                    << QByteArray("Clock");
        QTest::newRow("no direction") << QByteArray("style=clock\n") << false << 0
                                      << QByteArray("seconds");
        QTest::newRow("no style") << QByteArray("---\ndirection: up\n...\n") << false << 0
                                  << QByteArray("seconds");
    }

    void oddPresets()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, applied);
        QFETCH(int, styleIndex);
        QFETCH(QByteArray, heldStyle);
        QDir().mkpath(folder());
        {
            // The inner scope closes the file, so it is complete before the panel lists and loads
            // it.
            QFile f(folder() + "/odd");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        CountProducerWidget maker;
        std::unique_ptr<Mlt::Producer> clip(maker.newProducer(mlt().profile()));
        CountProducerWidget panel;
        panel.setProducer(clip.get());
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        Form form(panel);
        const int index = form.presets->findText("odd");
        emit form.presets->activated(index);
        QCOMPARE(changed.count(), applied ? 1 : 0);
        QCOMPARE(form.style->currentIndex(), styleIndex);
        QCOMPARE(QByteArray(clip->get("style")), heldStyle);
        QCOMPARE(QByteArray(clip->get("direction")), QByteArray(applied ? "up" : "down"));
        // With index -1 the combo has no text, so the detail ends after the direction and its
        // space.
        if (applied)
            QCOMPARE(QByteArray(clip->get("kadrion:detail")),
                     QByteArray(styleIndex < 0 ? "Count: Up " : "Count: Up Clock"));
        // A counter with unknown text still plays.
        std::unique_ptr<Mlt::Frame> frame(clip->get_frame());
        QVERIFY(frame && frame->is_valid());
        // Presets stay in the folder between tests, so the odd one is taken away again.
        QFile::remove(folder() + "/odd");
    }
};

QTEST_MAIN(TestCountProducerWidget)
#include "tst_countproducerwidget.moc"
