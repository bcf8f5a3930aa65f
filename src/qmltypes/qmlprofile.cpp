/*
 * Each getter forwards to the controller's current profile, so no copy here can go stale.
 */
#include "qmlprofile.h"

#include "mltcontroller.h"

QmlProfile& QmlProfile::singleton()
{
    static QmlProfile instance;
    return instance;
}

int QmlProfile::width() const
{
    return Mlt::Controller::singleton().profile().width();
}

int QmlProfile::height() const
{
    return Mlt::Controller::singleton().profile().height();
}

double QmlProfile::aspectRatio() const
{
    // Display ratio, not width over height: 720x576 with wide pixels gives 1.78, not 1.25.
    return Mlt::Controller::singleton().profile().dar();
}

double QmlProfile::fps() const
{
    return Mlt::Controller::singleton().profile().fps();
}
