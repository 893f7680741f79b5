#pragma once
// One run of the database-functions window, started by its OK: the pass over the
// ticked catalogues (linecommands::sqlprikaz) and the message that tells its outcome,
// in a cooperative thread so that the event loop goes on painting every window while
// the SQL runs. The window is marked running from the start of the run to its end,
// also when an exception ends it.

#include "platform/Thread.h"

#include <memory>

namespace vx {

class linecommands;

class linecommandsRun : public Thread {
public:
    // Marks `window` running at once, so a second OK before the first turn starts nothing.
    explicit linecommandsRun(std::shared_ptr<class linecommands> window);

protected:
    void Event_Run() override;
    const char* threadName() const override { return "linecommandsRun"; }

private:
    // Held for the whole run: the pass writes into the window's controls.
    std::shared_ptr<class linecommands> window_;
};

} // namespace vx
