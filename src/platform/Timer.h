#pragma once
// A timer that calls its Action from the event loop: once (Single) or every Period
// milliseconds (Multiple). Setting the mode arms it from that moment; a single-shot
// timer turns itself Off before its Action runs, so the Action may arm it again.
// The timer never fires after it has been destroyed, also when its own Action
// destroys it.

#include <functional>
#include <memory>

namespace vx {

class Timer {
public:
    enum class Mode { Off = 0, Single = 1, Multiple = 2 };

    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Off stops the timer; Single and Multiple (re)start the countdown of one period.
    void setMode(Mode mode);
    Mode mode() const;

    // Milliseconds between arming (or the last firing) and the next firing. Changing
    // it while the timer runs restarts the countdown with the new period.
    void setPeriod(int milliseconds);
    int period() const;

    // A disabled timer keeps its mode but does not fire; enabling it again restarts the
    // countdown. Timers start enabled.
    void setEnabled(bool enabled);
    bool enabled() const;

    // Restarts the countdown of a running timer; does nothing while it is Off.
    void Reset();

    // True while a firing is pending (mode not Off and enabled).
    bool active() const;

    // Called on each firing, from the event loop. Exceptions that escape it go to the
    // application's unhandled-exception route.
    std::function<void()> Action;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vx
