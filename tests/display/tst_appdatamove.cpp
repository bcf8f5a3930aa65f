/*
 * Drives the command that moves the data directory through its dialogs, from the main window. One
 * test declines and expects nothing to change; the next accepts, checks what was moved, copied or
 * left behind, and then starts the program itself on the new folder. Their order matters, since
 * the second leaves the native setting pointing at the temporary folder while the first expects it
 * empty.
 */
#include <QtTest>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::window;

namespace {

// Compared with the whole text of the message box, so a change of wording there must be made here
// too.
const char kQuestion[] = "You must restart Qovra to change the data directory.\nDo you want to continue?";

void triggerSet()
{
    window().findChild<QAction*>("actionAppDataSet")->trigger();
}

// Chooses the folder in the folder dialog; other dialogs (the progress) are left alone.
std::function<void(QDialog*)> chooseFolder(const QString& folder)
{
    return [folder](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return;
        files->setDirectory(folder);
        if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(folder);
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(files, "accept");
    };
}

QString pointedFolder()
{
    // The pointer to the data folder sits in the native settings, outside the folder it names. It
    // reads as empty while no folder has been chosen.
    QSettings native(QSettings::NativeFormat, QSettings::UserScope, KadrionSettings::organizationName,
                     KadrionSettings::applicationName);
    return native.value(KadrionSettings::appDataDirKey).toString();
}

QString readText(const QString& path)
{
    // A file that cannot be opened reads as empty, which fails the comparison with its expected
    // text.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestAppDataMove : public QObject
{
    Q_OBJECT

    QTemporaryDir m_target;
    // Taken before the move, because the later checks need the folder that was left.
    QString m_old;

private slots:
    void initTestCase()
    {
        QVERIFY(m_target.isValid());
        Mlt::Controller::useHeadless();
        m_old = KadrionSettings::singleton().appDataLocation();
        QVERIFY(QDir().mkpath(m_old));
        // Shown because the tests tell from its visibility whether the command closed the window.
        window().show();
    }

    void declinedMoveChangesNothing()
    {
        {
            TestSupport::ModalAnswers answers({QMessageBox::No});
            triggerSet();
            QCOMPARE(answers.texts, QStringList({kQuestion}));
        }
        {
            // Yes, then no folder chosen.
            TestSupport::ModalAnswers answers({QMessageBox::Yes}, [](QDialog* dialog) {
                if (qobject_cast<QFileDialog*>(dialog))
                    dialog->reject();
            });
            triggerSet();
            QCOMPARE(answers.otherDialogs, 1);
        }
        QVERIFY(window().isVisible());
        QVERIFY(pointedFolder().isEmpty());
        QVERIFY(QDir(m_target.path()).isEmpty());
    }

    // Settings, log, thumbnails and autosave copies go to the new folder, and
    // the next start of the program runs from there.
    void movedDataIsWhereTheNextStartLooks()
    {
        const QDir old(m_old);
        const QDir target(m_target.path());
        TestSupport::writeFile(old.filePath("qovra-log.txt"), "an earlier run\n");
        QVERIFY(old.mkpath("thumbnails") && old.mkpath("autosave") && old.mkpath("presets"));
        TestSupport::writeFile(old.filePath("thumbnails/0a1b.png"), "png");
        TestSupport::writeFile(old.filePath("autosave/project.mlt"), "<mlt/>");
        TestSupport::writeFile(old.filePath("presets/old"), "old");
        // What the new folder holds already stays as it is.
        QVERIFY(target.mkpath("presets"));
        TestSupport::writeFile(target.filePath("presets/new"), "new");
        // A value to follow through the move: it must turn up in the copied ini file and then in
        // the log of the started program.
        KadrionSettings::singleton().setLanguage("fr");

        TestSupport::ModalAnswers answers({QMessageBox::Yes}, chooseFolder(target.path()));
        triggerSet();
        // Waits, as the window may close only after the trigger has returned.
        QTRY_VERIFY(!window().isVisible());
        QCOMPARE(answers.texts.value(0), QString(kQuestion));

        QCOMPARE(readText(target.filePath("thumbnails/0a1b.png")), QString("png"));
        QCOMPARE(readText(target.filePath("autosave/project.mlt")), QString("<mlt/>"));
        QCOMPARE(readText(target.filePath("qovra-log.txt")), QString("an earlier run\n"));
        QVERIFY(!old.exists("thumbnails") && !old.exists("autosave"));
        // A folder present on both sides is not merged: the target keeps its own file and does not
        // receive the old one.
        QVERIFY(target.exists("presets/new") && !target.exists("presets/old"));
        QSettings copied(KadrionSettings::iniFileOf(target.path()), QSettings::IniFormat);
        QCOMPARE(copied.value("language").toString(), QString("fr"));
        QCOMPARE(pointedFolder(), target.path());
        // A fresh settings object finds its folder from the stored pointer, as a starting program
        // would.
        std::unique_ptr<KadrionSettings> next(KadrionSettings::createForSession());
        QCOMPARE(next->appDataLocation(), target.path());

        // The program itself.
        qputenv("QOVRA_DEBUG_QUIT", "close");
        const auto result = TestSupport::run(TestSupport::programPath(), {}, 60000);
        QVERIFY2(result.finished && result.exitCode == 0, result.err.constData());
        const QString log = readText(target.filePath("qovra-log.txt"));
        QVERIFY2(log.contains("Starting Qovra version") && log.contains("language \"fr\""), qPrintable(log));
        // The started program logged to the new folder alone, so the old log still holds just the
        // line written above.
        QCOMPARE(readText(old.filePath("qovra-log.txt")), QString("an earlier run\n"));
    }
};

QTEST_MAIN(TestAppDataMove)
#include "tst_appdatamove.moc"
