#pragma once
// The application object: the one place where the state shared by every main window
// and every worker thread lives, plus the application's events and menu commands.
// Reached from everywhere through App().

#include "platform/Application.h"
#include "platform/BusyFlag.h"
#include "platform/FileItem.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class BrowseIndexes;
class EditField;
class SqlDatabase;
class Timer;

class app : public Application {
public:
    app();
    ~app() override;

    // Also open every catalogue of the database folder at start-up.
    bool readDefDBs = false;
    // The open catalogues selected for searching. Made once, never replaced: only its
    // contents change.
    std::vector<FileItem> databases;
    // The default catalogues, reopened at every start. Never replaced either.
    std::vector<FileItem> defDatabases;
    // The path divider of disks listed by this program ("/" from the open event on).
    std::string platformDivider;
    // Which optional columns a new catalogue gets, indexed by the optional column
    // (0 to 5). One False element until the open event makes it six True ones.
    std::vector<bool> addOptions{false};
    // The database-busy flag: a worker uses a catalogue. True while any job holds a
    // share of it; each job takes its own and lets it go however it ends.
    BusyFlag dbaction;
    // The preferences file; none while the application's folder is unusable.
    std::optional<FileItem> prefsFoit;
    // Font of the error-report window's text fields; nothing sets it.
    std::string defFontName;
    // The main window's search field while it has the keyboard focus (not owned).
    EditField* vyberVsetkoEF = nullptr;
    // Database functions: names and SQL texts, same index, in file order.
    std::vector<std::string> dbfuncname;
    std::vector<std::string> dbfunccode;
    // The browse steps' indexes of the catalogues browsed in this session (memory only).
    BrowseIndexes& browseIndexes();

    // Preferences and database functions (bodies in src/store/).
    void checkPrefs();
    void writePrefs(const FileItem& file, bool update, bool fontOnly = false);
    // Reads the settings of a preferences file; why it cannot be read as one, when not.
    // `held` is set when another connection held the file for longer than a read waits:
    // nothing was read then.
    std::optional<std::string> readPrefs(const FileItem& file, bool* held = nullptr);
    void nacitavamDefFolder(const FileItem& folder);
    void readSQLactions();

    // Menu commands bound by name to the application (each returns false).
    bool _FileQuit_Action();
    bool _dbPorterexporttoTXT_Action();
    bool _dbPorterexporttoXML_Action();
    bool _dbPorterimportfromXML_Action();
    bool _dbfunctionsmenu_Action();
    bool _FileNewDatabaseMenu_Action();
    bool _FileOpenDatabaseMenu_Action();
    bool _EditPreferences_Action();
    bool _FileNewDBWindow_Action();
    bool _WindowAboutCredits_Action();

    // Localised menu texts, looked up under "app." + the name.
    static std::string menu_addnewdiskfolder();
    static std::string menu_newdatabase();
    static std::string menu_opendatabase();
    static std::string menu_newvtrxwin();
    static std::string menu_closetab();
    static std::string menu_exporttxt();
    static std::string menu_exportxml();
    static std::string menu_importxml();
    static std::string menu_preferences();
    static std::string menu_dbfunctions();
    static std::string menu0_edit();
    static std::string menu0_file();
    static std::string menu0_window();
    static std::string kEditClear();
    static std::string kFileQuit();
    static std::string kEditCopy();
    static std::string kEditCut();
    static std::string kEditPaste();
    static std::string kEditSelectAll();
    // The message that refuses an item the user named that does not exist (a mistyped
    // path, a link that leads nowhere): an open-document request, a drop, the add-disk
    // chooser.
    static std::string msg_nosuchitem(const FileItem& item);

    // The application events. Public so that tests (and the platform) can raise them.
    bool Event_UnhandledException(std::exception_ptr error) override;
    void Event_EnableMenuItems() override;
    bool Event_CancelClose() override;
    void Event_Close() override;
    // SIGTERM or the end of the session: every window stops the job it runs as its
    // Stop or Cancel would (rows written so far stay); the close follows once the jobs
    // have ended, never dropped.
    void Event_Terminate() override;
    // A file, folder or disk to open (a catalogue) or list; one that does not exist,
    // or a link that leads nowhere, is refused with a beep and a message naming it.
    void Event_OpenDocument(const FileItem& item) override;
    // A later start without arguments: the front main window comes forward, or a new
    // one opens when none is open.
    void Event_Reopen() override;
    void Event_Open() override;

private:
    void addMenuHandlers();
    // The update-mode rows of the preferences, inside the writer's transaction; false
    // when the file refused a change.
    bool updateRows(SqlDatabase& db, bool fontOnly);
    // Termination: quits once no job runs; false while one still does.
    bool quitWhenIdle();
    std::unique_ptr<BrowseIndexes> browseIndexes_;
    std::unique_ptr<Timer> ending_;  // polls for the end of the jobs a termination stopped
    std::chrono::steady_clock::time_point endingSince_;
};

// The one application object. Valid while it exists (from start-up to the end of main).
app& App();

} // namespace vx
