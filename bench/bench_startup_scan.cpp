// The start-up scan of the database folder: every catalogue file of a folder of 2,000 is
// opened for searching (no duplicates), with 500 catalogues already open from the
// defaults. Timed per whole scan; it runs before the first window shows.
#include <benchmark/benchmark.h>

#include "app/App.h"
#include "platform/FileItem.h"

#include <QCoreApplication>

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder());
    return 0;
}
