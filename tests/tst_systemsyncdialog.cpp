/*
 * Opens SystemSyncDialog on a stored offset, performs user steps on its widgets and compares the
 * offset in the settings, the consumer rebuilds and the Apply button with a table. A rebuild is
 * seen through a tag: tagConsumer marks the current consumer, and consumerRebuilt reports a
 * missing mark and sets it anew, so it has to be asked once after each step. Both need the
 * consumer that initTestCase starts.
 */
#include <QtTest>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <Mlt.h>

#include "dialogs/systemsyncdialog.h"
#include "mltcontroller.h"
#include "settings.h"

using Mlt::Controller;

// The synchronization dialog driven like a user: the offset lands in the
// settings and every change of it rebuilds the running preview consumer.
class TestSystemSyncDialog : public QObject
{
    Q_OBJECT

    Controller& mlt() { return Controller::singleton(); }

    // Tags the running consumer; a rebuilt consumer comes without the tag.
    void tagConsumer()
    {
        // QVERIFY returns from this function alone: without a consumer the test is marked as
        // failed, yet the caller goes on.
        QVERIFY(mlt().consumer());
        mlt().consumer()->set("test:tag", 1);
    }
    bool consumerRebuilt()
    {
        // get_int() gives 0 for a property that was never set, so a fresh consumer reads as
        // untagged. Having no consumer at all does not count as a rebuild.
        const bool rebuilt = mlt().consumer() && !mlt().consumer()->get_int("test:tag");
        // Tagging again limits the next call to what happens from now on; a second call straight
        // after a rebuild returns false.
        tagConsumer();
        return rebuilt;
    }

    // Pointers to widgets that belong to the dialog, so a Form must not be used after it is gone.
    // A widget that is not found is null.
    struct Form {
        QSlider* slider;
        QSpinBox* spin;
        QPushButton* apply;
        QPushButton* undo;
        QDialogButtonBox* buttons;
    };
    static Form formOf(SystemSyncDialog& dialog)
    {
        // Filled by position, so the order has to match the fields of Form.
        return {dialog.findChild<QSlider*>("syncSlider"), dialog.findChild<QSpinBox*>("syncSpinBox"),
                dialog.findChild<QPushButton*>("applyButton"), dialog.findChild<QPushButton*>("undoButton"),
                dialog.findChild<QDialogButtonBox*>("buttonBox")};
    }

    static void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // One user step: "slide N" (drag and let go), "type N", "return", "apply",
    // "undo", "ok", "cancel", "escape".
    void act(SystemSyncDialog& dialog, const QString& step)
    {
        const Form form = formOf(dialog);
        // "slide 100" becomes the verb and one number. Only "slide" and "type" read a second word;
        // the other steps have none.
        const QStringList words = step.split(' ');
        const QString& verb = words.first();
        if (verb == "slide") {
            form.slider->setSliderDown(true);
            form.slider->setValue(words.at(1).toInt());
            // Letting go emits sliderReleased(), so the value must already be set by then, as at
            // the end of a real drag.
            form.slider->setSliderDown(false);
        } else if (verb == "type") {
            form.spin->setFocus(Qt::TabFocusReason);
            // Selecting the number makes the typed keys replace it instead of adding to it.
            form.spin->selectAll();
            QTest::keyClicks(form.spin, words.at(1));
        } else if (verb == "return") {
            QTest::keyClick(form.spin, Qt::Key_Return);
        } else if (verb == "apply") {
            click(form.apply);
        } else if (verb == "undo") {
            click(form.undo);
        } else if (verb == "ok") {
            click(form.buttons->button(QDialogButtonBox::Ok));
        } else if (verb == "cancel") {
            click(form.buttons->button(QDialogButtonBox::Cancel));
        } else if (verb == "escape") {
            // Goes to the dialog itself, not to the spin box; unlike Cancel, it keeps an offset
            // that was already applied.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        // A plain blue picture is enough to keep the consumer running, so no media file is needed.
        QCOMPARE(mlt().setProducer(new Mlt::Producer(mlt().profile(), "color", "blue")), 0);
        QVERIFY(mlt().consumer() && mlt().consumer()->is_valid());
        mlt().consumer()->start();
    }

    void cleanupTestCase()
    {
        mlt().closeConsumer();
        mlt().close();
    }

    void opensWithStoredOffset_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("zero") << 0;
        QTest::newRow("positive") << 40;
        QTest::newRow("negative") << -120;
        QTest::newRow("upper limit") << 250;
    }

    void opensWithStoredOffset()
    {
        QFETCH(int, stored);
        // The offset is stored and the consumer tagged before the dialog is made, so a rebuild
        // caused by merely opening it would show.
        KadrionSettings::singleton().setPlayerVideoDelayMs(stored);
        tagConsumer();
        SystemSyncDialog dialog;
        const Form form = formOf(dialog);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString("Player Synchronization"));
        QCOMPARE(form.slider->value(), stored);
        QCOMPARE(form.spin->value(), stored);
        QCOMPARE(form.spin->suffix(), QString(" ms"));
        QVERIFY(!form.apply->isVisible());
        QVERIFY(!consumerRebuilt());
    }

    void userSteps_data()
    {
        // "stored" is the offset before the dialog opens; "expected", "rebuilds" and "applyShown"
        // describe the outcome after the last step.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("rebuilds");
        QTest::addColumn<bool>("applyShown");

        QTest::newRow("typed value waits for apply") << 0 << QStringList{"type 40"} << 0 << 0 << true;
        QTest::newRow("apply") << 0 << QStringList{"type 40", "apply"} << 40 << 1 << false;
        QTest::newRow("return applies") << 0 << QStringList{"type -30", "return"} << -30 << 1 << false;
        QTest::newRow("ok finishes typing") << 0 << QStringList{"type 40", "ok"} << 40 << 1 << false;
        QTest::newRow("cancel keeps value of opening") << 40 << QStringList{"cancel"} << 40 << 0 << false;
        QTest::newRow("slider applies on release") << 0 << QStringList{"slide 100"} << 100 << 1 << false;
        // Sliding to 100 rebuilds once and going back to 10 rebuilds again, hence 2.
        QTest::newRow("slider then cancel restores") << 10 << QStringList{"slide 100", "cancel"} << 10 << 2 << false;
        QTest::newRow("escape keeps applied") << 10 << QStringList{"slide 100", "escape"} << 100 << 1 << false;
        QTest::newRow("undo resets to zero") << 70 << QStringList{"undo"} << 0 << 1 << false;
        QTest::newRow("undo at zero rebuilds nothing") << 0 << QStringList{"undo"} << 0 << 0 << false;
        QTest::newRow("same value rebuilds nothing") << 25 << QStringList{"type 25", "apply"} << 25 << 0 << false;
        // The slides to 20 and 30 rebuild once each; typing 30 and pressing Return changes
        // nothing, so the count stays at 2.
        QTest::newRow("each change rebuilds once")
            << 0 << QStringList{"slide 20", "slide 30", "type 30", "return"} << 30 << 2 << false;
        // The last key would make 300, above the limit of 250, and is refused, so 30 is left for
        // Return to apply. In the next row -999 stops at -99 in the same way.
        QTest::newRow("above range rejected") << 0 << QStringList{"type 300", "return"} << 30 << 1 << false;
        QTest::newRow("below range rejected") << 0 << QStringList{"type -999", "return"} << -99 << 1 << false;
    }

    void userSteps()
    {
        QFETCH(int, stored);
        QFETCH(QStringList, steps);
        QFETCH(int, expected);
        QFETCH(int, rebuilds);
        QFETCH(bool, applyShown);

        KadrionSettings::singleton().setPlayerVideoDelayMs(stored);
        SystemSyncDialog dialog;
        dialog.show();
        // Keyboard focus needs an active window, so the steps start only once the dialog has
        // become one.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        tagConsumer();
        // Counts steps that rebuilt the consumer: two rebuilds within one step would still add 1.
        int rebuilt = 0;
        for (const QString& step : steps) {
            act(dialog, step);
            if (consumerRebuilt())
                ++rebuilt;
        }
        QCOMPARE(KadrionSettings::singleton().playerVideoDelayMs(), expected);
        QCOMPARE(rebuilt, rebuilds);
        // After "ok", "cancel" or "escape" the closed dialog still exists, so its widgets can be
        // read; the button then reports false in any case, because its window is hidden.
        QCOMPARE(formOf(dialog).apply->isVisible(), applyShown);
        QVERIFY(mlt().consumer()->is_valid());
        // The consumer was running before the steps, and a rebuilt one must be running as well.
        QVERIFY(!mlt().consumer()->is_stopped());
    }
};

QTEST_MAIN(TestSystemSyncDialog)
#include "tst_systemsyncdialog.moc"
