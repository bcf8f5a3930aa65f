/*
 * Drives a frame rate widget through the spin box and the list found inside it, and checks which
 * rates it reports, announces and asks about. The tests build their own widget and, where
 * announcements matter, put a spy on fpsChanged before the first edit. An edit is a set value
 * followed by an emitted editingFinished. Answers for message boxes must be in place before the
 * edit, because the question opens while the edit is being handled.
 */
#include <QtTest>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>

#include "testsupport.h"
#include "widgets/frameratewidget.h"

// Lets the button travel through QVariant, which the test table's columns and QFETCH need.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

QDoubleSpinBox* spinner(FrameRateWidget& widget)
{
    return widget.findChild<QDoubleSpinBox*>();
}

// Types a rate and finishes the edit, answering the question if one comes.
void enter(FrameRateWidget& widget, double value)
{
    // setValue alone does not emit editingFinished, which Qt sends on Enter or lost focus, so the
    // next line emits it by hand.
    spinner(widget)->setValue(value);
    emit spinner(widget)->editingFinished();
}

} // namespace

class TestFrameRateWidget : public QObject
{
    Q_OBJECT

private slots:
    void shortNtscRatesAreOffered_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("announced");
        // 24000/1001 is 23.976023976..., shown as 23.976024. Yes swaps the typed 23.976 for it,
        // while No keeps 23.976000.
        QTest::newRow("23.976, Yes") << 23.976 << QMessageBox::Yes << "23.976024 = 24000/1001" << "23.976024";
        QTest::newRow("23.976, No") << 23.976 << QMessageBox::No << "23.976024 = 24000/1001" << "23.976000";
        QTest::newRow("23.98 asks the same") << 23.98 << QMessageBox::Yes << "23.976024 = 24000/1001" << "23.976024";
        QTest::newRow("29.97") << 29.97 << QMessageBox::Yes << "29.970030 = 30000/1001" << "29.970030";
        QTest::newRow("47.95") << 47.95 << QMessageBox::Yes << "47.952048 = 48000/1001" << "47.952048";
        QTest::newRow("59.94") << 59.94 << QMessageBox::Yes << "59.940060 = 60000/1001" << "59.940060";
        QTest::newRow("29.970030 asks nothing") << 29.97003 << QMessageBox::NoButton << "" << "29.970030";
        // 29.9701 lies about 0.00007 above 30000/1001, so it must count as a rate of its own.
        QTest::newRow("near but not equal asks nothing") << 29.9701 << QMessageBox::NoButton << "" << "29.970100";
        QTest::newRow("25 asks nothing") << 25.0 << QMessageBox::NoButton << "" << "25.000000";
    }

    void shortNtscRatesAreOffered()
    {
        QFETCH(double, typed);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, question);
        QFETCH(QString, announced);
        FrameRateWidget widget;
        QSignalSpy changed(&widget, &FrameRateWidget::fpsChanged);
        QList<QMessageBox::StandardButton> answers;
        // With no answer queued, a box that still opens is counted in modal.unexpected.
        if (answer != QMessageBox::NoButton)
            answers << answer;
        TestSupport::ModalAnswers modal(answers);
        enter(widget, typed);
        QCOMPARE(modal.unexpected, 0);
        QCOMPARE(modal.texts.size(), question.isEmpty() ? 0 : 1);
        if (!question.isEmpty())
            QVERIFY2(modal.texts.first().contains(question), qPrintable(modal.texts.first()));
        QCOMPARE(changed.count(), 1);
        // Compared as text with six decimals, since 24000/1001 has no exact double and the spin
        // box works to six places.
        QCOMPARE(QString::number(changed.first().first().toDouble(), 'f', 6), announced);
        QCOMPARE(QString::number(widget.fps(), 'f', 6), announced);
    }

    void sameRateIsAnnouncedOnce()
    {
        FrameRateWidget widget;
        QSignalSpy changed(&widget, &FrameRateWidget::fpsChanged);
        // The first finished edit announces even the starting 25.
        emit spinner(widget)->editingFinished();
        emit spinner(widget)->editingFinished();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toDouble(), 25.0);
    }

    void setFpsAnnouncesNothingButTheNextEditDoes()
    {
        FrameRateWidget widget;
        QSignalSpy changed(&widget, &FrameRateWidget::fpsChanged);
        widget.setFps(30);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(widget.fps(), 30.0);
        emit spinner(widget)->editingFinished();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toDouble(), 30.0);
    }

    void listFillsTheSpinBoxOnly()
    {
        FrameRateWidget widget;
        QSignalSpy changed(&widget, &FrameRateWidget::fpsChanged);
        auto* list = widget.findChild<QComboBox*>();
        QCOMPARE(list->count(), 10);
        QCOMPARE(list->itemText(0), QString());
        QVERIFY(list->maximumWidth() <= 20);
        list->setCurrentText("59.940060");
        QCOMPARE(widget.fps(), 59.94006);
        // The blank first entry stands for no choice and must leave the rate alone.
        list->setCurrentIndex(0);
        QCOMPARE(widget.fps(), 59.94006);
        QCOMPARE(changed.count(), 0);
    }

    void spinBoxLimits()
    {
        FrameRateWidget widget;
        QCOMPARE(spinner(widget)->minimum(), 1.0);
        QCOMPARE(spinner(widget)->maximum(), 1000.0);
        QCOMPARE(spinner(widget)->decimals(), 6);
        // 5000 is above the maximum, so it is clamped to 1000.
        widget.setFps(5000);
        QCOMPARE(widget.fps(), 1000.0);
    }
};

QTEST_MAIN(TestFrameRateWidget)
#include "tst_frameratewidget.moc"
