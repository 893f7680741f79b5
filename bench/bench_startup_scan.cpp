// The start-up scan of the database folder: every catalogue file of a folder of 2,000 is
// opened for searching (no duplicates), with 500 catalogues already open from the
// defaults. Timed per whole scan; it runs before the first window shows.
//
// Start-up with a long default list: the preferences name 500 or 2,000 default
// catalogues; timed from reading the preferences (each default opened for searching,
// without duplicates) to the first main window open with its catalogue pane filled.
#include <benchmark/benchmark.h>

#include "app/App.h"
#include "bench_support.h"
#include "mainwindow/frame/mainWind.h"
#include "platform/FileItem.h"
#include "platform/ListBox.h"
#include "store/gfs.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kInFolder = 2000;
constexpr int kOpenBefore = 500;

const fs::path& folder() {
    static const fs::path p = [] {
        fs::path d = fs::temp_directory_path() / "vx-bench-scan";
        fs::remove_all(d);
        fs::create_directories(d / "defaults");
        for (int i = 0; i < kInFolder; ++i)
            std::ofstream(d / ("catalogue " + std::to_string(i) + ".vrx"));
        for (int i = 0; i < kOpenBefore; ++i)
            std::ofstream(d / "defaults" / ("default " + std::to_string(i) + ".vrx"));
        return d;
    }();
    return p;
}

void BM_DatabaseFolderScan(benchmark::State& state) {
    const auto scanned = vx::FileItem::forPath(folder().string());
    std::vector<vx::FileItem> defaults;
    for (int i = 0; i < kOpenBefore; ++i)
        defaults.push_back(*vx::FileItem::forPath((folder() / "defaults" / ("default " + std::to_string(i) + ".vrx")).string()));
    for (auto _ : state) {
        state.PauseTiming();
        vx::app application;
        application.databases = defaults;
        state.ResumeTiming();
        application.nacitavamDefFolder(*scanned);
        if (application.databases.size() != std::size_t(kInFolder + kOpenBefore))
            std::fprintf(stderr, "expected %d catalogues, got %zu\n", kInFolder + kOpenBefore,
                         application.databases.size());
    }
}
BENCHMARK(BM_DatabaseFolderScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// A preferences file naming `count` default catalogues (made once per count).
vx::FileItem preferencesWithDefaults(int count) {
    const fs::path d = folder() / ("list " + std::to_string(count));
    const fs::path prefs = d / "preferences";
    if (!fs::exists(prefs)) {
        fs::create_directories(d);
        vx::gfs::resetState();
        vx::app writer;
        for (int i = 0; i < count; ++i) {
            const fs::path f = d / ("default " + std::to_string(i) + ".vrx");
            std::ofstream(f.string());
            writer.defDatabases.push_back(*vx::FileItem::forPath(f.string()));
        }
        const auto file = vx::FileItem::forPath(prefs.string());
        writer.writePrefs(*file, false);  // the tables
        writer.writePrefs(*file, true);   // the default list
    }
    return *vx::FileItem::forPath(prefs.string());
}

void BM_StartupWithDefaultList(benchmark::State& state) {
    const int count = int(state.range(0));
    const vx::FileItem prefs = preferencesWithDefaults(count);
    for (auto _ : state) {
        state.PauseTiming();
        vx::gfs::resetState();
        auto application = std::make_unique<vx::app>();
        state.ResumeTiming();
        application->readPrefs(prefs);
        auto window = vx::mainWind::create();
        state.PauseTiming();
        const int rows = window->control<vx::ListBox>("datasList").ListCount();
        if (application->databases.size() != std::size_t(count) || rows != count)
            std::fprintf(stderr, "expected %d catalogues, got %zu and %d rows\n", count,
                         application->databases.size(), rows);
        window->close(true);
        window.reset();
        application.reset();
        state.ResumeTiming();
    }
    state.counters["defaults"] = count;
}
BENCHMARK(BM_StartupWithDefaultList)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

} // namespace

int main(int argc, char** argv) {
    benchsupport::offscreenUnlessAsked();
    QApplication qt(argc, argv);
    vx::DialogScript::start();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder());
    return 0;
}
