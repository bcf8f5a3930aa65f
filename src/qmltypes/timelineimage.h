/*
 * Draws a single picture of a clip from the picture store and asks for it when the store has none.
 * Setters gather the clip's description in one struct and announce a change only when a value
 * differs; the change reaches the render request once there is one. The request is made when the
 * hash is set or when QML completes the item, provided the resource is a video or an image. Its
 * updateImages signal schedules the repaint that looks in the store again.
 */
#ifndef TIMELINEIMAGE_H
#define TIMELINEIMAGE_H

#include <QQuickPaintedItem>
#include <QSharedPointer>
#include <QString>

#include "qmltypes/imagerender.h"

// One picture along a video or image clip of the timeline. It never decodes:
// its request goes to the render thread while the store lacks the picture, and
// the finished picture repaints it.
class TimelineImage : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(int inPoint READ inPoint WRITE setInPoint NOTIFY propertyChanged)
    Q_PROPERTY(int outPoint READ outPoint WRITE setOutPoint NOTIFY propertyChanged)
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY propertyChanged)
    Q_PROPERTY(int framenum READ framenum WRITE setFramenum NOTIFY propertyChanged)
    Q_PROPERTY(QString sMltService READ sMltService WRITE setSMltService NOTIFY propertyChanged)
    Q_PROPERTY(QString sClipResource READ sClipResource WRITE setSClipResource NOTIFY propertyChanged)
    Q_PROPERTY(QString sHash READ sHash WRITE setSHash NOTIFY propertyReady)

public:
    explicit TimelineImage(QQuickItem* parent = nullptr);
    ~TimelineImage() override;
    void paint(QPainter* painter) override;
    void componentComplete() override;

    int inPoint() const { return m_clip.inPoint; }
    void setInPoint(int value);
    int outPoint() const { return m_clip.outPoint; }
    void setOutPoint(int value);
    int position() const { return m_clip.position; }
    void setPosition(int value);
    int framenum() const { return m_clip.count; }
    void setFramenum(int value);
    QString sMltService() const { return m_clip.service; }
    void setSMltService(const QString& value);
    QString sClipResource() const { return m_clip.resource; }
    void setSClipResource(const QString& value);
    QString sHash() const { return m_clip.hash; }
    void setSHash(const QString& value);

    // Stays -1 until a request is made; a value above 0 keeps onPropertyReady from making a second
    // one.
    int renderId() const { return m_renderId; }
    QSharedPointer<ImageRender> request() const { return m_render; }

signals:
    void propertyChanged();
    void propertyReady();
    void resetProperty(int inPoint, int outPoint, QString mltService, QString clipResource, QString hash);
    void refreshRect(int width, int height);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private slots:
    void onPropertyChanged();
    void onPropertyReady();

private:
    // Defined in the .cpp, so only code there can use it.
    template <class T> void change(T& member, const T& value);

    int m_renderId = -1;
    ImageRender::Clip m_clip;
    // Null until the request is made; setters called before that only fill m_clip, which the new
    // request then receives whole.
    QSharedPointer<ImageRender> m_render;
};

#endif
