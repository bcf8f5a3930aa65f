#ifndef FINDNONPROXYPRODUCERSPARSER_H
#define FINDNONPROXYPRODUCERSPARSER_H

#include <QList>
#include "serviceparser.h"

// Collects the producers and chains whose media does not play a proxy.
class FindNonProxyProducersParser : public ServiceParser
{
public:
    FindNonProxyProducersParser() = default;

    QList<Mlt::Producer>& producers() { return m_producers; }

    int on_start_producer(Mlt::Producer* producer) override;
    int on_start_chain(Mlt::Chain* chain) override;

private:
    void collect(Mlt::Producer& producer);

    QList<Mlt::Producer> m_producers;
};

#endif
