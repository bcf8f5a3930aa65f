#include "ratechange.h"

#include <QDomDocument>
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <numeric>

namespace {

const QRegularExpression kClock("^(\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?)$");
const QRegularExpression kFrames("^\\d+$");

struct Rates {
    Rates(qint64 fromNum, qint64 fromDen, qint64 toNum, qint64 toDen)
        : m_from(double(fromNum) / fromDen)
        , m_to(double(toNum) / toDen)
    {
        // New frames per old frame as a fraction in lowest terms, so that no product overflows.
        const qint64 gcd = std::gcd(toNum * fromDen, toDen * fromNum);
        m_ratioNum = toNum * fromDen / gcd;
        m_ratioDen = toDen * fromNum / gcd;
    }

    double from() const { return m_from; }
    double to() const { return m_to; }

    // The frame of the new rate nearest to the time at which the old frame starts.
    long map(long frame) const
    {
        return long((2 * qint64(frame) * m_ratioNum + m_ratioDen) / (2 * m_ratioDen));
    }

    // A clock time, or a count of frames where frames are allowed, as frames of the old rate.
    bool frames(const QString& text, bool plain, long* frame) const
    {
        const QString trimmed = text.trimmed();
        if (plain && kFrames.match(trimmed).hasMatch()) {
            *frame = trimmed.toLong();
            return true;
        }
        const QRegularExpressionMatch match = kClock.match(trimmed);
        if (!match.hasMatch())
            return false;
        const double seconds = match.captured(1).toInt() * 3600.0 + match.captured(2).toInt() * 60.0
                               + match.captured(3).toDouble();
        *frame = std::lround(seconds * from());
        return true;
    }

    // A quarter frame into the frame: read as that frame whether the engine rounds or truncates.
    QString clock(long frame) const
    {
        const qint64 ms = qint64(std::floor((frame + 0.25) / to() * 1000.0 + 0.5));
        return QString("%1:%2:%3.%4")
            .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
            .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    }

    QString in(const QString& text) const
    {
        long frame = 0;
        return frames(text, false, &frame) ? clock(map(frame)) : text;
    }
    // The last frame of the new rate before the one that starts where the old frame ends.
    QString out(const QString& text) const
    {
        long frame = 0;
        return frames(text, false, &frame) ? clock(map(frame + 1) - 1) : text;
    }
    QString length(const QString& text, bool plain) const
    {
        long frame = 0;
        return frames(text, plain, &frame) ? clock(map(frame)) : text;
    }

private:
    double m_from;
    double m_to;
    qint64 m_ratioNum;
    qint64 m_ratioDen;
};

bool isProducer(const QDomElement& element)
{
    const QString tag = element.tagName();
    return tag == QLatin1String("producer") || tag == QLatin1String("chain");
}

QString property(const QDomElement& element, const QString& name)
{
    for (QDomElement child = element.firstChildElement("property"); !child.isNull();
         child = child.nextSiblingElement("property")) {
        if (child.attribute("name") == name)
            return child.text();
    }
    return QString();
}

void setText(QDomElement& element, const QString& text)
{
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    element.appendChild(element.ownerDocument().createTextNode(text));
}

class Rewriter
{
public:
    Rewriter(const Rates& rates, const QDomElement& root)
        : m_rates(rates)
    {
        // The frames each producer has at the new rate, which no entry may pass.
        for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            long frames = 0;
            if (isProducer(child) && m_rates.frames(property(child, "length"), true, &frames))
                m_lengths.insert(child.attribute("id"), m_rates.map(frames));
        }
    }

    void rewrite(QDomElement element)
    {
        if (element.tagName() == QLatin1String("playlist"))
            rewritePlaylist(element);
        else
            rewriteTimes(element);
    }

private:
    void rewriteTimes(QDomElement& element)
    {
        if (element.hasAttribute("in"))
            element.setAttribute("in", m_rates.in(element.attribute("in")));
        if (element.hasAttribute("out"))
            element.setAttribute("out", m_rates.out(element.attribute("out")));
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() != QLatin1String("property")) {
                rewrite(child);
                continue;
            }
            const QString name = child.attribute("name");
            if (name == QLatin1String("in"))
                setText(child, m_rates.in(child.text()));
            else if (name == QLatin1String("out"))
                setText(child, m_rates.out(child.text()));
            else if (name == QLatin1String("length"))
                setText(child, m_rates.length(child.text(), isProducer(element)));
        }
    }

    // Each entry ends where the running time of the playlist up to its end falls at
    // the new rate, so the playlist ends where it did and no entry gains a frame.
    void rewritePlaylist(QDomElement& playlist)
    {
        long position = 0;
        QList<QDomElement> vanished;
        for (QDomElement child = playlist.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            long in = 0;
            long out = 0;
            long length = 0;
            const QString tag = child.tagName();
            if (tag == QLatin1String("blank") && m_rates.frames(child.attribute("length"), true, &length)) {
                child.setAttribute("length", m_rates.clock(newLength(position, length)));
            } else if (tag == QLatin1String("entry") && m_rates.frames(child.attribute("in", "0"), true, &in)
                       && m_rates.frames(child.attribute("out"), true, &out) && out >= in) {
                length = out - in + 1;
                if (!rewriteEntry(child, in, newLength(position, length)))
                    vanished << child;
            } else {
                rewrite(child);
                continue;
            }
            position += length;
        }
        for (QDomElement& entry : vanished)
            playlist.removeChild(entry);
        for (QDomElement child = playlist.firstChildElement("property"); !child.isNull();
             child = child.nextSiblingElement("property")) {
            if (child.attribute("name") == QLatin1String("length"))
                setText(child, m_rates.length(child.text(), false));
        }
    }

    long newLength(long position, long length) const
    {
        return m_rates.map(position + length) - m_rates.map(position);
    }

    // False when the entry has no frame left at the new rate.
    bool rewriteEntry(QDomElement& entry, long in, long length)
    {
        if (length <= 0)
            return false;
        long first = m_rates.map(in);
        const long available = m_lengths.value(entry.attribute("producer"), -1);
        if (available > 0 && first + length > available)
            first = qMax(0L, available - length);
        entry.setAttribute("in", m_rates.clock(first));
        entry.setAttribute("out", m_rates.clock(first + length - 1));
        for (QDomElement child = entry.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() != QLatin1String("property"))
                rewrite(child);
        }
        return true;
    }

    const Rates m_rates;
    QHash<QString, long> m_lengths;
};

} // namespace

void RateChange::apply(QDomDocument& document, int fromNum, int fromDen, int toNum, int toDen)
{
    if (fromNum <= 0 || fromDen <= 0 || toNum <= 0 || toDen <= 0)
        return;
    const Rates rates {fromNum, fromDen, toNum, toDen};
    if (qint64(fromNum) * toDen == qint64(toNum) * fromDen)
        return;
    QDomElement root = document.documentElement();
    Rewriter rewriter(rates, root);
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("profile")) {
            // Read at the new rate from the start: a later change of rate drops the last frames.
            child.setAttribute("frame_rate_num", toNum);
            child.setAttribute("frame_rate_den", toDen);
        } else if (child.tagName() != QLatin1String("consumer")) {
            rewriter.rewrite(child);
        }
    }
}
