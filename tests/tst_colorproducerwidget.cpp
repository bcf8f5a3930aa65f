/*
 * Drives the colour clip panel through its own widgets and checks the label, the properties of the
 * clip it holds and the pixel the engine renders. A test usually makes a clip with colorClip(),
 * hands it to the panel, changes it with pickColor() or the preset combo, and reads the result
 * back through Form and the clip. With a held clip a change is written into that clip and
 * announced by producerChanged; without one it waits in the panel for newProducer(). initTestCase
 * must run first, as every panel built writes its presets below the application data folder, which
 * all tests share.
 */
#include <QtTest>
#include "testsupport.h"
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "settings.h"
#include "widgets/colorproducerwidget.h"
#include "widgets/servicepresetwidget.h"

#include <functional>
#include <memory>

namespace {

// The first pixel of a frame of the producer, as RGBA.
QColor firstPixel(Mlt::Producer& producer)
{
    // get_frame() hands over a frame that the caller must delete, hence the unique_ptr.
    std::unique_ptr<Mlt::Frame> frame(producer.get_frame());
    if (!frame)
        return QColor();
    // Format, width and height are passed by reference and the engine may change them, so the
    // format is checked again before the bytes are read as RGBA.
    mlt_image_format format = mlt_image_rgba;
    int width = 16;
    int height = 9;
    const uint8_t* image = frame->get_image(format, width, height);
    if (!image || format != mlt_image_rgba)
        return QColor();
    // Rows are stored from the top, four bytes to a pixel, so the first four are the top left
    // corner.
    return QColor(image[0], image[1], image[2], image[3]);
}

// The engine rounds colours on their way through its image conversion.
bool near(const QColor& a, const QColor& b)
{
    // An invalid colour from firstPixel() has components of 0 and would pass as transparent black
    // without the isValid() test. Each channel may be off by 2: 253 matches 255, 252 does not.
    const bool close = a.isValid() && qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2
                       && qAbs(a.blue() - b.blue()) <= 2 && qAbs(a.alpha() - b.alpha()) <= 2;
    if (!close)
        qWarning() << "pixel" << a.name(QColor::HexArgb) << "expected" << b.name(QColor::HexArgb);
    return close;
}

// The panel's fields, looked up once by object name. The panel owns the widgets, so a Form must
// not be used after its panel is gone; a name that is not found gives null.
struct Form {
    QLineEdit* name;
    QPushButton* button;
    QLabel* label;
    QComboBox* presets;
    explicit Form(QWidget& w)
        : name(w.findChild<QLineEdit*>("lineEdit"))
        , button(w.findChild<QPushButton*>("colorButton"))
        , label(w.findChild<QLabel*>("colorLabel"))
        , presets(w.findChild<QComboBox*>("presetCombo"))
    {
    }
};

} // namespace

Q_DECLARE_METATYPE(QColor)

// The colour clip panel with real "color" producers: what it builds, shows,
// writes into a held clip and keeps as presets.
class TestColorProducerWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Set in initTestCase; folder() is only meaningful after that.
    QString m_appData;

    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }
    // The subfolder carries the panel's object name, so it has to match what
    // freshPanelMakesTransparentClip checks.
    QString folder() const { return m_appData + "/presets/ColorProducerWidget"; }

    std::unique_ptr<Mlt::Producer> colorClip(const char* resource, const char* caption = nullptr,
                                             const char* detail = nullptr)
    {
        // Opened as a plain colour and given its resource afterwards, so the property can hold any
        // text, even one that looks like a path.
        std::unique_ptr<Mlt::Producer> p(new Mlt::Producer(mlt().profile(), "color:"));
        p->set("resource", resource);
        // A null argument leaves the property unset, which is how a clip that was never named
        // looks.
        if (caption)
            p->set("kadrion:caption", caption);
        if (detail)
            p->set("kadrion:detail", detail);
        return p;
    }

    // Clicks the colour button and answers the dialog with the given colour. The answer is set up
    // before the click, since the dialog opens during it.
    void pickColor(ColorProducerWidget& panel, const QColor& color, bool accept = true)
    {
        TestSupport::answerNext<QColorDialog>([=](QColorDialog* d) {
            // Without the alpha option the dialog could not offer the transparency that the rules
            // below depend on.
            QVERIFY(d->testOption(QColorDialog::ShowAlphaChannel));
            d->setCurrentColor(color);
            if (accept)
                d->accept();
            else
                d->reject();
        });
        QTest::mouseClick(Form(panel).button, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_appData = m_root.filePath("app");
        KadrionSettings::setAppDataForSession(m_appData);
        // QSignalSpy finds the argument type of producerChanged by this name.
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        mlt().setProfile("atsc_1080p_25");
    }

    void freshPanelMakesTransparentClip()
    {
        ColorProducerWidget panel;
        Form form(panel);
        QCOMPARE(panel.objectName(), QString("ColorProducerWidget"));
        QCOMPARE(form.name->text(), QString("Color"));
        // The label shows a word for #00000000, and the same word becomes the caption and detail
        // of a new clip.
        QCOMPARE(form.label->text(), QString("transparent"));
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(mlt().profile()));
        QVERIFY(p && p->is_valid());
        QCOMPARE(QByteArray(p->get("mlt_service")), QByteArray("color"));
        QCOMPARE(QByteArray(p->get("resource")), QByteArray("#00000000"));
        QCOMPARE(QByteArray(p->get("mlt_image_format")), QByteArray("rgba"));
        QCOMPARE(QByteArray(p->get("kadrion:caption")), QByteArray("transparent"));
        QCOMPARE(QByteArray(p->get("kadrion:detail")), QByteArray("transparent"));
        // Compares the engine's own handles: the clip must use the profile it was given and not a
        // copy.
        QVERIFY(p->get_profile() == mlt().profile().get_profile());
        // "out" is the last frame, counted from 0. At 25 fps a duration of 4 seconds would be 100
        // frames and an out point of 99.
        const int frames = qRound(mlt().profile().fps() * KadrionSettings::singleton().imageDuration());
        QCOMPARE(p->get_int("out"), frames - 1);
        QVERIFY(near(firstPixel(*p), QColor(0, 0, 0, 0)));
    }

    // The built-in presets are written each time a panel is built, so a changed "(defaults)" file
    // is replaced with the built-in colour.
    void buildingWritesBuiltInPresets()
    {
        QDir().mkpath(folder());
        {
            // The inner block closes the file, and so flushes it, before the panel writes to the
            // same path.
            QFile edited(folder() + "/(defaults)");
            QVERIFY(edited.open(QIODevice::WriteOnly));
            edited.write("resource=#FF00FF00\n");
        }
        ColorProducerWidget panel;
        QCOMPARE(TestSupport::readFile(folder() + "/(defaults)"), QByteArray("---\nresource: \"#00000000\"\n...\n"));
        QCOMPARE(TestSupport::readFile(folder() + "/black"), QByteArray("---\nresource: \"#FF000000\"\n...\n"));
        QCOMPARE(TestSupport::readFile(folder() + "/transparent"), QByteArray("---\nresource: \"#00000000\"\n...\n"));
        Form form(panel);
        QStringList items;
        for (int i = 0; i < form.presets->count(); ++i)
            items << form.presets->itemText(i);
        // The whole list is compared, so a preset left behind by another test would fail here. The
        // first entry is blank and stands for no preset.
        QCOMPARE(items, QStringList({"", "(defaults)", "black", "transparent"}));
    }

    void colorDialogRules_data()
    {
        QTest::addColumn<QByteArray>("start"); // resource of the held clip
        QTest::addColumn<QColor>("picked");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");

        // A new colour picked with alpha 0 is taken as opaque: 255,0,0,0 over #00000000 gives
        // #FFFF0000. Otherwise a choice made from a transparent start would stay invisible.
        QTest::newRow("red from transparent is opaque")
            << QByteArray("#00000000") << QColor(255, 0, 0, 0) << true << "#FFFF0000"
            << "color: black; background-color: #ff0000";
        // Picking the same transparent black again also counts as a wish for a visible colour.
        QTest::newRow("transparent black again is opaque black")
            << QByteArray("#00000000") << QColor(0, 0, 0, 0) << true << "#FF000000"
            << "color: white; background-color: #000000";
        // Here red, green and blue are those of the held clip, so only the alpha was moved, and
        // the 0 is kept.
        QTest::newRow("only alpha lowered stays transparent")
            << QByteArray("#FF336699") << QColor(0x33, 0x66, 0x99, 0) << true << "#00336699"
            << "color: black; background-color: #336699";
        // Alpha 128 is 80 in hex and leads the text. The style sheet drops it and paints the label
        // opaque.
        QTest::newRow("half alpha kept") << QByteArray("#FFFF0000") << QColor(0, 0, 255, 128)
                                         << true << "#800000FF"
                                         << "color: black; background-color: #0000ff";
        // White text is used on dark colours only: #000064 gets it, while the full blue of the row
        // above gets black.
        QTest::newRow("dark colour, white text") << QByteArray("#FFFFFFFF") << QColor(0, 0, 100)
                                                 << true << "#FF000064"
                                                 << "color: white; background-color: #000064";
    }

    void colorDialogRules()
    {
        QFETCH(QByteArray, start);
        QFETCH(QColor, picked);
        QFETCH(bool, accept);
        QFETCH(QString, text);
        QFETCH(QString, style);
        ColorProducerWidget panel;
        // Both texts differ from the colour, so the checks below can tell that a pick replaces a
        // typed name as well.
        auto clip = colorClip(start.constData(), "My clip", "something");
        panel.setProducer(clip.get());
        // Attached after setProducer(), so only the signal caused by the pick is counted.
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        pickColor(panel, picked, accept);
        Form form(panel);
        QCOMPARE(form.label->text(), text);
        QCOMPARE(form.label->styleSheet(), style);
        QCOMPARE(changed.count(), 1);
        // The held clip is the caller's clip: same engine service, new colour, name replaced.
        QCOMPARE(QByteArray(clip->get("resource")), text.toLatin1());
        QCOMPARE(QString(clip->get("kadrion:caption")), text);
        QCOMPARE(QString(clip->get("kadrion:detail")), text);
        // The eight-digit text is parsed as alpha, red, green, blue, so the rendered pixel is
        // checked for its transparency too.
        QVERIFY(near(firstPixel(*clip), QColor(text)));
    }

    void cancelledDialogChangesNothing()
    {
        ColorProducerWidget panel;
        auto clip = colorClip("#FF00FF00", "Green", "#FF00FF00");
        panel.setProducer(clip.get());
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        // The dialog holds red when it is rejected; neither the clip nor the label may take it.
        pickColor(panel, Qt::red, false);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(QByteArray(clip->get("resource")), QByteArray("#FF00FF00"));
        QCOMPARE(Form(panel).label->text(), QString("#FF00FF00"));
        // Without a held clip a pick only changes the panel; newProducer takes it.
        ColorProducerWidget fresh;
        // A fresh panel starts transparent, so blue with alpha 0 turns opaque by the same rule as
        // for a held clip.
        pickColor(fresh, QColor(0, 0, 255, 0));
        std::unique_ptr<Mlt::Producer> p(fresh.newProducer(mlt().profile()));
        QCOMPARE(QByteArray(p->get("resource")), QByteArray("#FF0000FF"));
        QVERIFY(near(firstPixel(*p), QColor(0, 0, 255, 255)));
    }

    void showsExistingClip_data()
    {
        QTest::addColumn<QByteArray>("resource");
        QTest::addColumn<QByteArray>("caption");
        QTest::addColumn<QByteArray>("detail");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shownName");

        // A caption that differs from the detail is a typed name and is shown as it is.
        QTest::newRow("typed name kept") << QByteArray("#FF112233") << QByteArray("Intro")
                                         << QByteArray("#FF112233") << "#FF112233" << "Intro";
        // A caption equal to the detail was made from the colour, so the field shows the default
        // name instead.
        QTest::newRow("caption is colour") << QByteArray("#FF112233") << QByteArray("#FF112233")
                                           << QByteArray("#FF112233") << "#FF112233" << "Color";
        QTest::newRow("no caption") << QByteArray("#00000000") << QByteArray() << QByteArray()
                                    << "transparent" << "Color";
        // A colour may be given by name; the label always shows it in hex with its alpha.
        QTest::newRow("colour name") << QByteArray("red") << QByteArray() << QByteArray()
                                     << "#FFFF0000" << "Color";
        // Folder and extension are ignored when the colour is read: what counts is the #FF00FF00
        // between them.
        QTest::newRow("path-like resource") << QByteArray("/some/dir/#FF00FF00.png")
                                            << QByteArray("Café") << QByteArray("")
                                            << "#FF00FF00" << "Café";
    }

    void showsExistingClip()
    {
        QFETCH(QByteArray, resource);
        QFETCH(QByteArray, caption);
        QFETCH(QByteArray, detail);
        QFETCH(QString, label);
        QFETCH(QString, shownName);
        // Empty cells become null pointers, so those properties are left unset instead of being
        // set to an empty text.
        auto clip = colorClip(resource.constData(), caption.isEmpty() ? nullptr : caption.constData(),
                              detail.isEmpty() ? nullptr : detail.constData());
        ColorProducerWidget panel;
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        panel.setProducer(clip.get());
        QCOMPARE(Form(panel).label->text(), label);
        QCOMPARE(Form(panel).name->text(), shownName);
        // Only showing: the clip is not rewritten.
        QCOMPARE(changed.count(), 0);
        // get() returns null for an unset property; the null QByteArray made from it equals an
        // empty one, so rows without a caption pass too.
        QCOMPARE(QByteArray(clip->get("kadrion:caption")), caption);
        QCOMPARE(QByteArray(clip->get("resource")), resource);
    }

    void renamingHeldClip()
    {
        auto clip = colorClip("#FF112233", "#FF112233", "#FF112233");
        ColorProducerWidget panel;
        panel.setProducer(clip.get());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy modified(&panel, SIGNAL(modified()));
        Form form(panel);

        // Called by name through the meta-object. It selects the whole text, so the keys typed
        // next replace "Color" instead of being added to it.
        QMetaObject::invokeMethod(&panel, "rename");
        QCOMPARE(form.name->selectedText(), QString("Color"));
        QTest::keyClicks(form.name, "Title");
        QTest::keyClick(form.name, Qt::Key_Return);
        // The five typed letters count for nothing by themselves: the name is committed once, by
        // Return.
        QCOMPARE(modified.count(), 1);
        QCOMPARE(QByteArray(clip->get("kadrion:caption")), QByteArray("Title"));

        form.name->clear();
        QTest::keyClick(form.name, Qt::Key_Return);
        QCOMPARE(modified.count(), 2);
        // An emptied name falls back to the colour text as caption, while the field returns to its
        // default. This is the same pairing that showsExistingClip reads.
        QCOMPARE(QByteArray(clip->get("kadrion:caption")), QByteArray("#FF112233"));
        QCOMPARE(form.name->text(), QString("Color"));

        // A typed name goes into a new clip too.
        form.name->clear();
        // No Return this time: newProducer() reads the field directly, so an uncommitted name
        // counts.
        QTest::keyClicks(form.name, "Opening");
        std::unique_ptr<Mlt::Producer> p(panel.newProducer(mlt().profile()));
        QCOMPARE(QByteArray(p->get("kadrion:caption")), QByteArray("Opening"));
        QCOMPARE(QByteArray(p->get("kadrion:detail")), QByteArray("#FF112233"));
    }

    void presetsApplyToHeldClip()
    {
        auto clip = colorClip("#FF112233", "Intro", "#FF112233");
        ColorProducerWidget panel;
        panel.setProducer(clip.get());
        QSignalSpy changed(&panel, SIGNAL(producerChanged(Mlt::Producer*)));
        Form form(panel);
        const int black = form.presets->findText("black");
        form.presets->setCurrentIndex(black);
        // Setting the index does not emit activated(), which stands for the user's choice. The
        // single producerChanged shows that the preset is applied once.
        emit form.presets->activated(black);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(form.label->text(), QString("#FF000000"));
        QCOMPARE(QByteArray(clip->get("resource")), QByteArray("#FF000000"));
        // The typed name stays; the detail follows the colour.
        QCOMPARE(QByteArray(clip->get("kadrion:caption")), QByteArray("Intro"));
        QCOMPARE(QByteArray(clip->get("kadrion:detail")), QByteArray("#FF000000"));
        QVERIFY(near(firstPixel(*clip), QColor(0, 0, 0, 255)));

        // Round trip of a user's preset: saved from the panel, chosen again later.
        pickColor(panel, QColor(0x10, 0x20, 0x30));
        auto* bar = panel.findChild<ServicePresetWidget*>("preset");
        QVERIFY(bar->savePreset(panel.getPreset(), "navy"));
        QCOMPARE(TestSupport::readFile(folder() + "/navy"), QByteArray("---\nresource: \"#FF102030\"\n...\n"));
        // A second panel, built after the file was saved, so its combo lists the new preset.
        ColorProducerWidget other;
        Form otherForm(other);
        const int navy = otherForm.presets->findText("navy");
        // Index 0 is the blank entry and -1 means not found, so a real preset is above 0.
        QVERIFY(navy > 0);
        // Only the signal is sent and the combo's own index does not move, so the panel has to use
        // the index passed along.
        emit otherForm.presets->activated(navy);
        QCOMPARE(otherForm.label->text(), QString("#FF102030"));
        std::unique_ptr<Mlt::Producer> p(other.newProducer(mlt().profile()));
        QCOMPARE(QByteArray(p->get("resource")), QByteArray("#FF102030"));

        // Deleted through the bar: the file goes.
        otherForm.presets->setCurrentIndex(otherForm.presets->findText("navy"));
        // The answer to the confirmation is prepared before the click that brings it up.
        TestSupport::answerNext<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QTest::mouseClick(other.findChild<QPushButton*>("deletePresetButton"), Qt::LeftButton);
        QVERIFY(!QFile::exists(folder() + "/navy"));
        QCOMPARE(otherForm.presets->findText("navy"), -1);
    }

    void holdsItsOwnHandle()
    {
        ColorProducerWidget panel;
        panel.setProducer(nullptr); // nothing held: nothing happens
        QVERIFY(!panel.producer());

        auto clip = colorClip("#FF00FF00");
        const int refs = clip->ref_count();
        panel.setProducer(clip.get());
        // Handing over the same clip twice must leave one extra reference, not two: the panel
        // drops its old handle when it takes the new one.
        panel.setProducer(clip.get());
        QCOMPARE(clip->ref_count(), refs + 1);
        // The panel's wrapper is a different object around the same engine producer, so edits
        // reach the caller's clip while each side can let go on its own.
        QVERIFY(panel.producer() != clip.get());
        QVERIFY(panel.producer()->get_producer() == clip->get_producer());
        // The caller may drop its handle; the panel's stays valid.
        clip.reset();
        QVERIFY(panel.producer()->is_valid());
        QCOMPARE(QByteArray(panel.producer()->get("resource")), QByteArray("#FF00FF00"));
        // A null producer makes the panel release its handle.
        panel.setProducer(nullptr);
        QVERIFY(!panel.producer());
    }

    void switchingClipsLeavesTheFirstAlone()
    {
        auto first = colorClip("#FF00FF00", "First", "#FF00FF00");
        auto second = colorClip("#FFFF0000", "Second", "#FFFF0000");
        ColorProducerWidget panel;
        panel.setProducer(first.get());
        // Loading the second clip fills the fields again; those changes must not be written into
        // the clip held until then.
        panel.setProducer(second.get());
        QCOMPARE(QByteArray(first->get("resource")), QByteArray("#FF00FF00"));
        QCOMPARE(QByteArray(first->get("kadrion:caption")), QByteArray("First"));
        QCOMPARE(Form(panel).name->text(), QString("Second"));
        QVERIFY(panel.producer()->get_producer() == second->get_producer());
    }
};

QTEST_MAIN(TestColorProducerWidget)
#include "tst_colorproducerwidget.moc"
