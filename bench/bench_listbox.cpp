// List box figures: filling a shown list with 1,000,000 search-result rows from a
// cooperative thread that yields after every row (time, and memory per row from the
// process's resident size), and sorting those rows by a numeric hidden value through
// a row-comparison callback. Then a sort by each column under the search list's rules
// (numeric keys for size and dates, the list's text order elsewhere) and by name under
// the browse list's (a comparison callback that gives the text order), each with the
// longest time the window could not paint meanwhile; and the same at 3,000,000 rows,
// then the first sort of a list just filled with 3,000,000 hits by name, path and size
// (VX_BENCH_3M=0 leaves those out).
#include <benchmark/benchmark.h>

#include "platform/ListBox.h"
#include "platform/Picture_p.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// VX_BENCH_ROWS overrides the row count for quick runs.
int kRows = 1'000'000;
using Clock = std::chrono::steady_clock;

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

struct Bench {
    std::shared_ptr<vx::Window> window;
    vx::ListBox* list = nullptr;
    vx::PicturePtr file, folder, alias;
    std::size_t textBytes = 0;
    bool filled = false;
};

Bench& bench() {
    static Bench b;
    return b;
}

// Adds hit `i` as the search pass does: one row, its cells and hidden values, its
// picture. Gives the bytes of its texts.
std::size_t addHit(Bench& b, int i, std::mt19937& rng) {
    vx::ListBox& l = *b.list;
    static const std::string location =
        "0::/x/x/::photos.vrx::/x/x/::1::/x/x/::/home/user::/x/x/::Backup disk::/x/x/::user::/x/x/::/";
    static const char* const kinds[] = {"JPEG", "PNG", "TIFF", "HEIC", "RAW"};
    const std::string name = "IMG_" + std::to_string(20230000 + i) + ".jpg";
    const long size = long(rng() % 50'000'000);
    const std::string sizeTag = std::to_string(size);
    const std::string sizeText = std::to_string(size / 1024) + " KB";
    const std::string modTag = std::to_string(3'000'000'000L + long(rng() % 700'000'000));
    const std::string crTag = std::to_string(3'000'000'000L + long(rng() % 700'000'000));
    const std::string date = "12/04/2023 15:30:45";
    const std::string path = "/home/user/photos/" + std::to_string(2000 + i % 24) + "/album " +
                             std::to_string(i % 97) + "/";
    const std::string fsName = i % 10 == 0 ? name + ":orig" : std::string();

    const int r = l.AddRow(name);
    l.setCellTag(r, 0, fsName);
    l.setRowPicture(r, i % 7 == 0 ? b.folder : (i % 13 == 0 ? b.alias : b.file));
    l.setCellTag(r, 1, "/");
    l.setCellTag(r, 2, "1");
    l.setCell(r, 3, sizeText);
    l.setCellTag(r, 3, sizeTag);
    l.setCell(r, 4, date);
    l.setCellTag(r, 4, modTag);
    l.setCell(r, 5, date);
    l.setCellTag(r, 5, crTag);
    l.setCell(r, 6, kinds[i % 5]);
    l.setCell(r, 7, "8BIM");
    l.setCell(r, 8, path);
    l.setCellTag(r, 8, location);
    return name.size() + fsName.size() + 2 + sizeText.size() + sizeTag.size() + 2 * date.size() + modTag.size() +
           crTag.size() + 8 + path.size() + location.size();
}

// Fills the list as the search pass does: one row per hit, its cells and hidden
// values, its picture, and a yield after the row.
class Filler : public vx::Thread {
public:
    Filler(Bench& b, int from, int to) : b_(b), from_(from), to_(to) {}

protected:
    void Event_Run() override {
        std::mt19937 rng(11 + unsigned(from_));
        std::size_t bytes = 0;
        for (int i = from_; i < to_; ++i) {
            bytes += addHit(b_, i, rng);
            vx::CooperativeYield();
        }
        b_.textBytes = bytes;
    }

private:
    Bench& b_;
    int from_, to_;
};

void BM_ListFillFromThread(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        QApplication::processEvents();
        const long before = residentBytes();
        const auto start = Clock::now();
        auto filler = std::make_shared<Filler>(b, 0, kRows);
        filler->Run();
        vx::waitUntil([&] { return !filler->running(); });
        QApplication::processEvents();  // the last batch reaches the view and is painted
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        const long grown = residentBytes() - before;
        state.counters["rows"] = b.list->ListCount();
        state.counters["rss_bytes_per_row"] = double(grown) / kRows;
        state.counters["text_bytes_per_row"] = double(b.textBytes) / kRows;
        state.counters["overhead_bytes_per_row"] = double(grown - long(b.textBytes)) / kRows;
        state.counters["rows_per_s"] = kRows / seconds;
    }
    b.filled = true;
}
BENCHMARK(BM_ListFillFromThread)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The number at the start of a text: whole numbers (the "-0" form of the hidden
// values) take the quick path, anything with a fraction or exponent the full parse.
double numberAt(std::string_view t) {
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative || (!t.empty() && t[0] == '+'))
        ++i;
    long long whole = 0;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < 18) {
        whole = whole * 10 + (t[i++] - '0');
        ++digits;
    }
    if (i == t.size() || (t[i] != '.' && t[i] != 'e' && t[i] != 'E' && (t[i] < '0' || t[i] > '9')))
        return double(negative ? -whole : whole);
    double v = 0;
    std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), t.data() + t.size(), v);
    return v;
}

// The search list's rule for its numeric columns: 1 when the first key is larger,
// -1 otherwise (equal keys included).
bool compareNumeric(vx::ListBox& l, int a, int b, int column, int& result) {
    result = numberAt(l.CellTagView(a, column)) > numberAt(l.CellTagView(b, column)) ? 1 : -1;
    return true;
}

void BM_ListSortByNumericTag(benchmark::State& state) {
    Bench& b = bench();
    if (!b.filled) {
        state.SkipWithError("the fill benchmark did not run");
        return;
    }
    b.list->CompareRows = compareNumeric;
    int turn = 0;
    for (auto _ : state) {
        // Alternate between two unrelated keys so that every sort starts from an order
        // that is random for its key.
        const int column = turn++ % 2 ? 4 : 3;
        b.list->setSortedColumn(column);
        b.list->setColumnSortDirection(column, turn % 3 ? 1 : -1);
        const auto start = Clock::now();
        b.list->Sort();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        QApplication::processEvents();
    }
    state.counters["rows"] = b.list->ListCount();
}
BENCHMARK(BM_ListSortByNumericTag)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same order through the key callback: one call per row.
void BM_ListSortByNumericKey(benchmark::State& state) {
    Bench& b = bench();
    if (!b.filled) {
        state.SkipWithError("the fill benchmark did not run");
        return;
    }
    b.list->CompareRows = compareNumeric;
    b.list->SortKey = [](vx::ListBox& l, int row, int column, double& key) {
        key = numberAt(l.CellTagView(row, column));
        return true;
    };
    int turn = 0;
    for (auto _ : state) {
        const int column = turn++ % 2 ? 4 : 3;
        b.list->setSortedColumn(column);
        b.list->setColumnSortDirection(column, turn % 3 ? 1 : -1);
        const auto start = Clock::now();
        b.list->Sort();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        QApplication::processEvents();
    }
    b.list->SortKey = nullptr;
    state.counters["rows"] = b.list->ListCount();
}
BENCHMARK(BM_ListSortByNumericKey)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ListSortByText(benchmark::State& state) {
    Bench& b = bench();
    if (!b.filled) {
        state.SkipWithError("the fill benchmark did not run");
        return;
    }
    b.list->CompareRows = nullptr;  // the list's own text order
    int turn = 0;
    for (auto _ : state) {
        b.list->setSortedColumn(3);  // scramble by size first, untimed
        b.list->CompareRows = compareNumeric;
        b.list->Sort();
        b.list->CompareRows = nullptr;
        b.list->setSortedColumn(8);
        b.list->setColumnSortDirection(8, turn++ % 2 ? -1 : 1);
        const auto start = Clock::now();
        b.list->Sort();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_ListSortByText)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The longest time the window could not paint while it ran, and the longest a ping
// waited for the event loop's answer: a thread of its own pings the event loop every
// 5 ms, as a window system pings a window, and an answer repaints the window unless it
// was repainted in the last 5 ms; the answers and repaints are timed as they happen.
class PaintProbe {
public:
    PaintProbe() : state_(std::make_shared<State>()) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                state_->window = w;
        state_->last = state_->began = Clock::now();
        state_->trace = std::getenv("VX_BENCH_WAIT_TRACE") != nullptr;
        asker_ = std::thread([state = state_] {
            while (!state->stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                QMetaObject::invokeMethod(qApp, [state, sent = Clock::now()] {
                    if (state->stop || !state->window)
                        return;
                    const auto answered = Clock::now();
                    const double waited = std::chrono::duration<double, std::milli>(answered - sent).count();
                    if (waited > 25 && state->trace)
                        std::fprintf(stderr, "ping waited %.1f ms, sent %.1f ms after the probe started\n", waited,
                                     std::chrono::duration<double, std::milli>(sent - state->began).count());
                    state->worstWait = std::max(state->worstWait, waited);
                    state->late += waited > 50 ? 1 : 0;
                    // Pings that queued up behind a long wait repaint once, not once each,
                    // which would add their repaints to the waits of the later ones.
                    if (answered - state->last < std::chrono::milliseconds(5))
                        return;
                    state->window->repaint();
                    const auto now = Clock::now();
                    state->worst = std::max(state->worst, std::chrono::duration<double, std::milli>(now - state->last).count());
                    state->last = now;
                }, Qt::QueuedConnection);
            }
        });
    }
    ~PaintProbe() { finish(); }
    double finish() {
        if (asker_.joinable()) {
            QApplication::processEvents();  // the pings still waiting are answered and timed
            const auto now = Clock::now();
            state_->worst = std::max(state_->worst, std::chrono::duration<double, std::milli>(now - state_->last).count());
            state_->stop = true;
            asker_.join();
        }
        return state_->worst;
    }
    // After finish: the longest a ping waited, and how many waited over 50 ms.
    double worstWait() const { return state_->worstWait; }
    int late() const { return state_->late; }

private:
    struct State {
        std::atomic<bool> stop{false};
        QWidget* window = nullptr;
        Clock::time_point last, began;
        bool trace = false;  // VX_BENCH_WAIT_TRACE: every wait over 25 ms, and when its ping was sent
        double worst = 0;
        double worstWait = 0;
        int late = 0;
    };
    std::shared_ptr<State> state_;
    std::thread asker_;
};

// The search list's rules: size and dates by their hidden numbers, other columns by
// the list's text order.
void searchRules(vx::ListBox& l) {
    l.CompareRows = nullptr;
    l.SortKey = [](vx::ListBox& list, int row, int column, double& key) {
        if (column < 3 || column > 5)
            return false;
        key = numberAt(list.CellTagView(row, column));
        return true;
    };
}

// The browse list's rule for its text columns: a callback that gives the text order,
// which the list may be told it can order by itself.
template <class List>
void browseRules(List& l) {
    l.SortKey = nullptr;
    l.CompareRows = [](vx::ListBox& list, int a, int b, int column, int& result) {
        result = vx::ListBox::CompareTexts(list.CellView(a, column), list.CellView(b, column)) > 0 ? 1 : -1;
        return true;
    };
    if constexpr (requires { l.SortsByText; })
        l.SortsByText = [](vx::ListBox&, int column) { return column < 3 || column > 5; };
}

// Sorts by `column`, first ascending then descending, each from an order that is
// random for it (a sort by another column first, untimed).
void sortColumn(benchmark::State& state, int column, bool browse) {
    Bench& b = bench();
    if (!b.filled) {
        state.SkipWithError("the fill benchmark did not run");
        return;
    }
    double worstPaint = 0, worstWait = 0;
    int late = 0;
    int turn = 0;
    for (auto _ : state) {
        searchRules(*b.list);
        const int scramble = column == 4 ? 5 : 4;
        b.list->setSortedColumn(scramble);
        b.list->setColumnSortDirection(scramble, 1);
        b.list->Sort();
        QApplication::processEvents();
        if (browse)
            browseRules(*b.list);
        b.list->setSortedColumn(column);
        b.list->setColumnSortDirection(column, turn++ % 2 ? -1 : 1);
        PaintProbe probe;
        const auto start = Clock::now();
        b.list->Sort();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        worstPaint = std::max(worstPaint, probe.finish());
        worstWait = std::max(worstWait, probe.worstWait());
        late += probe.late();
        QApplication::processEvents();
    }
    searchRules(*b.list);
    state.counters["rows"] = b.list->ListCount();
    state.counters["max_paint_gap_ms"] = worstPaint;
    state.counters["max_ping_wait_ms"] = worstWait;
    state.counters["pings_over_50ms"] = late;
}

void BM_SortSearchList(benchmark::State& state) { sortColumn(state, int(state.range(0)), false); }
void BM_SortBrowseList(benchmark::State& state) { sortColumn(state, int(state.range(0)), true); }
// Columns: 0 name, 3 size, 4 changed, 5 created, 6 kind, 8 path.
BENCHMARK(BM_SortSearchList)->Arg(0)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(8)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortBrowseList)->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The list grown to three times its rows, then sorted again by path and by size.
void BM_GrowTo3M(benchmark::State& state) {
    Bench& b = bench();
    if (!b.filled || (qEnvironmentVariableIsSet("VX_BENCH_3M") && qEnvironmentVariableIntValue("VX_BENCH_3M") == 0)) {
        state.SkipWithError("left out (VX_BENCH_3M=0) or no list");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        auto filler = std::make_shared<Filler>(b, kRows, 3 * kRows);
        filler->Run();
        vx::waitUntil([&] { return !filler->running(); });
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["rows"] = b.list->ListCount();
}
BENCHMARK(BM_GrowTo3M)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSearchList)->Name("BM_SortSearchList3M")->Arg(8)->Arg(3)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortBrowseList)->Name("BM_SortBrowseList3M")->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A first click, as on a search tab's list just filled: the list emptied and filled
// afresh with 3,000,000 hits (untimed), the list's memory of earlier sorts gone with
// its rows, then one sort by `column` under the search list's rules (with the pinned-row
// callback the main window gives every list), timed from the click to the rows painted.
void BM_FirstSort3M(benchmark::State& state) {
    Bench& b = bench();
    if (qEnvironmentVariableIsSet("VX_BENCH_3M") && qEnvironmentVariableIntValue("VX_BENCH_3M") == 0) {
        state.SkipWithError("left out (VX_BENCH_3M=0)");
        return;
    }
    const int column = int(state.range(0));
    double worstPaint = 0, worstWait = 0, sortOnly = 0;
    int late = 0;
    for (auto _ : state) {
        b.list->DeleteAllRows();
        std::mt19937 rng(11);
        for (int i = 0; i < 3 * kRows; ++i)
            addHit(b, i, rng);
        QApplication::processEvents();
        searchRules(*b.list);
        b.list->PinnedRow = [](vx::ListBox&, int) { return false; };
        b.list->setSortedColumn(column);
        b.list->setColumnSortDirection(column, 1);
        PaintProbe probe;
        const auto start = Clock::now();
        b.list->Sort();
        const auto sorted = Clock::now();
        QApplication::processEvents();  // the rows in their new order painted
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        sortOnly = std::max(sortOnly, std::chrono::duration<double, std::milli>(sorted - start).count());
        worstPaint = std::max(worstPaint, probe.finish());
        worstWait = std::max(worstWait, probe.worstWait());
        late += probe.late();
        b.list->PinnedRow = nullptr;
    }
    state.counters["rows"] = b.list->ListCount();
    state.counters["sort_ms"] = sortOnly;
    state.counters["max_paint_gap_ms"] = worstPaint;
    state.counters["max_ping_wait_ms"] = worstWait;
    state.counters["pings_over_50ms"] = late;
}
// Columns: 0 name, 8 path, 3 size.
BENCHMARK(BM_FirstSort3M)->Arg(0)->Arg(8)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const int n = qEnvironmentVariableIntValue("VX_BENCH_ROWS"); n > 0)
        kRows = n;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    Bench& b = bench();
    b.window = std::make_shared<vx::Window>();
    b.window->setSize(800, 550);
    b.list = &b.window->addControl<vx::ListBox>("tmpField", vx::Rect{177, 133, 600, 397},
                                                vx::LockLeft | vx::LockTop | vx::LockRight | vx::LockBottom);
    b.list->setColumnCount(9);
    b.list->setColumnWidths("150,25,25,100,150,150,60,60,500");
    b.list->setDefaultRowHeight(20);
    const char* headings[] = {"Name", " ", " ", "Size", "Changed", "Created", "MacType", "MacCreator", "Path"};
    for (int c = 0; c < 9; ++c)
        b.list->setHeading(c, headings[c]);
    b.list->CellBackgroundPaint = [](vx::ListBox&, vx::Graphics&, int, int) { return false; };
    auto makeIcon = [](QColor c) {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(c);
        return vx::picture_internal::makePicture(img);
    };
    b.file = makeIcon(Qt::gray);
    b.folder = makeIcon(Qt::blue);
    b.alias = makeIcon(Qt::green);
    b.window->open();
    QApplication::processEvents();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Everything Qt-side goes while the application object still exists.
    b.window->close();
    b.list = nullptr;
    b.window.reset();
    b.file = b.folder = b.alias = nullptr;
    return 0;
}
