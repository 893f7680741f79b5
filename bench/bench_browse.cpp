// Browse figures over the generated catalogue of 1,000,000 rows: one browse step into a
// folder of 100 items, timed from the thread's start to its end (rows listed, count and
// path menu written), with the full query (the baseline, beside the sqlite3 shell running
// it) and served by the session's index (min, median and max of the repetitions; the
// goal is a median under 5 ms), with the longest event-loop wait of each; then the query
// alone in the shapes and with the connection settings that could bring the step down.
#include <benchmark/benchmark.h>

#include "engine_bench_data.h"

#include "app/App.h"
#include "engines/BrowsePosition.h"
#include "engines/browserE.h"
#include "platform/Thread.h"
#include "store/BrowseIndex.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

std::shared_ptr<benchdata::BenchOwner> gOwner;
const std::string kFolder = "/vol6/f123/";
const std::string kRoot = "/vol6/";
constexpr int kDisk = 6;

std::string shellQuery() {
    return "SELECT * FROM paths WHERE disk=" + std::to_string(kDisk) + " AND (ppath='" + kFolder +
           "' OR (substr(ppath,1,length('" + kRoot + "'))<>'" + kRoot + "' AND ppath LIKE '%" + kFolder +
           "')); SELECT * FROM disks ORDER BY disk ASC;";
}

// One browse step as the window starts it, timed from Run to the thread's end.
double browseStep(vx::tablistbox& l) {
    l.listedPath = vx::BrowsePosition{"x.vrx", kRoot}.text();
    auto b = std::make_shared<vx::browserE>();
    b->brListWin = gOwner;
    b->brwlistb = &l;
    b->brwdb = l.b_brwDatabase;
    b->diskDD = "/";
    b->diskNumero = kDisk;
    b->phrase = kFolder;
    b->listitemname = "f123";
    b->isnewpath = true;
    l.browsing = true;
    QElapsedTimer t;
    t.start();
    b->Run();
    vx::waitUntil([&] { return !b->running(); });
    if (l.ListCount() != 101)
        std::fprintf(stderr, "expected 101 rows, got %d\n", l.ListCount());
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

vx::tablistbox& atDisk() {
    vx::tablistbox& l = *gOwner->list;
    l.b_brwDatabase = *vx::FileItem::forPath(benchdata::kCatalogue);
    l.b_root = kRoot;
    l.b_diskDD = "/";
    l.b_diskNumero = kDisk;
    return l;
}

// The step with the full query (no index: the way every step ran before), against the
// sqlite3 shell running the same query; max_gap_ms is the longest the event loop waited.
void BM_BrowseStep100FullQuery(benchmark::State& state) {
    vx::App().browseIndexes().setEnabled(false);
    vx::tablistbox& l = atDisk();
    double ours = 0, shell = 0, gap = 0;
    for (auto _ : state) {
        benchdata::LoopGapProbe probe;
        const double s = browseStep(l);
        gap = std::max(gap, probe.worstMs());
        ours += s;
        shell += benchdata::shellSeconds(shellQuery());
        state.SetIterationTime(s);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["shell_ms"] = shell / n * 1000;
    state.counters["max_gap_ms"] = gap;
    vx::App().browseIndexes().setEnabled(true);
}

// The step served by the session's index of the catalogue; index_build_ms is how long
// the first step's build took on its own thread (the steps meanwhile run the full query).
void BM_BrowseStep100Indexed(benchmark::State& state) {
    vx::tablistbox& l = atDisk();
    static double buildMs = -1;
    if (buildMs < 0) {
        QElapsedTimer t;
        t.start();
        browseStep(l);  // starts the build
        while (!vx::App().browseIndexes().ready(benchdata::kCatalogue)) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        buildMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    double gap = 0;
    for (auto _ : state) {
        benchdata::LoopGapProbe probe;
        state.SetIterationTime(browseStep(l));
        gap = std::max(gap, probe.worstMs());
    }
    state.counters["index_build_ms"] = buildMs;
    state.counters["max_gap_ms"] = gap;
}

double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The query alone, on one connection, in several shapes and settings.
void queryOnly(benchmark::State& state, const std::string& pragma, const std::string& sql,
               const std::vector<vx::SqlValue>& params) {
    for (auto _ : state) {
        vx::SqlDatabase db;
        db.setDatabasePath(benchdata::kCatalogue);
        db.Connect();
        if (!pragma.empty())
            db.SQLExecute(pragma);
        QElapsedTimer t;
        t.start();
        auto rs = db.SQLSelect(sql, params);
        int rows = 0;
        while (rs && !rs->Eof()) {
            ++rows;
            rs->MoveNext();
        }
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        state.counters["rows"] = rows;
    }
}

void BM_QueryAsUsed(benchmark::State& s) {
    queryOnly(s, "", vx::kBrowseItemQuery, {std::int64_t{kDisk}, kFolder, kRoot});
}
void BM_QuerySuffixLike(benchmark::State& s) {
    queryOnly(s, "", "SELECT * FROM paths WHERE ppath LIKE '%'||?1 AND disk=?2", {kFolder, std::int64_t{kDisk}});
}
void BM_QueryEqualityOnly(benchmark::State& s) {
    queryOnly(s, "", "SELECT * FROM paths WHERE ppath=?1 AND disk=?2", {kFolder, std::int64_t{kDisk}});
}
void BM_QueryAsUsedMmap(benchmark::State& s) {
    queryOnly(s, "PRAGMA mmap_size=1073741824", vx::kBrowseItemQuery, {std::int64_t{kDisk}, kFolder, kRoot});
}
// A side index in a separate file (the catalogue is only read): folder -> rowids,
// joined through ATTACH. Built once outside the timing.
void BM_QuerySideIndex(benchmark::State& state) {
    const std::string side = "/tmp/vx_bench_engines_1m.sideidx";
    if (!std::filesystem::exists(side)) {
        vx::SqlDatabase db;
        db.setDatabasePath(side);
        db.CreateDatabaseFile();
        db.SQLExecute("ATTACH '" + benchdata::kCatalogue + "' AS cat");
        db.SQLExecute("CREATE TABLE ix(ppath varchar, disk integer, rid integer);"
                      "INSERT INTO ix SELECT ppath, disk, rowid FROM cat.paths;"
                      "CREATE INDEX ix_pd ON ix(ppath, disk);");
        db.Close();
    }
    for (auto _ : state) {
        vx::SqlDatabase db;
        db.setDatabasePath(benchdata::kCatalogue);
        db.Connect();
        db.SQLExecute("ATTACH '" + side + "' AS side");
        QElapsedTimer t;
        t.start();
        auto rs = db.SQLSelect("SELECT p.* FROM side.ix AS x JOIN main.paths AS p ON p.rowid = x.rid "
                               "WHERE x.ppath=?1 AND x.disk=?2",
                               {kFolder, std::int64_t{kDisk}});
        int rows = 0;
        while (rs && !rs->Eof()) {
            ++rows;
            rs->MoveNext();
        }
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        state.counters["rows"] = rows;
    }
}

// One step per iteration, nine of them, reported as min, median and max.
void minMedianMax(benchmark::internal::Benchmark* b) {
    b->Iterations(1)
        ->Repetitions(9)
        ->ComputeStatistics("min", minOf)
        ->ComputeStatistics("max", maxOf)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BrowseStep100FullQuery)->Apply(minMedianMax);
BENCHMARK(BM_BrowseStep100Indexed)->Apply(minMedianMax);
BENCHMARK(BM_QueryAsUsed)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuerySuffixLike)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryEqualityOnly)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryAsUsedMmap)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuerySideIndex)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchdata::ensureCatalogue();
    auto application = std::make_unique<vx::app>();
    gOwner = std::make_shared<benchdata::BenchOwner>();
    gOwner->list->setColumnCount(8);
    gOwner->open();
    QApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gOwner->close();
    gOwner.reset();
    application.reset();
    return 0;
}
