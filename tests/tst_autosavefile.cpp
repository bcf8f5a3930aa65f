/*
 * Follows the autosave copy of a project through its life on disk: the name is settled by open(),
 * the file is found again by getFile(), moved by changeFilePath() and deleted by the destructor.
 * The tests share one temporary app data folder, and cleanup() removes its autosave part, so each
 * starts without that folder. To leave a copy behind as a crash would, a test clears the object's
 * file name before destroying it.
 */
#include <QtTest>
#include <QCryptographicHash>
#include <QTemporaryDir>

#include <memory>

#include "autosavefile.h"
#include "settings.h"

// The autosave copy of a project: its name, where it lives and when it goes.
class TestAutoSaveFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appData;

    QString autosaveFolder() const { return m_appData.path() + "/autosave"; }
    // Works out the expected name apart from the class: the MD5 of the UTF-8 path in hex, with the
    // project suffix.
    QString copyOf(const QString& project) const
    {
        return autosaveFolder() + "/"
               + QCryptographicHash::hash(project.toUtf8(), QCryptographicHash::Md5).toHex()
               + ".mlt";
    }
    // A failed check returns from this helper only, and the calling test goes on, marked as
    // failed.
    static void writeCopy(AutoSaveFile& file, const QByteArray& text)
    {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(text), qint64(text.size()));
        file.close();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_appData.isValid());
        KadrionSettings::setAppDataForSession(m_appData.path());
        QCOMPARE(KadrionSettings::singleton().appDataLocation(), m_appData.path());
    }

    // Also removes copies that a test left on purpose.
    void cleanup() { QDir(autosaveFolder()).removeRecursively(); }

    void nameIsMd5OfPathInAutosaveFolder_data()
    {
        QTest::addColumn<QString>("project");
        QTest::newRow("plain") << "/home/user/Videos/holiday.mlt";
        QTest::newRow("non-latin") << QString::fromUtf8("/home/usér/видео/проект.mlt");
        QTest::newRow("untitled") << m_appData.path() + "/__untitled__.mlt";
    }
    void nameIsMd5OfPathInAutosaveFolder()
    {
        QFETCH(QString, project);
        AutoSaveFile file(project);
        // The constructor settles no name; the name and the folder come with the first open().
        QVERIFY(file.fileName().isEmpty());
        QCOMPARE(AutoSaveFile::path(), autosaveFolder());
        QVERIFY(!QFileInfo::exists(autosaveFolder()));

        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.fileName(), copyOf(project));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}\\.mlt$")
                    .match(QFileInfo(file.fileName()).fileName()).hasMatch());
        QVERIFY(QFileInfo::exists(copyOf(project)));
        QCOMPARE(file.projectPath(), project);
    }

    void spellingsOfOnePathGiveDifferentCopies()
    {
        // The path is hashed as written. The last three spellings lead to one file and the first
        // differs only in case, yet four names result.
        const QStringList spellings = {"/a/Project.mlt", "/a/project.mlt", "/a//project.mlt",
                                       "/a/b/../project.mlt"};
        QSet<QString> names;
        for (const auto& s : spellings)
            names << AutoSaveFile::hashName(s);
        QCOMPARE(names.size(), spellings.size());
    }

    void getFileFindsExistingCopy()
    {
        const QString project = "/projects/edit.mlt";
        {
            auto writer = std::make_unique<AutoSaveFile>(project);
            writeCopy(*writer, "<mlt/>");
            // Keep the copy on disk as a crash would: forget the object's name.
            writer->setFileName(QString());
        }
        std::unique_ptr<AutoSaveFile> found(AutoSaveFile::getFile(project));
        QVERIFY(found);
        QCOMPARE(found->fileName(), copyOf(project));
        QCOMPARE(found->projectPath(), project);
        // Opening uses exactly the found file, not a recomputed one.
        QVERIFY(found->open(QIODevice::ReadWrite));
        // Opening for reading and writing does not truncate, so the recovered text is still there.
        QCOMPARE(found->readAll(), QByteArray("<mlt/>"));
        found->close();

        // Releasing the recovered object without using it deletes the stale copy.
        found.reset();
        QVERIFY(!QFileInfo::exists(copyOf(project)));
        // With the copy gone there is nothing left to recover, and the result is null.
        QVERIFY(!AutoSaveFile::getFile(project));
    }

    void getFileWithoutCopyReturnsNullAndMakesNoFolder()
    {
        QVERIFY(!QFileInfo::exists(autosaveFolder()));
        QVERIFY(!AutoSaveFile::getFile("/nothing/here.mlt"));
        // Looking for a copy must not create the folder as a side effect.
        QVERIFY(!QFileInfo::exists(autosaveFolder()));
    }

    void changeFilePathMovesTheCopy()
    {
        const QString oldProject = "/projects/old.mlt";
        const QString newProject = "/projects/new.mlt";
        AutoSaveFile file(oldProject);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The file stays open on purpose, so that the path change has to close it.
        file.write("x");
        QVERIFY(QFileInfo::exists(copyOf(oldProject)));

        file.changeFilePath(newProject);
        QVERIFY(!file.isOpen());
        // The old copy goes at once, while its name stays on the object until the next open().
        QVERIFY(!QFileInfo::exists(copyOf(oldProject)));
        QCOMPARE(file.projectPath(), newProject);
        QCOMPARE(file.fileName(), copyOf(oldProject)); // settled only by the next open

        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.fileName(), copyOf(newProject));
        QVERIFY(QFileInfo::exists(copyOf(newProject)));
    }

    void destructionRemovesCopy()
    {
        const QString project = "/projects/gone.mlt";
        {
            AutoSaveFile file(project);
            writeCopy(file, "data");
            QVERIFY(QFileInfo::exists(copyOf(project)));
            QVERIFY(file.open(QIODevice::ReadWrite)); // open at destruction too
        }
        QVERIFY(!QFileInfo::exists(copyOf(project)));

        // An object that never had a name deletes nothing, not even a copy of its path.
        {
            AutoSaveFile writer(project);
            writeCopy(writer, "keep");
            writer.setFileName(QString());
        }
        { AutoSaveFile never(project); }
        // The object had the same project path but no file name, and the destructor goes by the
        // name.
        QVERIFY(QFileInfo::exists(copyOf(project)));
    }

    void folderDeletedWhileRunning()
    {
        AutoSaveFile file("/projects/a.mlt");
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.close();
        // Removed behind the object's back, after its name was settled.
        QVERIFY(QDir(autosaveFolder()).removeRecursively());

        // Without a path change the old name is used and the folder is not made again.
        QVERIFY(!file.open(QIODevice::ReadWrite));
        QVERIFY(!QFileInfo::exists(autosaveFolder()));

        file.changeFilePath("/projects/b.mlt");
        // The path change leaves a new name to settle, and settling it makes the folder again.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(QFileInfo::exists(copyOf("/projects/b.mlt")));
    }

    void folderThatCannotBeMadeFailsOpen()
    {
        // A plain file under the folder's name keeps the folder from being created.
        QFile blocker(autosaveFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AutoSaveFile file("/projects/blocked.mlt");
        QVERIFY(!file.open(QIODevice::ReadWrite));
        // No name is taken over from a failed open, so nothing would be deleted on destruction.
        QVERIFY(file.fileName().isEmpty());
        QVERIFY(QFile::remove(autosaveFolder()));
        // The pending name survives the failure, so the next try settles it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.fileName(), copyOf("/projects/blocked.mlt"));
    }
};

// Needs only a core application, as no widget or window is used.
QTEST_GUILESS_MAIN(TestAutoSaveFile)
#include "tst_autosavefile.moc"
