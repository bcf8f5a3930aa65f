#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "editstress.h"
#include "enginelock.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

// The player plays a timeline while the window edits it through its docks and
// pages: the program neither crashes nor damages its heap (the sanitizer build
// runs this too), and the player still shows frames afterwards.
class TestEditWhilePlaying : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("editwhileplaying-XXXXXX")};

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        KadrionSettings::singleton().setAskOutputFilter(false);
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase() { TestSupport::endWindowTest(); }

    void mixedEditsWhilePlayingKeepThePlayerGoing()
    {
        EditStress stress(m_dir.path());
        QVERIFY(stress.start());
        auto* player = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
        QVERIFY(player);
        QSignalSpy shown(player, &Mlt::GLWidget::frameDisplayed);
        QVERIFY(shown.wait(30000));

        const qint64 seconds = qEnvironmentVariableIntValue("QOVRA_STRESS_SECONDS");
        // A loaded machine does fewer edits in the time: at least 60 are done.
        stress.run(20240611u, (seconds > 0 ? seconds : 30) * 1000, 60);
        qInfo("%d steps, %d frames shown", int(stress.steps().size()), stress.framesShown());

        // Still playing: fresh frames reach the screen. The last edits may still
        // pause the player a moment later (a selected clip gets its default
        // filters after a delay, and adding a filter pauses), and playback stops
        // at the end of the timeline; under load few frames reach the screen
        // before either, so play on as a user would until enough have come.
        const int before = stress.framesShown();
        const auto playsOn = [&] {
            if (mlt().isPaused()) {
                Mlt::Producer* timeline = mlt().producer();
                if (timeline && timeline->position() >= timeline->get_length() - 1)
                    mlt().seek(0);
                mlt().play();
            }
            return stress.framesShown() > before + 5;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(playsOn(), qPrintable(stress.lastSteps()), 60000);

        // Once the consumer stops, nothing taken out of the graph is kept for it.
        mlt().stopConsumer();
        QCOMPARE(EngineLock::retiredCount(), 0);
    }
};

QTEST_MAIN(TestEditWhilePlaying)
#include "tst_editwhileplaying.moc"
