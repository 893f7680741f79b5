#pragma once
// The browse thread: one run per browse step. It lists one folder of one catalogued
// disk into the tab's list (gadget: the parent row, then one row per item), moves the
// tab's browse position, writes the count, and at the end of every step hides the stop
// button, empties the path menu and has the window refill it and redraw.

#include "platform/FileItem.h"
#include "platform/Thread.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx {

class EngineOwner;
class tablistbox;

class browserE : public Thread {
public:
    // The folder to list: its escaped absolute path, ending with the disk's divider.
    std::string phrase;
    // The window that owns the tab; held for the length of the run.
    std::weak_ptr<EngineOwner> brListWin;
    // The tab's list; the window keeps it (and its page) until the thread has ended.
    tablistbox* brwlistb = nullptr;
    // Stop request, tested before each row.
    bool stop = false;
    std::int64_t diskNumero = 0;
    std::string diskDD;
    // Escaped name of the folder entered; empty in every other step.
    std::string listitemname;
    // The step lands on a disk's root or goes up one level.
    bool isroot = false;
    // The step changes the location (False: a level of the path menu listed again).
    bool isnewpath = false;
    // The catalogue; the run takes it from the list before listing.
    std::optional<FileItem> brwdb;

    // The folder listing. Returns normally in every case.
    virtual void gadget();

protected:
    void Event_Run() override;
    // A step that failed outside its listing's own handling ends as a step does: the tab
    // no longer browsing, so that its double-clicks work again, the stop button hidden,
    // and the status telling that the step failed and why.
    void Failed(std::exception_ptr error) override;
    const char* threadName() const override { return "browserE"; }

private:
    bool ownerGone() const;
    bool stopRequested() const { return stop || ownerGone(); }
    void listFolder();

    std::shared_ptr<EngineOwner> owner_;
    // The last listing got as far as its rows (the list was replaced).
    bool reachedRows_ = false;
};

// The items of one folder: rows of the disk whose parent path is the phrase itself,
// and, for rows not stored under the disk's escaped root, rows whose parent path ends
// with it. Parameters: 1 the disk number, 2 the phrase, 3 the escaped root.
inline constexpr const char* kBrowseItemQuery =
    "SELECT * FROM paths WHERE disk=?1 AND (ppath=?2 OR "
    "(substr(ppath,1,length(?3))<>?3 AND ppath LIKE '%'||?2))";

// The same rows when an index names the candidates: parameter 4 is a JSON array of the
// rowids that may match. The full condition still decides, and the rows come in rowid
// order, as the plain query reads a table without indexes.
inline constexpr const char* kBrowseIndexedItemQuery =
    "SELECT * FROM paths WHERE rowid IN (SELECT value FROM json_each(?4)) AND disk=?1 AND (ppath=?2 OR "
    "(substr(ppath,1,length(?3))<>?3 AND ppath LIKE '%'||?2)) ORDER BY rowid";

// The browse position one step moves to, from the position before it (the pure part of
// the run's position update). `escapedRoot` is the stored-text escaping of `root`.
std::string nextBrowsePosition(const std::string& oldPosition, const std::string& root, const std::string& phrase,
                               const std::string& listitemname, const std::string& diskDD, bool isnewpath,
                               bool isroot);

// The catalogue the list browses holds items in the folder `pathInDisk` (a path inside
// the list's disk, in stored-text escaping, ending with the divider; empty for the
// root). Read from the session's browse index when it is ready, else from the catalogue.
bool browseFolderStored(const tablistbox& list, const std::string& pathInDisk);

// The count text of a listing of `rows` rows (the parent row included).
std::string browseCountText(int rows);

// Doubled dividers of a backslash or "/" disk made single, in one pass.
std::string cleanBrowsePhrase(const std::string& phrase, const std::string& diskDD);

} // namespace vx
