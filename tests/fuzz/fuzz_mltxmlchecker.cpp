// Feeds projects to the project-file checker: no crash, no hang, and every copy
// that the checker passes is well-formed XML. A libFuzzer driver, or a bounded run
// of its own (see fuzzmain.h):
// fuzz_mltxmlchecker [--seconds N] [--seed S] [--write-seeds FOLDER] [file...]

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUuid>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>

#include "abstractappender.h"
#include "logger.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "settings.h"
#include "testsupport.h"
#include "fuzzwatchdog.h"

namespace {

// Applied both after mutation and in fuzzOne, as inputs from files or libFuzzer never pass through
// mutate.
const int kMaxInput = 64 * 1024;
// One watched span in checkOnce covers the check, the reading of the copy and the second check
// together.
const qint64 kHangMs = 10000;

// Global because reportAndExit gets only a message, also when the watchdog calls it, and still has
// to print the input.
QByteArray g_current;
// Stays null under libFuzzer, so each use tests it first.
FuzzWatchdog* g_watchdog = nullptr;
// One file, rewritten for each input. Its name, self.mlt, is also a dictionary word, so a mutated
// project can refer to itself.
QString g_project;

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("FUZZ_VERBOSE"))
        fprintf(stderr, "%s\n", qPrintable(message));
}

// Keeps the log out of the way; FUZZ_VERBOSE shows warnings and errors.
class QuietAppender : public AbstractAppender
{
protected:
    void append(const QDateTime&, Logger::LogLevel level, const char*, int, const char* function,
                const QString&, const QString& message) override
    {
        if (level >= Logger::Warning && qEnvironmentVariableIsSet("FUZZ_VERBOSE"))
            fprintf(stderr, "<%s> %s\n", function, qPrintable(message));
    }
};

// Base64 carries arbitrary bytes through a terminal or log; decoded into a file, they can be given
// to the driver again. _Exit runs no destructors or exit handlers, so a stuck or damaged state
// cannot hold up the end.
void reportAndExit(const char* what)
{
    fprintf(stderr, "FUZZ FAILURE: %s\ninput (base64): %s\n", what, g_current.toBase64().constData());
    fflush(stderr);
    std::_Exit(1);
}

const QList<QByteArray>& dictionary()
{
    // Opening and closing tags are separate words, so one insertion can break the structure or
    // complete it. The same words serve as inserted text and as replacement property values.
    static const QList<QByteArray> words {
        "<mlt>", "</mlt>", "<mlt version=\"8.0.0\">", "<mlt LC_NUMERIC=\"de_DE\" title=\"Qovra version 1\">",
        "<producer id=\"x\">", "</producer>", "<filter>", "</filter>", "<transition>", "</transition>",
        "<playlist>", "</playlist>", "<tractor>", "</tractor>", "<track/>", "<chain>", "<link>",
        "<entry producer=\"x\" in=\"0,5\" out=\"1.5\"/>", "<property name=\"resource\">",
        "<property name=\"mlt_service\">", "<property name=\"kadrion:hash\">", "<property name=\"warp_speed\">",
        "<property name=\"kadrion:filter\">", "<property name=\"audio_index\">", "</property>", "<property>",
        "webvfx", "webvfxClip", "webvfxChoppy", "webvfxCircularFrame", "luma", "timewarp", "avformat",
        "qimage", "movit.blur", "vidstab", "dynamictext", "color", "blank", "xml", "plain:", "0,5:", "1.5:",
        "/C:/", "C:\\", "\\?", "%5C?", "%04d", "http://x/", "../", "/share/kadrion/", "self.mlt",
        "0123456789abcdef0123456789abcdef", "<!--", "-->", "<![CDATA[", "]]>", "&amp;", "&#1;", "&x;",
        "<!DOCTYPE mlt [<!ENTITY x \"y\">]>", "<?pi data?>", "<?xml version=\"1.0\"?>", "\"", "'", "<", ">",
        "=", " ", "\n", "\0", "\xff", "\xc3\xa9", ",", ".", ":", "%", "<property name=\"kadrion:detail\">",
        "<property name=\"kadrion_sequence\">1</property>", "<property name=\"kadrion:disableProxy\">1</property>",
    };
    return words;
}

// Applies one to three changes, each to the result of the one before, which is why size and
// position are taken anew in every round. The same seed and generator state give the same output.
QByteArray mutate(QByteArray data, QRandomGenerator& rng)
{
    const int rounds = 1 + rng.bounded(3);
    for (int r = 0; r < rounds; ++r) {
        const int size = data.size();
        // May equal size, so that insertions can also land at the very end.
        const int pos = size ? rng.bounded(size + 1) : 0;
        // Value and word changes keep more inputs well-formed, reaching the repairs.
        int op = int(rng.bounded(12));
        // Folds 8 and 10 into inserting a word, 9 and 11 into replacing a value. Those two changes
        // then have 3 chances in 12 each, the other six 1 in 12.
        if (op >= 8)
            op = (op % 2) ? 5 : 1;
        switch (op) {
        case 0: // flip a byte
            if (size)
                data[rng.bounded(size)] = char(rng.bounded(256));
            break;
        case 1: // insert a word
            data.insert(pos, dictionary().at(rng.bounded(dictionary().size())));
            break;
        case 2: { // delete a range
            // The added 1 keeps the bound positive when pos is at the end, where the length can
            // only be 0.
            const int len = size ? rng.bounded(qMin(64, size - pos) + 1) : 0;
            data.remove(pos, len);
            break;
        }
        case 3: { // duplicate a range
            const int len = qMin(256, size - pos);
            // At the end of the data len is 0, and there is nothing to copy.
            if (len > 0)
                data.insert(rng.bounded(size + 1), data.mid(pos, 1 + rng.bounded(len)));
            break;
        }
        case 4: // truncate
            data.truncate(pos);
            break;
        case 5: { // replace a property value
            // Takes the text between the next '>' and the '<' after it. In <a>12</a> from position
            // 0, i is 2 and j is 5, so the two bytes from 3 are replaced. Between adjacent tags
            // the length is 0 and the word is simply inserted.
            int i = data.indexOf('>', pos);
            int j = data.indexOf('<', i + 1);
            if (i >= 0 && j > i)
                data.replace(i + 1, j - i - 1, dictionary().at(rng.bounded(dictionary().size())));
            break;
        }
        case 6: // deep nesting
            // Up to 200 levels, or 2000 bytes, of elements that are opened but not closed here.
            data.insert(pos, QByteArray("<producer>").repeated(1 + rng.bounded(200)));
            break;
        default: // long value
            data.insert(pos, QByteArray(1 + rng.bounded(4096), char('a' + rng.bounded(26))));
            break;
        }
    }
    // Insertions can outgrow the limit, so the result is cut once after the last round.
    return data.left(kMaxInput);
}

// Projects as the program saves them: a timeline of a video and an audio track
// with clips, a filter with keyframes and a blend, and a media bin playlist.
QList<QByteArray> ownSaves(const QString& folder)
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    Mlt::Profile& profile = mlt.profile();
    Mlt::Tractor tractor(profile);
    tractor.set("kadrion", 1);
    Mlt::Playlist video(profile);
    video.set("kadrion:video", 1);
    Mlt::Playlist audio(profile);
    audio.set("kadrion:audio", 1);
    Mlt::Producer red(profile, "color:red");
    Mlt::Producer tone(profile, "tone");
    Mlt::Filter brightness(profile, "brightness");
    // The level rises from 0.5 at frame 0 to 1.0 at frame 10, in an animation 20 frames long.
    brightness.anim_set("level", 0.5, 0, 20);
    brightness.anim_set("level", 1.0, 10, 20);
    brightness.set("kadrion:filter", "brightness");
    red.attach(brightness);
    mlt.setUuid(red, QUuid::createUuid());
    // In and out points are inclusive: 20 frames of red, a gap of 5 and 10 more of red, 35 in all,
    // over 30 frames of tone.
    video.append(red, 0, 19);
    video.blank(4);
    video.append(red, 5, 14);
    audio.append(tone, 0, 29);
    tractor.set_track(video, 0);
    tractor.set_track(audio, 1);
    Mlt::Transition mix(profile, "mix");
    mix.set("always_active", 1);
    tractor.plant_transition(mix, 0, 1);
    Mlt::Playlist bin(profile);
    bin.set("kadrion:projectAudioChannels", 2);
    bin.append(red, 0, 9);
    QList<QByteArray> saves;
    int n = 0;
    // The casts give the list a single element type. The files are own0.mlt and own1.mlt, apart
    // from the seedN.mlt files that makeSeeds puts in the same folder.
    for (Mlt::Service* service : {static_cast<Mlt::Service*>(&tractor), static_cast<Mlt::Service*>(&bin)}) {
        const QString file = QDir(folder).filePath(QString("own%1.mlt").arg(n++));
        QFile f(file);
        // A save that fails is left out here and shows up later as too few seeds.
        if (mlt.saveXML(file, service, false) && f.open(QIODevice::ReadOnly))
            saves << f.readAll();
    }
    return saves;
}

// Gives three projects made by melt, two saved through the controller and one written by hand. The
// files stay in the folder, where other seeds can refer to them.
QList<QByteArray> makeSeeds(const QString& folder)
{
    QList<QByteArray> seeds;
    const QList<QStringList> projects {
        {"color:red", "out=10", "color:blue", "out=10", "-mix", "5", "-mixer", "luma"},
        {"color:green", "out=20", "-attach", "brightness", "-track", "color:black", "out=20"},
        {"timewarp:0.5:color:red", "out=10"},
    };
    int n = 0;
    for (const QStringList& args : projects) {
        const QString file = TestSupport::meltProject(QDir(folder).filePath(QString("seed%1.mlt").arg(n++)), args);
        QFile f(file);
        if (!file.isEmpty() && f.open(QIODevice::ReadOnly))
            seeds << f.readAll();
    }
    seeds << ownSaves(folder);
    // Gathers in one project what the made ones lack: comma decimals, a Windows path, a missing
    // file and an image sequence. Some references do resolve: page.html and the proxy named by the
    // hash come from fuzzSetUp, and seed0.mlt is the first project made above.
    seeds << QByteArray(
        "<?xml version=\"1.0\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"Qovra version 0.2.0\">\n"
        "<profile width=\"160\" height=\"120\" frame_rate_num=\"25\" frame_rate_den=\"1\"/>\n"
        "<producer id=\"p0\" in=\"0\" out=\"00:00:01,000\"><property name=\"resource\">0,5:/C:/v/a.mp4\\?x</property>"
        "<property name=\"warp_speed\">0,5</property><property name=\"warp_resource\">missing.mp4</property>"
        "<property name=\"kadrion:hash\">0123456789abcdef0123456789abcdef</property>"
        "<property name=\"kadrion:caption\">a</property><property name=\"audio_index\">1</property>"
        "<property name=\"mlt_service\">timewarp</property>"
        "<filter><property name=\"resource\">page.html</property><property name=\"mlt_service\">webvfx</property></filter>"
        "<filter><property name=\"kadrion:filter\">webvfxClip</property><property name=\"mlt_service\">webvfx</property></filter>"
        "</producer>\n<producer id=\"p1\"><property name=\"resource\">plain:seed0.mlt</property>"
        "<property name=\"mlt_service\">xml</property></producer>"
        "<producer id=\"p2\"><property name=\"resource\">img%04d.png</property><property name=\"mlt_service\">qimage</property>"
        "<property name=\"kadrion_sequence\">1</property></producer>"
        "<playlist id=\"pl\"><property name=\"empty\"></property><entry producer=\"p0\" in=\"0\" out=\"10\"/></playlist>"
        "<tractor id=\"t\"><track producer=\"pl\"/><transition><property name=\"mlt_service\">luma</property>"
        "<property name=\"resource\">%luma01.pgm</property></transition></tractor>\n<!-- c --></mlt>\n");
    return seeds;
}

// The copy of a project that passed must itself be well-formed XML.
void verifyCopy(MltXmlChecker& checker)
{
    QFile copy(checker.temporaryCopy().fileName());
    if (!copy.open(QIODevice::ReadOnly))
        reportAndExit("passed check without a readable copy");
    QXmlStreamReader xml(&copy);
    // The reader also reports its end after an error, so this loop stops on malformed XML and
    // hasError tells the two cases apart.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError()) {
        fprintf(stderr, "copy error: %s\n", qPrintable(xml.errorString()));
        reportAndExit("passed check but the copy is not well-formed");
    }
}

// Returns the checker's result, or -1 when the project file could not be written and nothing was
// checked. Findings do not return: they end the process through reportAndExit.
int checkOnce(const QString& project, const QByteArray& data)
{
    g_current = data;
    QFile file(project);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    file.write(data);
    // Closing flushes the data, so the checker opens a complete file.
    file.close();
    MltXmlChecker checker;
    if (g_watchdog)
        g_watchdog->started();
    const int result = checker.check(project);
    // QXmlStreamReader's error values run from 0, no error, to 4, a premature end of the document.
    if (result < 0 || result > 4)
        reportAndExit("result outside the reader's error codes");
    if (result == 0)
        verifyCopy(checker);
    // A second run on the same checker, as after the missing-files dialog.
    if (result == 0 && checker.missingFilesModel().rowCount() > 0) {
        // Column 1 of the first row gets the project's own path as the replacement, a file certain
        // to exist since it was written above. The model takes ownership of the item.
        checker.missingFilesModel().setItem(0, 1, new QStandardItem(project));
        if (checker.check(project) != 0)
            reportAndExit("second check of a passed project failed");
        verifyCopy(checker);
    }
    if (g_watchdog)
        g_watchdog->ended();
    return result;
}

// Exactly what makeSeeds gives when all goes well, 3 + 2 + 1, so a single failed seed stops the
// program's own bounded run.
const int kMinSeeds = 6;

// Runs once, before any seed or input. The files made here must exist by then, because the last
// seed and the dictionary name them.
void fuzzSetUp(const QString& folder)
{
    qInstallMessageHandler(quietHandler);
    Logger::globalInstance()->registerAppender(new QuietAppender);
    Mlt::Controller::useHeadless();
    const QDir dir(folder);
    dir.mkpath("proxies");
    KadrionSettings::singleton().setProxyFolder(dir.filePath("proxies"));
    // An empty file whose name is the hash found in the dictionary and in the last seed, so inputs
    // carrying that hash have a matching file in the proxy folder.
    QFile proxy(dir.filePath("proxies/0123456789abcdef0123456789abcdef.mp4"));
    proxy.open(QIODevice::WriteOnly);
    proxy.close();
    QFile page(dir.filePath("page.html"));
    if (page.open(QIODevice::WriteOnly))
        page.write("<p>hi</p>");
    page.close();
    g_project = dir.filePath("self.mlt");
#ifndef QOVRA_LIBFUZZER
    // libFuzzer has its own -timeout.
    static FuzzWatchdog watchdog(kHangMs, reportAndExit);
    // The watchdog is static because this pointer is used long after the function returns.
    g_watchdog = &watchdog;
#endif
}

QList<QByteArray> fuzzSeeds(const QString& folder)
{
    return makeSeeds(folder);
}

QByteArray fuzzMutate(const QByteArray& seed, QRandomGenerator& rng)
{
    return mutate(seed, rng);
}

// The proxy setting comes from a hash of the data rather than from the generator, so an input
// replayed from a file is checked with the same setting as when it was found.
void fuzzOne(const QByteArray& input)
{
    const QByteArray data = input.left(kMaxInput);
    // Half the inputs are checked with proxies on.
    KadrionSettings::singleton().setProxyEnabled(qHash(data) & 1);
    checkOnce(g_project, data);
}

} // namespace

// The header needs this macro and the functions above, so it has to be included last.
#define FUZZ_APPLICATION QGuiApplication
#include "fuzzmain.h"
