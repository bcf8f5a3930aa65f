/*
 * Checks that a user can repair a project whose media files are gone, from the first scan to a
 * repaired copy. The checker fills a model with a row per missing file, the dialog writes
 * replacements into the second column of that same model, and a second check of the project reads
 * them back and produces the repaired temporary copy. The clips made in initTestCase are shared by
 * the tests, which tell them apart by hash. File choosers are modal, so a test schedules the
 * answer on a timer first and then clicks.
 */
#include <QtTest>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResource>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "dialogs/unlinkedfilesdialog.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

namespace {

const char* const kComplete = "task-complete";
const char* const kAttempt = "task-attempt";
const char* const kReject = "task-reject";

// Which of the status icons a row shows.
QString iconName(const QModelIndex& index)
{
    // QIcon has no equality operator, so the icon is rendered at 16x16 and compared as an image
    // with the three candidates drawn the same way. An empty result means that none of them
    // matched.
    const QImage shown = index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    for (const char* name : {kComplete, kAttempt, kReject}) {
        const QString path = QString(":/icons/oxygen/32x32/status/%1.png").arg(name);
        if (QIcon(path).pixmap(16, 16).toImage() == shown)
            return name;
    }
    return QString();
}

// Closes any file dialog or message box left open, so a test fails instead of hanging.
void closeStrayDialogs()
{
    // A modal dialog blocks the test function, but timers still fire in its nested event loop, so
    // the rescue runs there after 3 seconds. The loop handles a message box stacked on a file
    // dialog: the top one goes first, then the one below.
    QTimer::singleShot(3000, []() {
        while (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The dialog under test is modal too. Stopping here keeps the rescue from closing it,
            // which would spoil the checks that follow.
            if (!qobject_cast<QFileDialog*>(w) && !qobject_cast<QMessageBox*>(w))
                break;
            QMetaObject::invokeMethod(w, "reject");
            QCoreApplication::processEvents();
        }
    });
}

// Answers the next modal file dialog with a file or folder.
void answerFileDialog(const QString& path, bool* answered, int tries = 100)
{
    // The file dialog may not be open yet when the timer fires, so the function polls by
    // rescheduling itself: up to 101 looks 50 ms apart, about 5 seconds. If none appears, answered
    // stays false and the caller's QTRY_VERIFY fails.
    QTimer::singleShot(50, [path, answered, tries]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0)
                answerFileDialog(path, answered, tries - 1);
            return;
        }
        // Armed before accept, because accepting can raise a message box, for example for a name
        // that does not exist, and then the call below would not return by itself.
        closeStrayDialogs();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (QFileInfo(path).isDir()) {
            dialog->setDirectory(path);
            if (name)
                name->clear();
        } else {
            dialog->setDirectory(QFileInfo(path).absolutePath());
            if (name)
                name->setText(path);
        }
        *answered = true;
        // QFileDialog::accept is protected, so it is called by name through the meta-object. The
        // flag is set before it and so records that a dialog was answered, not that it has closed.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

class TestUnlinkedFilesDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_red, m_blue, m_green;

    // A project naming the three videos by absolute path with their hashes,
    // whose media then move away.
    QString makeMissingProject(const QString& name)
    {
        // The name has to be new for each test: QFile::copy refuses to overwrite, and leftovers of
        // another project could be found as replacements.
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder + "/orig");
        QStringList clips;
        // This order fixes the rows the tests rely on: red is 0, blue is 1 and green is 2.
        for (const QString& source : {m_red, m_blue, m_green}) {
            const QString clip = folder + "/orig/" + QFileInfo(source).fileName();
            QFile::copy(source, clip);
            clips << clip;
        }
        const QString file = TestSupport::meltProject(folder + "/project.mlt", clips);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        QByteArray xml = f.readAll();
        f.close();
        for (const QString& clip : clips) {
            // The hash goes in by plain text replacement, so the path must appear in the XML
            // exactly as built here. It has to be computed before the clip is deleted below.
            const QByteArray resource = "<property name=\"resource\">" + clip.toUtf8() + "</property>";
            xml.replace(resource, resource + "<property name=\"kadrion:hash\">" + Util::getFileHash(clip).toUtf8()
                                      + "</property>");
            QFile::remove(clip);
        }
        TestSupport::writeFile(file, xml);
        return file;
    }

    QString hashOf(const QString& path) { return Util::getFileHash(path); }

    void doubleClickRow(UnlinkedFilesDialog& dialog, int row)
    {
        // visualRect gives viewport coordinates, so the events go to the viewport, and the table
        // must already be shown and laid out. The view reports a double click only on the index
        // that was pressed before, hence the plain click first.
        auto* table = dialog.findChild<QTableView*>("tableView");
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        m_red = TestSupport::makeColorVideo(m_dir.filePath("media/red.mp4"), "red", 1.0, "160x120");
        m_blue = TestSupport::makeColorVideo(m_dir.filePath("media/blue.mp4"), "blue", 1.0, "160x120");
        m_green = TestSupport::makeColorVideo(m_dir.filePath("media/green.mp4"), "green", 1.0, "160x120");
        QVERIFY(!m_red.isEmpty() && !m_blue.isEmpty() && !m_green.isEmpty());
    }

    void form()
    {
        // setModel writes the two header texts into the model it is given, and the table shows
        // that object itself, not a copy. That sharing is how the choices get back to the checker
        // in the other tests.
        QStandardItemModel model(0, 2);
        UnlinkedFilesDialog dialog;
        dialog.setModel(model);
        QCOMPARE(dialog.objectName(), QString("UnlinkedFilesDialog"));
        QCOMPARE(dialog.windowTitle(), QString("Missing Files"));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.size(), QSize(600, 300));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Missing"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Replacement"));
        auto* table = dialog.findChild<QTableView*>("tableView");
        QVERIFY(table);
        QCOMPARE(table->model(), &model);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(table->textElideMode(), Qt::ElideLeft);
        QVERIFY(!table->verticalHeader()->isVisible());
        auto* search = dialog.findChild<QPushButton*>("searchFolderButton");
        QVERIFY(search);
        QCOMPARE(search->text(), QString("Search in Folder..."));
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QVERIFY(dialog.findChild<QLabel*>("label")->text().startsWith("There are missing files"));
    }

    void searchMatchesByHashAndName()
    {
        const QString file = makeMissingProject("search");
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        auto& model = checker.missingFilesModel();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(iconName(model.index(0, 0)), QString(kReject));

        // red under a new name, another file named blue.mp4, green one folder down.
        const QString found = QFileInfo(file).absolutePath() + "/found";
        QDir().mkpath(found + "/sub");
        QFile::copy(m_red, found + "/renamed.mp4");
        QFile::copy(m_green, found + "/blue.mp4");
        QFile::copy(m_green, found + "/sub/green.mp4");
        TestSupport::writeFile(found + "/.hidden-red.mp4", QByteArray());

        UnlinkedFilesDialog dialog;
        dialog.setModel(model);
        // red is recognised by its hash despite the new name, so row 0 is complete. Row 1 gets
        // blue.mp4 by name alone, since its content is green's, and is marked as an attempt.
        QVERIFY(dialog.lookInDir(QDir(found)));
        QCOMPARE(model.index(0, 1).data().toString(), QDir::toNativeSeparators(found + "/renamed.mp4"));
        QCOMPARE(model.index(0, 1).data(Qt::ToolTipRole).toString(), QDir::toNativeSeparators(found + "/renamed.mp4"));
        QCOMPARE(model.index(0, 1).data(MediaHashRole).toString(), hashOf(m_red));
        QCOMPARE(iconName(model.index(0, 0)), QString(kComplete));
        // This file has green's hash, yet row 2 below is expected to stay empty: a file given to
        // one row is not used for another here.
        QCOMPARE(model.index(1, 1).data().toString(), QDir::toNativeSeparators(found + "/blue.mp4"));
        QCOMPARE(iconName(model.index(1, 0)), QString(kAttempt));
        // Subfolders are not searched.
        QVERIFY(model.index(2, 1).data(MediaHashRole).isNull());

        // The next check writes the choices into the copy, which then plays.
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(checker.wasRepaired());
        QCOMPARE(model.rowCount(), 3);
        // The copy must sit beside the project, because replacements inside that folder are stored
        // relative to it: the full path of found/renamed.mp4 is cut to just that, which would not
        // resolve from another place.
        const QString copy = QFileInfo(file).absolutePath() + "/kept.mlt";
        QFile::copy(checker.temporaryCopy().fileName(), copy);
        const QByteArray xml = [&] { QFile f(copy); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QVERIFY(xml.contains("<property name=\"resource\">found/renamed.mp4</property>"));
        QVERIFY(xml.contains("<property name=\"resource\">found/blue.mp4</property>"));
    }

    void doubleClickChoosesFile()
    {
        const QString file = makeMissingProject("pick");
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        auto& model = checker.missingFilesModel();
        QCOMPARE(model.rowCount(), 3);

        // red and green lie together: picking one resolves the other too.
        const QString there = QFileInfo(file).absolutePath() + "/there";
        QDir().mkpath(there);
        QFile::copy(m_red, there + "/red.mp4");
        QFile::copy(m_green, there + "/green.mp4");
        QFile::copy(m_blue, there + "/other-blue.mp4");
        const QString wrong = QFileInfo(file).absolutePath() + "/wrong.mp4";
        TestSupport::writeFile(wrong, "not the clip");

        UnlinkedFilesDialog dialog;
        dialog.setModel(model);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        bool answered = false;
        answerFileDialog(wrong, &answered);
        doubleClickRow(dialog, 1);
        QTRY_VERIFY(answered);
        QCOMPARE(model.index(1, 1).data().toString(), QDir::toNativeSeparators(wrong));
        QCOMPARE(iconName(model.index(1, 0)), QString(kAttempt));
        // Picking a file stores its folder as the open path. Searching a folder leaves that
        // setting alone, as searchButtonAsksForFolder checks.
        QCOMPARE(KadrionSettings::singleton().openPath(), QFileInfo(file).absolutePath());

        // Choosing again on a resolved row replaces the earlier choice.
        answered = false;
        // other-blue.mp4 has blue's hash, so the row turns from attempt to complete. Its folder is
        // also searched for the rows still open, which brings in red.mp4 and green.mp4.
        answerFileDialog(there + "/other-blue.mp4", &answered);
        doubleClickRow(dialog, 1);
        QTRY_VERIFY(answered);
        QCOMPARE(model.index(1, 1).data().toString(), QDir::toNativeSeparators(there + "/other-blue.mp4"));
        QCOMPARE(iconName(model.index(1, 0)), QString(kComplete));
        QCOMPARE(model.index(0, 1).data().toString(), QDir::toNativeSeparators(there + "/red.mp4"));
        QCOMPARE(model.index(2, 1).data().toString(), QDir::toNativeSeparators(there + "/green.mp4"));
        QCOMPARE(iconName(model.index(2, 0)), QString(kComplete));
        QCOMPARE(KadrionSettings::singleton().openPath(), there);

        // Nothing left to find: a search returns at once.
        QVERIFY(!dialog.lookInDir(QDir(there)));

        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(checker.wasRepaired());
        const QString copy = QFileInfo(file).absolutePath() + "/kept.mlt";
        QFile::copy(checker.temporaryCopy().fileName(), copy);
        QVERIFY(TestSupport::meltPlays(copy));
    }

    void searchButtonAsksForFolder()
    {
        QStandardItemModel model(0, 2);
        // The hash sits on the first column; the second has no item yet. The model owns the
        // appended item, so it is not deleted here.
        auto* missing = new QStandardItem(QDir::toNativeSeparators(m_dir.filePath("gone/green.mp4")));
        missing->setData(hashOf(m_green), MediaHashRole);
        model.appendRow(missing);
        UnlinkedFilesDialog dialog;
        dialog.setModel(model);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString before = KadrionSettings::singleton().openPath();
        bool answered = false;
        answerFileDialog(QFileInfo(m_green).absolutePath(), &answered);
        QTest::mouseClick(dialog.findChild<QPushButton*>("searchFolderButton"), Qt::LeftButton);
        QTRY_VERIFY(answered);
        QCOMPARE(model.index(0, 1).data().toString(), QDir::toNativeSeparators(m_green));
        QCOMPARE(KadrionSettings::singleton().openPath(), before);
    }

    void cancelledFileDialogChangesNothing()
    {
        QStandardItemModel model(0, 2);
        model.appendRow(new QStandardItem("/nowhere/a.mp4"));
        UnlinkedFilesDialog dialog;
        dialog.setModel(model);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        bool answered = false;
        // Looks once after 50 ms and cancels. The flag proves that a dialog did open, so an
        // unchanged model cannot come from a click that missed.
        QTimer::singleShot(50, [&answered]() {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                answered = true;
                d->reject();
            }
        });
        doubleClickRow(dialog, 0);
        QTRY_VERIFY(answered);
        QVERIFY(!model.item(0, 1));
    }
};

QTEST_MAIN(TestUnlinkedFilesDialog)
#include "tst_unlinkedfilesdialog.moc"
