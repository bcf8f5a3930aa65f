#include "identityfilters.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QtMath>

namespace {

QString property(const QDomElement& element, const QString& name)
{
    for (QDomElement child = element.firstChildElement("property"); !child.isNull();
         child = child.nextSiblingElement("property")) {
        if (child.attribute("name") == name)
            return child.text();
    }
    return QString();
}

void setProperty(QDomElement& element, const QString& name, const QString& value)
{
    for (QDomElement child = element.firstChildElement("property"); !child.isNull();
         child = child.nextSiblingElement("property")) {
        if (child.attribute("name") == name) {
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
    if (rect.isEmpty())
        return true;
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

bool isAffineIdentity(const QDomElement& filter, int width, int height)
{
    // How the picture is fitted into a box that is the whole frame changes nothing.
    static const QStringList neutral {"transition.fill", "transition.distort", "transition.valign",
                                      "transition.halign", "transition.b_alpha", "transition.threads"};
    static const QRegularExpression turn("^transition\\.(fix_)?(rotate|shear)_[xyz]$");
    for (QDomElement child = filter.firstChildElement("property"); !child.isNull();
         child = child.nextSiblingElement("property")) {
        const QString name = child.attribute("name");
        if (!name.startsWith("transition.") || neutral.contains(name))
            continue;
        if (name == QLatin1String("transition.rect")) {
            if (!fillsFrame(child.text(), width, height))
                return false;
        } else if (!turn.match(name).hasMatch() || !isZero(child.text())) {
            return false;
        }
    }
    return true;
}

} // namespace

bool IdentityFilters::isIdentity(const QDomElement& filter, int width, int height)
{
    const QString service = property(filter, "mlt_service");
    if (service.compare("avfilter.lut3d", Qt::CaseInsensitive) == 0)
        return property(filter, "av.file").trimmed().isEmpty();
    if (service == QLatin1String("affine"))
        return isAffineIdentity(filter, width, height);
    return false;
}

int IdentityFilters::passThrough(QDomDocument& document)
{
    const QDomElement profile = document.documentElement().firstChildElement("profile");
    const int width = profile.attribute("width").toInt();
    const int height = profile.attribute("height").toInt();
    if (width <= 0 || height <= 0)
        return 0;
    int count = 0;
    const QDomNodeList filters = document.elementsByTagName("filter");
    for (int i = 0; i < filters.size(); ++i) {
        QDomElement filter = filters.at(i).toElement();
        if (property(filter, "disable").toInt() == 0 && isIdentity(filter, width, height)) {
            setProperty(filter, "disable", "1");
            ++count;
        }
    }
    return count;
}
