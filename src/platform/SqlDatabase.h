#pragma once
// The database object over SQLite 3: one object per operation on a catalogue or the
// preferences file, used by one thread only. It connects, runs statements and queries,
// appends records and commits; every call leaves Error(), ErrorCode() and
// ErrorMessage() describing its own outcome.
//
// Connections never create files (only CreateDatabaseFile does), run with untrusted
// schemas, defensive mode on, extension loading off and no busy timeout: a busy
// catalogue is an ordinary error that the caller sees at once (ErrorCode() 5, busy()).
// The one wait is Connect's, for a catalogue's write-ahead-log housekeeping (below), which
// covers the connection's first statement too.
// Statements autocommit unless a transaction is open (BeginTransaction); Close keeps
// what was written.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vx {

class FileItem;

// A value bound into a statement or read from a row: null, text, integer or real.
using SqlValue = std::variant<std::monostate, std::string, std::int64_t, double>;
inline constexpr std::monostate SqlNull{};

// One row to append with InsertRecord, filled column by column. Setting a column that is
// already set replaces its value and keeps its place.
class DatabaseRecord {
public:
    void Column(const std::string& name, std::string text);
    void IntegerColumn(const std::string& name, std::int32_t value);
    void DoubleColumn(const std::string& name, double value);
    // The general form: any value, null included.
    void ValueColumn(const std::string& name, SqlValue value);

    const std::vector<std::pair<std::string, SqlValue>>& columns() const { return columns_; }
    bool empty() const { return columns_.empty(); }
    void clear() { columns_.clear(); }

private:
    std::vector<std::pair<std::string, SqlValue>> columns_;
};

struct RecordSetState;  // platform-internal

// A column of a record set. Reads give the current row's value; with no current row,
// and for NULL, the text reads "" and the numbers 0. The setters are meant for a row
// under Edit and take effect with Update.
class DatabaseField {
public:
    DatabaseField(const DatabaseField&) = delete;
    DatabaseField& operator=(const DatabaseField&) = delete;

    const std::string& Name() const { return name_; }

    std::string StringValue() const;
    // StringValue without a copy: valid until the record set moves, the field is set or
    // the set ends. Loops over a million rows read their texts this way.
    std::string_view TextView() const;
    std::int64_t IntegerValue() const;
    double DoubleValue() const;
    SqlValue Value() const;
    bool IsNull() const;

    void StringValue(std::string text);
    void IntegerValue(std::int64_t value);
    void DoubleValue(double value);
    void Value(SqlValue value);

private:
    friend struct RecordSetState;
    DatabaseField(RecordSetState& set, int index, std::string name);
    RecordSetState* set_;
    int index_;
    std::string name_;
};

// The rows of one query, read one at a time as MoveNext steps: a query over a million
// rows holds one row in memory. FieldCount and the fields' names are valid with no rows.
// Closing the database (or the record set) ends it: Eof() is then true.
class RecordSet {
public:
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // True once MoveNext has passed the last row (at once for a query without rows).
    // (The name EOF is a macro of the C library.)
    bool Eof() const;
    void MoveNext();

    int FieldCount() const;
    // Column `index` counted from 1; OutOfBoundsException outside 1..FieldCount().
    DatabaseField& IdxField(int index);
    // The column of that name (ASCII letter case ignored, as SQL does); NilObjectException
    // when the query has no such column.
    DatabaseField& Field(const std::string& name);
    // The same without the exception: nullptr when there is no such column.
    DatabaseField* FindField(const std::string& name);

    // Editing writes the current row back to its table, found by its rowid. It works for
    // a plain SELECT whose columns all come straight from one table (the usual
    // "SELECT col FROM table WHERE ..."); for other queries Edit fails with the error set.
    bool Editable() const;
    bool Edit();
    // Writes the fields set since Edit; the current row then reads the new values.
    bool Update();

    void Close();

    struct Private;  // platform-internal construction

private:
    friend struct Private;
    explicit RecordSet(std::unique_ptr<RecordSetState> state);
    std::unique_ptr<RecordSetState> state_;
};

namespace detail {
// Tests watch which thread runs which statement: when set, every connection made
// afterwards tells it the text of each statement it begins (COMMIT and the like
// included), on the thread that runs the statement. Set and cleared while no other
// thread connects.
inline std::function<void(std::string_view sql)>& statementWatch() {
    static std::function<void(std::string_view)> watch;
    return watch;
}
// Tests make a statement fail as SQLite would refuse it where SQLite does so only under
// timing no test can arrange (a write inside a transaction that holds the write lock
// found busy): when set, every connection made afterwards asks it before each step of a
// prepared statement, with the statement's text, and a result code other than 0 that it
// gives (one of SQLite's primary codes, 5 for busy) is that step's outcome, with SQLite's
// text for the code; the statement is not run. Transactions ended by Commit and Rollback
// are not asked. Set and cleared while no other thread connects.
inline std::function<int(std::string_view sql)>& statementRefusal() {
    static std::function<int(std::string_view)> refuse;
    return refuse;
}
} // namespace detail

class SqlDatabase {
public:
    SqlDatabase();
    ~SqlDatabase();  // closes, keeping what was written
    SqlDatabase(SqlDatabase&&) noexcept;
    SqlDatabase& operator=(SqlDatabase&&) noexcept;
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // The database file.
    void DatabaseFile(const FileItem& file);
    // The same by its native (POSIX) path.
    void setDatabasePath(const std::string& nativePath);
    const std::string& databasePath() const;

    // Creates an empty database file and connects to it. Refuses (False) when anything
    // already exists at the path.
    bool CreateDatabaseFile();
    // Opens the existing file read-write (read-only when the file is write-protected;
    // writes then fail with the error set). A missing file or one that is not a database
    // gives False and leaves nothing behind. A file left in the write-ahead log (by a
    // kill) goes back to the rollback journal when no other connection has it open.
    // A file in the write-ahead log that another connection shuts out for the log's
    // housekeeping (that switch back, a recovery, the last connection's copy into the
    // file) is waited for, up to 30 s (BusyWait), and for no longer than the stop
    // request of yieldDuringStatements allows; the connection's first statement is
    // covered by the same wait. Inside a cooperative thread the others run meanwhile; on
    // the GUI thread the windows keep painting and answering, without user input. A file
    // that another program holds for anything else, asleep, computing or writing, is
    // reported once a second has passed without its log being copied into it
    // (HousekeepingWait); once the program is asked to end, nothing is waited for.
    bool Connect();
    bool isConnected() const;

    // Runs every statement of the text in order, stopping at the first failure.
    bool SQLExecute(const std::string& sql);
    // The same from inside a cooperative thread, for a connection that thread alone
    // uses: while a long statement works, the event loop and the other threads get
    // their turns whenever the thread's slice is spent, so every window keeps painting.
    // Outside a thread it is SQLExecute.
    bool SQLExecuteYielding(const std::string& sql);
    // A query that may read a whole table, from inside a cooperative thread likewise: the
    // other threads get their turns while its first row is computed, and when
    // `stopRequested` returns True it ends at once as interrupted (interrupted() is then
    // set). Later rows are read without yields. Outside a thread it is SQLSelect.
    std::unique_ptr<RecordSet> SQLSelectYielding(const std::string& sql, std::function<bool()> stopRequested = {});
    // Runs exactly one statement with its parameters bound in order.
    bool SQLExecute(const std::string& sql, const std::vector<SqlValue>& params);
    // Runs one query; nullptr on failure (invalid SQL, more than one statement, a busy or
    // unreadable database). The first row is read before returning.
    std::unique_ptr<RecordSet> SQLSelect(const std::string& sql);
    std::unique_ptr<RecordSet> SQLSelect(const std::string& sql, const std::vector<SqlValue>& params);
    // The result columns of a query, learnt by preparing it without running it.
    std::optional<std::vector<std::string>> ColumnNames(const std::string& sql);

    // Appends one row to `table`; the values are bound, and the prepared statement is
    // kept per table and column list, so a long run of inserts prepares once.
    bool InsertRecord(const std::string& table, const DatabaseRecord& record);

    // Opens a transaction (nothing to do when one is already open).
    bool BeginTransaction();
    // Commits the open transaction; True when none is open. When the database is busy the
    // transaction stays open with all its rows (busy() is then true) and can be retried.
    bool Commit();
    bool inTransaction() const;
    // Ends the open transaction without keeping its changes; True when none is open.
    bool Rollback();
    // Makes everything committed so far durable: syncs the database file and, while it
    // runs with a write-ahead log, the log. For a connection that commits without a sync
    // each (synchronous NORMAL) and syncs once at the end. False when a sync failed.
    bool syncToDisk();

    // Ends every record set, commits an open transaction and closes the file. When that
    // commit fails (busy) the transaction is rolled back and the error says so.
    void Close();

    // Inside a thread, the statements of this connection (and of every later Connect of
    // this object) give the event loop and the other threads their turn whenever the
    // thread's slice is spent, also in the middle of one long step, so a query over a
    // million rows never freezes the window. The connection must then be used by that
    // thread only. When `stopRequested` returns True the running statement ends at once
    // as interrupted (Error() and interrupted() are then set); an empty function keeps the
    // yields and interrupts nothing.
    void yieldDuringStatements(std::function<bool()> stopRequested = {});
    // The last call ended because `stopRequested` asked for it.
    bool interrupted() const;

    // What tells whether the database changed since an earlier stamp of the same object:
    // `dataVersion` changes whenever another connection (of this program or another, in
    // WAL or rollback mode) committed meanwhile, as long as this connection stays open;
    // the identity, size and times of the file the database path names (through any
    // link) change when the file is replaced, a link pointed elsewhere or the file
    // rewritten behind SQLite's back. Taken inside a read transaction it describes what that
    // transaction reads. None when not connected or the file cannot be examined.
    struct ChangeStamp {
        std::int64_t dataVersion = 0;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const ChangeStamp&) const = default;
    };
    std::optional<ChangeStamp> changeStamp();

    // How a column of a table of the main database compares and what it was declared as;
    // none when there is no such table or column.
    struct ColumnInfo {
        std::string declaredType, collation;
        bool primaryKey = false;
    };
    std::optional<ColumnInfo> columnInfo(const std::string& table, const std::string& column);

    // Search helpers for this connection (and every later Connect of this object): a
    // Unicode lower() that folds exactly as the search field's lower-casing, and LIKE
    // that tells letter case apart when `caseSensitiveLike` is set. With `composedLike`,
    // LIKE compares both sides in composed (NFC) form, for conditions that compare names
    // with typed text; without it LIKE is the engine's own. With `shownText` as well, both
    // sides are compared as it gives them (the pattern's literal text, the wildcards and
    // escapes taken first), so that stored texts match as they are shown. It gets the
    // text, a scratch string for its result, and whether letter case may differ from the
    // stored form (a LIKE that ignores case, over lower() of the column).
    using ShownText = std::string_view (*)(std::string_view text, std::string& scratch, bool anyLetterCase);
    bool registerSearchFunctions(bool caseSensitiveLike, bool composedLike = false, ShownText shownText = nullptr);

    bool Error() const;
    int ErrorCode() const;  // SQLite's primary result code; 0 after success
    const std::string& ErrorMessage() const;
    // The last call failed because another connection holds a lock.
    bool busy() const;
    // The last call failed because one of its statements cannot run inside a transaction
    // (VACUUM, BEGIN, a change of the safety level, ...); run outside one, it might not.
    bool refusedInTransaction() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vx
