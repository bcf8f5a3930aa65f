#include <QtTest>
#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QQuickWidget>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "commands/playlistcommands.h"
#include "dialogs/longuitask.h"
#include "docks/encodedock.h"
#include "docks/timelinedock.h"
#include "models/multitrackmodel.h"
#include "qmltypes/qmlprofile.h"
#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/scrubbar.h"

using TestSupport::mlt;
using TestSupport::window;
using TestSupport::bin;

// The window's seams between the media bin, the source panel, the player and a
// closing project, driven as a user does and checked in what is saved.
namespace {

QPushButton* updateButton()
{
    return window().mediaPage()->findChild<QPushButton*>("updateButton");
}

} // namespace

class TestWindowHooks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("windowhooks-XXXXXX")};
    QString m_video;

    void openFile(const QString& path) { TestSupport::openInWindow(window(), path); }
    void append(int in, int out) { TestSupport::appendToBin(window(), m_video, in, out); }

    void closeProject()
    {
        TestSupport::closeWindowProject(window());
        QVERIFY(!bin().playlist());
    }

    // The player's consumer renders the project at each position.
    void showFrames(const QList<int>& positions)
    {
        for (int position : positions) {
            mlt().seek(position);
            QTRY_COMPARE(mlt().consumer()->position(), position);
        }
    }

    // Ctrl+S writes the open project over its file, read back into saved.
    void saveWithKeys(const QString& path, QByteArray& saved)
    {
        QVERIFY(QFile::remove(path));
        QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(QFileInfo(path).size() > 0);
        saved = TestSupport::readFile(path);
    }

    // As a double click on the row: the clip opens in the source player with its panel.
    void openBinRow(int row)
    {
        PlaylistWd* page = window().mediaPage();
        page->setIndex(row);
        mlt().stop();
        page->on_actionOpen_triggered();
        QCoreApplication::processEvents();
    }

    QWidget* sourcePanel() const
    {
        return window().sourceArea()->widget();
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        m_video = TestSupport::showWindowWithClip(m_dir.path());
        QVERIFY(!m_video.isEmpty());
    }

    void cleanupTestCase() { TestSupport::endWindowTest(); }

    // The bin clip's speed, set in its Properties panel, is one undo step and is in
    // the saved project when it opens again.
    void speedChangeOfABinClipIsSavedAndUndoable()
    {
        closeProject();
        append(0, 49);
        append(0, 24);
        window().undoStack()->clear();
        openBinRow(0);
        QCOMPARE(window().currentSourcePanelName(), QString("AvformatProducerWidget"));
        QVERIFY(!updateButton()->isEnabled());

        auto speed = sourcePanel()->findChild<QDoubleSpinBox*>("speedSpinBox");
        QVERIFY(speed);
        speed->setValue(2.0);
        auto apply = sourcePanel()->findChild<QAbstractButton*>("applySpeedButton");
        QVERIFY(apply);
        apply->click();
        QCoreApplication::processEvents();

        QCOMPARE(window().undoStack()->count(), 1);
        QCOMPARE(window().undoStack()->text(0), QString("Update playlist item 1"));
        QVERIFY(window().isWindowModified());
        QScopedPointer<Mlt::ClipInfo> info(bin().playlist()->clip_info(0));
        QCOMPARE(QString(info->producer->get("mlt_service")), QString("timewarp"));
        QCOMPARE(info->producer->get_double("warp_speed"), 2.0);

        const QString path = m_dir.filePath("speed.mlt");
        QVERIFY(window().onProjectSaved(path, false));
        QVERIFY(TestSupport::readFile(path).contains("timewarp"));
        closeProject();
        openFile(path);
        QVERIFY(bin().playlist());
        QScopedPointer<Mlt::ClipInfo> reopened(bin().playlist()->clip_info(0));
        QCOMPARE(QString(reopened->producer->get("mlt_service")), QString("timewarp"));
        QCOMPARE(reopened->producer->get_double("warp_speed"), 2.0);
    }

    void undoOfTheSpeedChangeGivesTheClipBack()
    {
        closeProject();
        append(0, 49);
        window().undoStack()->clear();
        openBinRow(0);
        sourcePanel()->findChild<QDoubleSpinBox*>("speedSpinBox")->setValue(2.0);
        sourcePanel()->findChild<QAbstractButton*>("applySpeedButton")->click();
        QCoreApplication::processEvents();
        QCOMPARE(window().undoStack()->count(), 1);
        window().undoStack()->undo();
        QScopedPointer<Mlt::ClipInfo> info(bin().playlist()->clip_info(0));
        QVERIFY(QString(info->producer->get("mlt_service")).startsWith("avformat"));
    }

    // A changed in point of a bin clip waits for the Update button; opening a clip clears it.
    void cutOfABinClipEnablesUpdate()
    {
        closeProject();
        // A clip with a filter of its own: the default filters a bare clip gets a
        // second after it opens would be a change of their own.
        Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
        clip.set_in_and_out(0, 49);
        Mlt::Filter sepia(mlt().profile(), "sepia");
        clip.attach(sepia);
        window().undoStack()->push(new Playlist::AppendCommand(*window().playlistModel(), mlt().XML(&clip)));
        openBinRow(0);
        QVERIFY(!updateButton()->isEnabled());
        emit window().player()->inChanged(5);
        QVERIFY(updateButton()->isEnabled());
        openBinRow(0);
        QVERIFY(!updateButton()->isEnabled());
    }

    // The ruler marks where each bin clip starts, and Skip Next goes to the next one.
    void skipNextOfABinProjectStopsAtTheNextClip()
    {
        closeProject();
        append(0, 24);
        append(0, 14);
        append(0, 9);
        const QString path = m_dir.filePath("three.mlt");
        QVERIFY(window().onProjectSaved(path, false));
        closeProject();
        openFile(path);
        QVERIFY(mlt().isPlaylist());
        auto ruler = window().player()->findChild<ScrubBar*>();
        QVERIFY(ruler);
        QCOMPARE(ruler->markers(), QList<int>({0, 25, 40}));

        // The bin's Goto shows the project in the player with its marks.
        window().mediaPage()->setIndex(1);
        window().mediaPage()->on_actionGoto_triggered();
        QCOMPARE(ruler->markers(), QList<int>({0, 25, 40}));
        QSignalSpy seeks(window().player(), &Player::seeked);
        window().player()->findChild<QAction*>("actionSkipNext")->trigger();
        QCOMPARE(seeks.count(), 1);
        QCOMPARE(seeks.first().first().toInt(), 25);

        // A removed clip moves the marks.
        window().mediaPage()->setIndex(0);
        window().undoStack()->push(new Playlist::RemoveCommand(bin(), 0));
        QCOMPARE(ruler->markers(), QList<int>({0, 15}));
    }

    // Closing a project goes back to the stored video mode and channels.
    void closingAProjectRestoresTheStoredModeAndChannels()
    {
        closeProject();
        KadrionSettings::singleton().setPlayerAudioChannels(2);
        KadrionSettings::singleton().setPlayerProfile("dv_pal");
        window().setProfile("atsc_720p_25");
        window().setAudioChannels(6);
        append(0, 24);
        const QString path = m_dir.filePath("six.mlt");
        QVERIFY(window().onProjectSaved(path, false));
        QVERIFY(TestSupport::readFile(path).contains("kadrion:projectAudioChannels"));
        closeProject();
        QCOMPARE(mlt().audioChannels(), 2);

        openFile(path);
        QCOMPARE(mlt().audioChannels(), 6);
        QCOMPARE(mlt().profile().width(), 1280);
        closeProject();
        QCOMPARE(mlt().audioChannels(), 2);
        QVERIFY(window().findChild<QAction*>("actionChannels2")->isChecked());
        QCOMPARE(mlt().profile().width(), 720);
        QCOMPARE(mlt().profile().height(), 576);
        QVERIFY(window().profileGroup()->checkedAction());
        QCOMPARE(window().profileGroup()->checkedAction()->data().toString(), QString("dv_pal"));
        KadrionSettings::singleton().setPlayerProfile(QString());
    }

    // The export dock has no menu entry; Ctrl+Alt+0 brings it up, wherever the focus is.
    void ctrlAltZeroShowsTheExportDock()
    {
        EncodeDock* dock = window().encodeDock();
        dock->hide();
        window().player()->setFocus();
        QTest::keyClick(window().windowHandle(), Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(dock->isVisible());
        dock->hide();
        window().mediaPage()->setFocus();
        QTest::keyClick(window().windowHandle(), Qt::Key_0, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QVERIFY(dock->isVisible());
        dock->hide();
        QTest::keyClick(window().windowHandle(), Qt::Key_0, Qt::ControlModifier);
        QVERIFY(!dock->isVisible());
    }

    // One new video mode reloads the views that follow it once.
    void videoModeChangeReachesTheQmlProfileOnce()
    {
        QSignalSpy reloads(&QmlProfile::singleton(), &QmlProfile::profileChanged);
        QAction* mode = nullptr;
        for (QAction* action : window().profileGroup()->actions()) {
            if (action->data().toString() == "atsc_720p_25")
                mode = action;
        }
        QVERIFY(mode);
        mode->trigger();
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(mlt().profile().width(), 1280);
    }

    // While a capture runs the history cannot move the project under it.
    void captureDisablesTheHistory()
    {
        auto history = window().findChild<QDockWidget*>("historyDock");
        QVERIFY(history);
        emit window().encodeDock()->captureStateChanged(true);
        QVERIFY(!history->isEnabled());
        emit window().encodeDock()->captureStateChanged(false);
        QVERIFY(history->isEnabled());
    }

    // A clip copied from the timeline (Edit > Copy) is offered by the export dock as its source.
    void copiedTimelineClipIsAnExportSource()
    {
        closeProject();
        QString path;
        {
            MultitrackModel model;
            Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
            clip.set_in_and_out(0, 39);
            model.appendClip(0, clip);
            path = m_dir.filePath("story.mlt");
            QVERIFY(mlt().saveXML(path, model.tractor()));
        }
        openFile(path);
        QVERIFY(window().timelineHasTracks());
        auto from = window().encodeDock()->findChild<QComboBox*>("fromCombo");
        QVERIFY(from);
        QCOMPARE(from->findData("clip"), -1);
        // The selection is cleared on the turn of the event loop after the open.
        QTest::qWait(10);
        window().timelineDock()->setSelection({QPoint(0, 0)});
        QAction* copy = window().findChild<QAction*>("actionCopy");
        QVERIFY(copy && copy->isEnabled());
        copy->trigger();
        QVERIFY(mlt().savedProducer());
        QVERIFY(from->findData("clip") >= 0);
        closeProject();
    }

    // The services the export and analysis roads ask the window for.
    void projectServicesFollowTheOpenProject()
    {
        closeProject();
        QVERIFY(!window().timelineTractor());
        QVERIFY(window().fileName().isEmpty());
        QString path;
        {
            MultitrackModel model;
            Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
            model.appendClip(0, clip);
            path = m_dir.filePath("services.mlt");
            QVERIFY(mlt().saveXML(path, model.tractor()));
        }
        openFile(path);
        QCOMPARE(window().fileName(), path);
        QVERIFY(window().timelineTractor());
        const QUuid uuid = window().timelineClipUuid(0, 0);
        QVERIFY(!uuid.isNull());
        int track = -1;
        int clip = -1;
        QScopedPointer<Mlt::ClipInfo> info(window().findClipInTimeline(uuid, track, clip));
        QVERIFY(info);
        QCOMPARE(track, 0);
        QCOMPARE(clip, 0);
        QScopedPointer<Mlt::ClipInfo> none(window().findClipInTimeline(QUuid::createUuid(), track, clip));
        QVERIFY(!none);
        closeProject();
        QVERIFY(!window().timelineTractor());
        QVERIFY(window().fileName().isEmpty());
    }

    // The busy dialog of a drop on the media bin sits over the window.
    void busyDialogOfADropHasTheWindowAsParent()
    {
        closeProject();
        QWidget* parent = nullptr;
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            if (LongUiTask* task = LongUiTask::current()) {
                parent = task->parentWidget();
                seen = true;
            }
        });
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_video)});
        QVERIFY(bin().dropMimeData(&data, Qt::CopyAction, -1, 0, QModelIndex()));
        QTRY_VERIFY(bin().rowCount() == 1);
        QVERIFY(seen);
        QCOMPARE(parent, &window());
        LongUiTask unparented("Test");
        QCOMPARE(unparented.parentWidget(), &window());
    }

    // A project made with GPU effects, opened with them off, asks to turn them on
    // only when the user's settings ask for that warning; No leaves it unopened.
    // Without the warning it opens and plays.
    void gpuProjectWarnsWhenTheSettingAsks_data()
    {
        QTest::addColumn<bool>("warn");
        QTest::newRow("warning on") << true;
        QTest::newRow("warning off") << false;
    }

    void gpuProjectWarnsWhenTheSettingAsks()
    {
        QFETCH(bool, warn);
        closeProject();
        QString path = m_dir.filePath("gpu.mlt");
        {
            MultitrackModel model;
            Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
            model.appendClip(0, clip);
            QString xml = mlt().XML(model.tractor());
            xml.replace("</tractor>", "<filter id=\"gpu\"><property name=\"mlt_service\">movit.saturation"
                                      "</property></filter></tractor>");
            TestSupport::writeFile(path, xml.toUtf8());
        }
        // The key has no setter: a user sets it in the settings file.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quirvanta", "Qovra").setValue("player/warnGPU", warn);
        QVERIFY(!KadrionSettings::singleton().playerGPU());
        QString question;
        bool asked = false;
        TestSupport::answerNext<QMessageBox>(
            [&](QMessageBox* box) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            },
            &asked);
        openFile(path);
        QCoreApplication::processEvents();
        QCOMPARE(asked, warn);
        if (warn) {
            QVERIFY2(question.startsWith("The file you opened uses GPU effects, but GPU effects are not enabled."),
                     qPrintable(question));
            QVERIFY(window().fileName().isEmpty());
            QVERIFY(!window().timelineTractor());
        } else {
            QCOMPARE(window().fileName(), path);
            // The GPU effect cannot run without the GPU mode: the player shows the
            // project without it, and a save writes it as it was.
            showFrames({5, 10, 15, 20});
            QByteArray saved;
            saveWithKeys(path, saved);
            const int at = saved.indexOf("<filter id=\"gpu\"");
            QVERIFY2(at >= 0, saved.constData());
            const QByteArray gpu = saved.mid(at, saved.indexOf("</filter>", at) - at);
            QVERIFY(gpu.contains("movit.saturation"));
            QVERIFY2(!gpu.contains("disable") && !gpu.contains("kadrion:gpu"), gpu.constData());
        }
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quirvanta", "Qovra").remove("player/warnGPU");
        closeProject();
    }

    // A clip with a GPU effect that another program put on the clipboard, pasted
    // in the timeline with GPU effects off: the engine's GPU pipeline is not
    // started, the clip plays, and the effect is saved as it came.
    void pastedGpuEffectIsKeptForTheSave()
    {
        closeProject();
        const QString path = m_dir.filePath("paste-gpu.mlt");
        {
            MultitrackModel model;
            Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
            clip.set_in_and_out(0, 24);
            model.appendClip(0, clip);
            QVERIFY(mlt().saveXML(path, model.tractor()));
        }
        openFile(path);
        QTRY_VERIFY(window().timelineTractor());
        Mlt::Producer copied(mlt().profile(), m_video.toUtf8().constData());
        copied.set_in_and_out(0, 24);
        Mlt::Filter gpu(mlt().profile(), "brightness");
        copied.attach(gpu);
        QString xml = mlt().XML(&copied);
        xml.replace("<property name=\"mlt_service\">brightness</property>",
                    "<property name=\"mlt_service\">movit.saturation</property>");
        QVERIFY(xml.contains("movit.saturation"));
        auto* data = new QMimeData;
        data->setData("application/vnd.mlt+xml", xml.toUtf8());
        data->setText(xml);
        QGuiApplication::clipboard()->setMimeData(data);
        QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
        mlt().seek(25);
        window().activateWindow();
        QWidget* view = window().timelineDock()->quickView();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        QTRY_COMPARE(window().timelineDock()->model()->tractor()->get_playtime(), 50);
        QVERIFY(!Mlt::Properties(mlt_global_properties()).get_data("glslManager"));
        showFrames({30, 40});
        QByteArray saved;
        saveWithKeys(path, saved);
        QVERIFY2(saved.contains("<property name=\"mlt_service\">movit.saturation</property>"), saved.constData());
        QVERIFY2(!saved.contains("kadrion:gpu"), saved.constData());
        closeProject();
    }

    // The Proxy menu is not shown; its Use Proxy key still works.
    void proxyKeyWorksWithItsMenuHidden()
    {
        closeProject();
        KadrionSettings& settings = KadrionSettings::singleton();
        const bool before = settings.proxyEnabled();
        QTest::keyClick(window().windowHandle(), Qt::Key_F4);
        QTRY_COMPARE(settings.proxyEnabled(), !before);
        QTest::keyClick(window().windowHandle(), Qt::Key_F4);
        QTRY_COMPARE(settings.proxyEnabled(), before);
    }
};

QTEST_MAIN(TestWindowHooks)
#include "tst_windowhooks.moc"
