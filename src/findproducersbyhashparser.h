#ifndef FINDPRODUCERSBYHASHPARSER_H
#define FINDPRODUCERSBYHASHPARSER_H

#include <QList>
#include <QString>
#include <Mlt.h>

// Collects every clip cut of the media with one hash.
class FindProducersByHashParser : public Mlt::Parser
{
public:
    explicit FindProducersByHashParser(const QString& hash);

    const QList<Mlt::Producer>& producers() const { return m_producers; }

    int on_start_producer(Mlt::Producer* producer) override;

private:
    QString m_hash;
    QList<Mlt::Producer> m_producers;
};

#endif
