#ifndef FINDANALYSISFILTERPARSER_H
#define FINDANALYSISFILTERPARSER_H

#include <QList>
#include "serviceparser.h"

// Collects the analysis filters (loudness, stabilisation) that have no
// results yet; names a result file for stabilisation filters that need one.
class FindAnalysisFilterParser : public ServiceParser
{
public:
    FindAnalysisFilterParser() = default;

    QList<Mlt::Filter>& filters() { return m_filters; }

    int on_start_filter(Mlt::Filter* filter) override;

private:
    QList<Mlt::Filter> m_filters;
};

#endif
