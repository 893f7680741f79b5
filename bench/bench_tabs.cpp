// Tab list figures: sorting a search list of 1,000,000 hits by name and by size through
// the tab code's sort callbacks, and deleting 1,000 selected records of a folder listing
// from a 1,000,000-row catalogue (time to the end of the deletion, and the longest wait
// of the event loop meanwhile, which tells whether the window keeps drawing), and
// deleting most of a large flat folder against the one statement that deletes the same
// rows. For the large selections also the time the key press itself takes (the
// selection read before the caution dialog shows), with the dialog answered Cancel as
// well, and a deletion of a million selected rows that another connection stops
// part-way by taking the catalogue.
#include <benchmark/benchmark.h>

#include "app/App.h"
#include "tabs_window.h"
#include "engines/BrowsePosition.h"
#include "engines/EngineOwner.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "mainwindow/tabs/mainWindTabs.h"
#ifndef VX_BENCH_NO_DELETER
#include "mainwindow/tabs/RecordDeleter.h"
#endif
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/SqlDatabase.h"
#include "platform/TabStrip.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>
#include <string>

namespace {

int kRows = 1'000'000;
using Clock = std::chrono::steady_clock;

class BenchWindow : public benchtabs::TabsWindow {
#ifndef VX_BENCH_NO_DELETER
public:
    // Run before the first slice of statements of a record deletion, and after each. The
    // slices wait for them: afterSlice is given to the deletion only when set as it
    // starts, so that the other deletions run as the program runs them.
    std::function<void()> beforeSlices, afterSlice;

protected:
    void runRecordDeletion(const std::shared_ptr<vx::RecordDeleter>& d) override {
        d->beforeSlices = [this] {
            if (beforeSlices)
                beforeSlices();
        };
        if (afterSlice)
            d->afterSlice = [this] {
                if (afterSlice)
                    afterSlice();
            };
        mainWindTabs::runRecordDeletion(d);
    }
#endif
};

std::shared_ptr<BenchWindow> gWindow;

void fillSearchList(vx::tablistbox& l) {
    std::uniform_int_distribution<long long> size(0, 5'000'000'000LL);
    benchtabs::addRandomRows(l, kRows, [&](int r, int, std::mt19937& rng) {
        l.setCellTag(r, 3, std::to_string(size(rng)));
        l.setCell(r, 8, "/home/user/folder/");
    });
}

void sortBy(benchmark::State& state, int column) {
    BenchWindow& w = *gWindow;
    const int index = w.openTab("search");
    vx::tablistbox& l = w.list(index);
    fillSearchList(l);
    int direction = 1;
    for (auto _ : state) {
        l.setSortedColumn(column);
        l.setColumnSortDirection(column, direction);
        const auto start = Clock::now();
        l.Sort();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        direction = -direction;
        QApplication::processEvents();
    }
    state.counters["rows"] = l.ListCount();
    l.DeleteAllRows();
    QApplication::processEvents();
}

void BM_SortSearchListByName(benchmark::State& state) { sortBy(state, 0); }
void BM_SortSearchListBySize(benchmark::State& state) { sortBy(state, 3); }
BENCHMARK(BM_SortSearchListByName)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSearchListBySize)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A catalogue of kRows rows on disk 1: 1,000 items in the root "/r/", the rest spread
// over 1,000 other folders.
vx::FileItem makeCatalogue(const std::filesystem::path& file) {
    std::filesystem::remove(file);
    vx::SqlDatabase db;
    db.setDatabasePath(file.string());
    db.CreateDatabaseFile();
    db.SQLExecute("create table paths(ppath varchar, name varchar, itype integer, disk integer, size double, "
                  "dcr double, dmd double, vis integer, mt varchar, mc varchar)");
    db.SQLExecute("create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, "
                  "dpath varchar)");
    db.SQLExecute("insert into disks values(1,'r','bench',1,'/','/r/')");
    db.BeginTransaction();
    vx::DatabaseRecord rec;
    for (int i = 0; i < kRows; ++i) {
        rec.clear();
        const bool root = i < 1000;
        rec.Column("ppath", root ? "/r/" : "/r/f" + std::to_string(i % 1000) + "/");
        rec.Column("name", "item " + std::to_string(i) + (i % 3 == 0 ? " O::/AP/::Brien" : ""));
        rec.IntegerColumn("itype", 0);
        rec.IntegerColumn("disk", 1);
        rec.DoubleColumn("size", i);
        db.InsertRecord("paths", rec);
    }
    db.Commit();
    db.Close();
    return *vx::FileItem::forPath(file.string());
}

// The event loop's longest waits during a deletion: in all, and those of its start and
// its end (before the first slice of statements began / from the list's update on).
struct Waits {
    double longest = 0, start = 0, end = 0;
    double keyPress = 0;  // the key press itself: the selection read before the dialog shows
    void add(const Waits& w) {
        longest = std::max(longest, w.longest), start = std::max(start, w.start), end = std::max(end, w.end);
        keyPress = std::max(keyPress, w.keyPress);
    }
    void report(benchmark::State& state, bool phases) const {
        state.counters["longest_event_loop_wait_ms"] = longest;
        state.counters["key_press_ms"] = keyPress;
        if (phases) {
            state.counters["start_wait_ms"] = start;
            state.counters["end_wait_ms"] = end;
        }
    }
};

// Control+Delete on the list's selection, the caution dialog answered OK (or Cancel), to
// the end of the deletion: its time is the iteration's. `afterSlice` runs after each
// slice of statements.
Waits pressDeleteAndWait(benchmark::State& state, BenchWindow& w, vx::tablistbox& l, bool cancel = false,
                         std::function<void()> afterSlice = nullptr) {
    vx::DialogScript::start({cancel ? vx::DialogScript::Reply::cancel() : vx::DialogScript::Reply::ok()});
    struct Wait {
        Clock::time_point from, to;
    };
    std::vector<Wait> waits;
    Clock::time_point lastTurn = Clock::now(), slicesBegin = Clock::time_point::max(),
                      listUpdated = Clock::time_point::max();
    const int rowsBefore = l.ListCount();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        waits.push_back({lastTurn, now});
        lastTurn = now;
        // The turn that took the deleted rows out of the list has just ended.
        if (listUpdated == Clock::time_point::max() && l.ListCount() != rowsBefore)
            listUpdated = lastTurn;
    });
#ifndef VX_BENCH_NO_DELETER
    w.beforeSlices = [&] { slicesBegin = Clock::now(); };
    w.afterSlice = afterSlice;
#endif
    tick.start(1);
    const auto start = Clock::now();
    w.tmpField_KeyDown(l, vx::KeyEvent{"\b", 51, false, false, true});
    Waits out;
    out.keyPress = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    vx::waitUntil([] { return vx::liveThreadCount() == 0; });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    tick.stop();
#ifndef VX_BENCH_NO_DELETER
    w.beforeSlices = nullptr;
    w.afterSlice = nullptr;
#endif
    vx::DialogScript::stop();
    for (const Wait& wait : waits) {
        const double ms = std::chrono::duration<double, std::milli>(wait.to - wait.from).count();
        out.longest = std::max(out.longest, ms);
        if (wait.to <= slicesBegin)
            out.start = std::max(out.start, ms);
        if (listUpdated != Clock::time_point::max() && wait.to >= listUpdated)
            out.end = std::max(out.end, ms);
    }
    return out;
}

void BM_DeleteThousandRecords(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / "vx_bench_tabs.vrx";
    const vx::FileItem cat = makeCatalogue(file);
    BenchWindow& w = *gWindow;
    const int index = w.openTab("browse");
    vx::tablistbox& l = w.list(index);
    Waits waits;
    for (auto _ : state) {
        // The root listing as a browse step leaves it, every item selected.
        l.DeleteAllRows();
        l.AddRow("..:<--");
        for (int i = 0; i < 1000; ++i) {
            const int r = l.AddRow("item " + std::to_string(i) + (i % 3 == 0 ? " O'Brien" : ""));
            l.setCell(r, 7, "/r/");
            l.setSelected(r, true);
        }
        l.b_brwDatabase = cat;
        l.b_diskNumero = 1;
        l.b_diskDD = "/";
        l.listedPath = vx::BrowsePosition{"vx_bench_tabs.vrx", "/r/"}.text();
        l.setListIndex(-1);
        for (int r = 1; r <= 1000; ++r)
            l.setSelected(r, true);
        waits.add(pressDeleteAndWait(state, w, l));
        state.PauseTiming();
        // Check and put the rows back for the next round.
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        db.Connect();
        auto rs = db.SQLSelect("SELECT count(*) FROM paths");
        state.counters["rows_left"] = rs ? double(rs->IdxField(1).IntegerValue()) : -1;
        rs.reset();
        db.BeginTransaction();
        vx::DatabaseRecord rec;
        for (int i = 0; i < 1000; ++i) {
            rec.clear();
            rec.Column("ppath", "/r/");
            rec.Column("name", "item " + std::to_string(i) + (i % 3 == 0 ? " O::/AP/::Brien" : ""));
            rec.IntegerColumn("itype", 0);
            rec.IntegerColumn("disk", 1);
            db.InsertRecord("paths", rec);
        }
        db.Commit();
        db.Close();
        state.ResumeTiming();
    }
    waits.report(state, false);
    std::filesystem::remove(file);
}
BENCHMARK(BM_DeleteThousandRecords)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A large selection: `flat` of `total` rows of disk 1 lie in one folder "/big/flat/",
// spread evenly through the table among rows of 100 other folders. The folder listing
// shows them all, all selected, and Control+Delete deletes them (time from the key
// press to the end of the deletion, the list's update included). The baseline is the one
// statement that deletes the same rows, on a copy of the same catalogue, in the same run.
std::filesystem::path flatCatalogue(int flat, int total) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("vx_bench_flat_" + std::to_string(flat) + "_" + std::to_string(total) + ".vrx");
    if (std::filesystem::exists(file))
        return file;
    vx::SqlDatabase db;
    db.setDatabasePath(file.string() + ".part");
    std::filesystem::remove(file.string() + ".part");
    db.CreateDatabaseFile();
    db.SQLExecute("create table paths(ppath varchar, name varchar, itype integer, disk integer, size double, "
                  "dcr double, dmd double, vis integer, mt varchar, mc varchar)");
    db.SQLExecute("create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, "
                  "dpath varchar)");
    db.SQLExecute("insert into disks values(1,'big','big',1,'/','/big/')");
    db.BeginTransaction();
    vx::DatabaseRecord rec;
    for (int i = 0; i < total; ++i) {
        const bool inFlat = (std::int64_t(i) + 1) * flat / total > std::int64_t(i) * flat / total;
        rec.clear();
        rec.Column("ppath", inFlat ? "/big/flat/" : "/big/other" + std::to_string(i % 100) + "/");
        rec.Column("name", "file " + std::to_string(i) + ".txt");
        rec.IntegerColumn("itype", 0);
        rec.IntegerColumn("disk", 1);
        rec.DoubleColumn("size", i);
        db.InsertRecord("paths", rec);
    }
    db.Commit();
    db.Close();
    std::filesystem::rename(file.string() + ".part", file);
    return file;
}

std::filesystem::path freshCopy(const std::filesystem::path& pristine) {
    const auto work = std::filesystem::temp_directory_path() / "vx_bench_flat_work.vrx";
    std::filesystem::copy_file(pristine, work, std::filesystem::copy_options::overwrite_existing);
    return work;
}

double rowsLeft(const std::filesystem::path& file) {
    vx::SqlDatabase db;
    db.setDatabasePath(file.string());
    db.Connect();
    auto rs = db.SQLSelect("SELECT count(*) FROM paths");
    return rs ? double(rs->IdxField(1).IntegerValue()) : -1;
}

// The folder listing of the flat folder of `work` in `l`, sorted by name as a browse
// list is shown, every row selected as the user selects a whole listing (one row at a
// time would cost the toolkit's selection the square of the rows).
void showFlatListing(vx::tablistbox& l, int flat, int total, const std::filesystem::path& work) {
    const vx::FileItem cat = *vx::FileItem::forPath(work.string());
    l.DeleteAllRows();
    l.AddRow("..:<--");
    for (int i = 0; i < total; ++i) {
        if ((std::int64_t(i) + 1) * flat / total > std::int64_t(i) * flat / total) {
            const int r = l.AddRow("file " + std::to_string(i) + ".txt");
            l.setCell(r, 7, "/big/flat/");
        }
    }
    l.b_brwDatabase = cat;
    l.b_diskNumero = 1;
    l.b_diskDD = "/";
    l.listedPath = vx::BrowsePosition{"vx_bench_flat_work.vrx", "/big/", "flat/"}.text();
    QApplication::processEvents();
    l.setSortedColumn(0);
    l.setColumnSortDirection(0, 1);
    l.Sort();
    QApplication::processEvents();
    static_cast<QTableView*>(vx::detail::widgetOf(l))->selectAll();
    QApplication::processEvents();
}

void BM_DeleteLargeSelection(benchmark::State& state) {
    const int flat = int(state.range(0)), total = int(state.range(1));
    const auto pristine = flatCatalogue(flat, total);
    BenchWindow& w = *gWindow;
    const int index = w.openTab("browse");
    vx::tablistbox& l = w.list(index);
    Waits waits;
    double left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto work = freshCopy(pristine);
        showFlatListing(l, flat, total, work);
        state.ResumeTiming();
        waits.add(pressDeleteAndWait(state, w, l));
        state.PauseTiming();
        left = rowsLeft(work);
        state.counters["list_rows_left"] = l.ListCount();
        state.ResumeTiming();
    }
    state.counters["rows_left"] = left;
    waits.report(state, true);
    l.DeleteAllRows();
    QApplication::processEvents();
}
BENCHMARK(BM_DeleteLargeSelection)
    ->Args({150'000, 210'152})
    ->Args({600'000, 840'000})
    ->Args({1'000'000, 1'000'000})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same key press on a large selection with the caution dialog answered Cancel:
// nothing is deleted, the key press alone is timed (the selection read before the
// dialog shows) with the event loop's longest wait.
void BM_DeleteKeyCancelled(benchmark::State& state) {
    const int flat = int(state.range(0)), total = int(state.range(1));
    const auto pristine = flatCatalogue(flat, total);
    BenchWindow& w = *gWindow;
    const int index = w.openTab("browse");
    vx::tablistbox& l = w.list(index);
    const auto work = freshCopy(pristine);
    showFlatListing(l, flat, total, work);
    Waits waits;
    for (auto _ : state)
        waits.add(pressDeleteAndWait(state, w, l, true));
    waits.report(state, false);
    state.counters["list_rows_left"] = l.ListCount();
    l.DeleteAllRows();
    QApplication::processEvents();
}
BENCHMARK(BM_DeleteKeyCancelled)
    ->Args({600'000, 840'000})
    ->Args({1'000'000, 1'000'000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#ifndef VX_BENCH_NO_DELETER
// A million selected rows, and another connection takes the catalogue (an exclusive
// lock, as a writer in another program holds it) after the deletion's third slice and
// keeps it to the end: the deletion is refused part-way. Time to the end of the deletion,
// its list update included, with the event loop's longest wait; the rows left in the
// catalogue, in the list, and selected in the list.
void BM_DeleteRefusedPartWay(benchmark::State& state) {
    const int flat = int(state.range(0)), total = int(state.range(1));
    const auto pristine = flatCatalogue(flat, total);
    BenchWindow& w = *gWindow;
    const int index = w.openTab("browse");
    vx::tablistbox& l = w.list(index);
    Waits waits;
    for (auto _ : state) {
        state.PauseTiming();
        const auto work = freshCopy(pristine);
        showFlatListing(l, flat, total, work);
        vx::SqlDatabase other;
        other.setDatabasePath(work.string());
        other.Connect();
        int slices = 0;
        state.ResumeTiming();
        waits.add(pressDeleteAndWait(state, w, l, false, [&] {
            if (++slices == 3)
                other.SQLExecute("BEGIN EXCLUSIVE");
        }));
        state.PauseTiming();
        other.SQLExecute("ROLLBACK");
        other.Close();
        state.counters["rows_left"] = rowsLeft(work) - (total - flat);
        state.counters["list_rows_left"] = l.ListCount() - 1;
        state.counters["list_rows_selected"] = l.SelCount();
        state.ResumeTiming();
    }
    waits.report(state, true);
    l.DeleteAllRows();
    QApplication::processEvents();
}
BENCHMARK(BM_DeleteRefusedPartWay)
    ->Args({1'000'000, 1'000'000})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

void BM_DeleteLargeSelectionOneStatement(benchmark::State& state) {
    const int flat = int(state.range(0)), total = int(state.range(1));
    const auto pristine = flatCatalogue(flat, total);
    double left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto work = freshCopy(pristine);
        state.ResumeTiming();
        const auto start = Clock::now();
        vx::SqlDatabase db;
        db.setDatabasePath(work.string());
        db.Connect();
        db.SQLExecute("DELETE FROM paths WHERE disk=1 AND ppath='/big/flat/'");
        db.Close();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        left = rowsLeft(work);
        state.ResumeTiming();
    }
    state.counters["rows_left"] = left;
}
BENCHMARK(BM_DeleteLargeSelectionOneStatement)
    ->Args({150'000, 210'152})
    ->Args({600'000, 840'000})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const int n = qEnvironmentVariableIntValue("VX_BENCH_ROWS"); n > 0)
        kRows = n;
    return benchtabs::runBenchmarks(argc, argv, gWindow);
}
