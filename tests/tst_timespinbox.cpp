/*
 * Checks that a time spin box and framesToTimecode agree on timecode text, and that typing, arrow
 * keys, Return and focus changes act on the box as expected. The data-driven tests set the frame
 * rate on the profile of the shared Mlt controller before they build a box, since the text depends
 * on that rate. Because the controller outlives each test, cleanup() puts it back to 25 fps with
 * nothing open. Tests that send keys first need a shown, active window, which Field supplies.
 */
#include <QtTest>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <Mlt.h>

#include "mltcontroller.h"
#include "widgets/timespinbox.h"

using Mlt::Controller;

// Timecode text of the spin box in the engine's profile, typed input and keys.
class TestTimeSpinBox : public QObject
{
    Q_OBJECT

    Controller& mlt() { return Controller::singleton(); }

    // Sets the rate before the producer is created, because the producer is built from that same
    // profile. Running a case with and without a producer shows that the timecode follows the
    // profile and doesn't need an open clip.
    void useRate(int num, int den, bool withProducer)
    {
        mlt().profile().set_frame_rate(num, den);
        if (withProducer)
            QCOMPARE(mlt().setProducer(new Mlt::Producer(mlt().profile(), "color", "red")), 0);
        else
            mlt().close();
        QCOMPARE(bool(mlt().producer()), withProducer);
    }

    // A shown, focused spin box in a window of its own.
    struct Field {
        // Must stay declared before box, whose initializer takes its address. The window is the
        // parent of the box and deletes it.
        QWidget window;
        TimeSpinBox* box = new TimeSpinBox(&window);
        // Returns true only once the window is active, since hasFocus() stays false in an inactive
        // window. Callers wrap it in QVERIFY before they send keys.
        bool show()
        {
            window.show();
            QApplication::setActiveWindow(&window);
            box->setFocus(Qt::TabFocusReason);
            return QTest::qWaitForWindowActive(&window) && box->hasFocus();
        }
    };

private slots:
    void initTestCase()
    {
        // Runs once, ahead of every test and so before the first mlt() call here.
        Controller::useHeadless();
    }

    // Qt Test calls this after every data row, so a 30000/1001 row can't leak its rate into tests
    // that set none and count on 25 fps.
    void cleanup()
    {
        mlt().close();
        mlt().closeConsumer();
        mlt().profile().set_frame_rate(25, 1);
    }

    void showsTimecode_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("text");
        QTest::newRow("25 zero") << 25 << 1 << 0 << "00:00:00:00";
        QTest::newRow("25 three seconds") << 25 << 1 << 90 << "00:00:03:15";
        QTest::newRow("25 one hour") << 25 << 1 << 90000 << "01:00:00:00";
        QTest::newRow("50 frames field") << 50 << 1 << 149 << "00:00:02:49";
        QTest::newRow("29.97 last frame of second") << 30000 << 1001 << 29 << "00:00:00;29";
        QTest::newRow("29.97 one second") << 30000 << 1001 << 30 << "00:00:01;00";
        // Drop-frame skips labels, not frames: ;00 and ;01 are left out at this minute, so frame
        // 1800 gets the label of 1800 + 2 = 1802, which is 60 * 30 + 2.
        QTest::newRow("29.97 minute drops two") << 30000 << 1001 << 1800 << "00:01:00;02";
        // Nine of the ten minute marks skip two labels and the tenth skips none: 17982 + 9 * 2 =
        // 18000, exactly ten minutes at 30 labels a second.
        QTest::newRow("29.97 tenth minute keeps") << 30000 << 1001 << 17982 << "00:10:00;00";
    }

    void showsTimecode()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(int, frames);
        QFETCH(QString, text);
        for (bool withProducer : {false, true}) {
            useRate(num, den, withProducer);
            QCOMPARE(framesToTimecode(frames), text);
            TimeSpinBox box;
            box.setValue(frames);
            QCOMPARE(box.text(), text);
            QCOMPARE(box.findChild<TimeSpinBoxLineEdit*>()->text(), text);
        }
    }

    void parsesTypedText_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("25 timecode") << 25 << 1 << "00:00:03:15" << 90;
        QTest::newRow("25 frame count") << 25 << 1 << "90" << 90;
        // Fields fill from the right, so this is 1 second and 10 frames: 25 + 10 = 35.
        QTest::newRow("25 short timecode") << 25 << 1 << "1:10" << 35;
        QTest::newRow("25 blanks around") << 25 << 1 << " 00:01:00:00 " << 1500;
        QTest::newRow("29.97 drop-frame") << 30000 << 1001 << "00:01:00;02" << 1800;
        QTest::newRow("29.97 tenth minute") << 30000 << 1001 << "00:10:00;00" << 17982;
        // Rejected keystrokes leave the earlier value in place.
        QTest::newRow("letters rejected") << 25 << 1 << "abc" << 7;
        // Only the minus is refused; the 5 after it still replaces the selected text.
        QTest::newRow("minus rejected") << 25 << 1 << "-5" << 5;
        // The last colon is dropped and 1:2:3:4 remains: 3723 seconds * 25 + 4 = 93079.
        QTest::newRow("fourth colon rejected") << 25 << 1 << "1:2:3:4:" << 93079;
    }

    void parsesTypedText()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(QString, typed);
        QFETCH(int, value);
        for (bool withProducer : {false, true}) {
            useRate(num, den, withProducer);
            Field field;
            QVERIFY(field.show());
            // Starting from 7 makes a fully rejected entry visible, as "abc" must leave this
            // value. Selecting everything lets the first accepted key replace the old text.
            field.box->setValue(7);
            field.box->selectAll();
            QTest::keyClicks(field.box, typed);
            QTest::keyClick(field.box, Qt::Key_Return);
            QCOMPARE(field.box->value(), value);
            // The text is rewritten in full after Return, so a typed "90" at 25 fps reads
            // 00:00:03:15.
            QCOMPARE(field.box->text(), framesToTimecode(value));
        }
    }

    void stepsWithKeys_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("text");
        QTest::newRow("up a frame") << 25 << 24 << int(Qt::Key_Up) << 1 << "00:00:01:00";
        QTest::newRow("down a frame") << 25 << 25 << int(Qt::Key_Down) << 1 << "00:00:00:24";
        QTest::newRow("page up ten") << 25 << 0 << int(Qt::Key_PageUp) << 1 << "00:00:00:10";
        // Three presses from frame 1 would reach -2 without the lower limit.
        QTest::newRow("no step below zero") << 25 << 1 << int(Qt::Key_Down) << 3 << "00:00:00:00";
        QTest::newRow("drop-frame across a minute") << 30000 << 1799 << int(Qt::Key_Up) << 1 << "00:01:00;02";
        // Frame 1799 is 59 * 30 + 29, so one step back from ;02 lands on ;29 with no skipped label
        // shown.
        QTest::newRow("drop-frame back") << 30000 << 1800 << int(Qt::Key_Down) << 1 << "00:00:59;29";
    }

    void stepsWithKeys()
    {
        QFETCH(int, num);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(QString, text);
        // The rows carry only the numerator; anything other than 25 is paired with 1001.
        useRate(num, num == 25 ? 1 : 1001, false);
        Field field;
        QVERIFY(field.show());
        field.box->setValue(start);
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(field.box, Qt::Key(key));
        QCOMPARE(field.box->text(), text);
        QCOMPARE(field.box->minimum(), 0);
    }

    void returnStaysInTheField()
    {
        QDialog dialog;
        auto layout = new QVBoxLayout(&dialog);
        auto box = new TimeSpinBox;
        auto button = new QPushButton("OK");
        layout->addWidget(box);
        layout->addWidget(button);
        // A Return that the field let through would reach the dialog and click this button, which
        // the spy would count.
        button->setDefault(true);
        QSignalSpy clicked(button, &QPushButton::clicked);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        box->setFocus(Qt::TabFocusReason);
        box->selectAll();
        QTest::keyClicks(box, "50");
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(box->value(), 50);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(dialog.isVisible());
        // Outside the field Return still reaches the default button.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
    }

    void focusSelectsAll()
    {
        Field field;
        // Declared after field so that it is destroyed first and leaves its parent; otherwise the
        // window would try to delete an object on the stack.
        QWidget other(&field.window);
        other.setFocusPolicy(Qt::StrongFocus);
        other.move(0, 100);
        // Set before the window is shown, so the selection checked below comes from gaining focus.
        field.box->setValue(90);
        QVERIFY(field.show());
        QLineEdit* edit = field.box->findChild<TimeSpinBoxLineEdit*>();
        QVERIFY(edit);
        QCOMPARE(edit->selectedText(), QString("00:00:03:15"));

        // The click that brought focus keeps everything selected; the next places the caret.
        other.setFocus(Qt::TabFocusReason);
        QVERIFY(!field.box->hasFocus());
        // Focus is given with the mouse reason first, and the click that follows stands for the
        // same press.
        edit->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() / 2, edit->height() / 2));
        QCOMPARE(edit->selectedText(), QString("00:00:03:15"));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() / 2, edit->height() / 2));
        QVERIFY(edit->selectedText().isEmpty());

        // Focus taken away by the program keeps the selection.
        edit->selectAll();
        other.setFocus(Qt::OtherFocusReason);
        QCOMPARE(edit->selectedText(), QString("00:00:03:15"));
    }
};

// Supplies a main() with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTimeSpinBox)
#include "tst_timespinbox.moc"
