/*
 * Runs the spherical copy on a thread of its own and reports the outcome as a status message. The
 * worker leaves its result in a shared flag, which is read only after the thread has finished, so
 * it needs no lock.
 */
#include "sphericalcopy.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <memory>

#include "spatialmedia/spatialmedia.h"
#include "windowrequests.h"

namespace SphericalCopy {

void start(const QString& source, const QString& target)
{
    // Shared by both lambdas, because start returns long before either is done with it.
    auto written = std::make_shared<bool>(false);
    const std::string from = source.toStdString();
    const std::string to = target.toStdString();
    QThread* thread = QThread::create([written, from, to] { *written = SpatialMedia::injectSpherical(from, to); });
    // With the singleton as context, the lambda runs in that object's thread rather than in the
    // worker. Connecting before start means a quick finish is not missed.
    QObject::connect(thread, &QThread::finished, &WindowRequests::singleton(), [written, target, thread] {
        thread->deleteLater();
        const QString message = *written ? QCoreApplication::translate("SphericalCopy", "Successfully wrote %1")
                                               .arg(QFileInfo(target).fileName())
                                         : QCoreApplication::translate("SphericalCopy",
                                                                       "An error occurred saving the projection.");
        emit WindowRequests::singleton().statusMessage(message, 5);
    });
    thread->start();
}

} // namespace SphericalCopy
