/*
 * Checks timeline editing end to end by making small media files, building a timeline from them in
 * one shared main window, editing it and comparing the result. What an edit did is read from the
 * model's rows, from the timeline written as XML, from the undo stack and from saved projects. The
 * free functions at the top find items in the view, send input and parse saved files; the helpers
 * of the test class build a known timeline and wait until the window has settled. Much of the work
 * arrives queued or from other threads, so a test has to wait for selections, default filters,
 * frames and pictures before it takes a snapshot. The window, the settings and the list of view
 * warnings outlive a test, so tests start from a new timeline and put back what later ones depend
 * on.
 */
#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDomDocument>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <Mlt.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "commands/timelinecommands.h"
#include "controllers/filtercontroller.h"
#include "dialogs/longuitask.h"
#include "docks/timelinedock.h"
#include "glwidget.h"
#include "lefttop/filterswd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/metadatamodel.h"
#include "models/multitrackmodel.h"
#include "player.h"
#include "qmltypes/qmlutilities.h"
#include "qmltypes/timelineclippool.h"
#include "settings.h"
#include "util.h"
#include "widgets/colorproducerwidget.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

// The timeline dock in the real window: its QML view, its selection and its
// edits, driven by calls, by drops and by mouse and key events on the view.
namespace {

// Filled from initTestCase on, through the collector that is given its address. Nothing here
// empties it, so a warning caused by one test also fails the later tests that check the list; look
// for the first failure.
QStringList g_qmlWarnings;
// The environment variable that tells the two processes of closingTheWindowEndsWithoutQmlErrors
// apart. The parent run sets it for its child; the child then takes the other branch of that test
// and keeps its view loaded in cleanupTestCase.
const char kKeepViewVariable[] = "TIMELINEDOCK_KEEP_VIEW";

// In these points x is the clip's row on its track, blanks counted, and y is the track. Rows 3 and
// 6 of track 0 give "(3,0) (6,0)"; an empty selection gives an empty string.
QString pointsText(const QList<QPoint>& points)
{
    QStringList parts;
    for (const QPoint& p : points)
        parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(' ');
}

using TestSupport::clipsOf;

// The entries of a track of a saved project, as "file in+length" (a gap as "blank+length").
QStringList savedEntries(const QString& project, int trackIndex)
{
    // Points are written as times; the profile tells their frames.
    Mlt::Producer frames(mlt().profile(), "color", "black");
    // The conversion uses the rate of the profile that is current now, so the saved project must
    // have been written at that same rate or the frame numbers come out scaled.
    auto frame = [&frames](const QString& time) { return frames.time_to_frames(time.toUtf8().constData()); };
    QFile file(project);
    QDomDocument document;
    // An unreadable project gives an empty list, the same as a track that is not there, so callers
    // compare the number of entries before they index into it.
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {};
    // Entries and tracks name their producers by id. The map holds the direct children of the
    // document's root element, which is where those references lead.
    QHash<QString, QDomElement> byId;
    QDomElement top;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        byId.insert(e.attribute("id"), e);
        // Overwritten at each tractor, so the last one in the document wins. MLT writes a service
        // after the ones it refers to, which makes the last tractor the one that holds the tracks.
        if (e.tagName() == "tractor")
            top = e;
    }
    // Takes the first "resource" property under the element and keeps what follows the last slash:
    // a path ending in "media/red.mp4" becomes "red.mp4", and a colour such as "#ff336699" stays
    // whole, with or without a folder before it. An id that is not in the map gives an empty name.
    auto resource = [&byId](const QString& id) {
        const QDomNodeList properties = byId.value(id).elementsByTagName("property");
        for (int i = 0; i < properties.size(); ++i)
            if (properties.at(i).toElement().attribute("name") == "resource")
                return QFileInfo(properties.at(i).toElement().text()).fileName();
        return QString();
    };
    // The index counts the track elements of the tractor, so callers pass a track's mlt_index and
    // not its row in the model. An index past the end gives an empty list.
    const QDomNodeList tracks = top.elementsByTagName("track");
    if (trackIndex >= tracks.size())
        return {};
    QStringList entries;
    const QDomElement playlist = byId.value(tracks.at(trackIndex).toElement().attribute("producer"));
    for (QDomElement e = playlist.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == "blank")
            entries << QStringLiteral("blank+%1").arg(frame(e.attribute("length")));
        else if (e.tagName() == "entry")
            entries << QStringLiteral("%1 %2+%3")
                           .arg(resource(e.attribute("producer")))
                           .arg(frame(e.attribute("in")))
                           .arg(frame(e.attribute("out")) - frame(e.attribute("in")) + 1);
    }
    return entries;
}

// Gives the row of the nth clip of a track, counted from 0 with blanks left out, or -1 when the
// track has too few clips. Edits add and remove blanks and so shift rows; tests ask again after an
// edit instead of keeping a number.
int firstClipRow(MultitrackModel& model, int track, int nth = 0)
{
    const QModelIndex parent = model.index(track);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        // The count goes down for clips alone, since a blank ends the condition before it. With
        // the rows blank, A, B and nth 1, the blank changes nothing, A lowers nth to 0 and B
        // matches, which gives row 2.
        if (!model.index(row, 0, parent).data(MultitrackModel::IsBlankRole).toBool() && nth-- == 0)
            return row;
    }
    return -1;
}

// The view's item of a clip, found in the visual tree.
QQuickItem* clipItem(QQuickItem* item, int track, int clip)
{
    // Matches on the properties the view binds to a clip, with the clip's row and not its place
    // among the clips. A hidden item matches as well, so callers that need it on screen ask
    // isVisible too. The view hands items on to other clips, so a pointer found here may stand for
    // another clip after a scroll or an edit.
    if (item->property("clipName").isValid() && item->property("trackIndex").toInt() == track
        && item->property("clipIndex").toInt() == clip && !item->property("isBlank").toBool())
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = clipItem(child, track, clip))
            return found;
    }
    return nullptr;
}

// The first item of a type in the visual tree.
QQuickItem* itemOfType(QQuickItem* item, const char* type)
{
    // The item passed in counts too, and the search goes depth first. The type is the C++ class
    // name that the meta-object knows, not a name from the QML source.
    if (item->inherits(type))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemOfType(child, type))
            return found;
    }
    return nullptr;
}

// A key as the player hands it on to the window: not accepted yet.
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A new QKeyEvent starts out accepted, and ignoring it lets the window decide. It is sent
    // straight to the window object and handled before the call returns, so it does not depend on
    // which widget has the focus.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    press.ignore();
    QCoreApplication::sendEvent(&MainWindow::singleton(), &press);
}

// The position is in the widget's coordinates. For the Quick view those are its scene coordinates,
// so a point from mapToScene can be passed as it is. The buttons are those still held after the
// event: the left one for a press or a move of a drag, none for a release or a hover.
void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& pos, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt tells the button that caused an event from the buttons held during it. A move is caused
    // by none, while a press and a release both name the left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos.toPoint()), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A mouse drag on the view in steps, as a hand would make it.
void drag(QQuickWidget* view, QPointF from, QPointF to, int steps = 8)
{
    // Press, moves and release are separate events with the event loop running between them, so
    // the view can react to one position before it gets the next.
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
        // Goes along a straight line in equal parts; a drag of 40 px in 8 steps moves 5 px at a
        // time. The cast matters, since i / steps in whole numbers would stay 0 until the last
        // step. That last step is exactly at the end point, so the release does not jump.
        sendMouse(view, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
        QTest::qWait(10);
    }
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    QTest::qWait(50);
}

// A visible item of the view's pop-ups that shows a text, such as a menu entry.
QQuickItem* itemWithText(QQuickItem* item, const QString& text)
{
    // A menu entry holds a label item that shows the same text. The label has no "checkable"
    // property, so asking for that one finds the entry itself, the item that takes the click.
    if (item->isVisible() && item->property("text").toString() == text && item->property("checkable").isValid())
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemWithText(child, text))
            return found;
    }
    return nullptr;
}

// A menu of the view has ended its opening transition and takes clicks.
bool aMenuIsOpen(QObject* root)
{
    // A Quick menu is a QObject and not an item, so it is searched for among the object's children
    // and not in the visual tree. Its "opened" property turns true when the opening transition is
    // over, while "visible" is true from the start of it.
    const QList<QObject*> objects = root->findChildren<QObject*>();
    return std::any_of(objects.cbegin(), objects.cend(), [](QObject* object) {
        return object->inherits("QQuickMenu") && object->property("opened").toBool();
    });
}

// The first track playlist of a saved project with two blanks in a row, or
// ending with a blank after other entries; empty when there is none.
QString blankFaultIn(const QString& project)
{
    QDomDocument document;
    // A project that cannot be parsed is reported like a fault, so a caller that expects an empty
    // string cannot pass on a broken save.
    if (!document.setContent(TestSupport::readFile(project)))
        return QStringLiteral("unreadable project");
    const QDomNodeList playlists = document.elementsByTagName("playlist");
    for (int i = 0; i < playlists.size(); ++i) {
        const QDomElement playlist = playlists.at(i).toElement();
        QStringList entries;
        // Marked by the properties that a track's playlist carries; a playlist without one of them
        // is passed over whatever it holds.
        bool track = false;
        for (QDomElement child = playlist.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() == "property")
                track |= child.attribute("name") == "kadrion:video" || child.attribute("name") == "kadrion:audio";
            else if (child.tagName() == "blank" || child.tagName() == "entry")
                entries << child.tagName();
        }
        // With the tag names joined by spaces, two neighbouring blanks show up as "blank blank".
        // The lone blank is let through by the size check: "entry blank" is a fault, "blank" alone
        // is not.
        const QString text = entries.join(' ');
        if (track && (text.contains("blank blank") || (entries.size() > 1 && entries.last() == "blank")))
            return playlist.attribute("id") + ": " + text;
    }
    return QString();
}

} // namespace

// Clicks Cancel in the long task's dialog: at once while the clip is read, or, while
// the entries go in, once the bar has moved three times and reached `cancelAt` (a
// negative one there never clicks). Keeps the values the bar showed on the way.
class CancelClick : public QObject
{
public:
    // Both values are copied into the handler. The timer starts here, so the object has to be made
    // before the call that runs the long task, and it works during that call because the task lets
    // events through.
    CancelClick(bool whileAppending, int cancelAt)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, whileAppending, cancelAt] {
            LongUiTask* task = LongUiTask::current();
            // With a negative cancelAt while the entries go in, the handler leaves before it
            // records anything, so the list of values stays empty for such a run.
            if (cancelAt < 0 && whileAppending)
                return;
            // The bar's maximum tells the two phases apart: 0 while the clip is read and its size
            // is unknown, above 0 once entries are counted. A tick in the other phase, or one with
            // no dialog on screen, does nothing.
            if (clicked || !task || !task->isVisible() || (task->maximum() > 0) != whileAppending)
                return;
            // Adds a value when it differs from the last one kept, so the size of the list counts
            // how often the bar moved and not how often the timer fired.
            if (values.isEmpty() || values.last() != task->value())
                values << task->value();
            auto cancel = task->findChild<QAbstractButton*>();
            // Three different values show that the task was really under way before it is
            // cancelled. With cancelAt 0 the third value is enough; with 5600 the click waits for
            // the first recorded value of at least 5600.
            const bool due = !whileAppending || (values.size() >= 3 && values.last() >= cancelAt);
            if (due && cancel && cancel->isVisible()) {
                // Set before the click, because handling the click may run events, and another
                // tick must not click a second time.
                clicked = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        // An interval of 0 fires whenever the event loop has nothing else to do, including the
        // loops run inside the long task, so short phases are seen too.
        m_timer.start(0);
    }
    void stop() { m_timer.stop(); }

    QList<int> values;
    bool clicked = false;

private:
    QTimer m_timer;
};

// Holds the tests as private slots, which Qt Test runs in the order they are declared, between
// initTestCase and cleanupTestCase. A failed check returns from the function it stands in and no
// further: after a helper has failed, the test that called it goes on unless it asks
// QTest::currentTestFailed().
class TestTimelineDock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("timelinedock-XXXXXX")};
    // The paths of the media made once in initTestCase. At the default 25 frames a second the
    // video lasts 100 frames and the other three 50, and the in and out points used in the tests
    // have to stay within that. At 60 frames a second the same four seconds of video are 240
    // frames.
    QString m_video;
    QString m_red;
    QString m_blue;
    QString m_audio;

    TimelineDock& dock() { return *window().timelineDock(); }
    MultitrackModel& model() { return *dock().model(); }
    QUndoStack& stack() { return *window().undoStack(); }

    // Opens a file in the Source player and waits for it. The previous source may be seekable as
    // well, so the wait goes on until the producer's resource is the path asked for; edits that
    // take the source would otherwise place the old one.
    void openSource(const QString& path)
    {
        window().setWindowModified(false);
        window().open(path);
        QTRY_VERIFY(mlt().isSeekableClip());
        QTRY_COMPARE(QString::fromUtf8(mlt().producer()->get("resource")), path);
    }

    // An empty timeline of the given tracks; the window's stack is cleared.
    void newTimeline(int videoTracks, int audioTracks = 0) { TestSupport::newTimeline(videoTracks, audioTracks); }

    // The out point is part of the clip, so 0 and 24 give 25 frames. Tests work out positions from
    // that: two such clips start at frames 0 and 25.
    void appendClip(int track, const QString& path, int in, int out)
    {
        Mlt::Producer clip(mlt().profile(), path.toUtf8().constData());
        QVERIFY(clip.is_valid());
        clip.set_in_and_out(in, out);
        model().appendClip(track, clip, false);
        // The model asks, queued, to select each appended clip.
        QCoreApplication::processEvents();
    }

    // One track of red and blue clips by turns, each 100 px wide, the view at the start.
    void redAndBlueClipsAtTheStart(int clips)
    {
        newTimeline(1);
        for (int i = 0; i < clips; ++i)
            appendClip(0, i % 2 ? m_blue : m_red, 0, 24);
        // A selected clip without filters would get the default ones a little later, in the middle
        // of the test.
        dock().setSelection({});
        // The view's pixels per frame are the cube of the scale factor, hence the cube root of the
        // width wanted. The clips are 25 frames long, and at 4 px a frame that makes them 100 px
        // wide.
        model().setScaleFactor(std::cbrt(4.0)); // 4 px a frame
        // The appends left the playhead, which the view follows, at the end; the
        // frames of their seeks may still come in before the frame of this one.
        QSignalSpy shown(qobject_cast<Mlt::GLWidget*>(mlt().videoWidget()), &Mlt::GLWidget::frameDisplayed);
        dock().setPosition(0);
        // The spy is made before the seek so that the frame cannot be missed. Looking at the last
        // frame shown, and not at whether frame 0 was among them, lets late frames of earlier
        // seeks pass first.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last().at(0).value<SharedFrame>().get_position() == 0, 20000);
        QQuickItem* flick = dock().rootObject()->findChild<QQuickItem*>("tracksFlickable");
        QVERIFY(flick);
        QTRY_COMPARE(flick->property("contentX").toDouble(), 0.0);
    }

    // The engine's colour producer drops the folder the document loader put before its
    // colour once it renders a frame, whenever the player gets to it: not a change.
    QString timelineXml()
    {
        // Matches a text node that ends in a slash and a colour of eight digits and keeps the
        // colour: ">/some/folder/#ff336699<" becomes ">#ff336699<". The part before the slash
        // cannot hold an angle bracket, so a match stays inside one property.
        static const QRegularExpression colourInFolder(QStringLiteral(">[^<>]*/(#[0-9a-fA-F]{8})<"));
        return mlt().XML(model().tractor()).replace(colourInFolder, QStringLiteral(">\\1<"));
    }

    // The clip an edit selected gets the default filters a moment later, unless it
    // has filters of its own. Once they are on and nothing is selected, nothing more
    // comes to the timeline by itself: not in the middle of an undo or a redo either.
    void waitForTheSelectedClipsFilters()
    {
        // Call this after an edit that selects a clip; with nothing selected the first wait runs
        // out and fails. The order matters: the selection arrives queued, and the rows of the
        // filter model are worth reading once it is there. Snapshots that a redo is compared with
        // are taken after this.
        QTRY_VERIFY_WITH_TIMEOUT(!dock().selection().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window().filterController()->attachedModel()->rowCount() > 0, 20000);
        dock().setSelection({});
    }

    // The clip is pasted at the end of track 0, which holds one clip, then undone and
    // redone: the redo gives the timeline of the paste.
    void pasteAtTheEndUndoAndRedo(const QString& clipXml, int entries)
    {
        stack().clear();
        QApplication::clipboard()->setText(clipXml);
        // An append takes the clipboard only when it is newer than the source, as
        // pasteTakesTheClipboardOnlyWhenItIsNewerThanTheSource checks. Without this wait the edit
        // could place the source instead.
        QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
        dock().append(0);
        // The clip that was there before adds the one. The undo below has to bring the count back
        // to that single row before the redo is tried.
        QTRY_COMPARE(model().rowCount(model().index(0)), entries + 1);
        waitForTheSelectedClipsFilters();
        // Taken once the default filters are on, so the redo has to bring back the clip with its
        // filters and not just the clip as it was pasted.
        const QString after = timelineXml();
        stack().undo();
        QCOMPARE(model().rowCount(model().index(0)), 1);
        stack().redo();
        const QString difference = TestSupport::firstDifference(timelineXml(), after);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The timeline as it is now goes into `before`, its undo stack cleared and the
    // window's title unmarked; then a clip of `count` entries is copied.
    void copyManyEntries(int count, QString& before)
    {
        // The state is recorded before the copy, and the wait at the end makes the clipboard the
        // newer one. With a count of 0 the call serves to reset the stack and the title and to
        // record the timeline.
        stack().clear();
        window().setWindowModified(false);
        before = timelineXml();
        QApplication::clipboard()->setText(TestSupport::manyEntriesXml(count));
        QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
    }

    // A red clip (frames 0-14), a transition (15-24) and a blue clip (25-39).
    void redAndBlueSharingATransition()
    {
        newTimeline(1);
        for (const QString& path : {m_red, m_blue}) {
            model().appendClip(0, *filteredClip(path, 0, 24), false);
            QCoreApplication::processEvents();
        }
        // The dock moves the selected clips together, so the clip to move is made the selection
        // first.
        dock().setSelection({QPoint(1, 0)});
        // The blue clip starts at frame 25 and is moved to 15, so it covers the last 10 frames of
        // the red one. Those 10 become the transition, and 15 frames of each clip are left on
        // either side: 15 + 10 + 15 = 40 frames in all.
        QVERIFY(dock().moveClip(0, 0, 1, 15, false));
        QTRY_VERIFY(model().index(1, 0, model().index(0)).data(MultitrackModel::IsTransitionRole).toBool());
    }

    // A clip with a filter of its own, which its trims move and its undo puts back,
    // and its caption and hash: showing or selecting it changes nothing outside the stack.
    std::unique_ptr<Mlt::Producer> filteredClip(const QString& path, int in, int out)
    {
        auto clip = std::make_unique<Mlt::Producer>(mlt().profile(), path.toUtf8().constData());
        clip->set("kadrion:caption", QFileInfo(path).fileName().toUtf8().constData());
        // Called for what it leaves on the clip and not for its result. With the hash already
        // there, a later look at the clip does not add it and change the XML.
        Util::getHash(*clip);
        Mlt::Filter brightness(mlt().profile(), "brightness");
        // The clip takes its own reference to the filter, so the local wrapper may go when the
        // function ends.
        clip->attach(brightness);
        clip->set_in_and_out(in, out);
        return clip;
    }

    // What the engine writes on its own: the loader's mark on a clip rebuilt from
    // XML, and the seekable flag a producer sets once it has made a frame.
    static QString withoutEngineMarks(QString xml)
    {
        // Takes out exact pieces of text, so it depends on how MLT writes a property. Apply it to
        // both sides of a comparison, since either one may carry a mark that the other lacks.
        xml.remove(QStringLiteral("<property name=\"xml\">was here</property>"));
        xml.remove(QStringLiteral("<property name=\"seekable\">1</property>"));
        return xml;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before the settings and the window are first used here, so that what the run stores
        // goes into the temporary folder that is removed at the end.
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        // Selecting the timeline gives the filter page the tractor; no question about output filters.
        KadrionSettings::singleton().setAskOutputFilter(false);
        m_video = TestSupport::makeVideo(m_dir.filePath("media/clip.mp4"), 4.0, "176x144");
        m_red = TestSupport::makeColorVideo(m_dir.filePath("media/red.mp4"), "red", 2.0, "176x144");
        m_blue = TestSupport::makeColorVideo(m_dir.filePath("media/blue.mp4"), "blue", 2.0, "176x144");
        m_audio = TestSupport::makeAudio(m_dir.filePath("media/tone.wav"), 2.0);
        QVERIFY(!m_video.isEmpty() && !m_red.isEmpty() && !m_blue.isEmpty() && !m_audio.isEmpty());
        // Installed before the window is shown, so that warnings given while the view loads are
        // kept too; viewLoadsWithoutWarningsAndOffersItsRoot relies on that.
        TestSupport::collectQmlWarnings(&g_qmlWarnings);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTRY_VERIFY(dock().rootObject());
    }

    void cleanupTestCase()
    {
        // The player is stopped before the view goes, so no more frames are on their way to a view
        // that is being taken down.
        mlt().stop();
        // A run that checks how the process ends leaves the view to the end.
        if (!qEnvironmentVariableIsSet(kKeepViewVariable))
            dock().unloadView();
    }

    // The window closed the way the user does, here for the restart a theme change
    // asks, with clips on the timeline; the process then ends with no event loop to
    // quit. Run in a child: the view is gone before the objects it binds, so nothing
    // is logged at the very end, and the process ends normally.
    void closingTheWindowEndsWithoutQmlErrors()
    {
        // The branch for the child process. Its own checks decide its exit code, and the parent
        // judges that code together with the text printed on the way out.
        if (qEnvironmentVariableIsSet(kKeepViewVariable)) {
            newTimeline(1, 1);
            appendClip(0, m_red, 0, 49);
            appendClip(0, m_blue, 0, 49);
            appendClip(1, m_audio, 0, 49);
            QTRY_VERIFY(clipItem(dock().rootObject(), 0, 1));
            QVERIFY(window().multitrackModel()->rowCount() > 0);
            // Restart now; the edited project is not saved.
            TestSupport::ModalAnswers answers({QMessageBox::Yes, QMessageBox::No});
            window().findChild<QAction*>("actionFusionLight")->trigger();
            // The two dialogs are answered in the order they come, first the restart and then the
            // unsaved project. The hidden window shows that the close went through and was not
            // called off by one of them.
            QTRY_VERIFY(!window().isVisible());
            QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kKeepViewVariable, "1");
        child.setProcessEnvironment(environment);
        // Standard output and error go into one text, because the test summary comes on one and
        // warnings of the QML engine on the other.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The function name as an argument makes the child run that one test, plus initTestCase
        // and cleanupTestCase, which Qt Test runs around it.
        child.start(QCoreApplication::applicationFilePath(), {"closingTheWindowEndsWithoutQmlErrors"});
        QVERIFY(child.waitForFinished(300000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        // The part from the summary on. When the child died before it printed one, the index is
        // -1, the whole output is taken, and the check for the beginning of the summary fails as
        // it should.
        const QString end = output.mid(output.indexOf("Totals:"));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output.right(3000)));
        // The three are initTestCase, this test and cleanupTestCase. A skipped or failed one
        // changes the number, even where the exit code would not show it.
        QVERIFY2(end.startsWith("Totals: 3 passed"), qPrintable(output.right(3000)));
        // Searches the whole output, since errors of bindings that lose their objects are printed
        // after the summary, when no test is left to catch them.
        QVERIFY2(!output.contains("TypeError") && !output.contains("ReferenceError"), qPrintable(end));
    }

    void viewLoadsWithoutWarningsAndOffersItsRoot()
    {
        QVERIFY(dock().isVisible());
        QCOMPARE(dock().objectName(), QStringLiteral("TimelineDock"));
        QCOMPARE(window().dockWidgetArea(&dock()), Qt::BottomDockWidgetArea);
        QQuickItem* root = dock().rootObject();
        QVERIFY(root->property("currentTrack").isValid());
        QVERIFY(root->property("ripple").isValid());
        const QMetaObject* meta = root->metaObject();
        // A function in QML appears in the meta-object with QVariant for its untyped arguments, so
        // the signature has to be spelled that way. C++ code that calls by name finds nothing
        // after a rename, and these checks would tell.
        QVERIFY(meta->indexOfMethod("pulseLockButtonOnTrack(QVariant)") >= 0);
        QVERIFY(meta->indexOfMethod("selectMultitrack()") >= 0);
        QVERIFY(meta->indexOfSignal("clipClicked()") >= 0);
        // A timeline with clips of both kinds, a transition and a fade draws every part of the view.
        newTimeline(2, 1);
        appendClip(0, m_red, 0, 49);
        appendClip(0, m_blue, 0, 49);
        model().addTransition(0, 1, 30, false, false);
        model().fadeIn(0, 0, 10);
        appendClip(2, m_audio, 0, 49);
        dock().setSelection({QPoint(0, 0)});
        dock().selectTrackHead(1);
        dock().selectMultitrack();
        emit dock().zoomIn();
        emit dock().zoomToFit();
        // Watches the window behind the Quick widget and is made before the tracks are resized, so
        // a frame drawn because of the resize cannot be missed. The warnings are read after that
        // frame, when the bindings of the new items have run.
        QSignalSpy drawn(dock().quickView()->quickWindow(), &QQuickWindow::afterRendering);
        emit dock().makeTracksTaller();
        QVERIFY(drawn.wait(20000));
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
        QVERIFY(dock().quickView()->errors().isEmpty());
    }

    // The clip's menu opens a copy of the clip, trimmed as on the timeline, in the Source player.
    void aClipOpensInTheSourcePlayerFromItsMenu()
    {
        newTimeline(1);
        appendClip(0, m_video, 10, 59);
        dock().setSelection({});
        model().setScaleFactor(std::cbrt(4.0)); // 4 px a frame
        dock().setPosition(0);
        QQuickWidget* view = dock().quickView();
        QQuickItem* root = dock().rootObject();
        QQuickItem* flick = root->findChild<QQuickItem*>("tracksFlickable");
        QTRY_COMPARE(flick->property("contentX").toDouble(), 0.0);
        QTRY_VERIFY(clipItem(root, 0, 0));
        QQuickItem* clip = clipItem(root, 0, 0);
        // The clip's menu as a right-click on it opens it.
        QVERIFY(QMetaObject::invokeMethod(root, "openClipMenu", Q_ARG(QVariant, QVariant::fromValue(clip)),
                                          Q_ARG(QVariant, QVariant())));
        // Menus are shown in the window's content item, outside the root item of the view, so the
        // search for the entry starts there.
        QQuickItem* content = view->quickWindow()->contentItem();
        QTRY_VERIFY(itemWithText(content, QStringLiteral("Open As Clip")));
        QQuickItem* entry = itemWithText(content, QStringLiteral("Open As Clip"));
        // An entry is found as soon as it is visible, but a menu still in its transition may not
        // take the press. Both waits are needed before the click.
        QTRY_VERIFY_WITH_TIMEOUT(aMenuIsOpen(root), 20000);
        const QString before = timelineXml();
        const QPointF at = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2));
        sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
        QTRY_VERIFY(mlt().isSeekableClip());
        QTRY_COMPARE(QString::fromUtf8(mlt().producer()->get("resource")), m_video);
        QCOMPARE(mlt().producer()->get_in(), 10);
        QCOMPARE(mlt().producer()->get_out(), 59);
        // Trimming it in the Source player leaves the timeline's clip as it was.
        mlt().producer()->set_in_and_out(20, 30);
        // The engine may set its marks on the timeline's clip while it plays, so they are taken
        // off both sides; any other difference fails.
        const QString difference = TestSupport::firstDifference(
            TestSupport::normalizedMltXml(withoutEngineMarks(timelineXml())),
            TestSupport::normalizedMltXml(withoutEngineMarks(before)));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // The ruler's labels name the frames under them at the open project's rate,
    // also after the video mode changes it.
    void theRulerCountsInTheProjectsFrameRate()
    {
        if (model().tractor())
            model().close();
        // Closes the timeline before it resets the rate, and runs even when a check fails half
        // way. The tests that follow count on the default 25 frames a second.
        auto restore = qScopeGuard([this] {
            model().close();
            KadrionSettings::singleton().setPlayerProfile(QString());
            window().setProfile(QString());
        });
        mlt().setProfile("atsc_720p_60");
        newTimeline(1);
        // At 60 frames a second these 180 frames are 3 of the video's 4 seconds.
        appendClip(0, m_video, 0, 179);
        const QString project = m_dir.filePath("sixty.mlt");
        QVERIFY(window().saveProjectXml(project, true));
        model().close();
        // Back to the default before the project is opened, so the 60 frames a second found
        // afterwards can only have come from the project.
        mlt().setProfile(QString());
        window().setWindowModified(false);
        window().open(project);
        QTRY_COMPARE(mlt().profile().fps(), 60.0);
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("0+180"));
        QQuickItem* ruler = dock().rootObject()->findChild<QQuickItem*>("timelineRuler");
        QVERIFY(ruler);
        // Each tick's label is the timecode of its frame at the project's rate.
        auto labelsMatch = [&](int fps) {
            int checked = 0;
            std::function<bool(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->property("frame").isValid() && item->parentItem() && item->isVisible()) {
                    const int frame = item->property("frame").toInt();
                    // Frame 150 is 2 seconds and 30 frames at 60 a second, so "00:00:02:30", and
                    // exactly 5 seconds at 30, so "00:00:05:00". Labels left from the old rate
                    // therefore fail the second check.
                    const int seconds = frame / fps;
                    const QString expected = QString::asprintf("%02d:%02d:%02d:%02d", seconds / 3600,
                                                               seconds / 60 % 60, seconds % 60, frame % fps);
                    for (QQuickItem* child : item->childItems()) {
                        if (child->property("text").isValid()) {
                            if (child->property("text").toString() != expected)
                                return false;
                            ++checked;
                        }
                    }
                }
                for (QQuickItem* child : item->childItems()) {
                    if (!walk(child))
                        return false;
                }
                return true;
            };
            // Asking for more than two labels keeps a ruler without ticks from passing, as the
            // walk alone finds nothing wrong there.
            return walk(ruler) && checked > 2;
        };
        model().setScaleFactor(1.0);
        QTRY_VERIFY(labelsMatch(60));
        // Triggers the entry of the video mode menu as a user would, with the timeline open, so
        // the ruler has to follow a change and not just a fresh load.
        for (QAction* mode : window().profileGroup()->actions()) {
            if (mode->data().toString() == QLatin1String("atsc_720p_30"))
                mode->trigger();
        }
        QTRY_COMPARE(mlt().profile().fps(), 30.0);
        QTRY_VERIFY(labelsMatch(30));
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // A blend mode set on an added track is set again on that track after both are undone and redone.
    void aBlendModeFollowsItsTrackThroughUndoAndRedo()
    {
        newTimeline(1);
        appendClip(0, m_red, 0, 24);
        pressKey(Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(model().trackList().size(), 2);
        // Finds the row that has a blend transition. The lookup returns a new wrapper, so it is
        // held in a scoped pointer, and a row without a transition is passed over. None at all
        // gives -1.
        auto blendRow = [this] {
            for (int row = 0; row < model().trackList().size(); ++row) {
                QScopedPointer<Mlt::Transition> blend(model().findBlendTransition(model().trackList().at(row).mlt_index));
                if (blend && blend->is_valid())
                    return row;
            }
            return -1;
        };
        // The mode is kept as text in the transition's property named "1", which is also where the
        // saved project is checked for it at the end.
        auto blendMode = [this](int row) {
            QScopedPointer<Mlt::Transition> blend(model().findBlendTransition(model().trackList().at(row).mlt_index));
            return blend && blend->is_valid() ? QString::fromUtf8(blend->get("1")) : QStringLiteral("<none>");
        };
        const int row = blendRow();
        QVERIFY(row >= 0);
        // Selecting the track's head brings up the panel with the blend mode box; the box does not
        // exist before that.
        dock().selectTrackHead(row);
        QComboBox* combo = window().sourceArea()->widget()
                               ? window().sourceArea()->widget()->findChild<QComboBox*>("blendModeCombo")
                               : nullptr;
        QVERIFY(combo);
        combo->setCurrentIndex(combo->findText("Screen"));
        QCOMPARE(blendMode(row), QStringLiteral("screen"));
        dock().setSelection({});
        // The first undo takes back the mode and the second the track. Redoing them builds the
        // track anew, so the redone mode must find the new transition and cannot hold on to the
        // one that is gone.
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(&window(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(model().trackList().size(), 1);
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(&window(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(model().trackList().size(), 2);
        QCOMPARE(blendMode(row), QStringLiteral("screen"));
        const QString project = m_dir.filePath("blended.mlt");
        QVERIFY(window().saveProjectXml(project, true));
        QVERIFY(TestSupport::readFile(project).contains("<property name=\"1\">screen</property>"));
    }

    // Filters set on an appended clip come back with it when its append is undone and redone.
    void aRedoneAppendKeepsTheClipsLaterFilters()
    {
        newTimeline(1);
        openSource(m_video);
        mlt().producer()->set_in_and_out(0, 49);
        pressKey(Qt::Key_A);
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("0+50"));
        QTRY_COMPARE(pointsText(dock().selection()), QStringLiteral("(0,0)"));
        FilterController* filters = window().filterController();
        QTRY_VERIFY(filters->attachedModel()->producer());
        // Counted and not taken as 0, because the clip may have default filters already; the test
        // looks at the two it adds.
        const int filtersBefore = filters->attachedModel()->rowCount();
        for (const char* service : {"brightness", "lift_gamma_gain"}) {
            QmlMetadata* meta = filters->metadataModel()->findByService(service);
            QVERIFY2(meta, service);
            filters->attachedModel()->add(meta);
        }
        QTRY_COMPARE(filters->attachedModel()->rowCount(), filtersBefore + 2);
        const QString withFilters = timelineXml();
        QVERIFY(withFilters.contains("brightness"));
        // The append is still the newest step, so the added filters made none of their own here.
        // One undo therefore removes clip and filters together, and the redo has to bring back
        // more than the append once placed.
        QCOMPARE(stack().undoText(), QStringLiteral("Append to track"));
        // Undo and Redo of the Edit menu.
        window().findChild<QAction*>("undoStackUndo")->trigger();
        QCOMPARE(clipsOf(model(), 0), QString());
        window().findChild<QAction*>("undoStackRedo")->trigger();
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("0+50"));
        const QString project = m_dir.filePath("redone.mlt");
        QVERIFY(window().saveProjectXml(project, true));
        const QString saved = QString::fromUtf8(TestSupport::readFile(project));
        QVERIFY2(saved.contains("<property name=\"mlt_service\">brightness</property>"), qPrintable(saved));
        // Compares the number of filters in the saved project with the timeline before the undo,
        // so a redo that loses one or doubles one fails even when the brightness filter is there.
        QCOMPARE(saved.count("<filter "), withFilters.count("<filter "));
    }

    // An edit on a full undo stack, which drops its oldest step for it, still
    // marks the project as changed since its save.
    void anEditOnAFullUndoStackMarksTheProjectModified()
    {
        newTimeline(1);
        const int limit = stack().undoLimit();
        // QUndoStack takes a new limit only while it is empty, which newTimeline has seen to. The
        // guard clears the stack before it puts the old limit back for the same reason.
        stack().setUndoLimit(2);
        auto restore = qScopeGuard([this, limit] {
            stack().clear();
            stack().setUndoLimit(limit);
        });
        openSource(m_video);
        mlt().producer()->set_in_and_out(0, 9);
        pressKey(Qt::Key_A);
        pressKey(Qt::Key_A);
        QTRY_COMPARE(stack().count(), 2);
        // As a save leaves it.
        window().setWindowModified(false);
        pressKey(Qt::Key_A);
        QTRY_COMPARE(clipsOf(model(), 0).count('+'), 3);
        // The third append pushes the first one out, so the stack holds 2 steps before and after
        // it. The title's mark cannot be worked out from that number, which is what this test is
        // about.
        QCOMPARE(stack().count(), 2);
        QVERIFY(window().isWindowModified());
    }

    // The clip a replace or a detach put on the timeline keeps, through the Edit
    // menu's Undo and Redo, the filters set on it in between.
    void aRedoneEditKeepsItsClipsLaterFilters_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QPoint>("made"); // the clip the edit puts on the timeline
        QTest::addColumn<QString>("filter");
        QTest::newRow("replace with source") << "replace" << QPoint(0, 0) << "brightness";
        // The detached sound lands on track 1, which does not exist before the edit, and gets a
        // filter for sound, as a picture filter would not suit it.
        QTest::newRow("detach audio") << "detach" << QPoint(0, 1) << "volume";
        QTest::newRow("speed in the properties") << "update" << QPoint(0, 0) << "brightness";
    }
    void aRedoneEditKeepsItsClipsLaterFilters()
    {
        QFETCH(QString, edit);
        QFETCH(QPoint, made);
        QFETCH(QString, filter);
        newTimeline(1);
        appendClip(0, m_video, 0, 49);
        stack().clear();
        dock().setSelection({});
        // Three ways to put a clip on the timeline: the R key with a source open, the speed in the
        // clip's panel, and an entry of the clip's menu. After any of them the undo text is
        // awaited, which shows that the edit is complete and is the newest step.
        if (edit == "replace") {
            openSource(m_red);
            mlt().producer()->set_in_and_out(0, 49);
            dock().setCurrentTrack(0);
            dock().setPosition(10);
            pressKey(Qt::Key_R);
            QTRY_COMPARE(stack().undoText(), QStringLiteral("Replace timeline clip"));
        } else if (edit == "update") {
            dock().setSelection({QPoint(0, 0)});
            QTRY_COMPARE(window().currentSourcePanelName(), QStringLiteral("AvformatProducerWidget"));
            QWidget* panel = window().sourceArea()->widget();
            QTRY_VERIFY(panel->findChild<QDoubleSpinBox*>("speedSpinBox"));
            panel->findChild<QDoubleSpinBox*>("speedSpinBox")->setValue(2.0);
            panel->findChild<QAbstractButton*>("applySpeedButton")->click();
            QTRY_COMPARE(stack().undoText(), QStringLiteral("Change clip properties"));
        } else {
            model().setScaleFactor(std::cbrt(4.0));
            QQuickWidget* view = dock().quickView();
            QQuickItem* root = dock().rootObject();
            QTRY_VERIFY(clipItem(root, 0, 0));
            QVERIFY(QMetaObject::invokeMethod(root, "openClipMenu",
                                              Q_ARG(QVariant, QVariant::fromValue(clipItem(root, 0, 0))),
                                              Q_ARG(QVariant, QVariant())));
            QQuickItem* content = view->quickWindow()->contentItem();
            QTRY_VERIFY(itemWithText(content, QStringLiteral("Detach Audio")));
            QQuickItem* entry = itemWithText(content, QStringLiteral("Detach Audio"));
            QTRY_VERIFY_WITH_TIMEOUT(aMenuIsOpen(root), 20000);
            const QPointF at = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2));
            sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
            sendMouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
            QTRY_COMPARE(stack().undoText(), QStringLiteral("Detach Audio"));
        }
        // The edit may have built a new clip or a new track, so the row is looked up after it. The
        // clip is then selected so that the filter page works on it.
        const int row = firstClipRow(model(), made.y());
        QVERIFY(row >= 0);
        dock().setSelection({QPoint(row, made.y())});
        FilterController* filters = window().filterController();
        QTRY_VERIFY(filters->attachedModel()->producer());
        const int filtersBefore = filters->attachedModel()->rowCount();
        QmlMetadata* meta = filters->metadataModel()->findByService(filter);
        QVERIFY2(meta, qPrintable(filter));
        filters->attachedModel()->add(meta);
        QTRY_COMPARE(filters->attachedModel()->rowCount(), filtersBefore + 1);
        // The snapshot for counting filters is taken before the undo and with the new filter on;
        // the saved project of the redone edit must have as many.
        const QString withFilters = timelineXml();
        dock().setSelection({});
        window().findChild<QAction*>("undoStackUndo")->trigger();
        // The undone timeline must be without the filter, as otherwise its being there after the
        // redo would prove nothing.
        QVERIFY(!timelineXml().contains(QStringLiteral("<property name=\"mlt_service\">%1</property>").arg(filter)));
        window().findChild<QAction*>("undoStackRedo")->trigger();
        const QString project = m_dir.filePath("redone-" + edit + ".mlt");
        QVERIFY(window().saveProjectXml(project, true));
        const QString saved = QString::fromUtf8(TestSupport::readFile(project));
        QVERIFY2(saved.contains(QStringLiteral("<property name=\"mlt_service\">%1</property>").arg(filter)),
                 qPrintable(saved));
        QCOMPARE(saved.count("<filter "), withFilters.count("<filter "));
    }

    // A run of edits by keys and the dock, each undone and redone, never leaves a
    // track of the saved project with two blanks in a row or a blank at its end.
    void noEditLeavesATrackWithBlanksInARowOrAtItsEnd()
    {
        newTimeline(1);
        KadrionSettings& settings = KadrionSettings::singleton();
        settings.setTimelineSnap(false);
        auto restore = qScopeGuard([&settings] {
            settings.setTimelineRipple(false);
            settings.setTimelineRippleAllTracks(false);
        });
        openSource(m_video);
        mlt().producer()->set_in_and_out(0, 29);
        for (int i = 0; i < 3; ++i)
            pressKey(Qt::Key_A);
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("0+30 30+30 60+30"));
        // The stack's position after the three appends. The long undo further down stops here, so
        // it leaves the clips and takes back the edits of the list.
        const int appended = stack().index();
        dock().quickView()->setFocus();
        int saves = 0;
        QStringList done;
        // Saves the project under a new name and returns what is wrong with it as text, empty when
        // nothing is. The names of the edits done so far go into the message, since a fault may
        // depend on the ones before.
        auto check = [&](const QString& step) {
            const QString project = m_dir.filePath(QString("blanks-%1.mlt").arg(++saves));
            if (!window().saveProjectXml(project, true))
                return QString("%1: not saved").arg(step);
            const QString fault = blankFaultIn(project);
            return fault.isEmpty() ? QString() : QString("after %1 (%2): %3").arg(step, done.join(", "), fault);
        };
        // The dock's position follows the player a little later than the seek, and a key pressed
        // too soon would act at the old frame.
        auto atPlayhead = [this](int frame) {
            window().seekTimeline(frame);
            QTRY_COMPARE(dock().position(), frame);
        };
        // The order is part of the test, as each edit starts from what the ones before it left.
        // The first adds a track at the top, so the clips that were on track 0 are on track 1 from
        // then on.
        const QList<std::pair<QString, std::function<void()>>> edits = {
            {"add a track", [] { pressKey(Qt::Key_I, Qt::ControlModifier); }},
            {"mute", [] { pressKey(Qt::Key_M, Qt::ControlModifier); }},
            {"hide", [] { pressKey(Qt::Key_H, Qt::ControlModifier); }},
            {"ripple all tracks insert", [&] {
                 // The shortcut with Ctrl, Alt and R turns rippling of all tracks on and, pressed
                 // again, off, so the edits after this one run without it. The insert at frame 10
                 // falls inside the first clip, which lasts from 0 to 29.
                 dock().setCurrentTrack(1);
                 pressKey(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
                 atPlayhead(10);
                 pressKey(Qt::Key_V);
                 pressKey(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
             }},
            {"split", [&] { atPlayhead(50); dock().setCurrentTrack(1); pressKey(Qt::Key_S); }},
            {"fade", [&] { dock().fadeIn(1, 0, 8); }},
            {"overwrite past the end", [&] { dock().setCurrentTrack(0); atPlayhead(110); pressKey(Qt::Key_B); }},
            {"lift the last clip", [&] { dock().setSelection({QPoint(1, 0)}); pressKey(Qt::Key_Z); }},
            {"ripple remove", [&] { dock().setSelection({QPoint(firstClipRow(model(), 1, 1), 1)}); pressKey(Qt::Key_X); }},
            {"ripple move", [&] {
                 // Looked up now, because the remove and the lift before it may have left a blank
                 // at the start of the track.
                 const int row = firstClipRow(model(), 1);
                 dock().setSelection({QPoint(row, 1)});
                 dock().moveClip(1, 1, row, 100, true);
             }},
            {"trim", [&] {
                 const int row = firstClipRow(model(), 1);
                 // A trim by the dock stays pending until it is committed; without the next call
                 // there would be no step on the stack.
                 dock().trimClipOut(1, row, 5, false);
                 dock().commitTrimCommand();
             }},
            {"ripple all tracks append", [&] {
                 dock().setCurrentTrack(1);
                 pressKey(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
                 pressKey(Qt::Key_A);
                 pressKey(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
             }},
            {"ripple all tracks remove", [&] {
                 pressKey(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
                 dock().setSelection({QPoint(firstClipRow(model(), 1), 1)});
                 pressKey(Qt::Key_X);
                 pressKey(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
             }},
        };
        for (const auto& edit : edits) {
            // An edit that was refused would leave the timeline alone and pass the checks without
            // testing anything, so the stack has to have moved on.
            const int before = stack().index();
            edit.second();
            QCoreApplication::processEvents();
            done << edit.first;
            QVERIFY2(stack().index() > before, qPrintable(edit.first + " pushed nothing"));
            QString fault = check(edit.first);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            // Undone and redone at once, with the project checked after both, and then left redone
            // for the next edit to build on.
            QTest::keyClick(&window(), Qt::Key_Z, Qt::ControlModifier);
            fault = check("undo of " + edit.first);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            QTest::keyClick(&window(), Qt::Key_Y, Qt::ControlModifier);
            fault = check("redo of " + edit.first);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // Goes down through the whole run step by step. The single undos above started from the
        // state just made; here a step is taken back after the ones that followed it have been.
        while (stack().index() > appended) {
            QTest::keyClick(&window(), Qt::Key_Z, Qt::ControlModifier);
            const QString fault = check(QString("undo down to %1").arg(stack().index()));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+30 30+30 60+30"));
        while (stack().canRedo()) {
            QTest::keyClick(&window(), Qt::Key_Y, Qt::ControlModifier);
            const QString fault = check(QString("redo up to %1").arg(stack().index()));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    void undoOfManyEditsIsExactAndTheirRedoToo_data()
    {
        // The seed fixes the run, so a failure comes back with the same edits. A run without moves
        // still uses up its random numbers in the same way, and its move steps simply do nothing.
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<int>("edits");
        QTest::newRow("7 with moves") << 7u << true << 200;
        QTest::newRow("2026 without moves") << 2026u << false << 120;
    }

    // Seeded runs of edits on a track of 40 clips, made by the dock's roads (its
    // moves, trims, splits, removes) and the commands it pushes; undone all, the
    // timeline and its saved project are what they were, engine marks and all;
    // redone all, they are what the edits made.
    void undoOfManyEditsIsExactAndTheirRedoToo()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, moves);
        QFETCH(int, edits);
        newTimeline(1);
        KadrionSettings::singleton().setTimelineSnap(false);
        // The splits move the playhead, which the view follows: the next test finds it at the start.
        auto restore = qScopeGuard([this] {
            newTimeline(1);
            dock().setPosition(0);
            QQuickItem* flick = dock().rootObject()->findChild<QQuickItem*>("tracksFlickable");
            QTRY_COMPARE_WITH_TIMEOUT(flick->property("contentX").toDouble(), 0.0, 20000);
        });
        const QStringList media = {m_video, m_red, m_blue};
        auto filtered = [this](const QString& path, int in, int out) { return filteredClip(path, in, out); };
        for (int i = 0; i < 40; ++i) {
            // Clips of 11 to 15 frames that start 0 to 6 frames into their file, the three files
            // by turns. For i = 10 that is the second file with in 3 and out 13, so 11 frames. The
            // room before the in point lets trims go outwards too.
            model().appendClip(0, *filtered(media.at(i % 3), i % 7, i % 7 + 10 + i % 5), false);
            QCoreApplication::processEvents();
        }
        stack().clear();
        // Gives the timeline and the saved project as a pair, both normalized. They are compared
        // separately, since a save goes through more code than the XML of the live timeline.
        auto state = [this](const QString& name) {
            const QString project = m_dir.filePath(name);
            if (!window().saveProjectXml(project, true))
                return std::make_pair(QString(), QString());
            return std::make_pair(TestSupport::normalizedMltXml(timelineXml(), true),
                                  TestSupport::normalizedMltXml(QString::fromUtf8(TestSupport::readFile(project)), true));
        };
        const auto before = state("exact-before.mlt");
        QRandomGenerator random(seed);
        // A number from 0 to bound - 1, and 0 without drawing when the bound is 0 or less, so an
        // empty range needs no check where it is used.
        auto pick = [&random](int bound) { return bound > 0 ? int(random.bounded(bound)) : 0; };
        auto clipXml = [&] {
            // The in point is 0 to 19 and the clip 6 to 20 frames long, so the out point is at
            // most 38 and stays inside the 50 frames of the shortest file.
            const int in = pick(20);
            return mlt().XML(filtered(media.at(pick(3)), in, in + 5 + pick(15)).get());
        };
        QStringList done;
        for (int step = 0; step < edits; ++step) {
            // Fetched again at every step, since the edit before may have changed or rebuilt the
            // track. The wrapper returned by track() is freed at the end of the statement, and the
            // playlist holds its own reference.
            std::unique_ptr<Mlt::Playlist> track(new Mlt::Playlist(*QScopedPointer<Mlt::Producer>(
                model().tractor()->track(model().trackList().at(0).mlt_index))));
            const int count = track->count();
            const int clip = pick(count);
            const bool blank = track->is_blank(clip);
            const int start = track->clip_start(clip);
            const int length = track->clip_length(clip);
            // Drawn for every kind of edit, also for those that do not use them, so the kind
            // picked does not change how many numbers come before it. The delta runs from -5 to 5.
            const bool ripple = pick(2);
            const int delta = pick(11) - 5;
            switch (pick(9)) {
            case 0:
                done << "append";
                // Pushing runs the command's redo at once, and the stack owns it from then on.
                stack().push(new Timeline::AppendCommand(model(), 0, clipXml(), true));
                break;
            case 1:
                done << "insert";
                dock().insert(0, pick(track->get_playtime()), clipXml(), false);
                break;
            case 2:
                done << "overwrite";
                dock().overwrite(0, pick(track->get_playtime() + 10), clipXml(), false);
                break;
            case 3:
                done << QString("remove %1").arg(clip);
                dock().remove(0, clip);
                break;
            case 4:
                done << QString("lift %1").arg(clip);
                if (!blank)
                    dock().lift(0, clip);
                break;
            case 5:
                done << QString("trim in %1 by %2%3").arg(clip).arg(delta).arg(ripple ? " ripple" : "");
                // A trim that would make a transition is left out, so this run stays with plain
                // trims; aTransitionMadeByATrimIsUndoneAndRedoneExactly covers the other kind. The
                // commit follows an accepted trim, as a refused one leaves nothing pending.
                if (!blank && (ripple || !model().addTransitionByTrimInValid(0, clip, delta))
                    && dock().trimClipIn(0, clip, clip, delta, ripple))
                    dock().commitTrimCommand();
                break;
            case 6:
                done << QString("trim out %1 by %2%3").arg(clip).arg(delta).arg(ripple ? " ripple" : "");
                if (!blank && (ripple || !model().addTransitionByTrimOutValid(0, clip, delta))
                    && dock().trimClipOut(0, clip, delta, ripple))
                    dock().commitTrimCommand();
                break;
            case 7: {
                // Up to 40 frames to either side of where the clip starts, and not before frame 0.
                // For a start of 25 the range is 0 to 65.
                const int to = qMax(0, start + pick(81) - 40);
                done << QString("move %1 to %2%3").arg(clip).arg(to).arg(ripple ? " ripple" : "");
                if (moves && !blank && !model().addTransitionValid(0, 0, clip, to, ripple)) {
                    dock().setSelection({QPoint(clip, 0)});
                    dock().moveClip(0, 0, clip, to, ripple);
                }
                break;
            }
            default:
                done << QString("split %1").arg(clip);
                // A cut needs a frame on both sides. For a length of 11 the offset is 1 to 9,
                // which keeps the playhead off the clip's first and last frame.
                if (!blank && length > 2) {
                    dock().setPosition(start + 1 + pick(length - 2));
                    dock().splitClip(0, clip);
                }
                break;
            }
            QCoreApplication::processEvents();
        }
        const auto after = state("exact-after.mlt");
        // Makes sure that the run did something; if the timeline came out unchanged, the undo
        // below would be exact without any work.
        QVERIFY(after.first != before.first);
        const int steps = stack().index();
        while (stack().canUndo())
            stack().undo();
        // The whole stack is undone before the comparison. Errors of single steps that do not
        // cancel out add up and show here.
        const auto undone = state("exact-undone.mlt");
        QString difference = TestSupport::firstDifference(undone.first, before.first);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("undo of %1 steps\n%2").arg(steps).arg(difference)));
        difference = TestSupport::firstDifference(undone.second, before.second);
        QVERIFY2(difference.isEmpty(), qPrintable("saved after undo\n" + difference));
        while (stack().canRedo())
            stack().redo();
        const auto redone = state("exact-redone.mlt");

        difference = TestSupport::firstDifference(redone.first, after.first);
        QVERIFY2(difference.isEmpty(), qPrintable("redo of all\n" + difference));
        difference = TestSupport::firstDifference(redone.second, after.second);
        QVERIFY2(difference.isEmpty(), qPrintable("saved after redo\n" + difference));
    }

    // Two clips made to overlap by a move share a transition: a trim of it as a
    // clip, or a clip inserted or laid over part of it, is refused and changes nothing.
    void aTransitionIsNeverCutByAClip()
    {
        redAndBlueSharingATransition();
        // The new transition is selected: its default filters come a second later, outside the stack.
        QTRY_VERIFY_WITH_TIMEOUT(window().filterController()->attachedModel()->rowCount() > 0, 20000);
        dock().setSelection({});
        const QString before = TestSupport::normalizedMltXml(timelineXml(), true);
        const int steps = stack().count();
        Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
        clip.set_in_and_out(0, 9);
        // The transition covers frames 15 to 24 and the new clip is 10 frames long. Placed at 18
        // it lies on the transition from its first frame, and at 10 it covers frames 10 to 19 and
        // so ends inside it.
        dock().overwrite(0, 18, mlt().XML(&clip), false);
        dock().insert(0, 18, mlt().XML(&clip), false);
        dock().overwrite(0, 10, mlt().XML(&clip), false);
        // Row 1 is the transition itself. The trims are tried with ripple on, from both ends, and
        // have to report the refusal by their result.
        QVERIFY(!dock().trimClipOut(0, 1, 2, true));
        QVERIFY(!dock().trimClipIn(0, 1, 1, 2, true));
        QCoreApplication::processEvents();
        const QString difference = TestSupport::firstDifference(TestSupport::normalizedMltXml(timelineXml(), true), before);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // The refused edits push nothing.
        QCOMPARE(stack().count(), steps);
    }

    void placingAtAPlayheadInsideATransitionSaysWhyAndPushesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position");
        QTest::newRow("insert") << int(Qt::Key_V) << 18;
        QTest::newRow("overwrite") << int(Qt::Key_B) << 18;
        // Laid from before the transition over part of it.
        QTest::newRow("overwrite into it") << int(Qt::Key_B) << 5;
    }
    void placingAtAPlayheadInsideATransitionSaysWhyAndPushesNothing()
    {
        QFETCH(int, key);
        QFETCH(int, position);
        redAndBlueSharingATransition();
        dock().setSelection({});
        // The source to place: 15 frames, which from frame 5 end inside the transition.
        QApplication::clipboard()->clear();
        openSource(m_video);
        mlt().producer()->set_in_and_out(0, 14);
        dock().setPosition(position);
        QCOMPARE(dock().position(), position);
        const QString before = clipsOf(model(), 0);
        const int steps = stack().count();
        const QString undoText = stack().undoText();
        // Emptied first, so the message found after the key must come from this edit and not from
        // an earlier one.
        window().statusBar()->clearMessage();

        pressKey(key);
        QCoreApplication::processEvents();
        // The count alone would not notice a step that replaced another one, so the text of the
        // newest step is compared as well.
        QCOMPARE(stack().count(), steps);
        QCOMPARE(stack().undoText(), undoText);
        const QString status = window().statusBar()->currentMessage();
        QVERIFY2(status.contains("inside a transition"), qPrintable(status));
        QCOMPARE(clipsOf(model(), 0), before);
    }

    // A transition made by dragging a clip's edge over its neighbour is undone
    // and redone exactly, the clips' own filters and their ranges with it.
    void aTransitionMadeByATrimIsUndoneAndRedoneExactly()
    {
        newTimeline(1);
        for (const QString& path : {m_red, m_blue}) {
            model().appendClip(0, *filteredClip(path, 10, 34), false);
            QCoreApplication::processEvents();
        }
        const QString before = TestSupport::normalizedMltXml(timelineXml(), true);
        // The blue clip starts 10 frames into its file, which leaves it room to grow to the left.
        // By 4 frames it runs over the red clip, and the transition made for them takes row 1.
        QVERIFY(dock().trimClipIn(0, 1, 1, -4, false));
        // The same gesture goes on. The blue clip is now row 2, as the transition pushed it down,
        // while the third argument still names row 1, where the clip was when the gesture began.
        // Together the two calls reach 6 frames.
        QVERIFY(dock().trimClipIn(0, 2, 1, -2, false));
        dock().commitTrimCommand();
        QCOMPARE(stack().undoText(), QStringLiteral("Add transition"));
        QVERIFY(model().index(1, 0, model().index(0)).data(MultitrackModel::IsTransitionRole).toBool());
        const QString after = TestSupport::normalizedMltXml(timelineXml(), true);
        // Twice, because the first undo works on clips made by the edit and the second on clips
        // rebuilt by a redo.
        for (int round = 0; round < 2; ++round) {
            window().findChild<QAction*>("undoStackUndo")->trigger();
            QString difference = TestSupport::firstDifference(TestSupport::normalizedMltXml(timelineXml(), true), before);
            QVERIFY2(difference.isEmpty(), qPrintable("undo\n" + difference));
            window().findChild<QAction*>("undoStackRedo")->trigger();
            difference = TestSupport::firstDifference(TestSupport::normalizedMltXml(timelineXml(), true), after);
            QVERIFY2(difference.isEmpty(), qPrintable("redo\n" + difference));
        }
    }

    void clipsShowTheirPicturesAndSound()
    {
        KadrionSettings::singleton().setTimelineShowThumbnails(true);
        KadrionSettings::singleton().setTimelineShowWaveforms(true);
        newTimeline(1, 1);
        appendClip(0, m_video, 0, 99);
        appendClip(1, m_audio, 0, 49);
        model().setScaleFactor(2.0);
        QQuickItem* root = dock().rootObject();
        QTRY_VERIFY(clipItem(root, 0, 0));
        // Sound levels are worked out in the background after the clip is on the timeline, so the
        // role stays invalid for a while.
        QTRY_VERIFY_WITH_TIMEOUT(model().makeIndex(1, 0).data(MultitrackModel::AudioLevelsRole).isValid(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(model().makeIndex(0, 0).data(MultitrackModel::AudioLevelsRole).isValid(), 20000);
        QQuickItem* video = clipItem(root, 0, 0);
        const QPointF corner = video->mapToScene(QPointF(0, 0));
        const QRect clipArea = QRectF(corner, QSizeF(video->width(), video->height())).toRect();
        // The pictures are made off the window's thread and drawn as they come.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::colourCount(dock().grab().toImage().copy(clipArea)) > 20, 30000);
        const QImage shot = TestSupport::screenshot(&dock(), "timelinedock-thumbnails-waveforms");
        const QImage clipPicture = shot.copy(clipArea);
        // A clip drawn without pictures has just the few colours of its box, name and border. More
        // than 20 different ones mean that frames of the video are drawn.
        QVERIFY2(TestSupport::colourCount(clipPicture) > 20, "the video clip shows no pictures");
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    void currentTrackIsClampedToTheTracks()
    {
        newTimeline(2, 1);
        // There are three tracks, so 99 is brought down to 2, the last one, and -5 up to 0. With
        // the timeline closed there is no track to point at and the answer is 0.
        dock().setCurrentTrack(99);
        QCOMPARE(dock().currentTrack(), 2);
        dock().setCurrentTrack(-5);
        QCOMPARE(dock().currentTrack(), 0);
        dock().incrementCurrentTrack(1);
        QCOMPARE(dock().currentTrack(), 1);
        // The current track's row stands out from the others, which alternate.
        auto colour = [this](int track) {
            std::function<int(QQuickItem*)> find = [&](QQuickItem* item) {
                if (item->property("transitionColor").isValid() && item->property("trackIndex").toInt() == track)
                    return int(item->property("color").value<QColor>().rgb() & 0xffffff);
                for (QQuickItem* child : item->childItems()) {
                    const int found = find(child);
                    if (found >= 0)
                        return found;
                }
                return -1;
            };
            return find(dock().rootObject());
        };
        QTRY_VERIFY(colour(2) >= 0);
        // With track 1 current, tracks 0 and 2 show the same one of the two alternating colours.
        // Once track 0 is current, track 1 must show the other of them, neither the lit colour nor
        // that of track 2.
        const int lit = colour(1);
        const int plain = colour(2);
        QVERIFY(lit != plain);
        QCOMPARE(colour(0), plain);
        dock().setCurrentTrack(0);
        QTRY_COMPARE(colour(0), lit);
        QVERIFY(colour(1) != lit && colour(1) != plain);
        QCOMPARE(colour(2), plain);
        model().close();
        dock().setCurrentTrack(4);
        QCOMPARE(dock().currentTrack(), 0);
    }

    void selectionFollowsInsertedAndRemovedRows_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one row inserted on track 0") << true << 0 << 1 << 1 << "(3,0) (6,0)";
        QTest::newRow("rows 4 to 5 removed on track 1") << false << 1 << 4 << 5 << "(2,1)";
        QTest::newRow("rows before all removed") << false << 0 << 0 << 1 << "(0,0) (3,0)";
    }

    void selectionFollowsInsertedAndRemovedRows()
    {
        QFETCH(bool, insert);
        QFETCH(int, track);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, expected);
        newTimeline(2);
        dock().setSelection({QPoint(2, 0), QPoint(5, 1)});
        const QModelIndex parent = model().index(track);
        if (insert)
            dock().onRowsInserted(parent, first, last);
        else
            dock().onRowsRemoved(parent, first, last);
        QCOMPARE(pointsText(dock().selection()), expected);
    }

    void sameSelectionTwiceSignalsOnceAndBlanksAreNotSelected()
    {
        newTimeline(1);
        appendClip(0, m_red, 0, 24);
        appendClip(0, m_blue, 0, 24);
        // The lift leaves a blank in the first clip's place, so row 0 is a gap and the clip stays
        // at row 1. Of the two points set below, the one for row 0 is dropped.
        model().liftClip(0, 0);
        dock().setSelection();
        QSignalSpy changed(&dock(), &TimelineDock::selectionChanged);
        // Set through the property, as the view does it. The second call asks for what is already
        // selected and has to stay silent, or a binding on the signal could go round in a circle.
        dock().setProperty("selection", QVariantList {QPoint(0, 0), QPoint(1, 0)});
        dock().setProperty("selection", QVariantList {QPoint(0, 0), QPoint(1, 0)});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(pointsText(dock().selection()), QStringLiteral("(1,0)"));
    }

    void trackHeadProducerOutlivesTheEmission()
    {
        newTimeline(2);
        dock().selectTrackHead(1);
        Mlt::Producer* shown = window().filterController()->attachedModel()->producer();
        QVERIFY(shown && shown->is_valid());
        QCOMPARE(shown->type(), mlt_service_playlist_type);
        QCOMPARE(dock().selectedTrack(), 1);
    }

    void appendToAnEmptyTimelineAddsAVideoTrackAndOpensTheTimeline()
    {
        if (model().tractor())
            model().close();
        stack().clear();
        openSource(m_video);
        dock().append(-1);
        QCOMPARE(model().rowCount(), 1);
        QVERIFY(!model().index(0).data(MultitrackModel::IsAudioRole).toBool());
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+100"));
        QTRY_VERIFY(mlt().isMultitrack());
        QTRY_COMPARE(pointsText(dock().selection()), QStringLiteral("(0,0)"));
    }

    void droppedFilesAreInsertedAsOneStep()
    {
        newTimeline(1);
        appendClip(0, m_video, 0, 49);
        dock().setSelection();
        const int before = stack().count();
        // Several files come as one text, their addresses joined by commas. They are placed one
        // after the other from frame 50, at 50 and at 100, and a single undo takes both away.
        const QString urls = QUrl::fromLocalFile(m_red).toString() + "," + QUrl::fromLocalFile(m_blue).toString();
        dock().insert(0, 50, urls);
        QCOMPARE(stack().count(), before + 1);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50 50+50 100+50"));
        // Every call the insert queued has run.
        QCoreApplication::sendPostedEvents();
        QVERIFY(dock().selection().isEmpty());
        stack().undo();
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50"));
    }

    void lockedTracksRefuseEdits()
    {
        newTimeline(2);
        appendClip(0, m_red, 0, 49);
        appendClip(1, m_blue, 0, 49);
        model().setTrackLock(1, true);
        QSignalSpy status(&dock(), &TimelineDock::showStatusMessage);
        dock().setSelection({QPoint(0, 0), QPoint(0, 1)});
        // The clip named here is on the free track, but the selection also holds one on the locked
        // track, and the whole move is refused. The remove below is refused for its own track,
        // which makes two messages.
        QVERIFY(!dock().moveClip(0, 0, 0, 30, false));
        dock().remove(1, 0);
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.first().first().toString(), QStringLiteral("This track is locked"));
        QCOMPARE(clipsOf(model(), 1), QStringLiteral("0+50"));
        QCOMPARE(stack().count(), 0);
    }

    void twoSelectedClipsMoveTogether()
    {
        newTimeline(2);
        appendClip(0, m_red, 0, 49);
        appendClip(1, m_blue, 0, 49);
        dock().setSelection({QPoint(0, 0), QPoint(0, 1)});
        // One call names one clip, and the other selected clip goes along by the same 30 frames.
        // Both moves are one step, so one undo puts both back.
        QVERIFY(dock().moveClip(0, 0, 0, 30, false));
        QTRY_COMPARE(stack().count(), 1);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("30+50"));
        QCOMPARE(clipsOf(model(), 1), QStringLiteral("30+50"));
        stack().undo();
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50"));
        QCOMPARE(clipsOf(model(), 1), QStringLiteral("0+50"));
    }

    void aTrimGestureIsOneCommandAndUndoRestoresTheTimeline()
    {
        newTimeline(1);
        appendClip(0, m_red, 0, 49);
        appendClip(0, m_blue, 0, 49);
        const QString before = timelineXml();
        int clip = firstClipRow(model(), 0, 1);
        const int gestureClip = clip;
        // Three mouse moves of one gesture: 5 + 5 - 2 leaves the in point at 8 and the clip 42
        // frames long. The row is looked up after each of them, while gestureClip keeps the row at
        // which the gesture began, so that the calls join into one command.
        for (int delta : {5, 5, -2}) {
            QVERIFY(dock().trimClipIn(0, clip, gestureClip, delta, true));
            clip = firstClipRow(model(), 0, 1);
        }
        // While the gesture lasts the timeline already shows the trim, but the stack is empty. The
        // commit turns the pending command into one step.
        QCOMPARE(stack().count(), 0);
        dock().commitTrimCommand();
        QCOMPARE(stack().count(), 1);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50 50+42"));
        QCOMPARE(model().index(clip, 0, model().index(0)).data(MultitrackModel::InPointRole).toInt(), 8);
        QVERIFY(!dock().pendingTrimCommand());
        stack().undo();
        // A clip rebuilt from its XML carries the engine's loader mark; nothing else may differ.
        QString after = timelineXml();
        after.remove(QStringLiteral("<property name=\"xml\">was here</property>"));
        QCOMPARE(after, before);
    }

    void aReleaseWhereTheDragBeganPushesNothing()
    {
        newTimeline(1);
        appendClip(0, m_red, 0, 49);
        // The two trims cancel out, so the commit has nothing to push and must also let go of the
        // pending command.
        QVERIFY(dock().trimClipOut(0, 0, 4, false));
        QVERIFY(dock().trimClipOut(0, 0, -4, false));
        dock().commitTrimCommand();
        QCOMPARE(stack().count(), 0);
        QVERIFY(!dock().pendingTrimCommand());
        // A gesture cut short by closing leaves nothing for the next timeline.
        QVERIFY(dock().trimClipOut(0, 0, 4, false));
        model().close();
        QVERIFY(!dock().pendingTrimCommand());
        newTimeline(1);
        appendClip(0, m_blue, 0, 49);
        // If the gesture cut short above were still pending, this trim would join it, and the undo
        // would act for a clip of the closed timeline instead of giving back 50 frames.
        QVERIFY(dock().trimClipOut(0, 0, 10, false));
        dock().commitTrimCommand();
        stack().undo();
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50"));
    }

    void overwriteWithBrokenXmlChangesNothing_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("empty") << QString();
        QTest::newRow("not xml") << QStringLiteral("<mlt <<");
    }

    void overwriteWithBrokenXmlChangesNothing()
    {
        QFETCH(QString, xml);
        newTimeline(1);
        appendClip(0, m_red, 0, 49);
        // A selected clip without filters gets the default ones a moment later, on its
        // own, which may come while the clip is checked.
        dock().setSelection({});
        // The source is closed, so there is no other clip that the overwrite could place instead
        // of the broken one.
        mlt().close();
        const QString before = timelineXml();
        // The row named "empty" is given as a well-formed document without a clip in it, and the
        // other as text that no parser takes.
        dock().overwrite(0, 10, xml.isEmpty() ? QStringLiteral("<mlt/>") : xml);
        QCOMPARE(stack().count(), 0);
        const QString difference = TestSupport::firstDifference(timelineXml(), before);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void aClipEditedInItsPanelIsOneUndoStep()
    {
        newTimeline(1);
        appendClip(0, m_red, 0, 24);
        Mlt::Producer colour(mlt().profile(), "color:#ffff0000");
        colour.set_in_and_out(0, 29);
        model().appendClip(0, colour, false);
        QCoreApplication::processEvents();
        dock().setSelection({QPoint(1, 0)});
        auto panel = qobject_cast<ColorProducerWidget*>(window().sourceArea()->widget());
        QVERIFY(panel);
        // A new name is shown at once and needs no step of its own.
        auto name = panel->findChild<QLineEdit*>("lineEdit");
        QVERIFY(name);
        QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);
        name->setText("sky");
        // Setting the text from code does not send this signal; in the window it comes with Enter
        // or when the field loses the focus. The panel stores the name on it.
        QMetaObject::invokeMethod(name, "editingFinished");
        QCOMPARE(changed.count(), 1);
        // The change is announced for the name's role alone. A broader announcement would make the
        // view read the clip's other data again for a new name.
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int> {MultitrackModel::NameRole});
        QCOMPARE(stack().count(), 0);
        // Undoing the next change keeps the new name.
        const QString before = timelineXml();
        QVERIFY(before.contains("sky"));
        Mlt::Properties preset;
        preset.set("resource", "#ff0000ff");
        // The new colour takes the clip's panel through its normal way of applying a change, with
        // one step as the result. The undo gives back the clip with the new name, as the name was
        // set before the step.
        panel->loadPreset(preset);
        QCOMPARE(stack().count(), 1);
        QCOMPARE(stack().text(0), QStringLiteral("Change clip properties"));
        std::unique_ptr<Mlt::ClipInfo> info(dock().getClipInfo(0, 1));
        QVERIFY(info && info->producer);
        QCOMPARE(QString::fromUtf8(info->producer->get("resource")).toLower(), QStringLiteral("#ff0000ff"));
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+25 25+30"));
        stack().undo();
        QCOMPARE(withoutEngineMarks(timelineXml()), withoutEngineMarks(before));
        stack().redo();
        info.reset(dock().getClipInfo(0, 1));
        QCOMPARE(QString::fromUtf8(info->producer->get("resource")).toLower(), QStringLiteral("#ff0000ff"));
    }

    void aTrimShowsInTheClipPanelAndTheFilterPage()
    {
        newTimeline(1);
        appendClip(0, m_video, 10, 59);
        dock().setSelection({QPoint(0, 0)});
        QWidget* panel = window().sourceArea()->widget();
        QVERIFY(panel && panel->inherits("AvformatProducerWidget"));
        auto duration = panel->findChild<QLineEdit*>("timelineDurationText");
        QVERIFY(duration);
        // The filter page hears how far each end moved.
        QSignalSpy inMoved(window().filtersWd(), &FiltersWd::producerInChanged);
        QSignalSpy outMoved(window().filtersWd(), &FiltersWd::producerOutChanged);
        QVERIFY(dock().trimClipOut(0, 0, 10, false));
        dock().commitTrimCommand();
        Mlt::Producer clock(mlt().profile(), "color", "black");
        // Length 50 less 10 is 40 frames, and 36 after the in trim. A producer at the project's
        // rate turns them into the text that the panel should show.
        QCOMPARE(duration->text(), QString::fromUtf8(clock.frames_to_time(40)));
        QVERIFY(!duration->isHidden());
        QCOMPARE(outMoved.count(), 1);
        QCOMPARE(outMoved.first().at(0).toInt(), -10);
        // A ripple trim leaves no gap before the clip, so the selection stays on it.
        QVERIFY(dock().trimClipIn(0, 0, 0, 4, true));
        dock().commitTrimCommand();
        QCOMPARE(inMoved.count(), 1);
        QCOMPARE(inMoved.first().at(0).toInt(), 4);
        QCOMPARE(outMoved.count(), 1);
        QCOMPARE(duration->text(), QString::fromUtf8(clock.frames_to_time(36)));
    }

    // The panel of a selected clip shows the clip's name as the player shows frames;
    // it writes nothing into the project, where only an edit that can be undone may.
    void aSelectedClipsPanelLeavesTheProjectAsItIs()
    {
        newTimeline(1);
        appendClip(0, m_blue, 0, 49);
        if (!mlt().isMultitrack())
            window().openCut(new Mlt::Producer(*model().tractor()));
        // Cleared and then set, so that the selection really changes and the panel is built for
        // this clip.
        dock().setSelection({});
        dock().setSelection({QPoint(0, 0)});
        QWidget* panel = window().sourceArea()->widget();
        QVERIFY(panel && panel->inherits("AvformatProducerWidget"));
        auto name = panel->findChild<QLineEdit*>("filenameLabel");
        QVERIFY(name);
        name->clear();
        QVERIFY(!timelineXml().contains("kadrion:caption"));
        // The seek makes the player show a frame, and the panel fills its name field again with
        // that. The field was emptied above, so the name found must be freshly written, and the
        // project must not have gained a caption from it.
        window().seekTimeline(20);
        QTRY_COMPARE(name->text(), QStringLiteral("blue.mp4"));
        QVERIFY(!timelineXml().contains("kadrion:caption"));
        QCOMPARE(stack().count(), 0);
    }

    void mediaReplacedByHashIsOneUndoStep()
    {
        const QString green = TestSupport::makeColorVideo(m_dir.filePath("media/green.mp4"), "green", 2.0, "176x144");
        newTimeline(1);
        appendClip(0, green, 0, 24);
        appendClip(0, m_blue, 0, 9);
        appendClip(0, green, 10, 29);
        const QString before = timelineXml();
        Mlt::Producer original(mlt().profile(), green.toUtf8().constData());
        Mlt::Producer replacement(mlt().profile(), m_video.toUtf8().constData());
        // The clips are found by the hash of their file, so the two green ones are replaced and
        // the blue one between them stays. Their places and lengths, 25 and 20 frames, are kept.
        window().replaceMediaByHash(Util::getHash(original), replacement, true);
        QCOMPARE(stack().count(), 1);
        QCOMPARE(stack().text(0), QStringLiteral("Replace 2 timeline clips"));
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+25 25+10 35+20"));
        for (int clip : {0, 2}) {
            std::unique_ptr<Mlt::ClipInfo> info(dock().getClipInfo(0, clip));
            QCOMPARE(QString::fromUtf8(info->producer->get("resource")), m_video);
        }
        stack().undo();
        QCOMPARE(withoutEngineMarks(timelineXml()), withoutEngineMarks(before));
    }

    void copyPutsTheTrimmedClipOnTheClipboard()
    {
        newTimeline(1);
        appendClip(0, m_video, 10, 59);
        QSignalSpy copied(&dock(), &TimelineDock::clipCopied);
        dock().copyClip(0, 0);
        QCOMPARE(copied.count(), 1);
        const QString text = QApplication::clipboard()->text();
        // Reads the clipboard's text back as a clip, which shows that the points travel with the
        // XML: 10 and 59, as on the timeline.
        Mlt::Producer pasted(mlt().profile(), "xml-string", text.toUtf8().constData());
        QVERIFY(pasted.is_valid());
        QCOMPARE(pasted.get_in(), 10);
        QCOMPARE(pasted.get_out(), 59);
        QVERIFY(mlt().savedProducer());
        QCOMPARE(mlt().savedProducer()->get_in(), 10);
        QCOMPARE(mlt().savedProducer()->get_out(), 59);
    }

    // A copied clip keeps the look its filter reads from a file: the pasted one
    // is saved with the file and renders frame for frame as the original.
    void aPastedClipKeepsTheFileItsFilterReads()
    {
        const QString lut = m_dir.filePath("invert.cube");
        // A table of two steps a side, so eight colours with red changing fastest. Black is the
        // first and is given as white, so the filter inverts the picture, a look that cannot be
        // mistaken for the plain video.
        TestSupport::writeFile(lut, "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
        newTimeline(1);
        Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
        Mlt::Filter look(mlt().profile(), "avfilter.lut3d");
        QVERIFY(look.is_valid());
        look.set("av.file", lut.toUtf8().constData());
        clip.attach(look);
        clip.set_in_and_out(0, 9);
        model().appendClip(0, clip, false);
        QCoreApplication::processEvents();
        dock().setSelection({QPoint(0, 0)});
        pressKey(Qt::Key_C);
        QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
        // The copied clip has frames 0 to 9, so 10 is the first frame after it and the paste
        // stands right behind it.
        dock().setPosition(10);
        window().findChild<QAction*>("actionPaste")->trigger();
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("0+10 10+10"));

        const QString project = m_dir.filePath("pasted-look.mlt");
        QVERIFY(window().saveProjectXml(project, true));
        QDomDocument document;
        QVERIFY(document.setContent(TestSupport::readFile(project)));
        int looks = 0;
        const QDomNodeList filters = document.elementsByTagName("filter");
        for (int i = 0; i < filters.size(); ++i) {
            // The saved path may be relative to the project, so it is made absolute against the
            // project's folder before it is compared. absoluteFilePath leaves a path alone that is
            // absolute already.
            for (QDomElement p = filters.at(i).firstChildElement("property"); !p.isNull();
                 p = p.nextSiblingElement("property"))
                looks += p.attribute("name") == "av.file" && QDir(m_dir.path()).absoluteFilePath(p.text()) == lut;
        }
        QVERIFY2(looks == 2, TestSupport::readFile(project).constData());
        // Lossless pictures: the two clips must match to the last bit.
        QTemporaryDir frames;
        const auto render = TestSupport::run(
            "melt", {project, "-consumer", "avformat:" + frames.filePath("f%05d.png"), "vcodec=png"}, 300000);
        QVERIFY2(render.finished && render.exitCode == 0, render.err.constData());
        QStringList rendered;
        // Sorted by name, which is the order of the frames because their numbers are padded with
        // zeros. Files 0 to 9 are the original clip and 10 to 19 the pasted one.
        for (const QString& name : QDir(frames.path()).entryList({"f*.png"}, QDir::Files, QDir::Name))
            rendered << frames.filePath(name);
        QCOMPARE(rendered.size(), 20);
        for (int i = 0; i < 10; ++i)
            QVERIFY2(QImage(rendered.at(i)) == QImage(rendered.at(i + 10)), qPrintable(QString::number(i)));
        QApplication::clipboard()->clear();
    }

    void pasteTakesTheClipboardOnlyWhenItIsNewerThanTheSource()
    {
        openSource(m_red);
        newTimeline(1);
        appendClip(0, m_blue, 0, 19);
        dock().copyClip(0, 0);
        // Times are compared strictly, so a copy made in the same instant as the source would not
        // count as newer.
        QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
        dock().append(0);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+20 20+20"));
        // A source opened after the copy wins: the clock has moved past the copy first.
        QTRY_VERIFY(QDateTime::currentDateTime() > window().clipboardUpdatedAt());
        openSource(m_red);
        QTRY_VERIFY(window().clipboardUpdatedAt() < window().sourceUpdatedAt());
        dock().append(0);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+20 20+20 40+50"));
        // A copied filter set is never placed.
        QApplication::clipboard()->setText(
            "<mlt ><producer><property name=\"kadrion:filtersClipboard\">1</property></producer></mlt>");
        // The clipboard is the newer one here, but a set of filters is no clip. The append falls
        // back on the source, which adds the red clip's 50 frames at 90.
        dock().append(0);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+20 20+20 40+50 90+50"));
    }

    void clipXmlFromOtherProgramsLosesItsWritePaths()
    {
        newTimeline(1);
        const QString target = m_dir.filePath("written-by-drop.mp4");
        const QString xml =
            QStringLiteral("<mlt><producer id=\"p\"><property name=\"resource\">%1</property>"
                           "<filter><property name=\"mlt_service\">vidstab</property>"
                           "<property name=\"filename\">%2</property></filter></producer>"
                           "<consumer mlt_service=\"avformat\" target=\"%2\"/></mlt>")
                .arg(m_red, target);
        // The target path stands in two places, as a property of a filter and as the target of a
        // consumer. Neither may reach the timeline, while the clip itself is placed as one step.
        dock().insert(0, 0, xml);
        QCOMPARE(stack().count(), 1);
        const QString saved = timelineXml();
        QVERIFY(!saved.contains(target));
        QVERIFY(!saved.contains("<consumer"));
        QVERIFY(!QFileInfo::exists(target));
        // A document the project checks refuse places nothing.
        const QString pipe = TestSupport::makePipe(m_dir.filePath("pipe.mlt"));
        dock().insert(0, 0, QStringLiteral("<mlt><producer><property name=\"resource\">%1</property></producer></mlt>")
                                .arg(pipe));
        QCOMPARE(stack().count(), 1);
    }

    // A paste of many entries at the end of track 0 costs the window one selection,
    // one upkeep of the tracks and a few announcements of rows, not one of each per
    // entry; the window keeps answering while they go in.
    void manyPastedEntriesAppendInOrderAndUndoExactly()
    {
        const int count = 2000;
        newTimeline(1);
        appendClip(0, m_blue, 0, 9);
        // A selected clip without filters gets the default ones a moment later, on its own.
        dock().setSelection({});
        stack().clear();
        const QString before = timelineXml();
        QApplication::clipboard()->setText(TestSupport::manyEntriesXml(count));
        QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
        QSignalSpy selected(&dock(), &TimelineDock::selected);
        QSignalSpy modified(&model(), &MultitrackModel::modified);
        QSignalSpy inserted(&model(), &QAbstractItemModel::rowsInserted);
        int ticks = 0;
        QTimer answering;
        // Counts how often the event loop came round during the append. More than one tick means
        // that the window could still draw and answer while the entries went in.
        connect(&answering, &QTimer::timeout, [&ticks] { ++ticks; });
        answering.start(0);
        dock().append(0);
        answering.stop();
        QVERIFY(ticks > 1);
        QCOMPARE(stack().count(), 1);
        QCOMPARE(modified.count(), 1);
        // Rows may be announced in groups, fewer than 200 announcements for 2000 entries. The view
        // does work for each announcement, so one per entry would make a long paste slow.
        QVERIFY2(inserted.count() < count / 10, qPrintable(QString::number(inserted.count())));
        QCoreApplication::processEvents();
        QCOMPARE(selected.count(), 1);
        // The blue clip is row 0 and the entries are rows 1 to 2000, so the last one, row 2000, is
        // selected.
        QCOMPARE(dock().selection(), QList<QPoint>({QPoint(count, 0)}));
        std::unique_ptr<Mlt::Producer> trackProducer(model().tractor()->track(model().trackList().at(0).mlt_index));
        Mlt::Playlist track(*trackProducer);
        QVERIFY(track.is_valid());
        QCOMPARE(track.count(), count + 1);
        QCOMPARE(model().rowCount(model().index(0)), count + 1);
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<Mlt::Producer> cut(track.get_clip(i + 1));
            QVERIFY(cut);
            // Entry i is the single frame i of its clip. Points that count up by one show a
            // swapped or missing entry, which a check of the row count would not.
            QCOMPARE(cut->get_in(), i);
            QCOMPARE(cut->get_playtime(), 1);
        }
        // The first entry starts at frame 10, after the blue clip, so the last of 2000 starts at
        // 2009.
        QCOMPARE(clipsOf(model(), 0).section(' ', -1), QStringLiteral("%1+1").arg(count + 9));
        waitForTheSelectedClipsFilters();
        const QString after = timelineXml();
        stack().undo();
        QString difference = TestSupport::firstDifference(timelineXml(), before);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(model().rowCount(model().index(0)), 1);
        stack().redo();
        difference = TestSupport::firstDifference(timelineXml(), after);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(model().rowCount(model().index(0)), count + 1);
        QApplication::clipboard()->clear();
    }

    // Entries of two clips in turn, one of them filtered: the undo keeps them for the
    // redo in their order, each with its own clip and points.
    void entriesOfTwoClipsInTurnAreRedoneAsTheyWere()
    {
        newTimeline(1);
        appendClip(0, m_blue, 0, 9);
        dock().setSelection({});
        QString xml = QStringLiteral("<mlt LC_NUMERIC=\"C\"><producer id=\"a\"><property name=\"mlt_service\">color</property>"
                                     "<property name=\"resource\">#ff336699</property><property name=\"length\">100</property>"
                                     "</producer><producer id=\"b\"><property name=\"mlt_service\">color</property>"
                                     "<property name=\"resource\">#ffcc3300</property><property name=\"length\">100</property>"
                                     "<filter><property name=\"mlt_service\">brightness</property>"
                                     "<property name=\"level\">0.5</property></filter></producer><playlist id=\"turns\">");
        // The clips take turns as b, a, a, and entry i runs from frame i to 2i, so no two entries
        // have the same points. The longest ends at frame 22 of 100.
        for (int i = 0; i < 12; ++i)
            xml += QStringLiteral("<entry producer=\"%1\" in=\"%2\" out=\"%3\"/>").arg(i % 3 ? "a" : "b").arg(i).arg(2 * i);
        pasteAtTheEndUndoAndRedo(xml + "</playlist></mlt>", 12);
        // The checks inside the helper end the helper and not this test, so the test has to ask
        // before it reads a track that may be too short.
        if (QTest::currentTestFailed())
            return;
        std::unique_ptr<Mlt::Producer> trackProducer(model().tractor()->track(model().trackList().at(0).mlt_index));
        Mlt::Playlist track(*trackProducer);
        for (int i = 0; i < 12; ++i) {
            std::unique_ptr<Mlt::Producer> cut(track.get_clip(i + 1));
            QCOMPARE(cut->get_in(), i);
            QCOMPARE(cut->get_out(), 2 * i);
            // The producer behind the cut is compared by the end of its resource, as the loader
            // may have put a folder before the colour.
            QVERIFY(QString(cut->parent().get("resource")).endsWith(i % 3 ? "#ff336699" : "#ffcc3300"));
        }
        QApplication::clipboard()->clear();
    }

    // More clips than the undo writes in one go, in an order that comes back to
    // clips of earlier ones: each entry is redone with its own clip, filter and points.
    void entriesOfManyClipsAreRedoneAsTheyWere()
    {
        const int clips = 130;
        const int entries = 160;
        newTimeline(1);
        appendClip(0, m_blue, 0, 9);
        dock().setSelection({});
        QString xml = QStringLiteral("<mlt LC_NUMERIC=\"C\">");
        // A clip's number is its colour in six hexadecimal digits: clip 10 is "#ff00000a". Every
        // third clip also has a filter whose level is the number divided by 1000, so a filter put
        // back on the wrong clip is noticed.
        for (int i = 0; i < clips; ++i) {
            xml += QStringLiteral("<producer id=\"c%1\"><property name=\"mlt_service\">color</property>"
                                  "<property name=\"resource\">#ff%2</property><property name=\"length\">500</property>")
                       .arg(i)
                       .arg(i, 6, 16, QLatin1Char('0'));
            if (i % 3 == 0)
                xml += QStringLiteral("<filter><property name=\"mlt_service\">brightness</property>"
                                      "<property name=\"level\">%1</property></filter>")
                           .arg(i / 1000.0);
            xml += QStringLiteral("</producer>");
        }
        xml += QStringLiteral("<playlist id=\"many\">");
        // As 7 and 130 have no common factor, entries 0 to 129 meet all 130 clips once, in a mixed
        // order. The last 30 entries come back to clips used before.
        auto clipOf = [](int entry) { return entry * 7 % clips; };
        for (int i = 0; i < entries; ++i)
            xml += QStringLiteral("<entry producer=\"c%1\" in=\"%2\" out=\"%3\"/>").arg(clipOf(i)).arg(i).arg(i + i % 5);
        pasteAtTheEndUndoAndRedo(xml + "</playlist></mlt>", entries);
        if (QTest::currentTestFailed())
            return;
        std::unique_ptr<Mlt::Producer> trackProducer(model().tractor()->track(model().trackList().at(0).mlt_index));
        Mlt::Playlist track(*trackProducer);
        QHash<mlt_producer, int> clipOfProducer;
        for (int i = 0; i < entries; ++i) {
            std::unique_ptr<Mlt::Producer> cut(track.get_clip(i + 1));
            QCOMPARE(cut->get_in(), i);
            QCOMPARE(cut->get_out(), i + i % 5);
            Mlt::Producer parent = cut->parent();
            const int clip = clipOf(i);
            QVERIFY2(QString(parent.get("resource")).endsWith(QStringLiteral("#ff%1").arg(clip, 6, 16, QLatin1Char('0'))),
                     parent.get("resource"));
            // Entries of one clip share its producer, as they did when pasted.
            QCOMPARE(clipOfProducer.value(parent.get_producer(), clip), clip);
            clipOfProducer.insert(parent.get_producer(), clip);
            QStringList levels;
            for (int f = 0; f < parent.filter_count(); ++f) {
                std::unique_ptr<Mlt::Filter> filter(parent.filter(f));
                if (QByteArray(filter->get("mlt_service")) == "brightness")
                    levels << filter->get("level");
            }
            QCOMPARE(levels, clip % 3 ? QStringList() : QStringList({QString::number(clip / 1000.0)}));
        }
        // The other direction: as many producers as clips, so no clip was split over two producers
        // by the redo.
        QCOMPARE(clipOfProducer.size(), clips);
        QApplication::clipboard()->clear();
    }

    void cancelledLongPasteLeavesTheTimelineAsItWas_data()
    {
        // A cancelAt of -1 asks for the cancel while the clip is still read. The others name the
        // value that the progress bar has to reach: 0 cancels as early as the watch allows, and
        // 5600 of 6000 leaves a lot to take back.
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("while the entries go in") << 0 << 3000 << 0;
        QTest::newRow("while the clip is read") << 0 << 6000 << -1;
        QTest::newRow("late in a long paste") << 0 << 6000 << 5600;
        QTest::newRow("onto a long track") << 2000 << 1000 << 500;
    }

    // A long paste shows its progress with a Cancel button; cancelled while the
    // clip is read or part way through, it takes back what went in, and the
    // timeline, the undo stack and the window's title are as before. The window
    // answers all along, from the copy to the taking back.
    void cancelledLongPasteLeavesTheTimelineAsItWas()
    {
        QFETCH(int, existing);
        QFETCH(int, count);
        QFETCH(int, cancelAt);
        const bool whileAppending = cancelAt >= 0;
        newTimeline(1);
        appendClip(0, m_blue, 0, 9);
        // A blank among the entries kept: the track is put back around it too.
        appendClip(0, m_blue, 0, 4);
        appendClip(0, m_blue, 0, 9);
        // Lifts the middle clip of 5 frames, so the track has three rows, a clip, a blank and a
        // clip, the last starting at 15.
        model().liftClip(0, 1);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+10 15+10"));
        QCOMPARE(model().rowCount(model().index(0)), 3);
        if (existing) {
            QApplication::clipboard()->setText(TestSupport::manyEntriesXml(existing));
            QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
            dock().append(0);
            QCOMPARE(model().rowCount(model().index(0)), existing + 3);
        }
        dock().setSelection({});
        QString before;
        TestSupport::EventLoopGaps gaps;
        copyManyEntries(count, before);
        CancelClick watch(whileAppending, cancelAt);
        // References and not copies, so that they show what the handler has gathered by the time
        // the append returns.
        const QList<int>& values = watch.values;
        const bool& clicked = watch.clicked;
        dock().append(0);
        const qint64 longestGap = gaps.longestMs();
        watch.stop();
        QVERIFY(clicked);
        if (whileAppending) {
            // Progress must not run backwards, must move, and must stop short of the end, since a
            // task that finished was not cancelled.
            QVERIFY(std::is_sorted(values.cbegin(), values.cend()));
            QVERIFY(values.last() > values.first());
            QVERIFY(values.last() < count);
        }
        // The longest time without the event loop coming round, measured from before the copy
        // until the append has returned, so taking the entries back is part of it.
        QVERIFY2(longestGap < 3000, qPrintable(QString::number(longestGap)));
        QString difference = TestSupport::firstDifference(timelineXml(), before);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(model().rowCount(model().index(0)), existing + 3);
        QCOMPARE(stack().count(), 0);
        QCoreApplication::processEvents();
        // Events are run first, because a change of the title may be queued; it must not turn up
        // after the cancel.
        QVERIFY(!window().isWindowModified());
        QApplication::clipboard()->clear();
    }

    void manyEntriesPastedAtThePlayheadGoInOrderOrCancel_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("rippleAllTracks");
        QTest::newRow("finished") << false << false;
        QTest::newRow("finished, rippling all tracks") << false << true;
        QTest::newRow("cancelled") << true << false;
        QTest::newRow("cancelled, rippling all tracks") << true << true;
    }

    // Ctrl+V of a clip of many entries with the playhead inside a clip: the entries
    // go in there in order, the rest of the track after them, the other tracks
    // make room when all of them ripple, and an undo gives the timeline back.
    // Cancelled part way, the timeline, the undo stack and the window's title are
    // as before. The window answers all along.
    void manyEntriesPastedAtThePlayheadGoInOrderOrCancel()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, rippleAllTracks);
        const int count = 2000;
        newTimeline(2);
        KadrionSettings::singleton().setTimelineRippleAllTracks(rippleAllTracks);
        auto restore = qScopeGuard([] { KadrionSettings::singleton().setTimelineRippleAllTracks(false); });
        appendClip(0, m_blue, 0, 9);
        appendClip(0, m_red, 0, 19);
        appendClip(0, m_blue, 0, 9);
        appendClip(1, m_red, 0, 39);
        dock().setSelection({});
        dock().setCurrentTrack(0);
        // Frame 15 lies inside the red clip, which covers 10 to 29. The paste therefore has to cut
        // it into 5 and 15 frames.
        dock().setPosition(15);
        QString before;
        TestSupport::EventLoopGaps gaps;
        copyManyEntries(count, before);
        // A third of the way in, so there are entries both to take back and not yet placed. For
        // the runs that finish, -1 makes the watch leave the task alone.
        CancelClick watch(true, cancel ? count / 3 : -1);
        const QList<int>& values = watch.values;
        const bool& clicked = watch.clicked;
        window().activateWindow();
        // A key click goes through the normal road with its shortcuts, which needs an active
        // window and the focus on the view, unlike the keys sent straight to the window elsewhere.
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        dock().quickView()->setFocus();
        QTRY_VERIFY(dock().quickView()->hasFocus());
        QTest::keyClick(dock().quickView(), Qt::Key_V, Qt::ControlModifier);
        const qint64 longestGap = gaps.longestMs();
        watch.stop();
        QVERIFY2(longestGap < 3000, qPrintable(QString::number(longestGap)));
        if (cancel) {
            QVERIFY(clicked);
            QVERIFY(values.last() < count);
            const QString difference = TestSupport::firstDifference(timelineXml(), before);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            QCOMPARE(stack().count(), 0);
            QCoreApplication::processEvents();
            QVERIFY(!window().isWindowModified());
            QApplication::clipboard()->clear();
            return;
        }
        QCOMPARE(stack().count(), 1);
        QVERIFY(window().isWindowModified());
        waitForTheSelectedClipsFilters();
        const QString after = timelineXml();
        stack().undo();
        QString difference = TestSupport::firstDifference(timelineXml(), before);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        stack().redo();
        difference = TestSupport::firstDifference(timelineXml(), after);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // The saved project: the blue clip, the red one's first 5 frames, the
        // entries, the red one's other 15 frames and the last blue clip.
        const QString project = m_dir.filePath("many-pasted.mlt");
        QVERIFY(window().saveProjectXml(project, true));
        const QStringList entries = savedEntries(project, model().trackList().at(0).mlt_index);
        // Four more than were pasted: the blue clip, the two parts of the red one and the last
        // blue clip.
        QCOMPARE(entries.size(), count + 4);
        QCOMPARE(entries.at(0), QStringLiteral("blue.mp4 0+10"));
        QCOMPARE(entries.at(1), QStringLiteral("red.mp4 0+5"));
        for (int i = 0; i < count; ++i)
            QCOMPARE(entries.at(2 + i), QStringLiteral("#ff336699 %1+1").arg(i));
        QCOMPARE(entries.at(count + 2), QStringLiteral("red.mp4 5+15"));
        QCOMPARE(entries.at(count + 3), QStringLiteral("blue.mp4 0+10"));
        // When all tracks ripple, the clip of 40 frames on track 1 is cut at 15 as well, and its
        // other 25 frames start after the gap at 15 + 2000. Otherwise it is left whole.
        QCOMPARE(clipsOf(model(), 1),
                 rippleAllTracks ? QStringLiteral("0+15 %1+25").arg(15 + count) : QStringLiteral("0+40"));
        QApplication::clipboard()->clear();
    }

    // An overwrite of a clip of many entries goes in one by one with a Cancel button;
    // cancelled part way, the timeline, the undo stack and the window's title are as before.
    void manyEntriesOverwrittenCanBeCancelled()
    {
        const int count = 1500;
        newTimeline(1);
        appendClip(0, m_blue, 0, 9);
        appendClip(0, m_red, 0, 19);
        dock().setSelection({});
        QString before;
        // Called with no entries to clear the stack and the title and to record the timeline. The
        // clip for the overwrite is given directly and does not come from the clipboard.
        copyManyEntries(0, before);
        CancelClick watch(true, count / 3);
        // Frame 15 is inside the red clip, so the cancel has to give back what the first entries
        // have already replaced.
        dock().overwrite(0, 15, TestSupport::manyEntriesXml(count), false);
        watch.stop();
        QVERIFY(watch.clicked);
        QVERIFY(watch.values.last() < count - 1);
        const QString difference = TestSupport::firstDifference(timelineXml(), before);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(stack().count(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!window().isWindowModified());
    }

    void pastedClipXmlPassesTheClipCheck()
    {
        newTimeline(1);
        const QString victim = m_dir.filePath("precious.txt");
        TestSupport::writeFile(victim, "keep me");
        QApplication::clipboard()->setText(TestSupport::hostileClipXml("analysis", victim));
        QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
        dock().append(0);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+5"));
        QVERIFY(!timelineXml().contains(victim));
        QCOMPARE(TestSupport::readFile(victim), QByteArray("keep me"));

        // A pipe is refused before anything opens it; the window says so.
        const QString pipe = TestSupport::makePipe(m_dir.filePath("pasted pipe.mp4"));
        QVERIFY(!pipe.isEmpty());
        QApplication::clipboard()->setText(TestSupport::hostileClipXml("media", pipe));
        QTRY_VERIFY(window().sourceUpdatedAt() < window().clipboardUpdatedAt());
        QElapsedTimer timer;
        // Started before the paste, so the time spent looking at the clipboard's clip counts too.
        // The limit of 2500 ms is below the 3000 given to the opener, so a paste that waited for
        // the pipe to be opened would go over it.
        timer.start();
        {
            TestSupport::PipeOpener opener(pipe, 3000);
            dock().insert(-1, -1, QString(), true);
            QVERIFY2(timer.elapsed() < 2500, "the paste waited for the pipe");
        }
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+5"));
        // The one step is the first paste; the refused clip has added none.
        QCOMPARE(stack().count(), 1);
        QApplication::clipboard()->clear();
    }

    void dragsOfClipXmlReachTheView()
    {
        QSignalSpy dragging(&dock(), &TimelineDock::dragging);
        QSignalSpy dropped(&dock(), &TimelineDock::dropped);
        QSignalSpy accepted(&dock(), &TimelineDock::dropAccepted);
        QMimeData data;
        // The clip travels as XML under its own type, and the plain text beside it carries the
        // length in frames, which the dock passes on in its dragging signal for the view's drop
        // marker.
        data.setData("application/vnd.mlt+xml", "<mlt/>");
        data.setText("250");
        QDragEnterEvent enter(QPoint(200, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dock(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(QPoint(200, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dock(), &move);
        QVERIFY(!dragging.isEmpty());
        QCOMPARE(dragging.last().at(1).toInt(), 250);
        // A text that is not a number must give 0. The same event can be sent again, since it
        // points at the mime data and reads it anew.
        data.setText("many");
        QApplication::sendEvent(&dock(), &move);
        QCOMPARE(dragging.last().at(1).toInt(), 0);
        QDragLeaveEvent leave;
        // Leaving the dock ends the drag for the view, so dropped is sent, but no clip was
        // accepted. The real drop further down sends both signals.
        QApplication::sendEvent(&dock(), &leave);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(accepted.count(), 0);
        newTimeline(1);
        QApplication::sendEvent(&dock(), &enter);
        QDropEvent drop(QPointF(200, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dock(), &drop);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.first().first().toString(), QStringLiteral("<mlt/>"));
        QCOMPARE(dropped.count(), 2);
    }

    void setOutAtThePlayheadTrimsTheClipUnderIt()
    {
        newTimeline(1);
        appendClip(0, m_red, 0, 49);
        appendClip(0, m_blue, 0, 49);
        if (!mlt().isMultitrack())
            window().openCut(new Mlt::Producer(*model().tractor()));
        window().seekTimeline(75);
        QTRY_COMPARE(dock().position(), 75);
        dock().setCurrentTrack(0);
        // The blue clip covers 50 to 99. Its out point is set so that it ends just before the
        // playhead at 75, which leaves 25 frames.
        dock().trimClipAtPlayhead(true, false);
        QCOMPARE(stack().count(), 1);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50 50+25"));
        stack().undo();
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50 50+50"));
        stack().redo();
        // The O key on the Project tab does the same.
        appendClip(0, m_red, 0, 49);
        window().seekTimeline(100);
        QTRY_COMPARE(dock().position(), 100);
        QCOMPARE(window().player()->tabIndex(), Player::ProjectTabIndex);
        pressKey(Qt::Key_O);
        QCOMPARE(stack().count(), 2);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50 50+25 75+25"));
    }

    // A press on a clip's edge trims it and one on a top corner knob sets a fade;
    // the trim is one undo step.
    void clipEdgesTrimAndCornerKnobsFade_data()
    {
        QTest::addColumn<QPointF>("grab"); // in the clip, from its corners: negative x from the right
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("clips");
        QTest::addColumn<int>("fadeIn");
        QTest::addColumn<int>("fadeOut");
        // At 8 px a frame the clip is 400 px wide. A grab 2 px inside an edge takes the trim, and
        // one at 5 px from a top corner takes the knob of the fade. Dragging the left edge by 10
        // frames leaves a gap before the clip, which then starts at 10.
        QTest::newRow("left edge") << QPointF(2, 30) << 10 << "10+40 50+50" << 0 << 0;
        QTest::newRow("right edge") << QPointF(-2, 30) << -10 << "0+40 50+50" << 0 << 0;
        QTest::newRow("fade-in knob") << QPointF(5, 5) << 12 << "0+50 50+50" << 12 << 0;
        QTest::newRow("fade-out knob") << QPointF(-5, 5) << -8 << "0+50 50+50" << 0 << 8;
    }
    void clipEdgesTrimAndCornerKnobsFade()
    {
        QFETCH(QPointF, grab);
        QFETCH(int, frames);
        QFETCH(QString, clips);
        QFETCH(int, fadeIn);
        QFETCH(int, fadeOut);
        KadrionSettings::singleton().setTimelineSnap(false);
        newTimeline(1);
        appendClip(0, m_red, 0, 49);
        appendClip(0, m_blue, 0, 49);
        model().setScaleFactor(2.0);
        QQuickItem* root = dock().rootObject();
        // The "detailed" property tells that the clip's item is wide enough to have its edges and
        // knobs; a press before that would find nothing to take.
        QTRY_VERIFY(clipItem(root, 0, 0) && clipItem(root, 0, 0)->property("detailed").toBool());
        QQuickItem* first = clipItem(root, 0, 0);
        QTRY_VERIFY(first->width() > 100);
        const double px = root->property("pxPerFrame").toDouble();
        // A negative x is measured from the right edge: -2 on a clip of 400 px is 398.
        const QPointF from = first->mapToScene(QPointF(grab.x() < 0 ? first->width() + grab.x() : grab.x(), grab.y()));
        drag(dock().quickView(), from, from + QPointF(frames * px, 0));
        QTRY_COMPARE(clipsOf(model(), 0), clips);
        const QModelIndex clip = model().makeIndex(0, firstClipRow(model(), 0, 0));
        QCOMPARE(clip.data(MultitrackModel::FadeInRole).toInt(), fadeIn);
        QCOMPARE(clip.data(MultitrackModel::FadeOutRole).toInt(), fadeOut);
        if (!fadeIn && !fadeOut)
            QCOMPARE(stack().count(), 1);
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // A transition made by dragging an edge ends with its gesture: the next
    // edge dragged is a plain trim, not another transition.
    void aTrimAfterATransitionGestureIsAPlainTrim()
    {
        KadrionSettings::singleton().setTimelineSnap(false);
        newTimeline(1);
        appendClip(0, m_red, 10, 49);
        appendClip(0, m_blue, 10, 49);
        appendClip(0, m_red, 10, 49);
        model().setScaleFactor(2.0);
        QQuickItem* root = dock().rootObject();
        QQuickWidget* view = dock().quickView();
        QTRY_VERIFY(clipItem(root, 0, 1) && clipItem(root, 0, 1)->property("detailed").toBool());
        QTRY_VERIFY(clipItem(root, 0, 1)->width() > 50);
        const double px = root->property("pxPerFrame").toDouble();
        const QPointF second = clipItem(root, 0, 1)->mapToScene(QPointF(2, 30));
        // The second clip starts at 40 and is pulled 6 frames to the left over the first one. This
        // makes a transition in row 1 and moves the clips behind it down by one row.
        drag(view, second, second - QPointF(6 * px, 0));
        QTRY_COMPARE(stack().undoText(), QStringLiteral("Add transition"));
        QVERIFY(model().makeIndex(0, 1).data(MultitrackModel::IsTransitionRole).toBool());
        const QString withTransition = clipsOf(model(), 0);

        QTRY_VERIFY(clipItem(root, 0, 3) && clipItem(root, 0, 3)->property("detailed").toBool());
        const QPointF last = clipItem(root, 0, 3)->mapToScene(QPointF(2, 30));
        drag(view, last, last + QPointF(5 * px, 0));
        QTRY_COMPARE(stack().undoText(), QStringLiteral("Trim clip in point"));
        int transitions = 0;
        for (int row = 0; row < model().rowCount(model().index(0)); ++row)
            transitions += model().makeIndex(0, row).data(MultitrackModel::IsTransitionRole).toBool();
        QCOMPARE(transitions, 1);
        QStringList expected = withTransition.split(' ');
        // The third clip started at 80 with 40 frames. Its in point moves by 5, so it starts at 85
        // with 35; the entries before it must be as the first gesture left them.
        expected.last() = QStringLiteral("85+35");
        QCOMPARE(clipsOf(model(), 0), expected.join(' '));
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // Zoomed far out, clips too thin to touch are drawn by their track's strip,
    // not by items of their own; a press selects one, and the one under the
    // mouse gets its item, which then moves it.
    void thinClipsAreDrawnByTheirTrackAndTakenByTheMouse()
    {
        KadrionSettings::singleton().setTimelineSnap(false);
        newTimeline(1);
        for (int i = 0; i < 6; ++i)
            appendClip(0, i % 2 ? m_blue : m_red, 0, 39);
        dock().setSelection({});
        QQuickItem* root = dock().rootObject();
        QQuickItem* strip = itemOfType(root, "TimelineClipStrip");
        QVERIFY(strip);
        model().setScaleFactor(0.5); // 0.125 px a frame: each clip 5 px wide
        QTRY_COMPARE(strip->property("boxCount").toInt(), 6);
        for (int row = 0; row < 6; ++row) {
            QQuickItem* clip = clipItem(root, 0, row);
            QVERIFY(!clip || !clip->isVisible());
        }
        QQuickWidget* view = dock().quickView();
        // Turns a frame into a point of the view. Frame 60 is in the middle of the second clip,
        // which covers 40 to 79, and frame 220 in the middle of the sixth.
        auto at = [strip](int frame) { return strip->mapToScene(QPointF(frame * 0.125, strip->height() / 2)); };
        QTRY_COMPARE(view->grabFramebuffer().pixelColor(at(60).toPoint()), QColor("#3f6ea8"));
        TestSupport::screenshot(&dock(), "timelinedock-zoomed-out");

        sendMouse(view, QEvent::MouseButtonPress, at(60), Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, at(60), Qt::NoButton);
        QTRY_COMPARE(pointsText(dock().selection()), QStringLiteral("(1,0)"));
        QTRY_VERIFY(clipItem(root, 0, 1) && clipItem(root, 0, 1)->isVisible());

        // A hover without a button, so that the sixth clip gets an item before it is pressed; the
        // drag is then taken by that item and not by the strip.
        sendMouse(view, QEvent::MouseMove, at(220), Qt::NoButton);
        QTRY_VERIFY(clipItem(root, 0, 5) && clipItem(root, 0, 5)->isVisible()
                    && clipItem(root, 0, 5)->property("detailed").toBool());
        // 40 px at 0.125 px a frame are 320 frames, so the clip goes from 200 to 520.
        drag(view, at(220), at(220) + QPointF(40, 0));
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("0+40 40+40 80+40 120+40 160+40 520+40"));

        model().setScaleFactor(2.0);
        QTRY_COMPARE(strip->property("boxCount").toInt(), 0);
        QTRY_VERIFY(clipItem(root, 0, 0) && clipItem(root, 0, 0)->isVisible());
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // A track has items for the clips in view only: scrolling hands the items of
    // clips that leave to the clips that come, each placed on its clip, and an
    // item stays with its clip when rows are inserted before it.
    void clipItemsAreHandedOnAsTheViewScrolls()
    {
        KadrionSettings::singleton().setTimelineSnap(false);
        const int clips = 60;
        redAndBlueClipsAtTheStart(clips);
        QQuickItem* root = dock().rootObject();
        QQuickItem* pool = itemOfType(root, "TimelineClipPool");
        QQuickItem* flick = root->findChild<QQuickItem*>("tracksFlickable");
        QVERIFY(pool);
        QTRY_VERIFY(clipItem(root, 0, 0) && clipItem(root, 0, 0)->isVisible());
        const double px = root->property("pxPerFrame").toDouble();
        const double clipWidth = 25 * px;
        const double end = flick->property("contentWidth").toDouble() - flick->width();
        // Steps of 370 px do not fit the clips of 100 px, so the view comes to rest with clips cut
        // at its edges in different places.
        for (double x = 0; x <= end; x += 370) {
            flick->setProperty("contentX", x);
            const int last = std::min(clips - 1, int((x + flick->width()) / clipWidth));
            for (int row = int(x / clipWidth); row <= last; ++row) {
                QTRY_VERIFY2(clipItem(root, 0, row) && clipItem(root, 0, row)->isVisible(), qPrintable(QString::number(row)));
                QCOMPARE(clipItem(root, 0, row)->x(), row * clipWidth);
                QCOMPARE(clipItem(root, 0, row)->width(), clipWidth);
            }
        }
        // As many clips as fit in the view plus one cut at either side. More items than that would
        // mean that those of clips out of view pile up.
        const int inView = int(flick->width() / clipWidth) + 2;
        QVERIFY2(pool->property("itemCount").toInt() <= inView,
                 qPrintable(QString::number(pool->property("itemCount").toInt())));

        flick->setProperty("contentX", 0);
        QTRY_VERIFY(clipItem(root, 0, 1) && clipItem(root, 0, 1)->isVisible());
        QQuickItem* second = clipItem(root, 0, 1);
        Mlt::Producer clip(mlt().profile(), m_blue.toUtf8().constData());
        clip.set_in_and_out(0, 4);
        model().insertClip(0, clip, 0, false, false);
        // The same item must follow its clip. A clip of 5 frames put in front makes the second
        // clip row 2 and moves its start from 25 to 30.
        QTRY_COMPARE(second->property("clipIndex").toInt(), 2);
        QTRY_COMPARE(second->x(), 30 * px);
        QCOMPARE(second->property("start").toInt(), 30);
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // Items handed on to other clips show the pictures of the clips they show now.
    void picturesFollowTheirClipsAsTheViewScrolls()
    {
        KadrionSettings::singleton().setTimelineShowThumbnails(true);
        const int clips = 40;
        redAndBlueClipsAtTheStart(clips);
        QQuickItem* root = dock().rootObject();
        QQuickItem* flick = root->findChild<QQuickItem*>("tracksFlickable");
        const double clipWidth = 100;
        for (double x : {0.0, 1450.0, 2900.0}) {
            flick->setProperty("contentX", x);
            // Leaves out the clips at the edges of the view, which may be cut so that the point
            // looked at is off screen. For x = 1450 the first one checked is clip 15, which starts
            // at 1500.
            const int first = int(x / clipWidth) + 1;
            const int last = std::min(clips - 1, int((x + flick->width()) / clipWidth) - 1);
            QVERIFY(last > first);
            QString wrong;
            auto picturesMatch = [&] {
                const QImage view = dock().quickView()->grabFramebuffer();
                wrong.clear();
                for (int row = first; row <= last; ++row) {
                    QQuickItem* item = clipItem(root, 0, row);
                    if (!item || !item->isVisible())
                        return false;
                    // One point right of the middle and in the upper part of the clip, where its
                    // pictures are drawn.
                    const QPoint at = item->mapToScene(QPointF(item->width() * 0.6, item->height() * 0.3)).toPoint();
                    const QColor colour = view.pixelColor(at);
                    // The encoded video is not pure red or blue, so one channel has to lead the
                    // other by more than 80. Even rows are red and odd ones blue; an item that
                    // still shows the picture of its former clip fails when that clip had the
                    // other colour.
                    const bool red = colour.red() > colour.blue() + 80;
                    const bool blue = colour.blue() > colour.red() + 80;
                    if (row % 2 ? !blue : !red)
                        wrong += QStringLiteral("clip %1 shows %2; ").arg(row).arg(colour.name());
                }
                return wrong.isEmpty();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(picturesMatch(), qPrintable(wrong), 10000);
        }
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // Each picture shows a frame under it; a small zoom keeps most pictures.
    void aZoomKeepsThePicturesOfFramesStillUnderThem()
    {
        KadrionSettings::singleton().setTimelineShowThumbnails(true);
        newTimeline(1);
        appendClip(0, m_video, 0, 99);
        dock().setSelection({});
        dock().setPosition(0);
        QQuickItem* root = dock().rootObject();
        auto pictures = [&] {
            // Guarded pointers turn null when the view destroys an item, which is how the pictures
            // that outlive the zoom are counted afterwards.
            QList<QPointer<QQuickItem>> found;
            std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
                if (item->inherits("TimelineImage"))
                    found << item;
                for (QQuickItem* child : item->childItems())
                    collect(child);
            };
            if (QQuickItem* clip = clipItem(root, 0, 0))
                collect(clip);
            return found;
        };
        auto underThem = [&](const QList<QPointer<QQuickItem>>& shown) {
            const double px = root->property("pxPerFrame").toDouble();
            for (QQuickItem* picture : shown) {
                const int frame = picture->property("inPoint").toInt();
                // The picture's frame has to lie between the frames at its two edges, with one
                // frame allowed on both sides for rounding.
                if (frame < picture->x() / px - 1 || frame > (picture->x() + picture->width()) / px + 1)
                    return false;
            }
            return !shown.isEmpty();
        };
        model().setScaleFactor(std::cbrt(9.0)); // 9 px a frame
        QTRY_VERIFY(pictures().size() >= 8 && underThem(pictures()));
        const QList<QPointer<QQuickItem>> before = pictures();
        const double pxBefore = root->property("pxPerFrame").toDouble();
        model().setScaleFactor(std::cbrt(9.3));
        // The zoom reaches the view a moment later. Without this wait the old pictures would still
        // match the old scale, and the check after it would pass too early.
        QTRY_VERIFY_WITH_TIMEOUT(root->property("pxPerFrame").toDouble() != pxBefore, 20000);
        QTRY_VERIFY(underThem(pictures()));
        const int kept = int(std::count_if(before.cbegin(), before.cend(), [](const QPointer<QQuickItem>& p) { return !p.isNull(); }));
        QVERIFY2(kept * 2 >= before.size(), qPrintable(QString("%1 of %2 kept").arg(kept).arg(before.size())));
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // Zoomed in, a minute-long clip is far wider than a texture can be: the view
    // shows its pictures and sound wherever it is scrolled to.
    void aLongClipZoomedInShowsPicturesAndSoundInTheView()
    {
        KadrionSettings::singleton().setTimelineShowThumbnails(true);
        KadrionSettings::singleton().setTimelineShowWaveforms(true);
        const QString minute = TestSupport::makeVideo(m_dir.filePath("media/minute.mp4"), 60.0, "176x144");
        QVERIFY(!minute.isEmpty());
        newTimeline(1);
        appendClip(0, minute, 0, 1499);
        dock().setSelection({});
        QTRY_VERIFY_WITH_TIMEOUT(model().makeIndex(0, 0).data(MultitrackModel::AudioLevelsRole).isValid(), 30000);
        QQuickItem* root = dock().rootObject();
        QQuickItem* flick = root->findChild<QQuickItem*>("tracksFlickable");
        // 3.5 cubed is about 42.9 px a frame, so the clip's 1500 frames are more than 64000 px
        // wide.
        model().setScaleFactor(3.5);
        dock().setPosition(0);
        QTRY_VERIFY(clipItem(root, 0, 0) && clipItem(root, 0, 0)->width() > 60000);
        flick->setProperty("contentX", 30000.0);
        QQuickItem* clip = clipItem(root, 0, 0);
        QTRY_VERIFY(itemOfType(clip, "TimelineWaveform"));
        const QPointF viewTop = flick->mapToScene(QPointF(0, 0));
        // The part of the view that the clip fills: as wide as the view and not as the clip, which
        // reaches far beyond it on both sides once scrolled to 30000.
        const QRectF shown(QPointF(viewTop.x(), clip->mapToScene(QPointF(0, 0)).y()),
                           QSizeF(flick->width(), clip->height()));
        int bars = 0;
        auto drawn = [&] {
            const QImage view = dock().quickView()->grabFramebuffer();
            const QImage part = view.copy(shown.toRect());
            bars = 0;
            const QColor bar("#9ec4ee");
            for (int y = part.height() / 2; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x) {
                    const QColor c = part.pixelColor(x, y);
                    // The sum of the three channel differences is compared with 24, and the
                    // result, 0 or 1, is added to the count. Smoothed edges of the bars are thus
                    // partly counted, and other colours are not.
                    bars += std::abs(c.red() - bar.red()) + std::abs(c.green() - bar.green())
                                + std::abs(c.blue() - bar.blue()) < 24;
                }
            // Pictures at both ends of the view.
            const int third = part.width() / 3;
            return bars > 100 && TestSupport::colourCount(part.copy(0, 0, third, part.height() / 2)) > 20
                   && TestSupport::colourCount(part.copy(2 * third, 0, third, part.height() / 2)) > 20;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(drawn(), qPrintable(QString("%1 bar pixels").arg(bars)), 15000);
        const double soundWidth = itemOfType(clip, "TimelineWaveform")->width();
        // The sound's item may be wider than the view by one step at either side, but must not
        // grow with the clip. This is what keeps it within the size of a texture.
        QVERIFY2(soundWidth <= flick->width() + 2 * TimelineClipPool::kShownStep, qPrintable(QString::number(soundWidth)));
        TestSupport::screenshot(&dock(), "timelinedock-long-clip-zoomed-in");
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // A clip trimmed thinner than the clips that get an item keeps its item, and
    // so the gesture, to the end.
    void aClipTrimmedThinKeepsItsItemToTheEndOfTheGesture()
    {
        KadrionSettings::singleton().setTimelineSnap(false);
        newTimeline(1);
        appendClip(0, m_red, 0, 24);
        appendClip(0, m_blue, 0, 24);
        dock().setSelection({});
        model().setScaleFactor(std::cbrt(2.0)); // 2 px a frame: each clip 50 px wide
        QQuickItem* root = dock().rootObject();
        QTRY_VERIFY(clipItem(root, 0, 0) && clipItem(root, 0, 0)->property("detailed").toBool());
        QQuickItem* first = clipItem(root, 0, 0);
        QTRY_COMPARE(first->width(), 50.0);
        const QPointF from = first->mapToScene(QPointF(first->width() - 2, first->height() / 2));
        // 30 px at 2 px a frame take 15 frames off, so the clip ends 20 px wide and 10 frames
        // long. The gesture crosses the width below which a clip would be drawn by its track.
        drag(dock().quickView(), from, from - QPointF(30, 0));
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("0+10 25+25"));
        QCOMPARE(stack().count(), 1);
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // Mouse and keys on the view: three clips, a trim, a move, a transition, a
    // split, two undos and a save that melt plays with the expected length.
    void anEditByHandSavesAProjectMeltPlays()
    {
        if (model().tractor())
            model().close();
        stack().clear();
        KadrionSettings::singleton().setTimelineSnap(false);
        for (const QString& path : {m_red, m_blue, m_video}) {
            openSource(path);
            mlt().producer()->set_in_and_out(0, 49);
            pressKey(Qt::Key_A);
        }
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("0+50 50+50 100+50"));
        QQuickWidget* view = dock().quickView();
        QQuickItem* root = dock().rootObject();
        view->setFocus();
        // Trim the last clip's end by dragging its right edge to the left.
        QTRY_VERIFY(clipItem(root, 0, 2));
        QQuickItem* last = clipItem(root, 0, 2);
        const double px = root->property("pxPerFrame").toDouble();
        QPointF edge = last->mapToScene(QPointF(last->width() - 2, last->height() / 2));
        // To the left by 10 frames, so the last clip keeps 40 of its 50 frames and ends at 140.
        drag(view, edge, edge - QPointF(10 * px, 0));
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("0+50 50+50 100+40"));
        // Move the first clip onto a new place after the others.
        QQuickItem* first = clipItem(root, 0, 0);
        QPointF body = first->mapToScene(QPointF(first->width() / 2, first->height() / 2));
        // The first clip goes from 0 to 160, past the end of the others, and leaves a blank of 50
        // frames at the start. The rows shift, which is why the next clip is looked up by its
        // place among the clips.
        drag(view, body, body + QPointF(160 * px, 0));
        QTRY_COMPARE(clipsOf(model(), 0), QStringLiteral("50+50 100+40 160+50"));
        // Drag the moved clip back so it overlaps the one before: a transition.
        QQuickItem* moved = clipItem(root, 0, firstClipRow(model(), 0, 2));
        QVERIFY(moved);
        body = moved->mapToScene(QPointF(moved->width() / 2, moved->height() / 2));
        // From 160 back to 130, where the clip before still has 10 frames to go. The overlap
        // becomes a transition, which takes the third place among the clips.
        drag(view, body, body - QPointF(30 * px, 0));
        QTRY_VERIFY(model().index(firstClipRow(model(), 0, 2), 0, model().index(0))
                        .data(MultitrackModel::IsTransitionRole)
                        .toBool());
        const int afterTransition = stack().count();
        // Split the second clip at the playhead with the S key.
        window().seekTimeline(70);
        QTRY_COMPARE(dock().position(), 70);
        pressKey(Qt::Key_S);
        QCOMPARE(stack().count(), afterTransition + 1);
        // Undo the split and the transition.
        QTest::keyClick(&window(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&window(), Qt::Key_Z, Qt::ControlModifier);
        // The position and not the count, since undone steps stay on the stack for a redo. One
        // below the value taken after the transition means that both the split and the transition
        // are undone.
        QTRY_COMPARE(stack().index(), afterTransition - 1);
        QCOMPARE(stack().index(), afterTransition - 1);
        QCOMPARE(clipsOf(model(), 0), QStringLiteral("50+50 100+40 160+50"));
        // The clips put back by the undos are shown again, with no warning from the view.
        QTRY_VERIFY(clipItem(root, 0, firstClipRow(model(), 0, 2))
                    && clipItem(root, 0, firstClipRow(model(), 0, 2))->isVisible());
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
        TestSupport::screenshot(&window(), "timelinedock-edited");
        const QString project = m_dir.filePath("edited.mlt");
        QVERIFY(window().saveProjectXml(project, true));
        QDomDocument document;
        QVERIFY(document.setContent(TestSupport::readFile(project)));
        QString errors;
        QVERIFY2(TestSupport::meltPlays(project, &errors), qPrintable(errors));
        Mlt::Producer saved(mlt().profile(), "xml", project.toUtf8().constData());
        QVERIFY(saved.is_valid());
        // The last clip starts at 160 and has 50 frames, so the project is 210 frames long, the
        // blanks included.
        QCOMPARE(saved.get_length(), 210);
    }

    // Levels come at 25 per second of the source whatever the project's rate.
    void aWaveformTakesItsClipsProjectFrames()
    {
        KadrionSettings::singleton().setTimelineShowWaveforms(true);
        if (model().tractor())
            model().close();
        mlt().setProfile("atsc_720p_30");
        // The later cases run at the default rate, whatever this one finds.
        auto restore = qScopeGuard([this] {
            model().close();
            mlt().setProfile(QString());
        });
        newTimeline(0, 1);
        // At 30 frames a second the sound of 2 seconds has 60 frames, and the clip is its second
        // half.
        appendClip(0, m_audio, 30, 59);
        QQuickItem* root = dock().rootObject();
        QTRY_VERIFY_WITH_TIMEOUT(model().makeIndex(0, 0).data(MultitrackModel::AudioLevelsRole).isValid(), 20000);
        QTRY_VERIFY(clipItem(root, 0, 0) && itemOfType(clipItem(root, 0, 0), "TimelineWaveform"));
        QQuickItem* waveform = itemOfType(clipItem(root, 0, 0), "TimelineWaveform");
        // The waveform gets its range in frames of the project, unscaled: 30 for the in point and
        // 60, one past the clip's last frame, for the end.
        QCOMPARE(waveform->property("inPoint").toInt(), 30);
        QCOMPARE(waveform->property("outPoint").toInt(), 60);
    }
};

// Provides main with a QApplication, which the widgets need. The moc output is included after it
// because the test class, with its Q_OBJECT, is declared in a source file and not in a header.
QTEST_MAIN(TestTimelineDock)
#include "tst_timelinedock.moc"
