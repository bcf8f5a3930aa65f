#ifndef FINDANALYSISFILTERPARSER_H
#define FINDANALYSISFILTERPARSER_H

#include <QList>
#include <Mlt.h>

// Collects the analysis filters (loudness, stabilisation) that have no
// results yet; names a result file for stabilisation filters that need one.
class FindAnalysisFilterParser : public Mlt::Parser
{
public:
    FindAnalysisFilterParser() = default;

    const QList<Mlt::Filter>& filters() const { return m_filters; }

    int on_start_filter(Mlt::Filter* filter) override;

private:
    QList<Mlt::Filter> m_filters;
};

#endif
