#ifndef QMLFILTER_H
#define QMLFILTER_H

#include <QDir>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <Mlt.h>

class QmlMetadata;

// What a filter panel edits: one attached filter or link, its plain and keyed
// values, its fade lengths and its span. Positions are frames from the filter's in
// point; the engine gets the filter's duration as the animation length.
class QmlFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isNew READ isNew)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QStringList presets READ presets NOTIFY presetsChanged)
    Q_PROPERTY(int in READ in NOTIFY inChanged)
    Q_PROPERTY(int out READ out NOTIFY outChanged)
    Q_PROPERTY(int animateIn READ animateIn WRITE setAnimateIn NOTIFY animateInChanged)
    Q_PROPERTY(int animateOut READ animateOut WRITE setAnimateOut NOTIFY animateOutChanged)
    Q_PROPERTY(int duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool blockSignals READ signalsBlocked WRITE blockSignals)

public:
    enum TimeFormat { TIME_FRAMES, TIME_CLOCK, TIME_TIMECODE_DF, TIME_TIMECODE_NDF };
    Q_ENUM(TimeFormat)
    enum CurrentFilterIndex { NoCurrentFilter = -1, DeselectCurrentFilter = -2 };
    Q_ENUM(CurrentFilterIndex)

    QmlFilter();
    QmlFilter(Mlt::Service& service, QmlMetadata* metadata, QObject* parent = nullptr);

    bool isNew() const { return m_isNew; }
    void setIsNew(bool isNew) { m_isNew = isNew; }
    QString path() const { return m_path; }
    QStringList presets() const { return m_presets; }
    int in();
    int out();
    int animateIn();
    void setAnimateIn(int value);
    int animateOut();
    void setAnimateOut(int value);
    int duration() { return out() - in() + 1; }
    Mlt::Service& service() { return m_service; }
    Mlt::Producer& producer() { return m_producer; }
    QmlMetadata* metadata() const { return m_metadata; }

    bool allowTrim() const;
    bool allowAnimateIn() const;
    bool allowAnimateOut() const;

    Q_INVOKABLE QString get(QString name, int position = -1);
    Q_INVOKABLE double getDouble(QString name, int position = -1);
    Q_INVOKABLE QRectF getRect(QString name, int position = -1);
    Q_INVOKABLE void removeRectPercents(QString name);
    Q_INVOKABLE QStringList getGradient(QString name);
    Q_INVOKABLE void set(QString name, QString value, int position = -1);
    Q_INVOKABLE void set(QString name, double value, int position = -1, int keyframeType = -1);
    Q_INVOKABLE void set(QString name, int value, int position = -1, int keyframeType = -1);
    Q_INVOKABLE void set(QString name, bool value, int position = -1, int keyframeType = -1);
    Q_INVOKABLE void set(QString name, double x, double y, double width, double height, double opacity = 1.0,
                         int position = -1, int keyframeType = -1);
    Q_INVOKABLE void set(QString name, const QRectF& rect, double opacity = 1.0, int position = -1,
                         int keyframeType = -1);
    Q_INVOKABLE void setGradient(QString name, const QStringList& gradient);
    Q_INVOKABLE int framesFromTime(const QString& time);
    Q_INVOKABLE QString timeFromFrames(int frames, TimeFormat format = TIME_TIMECODE_DF);
    Q_INVOKABLE void getHash();
    Q_INVOKABLE void resetProperty(const QString& name);
    Q_INVOKABLE void clearSimpleAnimation(const QString& name);
    Q_INVOKABLE int keyframeCount(const QString& name);
    Q_INVOKABLE int getNextKeyframePosition(const QString& name, int position);
    Q_INVOKABLE int getPrevKeyframePosition(const QString& name, int position);
    Q_INVOKABLE bool isAtLeastVersion(const QString& version);
    Q_INVOKABLE void deselect();

    // Presets: one file per name in the filter's folder of "presets" in the application data folder.
    Q_INVOKABLE void loadPresets();
    // The index of the name in the new list, -1 when nothing could be written.
    Q_INVOKABLE int savePreset(const QStringList& propertyNames, const QString& name = QString());
    Q_INVOKABLE void deletePreset(const QString& name);
    // Runs the filter over its whole clip in a melt job; the results reach every copy of it.
    Q_INVOKABLE void analyze(bool isAudio = false);

    Mlt::Animation getAnimation(const QString& name);
    static int keyframeIndexAt(Mlt::Animation& animation, int frame);
    static mlt_keyframe_type keyframeTypeAt(Mlt::Animation& animation, int position, mlt_keyframe_type type);
    int keyframeIndex(Mlt::Animation& animation, int frame);
    mlt_keyframe_type keyframeType(Mlt::Animation& animation, int position, mlt_keyframe_type type);

public slots:
    void preset(const QString& name);

signals:
    void presetsChanged();
    void presetSaveFailed(const QString& reason);
    void analyzeFinished(bool isSuccess);
    void changed();
    void changed(QString name);
    void inChanged(int delta);
    void outChanged(int delta);
    void animateInChanged();
    void animateOutChanged();
    void durationChanged();
    void propertyChanged(QString name);
    // The panel asked to leave the filter; its owner deselects it.
    void deselectRequested();

private:
    bool isValid() { return m_service.is_valid(); }
    QString presetsId();
    static QString defaultsName();
    bool enterPresetsFolder(QDir& dir);
    static bool isSafePresetName(const QString& name);
    void applyYamlPreset(const QString& path);
    // The filter's own in or out point, else the span its producer gives it.
    int spanPoint(bool start);
    template <typename T> void setNumber(const QString& name, T value, int position, int keyframeType);
    void setRect(const QString& name, const mlt_rect& rect, int position, int keyframeType);
    mlt_keyframe_type chosenType(const QByteArray& name, int position, int keyframeType);
    QRectF toPixels(const mlt_rect& rect) const;
    int fadeLength(const char* property);
    // Clamped to the duration; false when nothing changed.
    bool setFadeLength(const char* property, int value);

    QmlMetadata* m_metadata = nullptr;
    Mlt::Service m_service;
    Mlt::Producer m_producer;
    QString m_path;
    bool m_isNew = false;
    QStringList m_presets;
};

#endif
