#pragma once
// What the end-to-end benchmarks share: the process's memory, the event loop's longest
// wait, a wait that keeps the event loop (and so the cooperative threads) turning, and a
// console reporter that keeps each benchmark's mean time so that main can print ratios
// against its baseline.

#include "app/App.h"
#include "platform/Dialogs.h"
#include "platform/Thread.h"
#include "platform/Timer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

// The toolkit runs offscreen unless a platform is asked for; call before it starts.
inline void offscreenUnlessAsked() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The application as the listing and porter benchmarks run it: "/" disks, all six optional
// columns, and dialogs answered by script so that a failure's message box never waits for a click.
inline void prepare(vx::app& application) {
    application.platformDivider = "/";
    application.addOptions.assign(6, true);
    vx::DialogScript::start();
}

// Peak resident memory of the process so far, in KB.
inline long peakRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Runs the event loop until `done`.
inline void waitFor(const std::function<bool()>& done) {
    vx::Timer tick;
    tick.setPeriod(5);
    tick.Action = [] {};
    tick.setMode(vx::Timer::Mode::Multiple);
    vx::waitUntil(done);
}

// The longest time the event loop went without a turn while it runs: a 1 ms ticker in
// the main context, the widest gap between two of its ticks. Given `where`, and with
// VX_BENCH_WAIT_TRACE=1, it prints every gap over 25 ms (a number above 1: over that many
// ms) with when it ended, when it began on the system's monotonic clock (to find it in a
// profile), and what `where` says at its end.
class LoopGapProbe {
public:
    explicit LoopGapProbe(std::function<std::string()> where = {}) : where_(std::move(where)) {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const double gap = static_cast<double>(since_.nsecsElapsed()) / 1e6;
            worstMs_ = std::max(worstMs_, gap);
            if (trace_ > 0 && gap > trace_)
                std::fprintf(stderr, "  wait %.1f ms ending %.3f s in (from %.3f s on the monotonic clock): %s\n",
                             gap, static_cast<double>(began_.nsecsElapsed()) / 1e9,
                             static_cast<double>(since_.msecsSinceReference()) / 1e3, where_().c_str());
            since_.restart();
        });
        since_.start();
        began_.start();
        ticker_.start();
    }
    double worstMs() const { return std::max(worstMs_, static_cast<double>(since_.nsecsElapsed()) / 1e6); }

private:
    QTimer ticker_;
    QElapsedTimer since_, began_;
    double worstMs_ = 0;
    std::function<std::string()> where_;
    int trace_ = where_ ? traceBound() : 0;  // ms; 0: no trace

    static int traceBound() {
        if (!qEnvironmentVariableIsSet("VX_BENCH_WAIT_TRACE"))
            return 0;
        const int ms = qEnvironmentVariableIntValue("VX_BENCH_WAIT_TRACE");
        return ms > 1 ? ms : 25;
    }
};

// Resident memory of the process now, in KB.
inline long currentRssKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident memory since the last resetPeakRss (or the start), in KB.
inline long peakRssSinceResetKb() {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb;
}

// Starts peakRssSinceResetKb afresh from the present size (where the system allows it).
inline void resetPeakRss() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The longest time the event loop went without a turn while the probe ran: how long a
// window can freeze.
class GapProbe {
public:
    GapProbe() {
        timer_.setPeriod(1);
        timer_.Action = [this] { tick(); };
    }
    void start() {
        last_ = Clock::now();
        timer_.setMode(vx::Timer::Mode::Multiple);
    }
    void stop() { timer_.setMode(vx::Timer::Mode::Off); }
    double maxGapMs() const { return maxGapMs_; }

private:
    using Clock = std::chrono::steady_clock;
    void tick() {
        const auto now = Clock::now();
        maxGapMs_ = std::max(maxGapMs_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
    vx::Timer timer_;
    Clock::time_point last_ = Clock::now();
    double maxGapMs_ = 0;
};

// Mean seconds per iteration, by benchmark function name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                seconds[r.run_name.function_name] = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace benchsupport
