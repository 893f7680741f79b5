/*
 * Stores a list's rows compactly and serves them to Qt views as a table model. Each row's cell
 * texts and hidden values are packed into one block, with slot 2c for column c's text and 2c+1 for
 * its tag. Blocks for appended rows go into a bump arena and may point at the previous row's equal
 * bytes; blocks rewritten by set go to the heap. Row records live in a chunked store reached
 * through slots_, a position-to-record index, and freed records are reused. An added row stays
 * staged as strings until seal packs it, and publish reports sealed rows to the views in batches,
 * so views only ever see the first published_ rows.
 */
#include "platform/ListModel_p.h"

#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "platform/Picture_p.h"
#include "platform/RowDisposal_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace vx {

// ---------------------------------------------------------------- RowTexts

namespace {

// The first word of a block: the cell count, and two flags in its top bits.
constexpr uint32_t kArenaBit = 1u << 31;  // the block lives in an arena
constexpr uint32_t kWideBit = 1u << 30;   // its ends are 32-bit (else 16-bit)
// The cell count sits in the low 16 bits, below the two flags.
constexpr uint32_t kCellMask = 0xffffu;
// Slots below this may refer to bytes stored elsewhere in the list's arena.
constexpr std::size_t kShareSlots = 32;
// A reference takes a pointer and a length in place of the text.
constexpr std::size_t kRefBytes = sizeof(const char*) + sizeof(uint32_t);
// Values at least this long are stored once when the row before holds the same.
constexpr std::size_t kShareMin = 2 * kRefBytes;

// Reads through memcpy so the word may sit at any address, including inside the text area where
// references are stored unaligned.
uint32_t loadWord(const char* at) {
    uint32_t n;
    std::memcpy(&n, at, sizeof n);
    return n;
}

// A block is this word, the shared mask, then 2*cells end offsets of 2 or 4 bytes each, then the
// text bytes; e.g. 2 narrow cells give a header of 8 + 4*2 = 16 bytes.
struct BlockShape {
    uint32_t word;    // cells and flags
    uint32_t shared;  // slots that hold a reference
    uint32_t cells() const { return word & kCellMask; }
    bool wide() const { return word & kWideBit; }
    std::size_t endBytes() const { return wide() ? 4 : 2; }
    std::size_t headerBytes() const { return 2 * sizeof(uint32_t) + 2 * std::size_t(cells()) * endBytes(); }
};

BlockShape shapeOf(const char* block) { return {loadWord(block), loadWord(block + sizeof(uint32_t))}; }

// Gives the end of a slot's bytes, counted from the start of the text area; a slot starts where
// the one before ends, or at 0 for slot 0.
uint32_t endAt(const char* block, const BlockShape& shape, std::size_t slot) {
    const char* at = block + 2 * sizeof(uint32_t) + slot * shape.endBytes();
    if (shape.wide())
        return loadWord(at);
    uint16_t e;
    std::memcpy(&e, at, sizeof e);
    return e;
}

// One slot's value as a block is written: its bytes, stored inline or as a reference.
struct SlotValue {
    std::string_view bytes;
    bool reference = false;
    // A reference costs a pointer plus a 32-bit length, whatever the length of the text it points
    // at.
    std::size_t stored() const { return reference ? kRefBytes : bytes.size(); }
};

// Writes a block for `used` slots (valueAt(i) gives slot i's value) into memory from
// `allocate`. Trailing empty values are left out; no values at all give no block.
template <typename ValueAt, typename Allocate>
char* writeBlock(std::size_t used, ValueAt valueAt, Allocate allocate, bool arena) {
    // Empty values at the end take no room, because get reads slots past the block as empty.
    while (used > 0 && valueAt(used - 1).bytes.empty())
        --used;
    // A row with no non-empty values keeps a null block, which also reads as empty in every slot.
    if (used == 0)
        return nullptr;
    // Slots come in pairs, so 3 used slots make 2 cells; the fourth slot gets the third's end and
    // so reads as empty.
    const uint32_t cells = uint32_t((used + 1) / 2);
    std::size_t total = 0;
    uint32_t shared = 0;
    for (std::size_t i = 0; i < used; ++i) {
        const SlotValue p = valueAt(i);
        total += p.stored();
        if (p.reference)
            shared |= 1u << i;
    }
    // The length is checked before anything is allocated, so a throw here leaves the caller's old
    // block in place.
    if (total > UINT32_MAX / 2)
        throw std::length_error("list row text too long");
    // Narrow 16-bit ends are used while the stored bytes fit in 65535; a 70000-byte row switches
    // every end to 32 bits.
    uint32_t word = cells | (arena ? kArenaBit : 0) | (total > UINT16_MAX ? kWideBit : 0);
    const BlockShape shape{word, shared};
    const std::size_t header = shape.headerBytes();
    char* block = allocate(header + total);
    std::memcpy(block, &word, sizeof word);
    std::memcpy(block + sizeof word, &shared, sizeof shared);
    char* endsAt = block + 2 * sizeof(uint32_t);
    char* text = block + header;
    uint32_t end = 0;
    // The loop covers every slot of every cell, so a padding slot past `used` still gets its end
    // written.
    for (std::size_t i = 0; i < 2 * std::size_t(cells); ++i) {
        if (i < used) {
            const SlotValue p = valueAt(i);
            if (p.reference) {
                const char* data = p.bytes.data();
                const uint32_t length = uint32_t(p.bytes.size());
                // Only the pointer and the length are stored, not the bytes, so the referenced
                // bytes must outlive this block.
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

// Heap blocks come from malloc, matching the free calls made for blocks without the arena bit.
char* heapBlock(std::size_t bytes) {
    char* p = static_cast<char*>(std::malloc(bytes));
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

// Bump allocation rounded to 8 bytes. When a request doesn't fit, a new chunk of about what was
// taken so far is opened (1 MiB at least, 32 MiB at most): 1, 1, 2, 4 MiB and so on. The old
// chunk's remainder is left unused, and blocks are never freed one by one.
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

// The arena bit decides ownership: heap blocks are freed by this object, while arena blocks go
// with their arena.
bool RowTexts::inArena() const { return block_ && (loadWord(block_) & kArenaBit); }

// Arena bytes are never freed here; this is what lets later blocks keep references into them.
void RowTexts::replaceBlock(char* block) {
    if (!inArena())
        std::free(block_);
    block_ = block;
}

RowTexts::~RowTexts() {
    if (!inArena())
        std::free(block_);
}

// Takes the other's block and leaves it null, so only one RowTexts ever frees a heap block.
RowTexts& RowTexts::operator=(RowTexts&& other) noexcept {
    if (this != &other) {
        if (!inArena())
            std::free(block_);
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

// Always even: a cell's text and tag slots are stored together.
std::size_t RowTexts::slotCount() const { return block_ ? 2 * std::size_t(shapeOf(block_).cells()) : 0; }

// Negative slots and slots past the block read as empty rather than throwing.
std::string_view RowTexts::get(int slot) const {
    if (!block_ || slot < 0)
        return {};
    const BlockShape shape = shapeOf(block_);
    if (uint32_t(slot) >= 2 * shape.cells())
        return {};
    const uint32_t begin = slot == 0 ? 0 : endAt(block_, shape, std::size_t(slot) - 1);
    const char* at = block_ + shape.headerBytes() + begin;
    // Only the first 32 slots can hold a reference, since the shared mask has 32 bits.
    if (uint32_t(slot) < kShareSlots && (shape.shared >> slot & 1u)) {
        const char* data;
        uint32_t length;
        std::memcpy(&data, at, sizeof data);
        std::memcpy(&length, at + sizeof data, sizeof length);
        return {data, length};
    }
    return {at, endAt(block_, shape, std::size_t(slot)) - begin};
}

// Every call rewrites the row's whole block on the heap, so its cost grows with the size of the
// row, not of the value.
void RowTexts::set(int slot, std::string_view value) {
    if (slot < 0)
        throw OutOfBoundsException("list cell");
    const std::size_t old = slotCount();
    // Clearing a slot past the block is a no-op, and it allocates nothing.
    if (std::size_t(slot) >= old && value.empty())
        return;  // cells past the block already read as empty
    // A new block in the heap: the other slots keep their values (a reference stays one:
    // the bytes it points at live as long as the list's arena), this slot takes `value`.
    const BlockShape shape = block_ ? shapeOf(block_) : BlockShape{0, 0};
    const auto valueAt = [&](std::size_t i) -> SlotValue {
        if (i == std::size_t(slot))
            return {value, false};
        return {get(int(i)), i < kShareSlots && (shape.shared >> i & 1u)};
    };
    // The block grows to include `slot` if needed; if allocation throws, the old block stays as it
    // was.
    replaceBlock(writeBlock(std::max(old, std::size_t(slot) + 1), valueAt, heapBlock, false));
}

// `recent` holds views of the previous sealed row's stored values, used both to find shareable
// slots and updated for the next row.
void RowTexts::assign(const std::vector<std::string>& values, BlockArena& arena,
                      std::vector<std::string_view>* recent) {
    // values may end in the middle of a cell (a text without its hidden value).
    // The slots whose value the row before holds too, compared once: the block is
    // written in several passes over the values.
    uint32_t sharedSlots = 0;
    // Equality is worked out once here because writeBlock calls valueAt in several passes
    // (trimming, sizing, writing).
    if (recent)
        for (std::size_t i = 0; i < std::min({values.size(), recent->size(), kShareSlots}); ++i)
            if (values[i].size() >= kShareMin && (*recent)[i] == values[i])
                sharedSlots |= 1u << i;
    const auto shares = [&](std::size_t i) { return i < kShareSlots && (sharedSlots >> i & 1u); };
    const auto valueAt = [&](std::size_t i) -> SlotValue {
        return shares(i) ? SlotValue{(*recent)[i], true} : SlotValue{values[i], false};
    };
    // Sealed rows go to the arena, marked so that the row never frees the block itself.
    replaceBlock(writeBlock(values.size(), valueAt, [&](std::size_t bytes) { return arena.allocate(bytes); }, true));
    if (!recent)
        return;
    if (recent->size() < std::min(values.size(), kShareSlots))
        recent->resize(std::min(values.size(), kShareSlots));
    // `recent` is pointed at the stored copies, not at `values`, which the caller clears
    // afterwards. A slot whose new value is short keeps its older view, which still points at live
    // arena bytes.
    for (std::size_t i = 0; i < recent->size() && i < values.size(); ++i)
        if (values[i].size() >= kShareMin && !shares(i))
            (*recent)[i] = get(int(i));  // the copy just stored, in the arena
}

// ---------------------------------------------------------------- RowStore

static_assert(std::is_nothrow_move_constructible_v<ListRow>, "a growing first chunk moves its records");

// The first chunk starts at 64 records and doubles, moving its records, until it holds kChunkRows;
// after that each further chunk is full size, so records in later chunks never move.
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
                // Records are moved and the old ones destroyed one by one; the static_assert above
                // guarantees these moves don't throw, so no chunk is left half moved.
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

// Destroys each record, then swaps with an empty vector so the chunks' memory is released, not
// just emptied.
void RowStore::clear() noexcept {
    for (std::size_t i = 0; i < size_; ++i)
        (*this)[i].~ListRow();
    std::vector<ScratchArray<char>>().swap(chunks_);
    size_ = 0;
    firstCapacity_ = 0;
}

// ---------------------------------------------------------------- ListModel

namespace {
// Also the elapsed time assumed when nothing has been published yet, so the first batch goes out
// at once.
constexpr int kPublishPause = 100;  // ms at least between two reports of added rows
// A list keeps its sorts' working memory this long after a sort, for the next one.
constexpr int kSortMemoryKept = 60'000;  // ms
} // namespace

// The timers are single-shot. Sort memory is released after 60 s without a new sort, and the
// per-column vectors start at one entry to match a one-column list.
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

// Copies are finished while the rows still exist; the rows and the sort memory then go to endRows
// together.
ListModel::~ListModel() {
    finishCopies();
    RowRemains gone = takeRows();
    gone.sortMemory = std::move(sortMemory_);
    endRows(std::move(gone));
}

// Leaves the model with no rows, arena or slots; recent_ is emptied because its views point into
// the arena being handed over.
RowRemains ListModel::takeRows() noexcept {
    forgetHints();
    staged_ = -1;
    recent_.clear();  // it points into the arena
    return RowRemains(std::move(store_), std::exchange(arena_, BlockArena()), std::exchange(slots_, {}),
                      std::exchange(freeSlots_, {}));
}

// Checks the bounds, then tries the two cached row-to-record hints before the slot lookup.
const ListRow& ListModel::at(int row) const {
    if (row < 0 || row >= count())
        throw OutOfBoundsException("list row " + std::to_string(row));
    return row == hintRow_[0] ? *hintRecord_[0] : row == hintRow_[1] ? *hintRecord_[1] : rowAt(std::size_t(row));
}

// Any writable access counts as an edit, so edits_ also changes on bounds checks made through this
// overload.
ListRow& ListModel::at(int row) {
    if (row < 0 || row >= count())
        throw OutOfBoundsException("list row " + std::to_string(row));
    ++edits_;
    return row == hintRow_[0] ? *hintRecord_[0] : row == hintRow_[1] ? *hintRecord_[1] : rowAt(std::size_t(row));
}

// Reserving before a slot is taken means the following push_back or insert cannot reallocate and
// throw once a record has been claimed.
void ListModel::roomForOneRow() {
    if (slots_.size() == slots_.capacity())
        slots_.reserve(std::max<std::size_t>(64, 2 * slots_.capacity()));
}

// Freed records are reused last-freed first; otherwise a record is appended. Hints are dropped
// first because emplace_back may move the first chunk's records.
uint32_t ListModel::takeSlot() {
    forgetHints();  // rows may move
    if (!freeSlots_.empty()) {
        const uint32_t slot = freeSlots_.back();
        freeSlots_.pop_back();
        return slot;
    }
    // Slot numbers are 32-bit, so the store stops at UINT32_MAX records.
    if (store_.size() >= UINT32_MAX)
        throw std::length_error("too many list rows");
    store_.emplace_back();
    return uint32_t(store_.size() - 1);
}

void ListModel::checkColumn(int column) const {
    if (column < 0 || column >= columns_)
        throw OutOfBoundsException("list column " + std::to_string(column));
}

// E.g. 30 ms after the last report the timer waits 70 ms; after 100 ms or more it fires at the
// next turn, and a pending timer is left as it is.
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

// Clearing a slot past the staged strings does nothing; assign reuses a string's capacity, which
// seal keeps when it clears them.
void ListModel::setStaged(std::size_t slot, std::string_view value) {
    ++edits_;
    if (slot >= stage_.size()) {
        if (value.empty())
            return;
        stage_.resize(slot + 1);
    }
    stage_[slot].assign(value);
}

// Packs the staged row into the arena, sharing with the previous row where values repeat. Clearing
// the strings rather than freeing them keeps their capacity for the next row.
void ListModel::seal() {
    if (staged_ < 0)
        return;
    rowAt(std::size_t(staged_)).texts.assign(stage_, arena_, &recent_);
    for (std::string& s : stage_)
        s.clear();
    staged_ = -1;
}

// The timer is stopped so an explicit call leaves no later, empty report. Only rows beyond
// published_ are reported, as one insertion at the end.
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

// Seals any earlier staged row first, so at most one row is staged at a time. The new row's texts
// stay in stage_ until the next seal or publish.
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

// Inserting at count() goes the staged append path. Elsewhere, the list is published first so
// every row is known to the views before rows shift, and the new row's text goes straight into a
// heap block.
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

// The first call only checks the bounds. Seal runs before the erase so a staged row is written
// while staged_ still names the right row.
void ListModel::removeRow(int row) {
    at(row);
    finishCopies();
    forgetHints();
    seal();
    ++edits_;
    // Room for the freed place is taken first, so that nothing below can fail.
    if (freeSlots_.size() == freeSlots_.capacity())
        freeSlots_.reserve(std::max<std::size_t>(16, 2 * freeSlots_.capacity()));
    // A row not yet published is unknown to the views: e.g. with 10 published, removing row 12
    // just erases it and no view is told.
    const bool shown = row < published_;
    if (shown)
        beginRemoveRows(QModelIndex(), row, row);
    const uint32_t slot = slots_[std::size_t(row)];
    slots_.erase(slots_.begin() + row);
    // Resetting the record drops its texts and picture at once; the slot is kept for reuse by
    // takeSlot.
    store_[slot] = ListRow();
    freeSlots_.push_back(slot);
    if (shown) {
        --published_;
        endRemoveRows();
    }
}

// The timer is stopped and lastPublish_ invalidated so the first row added afterwards publishes at
// once. Sort memory is released now rather than when its timer fires.
void ListModel::clear() {
    finishCopies();
    forgetHints();
    publishTimer_.stop();
    lastPublish_.invalidate();
    ++edits_;
    staged_ = -1;
    for (std::string& s : stage_)
        s.clear();
    beginResetModel();
    RowRemains gone = takeRows();
    published_ = 0;
    endResetModel();
    sortMemoryTimer_.stop();
    sortMemory_->release();
    endRows(std::move(gone));
}

// Rows not yet published need no report; the views read them when they are inserted.
void ListModel::cellChanged(int row, int column) {
    if (row < published_) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i);
    }
}

// Edits to the staged row go to its strings (slot 2*column) so the row is packed only once.
void ListModel::setText(int row, int column, std::string_view value) {
    checkColumn(column);
    if (row == staged_ && row >= 0)
        setStaged(2 * std::size_t(column), value);
    else
        at(row).texts.setText(column, value);
    cellChanged(row, column);
}

// Tags are never displayed, so no change is reported.
void ListModel::setTag(int row, int column, std::string_view value) {
    checkColumn(column);
    if (row == staged_ && row >= 0)
        setStaged(2 * std::size_t(column) + 1, value);
    else
        at(row).texts.setTag(column, value);  // hidden: nothing to redraw
}

// Only column 0 is reported because data shows the picture only there.
void ListModel::setPicture(int row, PicturePtr picture) {
    at(row).picture = std::move(picture);
    cellChanged(row, 0);
}

// Columns from 32 on read unchecked rather than throwing.
bool ListModel::checked(int row, int column) const {
    checkColumn(column);
    return column < 32 && (at(row).checks >> column & 1u);
}

// An unchanged check is left alone and reports nothing.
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

// Allows 1 to 256 columns. Staged rows are published first so the views' row count is settled
// before the columns change; the rows' stored cells are not touched.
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

// Returns a reference into headings_, so setColumns or setHeading can change what it reads.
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

// Default is stored as Normal, so a cell that follows its column always gets a concrete kind.
void ListModel::setColumnKind(int column, ListCellKind kind) {
    checkColumn(column);
    if (column >= 32 && kind == ListCellKind::CheckBox)
        throw OutOfBoundsException("check-box cells are limited to the first 32 columns");
    columnKinds_[std::size_t(column)] = kind == ListCellKind::Default ? ListCellKind::Normal : kind;
    if (published_ > 0)
        emit dataChanged(index(0, column), index(published_ - 1, column));
}

// Two bits per column in a 32-bit word give 16 columns; e.g. column 3 uses bits 6 and 7. Later
// columns always follow their column.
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

// Clears the column's two bits, then sets the new kind; e.g. CheckBox (2) in column 3 sets bit 7.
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

// ---------------------------------------------------------------- Qt model

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : published_; }

// Children of an index have no columns, so the model stays flat.
int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

// Views only see published rows, even if more rows are stored.
QVariant ListModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || idx.row() >= published_ || idx.column() >= columns_)
        return {};
    const int row = idx.row(), column = idx.column();
    const ListRow& r = rowAt(std::size_t(row));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        // An empty cell gives no value for display or tooltip, so no empty tooltip appears.
        const std::string_view t = text(row, column);
        if (t.empty())
            return {};
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    // The accessible text is always a string, even an empty one.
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
        // Every cell is centred vertically, whatever its column alignment.
        return QVariant::fromValue(alignments_[std::size_t(column)] | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Arrives for the user's click on a check box that flags marked as user-checkable.
bool ListModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
    // Only the view calls this, for a user's click or key on a check box; code sets
    // check boxes through setChecked, which raises no cell action.
    if (role != Qt::CheckStateRole || !idx.isValid() || idx.row() >= published_)
        return false;
    const int row = idx.row(), column = idx.column();
    if (cellKind(row, column) != ListCellKind::CheckBox)
        return false;
    // Any value other than Checked unticks, including PartiallyChecked.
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

// Headings exist only for horizontal sections within the column count.
QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(headings_[std::size_t(section)]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignments_[std::size_t(section)] | Qt::AlignVCenter);
    return {};
}

// Unpublished rows get no flags; only check-box cells are made user-checkable, which is what lets
// the view call setData.
Qt::ItemFlags ListModel::flags(const QModelIndex& idx) const {
    if (!idx.isValid() || idx.row() >= published_)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (cellKind(idx.row(), idx.column()) == ListCellKind::CheckBox)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace vx
