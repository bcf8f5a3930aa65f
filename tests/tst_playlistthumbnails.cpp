/*
 * Renders real thumbnails from a short generated clip and checks them in two places: the image
 * kept on the clip's producer and the file in the thumbnail store. Two paths lead there: the pool
 * tasks a PlaylistModel starts when a clip is appended, and ThumbnailProvider, called directly
 * with an id. Both name a stored image by the media's hash and a time, or by a SHA-1 when there is
 * no hash. The store folder, the settings and the controller's profile are shared by the tests, so
 * the store is emptied before each one and the pool drained after it.
 */
#include <QtTest>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "database.h"
#include "lefttop/playlistwd.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "models/updatethumbnailtask.h"
#include "qmltypes/thumbnailprovider.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

using Mlt::Controller;

// Media-bin thumbnails made on the pool and the timeline's "thumbnail" image
// provider, both keeping their images in the thumbnail store.
class TestPlaylistThumbnails : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_video; // 4 s, 25 fps, with a hash

    static Controller& mlt() { return Controller::singleton(); }
    static KadrionSettings& settings() { return KadrionSettings::singleton(); }

    QString folder() const { return m_dir.filePath("appdata/thumbnails"); }
    // Gives the path in the store for a key. Colons do not survive in the file name: "abc
    // 00:00:02.00" becomes "abc 00-00-02.00.png".
    QString storeFile(const QString& key) const { return QDir(folder()).filePath(Database::toFileName(key)); }
    QStringList storeFiles() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    void clearStore() const
    {
        for (const QString& name : storeFiles())
            QFile::remove(QDir(folder()).filePath(name));
    }

    // Waits for the pool first and handles events second, because whatever the tasks queued for
    // this thread is delivered only then. The other way round, a task ending late could leave its
    // dataChanged uncounted.
    static void waitForTasks()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    static QString sha1(const QString& text)
    {
        return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
    }

    // Samples every seventh pixel in both directions. The RGB32 copy drops alpha, so each colour
    // read is opaque. An image without pixels gives true, as nothing is compared.
    static bool isSolid(const QImage& image, QColor color)
    {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); y += 7)
            for (int x = 0; x < rgb.width(); x += 7)
                if (rgb.pixelColor(x, y) != color)
                    return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        // The order matters: headless mode is set before anything asks for the controller, and
        // application data moves into the temporary folder before the database is first used, so
        // that folder() names the store it writes to.
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 4, "160x120", "25", false);
        QVERIFY(!m_video.isEmpty());
        Database::singleton();
    }

    // Runs before each data row too, so a file count in a test covers that row alone.
    void init() { clearStore(); }

    // A failed check leaves its test early, perhaps with tasks still running, so the pool is
    // drained before the profile is set back to 25 fps.
    void cleanup()
    {
        waitForTasks();
        mlt().setProfile("atsc_1080p_25");
    }

    // Small and large need the in image alone, wide and tall the in and the out image, and hidden
    // starts nothing.
    void binRowsGetImagesOfTheirThumbnailMode_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("repaints");
        QTest::newRow("hidden") << "hidden" << 0 << 0;
        QTest::newRow("small") << "small" << 1 << 1;
        QTest::newRow("large") << "large" << 1 << 1;
        QTest::newRow("wide") << "wide" << 2 << 2;
        QTest::newRow("tall") << "tall" << 2 << 2;
    }
    void binRowsGetImagesOfTheirThumbnailMode()
    {
        QFETCH(QString, setting);
        QFETCH(int, files);
        QFETCH(int, repaints);
        settings().setPlaylistThumbnails(setting);
        PlaylistModel model;
        Mlt::Producer producer(mlt().profile(), m_video.toUtf8().constData());
        producer.set_in_and_out(25, 74);
        const QString hash = Util::getHash(producer);
        QVERIFY(!hash.isEmpty());
        // Watching from before the append shows that appending alone sends no dataChanged: hidden
        // expects 0, the other modes one per image.
        QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
        model.append(producer);
        waitForTasks();
        QCOMPARE(repainted.count(), repaints);
        QCOMPARE(storeFiles().size(), files);
        QScopedPointer<Mlt::Producer> clip(model.playlist()->get_clip(0));
        Mlt::Producer parent(clip->parent());
        bool hasIn = false;
        bool hasOut = false;
        const QImage in = UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kInImage, &hasIn);
        UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kOutImage, &hasOut);
        QCOMPARE(hasIn, files > 0);
        QCOMPARE(hasOut, files > 1);
        QCOMPARE(model.mediaTypeOfRow(0), files ? int(VideoMedia) : int(OtherMedia));
        if (!files)
            return;
        // In at 1 s and out at 2.96 s of the project are frames 60 and 178 at 60 fps.
        QVERIFY(QFileInfo::exists(storeFile(hash + " 00:00:02.40")));
        // All four visible modes make this size, small included. The key divides the 60 fps frame
        // by the project's 25 fps: 60 / 25 = 2.40 s for the in point. For the out point 2.96 * 60
        // = 177.6, rounded to 178, and 178 / 25 = 7.12 s.
        QCOMPARE(in.size(), QSize(210, 160));
        QCOMPARE(QImage(storeFile(hash + " 00:00:02.40")).size(), QSize(210, 160));
        if (files > 1)
            QVERIFY(QFileInfo::exists(storeFile(hash + " 00:00:07.12")));
    }

    // Files added to the bin store each picture once, under the media's hash,
    // also after the row was shown and its pictures made again.
    void addedFilesStoreOneFilePerPicture()
    {
        // Tall makes two pictures, so two files must remain at the end. If the second round used
        // another key than the first, say a SHA-1 once and the hash later, there would be more.
        settings().setPlaylistThumbnails("tall");
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_video)});
        page.onDropped(&data, -1);
        QCOMPARE(model.rowCount(), 1);
        waitForTasks();
        model.index(0, PlaylistModel::COLUMN_RESOURCE).data(Qt::DisplayRole);
        model.refreshThumbnails();
        waitForTasks();
        const QString hash = Util::getFileHash(m_video);
        QCOMPARE(storeFiles().size(), 2);
        for (const QString& name : storeFiles())
            QVERIFY2(name.startsWith(hash), qPrintable(name));
    }

    // A frame the engine could not give is drawn red and never stored as a picture.
    void aPlaceholderIsNeverStored()
    {
        const QImage placeholder = mlt().image(static_cast<Mlt::Frame*>(nullptr), 40, 30);
        QCOMPARE(placeholder.size(), QSize(40, 30));
        QCOMPARE(placeholder.pixelColor(5, 5), QColor(Qt::red));
        QVERIFY(!Database::singleton().putThumbnail("placeholder 00:00:00.00", placeholder));
        QVERIFY(storeFiles().isEmpty());
        QVERIFY(Database::singleton().getThumbnail("placeholder 00:00:00.00").isNull());
        // A red picture that came from the media is stored.
        QImage red(40, 30, QImage::Format_ARGB32);
        // Same size and colour as the placeholder, so putThumbnail cannot be telling them apart by
        // either.
        red.fill(Qt::red);
        QVERIFY(Database::singleton().putThumbnail("red 00:00:00.00", red));
    }

    // Frame 30 at 30 fps is 1 s, which is frame 60 at 60 fps, and 60 / 30 gives 2.00 s. In a 25
    // fps project the same moment has the key time 2.40.
    void keyTimeIsTheSixtyFpsFrameAtTheProjectRate()
    {
        // Set before the producer is made, since in and out count frames of the profile it is
        // opened with.
        mlt().setProfile("atsc_720p_30");
        settings().setPlaylistThumbnails("small");
        Mlt::Producer producer(mlt().profile(), m_video.toUtf8().constData());
        producer.set("kadrion:hash", "abc");
        producer.set_in_and_out(30, 60);
        PlaylistModel model;
        model.append(producer);
        waitForTasks();
        QCOMPARE(storeFiles(), QStringList({"abc 00-00-02.00.png"}));
    }

    // Without a hash the key is the SHA-1 of service, resource and time, joined by spaces. The
    // task lives on the stack and is run directly on this thread, so no pool may delete it and its
    // file exists once run() returns.
    void clipWithoutHashHasTheSha1Key()
    {
        settings().setPlaylistThumbnails("small");
        Mlt::Producer producer(mlt().profile(), m_video.toUtf8().constData());
        producer.set_in_and_out(0, 10);
        PlaylistModel model;
        QSharedPointer<ThumbnailReceiver> receiver(new ThumbnailReceiver(&model));
        UpdateThumbnailTask task(receiver, producer, 0, 10, 0, false);
        task.setAutoDelete(false);
        task.run();
        const QString key = sha1(QString("avformat %1 00:00:00.00").arg(m_video));
        QCOMPARE(storeFiles(), QStringList({key + ".png"}));
        QCOMPARE(key.size(), 40);
    }

    // A small red image is planted under the key of frame 0. Getting it back shows that the task
    // took the stored image; the 210x160 picture after updateThumbnails shows that this call
    // passes over the store and replaces the file.
    void storedImagesAreTakenAndForceMakesThemAgain()
    {
        settings().setPlaylistThumbnails("small");
        Mlt::Producer producer(mlt().profile(), m_video.toUtf8().constData());
        producer.set("kadrion:hash", "stored");
        QVERIFY(Database::singleton().putThumbnail("stored 00:00:00.00", QImage(8, 8, QImage::Format_RGB32)));
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(Database::singleton().putThumbnail("stored 00:00:00.00", red));
        PlaylistModel model;
        producer.set_in_and_out(0, 10);
        model.append(producer);
        waitForTasks();
        QScopedPointer<Mlt::Producer> clip(model.playlist()->get_clip(0));
        Mlt::Producer parent(clip->parent());
        QVERIFY(isSolid(UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kInImage), Qt::red));
        model.updateThumbnails(0);
        waitForTasks();
        const QImage made = UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kInImage);
        QCOMPARE(made.size(), QSize(210, 160));
        QVERIFY(!isSolid(made, Qt::red));
        QCOMPARE(QImage(storeFile("stored 00:00:00.00")).size(), QSize(210, 160));
    }

    // The producer opens the real clip and is only then pointed at a missing path, so the model
    // receives a valid producer and the failure comes when the thumbnail is made.
    void fileThatCannotBeOpenedLeavesANullImageAndNoFile()
    {
        settings().setPlaylistThumbnails("small");
        Mlt::Producer producer(mlt().profile(), m_video.toUtf8().constData());
        producer.set("resource", m_dir.filePath("gone.mp4").toUtf8().constData());
        producer.set("kadrion:hash", "gone");
        PlaylistModel model;
        model.append(producer);
        waitForTasks();
        QScopedPointer<Mlt::Producer> clip(model.playlist()->get_clip(0));
        Mlt::Producer parent(clip->parent());
        bool present = false;
        // The flag tells a null image left by a failed task from no image at all, for which hidden
        // mode reports false.
        QVERIFY(UpdateThumbnailTask::image(parent, UpdateThumbnailTask::kInImage, &present).isNull());
        QVERIFY(present);
        QVERIFY(storeFiles().isEmpty());
        const QImage shown = model.index(0, 0).data(PlaylistModel::ThumbnailRole).value<QImage>();
        QCOMPARE(shown.pixelColor(50, 40), QColor(Qt::black));
    }

    // The GUI thread draws while tasks replace the images of the same clip.
    void drawingWhileTasksReplaceImages()
    {
        settings().setPlaylistThumbnails("wide");
        PlaylistModel model;
        model.setViewMode(PlaylistModel::Detailed);
        Mlt::Producer producer(mlt().profile(), m_video.toUtf8().constData());
        producer.set("kadrion:hash", "busy");
        model.append(producer);
        waitForTasks();
        // There is no wait inside the loop, so the 600 reads can overlap with running tasks. Each
        // must give a full 210x80 picture, whichever images are in place.
        for (int i = 0; i < 30; ++i) {
            model.updateThumbnails(0);
            for (int j = 0; j < 20; ++j)
                QCOMPARE(model.index(0, 1).data(Qt::DecorationRole).value<QImage>().size(), QSize(210, 80));
        }
        waitForTasks();
    }

    // The inner scope ends while tasks for four rows, two images each, may still be queued or
    // running. Nothing is compared: the test passes if the pool drains without a crash.
    void modelGoneBeforeItsTasksEnd()
    {
        settings().setPlaylistThumbnails("tall");
        {
            PlaylistModel model;
            for (int i = 0; i < 4; ++i) {
                Mlt::Producer producer(mlt().profile(), m_video.toUtf8().constData());
                model.append(producer);
            }
        }
        waitForTasks();
    }

    // An id reads hash/service/resource#frame. The frame counts at the project rate as it stands,
    // so 25 gives 1.00 s, where a bin task would write 2.40. A requested size is used if both
    // sides are positive, otherwise the image is 315x240. An empty key marks the rows that give no
    // picture.
    void providerAnswersItsIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("key");
        QTest::newRow("no frame mark") << "h/avformat/clip.mp4" << QSize() << QSize(1, 1) << "";
        QTest::newRow("hash") << "h/avformat/clip.mp4#25" << QSize() << QSize(315, 240) << "h 00:00:01.00";
        QTest::newRow("sized") << "h/avformat/clip.mp4#50" << QSize(80, 60) << QSize(80, 60) << "h 00:00:02.00";
        QTest::newRow("query cut") << "h/avformat-novalidate/clip.mp4\\?x#0" << QSize(0, 0) << QSize(315, 240)
                                   << "h 00:00:00.00";
        QTest::newRow("no hash") << "/avformat/clip.mp4#0" << QSize(-1, 5) << QSize(315, 240) << "sha1";
        QTest::newRow("missing file") << "m/avformat/gone.mp4#0" << QSize() << QSize(1, 1) << "";
    }
    void providerAnswersItsIds()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, size);
        QFETCH(QString, key);
        // An absolute path brings slashes of its own, so the resource runs from the second slash
        // of the id up to the frame mark.
        id.replace("clip.mp4", m_video).replace("gone.mp4", m_dir.filePath("gone.mp4"));
        if (key == "sha1")
            key = sha1(QString("avformat %1 00:00:00.00").arg(m_video));
        ThumbnailProvider provider;
        QSize reported;
        const QImage image = provider.requestImage(id, &reported, requested);
        QCOMPARE(image.size(), size);
        QCOMPARE(reported, size);
        if (key.isEmpty()) {
            QCOMPARE(image.format(), QImage::Format_Alpha8);
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QVERIFY(storeFiles().isEmpty());
        } else {
            QCOMPARE(storeFiles(), QStringList({Database::toFileName(key)}));
        }
    }

    void providerServesTheStoreAndDecodesAgainOnDemand()
    {
        ThumbnailProvider provider;
        const QString id = QString("p/avformat/%1#0").arg(m_video);
        const QImage first = provider.requestImage(id, nullptr, QSize());
        QCOMPARE(first.size(), QSize(315, 240));
        // Another size is served the stored image as it was made.
        QCOMPARE(provider.requestImage(id, nullptr, QSize(40, 30)).size(), QSize(315, 240));
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(Database::singleton().putThumbnail("p 00:00:00.00", red));
        QVERIFY(isSolid(provider.requestImage(id, nullptr, QSize()), Qt::red));
        // The trailing exclamation mark passes over the stored image, decodes at the size now
        // asked for and stores the result in its place.
        const QImage again = provider.requestImage(id + "!", nullptr, QSize(40, 30));
        QCOMPARE(again.size(), QSize(40, 30));
        QCOMPARE(QImage(storeFile("p 00:00:00.00")).size(), QSize(40, 30));
        // A file that cannot be opened keeps what the store has, also when asked anew.
        QVERIFY(Database::singleton().putThumbnail("p 00:00:00.00", red));
        // Here the forced decode fails, and the stored image is returned instead of the
        // transparent 1x1 one.
        const QString gone = QString("p/avformat/%1#0!").arg(m_dir.filePath("gone.mp4"));
        QVERIFY(isSolid(provider.requestImage(gone, nullptr, QSize()), Qt::red));
    }

    // The engine's reader opens the file again as it decodes: a file removed, or replaced
    // by another, while its thumbnail is made still gives its own picture (a failed
    // second open inside the engine ended the process).
    void fileGoneWhileDecodingStillGivesItsPicture_data()
    {
        QTest::addColumn<QByteArray>("replacement");
        QTest::newRow("removed") << QByteArray();
        QTest::newRow("replaced by another file") << QByteArray("not a video\n");
    }

    void fileGoneWhileDecodingStillGivesItsPicture()
    {
        QFETCH(QByteArray, replacement);
        const QColor blue(0x20, 0x60, 0xe0);
        const QString path = TestSupport::makeColorVideo(m_dir.filePath("going.mp4"), "0x2060e0", 2.0);
        QVERIFY(!path.isEmpty());
        QScopedPointer<Mlt::Producer> producer(
            UpdateThumbnailTask::openForThumbnails(mlt().profile(), QStringLiteral("avformat"), path));
        QVERIFY(producer->is_valid());
        QVERIFY(QFile::remove(path));
        if (!replacement.isNull()) {
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(replacement);
        }
        const QImage image = mlt().image(producer.data(), 10, UpdateThumbnailTask::kWidth,
                                         UpdateThumbnailTask::kHeight);
        QFile::remove(path);
        QVERIFY(!image.isNull());
        // Encoding shifts colours a little, so each channel may differ by 12: a red of 32 passes
        // from 20 to 44. The red placeholder, with 255, does not pass.
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY2(qAbs(centre.red() - blue.red()) <= 12 && qAbs(centre.green() - blue.green()) <= 12
                     && qAbs(centre.blue() - blue.blue()) <= 12,
                 qPrintable(centre.name()));
    }

    void thumbnailDecodingHoldsOneDecoderThread()
    {
        // Many clips are read at once after an open: a decoder with a thread for every
        // core, held by each, multiplied the memory of a large project.
        waitForTasks();
        // Counts threads before the open and again after the first picture. The scoped pointers
        // are destroyed only after the return value is computed, so a decoder's threads would
        // still be counted; -1 means no picture.
        const auto added = [this] {
            const int before = TestSupport::threadCount();
            QScopedPointer<Mlt::Producer> producer(UpdateThumbnailTask::openForThumbnails(
                mlt().profile(), QStringLiteral("avformat"), m_video, true));
            QScopedPointer<Mlt::Frame> frame(producer->get_frame());
            mlt_image_format format = mlt_image_rgba;
            int width = 0;
            int height = 0;
            return frame->get_image(format, width, height) ? TestSupport::threadCount() - before : -1;
        };
        // The engine's shared pools start with the first picture and stay.
        QVERIFY(added() >= 0);
        // The first call took in the shared pools, so what remains is the decoder's share. It is 0
        // and not 1 because a decoder with one thread works on the calling thread.
        QCOMPARE(added(), 0);
    }
};

QTEST_MAIN(TestPlaylistThumbnails)
#include "tst_playlistthumbnails.moc"
