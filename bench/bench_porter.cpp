// Export and import of a 1,000,000-row catalogue, end to end through the import/export
// window and its threads on the offscreen platform, against the sqlite3 shell doing the
// same work in the same run:
//
//   BM_OpenWindow      the window opened for an export: the time until the catalogue's count
//                      has come, and max_gap_ms, the event loop's longest wait meanwhile
//   BM_ShellTabs       sqlite3 -cmd ".mode tabs" -cmd ".output F": one SELECT * FROM paths
//   BM_ExportXML       the window's export to the XML interchange file
//   BM_ExportTXT       the window's export to tab-separated text
//   BM_ShellImport     sqlite3 ".mode tabs" + ".import" of the shell's TXT file into a new
//                      catalogue with the paths table
//   BM_ImportXML       the window's import of the XML file into a new catalogue
//   BM_ImportOneDisk   the window's import of 90,000 records of one disk into a new catalogue
//   BM_ImportManyDisks the same for 30,000 disks of 2 records each (60,000 records): every
//                      disk takes its number under the write lock, and the goal is at most
//                      twice the time of the one disk's 90,000 (the line at the end)
//
// Each run of ours also reports max_gap_ms (the longest time the event loop went without a
// turn: how long the window can freeze) and stop_ms (a second run is stopped with OK after
// half a second: the time from the press to the thread's end). The last lines give the
// speed ratios against the shell (goals: exports 0.5, import 0.3) and the peak memory
// after a 100,000-row export and import and after the 1,000,000-row ones (flat: rows are
// streamed).
//
// The catalogue is made once into the system's temporary folder (VX_BENCH_DIR elsewhere).
//
// VX_BENCH_IMPORT_MEMORY=1000000x1 runs none of these: only the many-disks import of that
// many disks and records each, printing the resident memory before it and at its peak.

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "app/App.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "platform/WindowAccessor.h"
#include "porter/Xporter.h"
#include "porter/imPorter.h"
#include "porter/porterProgrW.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using benchsupport::peakRssKb;
using benchsupport::RatioReporter;
using benchsupport::waitFor;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& workDir() {
    static const fs::path dir = [] {
        const char* given = std::getenv("VX_BENCH_DIR");
        return given && *given ? fs::path(given) : fs::temp_directory_path();
    }();
    return dir;
}

std::string file(const std::string& name) { return (workDir() / name).string(); }

constexpr const char* kPathsTable =
    "CREATE TABLE paths(ppath varchar, name varchar, itype integer, disk integer, size double, dcr double, "
    "dmd double, vis integer, mt varchar, mc varchar)";

// `rows` paths rows over 20 disks, names of ordinary length, some with escaped apostrophes.
std::string ensureCatalogue(int rows) {
    const std::string path = file("vx_bench_porter_" + std::to_string(rows) + ".vrx");
    if (fs::exists(path))
        return path;
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    vx::SqlDatabase db;
    db.setDatabasePath(path);
    if (!db.CreateDatabaseFile())
        throw std::runtime_error("cannot create " + path);
    const int perDisk = rows / 20;
    const std::string sql =
        std::string(kPathsTable) +
        ";CREATE TABLE disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, dpath varchar);"
        "BEGIN;"
        "WITH RECURSIVE d(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM d WHERE n<20) "
        "INSERT INTO disks SELECT n, 'Volume '||n, '2026-01-01 Volume '||n, 2, '/', '/media/Volume '||n||'/' FROM d;"
        "WITH RECURSIVE i(n) AS (SELECT 0 UNION ALL SELECT n+1 FROM i WHERE n<" + std::to_string(rows - 1) + ") "
        "INSERT INTO paths SELECT "
        "'/media/Volume '||(n/" + std::to_string(perDisk) + "+1)||'/Projects/folder '||((n%" + std::to_string(perDisk) +
        ")/100)||'/', "
        "CASE WHEN n%10=3 THEN 'Bob::/AP/::s notes '||n||'.txt' ELSE 'document-'||n||'.pdf' END, "
        "CASE WHEN n%50=0 THEN 1 ELSE 0 END, n/" + std::to_string(perDisk) + "+1, (n%100000)*37, "
        "3600000000.0+n, 3700000000.0+n, CASE WHEN n%9=0 THEN 0 ELSE 1 END, "
        "CASE WHEN n%3=0 THEN 'PDF ' ELSE ' ' END, CASE WHEN n%3=0 THEN 'prvw' ELSE ' ' END FROM i;"
        "COMMIT;";
    if (!db.SQLExecute(sql))
        throw std::runtime_error("cannot fill the catalogue: " + db.ErrorMessage());
    db.Close();
    return path;
}

// An interchange file as the export writes it: `disks` disks of `perDisk` records each,
// every disk line before the first record. Written as it is made: a million disks' file is
// some 300 MB, which would otherwise be the run's peak memory.
std::string ensureDisksXml(int disks, int perDisk) {
    const std::string path = file("vx_bench_porter_" + std::to_string(disks) + "x" + std::to_string(perDisk) + ".xml");
    if (fs::exists(path))
        return path;
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    bool written = true;
    auto put = [&](const std::string& text) {
        written = written && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    };
    put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n\n\n\n<database version=\"2\">\n"
        "\n\n\n\t<disks>\n");
    for (int d = 1; d <= disks; ++d)
        put("\n\t\t<drecord disk=\"" + std::to_string(d) + "\" dname=\"Volume " + std::to_string(d) +
            "\" dtype=\"2\" dd=\"/\" dpath=\"/media/Volume " + std::to_string(d) + "/\"/>");
    put("\n\n\t</disks>\n\n\t\n\n\t<paths>\n");
    for (int d = 1; d <= disks; ++d)
        for (int i = 0; i < perDisk; ++i)
            put("\t\t<record ppath=\"/media/Volume " + std::to_string(d) + "/Projects/folder " +
                std::to_string(i / 100) + "/\" name=\"document-" + std::to_string(i) + ".pdf\" itype=\"0\" disk=\"" +
                std::to_string(d) + "\" size=\"" + std::to_string(i * 37) + "\" dcr=\"3600000000\" dmd=\"3700000000\" "
                "vis=\"1\" mt=\"PDF \" mc=\"prvw\"/>\n");
    put("\n\t</paths>\n\n\t\n\n</database>\n");
    if (std::fclose(f) != 0 || !written) {
        fs::remove(part);
        throw std::runtime_error("cannot write " + path);
    }
    fs::rename(part, path);
    return path;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double runShell(const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start("sqlite3", args);
    p.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// ---- one job through the window ------------------------------------------------------------

struct JobRun {
    double seconds = 0;
    double maxGapMs = 0;
    double stopMs = 0;  // with stopAfter: OK pressed to the thread's end
    std::string finalText;
};

enum class Job { ExportXML, ExportTXT, ImportXML };

// Opens the window as the menu command does, answers its dialogs and presses OK; with
// `stopAfter` presses OK again after that long and measures how soon the thread ends.
JobRun runJob(Job job, const std::string& catalogue, const std::string& other, double stopAfter = 0) {
    JobRun result;
    auto& app = vx::App();
    app.databases.clear();
    if (job != Job::ImportXML)
        app.databases.push_back(*vx::FileItem::forPath(catalogue));
    if (job == Job::ImportXML) {
        app._dbPorterimportfromXML_Action();
        fs::remove(other);
    } else {
        job == Job::ExportXML ? app._dbPorterexporttoXML_Action() : app._dbPorterexporttoTXT_Action();
    }
    auto w = vx::existingInstance<class vx::porterProgrW>();
    // The window counts the catalogue's rows after it shows; a choice needs the count.
    waitFor([&] { return w->dbsum.size() == app.databases.size(); });
    if (job == Job::ImportXML) {
        // "new": the catalogue `other`, then the file to read (`catalogue` is the XML).
        w->importOption(1).setValue(true);
        vx::DialogScript::push(vx::DialogScript::Reply::choose(other));
        vx::DialogScript::push(vx::DialogScript::Reply::choose(catalogue));
    } else {
        fs::remove(other);  // a new file, as a user's export usually writes
        w->dbPopList().setListIndex(0);
        vx::DialogScript::push(vx::DialogScript::Reply::choose(other));
    }

    benchsupport::GapProbe probe;
    const auto t0 = Clock::now();
    w->PushButton_ok().push();
    probe.start();
    auto running = [&] { return (w->xp && w->xp->running()) || (w->ip && w->ip->running()); };
    if (stopAfter > 0) {
        waitFor([&] { return seconds(t0, Clock::now()) >= stopAfter; });
        const auto pressed = Clock::now();
        w->PushButton_ok().push();
        waitFor([&] { return !running(); });
        result.stopMs = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    }
    waitFor([&] { return !running(); });
    const auto t1 = Clock::now();
    probe.stop();
    result.seconds = seconds(t0, t1);
    result.maxGapMs = probe.maxGapMs();
    if (!w->isClosed()) {
        result.finalText = job == Job::ImportXML ? w->porterText1().text() : w->porterText().text();
        w->PushButton_ok().push();
    }
    QApplication::processEvents();
    return result;
}

const int kRows = 1'000'000;

const std::string& cat() {
    static const std::string c = ensureCatalogue(kRows);
    return c;
}

void BM_ShellTabs(benchmark::State& state) {
    const std::string out = file("vx_bench_porter_shell.txt");
    for (auto _ : state)
        state.SetIterationTime(
            runShell({"-cmd", ".mode tabs", "-cmd", QString::fromStdString(".output " + out),
                      QString::fromStdString(cat()), "SELECT * FROM paths"}));
    state.SetItemsProcessed(static_cast<std::int64_t>(kRows) * state.iterations());
}

void BM_Export(benchmark::State& state, Job job) {
    const std::string out = file(job == Job::ExportXML ? "vx_bench_porter.xml" : "vx_bench_porter.txt");
    double gap = 0;
    for (auto _ : state) {
        const JobRun r = runJob(job, cat(), out);
        if (r.finalText.find("Finished") == std::string::npos) {
            state.SkipWithError(("export failed: " + r.finalText).c_str());
            return;
        }
        gap = std::max(gap, r.maxGapMs);
        state.SetIterationTime(r.seconds);
    }
    const JobRun stopped = runJob(job, cat(), file("vx_bench_porter_stopped"), 0.5);
    state.counters["max_gap_ms"] = std::max(gap, stopped.maxGapMs);
    state.counters["stop_ms"] = stopped.stopMs;
    state.SetItemsProcessed(static_cast<std::int64_t>(kRows) * state.iterations());
}

void BM_ShellImport(benchmark::State& state) {
    const std::string in = file("vx_bench_porter_shell.txt");
    if (!fs::exists(in))
        runShell({"-cmd", ".mode tabs", "-cmd", QString::fromStdString(".output " + in), QString::fromStdString(cat()),
                  "SELECT * FROM paths"});
    const std::string db = file("vx_bench_porter_shellimport.vrx");
    for (auto _ : state) {
        fs::remove(db);
        state.SetIterationTime(runShell({"-cmd", kPathsTable, "-cmd", ".mode tabs", QString::fromStdString(db),
                                         QString::fromStdString(".import " + in + " paths")}));
    }
    fs::remove(db);
    state.SetItemsProcessed(static_cast<std::int64_t>(kRows) * state.iterations());
}

void BM_ImportXML(benchmark::State& state) {
    const std::string xml = file("vx_bench_porter.xml");
    if (!fs::exists(xml))
        runJob(Job::ExportXML, cat(), xml);
    const std::string db = file("vx_bench_porter_import.vrx");
    double gap = 0;
    for (auto _ : state) {
        const JobRun r = runJob(Job::ImportXML, xml, db);
        if (r.finalText.find("Finished") == std::string::npos) {
            state.SkipWithError(("import failed: " + r.finalText).c_str());
            return;
        }
        gap = std::max(gap, r.maxGapMs);
        state.SetIterationTime(r.seconds);
    }
    const JobRun stopped = runJob(Job::ImportXML, xml, db, 0.5);
    fs::remove(db);
    state.counters["max_gap_ms"] = std::max(gap, stopped.maxGapMs);
    state.counters["stop_ms"] = stopped.stopMs;
    state.SetItemsProcessed(static_cast<std::int64_t>(kRows + 20) * state.iterations());
}

// An import of `disks` disks of `perDisk` records each into a new catalogue.
void BM_ImportDisks(benchmark::State& state, int disks, int perDisk) {
    const std::string xml = ensureDisksXml(disks, perDisk);
    const std::string db = file("vx_bench_porter_disks.vrx");
    const std::string finished = "Finished - " + std::to_string(disks * (perDisk + 1)) + " records imported";
    double gap = 0;
    for (auto _ : state) {
        const JobRun r = runJob(Job::ImportXML, xml, db);
        if (r.finalText != finished) {
            state.SkipWithError(("import failed: " + r.finalText).c_str());
            return;
        }
        gap = std::max(gap, r.maxGapMs);
        state.SetIterationTime(r.seconds);
    }
    fs::remove(db);
    state.counters["max_gap_ms"] = gap;
    state.SetItemsProcessed(static_cast<std::int64_t>(disks) * (perDisk + 1) * state.iterations());
}

// Opening the window for "Export to XML ..." with the catalogue offered: the time from
// the menu command until the catalogue's count has come (its prompt can be shown), and
// max_gap_ms, the longest time the event loop went without a turn meanwhile.
void BM_OpenWindow(benchmark::State& state) {
    auto& app = vx::App();
    app.databases = {*vx::FileItem::forPath(cat())};
    double gap = 0;
    for (auto _ : state) {
        benchsupport::LoopGapProbe probe;
        const auto t0 = Clock::now();
        app._dbPorterexporttoXML_Action();
        auto w = vx::existingInstance<class vx::porterProgrW>();
        waitFor([&] { return !w->dbsum.empty(); });
        state.SetIterationTime(seconds(t0, Clock::now()));
        gap = std::max(gap, probe.worstMs());
        w->PushButton_cancel().push();
        waitFor([] { return !vx::existingInstance<class vx::porterProgrW>() && vx::liveThreadCount() == 0; });
    }
    state.counters["max_gap_ms"] = gap;
    app.databases.clear();
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::offscreenUnlessAsked();
    QApplication qapp(argc, argv);
    vx::app application;
    benchsupport::prepare(application);
    vx::installPorterWindow();

    // VX_BENCH_IMPORT_MEMORY=DxR: only the resident memory of the window's import of D disks
    // of R records each into a new catalogue, before it and at its peak (the file is made
    // first, and kept in the folder for the next run).
    if (const char* given = std::getenv("VX_BENCH_IMPORT_MEMORY"); given && *given) {
        int disks = 0, perDisk = 0;
        if (std::sscanf(given, "%dx%d", &disks, &perDisk) != 2 || disks <= 0 || perDisk <= 0) {
            std::fprintf(stderr, "VX_BENCH_IMPORT_MEMORY: DISKSxRECORDS, such as 1000000x1\n");
            return 1;
        }
        const std::string xml = ensureDisksXml(disks, perDisk);
        const std::string db = file("vx_bench_porter_disks.vrx");
        benchsupport::resetPeakRss();
        const long before = benchsupport::currentRssKb();
        const JobRun r = runJob(Job::ImportXML, xml, db);
        const long peak = benchsupport::peakRssSinceResetKb();
        fs::remove(db);
        std::printf("import of %d disks x %d records (%.1f s): resident %.1f MiB before, peak %.1f MiB; %s\n", disks,
                    perDisk, r.seconds, before / 1024.0, peak / 1024.0, r.finalText.c_str());
        return 0;
    }

    // Memory first: a tenth of the rows, then all of them.
    {
        const std::string small = ensureCatalogue(kRows / 10);
        const long before = peakRssKb();
        runJob(Job::ExportXML, small, file("vx_bench_porter_mem.xml"));
        runJob(Job::ImportXML, file("vx_bench_porter_mem.xml"), file("vx_bench_porter_mem.vrx"));
        const long afterSmall = peakRssKb();
        runJob(Job::ExportXML, cat(), file("vx_bench_porter_mem.xml"));
        runJob(Job::ImportXML, file("vx_bench_porter_mem.xml"), file("vx_bench_porter_mem.vrx"));
        const long afterLarge = peakRssKb();
        std::printf("peak RSS: %ld KB before, %ld KB after %d rows out and in, %ld KB after %d rows out and in\n",
                    before, afterSmall, kRows / 10, afterLarge, kRows);
        fs::remove(file("vx_bench_porter_mem.xml"));
        fs::remove(file("vx_bench_porter_mem.vrx"));
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("BM_OpenWindow", BM_OpenWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RegisterBenchmark("BM_ShellTabs", BM_ShellTabs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_ExportXML", [](benchmark::State& s) { BM_Export(s, Job::ExportXML); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_ExportTXT", [](benchmark::State& s) { BM_Export(s, Job::ExportTXT); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_ShellImport", BM_ShellImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_ImportXML", BM_ImportXML)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_ImportOneDisk", [](benchmark::State& s) { BM_ImportDisks(s, 1, 90'000); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_ImportManyDisks", [](benchmark::State& s) { BM_ImportDisks(s, 30'000, 2); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto ratio = [&](const char* base, const char* ours, const char* goal) {
        const auto b = reporter.seconds.find(base), o = reporter.seconds.find(ours);
        if (b != reporter.seconds.end() && o != reporter.seconds.end() && o->second > 0)
            std::printf("%s: %.3f s, %s %.3f s, speed ratio %.2f (goal %s)\n", ours, o->second, base, b->second,
                        b->second / o->second, goal);
    };
    ratio("BM_ShellTabs", "BM_ExportXML", "0.5");
    ratio("BM_ShellTabs", "BM_ExportTXT", "0.5");
    ratio("BM_ShellImport", "BM_ImportXML", "0.3");
    // Many disks against one: the time of 30,000 disks x 2 records over one disk's 90,000.
    {
        const auto one = reporter.seconds.find("BM_ImportOneDisk"), many = reporter.seconds.find("BM_ImportManyDisks");
        if (one != reporter.seconds.end() && many != reporter.seconds.end() && one->second > 0)
            std::printf("BM_ImportManyDisks: %.3f s, BM_ImportOneDisk %.3f s, time ratio %.2f (goal at most 2)\n",
                        many->second, one->second, many->second / one->second);
    }
    for (const char* f : {"vx_bench_porter.xml", "vx_bench_porter.txt", "vx_bench_porter_shell.txt",
                          "vx_bench_porter_stopped", "vx_bench_porter_1x90000.xml", "vx_bench_porter_30000x2.xml"})
        fs::remove(file(f));
    benchmark::Shutdown();
    return 0;
}
