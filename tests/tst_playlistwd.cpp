/*
 * Drives the media page through its slots, actions and dialogs and reads the results from the
 * model, the undo stack, the settings and the page's signals. Each test builds its own model,
 * stack and page, fills them by a drop and then acts on the rows. The generated clips, the
 * settings and the controller are shared, and the clips last 1 s, or 25 frames, which is where the
 * frame counts in the tests come from. Dialogs are modal, so the answer to one is always prepared
 * before the action that opens it.
 */
#include <QtTest>
#include <QAction>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "dialogs/durationdialog.h"
#include "dialogs/slideshowgeneratordialog.h"
#include "lefttop/folderitemwidget.h"
#include "lefttop/playlisttable.h"
#include "lefttop/playlistwd.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

using Mlt::Controller;

// The media page on a model and an undo stack of the test's own: drops and
// added files, removing, views and thumbnail modes, opening items.
class TestPlaylistWd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_videos; // a.mp4 b.mp4 c.mp4, 1 s each

    static Controller& mlt() { return Controller::singleton(); }

    static QStringList names(PlaylistModel& model)
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << QFileInfo(model.resourceOfRow(row)).fileName();
        return list;
    }

    static QMimeData* urls(const QStringList& paths)
    {
        auto data = new QMimeData;
        QList<QUrl> list;
        for (const QString& path : paths)
            list << QUrl::fromLocalFile(path);
        data->setUrls(list);
        return data;
    }

    // Calls the page's slot directly, without a drag. Row -1 adds at the end; another row inserts
    // before it.
    void drop(PlaylistWd& page, const QStringList& paths, int row)
    {
        QScopedPointer<QMimeData> data(urls(paths));
        page.onDropped(data.data(), row);
    }

    // QVERIFY returns from this helper only, so after a failed open the calling test runs on,
    // already marked as failed. The file is closed on return, before a test reads it.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        // With thumbnails hidden the drops need no images made, and the thumbnail column is hidden
        // when a page is built.
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        QDir(m_dir.path()).mkpath("folder");
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
            m_videos << TestSupport::makeVideo(m_dir.filePath(name), 1, "160x120", "25", false);
        // Made in the order y, x, so that a folder drop listing x first shows sorting by name and
        // not by creation.
        for (const char* name : {"folder/y.mp4", "folder/x.mp4"})
            QVERIFY(!TestSupport::makeVideo(m_dir.filePath(name), 1, "160x120", "25", false).isEmpty());
        QVERIFY(!m_videos.contains(QString()));
        // Played by the player before a drop, so a drop does not open its first file.
        QCOMPARE(mlt().open(m_videos[0], m_videos[0]), 0);
    }

    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
    void cleanupTestCase()
    {
        mlt().stop();
        mlt().closeConsumer();
        mlt().close();
    }

    // The second drop goes in before row 1: a, b becomes a, c, b, a, b, with the dropped order
    // kept. A folder is replaced by its files. Each file is an undo step of its own, so three
    // drops give 2 + 3 + 2 = 7. The stacked widget shows page 1 while there are items and page 0
    // when the list is empty.
    void droppedFilesKeepTheirOrderFromTheDropRow()
    {
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        drop(page, {m_videos[0], m_videos[1]}, -1);
        QCOMPARE(names(model), QStringList({"a.mp4", "b.mp4"}));
        drop(page, {m_videos[2], m_videos[1], m_videos[0]}, 1);
        QCOMPARE(names(model), QStringList({"a.mp4", "c.mp4", "b.mp4", "a.mp4", "b.mp4"}));
        drop(page, {m_dir.filePath("folder")}, -1);
        QCOMPARE(names(model).mid(5), QStringList({"x.mp4", "y.mp4"}));
        QCOMPARE(stack.count(), 7);
        QCOMPARE(page.folderHeader()->findChild<QLabel*>("folder_count_lab")->text(), QString("7"));
        QCOMPARE(page.stackedWidget()->currentIndex(), 1);
        page.on_actionRemoveAll_triggered();
        QCOMPARE(page.stackedWidget()->currentIndex(), 0);
    }

    // The dropped clip XML names a file that must not be touched. The clip is still added as a
    // row, but the playlist written back as XML no longer contains the path, and the file keeps
    // its bytes.
    void droppedClipXmlPassesTheClipCheck()
    {
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        const QString victim = m_dir.filePath("precious.txt");
        writeFile(victim, "keep me");
        QMimeData data;
        data.setData("application/vnd.mlt+xml", TestSupport::hostileClipXml("analysis", victim).toUtf8());
        page.onDropped(&data, -1);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!mlt().XML(model.playlist()).contains(victim));
        QCOMPARE(TestSupport::readFile(victim), QByteArray("keep me"));

        // A pipe is refused before anything opens it.
        const QString pipe = TestSupport::makePipe(m_dir.filePath("pipe.mp4"));
        QVERIFY(!pipe.isEmpty());
        data.setData("application/vnd.mlt+xml", TestSupport::hostileClipXml("media", pipe).toUtf8());
        // Opening a pipe to read blocks until something opens the other end, so the refusal has to
        // come before any open. The limit of 2500 ms lies below the 3000 given to the opener, so a
        // drop that had to wait for the opener would fail the check.
        QElapsedTimer timer;
        timer.start();
        {
            TestSupport::PipeOpener opener(pipe, 3000);
            page.onDropped(&data, -1);
            QVERIFY2(timer.elapsed() < 2500, "the drop waited for the pipe");
        }
        QCOMPARE(model.rowCount(), 1);
    }

    // Rows are selected as 2, then 0, and arrive as c, a: the order of selecting counts, not the
    // row order. The last entry is the play time, 25 + 25 = 50 frames, and an empty selection
    // sends an empty playlist with play time 0.
    void addSelectedToTimelineGivesTheSelectionInOrder()
    {
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        drop(page, m_videos, -1);
        QStringList received;
        connect(&page, qOverload<Mlt::Playlist*, bool>(&PlaylistWd::addAllTimeline), this,
                [&](Mlt::Playlist* playlist, bool skipProxy) {
                    QVERIFY(!skipProxy);
                    // The slot runs inside the trigger, once for each of the two calls, so the
                    // list is emptied first and is complete when the trigger returns.
                    received.clear();
                    for (int i = 0; i < playlist->count(); ++i) {
                        QScopedPointer<Mlt::Producer> clip(playlist->get_clip(i));
                        received << QFileInfo(clip->parent().get("resource")).fileName();
                    }
                    received << QString::number(playlist->get_playtime());
                });
        page.on_actionAddToTimeline_triggered();
        QCOMPARE(received, QStringList{"0"}); // nothing selected still tells the timeline
        QItemSelectionModel* selection = page.currentView()->selectionModel();
        selection->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        page.on_actionAddToTimeline_triggered();
        QCOMPARE(received, (QStringList{"c.mp4", "a.mp4", "50"}));
    }

    // Looks items up by content, not by path, so rows 0, 2 and 3 change together and one undo
    // brings all three back. The replacement has the same hash as the original, which is why the
    // file names are compared.
    void replacingMediaByHashIsOneStep()
    {
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        // a, b and c have the same content; the other one differs.
        const QString other = TestSupport::makeVideo(m_dir.filePath("other.mp4"), 2, "160x120", "25", false);
        QVERIFY(!other.isEmpty());
        drop(page, {m_videos[0], other, m_videos[0], m_videos[0]}, -1);
        const int before = stack.count();
        Mlt::Producer original(mlt().profile(), m_videos[0].toUtf8().constData());
        Mlt::Producer fresh(mlt().profile(), m_videos[2].toUtf8().constData());
        page.replaceClipsByHash(Util::getHash(original), fresh);
        QCOMPARE(stack.count(), before + 1);
        QCOMPARE(stack.text(stack.index() - 1), QString("Replace 3 playlist items"));
        QCOMPARE(names(model), QStringList({"c.mp4", "other.mp4", "c.mp4", "c.mp4"}));
        stack.undo();
        QCOMPARE(names(model), QStringList({"a.mp4", "other.mp4", "a.mp4", "a.mp4"}));

        Mlt::Producer second(mlt().profile(), other.toUtf8().constData());
        page.replaceClipsByHash(Util::getHash(second), fresh);
        // The count is again one more than before, not two: pushing a new command after an undo
        // discards the undone one. The text counts items from 1, so row 1 is called item 2.
        QCOMPARE(stack.count(), before + 1);
        QCOMPARE(stack.text(stack.index() - 1), QString("Replace playlist item 2"));
        QCOMPARE(names(model), QStringList({"a.mp4", "c.mp4", "a.mp4", "a.mp4"}));
    }

    // Refused files do not stop the drop: the two clips among them are added in order, and the
    // messages follow the order of the files too. The project file is neither added nor reported,
    // so six paths give two rows and three messages.
    void filesThatAreNotMediaAreToldAndSkipped()
    {
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        const QString empty = m_dir.filePath("empty.mp4");
        writeFile(empty, QByteArray());
        const QString text = m_dir.filePath("notes.txt");
        writeFile(text, "plain words\n");
        const QString gone = m_dir.filePath("gone.mp4");
        const QString project = TestSupport::meltProject(m_dir.filePath("project.mlt"), {m_videos[1]});
        QVERIFY(!project.isEmpty());
        QSignalSpy messages(&page, &PlaylistWd::showStatusMessage);
        drop(page, {empty, m_videos[0], text, gone, project, m_videos[2]}, -1);
        QCOMPARE(names(model), QStringList({"a.mp4", "c.mp4"}));
        QStringList texts;
        for (const auto& m : messages)
            texts << m.first().toString();
        QCOMPARE(texts, QStringList({"empty.mp4 was not added: the file is empty.",
                                     "notes.txt was not added: it is not a media file.",
                                     "gone.mp4 was not added: the file does not exist."}));
    }

    // Add Media takes a raw stream the engine decodes, which no system type names,
    // and still tells of a file the engine cannot open.
    void addMediaTakesWhatTheEngineDecodes()
    {
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        const QString raw = TestSupport::makeMedia(m_dir.filePath("raw.hevc"),
                                                   {"testsrc=size=160x120:rate=25:duration=1"},
                                                   {"-c:v", "libx265", "-f", "hevc"});
        QVERIFY(!raw.isEmpty());
        const QString junk = m_dir.filePath("junk.hevc");
        // Has the same ending as the real stream, so the name cannot decide which of the two is
        // media; only trying to open the content can.
        writeFile(junk, QByteArray(4096, '\x5a'));
        QSignalSpy messages(&page, &PlaylistWd::showStatusMessage);
        bool asked = false;
        // Prepared before the click, since the click does not return until the dialog is closed.
        // The flag proves that the dialog came up at all; without it a click that did nothing
        // would fail only later, at the list of names.
        TestSupport::answerNext<QFileDialog>(
            [&](QFileDialog* dialog) {
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"raw.hevc\" \"junk.hevc\"");
                // QFileDialog declares accept() as protected, so it is called by name through the
                // meta object.
                QMetaObject::invokeMethod(dialog, "accept");
            },
            &asked);
        KadrionSettings::singleton().setOpenPath(m_dir.path());
        page.addFilesButton()->click();
        QVERIFY(asked);
        QCOMPARE(names(model), QStringList({"raw.hevc"}));
        QStringList texts;
        for (const auto& m : messages)
            texts << m.first().toString();
        QCOMPARE(texts, QStringList({"junk.hevc was not added: it is not a media file."}));
    }

    void removingTwoSelectedRowsIsOneStep_data()
    {
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("3 then 1") << QList<int>({3, 1});
        QTest::newRow("1 then 3") << QList<int>({1, 3});
    }
    // Both orders must remove the same rows. Taking row 1 out first moves row 3 up to 2, so a
    // removal that used the row numbers as selected would miss x.mp4. The old count serves as the
    // index of the new command, and one undo restores both rows in place.
    void removingTwoSelectedRowsIsOneStep()
    {
        QFETCH(QList<int>, order);
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        drop(page, {m_videos[0], m_videos[1], m_videos[2], m_dir.filePath("folder/x.mp4")}, -1);
        const QStringList before = names(model);
        for (int row : order)
            page.currentView()->selectionModel()->select(model.index(row, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const int steps = stack.count();
        page.on_removeButton_clicked();
        QCOMPARE(stack.count(), steps + 1);
        QCOMPARE(stack.text(steps), QString("Remove 2 playlist items"));
        QCOMPARE(names(model), QStringList({"a.mp4", "c.mp4"}));
        stack.undo();
        QCOMPARE(names(model), before);
    }

    // The dialog offers 125 frames, 5 s at 25 fps, and is answered with 10. The current row is 1,
    // so the blank goes in between a and b and takes index 1 itself. Undo has to close the gap
    // again.
    void blanksAreUndoSteps()
    {
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        drop(page, {m_videos[0], m_videos[1]}, -1);
        TestSupport::answerNext<DurationDialog>([](DurationDialog* dialog) {
            QCOMPARE(dialog->frames(), 125);
            dialog->setFrames(10);
            dialog->accept();
        });
        page.setIndex(1);
        page.on_actionInsertBlank_triggered();
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(model.playlist()->is_blank(1));
        QCOMPARE(model.playlist()->clip_length(1), 10);
        stack.undo();
        QCOMPARE(names(model), QStringList({"a.mp4", "b.mp4"}));
    }

    void viewsAndThumbnailModesAreStored()
    {
        KadrionSettings& settings = KadrionSettings::singleton();
        // Clears the stored mode before the page is built, so the checks below see what a page
        // starts with when none was chosen.
        settings.setViewMode(QString());
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        QCOMPARE(settings.viewMode(), QString("detailed"));
        QCOMPARE(model.viewMode(), int(PlaylistModel::Detailed));
        QVERIFY(page.tableView()->isColumnHidden(PlaylistModel::COLUMN_THUMBNAIL));
        page.on_tilesButton_clicked();
        QCOMPARE(settings.viewMode(), QString("tiled"));
        QCOMPARE(model.viewMode(), int(PlaylistModel::Tiled));
        page.on_iconsButton_clicked();
        QCOMPARE(settings.viewMode(), QString("icons"));
        QCOMPARE(model.viewMode(), int(PlaylistModel::Icons));
        QVERIFY(page.action("actionIcons")->isChecked());
        QVERIFY(!page.action("actionTiled")->isChecked());
        page.on_detailsButton_clicked();
        QCOMPARE(settings.viewMode(), QString("detailed"));
        // The row height follows the layout of the images: 160 for tall, where in and out stand
        // one above the other, and for the single large image; 80 for wide, where they stand side
        // by side, and for small.
        const struct {
            const char* action;
            const char* value;
            int height;
        } modes[] = {{"actionTopAndBottom", "tall", 160}, {"actionLeftAndRight", "wide", 80},
                     {"actionInOnlyLarge", "large", 160}, {"actionInOnlySmall", "small", 80}};
        for (const auto& mode : modes) {
            page.action(mode.action)->trigger();
            QCOMPARE(settings.playlistThumbnails(), QString(mode.value));
            QCOMPARE(page.tableView()->verticalHeader()->defaultSectionSize(), mode.height);
            QVERIFY(!page.tableView()->isColumnHidden(PlaylistModel::COLUMN_THUMBNAIL));
        }
        // Also puts the shared setting back to what initTestCase chose, which the tests after this
        // one start from.
        page.action("actionThumbnailsHidden")->trigger();
        QCOMPARE(settings.playlistThumbnails(), QString("hidden"));
        QVERIFY(page.tableView()->isColumnHidden(PlaylistModel::COLUMN_THUMBNAIL));
    }

    void selectedRowsBecomeASlideshowForTheTimeline_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("emissions");
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << 1;
        QTest::newRow("close") << int(QDialogButtonBox::Close) << 0;
    }
    void selectedRowsBecomeASlideshowForTheTimeline()
    {
        QFETCH(int, button);
        QFETCH(int, emissions);
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        drop(page, {m_videos[0], m_videos[1], m_videos[2]}, -1);
        // A new menu is built on each call, because its entries depend on the state of the page.
        // Only the object names leave the lambda, as the menu is deleted at its end.
        auto pageActions = [&page] {
            QScopedPointer<QMenu> menu(page.makePageMenu());
            QStringList names;
            for (QAction* a : menu->actions())
                names << a->objectName();
            return names;
        };
        // Nothing is selected here, nor when the menu is built the second time. In between only a
        // slot was connected to addAllTimeline, so the entry is offered when something listens to
        // that signal, and not because of a selection.
        QVERIFY(!pageActions().contains("actionAddToSlideshow"));

        struct Received {
            int count, playtime;
            bool skipProxy;
            QString first, last;
        };
        QList<Received> received;
        connect(&page, &PlaylistWd::addAllTimeline, this, [&](Mlt::Playlist* playlist, bool skipProxy) {
            QScopedPointer<Mlt::ClipInfo> first(playlist->clip_info(0));
            QScopedPointer<Mlt::ClipInfo> last(playlist->clip_info(playlist->count() - 1));
            received.append({playlist->count(), playlist->get_playtime(), skipProxy,
                             QFileInfo(first->resource).fileName(), QFileInfo(last->resource).fileName()});
        });
        const QStringList actions = pageActions();
        QCOMPARE(actions.indexOf("actionAddToSlideshow"), actions.indexOf("actionAddToTimeline") + 1);

        for (int row : {0, 2})
            page.currentView()->selectionModel()->select(model.index(row, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QString title;
        // At 25 fps, 0.4 s makes clips of 10 frames and 0.2 s asks for a transition of 5. The
        // button under test comes from the data row: Close must send nothing.
        TestSupport::answerNext<SlideshowGeneratorDialog>([&](SlideshowGeneratorDialog* dialog) {
            title = dialog->windowTitle();
            dialog->findChild<QDoubleSpinBox*>("clipDurationSpinner")->setValue(0.4);
            dialog->findChild<QDoubleSpinBox*>("transitionDurationSpinner")->setValue(0.2);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::StandardButton(button))->click();
        });
        page.action("actionAddToSlideshow")->trigger();
        QCOMPARE(title, QString("Slideshow Generator - 2 Clips"));
        QCOMPARE(received.size(), emissions);
        if (emissions) {
            // 10-frame clips joined by a 4-frame dissolve (5 frames is half a clip).
            QCOMPARE(received.first().count, 3);
            // The dissolve overlaps both clips, so 10 + 10 - 4 = 16 frames. The count of 3 is the
            // rest of the first clip, the dissolve and the rest of the second, or 6 + 4 + 6.
            QCOMPARE(received.first().playtime, 16);
            QVERIFY(received.first().skipProxy);
            QCOMPARE(received.first().first, QString("a.mp4"));
            QCOMPARE(received.first().last, QString("c.mp4"));
        }
        // The three steps are those of the drop: a slideshow goes to the timeline and leaves the
        // bin and its undo stack as they were.
        QCOMPARE(stack.count(), 3);
    }

    // Real mouse clicks need the page on screen and laid out, or the cell's rectangle would not be
    // usable; hence the wait for exposure. A plain click sends clipOpened with play set, a shift
    // click sends itemActivated.
    void clickOpensTheItemAndShiftClickGoesToItsStart()
    {
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        drop(page, {m_videos[0], m_videos[1]}, -1);
        QList<QPair<Mlt::Producer*, bool>> opened;
        connect(&page, &PlaylistWd::clipOpened, this,
                [&](Mlt::Producer* p, bool play) { opened.append(qMakePair(p, play)); });
        QSignalSpy activated(&page, &PlaylistWd::itemActivated);
        QWidget* viewport = page.tableView()->viewport();
        const QRect second = page.tableView()->visualRect(model.index(1, 2));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, second.center());
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.first().second);
        QCOMPARE(opened.first().first->get_int("_kadrion:playlistIndex"), 2);
        // The producer arrives as a plain pointer that the receiver of the signal has to delete.
        // Its index property counts from 1, so row 1 carries 2.
        delete opened.first().first;
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, second.center());
        QCOMPARE(activated.count(), 1);
        // The argument is the frame where the item starts in the playlist: a.mp4 fills 0 to 24, so
        // b.mp4 starts at 25. The count of 1 covers both clicks, so the plain one did not send
        // this signal.
        QCOMPARE(activated.first().first().toInt(), 25);
    }
};

QTEST_MAIN(TestPlaylistWd)
#include "tst_playlistwd.moc"
