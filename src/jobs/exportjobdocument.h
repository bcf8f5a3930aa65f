#ifndef EXPORTJOBDOCUMENT_H
#define EXPORTJOBDOCUMENT_H

#include <QDomDocument>
#include <QString>

class EncodeJob;
class QWidget;
namespace Mlt {
class Producer;
}

// The MLT XML of what is exported with an avformat consumer element for the
// target: the document an export job hands to melt. Shared by every place that
// starts an export.
class ExportJobDocument
{
public:
    // Writes the service (a copy of it when copy is set) into a scratch file beside
    // the target and reads it back; false when that fails.
    bool load(Mlt::Producer* service, const QString& target, bool copy, bool keepProxies);
    // True when the document names the target, so writing it would overwrite
    // media of the project.
    bool usesTarget(const QString& target) const;
    // The consumer element right after the last profile, with its service and target.
    QDomElement addConsumer(const QString& target);
    // Every playlist closes its producers when it has played them.
    void closePlaylists();
    // The job of the document: rate from the consumer element, else the project's.
    // A consumer writing the name itself is turned to a partial file beside it, unless
    // the job records a live source, whose recording keeps its name however it ends.
    EncodeJob* createJob(const QString& name, const QDomElement& consumer, bool partial = true) const;
    QDomDocument& document() { return m_document; }

    // "You cannot write..." for a target that usesTarget refused.
    static void warnTargetInProject(QWidget* parent);
    // True when the export must not go ahead: nothing to export, or media are
    // missing and the user did not choose to ignore that.
    static bool missingFiles(Mlt::Producer* service, const QString& projectFile, bool keepProxies,
                             const QString& message);

private:
    QDomDocument m_document;
};

#endif
