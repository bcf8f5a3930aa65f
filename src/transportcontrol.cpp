/*
 * Passes each transport request, arguments unchanged, to the method of the same name on the
 * controller singleton. It keeps no state and looks the singleton up on each call, so range checks
 * and the meaning of positions are left to the controller.
 */
#include "transportcontrol.h"
#include "mltcontroller.h"

namespace Mlt {

void TransportControl::play(double speed)
{
    Controller::singleton().play(speed);
}

void TransportControl::pause()
{
    Controller::singleton().pause();
}

void TransportControl::stop()
{
    Controller::singleton().stop();
}

void TransportControl::seek(int position)
{
    Controller::singleton().seek(position);
}

// The direction flag is handed on as it is; nothing is decided here.
void TransportControl::rewind(bool forceChangeDirection)
{
    Controller::singleton().rewind(forceChangeDirection);
}

void TransportControl::fastForward(bool forceChangeDirection)
{
    Controller::singleton().fastForward(forceChangeDirection);
}

void TransportControl::previous(int currentPosition)
{
    Controller::singleton().previous(currentPosition);
}

void TransportControl::next(int currentPosition)
{
    Controller::singleton().next(currentPosition);
}

void TransportControl::setIn(int in)
{
    Controller::singleton().setIn(in);
}

void TransportControl::setOut(int out)
{
    Controller::singleton().setOut(out);
}

} // namespace Mlt
