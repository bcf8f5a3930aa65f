/*
 * Opens the application's file dialogs with remembered folders that do not exist and checks where
 * they really start. A watcher armed before the click or call records the dialog's folder and
 * proposed name into a Seen, then rejects the dialog, and checkSeen compares the record
 * afterwards. The folder search itself is also tested directly.
 */
#include <QtTest>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

// Where the file dialogs open on an account whose remembered or standard folders are
// missing: in a folder that is there, proposing no missing folder's name as a file name.
class TestFileDialogStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Must outlive the dialog, since the watcher writes through a pointer to it. The default of
    // shown makes a dialog that never appeared fail the check.
    struct Seen {
        bool shown = false;
        QString folder;
        QString name;
    };

    // Notes where the next file dialog opens and what name it proposes, then closes it.
    static void watchNextDialog(Seen* seen)
    {
        TestSupport::answerNext<QFileDialog>([seen](QFileDialog* dialog) {
            seen->folder = dialog->directory().absolutePath();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // A missing field gets a text of its own, because an empty name is the expected result
            // and would hide the problem.
            seen->name = name ? name->text() : QStringLiteral("(no name field)");
            dialog->reject();
        }, &seen->shown);
    }

    // A failed check here returns from this helper alone, so callers carry on with their next
    // line.
    static void checkSeen(const Seen& seen, const QString& expectedFolder)
    {
        QVERIFY(seen.shown);
        QCOMPARE(seen.folder, expectedFolder);
        QVERIFY(QFileInfo(seen.folder).isDir());
        // An empty name shows that the missing folder's last part, such as "Videos", was not
        // proposed as a file name.
        QCOMPARE(seen.name, QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        // Created once the headless mode and the session's data folder are set, so the window
        // starts with both in place.
        MainWindow::singleton();
    }

    void existingFolderWalksUpToOneThatIsThere_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");
        const QString base = QDir(m_dir.path()).absolutePath();
        // The folder and the file must exist before the rows are tried; the other names are left
        // missing on purpose.
        QDir(base).mkpath("there");
        TestSupport::writeFile(base + "/a-file", "x");
        QTest::newRow("there") << base + "/there" << base + "/there";
        QTest::newRow("missing") << base + "/Videos" << base;
        // Two levels are missing, so the search has to climb twice: from gone/Videos to gone, then
        // to base.
        QTest::newRow("missing twice") << base + "/gone/Videos" << base;
        // The parent exists but is a file, so the search must test for a folder and not merely for
        // existence.
        QTest::newRow("under a file") << base + "/a-file/Videos" << base;
        QTest::newRow("empty") << QString() << QDir::homePath();
    }
    void existingFolderWalksUpToOneThatIsThere()
    {
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        QCOMPARE(Util::existingFolder(asked), expected);
    }

    void addMediaOpensInAFolderThatIsThere()
    {
        // "Videos" was never created, so the dialog should fall back to its parent, the temporary
        // folder.
        KadrionSettings::singleton().setOpenPath(m_dir.filePath("Videos"));
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        page.show();
        auto* add = page.findChild<QPushButton*>("addFilesButton");
        QVERIFY(add);
        Seen seen;
        watchNextDialog(&seen);
        add->click();
        checkSeen(seen, QDir(m_dir.path()).absolutePath());
        // The watcher rejected the dialog, so no clip may have been added.
        QCOMPARE(model.rowCount(), 0);
    }

    void saveAsOpensInAFolderThatIsThere()
    {
        KadrionSettings::singleton().setSavePath(m_dir.filePath("Documents"));
        Seen seen;
        watchNextDialog(&seen);
        // Rejecting the dialog makes the save report false.
        QVERIFY(!MainWindow::singleton().on_actionSave_As_triggered());
        checkSeen(seen, QDir(m_dir.path()).absolutePath());
    }
};

QTEST_MAIN(TestFileDialogStart)
#include "tst_filedialogstart.moc"
