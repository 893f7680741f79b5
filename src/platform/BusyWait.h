#pragma once
// Waiting out a file that another connection holds (SQLite's busy state). No connection
// waits by itself: a busy file is an error its caller sees at once. The callers that
// must not fail on a passing lock (the long writers, the database functions, the
// preferences, a connection that meets a catalogue's write-ahead-log housekeeping) try
// again after short pauses, and give up only once the busy state has lasted longer than
// their limit. This is the one place that times it.
//
// A pause inside a cooperative thread gives the event loop and the other threads their
// turns; on the GUI thread outside one it gives the other threads a turn but takes no
// user input, so a wait at the program's close never starts anything new; on a plain
// OS thread it only sleeps. The answering pause differs only on the GUI thread outside a
// thread: it runs the event loop without user input, so the windows paint and answer
// throughout; once the event loop is asked to end, it pauses as the other does.

#include <chrono>
#include <optional>

namespace vx {

class BusyWait {
public:
    using Clock = std::chrono::steady_clock;
    // A catalogue: 30 s in pauses of 20 ms.
    static constexpr std::chrono::milliseconds kCatalogueLimit{30'000};
    static constexpr std::chrono::milliseconds kCataloguePause{20};

    explicit BusyWait(std::chrono::milliseconds limit = kCatalogueLimit,
                      std::chrono::milliseconds pause = kCataloguePause)
        : limit_(limit), pause_(pause) {}

    // The file was found busy: true once the busy state, timed from the first such call
    // since the last reset (or from start), has lasted longer than the limit.
    bool tooLong();
    // The file was found busy: pauses and gives true (try again), or gives false at once
    // when tooLong.
    bool again();
    // One pause (see above).
    void pause() const;
    // One pause that never sleeps on the GUI thread (see above).
    void pauseAnswering() const;
    // The operation went through: the next busy state is timed afresh.
    void reset() { since_.reset(); }
    // Times from now on, busy or not: the limit then bounds the whole of an operation.
    void start() { since_ = Clock::now(); }

private:
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds pause_;
    std::optional<Clock::time_point> since_;  // the busy state's start; none while not busy
};

} // namespace vx
