/*
 * Keeps the store module's process-wide State: the listing queue, the busy flag, the registry of
 * main windows and the lister modes. It also keeps App().databases, App().defDatabases and every
 * registered main window in step. Windows register themselves as weak pointers, and each lookup
 * goes through liveMainWindow, which passes over expired or closed entries. Most loops call
 * CooperativeYield, so other cooperative threads may change the lists in between, and each loop
 * reads the list size again on every turn.
 */
#include "store/gfs.h"

#include "app/App.h"
#include "app/MainWindowServices.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Screen.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "store/CatalogueFile.h"
#include "store/SharedTexts.h"

#include <algorithm>

namespace vx::gfs {

State& state() {
    // A function-local static, built on the first call and kept until the process ends.
    static State s;
    return s;
}

void resetState() {
    // Assigning a fresh State puts the queue back to its single empty placeholder and clears the
    // registry and the modes.
    state() = State{};
}

void clearDroppedItems() {
    auto& queue = state().droppedItems;
    // resize(1) keeps element 0, and reset() empties it in case it was filled.
    queue.resize(1);
    queue[0].reset();
}

bool queueNamedItem(const FileItem& item) {
    // Resolved() gives the target of a link; an empty result, or a target that does not exist, is
    // refused.
    const auto target = item.Resolved();
    if (!target || !target->Exists()) {
        Beep();
        MsgBox(app::msg_nosuchitem(item));
        return false;
    }
    // The resolved target is queued, not the item the user named.
    state().droppedItems.push_back(*target);
    return true;
}

namespace {

// A registered entry that may still be called: alive, and not a window that has
// already gone through its close.
std::shared_ptr<MainWindowServices> liveMainWindow(const std::weak_ptr<MainWindowServices>& entry) {
    // lock() fails once the window's last shared_ptr is gone.
    auto window = entry.lock();
    if (!window)
        return nullptr;
    // Only an entry that is a Window can be found closed; any other kind counts as live while it
    // exists.
    if (const auto* asWindow = dynamic_cast<const Window*>(window.get()); asWindow && asWindow->isClosed())
        return nullptr;
    return window;
}

} // namespace

void registerMainWindow(const std::shared_ptr<MainWindowServices>& window) {
    if (!window)
        return;
    auto& windows = state().mnws;
    // A window already in the list is not added again; expired entries are left for
    // unregisterMainWindow to remove.
    for (const auto& entry : windows) {
        if (entry.lock() == window)
            return;
    }
    windows.push_back(window);
}

void unregisterMainWindow(const MainWindowServices* window) {
    auto& windows = state().mnws;
    // i moves on only when the entry is kept, because erase shifts the next entry into position i.
    for (std::size_t i = 0; i < windows.size();) {
        const auto entry = liveMainWindow(windows[i]);
        if (!entry || entry.get() == window)
            windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
        CooperativeYield();
    }
}

std::optional<FileItem> getDatabaseFile() {
    OpenDialog dialog;
    dialog.PromptText = dbsel_prompt();
    dialog.Title = dbsel_title();
    dialog.Filter = kCatalogueFileType;
    const auto [left, top] = dialogTopLeft();
    dialog.Left = left;
    dialog.Top = top;
    auto file = dialog.ShowModal();
    // Cancel gives an empty result; a file in a locked folder is refused the same way, without a
    // message.
    if (!file || !file->Exists() || folderLocked(*file))
        return std::nullopt;
    return file;
}

void addNewDatabase(const std::optional<FileItem>& file, bool refresh) {
    try {
        if (file && file->Exists()) {
            auto& databases = App().databases;
            const std::string path = file->AbsolutePath();
            bool listed = false;
            // The length is read again each turn: a yield may let others change the list.
            for (std::size_t i = 0; i < databases.size(); ++i) {
                // Entries are matched by absolute path, so choosing the same file twice adds it
                // once.
                if (databases[i].AbsolutePath() == path) {
                    listed = true;
                    break;
                }
                CooperativeYield();
            }
            if (!listed)
                databases.push_back(*file);
        }
    } catch (...) {
        // An exception returns before the refresh, so the windows are not updated.
        logFailure("addNewDatabase");
        Beep();
        MsgBox(failedRunText("Opening the database", std::current_exception()));
        return;
    }
    // The refresh also runs when no file was given or the file was already listed.
    if (refresh)
        dbsArrayChange();
}

void removeDefault(const FileItem& catalogue) {
    const std::string path = catalogue.AbsolutePath();
    auto& defaults = App().defDatabases;
    // Only the first entry with the path is erased, and the loop returns at once.
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        if (defaults[i].AbsolutePath() == path) {
            defaults.erase(defaults.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        CooperativeYield();
    }
}

void removeDatabase(std::int32_t index, bool alsoDefault) {
    auto& databases = App().databases;
    // For a list of three entries, index 3 or -1 leaves everything as it was, with no refresh.
    if (databases.empty() || index < 0 || static_cast<std::size_t>(index) >= databases.size())
        return;
    if (alsoDefault)
        removeDefault(databases[static_cast<std::size_t>(index)]);
    // A yield above may have shortened the list.
    if (static_cast<std::size_t>(index) < databases.size())
        databases.erase(databases.begin() + index);
    dbsArrayChange();
}

void dbsArrayChange() {
    // Nothing to refresh while no window is open or none is registered.
    if (Window::openWindows().empty() || state().mnws.empty())
        return;
    for (std::size_t i = 0; i < state().mnws.size(); ++i) {
        if (const auto window = liveMainWindow(state().mnws[i])) {
            // Each window's state is chosen from the list as it is at that moment, which may
            // differ after a yield from the state chosen for the window before it.
            if (App().databases.empty()) {
                window->ift(status_adddatabasetosearch());
                window->setSearchFieldEnabled(false);
                window->setSearchModeButtonVisible(false);
                window->setCaseButtonVisible(false);
                window->setSearchFieldText(ef_searchstring());
                window->setSearchFieldFirstClicked(false);
            } else {
                window->ift(status_writephrasetosearch());
                window->setSearchFieldEnabled(true);
                window->setSearchModeButtonVisible(true);
                window->setCaseButtonVisible(true);
            }
            // Runs in both cases, after the status text and the search controls are set.
            window->aktualizacia();
        }
        CooperativeYield();
    }
}

} // namespace vx::gfs
