#pragma once
// Writing many rows into a catalogue from a cooperative thread without a commit per
// row: the rows go into one open transaction that the writer commits just before each
// real switch to the event loop (atSwitch), and at its end (finish). Other code then
// never sees half a slice, and every row written before a switch is stored.
//
// A busy catalogue (another connection holds a lock) is not an error: an insert waits
// for it, and a commit that finds it busy keeps the rows in the open transaction and is
// tried again at the next switch. Only a busy state that lasts 30 s fails. A commit that
// fails for any other cause (a full disk, an I/O error) may have taken the transaction's
// rows back: the write or switch that met it fails, and the writer tells through
// `committed` only the commits that stored their rows.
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
#include <unordered_set>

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
// the next above every disk's number and above `above`. Only numbers count: a text or a
// blob in `disks.disk` (a hand-edited catalogue's) is no disk number, and a fraction
// counts as the whole number above it.
struct NewDiskNumber {
    std::optional<std::int64_t> wanted;
    std::int64_t above = 0;
};

// Writes a new disk's row (`disk`, every column but the number) under the number `rule`
// gives, and gives that number: a listing's disk (a long writer takes its disks' numbers
// inside its own transaction, CatalogueWriter::newDisk). The number is chosen and the row written in one write
// transaction, whose lock is taken before the disks are read: another program listing
// or importing into the catalogue at the same moment takes its number after, never the
// same one. The catalogue keeps its form. No transaction may be open. A busy catalogue
// is waited out as a long writer's commit is (`busy`: 30 s); `stopRequested` ends the
// wait for the lock and the read, with nothing written. None on a stop or a failure: a
// failure leaves the transaction open with the database's error, for the caller to tell
// and roll back; when the failure is that no whole number is left above the highest
// (2^63 - 1, or a real number as large, is in use) the database has nothing to tell and
// `noNumberLeft` is set instead (txt_nodisknumber says it).
std::optional<std::int64_t> writeNewDisk(SqlDatabase& db, DatabaseRecord disk, BusyWait& busy,
                                         const std::function<bool()>& stopRequested, NewDiskNumber rule = {},
                                         bool* noNumberLeft = nullptr);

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
    // waiting out a busy catalogue. False when the catalogue refused the row, or refused
    // the commit made while waiting for another cause than a busy one; the database's
    // error then says why.
    bool insert(const std::string& table, const DatabaseRecord& record);
    // Sets the columns of `values` in the rows of `table` whose `key` column holds `keyValue`,
    // inside the open transaction as insert does.
    bool update(const std::string& table, const DatabaseRecord& values, const std::string& key,
                std::int64_t keyValue);
    // Just before a switch: commits the open transaction (unless held). A busy catalogue
    // keeps the rows for the next switch; false only after a failure or 30 s of busy state.
    bool atSwitch();
    // Rows written from now on are to be stored all together or not at all: until finish,
    // neither a switch nor a write that finds the catalogue busy commits the open
    // transaction (the write waits the busy state out with the rows kept), so that only
    // finish stores them, and a rollback or a kill before it leaves none of them.
    void holdUntilFinish() { held_ = true; }
    // A new disk's row under the number `rule` gives, written inside the open transaction
    // with the rows before it and committed with them at the next switch. The writer's
    // transactions take the write lock as they open, so between the read of the numbers in
    // use and the commit no other program writes: a listing or an import at the same
    // moment takes its number after, never the same one. The numbers in use are read once
    // and again only when another connection has committed since, so that many disks cost
    // no more than one read. Opening the transaction waits out a busy catalogue, and
    // `stopRequested` ends that wait with nothing written. None on a stop or a failure;
    // a failure leaves the open transaction with the rows before it (unless a commit
    // failed) and the database's error, or, when no whole number is left above the
    // highest, no database error and noNumberLeft() true.
    std::optional<std::int64_t> newDisk(DatabaseRecord disk, const std::function<bool()>& stopRequested,
                                        NewDiskNumber rule);
    // The last newDisk made no disk because no whole number is left above the highest in
    // the catalogue (txt_nodisknumber says it).
    bool noNumberLeft() const { return noNumberLeft_; }
    // Commits what is left, waiting out a busy catalogue (up to 30 s), makes every
    // commit durable and takes the catalogue back to the rollback journal when it was
    // switched. False when rows could not be committed or synced.
    bool finish();

    // Called after each commit that stored rows, whichever call made it (a switch, a wait
    // for another writer, finish): everything written before it is in the catalogue.
    std::function<void()> committed;

private:
    // Opens a transaction that holds the write lock from its start, unless one is open.
    bool begin();
    // Runs `statement` in the open transaction (opening it when none is), waiting out
    // another writer as insert says; false on any other failure or a wait too long.
    // (A template, so that the per-row insert allocates nothing for it.)
    template <typename Statement>
    bool writeWaiting(const Statement& statement);
    bool commit(bool wait);
    // Brings numbers_ up to date with the catalogue inside the open transaction.
    bool knowNumbers();

    // The disk numbers in use, as this writer last read them and added to them. They hold
    // for this writer's connection only, and only while nothing else on that connection
    // writes `disks`: another connection's commit shows in the change count, but a row
    // that this connection adds to `disks` or deletes from it outside the writer does not.
    struct Numbers {
        std::unordered_set<std::int64_t> used;  // the whole numbers
        std::int64_t highest = 0;               // the highest number's whole part, at least 0
        std::int64_t dataVersion = 0;           // the catalogue's change count at that read
        bool read = false;
    };

    SqlDatabase& db_;
    bool wal_ = false;
    bool held_ = false;  // holdUntilFinish
    BusyWait busy_;  // times the catalogue's busy state
    Numbers numbers_;
    bool numbersChecked_ = false;  // numbers_ checked against the catalogue in the open transaction
    bool noNumberLeft_ = false;    // the last newDisk found no number above the highest
};

} // namespace vx::gfs
