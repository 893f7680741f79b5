#pragma once
// The store module's shared state and the operations that keep the list of open
// catalogues (App().databases, App().defDatabases) and the open main windows in step.
//
// The state lives for the whole process and is reached through gfs::state(); it is
// touched only from the GUI thread and its cooperative threads, so nothing is locked.

#include "platform/BusyFlag.h"
#include "platform/FileItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {
class MainWindowServices;
}

namespace vx::gfs {

struct State {
    // The queue of disks and folders waiting to be listed. Element 0 is an empty
    // placeholder that is never listed; producers append, the lister takes the last.
    std::vector<std::optional<FileItem>> droppedItems{std::optional<FileItem>{}};
    // The worker-busy flag (lister window open, or a search or browse running): true
    // while any of them holds a share.
    BusyFlag wListerInAction;
    // The open main windows in opening order. A window appends itself when it opens and
    // removes its entries before it closes; an expired entry is passed over.
    std::vector<std::weak_ptr<MainWindowServices>> mnws;
    // Lister work modes: one catalogue per listing; the database folder; the period
    // ("", "day", "week", "month" or "year"; empty: not this mode).
    bool PPoneToOne = false;
    std::optional<FileItem> PPdbTarget;
    std::string PPdbFrequency;
    // Items counted for the current listing.
    std::int32_t ftotal = 0;
};

State& state();
// Back to the start values (tests, and nothing else).
void resetState();

// Cuts the listing queue back to its placeholder alone.
void clearDroppedItems();
// Appends a disk or folder the user named to the listing queue: a link is queued as
// its target; one that leads nowhere, or a path that names nothing, is refused with a
// beep and the message that names it (app::msg_nosuchitem), and not queued (false).
bool queueNamedItem(const FileItem& item);

// Registry of main windows: appends the window once; removes every entry of it (and
// every entry of a window that is gone or closed), yielding once per entry looked at.
void registerMainWindow(const std::shared_ptr<MainWindowServices>& window);
void unregisterMainWindow(const MainWindowServices* window);

// Asks for an existing catalogue in the open dialog. The chosen file when it exists
// and its folder is not locked; nothing otherwise (Cancel included), without a message.
std::optional<FileItem> getDatabaseFile();

// Appends `file` to App().databases when it exists and no entry has the same absolute
// path; then, when `refresh` is set, refreshes every main window (also when nothing
// was appended). The file is not read here: a damaged or foreign one is told by what
// reads it. An exception ends it with a beep and "Opening the database failed: " and
// its cause.
void addNewDatabase(const std::optional<FileItem>& file, bool refresh);

// Removes entry `index` of App().databases (and, with alsoDefault, the default entry
// of the same path) and refreshes every main window. An empty list, or an index
// outside it: nothing at all.
void removeDatabase(std::int32_t index, bool alsoDefault);
// Takes `catalogue` out of App.defDatabases (the first entry with its path), yielding
// once per entry passed.
void removeDefault(const FileItem& catalogue);

// Refreshes every registered main window after a change of the open catalogues: its
// status text and search controls by whether App().databases is empty, then its
// database list. Nothing while no window is open or none is registered.
void dbsArrayChange();

} // namespace vx::gfs
