/*
 * Drives the running main window through a random mix of timeline, filter, playlist, undo,
 * selection and seek steps while the player runs. start() has to succeed first: it makes the
 * media, builds the timeline and starts playback. run() then draws steps from a seeded generator
 * and handles events after each one, so painting and frames mix with the edits. Each step leaves a
 * line in m_steps, which lastSteps() joins to show what led up to a problem.
 */
#include "editstress.h"

#include <QCoreApplication>
#include <QRectF>
#include <QElapsedTimer>
#include <QPoint>
#include <QUndoStack>

#include <Mlt.h>

#include <iterator>

#include "commands/playlistcommands.h"
#include "commands/timelinecommands.h"
#include "controllers/filtercontroller.h"
#include "docks/timelinedock.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/metadatamodel.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "qmltypes/qmlfilter.h"
#include "sharedframe.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

namespace {

TimelineDock& dock()
{
    return *window().timelineDock();
}

MultitrackModel& model()
{
    return *dock().model();
}

QUndoStack& stack()
{
    return *window().undoStack();
}

// Filters the driver adds from the filter page, each with a keyframable parameter.
const char* const kFilters[] = {"brightness", "volume", "sepia", "affine"};

} // namespace

EditStress::EditStress(const QString& folder)
    : m_folder(folder)
{
}

bool EditStress::start()
{
    // The order matters: indexes 0 to 2 are the videos and 3 is the sound, and the code below
    // picks media by these positions.
    m_media = QStringList {TestSupport::makeVideo(m_folder.filePath("stress/clip.mp4"), 4.0, "176x144"),
               TestSupport::makeColorVideo(m_folder.filePath("stress/red.mp4"), "red", 2.0, "176x144"),
               TestSupport::makeColorVideo(m_folder.filePath("stress/blue.mp4"), "blue", 2.0, "176x144"),
               TestSupport::makeAudio(m_folder.filePath("stress/tone.wav"), 3.0)};
    // A file that could not be made leaves an empty path in the list.
    if (m_media.contains(QString()))
        return false;
    auto* player = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
    if (!player)
        return false;
    // The lambda holds this object with no context of its own, so the connection lasts as long as
    // the player and this object must outlive the frames shown. A second start() would count each
    // frame twice.
    QObject::connect(player, &Mlt::GLWidget::frameDisplayed, [this] { ++m_frames; });
    buildTimeline();
    mlt().play();
    return mlt().isMultitrack();
}

// Replaces any open timeline with three video tracks and one audio track of six clips each. The
// undo stack is cleared before and after, so undo steps in run() cannot take the starting timeline
// apart.
void EditStress::buildTimeline()
{
    if (model().tractor())
        model().close();
    stack().clear();
    for (int i = 0; i < 3; ++i)
        model().addVideoTrack();
    model().addAudioTrack();
    for (int track = 0; track < 4; ++track) {
        for (int i = 0; i < 6; ++i) {
            // Shifting by the track number gives neighbours different media: track 1, clip 2 takes
            // (1 + 2) % 3 = 0, the first video.
            const QString& path = track == 3 ? m_media.at(3) : m_media.at((track + i) % 3);
            Mlt::Producer clip(mlt().profile(), path.toUtf8().constData());
            Mlt::Filter brightness(mlt().profile(), "brightness");
            // The clip carries an animated filter from the start, rising from 0.2 at frame 0 to
            // 1.0 at frame 20.
            brightness.anim_set("level", 0.2, 0, 40);
            brightness.anim_set("level", 1.0, 20, 40);
            clip.attach(brightness);
            // The out points are 24, 29 and 34 in turn, which gives clips of 25, 30 and 35 frames.
            clip.set_in_and_out(0, 24 + i % 3 * 5);
            model().appendClip(track, clip, false);
        }
        // A transition between the first two clips of every track.
        const int second = model().index(1, 0, model().index(track)).data(MultitrackModel::StartRole).toInt();
        // The first clip has 25 frames, so the second starts at 25 and is moved to 15, overlapping
        // it by 10.
        model().addTransition(track, 1, second - 10, false, false);
    }
    QCoreApplication::processEvents();
    // Opened by hand if the window has not taken up the new timeline after handling its events.
    if (!mlt().isMultitrack())
        window().openCut(new Mlt::Producer(*model().tractor()), false);
    stack().clear();
}

int EditStress::trackCount() const
{
    return model().rowCount();
}

// Blank stretches count as rows too, so callers ask isBlank() before edits that need a real clip.
int EditStress::clipCount(int track) const
{
    return model().rowCount(model().index(track));
}

// Takes one of the three videos, never the sound. The in point is 0 to 19 and the out point 5 to
// 19 frames later, so the cut is 6 to 20 frames long.
QString EditStress::clipXml()
{
    Mlt::Producer clip(mlt().profile(), m_media.at(pick(3)).toUtf8().constData());
    const int in = pick(20);
    clip.set_in_and_out(in, in + 5 + pick(15));
    return mlt().XML(&clip);
}

// A blank or an index outside the track clears the selection. The point holds the clip as x and
// the track as y.
void EditStress::select(int track, int clip)
{
    if (clip >= 0 && clip < clipCount(track) && !dock().isBlank(track, clip))
        dock().setSelection({QPoint(clip, track)});
    else
        dock().setSelection({});
}

// Asking for more steps than there are returns them all: with 3 steps and a count of 10, qMax()
// turns -7 into 0.
QString EditStress::lastSteps(int count) const
{
    return m_steps.mid(qMax(0, m_steps.size() - count)).join(", ");
}

// Goes on until the time is over and the minimum is reached, whichever comes later. The step list
// is not emptied here, so steps of an earlier run count towards the minimum. Of ten equal draws,
// three edit the timeline and two edit filters.
void EditStress::run(quint32 seed, qint64 milliseconds, int minimumSteps)
{
    m_random.seed(seed);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds || m_steps.size() < minimumSteps) {
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
            editTimeline();
            break;
        case 3:
            m_steps << "undo";
            stack().undo();
            break;
        case 4:
            m_steps << "redo";
            stack().redo();
            break;
        case 5:
        case 6:
            editFilters();
            break;
        case 7:
            editBin();
            break;
        case 8: {
            const int track = pick(trackCount());
            const int clip = pick(clipCount(track));
            m_steps << QString("select %1 %2").arg(track).arg(clip);
            select(track, clip);
            break;
        }
        default:
            m_steps << "seek";
            // qMax() keeps the range at one frame or more when the timeline has become empty.
            mlt().seek(pick(qMax(1, model().tractor()->get_length())));
            mlt().play();
            break;
        }
        // Let the window paint and the player's frames arrive between steps, as a user would.
        QCoreApplication::processEvents();
        // Playback can stop along the way, and the next step should meet a running player again.
        if (mlt().isPaused())
            mlt().play();
    }
    // Deferred deletions of panels are part of what runs.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Draws the common values first, then one of nine edits. The step is logged even when a guard
// skips the edit, so "lift 1 2" may stand for a blank that was left alone.
void EditStress::editTimeline()
{
    const int track = pick(trackCount());
    const int count = clipCount(track);
    const int clip = pick(count);
    const bool blank = count == 0 || dock().isBlank(track, clip);
    // From -5 to 5 frames.
    const int delta = pick(11) - 5;
    const bool ripple = pick(2);
    const int length = model().tractor()->get_length();
    QString step;
    switch (pick(9)) {
    case 0:
        step = "insert";
        // clipXml() yields video, so the sound track is swapped for track 0.
        dock().insert(track == 3 ? 0 : track, pick(length), clipXml(), false);
        break;
    case 1:
        step = "overwrite";
        dock().overwrite(track == 3 ? 0 : track, pick(length), clipXml(), false);
        break;
    case 2:
        step = "remove";
        // Removing needs just a row, so blanks are removed too, while lifting below needs a real
        // clip.
        if (count)
            dock().remove(track, clip);
        break;
    case 3:
        step = "lift";
        if (!blank)
            dock().lift(track, clip);
        break;
    case 4:
        step = "trim in";
        // The trim is committed only if the dock reports that it took place.
        if (!blank && dock().trimClipIn(track, clip, clip, delta, ripple))
            dock().commitTrimCommand();
        break;
    case 5:
        step = "trim out";
        if (!blank && dock().trimClipOut(track, clip, delta, ripple))
            dock().commitTrimCommand();
        break;
    case 6: {
        step = "move";
        // Video clips move among the three video tracks, and sound stays on its own.
        const int to = track < 3 ? pick(3) : track;
        const int start = model().index(clip, 0, model().index(track)).data(MultitrackModel::StartRole).toInt();
        // The clip shifts by -20 to 20 frames, held at 0: from start 10, a shift of -15 lands at 0
        // instead of -5.
        if (!blank)
            dock().moveClip(track, to, clip, qMax(0, start + pick(41) - 20), ripple);
        break;
    }
    case 7:
        step = "split";
        if (!blank) {
            const QModelIndex index = model().index(clip, 0, model().index(track));
            const int start = index.data(MultitrackModel::StartRole).toInt();
            const int duration = index.data(MultitrackModel::DurationRole).toInt();
            // The cut must fall inside the clip. With 3 frames the one choice is start + 1, and
            // with 2 there would be nothing to pick from.
            if (duration > 2) {
                // splitClip() is given no position, so the playhead is moved there first.
                dock().setPosition(start + 1 + pick(duration - 2));
                dock().splitClip(track, clip);
            }
        }
        break;
    default:
        step = "fade";
        if (!blank) {
            if (pick(2))
                dock().fadeIn(track, clip, pick(10));
            else
                dock().fadeOut(track, clip, pick(10));
        }
        break;
    }
    m_steps << QString("%1 %2 %3").arg(step).arg(track).arg(clip);
}

void EditStress::editFilters()
{
    FilterController* filters = window().filterController();
    AttachedFiltersModel* attached = filters->attachedModel();
    const int track = pick(trackCount());
    const int clip = pick(clipCount(track));
    select(track, clip);
    // Lets the filter model catch up with the new selection before its producer is read.
    QCoreApplication::processEvents();
    if (!attached->producer() || !attached->producer()->is_valid()) {
        m_steps << "filters of nothing";
        return;
    }
    const int rows = attached->rowCount();
    switch (pick(5)) {
    case 0: {
        const char* service = kFilters[pick(int(std::size(kFilters)))];
        m_steps << QString("add filter %1").arg(service);
        // A service without metadata adds nothing, though the step is already logged.
        if (QmlMetadata* meta = filters->metadataModel()->findByService(service))
            attached->add(meta);
        break;
    }
    case 1:
        m_steps << "remove filter";
        if (rows)
            attached->remove(pick(rows));
        break;
    case 2:
        m_steps << "move filter";
        if (rows > 1)
            attached->move(pick(rows), pick(rows));
        break;
    // Covers two of the five draws, so keyframes come up twice as often as each other filter step.
    default: {
        m_steps << "filter keyframes";
        if (!rows)
            break;
        filters->setCurrentFilter(pick(rows));
        QCoreApplication::processEvents();
        // Fetched after events have run, and it may be null.
        if (QmlFilter* filter = filters->currentFilter()) {
            const int position = pick(qMax(1, filter->duration()));
            // All three properties are set whatever the filter is. The level and gain values run
            // from 0.5 to 1.49.
            filter->set("level", 0.5 + pick(100) / 100.0, position);
            filter->set("gain", 0.5 + pick(100) / 100.0, position);
            filter->set("rect", QRectF(pick(50), pick(50), 100 + pick(50), 100), 1.0, position);
        }
        break;
    }
    }
}

// Pushes its commands on the same undo stack that run() steps back and forth, so playlist changes
// are undone and redone too. push() takes ownership of a command and carries it out at once.
void EditStress::editBin()
{
    PlaylistModel& bin = *window().playlistModel();
    const int rows = bin.rowCount();
    switch (pick(3)) {
    case 0:
        m_steps << "bin append";
        stack().push(new Playlist::AppendCommand(bin, clipXml()));
        break;
    case 1:
        m_steps << "bin remove";
        if (rows)
            stack().push(new Playlist::RemoveCommand(bin, pick(rows)));
        break;
    default:
        m_steps << "bin move";
        // Both rows are drawn separately, so a move onto the same row can occur.
        if (rows > 1)
            stack().push(new Playlist::MoveCommand(bin, pick(rows), pick(rows)));
        break;
    }
}
