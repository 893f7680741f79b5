// Cost of CooperativeYield() inside a thread, and how long the event loop waits for its
// turn while a thread yields once per item.
#include "platform/Thread.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

class YieldLoop : public vx::Thread {
public:
    explicit YieldLoop(long n) : n_(n) {}
    bool done = false;

protected:
    void Event_Run() override {
        for (long i = 0; i < n_; ++i)
            vx::CooperativeYield();
        done = true;
    }

private:
    long n_;
};

void BM_YieldPerItem(benchmark::State& state) {
    const long n = state.range(0);
    double worstGapMs = 0;
    for (auto _ : state) {
        auto t = std::make_shared<YieldLoop>(n);
        // A 1 ms ticker in the main context: the largest gap between its ticks is the
        // longest the event loop waited while the thread ran.
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worstGapMs = std::max(worstGapMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        t->Run();
        while (!t->done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ticker.stop();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["ns_per_yield"] = double(clock.nsecsElapsed()) / double(n);
    }
    state.counters["worst_loop_wait_ms"] = worstGapMs;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_YieldPerItem)->Arg(10'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
