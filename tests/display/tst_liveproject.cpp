/*
 * Opens a project whose source is an x11grab capture of the running display and checks how the
 * main window treats it. Both tests build the project with screenProject, once with the
 * force_seekable=0 property and once without, and expect the same outcome. One looks for dialogs
 * during the open, the other at the export button and at seekability.
 */
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <Mlt.h>

#include "docks/encodedock.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::window;

// A project holding a screen capture of the test's own X server, opened in the window.
class TestLiveProject : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A project of melt's holding only the capture of a corner of the screen, with the
    // mark of a live source this program gives it or without.
    QString screenProject(bool marked)
    {
        // The display name becomes part of the source address, which is why initTestCase requires
        // DISPLAY to be set.
        const QString source = QStringLiteral("x11grab:%1+0,0?width=320&height=240")
                                   .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        // Frames count from 0, so out=49 gives 50 frames.
        QStringList args {source, "out=49"};
        if (marked)
            args << "force_seekable=0";
        const QString written = TestSupport::meltProject(m_dir.filePath("written.mlt"), args);
        QByteArray xml = TestSupport::readFile(written);
        const int from = xml.indexOf("<playlist");
        const int to = xml.indexOf("</tractor>");
        // An empty string reports the failure, and each caller checks for it before opening the
        // project.
        if (from < 0 || to < 0)
            return QString();
        // Cuts from the first playlist through the end of the closing tractor tag, which is 10
        // characters long: with from at 900 and to at 1500, 610 bytes go.
        xml.remove(from, to + int(strlen("</tractor>")) - from);
        const QString project = m_dir.filePath("screen.mlt");
        TestSupport::writeFile(project, xml);
        return project;
    }

    static QString exportButtonText()
    {
        auto* button = window().encodeDock()->findChild<QPushButton*>("encodeButton");
        return button ? button->text() : QStringLiteral("(no button)");
    }

    static void marks()
    {
        QTest::addColumn<bool>("marked");
        QTest::newRow("marked live") << true;
        QTest::newRow("unmarked") << false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        Mlt::Controller::useHeadless();
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase() { TestSupport::endWindowTest(); }

    void screenCaptureOpensWithoutAskingForMissingFiles_data() { marks(); }
    void screenCaptureOpensWithoutAskingForMissingFiles()
    {
        QFETCH(bool, marked);
        const QString project = screenProject(marked);
        QVERIFY(!project.isEmpty());
        // Set up before the open with no answers prepared, so that a dialog raised while the
        // project loads shows up in the checks below.
        TestSupport::ModalAnswers answers({});
        TestSupport::openInWindow(window(), project);
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(answers.otherDialogs + answers.unexpected, 0);
        Mlt::Producer* opened = Mlt::Controller::singleton().producer();
        QVERIFY(opened && opened->is_valid());
        QVERIFY2(QByteArray(opened->get("resource")).startsWith("x11grab:"), opened->get("resource"));
    }

    void screenCaptureIsOfferedAsACapture_data() { marks(); }
    void screenCaptureIsOfferedAsACapture()
    {
        QFETCH(bool, marked);
        const QString project = screenProject(marked);
        QVERIFY(!project.isEmpty());
        TestSupport::ModalAnswers answers({});
        TestSupport::openInWindow(window(), project);
        QVERIFY(Mlt::Controller::singleton().producer() && Mlt::Controller::singleton().producer()->is_valid());
        window().encodeDock()->show();
        QTRY_COMPARE(exportButtonText(), QString("Capture File"));
        // The unmarked row must pass too, so the result cannot depend on the force_seekable
        // property alone.
        QVERIFY(!Mlt::Controller::singleton().isSeekable(nullptr));
    }
};

QTEST_MAIN(TestLiveProject)
#include "tst_liveproject.moc"
