// Listing a generated tree (bench/make_tree.sh: 200,000 files; `make_tree.sh DIR 100`
// makes the million-file tree) into a new catalogue with all six optional columns, end
// to end through the lister window, its count and its listing thread on the offscreen
// platform, against baselines measured in the same run; then the same on the
// three-million-item tree (`make_tree.sh DIR 300`, made on first use where the disk has
// room, else skipped with the reason).
//
//   BM_Baseline            find -printf (output read into memory) + one prepared-statement
//                          transaction of the rows find printed, into a fresh catalogue
//   BM_Pipeline            find -printf | sqlite3 .import: the shell pipeline, one transaction
//   BM_Updatedb            plocate's updatedb building a locate database of the tree (where installed)
//   BM_Listing/wal         the lister as it ships: write-ahead log, synchronous NORMAL with a
//                          full sync at the end, a commit before every switch to the event loop
//   BM_Listing/rollback    the same listing kept in the rollback journal (for comparison)
//   .../3M                 the same on the three-million-item tree
//
// A listing's time runs from the window's opening (the count included) to its finished
// catalogue; the count alone is reported too (count_s), per item (us_per_item), and so is
// the longest time the event loop went without a turn from the window's opening to the
// listing's end (max_wait_ms: how long the window can freeze). The last lines give each
// listing against its baselines and, first, the memory: resident before, peak while and
// resident after listing a tenth of the tree twice and then the whole tree.
//
// VX_BENCH_TREE names another tree (for example /usr/share); VX_BENCH_TREE3M the large
// tree (default beside the generated one), VX_BENCH_NO_3M skips it; VX_BENCH_DIR the
// folder for the catalogues (default the system's temporary folder); VX_BENCH_NO_MEMORY
// skips the memory figures, VX_BENCH_MEMORY_ONLY gives only them (the ten-million-item
// run of RESULTS.md); VX_BENCH_WAIT_TRACE prints every wait of the event loop over 25 ms.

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
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using benchsupport::currentRssKb;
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

// Runs make_tree.sh with `args`; the tree's path, or "" when it failed.
std::string makeTree(const std::string& args) {
    const std::string script = std::string(VX_BENCH_SOURCE_DIR) + "/make_tree.sh";
    std::string out = runAndRead("sh " + shellQuote(script) + args);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

const std::string& treePath() {
    static const std::string path = [] {
        if (const char* given = std::getenv("VX_BENCH_TREE"); given && *given)
            return std::string(given);
        return makeTree("");
    }();
    return path;
}

// The three-million-item tree, or why there is none.
struct BigTree {
    std::string path, skipReason;
};

const BigTree& bigTree() {
    static const BigTree tree = [] {
        BigTree t;
        if (std::getenv("VX_BENCH_NO_3M"))
            return BigTree{"", "VX_BENCH_NO_3M is set"};
        const char* given = std::getenv("VX_BENCH_TREE3M");
        const std::string path = given && *given ? std::string(given) : (fs::temp_directory_path() / "vx-bench-tree3m").string();
        std::error_code ec;
        if (!fs::exists(path + ".complete", ec)) {
            // 3,000,000 files and 33,300 folders: one inode each, a block for each of the
            // 300,000 files with data and each folder.
            struct statvfs v {};
            const fs::path parent = fs::path(path).parent_path();
            if (::statvfs(parent.c_str(), &v) != 0)
                return BigTree{"", "cannot ask the disk of " + parent.string() + " for its room"};
            const double freeBytes = static_cast<double>(v.f_bavail) * static_cast<double>(v.f_frsize);
            if (v.f_favail < 3'200'000 || freeBytes < 4e9)
                return BigTree{"", "the disk of " + parent.string() + " lacks room for 3,033,300 items (" +
                                       std::to_string(v.f_favail) + " free inodes, " +
                                       std::to_string(static_cast<long long>(freeBytes / 1e9)) + " GB free)"};
            std::printf("making the three-million-item tree in %s (a few minutes, once)\n", path.c_str());
            std::fflush(stdout);
        }
        t.path = makeTree(" " + shellQuote(path) + " 300");
        if (t.path.empty())
            t.skipReason = "make_tree.sh failed";
        else  // read once, so that the first benchmark does not pay alone for a cold cache
            runAndRead("find " + shellQuote(t.path) + " -mindepth 1 >/dev/null");
        return t;
    }();
    return tree;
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
        parsed.reserve(rows + 1);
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
void BM_Pipeline(benchmark::State& state, const std::string& tree) {
    if (tree.empty() || workDir().empty()) {
        state.SkipWithError("no tree or no work folder");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const std::string file = (workDir() / ("pipe" + std::to_string(run++) + ".vrx")).string();
        const std::string command =
            "find " + shellQuote(tree) +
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

// plocate's updatedb making a locate database of the tree.
void BM_Updatedb(benchmark::State& state, const std::string& tree) {
    if (tree.empty() || workDir().empty()) {
        state.SkipWithError("no tree or no work folder");
        return;
    }
    if (std::system("command -v updatedb >/dev/null 2>&1") != 0) {
        state.SkipWithError("updatedb is not installed");
        return;
    }
    for (auto _ : state) {
        const std::string db = (workDir() / "locate.db").string();
        const auto t0 = Clock::now();
        const int rc = std::system(("updatedb -l 0 -U " + shellQuote(tree) + " -o " + shellQuote(db)).c_str());
        const auto t1 = Clock::now();
        fs::remove(db);
        if (rc != 0) {
            state.SkipWithError("updatedb failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}

// ---- the listing ---------------------------------------------------------------------------

struct ListingRun {
    double countSeconds = 0, listSeconds = 0;
    double maxWaitMs = 0;  // longest stretch the event loop got no turn, count and listing
    long rssBeforeKb = 0, peakKb = 0, rssAfterKb = 0;  // resident memory around the listing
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
    QApplication::processEvents();
    result.rssBeforeKb = currentRssKb();
    benchsupport::resetPeakRss();
    const auto t0 = Clock::now();
    // How long the window goes without a turn of the event loop (a frozen window).
    std::optional<benchsupport::LoopGapProbe> probe(std::in_place);
    std::shared_ptr<vx::listerW> w;
    // VX_BENCH_WAIT_TRACE: each wait over 25 ms, with where the count and the listing were.
    QTimer trace;
    QElapsedTimer since, total;
    if (std::getenv("VX_BENCH_WAIT_TRACE")) {
        since.start();
        total.start();
        trace.setInterval(1);
        QObject::connect(&trace, &QTimer::timeout, [&] {
            if (const double ms = static_cast<double>(since.nsecsElapsed()) / 1e6; ms > 25 && w)
                std::printf("wait %.1f ms at %.2f s: counting %d, listing %d, %d rows of %lld\n", ms,
                            static_cast<double>(total.nsecsElapsed()) / 1e9, w->counting ? 1 : 0,
                            w->listing ? 1 : 0, w->ml ? w->ml->totalita : 0,
                            static_cast<long long>(vx::gfs::state().ftotal));
            since.restart();
        });
        trace.start();
    }
    w = vx::listerW::showFor();
    waitFor([&] { return !w->counting; });
    const auto t1 = Clock::now();
    w->ml->useWriteAheadLog = wal;
    w->PushButton_ok().push();
    waitFor([&] { return !w->listing && !w->ml->running(); });
    result.maxWaitMs = probe->worstMs();
    probe.reset();
    const auto t2 = Clock::now();
    result.peakKb = benchsupport::peakRssSinceResetKb();
    result.countSeconds = std::chrono::duration<double>(t1 - t0).count();
    result.listSeconds = std::chrono::duration<double>(t2 - t1).count();
    result.rows = w->ml->totalita;
    result.finalText = w->progresMeter().text();
    result.journal = w->ml->journalOutcome;
    w->loopOrEnd(true);
    QApplication::processEvents();
    fs::remove(cat->NativePath());
    w.reset();
    QApplication::processEvents();
    result.rssAfterKb = currentRssKb();
    return result;
}

void BM_Listing(benchmark::State& state, bool wal, const std::string& tree) {
    if (tree.empty() || workDir().empty()) {
        state.SkipWithError("no tree or no work folder");
        return;
    }
    static int run = 0;
    double countSeconds = 0, maxWait = 0, seconds = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const ListingRun r = listTree(tree, wal, "list" + std::to_string(run++) + ".vrx");
        if (r.finalText.find("no problem") == std::string::npos) {
            state.SkipWithError(("listing failed: " + r.finalText).c_str());
            return;
        }
        countSeconds += r.countSeconds;
        seconds += r.countSeconds + r.listSeconds;
        maxWait = std::max(maxWait, r.maxWaitMs);
        rows = r.rows;
        state.SetIterationTime(r.countSeconds + r.listSeconds);  // end to end, the count included
        state.SetLabel(r.journal);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["count_s"] = countSeconds / n;
    state.counters["max_wait_ms"] = maxWait;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["us_per_item"] = rows > 0 ? seconds / n / static_cast<double>(rows) * 1e6 : 0;
    state.SetItemsProcessed(rows * state.iterations());
}

// The first two folders of the tree, in name order.
std::vector<std::string> firstFolders(const std::string& tree) {
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tree, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec))
            folders.push_back(e.path().string());
    std::sort(folders.begin(), folders.end());
    folders.resize(std::min<std::size_t>(folders.size(), 2));
    return folders;
}

void printMemory(const char* what, const ListingRun& r) {
    std::printf("memory, %s (%lld rows): %.1f MiB before, peak %.1f MiB while listing, %.1f MiB after "
                "(%+.1f MiB), max wait %.1f ms, %.2f us per item\n",
                what, static_cast<long long>(r.rows), r.rssBeforeKb / 1024.0, r.peakKb / 1024.0,
                r.rssAfterKb / 1024.0, (r.rssAfterKb - r.rssBeforeKb) / 1024.0, r.maxWaitMs,
                r.rows > 0 ? (r.countSeconds + r.listSeconds) / static_cast<double>(r.rows) * 1e6 : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::offscreenUnlessAsked();
    QApplication qapp(argc, argv);
    vx::app application;
    benchsupport::prepare(application);

    // Memory first: a tenth of the tree twice, then the whole tree, each against the
    // resident size just before it.
    if (!treePath().empty() && !workDir().empty() && !std::getenv("VX_BENCH_NO_MEMORY")) {
        for (const std::string& part : firstFolders(treePath()))
            printMemory(part.c_str(), listTree(part, true, "mem.vrx"));
        printMemory(treePath().c_str(), listTree(treePath(), true, "mem.vrx"));
        std::fflush(stdout);
    }
    if (std::getenv("VX_BENCH_MEMORY_ONLY")) {
        std::error_code ec;
        fs::remove_all(workDir(), ec);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string tree = treePath();
    benchmark::RegisterBenchmark("BM_Baseline", BM_Baseline)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_Pipeline", [tree](benchmark::State& s) { BM_Pipeline(s, tree); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_Updatedb", [tree](benchmark::State& s) { BM_Updatedb(s, tree); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_Listing/wal", [tree](benchmark::State& s) { BM_Listing(s, true, tree); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_Listing/rollback", [tree](benchmark::State& s) { BM_Listing(s, false, tree); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    // The large tree: once each, after the rest (making it may take minutes the first time).
    const auto big = [](void (*run)(benchmark::State&, const std::string&)) {
        return [run](benchmark::State& s) {
            if (bigTree().path.empty())
                s.SkipWithError(("no three-million-item tree: " + bigTree().skipReason).c_str());
            else
                run(s, bigTree().path);
        };
    };
    benchmark::RegisterBenchmark("BM_Pipeline/3M", big(BM_Pipeline))
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_Updatedb/3M", big(BM_Updatedb))
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_Listing/wal/3M",
                                 big([](benchmark::State& s, const std::string& t) { BM_Listing(s, true, t); }))
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto compare = [&](const std::string& listing, const std::string& baseline, const char* what) {
        const auto it = reporter.seconds.find(listing);
        const auto b = reporter.seconds.find(baseline);
        if (it != reporter.seconds.end() && b != reporter.seconds.end() && it->second > 0)
            std::printf("%s: listing %.3f s, %s %.3f s, listing/%s = %.2f\n", listing.c_str(), it->second, what,
                        b->second, what, it->second / b->second);
    };
    for (const char* name : {"BM_Listing/wal", "BM_Listing/rollback"}) {
        compare(name, "BM_Baseline", "baseline");
        compare(name, "BM_Pipeline", "pipeline");
        compare(name, "BM_Updatedb", "updatedb");
    }
    compare("BM_Listing/wal/3M", "BM_Pipeline/3M", "pipeline");
    compare("BM_Listing/wal/3M", "BM_Updatedb/3M", "updatedb");

    std::error_code ec;
    fs::remove_all(workDir(), ec);
    benchmark::Shutdown();
    return 0;
}
