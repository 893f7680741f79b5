// Selecting every row of a large tab and closing a large sorted tab: how long the
// window's thread is held (the time of the key press or of the close, and the event
// loop's longest wait around it).
//
// A browse tab of a folder of 600,000 and 1,000,000 items, sorted by name as a folder is
// shown, gets Control+A as the list's key press (the application's menu takes it, as in
// the program); then a search tab of 1,000,000 and 3,000,000 hits (or a browse tab, every
// row selected), sorted by name so that the sort's working memory is kept, is closed by
// its close box while another tab stays open.
//
// Offscreen (the default) the toolkit's accessibility layer is off. To measure with a
// screen reader's bus, run on an X server under an accessibility bus with the layer on:
//   DISPLAY=:N QT_QPA_PLATFORM=xcb /work/shared/tools/run-atspi.sh exec.py ./bench_selection
// where exec.py executes its arguments (run-atspi.sh sets QT_LINUX_ACCESSIBILITY_ALWAYS_ON);
// the counter "heard" tells which way each ran. VX_BENCH_ROWS replaces the row counts.
#include <benchmark/benchmark.h>

#include "app/App.h"
#include "bench_support.h"
#include "tabs_window.h"
#include "engines/tablistbox.h"
#include "platform/Control_p.h"
#include "platform/Picture_p.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
int gRowsOverride = 0;

using BenchWindow = benchtabs::TabsWindow;

std::shared_ptr<BenchWindow> gWindow;

// A search tab of `rows` hits, as the search pass writes them (a picture for each), sorted
// by name.
vx::tablistbox& sortedSearchTab(int rows) {
    BenchWindow& w = *gWindow;
    vx::tablistbox& l = w.list(w.openTab("search"));
    std::uniform_int_distribution<long long> size(0, 5'000'000'000LL);
    const std::string location = "0::/x/x/::photos.vrx::/x/x/::1::/x/x/::/home/user::/x/x/::Backup disk::/x/x/::"
                                 "user::/x/x/::/";
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const vx::PicturePtr file = vx::picture_internal::makePicture(image), folder = vx::picture_internal::makePicture(image);
    benchtabs::addRandomRows(l, rows, [&](int r, int i, std::mt19937& rng) {
        l.setRowPicture(r, i % 7 == 0 ? folder : file);
        l.setCellTag(r, 1, "/");
        const long long bytes = size(rng);
        l.setCell(r, 3, std::to_string(bytes / 1024) + " KB");
        l.setCellTag(r, 3, std::to_string(bytes));
        l.setCell(r, 8, "/home/user/folder " + std::to_string(i % 97) + "/");
        l.setCellTag(r, 8, location);
    });
    benchtabs::sortByName(l);
    return l;
}

// A browse tab of a folder of `rows` items under its ".." row, sorted by name as a
// folder is shown: a list that takes a selection of many rows.
vx::tablistbox& sortedBrowseTab(int rows) {
    BenchWindow& w = *gWindow;
    vx::tablistbox& l = w.list(w.openTab("browse"));
    l.AddRow("..:<--");
    benchtabs::addRandomRows(l, rows, [&](int r, int i, std::mt19937&) {
        l.setCell(r, 2, std::to_string(i % 5000) + " KB");
        l.setCell(r, 7, "/big/flat/");
    });
    benchtabs::sortByName(l);
    return l;
}

// Whether the toolkit's accessibility layer is on: it is where a screen reader's bus is
// (run under an accessibility bus, on an X server), never offscreen.
void reportHeard(benchmark::State& state) {
    state.counters["heard"] = QAccessible::isActive() ? 1 : 0;
}

int rowsOf(const benchmark::State& state) { return gRowsOverride > 0 ? gRowsOverride : int(state.range(0)); }

// Control+A on the list as the user presses it: the time to the end of the press, and
// the event loop's longest wait from the press until it has caught up.
void BM_SelectAllRows(benchmark::State& state) {
    vx::tablistbox& l = sortedBrowseTab(rowsOf(state));
    auto* view = static_cast<QTableView*>(vx::detail::widgetOf(l));
    view->setFocus();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        l.setListIndex(0);
        QApplication::processEvents();
        state.ResumeTiming();
        benchsupport::LoopGapProbe gaps;
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
        QApplication::sendEvent(view, &press);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        for (int turn = 0; turn < 20; ++turn)
            QApplication::processEvents();
        longest = std::max(longest, gaps.worstMs());
        if (l.SelCount() != l.ListCount())
            state.SkipWithError("Control+A did not select every row");
    }
    state.counters["rows"] = l.ListCount();
    reportHeard(state);
    state.counters["longest_event_loop_wait_ms"] = longest;
    gWindow->strip().removeTab(gWindow->strip().tabCount() - 1);
    QApplication::processEvents();
}
BENCHMARK(BM_SelectAllRows)
    ->Arg(600'000)
    ->Arg(1'000'000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The close box of a sorted tab, another tab open beside it: the time from the close
// until the list's widget is gone, and the event loop's longest wait from the close until
// it has caught up; the resident memory the closed tab left
// behind. The third argument: 0 a search tab, 1 a browse tab with every row selected.
void BM_CloseSortedTab(benchmark::State& state) {
    // A tab stays open beside it, so that the close shows that tab as a user's close would.
    sortedSearchTab(10);
    double longest = 0;
    long rssBefore = 0, rssAfter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::processEvents();
        rssBefore = benchsupport::currentRssKb();
        vx::tablistbox& l = state.range(1) == 0 ? sortedSearchTab(rowsOf(state)) : sortedBrowseTab(rowsOf(state));
        QPointer<QWidget> view = vx::detail::widgetOf(l);
        if (state.range(1) != 0)
            static_cast<QTableView*>(view.data())->selectAll();
        QApplication::processEvents();
        state.ResumeTiming();
        benchsupport::LoopGapProbe gaps;
        const auto start = Clock::now();
        gWindow->strip().removeTab(gWindow->strip().tabCount() - 1);
        // The list's widget goes at the event loop's next turn, as it does in the program.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!view)
                loop.quit();
        });
        poll.start(0);
        loop.exec();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        poll.stop();
        for (int turn = 0; turn < 20; ++turn)
            QApplication::processEvents();
        longest = std::max(longest, gaps.worstMs());
        state.PauseTiming();
        // Whatever the close left to finish elsewhere has time to end before the memory is read.
        for (int turn = 0; turn < 50; ++turn) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        rssAfter = benchsupport::currentRssKb();
        state.ResumeTiming();
    }
    reportHeard(state);
    state.counters["longest_event_loop_wait_ms"] = longest;
    state.counters["rss_left_mb"] = double(rssAfter - rssBefore) / 1024.0;
    gWindow->strip().removeTab(gWindow->strip().tabCount() - 1);
    QApplication::processEvents();
}
BENCHMARK(BM_CloseSortedTab)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Args({3'000'000, 0})
    ->Args({3'000'000, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::offscreenUnlessAsked();
    gRowsOverride = qEnvironmentVariableIntValue("VX_BENCH_ROWS");
    return benchtabs::runBenchmarks(argc, argv, gWindow);
}
