/*
 * Opens a generated project of 30000 playlist entries over one with an unsaved edit, clicks Cancel
 * while it loads and checks that nothing of the earlier project changed. The helpers take the
 * snapshots that are compared: clips, video mode, thread names and open descriptors. The snapshot
 * has to come after the edit and before the open. The open blocks inside the action's trigger(),
 * so the file dialog, the question and the click are handled by callbacks that run meanwhile. The
 * thread and descriptor checks read /proc, which ties the test to Linux.
 */
#include <QAction>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUndoStack>

#include <algorithm>
#include <memory>

#include <Mlt.h>

#include "commands/playlistcommands.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

// A project that takes long to open is opened from File > Open and cancelled from
// its progress dialog: the project open before stays as it was and plays.
namespace {

// Every entry of one playlist names the same colour clip: the engine takes minutes
// over it, slower with each entry. Its video mode is not the window's.
QString writeSlowProject(const QString& path, int entries)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.12.0\">\n"
                     "<profile description=\"slow\" width=\"640\" height=\"360\" progressive=\"1\""
                     " sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"16\""
                     " display_aspect_den=\"9\" frame_rate_num=\"30\" frame_rate_den=\"1\" colorspace=\"709\"/>\n"
                     "<producer id=\"colour\"><property name=\"mlt_service\">color</property>"
                     "<property name=\"resource\">#ff336699</property><property name=\"length\">"
                     + QByteArray::number(entries) + "</property></producer>\n<playlist id=\"many\">\n";
    // Each entry is one frame long: entry 5 has in=5 and out=5. With 30000 entries the last is
    // frame 29999, just inside the clip's length of 30000.
    for (int i = 0; i < entries; ++i)
        xml += "<entry producer=\"colour\" in=\"" + QByteArray::number(i) + "\" out=\"" + QByteArray::number(i)
               + "\"/>\n";
    TestSupport::writeFile(path, xml + "</playlist>\n</mlt>\n");
    return path;
}

// Gives one line per clip, as "1 clip.mp4 0-24" for track 1, frames 0 to 24, so two states of the
// timeline compare as plain lists. Blanks are left out. Without a tractor the list is empty, which
// is why the test asks for at least two clips before relying on it.
QStringList timelineClips()
{
    QStringList clips;
    Mlt::Tractor* tractor = window().multitrackModel()->tractor();
    for (int t = 0; tractor && t < tractor->count(); ++t) {
        // The engine wrapper hands out a new object for each track and each clip info, and the
        // caller has to delete it.
        std::unique_ptr<Mlt::Producer> track(tractor->track(t));
        Mlt::Playlist playlist(*track);
        for (int i = 0; playlist.is_valid() && i < playlist.count(); ++i) {
            std::unique_ptr<Mlt::ClipInfo> info(playlist.clip_info(i));
            if (info && info->producer && !info->producer->is_blank())
                clips << QString("%1 %2 %3-%4")
                             .arg(t)
                             .arg(QFileInfo(QString::fromUtf8(info->resource)).fileName())
                             .arg(info->frame_in)
                             .arg(info->frame_out);
        }
    }
    return clips;
}

// Linux keeps the name of each thread in its comm file, ending in a line break that trimmed()
// takes off. Sorting makes the list independent of the order of the thread ids.
QStringList threadNames()
{
    QStringList names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names << QString::fromUtf8(TestSupport::readFile("/proc/self/task/" + task + "/comm")).trimmed();
    names.sort();
    return names;
}

// The engine loads on threads the program starts for it, by their default name.
int loadThreads()
{
    // Other threads may bear the default name too, so the number means something only next to one
    // taken earlier.
    const QStringList names = threadNames();
    return int(std::count_if(names.cbegin(), names.cend(),
                             [](const QString& name) { return name.startsWith("QThread"); }));
}

// Each entry of /proc/self/fd is a link to what the descriptor has open. The file must exist,
// because canonicalFilePath() is empty for a missing one. QDir::System keeps links to pipes and
// sockets in the listing.
bool holdsFile(const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir descriptors("/proc/self/fd");
    for (const QString& descriptor : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(descriptors.filePath(descriptor)) == wanted)
            return true;
    }
    return false;
}

// Size, frame rate and the explicit flag in one string: the slow project's profile would begin
// "640x360 30/1". The casts are there because these getters are not const in the wrapper.
QString videoMode()
{
    const Mlt::Profile& profile = mlt().profile();
    return QString("%1x%2 %3/%4 %5")
        .arg(profile.width())
        .arg(profile.height())
        .arg(const_cast<Mlt::Profile&>(profile).frame_rate_num())
        .arg(const_cast<Mlt::Profile&>(profile).frame_rate_den())
        .arg(const_cast<Mlt::Profile&>(profile).is_explicit());
}

// Chooses the file in the Open File dialog and clicks Open, as a user does.
void chooseFile(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    QPushButton* open = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
    if (!QTest::qWaitFor([open] { return open->isEnabled(); }, 20000))
        qWarning() << "Open stays disabled for" << path;
    // On a button that is still disabled click() does nothing, so after the warning the dialog
    // stays open.
    open->click();
}

// Clicks the button through the display server, where the pointer of a user is.
bool clickOnScreen(QWidget* button)
{
    const QPoint centre = button->mapToGlobal(button->rect().center());
    const TestSupport::ProcessResult result = TestSupport::run(
        "xdotool", {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    // True means that xdotool ran and succeeded, not that the button took the click.
    return result.finished && result.exitCode == 0;
}

} // namespace

class TestOpenCancel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase()
    {
        window().setWindowModified(false);
        TestSupport::endWindowTest();
    }

    void cancelledOpenLeavesTheOpenProjectAsItWasAndPlaying()
    {
        const QString folder = m_dir.filePath("a");
        QVERIFY(QDir().mkpath(folder));
        const QString projectA = TestSupport::makeTimelineProject(folder);
        QVERIFY(!projectA.isEmpty());
        {
            // Audio levels made meanwhile may have marked the project modified.
            TestSupport::ModalAnswers discard({QMessageBox::No});
            window().open(projectA);
        }
        // Background tasks may still post results to this thread. Both steps come before the
        // snapshot, or a late result could look like a change made by the cancelled open.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(window().currentFile(), projectA);
        // An edit not yet saved, which the user chooses not to save when asked.
        Mlt::Producer colour(mlt().profile(), "color:#ff00ff00");
        colour.set("length", 25);
        // In and out are both inclusive: 0 to 24 is the whole 25 frames.
        colour.set_in_and_out(0, 24);
        // The stack takes ownership of the command and runs it at once, so the undo count and bin
        // rows recorded below already include this edit.
        window().undoStack()->push(new Playlist::AppendCommand(*window().playlistModel(), mlt().XML(&colour)));
        QVERIFY(window().isWindowModified());

        const QStringList clips = timelineClips();
        QVERIFY(clips.size() >= 2);
        const int undoCount = window().undoStack()->count();
        const int binRows = window().playlistModel()->rowCount();
        const QString title = window().windowTitle();
        const QString mode = videoMode();
        // Kept for its address: the later comparisons demand the very same producer object, not an
        // equal one loaded again.
        Mlt::Producer* playing = mlt().producer();
        QVERIFY(playing && playing->is_valid());
        const int length = playing->get_length();
        const int loadThreadsBefore = loadThreads();

        const QString projectB = writeSlowProject(m_dir.filePath("slow.mlt"), 30000);
        // The window owns this dialog and may delete it while the timer still runs. QPointer then
        // turns null, which the timer's first check catches.
        QPointer<QProgressDialog> progress;
        TestSupport::ModalAnswers answers({QMessageBox::No}, [&](QDialog* dialog) {
            if (auto files = qobject_cast<QFileDialog*>(dialog))
                chooseFile(files, projectB);
            else if (auto shown = qobject_cast<QProgressDialog*>(dialog))
                progress = shown;
        });
        QElapsedTimer opening;
        opening.start();
        // Stays -1 until the click. It both stops a second click and shows afterwards whether
        // there was one.
        int valueAtCancel = -1;
        QElapsedTimer sinceCancel;
        QTimer cancelling;
        // Fires every 20 ms from the event handling inside the open. A value above 0 means that
        // the load has made progress, so the click interrupts real work and not its preparation.
        connect(&cancelling, &QTimer::timeout, [&] {
            if (!progress || !progress->isVisible() || progress->value() <= 0 || valueAtCancel >= 0)
                return;
            QPushButton* cancel = progress->findChild<QPushButton*>();
            if (!cancel || !cancel->isVisible())
                return;
            valueAtCancel = progress->value();
            sinceCancel.start();
            // A failure here returns only from the lambda; the test function goes on, though the
            // failure is recorded.
            QVERIFY(clickOnScreen(cancel));
        });
        cancelling.start(20);
        // Returns only when the open has ended, so the time since the click, read below, includes
        // the whole winding down of the load.
        window().findChild<QAction*>("actionOpen")->trigger();
        cancelling.stop();
        QVERIFY2(valueAtCancel > 0, qPrintable(QString("the open ended after %1 ms with no Cancel to click")
                                                     .arg(opening.elapsed())));
        // The whole document takes the engine minutes.
        QVERIFY2(sinceCancel.elapsed() < 60000, qPrintable(QString::number(sinceCancel.elapsed())));
        // Just one question may appear, the one about the unsaved edit, and it was answered No.
        QCOMPARE(answers.texts.size(), 1);
        QCOMPARE(answers.unexpected, 0);

        QCOMPARE(window().currentFile(), projectA);
        QCOMPARE(window().windowTitle(), title);
        QVERIFY(window().isWindowModified());
        QCOMPARE(window().undoStack()->count(), undoCount);
        QCOMPARE(window().playlistModel()->rowCount(), binRows);
        QCOMPARE(timelineClips(), clips);
        QCOMPARE(videoMode(), mode);
        QCOMPARE(mlt().producer(), playing);
        QCOMPARE(mlt().producer()->get_length(), length);

        // The player goes on with the project: a frame of it arrives.
        auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
        QVERIFY(video);
        QSignalSpy shown(video, &Mlt::GLWidget::frameDisplayed);
        mlt().seek(length / 2);
        // wait() sees only signals that arrive after it is called. The count is looked at first,
        // for a frame shown already during the seek.
        QVERIFY(shown.count() > 0 || shown.wait(30000));
        QCOMPARE(mlt().producer(), playing);

        // Nothing of the load goes on: no thread of it, no hold on the document.
        QVERIFY2(loadThreads() <= loadThreadsBefore, qPrintable(threadNames().join(' ')));
        QVERIFY(!holdsFile(projectB));
    }
};

QTEST_MAIN(TestOpenCancel)
#include "tst_opencancel.moc"
