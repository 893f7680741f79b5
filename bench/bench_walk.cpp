// Listing speed over a generated tree of 200,000 files (bench/make_tree.sh, kept under
// /tmp and reused). The walk is the one a listing makes with FileItem: a counting pass
// that tests only the folder flag, then a depth-first pass that reads, per item, the
// name, type, parent path, size with resource fork, both dates, visibility and the Mac
// codes. `find -printf '%s %T@ %p\n'` over the same tree is timed in the same run, and
// the ratio of the two is printed at the end.
//
// VX_BENCH_TREE names another tree to walk instead.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileItem.h"

namespace {

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

const std::string& treePath() {
    static const std::string path = [] {
        if (const char* given = std::getenv("VX_BENCH_TREE"); given && *given)
            return std::string(given);
        std::string script = __FILE__;
        script = script.substr(0, script.rfind('/') + 1) + "make_tree.sh";
        std::string out;
        if (FILE* p = ::popen(("sh " + shellQuote(script)).c_str(), "r")) {
            char buf[4096];
            while (std::fgets(buf, sizeof buf, p))
                out += buf;
            ::pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }();
    return path;
}

// ---- the walk as the listing makes it ------------------------------------------------

void countItems(const vx::FileItem& item, std::int64_t& total) {
    ++total;
    if (!item.Directory())
        return;
    const int n = item.Count();
    for (int i = 1; i <= n; ++i)
        if (auto child = item.TrueItem(i))
            countItems(*child, total);
}

struct Sink {
    std::int64_t items = 0;
    double sum = 0;
    std::size_t bytes = 0;
};

void listItem(const vx::FileItem& item, Sink& sink) {
    ++sink.items;
    const int itype = item.Alias() ? 2 : item.Directory() ? 1 : 0;
    const std::string display = item.DisplayName();
    const std::string name = item.Name();
    const std::string ppath = item.Parent()->AbsolutePath();
    double size = 0;
    if (itype != 1)
        size = static_cast<double>(item.Length() + item.ResourceForkLength());
    const auto created = item.CreationDate();
    const auto modified = item.ModificationDate();
    const double dcr = created ? created->TotalSeconds() : 0;
    const double dmd = modified ? modified->TotalSeconds() : 0;
    const int vis = item.Visible() ? 1 : 0;
    const std::string mt = item.MacType();
    const std::string mc = item.MacCreator();
    sink.sum += size + dcr + dmd + vis + itype;
    sink.bytes += display.size() + name.size() + ppath.size() + mt.size() + mc.size();

    if (itype != 1 || item.VirtualMountPoint())
        return;
    const int n = item.Count();
    for (int i = 1; i <= n; ++i)
        if (auto child = item.TrueItem(i))
            listItem(*child, sink);
}

// Items below the root, the root not included, as the listing counts them.
std::int64_t countPass(const vx::FileItem& root) {
    std::int64_t total = 0;
    const int n = root.Count();
    for (int i = 1; i <= n; ++i)
        if (auto child = root.TrueItem(i))
            countItems(*child, total);
    return total;
}

Sink listPass(const vx::FileItem& root) {
    Sink sink;
    const int n = root.Count();
    for (int i = 1; i <= n; ++i)
        if (auto child = root.TrueItem(i))
            listItem(*child, sink);
    return sink;
}

std::optional<vx::FileItem> rootOrSkip(benchmark::State& state) {
    auto root = vx::FileItem::forPath(treePath());
    if (treePath().empty() || !root || !root->Directory()) {
        state.SkipWithError("no tree to walk (bench/make_tree.sh failed?)");
        return std::nullopt;
    }
    return root;
}

void BM_CountPass(benchmark::State& state) {
    const auto root = rootOrSkip(state);
    if (!root)
        return;
    std::int64_t items = 0;
    for (auto _ : state) {
        items = countPass(*root);
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(items * state.iterations());
    state.counters["items"] = static_cast<double>(items);
}

void BM_ListingWalk(benchmark::State& state) {
    const auto root = rootOrSkip(state);
    if (!root)
        return;
    std::int64_t items = 0;
    for (auto _ : state) {
        items = countPass(*root);
        const Sink sink = listPass(*root);
        benchmark::DoNotOptimize(sink.sum);
        benchmark::DoNotOptimize(sink.bytes);
        if (sink.items != items)
            state.SkipWithError("the listing walk met another number of items than the count");
    }
    state.SetItemsProcessed(items * state.iterations());
    state.counters["items"] = static_cast<double>(items);
}

void BM_FindPrintf(benchmark::State& state) {
    if (treePath().empty()) {
        state.SkipWithError("no tree to walk");
        return;
    }
    const std::string command = "find " + shellQuote(treePath()) + " -printf '%s %T@ %p\\n' >/dev/null";
    std::int64_t items = 0;
    if (const auto root = vx::FileItem::forPath(treePath()))
        items = countPass(*root) + 1;  // find lists the root too
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("find failed");
    }
    state.SetItemsProcessed(items * state.iterations());
}

BENCHMARK(BM_CountPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ListingWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's real time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto walk = reporter.seconds.find("BM_ListingWalk/min_time:2.000/real_time");
    const auto find = reporter.seconds.find("BM_FindPrintf/min_time:2.000/real_time");
    if (walk != reporter.seconds.end() && find != reporter.seconds.end() && find->second > 0)
        std::printf("tree %s: listing walk %.3f s, find %.3f s, walk/find = %.2f\n", treePath().c_str(),
                    walk->second, find->second, walk->second / find->second);
    benchmark::Shutdown();
    return 0;
}
