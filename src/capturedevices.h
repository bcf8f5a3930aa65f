#ifndef CAPTUREDEVICES_H
#define CAPTUREDEVICES_H

#include <QByteArray>
#include <QString>
#include <QVector>

// A device that captures: the text a person reads and the engine resource
// that opens it.
struct CaptureDevice
{
    QString name;
    QString resource;
};

// The cameras and audio inputs of this system, as ffmpeg and /dev report them.
class CaptureDevices
{
public:
    QVector<CaptureDevice> video;
    QVector<CaptureDevice> audio;

    // The devices ffmpeg finds, each of its listings given 2 s to start and
    // 4 s to end; a missing, hanging or crashing ffmpeg lists nothing. The
    // video nodes in the device folder are added when ffmpeg did not name them.
    static CaptureDevices list(const QString& ffmpeg, const QString& deviceFolder = QStringLiteral("/dev"));

    // The entries of "ffmpeg -sources" output, as device name and description;
    // the name is the resource without its service prefix.
    static QVector<CaptureDevice> parseSources(const QByteArray& text, const QString& prefix);

    // The devices of ffmpeg's DirectShow listing (its error output): friendly
    // names with the alternative names that the "dshow:" resources use.
    static CaptureDevices parseDirectShow(const QByteArray& text);
};

#endif
