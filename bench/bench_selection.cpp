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
#include "engines/EngineOwner.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "mainwindow/tabs/mainWindTabs.h"
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Picture_p.h"
#include "platform/TabStrip.h"
#include "platform/Window.h"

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

class BenchWindow : public vx::Window, public vx::EngineOwner, public vx::mainWindTabs {
public:
    BenchWindow() {
        setSize(800, 550);
        addControl<vx::StaticText>("info", vx::Rect{183, 55, 588, 18});
        addControl<vx::Canvas>("Canvas1bg", vx::Rect{145, 84, 20, 20}).setVisible(false);
        addControl<vx::TabStrip>("CustomTabPanelTabs1", vx::Rect{177, 84, 600, 27},
                                 vx::LockLeft | vx::LockTop | vx::LockRight);
        addControl<vx::PagePanel>("PagePanel1", vx::Rect{177, 111, 600, 419},
                                  vx::LockLeft | vx::LockTop | vx::LockRight | vx::LockBottom);
        createTabTemplates();
        bindTabStripEvents();
    }
    vx::TabStrip& strip() { return control<vx::TabStrip>("CustomTabPanelTabs1"); }
    vx::tablistbox& list(int i) { return member<vx::tablistbox>("tmpField", i); }
    int openTab(const std::string& kind) {
        strip().appendTab(kind, nullptr, true, kind);
        return strip().tabCount();
    }

    bool ownerVisible() const override { return true; }
    vx::PicturePtr caserPicture() const override { return nullptr; }
    vx::PicturePtr searchModePicture() const override { return nullptr; }
    std::string searchFieldText() const override { return {}; }
    bool spotlightOption() const override { return false; }
    std::string getParentPath(const std::string& p, vx::tablistbox& l) override {
        return mainWindTabs::getParentPath(p, l);
    }
    void getMothers(vx::tablistbox& l) override { mainWindTabs::getMothers(l); }
    void redrawOwner() override {}
    bool ownerClosed() const override { return isClosed(); }

protected:
    vx::Window& tabsWindow() override { return *this; }
    std::shared_ptr<vx::EngineOwner> tabsEngineOwner() override {
        return std::dynamic_pointer_cast<BenchWindow>(shared_from_this());
    }
    std::string getPhrase() override { return "name LIKE '%x%'"; }
    bool tabsWindowActive() const override { return true; }
    std::string tabsDefaultStatusText() const override { return {}; }
    void runSearchThread(const std::shared_ptr<vx::searchRobot>&) override {}
};

std::shared_ptr<BenchWindow> gWindow;

// A search tab of `rows` hits, as the search pass writes them (a picture for each), sorted
// by name.
vx::tablistbox& sortedSearchTab(int rows) {
    BenchWindow& w = *gWindow;
    vx::tablistbox& l = w.list(w.openTab("search"));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<long long> size(0, 5'000'000'000LL);
    const std::string location = "0::/x/x/::photos.vrx::/x/x/::1::/x/x/::/home/user::/x/x/::Backup disk::/x/x/::"
                                 "user::/x/x/::/";
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const vx::PicturePtr file = vx::picture_internal::makePicture(image), folder = vx::picture_internal::makePicture(image);
    std::string name(12, 'a');
    for (int i = 0; i < rows; ++i) {
        for (char& c : name)
            c = static_cast<char>(letter(rng));
        const int r = l.AddRow(name + ".txt");
        l.setRowPicture(r, i % 7 == 0 ? folder : file);
        l.setCellTag(r, 1, "/");
        const long long bytes = size(rng);
        l.setCell(r, 3, std::to_string(bytes / 1024) + " KB");
        l.setCellTag(r, 3, std::to_string(bytes));
        l.setCell(r, 8, "/home/user/folder " + std::to_string(i % 97) + "/");
        l.setCellTag(r, 8, location);
    }
    QApplication::processEvents();
    l.setSortedColumn(0);
    l.setColumnSortDirection(0, 1);
    l.Sort();
    QApplication::processEvents();
    return l;
}

// A browse tab of a folder of `rows` items under its ".." row, sorted by name as a
// folder is shown: a list that takes a selection of many rows.
vx::tablistbox& sortedBrowseTab(int rows) {
    BenchWindow& w = *gWindow;
    vx::tablistbox& l = w.list(w.openTab("browse"));
    l.AddRow("..:<--");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string name(12, 'a');
    for (int i = 0; i < rows; ++i) {
        for (char& c : name)
            c = static_cast<char>(letter(rng));
        const int r = l.AddRow(name + ".txt");
        l.setCell(r, 2, std::to_string(i % 5000) + " KB");
        l.setCell(r, 7, "/big/flat/");
    }
    QApplication::processEvents();
    l.setSortedColumn(0);
    l.setColumnSortDirection(0, 1);
    l.Sort();
    QApplication::processEvents();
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
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto application = std::make_unique<vx::app>();
    gWindow = std::make_shared<BenchWindow>();
    gWindow->open();
    QApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWindow->close();
    gWindow.reset();
    application.reset();
    return 0;
}
