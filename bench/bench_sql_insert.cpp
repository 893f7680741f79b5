// Inserting catalogue rows: SqlDatabase::InsertRecord as the lister uses it (one open
// transaction, committed and reopened after every ~10 ms of work, as at each cooperative
// switch) against one raw SQLite transaction with a prepared statement, in the same run.
// The last line gives InsertRecord's speed as a share of the raw speed.

#include "platform/SqlDatabase.h"
#include "platform/Thread.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The table both sides create before their clocks start, so creating it is never part of a
// measured time; its ten columns are the ten that every insert below fills.
constexpr const char* kCreatePaths =
    "CREATE TABLE paths(ppath varchar, name varchar, itype integer, disk integer, size double, "
    "dcr double, dmd double, vis integer, mt varchar, mc varchar)";

// One catalogue row, filled in place by makeRow for each index so that its strings keep their
// buffers from row to row.
struct Row {
    std::string ppath, name, mt, mc;
    int itype = 0, disk = 1, vis = 1;
    double size = 0, dcr = 0, dmd = 0;
};

// The same row for both sides: a path of a few levels, a file name, plausible numbers.
void makeRow(int i, Row& r) {
    // For i = 85,000 the path ends "folder42/sub25/" (85,000 / 2,000 = 42 and 85,000 / 40 = 2,125,
    // which is 25 modulo 50), and the name is "document-85000.txt".
    r.ppath = "/srv/archive/projects/folder" + std::to_string(i / 2000) + "/sub" + std::to_string((i / 40) % 50) + "/";
    r.name = "document-" + std::to_string(i) + ".txt";
    r.itype = i % 17 == 0 ? 1 : 0;
    // Over 1,000,000 rows the disk runs from 1 to 4, since 999,999 / 250,000 = 3.
    r.disk = 1 + i / 250000;
    // Sizes run from 0 up to 4,999 × 1,024 = 5,118,976 bytes, repeating every 5,000 rows.
    r.size = 1024.0 * (i % 5000);
    r.dcr = 3.7e9 + i;
    r.dmd = 3.7e9 + 2.0 * i;
    r.vis = i % 9 == 0 ? 0 : 1;
    // Every third row gets both type strings; every other row gets a single space in each.
    r.mt = i % 3 == 0 ? "TEXT" : " ";
    r.mc = i % 3 == 0 ? "ttxt" : " ";
}

// A fresh directory for each iteration, so each run writes a new database file; it is removed with
// its contents when the object goes.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the template is a mutable
        // string passed by data().
        std::string tmpl = (fs::temp_directory_path() / "vx-bench-sql-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// The rows per second of each benchmark's last iteration, kept until main prints its ratios; a
// zero field means that benchmark did not run, and main then skips its line.
struct Rates {
    double raw = 0, ours = 0, oneTransaction = 0, fiberWal = 0;
};
Rates& rates() {
    static Rates r;
    return r;
}

// Turns any return code other than the wanted one into an exception carrying SQLite's message for
// the connection, which ends the run.
void check(int rc, int want, sqlite3* db, const char* what) {
    if (rc != want)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Time covers preparing, one BEGIN, every insert, the COMMIT and the finalize; opening, creating
// the table and closing are outside it.
double insertRaw(const std::string& path, int rows) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK, db,
          "open");
    check(sqlite3_exec(db, kCreatePaths, nullptr, nullptr, nullptr), SQLITE_OK, db, "create");
    const auto start = Clock::now();
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO paths(ppath, name, itype, disk, size, dcr, dmd, vis, mt, mc) "
                             "VALUES (?,?,?,?,?,?,?,?,?,?)",
                             -1, &st, nullptr),
          SQLITE_OK, db, "prepare");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK, db, "begin");
    Row r;
    for (int i = 0; i < rows; ++i) {
        makeRow(i, r);
        // SQLITE_STATIC keeps pointers into r's strings without copying; this holds because all
        // ten values are bound again after makeRow rewrites r, and the step runs before r changes.
        sqlite3_bind_text(st, 1, r.ppath.data(), static_cast<int>(r.ppath.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 3, r.itype);
        sqlite3_bind_int(st, 4, r.disk);
        sqlite3_bind_double(st, 5, r.size);
        sqlite3_bind_double(st, 6, r.dcr);
        sqlite3_bind_double(st, 7, r.dmd);
        sqlite3_bind_int(st, 8, r.vis);
        sqlite3_bind_text(st, 9, r.mt.data(), static_cast<int>(r.mt.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 10, r.mc.data(), static_cast<int>(r.mc.size()), SQLITE_STATIC);
        check(sqlite3_step(st), SQLITE_DONE, db, "insert");
        // The reset keeps the bindings and readies the same statement for the next row, so the SQL
        // is parsed only once.
        sqlite3_reset(st);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK, db, "commit");
    sqlite3_finalize(st);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    return seconds;
}

// With sliced set, the open transaction is committed and a new one begun once 10 ms have passed
// since the slice began; commits counts those switches plus the final commit, and commitSeconds
// sums only the time spent in the switches.
double insertOurs(const std::string& path, int rows, bool sliced, int& commits, double& commitSeconds) {
    vx::SqlDatabase db;
    db.setDatabasePath(path);
    if (!db.CreateDatabaseFile() || !db.SQLExecute(kCreatePaths))
        throw std::runtime_error("create: " + db.ErrorMessage());
    const auto start = Clock::now();
    commits = 0;
    commitSeconds = 0;
    if (!db.BeginTransaction())
        throw std::runtime_error("begin: " + db.ErrorMessage());
    auto sliceStart = Clock::now();
    const auto slice = std::chrono::milliseconds(10);
    Row r;
    for (int i = 0; i < rows; ++i) {
        makeRow(i, r);
        vx::DatabaseRecord rec;
        rec.Column("ppath", r.ppath);
        rec.Column("name", r.name);
        rec.IntegerColumn("itype", r.itype);
        rec.IntegerColumn("disk", r.disk);
        rec.DoubleColumn("size", r.size);
        rec.DoubleColumn("dcr", r.dcr);
        rec.DoubleColumn("dmd", r.dmd);
        rec.IntegerColumn("vis", r.vis);
        rec.Column("mt", r.mt);
        rec.Column("mc", r.mc);
        if (!db.InsertRecord("paths", rec))
            throw std::runtime_error("insert: " + db.ErrorMessage());
        // The switch: commit what this slice wrote, then go on in a new transaction.
        const auto now = Clock::now();
        // The check follows each insert, so a slice can run past 10 ms by up to one insert.
        if (sliced && now - sliceStart >= slice) {
            if (!db.Commit() || !db.BeginTransaction())
                throw std::runtime_error("commit: " + db.ErrorMessage());
            ++commits;
            // The slice restarts after the commit, so the time of the commit is not counted toward
            // the next slice's 10 ms.
            sliceStart = Clock::now();
            commitSeconds += std::chrono::duration<double>(sliceStart - now).count();
        }
    }
    if (!db.Commit())
        throw std::runtime_error("commit: " + db.ErrorMessage());
    ++commits;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    db.Close();
    return seconds;
}

// The listing's own pattern: a cooperative thread that inserts one row per item, yields
// after each, and commits just before every real switch, on a connection in the journal
// mode a listing uses (write-ahead log, full sync: every commit durable).
class FiberInserter : public vx::Thread {
public:
    FiberInserter(std::string path, int rows) : path_(std::move(path)), rows_(rows) {}
    // Read by the benchmark once the thread has ended; a non-empty error means the thread stopped
    // early, and seconds then stays 0.
    double seconds = 0;
    int commits = 0;
    std::string error;

protected:
    void Event_Run() override {
        vx::SqlDatabase db;
        db.setDatabasePath(path_);
        // Setup failures end the thread with an error before the clock starts.
        if (!db.CreateDatabaseFile() || !db.SQLExecute(kCreatePaths) || !db.SQLSelect("PRAGMA journal_mode=WAL") ||
            !db.SQLExecute("PRAGMA synchronous=FULL")) {
            error = "create: " + db.ErrorMessage();
            return;
        }
        const auto start = Clock::now();
        db.BeginTransaction();
        Row r;
        vx::DatabaseRecord rec;
        for (int i = 0; i < rows_; ++i) {
            makeRow(i, r);
            // One record reused for every row, emptied before its columns are set again.
            rec.clear();
            rec.Column("ppath", r.ppath);
            rec.Column("name", r.name);
            rec.IntegerColumn("itype", r.itype);
            rec.IntegerColumn("disk", r.disk);
            rec.DoubleColumn("size", r.size);
            rec.DoubleColumn("dcr", r.dcr);
            rec.DoubleColumn("dmd", r.dmd);
            rec.IntegerColumn("vis", r.vis);
            rec.Column("mt", r.mt);
            rec.Column("mc", r.mc);
            if (!db.InsertRecord("paths", rec)) {
                error = "insert: " + db.ErrorMessage();
                return;
            }
            // Only when a switch is due is the transaction committed, and a new one begins after
            // the yield, so no transaction stays open across a switch.
            if (vx::yieldDue()) {
                if (!db.Commit()) {
                    error = "commit: " + db.ErrorMessage();
                    return;
                }
                ++commits;
                vx::CooperativeYield();
                db.BeginTransaction();
            }
        }
        db.Commit();
        ++commits;
        // The journal mode is set back before closing, and, unlike in insertOurs, this and the
        // close fall inside the measured time.
        db.SQLSelect("PRAGMA journal_mode=DELETE");
        db.Close();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    std::string path_;
    int rows_;
};

// The thread runs in the application's event loop; the iteration's time is the thread's own
// measure, not how long waitUntil waited.
void BM_InsertRecordFiberWal(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    int run = 0, commits = 0;
    for (auto _ : state) {
        TempFolder dir;
        auto t = std::make_shared<FiberInserter>(dir.file("fiber" + std::to_string(run++) + ".vrx"), rows);
        t->Run();
        vx::waitUntil([&] { return !t->running(); });
        if (!t->error.empty())
            throw std::runtime_error(t->error);
        state.SetIterationTime(t->seconds);
        // For example, 1,000,000 rows in 4 s give 250,000 rows per second.
        rates().fiberWal = rows / t->seconds;
        commits = t->commits;
    }
    state.counters["rows_per_s"] = rates().fiberWal;
    state.counters["commits"] = commits;
}

void BM_RawSqliteInsert(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    int run = 0;
    for (auto _ : state) {
        TempFolder dir;
        // Each run gets a new file name as well as a new folder.
        const double seconds = insertRaw(dir.file("raw" + std::to_string(run++) + ".vrx"), rows);
        state.SetIterationTime(seconds);
        rates().raw = rows / seconds;
    }
    state.counters["rows_per_s"] = rates().raw;
}

void BM_InsertRecord(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    int run = 0, commits = 0;
    double commitSeconds = 0;
    for (auto _ : state) {
        TempFolder dir;
        const double seconds =
            insertOurs(dir.file("ours" + std::to_string(run++) + ".vrx"), rows, true, commits, commitSeconds);
        state.SetIterationTime(seconds);
        rates().ours = rows / seconds;
    }
    state.counters["rows_per_s"] = rates().ours;
    state.counters["commits"] = commits;
    // The final commit is in commits but not in commitSeconds, so the sum is divided by commits −
    // 1: 301 commits with 1.5 s spent switching give 5 ms per commit; with a single commit the
    // counter is 0 rather than a division by zero.
    state.counters["ms_per_commit"] = commits > 1 ? 1000 * commitSeconds / (commits - 1) : 0;
}

// The layer's own cost, without the commits at switches: one transaction like the raw side.
void BM_InsertRecordOneTransaction(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    int run = 0, commits = 0;
    double commitSeconds = 0;
    for (auto _ : state) {
        TempFolder dir;
        const double seconds =
            insertOurs(dir.file("one" + std::to_string(run++) + ".vrx"), rows, false, commits, commitSeconds);
        state.SetIterationTime(seconds);
        rates().oneTransaction = rows / seconds;
    }
    state.counters["rows_per_s"] = rates().oneTransaction;
}

// Each runs once at 1,000,000 rows; with manual time only the seconds each function reports are
// counted, not the setup or cleanup around them.
BENCHMARK(BM_RawSqliteInsert)->Arg(1'000'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRecord)->Arg(1'000'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRecordFiberWal)->Arg(1'000'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRecordOneTransaction)->Arg(1'000'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // An offscreen platform unless one is already asked for, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the event loop the cooperative thread runs in
    benchmark::Initialize(&argc, argv);
    // An unrecognised argument ends the program with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Rates& r = rates();
    // Each ratio is printed only when both of its benchmarks ran, e.g. 150,000 against 300,000
    // rows/s prints 0.50.
    if (r.raw > 0 && r.ours > 0)
        std::printf("InsertRecord with commits every 10 ms / raw: %.2f (%.0f vs %.0f rows/s)\n", r.ours / r.raw,
                    r.ours, r.raw);
    if (r.raw > 0 && r.oneTransaction > 0)
        std::printf("InsertRecord in one transaction / raw: %.2f (%.0f vs %.0f rows/s)\n",
                    r.oneTransaction / r.raw, r.oneTransaction, r.raw);
    if (r.raw > 0 && r.fiberWal > 0)
        std::printf("InsertRecord from a thread yielding per row, commit at each switch, WAL / raw: %.2f "
                    "(%.0f vs %.0f rows/s)\n",
                    r.fiberWal / r.raw, r.fiberWal, r.raw);
    return 0;
}
