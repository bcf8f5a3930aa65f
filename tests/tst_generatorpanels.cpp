/*
 * Checks the widgets that create and edit generator sources of the MLT engine. Panels are built by
 * name through the factory or directly, and values are followed both ways: form to new producer,
 * producer to form, and a control change to the held producer and its change signal. MLT wrappers
 * share one engine object, so a change made by the panel shows in the test's own producer. The
 * session's data folder is set to a temporary one before a panel exists, because panels with
 * presets write a file when built. Rows for services the engine lacks are skipped.
 */
#include <QtTest>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTemporaryDir>

#include <Mlt.h>

#include <memory>

#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/blipproducerwidget.h"
#include "widgets/colorbarswidget.h"
#include "widgets/sourcepanelfactory.h"
#include "widgets/plasmawidget.h"
#include "widgets/toneproducerwidget.h"

using Props = QMap<QString, QString>;
// The alias is needed here: the comma in QMap<QString, QString> would split the macro's argument
// in two.
Q_DECLARE_METATYPE(Props)
Q_DECLARE_METATYPE(Mlt::Producer*)

namespace {

// Signals are named as strings because the panels are known here just as QWidget. The text must
// match the declared signature, or a spy on it is invalid.
const char* kProducerChanged = SIGNAL(producerChanged(Mlt::Producer*));
const char* kModified = SIGNAL(modified());

QWidget* makePanel(const QString& name)
{
    // There is no parent, so the caller owns the panel and has to delete it.
    return SourcePanelFactory::create(name, nullptr);
}

AbstractProducerWidget* panelInterface(QWidget* w)
{
    // A cast across from QWidget to the producer interface, which needs the run-time type. It
    // gives null for a widget that does not implement the interface.
    return dynamic_cast<AbstractProducerWidget*>(w);
}

// Numbers compare as numbers (the engine may print 0.9 as "0.9" or "0.900000").
void compareProperties(Mlt::Properties& p, const Props& expected)
{
    // A failing check returns from this helper alone: the test is marked failed, but the caller
    // goes on.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // A marker for a property that must not exist at all, which an empty expected value could
        // not say.
        if (it.value() == "<unset>") {
            QVERIFY2(!p.property_exists(name.constData()), name.constData());
            continue;
        }
        QVERIFY2(p.property_exists(name.constData()), name.constData());
        bool numeric = false;
        const double number = it.value().toDouble(&numeric);
        // qFuzzyCompare is relative and does not work against 0, so both sides are moved up by 1.
        // An expected "0" then compares 1.0 with 1.0.
        if (numeric)
            QVERIFY2(qFuzzyCompare(1.0 + p.get_double(name.constData()), 1.0 + number),
                     qPrintable(it.key() + " = " + p.get(name.constData())));
        else
            QCOMPARE(QString::fromUtf8(p.get(name.constData())), it.value());
    }
}

// The value a control shows, whatever its kind.
QVariant controlValue(QWidget* control)
{
    // A combo box has no property called value, so its index is used; spin boxes and dials both
    // have one.
    if (auto combo = qobject_cast<QComboBox*>(control))
        return combo->currentIndex();
    return control->property("value");
}

} // namespace

class TestGeneratorPanels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appData;
    // A second profile for rendering and melt runs, while the controller's own profile stays at
    // full size.
    Mlt::Profile m_small;

    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }

    bool engineHas(const QString& service)
    {
        // The list is a new object handed to the caller, so it is freed here.
        std::unique_ptr<Mlt::Properties> list(mlt().repository()->producers());
        return list && list->property_exists(service.toUtf8().constData());
    }

    QString presetFile(const QString& panel, const QString& preset)
    {
        // Follows the layout the panels use: a folder named after the panel, with one file for
        // each preset.
        return m_appData.filePath("presets/" + panel + '/' + preset);
    }

    // The panel's "(defaults)" preset chosen from its preset bar as the user would.
    void chooseDefaultsPreset(QWidget* panel)
    {
        // A failed QVERIFY leaves this helper early, and the caller's comparisons then show that
        // the form was not reset.
        auto combo = panel->findChild<QComboBox*>("presetCombo");
        QVERIFY(combo);
        const int index = combo->findText("(defaults)");
        QVERIFY(index >= 0);
        // Changing the index in code does not emit activated, which Qt keeps for a user's choice,
        // so it is emitted by hand.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

private slots:
    void initTestCase()
    {
        // Fixes the decimal point before a spin box is created. In a locale with a decimal comma,
        // typing "0.29" would not be read as 0.29.
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_appData.isValid());
        // Has to come before the first panel, so that preset files land in the temporary folder
        // and not in the user's data.
        KadrionSettings::setAppDataForSession(m_appData.path());
        // Lets a signal spy store the pointer argument, which controlEditsProducer reads back.
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        mlt().setProfile("atsc_1080p_25");
        // Frames are rendered small to keep the test quick.
        m_small.set_width(320);
        // 320 by 180 with square pixels is exactly 16:9, so the size agrees with the display
        // aspect set below.
        m_small.set_height(180);
        m_small.set_frame_rate(25, 1);
        m_small.set_sample_aspect(1, 1);
        m_small.set_display_aspect(16, 9);
        m_small.set_progressive(1);
    }

    // newProducer builds the right service with the form's values, which can be rendered.
    void newProducer_data()
    {
        // The rows hold the values of an untouched form, so a changed default in a panel shows up
        // here.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("hasVideo");
        QTest::addColumn<Props>("expected");

        QTest::newRow("noise") << "NoiseWidget" << "noise" << true
                               << Props{{"kadrion:caption", "Noise"}, {"kadrion:detail", "Noise"}};
        QTest::newRow("ising") << "IsingWidget" << "frei0r.ising0r" << true
                               << Props{{"0", "0"}, {"1", "1"}, {"2", "1"}, {"kadrion:caption", "Ising Model"},
                                        {"kadrion:detail", "Ising Model"}};
        QTest::newRow("lissajous") << "LissajousWidget" << "frei0r.lissajous0r" << true
                                   << Props{{"0", "0"}, {"1", "0"}, {"kadrion:caption", "Lissajous"},
                                            {"kadrion:detail", "Lissajous"}};
        QTest::newRow("plasma") << "PlasmaWidget" << "frei0r.plasma" << true
                                << Props{{"0", "1"}, {"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}, {"5", "1"},
                                         {"kadrion:caption", "Plasma"}, {"kadrion:detail", "Plasma"}};
        // Square pixels: no aspect parameter; a still-image default length of 4 s.
        QTest::newRow("color bars") << "ColorBarsWidget" << "frei0r.test_pat_B" << true
                                    << Props{{"0", "4"}, {"1", "<unset>"}, {"out", "99"},
                                             {"kadrion:caption", "SMPTE color bars"},
                                             {"kadrion:detail", "SMPTE color bars"}};
        QTest::newRow("tone") << "ToneProducerWidget" << "tone" << false
                              << Props{{"frequency", "1000"}, {"level", "0"}, {"kadrion:caption", "Audio Tone"},
                                       {"kadrion:detail", "Tone: 1000Hz 0dB"}};
        QTest::newRow("blip flash") << "BlipProducerWidget" << "blipflash" << true
                                    << Props{{"period", "1"}, {"force_seekable", "1"},
                                             {"kadrion:caption", "Blip Flash"}, {"kadrion:detail", "Period: 1s"}};
    }

    void newProducer()
    {
        QFETCH(QString, panel);
        QFETCH(QString, service);
        QFETCH(bool, hasVideo);
        QFETCH(Props, expected);
        // QSKIP ends the current row, and the remaining rows still run.
        if (!engineHas(service))
            QSKIP(qPrintable("the engine has no " + service));

        std::unique_ptr<QWidget> w(makePanel(panel));
        QCOMPARE(w->objectName(), panel);
        // newProducer hands over a new object, so the test owns and frees it. The panel does not
        // hold it until setProducer is called.
        std::unique_ptr<Mlt::Producer> p(panelInterface(w.get())->newProducer(mlt().profile()));
        QVERIFY(p && p->is_valid());
        QCOMPARE(QString(p->get("mlt_service")), service);
        // For the color bars, 4 s at 25 frames a second are 100 frames, counted from 0, so the
        // expected out point is 99.
        compareProperties(*p, expected);

        // One frame of each kind the generator makes.
        std::unique_ptr<Mlt::Producer> small(panelInterface(w.get())->newProducer(m_small));
        // The same form has to work with another profile too, so this producer is made anew and
        // not taken from the first.
        QVERIFY(small->is_valid());
        std::unique_ptr<Mlt::Frame> frame(small->get_frame());
        QVERIFY(frame && frame->is_valid());
        if (hasVideo) {
            // Format, width and height are passed by reference and may come back changed, so the
            // size is checked after the call.
            mlt_image_format format = mlt_image_rgba;
            int width = m_small.width();
            int height = m_small.height();
            QVERIFY(frame->get_image(format, width, height));
            QCOMPARE(width, 320);
            QCOMPARE(height, 180);
        }
        mlt_audio_format audioFormat = mlt_audio_s16;
        int frequency = 48000;
        int channels = 2;
        // At 25 frames a second and 48000 Hz, the first frame holds 48000 / 25 = 1920 samples for
        // each channel.
        int samples = mlt_audio_calculate_frame_samples(25, frequency, 0);
        // The cast fits interleaved 16-bit samples, the format asked for above.
        const auto* audio = static_cast<const int16_t*>(frame->get_audio(audioFormat, frequency, channels, samples));
        QVERIFY(audio);
        QVERIFY(samples > 0);
        if (service == "tone") {
            // A full-scale 1 kHz sine is anything but silence.
            int peak = 0;
            // Both channels lie in one buffer, so 1920 samples and 2 channels give 3840 values to
            // look at.
            for (int i = 0; i < samples * channels; ++i)
                peak = qMax(peak, qAbs(int(audio[i])));
            QVERIFY2(peak > 16000, qPrintable(QString::number(peak)));
        }
    }

    // Every source of the Open Other menu's generators plays a second in melt.
    void everyGeneratorRendersInMelt_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("service");
        // Rows come from the factory's own table, so a generator added there is tested without a
        // change here.
        for (const SourcePanelFactory::Generator& g : SourcePanelFactory::generators()) {
            // Captures are live devices, not generators.
            if (qstrcmp(g.name, "decklink") && qstrcmp(g.name, "device"))
                QTest::newRow(g.name) << QString(g.panel) << QString(g.service);
        }
    }

    void everyGeneratorRendersInMelt()
    {
        QFETCH(QString, panel);
        QFETCH(QString, service);
        if (!engineHas(service))
            QSKIP(qPrintable("the engine has no " + service));
        std::unique_ptr<QWidget> w(makePanel(panel));
        // Built with the small profile, the same one the XML consumer below is given.
        std::unique_ptr<Mlt::Producer> p(panelInterface(w.get())->newProducer(m_small));
        QVERIFY(p && p->is_valid());
        // Nothing of the program's own beyond the source's name and detail.
        for (int i = 0; i < p->count(); ++i) {
            // Covers the properties the service sets as well as those from the panel, since the
            // whole list is walked.
            const QByteArray name = p->get_name(i);
            if (name.startsWith("kadrion:"))
                QVERIFY2(name == "kadrion:caption" || name == "kadrion:detail", name.constData());
        }
        // Both ends count, so 0 to 24 is 25 frames, the number expected from melt below.
        p->set_in_and_out(0, 24);
        const QString path = m_appData.filePath(panel + ".mlt");
        // The xml consumer writes the project to the given path instead of showing it. It must be
        // connected to the producer before it runs.
        Mlt::Consumer xml(m_small, "xml", path.toUtf8().constData());
        xml.connect(*p);
        xml.run();
        QCOMPARE(TestSupport::meltFrameCount(path), 25);
    }

    // setProducer shows the producer's own values and writes nothing back.
    void setProducerLoadsForm_data()
    {
        // The values column is what the producer holds before loading, and the shown column is
        // what the controls must display after it.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("service");
        QTest::addColumn<Props>("values");
        QTest::addColumn<Props>("shown"); // control object name -> value

        // A dial shows a hundred times its property, so 0.25 gives 25. Property 1 is not given,
        // and its dial is expected at 0.
        QTest::newRow("ising") << "IsingWidget" << "frei0r.ising0r" << Props{{"0", "0.25"}, {"2", "0.5"}}
                               << Props{{"tempSpinner", "0.25"}, {"tempDial", "25"}, {"spontGrowthSpinner", "0.5"},
                                        {"spontGrowthDial", "50"}, {"borderGrowthDial", "0"}};
        QTest::newRow("lissajous") << "LissajousWidget" << "frei0r.lissajous0r" << Props{{"0", "0.4"}, {"1", "0.8"}}
                                   << Props{{"xratioSpinner", "0.4"}, {"xratioDial", "40"},
                                            {"yratioSpinner", "0.8"}, {"yratioDial", "80"}};
        // 0.29 and 0.57 are not exact in binary; the form still shows them as given.
        QTest::newRow("plasma") << "PlasmaWidget" << "frei0r.plasma"
                                << Props{{"0", "0.29"}, {"1", "0.57"}, {"2", "0.58"}, {"3", "0"}, {"4", "0.37"},
                                         {"5", "1"}}
                                << Props{{"speed1Spinner", "0.29"}, {"speed1Dial", "29"}, {"speed2Dial", "57"},
                                         {"speed3Dial", "58"}, {"speed4Dial", "0"}, {"move1Spinner", "0.37"},
                                         {"move2Dial", "100"}};
        QTest::newRow("color bars") << "ColorBarsWidget" << "frei0r.test_pat_B" << Props{{"0", "6"}}
                                    << Props{{"comboBox", "6"}};
        QTest::newRow("tone") << "ToneProducerWidget" << "tone" << Props{{"frequency", "440"}, {"level", "-12"}}
                              << Props{{"frequencySpinBox", "440"}, {"levelSpinBox", "-12"}};
        QTest::newRow("blip flash") << "BlipProducerWidget" << "blipflash" << Props{{"period", "3"}}
                                    << Props{{"periodSpinBox", "3"}};
    }

    void setProducerLoadsForm()
    {
        QFETCH(QString, panel);
        QFETCH(QString, service);
        QFETCH(Props, values);
        QFETCH(Props, shown);
        if (!engineHas(service))
            QSKIP(qPrintable("the engine has no " + service));

        // Made straight from the engine and not by a panel, so the values below are not mixed with
        // form defaults.
        Mlt::Producer producer(mlt().profile(), service.toUtf8().constData());
        QVERIFY(producer.is_valid());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            producer.set(it.key().toUtf8().constData(), it.value().toUtf8().constData());

        std::unique_ptr<QWidget> w(makePanel(panel));
        // The tone panel has modified() and the others in this table have producerChanged. A spy
        // on a signal that does not exist would count 0 and prove nothing.
        auto signal = w->metaObject()->indexOfSignal("modified()") >= 0 ? kModified : kProducerChanged;
        QSignalSpy changed(w.get(), signal);
        // The spy is already listening, so a signal sent during loading would be counted.
        panelInterface(w.get())->setProducer(&producer);

        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            auto control = w->findChild<QWidget*>(it.key());
            QVERIFY2(control, qPrintable(it.key()));
            // Numbers are compared instead of text, so an index, a dial's integer and a spin box's
            // double go through one check.
            QVERIFY2(qFuzzyCompare(1.0 + controlValue(control).toDouble(), 1.0 + it.value().toDouble()),
                     qPrintable(it.key() + " shows " + controlValue(control).toString()));
        }
        // Loading is no edit: the producer keeps its values and nothing is announced.
        QCOMPARE(changed.count(), 0);
        // Detects rounding on the way through the form, such as 0.29 coming back as 0.28 or 0.30.
        compareProperties(producer, values);
        // The panel holds its own reference on the same service.
        QVERIFY(panelInterface(w.get())->producer());
        // The wrapper objects may differ, so the engine pointers inside them are compared.
        QCOMPARE(panelInterface(w.get())->producer()->get_producer(), producer.get_producer());
    }

    // A key press on a form control changes the held producer and announces it.
    void controlEditsProducer_data()
    {
        // Rows name one edited property and often one untouched neighbour, so a write to the wrong
        // property fails too.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<Props>("expected");
        QTest::addColumn<bool>("modifiedSignal");

        QTest::newRow("ising temperature spinner")
            << "IsingWidget" << "frei0r.ising0r" << "tempSpinner" << int(Qt::Key_Up)
            << Props{{"0", "0.1"}, {"1", "1.00"}} << false;
        // A page step on the dial is 10 of its 100 positions. Page Up from 0 therefore gives 10,
        // written as 0.1, and Page Down from 100 gives 0.9.
        QTest::newRow("lissajous dial") << "LissajousWidget" << "frei0r.lissajous0r" << "yratioDial"
                                        << int(Qt::Key_PageUp) << Props{{"1", "0.1"}, {"0", "0.00"}} << false;
        QTest::newRow("plasma dial") << "PlasmaWidget" << "frei0r.plasma" << "speed3Dial" << int(Qt::Key_PageDown)
                                     << Props{{"2", "0.9"}, {"0", "1.00"}} << false;
        // The form starts at index 4, so one step down gives 5, and both caption and detail must
        // follow the new type.
        QTest::newRow("color bars type")
            << "ColorBarsWidget" << "frei0r.test_pat_B" << "comboBox" << int(Qt::Key_Down)
            << Props{{"0", "5"}, {"kadrion:caption", "Philips PM5544"}, {"kadrion:detail", "Philips PM5544"}} << false;
        QTest::newRow("tone frequency")
            << "ToneProducerWidget" << "tone" << "frequencySpinBox" << int(Qt::Key_Up)
            << Props{{"frequency", "1001"}, {"level", "0"}, {"kadrion:detail", "Tone: 1001Hz 0dB"}} << true;
        QTest::newRow("tone level") << "ToneProducerWidget" << "tone" << "levelSpinBox" << int(Qt::Key_Down)
                                    << Props{{"level", "-1"}, {"kadrion:detail", "Tone: 1000Hz -1dB"}} << true;
        // The period starts at 1, so one step up gives 2 and the detail text is rebuilt from it.
        QTest::newRow("blip period") << "BlipProducerWidget" << "blipflash" << "periodSpinBox" << int(Qt::Key_Up)
                                     << Props{{"period", "2"}, {"kadrion:detail", "Period: 2s"}} << false;
    }

    void controlEditsProducer()
    {
        QFETCH(QString, panel);
        QFETCH(QString, service);
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(Props, expected);
        QFETCH(bool, modifiedSignal);
        if (!engineHas(service))
            QSKIP(qPrintable("the engine has no " + service));

        std::unique_ptr<QWidget> w(makePanel(panel));
        auto* iface = panelInterface(w.get());
        std::unique_ptr<Mlt::Producer> p(iface->newProducer(mlt().profile()));
        // From here on the panel holds the producer. Without this call a key press would move the
        // form and change nothing in p.
        iface->setProducer(p.get());
        w->show();

        // Created after setProducer, so just the key press is counted.
        QSignalSpy changed(w.get(), modifiedSignal ? kModified : kProducerChanged);
        // Guards the count below: a wrong signal name in the table fails here with a clear cause.
        QVERIFY(changed.isValid());
        auto widget = w->findChild<QWidget*>(control);
        QVERIFY(widget);
        QTest::keyClick(widget, Qt::Key(key));

        // Spinner and dial update each other, and that echo must not produce a second signal.
        QCOMPARE(changed.count(), 1);
        // The signal carries the panel's own handle, not the pointer passed to setProducer.
        if (!modifiedSignal)
            QCOMPARE(changed.first().first().value<Mlt::Producer*>(), iface->producer());
        // The caller's handle sees the change: both name one engine service.
        compareProperties(*p, expected);
        // The changed service must still be able to give a frame.
        std::unique_ptr<Mlt::Frame> frame(p->get_frame());
        QVERIFY(frame && frame->is_valid());
    }

    // Without a held producer a control only moves the form; the next producer has the value.
    void controlWithoutProducer()
    {
        // setProducer is never called here, so the panel has nothing to write to.
        PlasmaWidget w;
        QSignalSpy changed(&w, kProducerChanged);
        auto dial = w.findChild<QDial*>("move1Dial");
        // Page Down takes the dial from 100 to 90, and the spinner follows to 0.9.
        QTest::keyClick(dial, Qt::Key_PageDown);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(w.findChild<QDoubleSpinBox*>("move1Spinner")->value(), 0.9);
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        // The text is compared here, because the panel writes its numbers with two decimals.
        QCOMPARE(QString(p->get("4")), QString("0.90"));
        QCOMPARE(QString(p->get("0")), QString("1.00"));
    }

    // Typed values survive the dial round trip; every dial step is one announced write.
    void dialPair()
    {
        PlasmaWidget w;
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        w.setProducer(p.get());
        auto spinner = w.findChild<QDoubleSpinBox*>("speed1Spinner");
        auto dial = w.findChild<QDial*>("speed1Dial");
        QSignalSpy changed(&w, kProducerChanged);

        // Selects the old text so that the typed characters replace it instead of joining it.
        spinner->selectAll();
        QTest::keyClicks(spinner, "0.29");
        QCOMPARE(spinner->value(), 0.29);
        // In binary, 0.29 * 100 comes out just below 29, so cutting off the fraction would give
        // 28. The dial value has to be rounded.
        QCOMPARE(dial->value(), 29);
        QCOMPARE(p->get_double("0"), 0.29);

        // Typing goes through several texts on the way to 0.29 and may announce more than once, so
        // the count starts again before the dial moves.
        changed.clear();
        dial->setValue(37);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(p->get_double("0"), 0.37);
        // The spinner follows the dial, and the single signal above shows that this did not write
        // a second time.
        QCOMPARE(spinner->value(), 0.37);

        // Spinners hold only 0.00 to 1.00.
        spinner->setValue(1.5);
        QCOMPARE(spinner->value(), 1.0);
        // The dial follows the clamped value of 1.0, not the 1.5 that was asked for.
        QCOMPARE(dial->value(), 100);
    }

    void colorBarsAspect_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<QString>("expected");

        // The five values are 1 to 5 times the first one: 8:9 is the third, and 3 * 0.1428591837
        // gives 0.4285775511.
        QTest::newRow("16:15") << 16 << 15 << "0.14285918370262432";
        QTest::newRow("64:45") << 64 << 45 << "0.28571836740524864";
        QTest::newRow("8:9") << 8 << 9 << "0.42857755110787293";
        QTest::newRow("32:27") << 32 << 27 << "0.5714367348104973";
        QTest::newRow("4:3") << 4 << 3 << "0.7142959185131216";
        // An aspect outside the five known ones leaves the parameter unset, just as square pixels
        // do.
        QTest::newRow("10:11") << 10 << 11 << "<unset>";
        QTest::newRow("square") << 1 << 1 << "<unset>";
    }

    void colorBarsAspect()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(QString, expected);
        if (!engineHas("frei0r.test_pat_B"))
            QSKIP("the engine has no frei0r.test_pat_B");
        Mlt::Profile profile("dv_pal");
        // Replaces the profile's own pixel aspect. It has to happen before newProducer, which
        // picks the parameter from the profile it is given.
        profile.set_sample_aspect(num, den);
        ColorBarsWidget w;
        std::unique_ptr<Mlt::Producer> p(w.newProducer(profile));
        QVERIFY(p->is_valid());
        // Looks at this one property, and the helper treats the expected text as a number unless
        // it is the unset marker.
        compareProperties(*p, Props{{"1", expected}});
    }

    // Picking a preset while a producer is held edits the producer through the same controls.
    void defaultsPresetRestoresForm_data()
    {
        // The changed value differs from the default in each row, so a preset that did nothing
        // would be noticed. Panels without a preset bar have no row.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("changed");
        QTest::addColumn<double>("defaultValue");
        QTest::addColumn<QString>("property");

        QTest::newRow("ising") << "IsingWidget" << "frei0r.ising0r" << "borderGrowthSpinner" << 0.3 << 1.0 << "1";
        QTest::newRow("lissajous") << "LissajousWidget" << "frei0r.lissajous0r" << "xratioSpinner" << 0.6 << 0.0
                                   << "0";
        QTest::newRow("plasma") << "PlasmaWidget" << "frei0r.plasma" << "move2Spinner" << 0.2 << 1.0 << "5";
        // The columns are doubles for all panels; QVariant turns 440.0 into an int for an integer
        // spin box.
        QTest::newRow("tone") << "ToneProducerWidget" << "tone" << "frequencySpinBox" << 440.0 << 1000.0
                              << "frequency";
        QTest::newRow("blip flash") << "BlipProducerWidget" << "blipflash" << "periodSpinBox" << 5.0 << 1.0
                                    << "period";
    }

    void defaultsPresetRestoresForm()
    {
        QFETCH(QString, panel);
        QFETCH(QString, service);
        QFETCH(QString, control);
        QFETCH(double, changed);
        QFETCH(double, defaultValue);
        QFETCH(QString, property);
        if (!engineHas(service))
            QSKIP(qPrintable("the engine has no " + service));

        // A defaults file edited by hand is written anew, as YAML, when the panel is built.
        TestSupport::writeFile(presetFile(panel, "(defaults)"), "edited=1\n");
        // The panel is built after the edited file is in place, since building is what rewrites
        // it.
        std::unique_ptr<QWidget> w(makePanel(panel));
        const QByteArray defaults = TestSupport::readFile(presetFile(panel, "(defaults)"));
        // The YAML header shows the new format, and the missing word shows that the old text was
        // replaced and not added to.
        QVERIFY2(defaults.startsWith("---\n") && !defaults.contains("edited"), defaults.constData());

        auto* iface = panelInterface(w.get());
        std::unique_ptr<Mlt::Producer> p(iface->newProducer(mlt().profile()));
        iface->setProducer(p.get());
        auto widget = w->findChild<QWidget*>(control);
        QVERIFY(widget);
        // Setting the value property runs the control's setter and its signals, so the held
        // producer is written as with a real edit.
        widget->setProperty("value", changed);
        QCOMPARE(p->get_double(property.toUtf8().constData()), changed);

        // The producer is still held, so the preset has to reach the form and the engine object
        // alike.
        chooseDefaultsPreset(w.get());
        QCOMPARE(widget->property("value").toDouble(), defaultValue);
        QCOMPARE(p->get_double(property.toUtf8().constData()), defaultValue);
    }

    // Missing preset values read as 0 and are clamped by the controls.
    void emptyPresetClamps()
    {
        Mlt::Properties empty;
        ToneProducerWidget tone;
        tone.loadPreset(empty);
        // The missing frequency reads as 0, which is below the box's minimum, so 20 is shown.
        QCOMPARE(tone.findChild<QSpinBox*>("frequencySpinBox")->value(), 20);
        // Here 0 lies within the range and stays as it is.
        QCOMPARE(tone.findChild<QSpinBox*>("levelSpinBox")->value(), 0);
        // The preset given gets the detail of what the form now shows.
        QCOMPARE(QString(empty.get("kadrion:detail")), QString("Tone: 20Hz 0dB"));

        Mlt::Properties none;
        BlipProducerWidget blip;
        // Moves the box off its default first; otherwise a load that did nothing would also leave
        // it at 1.
        blip.findChild<QSpinBox*>("periodSpinBox")->setValue(4);
        blip.loadPreset(none);
        // The missing period reads as 0 and is raised to the minimum of 1.
        QCOMPARE(blip.findChild<QSpinBox*>("periodSpinBox")->value(), 1);
        QCOMPARE(QString(none.get("kadrion:detail")), QString("Period: 1s"));
    }

    // Tone: one announced change per edit, detail follows both values.
    void toneDetail()
    {
        ToneProducerWidget w;
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        w.setProducer(p.get());
        // Placed after setProducer, so the count covers the edit alone.
        QSignalSpy modified(&w, kModified);
        w.findChild<QSpinBox*>("frequencySpinBox")->setValue(440);
        QCOMPARE(modified.count(), 1);
        QCOMPARE(p->get_int("frequency"), 440);
        QCOMPARE(QString(p->get("kadrion:detail")), QString("Tone: 440Hz 0dB"));
        // The caption names the kind of source and does not change with its values, unlike the
        // detail.
        QCOMPARE(QString(p->get("kadrion:caption")), QString("Audio Tone"));
    }

    void blipSuffixAndSeekable()
    {
        BlipProducerWidget w;
        auto spin = w.findChild<QSpinBox*>("periodSpinBox");
        // The text is the untranslated one, so no translation may be loaded when this runs.
        QCOMPARE(spin->suffix(), QString(" second(s)"));
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        // Depends on force_seekable, which newProducer sets to 1 on this service.
        QVERIFY(mlt().isSeekable(p.get()));
    }

    // The panels that the window wires by name declare exactly their change signal.
    void declaredSignals_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("producerChanged");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("presetBar");

        // Noise has no values to edit, so it has neither a change signal nor presets.
        QTest::newRow("noise") << "NoiseWidget" << false << false << false;
        QTest::newRow("ising") << "IsingWidget" << true << false << true;
        QTest::newRow("lissajous") << "LissajousWidget" << true << false << true;
        QTest::newRow("plasma") << "PlasmaWidget" << true << false << true;
        QTest::newRow("color bars") << "ColorBarsWidget" << true << false << false;
        // The tone panel is the one row with modified(), so code that connects by name has to
        // treat it apart from the others.
        QTest::newRow("tone") << "ToneProducerWidget" << false << true << true;
        QTest::newRow("blip flash") << "BlipProducerWidget" << true << false << true;
    }

    void declaredSignals()
    {
        QFETCH(QString, panel);
        QFETCH(bool, producerChanged);
        QFETCH(bool, modified);
        QFETCH(bool, presetBar);
        std::unique_ptr<QWidget> w(makePanel(panel));
        const QMetaObject* mo = w->metaObject();
        // indexOfSignal gives -1 for an unknown name. The signature must be written in Qt's
        // normalized form, without extra spaces.
        QCOMPARE(mo->indexOfSignal("producerChanged(Mlt::Producer*)") >= 0, producerChanged);
        QCOMPARE(mo->indexOfSignal("modified()") >= 0, modified);
        // The preset bar is found by its object name, so renaming it in a panel breaks this check.
        QCOMPARE(w->findChild<QWidget*>("preset") != nullptr, presetBar);
        // The defaults file goes with the bar: a panel that has one writes the file when built,
        // and one without leaves none.
        QCOMPARE(QFile::exists(presetFile(panel, "(defaults)")), presetBar);
    }
};

// Creates the application object that widgets need before it runs the tests.
QTEST_MAIN(TestGeneratorPanels)
#include "tst_generatorpanels.moc"
