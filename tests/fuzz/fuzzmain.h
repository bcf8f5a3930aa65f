#ifndef FUZZMAIN_H
#define FUZZMAIN_H

// The one entry point of a fuzz driver, LLVMFuzzerTestOneInput, and what runs it.
// Built with clang's -fsanitize=fuzzer (QOVRA_LIBFUZZER), libFuzzer drives it over a
// corpus folder. Otherwise the small main below does: for a bounded time over the
// driver's own mutations of its seeds, once over each file given, or it writes the
// seeds into a folder to start a corpus with.
//
// The driver defines, before including this file:
//   void fuzzSetUp(const QString& folder);            // once, with a private folder
//   QList<QByteArray> fuzzSeeds(const QString& folder);
//   QByteArray fuzzMutate(const QByteArray& seed, QRandomGenerator& rng);
//   void fuzzOne(const QByteArray& input);            // ends the process on a finding
//   const int kMinSeeds;                              // fewer made seeds is an error
// and FUZZ_APPLICATION, the application class it needs.

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzMain {

inline QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

inline void setUp(int* argc, char** argv)
{
    // A display-less platform, whoever starts the driver.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!folder().isValid()) {
        fprintf(stderr, "no temporary folder\n");
        std::exit(2);
    }
    // Settings and data the drivers set stay in their own folder, not the user's.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = QDir(folder().path()).filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    // Lives as long as the process: libFuzzer never returns to a caller.
    static auto* app = new FUZZ_APPLICATION(*argc, argv);
    Q_UNUSED(app)
    fuzzSetUp(folder().path());
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzOne(QByteArray(reinterpret_cast<const char*>(data), int(qMin<size_t>(size, 1 << 30))));
    return 0;
}

#ifdef QOVRA_LIBFUZZER

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzMain::setUp(argc, *argv);
    return 0;
}

#else

int main(int argc, char** argv)
{
    FuzzMain::setUp(&argc, argv);
    QCommandLineParser parser;
    parser.addOption({"seconds", "How long to run.", "seconds", "5"});
    parser.addOption({"seed", "Random seed.", "seed"});
    parser.addOption({"write-seeds", "Write the seeds into the folder (a corpus to start from) and stop.", "folder"});
    parser.addPositionalArgument("file", "Inputs to run once each (to replay a finding).");
    parser.process(*QCoreApplication::instance());

    if (!parser.positionalArguments().isEmpty()) {
        for (const QString& name : parser.positionalArguments()) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                fuzzOne(file.readAll());
        }
        return 0;
    }
    const QList<QByteArray> seeds = fuzzSeeds(FuzzMain::folder().path());
    if (seeds.size() < kMinSeeds) {
        fprintf(stderr, "could not make the seeds\n");
        return 2;
    }
    if (parser.isSet("write-seeds")) {
        const QDir corpus(parser.value("write-seeds"));
        if (!QDir().mkpath(corpus.path()))
            return 2;
        for (int i = 0; i < seeds.size(); ++i) {
            QFile file(corpus.filePath(QStringLiteral("seed-%1").arg(i)));
            if (!file.open(QIODevice::WriteOnly) || file.write(seeds.at(i)) != seeds.at(i).size())
                return 2;
        }
        printf("%d seeds in %s\n", int(seeds.size()), qPrintable(corpus.path()));
        return 0;
    }
    const quint32 seed = parser.isSet("seed") ? parser.value("seed").toUInt() : QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    const qint64 budget = qint64(parser.value("seconds").toDouble() * 1000);
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    while (timer.elapsed() < budget) {
        fuzzOne(fuzzMutate(seeds.at(rng.bounded(seeds.size())), rng));
        ++runs;
    }
    printf("seed %u: %d runs in %lld ms\n", seed, runs, (long long) timer.elapsed());
    return 0;
}

#endif

#endif
