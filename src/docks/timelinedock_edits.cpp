/*
 * Turns edit requests into undo commands, after checks that keep a pointless or forbidden edit off
 * the stack. A typical slot fills in a negative track or clip index, refuses a locked track, asks
 * the model about transitions and then pushes; pushCommand runs the command at once and reports
 * whether anything went on the stack. Inserts and overwrites share placeXml, and like append they
 * get their XML from chooseXml. Edits of several clips find each clip again by uuid inside one
 * macro. Selected indexes go stale as clips and tracks move, so several edits clear the selection
 * before or after their push.
 */
#include "timelinedock.h"

#include <QApplication>
#include <QClipboard>
#include <QUndoStack>

#include "commands/timelinecommands.h"
#include "findproducersbyhashparser.h"
#include "foreignclipxml.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/audiolevelstask.h"
#include "models/playlistmodel.h"
#include "proxymanager.h"
#include "settings.h"
#include "util.h"

// One-shot edits: placing, removing, lifting, splitting, merging, replacing,
// fades and tracks. Each pushes one command (or a macro) on the window's stack.

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

QUndoStack& undoStack()
{
    return *MainWindow::singleton().undoStack();
}

// Either is enough: a seekable clip in the player, or a valid saved producer left from earlier.
bool sourceUsable()
{
    return mlt().isSeekableClip() || (mlt().savedProducer() && mlt().savedProducer()->is_valid());
}

// Builds the whole producer only to test it, which can take long for a long clip, so placeXml
// calls it just where it needs the answer before the push.
bool makesClip(const QString& xml)
{
    if (xml.isEmpty())
        return false;
    Mlt::Producer producer(mlt().profile(), "xml-string", xml.toUtf8().constData());

    return producer.is_valid() && producer.get_length() > 0;
}

// Dropped files arrive as URLs in one string, joined by commas; anything else is taken as XML.
bool isFileList(const QString& xml)
{
    return xml.startsWith(QLatin1String("file://"));
}

} // namespace

// Defined with the clipboard handling.
bool clipboardHoldsNewerClip(const QString& text);
QString urlListToPlaylistXml(const QString& xml, QString* refusal);

// A command that ends obsolete (a cancelled paste) left the timeline as it was:
// the window's modified mark its steps set goes back too.
bool TimelineDock::pushCommand(QUndoCommand* command)
{
    MainWindow& window = MainWindow::singleton();
    // Read before the push, because the push runs the command's redo and that may already mark the
    // window modified.
    const bool wasModified = window.isWindowModified();
    // The stack says when a step went on or merged, also when a full stack drops
    // its oldest one for it; an obsolete command leaves it silent.
    bool pushed = false;
    // Local on purpose: the connection ends when this object does, so the lambda cannot outlive
    // the flag it captures by reference.
    QObject listening;
    connect(&undoStack(), &QUndoStack::indexChanged, &listening, [&pushed] { pushed = true; });
    // The stack owns the command from here and may already have deleted it, merged or obsolete,
    // when push returns. Do not touch the pointer afterwards.
    undoStack().push(command);
    if (pushed)
        return true;
    window.setWindowModified(wasModified);
    return false;
}

bool TimelineDock::opensOwnProject() const
{
    // A copy, because the test takes the text by reference and may put another resource in it.
    QString resource = mlt().resource();
    return MainWindow::singleton().isOwnProjectFile(resource, true);
}

// The MLT XML to place: the given text, the clipboard when it is newer than the
// source, or the source clip. Empty with stop set when nothing can be placed.
QString TimelineDock::chooseXml(const QString& xmlArgument, bool& stop)
{
    stop = false;
    QString clipboardXml = QApplication::clipboard()->text();
    // The text is changed only in this local copy: with proxies off, the clip is placed with its
    // original media, and the clipboard itself stays as it is.
    if (clipboardHoldsNewerClip(clipboardXml)) {
        if (!KadrionSettings::singleton().proxyEnabled())
            ProxyManager::restoreOriginalsInXml(clipboardXml, QString());
    } else {
        // Emptied so that the test further down reads "no usable clipboard clip" and falls through
        // to the source.
        clipboardXml.clear();
    }
    // An explicit argument wins even over a newer clipboard. stop stays false on this path, so the
    // caller's test for empty text is what ends a refused drop.
    if (!xmlArgument.isEmpty()) {
        QString refusal;
        const QString xml = urlListToPlaylistXml(xmlArgument, &refusal);
        if (!refusal.isEmpty())
            MainWindow::singleton().showStatusMessage(tr("The dropped clip was refused: %1").arg(refusal));
        return xml;
    }
    if (!clipboardXml.isEmpty()) {
        // Any program may have put it there: it passes the same checks as a drop.
        QString refusal;
        const QString checked = ForeignClipXml::checked(clipboardXml, &refusal);
        if (checked.isEmpty()) {
            MainWindow::singleton().showStatusMessage(tr("The clip on the clipboard was refused: %1").arg(refusal));
            stop = true;
        }
        return checked;
    }
    // Reached only with no argument and no newer clipboard clip, so the source is the last choice.
    if (!sourceUsable()) {
        warnNotSeekable();
        stop = true;
        return QString();
    }
    Mlt::Producer* source = mlt().isClip() ? mlt().producer() : mlt().savedProducer();
    // Copying the wrapper adds a reference to the same MLT producer; it does not clone the clip.
    Mlt::Producer copy(*source);
    ProxyManager::generateIfNotExists(copy, true);
    return mlt().XML(&copy);
}

void TimelineDock::openTimelineIfNotPlayed()
{
    // Once the playhead has a position the timeline has been in the player, and a later edit must
    // not reopen it.
    if (m_position < 0 && m_model.tractor())
        MainWindow::singleton().openCut(new Mlt::Producer(*m_model.tractor()), false);
}

void TimelineDock::append(int trackIndex)
{
    if (trackIndex < 0)
        trackIndex = currentTrack();
    if (isTrackLocked(trackIndex)) {
        pulseLockButtonOnTrack(trackIndex);
        return;
    }
    if (opensOwnProject())
        return;
    bool stop = false;
    const QString xml = chooseXml(QString(), stop);
    if (stop || xml.isEmpty())
        return;
    // The new track is pushed as a command of its own, ahead of the append.
    if (m_model.trackList().isEmpty())
        addVideoTrack();
    pushCommand(new Timeline::AppendCommand(m_model, trackIndex, xml, false));
    openTimelineIfNotPlayed();
}

void TimelineDock::insert(int trackIndex, int position, const QString& xml, bool seek)
{
    placeXml(trackIndex, position, xml, seek, false);
}

void TimelineDock::overwrite(int trackIndex, int position, const QString& xml, bool seek)
{
    placeXml(trackIndex, position, xml, seek, true);
}

// The order matters: locks and the project's own file are checked before anything is opened, the
// XML is chosen before a track is added, and the transition check comes last because adding a
// track resets the position. Each early return before addTrackForXml leaves the undo stack
// untouched.
void TimelineDock::placeXml(int trackIndex, int position, const QString& xmlArgument, bool seek, bool overwrite)
{
    if (trackIndex < 0)
        trackIndex = currentTrack();
    if (isTrackLocked(trackIndex)) {
        pulseLockButtonOnTrack(trackIndex);
        return;
    }
    MainWindow& window = MainWindow::singleton();
    // The cheap text search comes first; only XML that names the current project file goes on to
    // the fuller test.
    if (!window.currentFile().isEmpty() && xmlArgument.contains(window.currentFile()) && opensOwnProject())
        return;
    if ((!mlt().producer() || !mlt().producer()->is_valid()) && isFileList(xmlArgument)) {
        // Files dropped onto an empty player: the first becomes the source too.
        Mlt::Properties properties;
        properties.set("kadrion:skipConvert", 1);
        const QString first = xmlArgument.split(QStringLiteral(",file://")).first();
        window.open(Util::removeFileScheme(QUrl(first)), &properties, false);
    }
    // Declared outside the condition so that, once made, the guard lasts until the method returns
    // and so covers the push.
    std::unique_ptr<Timeline::SelectionBlockGuard> guard;
    if (isFileList(xmlArgument) && xmlArgument.split(QStringLiteral(",file://")).size() > 1)
        guard = std::make_unique<Timeline::SelectionBlockGuard>(*this);
    bool stop = false;
    const QString xml = chooseXml(xmlArgument, stop);
    if (stop || xml.isEmpty())
        return;
    // The playhead may still be -1, and the clip then goes to frame 0.
    if (position < 0)
        position = qMax(m_position, 0);
    // The second test matters when the track index is still negative: with no tracks, -1 >= 0 is
    // false, yet a track is needed.
    const bool needsTrack = trackIndex >= m_model.trackList().size() || m_model.trackList().isEmpty();
    // XML that makes no clip changes nothing. The insert finds out as it loads the
    // clip, off the window's thread: a long clip read here would hold the window.
    if ((overwrite || needsTrack) && !makesClip(xml))
        return;
    // The requested position is dropped, and the clip is placed at frame 0.
    if (needsTrack) {
        addTrackForXml(xml);
        position = 0;
    }
    // An insert opens the track at one point, so only that point is tested. An overwrite also has
    // an end that can fall inside a transition, so it passes its XML to have the length measured.
    if (cutsIntoTransition(trackIndex, position, overwrite ? xml : QString())) {
        emit showStatusMessage(tr("A clip cannot go inside a transition: move the playhead off it first."));
        return;
    }
    bool pushed = false;
    if (overwrite)
        pushed = pushCommand(new Timeline::OverwriteCommand(m_model, trackIndex, position, xml, seek));
    else
        pushed = pushCommand(new Timeline::InsertCommand(m_model, trackIndex, position, xml, seek));
    // A command that ended obsolete placed nothing, so the player is left as it was.
    if (pushed)
        openTimelineIfNotPlayed();
}

// Whether a clip placed at the position, or covering from there as long as the
// clip of the XML when one is given, would cut a transition of the track in two.
bool TimelineDock::cutsIntoTransition(int trackIndex, int position, const QString& coveringXml) const
{
    std::unique_ptr<Mlt::Playlist> playlist = trackPlaylist(trackIndex);
    if (!playlist)
        return false;
    // Only the two edges are tested. With position 100 and a clip of 50 frames these are 100 and
    // 150; a transition lying wholly between them is covered, not cut, and does not stop the
    // overwrite.
    if (m_model.cutsIntoTransition(*playlist, position))
        return true;
    if (coveringXml.isEmpty())
        return false;
    // The XML has to be loaded to learn its length, so this comes after the cheaper tests.
    Mlt::Producer clip(mlt().profile(), "xml-string", coveringXml.toUtf8().constData());
    return clip.is_valid() && m_model.cutsIntoTransition(*playlist, position + clip.get_playtime());
}

// A drop past the last track gets a track of the kind of its first file.
void TimelineDock::addTrackForXml(const QString& xml)
{
    Mlt::Producer producer(mlt().profile(), "xml-string", xml.toUtf8().constData());
    Mlt::Playlist playlist(producer);
    // XML of a single clip is not a playlist and ends here too, with a video track.
    if (!producer.is_valid() || !playlist.is_valid() || playlist.count() < 1) {
        addVideoTrack();
        return;
    }
    std::unique_ptr<Mlt::Producer> first(playlist.get_clip(0));
    // get_clip returns a cut, and the resource is a property of the producer behind it, hence
    // parent().
    const QString resource = first ? QString::fromUtf8(first->parent().get("resource")) : QString();
    // Any kind other than audio, a missing resource included, gets a video track unless the file
    // type says audio.
    if (mediaTypeOfFile(resource) == AudioMedia)
        addAudioTrack();
    else
        addVideoTrack();
}

void TimelineDock::appendFromPlaylist(Mlt::Playlist* playlist, bool skipProxy)
{
    const int trackIndex = currentTrack();
    if (isTrackLocked(trackIndex)) {
        pulseLockButtonOnTrack(trackIndex);
        return;
    }
    if (!playlist || !playlist->is_valid())
        return;
    if (skipProxy) {
        // The append makes the timeline when there is none, so the command finds a track.
        std::unique_ptr<Mlt::Producer> first(playlist->get_clip(0));
        if (first && first->is_valid()) {
            // These two calls change the model directly and put nothing on the undo stack. The
            // clip is removed again at once, and only if the append gave it an index.
            const int index = m_model.appendClip(trackIndex, *first, false);
            if (index >= 0)
                m_model.removeClip(trackIndex, index, KadrionSettings::singleton().timelineRippleAllTracks());
        }
    }
    // Keeps selectClip from running for the clips of the playlist as they are appended. The
    // connect below must always follow, so do not return between the two.
    disconnect(&m_model, &MultitrackModel::appended, this, &TimelineDock::selectClip);
    pushCommand(new Timeline::AppendCommand(m_model, trackIndex, mlt().XML(playlist), skipProxy));
    connect(&m_model, &MultitrackModel::appended, this, &TimelineDock::selectClip, Qt::QueuedConnection);
}

// Unlike lift, this has no test for blanks and leaves the selection to others. The validity test
// keeps an index without an entry from becoming a command.
void TimelineDock::remove(int trackIndex, int clipIndex)
{
    if (m_model.trackList().isEmpty())
        return;
    if (isTrackLocked(trackIndex)) {
        pulseLockButtonOnTrack(trackIndex);
        return;
    }
    if (clipRecordProducer(trackIndex, clipIndex).is_valid())
        pushCommand(new Timeline::RemoveCommand(m_model, trackIndex, clipIndex));
}

void TimelineDock::lift(int trackIndex, int clipIndex)
{
    if (m_model.trackList().isEmpty())
        return;
    if (isTrackLocked(trackIndex)) {
        pulseLockButtonOnTrack(trackIndex);
        return;
    }
    // Negative indexes are refused here, not replaced by the current track or the clip under the
    // playhead.
    if (trackIndex < 0 || clipIndex < 0)
        return;
    // A blank has nothing to lift, so it makes no undo step.
    if (clipRecordProducer(trackIndex, clipIndex).is_valid() && !isBlank(trackIndex, clipIndex)) {
        pushCommand(new Timeline::LiftCommand(m_model, trackIndex, clipIndex));
        setSelection();
    }
}

// Falls back to the clip under the playhead when nothing is selected. With withCopy only the first
// selected clip is copied and removed; the others stay.
void TimelineDock::removeSelection(bool withCopy)
{
    if (isTrackLocked(currentTrack())) {
        pulseLockButtonOnTrack(currentTrack());
        return;
    }
    if (selection().isEmpty())
        selectClipUnderPlayhead();
    // Tested again because there may be no clip under the playhead either.
    if (selection().isEmpty() || currentTrack() < 0)
        return;
    if (withCopy) {
        // The point holds the clip index in x and the track row in y, so the two change places in
        // the calls below.
        const QPoint first = selection().first();
        copyClip(first.y(), first.x());
        remove(first.y(), first.x());
        return;
    }
    editSelection(false);
}

void TimelineDock::liftSelection()
{
    if (isTrackLocked(currentTrack())) {
        pulseLockButtonOnTrack(currentTrack());
        return;
    }
    if (selection().isEmpty())
        selectClipUnderPlayhead();
    if (selection().isEmpty())
        return;
    editSelection(true);
}

// Each clip is found again by its identity: every edit moves the later clips.
void TimelineDock::editSelection(bool lifting)
{
    // Taken once, before the loop: lift clears the selection, and a count read again at the end
    // would be 0 and leave the macro open.
    const int count = selection().size();
    if (count > 1)
        undoStack().beginMacro(lifting ? tr("Lift %1 from timeline").arg(count)
                                       : tr("Remove %1 from timeline").arg(count));
    // The list is returned by value and lives as long as the loop, so clearing the selection
    // inside it does not disturb the iteration.
    for (const QUuid& uuid : selectedClipUuids()) {
        int trackIndex = -1;
        int clipIndex = -1;
        // Only the two indexes are wanted. The record returned belongs to the caller, so it is
        // freed at once; deleting null is harmless.
        delete m_model.findClipByUuid(uuid, trackIndex, clipIndex);
        // A clip that is no longer found is skipped, not treated as an error. Use continue here,
        // never return, or endMacro is missed.
        if (trackIndex < 0 || clipIndex < 0)
            continue;
        if (lifting)
            lift(trackIndex, clipIndex);
        else
            remove(trackIndex, clipIndex);
    }
    if (count > 1)
        undoStack().endMacro();
}

void TimelineDock::splitClip(int trackIndex, int clipIndex)
{
    // Either index being negative is enough to look up both under the playhead.
    if ((trackIndex < 0 || clipIndex < 0) && !clipUnderPlayhead(m_position, trackIndex, clipIndex))
        return;
    if (!isTrackRow(trackIndex))
        return;
    setCurrentTrack(trackIndex);
    std::unique_ptr<Mlt::Playlist> playlist = trackPlaylist(trackIndex);
    if (playlist && m_model.isTransition(*playlist, clipIndex)) {
        emit showStatusMessage(tr("You cannot split a transition."));
        return;
    }
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    // Both ends are excluded, since a cut there would leave an empty part. For a clip that starts
    // at 100 and has 50 frames, positions 101 to 149 split it, while 100 and 150 do nothing.
    if (info && m_position > info->start && m_position < info->start + info->frame_count) {
        // The split adds a clip to the track, so indexes selected before it could name the wrong
        // clip afterwards.
        setSelection();
        pushCommand(new Timeline::SplitCommand(m_model, trackIndex, clipIndex, m_position));
    }
}

// A dry run goes straight to the model and pushes nothing. A real run returns true whatever
// pushCommand reports, so the dry run is the one that tells whether a merge is possible.
bool TimelineDock::mergeClipWithNext(int trackIndex, int clipIndex, bool dryrun)
{
    if (dryrun)
        return m_model.mergeClipWithNext(trackIndex, clipIndex, true);
    pushCommand(new Timeline::MergeCommand(m_model, trackIndex, clipIndex));
    return true;
}

// Takes its XML from the argument or the source and, unlike insert and append, does not look at
// the clipboard.
void TimelineDock::replace(int trackIndex, int clipIndex, const QString& xmlArgument)
{
    if (xmlArgument.isEmpty() && !mlt().isClip() && !(mlt().savedProducer() && mlt().savedProducer()->is_valid())) {
        emit showStatusMessage(tr("There is nothing in the Source player."));
        return;
    }
    if (m_model.trackList().isEmpty() || opensOwnProject())
        return;
    if (trackIndex < 0)
        trackIndex = currentTrack();
    if (isTrackLocked(trackIndex)) {
        pulseLockButtonOnTrack(trackIndex);
        return;
    }
    if (clipIndex < 0)
        clipIndex = clipAtPlayheadOnTrack(trackIndex);
    Mlt::Producer clip = clipRecordProducer(trackIndex, clipIndex);
    // In a track's playlist a transition is a tractor, so the type alone tells it from an ordinary
    // clip.
    if (clip.is_valid() && clip.type() == mlt_service_tractor_type) {
        emit showStatusMessage(tr("You cannot replace a transition."));
        return;
    }
    QString xml = xmlArgument;
    if (xml.isEmpty()) {
        if (!sourceUsable()) {
            warnNotSeekable();
            return;
        }
        xml = mlt().XML(mlt().isClip() ? mlt().producer() : mlt().savedProducer());
    }
    pushCommand(new Timeline::ReplaceCommand(m_model, trackIndex, clipIndex, xml));
}

void TimelineDock::replaceClipsByHash(const QString& hash, Mlt::Producer& producer)
{
    Mlt::Tractor* tractor = m_model.tractor();
    if (!tractor)
        return;
    FindProducersByHashParser parser(hash);
    parser.start(*tractor);
    // Fixed before the loop so that beginMacro and endMacro are decided by the same number. The
    // loop only ever continues, so the macro is closed on each path.
    const int count = parser.producers().size();
    if (count > 1)
        undoStack().beginMacro(tr("Replace %n timeline clips", nullptr, count));
    for (Mlt::Producer& found : parser.producers()) {
        int trackIndex = -1;
        int clipIndex = -1;
        // A cut no snapshot has seen yet has no uuid of its own.
        const QUuid uuid = mlt().ensureHasUuid(found);
        // The record also owns the producer wrapper that is used below, so it has to live for the
        // whole pass.
        std::unique_ptr<Mlt::ClipInfo> info(m_model.findClipByUuid(uuid, trackIndex, clipIndex));
        if (!info || !info->producer || !info->producer->is_valid() || trackIndex < 0 || clipIndex < 0
            || info->producer->type() == mlt_service_tractor_type)
            continue;
        Mlt::Producer& clip = *info->producer;
        // This branch writes the properties in place, without a command and without a lock test.
        // The other one goes through replace, which does both.
        if (producer.get_int("kadrion:proxy") && clip.get_int("kadrion:proxy")) {
            // A proxy replacing a proxy: only the name and the media path change.
            clip.set("kadrion:resource", producer.get("resource"));
            // The original media of a proxied clip is its "kadrion:resource".
            QString caption = Util::baseName(QString::fromUtf8(clip.get("kadrion:resource")), true);
            // A clip with changed speed keeps the speed in its caption: "clip.mp4" at warp_speed 2
            // becomes "clip.mp4 (2x)".
            if (QString::fromUtf8(clip.get("mlt_service")) == QLatin1String("timewarp"))
                caption = QStringLiteral("%1 (%2x)").arg(caption, QString::fromUtf8(clip.get("warp_speed")));
            clip.set("kadrion:caption", caption.toUtf8().constData());
            continue;
        }
        // The range is widened by the transitions at either side, whose frames come from this clip
        // too. With in 30 and out 99, a 10-frame transition before and a 5-frame one after give 20
        // to 104.
        int in = info->frame_in;
        int out = info->frame_out;
        std::unique_ptr<Mlt::Playlist> playlist = trackPlaylist(trackIndex);
        if (playlist && clipIndex > 0 && m_model.isTransition(*playlist, clipIndex - 1))
            in -= playlist->clip_length(clipIndex - 1);
        if (playlist && m_model.isTransition(*playlist, clipIndex + 1))
            out += playlist->clip_length(clipIndex + 1);
        // The same producer serves each clip in turn, so its XML is taken after this call, on
        // every pass.
        Util::passProducerProperties(producer, clip, in, out);
        replace(trackIndex, clipIndex, mlt().XML(&producer));
    }
    if (count > 1)
        undoStack().endMacro();
}

void TimelineDock::detachAudio(int trackIndex, int clipIndex)
{
    if (m_model.trackList().isEmpty())
        return;
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    if (!info || !info->producer || !info->producer->is_valid() || isBlank(trackIndex, clipIndex))
        return;
    Mlt::Producer& producer = *info->producer;
    // A negative audio_index means that the clip plays no audio, so there is nothing to detach.
    if (!producer.property_exists("audio_index") || producer.get_int("audio_index") < 0)
        return;
    // Written only when absent, so a value stored earlier is not overwritten by a later index.
    if (!producer.property_exists("kadrion:defaultAudioIndex"))
        producer.set("kadrion:defaultAudioIndex", producer.get_int("audio_index"));
    // Goes through XML to get an independent producer: setting in and out on the original would
    // trim the clip in the timeline.
    Mlt::Producer copy(mlt().profile(), "xml-string", mlt().XML(&producer).toUtf8().constData());
    if (!copy.is_valid())
        return;
    copy.set_in_and_out(info->frame_in, info->frame_out);
    pushCommand(new Timeline::DetachAudioCommand(m_model, trackIndex, clipIndex, info->start, mlt().XML(&copy)));
}

// Finishes a pending update: scales the trim points of the new producer, stores its XML in the
// waiting command and pushes that. On a locked track it returns with the command still pending.
void TimelineDock::onProducerChanged(Mlt::Producer* after)
{
    if (currentTrack() < 0 || selection().isEmpty() || !m_updateCommand || !after || !after->is_valid())
        return;
    if (isTrackLocked(currentTrack())) {
        pulseLockButtonOnTrack(currentTrack());
        return;
    }
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(currentTrack(), selection().first().x()));
    if (info && info->producer) {
        // A speed change scales the points.
        double ratio = 1.0;
        // The ratio is old speed over new speed, with 1 for a clip that is not a timewarp. From
        // normal to 2x it is 0.5 and the clip halves; from 2x back to normal it is 2 and the clip
        // doubles.
        if (QString::fromUtf8(info->producer->get("mlt_service")) == QLatin1String("timewarp"))
            ratio = info->producer->get_double("warp_speed");
        if (QString::fromUtf8(after->get("mlt_service")) == QLatin1String("timewarp"))
            ratio /= after->get_double("warp_speed");
        // The last frame of the scaled clip, which the points must not pass after rounding. With
        // 100 frames and ratio 0.5 it is 49, so in 20 and out 99 become 10 and min(49, 50) = 49.
        const int last = qRound(info->producer->get_length() * ratio) - 1;
        after->set_in_and_out(qMin(last, qRound(info->frame_in * ratio)), qMin(last, qRound(info->frame_out * ratio)));
        for (int i = 0; i < after->filter_count(); ++i) {
            std::unique_ptr<Mlt::Filter> filter(after->filter(i));
            // Filters marked _loader were attached by MLT's loader, not by the user, and keep
            // their own range.
            if (filter && filter->is_valid() && !filter->get_int("_loader"))
                filter->set_in_and_out(qMin(last, qRound(filter->get_in() * ratio)),
                                       qMin(last, qRound(filter->get_out() * ratio)));
        }
    }
    m_updateCommand->setXmlAfter(mlt().XML(after));
    setSelection();
    // The stack takes ownership, and release leaves the member null, so a second call returns at
    // the first test until a new update begins.
    pushCommand(m_updateCommand.release());
}

// The clip index goes to the command as given, negative included. The signal follows the push
// whether or not the command stayed on the stack.
void TimelineDock::fadeIn(int trackIndex, int clipIndex, int duration)
{
    if (isTrackLocked(trackIndex)) {
        pulseLockButtonOnTrack(trackIndex);
        return;
    }
    if (duration < 0)
        return;
    pushCommand(new Timeline::FadeInCommand(m_model, trackIndex, clipIndex, duration));
    emit fadeInChanged(duration);
}

// Follows the same steps as fadeIn, with its own command and signal; keep the two in step when
// changing either.
void TimelineDock::fadeOut(int trackIndex, int clipIndex, int duration)
{
    if (isTrackLocked(trackIndex)) {
        pulseLockButtonOnTrack(trackIndex);
        return;
    }
    if (duration < 0)
        return;
    pushCommand(new Timeline::FadeOutCommand(m_model, trackIndex, clipIndex, duration));
    emit fadeOutChanged(duration);
}

// Tracks.

// A selected track head would point at another track once the rows change.
void TimelineDock::pushTrackCommand(QUndoCommand* command)
{
    // -1 means no head is selected, and a selection of clips is then left alone.
    if (m_selection.selectedTrack != -1)
        setSelection();
    pushCommand(command);
}

void TimelineDock::addAudioTrack()
{
    pushTrackCommand(new Timeline::AddTrackCommand(m_model, false));
}

void TimelineDock::addVideoTrack()
{
    pushTrackCommand(new Timeline::AddTrackCommand(m_model, true));
}

void TimelineDock::insertTrack()
{
    pushTrackCommand(new Timeline::InsertTrackCommand(m_model, currentTrack(), 0));
}

void TimelineDock::insertAudioTrack()
{
    pushTrackCommand(new Timeline::InsertTrackCommand(m_model, currentTrack(), AudioTrackType));
}

void TimelineDock::insertVideoTrack()
{
    pushTrackCommand(new Timeline::InsertTrackCommand(m_model, currentTrack(), VideoTrackType));
}

void TimelineDock::removeTrack()
{
    if (m_model.trackList().isEmpty())
        return;
    // Read before the push, which removes the row and may change what currentTrack returns.
    const int track = currentTrack();
    pushCommand(new Timeline::RemoveTrackCommand(m_model, track));
    // Removing the last row leaves the index one too high: with three tracks and track 2 removed,
    // two remain and track 1 becomes current. Removing the only track gives -1.
    if (track >= m_model.trackList().size())
        setCurrentTrack(m_model.trackList().size() - 1);
}

void TimelineDock::setTrackName(int trackIndex, const QString& value)
{
    pushCommand(new Timeline::NameTrackCommand(m_model, trackIndex, value));
}

// The command gets only the row, not a wanted state, unlike setTrackComposite and setTrackLock,
// which pass the new value.
void TimelineDock::toggleTrackMute(int trackIndex)
{
    pushCommand(new Timeline::MuteTrackCommand(m_model, trackIndex));
}

void TimelineDock::toggleTrackHidden(int trackIndex)
{
    pushCommand(new Timeline::HideTrackCommand(m_model, trackIndex));
}

void TimelineDock::setTrackComposite(int trackIndex, bool composite)
{
    pushCommand(new Timeline::CompositeTrackCommand(m_model, trackIndex, composite));
}

void TimelineDock::setTrackLock(int trackIndex, bool lock)
{
    pushCommand(new Timeline::LockTrackCommand(m_model, trackIndex, lock));
}

// Starts a background-style task and pushes no command, since waveform data is not an edit. With
// waveforms switched off nothing is computed, even when force is set.
void TimelineDock::remakeAudioLevels(int trackIndex, int clipIndex, bool force)
{
    if (!KadrionSettings::singleton().timelineShowWaveforms())
        return;
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    if (info && info->producer)
        AudioLevelsTask::start(*info->producer, &m_model, m_model.makeIndex(trackIndex, clipIndex), force);
}
