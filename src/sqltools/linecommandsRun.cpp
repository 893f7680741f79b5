#include "sqltools/linecommandsRun.h"

#include "sqltools/linecommands.h"

#include <utility>

namespace vx {

linecommandsRun::linecommandsRun(std::shared_ptr<class linecommands> window) : window_(std::move(window)) {
    window_->setRunning(true);
}

void linecommandsRun::Event_Run() {
    // Ends the running state however the run ends; an exception goes on to the
    // application's handler afterwards.
    struct EndRun {
        linecommands& w;
        ~EndRun() { w.setRunning(false); }
    } endRun{*window_};
    const bool applied = window_->sqlprikaz();
    // Stopped because the program ends: nobody is left to read the outcome.
    if (!window_->stopRequested())
        window_->reportOutcome(applied);
}

} // namespace vx
