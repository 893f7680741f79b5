#pragma once
// Writing many rows into a catalogue from a cooperative thread without a commit per
// row: the rows go into one open transaction that the writer commits just before each
// real switch to the event loop (atSwitch), and at its end (finish). Other code then
// never sees half a slice, and every row written before a switch is stored.
//
// A busy catalogue (another connection holds a lock) is not an error: an insert waits
// for it, and a commit that finds it busy keeps the rows in the open transaction and is
// tried again at the next switch. Only a busy state that lasts 30 s fails.
//
// For the length of the run the catalogue may use the write-ahead log, committing
// without a sync each (a crash of the program loses nothing committed; only a crash of
// the system can lose the commits since the last sync); finish syncs once, making every
// commit durable, and switches it back to the rollback journal, or leaves it in WAL when
// another connection has the file open.

#include "platform/BusyWait.h"
#include "platform/SqlDatabase.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vx::gfs {

// The journal side of a long write, shared with the listing, which keeps its own commits:
// enterWriteAheadLog switches the connected catalogue to the write-ahead log with commits
// not synced one by one; false when it stays in its rollback journal.
bool enterWriteAheadLog(SqlDatabase& db);
// Ends such a run: one sync makes every commit durable (`synced` says whether it worked),
// the session's browse index of the catalogue lets go of its connection (which would hold
// the catalogue in the log), and the catalogue goes back to the rollback journal. False
// when that was refused because another connection has the file open: it stays in WAL.
bool leaveWriteAheadLog(SqlDatabase& db, bool& synced);

// Connects `db` to its catalogue as a long writer does: another connection that holds
// the catalogue for a moment is waited out as a busy commit is (`busy`: 30 s), and
// `stopRequested` ends the wait. False, with the database's error, when it could not.
bool connectWaiting(SqlDatabase& db, BusyWait& busy, const std::function<bool()>& stopRequested);

// Which number a new disk takes: `wanted` when no disk of the catalogue has it; otherwise
// the next above every disk's number and above `above`.
struct NewDiskNumber {
    std::optional<std::int64_t> wanted;
    std::int64_t above = 0;
};

// Writes a new disk's row (`disk`, every column but the number) under the number `rule`
// gives, and gives that number. The number is chosen and the row written in one write
// transaction, whose lock is taken before the disks are read: another program listing
// or importing into the catalogue at the same moment takes its number after, never the
// same one. The catalogue keeps its form. No transaction may be open. A busy catalogue
// is waited out as a long writer's commit is (`busy`: 30 s); `stopRequested` ends the
// wait for the lock and the read, with nothing written. None on a stop or a failure: a
// failure leaves the transaction open with the database's error, for the caller to tell
// and roll back.
std::optional<std::int64_t> writeNewDisk(SqlDatabase& db, DatabaseRecord disk, BusyWait& busy,
                                         const std::function<bool()>& stopRequested, NewDiskNumber rule = {});

// Takes back the row of disk `number` that this connection's writeNewDisk wrote, for a
// listing that stored no item under it: only the rows with that number, which no other
// program's listing or import can have taken meanwhile, in one write transaction. No
// transaction may be open. A busy catalogue is waited out as writeNewDisk waits
// (`busy`: 30 s). False when the catalogue refused, with the transaction rolled back and
// the database's words in `why`.
bool takeBackDisk(SqlDatabase& db, std::int64_t number, BusyWait& busy, std::string& why);

class CatalogueWriter {
public:
    explicit CatalogueWriter(SqlDatabase& db) : db_(db) {}

    // Switches the connected catalogue to the write-ahead log; false when it stays in
    // its rollback journal (the writer works the same, with dearer commits).
    bool useWriteAheadLog();
    // Appends one row inside the open transaction (opening one when none is open),
    // waiting out a busy catalogue. False when the catalogue refused the row; the
    // database's error then says why.
    bool insert(const std::string& table, const DatabaseRecord& record);
    // Just before a switch: commits the open transaction. A busy catalogue keeps the
    // rows for the next switch; false only after a failure or 30 s of busy state.
    bool atSwitch();
    // A new disk's row under its own number (writeNewDisk): the rows written so far are
    // committed first, waiting out a busy catalogue, so that the disk's transaction holds
    // nothing else. None on a stop or a failure, with the transaction left open as
    // writeNewDisk leaves it.
    std::optional<std::int64_t> newDisk(DatabaseRecord disk, const std::function<bool()>& stopRequested,
                                        NewDiskNumber rule);
    // Commits what is left, waiting out a busy catalogue (up to 30 s), makes every
    // commit durable and takes the catalogue back to the rollback journal when it was
    // switched. False when rows could not be committed or synced.
    bool finish();

private:
    bool commit(bool wait);

    SqlDatabase& db_;
    bool wal_ = false;
    BusyWait busy_;  // times the catalogue's busy state
};

} // namespace vx::gfs
