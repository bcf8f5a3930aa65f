/*
 * Gathers loudness and vidstab filters whose "results" are empty, so that the caller can run their
 * analysis.
 */
#include "findanalysisfilterparser.h"

#include <QString>

#include "qmltypes/qmlapplication.h"

int FindAnalysisFilterParser::on_start_filter(Mlt::Filter* filter)
{
    const QString service = QString::fromUtf8(filter->get("mlt_service"));
    if (service != "loudness" && service != "vidstab")
        return 0;
    if (!QString::fromUtf8(filter->get("results")).isEmpty())
        return 0;

    if (service == "vidstab") {
        QString fileName = QString::fromUtf8(filter->get("filename"));
        // A bare default name is replaced too; if no project file can be had, the filter is left
        // out.
        if (fileName.isEmpty() || fileName.endsWith("vidstab.trf")) {
            fileName = QmlApplication::getNextProjectFile("stab");
            if (fileName.isEmpty())
                return 0;
            filter->set("filename", fileName.toUtf8().constData());
        }
    }
    // The copy is another handle to the same engine filter.
    m_filters << Mlt::Filter(*filter);
    return 0;
}
