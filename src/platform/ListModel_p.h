#pragma once
// The item model behind ListBox. Rows are kept compactly: a 32-byte row record that
// stays where it was stored, whose cell texts and hidden values live together in one
// block per row (a long value that the row before also holds is stored once), and a
// 4-byte entry per row in the index that gives the rows' order, the one thing a sort
// rewrites. A search can list millions of rows, so nothing here is allocated per cell.
//
// Rows that code appends are stored at once but reported to the views in batches, when
// the event loop next gets its turn and at most a few times a second: a fiber that adds
// one row between two yields does not make the view relayout per row or per turn.

#include "platform/ListRowCopy.h"
#include "platform/Memory.h"
#include "platform/Picture.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

// Storage for the blocks of sealed rows: carved from chunks, released all at once. A
// block replaced later is not reused before the list is emptied. Each chunk is about as
// large as all before it together, from 1 MB up to 32 MB: a short list takes one small
// chunk, while the texts of a list of millions of rows go into large memory
// (takeLargeMemory), with one page fault per 2 MB where the system maps huge pages
// rather than one per 4 KB of heap. Those faults took much of a long fill's time, the
// more so after an earlier large list had given its heap back to the system. The chunks
// are not cleared: every byte of a block that is read was written when it was made.
class BlockArena {
public:
    char* allocate(std::size_t bytes);
    void release() { chunks_.clear(), next_ = nullptr, left_ = 0, taken_ = 0; }

private:
    std::vector<ScratchArray<char>> chunks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t taken_ = 0;  // bytes of every chunk
};

// Texts and hidden values of one row in a single block:
//   uint32_t word; uint32_t shared; end[2 * cells]; char text[]
// `word` holds the cell count and two flags: the block lives in an arena, and its ends
// are 32-bit (else 16-bit, for rows of up to 64 KB of text). Entry 2c is the end of cell
// c's text, 2c + 1 the end of its hidden value; each starts where the entry before it
// ends. A slot whose bit is set in `shared` holds, in place of its text, a pointer and a
// length: the bytes of an equal value stored once in the list's arena, which rows
// that repeat a long value (a search's location of the disk, a folder's path) all read.
// Cells past `cells` read as empty.
class RowTexts {
public:
    RowTexts() = default;
    ~RowTexts();
    RowTexts(RowTexts&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    RowTexts& operator=(RowTexts&& other) noexcept;
    RowTexts(const RowTexts&) = delete;
    RowTexts& operator=(const RowTexts&) = delete;

    std::string_view text(int column) const { return get(2 * column); }
    std::string_view tag(int column) const { return get(2 * column + 1); }
    void setText(int column, std::string_view value) { set(2 * column, value); }
    void setTag(int column, std::string_view value) { set(2 * column + 1, value); }
    // Replaces every cell at once: values[2c] the text of cell c, values[2c + 1] its
    // hidden value, in one block of the exact size taken from `arena`. With `recent`
    // (one entry per slot, kept by the caller for one arena): a long value equal to its
    // entry is not stored again but referred to, and the entry of a long value stored
    // here becomes that copy. Entries stay valid until the arena is released.
    void assign(const std::vector<std::string>& values, BlockArena& arena,
                std::vector<std::string_view>* recent = nullptr);

    // Asks the processor to fetch the block's first bytes (sorting reads them soon).
    void prefetch() const {
        if (block_) {
            __builtin_prefetch(block_);
            __builtin_prefetch(block_ + 64);
            __builtin_prefetch(block_ + 128);
        }
    }

private:
    std::string_view get(int slot) const;
    void set(int slot, std::string_view value);
    std::size_t slotCount() const;

    bool inArena() const;
    void replaceBlock(char* block);  // frees a heap block, never an arena one

    char* block_ = nullptr;  // malloc'd or in an arena; null while every cell is empty
};

struct ListRow {
    RowTexts texts;
    PicturePtr picture;
    uint32_t checks = 0;  // check state of columns 0..31
    uint32_t kinds = 0;   // per-cell kind set by code, 2 bits for each of columns 0..15
};

// The rows' records, each at its place (an index) in the order stored. In chunks of
// kChunkRows records: once the first is full, a record added never moves the others, so
// no turn that adds a row copies the rows before it; the first chunk grows from a few
// records, moving them, so that a short list stays small. The chunks are large memory (takeLargeMemory): the
// records of millions of rows are written with one page fault per 2 MB where the system
// maps huge pages, not one per 4 KB of heap, and go back to the system when cleared.
class RowStore {
public:
    static constexpr std::size_t kChunkShift = 17;  // 131,072 records, 4 MB
    static constexpr std::size_t kChunkRows = std::size_t(1) << kChunkShift;

    RowStore() = default;
    ~RowStore() { clear(); }
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    // Takes every record over; `other` is left empty.
    RowStore(RowStore&& other) noexcept
        : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)),
          firstCapacity_(std::exchange(other.firstCapacity_, 0)) {
        other.chunks_.clear();
    }

    std::size_t size() const { return size_; }
    ListRow& operator[](std::size_t i) { return chunk(i >> kChunkShift)[i & (kChunkRows - 1)]; }
    const ListRow& operator[](std::size_t i) const { return chunk(i >> kChunkShift)[i & (kChunkRows - 1)]; }
    // Adds an empty record at the end; on failure nothing has changed.
    ListRow& emplace_back();
    // Ends every record and gives their memory back.
    void clear() noexcept;

    class const_iterator {
    public:
        const_iterator(const RowStore& store, std::size_t i) : store_(&store), i_(i) {}
        const ListRow& operator*() const { return (*store_)[i_]; }
        const_iterator& operator++() { return ++i_, *this; }
        bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

    private:
        const RowStore* store_;
        std::size_t i_;
    };
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, size_}; }

private:
    ListRow* chunk(std::size_t c) const { return std::launder(reinterpret_cast<ListRow*>(chunks_[c].data())); }

    std::vector<ScratchArray<char>> chunks_;  // the records' memory; the records are made and ended here
    std::size_t size_ = 0;
    std::size_t firstCapacity_ = 0;  // records the first chunk holds (kChunkRows once full)
};

enum class ListCellKind { Default = 0, Normal = 1, CheckBox = 2 };

struct RowRemains;  // RowDisposal_p.h

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CompareFn = std::function<bool(int row1, int row2, int column, int& result)>;
    using PinFn = std::function<bool(int row)>;
    using KeyFn = std::function<bool(int row, int column, double& key)>;

    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    // --- rows (indexes count every stored row, published or not)
    int count() const { return static_cast<int>(slots_.size()); }
    int addRow(std::string_view text0);
    void insertRow(int row, std::string_view text0);
    void removeRow(int row);
    void clear();

    std::string_view text(int row, int column) const {
        return row == staged_ && row >= 0 ? staged(2 * column) : at(row).texts.text(column);
    }
    std::string_view tag(int row, int column) const {
        return row == staged_ && row >= 0 ? staged(2 * column + 1) : at(row).texts.tag(column);
    }
    void setText(int row, int column, std::string_view value);
    void setTag(int row, int column, std::string_view value);
    const PicturePtr& picture(int row) const { return at(row).picture; }
    void setPicture(int row, PicturePtr picture);
    bool checked(int row, int column) const;
    void setChecked(int row, int column, bool on);

    // --- columns
    int columns() const { return columns_; }
    void setColumns(int count);
    const std::string& heading(int column) const;
    void setHeading(int column, std::string text);
    ListCellKind columnKind(int column) const;
    void setColumnKind(int column, ListCellKind kind);
    ListCellKind cellKind(int row, int column) const;  // the effective kind (never Default)
    ListCellKind cellKindOverride(int row, int column) const;
    void setCellKind(int row, int column, ListCellKind kind);
    Qt::Alignment alignment(int column) const;
    void setAlignment(int column, Qt::Alignment alignment);

    // Reports the rows stored since the last report to the views.
    void publish();
    int published() const { return published_; }

    // Orders the rows by `column`: rows for which `pinned` answers true come first in
    // their present order, the others stably by the numbers `key` gives (when it gives
    // one for every row), else by `compare` (or by their texts where it does not
    // decide), else, without `compare`, by their texts; `direction` < 0 reverses the
    // order of the unpinned rows.
    // Each row's key or text is read once, on this thread, in slices between which the
    // windows paint (user input and timers wait); the keys or texts are then ordered on
    // other threads while the windows keep painting. A comparison callback is asked on
    // this thread, in slices too. Should something change the rows while the windows
    // paint (a posted call, say), the rows are ordered again as they then stand, without
    // painting; should another sort start meanwhile, its order stands and this one leaves
    // the rows as that one put them.
    void sortRows(int column, int direction, const CompareFn& compare, const PinFn& pinned,
                  const KeyFn& key = nullptr);

    // The text order the list uses when no comparison callback decides.
    static int compareTexts(std::string_view a, std::string_view b);

    // Raised when the user (not code) toggles a check-box cell.
    std::function<void(int row, int column)> onUserCheck;

    // The working memory that sorts keep for the next sort.
    const LargeMemoryPool& sortMemory() const { return *sortMemory_; }

    // --- many rows at once (a selection of any size; ListRowCopy.cpp)
    // Notes in `copy` the rows of `spans` (ascending, disjoint [first, last] ranges of
    // stored rows) by their places in store_: one copy of stretches of the row index.
    void copyRowPlaces(const std::vector<std::pair<int, int>>& spans, ListRowCopy& copy) const;
    // Reads the values of up to `count` more rows of `copy`, wherever sorts have moved
    // them; false when they can no longer be read (rows were removed or the list emptied
    // since the copy was taken, or the copy stopped reading).
    bool copyRowValues(ListRowCopy& copy, std::size_t count) const;
    // Reads whole every copy taken from this list that still reads: called before the
    // list loses rows, so that no copy is left with rows it can no longer read.
    void finishCopies() const;
    // Sets drop[place] (an entry per place in store_) for each row of `copy` that `which`
    // marks and that is still in the list as it was copied; returns how many.
    std::size_t markCopiedPlaces(const ListRowCopy& copy, const std::vector<bool>& which,
                                 std::vector<bool>& drop) const;
    // Removes the rows whose places `drop` marks, in one step: the views start over from
    // the rows left (a reset), however many go and wherever they lie; the rows left keep
    // their order. `spans` (ascending, disjoint [first, last] row ranges), `current` and
    // `top` (rows, -1 for none) come back as the same rows' new indexes, a removed row
    // as the first row left after it (else the last row).
    void removePlaces(const std::vector<bool>& drop, std::vector<std::pair<int, int>>& spans, int& current,
                      int& top);
    // Places in store_, used and free.
    std::size_t places() const { return store_.size(); }
    // `copy` was taken from this list (not from one that lay where this one lies).
    bool tookCopy(const ListRowCopy& copy) const { return copy.d_ && tookCopy(*copy.d_); }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const ListRow& at(int row) const;
    ListRow& at(int row);
    // Row `row`'s record, unchecked.
    const ListRow& rowAt(std::size_t row) const { return store_[slots_[row]]; }
    ListRow& rowAt(std::size_t row) { return store_[slots_[row]]; }
    // Room in slots_ for one more row, taken before anything changes so that adding a
    // row cannot fail half done.
    void roomForOneRow();
    // A place in store_ for a new row's record.
    uint32_t takeSlot();
    void forgetHints() { hintRow_[0] = hintRow_[1] = -1; }
    std::string_view staged(std::size_t slot) const {
        return slot < stage_.size() ? std::string_view(stage_[slot]) : std::string_view();
    }
    void setStaged(std::size_t slot, std::string_view value);
    // Writes the row being filled into its own block.
    void seal();
    void schedulePublish();
    void cellChanged(int row, int column);
    void checkColumn(int column) const;
    // The order sortRows gives, as row indexes; empty when the list went away or was
    // changed while the windows painted.
    ScratchArray<uint32_t> sortedOrder(int column, int direction, const CompareFn& compare,
                                      const PinFn& pinned, const KeyFn& key, bool paint);
    // Puts the rows in `order` (row indexes); the array is used up.
    void applyOrder(ScratchArray<uint32_t>& order);
    // Moves the persistent indexes of the rows to their places in `order`.
    void movePersistentIndexes(const ScratchArray<uint32_t>& order);
    friend class SortJob;  // one sort's state (ListSort.cpp)
    // About the bytes that a sort's copies of the texts of `column` take in all, from a
    // sample of the rows.
    std::size_t textBytesGuess(int column) const;

    // Hands every row's record, the arena of their texts, the row order and the free
    // places over, leaving the list without rows (the views not told); ended by endRows.
    RowRemains takeRows() noexcept;

    BlockArena arena_;  // before store_: the rows' blocks go first
    // Every row's record, in the order the rows were stored; a sort never moves them,
    // so that the window's thread writes 4 bytes a row of slots_ for it, not 32.
    RowStore store_;
    // slots_[row]: where row `row` lies in store_. A sort reorders this alone.
    std::vector<uint32_t, LargeAllocator<uint32_t>> slots_;
    // Places in store_ of removed rows (their records emptied), for the next rows added.
    // Large memory: a removal of a million rows writes four megabytes here at once.
    std::vector<uint32_t, LargeAllocator<uint32_t>> freeSlots_;
    // While a sort asks its callbacks about one or two rows: those rows and their records.
    int hintRow_[2] = {-1, -1};
    ListRow* hintRecord_[2] = {nullptr, nullptr};
    // Counts changes to the rows, so that a sort notices one made while it painted.
    uint64_t edits_ = 0;
    int published_ = 0;
    // The row last added keeps its cells here, in reused buffers, until another row is
    // added or the rows are reordered: a row filled cell by cell then costs one
    // allocation of the exact size instead of one per cell.
    int staged_ = -1;
    std::vector<std::string> stage_;
    // Per slot, the long value last stored in the arena, which the next row may share.
    std::vector<std::string_view> recent_;
    QTimer publishTimer_;
    QElapsedTimer lastPublish_;  // since the last report of added rows
    // The working memory of the sorts, kept for the next sort until the rows go or a
    // minute has passed without one (sortMemoryTimer_). Shared with a sort that runs, so
    // that it outlives a list closed while the sort paints.
    std::shared_ptr<LargeMemoryPool> sortMemory_ = std::make_shared<LargeMemoryPool>();
    QTimer sortMemoryTimer_;
    uint32_t sortedLength_ = 0;  // rows at the last sort
    uint64_t sortsStarted_ = 0;  // counts the sorts, so that one knows a later one started while it painted

    int columns_ = 1;
    std::vector<std::string> headings_;
    std::vector<ListCellKind> columnKinds_;
    std::vector<Qt::Alignment> alignments_;

    // Counts the removals of rows (and emptyings) since a row copy first asked, so that a
    // copy knows whether its places still hold its rows (ListRowCopy.cpp).
    void watchRemovals() const;
    mutable uint64_t removals_ = 0;
    mutable bool watchingRemovals_ = false;
    bool tookCopy(const ListRowCopy::Data& copy) const {
        return !copy.source.owner_before(identity_) && !identity_.owner_before(copy.source);
    }
    bool readCopy(ListRowCopy::Data& copy, std::size_t count) const;
    // The copies taken from this list that may still have rows to read (finishCopies).
    mutable std::vector<std::weak_ptr<ListRowCopy::Data>> reading_;
    // What the copies taken from this list keep of it (weakly), so that each knows its
    // list by identity, never by address.
    std::shared_ptr<const int> identity_ = std::make_shared<const int>(0);
};

} // namespace vx
