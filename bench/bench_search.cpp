// Search figures over a generated catalogue of 1,000,000 rows on 20 disks: a Basic,
// case-insensitive search matching 10,000 rows and one matching every row, each timed
// from the thread's start to "Found N items" with the list filled, against the sqlite3
// shell running the same SELECT (and the disk query) in the same run; max_gap_ms is the
// longest the event loop waited during a search, and the heap bytes per row of the list
// of a million hits. Then searches stopped while their query runs or whose window is
// closed meanwhile (stop_ms: from the stop or close to the thread's end), beside the
// plain query's time, which is how long the loop waited when queries did not yield.
#include <benchmark/benchmark.h>

#include "engine_bench_data.h"

#include "app/App.h"
#include "engines/searchRobot.h"
#include "mainwindow/frame/mainWind.h"
#include "platform/RowDisposal_p.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"

#include <QApplication>

#include <malloc.h>

#include <algorithm>
#include <memory>

namespace {

std::shared_ptr<benchdata::BenchOwner> gOwner;

long long heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

double runSearch(const std::string& phrase, int expected, bool caseSensitive, bool namePhrase,
                 const std::shared_ptr<benchdata::BenchOwner>& owner = gOwner) {
    owner->list->DeleteAllRows();
    QApplication::processEvents();
    auto robot = std::make_shared<vx::searchRobot>();
    robot->tListbox = owner->list;
    robot->tWin = owner;
    robot->phrase = phrase;
    robot->caseSensitiveLike = caseSensitive;
    robot->namePhrase = namePhrase;
    owner->list->w_search = robot;
    QElapsedTimer t;
    t.start();
    robot->Run();
    vx::waitUntil([&] { return !robot->running(); });
    QApplication::processEvents();  // the last batch of rows reaches the view
    const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    if (owner->list->ListCount() != expected)
        std::fprintf(stderr, "expected %d rows, got %d (%s)\n", expected, owner->list->ListCount(),
                     owner->status->text().c_str());
    return seconds;
}

void searchBench(benchmark::State& state, const std::string& phrase, int expected, bool caseSensitive = false,
                 bool namePhrase = true, const std::string& catalogue = benchdata::kCatalogue) {
    double ours = 0, shell = 0, gap = 0;
    for (auto _ : state) {
        benchdata::LoopGapProbe probe([] { return std::to_string(gOwner->list->ListCount()) + " rows"; });
        const double s = runSearch(phrase, expected, caseSensitive, namePhrase);
        gap = std::max(gap, probe.worstMs());
        ours += s;
        shell += benchdata::shellSeconds("SELECT * FROM paths WHERE " + phrase + "; SELECT * FROM disks ORDER BY disk ASC;",
                                         {}, catalogue);
        state.SetIterationTime(s);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["shell_ms"] = shell / n * 1000;
    state.counters["ratio"] = ours / shell;
    state.counters["rows"] = gOwner->list->ListCount();
    state.counters["max_gap_ms"] = gap;
}

// A search that the user stops `afterMs` after its start, while its query still runs:
// stop_ms is the time from the stop to the thread's end, max_gap_ms the longest the
// event loop waited over the whole run.
// With `closeWindow` the window of the search is closed instead (a window of its own).
void stopBench(benchmark::State& state, const std::string& phrase, int afterMs, bool closeWindow = false) {
    double gap = 0, stopMs = 0;
    for (auto _ : state) {
        std::shared_ptr<benchdata::BenchOwner> owner = gOwner;
        if (closeWindow) {
            owner = std::make_shared<benchdata::BenchOwner>();
            owner->open();
        }
        owner->list->DeleteAllRows();
        auto robot = std::make_shared<vx::searchRobot>();
        robot->tListbox = owner->list;
        robot->tWin = owner;
        robot->phrase = phrase;
        owner->list->w_search = robot;
        benchdata::LoopGapProbe probe;
        QElapsedTimer t, sinceStop;
        t.start();
        robot->Run();
        vx::waitUntil([&] {
            if (!sinceStop.isValid() && t.elapsed() >= afterMs) {
                if (closeWindow)
                    owner->close();
                else
                    robot->stop = true;
                sinceStop.start();
            }
            return !robot->running();
        });
        stopMs = std::max(stopMs, static_cast<double>(sinceStop.nsecsElapsed()) / 1e6);
        gap = std::max(gap, probe.worstMs());
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    state.counters["stop_ms"] = stopMs;
    state.counters["max_gap_ms"] = gap;
}
// No row matches: the query works through every row before it returns.
const std::string kNoHits = vx::nameSearchPhrase(vx::SearchMode::Basic, true, "nowhere");
// An Advanced condition whose query would run for hours.
const std::string kHeavy = "(SELECT count(*) FROM paths AS p2 WHERE p2.size > paths.size) < 0";
void BM_BasicSearchNoHits(benchmark::State& state) { searchBench(state, kNoHits, 0); }
void BM_StopInsideNoHitSearch(benchmark::State& state) { stopBench(state, kNoHits, 40); }
void BM_StopInsideHeavyAdvanced(benchmark::State& state) { stopBench(state, kHeavy, 100); }
void BM_CloseInsideHeavyAdvanced(benchmark::State& state) { stopBench(state, kHeavy, 100, true); }

// The phrases as the main window builds them.
void BM_BasicSearch10k(benchmark::State& state) {
    searchBench(state, vx::nameSearchPhrase(vx::SearchMode::Basic, true, "needle"), 10'000);
}
// Also the heap bytes the filled list holds per row (allocated bytes as the C library
// counts them, taken with the list emptied and again with it full; the search's
// connection is closed by then).
void BM_BasicSearchAll(benchmark::State& state) {
    searchBench(state, vx::nameSearchPhrase(vx::SearchMode::Basic, true, "file"), 1'000'000);
    const auto full = heapInUse();
    gOwner->list->DeleteAllRows();
    QApplication::processEvents();
    const auto empty = heapInUse();
    state.counters["list_bytes_per_row"] = double(full - empty) / 1e6;
}
// The same over the catalogue of 3,000,000 rows: the window's longest wait while a list
// of that size fills.
void BM_BasicSearchAll3M(benchmark::State& state) {
    benchdata::ensureCatalogue(benchdata::kCatalogue3M, benchdata::kRows3M);
    vx::App().databases = {*vx::FileItem::forPath(benchdata::kCatalogue3M)};
    searchBench(state, vx::nameSearchPhrase(vx::SearchMode::Basic, true, "file"), benchdata::kRows3M, false, true,
                benchdata::kCatalogue3M);
    gOwner->list->DeleteAllRows();
    QApplication::processEvents();
    vx::App().databases = {*vx::FileItem::forPath(benchdata::kCatalogue)};
}
// A window whose list held every row as a hit, sorted by size, then closed, as a tab
// that is closed: resident memory (MB) before the window opened, with its list full and
// sorted, and once it and its rows have gone; the time is that of the closing.
void BM_WindowGoneAfterSearchAll(benchmark::State& state) {
    double before = 0, full = 0, after = 0;
    for (auto _ : state) {
        QApplication::processEvents();
        before = benchsupport::currentRssKb() / 1024.0;
        auto owner = std::make_shared<benchdata::BenchOwner>();
        owner->open();
        runSearch(vx::nameSearchPhrase(vx::SearchMode::Basic, true, "file"), 1'000'000, false, true, owner);
        owner->list->setSortedColumn(3);
        owner->list->Sort();
        QApplication::processEvents();
        full = benchsupport::currentRssKb() / 1024.0;
        QElapsedTimer t;
        t.start();
        owner->close();
        owner.reset();
        QApplication::processEvents();  // the closed window is let go at the next turn
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        // The list's rows end on a thread of their own while the windows go on: what the
        // window leaves is read once they have.
        vx::finishEndingRows();
        after = benchsupport::currentRssKb() / 1024.0;
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_full_mb"] = full;
    state.counters["rss_after_mb"] = after;
}
void BM_CaseSensitiveSearch10k(benchmark::State& state) {
    searchBench(state, vx::nameSearchPhrase(vx::SearchMode::Basic, false, "needle"), 10'000, true);
}
// The case-sensitive condition with the engine's own LIKE, as such searches ran before
// names were compared in composed form.
void BM_CaseSensitivePlainLike10k(benchmark::State& state) {
    searchBench(state, "name LIKE '%needle%'", 10'000, true, false);
}

// The item query alone on one connection, with and without the search functions.
void queryOnly(benchmark::State& state, bool searchFunctions,
               const std::string& phrase = "lower(name) LIKE '%needle%'") {
    for (auto _ : state) {
        vx::SqlDatabase db;
        db.setDatabasePath(benchdata::kCatalogue);
        if (searchFunctions)
            db.registerSearchFunctions(false);
        db.Connect();
        QElapsedTimer t;
        t.start();
        auto rs = db.SQLSelect("SELECT * FROM paths WHERE " + phrase);
        int rows = 0;
        while (rs && !rs->Eof()) {
            ++rows;
            rs->MoveNext();
        }
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        state.counters["rows"] = rows;
    }
}
void BM_Query10kSearchLower(benchmark::State& s) { queryOnly(s, true); }
void BM_Query10kBuiltinLower(benchmark::State& s) { queryOnly(s, false); }
// Queries that do not yield (as before): the event loop waits this long.
void BM_QueryNoHitsPlain(benchmark::State& s) { queryOnly(s, true, kNoHits); }
BENCHMARK(BM_Query10kSearchLower)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query10kBuiltinLower)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_QueryNoHitsPlain)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicSearchNoHits)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopInsideNoHitSearch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopInsideHeavyAdvanced)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseInsideHeavyAdvanced)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicSearch10k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicSearchAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicSearchAll3M)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowGoneAfterSearchAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseSensitiveSearch10k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseSensitivePlainLike10k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchdata::ensureCatalogue();
    auto application = std::make_unique<vx::app>();
    application->databases = {*vx::FileItem::forPath(benchdata::kCatalogue)};
    gOwner = std::make_shared<benchdata::BenchOwner>();
    gOwner->open();
    QApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gOwner->close();
    gOwner.reset();
    application.reset();
    return 0;
}
