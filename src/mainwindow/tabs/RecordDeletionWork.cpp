#include "mainwindow/tabs/RecordDeletionWork.h"

#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "store/TextFunctions.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vx {

namespace {

// Keys per insert statement into the temporary tables (two parameters each, well under
// the engine's limit on parameters).
constexpr std::size_t kKeysPerInsert = 400;
// What one slice's statement should take: a refusal part-way loses no more than a slice,
// the progress moves in small steps, and yet the commit (a sync of the disk) stays a
// small part of the work. On the fiber (no thread could start) the window answers between
// two slices, the commit coming on top within the same turn.
constexpr auto kSliceTarget = std::chrono::milliseconds(20);
constexpr std::int64_t kMinSliceRows = 2'000;
constexpr std::int64_t kMaxSliceRows = 4'000'000;

bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

std::string keyOf(std::string_view ppath, std::string_view name) {
    std::string key;
    key.reserve(ppath.size() + 1 + name.size());
    key += ppath;
    key += '\0';
    key += name;
    return key;
}

} // namespace

DeletionRow DeletionNamer::row(std::size_t i) {
    const std::string_view shown = rows_.part(i, 0), hidden = rows_.part(i, 1), path = rows_.part(i, 2);
    DeletionRow d;
    if (blank(hidden)) {
        d.storedName = gfs::killBadChars(shown);
    } else {
        std::string S(shown);
        S += "::/::";
        S += hidden;
        d.storedName = gfs::killBadChars(S);
    }
    if (!havePath_ || path != rawPath_) {
        rawPath_.assign(path);
        escapedPath_ = gfs::killBadChars(path);
        havePath_ = true;
    }
    d.ppath = escapedPath_;
    const Picture* picture = rows_.picture(i);
    d.folder = picture && picture == folderIcon_;
    if (d.folder)
        d.contents = d.ppath + gfs::killBadChars(blank(hidden) ? shown : hidden) + dd_;
    return d;
}

RecordDeletionWork::RecordDeletionWork(Settings settings, std::shared_ptr<const ListRowCopy> rows)
    : settings_(std::move(settings)), rows_(std::move(rows)), sliceRows_(settings_.sliceRows) {}

RecordDeletionWork::~RecordDeletionWork() {
    // The thread (the last member) is waited for once this has asked it to stop.
    stop();
}

void RecordDeletionWork::stop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    answered_.notify_all();
}

RecordDeletionWork::Outcome RecordDeletionWork::run(Hooks hooks) {
    hooks_ = std::move(hooks);
    if (hooks_.stopWhen && hooks_.stopWhen())
        stop_ = true;  // no thread yet: nothing is deleted
    bool started = true;
    thread_ = HelperThread(
        "vx-delete",
        [this] {
            try {
                body();
            } catch (...) {
                outcome_.failure = std::current_exception();
            }
            done_.store(true, std::memory_order_release);
        },
        [&started] { started = false; });
    if (!started) {
        // A process at its thread limit: the fiber does the work itself.
        onFiber_ = true;
        body();
        return std::move(outcome_);
    }
    int shown = -1;
    bool stopAsked = false;
    const auto askedToStop = [&] { return !stopAsked && hooks_.stopWhen && hooks_.stopWhen(); };
    for (;;) {
        waitUntil([&] {
            return done_.load(std::memory_order_acquire) || asked_.load() != Ask::Nothing ||
                   percent_.load(std::memory_order_relaxed) != shown || askedToStop();
        });
        if (askedToStop()) {
            stopAsked = true;
            stop();
        }
        if (const int percent = percent_.load(std::memory_order_relaxed); percent != shown) {
            shown = percent;
            if (hooks_.progress)
                hooks_.progress(percent);
        }
        if (const Ask what = asked_.load(); what != Ask::Nothing) {
            const std::function<void()>& hook = what == Ask::ReleaseIndex  ? hooks_.releaseIndex
                                                : what == Ask::SlicesBegin ? hooks_.slicesBegin
                                                                           : hooks_.sliceDone;
            if (hook)
                hook();
            {
                const std::lock_guard lock(mutex_);
                asked_ = Ask::Nothing;
            }
            answered_.notify_all();
        }
        if (done_.load(std::memory_order_acquire))
            break;
    }
    thread_.join();
    return std::move(outcome_);
}

void RecordDeletionWork::turn() {
    if (!onFiber_)
        return;
    CooperativeYield();
    if (hooks_.stopWhen && hooks_.stopWhen())
        stop();
}

void RecordDeletionWork::ask(Ask what) {
    const std::function<void()>& hook = what == Ask::ReleaseIndex  ? hooks_.releaseIndex
                                        : what == Ask::SlicesBegin ? hooks_.slicesBegin
                                                                   : hooks_.sliceDone;
    if (!hook)
        return;
    if (onFiber_) {
        hook();
        return;
    }
    std::unique_lock lock(mutex_);
    asked_ = what;
    answered_.wait(lock, [this] { return asked_.load() == Ask::Nothing || stop_.load(); });
}

void RecordDeletionWork::progress(int percent) {
    if (!onFiber_) {
        percent_.store(percent, std::memory_order_relaxed);
        return;
    }
    if (hooks_.progress)
        hooks_.progress(percent);
}

void RecordDeletionWork::body() {
    SqlDatabase db;
    db.setDatabasePath(settings_.catalogue);
    bool anyFolder = false;
    bool ok = !stopping() && db.Connect() && fillKeys(db, anyFolder);
    std::int64_t first = 0, last = -1;
    if (ok) {
        auto rs = db.SQLSelect("SELECT (SELECT min(rowid) FROM paths), (SELECT max(rowid) FROM paths)");
        ok = rs != nullptr;
        if (ok && !rs->IdxField(1).IsNull()) {
            first = rs->IdxField(1).IntegerValue();
            last = rs->IdxField(2).IntegerValue();
        }
    }
    if (ok && last >= first) {
        // The folders' contents first, in a pass of their own: a refusal part-way then
        // leaves no folder's items without their folder.
        ask(Ask::SlicesBegin);
        const int passes = anyFolder ? 2 : 1;
        ok = (!anyFolder || runPass(db, Pass::Contents, first, last, 0, passes)) &&
             runPass(db, Pass::Items, first, last, passes - 1, passes);
    }
    outcome_.ok = ok;
    outcome_.stopped = !ok && stopping();
    outcome_.deleted = markDeleted(outcome_.gone);
    forgetKeys();
    outcome_.message = db.ErrorMessage();
    if (db.inTransaction())
        db.SQLExecute("ROLLBACK");
    // Freeing a table of a million keys is one step of the engine of a few tenths of a
    // second, at the latest when the connection closes: on the fiber a stretch per turn.
    if (onFiber_)
        emptyKeyTables(db);
    db.Close();
}

bool RecordDeletionWork::fillKeys(SqlDatabase& db, bool& anyFolder) {
    // The connection's own tables: nothing of them reaches the catalogue file, and they
    // go with the connection.
    if (!db.SQLExecute("CREATE TEMP TABLE vx_gone(ppath TEXT, name TEXT, PRIMARY KEY(ppath, name)) WITHOUT ROWID;"
                       "CREATE TEMP TABLE vx_gonein(ppath TEXT PRIMARY KEY) WITHOUT ROWID"))
        return false;
    anyFolder = false;
    std::vector<SqlValue> items, contents;
    const auto flush = [&](std::vector<SqlValue>& values, const char* table, std::size_t perKey) {
        if (values.empty())
            return true;
        std::string sql = std::string("INSERT OR IGNORE INTO temp.") + table + " VALUES ";
        for (std::size_t k = 0; k < values.size() / perKey; ++k)
            sql += k == 0 ? (perKey == 2 ? "(?,?)" : "(?)") : (perKey == 2 ? ",(?,?)" : ",(?)");
        const bool ok = db.SQLExecute(sql, values);
        values.clear();
        turn();
        return ok && !stopping();
    };
    DeletionNamer namer(*rows_, settings_.divider, settings_.folderIcon);
    for (std::size_t i = 0; i < rows_->copied(); ++i) {
        DeletionRow r = namer.row(i);
        items.emplace_back(std::move(r.ppath));
        items.emplace_back(std::move(r.storedName));
        if (r.folder) {
            anyFolder = true;
            contents.emplace_back(std::move(r.contents));
        }
        if (items.size() >= 2 * kKeysPerInsert && !flush(items, "vx_gone", 2))
            return false;
        if (contents.size() >= kKeysPerInsert && !flush(contents, "vx_gonein", 1))
            return false;
    }
    return flush(items, "vx_gone", 2) && flush(contents, "vx_gonein", 1);
}

bool RecordDeletionWork::deleteSlice(SqlDatabase& db, Pass pass, std::int64_t from, std::int64_t to) {
    if (trySlice(db, pass, from, to))
        return true;
    if (!db.busy() || stopping())
        return false;
    // A read of the session's browse index under way holds the catalogue (one may have
    // begun since the deletion started): the fiber lets go of it, and the slice is tried
    // once more from its start.
    if (db.inTransaction())
        db.Rollback();
    ask(Ask::ReleaseIndex);
    return !stopping() && trySlice(db, pass, from, to);
}

bool RecordDeletionWork::trySlice(SqlDatabase& db, Pass pass, std::int64_t from, std::int64_t to) {
    const auto began = std::chrono::steady_clock::now();
    if (!db.BeginTransaction())
        return false;
    const std::vector<SqlValue> params{SqlValue{settings_.disk}, SqlValue{from}, SqlValue{to}};
    if (pass == Pass::Contents) {
        if (!db.SQLExecute("DELETE FROM paths WHERE rowid BETWEEN ?2 AND ?3 AND disk=?1 AND "
                           "ppath IN (SELECT ppath FROM temp.vx_gonein)",
                           params))
            return false;
        statementTime_ = std::chrono::steady_clock::now() - began;
        return db.Commit();
    }
    // The keys given back, one after another: no piece of memory of its own per key.
    std::string gone;
    std::vector<std::size_t> ends;
    {
        auto rs = db.SQLSelect("DELETE FROM paths WHERE rowid BETWEEN ?2 AND ?3 AND disk=?1 AND "
                               "(ppath, name) IN (SELECT ppath, name FROM temp.vx_gone) RETURNING ppath, name",
                               params);
        if (!rs)
            return false;
        for (; !rs->Eof(); rs->MoveNext()) {
            gone += keyOf(rs->IdxField(1).TextView(), rs->IdxField(2).TextView());
            ends.push_back(gone.size());
        }
        if (db.Error())
            return false;
    }
    statementTime_ = std::chrono::steady_clock::now() - began;
    if (!db.Commit())
        return false;
    // Only now are they gone for good. A slice can give back a hundred thousand keys: on
    // the fiber the window gets its turns while they are kept.
    std::size_t start = 0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        deletedKeys_.emplace(std::string_view(gone).substr(start, ends[k] - start));
        start = ends[k];
        if (k % 1024 == 1023)
            turn();
    }
    return true;
}

bool RecordDeletionWork::runPass(SqlDatabase& db, Pass pass, std::int64_t first, std::int64_t last, int passNo,
                                 int passes) {
    std::int64_t from = first;
    for (;;) {
        if (stopping())
            return false;
        // The slice ends sliceRows rows on, whatever gaps the rowids have; the last one
        // also takes rows added meanwhile.
        std::int64_t to = std::numeric_limits<std::int64_t>::max();
        {
            auto rs = db.SQLSelect("SELECT rowid FROM paths WHERE rowid >= ?1 ORDER BY rowid LIMIT 1 OFFSET ?2",
                                   {SqlValue{from}, SqlValue{sliceRows_ - 1}});
            if (!rs)
                return false;
            if (!rs->Eof())
                to = rs->IdxField(1).IntegerValue();
        }
        if (!deleteSlice(db, pass, from, to))
            return false;
        if (settings_.adaptSlices) {
            // The commit's cost is about the same for any size: only the statement's
            // counts, or slices would shrink to where commits are all the work.
            const auto took = statementTime_;
            if (took < kSliceTarget / 2)
                sliceRows_ = std::min(kMaxSliceRows, sliceRows_ * 2);
            else if (took > kSliceTarget)
                sliceRows_ = std::max(kMinSliceRows, sliceRows_ / 2);
        }
        const double span = double(last) - double(first) + 1;
        const double done = std::clamp((double(std::min(to, last)) - double(first) + 1) / span, 0.0, 1.0);
        progress(int(100 * (passNo + done) / passes));
        ask(Ask::SliceDone);
        if (to == std::numeric_limits<std::int64_t>::max())
            return true;
        from = to + 1;
        turn();
    }
}

std::size_t RecordDeletionWork::markDeleted(std::vector<bool>& gone) {
    gone.assign(rows_->size(), false);
    std::size_t deleted = 0;
    if (deletedKeys_.empty())
        return 0;
    DeletionNamer namer(*rows_, settings_.divider, settings_.folderIcon);
    for (std::size_t i = 0; i < rows_->copied(); ++i) {
        const DeletionRow d = namer.row(i);
        if (deletedKeys_.contains(std::string_view(keyOf(d.ppath, d.storedName)))) {
            gone[i] = true;
            ++deleted;
        }
        if (i % 1024 == 1023)
            turn();
    }
    return deleted;
}

void RecordDeletionWork::forgetKeys() {
    if (onFiber_) {
        // A stretch per turn: a million keys take a few hundredths of a second even so.
        for (std::size_t k = 1; !deletedKeys_.empty(); ++k) {
            deletedKeys_.erase(deletedKeys_.begin());
            if (k % 16384 == 0)
                turn();
        }
    }
    // The table's buckets lie in the blocks too: they go with an empty table first.
    decltype(deletedKeys_)(&keyMemory_).swap(deletedKeys_);
    keyMemory_.release();
}

void RecordDeletionWork::emptyKeyTables(SqlDatabase& db) {
    struct KeyTable {
        const char* name;
        const char* key;
        const char* columns;
    };
    const KeyTable tables[] = {{"vx_gone", "(ppath, name)", "ppath, name"}, {"vx_gonein", "ppath", "ppath"}};
    for (const KeyTable& t : tables) {
        const std::string table = std::string("temp.") + t.name;
        const std::string stretch = "DELETE FROM " + table + " WHERE " + t.key + " IN (SELECT " + t.columns +
                                    " FROM " + table + " LIMIT 5000)";
        for (;;) {
            auto rs = db.SQLSelect("SELECT 1 FROM " + table + " LIMIT 1");
            if (!rs || rs->Eof() || !db.SQLExecute(stretch))
                break;
            turn();
        }
    }
}

} // namespace vx
