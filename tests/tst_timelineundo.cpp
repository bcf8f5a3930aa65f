/*
 * Runs timeline edits through their undo commands on generated media and compares the saved
 * project XML before and after. saved() writes the model to a numbered file and returns normalised
 * text, entries() sums up a track's layout, and build() sets up the track that many tests start
 * from. Some tests drive UndoHelper directly, recording the state before and after an edit and
 * then undoing it; others push commands on a QUndoStack. Pushing a command runs its redo, except
 * that trims can be built to record an edit that has already been made.
 */
#include <QtTest>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "commands/blendmodecommand.h"
#include "commands/playlistcommands.h"
#include "commands/timelinecommands.h"
#include "commands/undohelper.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;

// On failure QVERIFY2 returns from the enclosing function, so this fits only functions that return
// void. Each argument is evaluated once, which matters because saved() writes a new file per call.
#define COMPARE_XML(actual, expected)                                                                        \
    do {                                                                                                     \
        const QString difference = TestSupport::firstDifference(actual, expected);                          \
        QVERIFY2(difference.isEmpty(), qPrintable(difference));                                              \
    } while (false)

namespace {

// The selection side of the timeline dock, as far as the commands use it.
class Selection : public TimelineSelection
{
public:
    // Keeps a reference, so the model must outlive this object. AddTransitionCommand takes it in
    // place of a model.
    explicit Selection(MultitrackModel& model)
        : m_model(model)
    {
    }
    MultitrackModel* model() override { return &m_model; }
    void blockSelection(bool block) override { blocked = block; }
    // Records the clips instead of selecting them; the other two arguments are ignored.
    void setSelection(QList<QPoint> clips, int, bool) override { selections << clips; }
    void emitSelectedFromSelection() override { ++announced; }

    bool blocked = false;
    QList<QList<QPoint>> selections;
    int announced = 0;

private:
    // Not owned.
    MultitrackModel& m_model;
};

} // namespace

// Timeline edits undone and redone through their commands on real media,
// compared as saved project XML.
class TestTimelineUndo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_video;
    QString m_audio;
    // Number of the file written last. The latest state can thus be found again as
    // saved-<number>.mlt, which the playback checks rely on.
    int m_saved = 0;

    Controller& mlt() { return Controller::singleton(); }

    // The saved project as comparable text.
    QString saved(MultitrackModel& model)
    {
        // A fresh name per call keeps earlier states from being overwritten within a test run.
        const QString path = m_dir.filePath(QString("saved-%1.mlt").arg(++m_saved));
        if (!mlt().saveXML(path, model.tractor(), false))
            return QString();
        // The text is normalised before it is returned, so comparisons work on its prepared form
        // and not on the raw bytes of the file.
        return TestSupport::normalizedMltXml(QString::fromUtf8(TestSupport::readFile(path)));
    }

    // A clip of the test video from `in` for `frames` frames, as the XML a caller hands over.
    QString clipXml(int in, int frames, const QString& media = QString())
    {
        Mlt::Producer clip(mlt().profile(), (media.isEmpty() ? m_video : media).toUtf8().constData());
        // The out point is inclusive, so starting at 20 for 40 frames ends at 59.
        clip.set_in_and_out(in, in + frames - 1);
        return mlt().XML(&clip);
    }

    // Like clipXml, but gives a live producer that the caller owns.
    Mlt::Producer* clip(int in, int frames)
    {
        auto producer = new Mlt::Producer(mlt().profile(), m_video.toUtf8().constData());
        producer->set_in_and_out(in, in + frames - 1);
        return producer;
    }

    // Track 0 holds clips of 20, 30 and 25 frames, with a blank of 10 between the last two.
    void build(MultitrackModel& model)
    {
        // The source ranges are 0 to 19, 20 to 49 and 5 to 29.
        QScopedPointer<Mlt::Producer> a(clip(0, 20));
        QScopedPointer<Mlt::Producer> b(clip(20, 30));
        QScopedPointer<Mlt::Producer> c(clip(5, 25));
        model.appendClip(0, *a, false);
        model.appendClip(0, *b, false);
        // The first two clips end at frame 50, so placing the third at 60 creates the blank.
        // Blanks are entries too: the last clip has index 3, not 2.
        model.insertClip(0, *c, 60, false, false);
    }

    // Durations separated by spaces, blanks marked with an underscore. The track from build()
    // reads "20 30 _10 25".
    QString entries(MultitrackModel& model, int row)
    {
        QStringList result;
        const QModelIndex track = model.index(row);
        for (int i = 0; i < model.rowCount(track); ++i) {
            const QModelIndex clip = model.index(i, 0, track);
            const QString frames = QString::number(clip.data(MultitrackModel::DurationRole).toInt());
            result << (clip.data(MultitrackModel::IsBlankRole).toBool() ? "_" + frames : frames);
        }
        return result.join(' ');
    }

    // True when every entry's length in the playlist agrees with its cut's points.
    bool pointsTakenUp(MultitrackModel& model, int row)
    {
        // A playlist stores the points of an entry beside those of the cut itself. Changing the
        // cut alone leaves the two apart, and the playlist then plays its own values, so an edit
        // has to bring them together.
        QScopedPointer<Mlt::Playlist> track(playlist(model, row));
        for (int i = 0; i < track->count(); ++i) {
            QScopedPointer<Mlt::ClipInfo> info(track->clip_info(i));
            if (info->frame_in != info->cut->get_in() || info->frame_out != info->cut->get_out())
                return false;
        }
        return true;
    }

    // Turns a model row into the engine's track number, which runs in a different order. The new
    // wrapper belongs to the caller but refers to the track in the model, so filters attached
    // through it land there.
    Mlt::Playlist* playlist(MultitrackModel& model, int row)
    {
        QScopedPointer<Mlt::Producer> track(model.tractor()->track(model.trackList().at(row).mlt_index));
        return new Mlt::Playlist(*track);
    }

    // The index counts blanks. The result is the entry in the track and not a copy, so properties
    // set on it are seen by commands working on the same clip.
    Mlt::Producer* cut(MultitrackModel& model, int row, int index)
    {
        QScopedPointer<Mlt::Playlist> list(playlist(model, row));
        return list->get_clip(index);
    }

    // The service keeps its own reference to the filter after the local wrapper ends. QVERIFY in
    // here leaves only this helper, not the test that called it.
    void attachFilter(Mlt::Service& service, const char* name, bool disabled = false)
    {
        Mlt::Filter filter(mlt().profile(), name);
        QVERIFY(filter.is_valid());
        filter.set("disable", disabled ? 1 : 0);
        service.attach(filter);
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        // Trims describe filters through the window's filter controller: the window
        // comes first, so its start-up does not change the profile under a test.
        MainWindow::singleton();
        // 176 x 144 at 25 frames a second, the size of the generated video. Four seconds give 100
        // frames, and the ranges used in the tests stay inside that.
        mlt().setProfile("qcif_pal");
        QVERIFY(m_dir.isValid());
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 4.0, "176x144");
        m_audio = TestSupport::makeAudio(m_dir.filePath("tone.wav"), 4.0);
        QVERIFY(!m_video.isEmpty());
        QVERIFY(!m_audio.isEmpty());
    }

    // Qt Test runs this before each test function and each data row, so a test that switches
    // rippling on for other tracks does not affect the next.
    void init() { KadrionSettings::singleton().setTimelineRippleAllTracks(false); }

    void snapshotPutsTheTrackBack_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("hints");
        // Crosses three hint values with fifteen edits to make 45 rows. The hints choose how the
        // helper records and rebuilds, and the outcome has to be the same for the three.
        for (int hints : {int(UndoHelper::HintNone), int(UndoHelper::HintRebuildTracks), int(UndoHelper::HintNoXml)}) {
            const QByteArray suffix = " hints " + QByteArray::number(hints);
            for (const char* edit : {"append", "middle remove", "overwrite last", "removed blank", "trim with filters",
                                     "ripple trim out", "split", "move", "transition", "insert into plain clip",
                                     "insert into filtered clip", "overwrite across clips", "overwrite faded edges",
                                     "overwrite across a blank", "overwrite onto a blank"})
                QTest::newRow(QByteArray(edit) + suffix) << QString(edit) << hints;
        }
    }

    void snapshotPutsTheTrackBack()
    {
        QFETCH(QString, edit);
        QFETCH(int, hints);
        MultitrackModel model;
        build(model);
        // The second clip gets a filter on its parent producer and a fade-in, so restoring it
        // takes more than its in and out points.
        QScopedPointer<Mlt::Producer> withFilters(cut(model, 0, 1));
        attachFilter(withFilters->parent(), "brightness");
        model.fadeIn(0, 1, 8);
        if (edit == "overwrite faded edges")
            model.fadeOut(0, 0, 10);
        const QString before = saved(model);
        const QString layout = entries(model, 0);
        UndoHelper helper(model);
        // Set before the first recording, so that both recordings and the undo work under the same
        // hints.
        helper.setHints(hints);
        helper.recordBeforeState();
        // Fifteen frames, placed according to the edit. At 12 they cover frames 12 to 26, the end
        // of the first clip and the start of the second. At 45 they take the last 5 frames of the
        // second clip and the whole blank up to 59. At 40 they end at 54, halfway through the
        // blank. At 60 they replace the start of the last clip.
        QScopedPointer<Mlt::Producer> extra(clip(40, 15));
        if (edit == "append")
            model.appendClip(0, *extra, false);
        else if (edit == "middle remove")
            model.removeClip(0, 1, false);
        else if (edit == "overwrite last")
            model.overwrite(0, *extra, 60, false);
        else if (edit == "removed blank")
            model.removeClip(0, 2, false);
        else if (edit == "trim with filters")
            model.trimClipIn(0, 1, 6, false, false);
        else if (edit == "ripple trim out")
            model.trimClipOut(0, 1, 7, true, false);
        else if (edit == "split")
            model.splitClip(0, 1, 35);
        else if (edit == "move")
            model.moveClip(0, 0, 0, 90, false, false);
        else if (edit == "insert into plain clip")
            model.insertClip(0, *extra, 10, false, false);
        else if (edit == "insert into filtered clip")
            model.insertClip(0, *extra, 35, false, false);
        else if (edit == "overwrite across clips" || edit == "overwrite faded edges")
            model.overwrite(0, *extra, 12, false);
        else if (edit == "overwrite across a blank")
            model.overwrite(0, *extra, 45, false);
        else if (edit == "overwrite onto a blank")
            model.overwrite(0, *extra, 40, false);
        else if (edit == "transition")
            QVERIFY(model.addTransition(0, 1, 10, false, false) >= 0);
        helper.recordAfterState();
        // Guards against an edit that did nothing, which would make the comparison after the undo
        // meaningless.
        QVERIFY(saved(model) != before);
        QVERIFY(pointsTakenUp(model, 0));
        if (edit == "append") {
            QCOMPARE(helper.affectedTracks(), QSet<int>({0}));
            QScopedPointer<Mlt::Producer> first(cut(model, 0, 0));
            // The helper tracks changes by clip identity. Adding at the end affects the track but
            // must not mark the clips in front of it.
            QCOMPARE(helper.changesOf(mlt().uuid(*first)), int(UndoHelper::NoChange));
        }

        helper.undoChanges();
        // Equal XML is not enough: the playlist's own points must also have been brought back in
        // line with the cuts.
        QVERIFY(pointsTakenUp(model, 0));
        QCOMPARE(entries(model, 0), layout);
        COMPARE_XML(saved(model), before);
        // Playing the file is checked for one hint value only. The latest saved file is the undone
        // project.
        if (hints == UndoHelper::HintNone)
            QVERIFY(TestSupport::meltPlays(m_dir.filePath(QString("saved-%1.mlt").arg(m_saved))));
    }

    void mixedEditsUndoAndRedoToTheSameProject()
    {
        MultitrackModel model;
        Selection selection(model);
        QUndoStack stack;
        QStringList states;
        // Saves after each push, so states[0] is the start and states[i] the project after i
        // commands. The undo and redo loops depend on this numbering.
        auto push = [&](QUndoCommand* command) {
            stack.push(command);
            states << saved(model);
        };
        // Two video tracks from the start: a blend command holds its track's transition,
        // so it works on a track that no command of the sequence adds.
        model.createTractorIfMissing();
        model.addVideoTrack();
        states << saved(model);
        push(new Timeline::AppendCommand(model, 0, clipXml(0, 30), true));
        push(new Timeline::AppendCommand(model, 0, clipXml(20, 40), true));
        push(new Timeline::AppendCommand(model, 0, clipXml(5, 25), true));
        push(new Timeline::AddTrackCommand(model, false));
        push(new Timeline::AppendCommand(model, 2, clipXml(0, 50, m_audio), true));
        // Row 0 holds 30, 40 and 25 frames. Inserting 10 frames at 15 splits the first clip, which
        // gives 15 10 15 40 25.
        push(new Timeline::InsertCommand(model, 0, 15, clipXml(50, 10), false));
        // Frame 80 is where the last clip now starts, so its first 12 frames are replaced and 13
        // remain.
        push(new Timeline::OverwriteCommand(model, 0, 80, clipXml(60, 12), false));
        // Clip 3 covers frames 40 to 79, so cutting at 50 leaves 10 and 30 frames, and the merge
        // after it joins them again.
        push(new Timeline::SplitCommand(model, 0, 3, 50));
        push(new Timeline::MergeCommand(model, 0, 3));
        push(new Timeline::TrimClipInCommand(model, 0, 0, 4, true));
        push(new Timeline::TrimClipOutCommand(model, 0, 3, 6, false));
        push(new Timeline::FadeInCommand(model, 0, 1, 5));
        push(new Timeline::FadeOutCommand(model, 0, 0, 7));
        // Lifting leaves a blank, so the indexes stay as they were, and the next command addresses
        // the clip after that blank.
        push(new Timeline::LiftCommand(model, 0, 1));
        push(new Timeline::RemoveCommand(model, 0, 2));
        {
            auto move = new Timeline::MoveClipCommand(model, 1, false);
            QScopedPointer<Mlt::Producer> entry(cut(model, 0, 0));
            // The target position travels as a property on the entry itself. The command moves the
            // clip one row down, to frame 100 of the lower video track.
            entry->set("_kadrion:playlistStart", 100);
            move->selection().insert(0, *entry);
            push(move);
        }
        // The lookup takes the engine's track number, hence the detour through trackList. The
        // transition found is the one the command goes on holding.
        QScopedPointer<Mlt::Transition> blend(model.findBlendTransition(model.trackList().at(0).mlt_index));
        QVERIFY(blend && blend->is_valid());
        push(new Timeline::ChangeBlendModeCommand(*blend, "1", "screen"));
        // The new video track becomes row 0 and pushes the others down, so the audio track that
        // was row 2 is row 3 when it is muted below.
        push(new Timeline::AddTrackCommand(model, true));
        push(new Timeline::AppendCommand(model, 0, clipXml(0, 30), true));
        push(new Timeline::AppendCommand(model, 0, clipXml(40, 30), true));
        // The second clip starts at 30 and is moved to 20, so the two overlap for 10 frames.
        push(new Timeline::AddTransitionCommand(selection, 0, 1, 20, false));
        push(new Timeline::NameTrackCommand(model, 0, "Top"));
        push(new Timeline::MuteTrackCommand(model, 3));
        push(new Timeline::LockTrackCommand(model, 2, true));
        push(new Timeline::HideTrackCommand(model, 0));
        push(new Timeline::RemoveTrackCommand(model, 0));
        // One saved state per command, plus the start. A command merged into another or dropped by
        // the stack would break the match.
        QCOMPARE(stack.count(), states.size() - 1);
        // Neighbouring states must differ, or an undo that did nothing would pass unnoticed.
        for (int i = 1; i < states.size(); ++i)
            QVERIFY2(states.at(i) != states.at(i - 1), qPrintable(stack.command(i - 1)->text()));

        // Undoing the command at index i leads back to the state saved before it, states[i]. The
        // loop starts at the last command.
        for (int i = states.size() - 2; i >= 0; --i) {
            stack.undo();
            const QString difference = TestSupport::firstDifference(saved(model), states.at(i));
            QVERIFY2(difference.isEmpty(), qPrintable("undo of " + stack.command(i)->text() + "\n" + difference));
        }
        for (int i = 1; i < states.size(); ++i) {
            stack.redo();
            const QString difference = TestSupport::firstDifference(saved(model), states.at(i));
            QVERIFY2(difference.isEmpty(), qPrintable("redo of " + stack.command(i - 1)->text() + "\n" + difference));
        }
        // The file saved last is the fully redone project.
        QVERIFY(TestSupport::meltPlays(m_dir.filePath(QString("saved-%1.mlt").arg(m_saved))));
    }

    // A clip rebuilt from its text on undo is the clip as it was: the loader's
    // flags on what it makes are not written back into the project.
    void undoneClipsKeepOnlyWhatTheyHad_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("edit");
        // Five sources, four of them generated by the engine and one a media file, crossed with
        // four edits.
        for (const char* service : {"color:#ff00ff00", "colour:#ff0000ff", "count", "noise", "video"}) {
            for (const char* edit : {"remove", "lift", "fade", "overwrite"})
                QTest::newRow(qPrintable(QString("%1 %2").arg(service, edit))) << QString(service) << QString(edit);
        }
    }

    void undoneClipsKeepOnlyWhatTheyHad()
    {
        QFETCH(QString, service);
        QFETCH(QString, edit);
        MultitrackModel model;
        model.createTractorIfMissing();
        QScopedPointer<Mlt::Producer> first(clip(0, 20));
        model.appendClip(0, *first, false);
        // The temporaries from toUtf8 live until the end of this declaration, long enough for the
        // constructor to read them.
        Mlt::Producer made(mlt().profile(), service == "video" ? m_video.toUtf8().constData() : service.toUtf8().constData());
        QVERIFY(made.is_valid());
        made.set_in_and_out(0, 29);
        model.appendClip(0, made, false);
        const QString before = saved(model);
        // Only the media files have the flag: their producers set it when they open.
        QCOMPARE(before.count("seekable"), service == "video" ? 2 : 1);
        QUndoStack stack;
        if (edit == "remove")
            stack.push(new Timeline::RemoveCommand(model, 0, 1));
        else if (edit == "lift")
            stack.push(new Timeline::LiftCommand(model, 0, 1));
        else if (edit == "fade")
            stack.push(new Timeline::FadeInCommand(model, 0, 1, 5));
        else
            stack.push(new Timeline::OverwriteCommand(model, 0, 15, clipXml(50, 10), false));
        // The overwrite case covers frames 15 to 24, the last 5 of the first clip and the first 5
        // of the one under test.
        QVERIFY(saved(model) != before);
        stack.undo();
        COMPARE_XML(saved(model), before);
        // The second round starts from a clip that the first undo had already rebuilt, so anything
        // added by rebuilding would show up here.
        stack.redo();
        stack.undo();
        COMPARE_XML(saved(model), before);
    }

    // Timeline and media bin edits share the window's one stack: no command of
    // one kind is merged into a command of another.
    void commandsOfDifferentKindsNeverMerge()
    {
        MultitrackModel model;
        QVERIFY(model.createTractorIfMissing());
        model.addVideoTrack();
        build(model);
        PlaylistModel bin;
        QScopedPointer<Mlt::Producer> binClip(clip(0, 40));
        bin.append(*binClip);
        QUndoStack stack;
        // Timeline and bin commands alternate, so each push meets a command of the other family on
        // top of the stack. Six pushes must leave six steps.
        stack.push(new Timeline::FadeInCommand(model, 0, 0, 5));
        stack.push(new Playlist::UpdateCommand(bin, clipXml(3, 20), 0));
        stack.push(new Timeline::TrimClipInCommand(model, 0, 0, 2, false));
        stack.push(new Playlist::TrimClipInCommand(bin, 0, 6));
        stack.push(new Timeline::TrimClipOutCommand(model, 0, 1, 2, false));
        stack.push(new Playlist::TrimClipOutCommand(bin, 0, 15));
        QCOMPARE(stack.count(), 6);
        // Every kind that merges has an id of its own.
        QList<QUndoCommand*> kinds {new Timeline::FadeInCommand(model, 0, 0, 5),
                                    new Timeline::FadeOutCommand(model, 0, 0, 5),
                                    new Timeline::TrimClipInCommand(model, 0, 0, 1, false, false),
                                    new Timeline::TrimClipOutCommand(model, 0, 0, 1, false, false),
                                    new Timeline::TrimTransitionInCommand(model, 0, 0, 1, false),
                                    new Timeline::TrimTransitionOutCommand(model, 0, 0, 1, false),
                                    new Timeline::AddTransitionByTrimInCommand(model, 0, 0, 1, 1, false),
                                    new Timeline::AddTransitionByTrimOutCommand(model, 0, 0, 1, 1, false),
                                    new Playlist::UpdateCommand(bin, clipXml(3, 20), 0),
                                    new Playlist::TrimClipInCommand(bin, 0, 6),
                                    new Playlist::TrimClipOutCommand(bin, 0, 15)};
        // QUndoStack offers a merge only to a command with the same id as the one on top. Distinct
        // ids keep different kinds from being offered to each other.
        QSet<int> ids;
        for (QUndoCommand* command : kinds) {
            QVERIFY2(!ids.contains(command->id()), qPrintable(command->text()));
            ids.insert(command->id());
            // A command of another kind with the same id would be cast to this one's type.
            for (QUndoCommand* other : kinds) {
                // Called directly, past the stack's comparison of ids, so each command has to
                // refuse by itself.
                if (other != command)
                    QVERIFY(!command->mergeWith(other));
            }
        }
        // These commands were not pushed, so no stack owns them.
        qDeleteAll(kinds);
    }

    void dragTrimsOfOneEdgeAreOneStep()
    {
        MultitrackModel model;
        build(model);
        QUndoStack stack;
        const QString before = saved(model);
        // As the dock pushes a finished drag: the change is made, the command only records it.
        auto drag = [&](bool in, int delta, bool ripple) {
            // The state is recorded before the model is trimmed and handed to the command, which
            // can then undo an edit it did not make.
            auto helper = new UndoHelper(model);
            // The hints depend on the kind of trim: rippling records without XML, a plain in trim
            // rebuilds the track, and a plain out trim uses none.
            helper->setHints(ripple ? UndoHelper::HintNoXml : in ? UndoHelper::HintRebuildTracks : 0);
            helper->recordBeforeState();
            Timeline::TrimCommand* command;
            if (in) {
                model.trimClipIn(0, 1, delta, ripple, false);
                // The last argument is false, so the redo run by push does not trim a second time.
                command = new Timeline::TrimClipInCommand(model, 0, 1, delta, ripple, false);
            } else {
                model.trimClipOut(0, 1, delta, ripple, false);
                command = new Timeline::TrimClipOutCommand(model, 0, 1, delta, ripple, false);
            }
            command->setUndoHelper(helper);
            stack.push(command);
        };
        drag(true, -5, true);
        drag(true, -7, true);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.text(0), QString("Trim clip in point"));
        const QString trimmed = saved(model);
        // A negative change lengthens the clip at its start: 30 + 5 + 7 = 42. With rippling the
        // clips behind move along, so the blank remains 10.
        QCOMPARE(entries(model, 0), QString("20 42 _10 25"));
        // One undo has to take back both drags, and the redo after it has to bring both back.
        stack.undo();
        COMPARE_XML(saved(model), before);
        stack.redo();
        COMPARE_XML(saved(model), trimmed);

        // None of these four joins the step before it: another edge, the in point again, a trim in
        // the opposite direction, and one without rippling. With the merged step that makes five.
        drag(false, 4, true);
        drag(true, 3, true);
        drag(true, -2, true);
        drag(true, -1, false);
        QCOMPARE(stack.count(), 5);
        for (int i = 0; i < 4; ++i)
            stack.undo();
        COMPARE_XML(saved(model), trimmed);
        stack.undo();
        COMPARE_XML(saved(model), before);
    }

    void trimPushedAsDoneChangesNothingUntilTheNextRedo()
    {
        MultitrackModel model;
        build(model);
        QUndoStack stack;
        const QString before = saved(model);
        // The helper records the state, but no trim follows. Push and the first undo must
        // therefore leave the project alone.
        auto helper = new UndoHelper(model);
        helper->recordBeforeState();
        auto command = new Timeline::TrimClipOutCommand(model, 0, 0, 6, false, false);
        command->setUndoHelper(helper);
        stack.push(command);
        COMPARE_XML(saved(model), before);
        stack.undo();
        COMPARE_XML(saved(model), before);
        stack.redo();
        // Only the redo carries out the trim. The first clip loses 6 of its 20 frames and, without
        // rippling, a blank of 6 takes their place.
        QCOMPARE(entries(model, 0), QString("14 _6 30 _10 25"));
        stack.undo();
        COMPARE_XML(saved(model), before);
    }

    void fadeAdjustmentsAreOneStepAndRemovalAnother()
    {
        MultitrackModel model;
        build(model);
        QUndoStack stack;
        for (int duration : {10, 20, 35})
            stack.push(new Timeline::FadeInCommand(model, 0, 3, duration));
        QCOMPARE(stack.count(), 1);
        // The last clip has 25 frames, so the requested fade of 35 is cut down to that. The three
        // lengths share one step.
        QCOMPARE(model.makeIndex(0, 3).data(MultitrackModel::FadeInRole).toInt(), 25);
        // Removing the fade is a step of its own. Undoing it must bring back 25 and not the value
        // from before the adjustments.
        stack.push(new Timeline::FadeInCommand(model, 0, 3, 0));
        QCOMPARE(stack.count(), 2);
        QCOMPARE(model.makeIndex(0, 3).data(MultitrackModel::FadeInRole).toInt(), 0);
        stack.undo();
        QCOMPARE(model.makeIndex(0, 3).data(MultitrackModel::FadeInRole).toInt(), 25);
        stack.undo();
        QCOMPARE(model.makeIndex(0, 3).data(MultitrackModel::FadeInRole).toInt(), 0);

        // Pushing here also discards the two undone fade-in steps, so the count below covers the
        // fade-out alone.
        stack.push(new Timeline::FadeOutCommand(model, 0, 0, 0));
        stack.push(new Timeline::FadeOutCommand(model, 0, 0, 12));
        QCOMPARE(stack.count(), 1);
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::FadeOutRole).toInt(), 12);
        stack.push(new Timeline::FadeOutCommand(model, 0, 0, -4));
        // After two undos the fade-out is gone, whatever became of the negative length. An undo
        // with nothing left to undo is harmless.
        stack.undo();
        stack.undo();
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::FadeOutRole).toInt(), 0);
    }

    void removedTrackComesBackWithItsClipsAndFilters()
    {
        MultitrackModel model;
        build(model);
        model.addVideoTrack();
        for (int in : {0, 30, 60}) {
            QScopedPointer<Mlt::Producer> c(clip(in, 20));
            // The added track is row 0, and the track from build() moves to row 1.
            model.appendClip(0, *c, false);
        }
        model.setTrackName(0, "Titles");
        model.setTrackMute(0, true);
        QScopedPointer<Mlt::Transition> blend(model.findBlendTransition(model.trackList().at(0).mlt_index));
        QVERIFY(blend && blend->is_valid());
        // A mode other than the default, so that the undo has to restore the transition's settings
        // and not just create one.
        blend->set("1", "multiply");
        {
            QScopedPointer<Mlt::Playlist> track(playlist(model, 0));
            attachFilter(*track, "brightness");
            // One filter is active and one disabled, and both states must survive.
            attachFilter(*track, "sepia", true);
        }
        // The filters were attached to the engine's track directly, so the model is told to take
        // account of them before the reference state is saved.
        model.adjustTrackFilters();
        QUndoStack stack;
        const QString before = saved(model);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        stack.push(new Timeline::RemoveTrackCommand(model, 0));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(stack.text(0), QString("Remove video track"));
        // Signals from the removal are dropped, so what is found below came from the undo.
        changed.clear();
        stack.undo();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data(MultitrackModel::NameRole).toString(), QString("Titles"));
        QCOMPARE(entries(model, 0), QString("20 20 20"));
        QVERIFY(model.index(0).data(MultitrackModel::IsFilteredRole).toBool());
        bool filteredAnnounced = false;
        // The arguments of dataChanged are the first index, the last index and the list of roles.
        // The restored track must announce its filtered state, or a view would go on showing the
        // old one.
        for (const QList<QVariant>& args : qAsConst(changed))
            filteredAnnounced |= args.at(0).toModelIndex() == model.index(0)
                                 && args.at(2).value<QVector<int>>().contains(MultitrackModel::IsFilteredRole);
        QVERIFY(filteredAnnounced);
        COMPARE_XML(saved(model), before);
    }

    void selectedClipsMoveTogetherAndNeverBeforeTheStart()
    {
        MultitrackModel model;
        build(model);
        model.addAudioTrack();
        QScopedPointer<Mlt::Producer> tone(new Mlt::Producer(mlt().profile(), m_audio.toUtf8().constData()));
        tone->set_in_and_out(0, 39);
        model.insertClip(1, *tone, 20, false, false);
        // The blank in front is entry 0, so the sound clip has index 1, the same as the video clip
        // on row 0.
        QCOMPARE(entries(model, 1), QString("_20 40"));
        const QString before = saved(model);
        QUndoStack stack;
        auto move = new Timeline::MoveClipCommand(model, 0, false);
        // In each point x is the entry and y the row. Both clips start at 20 and go to 50, still
        // side by side.
        for (const QPoint& at : {QPoint(1, 0), QPoint(1, 1)}) {
            QScopedPointer<Mlt::Producer> entry(cut(model, at.y(), at.x()));
            entry->set("_kadrion:playlistStart", 20 + 30);
            move->selection().insert(20, *entry);
        }
        stack.push(move);
        QCOMPARE(stack.text(0), QString("Move 2 timelime clips"));
        // The clip now covers frames 50 to 79. It takes the rest of the blank and the first 20
        // frames of the last clip, which keeps 5, and leaves a gap of 30 behind it.
        QCOMPARE(entries(model, 0), QString("20 _30 30 5"));
        QCOMPARE(entries(model, 1), QString("_50 40"));
        stack.undo();
        COMPARE_XML(saved(model), before);

        auto early = new Timeline::MoveClipCommand(model, 0, false);
        QScopedPointer<Mlt::Producer> entry(cut(model, 0, 1));
        // Ten frames would fall before the start and are cut off. The other 20 replace the first
        // clip, and the gap up to frame 60 becomes 40, giving "20 _40 25".
        entry->set("_kadrion:playlistStart", -10);
        early->selection().insert(20, *entry);
        stack.push(early);
        QCOMPARE(stack.text(stack.index() - 1), QString("Move timelime clip"));
        QCOMPARE(entries(model, 0), QString("20 _40 25"));
        stack.undo();
        COMPARE_XML(saved(model), before);

        auto gone = new Timeline::MoveClipCommand(model, 0, false);
        QScopedPointer<Mlt::Producer> whole(cut(model, 0, 1));
        // The clip has 30 frames, so a start of -40 leaves nothing of it on the timeline.
        whole->set("_kadrion:playlistStart", -40);
        gone->selection().insert(20, *whole);
        stack.push(gone);
        // The stack drops the command because it has nothing to do, and pushing it has already
        // discarded the undone move before it.
        QCOMPARE(stack.count(), 0);
        COMPARE_XML(saved(model), before);
    }

    // A clip moved a little along its own track keeps its entry; the track it
    // leaves is the one lifting the clip and overwriting it there leaves.
    void aClipMovedALittleAlongItsTrack_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("movedTo"); // the row of the clip's own entry after the move, or -1
        // The track: 20 30 _10 25, the first clip fading out, the second fading in.
        QTest::newRow("right into a blank") << 1 << 25 << "20 _5 30 _5 25" << 2;
        // Starting at 30 the clip ends exactly where the last one begins. The old blank is used up
        // and a new one of 10 opens in front.
        QTest::newRow("right over a whole blank") << 1 << 30 << "20 _10 30 25" << 2;
        // The first clip keeps 12 frames, and the moved one ends at 42, which leaves 18 up to
        // frame 60.
        QTest::newRow("left into a clip") << 1 << 12 << "12 30 _18 25" << 1;
        QTest::newRow("last clip left into a blank") << 3 << 55 << "20 30 _5 25" << 3;
        // The clip covers frames 6 to 25, so the second one loses its first 6 frames and keeps 24.
        QTest::newRow("first clip right into a clip") << 0 << 6 << "_6 20 24 _10 25" << 1;
        // The clip runs through frame 64 and cuts 5 frames from the last one. With -1 the identity
        // of the entry is not checked for this move.
        QTest::newRow("past the blank into a clip") << 1 << 35 << "20 _15 30 20" << -1;
    }

    void aClipMovedALittleAlongItsTrack()
    {
        QFETCH(int, index);
        QFETCH(int, start);
        QFETCH(QString, layout);
        QFETCH(int, movedTo);
        // Builds the same track twice, once for the reference made by hand and once for the
        // command. The fades sit on both sides of the join between the first two clips.
        auto make = [this](MultitrackModel& model) {
            build(model);
            model.fadeOut(0, 0, 6);
            model.fadeIn(0, 1, 8);
        };
        MultitrackModel lifted;
        make(lifted);
        {
            std::unique_ptr<Mlt::Playlist> list(playlist(lifted, 0));
            // Taken before the lift, because afterwards the entry is a blank. The info keeps the
            // producer and the frame range needed to place the clip again.
            QScopedPointer<Mlt::ClipInfo> info(list->clip_info(index));
            Mlt::Producer parent(*info->producer);
            lifted.liftClip(0, index);
            // The overwrite uses the producer's own range, so the range of the former entry is set
            // on it first.
            parent.set_in_and_out(info->frame_in, info->frame_out);
            lifted.overwrite(0, parent, start, false);
        }
        // Checks the expected layout against the reference, so a wrong data row is not taken for a
        // fault of the command.
        QCOMPARE(entries(lifted, 0), layout);

        MultitrackModel model;
        make(model);
        const QString before = saved(model);
        QUndoStack stack;
        auto move = new Timeline::MoveClipCommand(model, 0, false);
        QScopedPointer<Mlt::Producer> entry(cut(model, 0, index));
        entry->set("_kadrion:playlistStart", start);
        // The id is made sure of before the move, so that the entry can be recognised afterwards.
        mlt().ensureHasUuid(*entry);
        move->selection().insert(0, *entry);
        const QUuid uuid = mlt().uuid(*entry);
        stack.push(move);
        QCOMPARE(entries(model, 0), layout);
        if (movedTo >= 0) {
            QScopedPointer<Mlt::Producer> moved(cut(model, 0, movedTo));
            // The same id shows that the entry itself was moved, not a new one created in its
            // place.
            QCOMPARE(mlt().uuid(*moved), uuid);
        }
        const QString after = saved(model);
        // Compares the whole saved project, including fades and filters, with the result of
        // lifting and overwriting.
        COMPARE_XML(after, saved(lifted));
        stack.undo();
        COMPARE_XML(saved(model), before);
        stack.redo();
        COMPARE_XML(saved(model), after);
        stack.undo();
        COMPARE_XML(saved(model), before);
    }

    void rippleTrimThatRemovesAClipElsewhereIsUndone()
    {
        // Rippling now reaches the other tracks as well; init() switches it off again before the
        // next test.
        KadrionSettings::singleton().setTimelineRippleAllTracks(true);
        MultitrackModel model;
        build(model);
        model.addVideoTrack();
        for (int frames : {12, 6, 20}) {
            QScopedPointer<Mlt::Producer> c(clip(frames, frames));
            model.appendClip(0, *c, false);
        }
        QCOMPARE(entries(model, 0), QString("12 6 20"));
        const QString before = saved(model);
        QUndoStack stack;
        // Row 1 is the track from build(). Its first clip shrinks from 20 to 12 frames, so frames
        // 12 to 19 are taken out of the other track: the clip of 6 disappears and the next one
        // loses 2 of its 20.
        stack.push(new Timeline::TrimClipOutCommand(model, 1, 0, 8, true));
        QCOMPARE(entries(model, 0), QString("12 18"));
        stack.undo();
        COMPARE_XML(saved(model), before);
    }

    void failedModelCallsChangeNothing()
    {
        MultitrackModel model;
        build(model);
        const QString before = saved(model);
        QUndoStack stack;
        // None of the four texts yields a usable clip. Each command has to withdraw, so the stack
        // stays empty and no undo step without effect is left.
        stack.push(new Timeline::InsertCommand(model, 0, 10, "<mlt><nonsense/></mlt>"));
        stack.push(new Timeline::OverwriteCommand(model, 0, 10, "not xml at all"));
        stack.push(new Timeline::AppendCommand(model, 0, QString(), true));
        stack.push(new Timeline::ReplaceCommand(model, 0, 1, "<mlt/>"));
        QCOMPARE(stack.count(), 0);
        COMPARE_XML(saved(model), before);

        // Run without a stack, which would drop the failed command, so that undo after a failed
        // redo is covered too. The test deletes it for the same reason.
        auto detach = new Timeline::DetachAudioCommand(model, 0, 0, 0, "<mlt/>");
        detach->redo();
        detach->undo();
        QScopedPointer<Mlt::Producer> first(cut(model, 0, 0));
        // The sound must not have been switched off in the source clip: either the property was
        // never set or it still names a stream.
        QVERIFY(!first->parent().property_exists("audio_index") || first->parent().get_int("audio_index") >= 0);
        COMPARE_XML(saved(model), before);
        delete detach;
    }

    void detachedAudioGoesToAFreeTrackOrANewOne()
    {
        MultitrackModel model;
        build(model);
        const QString before = saved(model);
        QUndoStack stack;
        // A handle on the original entry, kept to watch its sound setting through redo and undo.
        QScopedPointer<Mlt::Producer> source(cut(model, 0, 1));
        Mlt::Producer copy(mlt().profile(), m_video.toUtf8().constData());
        copy.set_in_and_out(10, 39);
        // An index of -1 turns the picture off, so this copy carries sound alone. Its range of 30
        // frames matches the clip it comes from.
        copy.set("video_index", -1);
        copy.set("audio_index", 1);
        stack.push(new Timeline::DetachAudioCommand(model, 0, 1, 20, mlt().XML(&copy)));
        // No audio track exists yet, so the command adds one and places the sound at 20, under its
        // clip. The original is silenced in the same step.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(entries(model, 1), QString("_20 30"));
        QCOMPARE(source->parent().get_int("audio_index"), -1);
        stack.undo();
        QCOMPARE(model.rowCount(), 1);
        // Read as text, so a property that was removed would differ from one put back to 1.
        QCOMPARE(QString(source->parent().get("audio_index")), QString("1"));
    }

    void trackCommandsUseTheRowTheyApplyTo()
    {
        MultitrackModel model;
        build(model);
        model.addAudioTrack();
        model.setTrackMute(1, true);
        QUndoStack stack;
        // Row 7 does not exist, so the last row, 1, is used. It was muted before, and the command
        // therefore unmutes it.
        stack.push(new Timeline::MuteTrackCommand(model, 7));
        QVERIFY(!model.index(1).data(MultitrackModel::IsMuteRole).toBool());
        stack.undo();
        QVERIFY(model.index(1).data(MultitrackModel::IsMuteRole).toBool());
        stack.redo();
        QVERIFY(!model.index(1).data(MultitrackModel::IsMuteRole).toBool());

        // A negative row is brought up to 0. Undoing both renames must give each track its own
        // name back, which needs the corrected row.
        stack.push(new Timeline::NameTrackCommand(model, -3, "First"));
        stack.push(new Timeline::NameTrackCommand(model, 1, "Second"));
        stack.undo();
        stack.undo();
        QCOMPARE(model.index(0).data(MultitrackModel::NameRole).toString(), QString("V1"));
        QCOMPARE(model.index(1).data(MultitrackModel::NameRole).toString(), QString("A1"));

        auto insert = new Timeline::InsertTrackCommand(model, 1, 0);
        QCOMPARE(insert->text(), QString("Insert audio track"));
        stack.push(insert);
        QCOMPARE(model.rowCount(), 3);
        stack.undo();
        QCOMPARE(model.rowCount(), 2);
        auto add = new Timeline::AddTrackCommand(model, true);
        stack.push(add);
        QCOMPARE(model.rowCount(), 3);
        stack.undo();
        QCOMPARE(model.rowCount(), 2);
        // The tracks added and taken away again have left the clips of the first row alone.
        QCOMPARE(entries(model, 0), QString("20 30 _10 25"));
    }

    void appendInProgressRefusesAnotherAppend()
    {
        MultitrackModel model;
        model.createTractorIfMissing();
        Mlt::Playlist several(mlt().profile());
        for (int i = 0; i < 6; ++i) {
            Mlt::Producer c(mlt().profile(), m_video.toUtf8().constData());
            // Six overlapping source ranges of 10 frames each: 0 to 9, 5 to 14 and so on up to 25
            // to 34.
            several.append(c, i * 5, i * 5 + 9);
        }
        const QString xml = mlt().XML(&several);
        QUndoStack stack;
        bool nestedWhileBuilding = false;
        // A timer of zero fires when events are next processed. If the append below lets events
        // through while it builds its clips, the second append is pushed in the middle of the
        // first.
        QTimer::singleShot(0, [&] {
            nestedWhileBuilding = Timeline::AppendCommand::isBuilding();
            stack.push(new Timeline::AppendCommand(model, 0, clipXml(0, 10), true));
        });
        stack.push(new Timeline::AppendCommand(model, 0, xml, true));
        // Gives the timer its turn if the append did not, so it cannot fire later and touch
        // variables that are gone.
        QCoreApplication::processEvents();
        // Without an overlap in time there was nothing to refuse, and the counts below would say
        // nothing.
        if (!nestedWhileBuilding)
            QSKIP("the clips were built before the event loop ran");
        // The second append left no step, and its clip is absent from the track.
        QCOMPARE(stack.count(), 1);
        QCOMPARE(entries(model, 0), QString("10 10 10 10 10 10"));
    }

    // Edits beside a transition are undone to the project as it was.
    void editsBesideATransitionUndoExactly_data()
    {
        // The edits cover the clip on either side of the transition, both with and without leaving
        // a gap.
        QTest::addColumn<QString>("edit");
        for (const char* edit : {"lift after", "remove after", "lift before", "remove before"})
            QTest::newRow(edit) << QString(edit);
    }
    void editsBesideATransitionUndoExactly()
    {
        QFETCH(QString, edit);
        MultitrackModel model;
        build(model);
        // The second clip moves from 20 to 10, so the clips share 10 frames. The track now begins
        // with 10 frames, the transition of 10 and 20 frames, which makes the neighbours entries 0
        // and 2.
        QVERIFY(model.addTransition(0, 1, 10, false, false) >= 0);
        const QString layout = entries(model, 0);
        const QString before = saved(model);
        UndoHelper helper(model);
        helper.recordBeforeState();
        if (edit == "lift after")
            model.liftClip(0, 2);
        else if (edit == "remove after")
            model.removeClip(0, 2, false);
        else if (edit == "lift before")
            model.liftClip(0, 0);
        else
            model.removeClip(0, 0, false);
        // The helper compares this state with the one recorded before. Part of each neighbour's
        // material lies inside the transition, so the undo must restore the clip without
        // disturbing that link.
        helper.recordAfterState();
        helper.undoChanges();
        QCOMPARE(entries(model, 0), layout);
        COMPARE_XML(saved(model), before);
    }
};

// The main window is created in initTestCase, so a full QApplication has to exist before the tests
// start.
QTEST_MAIN(TestTimelineUndo)
#include "tst_timelineundo.moc"
