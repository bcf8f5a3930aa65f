/*
 * Wraps one Mlt::Producer in Qt properties, so QML bindings read the clip through the accessors
 * and refresh on the notify signals. The descriptive properties share producerChanged, while the
 * in and out points, duration, length, position and audio levels each have a signal of their own.
 * Position is the one property QML can write.
 */
#ifndef QMLPRODUCER_H
#define QMLPRODUCER_H

#include <QModelIndex>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <Mlt.h>

// The clip whose filters are being edited, as QML sees it: its span, fades,
// speed, audio levels and a play position counted from the clip's start that
// QML may write to seek the player.
class QmlProducer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int in READ in NOTIFY inChanged)
    Q_PROPERTY(int out READ out NOTIFY outChanged)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY producerChanged)
    Q_PROPERTY(int duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)
    Q_PROPERTY(QString resource READ resource NOTIFY producerChanged)
    Q_PROPERTY(QString mlt_service READ mlt_service NOTIFY producerChanged)
    Q_PROPERTY(QString hash READ hash NOTIFY producerChanged)
    Q_PROPERTY(QString name READ name NOTIFY producerChanged)
    Q_PROPERTY(QVariant audioLevels READ audioLevels NOTIFY audioLevelsChanged)
    Q_PROPERTY(int fadeIn READ fadeIn NOTIFY producerChanged)
    Q_PROPERTY(int fadeOut READ fadeOut NOTIFY producerChanged)
    Q_PROPERTY(double speed READ speed NOTIFY producerChanged)
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(double displayAspectRatio READ displayAspectRatio NOTIFY producerChanged)

public:
    explicit QmlProducer(QObject* parent = nullptr);

    int in();
    int out();
    double aspectRatio();
    // Both end frames count, so in 10 and out 19 give 10 frames. Without a valid producer the
    // answer is 0, and in() and out() are not asked. Bindings on it refresh on durationChanged, so
    // a change of either end must be followed by that signal too.
    int duration() { return isValid() ? out() - in() + 1 : 0; }
    int length();
    QString resource();
    QString mlt_service();
    QString hash();
    QString name();
    QVariant audioLevels();
    int fadeIn();
    int fadeOut();
    double speed();
    int position() const { return m_position; }
    void setPosition(int position);
    double displayAspectRatio();
    // Hands out the member itself, not a copy, so what a caller does through the reference acts on
    // the producer read here.
    Mlt::Producer& producer() { return m_producer; }

    // Stores the player's position without seeking.
    void updatePosition(int position);

    Q_INVOKABLE void audioLevelsReady(const QModelIndex& index);
    Q_INVOKABLE void remakeAudioLevels();
    Q_INVOKABLE QString get(QString name, int position = -1);
    Q_INVOKABLE double getDouble(QString name, int position = -1);
    Q_INVOKABLE QRectF getRect(QString name, int position = -1);

signals:
    void producerChanged();
    void positionChanged(int position);
    void seeked(int position);
    // Carries a difference in frames, not the new in point; a listener that needs the point itself
    // reads in().
    void inChanged(int delta);
    void outChanged(int delta);
    void audioLevelsChanged();
    void durationChanged();
    void lengthChanged();

public slots:
    void setProducer(Mlt::Producer& producer);
    void remakeAudioLevels(bool isKeyframesVisible);

private:
    bool isValid() { return m_producer.is_valid(); }
    double sourceAspectRatio();
    int fadeLength(const QStringList& names);

    Mlt::Producer m_producer;
    // position() answers from this stored value without asking the player.
    int m_position = 0;
    // Levels are made only while the keyframes panel, which draws them, is shown.
    bool m_levelsWanted = false;
};

#endif
