#ifndef TRANSPORTCONTROL_H
#define TRANSPORTCONTROL_H

#include <QObject>

// The player drives playback through this interface instead of the controller
// itself, so that any transport can be wired to it with plain connections.
class TransportControllable : public QObject
{
    Q_OBJECT
public:
    explicit TransportControllable(QObject* parent = nullptr) : QObject(parent) {}
    ~TransportControllable() override = default;

public slots:
    virtual void play(double speed = 1.0) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(int position) = 0;
    virtual void rewind(bool forceChangeDirection) = 0;
    virtual void fastForward(bool forceChangeDirection) = 0;
    virtual void previous(int currentPosition) = 0;
    virtual void next(int currentPosition) = 0;
    virtual void setIn(int in) = 0;
    virtual void setOut(int out) = 0;
};

namespace Mlt {

// Forwards every transport request to the controller singleton.
class TransportControl : public TransportControllable
{
    Q_OBJECT
public:
    explicit TransportControl(QObject* parent = nullptr) : TransportControllable(parent) {}

public slots:
    void play(double speed = 1.0) override;
    void pause() override;
    void stop() override;
    void seek(int position) override;
    void rewind(bool forceChangeDirection) override;
    void fastForward(bool forceChangeDirection) override;
    void previous(int currentPosition) override;
    void next(int currentPosition) override;
    void setIn(int in) override;
    void setOut(int out) override;
};

} // namespace Mlt

#endif
