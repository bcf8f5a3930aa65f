// Feeds MP4 files to the box reader and writer: no crash, no hang, no runaway
// memory, and what is written back is no larger than the input plus the spherical
// mark. A libFuzzer driver, or a bounded run of its own (see fuzzmain.h):
// fuzz_mp4boxes [--seconds N] [--seed S] [--write-seeds FOLDER] [file...]

#include <QCoreApplication>
#include <QDataStream>
#include <QHash>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/resource.h>

#include "spatialmedia/mpeg4container.h"
#include "spatialmedia/spatialmedia.h"
#include "fuzzwatchdog.h"
#include "testsupport.h"

namespace {

const int kMaxInput = 256 * 1024;
const qint64 kHangMs = 5000;
// Address space for the whole driver: a reader that grows without end fails fast.
// AddressSanitizer reserves far more address space for its shadow than this: under it,
// its own allocation limit (max_allocation_size_mb) keeps huge allocations out instead.
const rlim_t kMemoryLimit = rlim_t(3) << 30;

QByteArray g_current;
FuzzWatchdog* g_watchdog = nullptr;
QString g_folder;
std::ostringstream g_sink;

void reportAndExit(const char* what)
{
    fprintf(stderr, "FUZZ FAILURE: %s\ninput (base64): %s\n", what, g_current.left(4096).toBase64().constData());
    fflush(stderr);
    std::_Exit(1);
}

QByteArray be32(quint32 value)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

QByteArray be64(quint64 value)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

QByteArray box(const char* type, const QByteArray& content)
{
    return be32(quint32(8 + content.size())) + QByteArray(type, 4) + content;
}

const QList<QByteArray>& types()
{
    static const QList<QByteArray> words {"moov", "trak", "mdia", "minf", "stbl", "stsd", "udta", "wave", "mp4a",
                                          "twos", "SA3D", "stco", "co64", "hdlr", "uuid", "mdat", "free", "ftyp"};
    return words;
}

const QList<quint64>& sizes()
{
    static const QList<quint64> values {0, 1, 7, 8, 12, 15, 16, 0x7FFFFFFFULL, 0xFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL,
                                        0xFFFFFFFFFFFFFFF8ULL, 0x8000000000000000ULL, 0x7FFFFFFFFFFFFFFFULL};
    return values;
}

QByteArray mutate(QByteArray data, QRandomGenerator& rng)
{
    const int rounds = 1 + rng.bounded(4);
    for (int r = 0; r < rounds; ++r) {
        const int size = data.size();
        const int pos = size ? rng.bounded(size) : 0;
        switch (rng.bounded(8)) {
        case 0: // flip a byte
            if (size)
                data[pos] = char(rng.bounded(256));
            break;
        case 1: // a 32-bit field from the edges
            if (size >= 4)
                data.replace(qMin(pos, size - 4), 4, be32(quint32(sizes().at(rng.bounded(sizes().size())))));
            break;
        case 2: { // a large-form header with an edge size
            const quint64 large = sizes().at(rng.bounded(sizes().size())) - quint64(rng.bounded(64));
            data.insert(pos, be32(1) + types().at(rng.bounded(types().size())) + be64(large));
            break;
        }
        case 3: // a box type over another
            if (size >= 8)
                data.replace(qMin(pos, size - 4), 4, types().at(rng.bounded(types().size())));
            break;
        case 4: { // wrap a range in a container
            const int len = size - pos;
            data.replace(pos, len, box(types().at(rng.bounded(8)).constData(), data.mid(pos, len)));
            break;
        }
        case 5: { // deep nesting
            const int depth = 1 + rng.bounded(400);
            QByteArray nested;
            for (int i = 0; i < depth; ++i)
                nested += be32(quint32(8 * (depth - i) + 8)) + "trak";
            data.insert(pos, nested + box("free", {}));
            break;
        }
        case 6: // truncate
            data.truncate(pos);
            break;
        default: { // duplicate a range
            const int len = qMin(512, size - pos);
            if (len > 0)
                data.insert(rng.bounded(size + 1), data.mid(pos, 1 + rng.bounded(len)));
            break;
        }
        }
    }
    return data.left(kMaxInput);
}

QList<QByteArray> makeSeeds(const QString& folder)
{
    QList<QByteArray> seeds;
    const QByteArray offsets = box("stco", be32(0) + be32(2) + be32(40) + be32(48));
    const QByteArray hdlr = box("hdlr", be32(0) + be32(0) + "vide" + QByteArray(12, 0));
    const QByteArray sound = box("stsd", be32(0) + be32(1) + box("mp4a", QByteArray(28, 0) + box("esds", "abc")));
    const QByteArray trak = box("trak", box("mdia", hdlr + box("minf", box("stbl", offsets + sound))));
    const QByteArray sa3d = box("SA3D", QByteArray(8, 0) + be32(1) + be32(0));
    seeds << box("ftyp", "isom" + be32(0)) + box("moov", trak + box("udta", sa3d)) + box("mdat", QByteArray(64, 'm'));
    const QStringList made {
        TestSupport::makeMedia(folder + "/first.mp4", {"testsrc2=size=64x48:rate=5:duration=1", "sine=duration=1"},
                               {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart"}),
        TestSupport::makeMedia(folder + "/clip.mov", {"testsrc2=size=64x48:rate=5:duration=1"},
                               {"-c:v", "mjpeg"}),
    };
    for (const QString& file : made)
        if (!file.isEmpty())
            seeds << TestSupport::readFile(file);
    return seeds;
}

void readOnce(const QByteArray& data)
{
    g_current = data;
    if (g_watchdog)
        g_watchdog->started();
    std::istringstream in(data.toStdString());
    in.seekg(0, std::ios::end);
    std::unique_ptr<Mpeg4Container> root = Mpeg4Container::load(in);
    if (root) {
        std::ostringstream out;
        root->save(in, out, 0);
        // Wider offset tables may grow the file, never by more than the tables themselves.
        if (out.str().size() > size_t(2 * data.size()) + 64)
            reportAndExit("the written file is larger than the input allows");
    }
    if (g_watchdog)
        g_watchdog->ended();
}

// The whole injection, through files, as the job's menu runs it.
void injectOnce(const QString& folder, const QByteArray& data)
{
    const std::string source = (folder + "/in.mp4").toStdString();
    const std::string target = (folder + "/out.mp4").toStdString();
    {
        std::ofstream file(source, std::ios::binary | std::ios::trunc);
        file.write(data.constData(), data.size());
    }
    g_current = data;
    if (g_watchdog)
        g_watchdog->started();
    SpatialMedia::injectSpherical(source, target);
    if (g_watchdog)
        g_watchdog->ended();
}

const int kMinSeeds = 3;

void fuzzSetUp(const QString& folder)
{
    g_folder = folder;
    // The reader's reasons go to standard error by design; they are noise here.
    std::cerr.rdbuf(g_sink.rdbuf());
    std::cout.rdbuf(g_sink.rdbuf());
    qputenv("QT_LOGGING_RULES", "*=false");
#ifndef QOVRA_LIBFUZZER
    // libFuzzer has its own -timeout.
    static FuzzWatchdog watchdog(kHangMs, reportAndExit);
    g_watchdog = &watchdog;
#endif
}

QList<QByteArray> fuzzSeeds(const QString& folder)
{
    // The media seeds come from ffmpeg children, made before the limit applies
    // (libFuzzer has its own -rss_limit_mb).
    const QList<QByteArray> seeds = makeSeeds(folder);
#if !defined(__SANITIZE_ADDRESS__) && !defined(QOVRA_LIBFUZZER)
    const rlimit limit {kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_AS, &limit);
#endif
    return seeds;
}

QByteArray fuzzMutate(const QByteArray& seed, QRandomGenerator& rng)
{
    return mutate(seed, rng);
}

void fuzzOne(const QByteArray& input)
{
    // Sink the reasons of every run, so the text does not pile up.
    g_sink.str({});
    const QByteArray data = input.left(kMaxInput);
    // One input in twenty goes through the whole injection, which is slower.
    if (qHash(data) % 20 == 0)
        injectOnce(g_folder, data);
    else
        readOnce(data);
}

} // namespace

#define FUZZ_APPLICATION QCoreApplication
#include "fuzzmain.h"
