#ifndef FINDFILTERPARSER_H
#define FINDFILTERPARSER_H

#include <QList>
#include <QUuid>
#include "serviceparser.h"

// Collects the filters tagged with one uuid in "kadrion:hash".
class FindFilterParser : public ServiceParser
{
public:
    explicit FindFilterParser(QUuid uuid);

    QList<Mlt::Filter>& filters() { return m_filters; }

    int on_start_filter(Mlt::Filter* filter) override;

private:
    QUuid m_uuid;
    QList<Mlt::Filter> m_filters;
};

#endif
