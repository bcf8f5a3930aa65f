#ifndef EXPORTQUESTIONS_H
#define EXPORTQUESTIONS_H

#include <QString>

class QWidget;
namespace Mlt {
class Producer;
}

// What an export asks before it queues its jobs.
class ExportQuestions
{
public:
    // Below this many free bytes on the target's volume the user is asked first.
    static constexpr qint64 kFreeSpaceWarning = 26843545600LL;

    // True when the export may go on: enough room on the folder's volume, the
    // question turned off, or the user said Yes.
    static bool freeSpaceAccepted(QWidget* parent, const QString& folder, const QString& caption);
    // Offers to queue the analysis of the service's loudness and stabilise filters
    // that have no results yet; their jobs run before the exports queued after them.
    static void offerAnalysis(Mlt::Producer* service, QWidget* parent, const QString& title);
};

#endif
