#include "platform/ListModel_p.h"

#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "platform/Picture_p.h"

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
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>


namespace vx {

// ---------------------------------------------------------------- RowTexts

namespace {

// The first word of a block: the cell count, and two flags in its top bits.
constexpr uint32_t kArenaBit = 1u << 31;  // the block lives in an arena
constexpr uint32_t kWideBit = 1u << 30;   // its ends are 32-bit (else 16-bit)
constexpr uint32_t kCellMask = 0xffffu;
// Slots below this may refer to bytes stored elsewhere in the list's arena.
constexpr std::size_t kShareSlots = 32;
// A reference takes a pointer and a length in place of the text.
constexpr std::size_t kRefBytes = sizeof(const char*) + sizeof(uint32_t);
// Values at least this long are stored once when the row before holds the same.
constexpr std::size_t kShareMin = 2 * kRefBytes;

uint32_t loadWord(const char* at) {
    uint32_t n;
    std::memcpy(&n, at, sizeof n);
    return n;
}

struct BlockShape {
    uint32_t word;    // cells and flags
    uint32_t shared;  // slots that hold a reference
    uint32_t cells() const { return word & kCellMask; }
    bool wide() const { return word & kWideBit; }
    std::size_t endBytes() const { return wide() ? 4 : 2; }
    std::size_t headerBytes() const { return 2 * sizeof(uint32_t) + 2 * std::size_t(cells()) * endBytes(); }
};

BlockShape shapeOf(const char* block) { return {loadWord(block), loadWord(block + sizeof(uint32_t))}; }

uint32_t endAt(const char* block, const BlockShape& shape, std::size_t slot) {
    const char* at = block + 2 * sizeof(uint32_t) + slot * shape.endBytes();
    if (shape.wide())
        return loadWord(at);
    uint16_t e;
    std::memcpy(&e, at, sizeof e);
    return e;
}

// One slot's value as a block is written: its bytes, stored inline or as a reference.
struct Part {
    std::string_view bytes;
    bool reference = false;
    std::size_t stored() const { return reference ? kRefBytes : bytes.size(); }
};

// Writes a block for `used` parts (partAt(i) gives part i) into memory from `allocate`.
// Trailing empty parts are left out; no parts at all give no block.
template <typename PartAt, typename Allocate>
char* writeBlock(std::size_t used, PartAt partAt, Allocate allocate, bool arena) {
    while (used > 0 && partAt(used - 1).bytes.empty())
        --used;
    if (used == 0)
        return nullptr;
    const uint32_t cells = uint32_t((used + 1) / 2);
    std::size_t total = 0;
    uint32_t shared = 0;
    for (std::size_t i = 0; i < used; ++i) {
        const Part p = partAt(i);
        total += p.stored();
        if (p.reference)
            shared |= 1u << i;
    }
    if (total > UINT32_MAX / 2)
        throw std::length_error("list row text too long");
    uint32_t word = cells | (arena ? kArenaBit : 0) | (total > UINT16_MAX ? kWideBit : 0);
    const BlockShape shape{word, shared};
    const std::size_t header = shape.headerBytes();
    char* block = allocate(header + total);
    std::memcpy(block, &word, sizeof word);
    std::memcpy(block + sizeof word, &shared, sizeof shared);
    char* endsAt = block + 2 * sizeof(uint32_t);
    char* text = block + header;
    uint32_t end = 0;
    for (std::size_t i = 0; i < 2 * std::size_t(cells); ++i) {
        if (i < used) {
            const Part p = partAt(i);
            if (p.reference) {
                const char* data = p.bytes.data();
                const uint32_t length = uint32_t(p.bytes.size());
                std::memcpy(text + end, &data, sizeof data);
                std::memcpy(text + end + sizeof data, &length, sizeof length);
            } else if (!p.bytes.empty()) {
                std::memcpy(text + end, p.bytes.data(), p.bytes.size());
            }
            end += uint32_t(p.stored());
        }
        if (shape.wide()) {
            std::memcpy(endsAt + 4 * i, &end, sizeof end);
        } else {
            const uint16_t e = uint16_t(end);
            std::memcpy(endsAt + 2 * i, &e, sizeof e);
        }
    }
    return block;
}

char* heapBlock(std::size_t bytes) {
    char* p = static_cast<char*>(std::malloc(bytes));
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

char* BlockArena::allocate(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t(7);
    if (bytes > left_) {
        constexpr std::size_t kLeast = std::size_t(1) << 20, kMost = std::size_t(32) << 20;
        const std::size_t size = std::max(bytes, std::clamp(taken_, kLeast, kMost));
        chunks_.emplace_back(size);
        taken_ += size;
        next_ = chunks_.back().data();
        left_ = size;
    }
    char* p = next_;
    next_ += bytes;
    left_ -= bytes;
    return p;
}

bool RowTexts::inArena() const { return block_ && (loadWord(block_) & kArenaBit); }

void RowTexts::replaceBlock(char* block) {
    if (!inArena())
        std::free(block_);
    block_ = block;
}

RowTexts::~RowTexts() {
    if (!inArena())
        std::free(block_);
}

RowTexts& RowTexts::operator=(RowTexts&& other) noexcept {
    if (this != &other) {
        if (!inArena())
            std::free(block_);
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

std::size_t RowTexts::slotCount() const { return block_ ? 2 * std::size_t(shapeOf(block_).cells()) : 0; }

std::string_view RowTexts::get(int slot) const {
    if (!block_ || slot < 0)
        return {};
    const BlockShape shape = shapeOf(block_);
    if (uint32_t(slot) >= 2 * shape.cells())
        return {};
    const uint32_t begin = slot == 0 ? 0 : endAt(block_, shape, std::size_t(slot) - 1);
    const char* at = block_ + shape.headerBytes() + begin;
    if (uint32_t(slot) < kShareSlots && (shape.shared >> slot & 1u)) {
        const char* data;
        uint32_t length;
        std::memcpy(&data, at, sizeof data);
        std::memcpy(&length, at + sizeof data, sizeof length);
        return {data, length};
    }
    return {at, endAt(block_, shape, std::size_t(slot)) - begin};
}

std::size_t RowTexts::headerBytes() const { return block_ ? shapeOf(block_).headerBytes() : 0; }

void RowTexts::set(int slot, std::string_view value) {
    if (slot < 0)
        throw OutOfBoundsException("list cell");
    const std::size_t old = slotCount();
    if (std::size_t(slot) >= old && value.empty())
        return;  // cells past the block already read as empty
    // A new block in the heap: the other slots keep their values (a reference stays one:
    // the bytes it points at live as long as the list's arena), this slot takes `value`.
    const BlockShape shape = block_ ? shapeOf(block_) : BlockShape{0, 0};
    const auto partAt = [&](std::size_t i) -> Part {
        if (i == std::size_t(slot))
            return {value, false};
        return {get(int(i)), i < kShareSlots && (shape.shared >> i & 1u)};
    };
    replaceBlock(writeBlock(std::max(old, std::size_t(slot) + 1), partAt, heapBlock, false));
}

void RowTexts::assign(const std::vector<std::string>& parts, BlockArena& arena,
                      std::vector<std::string_view>* recent) {
    // parts may end in the middle of a cell (a text without its hidden value).
    // The slots whose value the row before holds too, compared once: the block is
    // written in several passes over the parts.
    uint32_t sharedSlots = 0;
    if (recent)
        for (std::size_t i = 0; i < std::min({parts.size(), recent->size(), kShareSlots}); ++i)
            if (parts[i].size() >= kShareMin && (*recent)[i] == parts[i])
                sharedSlots |= 1u << i;
    const auto shares = [&](std::size_t i) { return i < kShareSlots && (sharedSlots >> i & 1u); };
    const auto partAt = [&](std::size_t i) -> Part {
        return shares(i) ? Part{(*recent)[i], true} : Part{parts[i], false};
    };
    replaceBlock(writeBlock(parts.size(), partAt, [&](std::size_t bytes) { return arena.allocate(bytes); }, true));
    if (!recent)
        return;
    if (recent->size() < std::min(parts.size(), kShareSlots))
        recent->resize(std::min(parts.size(), kShareSlots));
    for (std::size_t i = 0; i < recent->size() && i < parts.size(); ++i)
        if (parts[i].size() >= kShareMin && !shares(i))
            (*recent)[i] = get(int(i));  // the copy just stored, in the arena
}

// ---------------------------------------------------------------- RowStore

static_assert(std::is_nothrow_move_constructible_v<ListRow>, "a growing first chunk moves its records");

ListRow& RowStore::emplace_back() {
    const std::size_t at = size_ & (kChunkRows - 1);
    if (chunks_.empty() || (size_ == firstCapacity_ && firstCapacity_ < kChunkRows)) {
        // The first chunk, made or grown to twice its records, which move over.
        const std::size_t capacity = chunks_.empty() ? 64 : 2 * firstCapacity_;
        ScratchArray<char> grown(capacity * sizeof(ListRow));
        if (chunks_.empty()) {
            chunks_.push_back(std::move(grown));
        } else {
            ListRow* from = chunk(0);
            auto* to = reinterpret_cast<ListRow*>(grown.data());
            for (std::size_t i = 0; i < size_; ++i) {
                new (to + i) ListRow(std::move(from[i]));
                from[i].~ListRow();
            }
            chunks_[0] = std::move(grown);
        }
        firstCapacity_ = capacity;
    } else if (at == 0) {
        // The chunks before are full: a further one, whole.
        chunks_.emplace_back(kChunkRows * sizeof(ListRow));
    }
    ListRow* record = new (chunk(chunks_.size() - 1) + at) ListRow();
    ++size_;
    return *record;
}

void RowStore::clear() noexcept {
    for (std::size_t i = 0; i < size_; ++i)
        (*this)[i].~ListRow();
    std::vector<ScratchArray<char>>().swap(chunks_);
    size_ = 0;
    firstCapacity_ = 0;
}

// ---------------------------------------------------------------- ListModel

namespace {
constexpr int kPublishPause = 100;  // ms at least between two reports of added rows
// From this many rows on, a list's end gives the free heap back to the system: the
// rows of a smaller list leave too little for the cost of returning it.
constexpr std::size_t kLargeList = std::size_t(1) << 16;
// A list keeps its sorts' working memory this long after a sort, for the next one.
constexpr int kSortMemoryKept = 60'000;  // ms
} // namespace

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {
    publishTimer_.setSingleShot(true);
    publishTimer_.setInterval(0);
    connect(&publishTimer_, &QTimer::timeout, this, &ListModel::publish);
    sortMemoryTimer_.setSingleShot(true);
    sortMemoryTimer_.setInterval(kSortMemoryKept);
    connect(&sortMemoryTimer_, &QTimer::timeout, this, [this] { sortMemory_->release(); });
    headings_.resize(1);
    columnKinds_.resize(1, ListCellKind::Normal);
    alignments_.resize(1, Qt::AlignLeft);
}

ListModel::~ListModel() { heapReturn_.due = store_.size() >= kLargeList; }

const ListRow& ListModel::at(int row) const {
    if (row < 0 || row >= count())
        throw OutOfBoundsException("list row " + std::to_string(row));
    return row == hintRow_[0] ? *hintRecord_[0] : row == hintRow_[1] ? *hintRecord_[1] : rowAt(std::size_t(row));
}

ListRow& ListModel::at(int row) {
    if (row < 0 || row >= count())
        throw OutOfBoundsException("list row " + std::to_string(row));
    ++edits_;
    return row == hintRow_[0] ? *hintRecord_[0] : row == hintRow_[1] ? *hintRecord_[1] : rowAt(std::size_t(row));
}

void ListModel::roomForOneRow() {
    if (slots_.size() == slots_.capacity())
        slots_.reserve(std::max<std::size_t>(64, 2 * slots_.capacity()));
}

uint32_t ListModel::takeSlot() {
    forgetHints();  // rows may move
    if (!freeSlots_.empty()) {
        const uint32_t slot = freeSlots_.back();
        freeSlots_.pop_back();
        return slot;
    }
    if (store_.size() >= UINT32_MAX)
        throw std::length_error("too many list rows");
    store_.emplace_back();
    return uint32_t(store_.size() - 1);
}

void ListModel::checkColumn(int column) const {
    if (column < 0 || column >= columns_)
        throw OutOfBoundsException("list column " + std::to_string(column));
}

void ListModel::schedulePublish() {
    // Rows added after a pause show at the next turn of the event loop; while rows keep
    // coming, the views are brought up to date a few times a second, not at every turn:
    // each report makes them lay out and paint again (about 4 ms for a search list,
    // more as it grows), which a search that yields every 10 ms would otherwise pay
    // at every turn.
    if (publishTimer_.isActive())
        return;
    const qint64 since = lastPublish_.isValid() ? lastPublish_.elapsed() : kPublishPause;
    publishTimer_.start(since >= kPublishPause ? 0 : int(kPublishPause - since));
}

void ListModel::setStaged(std::size_t slot, std::string_view value) {
    ++edits_;
    if (slot >= stage_.size()) {
        if (value.empty())
            return;
        stage_.resize(slot + 1);
    }
    stage_[slot].assign(value);
}

void ListModel::seal() {
    if (staged_ < 0)
        return;
    rowAt(std::size_t(staged_)).texts.assign(stage_, arena_, &recent_);
    for (std::string& s : stage_)
        s.clear();
    staged_ = -1;
}

void ListModel::publish() {
    publishTimer_.stop();
    seal();
    const int total = count();
    if (total > published_) {
        beginInsertRows(QModelIndex(), published_, total - 1);
        published_ = total;
        endInsertRows();
        lastPublish_.start();
    }
}

int ListModel::addRow(std::string_view text0) {
    seal();
    ++edits_;
    roomForOneRow();
    slots_.push_back(takeSlot());
    staged_ = count() - 1;
    setStaged(0, text0);
    schedulePublish();
    return staged_;
}

void ListModel::insertRow(int row, std::string_view text0) {
    if (row < 0 || row > count())
        throw OutOfBoundsException("list row " + std::to_string(row));
    if (row == count()) {
        addRow(text0);
        return;
    }
    publish();
    ++edits_;
    ListRow r;
    r.texts.setText(0, text0);
    roomForOneRow();
    const uint32_t slot = takeSlot();
    store_[slot] = std::move(r);
    beginInsertRows(QModelIndex(), row, row);
    slots_.insert(slots_.begin() + row, slot);
    published_ = count();
    endInsertRows();
}

void ListModel::removeRow(int row) {
    at(row);
    forgetHints();
    seal();
    ++edits_;
    // Room for the freed place is taken first, so that nothing below can fail.
    if (freeSlots_.size() == freeSlots_.capacity())
        freeSlots_.reserve(std::max<std::size_t>(16, 2 * freeSlots_.capacity()));
    const bool shown = row < published_;
    if (shown)
        beginRemoveRows(QModelIndex(), row, row);
    const uint32_t slot = slots_[std::size_t(row)];
    slots_.erase(slots_.begin() + row);
    store_[slot] = ListRow();
    freeSlots_.push_back(slot);
    if (shown) {
        --published_;
        endRemoveRows();
    }
}

void ListModel::clear() {
    forgetHints();
    publishTimer_.stop();
    lastPublish_.invalidate();
    ++edits_;
    staged_ = -1;
    for (std::string& s : stage_)
        s.clear();
    const bool large = store_.size() >= kLargeList;
    beginResetModel();
    store_.clear();
    decltype(slots_)().swap(slots_);
    std::vector<uint32_t>().swap(freeSlots_);
    recent_.clear();
    arena_.release();
    published_ = 0;
    endResetModel();
    sortMemoryTimer_.stop();
    sortMemory_->release();
    if (large)
        releaseFreeMemory();
}

void ListModel::cellChanged(int row, int column) {
    if (row < published_) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i);
    }
}

void ListModel::setText(int row, int column, std::string_view value) {
    checkColumn(column);
    if (row == staged_ && row >= 0)
        setStaged(2 * std::size_t(column), value);
    else
        at(row).texts.setText(column, value);
    cellChanged(row, column);
}

void ListModel::setTag(int row, int column, std::string_view value) {
    checkColumn(column);
    if (row == staged_ && row >= 0)
        setStaged(2 * std::size_t(column) + 1, value);
    else
        at(row).texts.setTag(column, value);  // hidden: nothing to redraw
}

void ListModel::setPicture(int row, PicturePtr picture) {
    at(row).picture = std::move(picture);
    cellChanged(row, 0);
}

bool ListModel::checked(int row, int column) const {
    checkColumn(column);
    return column < 32 && (at(row).checks >> column & 1u);
}

void ListModel::setChecked(int row, int column, bool on) {
    checkColumn(column);
    if (column >= 32)
        throw OutOfBoundsException("check-box cells are limited to the first 32 columns");
    uint32_t& bits = at(row).checks;
    const uint32_t mask = 1u << column;
    if (((bits & mask) != 0) == on)
        return;
    bits = on ? bits | mask : bits & ~mask;
    cellChanged(row, column);
}

void ListModel::setColumns(int n) {
    if (n < 1 || n > 256)
        throw OutOfBoundsException("list column count " + std::to_string(n));
    if (n == columns_)
        return;
    publish();
    if (n > columns_) {
        beginInsertColumns(QModelIndex(), columns_, n - 1);
        columns_ = n;
        headings_.resize(std::size_t(n));
        columnKinds_.resize(std::size_t(n), ListCellKind::Normal);
        alignments_.resize(std::size_t(n), Qt::AlignLeft);
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), n, columns_ - 1);
        columns_ = n;
        headings_.resize(std::size_t(n));
        columnKinds_.resize(std::size_t(n));
        alignments_.resize(std::size_t(n));
        endRemoveColumns();
    }
}

const std::string& ListModel::heading(int column) const {
    checkColumn(column);
    return headings_[std::size_t(column)];
}

void ListModel::setHeading(int column, std::string text) {
    checkColumn(column);
    headings_[std::size_t(column)] = std::move(text);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

ListCellKind ListModel::columnKind(int column) const {
    checkColumn(column);
    return columnKinds_[std::size_t(column)];
}

void ListModel::setColumnKind(int column, ListCellKind kind) {
    checkColumn(column);
    if (column >= 32 && kind == ListCellKind::CheckBox)
        throw OutOfBoundsException("check-box cells are limited to the first 32 columns");
    columnKinds_[std::size_t(column)] = kind == ListCellKind::Default ? ListCellKind::Normal : kind;
    if (published_ > 0)
        emit dataChanged(index(0, column), index(published_ - 1, column));
}

ListCellKind ListModel::cellKindOverride(int row, int column) const {
    checkColumn(column);
    if (column >= 16)
        return ListCellKind::Default;
    return ListCellKind((at(row).kinds >> (2 * column)) & 3u);
}

ListCellKind ListModel::cellKind(int row, int column) const {
    const ListCellKind own = cellKindOverride(row, column);
    return own == ListCellKind::Default ? columnKinds_[std::size_t(column)] : own;
}

void ListModel::setCellKind(int row, int column, ListCellKind kind) {
    checkColumn(column);
    if (column >= 16)
        throw OutOfBoundsException("per-cell types are limited to the first 16 columns");
    uint32_t& bits = at(row).kinds;
    bits = (bits & ~(3u << (2 * column))) | (uint32_t(kind) << (2 * column));
    cellChanged(row, column);
}

Qt::Alignment ListModel::alignment(int column) const {
    checkColumn(column);
    return alignments_[std::size_t(column)];
}

void ListModel::setAlignment(int column, Qt::Alignment a) {
    checkColumn(column);
    alignments_[std::size_t(column)] = a;
    if (published_ > 0)
        emit dataChanged(index(0, column), index(published_ - 1, column));
}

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
// How long a sort works before the windows paint again.
constexpr auto kPaintSlice = std::chrono::milliseconds(20);
// How long work handed to another thread runs before the windows first paint.
constexpr auto kFirstPaint = std::chrono::milliseconds(4);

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

// Runs `work` on a thread of its own and returns when it is done; with `paint`, the
// windows paint meanwhile. `work` reads nothing that the painting reads or changes.
void runAside(const std::function<void()>& work, bool paint) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_one();
    });
    // The first paint comes soon: the work before this may have used most of a slice.
    for (auto wait = kFirstPaint;; wait = kPaintSlice) {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, wait, [&] { return done; }))
            break;
        lock.unlock();
        if (paint)
            paintTurn();
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

// A text being ordered: its key as for SortSlot (below), where its copy lies, and its
// position among the texts. Each entry carries its text's place, so that a round of
// the ordering reads the entries in sequence and only the texts at random.
struct TextSlot {
    uint64_t key;
    const char* text;
    uint32_t length;
    uint32_t at;
};

// The texts of the rows being ordered, copied out of the rows once, into memory from
// `pool`: a first block of firstBlock(n, expected) bytes (`expected`: the texts' size as
// a sample of them gives it), then further ones as needed.
struct SortTexts {
    SortTexts(std::size_t n, std::size_t expected, LargeMemoryPool& pool)
        : entries(n, pool), pool(pool), block(blockBytes(n)), first(firstBlock(n, expected)) {}

    // Bytes of a block: a few for a short list, large ones for a long list.
    static std::size_t blockBytes(std::size_t n) { return std::clamp<std::size_t>(16 * n, 1 << 16, 1 << 25); }
    static std::size_t firstBlock(std::size_t n, std::size_t expected) { return std::max(expected, blockBytes(n)); }

    std::vector<ScratchArray<char>> blocks;  // the copied bytes, never moved once written
    ScratchArray<TextSlot> entries;          // entry i: text i

    // Keeps a copy of `t` as text `i`. Blocks are never grown, so no byte is written twice.
    void keep(std::size_t i, std::string_view t) {
        if (t.size() > room) {
            room = std::max(blocks.empty() ? first : block, t.size());
            blocks.emplace_back(room, pool);
            next = blocks.back().data();
        }
        if (!t.empty())
            std::memcpy(next, t.data(), t.size());
        entries[i] = TextSlot{0, next, uint32_t(t.size()), uint32_t(i)};
        next += t.size();
        room -= t.size();
    }

private:
    LargeMemoryPool& pool;
    std::size_t block;  // bytes of a further block
    std::size_t first;  // bytes of the first block
    std::size_t room = 0;  // bytes left at the end of the last block
    char* next = nullptr;
};

// One row being ordered. For a text, `key` holds seven of its bytes from some offset
// on, ASCII letters folded as compareTexts folds them, then how many bytes are left from
// that offset (8 for more than seven). Texts equal before the offset compare as their
// keys do; equal keys with a count below 8 mean texts equal once folded. For a number,
// `key` holds its bits arranged so that keys compare as the numbers do.
struct SortSlot {
    uint64_t key;
    uint32_t at;  // position among the rows being ordered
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
// which runs on this one, as do those no thread could start for.
template <class Work>
void onThreads(std::size_t parts, const Work& work) {
    std::vector<std::thread> helpers;
    std::size_t started = 1;
    try {
        helpers.reserve(parts > 0 ? parts - 1 : 0);
        for (; started < parts; ++started)
            helpers.emplace_back([&work, p = started] { work(p); });
    } catch (...) {
    }
    work(0);
    for (std::size_t p = started; p < parts; ++p)
        work(p);
    for (std::thread& t : helpers)
        t.join();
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

// The positions of `texts` in compareTexts order (reversed with `descending`), equal
// texts by position: ordered seven folded bytes at a time, each round only among the
// texts that the rounds before left equal, so no text is compared as a whole.
ScratchArray<uint32_t> orderOfTexts(SortTexts& texts, bool descending, LargeMemoryPool& pool) {
    ScratchArray<TextSlot>& entries = texts.entries;
    const std::size_t m = entries.size();
    ScratchArray<TextSlot> spare(m, pool);
    auto byKey = [descending](const TextSlot& a, const TextSlot& b) {
        if (a.key != b.key)
            return descending ? a.key > b.key : a.key < b.key;
        return a.at < b.at;
    };
    // Texts equal once folded: their bytes decide, then their positions.
    auto byBytes = [=](const TextSlot& a, const TextSlot& b) {
        const int c = std::string_view(a.text, a.length).compare(std::string_view(b.text, b.length));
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
    // Orders the ranges in `todo` and the ranges they split into, taking the largest
    // first, until none is left or none is larger than `until`. With `wide`, the keys
    // of a large range are read on several threads: texts that share a long beginning
    // keep the whole list in one range for several rounds; the ranges of texts equal
    // once folded are then left in `folded`, to be settled on several threads too.
    auto refine = [&](std::vector<Range>& todo, std::size_t until, bool wide, std::vector<Range>& folded) {
        auto smaller = [](const Range& a, const Range& b) { return a.hi - a.lo < b.hi - b.lo; };
        while (!todo.empty() && todo.front().hi - todo.front().lo > until) {
            std::pop_heap(todo.begin(), todo.end(), smaller);
            const Range r = todo.back();
            todo.pop_back();
            TextSlot* lo = entries.data() + r.lo;
            TextSlot* hi = entries.data() + r.hi;
            auto readKeys = [offset = r.offset](TextSlot* from, TextSlot* to) {
                for (TextSlot* s = from; s != to; ++s) {
                    if (to - s > 16)
                        __builtin_prefetch(s[16].text + offset);
                    s->key = foldedChunk(s->text + offset, s->length - offset);
                }
            };
            inParts(lo, hi, wide && hi - lo >= (1 << 15) ? threads : 1, readKeys);
            // A range is in position order here (as a whole, or as a run of equal keys of
            // the round before), so a sort that keeps equal keys in order also breaks ties
            // by position.
            if (hi - lo < 256) {
                if (!std::is_sorted(lo, hi, byKey))
                    std::sort(lo, hi, byKey);
            } else if (!std::is_sorted(lo, hi, byKey)) {
                orderByKey(lo, spare.data() + r.lo, std::size_t(hi - lo), descending ? ~uint64_t(0) : 0);
            }
            for (TextSlot* run = lo; run != hi;) {
                TextSlot* end = run + 1;
                while (end != hi && end->key == run->key)
                    ++end;
                if (end - run > 1) {
                    if ((run->key & 0xff) == 8) {
                        todo.push_back({std::size_t(run - entries.data()), std::size_t(end - entries.data()), r.offset + 7});
                        std::push_heap(todo.begin(), todo.end(), smaller);
                    } else if (wide) {
                        folded.push_back({std::size_t(run - entries.data()), std::size_t(end - entries.data()), 0, true});
                    } else {
                        settle(run, end);
                    }
                }
                run = end;
            }
        }
    };
    // The first rounds split the texts into ranges that share no entry; once none is a
    // large share of the whole, the ranges are ordered on several threads at once.
    std::vector<Range> todo{{0, m, 0}};
    std::vector<Range> folded;
    refine(todo, threads > 1 ? m / (4 * threads) : 0, true, folded);
    todo.insert(todo.end(), folded.begin(), folded.end());
    if (!todo.empty()) {
        std::atomic<std::size_t> next{0};
        std::mutex failed;
        std::exception_ptr failure;
        auto work = [&] {
            try {
                std::vector<Range> mine, none;
                for (std::size_t i; (i = next++) < todo.size();) {
                    if (todo[i].folded) {
                        settle(entries.data() + todo[i].lo, entries.data() + todo[i].hi);
                    } else {
                        mine.assign(1, todo[i]);
                        refine(mine, 0, false, none);
                    }
                }
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failed);
                failure = std::current_exception();
                next = todo.size();
            }
        };
        onThreads(threads, [&](std::size_t) { work(); });
        if (failure)
            std::rethrow_exception(failure);
    }
    ScratchArray<uint32_t> order(m, pool);
    for (std::size_t i = 0; i < m; ++i)
        order[i] = entries[i].at;
    return order;
}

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
    ScratchArray<uint32_t> order = sortedOrder(column, direction, compare, pinned, key, true);
    if (!alive)
        return;
    if (order.size() == 0) {
        // Something changed the rows while the windows painted: ordered again as they
        // are now, without painting.
        publish();
        if (count() < 2)
            return;
        order = sortedOrder(column, direction, compare, pinned, key, false);
    }
    applyOrder(order);
    sortMemoryTimer_.start();
}

ScratchArray<uint32_t> ListModel::sortedOrder(int column, int direction, const CompareFn& compare,
                                              const PinFn& pinned, const KeyFn& key, bool paint) {
    const uint32_t n = uint32_t(count());
    const QPointer<ListModel> alive(this);
    const uint64_t edits = edits_;
    auto changed = [&] { return !alive || edits_ != edits || count() != int(n); };
    const std::shared_ptr<LargeMemoryPool> memory = sortMemory_;  // see sortRows
    LargeMemoryPool& pool = *memory;
    Slices slices(paint);

    // Every array this sort takes, made ready on another thread while the windows paint:
    // fresh memory costs a page fault at its first write, which here never falls on this
    // thread, and the arrays of the sorts before are taken again (those of every kind of
    // ordering while the list keeps its length). The arrays of the ordering by texts or
    // by the comparison are made here, or once the key is refused.
    std::size_t textBytes = 0;  // for the copies of the texts
    auto orderingMemory = [&](bool texts) -> std::vector<std::size_t> {
        if (texts) {
            textBytes = textBytesGuess(column);
            return {sizeof(TextSlot) * n, sizeof(TextSlot) * n, 4 * std::size_t(n), SortTexts::firstBlock(n, textBytes)};
        }
        return {8 * std::size_t(n), 8 * std::size_t(n)};
    };
    auto prepare = [&](std::vector<std::size_t> sizes, bool onlyThese) {
        runAside([&] { pool.prepare(std::move(sizes), onlyThese); }, paint);
        return !changed();
    };
    {
        const std::size_t stored = store_.size();
        std::vector<std::size_t> sizes{4 * std::size_t(n), 4 * std::size_t(n), 4 * std::size_t(n), 4 * stored,
                                       4 * std::size_t(n), 4 * std::size_t(n)};
        if (pinned)
            sizes.insert(sizes.end(), {std::size_t(n), 4 * std::size_t(n), 4 * std::size_t(n)});
        const std::vector<std::size_t> ordering =
            key ? std::vector<std::size_t>{sizeof(SortSlot) * n, sizeof(SortSlot) * n} : orderingMemory(!compare);
        sizes.insert(sizes.end(), ordering.begin(), ordering.end());
        const bool sameLength = n == sortedLength_;
        sortedLength_ = n;
        if (!prepare(std::move(sizes), !sameLength))
            return {};
    }

    // Rows are read in the order they were stored, which is that of their records and
    // mostly of their blocks in memory, not in their list order, which after a sort
    // sends every read to a random place in a large heap.
    ScratchArray<uint32_t> visit, visitSlot;  // row visit[i] lies at visitSlot[i] in store_
    rowsInStoreOrder(paint, pool, visit, visitSlot);
    if (changed())
        return {};
    auto fetchAhead = [&](uint32_t i) {
        if (i + 8 < n)
            store_[visitSlot[i + 8]].texts.prefetch();
    };
    // The callbacks are asked about the row being visited, whose record the list then
    // finds without looking its place up at random in slots_.
    struct Hint {
        ListModel& list;
        Hint(ListModel& l, uint32_t row, ListRow& record, uint32_t row2 = UINT32_MAX, ListRow* record2 = nullptr)
            : list(l) {
            list.hintRow_[0] = int(row);
            list.hintRecord_[0] = &record;
            if (record2) {
                list.hintRow_[1] = int(row2);
                list.hintRecord_[1] = record2;
            }
        }
        ~Hint() { list.forgetHints(); }
    };

    ScratchArray<uint32_t> order(n, pool);  // the pinned rows, then the others once ordered
    uint32_t first = 0;               // where the others start in `order`
    // With pinned rows: the others in their present order, and a row's place among them.
    ScratchArray<uint32_t> rest;
    ScratchArray<uint32_t> place;
    ScratchArray<char> kept;          // a row is pinned
    if (pinned) {
        kept = ScratchArray<char>(n, pool);
        for (uint32_t i = 0; i < n; ++i) {
            fetchAhead(i);
            const Hint hint(*this, visit[i], store_[visitSlot[i]]);
            kept[visit[i]] = pinned(int(visit[i])) ? 1 : 0;
            if (slices.painted(i) && changed())
                return {};
        }
        runAside([&] {
            for (uint32_t r = 0; r < n; ++r)
                first += uint32_t(kept[r]);
            rest = ScratchArray<uint32_t>(n - first, pool);
            place = ScratchArray<uint32_t>(n, pool);
            for (uint32_t r = 0, p = 0, o = 0; r < n; ++r) {
                if (kept[r]) {
                    order[o++] = r;
                } else {
                    place[r] = p;
                    rest[p++] = r;
                }
            }
        }, paint);
        if (changed())
            return {};
    }
    const std::size_t m = n - first;
    // The row at position `at` among the others.
    auto restRow = [&](std::size_t at) { return pinned ? rest[at] : uint32_t(at); };
    // Calls step(row, its record, position among the others) for those rows in memory
    // order until it answers false, painting between slices; false when the rows
    // changed meanwhile.
    auto visitRest = [&](auto&& step) {
        for (uint32_t i = 0; i < n; ++i) {
            fetchAhead(i);
            const uint32_t r = visit[i];
            if (pinned && kept[r])
                continue;
            ListRow& record = store_[visitSlot[i]];
            if (!step(r, record, pinned ? place[r] : r))
                break;
            if (slices.painted(i) && changed())
                return false;
        }
        return true;
    };

    const bool descending = direction < 0;

    // Numeric keys, when the caller gives one for every row: one call per row, then a
    // sort of compact (key, row) pairs that never touches the rows' texts again.
    if (key) {
        // Taken in the order the rows are read, which keeps this loop's writes in
        // sequence, then put in the rows' present order aside.
        ScratchArray<SortSlot> got(m, pool);
        std::size_t taken = 0;
        bool keyed = true;
        const bool same = visitRest([&](uint32_t r, ListRow& record, uint32_t) {
            double k = 0;
            const Hint hint(*this, r, record);
            keyed = key(int(r), column, k);
            // NaN goes first and both zeros are one key, as a comparison of doubles has it.
            const uint64_t bits = std::bit_cast<uint64_t>(std::isnan(k) ? -HUGE_VAL : k == 0 ? 0.0 : k);
            got[taken++] = {bits >> 63 ? ~bits : bits | uint64_t(1) << 63, r};
            return keyed;
        });
        if (!same)
            return {};
        if (keyed) {
            runAside([&] {
                // In the rows' present order, which the sort keeps among equal keys.
                ScratchArray<SortSlot> keys(m, pool);
                for (std::size_t i = 0; i < m; ++i)
                    keys[pinned ? place[got[i].at] : got[i].at] = got[i];
                orderByKey(keys.data(), got.data(), m, descending ? ~uint64_t(0) : 0);
                for (std::size_t k = 0; k < m; ++k)
                    order[first + k] = keys[k].at;
            }, paint);
            if (changed())
                return {};
            return order;
        }
        if (!prepare(orderingMemory(!compare), false))
            return {};
    }

    if (!compare) {
        // The list's own text order: the texts are copied once, then ordered aside.
        SortTexts texts(m, textBytes, pool);
        const bool same = visitRest([&](uint32_t, ListRow& record, uint32_t at) {
            const std::string_view t = record.texts.text(column);
            texts.keep(at, t.substr(0, UINT32_MAX));
            return true;
        });
        if (!same)
            return {};
        runAside([&] {
            const ScratchArray<uint32_t> positions = orderOfTexts(texts, descending, pool);
            for (std::size_t k = 0; k < m; ++k)
                order[first + k] = restRow(positions[k]);
        }, paint);
        if (changed())
            return {};
        return order;
    }

    // `later` must go before `earlier` (which precedes it now): only a strict answer
    // moves a row, so a callback that calls both orders of an equal pair "less" (or
    // leaves the result at 0) keeps the pair as it was. The callback is asked in the
    // order that makes a positive answer mean "strictly before" in the sort's direction.
    // The rows are handled as (place in store_, row) pairs, so that the callback finds
    // both rows' records without looking their places up.
    auto goesBefore = [&](uint64_t earlier, uint64_t later) -> bool {
        const uint64_t x = descending ? later : earlier;
        const uint64_t y = descending ? earlier : later;
        const int a = int(uint32_t(x)), b = int(uint32_t(y));
        ListRow& ra = store_[x >> 32];
        ListRow& rb = store_[y >> 32];
        int result = 0;
        const Hint hint(*this, uint32_t(a), ra, uint32_t(b), &rb);
        if (compare(a, b, column, result))
            return result > 0;
        return compareTexts(ra.texts.text(column), rb.texts.text(column)) > 0;
    };

    // Bottom-up merge sort: every merge takes from the left run unless the right row
    // must go strictly before, so equal rows keep their order and an inconsistent
    // callback can never lead outside the arrays.
    constexpr std::size_t kFar = 16, kNear = 8;
    ScratchArray<uint64_t> runs(m, pool), buffer(m, pool);
    for (std::size_t k = 0; k < m; ++k) {
        const uint32_t r = restRow(k);
        runs[k] = uint64_t(slots_[r]) << 32 | r;
    }
    uint64_t* src = runs.data();
    uint64_t* dst = buffer.data();
    std::size_t asked = 0;  // comparisons, for the painting between slices
    for (std::size_t width = 1; width < m; width *= 2) {
        for (std::size_t lo = 0; lo < m; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, m);
            const std::size_t hi = std::min(lo + 2 * width, m);
            if (slices.painted(asked++) && changed())
                return {};
            if (mid >= hi || !goesBefore(src[mid - 1], src[mid])) {
                std::copy(src + lo, src + hi, dst + lo);  // already in order
                continue;
            }
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (slices.painted(asked++) && changed())
                    return {};
                // The rows sit all over the heap: fetch the rows each cursor reaches
                // next while the comparisons in between run.
                if (i + kFar < m) {
                    __builtin_prefetch(&store_[src[i + kFar] >> 32]);
                    store_[src[i + kNear] >> 32].texts.prefetch();
                }
                if (j + kFar < m) {
                    __builtin_prefetch(&store_[src[j + kFar] >> 32]);
                    store_[src[j + kNear] >> 32].texts.prefetch();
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
    for (std::size_t k = 0; k < m; ++k)
        order[first + k] = uint32_t(src[k]);
    return order;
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
    return bytes * stored / samples / 4 * 5 + (std::size_t(1) << 16);  // a quarter more, for the unseen rows
}

void ListModel::rowsInStoreOrder(bool paint, LargeMemoryPool& pool, ScratchArray<uint32_t>& rows,
                                 ScratchArray<uint32_t>& places) const {
    const uint32_t n = uint32_t(count());
    const std::size_t stored = store_.size();
    rows = ScratchArray<uint32_t>(n, pool);
    places = ScratchArray<uint32_t>(n, pool);
    ScratchArray<uint32_t> where(n, pool);  // a copy of slots_, which the painting might change
    std::copy(slots_.begin(), slots_.end(), where.begin());
    runAside([&] {
        constexpr uint32_t kFree = UINT32_MAX;
        ScratchArray<uint32_t> rowIn(stored, pool);
        std::fill(rowIn.begin(), rowIn.end(), kFree);
        for (uint32_t r = 0; r < n; ++r)
            rowIn[where[r]] = r;
        std::size_t i = 0;
        for (uint32_t slot = 0; slot < stored; ++slot) {
            if (rowIn[slot] != kFree) {
                rows[i] = rowIn[slot];
                places[i++] = slot;
            }
        }
    }, paint);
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
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        ScratchArray<uint32_t> newPlace(n, *sortMemory_);
        for (uint32_t k = 0; k < n; ++k)
            newPlace[order[k]] = k;
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from)
            to.append(index(int(newPlace[std::size_t(i.row())]), i.column()));
        changePersistentIndexList(from, to);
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

std::size_t ListModel::overheadBytes() {
    seal();
    std::size_t bytes = store_.size() * sizeof(ListRow) + slots_.capacity() * sizeof(uint32_t);
    for (const ListRow& r : store_)
        bytes += r.texts.headerBytes();
    return bytes;
}

// ---------------------------------------------------------------- Qt model

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : published_; }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ListModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || idx.row() >= published_ || idx.column() >= columns_)
        return {};
    const int row = idx.row(), column = idx.column();
    const ListRow& r = rowAt(std::size_t(row));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const std::string_view t = text(row, column);
        if (t.empty())
            return {};
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case Qt::AccessibleTextRole: {
        const std::string_view t = text(row, column);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case Qt::CheckStateRole:
        if (cellKind(row, column) == ListCellKind::CheckBox)
            return (r.checks >> column & 1u) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (column == 0 && r.picture && !r.picture->impl().pixmap.isNull())
            return r.picture->impl().pixmap;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignments_[std::size_t(column)] | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool ListModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
    // Only the view calls this, for a user's click or key on a check box; code sets
    // check boxes through setChecked, which raises no cell action.
    if (role != Qt::CheckStateRole || !idx.isValid() || idx.row() >= published_)
        return false;
    const int row = idx.row(), column = idx.column();
    if (cellKind(row, column) != ListCellKind::CheckBox)
        return false;
    const bool on = value.toInt() == Qt::Checked;
    setChecked(row, column, on);
    if (onUserCheck) {
        // The handler may refill the whole list; let the view finish the click first.
        QTimer::singleShot(0, this, [this, row, column] {
            if (onUserCheck)
                onUserCheck(row, column);
        });
    }
    return true;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(headings_[std::size_t(section)]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignments_[std::size_t(section)] | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& idx) const {
    if (!idx.isValid() || idx.row() >= published_)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (cellKind(idx.row(), idx.column()) == ListCellKind::CheckBox)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace vx
