/*
 * Implements filter descriptions and the keyframing rules inside them. QML fills the parameter
 * list through callbacks that work on the member handed out by parameters(). Version checks
 * compare an engine version with a declared minimum, where no minimum accepts any engine. The
 * favourite flag is the one value that reaches the settings; it is kept there under uniqueId().
 */
#include "qmlmetadata.h"

#include <QVersionNumber>

#include "logger.h"
#include "settings.h"

namespace {

// The settings hold these words, so changing them would make choices already stored unreadable.
const char* const kFavoriteYes = "yes";
const char* const kFavoriteNo = "no";

QList<QmlKeyframesParameter*>& listOf(QQmlListProperty<QmlKeyframesParameter>* list)
{
    // The data pointer is the address of m_parameters given in parameters(), so the cast holds
    // only for lists made there.
    return *static_cast<QList<QmlKeyframesParameter*>*>(list->data);
}

void logVersions(const QString& version, const QString& minimum)
{
    LOG_DEBUG() << "MLT version:" << version;
    LOG_DEBUG() << "Qovra minimumVersion:" << minimum;
}

} // namespace

// QmlKeyframesParameter

QmlKeyframesParameter::QmlKeyframesParameter(QObject* parent)
    : QObject(parent)
{
}

// QmlKeyframesMetadata

QmlKeyframesMetadata::QmlKeyframesMetadata(QObject* parent)
    : QObject(parent)
{
}

QQmlListProperty<QmlKeyframesParameter> QmlKeyframesMetadata::parameters()
{
    return QQmlListProperty<QmlKeyframesParameter>(this, &m_parameters, &QmlKeyframesMetadata::appendParameter,
                                                   &QmlKeyframesMetadata::countParameters,
                                                   &QmlKeyframesMetadata::parameterAt,
                                                   &QmlKeyframesMetadata::clearParameters,
                                                   &QmlKeyframesMetadata::replaceParameter,
                                                   &QmlKeyframesMetadata::removeLastParameter);
}

void QmlKeyframesMetadata::appendParameter(QQmlListProperty<QmlKeyframesParameter>* list, QmlKeyframesParameter* p)
{
    listOf(list).append(p);
}

int QmlKeyframesMetadata::countParameters(QQmlListProperty<QmlKeyframesParameter>* list)
{
    return listOf(list).count();
}

QmlKeyframesParameter* QmlKeyframesMetadata::parameterAt(QQmlListProperty<QmlKeyframesParameter>* list, int index)
{
    // An index outside the list gives null, where operator[] would require a valid one.
    return listOf(list).value(index);
}

void QmlKeyframesMetadata::clearParameters(QQmlListProperty<QmlKeyframesParameter>* list)
{
    listOf(list).clear();
}

void QmlKeyframesMetadata::replaceParameter(QQmlListProperty<QmlKeyframesParameter>* list, int index,
                                            QmlKeyframesParameter* p)
{
    auto& parameters = listOf(list);
    // An index outside the list is ignored; the list does not grow to fit it.
    if (index >= 0 && index < parameters.count())
        parameters[index] = p;
}

void QmlKeyframesMetadata::removeLastParameter(QQmlListProperty<QmlKeyframesParameter>* list)
{
    auto& parameters = listOf(list);
    // removeLast() must not be called on an empty list.
    if (!parameters.isEmpty())
        parameters.removeLast();
}

void QmlKeyframesMetadata::checkVersion(const QString& version)
{
    if (m_minimumVersion.isEmpty())
        return;
    logVersions(version, m_minimumVersion);
    // With a minimum of 7.10.0, engine 7.8.0 switches keyframing off, while 7.10.0 itself passes.
    // Nothing here switches it on again, so the minimum has to be in place before the call.
    if (QmlMetadata::compareVersions(version, m_minimumVersion) < 0) {
        m_enabled = false;
        m_allowAnimateIn = false;
        m_allowAnimateOut = false;
    }
}

// QmlMetadata

QmlMetadata::QmlMetadata(QObject* parent)
    : QObject(parent)
    , m_path(QDir::current())
{
}

void QmlMetadata::setName(const QString& name)
{
    m_name = name;
    emit changed();
}

void QmlMetadata::setNeedsGPU(bool needs)
{
    m_needsGPU = needs;
    emit changed();
}

void QmlMetadata::setIsAudio(bool isAudio)
{
    m_isAudio = isAudio;
    emit changed();
}

void QmlMetadata::setIsHidden(bool isHidden)
{
    m_isHidden = isHidden;
    emit changed();
}

void QmlMetadata::setIsFavorite(bool isFavorite)
{
    m_isFavorite = isFavorite;
    const QString id = uniqueId();
    // Without an id there is no key to store the choice under. During reading only the flag
    // changes.
    if (!id.isEmpty() && !m_reading)
        KadrionSettings::singleton().setFilterFavorite(id, isFavorite ? kFavoriteYes : kFavoriteNo);
    emit changed();
}

void QmlMetadata::setGpuAlt(const QString& alt)
{
    m_gpuAlt = alt;
    emit changed();
}

void QmlMetadata::setMinimumVersion(const QString& version)
{
    // Setting the same version again emits nothing, so bindings are not run for no change.
    if (version == m_minimumVersion)
        return;
    m_minimumVersion = version;
    emit changed();
}

QUrl QmlMetadata::fileUrl(const QString& fileName) const
{
    if (fileName.isEmpty())
        return QUrl();
    // A relative name is resolved against m_path; an absolute one is kept.
    return QUrl::fromLocalFile(m_path.absoluteFilePath(fileName));
}

QUrl QmlMetadata::qmlFilePath() const
{
    return fileUrl(m_qmlFileName);
}

QUrl QmlMetadata::vuiFilePath() const
{
    return fileUrl(m_vuiFileName);
}

QString QmlMetadata::uniqueId() const
{
    // The presets folder carries this id as well, so a new object name parts a filter from both
    // its presets and its stored favourite.
    return objectName().isEmpty() ? m_mltService : objectName();
}

void QmlMetadata::loadFavorite()
{
    const QString value = KadrionSettings::singleton().filterFavorite(uniqueId());
    // The member is set directly, because the setter would write the value straight back to the
    // settings. Any other stored value, such as none at all, leaves the flag as it was.
    if (value == kFavoriteYes)
        m_isFavorite = true;
    else if (value == kFavoriteNo)
        m_isFavorite = false;
}

bool QmlMetadata::isMltVersion(const QString& version) const
{
    if (m_minimumVersion.isEmpty())
        return true;
    logVersions(version, m_minimumVersion);
    return compareVersions(version, m_minimumVersion) >= 0;
}

int QmlMetadata::compareVersions(const QString& a, const QString& b)
{
    // Segments compare as numbers, so 7.9 is below 7.10, which a text comparison would get wrong.
    // Parsing stops at the first part that is not a number, so a suffix such as "-git" does not
    // count.
    return QVersionNumber::compare(QVersionNumber::fromString(a), QVersionNumber::fromString(b));
}
