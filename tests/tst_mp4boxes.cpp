/*
 * Checks that MP4 and QuickTime files survive loading into a box tree and saving back. Small
 * helpers put boxes together byte by byte or have ffmpeg make real media; the tests load these
 * through Mpeg4Container, sometimes edit the tree, save it, and compare bytes, chunk offsets or
 * packet checksums with the expected result. The tree and its input stream are used as a pair: the
 * stream stands at its end for loading and is handed in again for saving. Malformed input is
 * judged by the text the loader prints to standard error.
 */
#include <QtTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fstream>
#include <iostream>
#include <sstream>

#include "spatialmedia/mpeg4container.h"
#include "spatialmedia/sa3dbox.h"
#include "spatialmedia/spatialmedia.h"
#include "testsupport.h"

using namespace TestSupport;

// Bytes of one box: 32-bit size, type, content.
static QByteArray box(const char* type, const QByteArray& content)
{
    // QDataStream writes big-endian by default, which is the byte order of MP4 sizes. The size
    // counts its own 8-byte header, so 3 bytes of content give a size of 11.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(8 + content.size());
    bytes.append(type, 4);
    return bytes + content;
}

// The big-endian order comes from QDataStream's default: be32(100) gives the bytes 00 00 00 64.
static QByteArray be32(quint32 value)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

static QByteArray be64(quint64 value)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

// The content is a zero word for version and flags, the entry count, then the entries, so
// stco({60}) is 8 + 4 + 4 + 4 = 20 bytes long.
static QByteArray stco(QList<quint32> entries)
{
    QByteArray content = be32(0) + be32(quint32(entries.size()));
    for (quint32 e : entries)
        content += be32(e);
    return box("stco", content);
}

// Containers inside each other to the depth given, around one empty leaf.
static QByteArray nested(int depth)
{
    QByteArray bytes;
    bytes.reserve(8 * depth + 8);
    // Box i still holds depth - i - 1 containers and the leaf, 8 bytes each, besides its own
    // header. With depth 2 the sizes are 24 and 16, then 8 for the leaf. Writing the headers front
    // to back avoids copying the content once per level, which matters at a depth of 100000.
    for (int i = 0; i < depth; ++i)
        bytes += be32(quint32(8 * (depth - i) + 8)) + "trak";
    return bytes + be32(8) + "free";
}

// A small file with one track whose chunk offsets are given; "moov" is in front of "mdat".
static QByteArray syntheticFile(const QByteArray& offsetTable, const QByteArray& extraInMoov = {})
{
    // The extra boxes go behind the track but still in front of "mdat", so their full size moves
    // the media data.
    const QByteArray trak = box("trak", box("mdia", box("minf", box("stbl", offsetTable))));
    return box("ftyp", "isom" + be32(0)) + box("moov", trak + extraInMoov) + box("mdat", QByteArray(64, 'm'));
}

// What the block writes to the stream (standard error or output).
template <typename F> static std::string captured(std::ostream& stream, F block)
{
    // The old buffer is put back before this one is destroyed; otherwise the stream would go on
    // writing into a buffer that no longer exists.
    std::ostringstream text;
    auto* old = stream.rdbuf(text.rdbuf());
    block();
    stream.rdbuf(old);
    return text.str();
}
template <typename F> static std::string errorsOf(F block) { return captured(std::cerr, block); }
template <typename F> static std::string outputOf(F block) { return captured(std::cout, block); }

// Puts the stream at its end first, the same state as the files opened with std::ios::ate in the
// other tests.
static std::unique_ptr<Mpeg4Container> loadBytes(std::istringstream& in)
{
    in.seekg(0, std::ios::end);
    return Mpeg4Container::load(in);
}

// A failed save gives an empty array, which no expected file equals. The callers pass the stream
// the tree was loaded from. The size is handed over explicitly because the bytes contain zeros.
static QByteArray saved(Mpeg4Container& root, std::istream& in)
{
    std::ostringstream out;
    if (!root.save(in, out))
        return QByteArray();
    const std::string bytes = out.str();
    return QByteArray(bytes.data(), int(bytes.size()));
}

// Walks depth first and reports a box before its children. The pointers found are borrowed from
// the tree, so the root has to outlive them.
static void collect(const Container& container, uint32_t code, std::vector<Box*>& found)
{
    for (auto& child : container.boxes) {
        if (child->code == code)
            found.push_back(child.get());
        // A container with the wanted code is reported and searched as well; the type check is
        // what makes the cast valid.
        if (child->type() == Box::ContainerKind)
            collect(*static_cast<Container*>(child.get()), code, found);
    }
}

// Every chunk offset of the file, in table order, read through the tree.
static QList<quint64> chunkOffsets(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary | std::ios::ate);
    auto root = Mpeg4Container::load(in);
    QList<quint64> offsets;
    if (!root)
        return offsets;
    // 32-bit tables are listed before 64-bit ones. Two files therefore compare entry by entry as
    // long as their tables have the same widths.
    std::vector<Box*> tables;
    collect(*root, fourCC("stco"), tables);
    collect(*root, fourCC("co64"), tables);
    for (Box* table : tables) {
        // Loading may have left the end-of-file or fail flag set, and seekg does nothing on a
        // failed stream.
        in.clear();
        // Skips the 4 bytes of version and flags; the count comes next, and the entries follow it
        // directly.
        in.seekg(std::streamoff(table->contentStart() + 4));
        const uint32_t count = BoxIO::read32(in);
        for (uint32_t i = 0; i < count; ++i)
            offsets << (table->code == fourCC("co64") ? BoxIO::read64(in) : BoxIO::read32(in));
    }
    return offsets;
}

// The writer's edit: old "uuid" boxes out, a fresh one into each video track.
static bool markSpherical(const QString& source, const QString& target)
{
    return SpatialMedia::injectSpherical(source.toStdString(), target.toStdString());
}

// Reading MP4 and QuickTime files into a box tree and writing them back, on files
// made by ffmpeg and read back by ffprobe, and on small files built byte by byte.
class TestMp4Boxes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The two inputs give one video and one audio stream of a second each. The extra options come
    // last, behind the codec settings, and the suffix of the name selects MP4 or QuickTime. An
    // empty result means that no file was made.
    QString ffmpegFile(const QString& name, const QStringList& options)
    {
        const QString path = m_dir.filePath(name);
        return makeMedia(path, {"testsrc2=size=160x120:rate=25:duration=1", "sine=duration=1"},
                         QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"}
                             + options);
    }

private slots:
    // The last column states where "moov" is expected, so that the test can confirm that ffmpeg
    // really produced the layout the row is named after.
    void unchangedFilesAreWrittenBackByteForByte_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("moovFirst");
        QTest::newRow("moov last") << "last.mp4" << QStringList {} << false;
        QTest::newRow("moov first") << "first.mp4" << QStringList {"-movflags", "+faststart"} << true;
        QTest::newRow("quicktime") << "clip.mov" << QStringList {} << false;
    }
    void unchangedFilesAreWrittenBackByteForByte()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(bool, moovFirst);
        const QString source = ffmpegFile(name, options);
        QVERIFY(!source.isEmpty());
        // Without this check a row could pass on a file of the wrong layout.
        QCOMPARE(moovBeforeMdat(source), moovFirst);
        std::ifstream in(source.toStdString(), std::ios::binary | std::ios::ate);
        auto root = Mpeg4Container::load(in);
        QVERIFY(root);
        // The root stands for the whole file and has no header of its own, so its content size is
        // the file size.
        QCOMPARE(qint64(root->contentSize), QFileInfo(source).size());
        QCOMPARE(saved(*root, in), readFile(source));
    }

    void sphericalMarkReachesOnlyVideoTracksAndKeepsEveryPacket_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("moov first") << QStringList {"-movflags", "+faststart"};
        QTest::newRow("moov last") << QStringList {};
    }
    // Marks a file twice and inspects the second result, which shows both that the mark lands on
    // the right track and that repeating it does not pile up boxes.
    void sphericalMarkReachesOnlyVideoTracksAndKeepsEveryPacket()
    {
        QFETCH(QStringList, options);
        // The number of options keeps the rows apart: "sphere-2.mp4" with faststart,
        // "sphere-0.mp4" without.
        const QString source = ffmpegFile(QString("sphere-%1.mp4").arg(options.size()), options);
        const QString once = source + ".once.mp4";
        const QString twice = source + ".twice.mp4";
        QVERIFY(markSpherical(source, once));
        QVERIFY(markSpherical(once, twice));

        const QJsonArray streams = ffprobeStreams(twice);
        QCOMPARE(streams.size(), 2);
        for (const QJsonValue& value : streams) {
            const QJsonObject stream = value.toObject();
            const QJsonArray sideData = stream.value("side_data_list").toArray();
            const bool marked = !sideData.isEmpty()
                                && sideData.first().toObject().value("side_data_type").toString() == "Spherical Mapping";
            // Comparing two booleans checks both directions: the video stream must carry the mark
            // and the audio stream must not.
            QCOMPARE(marked, stream.value("codec_type").toString() == "video");
            if (marked)
                QCOMPARE(sideData.first().toObject().value("projection").toString(), QString("equirectangular"));
        }
        // Two failed runs would both give an empty result and compare equal, so the source is
        // checked first.
        QVERIFY(!framemd5(source).isEmpty());
        QCOMPARE(framemd5(twice), framemd5(source));
        // The second mark replaced the first one.
        std::ifstream in(twice.toStdString(), std::ios::binary | std::ios::ate);
        auto root = Mpeg4Container::load(in);
        QVERIFY(root);
        std::vector<Box*> uuids;
        collect(*root, fourCC("uuid"), uuids);
        QCOMPARE(int(uuids.size()), 1);
        // The replacement is as long as the box it replaced, so the second pass must not change
        // the file size.
        QCOMPARE(QFileInfo(twice).size(), QFileInfo(once).size());
    }

    // Grows "moov" by a known amount and compares the chunk offsets before and after. The packet
    // checksums then show that the new offsets really point at the media.
    void chunkOffsetsFollowTheMediaData()
    {
        const QString first = ffmpegFile("offsets-first.mp4", {"-movflags", "+faststart"});
        const QString last = ffmpegFile("offsets-last.mp4", {});
        for (const QString& source : {first, last}) {
            const QString target = source + ".grown.mp4";
            std::ifstream in(source.toStdString(), std::ios::binary | std::ios::ate);
            auto root = Mpeg4Container::load(in);
            QVERIFY(root);
            // 992 bytes of content and the 8-byte header make exactly 1000 bytes.
            std::unique_ptr<Box> filler(Box::create(fourCC("free"), QByteArray(992, 0)));
            QVERIFY(root->moovBox()->add(std::move(filler)));
            std::ofstream out(target.toStdString(), std::ios::binary);
            QVERIFY(root->save(in, out));
            // Closing flushes the file, which is read again through its path below.
            out.close();
            // With "moov" in front, the media moves back by the 1000 bytes added. With "moov"
            // last, the media lies before the change and its offsets must stay.
            const quint64 shift = source == first ? 1000 : 0;
            const QList<quint64> before = chunkOffsets(source);
            const QList<quint64> after = chunkOffsets(target);
            QVERIFY(!before.isEmpty());
            QCOMPARE(after.size(), before.size());
            for (int i = 0; i < before.size(); ++i)
                QCOMPARE(after[i], before[i] + shift);
            QCOMPARE(framemd5(target), framemd5(source));
        }
    }

    // Saves single tables with a shift of -16. In the 32-bit table 1000 becomes 984, while 8 goes
    // below zero and wraps to 4294967288. The 64-bit entry lies above the 32-bit range and loses
    // just the 16. These boxes were created from bytes in memory, so the input stream can be
    // empty.
    void offsetTablesShiftAndWrapByTheirWidth()
    {
        std::istringstream unused;
        std::unique_ptr<Box> narrow(Box::create(fourCC("stco"), be32(0) + be32(2) + be32(1000) + be32(8)));
        std::unique_ptr<Box> wide(Box::create(fourCC("co64"), be32(0) + be32(1) + be64(4294968296ULL)));
        std::ostringstream out;
        QVERIFY(narrow->save(unused, out, -16));
        QVERIFY(wide->save(unused, out, -16));
        const std::string bytes = out.str();
        QCOMPARE(QByteArray(bytes.data(), int(bytes.size())),
                 box("stco", be32(0) + be32(2) + be32(984) + be32(4294967288U))
                     + box("co64", be32(0) + be32(1) + be64(4294968280ULL)));
    }

    // The first entry is 512 below the 32-bit limit, so moving it by 1008 no longer fits. The
    // whole table then changes to "co64", including the small entry, and each of the two entries
    // grows by 4 bytes. That growth moves the media as well, so the final shift is 1016: 100
    // becomes 1116.
    void offsetsPastFourGigabytesMoveToA64BitTable()
    {
        std::istringstream in(syntheticFile(stco({0xFFFFFE00U, 100})).toStdString());
        auto root = loadBytes(in);
        QVERIFY(root);
        std::unique_ptr<Box> filler(Box::create(fourCC("free"), QByteArray(1000, 0)));
        QVERIFY(root->moovBox()->add(std::move(filler)));
        const QByteArray output = saved(*root, in);
        // 1008 bytes of filler and 8 more for the wider entries.
        const QByteArray expected = syntheticFile(box("co64", be32(0) + be32(2) + be64(0xFFFFFE00ULL + 1016) + be64(1116)),
                                                  box("free", QByteArray(1000, 0)));
        QCOMPARE(output, expected);
    }

    // Each row pairs a broken file with the message it must cause. The "mdat" built here is 12
    // bytes long, which is why a bad box placed behind it is reported at 12.
    void malformedFilesAreRefusedWithTheirReason_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        const QByteArray mdat = box("mdat", "data");
        const QByteArray moov = box("moov", box("trak", box("tkhd", "x")));
        QByteArray zeroSize = be32(0) + "free";
        QByteArray fourSize = be32(4) + "free";
        QTest::newRow("empty file") << QByteArray() << "Error, failed to load .mp4 file.\n";
        QTest::newRow("size 0") << zeroSize + mdat << "Error, invalid size 0 in free at 0\n";
        QTest::newRow("size 4") << mdat + fourSize << "Error, invalid size 4 in free at 12\n";
        QTest::newRow("leaf past its parent")
            << box("moov", box("trak", be32(100) + "tkhd")) + mdat << "Error: Leaf box size exceeds bounds.\n";
        QTest::newRow("container past the file") << be32(100) + "moov" + box("trak", box("tkhd", "x"))
                                                  << "Error: Container box size exceeds bounds.\n";
        // A "udta" of 8 bytes has a header and no children, and loading refuses it.
        QTest::newRow("empty udta") << box("moov", box("udta", {})) + mdat << "Error, failed to load box.\n";
        QTest::newRow("no moov") << mdat << "Error, file does not contain moov box.\n";
        QTest::newRow("no mdat") << moov << "Error, file does not contain mdat box.\n";
        // With both boxes absent, the "moov" message is the expected one.
        QTest::newRow("neither") << box("free", "x") << "Error, file does not contain moov box.\n";
        QTest::newRow("sa3d past its parent")
            << box("moov", box("trak", be32(100) + "SA3D" + QByteArray(42, 0))) + mdat
            << "Error: SA3D box size exceeds bounds.\n";
        // The channel count follows 8 bytes of other fields. The box ends right after it, so there
        // is no room for a billion map entries.
        QTest::newRow("sa3d channel count past the box")
            << box("moov", box("trak", box("SA3D", QByteArray(8, 0) + be32(1000000000)))) + mdat
            << "Error: SA3D channel count 1000000000 exceeds the box.\n";
        // Sizes whose sum with the position wraps around 64 bits point back into the file.
        const QByteArray wrapsToStart = moov + be32(1) + "free" + be64(0ULL - quint64(moov.size()));
        // "moov" is 25 bytes long, so the next box starts at 25 and claims a size of 2^64 - 25.
        // Their sum wraps to 0, and a bounds check that simply adds the two would let it pass.
        QTest::newRow("64-bit size wraps to the start") << wrapsToStart + mdat << "Error: Leaf box size exceeds bounds.\n";
        // Here the box starts at 12 and the sum wraps to 4.
        QTest::newRow("64-bit container size wraps")
            << mdat + be32(1) + "moov" + be64(0ULL - 8) + box("trak", box("tkhd", "x"))
            << "Error: Container box size exceeds bounds.\n";
        QTest::newRow("sa3d size wraps")
            << box("moov", box("trak", be32(1) + "SA3D" + be64(0ULL - 8) + QByteArray(42, 0))) + mdat
            << "Error: SA3D box size exceeds bounds.\n";
        // The 64-bit form has a 16-byte header, so a size of 8 cannot even cover the header.
        QTest::newRow("large form shorter than its header")
            << mdat + be32(1) + "free" + be64(8) + "abcdefgh" << "Error, invalid size 8 in free at 12\n";
        // All sizes in this file agree with each other; the depth alone is the reason for refusal.
        QTest::newRow("deep nesting") << nested(100000) + mdat << "Error, boxes nested deeper than 64 levels.\n";
    }
    void malformedFilesAreRefusedWithTheirReason()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        std::istringstream in(file.toStdString());
        std::unique_ptr<Mpeg4Container> root;
        const QString errors = QString::fromStdString(errorsOf([&] { root = loadBytes(in); }));
        QVERIFY(!root);
        QVERIFY2(errors.contains(message), qPrintable(errors));
        // The search is case-sensitive: it leaves out the rows saying "does not contain" but keeps
        // those that begin with "Error: Container". For the rows kept, the general failure line
        // must come last, after the specific reason.
        if (!file.isEmpty() && !message.contains("contain"))
            QVERIFY(errors.endsWith("Error, failed to load .mp4 file.\n"));
    }

    void soundSampleEntriesKeepTheirPreamble()
    {
        // Version 1 sound description: 44 bytes before the children; an "mp4a" of size 12
        // inside "wave" is a plain leaf.
        QByteArray v1Preamble(44, 0);
        // Bytes 8 and 9 of a sample entry hold the version, high byte first, so this sets it to 1.
        v1Preamble[9] = 1;
        const QByteArray wave = box("wave", be32(12) + "mp4a" + be32(0) + box("esds", "abc"));
        const QByteArray entry = box("mp4a", v1Preamble + wave);
        // Version 3: no preamble, so the version bytes belong to the first child.
        const QByteArray odd = box("twos", box("pad ", QByteArray("\x00\x03", 2) + QByteArray(18, 0)));
        // The 8 bytes ahead of the entries are a zero word and the entry count, and they make up
        // the preamble of "stsd" checked below.
        const QByteArray file = box("moov", box("trak", box("stsd", be32(0) + be32(2) + entry + odd)))
                                + box("mdat", "x");
        std::istringstream in(file.toStdString());
        std::unique_ptr<Mpeg4Container> root;
        const std::string printed = outputOf([&] { root = loadBytes(in); });
        QVERIFY(root);
        // An unknown version is reported on standard output and does not stop the file from
        // loading.
        QCOMPARE(printed, std::string("Unsupported sample description version:3\n"));
        auto* stsd = static_cast<Container*>(static_cast<Container*>(root->moovBox()->child(fourCC("trak")))->child(fourCC("stsd")));
        QCOMPARE(stsd->preambleLength, 8u);
        auto* mp4a = static_cast<Container*>(stsd->child(fourCC("mp4a")));
        QCOMPARE(mp4a->type(), int(Box::ContainerKind));
        QCOMPARE(mp4a->preambleLength, 44u);
        QCOMPARE(mp4a->boxes.front()->position, mp4a->contentStart() + 44);
        auto* innerWave = static_cast<Container*>(mp4a->child(fourCC("wave")));
        QCOMPARE(innerWave->child(fourCC("mp4a"))->type(), int(Box::LeafKind));
        QCOMPARE(static_cast<Container*>(stsd->child(fourCC("twos")))->preambleLength, 0u);
        QCOMPARE(saved(*root, in), file);
    }

    // A size field of 1 means that a 64-bit size follows the type, giving a 16-byte header. Both
    // boxes would fit the short form, but rewriting them that way would change the bytes and move
    // the media.
    void largeFormBoxesStayLarge()
    {
        const QByteArray large = be32(1) + "mdat" + be64(16 + 5) + "media";
        const QByteArray file = box("moov", box("udta", be32(1) + QByteArray("name") + be64(16 + 3) + "abc")) + large;
        std::istringstream in(file.toStdString());
        auto root = loadBytes(in);
        QVERIFY(root);
        QCOMPARE(root->mdatBox()->headerSize, 16u);
        QCOMPARE(root->firstMediaPosition(), quint64(file.size() - 5));
        QCOMPARE(saved(*root, in), file);
    }

    // Each "uuid" box is 500 bytes, one directly in the track and one a level deeper, so removing
    // both moves the media by -1000. The media content starts at 1060 before and at 60 afterwards,
    // as the chunk table has to say.
    void removingATypeReachesEveryDepth()
    {
        const QByteArray uuid = box("uuid", QByteArray(492, 'u'));
        const QByteArray trak = box("trak", uuid + box("mdia", uuid + box("minf", stco({1060}))));
        std::istringstream in((box("moov", trak) + box("mdat", QByteArray(100, 'm'))).toStdString());
        auto root = loadBytes(in);
        QVERIFY(root);
        static_cast<Container*>(root->moovBox()->child(fourCC("trak")))->remove(fourCC("uuid"));
        QCOMPARE(root->mediaDelta(), qint64(-1000));
        QCOMPARE(saved(*root, in),
                 box("moov", box("trak", box("mdia", box("minf", stco({60}))))) + box("mdat", QByteArray(100, 'm')));
    }

    void addingMergesContainersAndRefusesLeafTwins()
    {
        std::istringstream in((box("moov", box("udta", box("name", "a"))) + box("mdat", "x")).toStdString());
        auto root = loadBytes(in);
        QVERIFY(root);
        Container* moov = root->moovBox();
        // A failed check inside the block leaves just the block; the comparisons after it still
        // run.
        const std::string errors = errorsOf([&] {
            std::unique_ptr<Box> udta(new Container);
            udta->code = fourCC("udta");
            static_cast<Container*>(udta.get())->boxes.emplace_back(Box::create(fourCC("auth"), "me"));
            QVERIFY(moov->add(std::move(udta)));
            // A successful add takes the box over and empties the caller's pointer. A refused one
            // leaves the box with the caller, as the check on the leaf shows.
            QVERIFY(!udta);
            std::unique_ptr<Box> leaf(Box::create(fourCC("udta"), "x"));
            QVERIFY(!moov->add(std::move(leaf)));
            QVERIFY(leaf);
        });
        QCOMPARE(errors, std::string("Error, cannot merge leafs.\n"));
        QCOMPARE(moov->boxes.size(), size_t(1));
        QCOMPARE(static_cast<Container*>(moov->child(fourCC("udta")))->boxes.size(), size_t(2));
        QCOMPARE(saved(*root, in), box("moov", box("udta", box("name", "a") + box("auth", "me"))) + box("mdat", "x"));
    }

    // The first box has 12 bytes of fixed fields and four map entries, 28 bytes of content in all.
    // The second has no channels and thus no map. Both must come back byte for byte.
    void spatialAudioBoxesRoundTrip()
    {
        const QByteArray firstOrder = box("SA3D", QByteArray(1, 0) + QByteArray(1, 0) + be32(1) + QByteArray(2, 0)
                                                      + be32(4) + be32(0) + be32(1) + be32(2) + be32(3));
        const QByteArray silent = box("SA3D", QByteArray(8, 0) + be32(0));
        for (const QByteArray& bytes : {firstOrder, silent}) {
            std::istringstream in(bytes.toStdString());
            std::unique_ptr<SA3DBox> sa3d(SA3DBox::load(in, 0, uint64_t(bytes.size())));
            QVERIFY(sa3d);
            QCOMPARE(sa3d->contentSize, uint64_t(bytes.size() - 8));
            QCOMPARE(sa3d->channelMap.size(), size_t(sa3d->numChannels));
            std::ostringstream out;
            QVERIFY(sa3d->save(in, out, 0));
            QCOMPARE(QByteArray::fromStdString(out.str()), bytes);
        }
        std::unique_ptr<SA3DBox> made(SA3DBox::create(2));
        // A created box counts only its fixed part, 8 + 12 bytes, because the channel map is still
        // empty although two channels are set.
        QCOMPARE(made->size(), uint64_t(20));
        QCOMPARE(made->numChannels, 2u);
        QVERIFY(made->channelMap.empty());

        std::istringstream wrong(box("free", QByteArray(12, 0)).toStdString());
        const std::string errors = errorsOf([&] { QVERIFY(!SA3DBox::load(wrong, 0, 20)); });
        QCOMPARE(errors, std::string("Error: box is not an SA3D box.\n"));
    }

    void writeFailuresAreReported()
    {
        const QString source = ffmpegFile("full.mp4", {});
        std::ifstream in(source.toStdString(), std::ios::binary | std::ios::ate);
        auto root = Mpeg4Container::load(in);
        QVERIFY(root);
        // On Linux this device opens normally and fails writes as if the disk were full. An
        // ofstream buffers its data, so the error may not show until a flush, and save still has
        // to return false.
        std::ofstream full("/dev/full", std::ios::binary);
        QVERIFY(full.is_open());
        QVERIFY(!root->save(in, full));
    }
};

QTEST_GUILESS_MAIN(TestMp4Boxes)
#include "tst_mp4boxes.moc"
