#include <QtTest>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>

#include <Mlt.h>

#include "docks/timelinedock.h"
#include "foreignclipxml.h"
#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "models/updatethumbnailtask.h"
#include "picturesizelimit.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::bin;
using TestSupport::mlt;
using TestSupport::window;

namespace {

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(QByteArray& data, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = char((value >> (24 - 8 * i)) & 0xff);
}

// A PNG of one pixel whose header claims the given size: tiny on disk, a huge
// picture to whoever decodes it.
QString writeClaimingPng(const QString& path, int width, int height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    // Signature (8), length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
    putBigEndian(png, 16, quint32(width));
    putBigEndian(png, 20, quint32(height));
    putBigEndian(png, 29, crc32(png.mid(12, 17)));
    TestSupport::writeFile(path, png);
    return path;
}

// The process's peak resident memory in kB since the last reset.
qint64 peakMemory()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

const qint64 kAllowedGrowthKb = 200 * 1024;

} // namespace

// Pictures too large to decode are refused from their header on every road that
// opens a file, and the process's memory stays where it was.
class TestPictureSizeLimit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("picturesizelimit-XXXXXX")};
    QString m_huge;
    qint64 m_peakBefore = 0;

    QString statusMessage() const { return window().statusBar()->currentMessage(); }
    QString refusal() const { return "the picture is 30000 x 30000 pixels, larger than 16384 pixels a side"; }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        QVERIFY(!TestSupport::showWindowWithClip(m_dir.path()).isEmpty());
        m_huge = writeClaimingPng(m_dir.filePath("huge.png"), 30000, 30000);
        QVERIFY(QFileInfo(m_huge).size() < 100);
    }

    void cleanupTestCase() { TestSupport::endWindowTest(); }

    void init()
    {
        window().statusBar()->clearMessage();
        resetPeakMemory();
        m_peakBefore = peakMemory();
        QVERIFY(m_peakBefore > 0);
    }

    void cleanup()
    {
        const qint64 growth = peakMemory() - m_peakBefore;
        QVERIFY2(growth < kAllowedGrowthKb, qPrintable(QString("peak memory grew by %1 kB").arg(growth)));
    }

    void sizesAtTheLimitMayBeDecoded_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("largest square") << QSize(16384, 16384) << true;
        QTest::newRow("one pixel too wide") << QSize(16385, 10) << false;
        QTest::newRow("one pixel too tall") << QSize(10, 16385) << false;
        QTest::newRow("claimed 30000 square") << QSize(30000, 30000) << false;
    }

    void sizesAtTheLimitMayBeDecoded()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fits);
        const QString path = writeClaimingPng(m_dir.filePath("claimed.png"), size.width(), size.height());
        QCOMPARE(PictureSizeLimit::claimedSize(path), size);
        QCOMPARE(PictureSizeLimit::refusalOf(path).isEmpty(), fits);
        QCOMPARE(PictureSizeLimit::refusalOf("qimage:" + path).isEmpty(), fits);
        // Media that is no picture is for the engine to judge.
        QVERIFY(PictureSizeLimit::refusalOf(TestSupport::makeVideo(m_dir.filePath("v.mp4"), 0.2, "64x48")).isEmpty());
    }

    void droppedOnTheMediaPageIsRefused()
    {
        const int rows = bin().rowCount();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_huge)});
        window().mediaPage()->onDropped(&data, -1);
        QCOMPARE(bin().rowCount(), rows);
        QCOMPARE(statusMessage(), "huge.png was not added: " + refusal() + '.');
    }

    void openedInTheWindowIsRefused()
    {
        TestSupport::openInWindow(window(), m_huge);
        QCOMPARE(statusMessage(), "Failed to open " + m_huge + ": " + refusal());
        QVERIFY(mlt().resource() != m_huge);
    }

    void droppedOnTheTimelineIsRefused()
    {
        TimelineDock& timeline = *window().timelineDock();
        timeline.insert(0, 0, QUrl::fromLocalFile(m_huge).toString(), false);
        QCOMPARE(statusMessage(), "huge.png was not added: " + refusal() + '.');
        if (timeline.model()->tractor())
            QVERIFY(!mlt().XML(timeline.model()->tractor()).contains("huge.png"));
    }

    void pastedClipXmlIsRefused()
    {
        Mlt::Producer clip(mlt().profile(), "color:red");
        clip.set("resource", m_huge.toUtf8().constData());
        clip.set("mlt_service", "qimage");
        const QString xml = mlt().XML(&clip);
        QVERIFY(xml.contains(m_huge));
        QVERIFY(ForeignClipXml::checked(xml).isEmpty());
    }

    void thumbnailsAreNotMade()
    {
        QScopedPointer<Mlt::Producer> producer(
            UpdateThumbnailTask::openForThumbnails(mlt().profile(), "qimage", m_huge, true));
        QVERIFY(!producer->is_valid());
    }
};

QTEST_MAIN(TestPictureSizeLimit)
#include "tst_picturesizelimit.moc"
