#pragma once
// The counting thread: counts every file, folder and link below the item about to be
// listed (the total against which the listing shows its progress), shows the count
// live in the lister window, proposes the listing's label, and at its end starts the
// listing (automatic work modes) or shows the OK button (ChooseCatalogue).

#include "platform/FileItem.h"
#include "platform/Thread.h"

#include <memory>
#include <optional>
#include <string>

namespace vx {

class listerW;

class xcounter : public Thread {
public:
    // The item whose contents are counted (the item itself is not counted).
    std::optional<FileItem> f;
    // Stop request: the window's Cancel, or Escape held down while an item is counted.
    bool stopper = false;
    // The lister window that started the count.
    std::weak_ptr<listerW> mother;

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
};

} // namespace vx
