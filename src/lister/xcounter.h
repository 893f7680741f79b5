#pragma once
// The counting thread: counts every file, folder and link below the item about to be
// listed (the total against which the listing shows its progress), shows the count
// live in the lister window, proposes the listing's label, and at its end starts the
// listing (automatic work modes) or shows the OK button (ChooseCatalogue).

#include "platform/FileItem.h"
#include "platform/Thread.h"

#include <cstddef>
#include <cstdint>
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
    };
    struct Item {
        std::string name;                // file-system name
        std::uint32_t folder = 0;        // index into folders
        std::uint32_t opens = kNone;     // for a folder the count walked into: its index
    };
    std::vector<Folder> folders;  // [0] is the counted item itself
    std::vector<Item> items;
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
    // kMaxKeptItems items (the memory it would take); the listing takes it over.
    std::shared_ptr<CountedItems> counted;
    static constexpr std::size_t kMaxKeptItems = 2'000'000;

    // "You are about to list XXXNUMBERXXX records"
    static std::string txt_youaddxitems();

    // Counts `item` and, for a folder, everything below it; `depth` is the item's
    // level below the listed item (1 for its own items).
    void diCountFiles(const std::optional<FileItem>& item, int depth);

protected:
    void Event_Run() override;
    void Failed(std::exception_ptr error) override;

private:
    void walkFolder(const FileItem& folder, int depth);
    void showLiveCount();
    std::shared_ptr<listerW> window_;
    // Filled while counting; dropped when it grows too large or a failure leaves a gap.
    std::shared_ptr<CountedItems> reading_;
    std::uint32_t folder_ = 0;  // index of the folder being walked in reading_
};

} // namespace vx
