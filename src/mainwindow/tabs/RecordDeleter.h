#pragma once
// A record deletion that goes on after the key press: the rows were read when the key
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
// While it runs the tab's status field shows how far it got; at its end the rows that
// are gone from the catalogue leave the list (if it still shows that level: one by one
// when they are few, else by listing the level again) and the status field says how
// many of the selected records were deleted.

#include "platform/BusyFlag.h"
#include "platform/FileItem.h"
#include "platform/Thread.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// The row of a folder listing as the deletion names it; `dd` is the disk's divider.
DeletionRow deletionRow(const ListBox& list, int row, const std::string& dd);

class RecordDeleter : public Thread {
public:
    FileItem catalogue;
    std::int64_t disk = 0;
    std::vector<DeletionRow> rows;
    // Where the deletion is shown: the window, its tab list (found again among the
    // window's lists at each use, since the tab may close meanwhile) and the level the
    // list showed at the key press; rows leave the list only while it shows that level.
    std::weak_ptr<Window> window;
    const ListBox* list = nullptr;
    std::string listedPath;
    std::string divider;  // the disk's, to name the list's rows as at the key press
    // Rows of the table a slice's statement covers at first; with adaptSlices each
    // slice then grows or shrinks so that one takes a couple of hundredths of a second.
    std::int64_t sliceRows = 20'000;
    bool adaptSlices = true;
    // Called after each committed slice (tests change the catalogue there).
    std::function<void()> afterSlice;
    // Lists the list's level again (a browse step) and returns the step's thread; used
    // where taking the deleted rows out one by one would cost more than that.
    std::function<std::shared_ptr<Thread>(ListBox&)> relist;
    // Rows taken out times rows in the list above which the level is listed again.
    double removalBudget = 2e7;

    explicit RecordDeleter(FileItem file) : catalogue(std::move(file)) {}

    // Takes a share of the database-busy flag and schedules the run.
    void start();

    // After the run: how many of the selected rows are gone from the catalogue.
    std::size_t deletedCount() const { return deletedRows_; }

protected:
    void Event_Run() override;
    void Failed(std::exception_ptr) override {}
    const char* threadName() const override { return "RecordDeleter"; }

private:
    enum class Pass { Contents, Items };
    bool fillKeys(SqlDatabase& db, bool& anyFolder);
    bool runPass(SqlDatabase& db, Pass pass, std::int64_t first, std::int64_t last, int passNo, int passes);
    bool deleteSlice(SqlDatabase& db, Pass pass, std::int64_t after, std::int64_t upTo);
    void run(BusyFlag::Share& busy);
    ListBox* findList() const;
    void showStatus(const std::string& text) const;
    void updateList();

    BusyFlag::Share busy_;  // from start to the end of the run
    // Keys (ppath, NUL, name) the catalogue confirmed as deleted, and how many of the
    // selected rows they account for.
    std::unordered_set<std::string> deletedKeys_;
    std::size_t deletedRows_ = 0;
    std::chrono::steady_clock::duration statementTime_{};  // of the last slice, its commit left out
};

} // namespace vx
