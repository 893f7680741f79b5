#pragma once
// What the application core, the store and the lister ask of a main window. The main
// window class (mainWind) derives from vx::Window and from MainWindowServices; tests
// stand in with doubles.
//
// Registry: a main window appends itself (as a weak_ptr) to gfs.mnws when it opens
// and removes every entry of itself before it closes. An expired entry is "not a main
// window" and is passed over.

#include <functional>
#include <memory>
#include <string>

namespace vx {

class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // Refills the window's database list from App.databases, the window's own open but
    // unsearched catalogues and App.defDatabases.
    virtual void aktualizacia() = 0;
    // Sets and shows the window's default status text.
    virtual void ift(const std::string& text) = 0;
    // Shows the lister window (building it when none is open) with this window as its
    // launcher. Tests no flag and no queue itself.
    virtual void startListerProcess() = 0;

    // While false, the next focus of the search field empties it and sets it true.
    virtual bool SearchFieldFirstClicked() const = 0;
    virtual void setSearchFieldFirstClicked(bool on) = 0;

    // The controls "searchField", "sOptionc" and "caser" as the registry changes them.
    virtual void setSearchFieldEnabled(bool on) = 0;
    virtual void setSearchFieldText(const std::string& text) = 0;
    virtual void setSearchModeButtonVisible(bool on) = 0;  // "sOptionc"
    virtual void setCaseButtonVisible(bool on) = 0;        // "caser"

    // The commands a main window binds for itself: "FileListNewDisk" and
    // "WindowCloseRBW" (the application binds neither name).
    virtual bool _FileListNewDisk_Action() = 0;
    virtual bool _WindowCloseRBW_Action() = 0;
};

// Builds and opens a new main window (it registers itself in gfs.mnws while opening;
// nobody else keeps a reference). Set by the main window's code; none set: nothing is
// built.
using MainWindowFactory = std::function<void()>;
void setMainWindowFactory(MainWindowFactory factory);
bool hasMainWindowFactory();
// Builds a main window through the factory; false when no factory is set. An exception
// from the window's open handler reaches the caller.
bool newMainWindow();

} // namespace vx
