// The list's sort: each row's key or text read once on the GUI thread in slices between
// which the windows paint, ordered on other threads meanwhile (or, with a comparison
// callback, merged on the GUI thread in slices), and the new order written into the
// rows' order index.

#include "platform/ListModel_p.h"

#include "platform/HelperThread.h"
#include "platform/Memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace vx {

int ListModel::compareTexts(std::string_view a, std::string_view b) {
    // Letters compare without regard to ASCII case; the bytes break ties so that the
    // order is total.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

using SortClock = std::chrono::steady_clock;
// How long a sort works on this thread before the windows paint again.
constexpr auto kPaintSlice = std::chrono::milliseconds(20);
// How long work handed to another thread runs before the windows first paint, and
// between two paints after that: this thread is idle meanwhile, and a busy machine may
// keep it from its turn for a while when it wakes.
constexpr auto kFirstPaint = std::chrono::milliseconds(4);
constexpr auto kThreadWorkPaint = std::chrono::milliseconds(10);

// Lets the windows paint while a sort works: window-system and posted events are
// handled; user input and timers, and so cooperative threads, wait for the next turn.
void paintTurn() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

// Work done row by row on this thread, in slices with painting in between.
class Slices {
public:
    explicit Slices(bool paint) : paint_(paint), start_(SortClock::now()) {}
    // True when the windows just painted (the caller makes sure its list is unchanged).
    bool painted(std::size_t step) {
        if (!paint_ || (step & 1023) != 1023 || SortClock::now() - start_ < kPaintSlice)
            return false;
        paintTurn();
        start_ = SortClock::now();
        return true;
    }

private:
    bool paint_;
    SortClock::time_point start_;
};

// Work on a thread of its own, started at once and waited for by `wait`, which lets the
// windows paint meanwhile. The work reads nothing that the painting reads or changes.
// Dropped without `wait`, it is waited for without painting. When no thread
// can be started (a process at its thread limit) the work runs right here, at once.
class ThreadWork {
public:
    explicit ThreadWork(std::function<void()> work)
        : work_(std::move(work)), worker_("vx-sort", [this] {
              runWork();
              const std::lock_guard<std::mutex> lock(m_);
              done_ = true;
              cv_.notify_one();
          }, [this] {
              runWork();
              done_ = true;
          }) {}
    ThreadWork(const ThreadWork&) = delete;
    ThreadWork& operator=(const ThreadWork&) = delete;

    // Waits for the work's end; with `paint`, the windows paint meanwhile. A failure of
    // the work comes out here.
    void wait(bool paint) {
        // The first paint comes soon: the work before this may have used most of a slice.
        // So does one as the work ends, unless the windows have just painted: what
        // follows (the next slice, or putting the rows in their new order) starts a
        // slice afresh.
        auto painted = SortClock::now();
        for (auto wait = kFirstPaint; worker_.joinable(); wait = kThreadWorkPaint) {
            std::unique_lock<std::mutex> lock(m_);
            if (cv_.wait_for(lock, wait, [&] { return done_; }))
                break;
            lock.unlock();
            if (paint) {
                paintTurn();
                painted = SortClock::now();
            }
        }
        if (paint && worker_.joinable() && SortClock::now() - painted >= kFirstPaint)
            paintTurn();
        if (worker_.joinable())
            worker_.join();
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    void runWork() {
        try {
            work_();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    std::function<void()> work_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::exception_ptr failure_;
    HelperThread worker_;  // started once the rest is ready
};

// The copies of the texts being ordered, each after its length (seven bits a byte, low
// ones first, the top bit set on every byte but the last), in blocks. A text is known by
// a 32-bit reference: its block's number in the top bits, where it starts in the block
// in the others, counted in the block's unit. A block's copies start on multiples of its
// unit, one byte in a block of up to 128 MB; a larger block (a column of many gigabytes,
// or one text past 128 MB) takes a unit of two bytes or more, so that the 32 blocks
// reach as far as memory does.
class TextCopies {
public:
    static constexpr unsigned kStartBits = 27;
    static constexpr std::size_t kBlocks = std::size_t(1) << (32 - kStartBits);
    static constexpr std::size_t kStarts = std::size_t(1) << kStartBits;

    const char* address(uint32_t ref) const {
        const std::size_t block = ref >> kStartBits;
        return bases_[block] + (std::size_t(ref & (kStarts - 1)) << shifts_[block]);
    }
    std::string_view text(uint32_t ref) const {
        const auto* at = reinterpret_cast<const unsigned char*>(address(ref));
        uint32_t length = 0;
        for (unsigned shift = 0;; shift += 7) {
            length |= uint32_t(*at & 127u) << shift;
            if (!(*at++ & 128u))
                break;
        }
        return {reinterpret_cast<const char*>(at), length};
    }
    // Bytes that the copy of a text of `length` bytes takes.
    static std::size_t stored(std::size_t length) {
        std::size_t bytes = length + 1;
        for (; length >= 128; length >>= 7)
            ++bytes;
        return bytes;
    }
    // The unit (as a power of two) of a block of `bytes` for up to `texts` copies
    // besides: the smallest whose starts reach past the block with every copy after
    // the first padded to a start. `bytes` comes back grown by that padding.
    static unsigned unitFor(std::size_t& bytes, std::size_t texts) {
        unsigned shift = 0;
        while (bytes + texts * ((std::size_t(1) << shift) - 1) > kStarts << shift)
            ++shift;
        bytes += texts * ((std::size_t(1) << shift) - 1);
        return shift;
    }
    // Writes a copy of `t` at byte `at` of block `block` (a multiple of its unit); its
    // reference.
    uint32_t write(std::size_t block, std::size_t at, std::string_view t) {
        auto* out = reinterpret_cast<unsigned char*>(bases_[block] + at);
        std::size_t length = t.size();
        for (; length >= 128; length >>= 7)
            *out++ = static_cast<unsigned char>(length | 128u);
        *out++ = static_cast<unsigned char>(length);
        if (!t.empty())
            std::memcpy(out, t.data(), t.size());
        return uint32_t(block << kStartBits | at >> shifts_[block]);
    }
    void setBlock(std::size_t block, char* base, unsigned shift) { bases_[block] = base, shifts_[block] = uint8_t(shift); }
    std::size_t unit(std::size_t block) const { return std::size_t(1) << shifts_[block]; }

private:
    std::array<char*, kBlocks> bases_{};
    std::array<uint8_t, kBlocks> shifts_{};
};

// A text being ordered: its key as for SortSlot (below), its copy and its row. Each
// entry carries its text's place, so that a round of the ordering reads the entries in
// sequence and only the texts at random.
struct TextSlot {
    uint64_t key;
    uint32_t text;  // the copy's reference (TextCopies)
    uint32_t at;    // the row (its index before the sort)
};

// One row being ordered. For a text, `key` holds seven of its bytes from some offset
// on, ASCII letters folded as compareTexts folds them, then how many bytes are left from
// that offset (8 for more than seven). Texts equal before the offset compare as their
// keys do; equal keys with a count below 8 mean texts equal once folded. For a number,
// `key` holds its bits arranged so that keys compare as the numbers do.
struct SortSlot {
    uint64_t key;
    uint32_t at;  // the row (its index before the sort)
};

// Orders `n` items by key (every key bit flipped by `flip` first), equal keys kept in
// their order: eight bits a pass from the lowest, a pass skipped where all keys agree.
// `spare` has room for `n` slots.
template <class Slot>
void orderByKey(Slot* items, Slot* spare, std::size_t n, uint64_t flip) {
    std::vector<std::array<uint32_t, 256>> counts(8);
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t k = items[i].key ^ flip;
        for (int d = 0; d < 8; ++d)
            ++counts[std::size_t(d)][(k >> (8 * d)) & 255];
    }
    Slot* src = items;
    Slot* dst = spare;
    for (int d = 0; d < 8; ++d) {
        auto& c = counts[std::size_t(d)];
        if (c[((src[0].key ^ flip) >> (8 * d)) & 255] == n)
            continue;
        uint32_t sum = 0;
        for (uint32_t& x : c)
            sum += std::exchange(x, sum);
        for (std::size_t i = 0; i < n; ++i)
            dst[c[((src[i].key ^ flip) >> (8 * d)) & 255]++] = src[i];
        std::swap(src, dst);
    }
    if (src != items)
        std::copy(src, src + n, items);
}

// Calls work(p) for every p below `parts`, each on a thread of its own but the first,
// which runs on this one. Once a thread cannot start (refused, or no memory to prepare
// it), no further one is tried: its part and those after it run on this one.
template <class Work>
void onThreads(std::size_t parts, const Work& work) {
    const HelperThreads helpers("vx-sort-part", parts > 0 ? parts - 1 : 0, [&work](std::size_t k) { work(k + 1); });
    work(0);
    for (std::size_t p = helpers.started() + 1; p < parts; ++p)
        work(p);
}

// Calls work(from, to) over [first, last) cut in `parts` stretches, on threads as
// onThreads runs them.
template <class T, class Work>
void inParts(T* first, T* last, std::size_t parts, const Work& work) {
    const std::size_t n = std::size_t(last - first);
    parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(n, 1));
    onThreads(parts, [&](std::size_t p) { work(first + n * p / parts, first + n * (p + 1) / parts); });
}

uint64_t foldedChunk(const char* text, std::size_t left) {
    uint64_t key = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        unsigned char c = i < left ? static_cast<unsigned char>(text[i]) : 0;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        key = key << 8 | c;
    }
    return key << 8 | std::min<std::size_t>(left, 8);
}

// Puts the `m` texts of `entries`, given in the order of their `at`, in compareTexts
// order (reversed with `descending`), equal texts by `at`: ordered seven folded bytes
// at a time from byte `shared` on (every text begins with the same `shared` bytes), each
// round only among the texts that the rounds before left equal, so no text is compared
// as a whole. `spare` has room for `m` entries.
void orderOfTexts(TextSlot* entries, TextSlot* spare, std::size_t m, bool descending, const TextCopies& copies,
                  std::size_t shared) {
    auto byKey = [descending](const TextSlot& a, const TextSlot& b) {
        if (a.key != b.key)
            return descending ? a.key > b.key : a.key < b.key;
        return a.at < b.at;
    };
    // Texts equal once folded: their bytes decide, then their rows.
    auto byBytes = [&copies, descending](const TextSlot& a, const TextSlot& b) {
        const int c = copies.text(a.text).compare(copies.text(b.text));
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a.at < b.at;
    };
    struct Range {
        std::size_t lo, hi, offset;
        bool folded = false;  // texts equal once folded: their bytes and positions decide
    };
    // Orders a range of texts equal once folded.
    auto settle = [&](TextSlot* lo, TextSlot* hi) {
        if (!std::is_sorted(lo, hi, byBytes))
            std::sort(lo, hi, byBytes);
    };
    const std::size_t threads = m < 65536 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    // One round over a range: reads its keys (on `keyThreads` threads) and orders it by
    // them; of its runs of equal keys, those whose texts go on past the keys are left in
    // `next`, those of texts equal once folded in `folded` (or settled at once without
    // `folded`).
    auto round = [&](const Range& r, std::size_t keyThreads, std::vector<Range>& next, std::vector<Range>* folded) {
        TextSlot* lo = entries + r.lo;
        TextSlot* hi = entries + r.hi;
        auto readKeys = [offset = r.offset, &copies](TextSlot* from, TextSlot* to) {
            for (TextSlot* s = from; s != to; ++s) {
                if (to - s > 16)
                    __builtin_prefetch(copies.address(s[16].text) + offset);
                const std::string_view t = copies.text(s->text);
                s->key = foldedChunk(t.data() + offset, t.size() - offset);
            }
        };
        inParts(lo, hi, hi - lo >= (1 << 15) ? keyThreads : 1, readKeys);
        // A range is in position order here (as a whole, or as a run of equal keys of
        // the round before), so a sort that keeps equal keys in order also breaks ties
        // by position.
        if (hi - lo < 256) {
            if (!std::is_sorted(lo, hi, byKey))
                std::sort(lo, hi, byKey);
        } else if (!std::is_sorted(lo, hi, byKey)) {
            orderByKey(lo, spare + r.lo, std::size_t(hi - lo), descending ? ~uint64_t(0) : 0);
        }
        for (TextSlot* run = lo; run != hi;) {
            TextSlot* end = run + 1;
            while (end != hi && end->key == run->key)
                ++end;
            if (end - run > 1) {
                if ((run->key & 0xff) == 8)
                    next.push_back({std::size_t(run - entries), std::size_t(end - entries), r.offset + 7});
                else if (folded)
                    folded->push_back({std::size_t(run - entries), std::size_t(end - entries), 0, true});
                else
                    settle(run, end);
            }
            run = end;
        }
    };
    // Runs work(i) for every i below `count` on up to `threads` threads; the first
    // failure comes out here once all have stopped.
    auto forEach = [&](std::size_t count, const auto& work) {
        std::atomic<std::size_t> next{0};
        std::mutex failed;
        std::exception_ptr failure;
        onThreads(std::min(threads, count), [&](std::size_t) {
            try {
                for (std::size_t i; (i = next++) < count;)
                    work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failed);
                failure = std::current_exception();
                next = count;
            }
        });
        if (failure)
            std::rethrow_exception(failure);
    };
    // The first rounds take the ranges larger than a share of the whole a wave at a time:
    // one such range with its keys read on several threads (texts that share a long
    // beginning keep the whole list in one range for several rounds), several at once on
    // a thread each. Smaller ranges, and those of texts equal once folded, are left for
    // the second phase, where each thread orders whole ranges, round after round.
    const std::size_t largeRange = threads > 1 ? m / (4 * threads) : m;
    std::vector<Range> wave{{0, m, shared}}, rest;
    while (!wave.empty()) {
        std::vector<std::vector<Range>> next(wave.size()), folded(wave.size());
        if (wave.size() == 1)
            round(wave[0], threads, next[0], &folded[0]);
        else
            forEach(wave.size(), [&](std::size_t i) { round(wave[i], std::max<std::size_t>(1, threads / wave.size()), next[i], &folded[i]); });
        wave.clear();
        for (std::size_t i = 0; i < next.size(); ++i) {
            for (const Range& r : next[i])
                (r.hi - r.lo > largeRange ? wave : rest).push_back(r);
            rest.insert(rest.end(), folded[i].begin(), folded[i].end());
        }
    }
    forEach(rest.size(), [&](std::size_t i) {
        if (rest[i].folded) {
            settle(entries + rest[i].lo, entries + rest[i].hi);
            return;
        }
        std::vector<Range> todo{rest[i]};
        while (!todo.empty()) {
            const Range r = todo.back();
            todo.pop_back();
            round(r, 1, todo, nullptr);
        }
    });
}

} // namespace

// An array that a step of a sort asks for, and the number of values it is to hold.
template <class T>
struct ArrayRequest {
    ScratchArray<T>& array;
    std::size_t size;
};

// One sort's state, shared by its steps: the rows it orders and the order in which it
// reads them, the rows the pinned callback keeps first, the memory its arrays come
// from, and whether the rows changed while the windows painted. Each step takes its own
// arrays where it starts: those this thread writes through `makeArrays` (made on other
// threads while the windows paint), the others through `startMakingArrays` (made while
// this thread goes on reading the rows). Its steps that let the windows paint answer
// false when the rows changed meanwhile.
class SortJob {
public:
    SortJob(ListModel& list, int column, int direction, bool paint)
        : list(list), n(uint32_t(list.count())), column(column), descending(direction < 0), paint(paint),
          alive_(&list), edits_(list.edits_), memory_(list.sortMemory_), pool(*memory_), slices_(paint) {}

    ListModel& list;
    const uint32_t n;
    const int column;
    const bool descending;
    const bool paint;

private:
    const QPointer<ListModel> alive_;
    const uint64_t edits_;
    // The working memory outlives the list should painting close its window meanwhile.
    const std::shared_ptr<LargeMemoryPool> memory_;

public:
    LargeMemoryPool& pool;

    // True when the list went away or its rows changed while the windows painted.
    bool changed() const { return !alive_ || list.edits_ != edits_ || list.count() != int(n); }

    // Gives each array a block of the sort's memory with every page present, made on
    // another thread while the windows paint, so that this thread never waits for fresh
    // pages as it writes them. False when the rows changed meanwhile.
    template <class... T>
    bool makeArrays(ArrayRequest<T>... requests) {
        return awaitArrays(*startMakingArrays(requests...));
    }

    // Starts giving each array a block as `makeArrays` does, on another thread while this
    // one goes on, the arrays untouched here meanwhile; `awaitArrays` then waits for them.
    template <class... T>
    std::unique_ptr<ThreadWork> startMakingArrays(ArrayRequest<T>... requests) {
        return std::make_unique<ThreadWork>([this, requests...] {
            const std::vector<void*> blocks = pool.takePresent({(requests.size * sizeof(T))...});
            std::size_t i = 0;
            ((requests.array = ScratchArray<T>(requests.size, pool, blocks[i++])), ...);
        });
    }
    // Waits for arrays that startMakingArrays makes, while the windows paint; false when
    // the rows changed meanwhile.
    bool awaitArrays(ThreadWork& making) {
        making.wait(paint);
        return !changed();
    }

    // Runs `work` on another thread while the windows paint; false when the rows changed
    // meanwhile. `work` reads nothing of the list's.
    bool runOffThread(const std::function<void()>& work) {
        ThreadWork(work).wait(paint);
        return !changed();
    }

    // Works out the order in which to read the rows: that of their records in the list's
    // store, which is that of their records and mostly of their texts in memory. A list
    // that was never sorted lists its rows in that order; after a sort the list order
    // would send every read to a random place in a large heap.
    bool findStoreOrder();
    // Whether the rows are read in their list order.
    bool inListOrder() const { return visitRow_.size() == 0; }

    // True when the windows just painted at work step `step` (see Slices) and the rows
    // changed meanwhile.
    bool changedAt(std::size_t step) { return slices_.painted(step) && changed(); }

    // Calls step(row, its record) for every row in store order, painting between slices;
    // false when step answers false or the rows changed while the windows painted.
    template <class Step>
    bool eachRow(Step&& step) {
        constexpr uint32_t kAhead = 8;
        for (uint32_t i = 0; i < n; ++i) {
            if (i + kAhead < n)
                list.store_[slotAt(i + kAhead)].texts.prefetch();
            if (!step(inListOrder() ? i : visitRow_[i], list.store_[slotAt(i)]))
                return false;
            if (changedAt(i))
                return false;
        }
        return true;
    }

    // Rows that the pinned callback keeps first, in their list order once every row has
    // been asked about (see sortPinned).
    std::vector<uint32_t> pinnedRows;
    void sortPinned() { std::sort(pinnedRows.begin(), pinnedRows.end()); }
    bool isPinned(uint32_t row) const { return std::binary_search(pinnedRows.begin(), pinnedRows.end(), row); }
    std::size_t unpinnedCount() const { return n - pinnedRows.size(); }
    uint32_t unpinnedRank(uint32_t row) const {
        return row - uint32_t(std::lower_bound(pinnedRows.begin(), pinnedRows.end(), row) - pinnedRows.begin());
    }
    // Writes the list's new order into `order` (n entries): the pinned rows, then the
    // others, rowOf(k) being the k-th of them.
    template <class RowOf>
    void writeOrder(ScratchArray<uint32_t>& order, RowOf rowOf) const {
        std::copy(pinnedRows.begin(), pinnedRows.end(), order.begin());
        const std::size_t first = pinnedRows.size();
        for (std::size_t k = 0; k < n - first; ++k)
            order[first + k] = rowOf(k);
    }

    // The bytes the copies of the sorted column's texts take, as a sample of the rows
    // gives them.
    std::size_t textBytesGuess() const { return list.textBytesGuess(column); }

    // While a callback is asked about one or two rows, the list finds their records
    // without looking their places up.
    class Hint {
    public:
        Hint(ListModel& list, uint32_t row, ListRow& record, uint32_t row2 = UINT32_MAX, ListRow* record2 = nullptr)
            : list_(list) {
            list_.hintRow_[0] = int(row);
            list_.hintRecord_[0] = &record;
            if (record2) {
                list_.hintRow_[1] = int(row2);
                list_.hintRecord_[1] = record2;
            }
        }
        ~Hint() { list_.forgetHints(); }
        Hint(const Hint&) = delete;
        Hint& operator=(const Hint&) = delete;

    private:
        ListModel& list_;
    };

    // Row `row`'s record, and where it lies in the store (for the comparison).
    ListRow& record(uint32_t slot) const { return list.store_[slot]; }
    uint32_t slotOf(uint32_t row) const { return list.slots_[row]; }

private:
    uint32_t slotAt(uint32_t i) const { return inListOrder() ? list.slots_[i] : visitSlot_[i]; }

    Slices slices_;
    // In store order, row visitRow_[i] lies at visitSlot_[i] in the store; both empty
    // while that order is the list order.
    ScratchArray<uint32_t> visitRow_, visitSlot_;
};

bool SortJob::findStoreOrder() {
    const auto& places = list.slots_;
    bool ordered = true;
    for (uint32_t r = 1; r < n && ordered; ++r)
        ordered = places[r - 1] < places[r];
    if (ordered)
        return true;
    const std::size_t stored = list.store_.size();
    ScratchArray<uint32_t> where;  // a copy of the rows' places, which the painting might change
    ScratchArray<uint32_t> rowIn;  // the row whose record lies at each place in the store
    if (!makeArrays(ArrayRequest<uint32_t>{where, n}, ArrayRequest<uint32_t>{rowIn, stored}, ArrayRequest<uint32_t>{visitRow_, n},
               ArrayRequest<uint32_t>{visitSlot_, n}))
        return false;
    std::copy(places.begin(), places.end(), where.begin());
    return runOffThread([&] {
        constexpr uint32_t kFree = UINT32_MAX;
        std::fill(rowIn.begin(), rowIn.end(), kFree);
        for (uint32_t r = 0; r < n; ++r)
            rowIn[where[r]] = r;
        std::size_t i = 0;
        for (uint32_t slot = 0; slot < stored; ++slot) {
            if (rowIn[slot] != kFree) {
                visitRow_[i] = rowIn[slot];
                visitSlot_[i++] = slot;
            }
        }
    });
}

namespace {

// What the orderings by key and by text share: a slot for each row not pinned, read on
// this thread in the order the rows are read, the room to order them and the list's new
// order (those two made while the slots are read), and the end: the slots put in the
// rows' present order, which the ordering keeps among equal slots, and ordered on other
// threads without touching the rows again.
template <class Slot>
class SlotOrder {
protected:
    explicit SlotOrder(SortJob& job) : job_(job) {}

    // Starts making the room and the new order while the slots are read.
    void startMakingTheRest() {
        making_ = job_.startMakingArrays(ArrayRequest<Slot>{spare_, job_.n}, ArrayRequest<uint32_t>{order_, job_.n});
    }
    // The pinned rows, then the others as orderSlots(slots, spare, count) orders the slots.
    template <class OrderSlots>
    bool finishBy(ScratchArray<uint32_t>& order, const OrderSlots& orderSlots) {
        if (!job_.awaitArrays(*making_))
            return false;
        order = std::move(order_);
        return job_.runOffThread([&] {
            if (!job_.inListOrder()) {
                for (std::size_t i = 0; i < taken_; ++i)
                    spare_[job_.unpinnedRank(read_[i].at)] = read_[i];
                std::swap(read_, spare_);
            }
            orderSlots(read_.data(), spare_.data(), taken_);
            job_.writeOrder(order, [&](std::size_t k) { return read_[k].at; });
        });
    }

    SortJob& job_;
    ScratchArray<Slot> read_;             // the slots in the order the rows were read (this thread)
    ScratchArray<Slot> spare_;            // room for the ordering
    ScratchArray<uint32_t> order_;        // the list's new order
    std::unique_ptr<ThreadWork> making_;  // makes spare_ and order_ (after them: goes first)
    std::size_t taken_ = 0;
};

// Ordering by the numbers the key callback gives: a compact (key, row) pair per row.
class KeyOrder : SlotOrder<SortSlot> {
public:
    explicit KeyOrder(SortJob& job) : SlotOrder(job) {}

    // Makes its arrays: the one the keys are read into before the first is read, the
    // others while the keys are read.
    bool start() {
        if (!job_.makeArrays(ArrayRequest<SortSlot>{read_, job_.n}))
            return false;
        startMakingTheRest();
        return true;
    }
    void add(uint32_t row, double k) {
        // NaN goes first and both zeros are one key, as a comparison of doubles has it.
        const uint64_t bits = std::bit_cast<uint64_t>(std::isnan(k) ? -HUGE_VAL : k == 0 ? 0.0 : k);
        read_[taken_++] = {bits >> 63 ? ~bits : bits | uint64_t(1) << 63, row};
    }
    // The callback refused a key: the keys read so far go.
    void drop() {
        making_.reset();
        read_ = {}, spare_ = {}, order_ = {};
        taken_ = 0;
    }
    // The pinned rows, then the others by key.
    bool finish(ScratchArray<uint32_t>& order) {
        return finishBy(order, [&](SortSlot* keys, SortSlot* spare, std::size_t n) {
            orderByKey(keys, spare, n, job_.descending ? ~uint64_t(0) : 0);
        });
    }
};

// Ordering by the list's text order: each row's text copied once on this thread (the
// slot knows its copy).
class TextOrder : SlotOrder<TextSlot> {
public:
    explicit TextOrder(SortJob& job) : SlotOrder(job) {}

    // Makes its arrays: those the texts are copied into before the first is copied (the
    // first block for the copies as large as a sample of the rows says), the others
    // while the texts are copied.
    bool start() {
        const std::size_t first = std::min(TextCopies::kStarts, std::max(job_.textBytesGuess(), blockBytes()));
        blocks_.emplace_back();
        if (!job_.makeArrays(ArrayRequest<TextSlot>{read_, job_.n}, ArrayRequest<char>{blocks_.back(), first}))
            return false;
        copies_.setBlock(0, blocks_.back().data(), 0);
        made_ = first;
        startMakingTheRest();
        return true;
    }
    // Keeps a copy of row `row`'s text; false when the rows changed while a further block
    // was made.
    bool add(uint32_t row, std::string_view t) {
        t = t.substr(0, UINT32_MAX);
        const std::size_t bytes = TextCopies::stored(t.size());
        if (bytes > blocks_.back().size() - used_ && !furtherBlock(bytes))
            return false;
        const std::size_t block = blocks_.size() - 1;
        const uint32_t copy = copies_.write(block, used_, t);
        // The bytes every text begins with, which the ordering need not read: texts that
        // share a long beginning (the folders of a search's hits) would otherwise take
        // a round over all of them for every seven bytes of it.
        if (taken_ == 0) {
            first_ = copies_.text(copy);
            shared_ = first_.size();
        } else if (shared_ > 0) {
            shared_ = std::size_t(std::mismatch(first_.begin(), first_.begin() + std::min(shared_, t.size()), t.begin()).first -
                                  first_.begin());
        }
        read_[taken_++] = TextSlot{0, copy, row};
        const std::size_t unit = copies_.unit(block);
        used_ = std::min(blocks_.back().size(), (used_ + bytes + unit - 1) / unit * unit);
        copied_ += bytes;
        return true;
    }
    // The pinned rows, then the others in text order.
    bool finish(ScratchArray<uint32_t>& order) {
        return finishBy(order, [&](TextSlot* texts, TextSlot* spare, std::size_t n) {
            orderOfTexts(texts, spare, n, job_.descending, copies_, shared_);
        });
    }

private:
    // Bytes of a further block at the least: a few for a short list, more for a long list.
    std::size_t blockBytes() const { return std::clamp<std::size_t>(16 * std::size_t(job_.n), 1 << 16, 1 << 25); }

    // Makes the next block, which holds a copy of `bytes` at the least, and as much as
    // the rows not yet copied take if those copied so far tell it right (the sample
    // that sized the first block misses the long texts of a few rows, and reaches
    // 128 MB at most); once such a foretelling has fallen short, each block is also as
    // large as all before together, so that however the texts lie the blocks reach
    // as far as memory does. False when the rows changed while it was made.
    bool furtherBlock(std::size_t bytes) {
        if (blocks_.size() == TextCopies::kBlocks)
            throw std::bad_alloc();  // past 2^31 times the first block: beyond any memory
        const std::size_t left = job_.n - taken_;  // rows to copy at most, this one among them
        const std::size_t foretold = taken_ > 0 ? (copied_ / taken_ + 1) * (left - 1) : 0;
        std::size_t size = std::max({blockBytes(), bytes + foretold + foretold / 16});
        if (blocks_.size() > 1)
            size = std::max(size, made_);
        const unsigned shift = TextCopies::unitFor(size, left - 1);
        blocks_.emplace_back();
        if (!job_.makeArrays(ArrayRequest<char>{blocks_.back(), size}))
            return false;
        copies_.setBlock(blocks_.size() - 1, blocks_.back().data(), shift);
        made_ += size;
        used_ = 0;
        return true;
    }

    std::vector<ScratchArray<char>> blocks_;  // the copies (this thread), never moved once written
    TextCopies copies_;
    std::size_t used_ = 0;                    // bytes written into the last block, to its unit
    std::size_t made_ = 0;                    // bytes of every block
    std::size_t copied_ = 0;                  // bytes of every copy
    std::string_view first_;                  // the first text copied
    std::size_t shared_ = 0;                  // bytes that every text copied begins with
};

// Ordering by the comparison callback, asked on this thread (the callback's) in slices
// between which the windows paint: a bottom-up merge sort, every merge taking from the
// left run unless the right row must go strictly before, so that equal rows keep their
// order and an inconsistent callback can never lead outside the arrays. The rows are
// handled as (place in the store, row) pairs, so that the callback finds both rows'
// records without looking their places up.
class CompareOrder {
public:
    CompareOrder(SortJob& job, const ListModel::CompareFn& compare) : job_(job), compare_(compare) {}

    // The pinned rows, then the others in the callback's order.
    bool finish(ScratchArray<uint32_t>& order) {
        const std::size_t m = job_.unpinnedCount();
        ScratchArray<uint64_t> runs, buffer;
        if (!job_.makeArrays(ArrayRequest<uint64_t>{runs, m}, ArrayRequest<uint64_t>{buffer, m},
                             ArrayRequest<uint32_t>{order, job_.n}))
            return false;
        for (uint32_t r = 0, k = 0, p = 0; r < job_.n; ++r) {
            if (p < job_.pinnedRows.size() && job_.pinnedRows[p] == r)
                ++p;
            else
                runs[k++] = uint64_t(job_.slotOf(r)) << 32 | r;
        }
        constexpr std::size_t kFar = 16, kNear = 8;
        uint64_t* src = runs.data();
        uint64_t* dst = buffer.data();
        std::size_t asked = 0;  // comparisons, for the painting between slices
        for (std::size_t width = 1; width < m; width *= 2) {
            for (std::size_t lo = 0; lo < m; lo += 2 * width) {
                const std::size_t mid = std::min(lo + width, m);
                const std::size_t hi = std::min(lo + 2 * width, m);
                if (job_.changedAt(asked++))
                    return false;
                if (mid >= hi || !goesBefore(src[mid - 1], src[mid])) {
                    std::copy(src + lo, src + hi, dst + lo);  // already in order
                    continue;
                }
                std::size_t i = lo, j = mid, k = lo;
                while (i < mid && j < hi) {
                    if (job_.changedAt(asked++))
                        return false;
                    // The rows sit all over the heap: fetch the rows each cursor reaches
                    // next while the comparisons in between run.
                    if (i + kFar < m) {
                        __builtin_prefetch(&job_.record(uint32_t(src[i + kFar] >> 32)));
                        job_.record(uint32_t(src[i + kNear] >> 32)).texts.prefetch();
                    }
                    if (j + kFar < m) {
                        __builtin_prefetch(&job_.record(uint32_t(src[j + kFar] >> 32)));
                        job_.record(uint32_t(src[j + kNear] >> 32)).texts.prefetch();
                    }
                    if (goesBefore(src[i], src[j]))
                        dst[k++] = src[j++];
                    else
                        dst[k++] = src[i++];
                }
                while (i < mid)
                    dst[k++] = src[i++];
                while (j < hi)
                    dst[k++] = src[j++];
            }
            std::swap(src, dst);
        }
        job_.writeOrder(order, [&](std::size_t k) { return uint32_t(src[k]); });
        return true;
    }

private:
    // Whether `later` must go before `earlier` (which precedes it now). Only a strict
    // answer moves a row, so a callback that calls both orders of an equal pair "less"
    // (or leaves the result at 0) keeps the pair as it was; the callback is asked in the
    // order that makes a positive answer mean "strictly before" in the sort's direction.
    bool goesBefore(uint64_t earlier, uint64_t later) const {
        const uint64_t x = job_.descending ? later : earlier;
        const uint64_t y = job_.descending ? earlier : later;
        const int a = int(uint32_t(x)), b = int(uint32_t(y));
        ListRow& ra = job_.record(uint32_t(x >> 32));
        ListRow& rb = job_.record(uint32_t(y >> 32));
        int result = 0;
        const SortJob::Hint hint(job_.list, uint32_t(a), ra, uint32_t(b), &rb);
        if (compare_(a, b, job_.column, result))
            return result > 0;
        return ListModel::compareTexts(ra.texts.text(job_.column), rb.texts.text(job_.column)) > 0;
    }

    SortJob& job_;
    const ListModel::CompareFn& compare_;
};

} // namespace

void ListModel::sortRows(int column, int direction, const CompareFn& compare, const PinFn& pinned,
                         const KeyFn& key) {
    checkColumn(column);
    publish();
    if (count() < 2)
        return;
    const QPointer<ListModel> alive(this);
    // The working memory outlives the list should painting close its window meanwhile:
    // the arrays taken from it go back before it does.
    const std::shared_ptr<LargeMemoryPool> memory = sortMemory_;
    const bool sameLength = uint32_t(count()) == sortedLength_;
    const uint64_t started = ++sortsStarted_;
    memory->startJob();
    try {
        ScratchArray<uint32_t> order = sortedOrder(column, direction, compare, pinned, key, true);
        if (!alive)
            return;
        // A sort started while the windows painted has put the rows in its order, which
        // stands: it was asked for last, and moved no row when it found them in its order.
        if (sortsStarted_ != started)
            return;
        if (order.size() == 0) {
            // Something else changed the rows while the windows painted: ordered again as
            // they are now, without painting.
            publish();
            if (count() < 2)
                return;
            order = sortedOrder(column, direction, compare, pinned, key, false);
        }
        applyOrder(order);
    } catch (...) {
        memory->release();  // a sort that failed (for lack of memory, say) keeps none
        throw;
    }
    // The blocks kept for a list of another length, which this sort did not take, go.
    if (!sameLength)
        memory->giveBackUntaken();
    sortedLength_ = uint32_t(count());
    sortMemoryTimer_.start();
}

ScratchArray<uint32_t> ListModel::sortedOrder(int column, int direction, const CompareFn& compare,
                                              const PinFn& pinned, const KeyFn& key, bool paint) {
    SortJob job(*this, column, direction, paint);
    if (!job.findStoreOrder())
        return {};
    ScratchArray<uint32_t> order;

    // One pass over the rows asks the pinned callback about each, and of every row not
    // pinned reads what the ordering needs: its key while the key callback gives one
    // (the first row it is asked about tells whether it gives keys for the column), else
    // its text when the list orders by text.
    KeyOrder keys(job);
    TextOrder texts(job);
    enum class Read { FirstKey, Key, Text, Nothing };
    Read read = key ? Read::FirstKey : compare ? Read::Nothing : Read::Text;
    bool textsLater = false;  // a key refused after others were given: the texts need a pass
    if (read == Read::Text && !texts.start())
        return {};
    const bool same = job.eachRow([&](uint32_t r, ListRow& record) {
        if (pinned) {
            const SortJob::Hint hint(*this, r, record);
            if (pinned(int(r))) {
                job.pinnedRows.push_back(r);
                return true;
            }
        }
        if (read == Read::FirstKey || read == Read::Key) {
            double k = 0;
            bool given = false;
            {
                const SortJob::Hint hint(*this, r, record);
                given = key(int(r), column, k);
            }
            if (given) {
                if (read == Read::FirstKey) {
                    read = Read::Key;
                    if (!keys.start())
                        return false;
                }
                keys.add(r, k);
                return true;
            }
            keys.drop();
            textsLater = read == Read::Key && !compare;
            read = read == Read::FirstKey && !compare ? Read::Text : Read::Nothing;
            if (read == Read::Text && !texts.start())
                return false;
        }
        return read != Read::Text || texts.add(r, record.texts.text(column));
    });
    if (!same)
        return {};
    job.sortPinned();

    if (read == Read::Key)
        return keys.finish(order) ? std::move(order) : ScratchArray<uint32_t>();
    if (read == Read::FirstKey) {
        // Every row is pinned.
        if (!job.makeArrays(ArrayRequest<uint32_t>{order, job.n}))
            return {};
        job.writeOrder(order, [](std::size_t) { return 0u; });
        return order;
    }
    if (textsLater) {
        if (!texts.start())
            return {};
        if (!job.eachRow([&](uint32_t r, ListRow& record) {
                return job.isPinned(r) || texts.add(r, record.texts.text(column));
            }))
            return {};
        read = Read::Text;
    }
    if (read == Read::Text)
        return texts.finish(order) ? std::move(order) : ScratchArray<uint32_t>();

    CompareOrder merge(job, compare);
    return merge.finish(order) ? std::move(order) : ScratchArray<uint32_t>();
}

std::size_t ListModel::textBytesGuess(int column) const {
    // Sampled in store_, whose records a sort never moves: the same rows give the same
    // guess, and the next sort by the column finds the memory of this one large enough.
    const std::size_t stored = store_.size();
    if (stored == 0)
        return 0;
    const std::size_t samples = std::min<std::size_t>(stored, 2048);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < samples; ++i)
        bytes += store_[i * stored / samples].texts.text(column).size();
    // With a byte for each text's length, and a sixteenth more for the unseen rows: a
    // guess too small costs a further block, and one too large fresh pages for nothing.
    const std::size_t copies = bytes * stored / samples + stored;
    return copies + copies / 16 + (std::size_t(1) << 16);
}

void ListModel::applyOrder(ScratchArray<uint32_t>& order) {
    const uint32_t n = uint32_t(order.size());
    bool moved = false;
    for (uint32_t k = 0; k < n && !moved; ++k)
        moved = order[k] != k;
    if (!moved)
        return;

    ++edits_;
    forgetHints();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    try {
        movePersistentIndexes(order);
    } catch (...) {
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);  // nothing moved
        throw;
    }
    // Only the rows' places move, never their records.
    for (uint32_t k = 0; k < n; ++k) {
        if (k + 16 < n)
            __builtin_prefetch(&slots_[order[k + 16]]);
        order[k] = slots_[order[k]];
    }
    std::copy(order.begin(), order.end(), slots_.begin());
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListModel::movePersistentIndexes(const ScratchArray<uint32_t>& order) {
    const QModelIndexList from = persistentIndexList();
    if (from.isEmpty())
        return;
    const uint32_t n = uint32_t(order.size());
    // Few rows hold persistent indexes (the current row, the ends of selected ranges):
    // their new places are found in one pass over the order, which needs no array of
    // the list's length.
    std::vector<uint32_t> rows;
    rows.reserve(std::size_t(from.size()));
    for (const QModelIndex& i : from)
        rows.push_back(uint32_t(i.row()));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<uint32_t> newRow(rows.size());
    // With more than a few rows, a bit per row tells first whether a row is among them.
    std::vector<uint64_t> marked(rows.size() > 8 ? (std::size_t(n) + 63) / 64 : 0);
    if (!marked.empty())
        for (uint32_t r : rows)
            marked[r / 64] |= uint64_t(1) << (r % 64);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t r = order[k];
        if (!marked.empty() ? !(marked[r / 64] >> (r % 64) & 1u) : r < rows.front() || r > rows.back())
            continue;
        const auto at = std::lower_bound(rows.begin(), rows.end(), r);
        if (at != rows.end() && *at == r)
            newRow[std::size_t(at - rows.begin())] = k;
    }
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) {
        const auto at = std::lower_bound(rows.begin(), rows.end(), uint32_t(i.row()));
        to.append(index(int(newRow[std::size_t(at - rows.begin())]), i.column()));
    }
    changePersistentIndexList(from, to);
}

} // namespace vx
