/*
 * Matches cuts by their parent's hash; uncut producers are skipped, so the media itself is not
 * collected.
 */
#include "findproducersbyhashparser.h"

#include "util.h"

FindProducersByHashParser::FindProducersByHashParser(const QString& hash)
    : m_hash(hash)
{
}

int FindProducersByHashParser::on_start_producer(Mlt::Producer* producer)
{
    if (producer->is_cut() && Util::getHash(producer->parent()) == m_hash)
        m_producers << Mlt::Producer(*producer);
    return 0;
}
