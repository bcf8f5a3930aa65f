#ifndef ANALYZEDELEGATE_H
#define ANALYZEDELEGATE_H

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

#include <Mlt.h>

class AbstractJob;
class EncodeJob;

// Waits for an analysis job and hands its "results" to every copy of the
// analysed filter: in the open project and in exports not started yet. The
// filter's copies are found by the uuid it is tagged with here.
class AnalyzeDelegate : public QObject
{
    Q_OBJECT
public:
    // The producer is the one analysed; its copy of the filter gets the results too.
    AnalyzeDelegate(Mlt::Filter& filter, Mlt::Producer& producer);

    // The "results" of the first filter of that service in the MLT XML file; empty when it has none.
    static QString resultsFromXml(const QString& fileName, const QString& serviceName);
    void updateFilter(Mlt::Filter& filter, const QString& results);
    void updateJob(EncodeJob* job, const QString& results);

public slots:
    void onAnalyzeFinished(AbstractJob* job, bool isSuccess);

private:
    // Runs the change on every copy of the analysed filter the program holds.
    void forEachCopy(const std::function<void(Mlt::Filter&)>& change);
    void forEachCopy(Mlt::Producer* producer, const std::function<void(Mlt::Filter&)>& change);

    QUuid m_uuid;
    QString m_serviceName;
    Mlt::Producer m_producer;
};

#endif
