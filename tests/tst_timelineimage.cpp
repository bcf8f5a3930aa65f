/*
 * Follows a timeline picture from the QML item through the render thread to the thumbnail file and
 * back onto the item. Painting an item puts its request in the queue; the render thread stores the
 * picture under the request's key and signals, and the next paint draws it. The test video carries
 * its frame number as black and white stripes, so a picture tells which frame it was taken from.
 * initTestCase() sets the temporary app data folder before it first touches the database, and
 * makes the video and hash the tests share.
 */
#include <QtTest>
#include <QPainter>
#include <QQmlComponent>
#include <QTemporaryDir>

#include <Mlt.h>
#include <memory>

#include "database.h"
#include "mltcontroller.h"
#include "qmltypes/imagerender.h"
#include "qmltypes/imagerendermanage.h"
#include "qmltypes/qmlutilities.h"
#include "qmltypes/timelineimage.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

using Mlt::Controller;

// Timeline pictures: the items ask the render thread, which fills the thumbnail store.
class TestTimelineImage : public QObject
{
    Q_OBJECT

    static constexpr int kBits = 9;
    QTemporaryDir m_dir;
    QString m_video; // 12 s at 25 fps; each frame shows its number in stripes
    QString m_hash;

    QString storeFile(const QString& key) const
    {
        return QDir(m_dir.filePath("appdata/thumbnails")).filePath(Database::toFileName(key));
    }

    // Builds an item in QML and hands it to the caller. The hash is set last, because setting it
    // is what fires propertyReady in requestsFollowTheItem(); range, count, position and resource
    // are then in place. Points 0 to 299 are the 300 frames of 12 s at 25 fps.
    std::unique_ptr<TimelineImage> item(int position, int framenum, const QString& resource, const QString& hash)
    {
        QQmlComponent component(QmlUtilities::sharedEngine());
        component.setData("import QtQuick 2.12\nimport Kadrion.Controls 1.0\n"
                          "TimelineImage { width: 105; height: 80; sMltService: 'avformat' }",
                          QUrl());
        std::unique_ptr<TimelineImage> image(qobject_cast<TimelineImage*>(component.create()));
        image->setInPoint(0);
        image->setOutPoint(299);
        image->setFramenum(framenum);
        image->setPosition(position);
        image->setSClipResource(resource);
        image->setSHash(hash);
        return image;
    }

    static QImage paint(TimelineImage& item)
    {
        QImage image(105, 80, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item.paint(&painter);
        return image;
    }

    // Paints until the render thread has delivered the picture.
    static QImage paintWhenReady(TimelineImage& item)
    {
        // The spy is attached before the first paint, since that paint may start the render thread
        // and an early signal would be missed.
        QSignalSpy ready(item.request().data(), &ImageRender::updateImages);
        QImage image = paint(item);
        // paint() starts from a clear picture, so alpha 0 near the middle means nothing was drawn
        // yet. It gives up after three signals or one wait of 20 s.
        for (int tries = 0; qAlpha(image.pixel(50, 40)) == 0 && tries < 3; ++tries) {
            if (!ready.wait(20000))
                break;
            QCoreApplication::processEvents();
            image = paint(item);
        }
        return image;
    }

    // The frame number the striped picture shows, top stripe the lowest bit.
    static int frameNumberIn(const QImage& picture)
    {
        // Each stripe is sampled at its middle, away from edges blurred by scaling. At height 80,
        // bit 0 is read at y = 4 and bit 8 at y = 75. Frame 49 is 32 + 16 + 1, so stripes 0, 4 and
        // 5 are bright. Nine bits reach 511, enough for 300 frames.
        int number = 0;
        for (int bit = 0; bit < kBits; ++bit) {
            const int y = int((bit + 0.5) * picture.height() / kBits);
            if (qGray(picture.pixel(picture.width() / 2, y)) > 128)
                number |= 1 << bit;
        }
        return number;
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QmlUtilities::registerCommonTypes();
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        Database::singleton();
        // For each pixel, floor(Y*9/H) is the stripe and so the bit; frame number N divided by
        // that power of two, modulo 2, picks luma 235 or 16. The grey limit of 128 in
        // frameNumberIn() lies between the two.
        const QString stripes = QString("nullsrc=s=160x120:r=25:d=12,geq=lum='if(mod(floor(N/pow(2\\,floor(Y*%1/H)))"
                                        "\\,2)\\,235\\,16)':cb=128:cr=128")
                                    .arg(kBits);
        m_video = TestSupport::makeMedia(m_dir.filePath("stripes.mp4"), {stripes},
                                         {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g", "5"});
        QVERIFY(!m_video.isEmpty());
        Mlt::Producer producer(Controller::singleton().profile(), m_video.toUtf8().constData());
        m_hash = Util::getHash(producer);
        QVERIFY(!m_hash.isEmpty());
    }

    // The controller is shared by all tests, so a profile changed by one, even one that failed
    // half way, is put back here.
    void cleanup() { Controller::singleton().setProfile("atsc_1080p_25"); }

    void threePicturesShowTheMiddleOfTheirThirds_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("divisor");
        QTest::newRow("25 fps project") << "atsc_1080p_25" << 1;
        QTest::newRow("50 fps project") << "atsc_720p_50" << 2;
    }

    void threePicturesShowTheMiddleOfTheirThirds()
    {
        QFETCH(QString, profile);
        QFETCH(int, divisor);
        Controller::singleton().setProfile(profile);
        const QString hash = m_hash + profile; // each rate its own pictures
        for (int position = 0; position < 3; ++position) {
            auto image = item(position, 3, m_video, hash);
            QVERIFY(image->request());
            const QImage painted = paintWhenReady(*image);
            // Gives 49, 148 and 247, counted in project frames, and the key is built from this
            // number whatever the rate of the media.
            const int frame = 49 + 99 * position;
            QCOMPARE(image->request()->key(), QString("%1_%2").arg(hash).arg(frame));
            const QImage stored(storeFile(image->request()->key()));
            QCOMPARE(stored.size(), QSize(105, 80));
            // A project frame at 50 fps falls between two frames of the 25 fps media.
            const int shown = frameNumberIn(stored);
            // At 25 fps the divisor is 1 and the frame has to match exactly. At 50 fps project
            // frame 49 is media frame 24.5, so one frame either way is allowed around 24.
            QVERIFY2(qAbs(shown - frame / divisor) <= divisor - 1, qPrintable(QString::number(shown)));
            QCOMPARE(frameNumberIn(painted), shown);
        }
    }

    void withoutAHashTheKeyIsTheDigestOfServiceResourceAndFrame()
    {
        auto image = item(0, 3, m_video, "x");
        ImageRender::Clip clip = image->request()->clip();
        // The item was given a hash so that it gets a request; clearing it in the clip before the
        // first paint makes the key fall back to the digest.
        clip.hash.clear();
        image->request()->setClip(clip);
        paintWhenReady(*image);
        const QString text = QString("avformat_%1_49").arg(m_video);
        QCOMPARE(image->request()->key(),
                 QString(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex()));
        QVERIFY(QFileInfo::exists(storeFile(image->request()->key())));
    }

    void noPicturesAskedForMakesNone()
    {
        auto none = item(0, 0, m_video, "nothing");
        paint(*none);
        // Requests are served oldest first: once a later one is done, this one was seen.
        auto later = item(1, 3, m_video, m_hash);
        paintWhenReady(*later);
        QCOMPARE(none->request()->frame(), -1);
        QVERIFY(none->request()->key().isEmpty());
        QVERIFY(QDir(m_dir.filePath("appdata/thumbnails")).entryList({"nothing*"}).isEmpty());
    }

    void onlyVideoAndImagesGetARequest()
    {
        const QString audio = TestSupport::makeAudio(m_dir.filePath("tone.wav"), 1);
        // item() gives the sound the same 'avformat' service as the video, so the service name
        // cannot be what tells them apart.
        auto sound = item(0, 3, audio, "tone");
        QVERIFY(!sound->request());
        QCOMPARE(sound->renderId(), -1);
        QCOMPARE(paint(*sound).pixel(50, 40), 0u);

        const QString still = TestSupport::makeImage(m_dir.filePath("still.png"));
        auto picture = item(0, 3, still, "still");
        QVERIFY(picture->request());
    }

    // A picture is read from the store once: a zoom repaints every picture at a
    // new size and a scroll makes new items for pictures just shown, and each read
    // opens, touches and decodes a file.
    void aPictureShownOnceIsNotReadFromTheStoreAgain()
    {
        auto image = item(2, 3, m_video, m_hash + "once");
        QVERIFY(qAlpha(paintWhenReady(*image).pixel(50, 40)) != 0);
        // With the file gone, the paints below can get the picture only from memory.
        QVERIFY(QFile::remove(storeFile(image->request()->key())));
        image->setWidth(60);
        // The item is now 60 wide, so its middle is at x = 30.
        QVERIFY(qAlpha(paint(*image).pixel(30, 40)) != 0);
        // Another item of the same picture draws it at its first paint.
        auto again = item(2, 3, m_video, m_hash + "once");
        QVERIFY(qAlpha(paint(*again).pixel(50, 40)) != 0);
        QVERIFY(!ImageRenderManage::instance().isWaiting(again->renderId()));
    }

    void requestsFollowTheItem()
    {
        auto first = item(0, 3, m_video, QString());
        QSignalSpy ready(first.get(), &TimelineImage::propertyReady);
        first->setSHash("a");
        // Setting the same hash again must not signal a second time.
        first->setSHash("a");
        QCOMPARE(ready.count(), 1);
        auto second = item(0, 3, m_video, "b");
        QCOMPARE(second->renderId(), first->renderId() + 1);
        first->setFramenum(7);
        QCOMPARE(first->request()->clip().count, 7);
        // A new hash once the request exists changes nothing.
        first->setSHash("c");
        QCOMPARE(first->request()->clip().hash, QString("a"));
        QCOMPARE(first->renderId(), second->renderId() - 1);
    }

    void hashBeforeResourceStillMakesARequest()
    {
        QQmlComponent component(QmlUtilities::sharedEngine());
        component.setData(QString("import QtQuick 2.12\nimport Kadrion.Controls 1.0\n"
                                  "TimelineImage { sHash: 'early'; sClipResource: '%1'; framenum: 3 }")
                              .arg(m_video)
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<TimelineImage> image(qobject_cast<TimelineImage*>(component.create()));
        QVERIFY(image && image->request());
        QCOMPARE(image->request()->clip().resource, m_video);
    }

    void hiddenOrGoneItemsLeaveTheQueue()
    {
        auto hidden = item(0, 3, m_video, "hidden");
        hidden->setVisible(false);
        paint(*hidden);
        QVERIFY(!ImageRenderManage::instance().isWaiting(hidden->renderId()));

        auto gone = item(2, 3, "/no/such/file.mp4", "gone");
        // The id is copied because the item is destroyed before the queue is asked about it.
        const int id = gone->renderId();
        gone->setSClipResource(m_video);
        gone.reset();
        QVERIFY(!ImageRenderManage::instance().isWaiting(id));
    }
};

QTEST_MAIN(TestTimelineImage)
#include "tst_timelineimage.moc"
