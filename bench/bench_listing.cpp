// Listing a generated tree (bench/make_tree.sh: 200,000 files; `make_tree.sh DIR 100`
// makes the million-file tree) into a new catalogue with all six optional columns, end
// to end through the lister window, its count and its listing thread on the offscreen
// platform, against baselines measured in the same run.
//
//   BM_Baseline            find -printf (output read into memory) + one prepared-statement
//                          transaction of the rows find printed, into a fresh catalogue
//   BM_Pipeline            find -printf | sqlite3 .import: the shell pipeline, one transaction
//   BM_Listing/wal         the lister as it ships: write-ahead log, synchronous NORMAL with a
//                          full sync at the end, a commit before every switch to the event loop
//   BM_Listing/rollback    the same listing kept in the rollback journal (for comparison)
//
// A listing's time runs from the window's opening (the count included) to its finished
// catalogue; the count alone is reported too (count_s), and so is the longest time the
// event loop went without a turn while listing (max_gap_ms: how long the window can
// freeze, a slice plus its commit). The last lines give baseline/listing and
// pipeline/listing (the goal is at least 0.8) and, first, the peak memory after listing a
// tenth of the tree and after the whole tree.
//
// VX_BENCH_TREE names another tree (for example /usr/share); VX_BENCH_DIR the folder for
// the catalogues (default the system's temporary folder); VX_BENCH_NO_MEMORY skips the
// memory figures.

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "app/App.h"
#include "lister/listerW.h"
#include "lister/xlister.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "store/CatalogueFile.h"
#include "store/gfs.h"

#include <QApplication>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using benchsupport::peakRssKb;
using benchsupport::RatioReporter;
using benchsupport::waitFor;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string runAndRead(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

const std::string& treePath() {
    static const std::string path = [] {
        if (const char* given = std::getenv("VX_BENCH_TREE"); given && *given)
            return std::string(given);
        std::string script = __FILE__;
        script = script.substr(0, script.rfind('/') + 1) + "make_tree.sh";
        std::string out = runAndRead("sh " + shellQuote(script));
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }();
    return path;
}

const fs::path& workDir() {
    static const fs::path dir = [] {
        const char* given = std::getenv("VX_BENCH_DIR");
        fs::path base = given && *given ? fs::path(given) : fs::temp_directory_path();
        std::string tmpl = (base / "vx-bench-listing-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            return fs::path();
        return fs::path(tmpl);
    }();
    return dir;
}

// ---- baseline --------------------------------------------------------------------------

struct FindRow {
    std::string ppath, name;
    int itype = 0;
    double size = 0, dmd = 0;
};

void BM_Baseline(benchmark::State& state) {
    if (treePath().empty() || workDir().empty()) {
        state.SkipWithError("no tree or no work folder");
        return;
    }
    // %h parent, %f name, %y type, %s size, %T@ modification time.
    const std::string command = "find " + shellQuote(treePath()) + " -mindepth 1 -printf '%h/\\t%f\\t%y\\t%s\\t%T@\\n'";
    int run = 0;
    std::size_t rows = 0;
    double findSeconds = 0, insertSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::string out = runAndRead(command);
        std::vector<FindRow> parsed;
        parsed.reserve(210000);
        std::size_t pos = 0;
        while (pos < out.size()) {
            std::size_t end = out.find('\n', pos);
            if (end == std::string::npos)
                end = out.size();
            FindRow r;
            std::size_t a = out.find('\t', pos), b = out.find('\t', a + 1), c = out.find('\t', b + 1),
                        d = out.find('\t', c + 1);
            r.ppath.assign(out, pos, a - pos);
            r.name.assign(out, a + 1, b - a - 1);
            r.itype = out[b + 1] == 'd' ? 1 : out[b + 1] == 'l' ? 2 : 0;
            r.size = std::strtod(out.c_str() + c + 1, nullptr);
            r.dmd = std::strtod(out.c_str() + d + 1, nullptr);
            parsed.push_back(std::move(r));
            pos = end + 1;
        }
        const auto t1 = Clock::now();

        const std::string file = (workDir() / ("raw" + std::to_string(run++) + ".vrx")).string();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "create table paths(ppath varchar, name varchar, itype integer, disk integer, size double, "
                     "dcr double, dmd double, vis integer, mt varchar, mc varchar);"
                     "create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, "
                     "dpath varchar)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "insert into paths values(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const FindRow& r : parsed) {
            sqlite3_bind_text(st, 1, r.ppath.c_str(), static_cast<int>(r.ppath.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, r.name.c_str(), static_cast<int>(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_int(st, 3, r.itype);
            sqlite3_bind_int(st, 4, 1);
            sqlite3_bind_double(st, 5, r.size);
            sqlite3_bind_double(st, 6, 0);
            sqlite3_bind_double(st, 7, r.dmd);
            sqlite3_bind_int(st, 8, r.name[0] == '.' ? 0 : 1);
            sqlite3_bind_text(st, 9, " ", 1, SQLITE_STATIC);
            sqlite3_bind_text(st, 10, " ", 1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(st);
        sqlite3_close(db);
        const auto t2 = Clock::now();
        fs::remove(file);

        findSeconds += std::chrono::duration<double>(t1 - t0).count();
        insertSeconds += std::chrono::duration<double>(t2 - t1).count();
        rows = parsed.size();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["find_s"] = findSeconds / n;
    state.counters["insert_s"] = insertSeconds / n;
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(rows) * state.iterations());
}

// The same rows through the shell pipeline: find printing one tab-separated line per item
// into the sqlite3 shell's .import, which stores them in one transaction.
void BM_Pipeline(benchmark::State& state) {
    if (treePath().empty() || workDir().empty()) {
        state.SkipWithError("no tree or no work folder");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const std::string file = (workDir() / ("pipe" + std::to_string(run++) + ".vrx")).string();
        const std::string command =
            "find " + shellQuote(treePath()) +
            " -mindepth 1 -printf '%h/\\t%f\\t%y\\t1\\t%s\\t0\\t%T@\\t1\\t \\t \\n' | sqlite3 -batch " +
            shellQuote(file) +
            " 'create table paths(ppath varchar, name varchar, itype varchar, disk integer, size double, dcr double, "
            "dmd double, vis integer, mt varchar, mc varchar)' '.mode tabs' '.import /dev/stdin paths' 2>/dev/null";
        const auto t0 = Clock::now();
        const int rc = std::system(command.c_str());
        const auto t1 = Clock::now();
        fs::remove(file);
        if (rc != 0) {
            state.SkipWithError("find | sqlite3 failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}

// ---- the listing ---------------------------------------------------------------------------

struct ListingRun {
    double countSeconds = 0, listSeconds = 0;
    double maxGapMs = 0;  // longest stretch the event loop got no turn while listing
    std::int64_t rows = 0;
    std::string finalText, journal;
};

ListingRun listTree(const std::string& tree, bool wal, const std::string& catalogueName) {
    ListingRun result;
    vx::App().databases.clear();
    auto cat = vx::gfs::createNewVtRxDatabase(vx::FileItem::forPath((workDir() / catalogueName).string()), false, true);
    if (!cat)
        return result;
    vx::gfs::state().droppedItems.push_back(vx::FileItem::forPath(tree));
    const auto t0 = Clock::now();
    auto w = vx::listerW::showFor();
    waitFor([&] { return !w->counting; });
    const auto t1 = Clock::now();
    w->ml->useWriteAheadLog = wal;
    // How long the window goes without a turn of the event loop (a frozen window).
    benchsupport::GapProbe probe;
    w->PushButton_ok().push();
    probe.start();
    waitFor([&] { return !w->listing && !w->ml->running(); });
    probe.stop();
    result.maxGapMs = probe.maxGapMs();
    const auto t2 = Clock::now();
    result.countSeconds = std::chrono::duration<double>(t1 - t0).count();
    result.listSeconds = std::chrono::duration<double>(t2 - t1).count();
    result.rows = w->ml->totalita;
    result.finalText = w->progresMeter().text();
    result.journal = w->ml->journalOutcome;
    w->loopOrEnd(true);
    QApplication::processEvents();
    fs::remove(cat->NativePath());
    return result;
}

void BM_Listing(benchmark::State& state, bool wal) {
    if (treePath().empty() || workDir().empty()) {
        state.SkipWithError("no tree or no work folder");
        return;
    }
    static int run = 0;
    double countSeconds = 0, maxGap = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const ListingRun r = listTree(treePath(), wal, "list" + std::to_string(run++) + ".vrx");
        if (r.finalText.find("no problem") == std::string::npos) {
            state.SkipWithError(("listing failed: " + r.finalText).c_str());
            return;
        }
        countSeconds += r.countSeconds;
        maxGap = std::max(maxGap, r.maxGapMs);
        rows = r.rows;
        state.SetIterationTime(r.countSeconds + r.listSeconds);  // end to end, the count included
        state.SetLabel(r.journal);
    }
    state.counters["count_s"] = countSeconds / static_cast<double>(state.iterations());
    state.counters["max_gap_ms"] = maxGap;
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(rows * state.iterations());
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::offscreenUnlessAsked();
    QApplication qapp(argc, argv);
    vx::app application;
    benchsupport::prepare(application);

    // Memory first, before anything else has grown the peak: after a tenth of the tree,
    // then after the whole tree.
    if (!treePath().empty() && !workDir().empty() && !std::getenv("VX_BENCH_NO_MEMORY")) {
        const long before = peakRssKb();
        const ListingRun tenth = listTree(treePath() + "/Top00", true, "mem1.vrx");
        const ListingRun tenth2 = listTree(treePath() + "/Top01", true, "mem2.vrx");
        const long afterTenth = peakRssKb();
        const ListingRun whole = listTree(treePath(), true, "mem3.vrx");
        const long afterWhole = peakRssKb();
        std::printf("peak RSS: %ld KB before, %ld KB after 2 x %lld rows, %ld KB after %lld rows\n", before,
                    afterTenth, static_cast<long long>(tenth.rows + tenth2.rows) / 2, afterWhole,
                    static_cast<long long>(whole.rows));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("BM_Baseline", BM_Baseline)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_Pipeline", BM_Pipeline)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_Listing/wal", [](benchmark::State& s) { BM_Listing(s, true); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_Listing/rollback", [](benchmark::State& s) { BM_Listing(s, false); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto base = reporter.seconds.find("BM_Baseline");
    const auto pipe = reporter.seconds.find("BM_Pipeline");
    for (const char* name : {"BM_Listing/wal", "BM_Listing/rollback"}) {
        const auto it = reporter.seconds.find(name);
        if (base != reporter.seconds.end() && it != reporter.seconds.end() && it->second > 0)
            std::printf("%s: listing %.3f s, baseline (find + raw insert) %.3f s, baseline/listing = %.2f\n", name,
                        it->second, base->second, base->second / it->second);
        if (pipe != reporter.seconds.end() && it != reporter.seconds.end() && it->second > 0)
            std::printf("%s: listing %.3f s, find | sqlite3 .import %.3f s, pipeline/listing = %.2f\n", name,
                        it->second, pipe->second, pipe->second / it->second);
    }

    std::error_code ec;
    fs::remove_all(workDir(), ec);
    benchmark::Shutdown();
    return 0;
}
