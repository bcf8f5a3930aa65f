#include "ratechange.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <cmath>

namespace {

const QRegularExpression kClock("^(\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?)$");

bool seconds(const QString& text, double* value)
{
    const QRegularExpressionMatch match = kClock.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    *value = match.captured(1).toInt() * 3600.0 + match.captured(2).toInt() * 60.0 + match.captured(3).toDouble();
    return true;
}

// A quarter frame into the frame: read as that frame whether the engine rounds or truncates.
QString clock(long frame, double fps)
{
    const qint64 ms = qint64(std::floor((frame + 0.25) / fps * 1000.0 + 0.5));
    return QString("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

struct Rates {
    double from;
    double to;

    // The last frame at the new rate of the span that ends with the old frame.
    QString out(const QString& text) const
    {
        double t = 0;
        if (!seconds(text, &t))
            return text;
        const long old = std::lround(t * from);
        return clock(long(std::ceil((old + 1) * to / from - 1e-6)) - 1, to);
    }
    // As many frames at the new rate as fill the old length.
    QString length(const QString& text) const
    {
        double t = 0;
        if (!seconds(text, &t))
            return text;
        const long frames = std::lround(std::lround(t * from) * to / from);
        return clock(frames, to);
    }
};

void setText(QDomElement& element, const QString& text)
{
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    element.appendChild(element.ownerDocument().createTextNode(text));
}

void rewrite(QDomElement element, const Rates& rates)
{
    if (element.hasAttribute("out"))
        element.setAttribute("out", rates.out(element.attribute("out")));
    if (element.tagName() == QLatin1String("blank") && element.hasAttribute("length"))
        element.setAttribute("length", rates.length(element.attribute("length")));
    if (element.tagName() == QLatin1String("property")) {
        const QString name = element.attribute("name");
        if (name == QLatin1String("out"))
            setText(element, rates.out(element.text()));
        else if (name == QLatin1String("length"))
            setText(element, rates.length(element.text()));
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        rewrite(child, rates);
}

} // namespace

void RateChange::apply(QDomDocument& document, int fromNum, int fromDen, int toNum, int toDen)
{
    if (fromNum <= 0 || fromDen <= 0 || toNum <= 0 || toDen <= 0)
        return;
    const Rates rates {double(fromNum) / fromDen, double(toNum) / toDen};
    if (std::abs(rates.from - rates.to) < 1e-9)
        return;
    QDomElement root = document.documentElement();
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("profile")) {
            // Read at the new rate from the start: a later change of rate drops the last frames.
            child.setAttribute("frame_rate_num", toNum);
            child.setAttribute("frame_rate_den", toDen);
        } else if (child.tagName() != QLatin1String("consumer")) {
            rewrite(child, rates);
        }
    }
}
