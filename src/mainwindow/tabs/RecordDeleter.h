#pragma once
// A record deletion that goes on after the key press: the rows were taken when the key
// was pressed, and the statements run afterwards on a thread of their own
// (RecordDeletionWork), so the window keeps drawing and answering while a long selection
// goes. It is a database job: the database-busy flag holds from the key press to its end,
// so the application does not close under it. A catalogue that refuses the deletion
// (busy, read-only, vanished) ends it with a beep and the database's message, followed
// by how many of the selected records had gone. A program asked to end (SIGTERM, the end
// of the session) ends a deletion the same way at its next slice, without the beep and
// the message: what was deleted stays deleted, and the close follows.
//
// The selected rows are taken at the key press by where they lie in the list's storage
// (a million in a few milliseconds); their names and paths are read from those rows on
// the run's first turns, wherever a sort has moved them meanwhile, before the work
// starts; a list that goes meanwhile (its tab closed, its rows replaced) gives up the
// rest of them before it goes, so that the selection confirmed is the one deleted. While
// it runs the tab's status field shows how far it got. At its end the rows
// that the catalogue gave back as deleted leave the list in one step (if it still shows
// that level, wherever a sort has moved them), whether the run went through or was
// refused part-way: the list shows what the catalogue holds without reading it again,
// and the rows not deleted stay selected. The status field says how many of the
// selected records were deleted. The list is known by the rows taken from it, never by
// its address: a tab closed meanwhile and another opened in its memory is left alone.

#include "mainwindow/tabs/RecordDeletionWork.h"
#include "platform/BusyFlag.h"
#include "platform/FileItem.h"
#include "platform/ListRowCopy.h"
#include "platform/Thread.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// The selected rows of a folder listing as a deletion takes them at the key press, the
// parent row left out; read for each the shown name, the file-system name (hidden value
// of column 0), the path (column 7) and its picture.
ListRowCopy copyRowsToDelete(const ListBox& list);

class RecordDeleter : public Thread {
public:
    FileItem catalogue;
    std::int64_t disk = 0;
    // The selected rows at the key press (copyRowsToDelete), shared with the work's thread,
    // and the disk's divider.
    std::shared_ptr<ListRowCopy> rows = std::make_shared<ListRowCopy>();
    std::string divider;
    // Where the deletion is shown: the window, and there the tab list the rows were taken
    // from (found again among the window's lists at each use, since the tab may close
    // meanwhile), with the level it showed at the key press; rows leave the list only
    // while it shows that level.
    std::weak_ptr<Window> window;
    std::string listedPath;
    // Rows of the table a slice's statement covers at first; with adaptSlices each
    // slice then grows or shrinks so that one takes a couple of hundredths of a second.
    std::int64_t sliceRows = 5'000;
    bool adaptSlices = true;
    // Called on the GUI thread before the first slice (the rows read, their keys in place)
    // and after each committed slice, the statements waiting for them (tests change the
    // catalogue there, benchmarks time the phases).
    std::function<void()> beforeSlices, afterSlice;

    explicit RecordDeleter(FileItem file) : catalogue(std::move(file)) {}

    // Takes a share of the database-busy flag and schedules the run.
    void start();

protected:
    void Event_Run() override;
    void Failed(std::exception_ptr) override {}
    const char* threadName() const override { return "RecordDeleter"; }

private:
    // Reads the names of the taken rows from the list, a stretch per turn, from a closed
    // window's list too; a list that goes first has read the rest itself.
    void readRows();
    void run(BusyFlag::Share& busy);
    // The list the rows were taken from; with `closedToo` also while its window is closed.
    ListBox* findList(bool closedToo = false) const;
    void showStatus(const std::string& text) const;
    void updateList(const std::vector<bool>& gone);

    BusyFlag::Share busy_;  // from start to the end of the run
};

} // namespace vx
