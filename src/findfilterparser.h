#ifndef FINDFILTERPARSER_H
#define FINDFILTERPARSER_H

#include <QList>
#include <QUuid>
#include <Mlt.h>

// Collects the filters tagged with one uuid in "kadrion:hash".
class FindFilterParser : public Mlt::Parser
{
public:
    explicit FindFilterParser(QUuid uuid);

    const QList<Mlt::Filter>& filters() const { return m_filters; }

    int on_start_filter(Mlt::Filter* filter) override;

private:
    QUuid m_uuid;
    QList<Mlt::Filter> m_filters;
};

#endif
