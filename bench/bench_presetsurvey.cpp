// Exports a 1080p 25 fps timeline of a 2 s clip with sound through every stock preset
// of the export dock, each chosen fresh (Reset first), and prints for each what the
// job said, the streams written, the video frame count and whether ffmpeg decodes
// the file without a word. Run by hand: bench_presetsurvey [preset name filter]

#include <QApplication>
#include <QDomDocument>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <Mlt.h>
#include <cstdio>
#include <memory>

#include "benchapplication.h"
#include "docks/encodedock.h"
#include "jobs/encodejob.h"
#include "jobs/jobqueue.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// Item data role that holds a preset's key, the same string that later looks the preset up among
// the engine's presets.
const int kPresetRole = Qt::UserRole + 1;
// Time limit per export in milliseconds: 180000 is 180 s, the figure the hang message prints.
const int kJobMs = 180000;

// Outcome of one export. `failure` is filled only after a hang or a failed job and goes to the
// last column of the table.
struct Result {
    bool succeeded = false;
    QString failure;
};

// Queues the job and blocks in a local event loop until it emits finished, so exports run one at a
// time while timers and signals are still served. The connection is made before the job is queued
// so that the signal cannot be missed.
Result runJob(EncodeJob* job)
{
    Result result;
    QEventLoop loop;
    QObject::connect(job, &AbstractJob::finished, &loop, [&](AbstractJob*, bool success) {
        result.succeeded = success;
        loop.quit();
    });
    // An export that hangs is stopped and reported as such.
    bool hung = false;
    // The job is the timer's context object, so Qt drops the callback if the job is destroyed
    // first. Stopping does not leave the loop: that still waits for finished.
    QTimer::singleShot(kJobMs, job, [&] {
        hung = true;
        job->stop();
    });
    JobQueue::singleton().add(job);
    loop.exec();
    if (hung)
        result.failure = QString("no end after %1 s, stopped | ").arg(kJobMs / 1000);
    // After a plain failure the log is reduced to the lines that look like a cause. A hang already
    // has its own message.
    if (!result.succeeded && !hung) {
        const QStringList lines = job->log().split('\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (line.contains("failed", Qt::CaseInsensitive) || line.contains("disabling")
                || line.contains("error", Qt::CaseInsensitive) || line.contains("not supported"))
                result.failure += line.trimmed() + " | ";
        }
        result.failure = result.failure.left(400);
    }
    return result;
}

// Summarises the file's streams in one cell, for example "video:h264 1920x1080, audio:aac 2ch".
// Other stream types show only type and codec.
QString streams(const QString& path)
{
    QStringList list;
    for (const QJsonValue& value : ffprobeStreams(path)) {
        const QJsonObject stream = value.toObject();
        QString text = stream.value("codec_type").toString() + ":" + stream.value("codec_name").toString();
        if (stream.value("codec_type").toString() == "video")
            text += QString(" %1x%2").arg(stream.value("width").toInt()).arg(stream.value("height").toInt());
        else if (stream.value("codec_type").toString() == "audio")
            text += QString(" %1ch").arg(stream.value("channels").toInt());
        list << text;
    }
    return list.join(", ");
}

// Walks the tree depth first. Items with children count as groups; a childless item without a key
// is left out.
void collectLeaves(QStandardItem* item, QList<QStandardItem*>* leaves)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem* child = item->child(row);
        if (child->hasChildren())
            collectLeaves(child, leaves);
        else if (!child->data(kPresetRole).toString().isEmpty())
            leaves->append(child);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application is constructed, as Qt chooses its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication bench(argv[0]);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Mlt::Controller::useHeadless();
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    // Set before the producer is made, because the producer is built on this profile.
    mlt.setProfile("atsc_1080p_25");
    KadrionSettings::singleton().setPlayerGPU(false);
    // FFV1 and FLAC are lossless, so the source adds no compression loss of its own.
    const QString clip = makeMedia(bench.dir.filePath("clip.mkv"),
                                   {"testsrc2=size=1920x1080:rate=25:duration=2", "sine=duration=2:sample_rate=48000"},
                                   {"-c:v", "ffv1", "-c:a", "flac", "-shortest"});
    if (clip.isEmpty())
        return 1;
    Mlt::Producer producer(mlt.profile(), clip.toUtf8().constData());
    MultitrackModel timeline;
    timeline.appendClip(0, producer, false);
    std::printf("timeline: %d frames at 25 fps, 1920x1080\n", timeline.tractor()->get_playtime());

    EncodeDock dock;
    // The tree shows a proxy over the item model. If any link of this chain is missing, `model`
    // ends up null and the run stops.
    auto* tree = dock.findChild<QTreeView*>("presetsTree");
    auto* sorted = tree ? tree->model() : nullptr;
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(sorted);
    auto* model = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
    if (!model)
        return 1;
    QList<QStandardItem*> leaves;
    // Only the second top-level row is searched.
    collectLeaves(model->item(1), &leaves);
    std::unique_ptr<Mlt::Properties> presets(mlt.repository()->presets());
    for (QStandardItem* leaf : leaves) {
        const QString key = leaf->data(kPresetRole).toString();
        if (!only.isEmpty() && !key.contains(only))
            continue;
        // The slots are called by name through the meta-object, so renaming one still compiles
        // here and fails only at run time.
        QMetaObject::invokeMethod(&dock, "on_resetButton_clicked");
        // The leaf's index belongs to the source model and must be mapped to the proxy the tree
        // uses.
        QMetaObject::invokeMethod(&dock, "on_presetsTree_clicked", Q_ARG(QModelIndex, proxy->mapFromSource(leaf->index())));
        Mlt::Properties preset(static_cast<mlt_properties>(presets->get_data(key.toUtf8().constData())));
        QString suffix = QString::fromUtf8(preset.get("meta.preset.extension"));
        if (suffix.isEmpty())
            suffix = "out";
        // The last part of the key, with spaces replaced: "a/My Preset" gives "My_Preset". A key
        // without a slash is used whole.
        const QString name = key.mid(key.lastIndexOf('/') + 1).replace(' ', '_');
        QString target = bench.dir.filePath(QString("%1.%2").arg(name, suffix));
        EncodeJob* job = dock.createMeltJob(timeline.tractor(), target, -1);
        if (!job) {
            std::printf("%-45s | no job\n", qPrintable(key));
            continue;
        }
        QDomDocument document;
        document.setContent(job->xmlString());
        // The target the job will really write to, which can be a numbered pattern instead of the
        // path passed in.
        const QString written = document.documentElement().firstChildElement("consumer").attribute("target");
        const Result result = runJob(job);
        // For an image sequence the first picture stands for the export: "x-%05d.png" is checked
        // as "x-00001.png".
        if (written.contains('%'))
            target = QString(written).replace(QRegularExpression("%0?\\d*d"), "00001");
        QString decode = "-";
        QString frames = "-";
        if (QFileInfo::exists(target)) {
            // The null muxer decodes everything and writes nothing. With only errors logged,
            // "clean" needs exit code 0 and an empty error output.
            const ProcessResult check = run("ffmpeg", {"-v", "error", "-i", target, "-f", "null", "-"});
            decode = check.exitCode == 0 && check.err.trimmed().isEmpty()
                         ? QString("clean")
                         : QString::fromUtf8(check.err).simplified().left(120);
            frames = ffprobeStream(target, "video").value("nb_read_frames").toString();
        }
        std::printf("%-45s | %-6s | %-60s | frames %-4s | %s %s\n", qPrintable(key),
                    result.succeeded ? "ok" : "FAILED", qPrintable(QFileInfo::exists(target) ? streams(target) : "-"),
                    qPrintable(frames), qPrintable(decode), qPrintable(result.failure));
        // Keeps finished rows visible if output is redirected and a later preset ends the run
        // early.
        std::fflush(stdout);
        // The wildcard also removes the other pictures of a sequence and side files that share the
        // name.
        for (const QString& file : QDir(bench.dir.path()).entryList({name + "*"}, QDir::Files))
            QFile::remove(bench.dir.filePath(file));
        // Comes last in the pass, once nothing needs the job any more.
        JobQueue::singleton().removeFinished();
    }
    JobQueue::singleton().cleanup();
    // Failed presets do not change the exit code; they show only in the table.
    return 0;
}
