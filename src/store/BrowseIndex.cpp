#include "store/BrowseIndex.h"

#include "platform/Failure.h"

#include <algorithm>
#include <string_view>

namespace vx {

namespace {

// Above this many candidates outside the folder itself the full query is as quick.
constexpr std::size_t kMaxOddCandidates = 50'000;
// Catalogues whose index is kept at once; the least recently browsed goes first.
constexpr std::size_t kMaxIndexes = 8;
// A browse step within this time keeps the indexes.
constexpr int kIdleReleaseMs = 60'000;
// Rows read between two looks at the cancel flag.
constexpr int kCancelCheckRows = 4096;

// Rows of a text parent path that starts with `root` lie in [root, rootEnd) in byte
// order; rootEnd is root with its last byte raised by one. Only a root ending in an
// ASCII byte (and holding no NUL) is taken: for it, "the first length(root) characters
// of ppath equal root" is exactly "ppath starts with the bytes of root", whatever the
// bytes before.
std::optional<std::string> rootEnd(const std::string& root) {
    if (root.empty() || root.find('\0') != std::string::npos ||
        static_cast<unsigned char>(root.back()) >= 0x80)
        return std::nullopt;
    std::string end = root;
    end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
    return end;
}

bool byPath(const std::string& a, const std::string& b) {
    return std::string_view(a).compare(std::string_view(b)) < 0;  // bytes, as SQLite's BINARY
}

} // namespace

BrowseIndex::BrowseIndex(std::string nativePath)
    : path_(std::move(nativePath)),
      builder_("vx-index-build", [this] { build(); }, [this] { finished_.store(true, std::memory_order_release); }) {}

BrowseIndex::~BrowseIndex() {
    cancel_.store(true, std::memory_order_relaxed);
    if (builder_.joinable())
        builder_.join();
}

bool BrowseIndex::usable() {
    if (!finished())
        return false;
    if (builder_.joinable())
        builder_.join();  // already at its end
    return usable_;
}

void BrowseIndex::build() {
    try {
        watch_.setDatabasePath(path_);
        usable_ = watch_.Connect() && readRows();
    } catch (...) {
        logFailure("BrowseIndex::build");
        usable_ = false;
    }
    if (!usable_)
        watch_.Close();
    finished_.store(true, std::memory_order_release);
}

bool BrowseIndex::readRows() {
    SqlDatabase& db = watch_;
    // One read transaction from the schema checks to the stamp: a schema change (an index
    // made on paths) after the checks would otherwise go unseen by the stamp.
    if (!db.BeginTransaction())
        return false;
    // The step's query must read the table row by row in rowid order, as it does on a
    // plain table without indexes; anything else keeps the full query.
    {
        auto rs = db.SQLSelect("SELECT type, sql FROM sqlite_master WHERE name='paths' COLLATE NOCASE OR "
                               "(type='index' AND tbl_name='paths' COLLATE NOCASE)");
        if (!rs)
            return false;
        int tables = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            const std::string type = rs->IdxField(1).StringValue();
            const std::string sql = rs->IdxField(2).StringValue();
            if (type != "table" || sql.rfind("CREATE TABLE", 0) != 0)
                return false;
            ++tables;
        }
        if (tables != 1)
            return false;
    }
    {
        // A column named like the rowid would hide it.
        auto rs = db.SQLSelect("SELECT count(*) FROM pragma_table_xinfo('paths') "
                               "WHERE name IN ('rowid', 'oid', '_rowid_') COLLATE NOCASE");
        if (!rs || rs->IdxField(1).IntegerValue() != 0)
            return false;
    }
    // The folder's own rows are found by equal bytes: the column must compare that way.
    const auto ppath = db.columnInfo("paths", "ppath");
    const auto disk = db.columnInfo("paths", "disk");
    if (!ppath || !disk || ppath->collation != "BINARY")
        return false;

    std::unique_ptr<RecordSet> rs =
        db.SQLSelect("SELECT rowid, disk, ppath, typeof(disk)='integer' AND typeof(ppath)='text' FROM paths");
    if (!rs)
        return false;
    DatabaseField& rowid = rs->IdxField(1);
    DatabaseField& diskField = rs->IdxField(2);
    DatabaseField& ppathField = rs->IdxField(3);
    DatabaseField& plain = rs->IdxField(4);

    // Rows of one folder mostly come one after another, so the last folder is tried first.
    std::unordered_map<std::int64_t, std::unordered_map<std::string, std::vector<std::int64_t>>> byDisk;
    std::vector<std::int64_t>* last = nullptr;
    std::int64_t lastDisk = 0;
    std::string lastPath;
    std::string text;
    int sinceCheck = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        if (++sinceCheck == kCancelCheckRows) {
            sinceCheck = 0;
            if (cancel_.load(std::memory_order_relaxed))
                return false;
        }
        const std::int64_t id = rowid.IntegerValue();
        if (plain.IntegerValue() == 0) {
            oddRows_.push_back(id);
            continue;
        }
        const std::int64_t d = diskField.IntegerValue();
        text = ppathField.StringValue();
        if (!last || d != lastDisk || text != lastPath) {
            last = &byDisk[d][text];
            lastDisk = d;
            lastPath = text;
        }
        last->push_back(id);
    }
    if (db.Error())
        return false;
    rs.reset();
    stamp_ = db.changeStamp();  // inside the read transaction: what the rows came from
    if (!stamp_ || !db.Commit())
        return false;

    for (auto& [d, folders] : byDisk) {
        std::vector<Folder>& out = folders_[d];
        out.reserve(folders.size());
        for (auto& [p, rows] : folders) {
            // A rowid table yields ascending rowids, so each folder's list is sorted.
            out.push_back(
                Folder{p, static_cast<std::uint32_t>(rowids_.size()), static_cast<std::uint32_t>(rows.size())});
            rowids_.insert(rowids_.end(), rows.begin(), rows.end());
            std::vector<std::int64_t>().swap(rows);
        }
        std::sort(out.begin(), out.end(), [](const Folder& a, const Folder& b) { return byPath(a.ppath, b.ppath); });
    }
    rowids_.shrink_to_fit();
    return true;
}

std::optional<std::vector<std::int64_t>> BrowseIndex::candidates(std::int64_t disk, const std::string& phrase,
                                                                 const std::string& escapedRoot) const {
    const std::optional<std::string> end = rootEnd(escapedRoot);
    if (!end)
        return std::nullopt;
    std::vector<std::int64_t> out = oddRows_;
    const auto take = [&](const Folder& f) {
        out.insert(out.end(), rowids_.begin() + f.first, rowids_.begin() + f.first + f.count);
    };
    const auto it = folders_.find(disk);
    if (it != folders_.end()) {
        const std::vector<Folder>& folders = it->second;
        const auto lower = [&](const std::string& key) {
            return std::lower_bound(folders.begin(), folders.end(), key,
                                    [](const Folder& f, const std::string& k) { return byPath(f.ppath, k); });
        };
        // Rows stored outside the disk's root: before the root's range and after it.
        const auto rootFirst = lower(escapedRoot);
        const auto rootLast = lower(*end);
        for (auto f = folders.begin(); f != rootFirst; ++f)
            take(*f);
        for (auto f = rootLast; f != folders.end(); ++f)
            take(*f);
        if (out.size() > kMaxOddCandidates)
            return std::nullopt;
        // The folder itself, unless it already came in above.
        const auto own = lower(phrase);
        if (own != folders.end() && own->ppath == phrase && own >= rootFirst && own < rootLast)
            take(*own);
    } else if (out.size() > kMaxOddCandidates) {
        return std::nullopt;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool BrowseIndex::holdsFolder(std::int64_t disk, const std::string& ppath) const {
    const auto it = folders_.find(disk);
    if (it == folders_.end())
        return false;
    const auto f = std::lower_bound(it->second.begin(), it->second.end(), ppath,
                                    [](const Folder& a, const std::string& k) { return byPath(a.ppath, k); });
    return f != it->second.end() && f->ppath == ppath;
}

bool BrowseIndex::unchanged() {
    if (!usable())
        return false;
    const auto now = watch_.changeStamp();
    return now && *now == *stamp_;
}

BrowseIndexes::BrowseIndexes() {
    idle_.setPeriod(kIdleReleaseMs);
    idle_.Action = [this] { entries_.clear(); };
}

std::shared_ptr<BrowseIndex> BrowseIndexes::ready(const std::string& nativePath) {
    if (!enabled_)
        return nullptr;
    idle_.setMode(Timer::Mode::Single);
    Entry& entry = entries_[nativePath];
    entry.lastUse = ++uses_;
    if (entry.index && entry.index->finished() && !entry.index->usable())
        entry.index.reset();  // a failed build is tried again
    if (!entry.index) {
        if (entries_.size() > kMaxIndexes) {
            auto oldest = entries_.end();
            for (auto e = entries_.begin(); e != entries_.end(); ++e)
                if (e->first != nativePath && (oldest == entries_.end() || e->second.lastUse < oldest->second.lastUse))
                    oldest = e;
            if (oldest != entries_.end())
                entries_.erase(oldest);
        }
        entry.index = std::make_shared<BrowseIndex>(nativePath);
        return nullptr;
    }
    return entry.index->usable() ? entry.index : nullptr;
}

void BrowseIndexes::forget(const std::string& nativePath) { entries_.erase(nativePath); }

} // namespace vx
