#ifndef GPUFILTERBYPASS_H
#define GPUFILTERBYPASS_H

#include <Mlt.h>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class EngineLock;

// GPU effects need the GPU mode's OpenGL pipeline. Once the engine has made one,
// it gives every producer it loads GPU normalisers, which crash without that
// pipeline. With GPU effects off, a GPU filter is loaded as a switched-off
// stand-in that remembers it, and a saved project writes it back as it was.
namespace GpuFilterBypass {

using Property = QPair<QString, QString>;

bool isGpuService(const QString& service);

// Turns a filter's properties into its stand-in's, when GPU effects are off;
// true when it did.
bool standIn(QList<Property>& properties);

// For as long as it lives, the stand-ins under root are the filters they stand
// for: for writing a project. Holds the engine's lock when there are any.
class Lifted
{
public:
    explicit Lifted(Mlt::Service& root);
    ~Lifted();
    Lifted(const Lifted&) = delete;
    Lifted& operator=(const Lifted&) = delete;

private:
    struct Kept {
        Mlt::Filter filter;
        QByteArray service;
        QByteArray disable; // null when the filter had none
    };
    QList<Kept> m_filters;
    std::unique_ptr<EngineLock> m_guard;
};

} // namespace GpuFilterBypass

#endif
