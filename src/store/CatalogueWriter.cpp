#include "store/CatalogueWriter.h"

#include "app/App.h"
#include "store/BrowseIndex.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vx::gfs {

namespace {

// The first column of a one-row statement such as a PRAGMA; "" when it gave nothing.
std::string pragmaValue(SqlDatabase& db, const std::string& sql) {
    auto rs = db.SQLSelect(sql);
    if (!rs || rs->Eof())
        return {};
    return rs->IdxField(1).StringValue();
}

// The rows of `disks` whose number is a number: text and blobs sort above every number,
// so a plain MAX would give one of them.
constexpr const char* kNumericDisk = "typeof(disk) IN ('integer', 'real')";

// The number `rule` gives, from the highest number in use and whether a number is in use;
// none when no number is left above the highest.
template <typename InUse>
std::optional<std::int64_t> chooseNumber(const NewDiskNumber& rule, std::int64_t highest, InUse inUse) {
    if (rule.wanted && !inUse(*rule.wanted))
        return rule.wanted;
    const std::int64_t top = std::max(highest, rule.above);
    if (top == INT64_MAX)
        return std::nullopt;
    return top + 1;
}

// Opens a transaction that holds the write lock from its start, waiting out another
// writer within `busy`'s bound; false on any other failure, a stop or a wait too long.
bool beginWriting(SqlDatabase& db, BusyWait& busy, const std::function<bool()>& stopped) {
    while (!db.SQLExecute("BEGIN IMMEDIATE")) {
        if (!db.busy() || (stopped && stopped()) || !busy.again())
            return false;
    }
    busy.reset();
    return true;
}

// Commits, waiting out a reader that holds the catalogue within `busy`'s bound.
bool commitWaiting(SqlDatabase& db, BusyWait& busy) {
    while (!db.Commit()) {
        if (!db.busy() || !busy.again())
            return false;
    }
    busy.reset();
    return true;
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
                                         const std::function<bool()>& stopRequested, NewDiskNumber rule,
                                         bool* noNumberLeft) {
    if (noNumberLeft)
        *noNumberLeft = false;
    // The write lock from the start: between the read of the numbers in use and the row,
    // nobody else writes.
    if (!beginWriting(db, busy, stopRequested))
        return std::nullopt;
    bool wantedInUse = false;
    if (rule.wanted) {
        std::unique_ptr<RecordSet> holders = db.SQLSelect("SELECT COUNT(*) FROM disks WHERE disk = ?", {*rule.wanted});
        if (!holders)
            return std::nullopt;
        wantedInUse = holders->IdxField(1).IntegerValue() != 0;
    }
    std::int64_t highest = 0;
    if (!rule.wanted || wantedInUse) {
        // Reads the whole table: the windows and Stop act meanwhile.
        std::unique_ptr<RecordSet> max =
            db.SQLSelectYielding(std::string("SELECT MAX(disk) FROM disks WHERE ") + kNumericDisk, stopRequested);
        if (!max)
            return std::nullopt;
        highest = max->IdxField(1).IntegerValue();  // a fraction's whole part: one more is above it
    }
    // Above the highest number, so no disk has it.
    const std::optional<std::int64_t> number =
        chooseNumber(rule, highest, [wantedInUse](std::int64_t) { return wantedInUse; });
    if (!number) {
        if (noNumberLeft)
            *noNumberLeft = true;
        return std::nullopt;
    }
    disk.ValueColumn("disk", *number);
    if (!db.InsertRecord("disks", disk) || !commitWaiting(db, busy))
        return std::nullopt;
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
    // A wait the listing's last commit spent counts for nothing here.
    busy.reset();
    if (!beginWriting(db, busy, {}) || !db.SQLExecute("DELETE FROM disks WHERE disk = ?", {number})
        || !commitWaiting(db, busy))
        return refused();
    return true;
}

bool CatalogueWriter::useWriteAheadLog() {
    wal_ = enterWriteAheadLog(db_);
    if (wal_)
        db_.SQLExecute("PRAGMA wal_autocheckpoint=0");
    return wal_;
}

bool CatalogueWriter::begin() {
    if (db_.inTransaction())
        return true;
    if (!db_.SQLExecute("BEGIN IMMEDIATE"))
        return false;
    numbersChecked_ = false;
    return true;
}

template <typename Statement>
bool CatalogueWriter::writeWaiting(const Statement& statement) {
    for (;;) {
        if (begin() && statement()) {
            busy_.reset();
            return true;
        }
        if (!db_.busy() || busy_.tooLong())
            return false;
        // Another writer holds the catalogue: store what this transaction holds if we
        // can, so that the other side is not waiting for us, then try again. A commit
        // refused for another cause may have taken the rows back: nothing goes on after it.
        // Held rows wait with the transaction.
        if (!held_ && !commit(false))
            return false;
        busy_.pause();
    }
}

bool CatalogueWriter::insert(const std::string& table, const DatabaseRecord& record) {
    return writeWaiting([&] { return db_.InsertRecord(table, record); });
}

bool CatalogueWriter::commit(bool wait) {
    for (;;) {
        if (!db_.inTransaction()) {
            busy_.reset();
            return true;
        }
        if (db_.Commit()) {
            busy_.reset();
            if (committed)
                committed();
            return true;
        }
        if (!db_.busy() || busy_.tooLong()) {
            // Rolled back (a full disk, an I/O error): the numbers of its disks are free again.
            if (!db_.inTransaction())
                numbers_ = {};
            return false;
        }
        if (!wait)
            return true;  // the rows stay in the open transaction
        busy_.pause();
    }
}

bool CatalogueWriter::update(const std::string& table, const DatabaseRecord& values, const std::string& key,
                             std::int64_t keyValue) {
    if (values.empty())
        return true;
    // The table and column names are the caller's own constants; the values are bound.
    std::string sql = "UPDATE " + table + " SET ";
    std::vector<SqlValue> params;
    for (const auto& [column, value] : values.columns()) {
        sql += (params.empty() ? "" : ", ") + column + " = ?";
        params.push_back(value);
    }
    sql += " WHERE " + key + " = ?";
    params.emplace_back(keyValue);
    return writeWaiting([&] { return db_.SQLExecute(sql, params); });
}

bool CatalogueWriter::atSwitch() { return held_ || commit(false); }

bool CatalogueWriter::knowNumbers() {
    if (numbersChecked_)
        return true;
    // Another connection's commit changes the catalogue's change count; this writer's own
    // do not, and its own disks are in numbers_ already.
    const std::optional<SqlDatabase::ChangeStamp> stamp = db_.changeStamp();
    if (!stamp)
        return false;
    if (!numbers_.read || numbers_.dataVersion != stamp->dataVersion) {
        std::unique_ptr<RecordSet> rs = db_.SQLSelect(std::string("SELECT disk FROM disks WHERE ") + kNumericDisk);
        if (!rs)
            return false;
        Numbers fresh;
        for (; !rs->Eof(); rs->MoveNext()) {
            DatabaseField& field = rs->IdxField(1);
            const std::int64_t whole = field.IntegerValue();
            if (static_cast<double>(whole) == field.DoubleValue())
                fresh.used.insert(whole);
            fresh.highest = std::max(fresh.highest, whole);
        }
        if (db_.Error())
            return false;
        fresh.read = true;
        numbers_ = std::move(fresh);
    }
    numbers_.dataVersion = stamp->dataVersion;
    numbersChecked_ = true;
    return true;
}

std::optional<std::int64_t> CatalogueWriter::newDisk(DatabaseRecord disk, const std::function<bool()>& stopRequested,
                                                     NewDiskNumber rule) {
    noNumberLeft_ = false;
    for (;;) {
        // The write lock from the start of the transaction: between the read of the numbers
        // in use and the commit of this disk's row, nobody else writes.
        while (!begin()) {
            if (!db_.busy() || (stopRequested && stopRequested()) || !busy_.again())
                return std::nullopt;
        }
        if (!knowNumbers())
            return std::nullopt;
        const std::optional<std::int64_t> number = chooseNumber(
            rule, numbers_.highest, [this](std::int64_t n) { return numbers_.used.count(n) != 0; });
        if (!number) {
            noNumberLeft_ = true;
            return std::nullopt;
        }
        disk.ValueColumn("disk", *number);
        if (db_.InsertRecord("disks", disk)) {
            busy_.reset();
            numbers_.used.insert(*number);
            numbers_.highest = std::max(numbers_.highest, *number);
            return number;
        }
        // Busy: as insert does, store what the transaction holds if we can (the numbers
        // are then looked at again) unless it is held, and retry; a commit refused for
        // another cause ends it.
        if (!db_.busy() || busy_.tooLong() || (!held_ && !commit(false)))
            return std::nullopt;
        busy_.pause();
    }
}

bool CatalogueWriter::finish() {
    held_ = false;
    bool stored = commit(true);
    if (wal_ && stored)
        leaveWriteAheadLog(db_, stored);
    wal_ = false;
    return stored;
}

} // namespace vx::gfs
