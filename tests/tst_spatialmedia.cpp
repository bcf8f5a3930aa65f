/*
 * Generates small MP4 files in a temporary folder, passes them through
 * SpatialMedia::injectSpherical and judges the copies with ffprobe, framemd5 and plain byte
 * comparison. initTestCase makes a clip that several tests share, so a test must leave it as it
 * found it. Refusals are checked by the false result and by the logged message, which LogRecorder
 * can catch only if it exists before the call. The last test builds its own huge input by hand
 * from pieces of the shared clip.
 */
#include <QtTest>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <fstream>
#include <unistd.h>

#include "spatialmedia/mpeg4container.h"
#include "spatialmedia/spatialmedia.h"
#include "testsupport.h"

using namespace TestSupport;

// Equirectangular copies of real ffmpeg files: the mapping reaches every video
// track and nothing else, every packet stays, and the source is never written.
class TestSpatialMedia : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set once by initTestCase; if that fails, Qt Test runs none of the tests that read it.
    QString m_clip;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    static bool inject(const QString& in, const QString& out)
    {
        return SpatialMedia::injectSpherical(in.toStdString(), out.toStdString());
    }

    // The projection ffprobe reads for each stream, by codec type and index ("" for none).
    static QStringList projections(const QString& file)
    {
        QStringList list;
        const QJsonArray streams = ffprobeStreams(file);
        for (const QJsonValue& value : streams) {
            const QJsonObject stream = value.toObject();
            // Starts empty for each stream, so a track without the mapping still gets an entry,
            // such as "audio:", and the list shows which tracks were left alone.
            QString projection;
            for (const QJsonValue& side : stream.value("side_data_list").toArray()) {
                if (side.toObject().value("side_data_type").toString() == "Spherical Mapping")
                    projection = side.toObject().value("projection").toString();
            }
            list << stream.value("codec_type").toString() + ':' + projection;
        }
        return list;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // One video and one audio track: the audio is what has to stay unmarked when the mappings
        // are counted later.
        m_clip = makeMedia(path("clip.mp4"), {"testsrc2=size=160x120:rate=25:duration=1", "sine=duration=1"},
                           {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
        QVERIFY(!m_clip.isEmpty());
    }

    void eachVideoTrackIsMarkedAndEveryPacketStays()
    {
        // Video beside audio, with moov first and last, is tried with the box tree.
        const QString source = makeMedia(path("two.mp4"), {"testsrc2=size=160x120:rate=25:duration=1",
                                                           "color=blue:size=160x120:rate=25:duration=1"},
                                         {"-map", "0", "-map", "1", "-c:v", "libx264", "-preset", "ultrafast"});
        QVERIFY(!source.isEmpty());
        const QByteArray before = readFile(source);
        const QString target = path("two-erp.mp4");
        QVERIFY(inject(source, target));
        QCOMPARE(projections(target), QStringList({"video:equirectangular", "video:equirectangular"}));
        // Two empty results would compare equal, so the next check means something only once this
        // one has passed.
        QVERIFY(!framemd5(source).isEmpty());
        QCOMPARE(framemd5(target), framemd5(source));
        QCOMPARE(readFile(source), before);
    }

    void injectingAgainGivesTheSameBytes()
    {
        QVERIFY(inject(m_clip, path("once.mp4")));
        QVERIFY(inject(path("once.mp4"), path("twice.mp4")));
        // A plain copy would also pass the comparison below; this shows that the first pass did
        // change the file.
        QVERIFY(readFile(path("once.mp4")) != readFile(m_clip));
        QCOMPARE(readFile(path("twice.mp4")), readFile(path("once.mp4")));
    }

    void theSourceItselfIsRefusedAsOutput_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::newRow("same path") << "clip.mp4";
        // Appended to the folder's path, this leads back to clip.mp4, but only while a real "sub"
        // folder exists for ".." to climb out of.
        QTest::newRow("another spelling") << "./sub/../clip.mp4";
        QTest::newRow("symbolic link") << "link.mp4";
        QTest::newRow("hard link") << "hard.mp4";
    }

    void theSourceItselfIsRefusedAsOutput()
    {
        QFETCH(QString, alias);
        QDir(m_dir.path()).mkpath("sub");
        // The function runs again for each data row; from the second row on both links already
        // exist, so making them fails and the earlier ones serve.
        QFile::link(m_clip, path("link.mp4"));
        ::link(QFile::encodeName(m_clip).constData(), QFile::encodeName(path("hard.mp4")).constData());
        const QByteArray before = readFile(m_clip);
        LogRecorder log;
        QVERIFY(!inject(m_clip, m_dir.path() + '/' + alias));
        QCOMPARE(readFile(m_clip), before);
        // A false result could also come from another failure, so the message has to name this
        // reason.
        QVERIFY(log.contains("is the input file"));
    }

    void failuresWriteNoFile_data()
    {
        // Each row has its own output name, so a file left by one row cannot upset the check of
        // the next.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing input") << "missing.mp4" << "out1.mp4" << "does not exist or do not have permission.";
        QTest::newRow("no boxes") << "text.mp4" << "out2.mp4" << "Error, file could not be opened.";
        QTest::newRow("no moov") << "mdat-only.mp4" << "out3.mp4" << "Error, file could not be opened.";
        QTest::newRow("unwritable folder") << "clip.mp4" << "no such folder/out4.mp4"
                                           << "could not create or do not have permission.";
    }

    void failuresWriteNoFile()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, message);
        writeFile(path("text.mp4"), "not a video at all\n");
        // One complete box of 16 bytes (0x10): 4 of size, 4 of type and 8 of payload, with no
        // "moov" after it. The explicit length 8 is needed because the header begins with zero
        // bytes, where a C string would end.
        writeFile(path("mdat-only.mp4"), QByteArray("\0\0\0\x10mdat", 8) + QByteArray(8, 'm'));
        LogRecorder log;
        QVERIFY(!inject(path(input), path(output)));
        QVERIFY2(log.contains(message), qPrintable(log.messages().join('\n')));
        QVERIFY(!QFileInfo::exists(path(output)));
    }

    void handlersBeyondTwoGigabytesAreRead()
    {
        // A sparse "mdat" of 2.25 GiB in front of the clip's "moov": the handler types
        // lie past 2^31 and the copy streams through a pipe to a reader keeping its end.
        quint64 moovStart = 0;
        {
            std::ifstream in(m_clip.toStdString(), std::ios::binary | std::ios::ate);
            auto root = Mpeg4Container::load(in);
            QVERIFY(root && root->moovBox());
            moovStart = root->moovBox()->position;
        }
        const QByteArray bytes = readFile(m_clip);
        const QByteArray moov = bytes.mid(int(moovStart));
        // The reader at the other end keeps only the last 65536 bytes, so "moov" must be small
        // enough to fall within them.
        QVERIFY(moov.size() < 65536);
        // A box starts with its own size as a 32-bit big-endian number, so the first four bytes
        // tell how much of the file is "ftyp".
        const QByteArray ftyp = bytes.left(int(qFromBigEndian<quint32>(bytes.constData())));
        const quint64 mdatSize = 2415919104ULL;
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, so this header
        // takes 16 bytes and the size goes in at offset 8.
        QByteArray mdat("\0\0\0\x01mdat", 8);
        mdat.append(QByteArray(8, '\0'));
        qToBigEndian<quint64>(mdatSize, reinterpret_cast<uchar*>(mdat.data() + 8));
        QFile big(path("big.mp4"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(ftyp + mdat);
        // Growing the file and seeking to its new end leaves the payload as a hole, and "moov"
        // lands right where the size of "mdat" says the next box begins.
        QVERIFY(big.resize(qint64(ftyp.size() + mdatSize)));
        QVERIFY(big.seek(qint64(ftyp.size() + mdatSize)));
        big.write(moov);
        big.close();

        const QString pipe = makePipe(path("pipe"));
        QVERIFY(!pipe.isEmpty());
        // The shell opens the pipe in the child: opening it here would wait for the writer.
        QProcess tail;
        // The shell takes the arguments after the script as $0 and $1, here the pipe and the file
        // for the end. It has to be started before the injection, since opening a pipe for writing
        // waits for a reader.
        tail.start("sh", {"-c", "tail -c 65536 < \"$0\" > \"$1\"", pipe, path("tail.bin")});
        QVERIFY(tail.waitForStarted());
        QVERIFY(inject(path("big.mp4"), pipe));
        QVERIFY(tail.waitForFinished(120000));
        const QByteArray end = readFile(path("tail.bin"));
        QVERIFY(end.contains("<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"));
        // Once, for the video track; the audio track must not get a copy.
        QCOMPARE(end.count("GSpherical:Spherical>true"), 1);
        QFile::remove(path("big.mp4"));
    }
};

QTEST_MAIN(TestSpatialMedia)
#include "tst_spatialmedia.moc"
