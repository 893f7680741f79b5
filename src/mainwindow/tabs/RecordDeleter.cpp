#include "mainwindow/tabs/RecordDeleter.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/tablistbox.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Localized.h"
#include "platform/SqlDatabase.h"
#include "platform/Window.h"
#include "store/BrowseIndex.h"
#include "store/TextFunctions.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string_view>

namespace vx {

namespace {

// Keys per insert statement into the temporary tables (two parameters each, well under
// the engine's limit on parameters).
constexpr std::size_t kKeysPerInsert = 400;
// Taken rows whose names are read from the list at a time (a few milliseconds), the list
// looked up again before each stretch.
constexpr std::size_t kRowsPerRead = 20'000;
// What one slice's statement should take: the window answers between two, the slice's
// commit (a sync of the disk) comes on top within the same turn, and on a busy machine
// both take longer than measured here; yet the commit stays a small part of the work.
constexpr auto kSliceTarget = std::chrono::milliseconds(20);
constexpr std::int64_t kMinSliceRows = 2'000;
constexpr std::int64_t kMaxSliceRows = 4'000'000;

bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

std::string keyOf(const std::string& ppath, const std::string& name) {
    std::string key;
    key.reserve(ppath.size() + 1 + name.size());
    key += ppath;
    key += '\0';
    key += name;
    return key;
}

void replaceFirst(std::string& text, std::string_view what, const std::string& with) {
    if (const std::size_t at = text.find(what); at != std::string::npos)
        text.replace(at, what.size(), with);
}

} // namespace

void reportRefusedDeletion(const FileItem& catalogue, SqlDatabase& db) {
    const std::string message = db.ErrorMessage();
    if (db.inTransaction())
        db.SQLExecute("ROLLBACK");
    db.Close();
    Beep();
    MsgBox(catalogue.DisplayName() + ": " + message);
}

void releaseBrowseIndex(const FileItem& catalogue) {
    App().browseIndexes().forget(catalogue.NativePath());
}

std::string deletionProgressText(int percent) {
    std::string text = localized("mainWind.st_deletingrecords", "Deleting selected records ... XXXPERCENTXXX%");
    replaceFirst(text, "XXXPERCENTXXX", std::to_string(percent));
    return text;
}

std::string deletionOutcomeText(std::size_t deleted, std::size_t selected) {
    std::string text =
        localized("mainWind.st_recordsdeleted", "XXXDELETEDXXX of XXXSELECTEDXXX selected records deleted.");
    replaceFirst(text, "XXXDELETEDXXX", std::to_string(deleted));
    replaceFirst(text, "XXXSELECTEDXXX", std::to_string(selected));
    return text;
}

ListRowCopy copyRowsToDelete(const ListBox& list) {
    // Row 0 is the parent row, never deleted.
    return list.CopySelectedRows({{0, false}, {0, true}, {7, false}}, 1);
}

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
    d.folder = picture && picture == iconFolder().get();
    if (d.folder)
        d.contents = d.ppath + gfs::killBadChars(blank(hidden) ? shown : hidden) + dd_;
    return d;
}

void RecordDeleter::start() {
    // Set before the first turn: a close asked meanwhile already finds the job.
    busy_ = App().dbaction.hold();
    Run();
}

void RecordDeleter::Event_Run() {
    BusyFlag::Share busy = std::move(busy_);
    try {
        run(busy);
    } catch (...) {
        logFailure("RecordDeleter::Event_Run");
        Beep();
        MsgBox("browse.keydownaction");
    }
}

ListBox* RecordDeleter::findList() const {
    const auto w = window.lock();
    if (!w || w->isClosed() || !list)
        return nullptr;
    for (int i = 1;; ++i) {
        Control* c = w->findMember("tmpField", i);
        if (!c)
            return nullptr;
        if (c == list)
            return dynamic_cast<ListBox*>(c);
    }
}

void RecordDeleter::showStatus(const std::string& text) const {
    ListBox* l = findList();
    if (!l)
        return;
    if (auto* status = dynamic_cast<EditField*>(window.lock()->findMember("EditField1", l->index())))
        status->setText(text);
}

void RecordDeleter::readRows() {
    while (rows.copied() < rows.size()) {
        const ListBox* l = findList();
        if (!l || !l->CopyRowValues(rows, kRowsPerRead))
            return;
        CooperativeYield();
    }
}

std::size_t RecordDeleter::markDeleted(std::vector<bool>& gone) {
    gone.assign(rows.size(), false);
    std::size_t deleted = 0;
    if (deletedKeys_.empty())
        return 0;
    DeletionNamer namer(rows, divider);
    for (std::size_t i = 0; i < rows.copied(); ++i) {
        const DeletionRow d = namer.row(i);
        if (deletedKeys_.contains(std::string_view(keyOf(d.ppath, d.storedName)))) {
            gone[i] = true;
            ++deleted;
        }
        CooperativeYield();
    }
    return deleted;
}

void RecordDeleter::emptyKeyTables(SqlDatabase& db) {
    // Freeing a table of a million keys is one step of the engine of a few tenths of a
    // second, at the latest when the connection closes: a stretch per turn instead.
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
            CooperativeYield();
        }
    }
}

void RecordDeleter::forgetKeys() {
    // A stretch per turn: a million keys take a few hundredths of a second even so.
    for (std::size_t k = 1; !deletedKeys_.empty(); ++k) {
        deletedKeys_.erase(deletedKeys_.begin());
        if (k % 16384 == 0)
            CooperativeYield();
    }
    // The table's buckets lie in the blocks too: they go with an empty table first.
    decltype(deletedKeys_)(&keyMemory_).swap(deletedKeys_);
    keyMemory_.release();
}

void RecordDeleter::updateList(const std::vector<bool>& gone) {
    auto* l = dynamic_cast<tablistbox*>(findList());
    if (!l || l->browsing || l->listedPath != listedPath)
        return;
    // In one step, wherever a sort has put them: the list then shows what the catalogue
    // holds, and the rows left keep their selection.
    l->RemoveCopiedRows(rows, gone);
}

bool RecordDeleter::fillKeys(SqlDatabase& db, bool& anyFolder) {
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
        CooperativeYield();
        return ok;
    };
    DeletionNamer namer(rows, divider);
    for (std::size_t i = 0; i < rows.copied(); ++i) {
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

bool RecordDeleter::deleteSlice(SqlDatabase& db, Pass pass, std::int64_t from, std::int64_t to) {
    // A read of the browse index under way would hold the catalogue; one may have begun
    // since the last slice.
    releaseBrowseIndex(catalogue);
    const auto began = std::chrono::steady_clock::now();
    if (!db.BeginTransaction())
        return false;
    const std::vector<SqlValue> params{SqlValue{disk}, SqlValue{from}, SqlValue{to}};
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
            gone += keyOf(rs->IdxField(1).StringValue(), rs->IdxField(2).StringValue());
            ends.push_back(gone.size());
        }
        if (db.Error())
            return false;
    }
    statementTime_ = std::chrono::steady_clock::now() - began;
    if (!db.Commit())
        return false;
    // Only now are they gone for good. A slice can give back a hundred thousand keys:
    // the window gets its turns while they are kept.
    std::size_t start = 0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        deletedKeys_.emplace(std::string_view(gone).substr(start, ends[k] - start));
        start = ends[k];
        if (k % 1024 == 1023)
            CooperativeYield();
    }
    return true;
}

bool RecordDeleter::runPass(SqlDatabase& db, Pass pass, std::int64_t first, std::int64_t last, int passNo,
                            int passes) {
    std::int64_t from = first;
    for (;;) {
        // The slice ends sliceRows rows on, whatever gaps the rowids have; the last one
        // also takes rows added meanwhile.
        std::int64_t to = std::numeric_limits<std::int64_t>::max();
        {
            auto rs = db.SQLSelect("SELECT rowid FROM paths WHERE rowid >= ?1 ORDER BY rowid LIMIT 1 OFFSET ?2",
                                   {SqlValue{from}, SqlValue{sliceRows - 1}});
            if (!rs)
                return false;
            if (!rs->Eof())
                to = rs->IdxField(1).IntegerValue();
        }
        if (!deleteSlice(db, pass, from, to))
            return false;
        if (adaptSlices) {
            // The commit's cost is about the same for any size: only the statement's
            // counts, or slices would shrink to where commits are all the work.
            const auto took = statementTime_;
            if (took < kSliceTarget / 2)
                sliceRows = std::min(kMaxSliceRows, sliceRows * 2);
            else if (took > kSliceTarget)
                sliceRows = std::max(kMinSliceRows, sliceRows / 2);
        }
        const double span = double(last) - double(first) + 1;
        const double done = std::clamp((double(std::min(to, last)) - double(first) + 1) / span, 0.0, 1.0);
        showStatus(deletionProgressText(int(100 * (passNo + done) / passes)));
        if (afterSlice)
            afterSlice();
        if (to == std::numeric_limits<std::int64_t>::max())
            return true;
        from = to + 1;
        CooperativeYield();
    }
}

void RecordDeleter::run(BusyFlag::Share& busy) {
    SqlDatabase db;
    db.DatabaseFile(catalogue);
    showStatus(deletionProgressText(0));
    readRows();
    bool anyFolder = false;
    bool ok = db.Connect() && fillKeys(db, anyFolder);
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
        if (beforeSlices)
            beforeSlices();
        const int passes = anyFolder ? 2 : 1;
        ok = (!anyFolder || runPass(db, Pass::Contents, first, last, 0, passes)) &&
             runPass(db, Pass::Items, first, last, passes - 1, passes);
    }
    std::vector<bool> gone;
    const std::size_t deleted = markDeleted(gone);
    forgetKeys();
    const std::string outcome = deletionOutcomeText(deleted, rows.size());
    const std::string message = db.ErrorMessage();
    if (db.inTransaction())
        db.SQLExecute("ROLLBACK");
    emptyKeyTables(db);
    db.Close();
    busy.release();
    updateList(gone);
    showStatus(outcome);
    if (!ok) {
        Beep();
        MsgBox(catalogue.DisplayName() + ": " + message + "\n" + outcome);
    }
}

} // namespace vx
