#include "app/App.h"

#include "app/AppMenu.h"
#include "app/FileTypes.h"
#include "app/MainWindowServices.h"
#include "app/ToolWindows.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Localized.h"
#include "platform/Menu.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "store/BrowseIndex.h"
#include "store/CatalogueFile.h"
#include "store/gfs.h"

#include <new>

namespace vx {

namespace {

// The application's menu commands, in the order they are bound.
struct Binding {
    const char* item;
    bool (app::*handler)();
};

constexpr Binding kBindings[] = {
    {"FileQuit", &app::_FileQuit_Action},
    {"dbPorterexporttoTXT", &app::_dbPorterexporttoTXT_Action},
    {"dbPorterexporttoXML", &app::_dbPorterexporttoXML_Action},
    {"dbPorterimportfromXML", &app::_dbPorterimportfromXML_Action},
    {"dbfunctionsmenu", &app::_dbfunctionsmenu_Action},
    {"FileNewDatabaseMenu", &app::_FileNewDatabaseMenu_Action},
    {"FileOpenDatabaseMenu", &app::_FileOpenDatabaseMenu_Action},
    {"EditPreferences", &app::_EditPreferences_Action},
    {"FileNewDBWindow", &app::_FileNewDBWindow_Action},
    {"WindowAboutCredits", &app::_WindowAboutCredits_Action},
};

// The main window opened last that is still open.
std::shared_ptr<MainWindowServices> lastMainWindow() {
    const auto& windows = gfs::state().mnws;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto w = it->lock())
            return w;
    return nullptr;
}

} // namespace

app::app() {
    buildMenuBar();
    addMenuHandlers();
}

BrowseIndexes& app::browseIndexes() {
    if (!browseIndexes_)
        browseIndexes_ = std::make_unique<BrowseIndexes>();
    return *browseIndexes_;
}

app::~app() {
    // The bindings point at this object; a later application object binds its own.
    for (const Binding& b : kBindings)
        MenuBar::bind(b.item, {});
}

void app::addMenuHandlers() {
    for (const Binding& b : kBindings) {
        auto handler = b.handler;
        MenuBar::bind(b.item, [this, handler] { (this->*handler)(); });
    }
}

app& App() {
    auto* a = dynamic_cast<app*>(application());
    if (!a)
        throw NilObjectException("no application object");
    return *a;
}

// ---- Localised menu texts ----

std::string app::menu_addnewdiskfolder() { return localized("app.menu_addnewdiskfolder", "Add disk or folder ..."); }
std::string app::menu_newdatabase() { return localized("app.menu_newdatabase", "New Database ..."); }
std::string app::menu_opendatabase() { return localized("app.menu_opendatabase", "Open Database ..."); }
std::string app::menu_newvtrxwin() { return localized("app.menu_newvtrxwin", "New Vaultrix Client Window"); }
std::string app::menu_closetab() { return localized("app.menu_closetab", "Close Search or Browser Tab"); }
std::string app::menu_exporttxt() { return localized("app.menu_exporttxt", "Export to TXT ..."); }
std::string app::menu_exportxml() { return localized("app.menu_exportxml", "Export to XML ..."); }
std::string app::menu_importxml() { return localized("app.menu_importxml", "Import from XML ..."); }
std::string app::menu_preferences() { return localized("app.menu_preferences", "Preferences ..."); }
std::string app::menu_dbfunctions() { return localized("app.menu_dbfunctions", "Database Functions ..."); }
std::string app::menu0_edit() { return localized("app.menu0_edit", "Edit"); }
std::string app::menu0_file() { return localized("app.menu0_file", "File"); }
std::string app::menu0_window() { return localized("app.menu0_window", "Window"); }
std::string app::kEditClear() { return localized("app.kEditClear", "Delete"); }
std::string app::kFileQuit() { return localized("app.kFileQuit", "&Quit"); }
std::string app::kEditCopy() { return localized("app.kEditCopy", "Copy"); }
std::string app::kEditCut() { return localized("app.kEditCut", "Cut"); }
std::string app::kEditPaste() { return localized("app.kEditPaste", "Paste"); }
std::string app::kEditSelectAll() { return localized("app.kEditSelectAll", "Select All"); }

// ---- Application events ----

void app::Event_Open() {
    addOptions.assign(6, true);
    checkPrefs();
    // Disks listed here are "/" disks.
    platformDivider.assign(1, '/');
    replaceMenuTexts();
    // The first main window; none until the main window's code installs its factory.
    newMainWindow();
}

std::string app::msg_nosuchitem(const FileItem& item) {
    return "Couldn't open \"" + item.DisplayPath() + "\": there is no such file, folder or disk.";
}

void app::Event_OpenDocument(const FileItem& item) {
    // A mistyped path, an option (the program takes none: "--version" is a path too) or
    // a link that leads nowhere names nothing to open or list: said so, queued nowhere.
    const auto target = item.Resolved();
    if (!target || !target->Exists()) {
        Beep();
        MsgBox(msg_nosuchitem(item));
        return;
    }
    if (FileTypes::isCatalogue(item)) {
        gfs::addNewDatabase(item, true);
        gfs::dbsArrayChange();
        return;
    }
    if (databases.empty()) {
        Beep();
        MsgBox("Need some database");
        return;
    }
    if (!gfs::queueNamedItem(item))
        return;
    if (gfs::state().wListerInAction) {
        Beep();
        MsgBox("Do not disturb, I'm listing.");
        return;
    }
    // With no main window open the item stays queued for the next listing.
    if (auto w = lastMainWindow())
        w->startListerProcess();
}

void app::Event_Reopen() {
    // The main window the user worked in last; else the one opened last.
    std::shared_ptr<Window> front;
    for (const auto& entry : gfs::state().mnws) {
        auto services = entry.lock();
        auto window = std::dynamic_pointer_cast<Window>(services);
        if (!window || window->isClosed())
            continue;
        if (window.get() == MenuBar::activeWindow() || !front || front.get() != MenuBar::activeWindow())
            front = window;
    }
    if (front)
        front->show();
    else
        newMainWindow();
}

bool app::Event_CancelClose() {
    if (dbaction) {
        Beep();
        return true;
    }
    return false;
}

void app::Event_Close() {
    // A start whose application folder was unusable has no preferences file to write.
    if (prefsFoit)
        writePrefs(*prefsFoit, true);
}

void app::Event_Terminate() {
    if (!ending_ || ending_->mode() == Timer::Mode::Off)
        endingSince_ = std::chrono::steady_clock::now();
    for (const auto& w : Window::openWindows())
        w->stopWork();
    if (quitWhenIdle())
        return;
    if (!ending_) {
        ending_ = std::make_unique<Timer>();
        ending_->setPeriod(50);
        ending_->Action = [this] {
            if (quitWhenIdle())
                ending_->setMode(Timer::Mode::Off);
        };
    }
    ending_->setMode(Timer::Mode::Multiple);
}

bool app::quitWhenIdle() {
    if (closing())
        return true;
    // Stopped threads get their turns to end before the windows go; a job that never
    // ends (or a window that keeps refusing) holds the close for half a minute at most.
    if (std::chrono::steady_clock::now() - endingSince_ > std::chrono::seconds(30)) {
        endNow(0);
        return true;
    }
    // quit() while a job holds the busy flag would only beep.
    return !dbaction && liveThreadCount() == 0 && quit(0) == CloseResult::Done;
}

bool app::Event_UnhandledException(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        MsgBox("Vaultrix requires more memory.");
        return false;
    } catch (...) {
        // Any other kind: written to standard error where it was caught (logFailure).
    }
    Beep();
    return true;
}

void app::Event_EnableMenuItems() {
    FileNewDBWindow().setEnabled(true);
    FileQuit().setEnabled(!dbaction);
    FileOpenDatabaseMenu().setEnabled(true);
    dbPorterimportfromXML().setEnabled(true);
    FileNewDatabaseMenu().setEnabled(true);
    EditPreferences().setEnabled(true);
    const bool searched = !databases.empty();
    FileListNewDisk().setEnabled(searched);
    dbPorterexporttoTXT().setEnabled(searched);
    dbPorterexporttoXML().setEnabled(searched);
    dbfunctionsmenu().setEnabled(searched && !dbfunccode.empty());
}

// ---- Menu commands ----

bool app::_FileQuit_Action() {
    if (gfs::state().wListerInAction)
        Beep();
    else
        quit(0);
    return false;
}

bool app::_dbPorterexporttoTXT_Action() {
    if (auto w = PorterProgrWSeam::get()) {
        w->Show();
        w->setToXML(false);
        w->setImporting(false);
    }
    return false;
}

bool app::_dbPorterexporttoXML_Action() {
    if (auto w = PorterProgrWSeam::get()) {
        w->Show();
        w->setToXML(true);
        w->setImporting(false);
    }
    return false;
}

bool app::_dbPorterimportfromXML_Action() {
    if (auto w = PorterProgrWSeam::get()) {
        w->Show();
        w->setToXML(true);
        w->setImporting(true);
        w->setPagePanel1Value(1);
        w->setPorterText1("import XML datas into database");
    }
    return false;
}

bool app::_dbfunctionsmenu_Action() {
    if (auto w = LinecommandsSeam::get())
        w->Show();
    return false;
}

bool app::_FileNewDatabaseMenu_Action() {
    gfs::createNewVtRxDatabase(std::nullopt, true, false);
    return false;
}

bool app::_FileOpenDatabaseMenu_Action() {
    std::optional<FileItem> file = gfs::getDatabaseFile();
    if (!file || !file->Exists())
        return false;
    std::optional<FileItem> folder = file->Parent();
    if (!folder || folder->Locked())
        return false;
    gfs::addNewDatabase(file, true);
    gfs::dbsArrayChange();
    return false;
}

bool app::_EditPreferences_Action() {
    if (auto w = PrefsWSeam::get())
        w->Show();
    return false;
}

bool app::_FileNewDBWindow_Action() {
    newMainWindow();
    return false;
}

bool app::_WindowAboutCredits_Action() {
    if (auto w = AboutCreditsSeam::get())
        w->Show();
    return false;
}

} // namespace vx
