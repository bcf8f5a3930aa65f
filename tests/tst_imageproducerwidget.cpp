/*
 * Drives the image panel through its child widgets and checks the outcome both on the panel and on
 * the MLT producer behind it. Most tests open a picture through the shared controller, hand the
 * controller's producer to a fresh panel, then act on a control and compare. The controller and
 * the settings are shared by all tests, so an opened clip stays current until something else
 * replaces it. An edit that rebuilds the clip shows as a new producer pointer in the controller
 * together with the panel's signals, while an edit in place keeps the pointer. Frame numbers
 * assume the 25 fps profile chosen at the start.
 */
#include <QtTest>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "proxymanager.h"
#include "settings.h"
#include "util.h"
#include "testsupport.h"
#include "dialogs/filedatedialog.h"
#include "widgets/imageproducerwidget.h"
#include "widgets/timespinbox.h"

#include <functional>
#include <memory>

using TestSupport::mlt;

// Lets a QVariant carry the pointer, so the arguments stored by a signal spy can be read back with
// value<Mlt::Producer*>().
Q_DECLARE_METATYPE(Mlt::Producer*)

namespace {

// Looks the controls up by object name once. The pointers belong to the panel, so a Form is built
// after its panel and must not be used once the panel is gone. A name that matches nothing gives
// null, which complete() turns into a plain test failure.
struct Form {
    QLineEdit* caption;
    QLabel* resolution;
    TimeSpinBox* duration;
    QPushButton* setDefault;
    QSpinBox* num;
    QSpinBox* den;
    QCheckBox* sequence;
    QSpinBox* repeat;
    QPushButton* reset;
    QPushButton* menu;
    explicit Form(QWidget& w)
        : caption(w.findChild<QLineEdit*>("filenameLabel"))
        , resolution(w.findChild<QLabel*>("resolutionLabel"))
        , duration(w.findChild<TimeSpinBox*>("durationSpinBox"))
        , setDefault(w.findChild<QPushButton*>("defaultDurationButton"))
        , num(w.findChild<QSpinBox*>("aspectNumSpinBox"))
        , den(w.findChild<QSpinBox*>("aspectDenSpinBox"))
        , sequence(w.findChild<QCheckBox*>("sequenceCheckBox"))
        , repeat(w.findChild<QSpinBox*>("repeatSpinBox"))
        , reset(w.findChild<QPushButton*>("resetButton"))
        , menu(w.findChild<QPushButton*>("menuButton"))
    {
    }
    bool complete() const
    {
        return caption && resolution && duration && setDefault && num && den && sequence && repeat
               && reset && menu;
    }
};

// Types a value into a spin box the way a user does: replace the text, press Enter.
void typeInto(QSpinBox* box, const QString& text)
{
    // Selecting everything first makes the first key replace the old number instead of adding to
    // it. Return then makes the box commit its text and emit editingFinished, the signal that
    // setValue() alone does not give.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// The visible entries of the next popup menu, which is then closed.
QStringList nextMenuEntries(const std::function<void()>& open)
{
    QStringList entries;
    // The timer has to be armed before open(), because a popup run with exec() blocks in its own
    // event loop and the timer fires inside that loop. The entries are therefore complete by the
    // time open() returns.
    QTimer::singleShot(50, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no popup on screen the list stays empty, and the caller's comparison fails instead
        // of hanging.
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            // Hidden actions remain in the menu's action list, so they are filtered out to match
            // what a user sees.
            if (action->isVisible())
                entries << action->text();
        }
        // Closing the menu ends its event loop and lets open() return.
        menu->close();
    });
    open();
    return entries;
}

} // namespace

// Qt Test calls the private slots in the order of declaration. A slot ending in _data fills the
// rows for its namesake, which then runs once for each row. Helpers must stay outside that section
// or they would be run as tests.
class TestImageProducerWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Path of the shared 320x240 picture. Its name holds no digits, which sequenceWithoutNumber()
    // relies on, and tests that need other names or want to delete the file work on copies.
    QString m_image;

    // Opens a file through the controller and shows the current producer in the panel.
    bool openInto(ImageProducerWidget& panel, const QString& path)
    {
        // open() reports success with 0, and the producer is checked as well because the panel is
        // about to be given it.
        if (mlt().open(path, path) != 0 || !mlt().producer())
            return false;
        panel.setProducer(mlt().producer());
        // A panel that took no producer makes the helper fail, so callers can go on to use
        // panel.producer() after a true result.
        return panel.producer() != nullptr;
    }

    // A folder holding copies of one picture under the given names.
    QString makeFolder(const QString& name, const QStringList& files)
    {
        const QString dir = m_root.filePath(name);
        QDir().mkpath(dir);
        // The bytes are the same whatever the name, so a file called IMG_0001.JPG still holds the
        // content of picture.png. Each caller uses its own folder name, which keeps stray files
        // out of the sequence counts.
        for (const QString& file : files)
            QFile::copy(m_image, dir + '/' + file);
        return dir;
    }

    // Pads each number with zeros to four digits: the pattern "img-%1.png" with 7 gives
    // "img-0007.png". The %04d patterns expected by the sequence tests depend on this width.
    static QStringList numbered(const QString& pattern, QList<int> numbers)
    {
        QStringList names;
        for (int n : numbers)
            names << pattern.arg(n, 4, 10, QChar('0'));
        return names;
    }

private slots:
    // The settings folder is moved into the temporary directory before the other steps, so the
    // tests do not write to the user's own settings. The profile is set before any producer is
    // built, because durations in frames depend on its rate.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        // A signal spy copies arguments into variants and looks their types up by name at run
        // time, so the pointer type is registered under the name used in the signal.
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        mlt().setProfile("atsc_1080p_25");
        m_image = TestSupport::makeImage(m_root.filePath("picture.png"), "320x240");
        QVERIFY(QFileInfo::exists(m_image));
    }

    // Runs before each test and each data row. defaultDuration() stores other values in the shared
    // settings, and the 100 frames expected elsewhere are 4 s at 25 fps.
    void init()
    {
        KadrionSettings::singleton().setImageDuration(4.0);
    }

    void constructionHidesUnreachableControls()
    {
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(form.complete());
        QCOMPARE(panel.objectName(), QString("ImageProducerWidget"));
        // isHidden() is true only for a widget that was hidden explicitly. The panel is never
        // shown here, so isVisible() would be false for every child and prove nothing.
        QVERIFY(form.sequence->isHidden());
        QVERIFY(form.repeat->isHidden());
        QVERIFY(!form.repeat->isEnabled());
        QVERIFY(panel.findChild<QPlainTextEdit*>("notesTextEdit")->isHidden());
        QVERIFY(panel.findChild<QPushButton*>("proxyButton")->isHidden());
        // An action's visible flag does not depend on a shown window, so it can be asked directly.
        QVERIFY(!panel.findChild<QAction*>("actionSetFileDate")->isVisible());
        QVERIFY(!panel.producer());
    }

    void setProducerFillsFields()
    {
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, m_image));
        // The panel was given this same producer, so reading its properties shows what has been
        // stored in the engine as well as in the fields.
        Mlt::Producer* p = mlt().producer();
        QCOMPARE(form.caption->text(), QString("picture.png"));
        QCOMPARE(QString(p->get("kadrion:caption")), QString("picture.png"));
        QCOMPARE(form.caption->toolTip(), QDir::toNativeSeparators(m_image));
        // The trailing blank is part of the label text. In captionKeptAndProxyMarked() the label
        // ends in the proxy marker instead.
        QCOMPARE(form.resolution->text(), QString("320x240 "));
        QCOMPARE(form.duration->value(), p->get_playtime());
        QCOMPARE(form.duration->value(), 100); // 4 s at 25 fps
        QCOMPARE(p->get_int("ttl"), 1);
        QCOMPARE(form.repeat->value(), 1);
        QVERIFY(!form.sequence->isChecked());
        QVERIFY(form.duration->isEnabled());
        QCOMPARE(form.num->value(), 1);
        QCOMPARE(form.den->value(), 1);
    }

    void pictureShowsItsSizeAndName()
    {
        // The blank in the name must not cut the caption short, and a size other than that of
        // m_image shows that the label follows the opened file.
        const QString vga = TestSupport::makeImage(m_root.filePath("vga picture.png"), "640x480");
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, vga));
        QCOMPARE(form.resolution->text(), QString("640x480 "));
        QCOMPARE(form.caption->text(), QString("vga picture.png"));
    }

    void captionKeptAndProxyMarked()
    {
        // This producer bypasses the controller, so its properties can be set before the panel
        // first sees it. It is declared ahead of the panel and so outlives it.
        Mlt::Producer p(mlt().profile(), m_image.toUtf8().constData());
        QVERIFY(p.is_valid());
        p.set("kadrion:caption", "My title");
        p.set("kadrion:proxy", 1);
        p.set("kadrion:resource", m_image.toUtf8().constData());
        p.set("kadrion:comment", "a note");
        // This mark makes the panel treat the producer as a clip on a timeline, which is why the
        // duration box is expected to be disabled below.
        p.set("_kadrion:multitrack-item", 1);
        ImageProducerWidget panel;
        Form form(panel);
        panel.setProducer(&p);
        QCOMPARE(form.caption->text(), QString("My title"));
        QVERIFY(form.resolution->text().endsWith(ImageProducerWidget::tr("(PROXY)")));
        QCOMPARE(panel.findChild<QPlainTextEdit*>("notesTextEdit")->toPlainText(), QString("a note"));
        QVERIFY(!form.duration->isEnabled());
    }

    // The rows fix the order of precedence: a complete pair of user numbers comes first, then the
    // forced ratio, then the engine's own ratio.
    void aspectShown_data()
    {
        QTest::addColumn<QString>("aspect");
        QTest::addColumn<QString>("force");
        QTest::addColumn<QString>("userNum");
        QTest::addColumn<QString>("userDen");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::newRow("square") << "1" << "" << "" << "" << 1 << 1;
        QTest::newRow("engine ratio") << "0.9" << "" << "" << "" << 900 << 1000;
        // The ratio is cut to thousandths, not rounded: 0.8889 times 1000 is 888.9 and shows as
        // 888 over 1000.
        QTest::newRow("forced wins") << "0.9" << "0.8889" << "" << "" << 888 << 1000;
        // A ratio of exactly 1 is shown as 1:1, not as 1000:1000.
        QTest::newRow("forced square") << "0.9" << "1" << "" << "" << 1 << 1;
        // The pair is shown as it was entered. Worked out from the forced ratio 1.0667 it would
        // read 1066:1000.
        QTest::newRow("user entry") << "0.9" << "1.0667" << "16" << "15" << 16 << 15;
        // A numerator without its denominator is ignored, so the engine's 0.5 is shown as
        // 500:1000.
        QTest::newRow("half an entry") << "0.5" << "" << "16" << "" << 500 << 1000;
    }

    void aspectShown()
    {
        QFETCH(QString, aspect);
        QFETCH(QString, force);
        QFETCH(QString, userNum);
        QFETCH(QString, userDen);
        QFETCH(int, num);
        QFETCH(int, den);
        Mlt::Producer p(mlt().profile(), m_image.toUtf8().constData());
        QVERIFY(p.is_valid());
        p.set("aspect_ratio", aspect.toLatin1().constData());
        // An empty column leaves the property unset, which is a different state from a property
        // set to an empty text.
        if (!force.isEmpty())
            p.set("force_aspect_ratio", force.toLatin1().constData());
        if (!userNum.isEmpty())
            p.set("kadrion_aspect_num", userNum.toLatin1().constData());
        if (!userDen.isEmpty())
            p.set("kadrion_aspect_den", userDen.toLatin1().constData());
        ImageProducerWidget panel;
        Form form(panel);
        // The spy is attached before setProducer(), so a signal sent while the boxes are being
        // filled would be counted too.
        QSignalSpy changed(&panel, &ImageProducerWidget::producerChanged);
        panel.setProducer(&p);
        QCOMPARE(form.num->value(), num);
        QCOMPARE(form.den->value(), den);
        // Showing writes nothing.
        QCOMPARE(changed.count(), 0);
        // For an unset property get() returns null, which becomes a null QString and compares
        // equal to the empty column.
        QCOMPARE(QString(p.get("force_aspect_ratio")), force);
        QCOMPARE(QString(p.get("kadrion_aspect_num")), userNum);
    }

    void aspectEdited_data()
    {
        QTest::addColumn<QString>("aspect");
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("den");
        QTest::addColumn<QString>("force"); // empty: nothing written
        QTest::newRow("half") << "1" << "1" << "2" << "0.5";
        // Ratios are stored with six significant digits, not six decimals: 2/3 becomes 0.666667,
        // 1000/3 becomes 333.333 and 64/45 becomes 1.42222.
        QTest::newRow("six digits") << "1" << "2" << "3" << "0.666667";
        QTest::newRow("wide") << "1" << "1000" << "3" << "333.333";
        // 1/2 equals the engine's ratio of 0.5, so there is nothing to force and the property
        // stays unset.
        QTest::newRow("same as engine") << "0.5" << "1" << "2" << "";
        QTest::newRow("pal wide") << "1" << "64" << "45" << "1.42222";
        QTest::newRow("four by three") << "1" << "4" << "3" << "1.33333";
    }

    void aspectEdited()
    {
        QFETCH(QString, aspect);
        QFETCH(QString, num);
        QFETCH(QString, den);
        QFETCH(QString, force);
        Mlt::Producer p(mlt().profile(), m_image.toUtf8().constData());
        QVERIFY(p.is_valid());
        p.set("aspect_ratio", aspect.toLatin1().constData());
        ImageProducerWidget panel;
        Form form(panel);
        panel.setProducer(&p);
        QSignalSpy changed(&panel, &ImageProducerWidget::producerChanged);
        {
            // Only the second box is typed, so only one ratio is ever seen.
            const QSignalBlocker blocker(form.num);
            // The blocker lives only to the end of this block. The first box changes silently, and
            // the panel reads both numbers once the second one is entered.
            form.num->setValue(num.toInt());
        }
        typeInto(form.den, den);
        // One signal is expected in each row, including the one where the ratio matches the engine
        // and no property is written.
        QCOMPARE(changed.count(), 1);
        // The signal carries the panel's own producer object, not the address of the caller's p.
        QCOMPARE(changed.last().at(0).value<Mlt::Producer*>(), panel.producer());
        // The held producer and the caller's one are the same engine producer.
        QCOMPARE(QString(p.get("force_aspect_ratio")), force);
        if (!force.isEmpty()) {
            QCOMPARE(QString(p.get("kadrion_aspect_num")), num);
            QCOMPARE(QString(p.get("kadrion_aspect_den")), den);
        }
    }

    void durationEdited_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("unchanged") << 100 << false;
        QTest::newRow("shorter") << 50 << true;
        // 400000 frames are 16000 s at 25 fps. The rebuilt clip must have its length raised along
        // with its out point, or the engine could not hold the requested range.
        QTest::newRow("longer than the engine length") << 400000 << true;
    }

    void durationEdited()
    {
        QFETCH(int, frames);
        QFETCH(bool, rebuilt);
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, m_image));
        // Kept to tell a rebuild from an edit in place. Once a rebuild has happened it is compared
        // only as an address and no longer dereferenced.
        Mlt::Producer* before = mlt().producer();
        const QString service = before->get("mlt_service");
        Mlt::Filter filter(mlt().profile(), "brightness");
        QVERIFY(filter.is_valid());
        // The filter and the forced ratio below stand for work already done on the clip. Both must
        // be carried over to the rebuilt producer.
        before->attach(filter);
        // The count is taken from the producer rather than assumed to be 1, since the engine may
        // have attached filters of its own.
        const int filtersBefore = before->filter_count();
        before->set("force_aspect_ratio", "1.5");
        QSignalSpy changed(&panel, &ImageProducerWidget::producerChanged);
        QSignalSpy reopened(&panel, &ImageProducerWidget::producerReopened);

        form.duration->setValue(frames);
        // Setting a value in code does not emit editingFinished, which normally follows Return or
        // loss of focus, so the test emits it.
        emit form.duration->editingFinished();

        // Finishing an edit at the value already in use must leave the clip alone: no signal and
        // the same producer pointer.
        if (!rebuilt) {
            QCOMPARE(changed.count(), 0);
            QCOMPARE(reopened.count(), 0);
            QCOMPARE(mlt().producer(), before);
            return;
        }
        QCOMPARE(reopened.count(), 1);
        QCOMPARE(reopened.at(0).at(0).toBool(), false);
        QCOMPARE(changed.count(), 1);
        Mlt::Producer* now = mlt().producer();
        QVERIFY(now && now != before);
        QCOMPARE(changed.at(0).at(0).value<Mlt::Producer*>(), now);
        QCOMPARE(now->get_in(), 0);
        // The out point is inclusive, so 50 frames starting at 0 end at frame 49.
        QCOMPARE(now->get_out(), frames - 1);
        QVERIFY(now->get_length() >= frames);
        QCOMPARE(QString(now->get("mlt_service")), service);
        QCOMPARE(QString(now->get("force_aspect_ratio")), QString("1.5"));
        QCOMPARE(now->filter_count(), filtersBefore);
        QCOMPARE(form.duration->value(), frames);
        // The panel wraps the engine producer in an object of its own. The wrappers differ, so the
        // engine pointers inside them are compared.
        QCOMPARE(panel.producer()->get_producer(), now->get_producer());
    }

    void timelineClipOnlyAnnounces()
    {
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, m_image));
        Mlt::Producer* current = mlt().producer();
        // The mark is set after the first setProducer(), so the producer is handed over again to
        // make the panel take notice of it.
        current->set("_kadrion:multitrack-item", 1);
        panel.setProducer(current);
        QVERIFY(!form.duration->isEnabled());
        QSignalSpy reopened(&panel, &ImageProducerWidget::producerReopened);
        // No real out point is -1, so a signal that never came cannot pass for a result.
        int announcedOut = -1;
        // The out point is read while the signal is being delivered. A spy would keep only the
        // pointer and show whatever the producer holds later.
        connect(&panel, &ImageProducerWidget::producerChanged, this,
                [&announcedOut](Mlt::Producer* p) { announcedOut = p->get_out(); });
        // A disabled box still accepts a value from code. Its 30 frames must be announced as out
        // point 29, while the producer in the controller is not replaced.
        form.duration->setValue(30);
        emit form.duration->editingFinished();
        QCOMPARE(announcedOut, 29);
        // Reset must not rebuild a timeline clip either, so the checks below cover both the
        // duration edit and this click.
        QTest::mouseClick(form.reset, Qt::LeftButton);
        QCOMPARE(reopened.count(), 0);
        QCOMPARE(mlt().producer(), current);
        QCOMPARE(panel.producer()->get_producer(), current->get_producer());
    }

    void resetDropsPanelProperties()
    {
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, m_image));
        // Typing 2 as the denominator asks for 1/2, which differs from the picture's own 1:1 and
        // so forces a ratio that reset can then remove.
        typeInto(form.den, "2");
        QVERIFY(mlt().producer()->get("force_aspect_ratio"));
        QSignalSpy changed(&panel, &ImageProducerWidget::producerChanged);
        QTest::mouseClick(form.reset, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        // A null result means that the property is gone, not merely zero. The producer is fetched
        // again because reset may have replaced it.
        QVERIFY(!mlt().producer()->get("force_aspect_ratio"));
        QCOMPARE(form.num->value(), 1);
        QCOMPARE(form.den->value(), 1);
    }

    void sequenceDetected_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<int>("count");
        QTest::newRow("five") << "five" << numbered("img-%1.png", {1, 2, 3, 4, 5}) << "img-0001.png"
                              << "img-%04d.png" << "0001" << 5;
        // The count is the number of files found, not the span of their numbers: ten files and
        // then number 50 give 11, although 39 numbers in between are missing.
        QTest::newRow("short gap passed over")
            << "gap" << numbered("IMG_%1.JPG", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 50}) << "IMG_0001.JPG"
            << "IMG_%04d.JPG" << "0001" << 11;
        // Numbers 4 to 103 are missing, a run of one hundred, so the search stops there and file
        // 104 is not counted.
        QTest::newRow("hundred missing ends it")
            << "far" << numbered("img-%1.png", {1, 2, 3, 104}) << "img-0001.png" << "img-%04d.png"
            << "0001" << 3;
        // The sequence starts at the opened picture. File 7 comes before it and is left out, so 8
        // and 9 give 2.
        QTest::newRow("starts later") << "later" << numbered("shot%1.png", {7, 8, 9}) << "shot0008.png"
                                      << "shot%04d.png" << "0008" << 2;
        QTest::newRow("digits only") << "digits" << numbered("%1.png", {1, 2}) << "0001.png"
                                     << "%04d.png" << "0001" << 2;
        // Only the last run of digits is the counter. The 2 in "take2" stays as text, and the run
        // "01" gives both the width in %02d and the start number.
        QTest::newRow("last run counts")
            << "tworuns" << QStringList {"take2-01.png", "take2-02.png", "take2-03.png"} << "take2-01.png"
            << "take2-%02d.png" << "01" << 3;
    }

    void sequenceDetected()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        QFETCH(QString, first);
        QFETCH(QString, pattern);
        QFETCH(QString, begin);
        QFETCH(int, count);
        const QString dir = makeFolder(folder, files);
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, dir + '/' + first));
        const QString service = mlt().producer()->get("mlt_service");
        QSignalSpy changed(&panel, &ImageProducerWidget::producerChanged);
        QSignalSpy reopened(&panel, &ImageProducerWidget::producerReopened);

        // click() toggles the box and also emits clicked(), as a user's press does, whereas
        // setChecked() would not.
        form.sequence->click();

        QCOMPARE(reopened.count(), 1);
        QCOMPARE(changed.count(), 1);
        Mlt::Producer* p = mlt().producer();
        QVERIFY(p && p->is_valid());
        QCOMPARE(p->get_int("kadrion_sequence"), 1);
        // The start number is kept as text with its padding, so "0001" is expected and not 1.
        QCOMPARE(QString(p->get("begin")), begin);
        QCOMPARE(QString(p->get("kadrion_resource")), dir + '/' + first);
        // The engine may drop the service prefix and keep the start number in the resource.
        QVERIFY2(QString(p->get("resource")).contains(dir + '/' + pattern), p->get("resource"));
        QCOMPARE(QString(p->get("mlt_service")), service);
        // Each picture lasts one frame at the default repeat of 1, so the duration equals the
        // number of files.
        QCOMPARE(form.duration->value(), count);
        QVERIFY(form.sequence->isChecked());
        QVERIFY(form.repeat->isEnabled());
        QCOMPARE(form.caption->text(), first);

        // Off again: the single picture with the default duration.
        form.sequence->click();
        // Each click replaces the producer, so the pointer has to be fetched again before it is
        // used.
        p = mlt().producer();
        QVERIFY(p && p->is_valid());
        QCOMPARE(p->get_int("kadrion_sequence"), 0);
        QVERIFY(!p->get("begin"));
        QVERIFY(QString(p->get("resource")).endsWith(dir + '/' + first));
        QCOMPARE(form.duration->value(), 100);
        QVERIFY(!form.repeat->isEnabled());
    }

    void resetLeavesSequence()
    {
        const QString dir = makeFolder("reset", numbered("s-%1.png", {1, 2, 3}));
        ImageProducerWidget panel;
        Form form(panel);
        // The second picture is opened on purpose: after the reset the resource must be this very
        // file, not the first one in the folder.
        QVERIFY(openInto(panel, dir + "/s-0002.png"));
        form.sequence->click();
        QCOMPARE(mlt().producer()->get_int("kadrion_sequence"), 1);
        QTest::mouseClick(form.reset, Qt::LeftButton);
        Mlt::Producer* p = mlt().producer();
        QVERIFY(p && p->is_valid());
        QVERIFY(!p->get_int("kadrion_sequence"));
        QVERIFY(!p->get("begin"));
        QCOMPARE(QString(p->get("resource")), dir + "/s-0002.png");
        QVERIFY(!form.sequence->isChecked());
    }

    void sequenceWithoutNumber()
    {
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, m_image));
        // The name "picture.png" has no digits to count by. The sequence flag is still set, but no
        // start number is stored and the resource keeps naming the one file.
        form.sequence->click();
        Mlt::Producer* p = mlt().producer();
        QVERIFY(p && p->is_valid());
        QCOMPARE(p->get_int("kadrion_sequence"), 1);
        QVERIFY(!p->get("begin"));
        QVERIFY(QString(p->get("resource")).endsWith(m_image));
    }

    void repeatStretchesSequence()
    {
        const QString dir = makeFolder("repeat", numbered("r-%1.png", {1, 2, 3, 4}));
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, dir + "/r-0001.png"));
        form.sequence->click();
        QCOMPARE(form.duration->value(), 4);
        // The repeat count is applied when editing is finished, not on each change of value, and
        // ends up in the ttl property of the rebuilt sequence.
        form.repeat->setValue(5);
        emit form.repeat->editingFinished();
        Mlt::Producer* p = mlt().producer();
        QVERIFY(p && p->is_valid());
        QCOMPARE(p->get_int("ttl"), 5);
        QCOMPARE(p->get_int("kadrion_sequence"), 1);
        QCOMPARE(form.repeat->value(), 5);
    }

    void captionEdited_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("title") << "Sunset" << "Sunset";
        QTest::newRow("unicode") << QString::fromUtf8("Straße ☀") << QString::fromUtf8("Straße ☀");
        // A caption cannot be left empty: clearing the field brings the file name back, in the
        // producer and in the field.
        QTest::newRow("empty gives the file name") << "" << "picture.png";
    }

    void captionEdited()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, m_image));
        QSignalSpy modified(&panel, &ImageProducerWidget::modified);
        form.caption->setFocus();
        form.caption->selectAll();
        QTest::keyClick(form.caption, Qt::Key_Delete);
        form.caption->insert(typed); // key simulation knows only Latin-1

        QTest::keyClick(form.caption, Qt::Key_Return);
        // The spy was attached before the Delete key, so the whole edit of clearing, inserting and
        // pressing Return has to be reported once.
        QCOMPARE(modified.count(), 1);
        QCOMPARE(QString::fromUtf8(mlt().producer()->get("kadrion:caption")), stored);
        QCOMPARE(form.caption->text(), stored);
    }

    void commentsEdited()
    {
        ImageProducerWidget panel;
        QVERIFY(openInto(panel, m_image));
        QSignalSpy modified(&panel, &ImageProducerWidget::modified);
        auto* notes = panel.findChild<QPlainTextEdit*>("notesTextEdit");
        notes->setPlainText(QString::fromUtf8("über"));
        QCOMPARE(modified.count(), 1);
        QCOMPARE(QString::fromUtf8(mlt().producer()->get("kadrion:comment")), QString::fromUtf8("über"));
        // The same note again is no edit, so the count must stay at one even though the text box
        // was filled a second time.
        notes->setPlainText(QString::fromUtf8("über"));
        QCOMPARE(modified.count(), 1);
    }

    void defaultDuration_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("seconds");
        QTest::newRow("four seconds") << 100 << 4.0;
        // 30 frames at 25 fps are 1.2 s, so the setting has to keep fractions of a second.
        QTest::newRow("fraction") << 30 << 1.2;
    }

    void defaultDuration()
    {
        QFETCH(int, frames);
        QFETCH(double, seconds);
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, m_image));
        form.duration->setValue(frames);
        // The test emits no editingFinished here: the button takes the number shown in the box,
        // whether or not the clip has been rebuilt to match.
        QTest::mouseClick(form.setDefault, Qt::LeftButton);
        QCOMPARE(KadrionSettings::singleton().imageDuration(), seconds);
    }

    void renameSelectsCaption()
    {
        ImageProducerWidget panel;
        Form form(panel);
        panel.show();
        QVERIFY(openInto(panel, m_image));
        panel.rename();
        // The caption is "picture.png" at this point, so an empty selection could not pass as
        // equal.
        QCOMPARE(form.caption->selectedText(), form.caption->text());
    }

    void menuEntries_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("local file") << "" << QStringList {"Show in Folder", "Copy Full File Path"};
        // A network resource has no local folder to show, so only the copy entry remains.
        QTest::newRow("network") << "http://example.invalid/a.png" << QStringList {"Copy Full File Path"};
    }

    void menuEntries()
    {
        QFETCH(QString, resource);
        QFETCH(QStringList, entries);
        ImageProducerWidget panel;
        Form form(panel);
        panel.show();
        QVERIFY(openInto(panel, m_image));
        // The property is changed after the panel was filled, so the menu has to look at the
        // producer at the time it opens.
        if (!resource.isEmpty())
            mlt().producer()->set("resource", resource.toUtf8().constData());
        QCOMPARE(nextMenuEntries([&] { QTest::mouseClick(form.menu, Qt::LeftButton); }), entries);
    }

    void proxyMenu_data()
    {
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("sequence");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("single picture") << false << false
                                        << QStringList {"Make Proxy", "Disable Proxy", "Copy Hash Code"};
        QTest::newRow("proxy disabled") << true << false
                                        << QStringList {"Make Proxy", "Disable Proxy", "Copy Hash Code"};
        // A sequence is offered no proxy creation at all, whereas a picture with proxies disabled
        // keeps the entry but greyed out, as the last check of the test shows.
        QTest::newRow("sequence") << false << true << QStringList {"Disable Proxy", "Copy Hash Code"};
    }

    void proxyMenu()
    {
        QFETCH(bool, disabled);
        QFETCH(bool, sequence);
        QFETCH(QStringList, entries);
        ImageProducerWidget panel;
        panel.show();
        QVERIFY(openInto(panel, m_image));
        mlt().producer()->set("kadrion:disableProxy", disabled ? 1 : 0);
        mlt().producer()->set("kadrion_sequence", sequence ? 1 : 0);
        auto* button = panel.findChild<QPushButton*>("proxyButton");
        // The construction test expects this button to be hidden, so it is pressed through
        // click(), which needs no visible widget or mouse position.
        QCOMPARE(nextMenuEntries([button] { button->click(); }), entries);
        QCOMPARE(panel.findChild<QAction*>("actionDisableProxy")->isChecked(), disabled);
        QCOMPARE(panel.findChild<QAction*>("actionMakeProxy")->isEnabled(), !disabled);
    }

    void setCreationTime()
    {
        ImageProducerWidget panel;
        QVERIFY(openInto(panel, m_image));
        const QDateTime when(QDate(2019, 7, 8), QTime(9, 10, 11));
        QString title;
        // The dialog blocks in trigger() below, so the timer is armed first and operates the
        // dialog from inside its event loop. If no dialog is active the title stays empty and the
        // comparison fails.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<FileDateDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            dialog->findChild<QDateTimeEdit*>()->setDateTime(when);
            // Accepting closes the dialog, which lets trigger() return with the new time stored.
            dialog->accept();
        });
        panel.findChild<QAction*>("actionSetFileDate")->trigger();
        QCOMPARE(title, FileDateDialog::tr("%1 File Date").arg(m_image));
        QCOMPARE(mlt().producer()->get_creation_time(), when.toMSecsSinceEpoch());
    }

    void copyFullFilePath()
    {
        // A relative path is taken from the folder of the open project.
        QDir().mkpath(m_root.filePath("proj"));
        const QString project = m_root.filePath("proj/project.mlt");
        QFile xml(project);
        QVERIFY(xml.open(QIODevice::WriteOnly));
        // A minimal project with one picture is enough to give the controller a project URL, which
        // is the base for relative paths.
        xml.write(QString("<mlt><producer id=\"p\"><property name=\"resource\">%1</property>"
                          "<property name=\"mlt_service\">qimage</property></producer></mlt>")
                      .arg(m_image)
                      .toUtf8());
        xml.close();
        QCOMPARE(mlt().open(project, project), 0);
        QCOMPARE(mlt().URL(), project);
        // The producer is built from the real picture and only then given a relative resource, as
        // no file exists at that relative path.
        Mlt::Producer relative(mlt().profile(), m_image.toUtf8().constData());
        relative.set("resource", "pics/a.png");
        // The temporary folder may be reached through a symbolic link. The canonical form is
        // needed because the paths are compared as text.
        const QString folder = QFileInfo(QFileInfo(project).absolutePath()).canonicalFilePath();
        QCOMPARE(ImageProducerWidget::fileNameOf(&relative), folder + "/pics/a.png");

        ImageProducerWidget panel;
        QVERIFY(openInto(panel, m_image));
        panel.findChild<QAction*>("actionCopyFullFilePath")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), m_image);
    }

    void badInputDoesNotCrash()
    {
        ImageProducerWidget panel;
        Form form(panel);
        // Nothing held: every control is inert.
        form.duration->setValue(10);
        emit form.duration->editingFinished();
        QTest::mouseClick(form.reset, Qt::LeftButton);
        form.sequence->click();
        typeInto(form.num, "3");
        // Called directly because this entry point can be reached without any control and has to
        // cope with no producer as well.
        panel.updateDuration();
        QVERIFY(!panel.producer());

        // An invalid producer and a producer without any resource.
        Mlt::Producer invalid(mlt().profile(), m_root.filePath("missing.png").toUtf8().constData());
        panel.setProducer(&invalid);
        Mlt::Producer bare(mlt().profile(), "color:red");
        // The qualified name selects the clear() of Mlt::Properties that removes a single
        // property.
        bare.Mlt::Properties::clear("resource");
        panel.setProducer(&bare);
        // Passing null makes the panel let go of what it held, so producer() is null again
        // afterwards.
        panel.setProducer(nullptr);
        QVERIFY(!panel.producer());

        // A file that is no picture at all.
        const QString junk = m_root.filePath("junk.png");
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        // The service is named explicitly, so the engine does not choose another one for a file it
        // cannot recognise. There is nothing to compare after the edit: reaching the end of the
        // test is the result.
        Mlt::Producer broken(mlt().profile(), "qimage", junk.toUtf8().constData());
        panel.setProducer(&broken);
        form.duration->setValue(20);
        emit form.duration->editingFinished();
    }

    void deleteProxyRemovesBothProxyFiles()
    {
        ImageProducerWidget panel;
        QVERIFY(openInto(panel, m_image));
        // Proxy files are named after this hash with one extension when finished and another while
        // pending, so both paths can be built here without making a proxy.
        const QString hash = Util::getHash(*panel.producer());
        QVERIFY(!hash.isEmpty());
        const QDir dir = ProxyManager::proxyDir();
        QDir().mkpath(dir.path());
        const QString finished = dir.filePath(hash + ProxyManager::imageProxyExtension());
        const QString pending = dir.filePath(hash + ProxyManager::pendingImageProxyExtension());
        TestSupport::writeFile(finished, "jpg");
        TestSupport::writeFile(pending, "jpg");
        panel.findChild<QAction*>("actionDeleteProxy")->trigger();
        QVERIFY(!QFileInfo::exists(finished));
        QVERIFY(!QFileInfo::exists(pending));
        // Deleting the proxy must leave the source picture in place.
        QVERIFY(QFileInfo::exists(m_image));
    }

    // A rebuild the engine cannot open keeps playing the clip it had and says so.
    void failedRebuildKeepsTheOldClip()
    {
        // A copy is used because the file is deleted below, while m_image is still needed by other
        // tests.
        const QString doomed = m_root.filePath("doomed.png");
        QVERIFY(QFile::copy(m_image, doomed));
        ImageProducerWidget panel;
        Form form(panel);
        QVERIFY(openInto(panel, doomed));
        Mlt::Producer* before = mlt().producer();
        const QString resource = before->get("resource");
        // The clip is already open, so it stays usable, but every attempt to open the path again
        // now fails.
        QVERIFY(QFile::remove(doomed));
        QSignalSpy changed(&panel, &ImageProducerWidget::producerChanged);
        TestSupport::LogRecorder log;

        form.duration->setValue(40);
        emit form.duration->editingFinished();
        QCOMPARE(mlt().producer(), before);
        QVERIFY(panel.producer() && panel.producer()->get_producer() == before->get_producer());
        QVERIFY(log.contains("the clip stays as it was"));
        // The box had been set to 40. After the failed rebuild it must go back to the 100 frames
        // the clip still has.
        QCOMPARE(form.duration->value(), 100);

        QTest::mouseClick(form.reset, Qt::LeftButton);
        QCOMPARE(mlt().producer(), before);

        // Turning the sequence on rewrites the resource; a failure puts it back.
        form.sequence->click();
        QCOMPARE(mlt().producer(), before);
        QCOMPARE(QString(before->get("resource")), resource);
        QVERIFY(!before->get_int("kadrion_sequence"));
        QVERIFY(!form.sequence->isChecked());
        // The spy covers all three failed attempts, duration, reset and sequence, and none of them
        // may announce a change.
        QCOMPARE(changed.count(), 0);
    }

    // A queued event that deletes the panel while it counts or reloads ends the work there.
    void panelDeletedWhileEventsRun_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::newRow("sequence count") << "on_sequenceCheckBox_clicked";
        QTest::newRow("repeat edit") << "on_repeatSpinBox_editingFinished";
    }

    void panelDeletedWhileEventsRun()
    {
        QFETCH(QString, slot);
        const QString dir = makeFolder("deleted-" + slot, numbered("img-%1.png", {1, 2, 3}));
        auto* panel = new ImageProducerWidget;
        QVERIFY(openInto(*panel, dir + "/img-0001.png"));
        Mlt::Producer* before = mlt().producer();
        // The guarded pointer turns null when the panel is destroyed, which makes the deletion
        // visible without touching the raw pointer.
        QPointer<ImageProducerWidget> alive(panel);
        // A zero timer waits for the next round of event processing, so the panel is deleted in
        // the middle of the slot if the slot lets events run.
        QTimer::singleShot(0, [panel] { delete panel; });
        // The slot is invoked by name and, on the same thread, runs to its end before
        // invokeMethod() returns. The panel is already gone by then, so only `alive` may be asked.
        if (slot.contains("sequence"))
            QVERIFY(QMetaObject::invokeMethod(panel, slot.toLatin1().constData(), Q_ARG(bool, true)));
        else
            QVERIFY(QMetaObject::invokeMethod(panel, slot.toLatin1().constData()));
        QVERIFY(!alive);
        // The interrupted work must not have put a new clip into the controller.
        QCOMPARE(mlt().producer(), before);
    }
};

// The Q_OBJECT class is defined in a source file and not in a header, so the moc output has to be
// included after it for the program to link.
QTEST_MAIN(TestImageProducerWidget)
#include "tst_imageproducerwidget.moc"
