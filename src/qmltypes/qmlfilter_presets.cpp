/*
 * Lists, saves, applies and deletes named sets of the filter's property values. A preset is saved
 * as one file whose name is percent-encoded, while the defaults, saved without a name, go to a
 * file with a plain one. Applying and deleting therefore try the encoded name first and the plain
 * name second. Saving writes YAML and rereads the folder; applying takes YAML or the engine's own
 * property format.
 */
#include "qmlfilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QUrl>
#include <cstdlib>

#include "enginelock.h"
#include "logger.h"
#include "mltcontroller.h"
#include "presetfile.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "util.h"

namespace {

QString encodedName(const QString& name)
{
    // "My Look" becomes "My%20Look".
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// A name that could reach outside the filter's folder once it is a file name.
bool leavesFolder(const QString& name)
{
    // Encoding leaves dots as they are, and the fallback to the plain file name does not encode at
    // all, so these names must be refused beforehand.
    return name == QLatin1String(".") || name == QLatin1String("..") || name.contains('/')
           || name.contains('\\') || QDir::isAbsolutePath(name);
}

} // namespace

QString QmlFilter::presetsId()
{
    // The id names the presets folder, so a filter whose id changes no longer finds its presets.
    return m_metadata ? m_metadata->uniqueId() : QString::fromUtf8(m_service.get("mlt_service"));
}

QString QmlFilter::defaultsName()
{
    return tr("(defaults)");
}

bool QmlFilter::enterPresetsFolder(QDir& dir)
{
    dir = QDir(KadrionSettings::singleton().appDataLocation());
    // False when either folder is missing. Nothing is created here; savePreset() does that.
    return dir.cd("presets") && dir.cd(presetsId());
}

bool QmlFilter::isSafePresetName(const QString& name)
{
    if (!leavesFolder(name))
        return true;
    LOG_WARNING() << "refused the preset name" << name;
    return false;
}

void QmlFilter::loadPresets()
{
    m_presets.clear();
    QDir dir(KadrionSettings::singleton().appDataLocation());
    const QString id = presetsId();
    const QStringList folders = dir.cd("presets")
                                    ? dir.entryList(QDir::Dirs | QDir::Executable | QDir::NoDotAndDotDot, QDir::Unsorted)
                                    : QStringList();
    if (folders.contains(id) && dir.cd(id)) {
        // The empty entry comes first, so savePreset() called without a name returns 0.
        m_presets << QString();
        for (const QString& file : dir.entryList(QDir::Files | QDir::Readable, QDir::Unsorted)) {
            const QString decoded = QUrl::fromPercentEncoding(file.toUtf8());
            // "My%20Look" decodes to "My Look" and encodes back to itself, so the decoded name is
            // listed. "(defaults)" would encode to "%28defaults%29", so it is listed as found.
            m_presets << (encodedName(decoded) == file ? decoded : file);
        }
    }
    emit presetsChanged();
}

int QmlFilter::savePreset(const QStringList& propertyNames, const QString& name)
{
    if (!isSafePresetName(name)) {
        emit presetSaveFailed(tr("A preset name cannot contain \"/\" or \"\\\" or be \".\" or \"..\"."));
        return -1;
    }
    Mlt::Properties properties;
    properties.pass_list(m_service, propertyNames.join('\t').toLatin1().constData());

    QDir dir(KadrionSettings::singleton().appDataLocation());
    if (!dir.exists())
        dir.mkpath(".");
    // A failed cd() leaves the directory where it was, so mkdir() creates the folder in the right
    // parent.
    if (!dir.cd("presets") && dir.mkdir("presets"))
        dir.cd("presets");
    if (!dir.cd(presetsId()) && dir.mkdir(presetsId()))
        dir.cd(presetsId());
    const QString path = dir.filePath(name.isEmpty() ? defaultsName() : encodedName(name));

    char* yaml = properties.serialise_yaml();
    const QByteArray text = QString::fromUtf8(yaml ? yaml : "").toUtf8();
    // The engine allocates this text with malloc() and hands it over, so it is released with
    // free().
    std::free(yaml);
    QString reason;
    if (!Util::writeFileAtomically(path, text, nullptr, &reason)) {
        LOG_ERROR() << "Failed to save preset: " + path << reason;
        emit presetSaveFailed(reason);
        return -1;
    }
    loadPresets();
    return m_presets.indexOf(name);
}

void QmlFilter::deletePreset(const QString& name)
{
    QDir dir;
    // The plain name is tried only when the encoded file could not be removed. The entry leaves
    // the list whatever happens to the file.
    if (isSafePresetName(name) && enterPresetsFolder(dir) && !QFile::remove(dir.filePath(encodedName(name))))
        QFile::remove(dir.filePath(name));
    m_presets.removeOne(name);
    emit presetsChanged();
}

void QmlFilter::preset(const QString& name)
{
    // Held until the method returns, so also while changed() is emitted.
    EngineLock guard;
    QDir dir;
    if (!isValid() || !isSafePresetName(name) || !enterPresetsFolder(dir))
        return;
    QString path = dir.filePath(encodedName(name));
    // The defaults file is reached this way, as savePreset() writes its name without encoding.
    if (!QFileInfo::exists(path) && QFileInfo::exists(dir.filePath(name)))
        path = dir.filePath(name);
    if (!PresetFile::check(path))
        return;
    QFile file(path);
    // A YAML document opens with "---"; other content goes to the engine's loader.
    const bool isYaml = file.open(QIODevice::ReadOnly) && file.read(3) == "---";
    file.close();
    if (isYaml)
        applyYamlPreset(path);
    else
        m_service.load(path.toUtf8().constData());
    emit changed();
}

void QmlFilter::applyYamlPreset(const QString& path)
{
    QScopedPointer<Mlt::Properties> parsed(Mlt::Properties::parse_yaml(path.toUtf8().constData()));
    if (!parsed || !parsed->is_valid())
        return;
    const QChar decimalPoint = Mlt::Controller::singleton().decimalPoint();
    const bool isDynamicText = qstrcmp(m_service.get("mlt_service"), "dynamictext") == 0;
    for (int i = 0; i < parsed->count(); ++i) {
        const char* propertyName = parsed->get_name(i);
        // This value is the text to show, so a number inside it must keep its decimal point as
        // written.
        if (isDynamicText && qstrcmp(propertyName, "argument") == 0)
            continue;
        QString value = QString::fromUtf8(parsed->get(i));
        // Setting a name that is already there replaces its value, so the count and the indexes
        // stay valid during the loop.
        if (Util::convertDecimalPoints(value, decimalPoint))
            parsed->set(propertyName, value.toUtf8().constData());
    }
    m_service.inherit(*parsed);
}
