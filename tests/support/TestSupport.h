#pragma once
// Shared helpers for the test programs.

#include "platform/Control.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx {
class Window;
class FileItem;
class ListBox;
class app;
}

namespace vxtest {

// A temporary folder removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's path as text, with a trailing "/" when `asFolder` is true.
    std::string str(bool asFolder = false) const;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes a file or folder unwritable even for root where the file system allows it (the
// immutable attribute), else by its permission bits when we are not root; undone when
// the object goes. ok() is false when neither works: a test that needs the lock then
// skips with that reason.
class WriteProtect {
public:
    explicit WriteProtect(std::filesystem::path path);
    ~WriteProtect();
    WriteProtect(const WriteProtect&) = delete;
    WriteProtect& operator=(const WriteProtect&) = delete;

    bool ok() const { return ok_; }
    static constexpr const char* kSkipReason =
        "running as root on a file system without the immutable attribute: nothing can be made unwritable";

private:
    std::filesystem::path path_;
    std::filesystem::perms perms_;
    bool ok_ = false;
};

// While alive, the calling thread (and the threads it starts meanwhile) obeys the
// permission bits of files and folders even as root: the capabilities that override them
// are put out of effect, and back in effect when the object goes. Outside root it changes
// nothing. ok() is false when the capabilities could not be changed.
class ObeyPermissionBits {
public:
    ObeyPermissionBits();
    ~ObeyPermissionBits();
    ObeyPermissionBits(const ObeyPermissionBits&) = delete;
    ObeyPermissionBits& operator=(const ObeyPermissionBits&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool dropped_ = false;
};

// A small file system (tmpfs) mounted at `folder`, made, and filled up to its last byte
// by a hidden file, so that every write into it finds the disk full; unmounted when the
// object goes. ok() is false when it cannot be mounted (mounting needs root): a test that
// needs it then skips with kSkipReason.
class FullFileSystem {
public:
    explicit FullFileSystem(std::filesystem::path folder);
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool ok() const { return ok_; }
    static constexpr const char* kSkipReason = "cannot mount a size-limited file system here (needs root)";

private:
    std::filesystem::path folder_;
    bool ok_ = false;
};

// Writes `text` to `file`, creating or replacing it.
void writeFile(const std::filesystem::path& file, const std::string& text);
std::string readFile(const std::filesystem::path& file);

// The controls of `w` a user acts on (buttons, fields, menus, check and radio boxes,
// lists, tab strips, progress bars, picture buttons, pictures the mouse clicks) that
// the accessibility bridge reports with no name, under their internal name or in a
// role that is not their kind's, as "name: heard name" (followed by "(role R, not E)"
// for a wrong role); decorations heard as something else: a separator not in its role,
// a shown picture without a name or a click that is not left out; a picture the mouse
// clicks that cannot be pressed; a control called a button that is none; and a framed
// panel without a name. Other containers and static texts are left out.
std::vector<std::string> unnamedControls(const vx::Window& w);

// Every object of `w` that the accessibility bridge reports focused, as "role:name",
// in the order of the window's tree of accessible objects.
std::vector<std::string> heardFocused(const vx::Window& w);

// The controls Tab reaches in `w`, by name ("name(index)" for a member of a set), from
// `start` round to it again; keys are sent as the user's (the window is made active).
std::vector<std::string> tabRound(vx::Window& w, vx::Control& start);

// Where the window's content (its menu bar and controls) lies on the screen: inside the
// frame that the window manager (or the offscreen platform's margin) draws around it.
vx::Rect contentOnScreen(const vx::Window& w);

// Lets the toolkit deliver what it has queued (window activation, focus changes), as a
// turn of the event loop would.
void processEvents();

// Runs the event loop (and so the cooperative threads) until `done` or the time is up;
// false on a timeout.
bool waitFor(const std::function<bool()>& done, int seconds = 60);

// The texts of the message boxes the dialog script recorded since it started.
std::vector<std::string> messageTexts();

// A fresh application as the tests of the long-running threads start it: the store's
// state reset, "/" as the divider, every optional column chosen, the dialog script
// recording and no beep counted. stopApplication ends the script, drops the application
// and resets the store's state again.
std::unique_ptr<vx::app> startApplication();
void stopApplication(std::unique_ptr<vx::app>& application);

// A new catalogue at `file`, made as the program makes it (without the optional columns
// when `allColumns` is false) and opened for searching.
vx::FileItem newCatalogue(const std::filesystem::path& file, bool allColumns = true);

// How many threads this process runs now, as the system counts them.
int processThreads();

// Puts the toolkit's model tester over the rows of `list` for as long as the list lives:
// every change its model reports to the view (rows shown, removed, reordered by a sort,
// the list emptied, columns added) is checked against what the model then answers, and
// each disagreement fails the running test.
void checkListModel(const vx::ListBox& list);

// Called once at the start of a test program: from then on, a message of the model
// tester fails the test that runs; every message still goes on to where it went before.
void failTestsOnModelFaults();

} // namespace vxtest
