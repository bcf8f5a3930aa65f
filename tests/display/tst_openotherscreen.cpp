/*
 * Drives the Open Other dialog to capture a 320 x 240 part of the X display the test runs on, then
 * checks the producer, the source panel and the arriving frames. The dialog's answer and the frame
 * spy are set up before the action is invoked, because the dialog opens and closes within that
 * call.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

#include "dialogs/openotherdialog.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

// A capture of the test's own X screen chosen in the Open Other dialog, played by the window.
class TestOpenOtherScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase()
    {
        MainWindow::singleton().closeProducer();
        Mlt::Controller::singleton().stop();
    }

    void screenChosenInOpenOtherPlaysInThePlayer()
    {
        auto video = qobject_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget());
        QVERIFY(video);
        bool seen = false;
        TestSupport::answerNext<OpenOtherDialog>(
            [](OpenOtherDialog* dialog) {
                dialog->selectTreeWidget(QStringLiteral("Screen"));
                QWidget* panel = dialog->findChild<QWidget*>(QStringLiteral("x11grabWidget"));
                // Without a visible panel the dialog is rejected, so that it does not stay open
                // and hold up the test.
                if (panel && panel->isVisible()) {
                    panel->findChild<QLineEdit*>("lineEdit")->setText(QString::fromLocal8Bit(qgetenv("DISPLAY")));
                    panel->findChild<QSpinBox*>("widthSpinBox")->setValue(320);
                    panel->findChild<QSpinBox*>("heightSpinBox")->setValue(240);
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            },
            &seen);
        // Watches from before the capture starts. Five frames are asked for at the end, since a
        // single one could come from a still picture.
        QSignalSpy shown(video, &Mlt::GLWidget::frameDisplayed);
        // Called by name through the meta-object, so the slot need not be public. The result is
        // false if no such slot exists.
        QVERIFY(QMetaObject::invokeMethod(&MainWindow::singleton(), "on_actionOpenOther_triggered"));
        QVERIFY(seen);
        Mlt::Producer* producer = Mlt::Controller::singleton().producer();
        QVERIFY(producer && producer->is_valid());
        QVERIFY2(QByteArray(producer->get("resource")).startsWith("x11grab:"), producer->get("resource"));
        // The producer can be valid and still carry an error, so this is checked separately.
        QVERIFY2(!producer->get_int("error"), producer->get("resource"));
        QCOMPARE(producer->get_int("_kadrion:bgcapture"), 1);
        QCOMPARE(MainWindow::singleton().currentSourcePanelName(), QStringLiteral("X11grabWidget"));
        // The live screen keeps coming.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 5, 20000);
    }
};

QTEST_MAIN(TestOpenOtherScreen)
#include "tst_openotherscreen.moc"
