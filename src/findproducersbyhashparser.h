#ifndef FINDPRODUCERSBYHASHPARSER_H
#define FINDPRODUCERSBYHASHPARSER_H

#include <QList>
#include <QString>
#include "serviceparser.h"

// Collects every clip cut of the media with one hash.
class FindProducersByHashParser : public ServiceParser
{
public:
    explicit FindProducersByHashParser(const QString& hash);

    QList<Mlt::Producer>& producers() { return m_producers; }

    int on_start_producer(Mlt::Producer* producer) override;

private:
    QString m_hash;
    QList<Mlt::Producer> m_producers;
};

#endif
