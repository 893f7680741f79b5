#include "store/CatalogueWriter.h"

#include "app/App.h"
#include "store/BrowseIndex.h"

#include <algorithm>

namespace vx::gfs {

namespace {

// The first column of a one-row statement such as a PRAGMA; "" when it gave nothing.
std::string pragmaValue(SqlDatabase& db, const std::string& sql) {
    auto rs = db.SQLSelect(sql);
    if (!rs || rs->Eof())
        return {};
    return rs->IdxField(1).StringValue();
}

} // namespace

bool enterWriteAheadLog(SqlDatabase& db) {
    if (pragmaValue(db, "PRAGMA journal_mode=WAL") != "wal")
        return false;
    // The log is opened, and the file held in it, only by a read: until then another
    // connection would find the catalogue alone and take it back out of the log.
    pragmaValue(db, "SELECT COUNT(*) FROM sqlite_master");
    db.SQLExecute("PRAGMA synchronous=NORMAL");
    return true;
}

bool leaveWriteAheadLog(SqlDatabase& db, bool& synced) {
    synced = db.syncToDisk();
    App().browseIndexes().forget(db.databasePath());
    return pragmaValue(db, "PRAGMA journal_mode=DELETE") == "delete";
}

bool connectWaiting(SqlDatabase& db, BusyWait& busy, const std::function<bool()>& stopRequested) {
    bool connected = db.Connect();
    while (!connected && db.busy() && !(stopRequested && stopRequested()) && busy.again())
        connected = db.Connect();
    busy.reset();
    return connected;
}

std::optional<std::int64_t> writeNewDisk(SqlDatabase& db, DatabaseRecord disk, BusyWait& busy,
                                         const std::function<bool()>& stopRequested, NewDiskNumber rule) {
    const auto stopped = [&stopRequested] { return stopRequested && stopRequested(); };
    // The write lock from the start: between the read of the numbers in use and the row,
    // nobody else writes.
    while (!db.SQLExecute("BEGIN IMMEDIATE")) {
        if (!db.busy() || stopped() || !busy.again())
            return std::nullopt;
    }
    busy.reset();
    std::optional<std::int64_t> number;
    if (rule.wanted) {
        std::unique_ptr<RecordSet> holders = db.SQLSelect("SELECT COUNT(*) FROM disks WHERE disk = ?", {*rule.wanted});
        if (!holders)
            return std::nullopt;
        if (holders->IdxField(1).IntegerValue() == 0)
            number = rule.wanted;
    }
    if (!number) {
        // Reads the whole table: the windows and Stop act meanwhile.
        std::unique_ptr<RecordSet> highest = db.SQLSelectYielding("SELECT MAX(disk) FROM disks", stopRequested);
        if (!highest)
            return std::nullopt;
        number = std::max(highest->IdxField(1).IntegerValue(), rule.above) + 1;
    }
    disk.ValueColumn("disk", *number);
    if (!db.InsertRecord("disks", disk))
        return std::nullopt;
    while (!db.Commit()) {
        if (!db.busy() || !busy.again())
            return std::nullopt;
    }
    busy.reset();
    return number;
}

bool takeBackDisk(SqlDatabase& db, std::int64_t number, BusyWait& busy, std::string& why) {
    const auto refused = [&] {
        why = db.ErrorMessage();
        if (db.inTransaction())
            db.Rollback();
        busy.reset();
        return false;
    };
    while (!db.SQLExecute("BEGIN IMMEDIATE")) {
        if (!db.busy() || !busy.again())
            return refused();
    }
    busy.reset();
    if (!db.SQLExecute("DELETE FROM disks WHERE disk = ?", {number}))
        return refused();
    while (!db.Commit()) {
        if (!db.busy() || !busy.again())
            return refused();
    }
    busy.reset();
    return true;
}

bool CatalogueWriter::useWriteAheadLog() {
    wal_ = enterWriteAheadLog(db_);
    if (wal_)
        db_.SQLExecute("PRAGMA wal_autocheckpoint=0");
    return wal_;
}

bool CatalogueWriter::insert(const std::string& table, const DatabaseRecord& record) {
    for (;;) {
        if (db_.BeginTransaction() && db_.InsertRecord(table, record)) {
            busy_.reset();
            return true;
        }
        if (!db_.busy() || busy_.tooLong())
            return false;
        // Another writer holds the catalogue: store what this transaction holds if we
        // can, so that the other side is not waiting for us, then try again.
        commit(false);
        busy_.pause();
    }
}

bool CatalogueWriter::commit(bool wait) {
    for (;;) {
        if (!db_.inTransaction() || db_.Commit()) {
            busy_.reset();
            return true;
        }
        if (!db_.busy() || busy_.tooLong())
            return false;
        if (!wait)
            return true;  // the rows stay in the open transaction
        busy_.pause();
    }
}

bool CatalogueWriter::atSwitch() { return commit(false); }

std::optional<std::int64_t> CatalogueWriter::newDisk(DatabaseRecord disk, const std::function<bool()>& stopRequested,
                                                     NewDiskNumber rule) {
    if (!commit(true))
        return std::nullopt;
    return writeNewDisk(db_, std::move(disk), busy_, stopRequested, rule);
}

bool CatalogueWriter::finish() {
    bool stored = commit(true);
    if (wal_ && stored)
        leaveWriteAheadLog(db_, stored);
    wal_ = false;
    return stored;
}

} // namespace vx::gfs
