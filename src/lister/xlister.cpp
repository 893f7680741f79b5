#include "lister/xlister.h"

#include "app/App.h"
#include "lister/listerW.h"
#include "lister/xcounter.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Failure.h"
#include "platform/Localized.h"
#include "platform/Memory.h"
#include "platform/OrderedWork.h"
#include "store/CatalogueWriter.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace vx {

// What one item's row holds, read from the file system.
struct ItemRow {
    std::int32_t itype = 0;
    std::string name;
    double size = 0, dcr = 0, dmd = 0;
    std::int32_t vis = 0;
    std::string mt, mc;
    // The item is there, but its attributes could not be read (an input/output error, a
    // lack of memory): the row has no size or dates, and its kind may be a guess.
    bool attributesUnknown = false;
};

namespace {

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Reads everything the row of an existing item needs; the optional values only when
// `addons`, each only when its flag is set.
ItemRow readItemRow(const FileItem& item, bool addons, const std::array<bool, 6>& o) {
    ItemRow r;
    r.itype = item.Alias() ? 2 : item.Directory() ? 1 : 0;
    // Names that are not valid UTF-8 are stored in their display form; with "/" as
    // the only divider the display name and the file-system name then agree.
    r.name = gfs::killBadChars(item.DisplayName());
    // Told whichever columns the row has: a folder entry that tells no kind makes a
    // file of what may be a folder, and the medium failed.
    r.attributesUnknown = item.AttributesUnknown();
    if (!addons)
        return r;
    if (o[0] && r.itype != 1)
        r.size = static_cast<double>(item.ResourceForkLength() + item.Length());
    if (o[1])
        if (const auto d = item.CreationDate())
            r.dcr = d->TotalSeconds();
    if (o[2])
        if (const auto d = item.ModificationDate())
            r.dmd = d->TotalSeconds();
    if (o[3] && item.Visible())
        r.vis = 1;
    if (o[4]) {
        r.mt = gfs::killBadChars(item.MacType());
        if (blank(r.mt))
            r.mt = " ";
    }
    if (o[5]) {
        r.mc = gfs::killBadChars(item.MacCreator());
        if (blank(r.mc))
            r.mc = " ";
    }
    return r;
}

// A stretch of the walk: the names of some items in walk order (depth first, each folder's
// items in the order of its snapshot), each with what the fiber needs to place its row.
struct Stretch {
    struct Named {
        std::string name;          // file-system name
        std::uint32_t folder = 0;  // index into folders: the folder that holds it
        int depth = 1;             // its level below the listed item
        bool opens = false;        // a folder the walk goes into: the items at depth + 1 that follow are its own
        bool unreadable = false;   // a folder it goes into whose items could not be read
    };
    std::vector<std::string> folders;  // native paths
    std::vector<Named> items;
};

// One item of the walk as read for the listing.
struct CountedRow {
    ItemRow row;
    bool gone = false;               // went away since its folder was read
    const char* failure = nullptr;   // the walk error it gives; "2_overflow" after its row
    int depth = 1;
    bool opens = false;
    bool unreadable = false;  // it opens a folder whose items could not be read
};

constexpr std::size_t kChunk = 256;         // items read in one go by one reader
constexpr std::size_t kChunksAhead = 64;    // how far the readers run ahead of the inserts
constexpr int kReaders = 4;

// Runs on a reader thread: touches nothing but the stretch and the file system.
std::vector<CountedRow> readStretch(const Stretch& s, bool addons, const std::array<bool, 6>& o) {
    std::vector<CountedRow> out(s.items.size());
    std::optional<FileItem> folder;
    std::uint32_t folderIndex = CountedItems::kNone;
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        const Stretch::Named& it = s.items[i];
        CountedRow& r = out[i];
        r.depth = it.depth;
        r.opens = it.opens;
        r.unreadable = it.unreadable;
        try {
            if (it.folder != folderIndex) {
                folder = FileItem::forPath(s.folders.at(it.folder));
                folderIndex = it.folder;
            }
            if (!folder)
                throw NilObjectException("folder");
            const auto item = folder->TrueChild(it.name);
            if (!item)
                throw NilObjectException("item");
            if (!item->Exists()) {
                r.gone = true;
                continue;
            }
            r.row = readItemRow(*item, addons, o);
            if (r.row.itype == 1 && it.depth >= xlister::kMaxDepth && !item->VirtualMountPoint()
                && item->Count() > 0)
                r.failure = "2_overflow";
        } catch (const NilObjectException&) {
            r.failure = "1_nil";
        } catch (const std::out_of_range&) {
            r.failure = "3_outofbouds";
        } catch (...) {
            logFailure("readCounted");
            r.failure = "0_?";
        }
    }
    return out;
}

// Items [from, to) of what the count kept, as a stretch.
Stretch countedStretch(const CountedItems& c, std::size_t from, std::size_t to) {
    Stretch s;
    s.items.reserve(to - from);
    std::uint32_t last = CountedItems::kNone;
    for (std::size_t i = from; i < to; ++i) {
        const CountedItems::Item& it = c.items[i];
        if (it.folder != last) {
            s.folders.push_back(c.folders.at(it.folder).path);
            last = it.folder;
        }
        const bool opens = it.opens != CountedItems::kNone;
        s.items.push_back({it.name, static_cast<std::uint32_t>(s.folders.size() - 1), c.folders[it.folder].depth,
                           opens, opens && c.folders[it.opens].unreadable});
    }
    return s;
}

// The listed folder's items in walk order, read from the tree as the readers ask for them:
// whichever reader asks first cuts the stretches up to its own, under a lock, so each
// folder is read once (its snapshot) and in order, while the readers read the items'
// attributes side by side. What it holds is the snapshots of the folders on the way down
// to the last item cut, and the stretches cut but not yet taken (at most one per reader).
class WalkOrder {
public:
    explicit WalkOrder(std::string folder) : top_(std::move(folder)) {}

    // Stretch k (from 0); nothing past the last item.
    std::optional<Stretch> take(std::size_t k) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The listed folder is read here too, never on the fiber: it may be a large one.
        if (!top_.empty()) {
            if (auto top = FileItem::forPath(top_)) {
                enter(*top, 1);
                topUnreadable_ = top->Unreadable();
            }
            top_.clear();
            topRead_ = true;
        }
        while (cut_ <= k) {
            Stretch s = cut();
            if (s.items.empty())
                break;
            waiting_.emplace(cut_++, std::move(s));
        }
        const auto it = waiting_.find(k);
        if (it == waiting_.end())
            return std::nullopt;
        Stretch s = std::move(it->second);
        waiting_.erase(it);
        return s;
    }

    // Whether the listed folder's items could not be read; known once a stretch was taken.
    std::optional<bool> topUnreadable() const {
        if (!topRead_)
            return std::nullopt;
        return topUnreadable_.load();
    }

private:
    struct Level {
        FileItem folder;
        int count = 0;
        int next = 1;
        int depth = 1;  // the level of its items
    };

    void enter(const FileItem& folder, int depth) {
        const int n = folder.Count();
        levels_.push_back({folder, n, 1, depth});
    }

    Stretch cut() {
        Stretch s;
        while (s.items.size() < kChunk && !levels_.empty()) {
            Level& level = levels_.back();
            if (level.next > level.count) {
                levels_.pop_back();
                continue;
            }
            const auto item = level.folder.TrueItem(level.next++);
            if (!item)
                continue;
            if (s.folders.empty() || s.folders.back() != level.folder.NativePath())
                s.folders.push_back(level.folder.NativePath());
            const int depth = level.depth;
            // The walk neither follows links nor enters virtual file systems, and stops at its
            // depth bound (the item's row then tells).
            const bool opens = item->Directory() && depth < xlister::kMaxDepth && !item->VirtualMountPoint();
            s.items.push_back({item->Name(), static_cast<std::uint32_t>(s.folders.size() - 1), depth, opens});
            if (opens) {
                enter(*item, depth + 1);  // `level` is not used after this
                s.items.back().unreadable = levels_.back().folder.Unreadable();
            }
        }
        return s;
    }

    std::mutex mutex_;
    std::string top_;  // the listed folder until its snapshot is read
    std::atomic<bool> topRead_{false};        // its snapshot was taken (topUnreadable_ holds)
    std::atomic<bool> topUnreadable_{false};  // its items could not be read
    std::vector<Level> levels_;
    std::size_t cut_ = 0;                   // stretches cut so far
    std::map<std::size_t, Stretch> waiting_;  // cut for a reader that has not taken it yet
};

} // namespace

bool xlister::windowOpen() const { return window_ && !window_->isClosed(); }

// ---- run ----------------------------------------------------------------------------

void xlister::Event_Run() {
    HeldForRun<listerW> hold(window_, mother);
    const BusyFlag::ReleaseAtExit letGo(busy);

    totalita = 0;
    committedRows = 0;
    pendingRows_ = 0;
    unreadableFolders = 0;
    unreadableNamed.clear();
    folderTold_.clear();
    // stoper and stoperText are reset by the window before Run.
    addons = window_ && std::any_of(window_->activeAddOptions.begin(), window_->activeAddOptions.end(),
                                    [](bool on) { return on; });
    busy_.reset();
    diskRow_.reset();
    diskKeptBecause_.clear();
    recordShape_ = ~0u;
    wal_ = false;
    journalOutcome.clear();
    logKeptBecause.clear();
    // What the count of this item read; the memory goes with this run.
    counted_.reset();
    if (window_ && window_->mc) {
        std::shared_ptr<CountedItems> kept = std::move(window_->mc->counted);
        if (kept && afi && !kept->folders.empty() && kept->folders[0].path == afi->NativePath())
            counted_ = std::move(kept);
    }

    if (targetRefused) {
        fail("0_?");
        if (!targetRefusedBecause.empty() && stoperText.find(targetRefusedBecause) == std::string::npos)
            stoperText += " - " + targetRefusedBecause;
    } else
        openDBw();
    endListing();
    counted_.reset();
    releaseFreeMemory();
    if (window_)
        window_->threadEnded();
}

void xlister::Failed(std::exception_ptr error) {
    // Nothing may leave the window waiting for a thread that is gone. The run let go of
    // the window when it failed: the end steps take it again.
    HeldForRun<listerW> hold(window_, mother);
    try {
        const bool first = stoperText.empty();
        fail("0_?");
        if (first)
            stoperText = failureEnding(error);
        endListing();
    } catch (...) {
        logFailure("xlister::Failed");
    }
    if (window_) {
        window_->listing = false;
        window_->threadEnded();
    }
    busy.release();
}

std::string xlister::failureEnding(std::exception_ptr error) {
    return " - error while listing [code:0_?] - " + gfs::failureCause(error);
}

void xlister::fail(const std::string& code, const std::string& cause) {
    if (stoperText.empty()) {
        stoperText = " - error while listing [code:" + code + "]";
        // What the catalogue said when it refused (a full disk, a read-only file); a
        // failure of the walk itself leaves no database error behind.
        if (!cause.empty())
            stoperText += " - " + cause;
        else if (dtbs && dtbs->Error() && !dtbs->ErrorMessage().empty())
            stoperText += " - " + dtbs->ErrorMessage();
        Beep();
    }
    stoper = true;
}

void xlister::noteUnreadable(const std::string& path) {
    ++unreadableFolders;
    if (unreadableNamed.size() < kUnreadableNamed)
        unreadableNamed.push_back(path);
}

void xlister::enterFolder(std::size_t level, bool unreadable, const std::string& ppath) {
    if (folderTold_.size() < level)
        folderTold_.resize(level);
    folderTold_[level - 1] = unreadable;
    if (unreadable)
        noteUnreadable(folderName(level, ppath));
}

void xlister::noteAttributesUnknown(std::size_t level, const std::string& ppath) {
    if (folderTold_.size() < level)
        folderTold_.resize(level);
    if (folderTold_[level - 1])
        return;
    folderTold_[level - 1] = true;
    noteUnreadable(folderName(level, ppath));
}

std::string xlister::folderName(std::size_t level, const std::string& ppath) const {
    if (level <= 1)
        return diskPath;
    return ppath.empty() || ppath.back() != '/' ? ppath : ppath.substr(0, ppath.size() - 1);
}

std::string xlister::unreadableEnding(std::int32_t count, const std::vector<std::string>& named) {
    if (count <= 0)
        return {};
    std::string text = " - " + std::to_string(count) + " " +
                       (count == 1 ? localized("xlister.txt_unreadablefolder", "folder could not be read")
                                   : localized("xlister.txt_unreadablefolders", "folders could not be read"));
    for (std::size_t k = 0; k < named.size(); ++k)
        text += (k == 0 ? ": " : ", ") + named[k];
    if (static_cast<std::size_t>(count) > named.size())
        text += ", ...";
    return text;
}

// ---- target ------------------------------------------------------------------------------

bool xlister::openDBw() {
    try {
        if (!afi)
            throw NilObjectException("afi");
        diskNameChecker(*afi);
        if (!wdb)
            throw NilObjectException("wdb");
        dtbs = std::make_unique<SqlDatabase>();
        dtbs->DatabaseFile(*wdb);
        // Another connection holding the catalogue for a moment is waited for, as a
        // busy commit is.
        if (!gfs::connectWaiting(*dtbs, busy_, [this] { return stoper; })) {
            if (!stoper)
                fail("0_?");
            return false;
        }
        // Commits at every switch would cost a full rollback-journal sync each; in the
        // write-ahead log they need none (a crash of the program loses nothing
        // committed), and the end syncs everything at once.
        wal_ = useWriteAheadLog && gfs::enterWriteAheadLog(*dtbs);
        journalOutcome = wal_ ? "wal" : "rollback";
        // The log's copies back into the catalogue run beside the listing, not inside
        // its commits on this fiber.
        if (wal_) {
            checkpointer_ = gfs::LogCheckpointer::start(dtbs->databasePath());
            if (checkpointer_)
                dtbs->SQLExecute("PRAGMA wal_autocheckpoint=0");
        }
    } catch (...) {
        logFailure("xlister::openDBw");
        MsgBox(gfs::failedRunText("Opening the database to list into", std::current_exception()));
        fail("0_?");
        return false;
    }
    diskIntroducer();
    return true;
}

void xlister::closeDBw() {
    if (!dtbs)
        return;
    try {
        if (dtbs->isConnected()) {
            // A refused last commit loses its rows (the failure says so); its open
            // transaction must not keep the catalogue in the log as well.
            if (dtbs->inTransaction() && !commitNow(true) && dtbs->inTransaction())
                dtbs->Rollback();
            // A listing that failed or was stopped before any of its items was stored
            // leaves no empty disk behind.
            if (diskRow_ && stoper && committedRows == 0
                && !gfs::takeBackDisk(*dtbs, *diskRow_, busy_, diskKeptBecause_) && diskKeptBecause_.empty())
                diskKeptBecause_ = "?";
            // Leaving the log needs the only connection to the catalogue, and finds
            // little left to copy once the checkpointer has emptied it.
            if (checkpointer_ && inThread()) {
                checkpointer_->drain();
                waitUntil([this] { return checkpointer_->drained(); });
            }
            checkpointer_.reset();
            // Every commit made durable at once, then back to the usual form of a
            // catalogue (this checkpoints the log into the file, synced). A failed sync
            // leaves the listing's result as it is: its rows are committed.
            bool synced = false;
            if (wal_ && !gfs::leaveWriteAheadLog(*dtbs, synced)) {
                journalOutcome = "wal-kept";
                // Another connection takes the log in when it closes; a full disk
                // leaves every row not yet copied in the log, which the user must know.
                if (!dtbs->busy())
                    logKeptBecause = dtbs->ErrorMessage().empty() ? "?" : dtbs->ErrorMessage();
            }
            dtbs->Close();
        }
    } catch (...) {
        logFailure("xlister::closeDBw");
        Beep();
        MsgBox(gfs::failedRunText("Closing the database listed into", std::current_exception()));
    }
    checkpointer_.reset();
    dtbs.reset();
}

void xlister::diskNameChecker(const FileItem& item) {
    const std::string fsName = item.Name();
    diskname = lossyUtf8(fsName);
    diskPath = lossyUtf8(item.AbsolutePath());
    if (blank(disklabel))
        disklabel = Date().SQLDate() + " " + diskname;
    disktype = 1;
    const int volumes = VolumeCount();
    for (int i = 0; i < volumes; ++i) {
        const auto v = Volume(i);
        if (v && v->Name() == fsName) {
            disktype = 2;
            break;
        }
        CooperativeYield();
    }
}

// ---- disk row, walk --------------------------------------------------------------------------

void xlister::diskIntroducer() {
    try {
        // The number and the disk's row in one write transaction, so that a listing into
        // the same catalogue in another program at this moment never takes the same
        // number. The window and Stop act while the disks are read; a catalogue that
        // another connection holds for a moment is waited for as a commit would be.
        DatabaseRecord disk;
        disk.Column("dname", diskname);
        disk.Column("dlabel", disklabel);
        disk.IntegerColumn("dtype", disktype);
        disk.Column("dd", App().platformDivider);
        disk.Column("dpath", diskPath);
        bool noNumberLeft = false;
        const std::optional<std::int64_t> number =
            gfs::writeNewDisk(*dtbs, std::move(disk), busy_, [this] { return stoper; }, {}, &noNumberLeft);
        if (!number) {
            // Stopped before any row: nothing written. Without a number no row may be
            // written either: another listing's number could be reused.
            if (!stoper && !dtbs->interrupted())
                fail("0_?", noNumberLeft ? gfs::txt_nodisknumber() : std::string());
            dtbs->Rollback();
            return;
        }
        diskno = *number;
        diskRow_ = *number;

        if (afi->Directory() && !afi->VirtualMountPoint()) {
            const std::string ppath = gfs::killBadChars(lossyUtf8(afi->AbsolutePath()));
            if (walkRead(ppath))
                return;
            // No reader thread could be started: the fiber walks the tree itself.
            const int n = afi->Count();
            enterFolder(1, afi->Unreadable(), ppath);
            for (int i = 1; i <= n; ++i) {
                if (stoper)
                    break;
                if (auto item = afi->TrueItem(i))
                    Lrobot(*item, ppath, 1);
                step();
            }
        }
    } catch (...) {
        logFailure("xlister::diskIntroducer");
        MsgBox(gfs::failedRunText("Listing the disk", std::current_exception()));
        fail("0_?");
    }
}

void xlister::Lrobot(const FileItem& item, const std::string& ppath, int depth) {
    if (!dtbs || !wdb)
        return;
    try {
        // An entry that went away after its folder was read is not there to list.
        if (!item.Exists())
            return;
        ++totalita;
        ItemRow row = readItemRow(item, addons, addons ? window_->activeAddOptions : std::array<bool, 6>{});
        const bool unknown = row.attributesUnknown;
        writeRow(std::move(row), ppath);
        if (unknown)
            noteAttributesUnknown(static_cast<std::size_t>(depth), ppath);

        if (xxitype == 1 && !stoper && !item.VirtualMountPoint()) {
            const int n = item.Count();
            enterFolder(static_cast<std::size_t>(depth) + 1, item.Unreadable(), ppath + xxname + "/");
            if (n > 0) {
                if (depth >= kMaxDepth)
                    throw StackOverflowException();
                const std::string childPath = ppath + xxname + "/";
                for (int i = 1; i <= n; ++i) {
                    if (stoper)
                        break;
                    if (auto child = item.TrueItem(i))
                        Lrobot(*child, childPath, depth + 1);
                    step();
                }
            }
        }
    } catch (const NilObjectException&) {
        fail("1_nil");
    } catch (const StackOverflowException&) {
        fail("2_overflow");
    } catch (const std::out_of_range&) {
        fail("3_outofbouds");
    } catch (...) {
        logFailure("xlister::Lrobot");
        fail("0_?");
    }
}

void xlister::writeRow(ItemRow&& row, const std::string& ppath) {
    xxitype = row.itype;
    xxname = std::move(row.name);
    if (addons) {
        xxsize = row.size;
        xxDcr = row.dcr;
        xxDmd = row.dmd;
        xxvis = row.vis;
        xxmT = std::move(row.mt);
        xxmC = std::move(row.mc);
        writer(ppath, xxname, xxitype, xxsize, xxDcr, xxDmd, xxvis, xxmT, xxmC);
    } else {
        writer(ppath, xxname, xxitype, 0, 0, 0, 0, std::string(), std::string());
    }
}

bool xlister::walkRead(const std::string& ppath) {
    const std::array<bool, 6> o = addons ? window_->activeAddOptions : std::array<bool, 6>{};
    const bool withAddons = addons;
    using Readers = OrderedWork<std::vector<CountedRow>>;
    std::optional<Readers> readers;
    // Whether the listed folder could not be read: the count knows it; the live walk knows
    // it once its reader took the folder's snapshot.
    std::function<std::optional<bool>()> topUnreadable;
    // Fewer readers when not all of them can be started (a process's thread limit): a
    // constructor that failed made no chunk, so the same job goes to the next try.
    for (const int threads : {kReaders, 1}) {
        try {
            if (counted_) {
                std::shared_ptr<const CountedItems> counted = counted_;
                const std::size_t total = counted->items.size();
                topUnreadable = [counted] { return std::optional<bool>(counted->folders[0].unreadable); };
                readers.emplace(HelperName("vx-list-read"), (total + kChunk - 1) / kChunk, threads, kChunksAhead,
                                [counted, total, withAddons, o](std::size_t k) {
                                    return readStretch(
                                        countedStretch(*counted, k * kChunk, std::min(total, (k + 1) * kChunk)),
                                        withAddons, o);
                                });
            } else {
                auto order = std::make_shared<WalkOrder>(afi->NativePath());
                topUnreadable = [order] { return order->topUnreadable(); };
                readers.emplace(HelperName("vx-list-read"), threads, kChunksAhead,
                                [order, withAddons, o](std::size_t k) -> std::optional<std::vector<CountedRow>> {
                                    auto stretch = order->take(k);
                                    if (!stretch)
                                        return std::nullopt;
                                    return readStretch(*stretch, withAddons, o);
                                });
            }
            break;
        } catch (const std::system_error&) {
            // Logged: fewer readers, then none.
        }
    }
    if (!readers)
        return false;

    // The stored path of each folder on the way down to the item being written (index:
    // the level of its items); empty for a folder whose items are passed over because it
    // went away or is no folder now.
    std::vector<std::string> ppaths{ppath};
    bool topTold = false;
    const auto tellTop = [&] {
        if (topTold)
            return;
        if (const std::optional<bool> unreadable = topUnreadable()) {
            topTold = true;
            enterFolder(1, *unreadable, ppath);
        }
    };
    while (!stoper && !readers->finished()) {
        auto chunk = readers->next(std::chrono::milliseconds(2));
        if (chunk)
            tellTop();
        if (!chunk) {
            // Not read yet: let the window have its turn meanwhile.
            step();
            continue;
        }
        for (CountedRow& r : *chunk) {
            if (stoper)
                break;
            const auto level = static_cast<std::size_t>(r.depth);
            const bool folderGone = level > ppaths.size() || ppaths[level - 1].empty();
            if (r.opens) {
                ppaths.resize(std::max(ppaths.size(), level + 1));
                ppaths[level].clear();
            }
            if (r.gone || folderGone || !dtbs || !wdb) {
                step();
                continue;
            }
            try {
                ++totalita;
                const bool afterRow = r.failure && std::string_view(r.failure) == "2_overflow";
                if (!r.failure || afterRow) {
                    const bool unknown = r.row.attributesUnknown;
                    writeRow(std::move(r.row), ppaths[level - 1]);
                    if (unknown)
                        noteAttributesUnknown(level, ppaths[level - 1]);
                    if (r.opens && xxitype == 1) {
                        ppaths[level] = ppaths[level - 1] + xxname + "/";
                        enterFolder(level + 1, r.unreadable, ppaths[level]);
                    }
                }
                if (r.failure)
                    fail(r.failure);
            } catch (...) {
                logFailure("xlister::walkCounted");
                fail("0_?");
            }
            step();
        }
    }
    if (!stoper)
        tellTop();  // an unreadable listed folder gives no rows to wait for
    return true;
}

void xlister::writer(const std::string& ppath, const std::string& name, std::int32_t itype, double size, double dcr,
                     double dmd, std::int32_t vis, const std::string& mt, const std::string& mc) {
    std::array<bool, 6> o{};
    if (window_)
        o = window_->activeAddOptions;
    unsigned shape = 0;
    for (std::size_t k = 0; k < o.size(); ++k)
        shape |= o[k] ? 1u << k : 0u;
    if (shape != recordShape_) {
        record_.clear();
        recordShape_ = shape;
    }
    record_.Column("ppath", ppath);
    record_.Column("name", name);
    record_.IntegerColumn("itype", itype);
    if (o[0])
        record_.DoubleColumn("size", size);
    if (o[1])
        record_.DoubleColumn("dcr", dcr);
    if (o[2])
        record_.DoubleColumn("dmd", dmd);
    if (o[3])
        record_.IntegerColumn("vis", vis);
    if (o[4])
        record_.Column("mt", mt);
    if (o[5])
        record_.Column("mc", mc);
    record_.ValueColumn("disk", diskno);
    if (insertWithRetry("paths", record_)) {
        ++pendingRows_;
        return;
    }
    // A full disk may have rolled the whole transaction back.
    if (!dtbs->inTransaction())
        pendingRows_ = 0;
    fail("0_?");
}

// ---- commits and switches ---------------------------------------------------------------------

void xlister::step() {
    if (yieldDue()) {
        commitNow(false);
        showProgress();
    }
    CooperativeYield();
}

bool xlister::commitNow(bool final) {
    if (!dtbs || !dtbs->isConnected())
        return false;
    for (;;) {
        if (!dtbs->inTransaction() || dtbs->Commit()) {
            busy_.reset();
            committedRows += std::exchange(pendingRows_, 0);
            return true;
        }
        if (!dtbs->busy() || busy_.tooLong()) {
            // A refused commit takes its rows with it.
            pendingRows_ = 0;
            fail("0_?");
            return false;
        }
        // Busy: the rows stay in the open transaction. Mid-walk the commit is tried
        // again at the next switch; at the end the thread waits for it.
        if (!final)
            return true;
        busy_.pause();
    }
}

bool xlister::insertWithRetry(const std::string& table, const DatabaseRecord& record) {
    BusyWait busy;
    for (;;) {
        if (dtbs->BeginTransaction() && dtbs->InsertRecord(table, record))
            return true;
        if (!dtbs->busy() || busy.tooLong())
            return false;
        // Another writer holds the catalogue: end our own transaction if we can (it
        // holds no rows of ours, or those rows get stored) and try again shortly.
        commitNow(false);
        showProgress();
        busy.pause();
    }
}

void xlister::showProgress() {
    // Written just before each switch to the event loop, the only moments at which
    // the window can show them.
    if (stoper || !windowOpen())
        return;
    window_->Lprogress().setValue(totalita);
    window_->progresMeter().setText(listerW::progressText(totalita, gfs::state().ftotal));
}

// ---- end ------------------------------------------------------------------------------------------

void xlister::endListing() {
    closeDBw();
    auto& s = gfs::state();
    if (!windowOpen()) {
        busy.release();
        s.ftotal = 0;
        return;
    }
    listerW& w = *window_;
    try {
        w.Lprogress().setVisible(false);
        // Never "no problem" when part of the disk could not be read.
        std::string ending;
        if (!stoperText.empty())
            ending = stoperText;
        else if (stoper)
            ending = " - " + gfs::txt_usercanceled();
        else if (unreadableFolders == 0)
            ending = " " + gfs::txt_noproblem();
        ending += unreadableEnding(unreadableFolders, unreadableNamed);
        if (!diskKeptBecause_.empty())
            ending += " - " +
                      localized("xlister.txt_diskkept", "its disk stays in the catalogue without items") + ": " +
                      diskKeptBecause_;
        if (!logKeptBecause.empty()) {
            ending += " - " + localized("xlister.txt_logkept",
                                        "the catalogue keeps these rows in its log file (-wal) until it is "
                                        "opened with room to take them in");
            if (ending.find(logKeptBecause) == std::string::npos)
                ending += ": " + logKeptBecause;
        }
        if (unreadableFolders > 0 || !stoperText.empty() || !logKeptBecause.empty()) {
            w.progresMeter().setMultiline(true);
            w.progresMeter().setHeight(listerW::kLongEndHeight);
        }
        w.progresMeter().setText(listerW::finalText(committedRows, ending));
        // An end that tells of a problem stays until the user has read it and moves on.
        const bool problem = unreadableFolders > 0 || !stoperText.empty();
        w.listing = false;
        busy.release();
        s.ftotal = 0;
        if (stoper && !targetRefused) {
            gfs::clearDroppedItems();
            w.ButCloseIsNext = false;
            w.PushButton_cancel().setCaption(gfs::buttcap_cancel());
        } else {
            // The element listed is the one that was last when its count began; items
            // queued since then stay.
            auto& q = s.droppedItems;
            std::size_t at = w.droppedIndex();
            if (at == 0 || at >= q.size() || q[at] != w.droppedItem) {
                at = 0;
                for (std::size_t k = q.size(); k-- > 1;)
                    if (q[k] == w.droppedItem) {
                        at = k;
                        break;
                    }
            }
            if (at > 0)
                q.erase(q.begin() + static_cast<std::ptrdiff_t>(at));
            if (q.size() > 1) {
                w.ButCloseIsNext = true;
                if (!problem)
                    w.progresMeter().setVisible(false);
                w.PushButton_cancel().setCaption(gfs::butt_next());
            } else {
                w.ButCloseIsNext = false;
                w.PushButton_cancel().setCaption(gfs::butt_close());
            }
        }
        if (!problem)
            w.Timer1.setMode(Timer::Mode::Single);
    } catch (...) {
        logFailure("xlister::endListing");
        Beep();
        MsgBox(gfs::failedRunText("Ending the listing", std::current_exception()));
        w.listing = false;
        busy.release();
    }
}

} // namespace vx
