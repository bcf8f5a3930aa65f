/*
 * Counts numbered pictures on disk and makes an image producer as long as they last. fitToPictures
 * takes the folder, the number format and the first number from the producer's properties, lets
 * count probe the files number by number, and sets the length and out point from the result.
 */
#include "imagesequence.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <MltProducer.h>

namespace ImageSequence {

int count(const QString& numbered, int first, int width, const std::function<bool()>& goOn,
          const std::function<bool(const QString&)>& visit)
{
    int found = 0;
    int misses = 0;
    // A picture found resets the misses: after picture 1, picture 101 is still reached over 99
    // misses, picture 102 is not.
    for (int n = first; misses < 100;) {
        const QString picture = numbered.arg(n, width, 10, QLatin1Char('0'));
        if (QFileInfo::exists(picture)) {
            if (visit && !visit(picture))
                return -1;
            ++found;
            misses = 0;
        } else {
            ++misses;
        }
        if (++n % 100 == 0 && goOn && !goOn())
            return -1;
    }
    return found;
}

bool fitToPictures(Mlt::Producer& producer)
{
    if (producer.get_int("kadrion_sequence"))
        return false;
    const QString service = QString::fromLatin1(producer.get("mlt_service"));
    if (service != QLatin1String("qimage") && service != QLatin1String("pixbuf"))
        return false;
    QString resource = QString::fromUtf8(producer.get("resource"));
    if (resource.startsWith(service + QLatin1Char(':')))
        resource.remove(0, service.size() + 1);
    // The engine reads the first number from "begin", given as a property or after "?begin=".
    int first = producer.get_int("begin");
    const int query = resource.indexOf(QLatin1String("?begin="));
    if (query >= 0) {
        first = resource.mid(query + 7).toInt();
        resource.truncate(query);
    }
    static const QRegularExpression pattern(QStringLiteral("%0?(\\d*)d"));
    // "shot%04d.png" captures 4 as the width; "%d" captures nothing, which toInt turns into 0, so
    // no zeros are filled in.
    const QRegularExpressionMatch match = pattern.match(QFileInfo(resource).fileName());
    if (!match.hasMatch())
        return false;
    const QString name = QFileInfo(resource).fileName();
    QString numbered = name;
    numbered.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("%1"));
    const int pictures = count(QFileInfo(resource).path() + QLatin1Char('/') + numbered, first,
                               match.captured(1).toInt());
    if (pictures <= 0)
        return false;
    const int ttl = qMax(1, producer.get_int("ttl"));
    producer.set("kadrion_sequence", 1);
    producer.set("ttl", ttl);
    producer.set("length", producer.frames_to_time(pictures * ttl, mlt_time_clock));
    // The out point is inclusive: 30 pictures of 25 frames each make 750 frames, from 0 to 749.
    producer.set_in_and_out(0, pictures * ttl - 1);
    return true;
}

} // namespace ImageSequence
