/*
 * Edits the media bin through the main window, saves projects and opens them again to see whether
 * the bin comes back unchanged. Clips are appended as ranges of one video, and the resulting rows
 * are compared as text such as "clip.mp4 0-24". The tests share the window and its undo stack, so
 * each starts with closeProject, which also checks that the bin and the stack are empty. That
 * makes the absolute step and row counts in the tests valid.
 */
#include <QtTest>
#include <QAction>
#include <QDateTimeEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "commands/playlistcommands.h"
#include "dialogs/filedatedialog.h"
#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;
using TestSupport::bin;

// The media bin through the window: edits on the window's undo stack, a bin
// project and a timeline project saved, closed and opened again with their bin.
class TestMediaBinRoad : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("mediabinroad-XXXXXX")};
    QString m_video;

    void openFile(const QString& path) { TestSupport::openInWindow(window(), path); }
    // Both ends belong to the clip, so 0 to 24 is 25 frames and 5 to 14 is 10.
    void append(int in, int out) { TestSupport::appendToBin(window(), m_video, in, out); }

    // Goes first in each test and again before a saved file is reopened, so that the rows read
    // afterwards must come from the file.
    void closeProject()
    {
        TestSupport::closeWindowProject(window());
        QVERIFY(!bin().playlist());
        QCOMPARE(window().undoStack()->count(), 0);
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

    void binProjectComesBackAsSaved()
    {
        closeProject();
        append(0, 24);
        append(5, 14);
        // One undo step for each clip appended.
        QCOMPARE(window().undoStack()->count(), 2);
        QVERIFY(window().isWindowModified());
        QCOMPARE(window().mediaPlaylist(), bin().playlist());

        const QString path = m_dir.filePath("bin.mlt");
        QVERIFY(window().onProjectSaved(path, false));
        QVERIFY(!window().isWindowModified());
        // The clip lies in a folder below the project file, and the project must store its path
        // relative to that file.
        QVERIFY(TestSupport::readFile(path).contains(">media/clip.mp4<"));
        QVERIFY(TestSupport::meltPlays(path));

        closeProject();
        openFile(path);
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 0-24", "clip.mp4 5-14"}));
        QVERIFY(mlt().isPlaylist());
        QVERIFY(!window().isWindowModified());
    }

    void binPlayingWithPointsIsSavedWhole()
    {
        closeProject();
        append(0, 24);
        append(5, 14);
        window().seekPlaylist(0);
        // The two wrappers are different objects, so the engine producers underneath are compared.
        QCOMPARE(mlt().producer()->get_producer(), bin().playlist()->get_producer());
        QCOMPARE(window().player()->tabIndex(), Player::ProjectTabIndex);
        // Puts points on the playing bin as a whole, not on a clip in it. Saving must write the
        // bin without them and still leave them set on the player.
        mlt().producer()->set_in_and_out(3, 12);
        const QString path = m_dir.filePath("whole.mlt");
        QVERIFY(window().onProjectSaved(path, false));
        QCOMPARE(mlt().producer()->get_in(), 3);
        QCOMPARE(mlt().producer()->get_out(), 12);
        mlt().stop();
        Mlt::Producer saved(mlt().profile(), path.toUtf8().constData());
        // The full bin is 25 + 10 = 35 frames. Had the points gone into the file, it would be 12 -
        // 3 + 1 = 10.
        QCOMPARE(saved.get_playtime(), 35);
    }

    void undoneClearShowsTheBinFromItsStart()
    {
        closeProject();
        append(0, 24);
        append(5, 14);
        // Pushing runs the command straight away, so the bin is empty on the next line. The stack
        // owns the command from here on.
        window().undoStack()->push(new Playlist::ClearCommand(bin()));
        QCOMPARE(bin().rowCount(), 0);
        window().undoStack()->undo();
        mlt().stop();
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 0-24", "clip.mp4 5-14"}));
        QCOMPARE(mlt().producer()->get_producer(), bin().playlist()->get_producer());
        QCOMPARE(window().player()->tabIndex(), Player::ProjectTabIndex);
    }

    // The row's menu sets the creation time the saved project keeps.
    void aRowsCreationTimeIsSetFromItsMenuAndSaved()
    {
        closeProject();
        append(0, 24);
        PlaylistWd* page = window().mediaPage();
        page->setIndex(0);
        QScopedPointer<QMenu> menu(page->makeItemMenu(new QMenu));
        QAction* entry = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QLatin1String("Set Creation Time...") && action->isVisible())
                entry = action;
        }
        QVERIFY(entry);
        const QDateTime chosen(QDate(2001, 2, 3), QTime(4, 5, 6));
        bool shown = false;
        // Queued before the trigger below, so it fires inside the dialog's own event loop. If no
        // such dialog is up it does nothing, and shown stays false for the check after the
        // trigger.
        QTimer::singleShot(0, this, [&] {
            auto dialog = qobject_cast<FileDateDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = dialog->windowTitle().contains(QLatin1String("clip.mp4"));
            dialog->findChild<QDateTimeEdit*>()->setDateTime(chosen);
            dialog->accept();
        });
        entry->trigger();
        QVERIFY(shown);
        const QString path = m_dir.filePath("dated.mlt");
        QVERIFY(window().onProjectSaved(path, false));
        closeProject();
        openFile(path);
        QTRY_COMPARE(bin().rowCount(), 1);
        // clip_info returns a new object that the caller has to delete, which the scoped pointer
        // does.
        QScopedPointer<Mlt::ClipInfo> info(bin().playlist()->clip_info(0));
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(info->producer->get_creation_time()), chosen);
    }

    void rowMoveIsAnUndoStepOfTheWindow()
    {
        closeProject();
        append(0, 24);
        append(5, 14);
        // The last argument is the row where the clip ends up. Under Qt's usual rule for moveRow,
        // a destination of 1 would leave row 0 where it is.
        QVERIFY(bin().moveRow(QModelIndex(), 0, QModelIndex(), 1));
        // Index 2 is the third step, after the two appends. The text counts rows from 1, so rows 0
        // and 1 read as 1 and 2.
        QCOMPARE(window().undoStack()->text(2), QString("Move item from 1 to 2"));
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 5-14", "clip.mp4 0-24"}));
        window().undoStack()->undo();
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 0-24", "clip.mp4 5-14"}));
    }

    void timelineProjectKeepsTheBinItShows()
    {
        closeProject();
        QString path;
        {
            // The model builds a timeline file without the window and is gone at the end of the
            // block, before the window opens that file.
            MultitrackModel model;
            Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
            clip.set_in_and_out(0, 39);
            model.appendClip(0, clip);
            // Wraps the bin playlist the tractor already holds, so the append goes into that
            // playlist. The xml_retain prefix makes MLT write it along with the timeline.
            Mlt::Playlist kept(static_cast<mlt_playlist>(model.tractor()->get_data("xml_retain main_bin")));
            kept.append(clip, 2, 9);
            path = m_dir.filePath("story.mlt");
            QVERIFY(mlt().saveXML(path, model.tractor()));
        }
        openFile(path);
        QVERIFY(window().timelineHasTracks());
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 2-9"}));
        append(10, 20);
        // Saves to the file the project came from: when it is read again below, it holds the added
        // row 10-20 too.
        QVERIFY(window().on_actionSave_triggered());
        QVERIFY(TestSupport::meltPlays(path));
        closeProject();
        openFile(path);
        QCOMPARE(TestSupport::binRows(bin()), QStringList({"clip.mp4 2-9", "clip.mp4 10-20"}));
    }
};

QTEST_MAIN(TestMediaBinRoad)
#include "tst_mediabinroad.moc"
