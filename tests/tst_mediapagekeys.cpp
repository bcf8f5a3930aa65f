/*
 * Sends keys to the main window or to the media page's table and compares the bin, the row
 * selection and the player with expected text. A bin with three ranges of one clip is built once
 * and saved as a project; each data row closes the current project and reopens that file, so it
 * does not see what an earlier key did. The player's state is reduced to one line by shown(),
 * taken once before the key and once after, which lets a data row state that the key left the
 * player alone.
 */
#include <QtTest>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::bin;
using TestSupport::mlt;
using TestSupport::window;

// Lets the flags be stored in a QVariant, which a test data column and QFETCH need.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

const Qt::KeyboardModifiers None = Qt::NoModifier;
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;

// Stands for the text shown() gave just before the key, so a data row need not spell it out.
const QString kUnchanged = QStringLiteral("unchanged");
// The bin under the player changes its length before the playhead: where it stays is not the key's.
const QString kAnything = QStringLiteral("*");

} // namespace

// The media page's rows of the window's key map: a saved bin of three clips opened,
// a key sent to the window as the player hands it on, and what the bin then holds,
// which rows are current and selected, and what the player shows.
class TestMediaPageKeys : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("mediapagekeys-XXXXXX")};
    QString m_clip;
    QString m_binProject;

    PlaylistWd& page() { return *window().mediaPage(); }
    QAbstractItemView& view() { return *page().currentView(); }

    bool sendKey(int key, Qt::KeyboardModifiers modifiers)
    {
        return TestSupport::sendKeyAsHandedOn(&window(), key, modifiers);
    }

    // The player's tab and what it holds: the bin at a frame, or a clip with its points.
    QString shown()
    {
        // The bin as a whole reads like "project bin@25", a clip like "source clip.mp4 5-14";
        // without a valid producer just the tab and "nothing" remain.
        Mlt::Producer* producer = mlt().producer();
        const QString tab = window().player()->tabIndex() == Player::ProjectTabIndex ? "project" : "source";
        if (!producer || !producer->is_valid())
            return tab + " nothing";
        if (mlt().isPlaylist())
            return QString("%1 bin@%2").arg(tab).arg(producer->position());
        return QString("%1 %2 %3-%4").arg(tab, QFileInfo(producer->get("resource")).fileName())
            .arg(producer->get_in()).arg(producer->get_out());
    }

    // The selection model promises no order for its rows, so they are sorted. Sorting them as text
    // is enough while the bin has fewer than ten rows.
    QString selectedRows()
    {
        QStringList rows;
        const QModelIndexList selected = view().selectionModel()->selectedRows();
        for (const QModelIndex& index : selected)
            rows << QString::number(index.row());
        rows.sort();
        return rows.join(',');
    }

    // Empties the selection and then adds row by row, without moving the current row. An empty
    // string selects nothing: if its empty part were not skipped, toInt() would turn it into row
    // 0.
    void select(const QString& rows)
    {
        view().selectionModel()->clearSelection();
        for (const QString& row : rows.split(',', Qt::SkipEmptyParts))
            view().selectionModel()->select(bin().index(row.toInt(), 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        KadrionSettings::singleton().setPlaylistAutoplay(false);
        m_clip = TestSupport::showWindowWithClip(m_dir.path());
        QVERIFY(!m_clip.isEmpty());
        TestSupport::closeWindowProject(window());
        // These lengths decide the bin positions expected later: 25, 10 and 10 frames, so the rows
        // start at 0, 25 and 35.
        TestSupport::appendToBin(window(), m_clip, 0, 24);
        TestSupport::appendToBin(window(), m_clip, 5, 14);
        TestSupport::appendToBin(window(), m_clip, 30, 39);
        m_binProject = m_dir.filePath("bin.mlt");
        QVERIFY(window().onProjectSaved(m_binProject, false));
    }

    void cleanupTestCase() { TestSupport::endWindowTest(); }

    // Among the inputs, current -1 means no current row and an empty selected means no selection.
    // Among the expectations, -2 and "*" leave the current row and the selection unchecked, as is
    // done where rows are removed or a source clip comes in.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("sourceOpen");
        QTest::addColumn<QStringList>("binAfter");
        QTest::addColumn<int>("currentAfter");
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<QString>("shownAfter");

        // The range named cut is the one keys() opens as the source when sourceOpen is set.
        const QString r0 = "clip.mp4 0-24", r1 = "clip.mp4 5-14", r2 = "clip.mp4 30-39", cut = "clip.mp4 3-12";
        const QStringList all {r0, r1, r2};
        auto row = [&](const char* name, int key, Qt::KeyboardModifiers modifiers, int current, const char* selected,
                       bool sourceOpen, const QStringList& binAfter, int currentAfter, const char* selectedAfter,
                       const QString& shownAfter) {
            // The texts become QString because a value's type must match the type of its column.
            QTest::newRow(name) << key << modifiers << current << QString(selected) << sourceOpen << binAfter
                                << currentAfter << QString(selectedAfter) << shownAfter;
        };

        // Removing the selected rows
        row("Delete", Qt::Key_Delete, None, 1, "1", false, {r0, r2}, -2, "*", kUnchanged);
        // Rows 0 and 2 both go although only row 0 is current: the selection decides what is
        // removed.
        row("Backspace", Qt::Key_Backspace, None, 0, "0,2", false, {r1}, -2, "*", kUnchanged);
        row("Shift+Delete", Qt::Key_Delete, Shift, 2, "2", false, {r0, r1}, -2, "*", kUnchanged);
        row("Shift+X", Qt::Key_X, Shift, 0, "0", false, {r1, r2}, -2, "*", kUnchanged);
        row("Shift+Z", Qt::Key_Z, Shift, 1, "1,2", false, {r0}, -2, "*", kUnchanged);

        // Selecting
        row("Ctrl+Shift+D selects none", Qt::Key_D, Ctrl | Shift, 1, "0,1,2", false, all, 1, "", kUnchanged);
        // Alt on top makes no difference here, whereas Ctrl+2 and Ctrl+Shift+Return further down
        // are cases where an added modifier does.
        row("Ctrl+Alt+Shift+D: Ctrl and Shift held", Qt::Key_D, Ctrl | Alt | Shift, 0, "0,2", false, all, 0, "",
            kUnchanged);
        row("Ctrl+Shift+A selects all", Qt::Key_A, Ctrl | Shift, 1, "1", false, all, 1, "0,1,2", kUnchanged);
        row("2 makes the second row current", Qt::Key_2, None, 0, "", false, all, 1, "1", kUnchanged);
        // The keypad flag on the event must not keep the digit from matching.
        row("3 on the keypad", Qt::Key_3, Qt::KeypadModifier, 0, "", false, all, 2, "2", kUnchanged);
        row("Ctrl+2 is not a row", Qt::Key_2, Ctrl, 0, "0", false, all, 0, "0", kUnchanged);

        // Going to a row and opening it
        row("Shift+Return goes to the row's start", Qt::Key_Return, Shift, 1, "1", false, all, 1, "1",
            "project bin@25");
        row("Shift+Enter", Qt::Key_Enter, Shift, 2, "2", false, all, 2, "2", "project bin@35");
        row("Ctrl+Return opens the row", Qt::Key_Return, Ctrl, 1, "1", false, all, 1, "1", "source clip.mp4 5-14");
        row("Ctrl+Enter", Qt::Key_Enter, Ctrl, 2, "2", false, all, 2, "2", "source clip.mp4 30-39");
        row("Return alone", Qt::Key_Return, None, 1, "1", false, all, 1, "1", kUnchanged);
        row("Ctrl+Shift+Return", Qt::Key_Return, Ctrl | Shift, 1, "1", false, all, 1, "1", kUnchanged);
        // Without a current row there is no start to go to: the key is still accepted, but the
        // player stays where it is.
        row("Shift+Return without a current row", Qt::Key_Return, Shift, -1, "", false, all, -1, "", kUnchanged);
        row("Escape opens the current row when nothing else is open", Qt::Key_Escape, None, 2, "2", false, all, 2,
            "2", "source clip.mp4 30-39");
        row("Alt+Down opens the next row", Qt::Key_Down, Alt, 0, "0", false, all, 1, "1", "source clip.mp4 5-14");
        row("Alt+Up opens the previous row", Qt::Key_Up, Alt, 2, "2", false, all, 1, "1", "source clip.mp4 5-14");

        // Moving rows
        row("Ctrl+Shift+Down moves the row down", Qt::Key_Down, Ctrl | Shift, 0, "0", false, {r1, r0, r2}, 1, "1",
            kAnything);
        row("Ctrl+Shift+Up moves the row up", Qt::Key_Up, Ctrl | Shift, 2, "2", false, {r0, r2, r1}, 1, "1",
            kAnything);

        // The source clip into the bin
        row("Shift+A appends the source clip", Qt::Key_A, Shift, 0, "0", true, {r0, r1, r2, cut}, -2, "*",
            kUnchanged);
        // The clip takes position 1 and the old row 1 moves to 2, so the bin grows to four rows;
        // the replacement after it keeps the count at three.
        row("Shift+V inserts it before the current row", Qt::Key_V, Shift, 1, "1", true, {r0, cut, r1, r2}, -2, "*",
            kUnchanged);
        row("Shift+B replaces the current row by it", Qt::Key_B, Shift, 1, "1", true, {r0, cut, r2}, -2, "*",
            kUnchanged);
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, current);
        QFETCH(QString, selected);
        QFETCH(bool, sourceOpen);
        QFETCH(QStringList, binAfter);
        QFETCH(int, currentAfter);
        QFETCH(QString, selectedAfter);
        QFETCH(QString, shownAfter);

        // Back to the three saved rows without a timeline, whatever the previous key did. The row
        // count is polled because the project may finish loading after the call returns.
        TestSupport::closeWindowProject(window());
        TestSupport::openInWindow(window(), m_binProject);
        QTRY_COMPARE(bin().rowCount(), 3);
        QVERIFY(!window().multitrackModel()->tractor());
        if (sourceOpen) {
            Mlt::Producer* cut = new Mlt::Producer(mlt().profile(), m_clip.toUtf8().constData());
            cut->set_in_and_out(3, 12);
            window().openCut(cut);
            QVERIFY(mlt().isClip());
        }
        window().onPlaylistDockTriggered(true);
        QVERIFY(page().isVisible());
        // The order matters: making a row current can also select it, and select() then clears
        // that and sets exactly the rows asked for.
        view().setCurrentIndex(current >= 0 ? bin().index(current, 0) : QModelIndex());
        select(selected);
        // Confirms that the page agrees about the current row: its start is negative when there is
        // none.
        QCOMPARE(page().currentItemStart() >= 0, current >= 0);
        // Taken last, after opening and selecting, so that these steps do not show up as an effect
        // of the key.
        const QString before = shown();

        // True is required for keys that change nothing, too.
        QVERIFY(sendKey(key, modifiers));
        // Effects that were queued land here, before anything is compared.
        QCoreApplication::processEvents();

        QCOMPARE(TestSupport::binRows(bin()), binAfter);
        if (currentAfter != -2)
            QCOMPARE(view().currentIndex().isValid() ? view().currentIndex().row() : -1, currentAfter);
        if (selectedAfter != "*")
            QCOMPARE(selectedRows(), selectedAfter);
        if (shownAfter != kAnything)
            QCOMPARE(shown(), shownAfter == kUnchanged ? before : shownAfter);
    }

    // Row 1 is current and selected in each case, so both deleting keys leave rows 0 and 2. The
    // keys are cast to int because the column holds int, not Qt::Key.
    void typedInTheTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QStringList>("binAfter");
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<QString>("shownAfter");

        const QString r0 = "clip.mp4 0-24", r1 = "clip.mp4 5-14", r2 = "clip.mp4 30-39";
        QTest::newRow("Delete") << int(Qt::Key_Delete) << None << QStringList({r0, r2}) << "*" << kUnchanged;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << None << QStringList({r0, r2}) << "*" << kUnchanged;
        QTest::newRow("Ctrl+Shift+D") << int(Qt::Key_D) << (Ctrl | Shift) << QStringList({r0, r1, r2}) << ""
                                      << kUnchanged;
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Shift << QStringList({r0, r1, r2}) << "1"
                                      << "project bin@25";
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << Ctrl << QStringList({r0, r1, r2}) << "1"
                                     << "source clip.mp4 5-14";
    }

    // A user with the bin's table in focus: the key goes through the table and the page to
    // the window's key map, once.
    void typedInTheTable()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QStringList, binAfter);
        QFETCH(QString, selectedAfter);
        QFETCH(QString, shownAfter);

        TestSupport::closeWindowProject(window());
        TestSupport::openInWindow(window(), m_binProject);
        QTRY_COMPARE(bin().rowCount(), 3);
        window().onPlaylistDockTriggered(true);
        view().setCurrentIndex(bin().index(1, 0));
        select("1");
        const QString before = shown();
        // Together with the count after the key this shows how often it was handled: one removal
        // adds one undo step, and a second removal would add another.
        const int steps = window().undoStack()->count();

        // Goes to the table itself, as typing would, rather than to the window as sendKey() does.
        QTest::keyClick(&view(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();

        QCOMPARE(TestSupport::binRows(bin()), binAfter);
        QCOMPARE(window().undoStack()->count(), steps + (binAfter.size() == 3 ? 0 : 1));
        if (selectedAfter != "*")
            QCOMPARE(selectedRows(), selectedAfter);
        QCOMPARE(shown(), shownAfter == kUnchanged ? before : shownAfter);
    }
};

QTEST_MAIN(TestMediaPageKeys)
#include "tst_mediapagekeys.moc"
