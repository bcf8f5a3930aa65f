/*
 * Declares the objects that a QML description file fills in to describe a filter or link. A
 * description holds one keyframes object by value, and that object lists the keyframable
 * parameters it was given. The QML engine brackets the reading with classBegin() and
 * componentComplete(), and between the two a favourite is not written to the settings. The path,
 * the stored favourite and the version check are applied from outside through their own calls.
 * Values left out of a description keep the defaults set on the fields.
 */
#ifndef QMLMETADATA_H
#define QMLMETADATA_H

#include <QDir>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>

// One keyframable parameter of a filter description.
class QmlKeyframesParameter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RangeType rangeType MEMBER m_rangeType NOTIFY changed)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(QString property MEMBER m_property NOTIFY changed)
    Q_PROPERTY(QStringList gangedProperties MEMBER m_gangedProperties NOTIFY changed)
    Q_PROPERTY(bool isSimple MEMBER m_isSimple NOTIFY changed)
    Q_PROPERTY(bool isCurve MEMBER m_isCurve NOTIFY changed)
    Q_PROPERTY(double minimum MEMBER m_minimum NOTIFY changed)
    Q_PROPERTY(double maximum MEMBER m_maximum NOTIFY changed)
    Q_PROPERTY(QString units MEMBER m_units NOTIFY changed)
    Q_PROPERTY(bool isRectangle MEMBER m_isRectangle NOTIFY changed)

public:
    // MinMax is the default, so a parameter that declares no range type reads as MinMax.
    enum RangeType { MinMax, ClipLength };
    Q_ENUM(RangeType)

    explicit QmlKeyframesParameter(QObject* parent = nullptr);

    using QObject::property;
    // The properties are bound to the fields with MEMBER, so a write from QML goes straight to the
    // field without a check, and changed() follows only when the value differs.
    RangeType rangeType() const { return m_rangeType; }
    QString name() const { return m_name; }
    // This name hides QObject::property(), which is why the using declaration above brings the
    // inherited one back.
    QString property() const { return m_property; }
    QStringList gangedProperties() const { return m_gangedProperties; }
    bool isSimple() const { return m_isSimple; }
    bool isCurve() const { return m_isCurve; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    QString units() const { return m_units; }
    bool isRectangle() const { return m_isRectangle; }

signals:
    // One signal serves all the properties, so a change to one of them also wakes bindings on the
    // others.
    void changed();

private:
    RangeType m_rangeType = MinMax;
    QString m_name;
    QString m_property;
    QStringList m_gangedProperties;
    bool m_isSimple = false;
    bool m_isCurve = false;
    // Both ends start at 0, so a parameter that declares neither has an empty range. Nothing here
    // checks that the minimum is below the maximum.
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    QString m_units;
    bool m_isRectangle = false;
};

// What a filter offers for keyframing.
class QmlKeyframesMetadata : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool allowTrim MEMBER m_allowTrim NOTIFY changed)
    Q_PROPERTY(bool allowAnimateIn MEMBER m_allowAnimateIn NOTIFY changed)
    Q_PROPERTY(bool allowAnimateOut MEMBER m_allowAnimateOut NOTIFY changed)
    Q_PROPERTY(QQmlListProperty<QmlKeyframesParameter> parameters READ parameters)
    Q_PROPERTY(QStringList simpleProperties MEMBER m_simpleProperties NOTIFY changed)
    Q_PROPERTY(QString minimumVersion MEMBER m_minimumVersion NOTIFY changed)
    Q_PROPERTY(bool enabled MEMBER m_enabled NOTIFY changed)
    Q_PROPERTY(bool allowSmooth MEMBER m_allowSmooth NOTIFY changed)

public:
    explicit QmlKeyframesMetadata(QObject* parent = nullptr);

    bool allowTrim() const { return m_allowTrim; }
    bool allowAnimateIn() const { return m_allowAnimateIn; }
    bool allowAnimateOut() const { return m_allowAnimateOut; }
    QStringList simpleProperties() const { return m_simpleProperties; }
    // The minimum for keyframing alone. QmlMetadata has its own minimum for the filter as a whole,
    // and neither is derived from the other.
    QString minimumVersion() const { return m_minimumVersion; }
    // Starts true; checkVersion() turns it off, together with the two animate flags, when the
    // engine is too old.
    bool enabled() const { return m_enabled; }
    bool allowSmooth() const { return m_allowSmooth; }

    // Lets a description nest parameter objects in QML. The returned object refers to m_parameters
    // inside this one, so it must not outlive it.
    QQmlListProperty<QmlKeyframesParameter> parameters();
    // The list does not own its entries.
    const QList<QmlKeyframesParameter*>& parameterList() const { return m_parameters; }
    int parameterCount() const { return m_parameters.count(); }
    // Null when the index is outside the list, so callers must check before using the result.
    QmlKeyframesParameter* parameter(int index) const { return m_parameters.value(index); }
    // The way in for C++ code. The parameter must stay alive as long as it is listed, since only
    // the pointer is kept.
    void appendParameter(QmlKeyframesParameter* parameter) { m_parameters.append(parameter); }

    // An engine older than the keyframes need switches keyframing off.
    void checkVersion(const QString& version);

signals:
    void changed();

private:
    // The list callbacks are static because QQmlListProperty takes plain function pointers; they
    // reach the list through its data pointer.
    static void appendParameter(QQmlListProperty<QmlKeyframesParameter>* list, QmlKeyframesParameter* p);
    static int countParameters(QQmlListProperty<QmlKeyframesParameter>* list);
    static QmlKeyframesParameter* parameterAt(QQmlListProperty<QmlKeyframesParameter>* list, int index);
    static void clearParameters(QQmlListProperty<QmlKeyframesParameter>* list);
    static void replaceParameter(QQmlListProperty<QmlKeyframesParameter>* list, int index,
                                 QmlKeyframesParameter* p);
    static void removeLastParameter(QQmlListProperty<QmlKeyframesParameter>* list);

    // Trimming is allowed unless a description forbids it, while animating in and out must be
    // asked for.
    bool m_allowTrim = true;
    bool m_allowAnimateIn = false;
    bool m_allowAnimateOut = false;
    QList<QmlKeyframesParameter*> m_parameters;
    QStringList m_simpleProperties;
    // Empty means that any engine version will do, and checkVersion() then returns at once.
    QString m_minimumVersion;
    bool m_enabled = true;
    bool m_allowSmooth = true;
};

// The description of one filter or link, as a description file declares it.
class QmlMetadata : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(PluginType type READ type WRITE setType)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString mlt_service READ mlt_service WRITE set_mlt_service)
    Q_PROPERTY(bool needsGPU READ needsGPU WRITE setNeedsGPU NOTIFY changed)
    Q_PROPERTY(QString qml READ qmlFileName WRITE setQmlFileName)
    Q_PROPERTY(QString vui READ vuiFileName WRITE setVuiFileName)
    Q_PROPERTY(QUrl qmlFilePath READ qmlFilePath)
    Q_PROPERTY(QUrl vuiFilePath READ vuiFilePath)
    Q_PROPERTY(bool isAudio READ isAudio WRITE setIsAudio NOTIFY changed)
    Q_PROPERTY(bool isHidden READ isHidden WRITE setIsHidden NOTIFY changed)
    Q_PROPERTY(bool isFavorite READ isFavorite WRITE setIsFavorite NOTIFY changed)
    Q_PROPERTY(QString gpuAlt READ gpuAlt WRITE setGpuAlt NOTIFY changed)
    Q_PROPERTY(bool allowMultiple READ allowMultiple WRITE setAllowMultiple)
    Q_PROPERTY(bool isClipOnly READ isClipOnly WRITE setIsClipOnly)
    Q_PROPERTY(bool isGpuCompatible READ isGpuCompatible WRITE setIsGpuCompatible)
    Q_PROPERTY(QmlKeyframesMetadata* keyframes READ keyframes NOTIFY changed)
    Q_PROPERTY(bool isDeprecated READ isDeprecated WRITE setIsDeprecated)
    Q_PROPERTY(QString minimumVersion READ minimumVersion WRITE setMinimumVersion NOTIFY changed)

public:
    // Filter is the default type, so descriptions of the other kinds must state theirs.
    enum PluginType { Filter, Producer, Transition, Link };
    Q_ENUM(PluginType)

    explicit QmlMetadata(QObject* parent = nullptr);

    PluginType type() const { return m_type; }
    // The setters written inline here emit nothing, as their properties declare no notify signal.
    // A binding on such a property does not follow later changes.
    void setType(PluginType type) { m_type = type; }
    QString name() const { return m_name; }
    void setName(const QString& name);
    // Also serves as the id when the object has no name, so one of the two must be set for a
    // favourite to be stored.
    QString mlt_service() const { return m_mltService; }
    void set_mlt_service(const QString& service) { m_mltService = service; }
    bool needsGPU() const { return m_needsGPU; }
    void setNeedsGPU(bool needs);
    QString qmlFileName() const { return m_qmlFileName; }
    // Only the name is kept. The URL is built anew from m_path at each call of qmlFilePath(), so
    // the name and the path can be set in either order.
    void setQmlFileName(const QString& fileName) { m_qmlFileName = fileName; }
    QString vuiFileName() const { return m_vuiFileName; }
    void setVuiFileName(const QString& fileName) { m_vuiFileName = fileName; }
    QUrl qmlFilePath() const;
    QUrl vuiFilePath() const;
    bool isAudio() const { return m_isAudio; }
    void setIsAudio(bool isAudio);
    bool isHidden() const { return m_isHidden; }
    void setIsHidden(bool isHidden);
    bool isFavorite() const { return m_isFavorite; }
    void setIsFavorite(bool isFavorite);
    QString gpuAlt() const { return m_gpuAlt; }
    void setGpuAlt(const QString& alt);
    bool allowMultiple() const { return m_allowMultiple; }
    void setAllowMultiple(bool allow) { m_allowMultiple = allow; }
    bool isClipOnly() const { return m_isClipOnly; }
    void setIsClipOnly(bool clipOnly) { m_isClipOnly = clipOnly; }
    bool isGpuCompatible() const { return m_isGpuCompatible; }
    void setIsGpuCompatible(bool compatible) { m_isGpuCompatible = compatible; }
    // Points at a member, so it is never null, must not be deleted and is valid only as long as
    // this object. QML can set the values inside it but cannot replace it.
    QmlKeyframesMetadata* keyframes() { return &m_keyframes; }
    const QmlKeyframesMetadata* keyframes() const { return &m_keyframes; }
    bool isDeprecated() const { return m_isDeprecated; }
    void setIsDeprecated(bool deprecated) { m_isDeprecated = deprecated; }
    QString minimumVersion() const { return m_minimumVersion; }
    void setMinimumVersion(const QString& version);

    QDir path() const { return m_path; }
    // Until this is called, file names resolve against the directory that was current at
    // construction.
    void setPath(const QDir& path) { m_path = path; }
    quint32 catalogueFlags() const { return m_catalogueFlags; }
    // The flags are only stored here; no method of this class acts on them.
    void setCatalogueFlags(quint32 flags) { m_catalogueFlags = flags; }

    // The object name when set, else the engine service.
    QString uniqueId() const;
    // Looks the choice up by uniqueId(), so the object name or service must be set first. A
    // declared favourite stands when no choice is stored.
    void loadFavorite();
    // True when no minimum is declared, else true from the minimum upwards: with 7.4.0 declared,
    // 7.4.0 passes and 7.3.9 does not.
    bool isMltVersion(const QString& version) const;

    // Dotted versions compared segment by segment; a prefix is the lower.
    static int compareVersions(const QString& a, const QString& b);

    // While a description file is being read, its declared favourite is not stored:
    // the user's stored choice is loaded afterwards and must survive.
    void classBegin() override { m_reading = true; }
    // From here on a changed favourite counts as the user's choice and is stored.
    void componentComplete() override { m_reading = false; }

signals:
    void changed();

private:
    // Gives an empty URL for an empty name, so a description without a panel does not end up
    // pointing at its folder.
    QUrl fileUrl(const QString& fileName) const;

    PluginType m_type = Filter;
    QString m_name;
    QString m_mltService;
    bool m_needsGPU = false;
    QString m_qmlFileName;
    QString m_vuiFileName;
    bool m_isAudio = false;
    bool m_isHidden = false;
    bool m_isFavorite = false;
    QString m_gpuAlt;
    bool m_allowMultiple = true;
    bool m_isClipOnly = false;
    bool m_isGpuCompatible = true;
    // Held by value, so each description has its own keyframing rules even when it declares none.
    QmlKeyframesMetadata m_keyframes;
    bool m_isDeprecated = false;
    QString m_minimumVersion;
    QDir m_path;
    quint32 m_catalogueFlags = 0;
    // False from the start, since the QML engine alone calls classBegin(). An object made directly
    // in C++ therefore stores its favourite at once.
    bool m_reading = false;
};

#endif
