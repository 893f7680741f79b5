#pragma once
// Child processes, started with an argument vector (never through a shell) and waited
// for without blocking the event loop: a cooperative thread gives way while the child
// runs.

#include <functional>
#include <string>
#include <vector>

namespace vx {

// What a finished (or stopped) child process gave back.
struct ProcessOutcome {
    bool started = false;    // the program could be started at all
    bool stopped = false;    // ended early because the stop request was seen
    bool crashed = false;    // ended by a signal
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs `program` with `arguments` and waits for it; polls `stopRequested` while it waits
// and kills the child when it answers true.
ProcessOutcome runProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::function<bool()>& stopRequested = {});

} // namespace vx
