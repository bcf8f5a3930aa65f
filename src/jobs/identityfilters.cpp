/*
 * Recognizes filters that leave the picture as it is and disables them, so that no time is spent
 * on them. Both XML elements and live MLT services are first turned into the same name and value
 * list, so one set of tests serves both. For live filters, settle sets "disable" together with the
 * kIdle mark, which tells this automatic state from a filter the user turned off. passThrough does
 * the same for an export document, but without the mark.
 */
#include "identityfilters.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QtMath>

#include <Mlt.h>

namespace {

// Set while a filter is off only because it changes nothing: it shows as on.
const char kIdle[] = "kadrion:identityOff";

using Properties = QList<QPair<QString, QString>>;

Properties properties(const QDomElement& element)
{
    Properties list;
    for (QDomElement child = element.firstChildElement("property"); !child.isNull();
         child = child.nextSiblingElement("property"))
        list << qMakePair(child.attribute("name"), child.text());
    return list;
}

// Entries that have no text form, such as data pointers, are skipped.
Properties properties(Mlt::Properties& service)
{
    Properties list;
    for (int i = 0; i < service.count(); ++i) {
        const char* name = service.get_name(i);
        const char* value = service.get(i);
        if (name && value)
            list << qMakePair(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    return list;
}

// A missing property and an empty one both come back as empty text, and the callers treat them
// alike.
QString property(const Properties& list, const QString& name)
{
    for (const auto& entry : list) {
        if (entry.first == name)
            return entry.second;
    }
    return QString();
}

QString property(const QDomElement& element, const QString& name)
{
    return property(properties(element), name);
}

void setProperty(QDomElement& element, const QString& name, const QString& value)
{
    for (QDomElement child = element.firstChildElement("property"); !child.isNull();
         child = child.nextSiblingElement("property")) {
        if (child.attribute("name") == name) {
            // The old content goes first; otherwise the new text would be added behind it.
            while (child.hasChildNodes())
                child.removeChild(child.firstChild());
            child.appendChild(element.ownerDocument().createTextNode(value));
            return;
        }
    }
    QDomElement child = element.ownerDocument().createElement("property");
    child.setAttribute("name", name);
    child.appendChild(element.ownerDocument().createTextNode(value));
    element.appendChild(child);
}

// A number of a rectangle, a percentage taken of the full length.
bool rectNumber(const QString& text, double full, double* value)
{
    // "50%" with a full length of 1920 gives 960; a plain number is taken as it stands. False
    // means the text was not a number.
    bool ok = false;
    if (text.endsWith('%')) {
        *value = text.chopped(1).toDouble(&ok) * full / 100.0;
        return ok;
    }
    *value = text.toDouble(&ok);
    return ok;
}

bool same(double a, double b)
{
    return qAbs(a - b) < 0.001;
}

// "x y w h [opacity]" (or "x/y:wxh:opacity"), one value with no key frames, covering the frame.
bool fillsFrame(const QString& rect, int width, int height)
{
    // No rectangle at all counts as the full frame.
    if (rect.isEmpty())
        return true;
    // "0/0:100%x100%:1" splits into 0, 0, 100%, 100% and 1. In a key-framed "0=0 0 1920 1080 1"
    // the first part is "0=0", which is no number, so the rectangle is rejected.
    const QStringList parts = rect.trimmed().split(QRegularExpression("[\\s/:x,]+"), Qt::SkipEmptyParts);
    if (parts.size() < 4 || parts.size() > 5)
        return false;
    double x, y, w, h;
    double opacity = 1.0;
    if (!rectNumber(parts[0], width, &x) || !rectNumber(parts[1], height, &y) || !rectNumber(parts[2], width, &w)
        || !rectNumber(parts[3], height, &h) || (parts.size() == 5 && !rectNumber(parts[4], 1.0, &opacity)))
        return false;
    return same(x, 0) && same(y, 0) && same(w, width) && same(h, height) && same(opacity, 1.0);
}

bool isZero(const QString& value)
{
    bool ok = false;
    return value.isEmpty() || (qFuzzyIsNull(value.toDouble(&ok)) && ok);
}

bool isAffineIdentity(const Properties& filter, int width, int height)
{
    // How the picture is fitted into a box that is the whole frame changes nothing.
    static const QStringList neutral {"transition.fill", "transition.distort", "transition.valign",
                                      "transition.halign", "transition.b_alpha", "transition.threads"};
    static const QRegularExpression turn("^transition\\.(fix_)?(rotate|shear)_[xyz]$");
    // Every property starting with "transition." must be known to be harmless. One that is neither
    // neutral, a full-frame rectangle nor a zero turn makes the filter count as changing the
    // picture, so an unfamiliar setting keeps it running.
    for (const auto& entry : filter) {
        const QString& name = entry.first;
        if (!name.startsWith("transition.") || neutral.contains(name))
            continue;
        if (name == QLatin1String("transition.rect")) {
            if (!fillsFrame(entry.second, width, height))
                return false;
        } else if (!turn.match(name).hasMatch() || !isZero(entry.second)) {
            return false;
        }
    }
    return true;
}

bool isIdentityFilter(const Properties& filter, int width, int height)
{
    // A lookup table filter without a file has nothing to apply. Services other than these two are
    // never taken as identity.
    const QString service = property(filter, "mlt_service");
    if (service.compare("avfilter.lut3d", Qt::CaseInsensitive) == 0)
        return property(filter, "av.file").trimmed().isEmpty();
    if (service == QLatin1String("affine"))
        return isAffineIdentity(filter, width, height);
    return false;
}

} // namespace

bool IdentityFilters::isIdentity(const QDomElement& filter, int width, int height)
{
    return isIdentityFilter(properties(filter), width, height);
}

// Call it again after a filter's properties change. An affine filter with a full-frame rectangle
// gets "disable" and the mark; once its rectangle is made smaller, the next call removes both.
void IdentityFilters::settle(Mlt::Service& filter)
{
    // A filter the user turned off is left alone, so it cannot be switched on from here.
    if (!filter.is_valid() || filter.type() != mlt_service_filter_type || isSwitchedOff(filter))
        return;
    const mlt_profile profile = filter.get_profile();
    const int width = profile ? profile->width : 0;
    const int height = profile ? profile->height : 0;
    // Without a frame size nothing can be proved neutral, so a filter marked earlier is enabled
    // again.
    if (width > 0 && height > 0 && isIdentityFilter(properties(filter), width, height)) {
        // A filter already marked is not written to again, which avoids needless property changes.
        if (!filter.get_int(kIdle)) {
            filter.set("disable", 1);
            filter.set(kIdle, 1);
        }
    } else if (filter.get_int(kIdle)) {
        filter.Mlt::Properties::clear(kIdle);
        filter.set("disable", 0);
    }
}

bool IdentityFilters::isSwitchedOff(Mlt::Service& filter)
{
    // "disable" alone means the user's choice; with the mark it is only idle and still counts as
    // on.
    return filter.get_int("disable") && !filter.get_int(kIdle);
}

void IdentityFilters::switchOff(Mlt::Service& filter, bool off)
{
    // The mark must go first: with it still set, isSwitchedOff would report a filter just turned
    // off as on. settle then puts it back if the filter is on but changes nothing.
    filter.Mlt::Properties::clear(kIdle);
    filter.set("disable", off ? 1 : 0);
    settle(filter);
}

int IdentityFilters::passThrough(QDomDocument& document)
{
    const QDomElement profile = document.documentElement().firstChildElement("profile");
    const int width = profile.attribute("width").toInt();
    const int height = profile.attribute("height").toInt();
    // Rectangles cannot be judged without the frame size, so nothing is disabled.
    if (width <= 0 || height <= 0)
        return 0;
    int count = 0;
    const QDomNodeList filters = document.elementsByTagName("filter");
    for (int i = 0; i < filters.size(); ++i) {
        QDomElement filter = filters.at(i).toElement();
        // A missing "disable" reads as 0, that is, enabled. Filters already disabled are neither
        // touched nor counted.
        if (property(filter, "disable").toInt() == 0 && isIdentity(filter, width, height)) {
            // This adds or changes property elements only, so the live list of filters being
            // walked keeps its length.
            setProperty(filter, "disable", "1");
            ++count;
        }
    }
    return count;
}
