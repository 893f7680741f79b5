// The preferences methods of the application object. They run on the main thread at
// start, at close and on the preferences window's OK; every loop yields once per turn.

#include "store/Preferences.h"

#include "app/App.h"
#include "platform/Beep.h"
#include "platform/BusyWait.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Failure.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "store/CatalogueFile.h"
#include "store/gfs.h"

#include <chrono>
#include <optional>
#include <unordered_set>

namespace vx {

namespace gfs {

bool acceptedFrequency(std::string_view period) {
    return period.empty() || period == "day" || period == "week" || period == "month" || period == "year";
}

} // namespace gfs

namespace {

std::int32_t flag(bool on) {
    return on ? 1 : 0;
}

// How long a read or a write waits for a file that another connection holds, and the
// pause between two tries.
constexpr auto kBusyLimit = std::chrono::milliseconds(3000);
constexpr auto kBusyPause = std::chrono::milliseconds(50);
// SQLite's result code of a statement that names a missing table or column.
constexpr int kSqlError = 1;

// A query or statement that did not run: a missing table or column skips its step, but
// a busy file fails the write (it is then tried again), and so does a file that is no
// database any more.
bool skippable(const SqlDatabase& db) {
    return db.ErrorCode() == kSqlError;
}

// Sets the first field of the current row of `sql`'s result when the query gives a
// row; a missing table or row leaves the stored value as it is. False when the file
// refused the change.
template <class Set>
bool editFirstRow(SqlDatabase& db, const std::string& sql, Set set) {
    auto rs = db.SQLSelect(sql);
    if (!rs)
        return skippable(db);
    bool ok = true;
    if (!rs->Eof() && rs->Edit()) {
        set(*rs);
        ok = rs->Update();
    }
    rs->Close();
    return ok;
}

// The table a statement of kPreferencesTables makes.
std::string tableName(std::string_view statement) {
    constexpr std::string_view prefix = "CREATE TABLE ";
    statement.remove_prefix(prefix.size());
    return std::string(statement.substr(0, statement.find('(')));
}

// A preferences file that cannot be read as one: not a database, without a table that
// create mode makes, or damaged in any row of them (a reader would skip its settings in
// silence, and a write could not store them). Connects `db` (its file set) and leaves it
// inside a read transaction, so that what was checked is what the reading finds; why, in
// SQLite's words, or nothing when it reads, or when it is busy (db.busy() then tells).
std::optional<std::string> unreadable(SqlDatabase& db) {
    if (db.Connect() && db.BeginTransaction()) {
        bool complete = true;
        for (const auto statement : gfs::kPreferencesTables) {
            auto rs = db.SQLSelect("SELECT * FROM " + tableName(statement));
            // Every row is stepped through: a damaged page shows only when it is reached.
            while (rs && !rs->Eof())
                rs->MoveNext();
            if (!rs || db.Error()) {
                complete = false;
                break;
            }
            rs->Close();
        }
        if (complete)
            return std::nullopt;
    }
    if (db.busy())
        return std::nullopt;
    return db.ErrorMessage();
}

// Moves an unreadable preferences file aside under the first free name
// "preferences.unreadable", "preferences.unreadable2", ...; the name, or nothing.
std::optional<std::string> keepAside(const FileItem& file) {
    const auto folder = file.Parent();
    for (int n = 1; folder && n < 100; ++n) {
        const std::string name = file.Name() + ".unreadable" + (n > 1 ? std::to_string(n) : "");
        const auto aside = folder->Child(name);
        if (aside && !aside->Exists() && file.MoveTo(*aside))
            return name;
    }
    return std::nullopt;
}

} // namespace

void app::checkPrefs() {
    try {
        const FileItem folder = FileItem::applicationFolder();
        if (folder.Locked()) {
            Beep();
        } else {
            prefsFoit = folder.Child(gfs::kPreferencesFileName);
            if (!prefsFoit)
                throw NilObjectException("no preferences file item");
            if (!prefsFoit->Exists()) {
                writePrefs(*prefsFoit, false);
            } else if (bool held = false; const auto why = readPrefs(*prefsFoit, &held)) {
                // Told once and kept: the session's settings go into a fresh file.
                Beep();
                if (const auto aside = keepAside(*prefsFoit)) {
                    MsgBox("readPrefs\r" + *why + "\rThe preferences file could not be read. It is kept as \""
                           + *aside + "\" and a new one holds your settings from now on.");
                    writePrefs(*prefsFoit, false);
                } else {
                    MsgBox("readPrefs\r" + *why + "\rThe preferences file could not be read and is left as it is; "
                           "your settings will not be saved.");
                    prefsFoit.reset();
                }
            } else if (held) {
                // Its stored settings are unknown to this session: writing this
                // session's over them at quit would lose them.
                Beep();
                MsgBox("readPrefs\r" + std::string(gfs::kPreferencesBusyMessage));
                prefsFoit.reset();
            }
        }
    } catch (...) {
        logFailure("app::checkPrefs");
        Beep();
        MsgBox("checkPrefs");
        return;
    }
    readSQLactions();
}

namespace {

// A write of the settings that the file refused. Logged as well as shown: when the
// program is ending (SIGTERM, the end of the session) no message box can show.
void notWritten(const FileItem& file, const std::string& cause) {
    logFailureText("app::writePrefs", "the settings were not written to " + file.NativePath() + ": " + cause);
    Beep();
    MsgBox("writePrefs\r" + cause);
}

} // namespace

void app::writePrefs(const FileItem& file, bool update, bool fontOnly) {
    std::optional<SqlDatabase> db;
    try {
        if (!update) {
            if (file.Exists())
                file.Delete();
            db.emplace();
            db->DatabaseFile(file);
            db->CreateDatabaseFile();
            if (db->Connect()) {
                for (const auto statement : gfs::kPreferencesTables)
                    db->SQLExecute(std::string(statement));
                for (const bool on : addOptions) {
                    DatabaseRecord r;
                    r.IntegerColumn("ios", flag(on));
                    db->InsertRecord("newdbsSets", r);
                    CooperativeYield();
                }
                DatabaseRecord useDef;
                useDef.IntegerColumn("io", flag(readDefDBs));
                db->InsertRecord("useDefDBs", useDef);
                DatabaseRecord font;
                font.Column("name", defFontName);
                db->InsertRecord("defFont", font);
                DatabaseRecord other;
                other.IntegerColumn("cislo", 1);
                other.IntegerColumn("hodnota", 0);
                db->InsertRecord("otherBooleans", other);
                DatabaseRecord target;
                target.Column("path", "");
                db->InsertRecord("dbTarget", target);
                DatabaseRecord frequency;
                frequency.Column("dlzka", "");
                db->InsertRecord("dbFrequency", frequency);
                db->Close();
            }
            file.setMacType(gfs::kPreferencesMacType);
            file.setMacCreator(gfs::kPreferencesMacCreator);
            return;
        }

        db.emplace();
        db->DatabaseFile(file);
        // A file that another connection holds (a writer shuts out even the connection's
        // first read) is tried again for a while; a write that still cannot be stored is
        // told, never dropped in silence.
        BusyWait wait(kBusyLimit, kBusyPause);
        wait.start();
        bool connected = db->Connect();
        while (!connected && db->busy() && wait.again())
            connected = db->Connect();
        if (!connected) {
            notWritten(file, db->ErrorMessage());
            return;
        }
        // One transaction: a write cut short never leaves the default list half replaced.
        bool saved = false;
        for (;;) {
            db->BeginTransaction();
            if (updateRows(*db, fontOnly)) {
                // A reader delays the commit; the changes wait in the open transaction.
                while (!(saved = db->Commit()) && db->busy() && wait.again()) {
                }
            }
            if (saved || !db->busy() || wait.tooLong())
                break;
            db->SQLExecute("ROLLBACK");
            wait.pause();
        }
        if (!saved) {
            const std::string message = db->ErrorMessage();
            db->SQLExecute("ROLLBACK");
            db->Close();
            notWritten(file, message);
            return;
        }
        db->Close();
    } catch (...) {
        logFailure("app::writePrefs");
        if (db)
            db->Close();
        Beep();
        MsgBox("writePrefs");
    }
}

bool app::updateRows(SqlDatabase& db, bool fontOnly) {
    if (fontOnly)
        return editFirstRow(db, "SELECT name FROM defFont", [&](RecordSet& rs) { rs.IdxField(1).StringValue(defFontName); });
    const auto& st = gfs::state();
    if (!editFirstRow(db, "SELECT io FROM useDefDBs", [&](RecordSet& rs) { rs.IdxField(1).IntegerValue(flag(readDefDBs)); }))
        return false;
    if (!db.SQLExecute("DELETE FROM DefDBs") && !skippable(db))
        return false;
    for (std::size_t i = 0; i < defDatabases.size(); ++i) {
        const FileItem& entry = defDatabases[i];
        if (entry.Exists()) {
            DatabaseRecord r;
            r.Column("paths", entry.AbsolutePath());
            if (!db.InsertRecord("DefDBs", r) && !skippable(db))
                return false;
        }
        CooperativeYield();
    }
    if (!editFirstRow(db, "SELECT * FROM otherBooleans WHERE cislo=1",
                      [&](RecordSet& rs) { rs.Field("hodnota").IntegerValue(flag(st.PPoneToOne)); }))
        return false;
    if (st.PPdbTarget) {
        const std::string path = st.PPdbTarget->AbsolutePath();
        if (!editFirstRow(db, "SELECT path FROM dbTarget", [&](RecordSet& rs) { rs.IdxField(1).StringValue(path); }))
            return false;
    }
    if (gfs::acceptedFrequency(st.PPdbFrequency)) {
        const std::string period = st.PPdbFrequency;
        if (!editFirstRow(db, "SELECT dlzka FROM dbFrequency", [&](RecordSet& rs) { rs.IdxField(1).StringValue(period); }))
            return false;
    }
    auto rs = db.SQLSelect("SELECT ios FROM newdbsSets");
    if (!rs)
        return skippable(db);
    // Row k holds flag k; a file with fewer rows keeps the flags it has rows for.
    bool ok = true;
    for (std::size_t k = 0; ok && k < addOptions.size() && !rs->Eof(); ++k) {
        if (rs->Edit()) {
            rs->IdxField(1).IntegerValue(flag(addOptions[k]));
            ok = rs->Update();
        }
        rs->MoveNext();
        CooperativeYield();
    }
    rs->Close();
    return ok;
}

std::optional<std::string> app::readPrefs(const FileItem& file, bool* held) {
    std::optional<SqlDatabase> db;
    try {
        db.emplace();
        db->DatabaseFile(file);
        // The check and the reading share the one connection and its read transaction;
        // the file is closed before the caller moves an unreadable one aside. A file that
        // another connection holds is waited for as a write waits; one read in its
        // absence would give the start values, which the quit would then store.
        BusyWait wait(kBusyLimit, kBusyPause);
        wait.start();
        for (;;) {
            if (auto why = unreadable(*db)) {
                db->Close();
                return why;
            }
            if (!db->busy())
                break;
            db->Close();
            if (!wait.again()) {
                if (held)
                    *held = true;
                return std::nullopt;
            }
        }
        auto& st = gfs::state();

        // Default catalogues, reopened in their stored order until the first that is gone.
        if (auto count = db->SQLSelect("SELECT COUNT(*) FROM DefDBs")) {
            const bool any = !count->Eof() && count->IdxField(1).IntegerValue() >= 1;
            count->Close();
            if (any) {
                defDatabases.clear();
                bool missing = false;
                // One look-up per stored path: a walk through both lists for each held up
                // the first window for seconds with a couple of thousand defaults.
                std::unordered_set<std::string> inDefaults, inSearched;
                for (const FileItem& open : databases)
                    inSearched.insert(open.AbsolutePath());
                if (auto rs = db->SQLSelect("SELECT paths FROM DefDBs")) {
                    for (; !rs->Eof(); rs->MoveNext()) {
                        const std::string path = rs->IdxField(1).StringValue();
                        const auto item = path.empty() ? std::nullopt : FileItem::forPath(path);
                        if (!item || !item->Exists()) {
                            missing = true;
                            break;
                        }
                        const std::string absolute = item->AbsolutePath();
                        if (inDefaults.insert(absolute).second)
                            defDatabases.push_back(*item);
                        if (inSearched.insert(absolute).second)
                            databases.push_back(*item);
                        CooperativeYield();
                    }
                    rs->Close();
                }
                if (missing) {
                    MsgBox(std::string(gfs::kDefaultsMissingMessage));
                    // Every row: one without a text (NULL, a blob) escapes LIKE and would
                    // bring the message back at every start.
                    db->SQLExecute("DELETE FROM DefDBs");
                }
            }
        }

        // Optional-column flags: row k holds flag k. A flag without its row keeps its value.
        if (auto rs = db->SQLSelect("SELECT ios FROM newdbsSets")) {
            for (std::size_t k = 0; k < addOptions.size() && !rs->Eof(); ++k) {
                addOptions[k] = rs->IdxField(1).IntegerValue() == 1;
                rs->MoveNext();
                CooperativeYield();
            }
            rs->Close();
        }

        if (auto rs = db->SQLSelect("SELECT * FROM otherBooleans WHERE cislo=1")) {
            if (!rs->Eof())
                st.PPoneToOne = rs->Field("hodnota").IntegerValue() == 1;
            rs->Close();
        }

        // The empty stored path gives the application's folder.
        if (auto rs = db->SQLSelect("SELECT path FROM dbTarget")) {
            if (!rs->Eof()) {
                if (auto folder = FileItem::forPath(rs->IdxField(1).StringValue()))
                    st.PPdbTarget = std::move(folder);
            }
            rs->Close();
        }

        if (auto rs = db->SQLSelect("SELECT io FROM useDefDBs")) {
            const bool wanted = !rs->Eof() && rs->IdxField(1).IntegerValue() == 1;
            rs->Close();
            if (wanted && st.PPdbTarget) {
                nacitavamDefFolder(*st.PPdbTarget);
                readDefDBs = true;
            } else {
                readDefDBs = false;
            }
        }

        if (auto rs = db->SQLSelect("SELECT dlzka FROM dbFrequency")) {
            if (!rs->Eof())
                st.PPdbFrequency = rs->IdxField(1).StringValue();
            rs->Close();
        }

        db->Close();
    } catch (const NilObjectException&) {
        if (db)
            db->Close();
        Beep();
        MsgBox("readPrefs");
        MsgBox("nilo");
    } catch (const OutOfBoundsException&) {
        if (db)
            db->Close();
        Beep();
        MsgBox("readPrefs");
        MsgBox("out");
    } catch (...) {
        logFailure("app::readPrefs");
        if (db)
            db->Close();
        Beep();
        MsgBox("readPrefs");
    }
    return std::nullopt;
}

void app::nacitavamDefFolder(const FileItem& named) {
    // A folder stored as a link is read as its target; one leading nowhere holds nothing.
    const auto folder = named.Resolved();
    if (!folder)
        return;
    // One look-up per file found: with thousands of catalogues a walk through the open
    // list for each (as adding one by one does) held up the first window for seconds.
    std::unordered_set<std::string> listed;
    for (const FileItem& open : databases)
        listed.insert(open.AbsolutePath());
    const int count = folder->Count();
    for (int i = 1; i <= count; ++i) {
        const auto item = folder->Item(i);
        if (item && !item->Directory() && gfs::hasCatalogueName(item->Name()) &&
            listed.insert(item->AbsolutePath()).second)
            databases.push_back(*item);
        CooperativeYield();
    }
}

} // namespace vx
