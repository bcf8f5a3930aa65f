/*
 * Qt Test cases that rebuild the timeline in one shared main window, send pointer or key input at
 * screen points, and compare the outcome with text such as "0+25 50+25". newTimeline fixes the
 * zoom and onTrack turns a track and frame into a screen point at that zoom. The model and the Qt
 * Quick item tree are then read back separately, so a clip stored in one place and drawn in
 * another shows up as a difference. Input takes effect through the event loop, which is why its
 * results are mostly polled with the QTRY macros. The window, media bin, settings and generated
 * videos outlive a single test.
 */
#include <QAbstractItemView>
#include <QDrag>
#include <QMouseEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <Mlt.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "docks/timelinedock.h"
#include "glwidget.h"
#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "settings.h"
#include "testsupport.h"
#include "xinput.h"

using TestSupport::mlt;
using TestSupport::window;

// The timeline as a hand uses it: drags onto it and along it, its fade handles,
// its menu and its name field, through the X server; then what the view draws
// and what the model holds.
namespace {

// Places on a track as "start+length", left to right.
QString spans(QList<QPair<int, int>> places)
{
    // The list is taken by value, so sorting leaves the caller's copy alone. It also makes the
    // text independent of the order in which items were found: (40,50) and (0,25) give "0+25
    // 40+50".
    std::sort(places.begin(), places.end());
    QStringList parts;
    for (const auto& place : qAsConst(places))
        parts << QStringLiteral("%1+%2").arg(place.first).arg(place.second);
    // An empty list gives an empty string, which is how an empty track compares.
    return parts.join(' ');
}

// Every item of the visual tree below item that passes the test.
void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& test, QList<QQuickItem*>& found)
{
    // The item itself is tested before its children, and a failing item does not stop the descent,
    // so matches come out parents first from any depth.
    if (test(item))
        found << item;
    for (QQuickItem* child : item->childItems())
        collect(child, test, found);
}

// Where the view draws the clips of a track, in frames.
QString drawnClips(QQuickItem* root, int track, double pxPerFrame)
{
    // Positions come from the items' own geometry, not from the model, which is what makes the
    // comparison with clipsOf meaningful.
    QList<QQuickItem*> items;
    // A valid "clipName" property marks an item as a clip. The index must not be negative, and
    // hidden items are left out because only what is on show counts.
    collect(root, [track](QQuickItem* item) {
        return item->property("clipName").isValid() && item->property("trackIndex").toInt() == track
               && item->property("clipIndex").toInt() >= 0 && item->isVisible();
    }, items);
    // Pixels become frames by division and rounding: at 2 px a frame, x 100 and width 50 read as
    // "50+25". The x is relative to the parent item, so this holds while that parent starts at
    // frame 0.
    QList<QPair<int, int>> places;
    for (QQuickItem* item : qAsConst(items))
        places.append({int(std::lround(item->x() / pxPerFrame)), int(std::lround(item->width() / pxPerFrame))});
    return spans(places);
}

// Returns null when no visible item matches, for instance before the view has built it, so callers
// either poll for it or check the pointer.
QQuickItem* clipItemOf(QQuickItem* root, int track, int row)
{
    QList<QQuickItem*> items;
    collect(root, [track, row](QQuickItem* item) {
        return item->property("clipName").isValid() && item->property("trackIndex").toInt() == track
               && item->property("clipIndex").toInt() == row && item->isVisible();
    }, items);
    return items.value(0);
}

// A window of another kind, as a file manager or another editor is: a press and a
// move on it drag its file, or its clip XML when it has some.
class FileSource : public QWidget
{
public:
    explicit FileSource(const QString& path, const QByteArray& clipXml = QByteArray())
        : m_path(path)
        , m_clipXml(clipXml)
    {
        // The place on the screen is fixed, so the source stays clear of the timeline only on a
        // screen that is wide enough: it covers x 1700 to 1819.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(1700, 40, 120, 80);
    }

protected:
    // The press only records its point; the drag begins in mouseMoveEvent once the pointer has
    // gone far enough.
    void mousePressEvent(QMouseEvent* event) override { m_pressed = event->pos(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A null point stands for "no press pending". Moves shorter than the platform's drag
        // distance are ignored, as for an ordinary click.
        if (m_pressed.isNull() || (event->pos() - m_pressed).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared before exec, which runs its own event loop until the drop: a further move
        // handled meanwhile must not start a second drag.
        m_pressed = QPoint();
        // The QDrag takes ownership of the mime data, and Qt disposes of the QDrag itself after
        // the drag, so neither is deleted here.
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        if (m_clipXml.isEmpty())
            data->setUrls({QUrl::fromLocalFile(m_path)});
        else
            data->setData(QStringLiteral("application/vnd.mlt+xml"), m_clipXml);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

private:
    // With m_clipXml empty the drag offers m_path as a file URL; otherwise only the XML is offered
    // and the path is not used.
    QString m_path;
    QByteArray m_clipXml;
    QPoint m_pressed;
};

} // namespace

// Each test calls newTimeline first, but the media bin and settings carry over from one test to
// the next. Tests that count undo steps clear the stack after their setup, so that only the
// gesture is counted.
class TestTimelineGestures : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("timelinegestures-XXXXXX")};
    // Paths of the generated videos, filled once in initTestCase and shared by the tests; the
    // files live in m_dir and go away with it.
    QString m_red;
    QString m_blue;
    QString m_tone;

    // These accessors look their object up on every call and keep no pointer, so they follow the
    // window if it replaces one.
    TimelineDock& dock() { return *window().timelineDock(); }
    MultitrackModel& model() { return *dock().model(); }
    QUndoStack& stack() { return *window().undoStack(); }
    QQuickWidget* view() { return dock().quickView(); }
    // Found by object name in the loaded QML, so the root object must exist first; initTestCase
    // waits for it.
    QQuickItem* tracks() { return dock().rootObject()->findChild<QQuickItem*>("tracksFlickable"); }
    double pxPerFrame() { return dock().rootObject()->property("pxPerFrame").toDouble(); }
    int trackHeight() { return model().trackHeight(); }

    // The screen point of a frame on a track, in the middle of its height.
    QPoint onTrack(int track, double frame, double heightShare = 0.5)
    {
        // The point is computed in the flickable's content, then mapped to the scene and to the
        // screen, so scrolling is taken into account. At 2 px a frame, frame 40 on track 0 is x 80
        // at half a track height.
        QQuickItem* flick = tracks();
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const QPointF local(frame * pxPerFrame(), (track + heightShare) * trackHeight());
        return view()->mapToGlobal(content->mapToScene(local).toPoint());
    }

    // The window shown and active, a timeline of the given tracks, 4 px a frame, at its start.
    void newTimeline(int videoTracks, int audioTracks = 0)
    {
        TestSupport::newTimeline(videoTracks, audioTracks);
        dock().setSelection({});
        // The zoom is the cube of the scale factor in the values used here: the cube root of 2
        // gives 2 px a frame, and the cube root of 0.5 gives 0.5.
        model().setScaleFactor(std::cbrt(2.0));
        dock().setPosition(0);
        // Both values are awaited because onTrack reads them from the view; a point taken before
        // they settle would aim at another frame.
        QTRY_COMPARE(tracks()->property("contentX").toDouble(), 0.0);
        QTRY_COMPARE(pxPerFrame(), 2.0);
    }

    void appendClip(int track, const QString& path, int in, int out)
    {
        // In and out are both inclusive, so 0 to 24 is 25 frames. A failed QVERIFY leaves only
        // this helper: the failure is recorded, but the calling test goes on.
        Mlt::Producer clip(mlt().profile(), path.toUtf8().constData());
        QVERIFY(clip.is_valid());
        clip.set_in_and_out(in, out);
        model().appendClip(track, clip, false);
        QCoreApplication::processEvents();
    }

    // An entry of the view's open menu, once the menu takes clicks.
    QQuickItem* menuEntry(const QString& text)
    {
        // An entry can be visible while its menu is still opening, so "opened" is checked as well;
        // until then the result is null and the caller tries again.
        const QList<QObject*> objects = dock().rootObject()->findChildren<QObject*>();
        const bool open = std::any_of(objects.cbegin(), objects.cend(), [](QObject* object) {
            return object->inherits("QQuickMenu") && object->property("opened").toBool();
        });
        QList<QQuickItem*> entries;
        // The search starts at the window's content item, not at the dock's root object, because
        // Qt Quick popups are shown in an overlay outside the root object's tree.
        collect(view()->quickWindow()->contentItem(), [&text](QQuickItem* item) {
            return item->inherits("QQuickMenuItem") && item->isVisible() && item->property("text").toString() == text;
        }, entries);
        return open ? entries.value(0) : nullptr;
    }

    // Key presses sent through the X server go to the window that has the focus, so this comes
    // before typing.
    void activate()
    {
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
    }

    // The media page shown, with one clip in its bin (the blue one, when it was empty).
    void showMediaPageWithOneClip()
    {
        // The bin is kept between tests, so the clip is added only when the bin is empty. Frames
        // 10 to 59 make it 50 frames long with an in point other than 0, which lets a test see
        // whether the points survive. A bin that already held two clips would fail the wait below.
        window().onPlaylistDockTriggered(true);
        PlaylistWd* page = window().mediaPage();
        QVERIFY(page);
        if (page->currentView()->model()->rowCount() == 0)
            TestSupport::appendToBin(window(), m_blue, 10, 59);
        QTRY_COMPARE(page->currentView()->model()->rowCount(), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(XInput::available());
        // The app data folder is set before the settings are first used here and before the window
        // is first asked for, so both start from the temporary folder.
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        KadrionSettings::singleton().setAskOutputFilter(false);
        // The tests expect exact frames, such as a drop at 30 starting at 30; snapping could pull
        // a clip to a nearby edge instead.
        KadrionSettings::singleton().setTimelineSnap(false);
        m_red = TestSupport::makeColorVideo(m_dir.filePath("media/red.mp4"), "red", 4.0, "176x144");
        m_blue = TestSupport::makeColorVideo(m_dir.filePath("media/blue.mp4"), "blue", 4.0, "176x144");
        m_tone = TestSupport::makeVideo(m_dir.filePath("media/tone.mp4"), 4.0, "176x144");
        QVERIFY(!m_red.isEmpty() && !m_blue.isEmpty() && !m_tone.isEmpty());
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // The other helpers read properties of the QML root, so nothing may use them until it is
        // loaded.
        QTRY_VERIFY(dock().rootObject());
        activate();
    }

    void cleanupTestCase()
    {
        TestSupport::endWindowTest();
        dock().unloadView();
    }

    // A clip of the media bin, or of the Source player's picture, dragged onto a
    // track lands there, with its points, as one undo step; the bin keeps it.
    void aDraggedClipLandsWhereItIsDropped_data()
    {
        // The frame is where the pointer lets go and becomes the clip's start. The clip runs from
        // 10 to 59, hence the "+50": dropped at 40 behind a 25-frame clip it gives "0+25 40+50".
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QString>("after");
        QTest::newRow("bin onto V1 after its clip") << "bin" << 0 << 40 << "0+25 40+50";
        QTest::newRow("bin onto an empty V2") << "bin" << 1 << 30 << "30+50";
        QTest::newRow("player onto V1 after its clip") << "player" << 0 << 60 << "0+25 60+50";
        QTest::newRow("player onto an empty V2") << "player" << 1 << 20 << "20+50";
    }
    void aDraggedClipLandsWhereItIsDropped()
    {
        QFETCH(QString, source);
        QFETCH(int, track);
        QFETCH(int, frame);
        QFETCH(QString, after);
        newTimeline(2);
        appendClip(0, m_red, 0, 24);
        showMediaPageWithOneClip();
        PlaylistWd* page = window().mediaPage();
        // Checked again here because a QVERIFY failing inside the helper does not end this test,
        // and page is used from now on.
        QVERIFY(page && page->currentView()->model()->rowCount() == 1);
        QPoint from;
        if (source == "bin") {
            QAbstractItemView* bin = page->currentView();
            QTRY_VERIFY(bin->isVisible());
            from = bin->viewport()->mapToGlobal(bin->visualRect(bin->model()->index(0, 0)).center());
        } else {
            // The player is given the same points, 10 to 59, as the bin's clip, so both sources
            // can share the checks below.
            Mlt::Producer clip(mlt().profile(), m_blue.toUtf8().constData());
            clip.set_in_and_out(10, 59);
            window().openCut(new Mlt::Producer(clip), false);
            QTRY_VERIFY(mlt().isSeekableClip());
            QWidget* picture = mlt().videoWidget();
            QTRY_VERIFY(picture->isVisible());
            from = picture->mapToGlobal(picture->rect().center());
        }
        // Cleared after the setup, so the count of 1 below belongs to the drop alone and a single
        // undo must bring back the earlier state.
        stack().clear();
        const QString before = TestSupport::clipsOf(model(), track);
        QVERIFY(XInput::drag(from, onTrack(track, frame), 16));
        QTRY_COMPARE(TestSupport::clipsOf(model(), track), after);
        // Each case drops the clip behind whatever the track holds, so it is the track's last row.
        const QModelIndex dropped = model().index(model().rowCount(model().index(track)) - 1, 0, model().index(track));
        QCOMPARE(dropped.data(MultitrackModel::InPointRole).toInt(), 10);
        QCOMPARE(dropped.data(MultitrackModel::OutPointRole).toInt(), 59);
        QCOMPARE(stack().count(), 1);
        QCOMPARE(page->currentView()->model()->rowCount(), 1);
        stack().undo();
        QCOMPARE(TestSupport::clipsOf(model(), track), before);
    }

    // A file dragged in from another window lands where it is dropped, as one undo step.
    void aFileDraggedInLandsWhereItIsDropped()
    {
        newTimeline(2);
        appendClip(0, m_red, 0, 24);
        FileSource source(m_blue);
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        stack().clear();
        QVERIFY(XInput::drag(source.mapToGlobal(source.rect().center()), onTrack(1, 30), 16));
        // A plain file brings no points, so the whole video lands: 4 seconds as 100 frames, that
        // is 25 frames a second.
        QTRY_COMPARE(TestSupport::clipsOf(model(), 1), QStringLiteral("30+100"));
        QCOMPARE(stack().count(), 1);
        stack().undo();
        QCOMPARE(TestSupport::clipsOf(model(), 1), QString());
    }

    // Clip XML of another program that brings a parameter its filter does not know is
    // refused where it is dropped, and the window says why; nothing lands, nothing is written.
    void aClipRefusedFromOutsideSaysWhyWhereItIsDropped_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("media page") << "media page";
        QTest::newRow("timeline") << "timeline";
    }
    void aClipRefusedFromOutsideSaysWhyWhereItIsDropped()
    {
        QFETCH(QString, target);
        newTimeline(2);
        // The filter's "filename" parameter names this file. Its bytes are compared at the end to
        // show that the refused clip did not write to it.
        const QString canary = m_dir.filePath("canary.txt");
        TestSupport::writeFile(canary, "canary bytes");
        // A 50-frame red colour producer that is ordinary apart from the one filter parameter, so
        // the refusal can be pinned to that parameter.
        const QString xml = "<mlt><producer id=\"p\"><property name=\"resource\">red</property><property "
                            "name=\"mlt_service\">color</property><property name=\"length\">50</property>"
                            "<filter><property name=\"mlt_service\">brightness</property><property "
                            "name=\"filename\">" + canary + "</property></filter></producer></mlt>";
        showMediaPageWithOneClip();
        PlaylistWd* page = window().mediaPage();
        QVERIFY(page && page->currentView()->model()->rowCount() == 1);
        QAbstractItemView* bin = page->currentView();
        QTRY_VERIFY(bin->isVisible());
        // Taken before the drop, so the check at the end covers the bin whichever target the row
        // uses.
        const int rows = bin->model()->rowCount();
        Mlt::Producer clip(mlt().profile(), m_blue.toUtf8().constData());
        window().openCut(new Mlt::Producer(clip), false);
        QTRY_VERIFY(mlt().isSeekableClip());
        const QPoint to = target == "timeline" ? onTrack(1, 30) : bin->viewport()->mapToGlobal(bin->viewport()->rect().center());
        FileSource source(QString(), xml.toUtf8());
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        // Both rows expect the same message in the same window, so an old one has to go or the
        // wait could end on the previous row's text.
        window().statusBar()->clearMessage();
        QVERIFY(XInput::drag(source.mapToGlobal(source.rect().center()), to, 16));
        QTRY_VERIFY_WITH_TIMEOUT(window().statusBar()->currentMessage().startsWith("The dropped clip was refused: "),
                                 15000);
        QVERIFY2(window().statusBar()->currentMessage().contains(
                     "the filter \"brightness\" has a parameter \"filename\" it does not know"),
                 qPrintable(window().statusBar()->currentMessage()));
        QCOMPARE(TestSupport::clipsOf(model(), 1), QString());
        QCOMPARE(bin->model()->rowCount(), rows);
        QCOMPARE(TestSupport::readFile(canary), QByteArray("canary bytes"));
    }

    // The view draws every clip where the model has it, after a move either way
    // and after a ripple trim of a left edge, which moves the clips after it.
    void clipsAreDrawnWhereTheModelHasThem_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("after");
        // At first the clips stand at "0+25 50+25". A move of -15 takes the second to 35 and one
        // of 15 to 65. The ripple trim takes 10 frames off the first, leaving 15, and pulls the
        // second from 50 to 40.
        QTest::newRow("moved left") << "move -15" << "0+25 35+25";
        QTest::newRow("moved right past a gap") << "move 15" << "0+25 65+25";
        QTest::newRow("left edge trimmed with ripple") << "trim 10" << "0+15 40+25";
    }
    void clipsAreDrawnWhereTheModelHasThem()
    {
        QFETCH(QString, gesture);
        QFETCH(QString, after);
        newTimeline(1);
        appendClip(0, m_red, 0, 24);
        appendClip(0, m_blue, 0, 24);
        // Opens a gap by moving the second clip from 25 to 50, which leaves it room to move left
        // and lets the ripple case show that the gap keeps its 25 frames.
        QVERIFY(dock().moveClip(0, 0, 1, 50, false));
        QTRY_COMPARE(TestSupport::clipsOf(model(), 0), QStringLiteral("0+25 50+25"));
        dock().setSelection({});
        // The view must show the starting places before the press, as the pointer has to hit the
        // drawn clip.
        QTRY_COMPARE(drawnClips(dock().rootObject(), 0, pxPerFrame()), QStringLiteral("0+25 50+25"));
        stack().clear();
        // The number after the space is the distance in frames; at 2 px a frame, "move -15"
        // becomes a drag of 30 px to the left.
        const int frames = gesture.section(' ', 1).toInt();
        // The setting is shared by the whole session, so it is turned on for the trim only and
        // turned off again after the drag.
        KadrionSettings::singleton().setTimelineRipple(gesture.startsWith("trim"));
        if (gesture.startsWith("move")) {
            // Frame 60 lies ten frames inside the second clip, away from its edges, so the drag
            // moves the clip and does not trim it.
            const QPoint from = onTrack(0, 60);
            QVERIFY(XInput::drag(from, from + QPoint(std::lround(frames * pxPerFrame()), 0)));
        } else {
            // Three pixels inside the left edge, to take hold of the edge. The height of 0.7 keeps
            // clear of the top corner, where the fade test finds the fade handle.
            const QPoint edge = onTrack(0, 0, 0.7) + QPoint(3, 0);
            QVERIFY(XInput::drag(edge, edge + QPoint(std::lround(frames * pxPerFrame()), 0)));
        }
        KadrionSettings::singleton().setTimelineRipple(false);
        QTRY_COMPARE(TestSupport::clipsOf(model(), 0), after);
        QTRY_COMPARE(drawnClips(dock().rootObject(), 0, pxPerFrame()), after);
    }

    // While the mouse rests, the moved clip is drawn where the release puts it.
    void aMovedClipIsDrawnWhereItWillLand()
    {
        newTimeline(1);
        appendClip(0, m_red, 0, 49);
        dock().setSelection({});
        // Zoomed out so that one pixel is two frames; a drawn place and a landing place that are
        // rounded differently would then come apart.
        model().setScaleFactor(std::cbrt(0.5));
        QTRY_COMPARE(pxPerFrame(), 0.5);
        stack().clear();
        const QPoint from = onTrack(0, 20);
        // Stays at -1 unless the item reports "dragging" while the button is held, so the check
        // after the drag also proves that the clip was seen in motion.
        int ghost = -1;
        QVERIFY(XInput::dragHolding(from, from + QPoint(120, 0), [&] {
            QQuickItem* item = clipItemOf(dock().rootObject(), 0, 0);
            if (item && item->property("dragging").toBool())
                ghost = std::lround(item->x() / pxPerFrame());
        }));
        QVERIFY(ghost > 0);
        // The landing place is compared first with the one seen during the drag, then with the
        // expected number: 120 px at 0.5 px a frame is 240 frames.
        QTRY_COMPARE(TestSupport::clipsOf(model(), 0), QStringLiteral("%1+50").arg(ghost));
        QCOMPARE(ghost, 240);
    }

    // A fade made with a clip's corner handle is drawn over the clip's own frames at that end.
    void aFadeIsDrawnOverTheFramesItFades_data()
    {
        QTest::addColumn<bool>("fadeIn");
        QTest::newRow("in") << true;
        QTest::newRow("out") << false;
    }
    void aFadeIsDrawnOverTheFramesItFades()
    {
        QFETCH(bool, fadeIn);
        newTimeline(1);
        appendClip(0, m_red, 0, 49);
        dock().setSelection({});
        QQuickItem* clip = nullptr;
        QTRY_VERIFY((clip = clipItemOf(dock().rootObject(), 0, 0)));
        const double width = clip->width();
        // 50 frames at 2 px each. The pixel numbers below rest on this width.
        QCOMPARE(width, 100.0);
        // The handle is taken 5 px in from the clip's left or right end and 5 px below its top.
        const QPoint corner = view()->mapToGlobal(clip->mapToScene(QPointF(fadeIn ? 5 : width - 5, 5)).toPoint());
        // The pointer first comes to rest on the corner with no button down, so hovering is
        // handled before the press.
        QVERIFY(XInput::move(corner));
        QVERIFY(XInput::drag(corner, corner + QPoint(fadeIn ? 40 : -40, 0)));
        const int role = fadeIn ? MultitrackModel::FadeInRole : MultitrackModel::FadeOutRole;
        // The 40 px drag towards the middle of the clip makes a fade of 20 frames.
        QTRY_COMPARE(model().index(0, 0, model().index(0)).data(role).toInt(), 20);
        QList<QQuickItem*> shapes;
        // The lambda runs anew on each try, so the list is cleared first; otherwise matches from
        // earlier tries would add up and the size could never settle at 1.
        QTRY_VERIFY([&] {
            shapes.clear();
            collect(clip, [](QQuickItem* item) { return item->inherits("TimelineTriangle") && item->isVisible(); }, shapes);
            return shapes.size() == 1;
        }());
        // Mapped into the clip's coordinates, so the result is where the shape appears even if it
        // is nested or mirrored. It should be 40 px wide, starting at 0 for a fade in and at 60
        // for a fade out.
        const QRectF drawn = shapes.first()->mapRectToItem(clip, QRectF(0, 0, shapes.first()->width(), shapes.first()->height()));
        QCOMPARE(drawn.width(), 40.0);
        QCOMPARE(drawn.left(), fadeIn ? 0.0 : width - 40.0);
    }

    // After Detach Audio the video clip draws no sound: it plays from the audio clip.
    void aDetachedClipDrawsNoSound()
    {
        newTimeline(1);
        appendClip(0, m_tone, 0, 49);
        dock().setSelection({});
        // Counted once the clip's item has made its details, sound among them; -1 before.
        auto waveforms = [this] {
            // The -1 keeps "not built yet" apart from "no sound". Without it, the wait for 0 after
            // the detach could end on an item that had simply not made its waveform yet.
            QList<QQuickItem*> found;
            QQuickItem* clip = clipItemOf(dock().rootObject(), 0, 0);
            if (!clip || !clip->property("detailed").toBool())
                return -1;
            collect(clip, [](QQuickItem* item) { return item->inherits("TimelineWaveform") && item->isVisible(); }, found);
            return int(found.size());
        };
        QTRY_VERIFY_WITH_TIMEOUT(waveforms() == 1, 60000);
        stack().clear();
        QVERIFY(XInput::click(onTrack(0, 25), Qt::RightButton));
        QQuickItem* entry = nullptr;
        // Null until the menu is fully open, so the lookup is repeated; the click below then meets
        // an entry that is in place and enabled.
        QTRY_VERIFY((entry = menuEntry(QStringLiteral("Detach Audio"))));
        QTRY_VERIFY(entry->property("enabled").toBool());
        QVERIFY(XInput::click(view()->mapToGlobal(entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint())));
        QTRY_COMPARE(stack().count(), 1);
        // The detached sound gets a track of its own: the model goes from one track to two, and
        // track 1 holds the same 50 frames.
        QTRY_COMPARE(model().rowCount(), 2);
        QCOMPARE(TestSupport::clipsOf(model(), 1), QStringLiteral("0+50"));
        QTRY_COMPARE(waveforms(), 0);
        stack().undo();
        QTRY_COMPARE(waveforms(), 1);
    }

    // A track's name field gives the keys back to the window on Return and on Escape.
    void aTrackNameFieldGivesTheKeysBack_data()
    {
        QTest::addColumn<QString>("endKey");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("afterUndo");
        // Return stores "sky" as a second undo step, so Ctrl+Z goes back to "first". Escape drops
        // the typed text, so Ctrl+Z undoes the earlier renaming and gives "V1".
        QTest::newRow("Return") << "Return" << "sky" << "first";
        QTest::newRow("Escape") << "Escape" << "first" << "V1";
    }
    void aTrackNameFieldGivesTheKeysBack()
    {
        QFETCH(QString, endKey);
        QFETCH(QString, named);
        QFETCH(QString, afterUndo);
        newTimeline(1);
        stack().clear();
        const QString original = model().index(0).data(MultitrackModel::NameRole).toString();
        QCOMPARE(original, QStringLiteral("V1"));
        // Renaming once beforehand puts a known step on the stack, so that undo has something to
        // take back in the Escape case too.
        dock().setTrackName(0, "first");
        QCOMPARE(stack().count(), 1);
        activate();
        QList<QQuickItem*> heads;
        collect(dock().rootObject(), [](QQuickItem* item) {
            return item->property("trackName").isValid() && item->property("trackIndex").toInt() == 0;
        }, heads);
        QCOMPARE(heads.size(), 1);
        QVERIFY(XInput::doubleClick(view()->mapToGlobal(heads.first()->mapToScene(QPointF(30, 8)).toPoint())));
        QQuickItem* field = nullptr;
        // The field is recognised as whatever item holds the focus after the double click, and
        // typing waits until that is a text field. The typed text is expected to replace the old
        // name, not to follow it.
        QTRY_VERIFY((field = view()->quickWindow()->activeFocusItem()) && field->inherits("QQuickTextField"));
        QVERIFY(XInput::type("sky"));
        QVERIFY(XInput::key(endKey));
        QTRY_COMPARE(model().index(0).data(MultitrackModel::NameRole).toString(), named);
        // This shows where the keys go: the track name changes only if Ctrl+Z reaches the window's
        // undo and not the text field's own.
        QVERIFY(XInput::key("z", Qt::ControlModifier));
        QTRY_COMPARE(model().index(0).data(MultitrackModel::NameRole).toString(), afterUndo);
    }
};

// QTEST_MAIN supplies main and the application object. The include after it is needed because a
// class with Q_OBJECT is defined in this source file, so its generated code has to be compiled
// here.
QTEST_MAIN(TestTimelineGestures)
#include "tst_timelinegestures.moc"
