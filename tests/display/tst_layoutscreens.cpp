#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "docks/dockplacement.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

namespace {

const QStringList kAudioScopes = {"AudioLoudnessMeterDock", "AudioPeakMeterDock", "AudioSpectrumDock",
                                  "AudioWaveformDock"};

// The Color layout's grid has four places; these two video scopes share one each.
const QStringList kTabbedVideoScopes = {"RgbWaveformDock", "VideoZoomDock"};

// Set in the runs that stand for a session before and after a restart.
const char* const kStage = "QOVRA_LAYOUT_STAGE";
const char* const kAppData = "QOVRA_LAYOUT_APPDATA";

} // namespace

// The layout presets in the real window on the screen the run is given
// (1920x1080, and 1366x768 in a second run): every dock a layout shows lies
// on the screen, at least its minimum size, and one behind a tab comes to the
// front by a click on its tab.
class TestLayoutScreens : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appData;
    // The settings of the sessions around a restart.
    QTemporaryDir m_stageData;

    MainWindow& window() { return MainWindow::singleton(); }
    QDockWidget* dock(const QString& name) { return window().findChild<QDockWidget*>(name); }
    bool isStage(const char* stage) const { return qgetenv(kStage) == stage; }

    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    }

    // The tab a user clicks to bring the dock to the front, or none.
    QPair<QTabBar*, int> tabOf(QDockWidget* d)
    {
        for (QTabBar* bar : window().findChildren<QTabBar*>()) {
            if (!bar->isVisible())
                continue;
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->tabText(i) == d->windowTitle())
                    return {bar, i};
            }
        }
        return {nullptr, -1};
    }

    // What a user cannot see: a shown dock off the screen or below its minimum size.
    QStringList unseenDocks()
    {
        QStringList unseen;
        for (QDockWidget* d : window().findChildren<QDockWidget*>()) {
            if (d->isHidden())
                continue;
            // Behind another's tab: seen once its tab is clicked.
            const auto tab = tabOf(d);
            if (tab.first && tab.first->currentIndex() != tab.second)
                continue;
            const QPoint at = d->isFloating() ? d->pos() : d->mapToGlobal(QPoint(0, 0));
            const QString place = QString("%1 at %2,%3 %4x%5").arg(d->objectName()).arg(at.x()).arg(at.y())
                                      .arg(d->width()).arg(d->height());
            if (!DockPlacement::isSeen(*d))
                unseen << place;
        }
        return unseen;
    }

    // Clicks the tab of a dock behind another and checks that the dock then shows whole.
    void bringToFront(const QString& name)
    {
        QDockWidget* d = dock(name);
        QVERIFY2(!window().tabifiedDockWidgets(d).isEmpty(), qPrintable(name));
        const auto tab = tabOf(d);
        QVERIFY2(tab.first, qPrintable(name + " has no tab"));
        const QRect area = tab.first->tabRect(tab.second);
        QVERIFY2(tab.first->rect().contains(area), qPrintable(name + " has its tab scrolled away"));
        const QRect onScreen(tab.first->mapToGlobal(area.topLeft()), area.size());
        QVERIFY2(window().screen()->availableGeometry().contains(onScreen), qPrintable(name + " has its tab off the screen"));
        QTest::mouseClick(tab.first, Qt::LeftButton, Qt::NoModifier, area.center());
        QTRY_COMPARE(tab.first->currentIndex(), tab.second);
        QTRY_VERIFY2(d->isVisible() && !d->visibleRegion().isEmpty(), qPrintable(name));
        QVERIFY2(DockPlacement::isSeen(*d), qPrintable(name));
    }

    void press(int number)
    {
        QTest::keyClick(&window(), Qt::Key(Qt::Key_0 + number), Qt::AltModifier);
        settle();
    }

    // Runs this program again as a session of its own on the same settings.
    void runStage(const char* stage, const QString& function, bool quits)
    {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kStage, stage);
        env.insert(kAppData, m_stageData.path());
        run.setProcessEnvironment(env);
        run.start(QCoreApplication::applicationFilePath(), {function});
        QVERIFY(run.waitForFinished(240000));
        const QByteArray out = run.readAllStandardOutput();
        // A quit ends the run inside the test function, before its totals.
        const bool passed = out.contains("PASS   : TestLayoutScreens::" + function.toUtf8()) || quits;
        QVERIFY2(run.exitCode() == 0 && passed && !out.contains("FAIL!"), out.right(3000).constData());
    }

private slots:
    void initTestCase()
    {
        const QString appData = qEnvironmentVariable(kAppData);
        KadrionSettings::setAppDataForSession(appData.isEmpty() ? m_appData.path() : appData);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        settle();
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
    }

    void builtInLayoutsShowEveryDockOnTheScreen_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QStringList>("shown");
        // Shown, but in a tab behind another dock.
        QTest::addColumn<QStringList>("tabbed");
        QTest::newRow("Color") << 4
                               << QStringList({"VideoWaveformDock", "VideoVectorDock", "RgbParadeDock",
                                               "VideoHistogramDock", "TimelineDock", "LeftTopDockWd"})
                               << kTabbedVideoScopes;
        QTest::newRow("Audio") << 5 << (kAudioScopes + QStringList({"TimelineDock", "LeftTopDockWd"}))
                               << QStringList();
        QTest::newRow("Color again") << 4 << QStringList({"VideoWaveformDock", "TimelineDock"})
                                     << kTabbedVideoScopes;
    }

    void builtInLayoutsShowEveryDockOnTheScreen()
    {
        if (qEnvironmentVariableIsSet(kStage))
            QSKIP("a restart stage");
        QFETCH(int, preset);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, tabbed);
        press(preset);
        QString name = QString("layout-%1-%2x%3").arg(QTest::currentDataTag())
                                 .arg(window().screen()->size().width()).arg(window().screen()->size().height());
        TestSupport::screenshot(&window(), name.replace(' ', '-'));
        QVERIFY2(unseenDocks().isEmpty(), qPrintable(unseenDocks().join(", ")));
        for (const QString& d : shown) {
            QVERIFY2(dock(d)->isVisible(), qPrintable(d));
            const QList<QDockWidget*> tabs = window().tabifiedDockWidgets(dock(d));
            for (QDockWidget* other : tabs)
                QVERIFY2(tabbed.contains(other->objectName()), qPrintable(d + " shares its place"));
        }
        for (const QString& d : tabbed) {
            bringToFront(d);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(unseenDocks().isEmpty(), qPrintable(unseenDocks().join(", ")));
        }
    }

    // A stored arrangement from another screen: a floating dock far off this
    // one, and docks of a window larger than this screen.
    void storedStateFromAnotherScreenIsAdapted()
    {
        if (qEnvironmentVariableIsSet(kStage))
            QSKIP("a restart stage");
        press(4);
        QDockWidget* waveform = dock("VideoWaveformDock");
        waveform->setFloating(true);
        waveform->setGeometry(-2420, -860, 5000, 3000);
        settle();
        press(2);
        press(4);
        QCOMPARE(unseenDocks(), QStringList());
        QVERIFY(waveform->isFloating());
        QVERIFY(window().screen()->availableGeometry().contains(waveform->frameGeometry()));
        TestSupport::screenshot(&window(), "layout-adapted");
        waveform->setFloating(false);
    }

    // The Audio arrangement outlives a restart: quit in Audio, start again, Alt+5.
    void audioLayoutSurvivesARestart()
    {
        if (qEnvironmentVariableIsSet(kStage))
            QSKIP("a restart stage");
        runStage("quit", "quitInAudio", true);
        runStage("restart", "audioAfterRestart", false);
    }

    void quitInAudio()
    {
        if (!isStage("quit"))
            QSKIP("run by audioLayoutSurvivesARestart");
        press(2);
        press(5);
        QCOMPARE(settings().layoutMode(), 5);
        // The user's own change to the arrangement.
        dock("AudioLoudnessMeterDock")->hide();
        settle();
        QVERIFY(window().close());
    }

    void audioAfterRestart()
    {
        if (!isStage("restart"))
            QSKIP("run by audioLayoutSurvivesARestart");
        QVERIFY(window().findChild<QAction*>("actionLayoutAudio")->isChecked());
        press(5);
        for (const char* name : {"AudioPeakMeterDock", "AudioSpectrumDock", "AudioWaveformDock"})
            QVERIFY2(dock(name)->isVisible(), qPrintable(name));
        QVERIFY(dock("AudioLoudnessMeterDock")->isHidden());
        QCOMPARE(unseenDocks(), QStringList());
    }

private:
    KadrionSettings& settings() { return KadrionSettings::singleton(); }
};

QTEST_MAIN(TestLayoutScreens)
#include "tst_layoutscreens.moc"
