#pragma once
// A record deletion that goes on after the key press: the rows were taken when the key
// was pressed, the statements run here, one slice at a time, so the window keeps
// drawing while a long selection goes. It is a database job: the database-busy flag
// holds from the key press to its end, so the application does not close under it. A
// catalogue that refuses the deletion (busy, read-only, vanished) ends it with a beep
// and the database's message, followed by how many of the selected records had gone.
//
// The cost grows with the catalogue once, not once per handful of rows: `paths` has no
// index, so every statement that looks for rows by name reads the table. The selected
// keys go into a temporary table of the connection, and each slice is one statement
// over the next stretch of rowids that deletes the rows whose keys are in it; the whole
// run reads the table once (twice when folders are selected: their contents go in a
// first pass, so that a refusal never leaves a folder's items without their folder).
// Each slice is its own transaction, committed before the next switch.
//
// The selected rows are taken at the key press by where they lie in the list's storage
// (a million in a few milliseconds); their names and paths are read from those rows on
// the run's first turns, wherever a sort has moved them meanwhile, and worked out on its
// later turns, so that no turn of the window waits for a large selection. While it runs
// the tab's status field shows how far it got. At its end the rows that the catalogue
// gave back as deleted leave the list in one step (if it still shows that level,
// wherever a sort has moved them), whether the run went through or was refused part-way:
// the list shows what the catalogue holds without reading it again, and the rows not
// deleted stay selected. The status field says how many of the selected records were
// deleted. What the run kept (a million keys) goes a stretch per turn as well.

#include "platform/BusyFlag.h"
#include "platform/FileItem.h"
#include "platform/ListRowCopy.h"
#include "platform/Thread.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vx {

class ListBox;
class SqlDatabase;
class Window;

// A deletion the catalogue refused: a beep and the database's message, named after the
// catalogue. The connection is let go first, so that nothing stays locked while the
// message is up.
void reportRefusedDeletion(const FileItem& catalogue, SqlDatabase& db);

// The texts of a record deletion: its progress in the status field, and how many of the
// selected records it deleted (in the status field at its end, and under the
// database's message when the catalogue refused part of it).
std::string deletionProgressText(int percent);
std::string deletionOutcomeText(std::size_t deleted, std::size_t selected);

// Lets go of the session's browse index of the catalogue before a deletion writes to
// it: a read of the index still under way holds the catalogue, and would have the
// deletion refused as busy. The index is out of date after the deletion anyway.
void releaseBrowseIndex(const FileItem& catalogue);

struct DeletionRow {
    std::string storedName;  // E(S)
    std::string ppath;       // P
    bool folder = false;
    std::string contents;    // P + E(F) + dd, for a folder
};

// The selected rows of a folder listing as a deletion takes them at the key press, the
// parent row left out; read for each the shown name, the file-system name (hidden value
// of column 0), the path (column 7) and its picture.
ListRowCopy copyRowsToDelete(const ListBox& list);

// Names the copied rows (those read so far) as the deletion does; `dd` is the disk's
// divider. It keeps the last path it escaped: the rows of a folder listing share theirs.
class DeletionNamer {
public:
    DeletionNamer(const ListRowCopy& rows, std::string dd) : rows_(rows), dd_(std::move(dd)) {}
    DeletionRow row(std::size_t i);

private:
    const ListRowCopy& rows_;
    std::string dd_;
    std::string rawPath_, escapedPath_;  // the last path and its escaped form
    bool havePath_ = false;
};

class RecordDeleter : public Thread {
public:
    FileItem catalogue;
    std::int64_t disk = 0;
    // The selected rows at the key press (copyRowsToDelete) and the disk's divider.
    ListRowCopy rows;
    std::string divider;
    // Where the deletion is shown: the window, its tab list (found again among the
    // window's lists at each use, since the tab may close meanwhile) and the level the
    // list showed at the key press; rows leave the list only while it shows that level.
    std::weak_ptr<Window> window;
    ListBox* list = nullptr;
    std::string listedPath;
    // Rows of the table a slice's statement covers at first; with adaptSlices each
    // slice then grows or shrinks so that one takes a couple of hundredths of a second.
    std::int64_t sliceRows = 5'000;
    bool adaptSlices = true;
    // Called before the first slice (the rows read, their keys in place) and after each
    // committed slice (tests change the catalogue there, benchmarks time the phases).
    std::function<void()> beforeSlices, afterSlice;

    explicit RecordDeleter(FileItem file) : catalogue(std::move(file)) {}

    // Takes a share of the database-busy flag and schedules the run.
    void start();

protected:
    void Event_Run() override;
    void Failed(std::exception_ptr) override {}
    const char* threadName() const override { return "RecordDeleter"; }

private:
    enum class Pass { Contents, Items };
    // Reads the names of the taken rows from the list, a stretch per turn. A list closed
    // or emptied before the end leaves the rows not yet read out of the deletion.
    void readRows();
    bool fillKeys(SqlDatabase& db, bool& anyFolder);
    bool runPass(SqlDatabase& db, Pass pass, std::int64_t first, std::int64_t last, int passNo, int passes);
    bool deleteSlice(SqlDatabase& db, Pass pass, std::int64_t after, std::int64_t upTo);
    void run(BusyFlag::Share& busy);
    ListBox* findList() const;
    void showStatus(const std::string& text) const;
    // Marks the copied rows whose keys the catalogue gave back (a catalogue may hold the
    // same row twice, and both may be selected); returns how many.
    std::size_t markDeleted(std::vector<bool>& gone);
    // Lets go of the keys, in memory and in the connection's tables, a stretch per turn.
    void forgetKeys();
    void emptyKeyTables(SqlDatabase& db);
    void updateList(const std::vector<bool>& gone);

    BusyFlag::Share busy_;  // from start to the end of the run
    // Keys (ppath, NUL, name) the catalogue confirmed as deleted. Their memory comes in
    // large blocks, given back at once: a million keys freed one by one left the heap a
    // million small free pieces, which its next large request then sorted through with
    // the window waiting for a quarter of a second.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::pmr::monotonic_buffer_resource keyMemory_;
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };
    std::pmr::unordered_set<std::pmr::string, KeyHash, KeyEqual> deletedKeys_{&keyMemory_};
    std::chrono::steady_clock::duration statementTime_{};  // of the last slice, its commit left out
};

} // namespace vx
