/*
 * Checks a thumbnail store that keeps one PNG file per key in a folder and can fill that folder
 * from an SQLite cache. The tests share one store object and one temporary data folder, and Qt
 * Test runs the slots in the order they are declared. The import test therefore comes first, while
 * the folder does not exist yet, and existingFolderIsNotImportedAgain() uses the files it leaves.
 * Later tests begin by emptying or removing the folder, so they do not depend on what was stored
 * before. Clean-up runs in the global thread pool, so tests wait for that pool before they look at
 * the folder.
 */
#include <QtTest>
#include <QBuffer>
#include <QWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

#include "database.h"
#include "settings.h"
#include "testsupport.h"

// The thumbnail store: PNG files in "<app data>/thumbnails", the one-time
// import of the old SQLite cache, the clean-up and keys from outside.
class TestDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appData;
    const QDateTime m_base = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);

    QString folder() const { return m_appData.path() + "/thumbnails"; }
    QString oldDb() const { return m_appData.path() + "/db.sqlite3"; }
    int fileCount() const { return QDir(folder()).entryList(QDir::Files).size(); }

    static QImage solid(QColor color, int size = 8)
    {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }
    // Random pixels hardly compress, so the PNG stays large. A given seed yields the same picture
    // in each run, and 0xff000000 fills the unused top byte of each pixel.
    static QImage noise(quint32 seed)
    {
        QRandomGenerator random(seed);
        QImage image(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, random.generate() | 0xff000000);
        return image;
    }
    static QByteArray png(const QImage& image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    static bool isSolid(const QImage& image, QColor color)
    {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                if (rgb.pixelColor(x, y) != color)
                    return false;
        return true;
    }
    // QFile can set a time only while the file is open. ReadWrite opens it without emptying it,
    // which WriteOnly would do.
    static void setTime(const QString& path, const QDateTime& time)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    // Leaves an empty folder rather than none: a missing folder would make the next store call
    // create it and import the old cache.
    void clearFolder()
    {
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
    }

    // An old cache in the layout of the previous versions; wall-clock times without zone.
    struct Row {
        QString hash;
        QDateTime accessed;
        QByteArray image;
    };
    void writeOldDb(const QList<Row>& rows)
    {
        QFile::remove(oldDb());
        {
            // The handle and the query live in this inner block because removeDatabase() may run
            // only once nothing uses the connection any more.
            auto db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
            db.setDatabaseName(oldDb());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("CREATE TABLE thumbnails (hash TEXT PRIMARY KEY NOT NULL, "
                           "accessed DATETIME NOT NULL, image BLOB)"));
            db.transaction();
            QVERIFY(q.prepare("INSERT INTO thumbnails VALUES (?, ?, ?)"));
            for (const auto& row : rows) {
                q.addBindValue(row.hash);
                // Drops the zone: m_base becomes the text 2021-03-04T05:06:07, with nothing to say
                // that it is UTC.
                q.addBindValue(row.accessed.toString("yyyy-MM-ddTHH:mm:ss"));
                q.addBindValue(row.image);
                QVERIFY(q.exec());
            }
            QVERIFY(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase("fixture");
    }
    // Runs on a thread of its own (a future's result() may run the task right here).
    template <class F>
    static auto onWorker(F work)
    {
        // The lambda writes straight into this local. That works because wait() returns after the
        // thread has ended, and it needs a result type that can be default-constructed and
        // assigned.
        decltype(work()) result{};
        std::unique_ptr<QThread> thread(QThread::create([&] { result = work(); }));
        thread->start();
        thread->wait();
        return result;
    }
    // The old cache's text read as UTC.
    static QDateTime asUtc(const QDateTime& wallClock)
    {
        return QDateTime(wallClock.date(), wallClock.time(), Qt::UTC);
    }

private slots:
    void initTestCase()
    {
        // A zone away from UTC, so a stored wall-clock time read as local would show.
        qputenv("TZ", "QVR-3");
        // POSIX zone strings count westward, so QVR-3 lies three hours ahead of UTC. tzset() makes
        // the C library take up the new value.
        tzset();
        QVERIFY(m_appData.isValid());
        KadrionSettings::setAppDataForSession(m_appData.path());
    }

    // The accessed time decides which rows are newest. The six odd rows lie 30 days after m_base
    // and the media rows within about 3.5 days of it, so the six take the first places under the
    // limit. That leaves 5000 - 6 = 4994 places for the 5002 media rows, and media0 to media7 fall
    // out.
    void firstCreationImportsNewest5000()
    {
        // 5008 rows: among the newest are rows
        // whose keys would leave the folder and one that is not an image.
        const QByteArray blob = png(solid(Qt::green));
        QList<Row> rows;
        for (int i = 0; i < 5002; ++i)
            rows.append({QString("media%1:00:00:01.000").arg(i), m_base.addSecs(60 * i), blob});
        const QStringList unsafe = {"../escape", "sub/../../escape2", "/tmp/abs-thumb",
                                    "back\\..\\slash", ""};
        for (const auto& key : unsafe)
            rows.append({key, m_base.addDays(30), blob});
        rows.append({"broken", m_base.addDays(30), QByteArray("not a png")});
        writeOldDb(rows);
        const QByteArray oldBytes = [&] {
            QFile f(oldDb());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY(!QFileInfo::exists(folder()));

        Database::singleton();

        QVERIFY(QFileInfo(folder()).isDir());
        // 5000 rows read, 6 of them skipped; the 8 oldest good rows fall past the limit.
        QCOMPARE(fileCount(), 5000 - 6);
        for (int i = 0; i < 8; ++i)
            QVERIFY(!QFileInfo::exists(folder() + QString("/media%1-00-00-01.000.png").arg(i)));
        QVERIFY(QFileInfo::exists(folder() + "/media8-00-00-01.000.png"));
        const QString newest = folder() + "/media5001-00-00-01.000.png";
        QVERIFY(isSolid(QImage(newest), Qt::green));
        // The file's modification time is the row's accessed time: 5001 minutes after m_base is
        // 2021-03-07 16:27:07 UTC. Read as local time in the zone set above, it would come out
        // three hours earlier.
        QCOMPARE(QFileInfo(newest).lastModified().toUTC(), asUtc(m_base.addSecs(60 * 5001)));

        QVERIFY(!QFileInfo::exists(m_appData.path() + "/escape.png"));
        QVERIFY(!QFileInfo::exists(m_appData.path() + "/escape2.png"));
        QVERIFY(!QFileInfo::exists("/tmp/abs-thumb.png"));
        QVERIFY(!QFileInfo::exists(folder() + "/broken.png"));
        // The empty key would give this name. It is a hidden file on Unix, so fileCount() alone
        // would not reveal it.
        QVERIFY(!QFileInfo::exists(folder() + "/.png"));
        QCOMPARE(QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

        // The old cache is only read.
        QFile f(oldDb());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), oldBytes);
    }

    void cleanupTimerRunsEveryMinute()
    {
        QTimer* timer = Database::singleton().findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 60000);
        QVERIFY(!timer->isSingleShot());
        // Later calls ignore the parent.
        QWidget window;
        // The window is destroyed at the end of this test together with its children, so a store
        // that took it as parent would be gone for the tests that follow.
        QCOMPARE(&Database::singleton(&window), &Database::singleton());
        QVERIFY(Database::singleton().parent() != &window);
    }

    void existingFolderIsNotImportedAgain()
    {
        const QString file = folder() + "/media5001-00-00-01.000.png";
        // Deletes one file that the first import made, while its row is still in the old cache. A
        // second import would bring it back.
        QVERIFY(QFile::remove(file));
        Database::thumbnailsDir();
        Database::singleton().getThumbnail("other");
        QVERIFY(!QFileInfo::exists(file));
    }

    void folderDeletedIsMadeAndImportedAgainOnGuiThread()
    {
        writeOldDb({{"k:1", m_base, png(solid(Qt::red))}});
        QVERIFY(QDir(folder()).removeRecursively());
        bool ok = false;
        Database::thumbnailsDir(&ok);
        QVERIFY(ok);
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList({"k-1.png"}));
    }

    void workerFindingNoFolderLeavesImportToGuiThread()
    {
        writeOldDb({{"w:1", m_base, png(solid(Qt::blue))}});
        QVERIFY(QDir(folder()).removeRecursively());
        auto& store = Database::singleton();
        // With an old cache waiting, a worker has to fail rather than create the folder: an
        // existing folder is not imported into again, so the old thumbnails would be lost to the
        // store.
        QVERIFY(!onWorker([&] { return store.putThumbnail("x", solid(Qt::red)); }));
        QVERIFY(onWorker([&] { return store.getThumbnail("w:1"); }).isNull());
        // onWorker() blocks without running the event loop, so the GUI thread cannot have started
        // the import yet.
        QVERIFY(!QFileInfo::exists(folder()));
        // Not imported on the worker; the GUI thread does it on its next turn.
        QTRY_VERIFY(QFileInfo::exists(folder() + "/w-1.png"));
        QVERIFY(isSolid(store.getThumbnail("w:1"), Qt::blue));
        QVERIFY(QFile::remove(oldDb()));

        // Without an old cache a worker just makes the folder.
        QVERIFY(QDir(folder()).removeRecursively());
        QVERIFY(onWorker([&] { return store.putThumbnail("y", solid(Qt::red)); }));
        QVERIFY(QFileInfo::exists(folder() + "/y.png"));
    }

    void keysWithColonsShareDashedFile()
    {
        clearFolder();
        auto& store = Database::singleton();
        // Colons become dashes and .png is added, so abc:12:34, abc-12:34 and abc-12-34 all name
        // one file.
        QCOMPARE(Database::toFileName("abc:12:34"), QString("abc-12-34.png"));
        QVERIFY(store.putThumbnail("abc:12:34", solid(Qt::yellow)));
        QVERIFY(QFileInfo::exists(folder() + "/abc-12-34.png"));
        QVERIFY(isSolid(QImage(folder() + "/abc-12-34.png", "PNG"), Qt::yellow));
        QVERIFY(isSolid(store.getThumbnail("abc-12:34"), Qt::yellow));
        QVERIFY(store.putThumbnail("abc-12-34", solid(Qt::cyan)));
        QVERIFY(isSolid(store.getThumbnail("abc:12:34"), Qt::cyan));
        QCOMPARE(fileCount(), 1);
        QVERIFY(!store.putThumbnail("nothing", QImage()));
    }

    void missingOrDamagedGivesNull()
    {
        clearFolder();
        auto& store = Database::singleton();
        QVERIFY(store.getThumbnail("absent:1").isNull());
        QCOMPARE(fileCount(), 0);
        QFile junk(folder() + "/junk.png");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("\x89PNG garbage");
        junk.close();
        QVERIFY(store.getThumbnail("junk").isNull());
    }

    void unsafeKeysAreRefused_data()
    {
        // The outside column is a path relative to the data folder, one level above the
        // thumbnails. For ../secret it is secret.png, the file that the key would reach if it were
        // joined to the folder path.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("outside");
        QTest::newRow("parent") << "../secret" << "secret.png";
        QTest::newRow("nested parent") << "a/../../secret" << "secret.png";
        QTest::newRow("slash") << "sub/secret" << "sub/secret.png";
        QTest::newRow("backslash") << "..\\secret" << "secret.png";
        QTest::newRow("absolute") << m_appData.path() + "/secret" << "secret.png";
        QTest::newRow("dots only") << ".." << "..png";
        QTest::newRow("empty") << "" << ".png";
    }
    void unsafeKeysAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, outside);
        clearFolder();
        auto& store = Database::singleton();
        const QString target = m_appData.path() + "/" + outside;
        // Several rows share secret.png, so a leftover from an earlier row must not be mistaken
        // for a write by this one.
        QFile::remove(target);
        QVERIFY(!store.putThumbnail(key, solid(Qt::red)));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(fileCount(), 0);

        // An image already outside is never read through the store.
        QDir().mkpath(QFileInfo(target).path());
        QVERIFY(solid(Qt::red).save(target, "PNG"));
        QVERIFY(store.getThumbnail(key).isNull());
        QFile::remove(target);
    }

    void linksInTheFolderAreNeitherWrittenNorTouched_data()
    {
        // A dangling link matters on its own: opening it for writing would create the file it
        // points to.
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a file") << false;
        QTest::newRow("dangling") << true;
    }
    void linksInTheFolderAreNeitherWrittenNorTouched()
    {
        QFETCH(bool, dangling);
        clearFolder();
        auto& store = Database::singleton();
        const QString victim = m_appData.path() + "/victim.txt";
        QFile::remove(victim);
        if (!dangling) {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
            file.close();
            // Set after closing, as writing would renew the time. The last check uses it to prove
            // that the file was not touched.
            setTime(victim, m_base);
        }
        const QString entry = folder() + "/linked.png";
        QVERIFY(QFile::link(victim, entry));
        // A read neither touches the file behind the link nor reads it as an image.
        QVERIFY(store.getThumbnail("linked").isNull());
        // The read has removed the link. QFile::link() fails on a name that exists, so the next
        // line needs this too.
        QVERIFY(!QFileInfo(entry).isSymLink());
        QVERIFY(QFile::link(victim, entry));
        QVERIFY(store.putThumbnail("linked", solid(Qt::green)));
        QVERIFY(!QFileInfo(entry).isSymLink());
        QVERIFY(isSolid(store.getThumbnail("linked"), Qt::green));
        QCOMPARE(QFileInfo::exists(victim), !dangling);
        if (!dangling) {
            QFile kept(victim);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("keep me"));
            QCOMPARE(QFileInfo(victim).lastModified(), m_base);
        }
        QFile::remove(victim);
    }

    void readMakesFileNewest()
    {
        clearFolder();
        auto& store = Database::singleton();
        QVERIFY(store.putThumbnail("old", solid(Qt::red)));
        setTime(folder() + "/old.png", m_base);
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
        QVERIFY(!store.getThumbnail("old").isNull());
        QVERIFY(QFileInfo(folder() + "/old.png").lastModified() >= before);
    }

    void cleanupKeepsNewest5000_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("equalTimes");
        QTest::addColumn<QStringList>("deleted");
        // Times rise with the number in the name, so f00000 is the oldest. With equal times the
        // name decides, and the last one in order, f05000, goes.
        QTest::newRow("5000 kept") << 5000 << false << QStringList();
        QTest::newRow("oldest of 5001") << 5001 << false << QStringList({"f00000.png"});
        QTest::newRow("equal times, last name") << 5001 << true << QStringList({"f05000.png"});
        QTest::newRow("three over") << 5003 << false
                                    << QStringList({"f00000.png", "f00001.png", "f00002.png"});
    }
    void cleanupKeepsNewest5000()
    {
        QFETCH(int, count);
        QFETCH(bool, equalTimes);
        QFETCH(QStringList, deleted);
        clearFolder();
        // Not images at all: every file in the folder counts.
        for (int i = 0; i < count; ++i) {
            const QString path = folder() + QString("/f%1.png").arg(i, 5, 10, QChar('0'));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            // The byte must reach the file before its time is set: written later, on closing, it
            // would replace that time with the present.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(equalTimes ? m_base : m_base.addSecs(i),
                                     QFileDevice::FileModificationTime));
        }
        QVERIFY(QDir().mkpath(folder() + "/subfolder"));
        Database::singleton().deleteOldThumbnails();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(fileCount(), qMin(count, Database::kMaxFiles));
        for (const auto& name : deleted)
            QVERIFY2(!QFileInfo::exists(folder() + "/" + name), qPrintable(name));
        QVERIFY(QFileInfo(folder() + "/subfolder").isDir());
    }

    void cleanupWithNothingToRemoveSaysNothing()
    {
        clearFolder();
        TestSupport::LogRecorder log;
        Database::singleton().deleteOldThumbnails();
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY2(!log.contains("removing"), qPrintable(log.messages().join('\n')));
    }

    void blockedFolderSwitchesCacheOff()
    {
        QVERIFY(QDir(folder()).removeRecursively());
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Enough files beside it for a clean-up that strayed to delete some.
        for (int i = 0; i < Database::kMaxFiles + 2; ++i) {
            QFile f(m_appData.path() + QString("/keep%1").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto& store = Database::singleton();
        bool ok = true;
        Database::thumbnailsDir(&ok);
        QVERIFY(!ok);
        QVERIFY(!store.putThumbnail("k", solid(Qt::red)));
        QVERIFY(store.getThumbnail("k").isNull());
        store.deleteOldThumbnails();
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(QFileInfo(folder()).isFile());
        QCOMPARE(QDir(m_appData.path()).entryList({"keep*"}, QDir::Files).size(),
                 Database::kMaxFiles + 2);
        // Clears the way for later tests: the thousands of extra files go, and then the blocker,
        // so that the folder can be made again.
        for (const auto& name : QDir(m_appData.path()).entryList({"keep*"}, QDir::Files))
            QFile::remove(m_appData.path() + "/" + name);
        QVERIFY(QFile::remove(folder()));
    }

    void putAndGetFromPoolThreads()
    {
        clearFolder();
        auto& store = Database::singleton();
        // Noisy images make PNGs big enough to be written in several chunks.
        const QImage red = noise(1);
        const QImage blue = noise(2);
        // All three keys are filled before the threads start, so a null image counts as an error
        // below.
        for (int k = 0; k < 3; ++k)
            QVERIFY(store.putThumbnail(QString("shared:%1").arg(k), red));
        QAtomicInt torn;
        QAtomicInt reads;
        QAtomicInt writersDone;
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        // Eight tasks, one per pool thread. Odd numbers write and even ones read, four of each; t
        // is captured by value because the loop goes on changing it.
        for (int t = 0; t < 8; ++t) {
            pool.start([&, t] {
                for (int i = 0; i < 2000; ++i) {
                    const QString key = QString("shared:%1").arg(i % 3);
                    if (t % 2) {
                        if (i == 150) {
                            writersDone.ref();
                            return;
                        }
                        // Each writer alternates: with t = 1 it stores red for i = 0 and blue for
                        // i = 1. The same key returns after three steps, so it changes colour each
                        // time as well.
                        store.putThumbnail(key, (i + t) % 2 ? red : blue);
                    } else {
                        if (writersDone.loadAcquire() == 4)
                            return;
                        // Every key has an image all along: a reader must see a whole one.
                        const QImage image = store.getThumbnail(key).convertToFormat(red.format());
                        reads.ref();
                        // Comparing images also compares their pixel formats, hence the conversion
                        // above. A null image differs from both and counts as torn.
                        if (image != red && image != blue)
                            torn.ref();
                    }
                }
            });
        }
        pool.waitForDone();
        QCOMPARE(torn.loadRelaxed(), 0);
        QVERIFY(reads.loadRelaxed() > 0);
        // Only the three files: no temporary file is left behind.
        QCOMPARE(QDir(folder()).entryList(QDir::Files),
                 QStringList({"shared-0.png", "shared-1.png", "shared-2.png"}));
    }
};

QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
