#pragma once
// The counting thread: counts every file, folder and link below the item about to be
// listed (the total against which the listing shows its progress), shows the count
// live in the lister window, proposes the listing's label, and at its end starts the
// listing (automatic work modes) or shows the OK button (ChooseCatalogue).
//
// The folders are read by a few plain OS threads (the counted folder itself too), each
// taking the items below some of the counted folder's own items (CountedPart); the thread takes their parts in order, one
// item at a time, so the total grows live and Cancel or Escape act between any two items.
// It keeps what was read (CountedItems) for the listing, within a memory bound. When
// the readers cannot all be started (a process's thread limit), one reader counts; when
// not even one can, the thread counts on its own, one of the folder's own items at a time.

#include "platform/FileItem.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class listerW;

// What a count read, kept for the listing that follows so that it need not read every
// folder again: every counted item in listing order (depth first, each folder's items in
// the order of its snapshot) with the folder that holds it.
struct CountedItems {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Folder {
        std::string path;  // native path
        int depth = 1;     // the level of its items below the counted item
        bool unreadable = false;  // its entries could not be read: it shows no items
    };
    struct Item {
        std::string name;                // file-system name
        std::uint32_t folder = 0;        // index into folders
        std::uint32_t opens = kNone;     // for a folder the count walked into: its index
    };
    std::vector<Folder> folders;  // [0] is the counted item itself
    std::deque<Item> items;       // grows without copying what it holds
};

// The part of a count that one reader thread made: the items below some of the counted
// folder's own items, in listing order. Folder index 0 is the counted folder; index k > 0
// is this part's k-th folder (folders[k - 1]).
struct CountedPart {
    std::vector<CountedItems::Folder> folders;
    std::vector<CountedItems::Item> items;
    std::int64_t count = 0;  // items counted; more than items.size() once memory ran out
    int failures = 0;        // items whose count failed (each told in a box)
    std::exception_ptr firstFailure;  // why the first of them failed (kept without allocating)
};

class xcounter : public Thread {
public:
    // The item whose contents are counted (the item itself is not counted).
    std::optional<FileItem> f;
    // Stop request: the window's Cancel, or Escape held down while an item is counted.
    bool stopper = false;
    // The lister window that started the count.
    std::weak_ptr<listerW> mother;
    // After a count that ran to its end: what it read, unless that was more than
    // maxKeptItems items (the memory it would take); the listing takes it over.
    std::shared_ptr<CountedItems> counted;
    static constexpr std::size_t kMaxKeptItems = 2'000'000;
    // The bound this count keeps to (a test lowers it to make the listing read the tree).
    std::size_t maxKeptItems = kMaxKeptItems;

    // "You are about to list XXXNUMBERXXX records"
    static std::string txt_youaddxitems();
    static std::string txt_youaddxitem();  // the same for a count of one

    // Counts `item` and, for a folder, everything below it into `part`; `depth` is the
    // item's level below the counted item (1 for its own items). Runs on the reader
    // threads: `stop` ends it early, and an item is kept in `part` only while `budget`
    // (items that may still be kept, shared by every reader) lasts.
    static void diCountFiles(const std::optional<FileItem>& item, int depth, std::uint32_t folder, CountedPart& part,
                             const std::atomic<bool>& stop, std::atomic<std::int64_t>& budget);

protected:
    void Event_Run() override;
    // A count that failed (memory) ends as a failed listing does: the window's flags go,
    // its count text tells the cause, and Cancel or its close box closes it.
    void Failed(std::exception_ptr error) override;
    const char* threadName() const override { return "xcounter"; }

private:
    // Counts the folder `f` with reader threads, each reading the items below some of
    // its own items, and takes their parts in order: the total shown live, Cancel and
    // Escape seen between any two items.
    void countFolder(const FileItem& folder);
    void takePart(CountedPart&& part);
    void showLiveCount();
    bool stopSeen();
    std::shared_ptr<listerW> window_;
    // Filled while counting; dropped when memory runs out or a failure leaves a gap.
    std::shared_ptr<CountedItems> reading_;
    // The counted folder's own entries could not be read: it counts no items, yet unlike
    // an empty folder it is listed, so that its disk is recorded and the end names it.
    bool topUnreadable_ = false;
};

} // namespace vx
