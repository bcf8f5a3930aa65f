#ifndef HEADLESSCONTROLLER_H
#define HEADLESSCONTROLLER_H

#include "mltcontroller.h"

namespace Mlt {

// A controller without a display: it renders the preview into the engine's
// "null" consumer, so playback, seeking and refreshing run as in the program.
class HeadlessController : public Controller
{
public:
    HeadlessController();
    ~HeadlessController() override;

    int reconfigure(bool isMulti) override;
    QWidget* videoWidget() override { return nullptr; }
    int setProducer(Mlt::Producer* producer, bool isMulti = false) override;
    int displayWidth() const override;
    int displayHeight() const override;
};

} // namespace Mlt

#endif
