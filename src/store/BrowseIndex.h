#pragma once
// The browse step's index of one catalogue, kept in memory for this session and never
// written anywhere: for every disk, the parent paths (`paths.ppath`) stored in the
// catalogue and the rowids of the rows under each. With it a step reads only the rows
// that can belong to the folder instead of every row of the catalogue.
//
// The promise: the index never changes which rows a step lists. It only names
// candidates, a superset of the folder's rows, and the step's query still tests each
// candidate with the full browse condition. It is read on a plain thread of its own
// (over a connection that thread alone uses until the build has ended), so the window
// stays responsive; until it is ready, and whenever it cannot tell, the step runs the
// full query. Its connection then stays open, so that every commit to the catalogue by
// any other connection, of this program or another, in WAL or rollback mode, changes
// the stamp taken when it was read; a step uses the index only after the stamp has been
// found unchanged, once the step's own read of the catalogue has begun.

#include "platform/HelperThread.h"
#include "platform/SqlDatabase.h"
#include "platform/Timer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vx {

class BrowseIndex {
public:
    // Starts reading the catalogue at `nativePath` on a thread of its own. When that
    // thread cannot start (a process at its thread limit) the build has ended at once,
    // unusable: steps run the full query, and the next one tries a build again.
    explicit BrowseIndex(std::string nativePath);
    // Asks a running build to stop and waits for it (it stops within a few thousand rows).
    ~BrowseIndex();
    BrowseIndex(const BrowseIndex&) = delete;
    BrowseIndex& operator=(const BrowseIndex&) = delete;

    // The build has ended (successfully or not).
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // The build ended with an index that can serve steps.
    bool usable();

    // Rows that may be items of the folder `phrase` of disk `disk` under the browse
    // condition with the escaped disk root `escapedRoot`, in ascending rowid order; none
    // when the index cannot name a small enough superset (the full query must run).
    std::optional<std::vector<std::int64_t>> candidates(std::int64_t disk, const std::string& phrase,
                                                        const std::string& escapedRoot) const;

    // Some row of disk `disk` has `ppath` as its parent path: the folder holds items.
    bool holdsFolder(std::int64_t disk, const std::string& ppath) const;

    // The catalogue is still exactly what the index was read from. Call it after the
    // step's own read has begun, so that nothing can be committed in between unseen.
    bool unchanged();

private:
    void build();
    bool readRows();

    // A folder of one disk: its stored parent path and where its rowids lie in rowids_.
    struct Folder {
        std::string ppath;
        std::uint32_t first = 0, count = 0;
    };

    std::string path_;
    SqlDatabase watch_;  // the build thread's until finished_, then the fibers'
    std::optional<SqlDatabase::ChangeStamp> stamp_;
    bool usable_ = false;
    // Folders of each disk, sorted by the bytes of their path.
    std::unordered_map<std::int64_t, std::vector<Folder>> folders_;
    std::vector<std::int64_t> rowids_;
    // Rows whose disk is not an integer or whose parent path is not text: candidates of
    // every step, since the condition's comparisons may still take them.
    std::vector<std::int64_t> oddRows_;

    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    HelperThread builder_;  // last member: it starts once everything else exists
};

// The indexes of the catalogues browsed in this session, by file path. The application
// object owns the one set. A minute without a browse step lets go of them all, so that
// no catalogue stays open (a medium holding one could not be ejected) and their memory
// returns; the next step reads its catalogue again.
class BrowseIndexes {
public:
    BrowseIndexes();

    // The index of the catalogue when it is ready to serve a step; otherwise none, and a
    // build is started when none runs. The caller's reference keeps it alive while the
    // step yields, whatever the set does meanwhile.
    std::shared_ptr<BrowseIndex> ready(const std::string& nativePath);
    // Drops the catalogue's index (stale, or the file is gone); the next step builds anew.
    void forget(const std::string& nativePath);
    // Off: no index is built or used, every step runs the full query (the benchmarks'
    // baseline).
    void setEnabled(bool on) { enabled_ = on; }

private:
    struct Entry {
        std::shared_ptr<BrowseIndex> index;
        std::uint64_t lastUse = 0;
    };
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t uses_ = 0;
    bool enabled_ = true;
    Timer idle_;  // armed afresh by every step
};

} // namespace vx
