#pragma once
// The listing thread: writes one listing of a disk or folder into one catalogue: the
// `disks` row with the next disk number, then one `paths` row per file, folder and
// link below the listed item, depth first, and finally the result in the lister window.
//
// A listing that fails or is stopped before it has stored any item takes its disk row
// back, so that no empty disk stands for it in the catalogue.
//
// Writing: the rows go into one open transaction that is committed just before every
// real switch to the event loop, on stop, on error and at the end, so nothing else ever
// sees half a slice and every row written before a switch is stored. A commit that finds
// the catalogue busy is tried again at the next switch; only a busy state lasting 30 s
// ends the listing as a failure. For the length of the listing the catalogue runs in
// write-ahead-log mode and goes back to the rollback journal at the end; when that is
// refused because another connection has the catalogue open it stays in WAL mode, which
// is an equally valid catalogue. While the listing runs, commits are not synced to the
// disk one by one (synchronous NORMAL): a crash of the program loses nothing committed,
// a power loss at most the last commits, and the file is never damaged. The end, a stop
// and a failure sync it in full. The log is copied back into the catalogue by a plain
// thread of its own (LogCheckpointer) rather than inside the listing's commits.
//
// Reading: a few plain OS threads read the items' attributes ahead of the inserting fiber,
// handed over in walk order and never more than a bounded stretch ahead, so the memory a
// listing takes does not grow with the tree. The items' names come from what the count
// kept (CountedItems) when it could keep them, else from the tree itself, each folder read
// once in walk order as the readers get there; the rows are the same either way. Items
// that went away since their folder was read are passed over. An item that is there but
// whose attributes cannot be read (an input/output error, a lack of memory) is written
// with its name and kind, and its folder is counted among those that could not be read.
// When not all the readers can be started (a process's thread limit) one reads; only
// when no reader thread can be started does the fiber walk the tree itself (Lrobot).

#include "platform/BusyFlag.h"
#include "platform/BusyWait.h"
#include "platform/FileItem.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "store/LogCheckpointer.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class listerW;
struct CountedItems;
struct ItemRow;

class xlister : public Thread {
public:
    // Set by the window before each run.
    std::optional<FileItem> wdb;  // the target catalogue
    // The work mode's target catalogue could not be created: the run lists nothing into
    // any file, ends as a failure, and the queue goes on with its next item.
    bool targetRefused = false;
    // Why it could not be created, as its message box told it; the end text says it too.
    std::string targetRefusedBecause;
    std::unique_ptr<SqlDatabase> dtbs;
    std::optional<FileItem> afi;  // the listed disk or folder
    // Items visited in this run, one per `paths` row attempted.
    std::int32_t totalita = 0;
    // `paths` rows of this run that the catalogue has committed: what the end text counts.
    std::int32_t committedRows = 0;
    // Folders below the listed item (or the item itself) whose entries could not be read,
    // and the stored paths of the first kUnreadableNamed of them, told at the end.
    std::int32_t unreadableFolders = 0;
    std::vector<std::string> unreadableNamed;
    static constexpr std::size_t kUnreadableNamed = 3;
    // Stop request (the window's Cancel, or a failure of the walk).
    bool stoper = false;
    // At least one optional column is filled in this run.
    bool addons = false;
    std::int32_t xxvis = 0;
    double xxsize = 0;
    double xxDcr = 0;
    double xxDmd = 0;
    std::string xxmT;
    std::string xxmC;
    std::int64_t diskno = 0;  // as large as any disk number the catalogue may hold
    std::string diskname;
    // The ending of the final text after a failure (with the database's own message when
    // the catalogue refused something); empty otherwise.
    std::string stoperText;
    std::int32_t disktype = 1;  // 1 folder, 2 volume
    std::string diskPath;
    std::string xxname;
    std::int32_t xxitype = 0;  // 0 file, 1 folder, 2 link
    std::string disklabel;
    // The lister window that runs this listing.
    std::weak_ptr<listerW> mother;
    // The listing's share of the database-busy flag: taken by the window when it starts
    // the run, let go at the end of the run or by the window's Cancel.
    BusyFlag::Share busy;

    // Switch the catalogue to the write-ahead log for the listing (benchmarks compare
    // with the rollback journal by clearing it).
    bool useWriteAheadLog = true;
    // What happened to the catalogue's journal: "wal", "wal-kept" (switching back was
    // refused), "rollback" (WAL could not be used), "" (not connected).
    std::string journalOutcome;
    // Why the catalogue kept its write-ahead log at the end when no other connection
    // held it (a full disk): its committed rows then wait in the log, and the end text
    // says so. Empty otherwise.
    std::string logKeptBecause;

    // Deepest folder level that is walked into; deeper contents end the listing with
    // the code "2_overflow".
    static constexpr int kMaxDepth = 1000;

    // The end text's part about folders that could not be read: "" for none, else
    // " - 2 folders could not be read: /a/x, /b/y" (the names given, then "..." when
    // `count` is larger).
    static std::string unreadableEnding(std::int32_t count, const std::vector<std::string>& named);
    // The end text's part about a count or listing thread that failed:
    // " - error while listing [code:0_?] - " and the cause ("not enough memory", or
    // what the system said, such as "Resource temporarily unavailable").
    static std::string failureEnding(std::exception_ptr error);

    // Connects to wdb and runs diskIntroducer; false when the target could not be used.
    bool openDBw();
    // Commits what is left and closes the connection.
    void closeDBw();
    // Writes the row of `item` (its parent's stored path is `ppath`) and walks a folder.
    void Lrobot(const FileItem& item, const std::string& ppath, int depth);
    void writer(const std::string& ppath, const std::string& name, std::int32_t itype, double size, double dcr,
                double dmd, std::int32_t vis, const std::string& mt, const std::string& mc);
    void diskIntroducer();
    void diskNameChecker(const FileItem& item);

protected:
    void Event_Run() override;
    // A run that failed (memory) ends as a failed listing, with its end steps and the cause.
    void Failed(std::exception_ptr error) override;
    const char* threadName() const override { return "xlister"; }

private:
    // Ends the listing as failed with `code` (the first failure's code is kept) and its
    // cause: `cause`, or when that is empty what the catalogue said, if anything.
    void fail(const std::string& code, const std::string& cause = {});
    // Counts a folder whose entries could not be read; `path` as stored.
    void noteUnreadable(const std::string& path);
    // The walk goes into the folder whose items lie at `level` (1: the listed folder's),
    // stored as `ppath` (the parent path of its items); counts it when `unreadable`.
    void enterFolder(std::size_t level, bool unreadable, const std::string& ppath);
    // An item at `level` whose attributes could not be read (its row holds its name and
    // kind only): its folder, stored as `ppath`, is counted among those that could not be
    // read, once.
    void noteAttributesUnknown(std::size_t level, const std::string& ppath);
    // The name an end text gives the folder of the items at `level` stored under `ppath`.
    std::string folderName(std::size_t level, const std::string& ppath) const;
    // After each item: commits and shows the progress just before a real switch.
    void step();
    bool commitNow(bool final);
    bool insertWithRetry(const std::string& table, const DatabaseRecord& record);
    void showProgress();
    void endListing();
    bool windowOpen() const;
    // The walk with the reader threads (see above); false when they could not be started.
    bool walkRead(const std::string& ppath);
    // Fills the xx fields from one item's row and writes it.
    void writeRow(ItemRow&& row, const std::string& ppath);

    std::shared_ptr<listerW> window_;
    std::shared_ptr<const CountedItems> counted_;
    DatabaseRecord record_;
    unsigned recordShape_ = ~0u;
    std::int32_t pendingRows_ = 0;  // `paths` rows in the open transaction
    // For each folder on the way down to the item being written (index: the level of its
    // items, less one): it was counted among the folders that could not be read.
    std::vector<bool> folderTold_;
    bool wal_ = false;
    // Copies the log into the catalogue while the listing writes (while wal_ holds).
    std::unique_ptr<gfs::LogCheckpointer> checkpointer_;
    BusyWait busy_;  // times the catalogue's busy state (connect, disk number, commits)
    // The number of the disk row this run wrote; none before it is written.
    std::optional<std::int64_t> diskRow_;
    // Why a failed or stopped run that stored no item could not take its disk row back
    // (the end text says it); empty otherwise.
    std::string diskKeptBecause_;
};

} // namespace vx
