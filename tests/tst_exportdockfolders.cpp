/*
 * Clicks the Export button of the main window's dock with real input events and checks what its
 * dialogs show when the stored export folder is absent from disk. A window, a one-second clip and
 * two bin entries are built once in initTestCase; init then stores the missing folder before every
 * test and cleanup deletes whatever an export made of it. The tests pass a handler to exportFrom,
 * which runs while the modal dialog is open, copies what it sees into captured locals and closes
 * the dialog. The assertions follow once the click has returned, on those locals and on the job
 * queue.
 */
#include <QtTest>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "dialogs/multifileexportdialog.h"
#include "docks/encodedock.h"
#include "jobs/encodejob.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// Object names of the queued export jobs, which the tests compare with file paths. Jobs of another
// kind fail the cast and are left out.
QStringList queuedTargets()
{
    QStringList targets;
    for (AbstractJob* job : JobQueue::singleton().jobs())
        if (qobject_cast<EncodeJob*>(job))
            targets << job->objectName();
    return targets;
}

// The batch dialog's field that shows the folder given to it.
QLineEdit* directoryField(QDialog* dialog, const QString& folder)
{
    // The field is found by its text in native separators, so callers must look before changing it
    // and must expect null when no field shows the folder.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->text() == QDir::toNativeSeparators(folder))
            return edit;
    return nullptr;
}

} // namespace

// The export dock's Export button on an account that has never exported: where its
// dialogs start, and the folder typed into the batch dialog.
class TestExportDockFolders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_movies;

    EncodeDock& dock() { return *window().encodeDock(); }

    // Picks the From entry and presses Export, each dialog answered by the handler.
    void exportFrom(const QString& value, std::function<void(QDialog*)> answer)
    {
        dock().onProducerOpened();
        auto* from = dock().findChild<QComboBox*>("fromCombo");
        QVERIFY(from);
        const int index = from->findData(value);
        QVERIFY2(index >= 0, qPrintable(value));
        from->setCurrentIndex(index);
        // Installed before the click, because a modal dialog keeps mouseClick from returning until
        // it is closed. The empty list means no message box is expected. A failed check here
        // returns from this helper alone, and the calling test goes on with the initial values of
        // its locals.
        ModalAnswers answers({}, answer);
        auto* button = dock().findChild<QPushButton*>("encodeButton");
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(answers.otherDialogs, 1);
        QCOMPARE(answers.unexpected, 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        // cleanup deletes this folder with all it holds, so the tests run only where it is missing
        // and strictly below the home folder. The added slash matters: with /home/a as home,
        // /home/ab/Videos is refused, and so is /home/a itself.
        if (QFileInfo::exists(m_movies) || !m_movies.startsWith(QDir::homePath() + '/'))
            QSKIP("the movies folder is there already or outside the home folder");
        Mlt::Controller::useHeadless();
        MainWindow& main = window();
        mlt().setProfile("atsc_720p_25");
        const QString clip = makeVideo(m_dir.filePath("clip.mp4"), 1.0);
        QVERIFY(!clip.isEmpty());
        openInWindow(main, clip);
        // Both ends count: frames 0 to 9 and 10 to 19 make two items of ten frames, the numbers
        // the last test expects.
        appendToBin(main, clip, 0, 9);
        appendToBin(main, clip, 10, 19);
        KadrionSettings::singleton().setEncodeFreeSpaceCheck(false);
    }

    void cleanupTestCase()
    {
        mlt().stop();
        mlt().close();
    }

    // Every test starts as a fresh account does: no movies folder, the export folder unset.
    void init()
    {
        KadrionSettings::singleton().setEncodePath(m_movies);
        QVERIFY(!QFileInfo::exists(m_movies));
    }

    void cleanup()
    {
        QVERIFY(waitForJobs());
        while (JobQueue::singleton().rowCount() > 0)
            JobQueue::singleton().remove(JobQueue::singleton().index(0, 0));
        QDir(m_movies).removeRecursively();
    }

    void saveDialogStartsInAMadeMoviesFolder()
    {
        QString folder;
        // Stays "unread" if the handler finds no name field, so the comparison with an empty
        // string cannot pass by accident.
        QString name = QStringLiteral("unread");
        exportFrom("clip", [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            if (files) {
                folder = files->directory().absolutePath();
                if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit"))
                    name = edit->text();
            }
            dialog->reject();
        });
        QCOMPARE(folder, m_movies);
        QCOMPARE(name, QString());
        QVERIFY(QFileInfo(m_movies).isDir());
        QVERIFY(queuedTargets().isEmpty());
    }

    void eachPlaylistItemOpensOnAMadeMoviesFolder()
    {
        QString shown;
        QString error = QStringLiteral("unread");
        bool okEnabled = false;
        exportFrom("batch", [&](QDialog* dialog) {
            if (qobject_cast<MultiFileExportDialog*>(dialog)) {
                if (QLineEdit* field = directoryField(dialog, m_movies))
                    shown = field->text();
                error.clear();
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    if (label->isVisible() && label->text().contains("exist"))
                        error = label->text();
                okEnabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
            }
            dialog->reject();
        });
        QCOMPARE(shown, QDir::toNativeSeparators(m_movies));
        QCOMPARE(error, QString());
        QVERIFY(okEnabled);
        QVERIFY(queuedTargets().isEmpty());
    }

    void aFolderTypedIntoEachPlaylistItemTakesTheFiles()
    {
        const QString typed = m_dir.filePath("typed");
        QVERIFY(QDir().mkpath(typed));
        bool okEnabled = false;
        exportFrom("batch", [&](QDialog* dialog) {
            QLineEdit* field = directoryField(dialog, m_movies);
            // The dialog must be closed on this path too, or the click would not return. okEnabled
            // stays false and fails the test.
            if (!field) {
                dialog->reject();
                return;
            }
            field->setFocus();
            // With the whole text selected, the first key replaces the shown path instead of
            // adding to it.
            field->selectAll();
            QTest::keyClicks(field, typed);
            auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            okEnabled = ok->isEnabled();
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        QVERIFY(okEnabled);
        const QStringList targets = queuedTargets();
        QCOMPARE(targets.size(), 2);
        QVERIFY(waitForJobs());
        for (const QString& target : targets) {
            QCOMPARE(QFileInfo(target).absolutePath(), typed);
            QCOMPARE(ffprobeStream(target, "video").value("nb_read_frames").toString().toInt(), 10);
        }
    }
};

QTEST_MAIN(TestExportDockFolders)
#include "tst_exportdockfolders.moc"
