/*
 * Opens the export dialog over a maximized window and then over one moved towards the screen's
 * lower right, and has checkPlace() confirm each time that the dialog and its Export button fit on
 * the screen. Both tests use the timeline that initTestCase() fills with a one-second clip.
 */
#include <QtTest>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>

#include <Mlt.h>

#include "dialogs/exportdialog.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "testsupport.h"

// Where the export dialog opens on a real screen: over the window, whole, with its
// Export button on the screen.
class TestExportDialogPlace : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("exportplace-XXXXXX")};
    std::unique_ptr<MultitrackModel> m_timeline;

    MainWindow& window() { return MainWindow::singleton(); }

    // A failed check returns from this helper alone, so the calling test still runs on.
    void checkPlace(ExportDialog& dialog)
    {
        // The available area leaves out panels and docks, and frameGeometry() includes the title
        // bar, so neither may cover or cut the dialog.
        const QRect area = window().screen()->availableGeometry();
        QVERIFY2(area.contains(dialog.frameGeometry()),
                 qPrintable(QString("dialog %1,%2 %3x%4 on %5x%6").arg(dialog.x()).arg(dialog.y())
                                .arg(dialog.width()).arg(dialog.height()).arg(area.width()).arg(area.height())));
        auto* button = dialog.findChild<QPushButton*>("exportButton");
        QVERIFY(button && button->isVisible());
        const QRect buttonArea(button->mapToGlobal(QPoint()), button->size());
        QVERIFY(area.contains(buttonArea));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        const QString clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 1.0);
        QVERIFY(!clip.isEmpty());
        m_timeline.reset(new MultitrackModel);
        Mlt::Producer producer(Mlt::Controller::singleton().profile(), clip.toUtf8().constData());
        QVERIFY(producer.is_valid());
        m_timeline->appendClip(0, producer);
        window().showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void opensCentredOnTheWindowAndOnTheScreen()
    {
        QTRY_VERIFY_WITH_TIMEOUT(window().isMaximized() && window().windowHandle()->isExposed(), 20000);
        ExportDialog dialog(m_timeline->tractor(), &window());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        checkPlace(dialog);
        const QPoint offset = dialog.frameGeometry().center() - window().frameGeometry().center();
        // Adds the horizontal and vertical distance: an offset of 2,1 passes, 2,2 does not.
        QVERIFY2(offset.manhattanLength() < 4, qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
        TestSupport::screenshot(&dialog, "exportdialog-screen");
    }

    void staysOnTheScreenOverAWindowPartlyOffIt()
    {
        window().showNormal();
        window().setGeometry(1400, 700, 900, 500);
        // The window system applies the move later, so the dialog waits for it. The window reaches
        // to 2300 x 1200, past the edges of a 1920 x 1080 screen.
        QTRY_COMPARE_WITH_TIMEOUT(window().windowHandle()->geometry(), QRect(1400, 700, 900, 500), 20000);
        ExportDialog dialog(m_timeline->tractor(), &window());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        checkPlace(dialog);
        window().showMaximized();
    }
};

QTEST_MAIN(TestExportDialogPlace)
#include "tst_exportdialogplace.moc"
