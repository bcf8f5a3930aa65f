/*
 * Finds out whether an export's file lacks a kind of stream that was asked for. missing reads the
 * wanted kinds from the consumer element, has MLT open the file to list the kinds it holds, and
 * compares the two as plain words, "video" and "audio". The first kind not found becomes the
 * message, with the matching lines of melt's log as the reason.
 */
#include "outputstreams.h"

#include <QDomElement>
#include <QRegularExpression>

#include <Mlt.h>

namespace {

// An absent attribute reads as an empty string, whose number is 0, so a consumer with just
// vcodec="libx264" has video on, and vn="1" turns it off.
bool isOn(const QDomElement& consumer, const char* codec, const char* off, const char* disabled)
{
    const QString encoder = consumer.attribute(codec);
    return !encoder.isEmpty() && encoder != QLatin1String("none") && consumer.attribute(off).toInt() == 0
           && consumer.attribute(disabled).toInt() == 0;
}

// The lines of melt's log that speak of that kind of stream going wrong, each
// with the encoder's own line before it.
QString meltWords(const QString& log, const QString& type)
{
    static const QRegularExpression trouble("disabling|not supported|only supports|unsupported|could not|error",
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = log.split('\n');
    QStringList words;
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).contains(type, Qt::CaseInsensitive) || !lines.at(i).contains(trouble))
            continue;
        // The line before counts as the encoder's only if it starts with "[", and it is added once
        // even when several troubles follow the same text.
        if (i > 0 && lines.at(i - 1).startsWith('[') && !words.contains(lines.at(i - 1).trimmed()))
            words << lines.at(i - 1).trimmed();
        words << lines.at(i).trimmed();
    }
    return words.join(' ');
}

} // namespace

QStringList OutputStreams::asked(const QDomElement& consumer)
{
    QStringList types;
    if (isOn(consumer, "vcodec", "vn", "video_off"))
        types << QStringLiteral("video");
    if (isOn(consumer, "acodec", "an", "audio_off"))
        types << QStringLiteral("audio");
    return types;
}

QStringList OutputStreams::written(const QString& path)
{
    Mlt::Profile profile;
    Mlt::Producer producer(profile, "avformat", path.toUtf8().constData());
    QStringList types;
    // A file that does not open gives an empty list, so missing then reports the first kind asked
    // for.
    if (!producer.is_valid())
        return types;
    const int count = producer.get_int("meta.media.nb_streams");
    for (int i = 0; i < count; ++i) {
        const QString type = QString::fromUtf8(producer.get(QString("meta.media.%1.stream.type").arg(i).toUtf8().constData()));
        // Each kind is listed once: a file with one video and two audio streams gives "video" and
        // "audio".
        if (!type.isEmpty() && !types.contains(type))
            types << type;
    }
    return types;
}

QString OutputStreams::missing(const QDomElement& consumer, const QString& path, const QString& log)
{
    const QStringList types = asked(consumer);
    // With nothing asked for, the file is not opened at all.
    if (types.isEmpty())
        return QString();
    const QStringList found = written(path);
    for (const QString& type : types) {
        if (found.contains(type))
            continue;
        const QString words = meltWords(log, type);
        const QString reason = QString("the output file has no %1 stream").arg(type);
        return words.isEmpty() ? reason : QString("%1: %2").arg(reason, words);
    }
    return QString();
}
