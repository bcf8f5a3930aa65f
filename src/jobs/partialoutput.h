#ifndef PARTIALOUTPUT_H
#define PARTIALOUTPUT_H

#include <QString>
#include <QStringList>

// The file an export writes while it runs: a name beside the target with the
// target's suffix (so the muxer is chosen as for the target), which becomes the
// target only when the job succeeds. The names in use are listed in the
// application's data folder, so that the files of a run that ended before its
// jobs did are removed at the next start.
class PartialOutput
{
public:
    // "<folder>/<base>.partial-<token>.<suffix>" beside the target.
    static QString nameFor(const QString& target);
    static bool isPartialName(const QString& path);
    static void remember(const QString& path);
    static void forget(const QString& path);
    // The partial file, once checked, takes the target's name in one step (an
    // existing target stays until then). False, with the reason, when it cannot.
    // A format the engine writes but cannot read back is not opened.
    static bool finish(const QString& partial, const QString& target, QString* reason, bool readable = true);
    // False for the formats ("f" of the consumer) the engine writes but cannot read:
    // animated WebP.
    static bool engineReads(const QString& format);
    // Removes the listed partial files an earlier run left; the files that went.
    static QStringList removeLeftovers();
    // The partial files of jobs that have not ended.
    static QStringList remembered() { return readList(); }

private:
    static QString listPath();
    static QStringList readList();
    static void writeList(const QStringList& paths);
};

#endif
