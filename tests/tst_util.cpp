/*
 * Checks the Util helpers against references that do not come from Util: the md5sum program for
 * hashes, real engine producers for titles and property passing, and literal tables for strings
 * and numbers. A slot whose name ends in _data fills a table, and Qt Test then runs the slot of
 * the same name once for each row. initTestCase comes first and makes the temporary folder and the
 * 100-frame clip that the media tests share. Files written into that folder stay there for later
 * slots, so names must not clash by accident. Tests that expect a message box set up the answers
 * before the call, because a modal box blocks until it is closed.
 */
#include <QtTest>
#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <Mlt.h>

#include "mltcontroller.h"
#include "testsupport.h"
#include "util.h"

// Media identity, resource strings, file lists and the producer and number
// helpers, on real files, real engine producers and the md5sum program.
class TestUtil : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_clip; // 4 s at 25 fps: 100 frames

    // The seed fixes the byte sequence, so a given size and seed produce the same content in every
    // run. A failed open or a short write gives a null string, which callers can test with
    // isEmpty. The size is narrowed to int for the buffer, so it must stay below 2 GiB.
    QString writeRandomFile(const QString& name, qint64 size, quint32 seed)
    {
        // The buffer can start uninitialized because the loop below overwrites every byte.
        QByteArray bytes(int(size), Qt::Uninitialized);
        QRandomGenerator random(seed);
        for (char& c : bytes)
            c = char(random.generate() & 0xff);
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // The file object is destroyed on return, which flushes and closes it, so the caller can
        // hash the complete file at once.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            return QString();
        return path;
    }

    // Takes a shell command, not a path: whatever the command prints is piped into md5sum. The
    // program answers with the digest, spaces and a dash, and the section up to the first space is
    // the digest alone. Callers put paths in single quotes, so a path must not contain one.
    static QString md5sumOf(const QString& shellInput)
    {
        auto r = TestSupport::run("sh", {"-c", shellInput + " | md5sum"});
        return QString::fromLatin1(r.out).section(' ', 0, 0);
    }

private slots:
    // Qt Test runs this before the other slots and runs none of them if a check here fails. The
    // later tests can therefore rely on the folder and the clip without checking them again.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Comes before the first use of the controller singleton in this class, which happens in
        // the producer tests.
        Mlt::Controller::useHeadless();
        m_clip = TestSupport::makeVideo(m_dir.filePath("clip100.mp4"), 4.0, "160x120", "25", false);
        QVERIFY(!m_clip.isEmpty());
    }

    // The rows sit around the size where hashing changes from the whole file to its two ends. At
    // 2000000 bytes the first and last 1000000 bytes meet exactly, so both ways give the same
    // digest; 2000001 is the first size that leaves a byte out.
    void fileHashMatchesMd5sum_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("below the limit") << qint64(1999999);
        QTest::newRow("at the limit") << qint64(2000000);
        QTest::newRow("one above") << qint64(2000001);
        QTest::newRow("large") << qint64(3500000);
    }

    void fileHashMatchesMd5sum()
    {
        QFETCH(qint64, size);
        // The size serves as file name and seed too, so each row gets its own file with its own
        // content.
        const QString path = writeRandomFile(QString("data-%1.bin").arg(size), size, quint32(size));
        QVERIFY(!path.isEmpty());
        // Up to the limit the whole file is piped through. Above it the parentheses join the
        // output of head and tail into one stream, so md5sum sees 2000000 bytes as a single input.
        const QString expected = size <= 2000000
                                     ? md5sumOf(QString("cat '%1'").arg(path))
                                     : md5sumOf(QString("(head -c 1000000 '%1'; tail -c 1000000 '%1')").arg(path));
        // A digest has 32 hex digits. Without this check a shell that failed to run would give an
        // empty string, and that would match an empty result from getFileHash.
        QCOMPARE(expected.size(), 32);
        QCOMPARE(Util::getFileHash(path), expected);
        // A query suffix on the resource names the same file.
        QCOMPARE(Util::getFileHash(path + "\\?foo=1"), expected);
    }

    // Of 2000001 bytes the head covers offsets 0 to 999999 and the tail covers 1000001 to 2000000.
    // Offset 1000000 is the only byte outside both, so changing it must leave the hash as it was.
    void fileHashIgnoresTheMiddleOfLargeFiles()
    {
        const QString path = writeRandomFile("middle.bin", 2000001, 7);
        const QString before = Util::getFileHash(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(1000000));
        char c = 0;
        QVERIFY(file.getChar(&c));
        // Reading the byte moved the position on to 1000001, so it has to go back before the
        // write.
        QVERIFY(file.seek(1000000));
        // An exclusive or with a value other than zero changes the byte whatever it held, so the
        // write can't turn out to be a no-op.
        QVERIFY(file.putChar(char(c ^ 0x5a)));
        // Closing flushes the buffered byte; otherwise the second hash could read the unchanged
        // file and pass for the wrong reason.
        file.close();
        QCOMPARE(Util::getFileHash(path), before);
    }

    // A file that can't be read must give an empty string, not the digest of empty input, which
    // would make all missing files look identical.
    void fileHashOfMissingFileIsEmpty()
    {
        QVERIFY(Util::getFileHash(m_dir.filePath("no-such-file.mp4")).isEmpty());
        QVERIFY(Util::getFileHash(QString()).isEmpty());
    }

    void hashChoosesTheMediaFileAndCachesIt_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("proxy");
        QTest::newRow("plain") << "avformat" << false;
        QTest::newRow("proxy") << "avformat" << true;
        QTest::newRow("timewarp") << "timewarp" << false;
        QTest::newRow("vidstab") << "vidstab" << false;
    }

    // Both files have 5000 bytes but different seeds, so their hashes differ and a hash taken from
    // the wrong property shows up.
    void hashChoosesTheMediaFileAndCachesIt()
    {
        QFETCH(QString, service);
        QFETCH(bool, proxy);
        const QString media = writeRandomFile("media.bin", 5000, 1);
        const QString other = writeRandomFile("other.bin", 5000, 2);
        Mlt::Properties p;
        p.set("mlt_service", service.toUtf8().constData());
        // The resource first points at the decoy. Only the plain row overwrites it below; the
        // other rows leave it there and name the real media in the property that should take
        // precedence.
        p.set("resource", other.toUtf8().constData());
        if (proxy) {
            p.set("kadrion:proxy", 1);
            p.set("kadrion:resource", media.toUtf8().constData());
        } else if (service == "timewarp") {
            p.set("warp_resource", media.toUtf8().constData());
        } else if (service == "vidstab") {
            p.set("filename", media.toUtf8().constData());
        } else {
            p.set("resource", media.toUtf8().constData());
        }
        const QString expected = Util::getFileHash(media);
        // The first call has to calculate the hash, and the next line checks that it also left the
        // result on the properties object.
        QCOMPARE(Util::getHash(p), expected);
        QCOMPARE(QString(p.get("kadrion:hash")), expected);

        // The cached value wins over the file.
        p.set("kadrion:hash", "0123456789abcdef0123456789abcdef");
        QCOMPARE(Util::getHash(p), QString("0123456789abcdef0123456789abcdef"));
    }

    // Storing an empty hash would be a lasting wrong answer, because a cached value wins over the
    // file. The test asks property_exists since reading an absent property and an empty one could
    // look alike once turned into a string.
    void hashOfUnreadableMediaIsNotCached()
    {
        Mlt::Properties p;
        p.set("resource", m_dir.filePath("missing.mp4").toUtf8().constData());
        QVERIFY(Util::getHash(p).isEmpty());
        QVERIFY(!p.property_exists("kadrion:hash"));
    }

    // In the source text two backslashes stand for one, so the marker is a backslash and a
    // question mark, or its encoded form %5C?. The cut is made at the last marker: a\?b\?c becomes
    // a\?b. A marker at the very start stays, so a path is not reduced to nothing.
    void removeQueryString_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "/m/a.mp4" << "/m/a.mp4";
        QTest::newRow("backslash") << "C:/media/clip.mp4\\?foo" << "C:/media/clip.mp4";
        QTest::newRow("encoded") << "a.mp4%5C?x" << "a.mp4";
        QTest::newRow("at start stays") << "\\?x" << "\\?x";
        QTest::newRow("last one") << "a\\?b\\?c" << "a\\?b";
    }

    void removeQueryString()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Util::removeQueryString(input), expected);
    }

    // Only names that begin with a slash or a drive letter lose their folder. A relative path, a
    // generator such as color:black and a web address come back whole, although two of them
    // contain slashes. The trim flag decides on its own whether the query suffix goes as well.
    void baseName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("expected");
        QTest::newRow("generator") << "color:black" << false << "color:black";
        QTest::newRow("windows") << "C:\\media\\a.mp4" << false << "a.mp4";
        QTest::newRow("drive slash") << "D:/v/b.mov" << false << "b.mov";
        QTest::newRow("unix trimmed") << "/media/a.mp4\\?x" << true << "a.mp4";
        QTest::newRow("unix kept") << "/media/a.mp4\\?x" << false << "a.mp4\\?x";
        QTest::newRow("relative") << "media/a.mp4" << false << "media/a.mp4";
        QTest::newRow("url") << "http://host/a.mp4" << false << "http://host/a.mp4";
    }

    void baseName()
    {
        QFETCH(QString, input);
        QFETCH(bool, trim);
        QFETCH(QString, expected);
        QCOMPARE(Util::baseName(input, trim), expected);
    }

    void fileSchemeAndDriveLetter()
    {
        // A local name with a percent sign is not decoded a second time.
        QCOMPARE(Util::removeFileScheme(QUrl::fromLocalFile("/tmp/a b%.mp4")), QString("/tmp/a b%.mp4"));
        // The file on disk really has %25 in its name. Decoding twice would turn it into 100%.mp4,
        // which is another file.
        QCOMPARE(Util::removeFileScheme(QUrl::fromLocalFile("/tmp/100%25.mp4")), QString("/tmp/100%25.mp4"));
        QCOMPARE(Util::removeFileScheme(QUrl("file:///tmp/a%20b.mp4")), QString("/tmp/a b.mp4"));
        // An address that is not a local file keeps its scheme and host, but its percent codes are
        // still decoded.
        QCOMPARE(Util::removeFileScheme(QUrl("http://host/a%20b.mp4")), QString("http://host/a b.mp4"));
        QVERIFY(Util::hasDriveLetter("C:/x"));
        QVERIFY(Util::hasDriveLetter("c:\\x"));
        // The letter must be the first character and a colon must follow it, so a leading slash or
        // a single letter is refused.
        QVERIFY(!Util::hasDriveLetter("/c:/x"));
        QVERIFY(!Util::hasDriveLetter("C"));
    }

    // The words pipe and file are placeholders that the test replaces with real paths in the
    // temporary folder. The other entries are used as paths just as they stand. Folders, missing
    // files and an empty path all count as not special.
    void pipesAndDevicesAreTold_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("special");
        QTest::newRow("pipe") << "pipe" << true;
        QTest::newRow("character device") << "/dev/null" << true;
        QTest::newRow("regular file") << "file" << false;
        QTest::newRow("folder") << "/tmp" << false;
        QTest::newRow("missing") << "/no/such/file" << false;
        QTest::newRow("empty") << "" << false;
    }

    void pipesAndDevicesAreTold()
    {
        QFETCH(QString, kind);
        QFETCH(bool, special);
        QString path = kind;
        if (kind == "pipe")
            path = TestSupport::makePipe(m_dir.filePath("fifo"));
        else if (kind == "file")
            path = m_clip;
        QCOMPARE(Util::isPipeOrDevice(path), special);
    }

    // A single file passes through in its place, and a folder is replaced by the files directly
    // inside it, sorted by name. The files are created in the order b, a, c so that creation order
    // can't pass for sorting.
    void expandDirectoriesListsReadableFilesOfFolders()
    {
        QTemporaryDir folder(m_dir.filePath("expand-XXXXXX"));
        QDir dir(folder.path());
        for (const char* name : {"b.mp4", "a.mp4", "c.wav"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(dir.mkdir("sub"));
        // Neither the sub-folder nor the file in it appears in the expected list, which shows that
        // the expansion goes one level deep.
        QFile inner(dir.filePath("sub/deep.mp4"));
        QVERIFY(inner.open(QIODevice::WriteOnly));
        inner.close();

        const QUrl single = QUrl::fromLocalFile(m_clip);
        const QList<QUrl> result = Util::expandDirectories({single, QUrl::fromLocalFile(folder.path())});
        QStringList paths;
        for (const QUrl& url : result)
            paths << Util::removeFileScheme(url);
        QCOMPARE(paths, QStringList({m_clip, dir.filePath("a.mp4"), dir.filePath("b.mp4"), dir.filePath("c.wav")}));
    }

    // A chapter name is made of two letters, a two-digit chapter and a four-digit recording
    // number, so GX020123 is chapter 02 of recording 0123. Chapters of one recording are expected
    // together, in chapter order and ahead of other files.
    void sortedFileListGroupsGoProChapters_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        // GX030456 has no first chapter beside it, so it is treated as an ordinary file and keeps
        // its input position after note.txt.
        QTest::newRow("chapters and others")
            << QStringList({"GX020123.MP4", "GX010123.MP4", "note.txt", "GX030456.MP4"})
            << QStringList({"GX010123.MP4", "GX020123.MP4", "note.txt", "GX030456.MP4"});
        // In this naming the GOPR file is the start of the recording and the GP files continue it,
        // so GOPR1234 leads although it sorts after GP by letter rules alone only for some inputs.
        QTest::newRow("GOPR with GP")
            << QStringList({"GP021234.mp4", "GOPR1234.mp4", "GP011234.mp4"})
            << QStringList({"GOPR1234.mp4", "GP011234.mp4", "GP021234.mp4"});
        // Recording 1111 comes before 9999 although 9999 was given first. GH019999 stands alone
        // but is a first chapter, so it still goes ahead of x.mov.
        QTest::newRow("groups in key order")
            << QStringList({"x.mov", "GH019999.MP4", "GH011111.MP4", "GH021111.MP4"})
            << QStringList({"GH011111.MP4", "GH021111.MP4", "GH019999.MP4", "x.mov"});
        // Seven digits instead of six, or a MOV extension, do not make a chapter name. Such files
        // keep the order they came in.
        QTest::newRow("not chapter names")
            << QStringList({"GX0101234.MP4", "GX010123.MOV", "b.mp4"})
            << QStringList({"GX0101234.MP4", "GX010123.MOV", "b.mp4"});
    }

    void sortedFileListGroupsGoProChapters()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        QDir dir(m_dir.path());
        QList<QUrl> urls;
        for (const QString& name : input) {
            QFile f(dir.filePath(name));
            // Empty files are enough, but they have to exist on disk. Each one closes at the end
            // of its loop pass.
            QVERIFY(f.open(QIODevice::WriteOnly));
            urls << QUrl::fromLocalFile(dir.filePath(name));
        }
        QStringList names;
        for (const QString& path : Util::sortedFileList(urls))
            names << QFileInfo(path).fileName();
        QCOMPARE(names, expected);
    }

    // A folder gives one argument, while a file gives the select switch and then its path as a
    // separate argument. Slashes turn into backslashes in both cases, and a query suffix is passed
    // on untouched.
    void showInFolderArguments()
    {
        QCOMPARE(Util::showInFolderArguments(m_dir.path()),
                 QStringList({QString(m_dir.path()).replace('/', '\\')}));
        QCOMPARE(Util::showInFolderArguments(m_clip + "\\?x"),
                 QStringList({"/select,", QString(m_clip + "\\?x").replace('/', '\\')}));
    }

    // A result of true means that the user was warned. An empty path, a web address, a new file in
    // a writable folder and the folder itself must all return false, with no answer prepared for a
    // message box.
    void warnIfNotWritable()
    {
        QWidget parent;
        QVERIFY(!Util::warnIfNotWritable(QString(), &parent, "Save"));
        QVERIFY(!Util::warnIfNotWritable("http://host/x.mp4", &parent, "Save"));
        QVERIFY(!Util::warnIfNotWritable(m_dir.filePath("new.mlt"), &parent, "Save"));
        QVERIFY(!Util::warnIfNotWritable(m_dir.path(), &parent, "Save"));

        // Under an account that may write everywhere, such as root, the failing case can't be set
        // up. QSKIP leaves the function here, after the checks above have already run.
        if (QFileInfo("/proc/1").isWritable())
            QSKIP("no unwritable folder available");
        TestSupport::ModalAnswers answer({QMessageBox::Ok});
        QVERIFY(Util::warnIfNotWritable("/proc/1/project.mlt", &parent, "Save"));
        // The text names the file without its folder. Reading through value(0) gives an empty
        // string if no box appeared, so the comparison fails instead of indexing past the end.
        QCOMPARE(answer.texts.value(0), QString("Unable to write file project.mlt\nPerhaps you do not have "
                                                "permission.\nTry again with a different folder."));
    }

    // The caller owns the returned object, hence the scoped pointers. With no template the name
    // starts with the application name and a dot; with a template the given pattern decides prefix
    // and extension.
    void writableTemporaryFile()
    {
        QScopedPointer<QTemporaryFile> tmp(Util::writableTemporaryFile());
        QVERIFY(tmp->isOpen());
        QCOMPARE(QFileInfo(tmp->fileName()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(QFileInfo(tmp->fileName()).fileName().startsWith(QCoreApplication::applicationName() + "."));

        QScopedPointer<QTemporaryFile> named(Util::writableTemporaryFile(QString(), "qovra-XXXXXX.mlt"));
        QVERIFY(named->isOpen());
        QVERIFY(QFileInfo(named->fileName()).fileName().startsWith("qovra-"));
        QVERIFY(named->fileName().endsWith(".mlt"));

        // An unusable temporary folder moves the file beside the target.
        const QByteArray saved = qgetenv("TMPDIR");
        if (QFileInfo("/proc/1").isWritable())
            QSKIP("no unwritable folder available");
        // QDir::tempPath reads TMPDIR on Unix, so this makes the usual temporary folder unusable
        // for the next call.
        qputenv("TMPDIR", "/proc/1");
        QScopedPointer<QTemporaryFile> beside(Util::writableTemporaryFile(m_dir.filePath("project.mlt")));
        // The variable is restored before any check. A failing QVERIFY returns from the function,
        // and the rest of the run would be left with the bad folder.
        qputenv("TMPDIR", saved);
        // Unlike the two files above, this one comes back unopened, so a caller has to open it
        // before writing. Only then does it have a real name beside the target.
        QVERIFY(!beside->isOpen());
        QVERIFY(beside->open());
        QCOMPARE(QFileInfo(beside->fileName()).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    }

    void atomicWriteKeepsTheOldFileOnFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("file size limit reached") << "limit" << int(QFileDevice::WriteError);
        QTest::newRow("writer gives up") << "writer" << int(QFileDevice::WriteError);
        QTest::newRow("missing folder") << "folder" << int(QFileDevice::OpenError);
    }

    // Each row makes the write fail in a different way, and all of them must end the same: false
    // is returned, an error is reported, the old content is intact and no partial file is left.
    void atomicWriteKeepsTheOldFileOnFailure()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        // A folder of its own for each row, so that the entry count at the end sees only what this
        // row created.
        QTemporaryDir dir;
        const QString path = dir.filePath(kind == "folder" ? "no/such/file" : "file");
        const QByteArray old = "old content";
        if (kind != "folder")
            QVERIFY(Util::writeFileAtomically(path, old));
        QFileDevice::FileError reported = QFileDevice::NoError;
        QString reason;
        bool written = true;
        if (kind == "limit") {
            // The 4096 bytes can't fit under a limit of 512, so the write breaks off on the way.
            // The limit object lives only for this block, and the checks come after it.
            TestSupport::FileSizeLimit limit(512);
            written = Util::writeFileAtomically(path, QByteArray(4096, 'x'), &reported, &reason);
        } else {
            // The callback does write four bytes, but the expression is false whatever write
            // returns. This stands for a writer that stops halfway without an error from the
            // device.
            written = Util::writeFileAtomically(
                path, [](QIODevice& file) { return file.write("half") && false; }, &reported, &reason);
        }
        QVERIFY(!written);
        QCOMPARE(int(reported), error);
        // When the callback itself gives up there may be no system message to pass on, so an empty
        // reason is accepted for that row alone.
        QVERIFY(!reason.isEmpty() || kind == "writer");
        if (kind != "folder")
            QCOMPARE(TestSupport::readFile(path), old);
        // Hidden files are counted too, so a leftover temporary file with a leading dot would be
        // noticed. One entry is the old file; the missing-folder row never wrote any.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), kind == "folder" ? 0 : 1);
    }

    // The limit is 256 * 1024 = 262144, and the comparison is strict: the limit itself is not low,
    // one less is.
    void memoryThreshold()
    {
        QVERIFY(Util::isMemoryLow(262143));
        QVERIFY(!Util::isMemoryLow(262144));
        QVERIFY(Util::availableMemoryKiB() > 0);
    }

    // The checks on the clip build on each other. Each property is added while the earlier ones
    // stay set, which proves the precedence: transition over track name, track name over caption,
    // caption over file name.
    void producerTitle()
    {
        Mlt::Profile& profile = Mlt::Controller::singleton().profile();
        Mlt::Producer invalid;
        QCOMPARE(Util::producerTitle(invalid), QString());

        Mlt::Producer clip(profile, m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        QCOMPARE(Util::producerTitle(clip), QString("clip100.mp4"));
        clip.set("kadrion:caption", "My clip");
        QCOMPARE(Util::producerTitle(clip), QString("My clip"));
        clip.set("kadrion:name", "V1");
        QCOMPARE(Util::producerTitle(clip), QString("Track: V1"));
        clip.set("kadrion:transition", "lumaMix");
        QCOMPARE(Util::producerTitle(clip), QString("Transition"));

        // A proxied clip takes its title from the original media path, not from the file that is
        // actually loaded.
        Mlt::Producer proxied(profile, m_clip.toUtf8().constData());
        proxied.set("kadrion:proxy", 1);
        proxied.set("kadrion:resource", "/media/full resolution.mov");
        QCOMPARE(Util::producerTitle(proxied), QString("full resolution.mov"));

        Mlt::Tractor tractor(profile);
        QCOMPARE(Util::producerTitle(tractor), QString("Output"));

        Mlt::Playlist playlist(profile);
        // The argument is the last frame, counted from zero, so this blank is ten frames long.
        playlist.blank(9);
        // get_clip hands over a new wrapper object that the caller has to delete.
        QScopedPointer<Mlt::Producer> blank(playlist.get_clip(0));
        QVERIFY(blank && blank->is_blank());
        QCOMPARE(Util::producerTitle(*blank), QString());
    }

    // The old clip runs backwards at double speed, so the 100 frames of the replacement must
    // become 100 / 2 = 50. The caption shows the speed without its sign, while the resource string
    // keeps the sign.
    void passPropertiesFromSpeedClip()
    {
        Mlt::Profile& profile = Mlt::Controller::singleton().profile();
        Mlt::Producer old(profile, "timewarp", QString("-2:%1").arg(m_clip).toUtf8().constData());
        QVERIFY(old.is_valid());
        QCOMPARE(QString(old.get("mlt_service")), QString("timewarp"));
        old.set("kadrion:comment", "note");
        // Read back from the engine so that the expected resource string uses the same number
        // format as the property.
        const QString warpSpeed = old.get("warp_speed");

        Mlt::Producer replacement(profile, m_clip.toUtf8().constData());
        QVERIFY(replacement.is_valid());
        QCOMPARE(replacement.get_length(), 100);
        // The speed property is set here only to show that it is gone afterwards.
        replacement.set("speed", 3.0);

        // The second pass runs on a clip that has already been converted. The length must stay 50
        // and not be halved again to 25, and the caption must not gain a second suffix.
        for (int pass = 0; pass < 2; ++pass) {
            Util::passProducerProperties(replacement, old, 0, 24);
            QCOMPARE(QString(replacement.get("kadrion:caption")), QString("clip100.mp4 (2x)"));
            QCOMPARE(replacement.time_to_frames(replacement.get("length")), 50);
            // The length is stored as a clock time string and not as a frame count, so it is
            // checked in both forms.
            QCOMPARE(QString(replacement.get("length")), QString(replacement.frames_to_time(50, mlt_time_clock)));
            QCOMPARE(QString(replacement.get("resource")), QString("timewarp:%1:%2").arg(warpSpeed, m_clip));
            QCOMPARE(QString(replacement.get("warp_resource")), m_clip);
            QCOMPARE(QString(replacement.get("_kadrion:resource")), m_clip);
            QCOMPARE(QString(replacement.get("mlt_service")), QString("timewarp"));
            QCOMPARE(QString(replacement.get("kadrion:comment")), QString("note"));
            QVERIFY(!replacement.property_exists("speed"));
            QCOMPARE(replacement.get_in(), 0);
            QCOMPARE(replacement.get_out(), 24);
        }
    }

    // What the old clip lacks must also vanish from the replacement, so stale values are planted
    // on it first. The cut from 10 to 59 includes both ends and is 50 frames long, while the full
    // length remains 100.
    void passPropertiesFromPlainClip()
    {
        Mlt::Profile& profile = Mlt::Controller::singleton().profile();
        Mlt::Producer old(profile, m_clip.toUtf8().constData());
        old.set("kadrion:defaultAudioIndex", 1);
        old.set("kadrion:disableProxy", 1);
        Mlt::Producer replacement(profile, m_clip.toUtf8().constData());
        replacement.set("kadrion:comment", "stale");
        replacement.set("kadrion:resource", "/stale/path.mp4");
        replacement.set("warp_resource", "/stale/warp.mp4");

        Util::passProducerProperties(replacement, old, 10, 59);
        QCOMPARE(QString(replacement.get("kadrion:caption")), QString("clip100.mp4"));
        QVERIFY(!replacement.property_exists("kadrion:comment"));
        QVERIFY(!replacement.property_exists("kadrion:resource"));
        QVERIFY(!replacement.property_exists("warp_resource"));
        QCOMPARE(replacement.get_int("kadrion:defaultAudioIndex"), 1);
        QCOMPARE(replacement.get_int("kadrion:disableProxy"), 1);
        QCOMPARE(QString(replacement.get("resource")), m_clip);
        QCOMPARE(replacement.get_length(), 100);
        QCOMPARE(replacement.get_in(), 10);
        QCOMPARE(replacement.get_out(), 59);
    }

    // A rate very close to an NTSC fraction gets that fraction. For example, 30000/1001 is
    // 29.97002997, which 29.97003 misses by about 0.00000003, while 29.97 misses it by 0.00003 and
    // stays as typed. Other rates are written over 1000000 without reducing them, so 25 gives
    // 25000000/1000000.
    void normalizeFrameRate_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::newRow("24000/1001") << 24000.0 / 1001.0 << 24000 << 1001;
        QTest::newRow("23.976024") << 23.976024 << 24000 << 1001;
        QTest::newRow("30000/1001") << 30000.0 / 1001.0 << 30000 << 1001;
        QTest::newRow("29.97003") << 29.97003 << 30000 << 1001;
        // A typed rate that only looks like NTSC stays as typed.
        QTest::newRow("29.97") << 29.97 << 29970000 << 1000000;
        QTest::newRow("29.976") << 29.976 << 29976000 << 1000000;
        QTest::newRow("47.952") << 48000.0 / 1001.0 << 48000 << 1001;
        QTest::newRow("60000/1001") << 60000.0 / 1001.0 << 60000 << 1001;
        QTest::newRow("25") << 25.0 << 25000000 << 1000000;
    }

    void normalizeFrameRate()
    {
        QFETCH(double, fps);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        int num = 0, den = 0;
        Util::normalizeFrameRate(fps, num, den);
        QCOMPARE(num, numerator);
        QCOMPARE(den, denominator);
    }

    // A zero as second argument returns the first, which is where Euclid's method ends.
    // coerceMultiple rounds up only: 5 becomes 8 for a step of 4, and an exact multiple is left
    // alone.
    void integerHelpers()
    {
        QCOMPARE(Util::gcd(1920, 1080), 120);
        QCOMPARE(Util::gcd(30000, 1001), 1);
        QCOMPARE(Util::gcd(7, 0), 7);
        QCOMPARE(Util::coerceMultiple(1081, 2), 1082);
        QCOMPARE(Util::coerceMultiple(1080, 2), 1080);
        QCOMPARE(Util::coerceMultiple(5, 4), 8);
    }

    void decimalPoints_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<QString>("numericResult");
        QTest::addColumn<bool>("numericChanged");
        QTest::addColumn<QString>("pointsResult");
        QTest::addColumn<bool>("pointsChanged");
        QTest::newRow("comma") << "0,5" << true << "0.5" << true << "0.5" << true;
        QTest::newRow("already point") << "0.5" << true << "0.5" << false << "0.5" << false;
        QTest::newRow("exponent") << "1,5e-3" << true << "1.5e-3" << true << "1.5e-3" << true;
        QTest::newRow("unit") << "12px" << false << "12px" << false << "12px" << false;
        QTest::newRow("rectangle") << "0,5 0,25" << true << "0.5.0.25" << true << "0.5 0.25" << true;
        QTest::newRow("mixed") << "1.5,2" << true << "1.5.2" << true << "1.5,2" << false;
        // Arabic-Indic digits one and five around the Arabic decimal separator: only the separator
        // is replaced, the digits stay as they are.
        QTest::newRow("arabic") << QString::fromUtf8("\u0661\u066B\u0665") << true
                                << QString::fromUtf8("\u0661.\u0665") << true
                                << QString::fromUtf8("\u0661.\u0665") << true;
        QTest::newRow("empty") << "" << true << "" << false << "" << false;
    }

    void decimalPoints()
    {
        QFETCH(QString, input);
        QFETCH(bool, numeric);
        QFETCH(QString, numericResult);
        QFETCH(bool, numericChanged);
        QFETCH(QString, pointsResult);
        QFETCH(bool, pointsChanged);
        QCOMPARE(Util::isNumeric(input), numeric);
        QString s = input;
        QCOMPARE(Util::convertNumericString(s, '.'), numericChanged);
        QCOMPARE(s, numericResult);
        // Both converters change their argument in place, so the second one needs a fresh copy of
        // the input.
        s = input;
        QCOMPARE(Util::convertDecimalPoints(s, '.'), pointsChanged);
        QCOMPARE(s, pointsResult);
    }

    void frameRateDialog()
    {
        QDoubleSpinBox spinner;
        // Six decimals have to be set before the value. A spin box rounds to its own precision,
        // and with the default of two decimals 29.97003 would be stored as 29.97.
        spinner.setDecimals(6);
        spinner.setRange(0, 1000);
        spinner.setValue(29.98);
        // The answers are used up in order: No must leave 29.98 in the box, Yes must replace it
        // with 30000/1001 rounded to six decimals.
        TestSupport::ModalAnswers answers({QMessageBox::No, QMessageBox::Yes});
        Util::showFrameRateDialog("Frame rate", 30000, &spinner);
        QCOMPARE(spinner.value(), 29.98);
        QCOMPARE(answers.texts.value(0), QString("The value you entered is very similar to the common,\nmore standard "
                               "29.970030 = 30000/1001.\n\nDo you want to use 29.970030 = 30000/1001 instead?"));
        Util::showFrameRateDialog("Frame rate", 30000, &spinner);
        QCOMPARE(spinner.value(), 29.97003);
    }

    // A line edit is coloured through a style sheet, the other widgets through their palette. For
    // a palette the matching text role has to change together with the background, or the text
    // could become unreadable on the highlight colour.
    void highlightColours()
    {
        QLineEdit edit;
        Util::setColorsToHighlight(&edit, QPalette::Base);
        QVERIFY(edit.styleSheet().startsWith("QLineEdit {font-weight: bold;background-color: palette(highlight);"));
        QVERIFY(edit.styleSheet().endsWith("QLineEdit:hover {border: 2px solid palette(button-text);}"));

        const QPalette app = QApplication::palette();
        QWidget widget;
        Util::setColorsToHighlight(&widget, QPalette::Window);
        // The inactive group is asked for so that the highlight is known to hold while the window
        // has no focus.
        QCOMPARE(widget.palette().color(QPalette::Inactive, QPalette::Window), app.color(QPalette::Highlight));
        QCOMPARE(widget.palette().color(QPalette::WindowText), app.color(QPalette::HighlightedText));
        QVERIFY(widget.autoFillBackground());

        QWidget button;
        Util::setColorsToHighlight(&button, QPalette::Button);
        QCOMPARE(button.palette().color(QPalette::Button), app.color(QPalette::Highlight));
        QCOMPARE(button.palette().color(QPalette::ButtonText), app.color(QPalette::HighlightedText));
    }
};

// Provides main with an application object. The moc output has to be included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUtil)
#include "tst_util.moc"
