#pragma once
// A record deletion that goes on after the key press: the rows were read when the key
// was pressed, the statements run here, one slice at a time, so the window keeps
// drawing while a long selection goes. It is a database job: the database-busy flag
// holds from the key press to its end, so the application does not close under it. A
// catalogue that refuses the deletion (busy, read-only, vanished) ends it with a beep
// and the database's message.

#include "platform/BusyFlag.h"
#include "platform/FileItem.h"
#include "platform/Thread.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

class SqlDatabase;

// A deletion the catalogue refused: a beep and the database's message, named after the
// catalogue. The connection is let go first, so that nothing stays locked while the
// message is up.
void reportRefusedDeletion(const FileItem& catalogue, SqlDatabase& db);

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

class RecordDeleter : public Thread {
public:
    FileItem catalogue;
    std::int64_t disk = 0;
    std::vector<DeletionRow> rows;
    // Rows per statement: each statement reads the table once.
    std::size_t batch = 100;

    explicit RecordDeleter(FileItem file) : catalogue(std::move(file)) {}

    // Takes a share of the database-busy flag and schedules the run.
    void start();

protected:
    void Event_Run() override;
    void Failed(std::exception_ptr) override {}

private:
    bool flush(SqlDatabase& db, std::vector<const DeletionRow*>& pending);
    void run();

    BusyFlag::Share busy_;  // from start to the end of the run
};

} // namespace vx
