#ifndef OUTPUTSTREAMS_H
#define OUTPUTSTREAMS_H

#include <QString>
#include <QStringList>

class QDomElement;

// The kinds of stream an export asks for against those its file holds: an
// encoder that refuses its input lets melt drop that stream and still end well.
class OutputStreams
{
public:
    // "video" and "audio", as far as the consumer element names an encoder for them and does not switch them off.
    static QStringList asked(const QDomElement& consumer);
    // The stream types of the file as the engine reads it.
    static QStringList written(const QString& path);
    // "the output file has no audio stream" and melt's words about it; empty when nothing asked for is missing.
    static QString missing(const QDomElement& consumer, const QString& path, const QString& log);
};

#endif
