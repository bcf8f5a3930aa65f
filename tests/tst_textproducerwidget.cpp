/*
 * Drives the text clip panel through its public calls and its child widgets, and checks the colour
 * clip and text filter that result. A test sets the panel up with a preset, typed text or the
 * modal colour dialog, then has newProducer() build a clip from that state; after setProducer() an
 * edit goes to the held clip and producerChanged announces it. initTestCase() moves the app data
 * folder, where the preset files live, into a temporary directory before a panel exists. init()
 * skips the tests when the engine lacks the services they need.
 */
#include <QtTest>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <Mlt.h>

#include <functional>
#include <memory>

#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/textproducerwidget.h"

// Lets a QVariant carry the pointer, so that colorDialogWithProducer() can take it out of the
// recorded signal arguments with value<Mlt::Producer*>().
Q_DECLARE_METATYPE(Mlt::Producer*)

class TestTextProducerWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appData;

    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }

    bool engineHasTextServices()
    {
        std::unique_ptr<Mlt::Properties> producers(mlt().repository()->producers());
        std::unique_ptr<Mlt::Properties> filters(mlt().repository()->filters());
        return producers->property_exists("color") && filters->property_exists("dynamictext");
    }

    static QLabel* colorLabel(QWidget& w) { return w.findChild<QLabel*>("colorLabel"); }
    static QPlainTextEdit* textEdit(QWidget& w) { return w.findChild<QPlainTextEdit*>("plainTextEdit"); }

    std::unique_ptr<Mlt::Filter> textFilter(Mlt::Producer& p)
    {
        return std::unique_ptr<Mlt::Filter>(Mlt::Controller::getFilter("dynamicText", &p));
    }

    // Chooses a preset of the panel's bar the way the user does.
    void choosePreset(QWidget& w, const QString& name)
    {
        auto combo = w.findChild<QComboBox*>("presetCombo");
        QVERIFY(combo);
        const int index = combo->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        combo->setCurrentIndex(index);
        // QComboBox sends activated only for a choice made by the user, and setCurrentIndex() does
        // not count as one, so the signal is emitted by hand. It goes out even if the index was
        // already current.
        emit combo->activated(index);
    }

    // Presses the colour button; `answer` runs on the colour dialog once it is shown.
    void runColorDialog(QWidget& w, std::function<void(QColorDialog*)> answer)
    {
        bool seen = false;
        // The timer has to be queued before the click: the click does not return until the modal
        // dialog has closed, and the zero timer fires inside the dialog's own event loop. That is
        // also why the locals can be captured by reference.
        QTimer::singleShot(0, this, [&] {
            auto dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            QVERIFY(dialog->testOption(QColorDialog::ShowAlphaChannel));
            answer(dialog);
        });
        QTest::mouseClick(w.findChild<QPushButton*>("colorButton"), Qt::LeftButton);
        // Catches a click that opened no dialog; the checks inside answer would then not have run.
        QVERIFY(seen);
    }

private slots:
    void initTestCase()
    {
        // Expected strings such as "0 811 1920 270.25 1" hold a decimal point, so the default
        // locale is fixed instead of coming from the machine.
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_appData.isValid());
        KadrionSettings::setAppDataForSession(m_appData.path());
        // The spies on producerChanged are set up by signature text, so the argument type is
        // looked up by name at run time and has to be registered under this spelling.
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        mlt().setProfile("atsc_1080p_25");
    }

    void init()
    {
        // A QSKIP in init() keeps the test function that follows from running, so the tests need
        // no check of their own.
        if (!engineHasTextServices())
            QSKIP("the engine has no color producer or dynamictext filter");
    }

    void argbColorName_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("name");
        QTest::newRow("opaque red") << QColor(255, 0, 0) << "#FFFF0000";
        // Alpha 0 alone does not give the word: red at alpha 0 keeps its hex name, while black at
        // alpha 0, two rows down, becomes "transparent".
        QTest::newRow("red, alpha 0") << QColor(255, 0, 0, 0) << "#00FF0000";
        QTest::newRow("opaque black") << QColor(0, 0, 0) << "#FF000000";
        QTest::newRow("transparent black") << QColor(0, 0, 0, 0) << "transparent";
        QTest::newRow("half blue") << QColor(0x12, 0x34, 0xab, 0x80) << "#801234AB";
    }

    // The way back is compared by rgba(), which looks at the four 8-bit channels and not at how
    // each QColor was made.
    void argbColorName()
    {
        QFETCH(QColor, color);
        QFETCH(QString, name);
        QCOMPARE(TextProducerWidget::argbColorName(color), name);
        // The name reads back as the same colour, through the producer's resource form.
        QCOMPARE(QColor(TextProducerWidget::colorNameToResource(name)).rgba(), color.rgba());
    }

    void colorNameToResource()
    {
        QCOMPARE(TextProducerWidget::colorNameToResource("transparent"), QString("#00000000"));
        QCOMPARE(TextProducerWidget::colorNameToResource("#FF000000"), QString("#FF000000"));
    }

    // The two rows stand on either side of the switch: grey 150 (hex 96) still gets black text,
    // 149 (hex 95) gets white. Moving the limit by one either way breaks a row.
    void labelTextContrast_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<QString>("style");
        QTest::newRow("value 150") << 150 << "color: black; background-color: #969696";
        QTest::newRow("value 149") << 149 << "color: white; background-color: #959595";
    }

    void labelTextContrast()
    {
        QFETCH(int, grey);
        QFETCH(QString, style);
        TextProducerWidget w;
        Mlt::Properties preset;
        preset.set("resource", TextProducerWidget::argbColorName(QColor(grey, grey, grey)).toLatin1().constData());
        w.loadPreset(preset);
        QCOMPARE(colorLabel(w)->styleSheet(), style);
    }

    // A fresh panel makes a transparent colour clip carrying the text filter.
    void newProducerRecipe()
    {
        TextProducerWidget w;
        QCOMPARE(colorLabel(w)->text(), QString("transparent"));
        QVERIFY(colorLabel(w)->styleSheet().isEmpty());
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        QVERIFY(p->is_valid());
        QCOMPARE(QString(p->get("mlt_service")), QString("color"));
        QCOMPARE(QString(p->get("resource")), QString("#00000000"));
        QCOMPARE(QString(p->get("mlt_image_format")), QString("rgba"));
        QCOMPARE(QString(p->get("kadrion:caption")), QString("transparent"));
        QCOMPARE(QString(p->get("kadrion:detail")), QString("transparent"));
        // Default still-image length: 4 s at 25 fps.
        QCOMPARE(p->get_out(), 99);

        // One filter of the panel's own beside the engine's normalising ones.
        int own = 0;
        // filter(i) hands out a new wrapper each time, freed at the end of the pass. A non-zero
        // _loader marks a filter the engine attached itself, and such a filter adds 0 to the
        // count.
        for (int i = 0; i < p->filter_count(); ++i) {
            std::unique_ptr<Mlt::Filter> f(p->filter(i));
            own += f->get_int("_loader") ? 0 : 1;
        }
        QCOMPARE(own, 1);
        auto filter = textFilter(*p);
        QVERIFY(filter);
        QCOMPARE(QString(filter->get("mlt_service")), QString("dynamictext"));
        QCOMPARE(QString(filter->get("argument")), QString("Edit your text using the Filters panel."));
        QCOMPARE(QString(filter->get("family")), QString("Verdana"));
        QCOMPARE(QString(filter->get("fgcolour")), QString("#ffffffff"));
        QCOMPARE(QString(filter->get("olcolour")), QString("#aa000000"));
        QCOMPARE(filter->get_int("outline"), 3);
        QCOMPARE(filter->get_int("weight"), 750);
        QCOMPARE(filter->get_int("kadrion:pointSize"), 60);
        QVERIFY(filter->get_int("size") > 60);
        // The bottom quarter at full width: 1080 * 3 / 4 = 810 for the top, 1080 / 4 = 270 for the
        // height.
        QCOMPARE(QString(filter->get("geometry")), QString("0 810 1920 270 1"));
        QCOMPARE(QString(filter->get("valign")), QString("top"));
        QCOMPARE(QString(filter->get("halign")), QString("center"));
        QCOMPARE(filter->get_in(), p->get_in());
        QCOMPARE(filter->get_out(), p->get_out());
    }

    void geometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("geometry");
        QTest::newRow("1080") << 1920 << 1080 << "0 810 1920 270 1";
        QTest::newRow("720") << 1280 << 720 << "0 540 1280 180 1";
        // The top is rounded and the height is not: 1081 * 0.75 = 810.75 becomes 811, while 1081 /
        // 4 stays 270.25.
        QTest::newRow("1081 high") << 1920 << 1081 << "0 811 1920 270.25 1";
        // 362 * 0.75 = 271.5 lies exactly half way and goes up to 272.
        QTest::newRow("half up") << 640 << 362 << "0 272 640 90.5 1";
    }

    void geometry()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, geometry);
        // Declared before the producer so that it is destroyed after it, since the producer keeps
        // a pointer to its profile.
        Mlt::Profile profile;
        profile.set_width(width);
        profile.set_height(height);
        profile.set_frame_rate(25, 1);
        TextProducerWidget w;
        std::unique_ptr<Mlt::Producer> p(w.newProducer(profile));
        QCOMPARE(QString(textFilter(*p)->get("geometry")), geometry);
    }

    // The typed text is drawn in white in the bottom quarter over the background.
    void rendersText()
    {
        Mlt::Profile profile;
        profile.set_width(640);
        profile.set_height(360);
        profile.set_frame_rate(25, 1);
        profile.set_sample_aspect(1, 1);
        profile.set_display_aspect(16, 9);
        profile.set_progressive(1);
        TextProducerWidget w;
        textEdit(w)->setPlainText(QString::fromUtf8("Qovra ÄÖ"));
        Mlt::Properties blue;
        blue.set("resource", "#FF0000FF");
        // An empty argument must leave the typed text alone; the check of the filter's argument
        // below relies on that.
        blue.set("argument", "");
        w.loadPreset(blue);
        QCOMPARE(colorLabel(w)->text(), QString("#FF0000FF"));
        std::unique_ptr<Mlt::Producer> p(w.newProducer(profile));
        QCOMPARE(QString::fromUtf8(textFilter(*p)->get("argument")), QString::fromUtf8("Qovra ÄÖ"));

        std::unique_ptr<Mlt::Frame> frame(p->get_frame());
        mlt_image_format format = mlt_image_rgba;
        int width = 640;
        int height = 360;
        // get_image() takes format, width and height by reference and may change them, so the
        // format is checked before the loop counts on four bytes a pixel. The pixels belong to the
        // frame, which has to outlive the last read.
        const uint8_t* image = frame->get_image(format, width, height);
        QVERIFY(image);
        QCOMPARE(format, mlt_image_rgba);
        int white = 0;
        int whiteAbove = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* px = image + 4 * (y * width + x);
                // Red, green and blue all have to be bright, so the blue background is not
                // counted. With a height of 360, rows from 270 on add to white and the rows above
                // to whiteAbove.
                if (px[0] > 200 && px[1] > 200 && px[2] > 200)
                    ++(y >= height * 3 / 4 ? white : whiteAbove);
            }
        }
        QVERIFY2(white > 100, qPrintable(QString::number(white)));
        QCOMPARE(whiteAbove, 0);
        // Away from the text the background colour shows.
        QCOMPARE(int(image[2]), 255);
        QCOMPARE(int(image[0]), 0);
    }

    // Rendered by melt from the saved clip, the text sits centred in the frame's bottom quarter.
    void meltDrawsTheTextCentredInTheBottomQuarter()
    {
        TextProducerWidget w;
        textEdit(w)->setPlainText("Qovra");
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        QCOMPARE(QString(textFilter(*p)->get("geometry")), QString("0 810 1920 270 1"));
        // In and out are inclusive, so this leaves the first frame alone and melt has one picture
        // to write.
        p->set_in_and_out(0, 0);
        const QString clip = m_appData.filePath("text.mlt");
        TestSupport::writeFile(clip, mlt().XML(p.get(), true).toUtf8());
        const QStringList frames = TestSupport::meltFrames(clip, m_appData.filePath("frames"));
        QCOMPARE(frames.size(), 1);
        const QImage image(frames.first());
        QCOMPARE(image.size(), QSize(1920, 1080));
        // Starts as a null rectangle; uniting that with a pixel gives just the pixel, so the loop
        // grows the bounding box of the bright pixels. If none is bright, the width stays 0 and
        // the first check fails.
        QRect text;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (QColor(image.pixel(x, y)).value() > 200)
                    text |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(text.width() > 100);
        QVERIFY2(text.top() >= 810, qPrintable(QString::number(text.top())));
        QVERIFY2(qAbs(text.center().x() - 960) < 30, qPrintable(QString::number(text.center().x())));
    }

    void presetFilesAndChoices()
    {
        const QString folder = m_appData.filePath("presets/TextProducerWidget/");
        // With one preset file gone, building the panel has to write it back, which the loop below
        // checks.
        QFile::remove(folder + "black");
        TextProducerWidget w;
        for (const char* name : {"(defaults)", "black", "transparent"})
            QVERIFY2(QFile::exists(folder + name), name);

        textEdit(w)->setPlainText("keep me");
        choosePreset(w, "black");
        QCOMPARE(colorLabel(w)->text(), QString("#FF000000"));
        QCOMPARE(colorLabel(w)->styleSheet(), QString("color: white; background-color: #000000"));
        // A colour-only preset keeps the typed text.
        QCOMPARE(textEdit(w)->toPlainText(), QString("keep me"));

        textEdit(w)->setPlainText("keep me");
        choosePreset(w, "(defaults)");
        QCOMPARE(colorLabel(w)->text(), QString("transparent"));
        QCOMPARE(textEdit(w)->toPlainText(), QString("keep me"));
    }

    void presetRoundTrip()
    {
        TextProducerWidget w;
        textEdit(w)->setPlainText(QString::fromUtf8("Zwei\nZeilen €"));
        Mlt::Properties red;
        red.set("resource", "#80FF0000");
        w.loadPreset(red);
        // Set again after loadPreset(), so the text to be saved is known whatever the preset did
        // to it.
        textEdit(w)->setPlainText(QString::fromUtf8("Zwei\nZeilen €"));
        Mlt::Properties saved = w.getPreset();
        QCOMPARE(QString(saved.get("resource")), QString("#80FF0000"));
        QCOMPARE(QString::fromUtf8(saved.get("argument")), QString::fromUtf8("Zwei\nZeilen €"));

        TextProducerWidget other;
        other.loadPreset(saved);
        QCOMPARE(colorLabel(other)->text(), QString("#80FF0000"));
        QCOMPARE(textEdit(other)->toPlainText(), QString::fromUtf8("Zwei\nZeilen €"));
    }

    // With a held producer a preset changes its colour and the text filter, and says so.
    void presetEditsHeldProducer()
    {
        TextProducerWidget w;
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        // The panel gets a plain pointer while p keeps ownership. The spy is made after this call,
        // so the counts below cover the presets alone.
        w.setProducer(p.get());
        QSignalSpy changed(&w, SIGNAL(producerChanged(Mlt::Producer*)));

        Mlt::Properties preset;
        preset.set("resource", "#FF00FF00");
        preset.set("argument", "Hello");
        w.loadPreset(preset);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QString(p->get("resource")), QString("#FF00FF00"));
        QCOMPARE(QString(p->get("kadrion:caption")), QString("#FF00FF00"));
        QCOMPARE(QString(textFilter(*p)->get("argument")), QString("Hello"));

        // An empty text keeps the filter's text but the colour still changes and is announced.
        Mlt::Properties colourOnly;
        colourOnly.set("resource", "#FFFF0000");
        colourOnly.set("argument", "");
        w.loadPreset(colourOnly);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(QString(p->get("resource")), QString("#FFFF0000"));
        QCOMPARE(QString(textFilter(*p)->get("argument")), QString("Hello"));
    }

    void colorDialog_data()
    {
        QTest::addColumn<QString>("startResource");
        QTest::addColumn<QColor>("picked"); // invalid: accept unchanged
        QTest::addColumn<QString>("shown");

        // From a start at alpha 0, an accepted colour that also has alpha 0 comes out opaque: here
        // 00 turns into FF though nothing was touched, and the next row does the same to 10, 20,
        // 30, which is 0A141E.
        QTest::newRow("transparent accepted unchanged") << "#00000000" << QColor() << "#FF000000";
        QTest::newRow("colour picked at alpha 0") << "#00000000" << QColor(10, 20, 30, 0) << "#FF0A141E";
        // The start is opaque and only the alpha was lowered, so the chosen 0 is kept and the
        // result is #000A141E.
        QTest::newRow("alpha lowered to 0 only") << "#FF0A141E" << QColor(10, 20, 30, 0) << "#000A141E";
        QTest::newRow("half alpha kept") << "#FF000000" << QColor(200, 100, 50, 128) << "#80C86432";
    }

    void colorDialog()
    {
        QFETCH(QString, startResource);
        QFETCH(QColor, picked);
        QFETCH(QString, shown);
        TextProducerWidget w;
        Mlt::Properties start;
        start.set("resource", startResource.toLatin1().constData());
        start.set("argument", "");
        w.loadPreset(start);

        runColorDialog(w, [&](QColorDialog* dialog) {
            QCOMPARE(dialog->currentColor().rgba(), QColor(startResource).rgba());
            if (picked.isValid())
                dialog->setCurrentColor(picked);
            dialog->accept();
        });
        QCOMPARE(colorLabel(w)->text(), shown);
        // No producer is held here, so the picked colour stays in the panel until newProducer()
        // writes it into a clip.
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        QCOMPARE(QString(p->get("resource")), shown);
    }

    void colorDialogWithProducer()
    {
        TextProducerWidget w;
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        // Written straight to the clip before the panel holds it. The panel's own colour is still
        // transparent, so it can learn this one only from the producer.
        p->set("resource", "#FF112233");
        w.setProducer(p.get());
        QSignalSpy changed(&w, SIGNAL(producerChanged(Mlt::Producer*)));

        // Cancelling changes nothing.
        runColorDialog(w, [](QColorDialog* dialog) { dialog->reject(); });
        QCOMPARE(changed.count(), 0);
        QCOMPARE(QString(p->get("resource")), QString("#FF112233"));

        // The dialog starts from the producer's colour.
        runColorDialog(w, [](QColorDialog* dialog) {
            QCOMPARE(dialog->currentColor(), QColor(0x11, 0x22, 0x33));
            dialog->setCurrentColor(QColor(0x44, 0x55, 0x66));
            dialog->accept();
        });
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<Mlt::Producer*>(), w.producer());
        QCOMPARE(QString(p->get("resource")), QString("#FF445566"));
        QCOMPARE(QString(p->get("kadrion:detail")), QString("#FF445566"));
    }

    // A preset file with a broken colour still loads and gives a usable clip.
    void brokenPresetColour()
    {
        const QString path = m_appData.filePath("presets/TextProducerWidget/broken");
        {
            // The inner block closes the file, so its contents are on disk before the panel below
            // is built and offers it as a preset.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("resource=not a colour\nargument=Text\n");
        }
        TextProducerWidget w;
        choosePreset(w, "broken");
        QCOMPARE(textEdit(w)->toPlainText(), QString("Text"));
        // Which colour replaces the unreadable one is left open; it only has to be shown in one of
        // the two forms argbColorName() yields.
        QVERIFY(colorLabel(w)->text().startsWith('#') || colorLabel(w)->text() == "transparent");
        std::unique_ptr<Mlt::Producer> p(w.newProducer(mlt().profile()));
        QVERIFY(p->is_valid());
        std::unique_ptr<Mlt::Frame> frame(p->get_frame());
        QVERIFY(frame->is_valid());
        QFile::remove(path);
    }
};

// QTEST_MAIN creates the application object that widgets need. The .moc include below is there
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestTextProducerWidget)
#include "tst_textproducerwidget.moc"
