#ifndef IMAGERENDER_H
#define IMAGERENDER_H

#include <QMutex>
#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <Mlt.h>

// One timeline picture to make: which frame of which clip, and the producer that
// decodes it. The item writes the clip's values on the GUI thread, the render
// thread reads them and fills in the frame and key, the scene graph reads the key;
// all of it goes through the lock.
class ImageRender : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWidth = 105;
    static constexpr int kHeight = 80;

    struct Clip {
        int inPoint = 0;
        int outPoint = 0;
        int position = 0;
        int count = 0;
        QString service;
        QString resource;
        QString hash;
    };

    // GUI thread: takes the project's frame rate.
    explicit ImageRender(int id, QObject* parent = nullptr);
    ~ImageRender() override;

    int id() const { return m_id; }
    void setClip(const Clip& clip);
    Clip clip() const;
    // The store key; empty until the render thread has worked it out.
    QString key() const;
    // The key, worked out now when it is not yet: painting finds a picture the
    // store has without a pass of the render thread. Empty when no picture is asked for.
    QString settledKey();
    int frame() const;

    // Render thread: makes the picture unless the store has it; false when the
    // clip cannot be opened or has no picture to show.
    bool render();

signals:
    void updateImages();

private:
    bool settle(QString& service, QString& resource, int& frame, QString& key);

    mutable QMutex m_mutex;
    int m_frame = -1;
    const int m_id;
    Clip m_clip;
    QString m_key;
    int m_rateNum = 0;
    int m_rateDen = 0;
    // Made with the producer on the render thread: a profile reads its file.
    QScopedPointer<Mlt::Profile> m_profile;
    QScopedPointer<Mlt::Producer> m_producer;
};

#endif
