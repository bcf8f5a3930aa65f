/*
 * Sends producers and chains through one test, collect().
 */
#include "findnonproxyproducersparser.h"

int FindNonProxyProducersParser::on_start_producer(Mlt::Producer* producer)
{
    collect(*producer);
    return 0;
}

int FindNonProxyProducersParser::on_start_chain(Mlt::Chain* chain)
{
    collect(*chain);
    return 0;
}

void FindNonProxyProducersParser::collect(Mlt::Producer& producer)
{
    // The flag is read from the parent, since a cut has its own properties.
    if (!producer.parent().get_int("kadrion:proxy"))
        m_producers << Mlt::Producer(producer);
}
