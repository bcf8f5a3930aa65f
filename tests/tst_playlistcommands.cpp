/*
 * Builds a bin of three real clips through append commands, applies edits on the same undo stack
 * and checks that undo and redo land on the expected playlist. The state compared is mostly the
 * playlist's XML with normalised ids; a few tests read rows, in and out points or the stack's
 * count and texts instead. Because the filling itself uses three commands, stack counts start from
 * 3. The clips are encoded once before the tests and the engine controller is shared by them, so a
 * test that restores a bin into the player stops it before going on.
 */
#include <QtTest>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>
#include <functional>

#include "commands/playlistcommands.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;
using MakeCommand = std::function<QUndoCommand*(PlaylistModel&)>;
// QTest passes column values through QVariant, which needs the function type registered as a
// metatype before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(MakeCommand)

// Every edit of the media bin as an undo command on a stack of the test's own,
// on real clips: redo and undo give back the exact playlist.
class TestPlaylistCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The position in this list is the file number that clipXml takes. At 25 fps the clips run 2,
    // 3 and 4 seconds, about 50, 75 and 100 frames, and the points used in the tests stay inside
    // those lengths.
    QStringList m_files; // three videos of different lengths

    static Controller& mlt() { return Controller::singleton(); }

    // Opens the file afresh, cuts it to the inclusive range in to out and serialises it, since the
    // commands take a clip as XML rather than as a producer. The producer is gone when this
    // returns; the text is all that a command receives.
    QString clipXml(int file, int in, int out)
    {
        Mlt::Producer producer(mlt().profile(), m_files[file].toUtf8().constData());
        producer.set_in_and_out(in, out);
        return mlt().XML(&producer);
    }

    // An undone clear or sort plays the restored bin in the engine's consumer;
    // the tests edit it next and stop the consumer first, as a paused player does not.
    static void stopPlayer()
    {
        mlt().stop();
        mlt().closeConsumer();
    }

    // The playlist's XML with its element ids numbered in document order: a
    // bin rebuilt from XML keeps the ids it was loaded with.
    static QString playlistXml(PlaylistModel& model)
    {
        // A model without a playlist gives an empty text, so a snapshot can be taken in that state
        // too.
        QString xml = model.playlist() ? mlt().XML(model.playlist()) : QString();
        // Maps an id as found to its replacement. If producer7 is the first id met, both its
        // definition and later references to it become e0, and the next new id becomes e1.
        QMap<QString, QString> ids;
        // Matches definitions (id=) and references (producer=) alike, so both get the same new
        // name and the links between elements still count in the comparison.
        static const QRegularExpression reference("(id|producer)=\"([^\"]*)\"");
        QString result;
        int last = 0;
        auto it = reference.globalMatch(xml);
        while (it.hasNext()) {
            const auto match = it.next();
            const QString id = match.captured(2);
            if (!ids.contains(id))
                ids.insert(id, QString("e%1").arg(ids.size()));
            // Copies the text between the previous match and this one unchanged; last holds where
            // the previous match ended.
            result += xml.mid(last, match.capturedStart() - last);
            result += QString("%1=\"%2\"").arg(match.captured(1), ids.value(id));
            last = match.capturedEnd();
        }
        // The rest after the final match, or the whole text when nothing matched.
        return result + xml.mid(last);
    }

    // Rows: file 0 at 5-20, file 1 at 0-30, file 2 at 10-40.
    void fill(PlaylistModel& model, QUndoStack& stack)
    {
        // Both points are inclusive, so the rows last 16, 31 and 31 frames.
        const int points[3][2] = {{5, 20}, {0, 30}, {10, 40}};
        for (int i = 0; i < 3; ++i)
            stack.push(new Playlist::AppendCommand(model, clipXml(i, points[i][0], points[i][1])));
        // A failed QCOMPARE returns from this helper but not from the calling test, which then
        // still runs on with the wrong number of rows.
        QCOMPARE(model.rowCount(), 3);
    }

    // clip_info hands over a new object that the caller must delete, hence the scoped pointer. A
    // row without clip information gives -1, which matches no expected point.
    static int frameIn(PlaylistModel& model, int row)
    {
        QScopedPointer<Mlt::ClipInfo> info(model.playlist()->clip_info(row));
        return info ? info->frame_in : -1;
    }
    static int frameOut(PlaylistModel& model, int row)
    {
        QScopedPointer<Mlt::ClipInfo> info(model.playlist()->clip_info(row));
        return info ? info->frame_out : -1;
    }
    // Reduced to the file name, so expectations do not depend on the temporary directory.
    static QString resourceAt(PlaylistModel& model, int row) { return QFileInfo(model.resourceOfRow(row)).fileName(); }

    // A timeline command with the same merge id as the playlist's in-point trim.
    class ForeignTrim : public QUndoCommand
    {
    public:
        // QUndoStack tries a merge when the ids of the top command and the pushed one are equal,
        // so sharing this id is what brings the two commands together.
        int id() const override { return Playlist::TrimClipInId; }
        // The stack asks the older command to absorb the newer one. The test pushes this one
        // second, so the decision lies with the trim command, which has to look at more than the
        // id.
        bool mergeWith(const QUndoCommand*) override { return true; }
    };

private slots:
    // Headless mode is chosen before a test reaches the controller, and the settings are pointed
    // at the temporary directory before the first value is set.
    void initTestCase()
    {
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        for (int i = 0; i < 3; ++i)
            m_files << TestSupport::makeVideo(m_dir.filePath(QString("clip%1.mp4").arg(i)), 2 + i, "160x120",
                                              "25", false);
        // When initTestCase fails QtTest skips the tests, so one clip that could not be made stops
        // the run here instead of failing in many places.
        QVERIFY(!m_files.contains(QString()));
    }

    // Runs after each data row as well as each test, and waits for background tasks so that none
    // is still working when the next model is built.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
    // The restored bins played in the engine's consumer; it must stop before the engine goes.
    void cleanupTestCase()
    {
        stopPlayer();
        mlt().close();
    }

    // The rows hold factories instead of commands, because a command needs the model it edits and
    // that model exists only once the test body runs. The expected texts count rows from one while
    // the arguments count from zero.
    void everyEditUndoesAndRedoesToTheSamePlaylist_data()
    {
        QTest::addColumn<MakeCommand>("make");
        QTest::addColumn<QString>("text");
        // Three rows exist when the command is made, so its text already names item 4 before the
        // push.
        QTest::newRow("append") << MakeCommand([this](PlaylistModel& m) {
            return new Playlist::AppendCommand(m, clipXml(1, 3, 9));
        }) << "Append playlist item 4";
        QTest::newRow("insert") << MakeCommand([this](PlaylistModel& m) {
            return new Playlist::InsertCommand(m, clipXml(2, 1, 2), 1);
        }) << "Insert playist item 2";
        QTest::newRow("update") << MakeCommand([this](PlaylistModel& m) {
            return new Playlist::UpdateCommand(m, clipXml(2, 7, 8), 0);
        }) << "Update playlist item 1";
        QTest::newRow("remove") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::RemoveCommand(m, 1);
        }) << "Remove playlist item 2";
        QTest::newRow("clear") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::ClearCommand(m);
        }) << "Clear playlist";
        QTest::newRow("move") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::MoveCommand(m, 0, 2);
        }) << "Move item from 1 to 3";
        // The durations are 16, 31 and 31 frames, so descending order has to move row 0 to the end
        // and the playlist really changes.
        QTest::newRow("sort") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::SortCommand(m, PlaylistModel::COLUMN_DURATION, Qt::DescendingOrder);
        }) << "Sort playlist by Duration";
        // Moves the in point of row 2 from 10 to 15, still ahead of its out point 40.
        QTest::newRow("trim in") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::TrimClipInCommand(m, 2, 15);
        }) << "Trim playlist item 3 in";
        // Shortens row 0 from 5-20 to 5-12.
        QTest::newRow("trim out") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::TrimClipOutCommand(m, 0, 12);
        }) << "Trim playlist item 1 out";
        QTest::newRow("replace") << MakeCommand([this](PlaylistModel& m) {
            return new Playlist::ReplaceCommand(m, clipXml(0, 0, 4), 2);
        }) << "Replace playlist item 3";
    }

    // Goes back, forward and back again. The second undo matters because it starts from the state
    // that redo made, not from the one the first push made.
    void everyEditUndoesAndRedoesToTheSamePlaylist()
    {
        QFETCH(MakeCommand, make);
        QFETCH(QString, text);
        PlaylistModel model;
        // Declared after the model and therefore destroyed before it, as the commands on the stack
        // refer to the model.
        QUndoStack stack;
        fill(model, stack);
        const QString before = playlistXml(model);
        QUndoCommand* command = make(model);
        QCOMPARE(command->text(), text);
        // Pushing runs redo at once and gives the command to the stack, so the test does not
        // delete it.
        stack.push(command);
        const QString after = playlistXml(model);
        // Without this an edit that did nothing would pass all the comparisons below.
        QVERIFY(after != before);
        stack.undo();
        stopPlayer();
        QCOMPARE(playlistXml(model), before);
        stack.redo();
        QCOMPARE(playlistXml(model), after);
        stack.undo();
        stopPlayer();
        QCOMPARE(playlistXml(model), before);
    }

    void undoOfClearAndSortGivesBackEveryEntryWithPointsAndFilters_data()
    {
        QTest::addColumn<bool>("sort");
        QTest::newRow("clear") << false;
        QTest::newRow("sort") << true;
    }
    // Checks the restored rows one by one instead of by XML, including a filter that was put on a
    // clip outside the undo stack just before the command.
    void undoOfClearAndSortGivesBackEveryEntryWithPointsAndFilters()
    {
        QFETCH(bool, sort);
        PlaylistModel model;
        QUndoStack stack;
        fill(model, stack);
        QScopedPointer<Mlt::Producer> clip(model.playlist()->get_clip(1));
        Mlt::Filter filter(mlt().profile(), "brightness");
        filter.set("level", 0.25);
        // get_clip returns a cut of the clip. The filter goes on the parent behind the cut, so the
        // restored bin must bring back the clip's own filters and not just its points.
        clip->parent().attach(filter);
        QSignalSpy restored(&model, &PlaylistModel::restored);

        // The in points are 5, 0 and 10, so descending order gives files 2, 0, 1 and leaves no row
        // in its place.
        if (sort)
            stack.push(new Playlist::SortCommand(model, PlaylistModel::COLUMN_IN, Qt::DescendingOrder));
        else
            stack.push(new Playlist::ClearCommand(model));
        stack.undo();
        QVERIFY(mlt().isPlaylist());
        // Compares the underlying MLT objects, because the two wrappers are different C++ objects
        // even when they stand for the same playlist.
        QCOMPARE(mlt().producer()->get_producer(), model.playlist()->get_producer());
        stopPlayer();

        QCOMPARE(restored.count(), 1);
        QCOMPARE(model.rowCount(), 3);
        const int points[3][2] = {{5, 20}, {0, 30}, {10, 40}};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(resourceAt(model, row), QString("clip%1.mp4").arg(row));
            QCOMPARE(frameIn(model, row), points[row][0]);
            QCOMPARE(frameOut(model, row), points[row][1]);
        }
        // Fetched again, as the earlier pointer still refers to the entry from before the command.
        QScopedPointer<Mlt::Producer> back(model.playlist()->get_clip(1));
        Mlt::Producer& parent = back->parent();
        bool found = false;
        // MLT's loader can attach filters of its own to a clip, so the filter is searched for and
        // not expected at a fixed index.
        for (int i = 0; i < parent.filter_count(); ++i) {
            QScopedPointer<Mlt::Filter> f(parent.filter(i));
            // qstrcmp returns 0 for equal texts. The level 0.25 has an exact binary form, so
            // comparing with == holds after a trip through text.
            found = found || (!qstrcmp(f->get("mlt_service"), "brightness") && f->get_double("level") == 0.25);
        }
        QVERIFY(found);
    }

    void consecutiveEditsOfOneRowMergeIntoOneStep_data()
    {
        QTest::addColumn<MakeCommand>("first");
        QTest::addColumn<MakeCommand>("second");
        QTest::addColumn<int>("steps");
        // The helpers capture by value, since the factories are called long after this function
        // has returned.
        const auto trimIn = [](int row, int in) {
            return MakeCommand([=](PlaylistModel& m) { return new Playlist::TrimClipInCommand(m, row, in); });
        };
        const auto trimOut = [](int row, int out) {
            return MakeCommand([=](PlaylistModel& m) { return new Playlist::TrimClipOutCommand(m, row, out); });
        };
        const auto update = [this](int row, int file) {
            return MakeCommand([=](PlaylistModel& m) {
                return new Playlist::UpdateCommand(m, clipXml(file, 1, 5), row);
            });
        };
        const auto foreign = MakeCommand([](PlaylistModel&) { return new ForeignTrim; });
        QTest::newRow("two in trims of a row") << trimIn(2, 12) << trimIn(2, 14) << 1;
        QTest::newRow("two out trims of a row") << trimOut(1, 20) << trimOut(1, 10) << 1;
        // Trims of different rows stay apart; merged, one undo would have to restore two rows.
        QTest::newRow("in trims of two rows") << trimIn(1, 2) << trimIn(2, 14) << 2;
        QTest::newRow("in then out of a row") << trimIn(2, 12) << trimOut(2, 30) << 2;
        // Row 0 takes file 1 and then file 2 in one step, so a single undo must bring back file 0
        // and a single redo must go straight to file 2.
        QTest::newRow("two updates of a row") << update(0, 1) << update(0, 2) << 1;
        QTest::newRow("updates of two rows") << update(0, 1) << update(1, 2) << 2;
        // The foreign command changes nothing in the model, so the snapshot after both equals the
        // one after the trim, yet it must keep a step of its own.
        QTest::newRow("trim then timeline command of its id") << trimIn(2, 12) << foreign << 2;
    }
    void consecutiveEditsOfOneRowMergeIntoOneStep()
    {
        QFETCH(MakeCommand, first);
        QFETCH(MakeCommand, second);
        QFETCH(int, steps);
        PlaylistModel model;
        QUndoStack stack;
        fill(model, stack);
        const QString before = playlistXml(model);
        stack.push(first(model));
        // The second command is made after the first has run, so it starts from the edited row.
        stack.push(second(model));
        const QString after = playlistXml(model);
        // Three commands come from the filling. A merged second command adds no entry.
        QCOMPARE(stack.count(), 3 + steps);
        // Undoes just the edits under test and leaves the filling in place. With one step for two
        // edits, this single undo must pass over the state in between.
        for (int i = 0; i < steps; ++i)
            stack.undo();
        QCOMPARE(playlistXml(model), before);
        for (int i = 0; i < steps; ++i)
            stack.redo();
        QCOMPARE(playlistXml(model), after);
    }

    void mergedTrimKeepsTheTextOfItsRow()
    {
        PlaylistModel model;
        QUndoStack stack;
        fill(model, stack);
        stack.push(new Playlist::TrimClipInCommand(model, 2, 12));
        stack.push(new Playlist::TrimClipInCommand(model, 2, 16));
        QCOMPARE(stack.count(), 4);
        QCOMPARE(stack.text(3), QString("Trim playlist item 3 in"));
        QCOMPARE(frameIn(model, 2), 16);
        stack.undo();
        // The in point went 10, 12, 16. The merged command goes back to 10, so it kept the old
        // point of the first trim and not the 12 that the second one found.
        QCOMPARE(frameIn(model, 2), 10);
    }

    void undoOfAppendRemovesTheLastRowWhateverItIsThen()
    {
        PlaylistModel model;
        QUndoStack stack;
        fill(model, stack);
        stack.push(new Playlist::AppendCommand(model, clipXml(0, 0, 1)));
        // A row inserted at the front while the append is on the stack: undo still takes the last row.
        Mlt::Producer extra(mlt().profile(), m_files[2].toUtf8().constData());
        // Goes straight to the model, so the stack does not know of it. The rows are now clip2,
        // clip0, clip1, clip2, clip0.
        model.insert(extra, 0);
        model.playlist()->get_clip(0);
        // This command is not pushed and its redo has not run. Calling undo directly shows that it
        // takes whatever row is last; the test owns it and deletes it.
        auto undo = new Playlist::AppendCommand(model, clipXml(0, 0, 1));
        undo->undo();
        delete undo;
        // Five rows less the last one; the clip2 from the filling is now at the end.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(resourceAt(model, 3), QString("clip2.mp4"));
    }

    // The inputs fail in different ways: XML that breaks off, text that is not XML, an empty
    // string, and a well-formed document with no clip in it.
    void clipThatDoesNotRebuildFailsTheCommandAndLeavesThePlaylist_data()
    {
        QTest::addColumn<MakeCommand>("make");
        QTest::newRow("append") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::AppendCommand(m, "<mlt><producer");
        });
        QTest::newRow("insert") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::InsertCommand(m, "not xml at all", 0);
        });
        QTest::newRow("update") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::UpdateCommand(m, QString(), 1);
        });
        QTest::newRow("replace") << MakeCommand([](PlaylistModel& m) {
            return new Playlist::ReplaceCommand(m, "<mlt/>", 2);
        });
    }
    void clipThatDoesNotRebuildFailsTheCommandAndLeavesThePlaylist()
    {
        QFETCH(MakeCommand, make);
        PlaylistModel model;
        QUndoStack stack;
        fill(model, stack);
        const QString before = playlistXml(model);
        QSignalSpy messages(&model, &PlaylistModel::showStatusMessage);
        // The push runs redo, which finds that the clip cannot be rebuilt.
        stack.push(make(model));
        QCOMPARE(playlistXml(model), before);
        // The count is still that of the filling. QUndoStack drops a command that is marked
        // obsolete by its redo, so the user gets no undo step that does nothing.
        QCOMPARE(stack.count(), 3);
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.first().first().toString().contains("playlist is unchanged"));
    }

    void rowMoveOutsideTheStackBecomesTheMoveCommand()
    {
        PlaylistModel model;
        QUndoStack stack;
        fill(model, stack);
        // What the media page does with the model's move requests.
        connect(&model, &PlaylistModel::moveClip, &model,
                [&](int from, int to) { stack.push(new Playlist::MoveCommand(model, from, to)); });
        // The target is the row the clip ends on, as the texts and rows below show, not the row it
        // is put in front of. The lambda runs within this call, so the command is on the stack
        // when it returns.
        QVERIFY(model.moveRow(QModelIndex(), 0, QModelIndex(), 2));
        QCOMPARE(stack.count(), 4);
        QCOMPARE(stack.text(3), QString("Move item from 1 to 3"));
        QCOMPARE(resourceAt(model, 2), QString("clip0.mp4"));
        // A later index-based undo hits the rows it named.
        stack.push(new Playlist::RemoveCommand(model, 2));
        // The bin is clip1, clip2, clip0 at this point. The first undo puts clip0 back at row 2
        // and the second returns it to row 0, which works because the move went through the stack
        // too.
        stack.undo();
        stack.undo();
        for (int row = 0; row < 3; ++row)
            QCOMPARE(resourceAt(model, row), QString("clip%1.mp4").arg(row));
    }

    void internalDragIsOneMoveCommand()
    {
        PlaylistModel model;
        QUndoStack stack;
        fill(model, stack);
        connect(&model, &PlaylistModel::moveClip, &model,
                [&](int from, int to) { stack.push(new Playlist::MoveCommand(model, from, to)); });
        QScopedPointer<QMimeData> data(model.mimeData({model.index(0, 0)}));
        // A view's internal move: drop, then insert and remove the dragged row.
        QVERIFY(model.dropMimeData(data.data(), Qt::MoveAction, 3, 0, QModelIndex()));
        QVERIFY(model.insertRows(3, 1));
        // The removal is the call that asks for the move. The drop was in front of row 3, and
        // taking row 0 out shifts that place up by one, so the clip ends on row 2.
        QVERIFY(model.removeRows(0, 1));
        // The drop is used up by the first removal, so a further one is refused and leaves the
        // rows alone.
        QVERIFY(!model.removeRows(0, 1));
        QCOMPARE(stack.count(), 4);
        QCOMPARE(resourceAt(model, 2), QString("clip0.mp4"));
        stack.undo();
        QCOMPARE(resourceAt(model, 0), QString("clip0.mp4"));
    }

    void dragDataIsPlaylistXmlThatMeltPlays()
    {
        PlaylistModel model;
        model.setViewMode(PlaylistModel::Detailed);
        QUndoStack stack;
        fill(model, stack);
        // A table hands every cell of the row; each row counts once.
        QModelIndexList indexes;
        // Rows are handed over in the order 2, 0 with seven cells each, 14 indexes for two clips.
        for (int row : {2, 0})
            for (int column = 0; column < model.columnCount(); ++column)
                indexes << model.index(row, column);
        QScopedPointer<QMimeData> data(model.mimeData(indexes));
        // The text is the total length in frames: 31 for 10-40 plus 16 for 5-20. Counting cells
        // instead of rows would give seven times as much.
        QCOMPARE(data->text(), QString::number(31 + 16));
        const QByteArray xml = data->data("application/vnd.mlt+xml");
        QVERIFY(xml.contains("<playlist"));
        const QString path = m_dir.filePath("drag.mlt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
        // Closing writes out the buffered bytes before the file is played.
        file.close();
        QString errors;
        QVERIFY2(TestSupport::meltPlays(path, &errors), qPrintable(errors));
        // Loads the same XML from memory and confirms the 47 frames from the engine's side.
        Mlt::Producer dragged(mlt().profile(), "xml-string", xml.constData());
        QCOMPARE(dragged.get_playtime(), 47);
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and has no header for moc to work from.
QTEST_MAIN(TestPlaylistCommands)
#include "tst_playlistcommands.moc"
