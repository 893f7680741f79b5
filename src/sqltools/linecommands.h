#pragma once
// The database-functions window: runs one of the named SQL commands read at start from
// dbfuncs.xml (App().dbfuncname / dbfunccode) once on each catalogue ticked in its
// list, sends every catalogue that could not take it (a database error, a file that is
// gone or is no database) to the error-report window in the database's words, and then
// says in a message box whether the function was applied and, when it was not, why.
//
// Promise: the run works on the rows and ticks as they stood when OK was pressed, each
// row standing for the catalogue listed there when the window opened; a catalogue that
// joins App().databases later has no row and is never run. The outcome is success
// only when every ticked catalogue took the SQL text without an error (a missing or
// unconnectable one is a failure). The text runs on each catalogue as one transaction,
// so a catalogue where it failed is left as it was; a text that SQLite cannot run
// inside a transaction (VACUUM) runs statement by statement. The run goes on in a cooperative thread, so every
// window keeps painting; while it runs OK and Cancel are disabled and the
// window-manager close is refused. The window changes nothing but the ticked
// catalogues' contents and tests no busy flag.
//
// One shared instance, opened by the Database Functions menu command through
// installDatabaseFunctionsWindow's accessor; Cancel closes (and ends) it.

#include "platform/FileItem.h"
#include "platform/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace vx {

class Graphics;
class ListBox;
class PopupMenu;
class PushButton;
class StaticText;

class linecommands : public Window {
public:
    linecommands();
    ~linecommands() override;

    // Visible and in front (nothing once closed).
    void Show();

    // --- localised texts ("linecommands." + name) -------------------------------------
    static std::string tit_dbfunctions();
    static std::string st_applyfunction();
    static std::string st_oncheckeddbs();
    static std::string msg_wasapplied();
    static std::string msg_notapplied();
    static std::string txt_dberror();
    // Why a run was not applied, told after msg_notapplied when no catalogue's error is.
    static std::string txt_nofunction();     // "No database function is chosen"
    static std::string txt_nodatabase();     // "No database is open to run it on"
    static std::string txt_nothingticked();  // "No database is ticked in the list"
    static std::string acc_cataloguecolumn();  // the list's column, as screen readers hear it

    // --- controls --------------------------------------------------------------------
    PopupMenu& akciapopup() const;
    StaticText& info() const;
    PushButton& PushButton_ok() const;
    PushButton& PushButton_cancel() const;
    ListBox& ListBox1() const;
    StaticText& info1() const;

    // --- handlers ----------------------------------------------------------------------
    void info_Open();
    void info1_Open();
    void PushButton_cancel_Open();
    void ListBox1_Open();
    bool ListBox1_CellBackgroundPaint(Graphics& g, int row, int column);
    // Starts the run in its thread (nothing while one runs); the thread shows the
    // outcome's message.
    void PushButton_ok_Action();
    void PushButton_cancel_Action();

    // The run: the chosen function on every ticked row, one yield per row. True when a
    // function is chosen, at least one row is ticked and every ticked catalogue took
    // the SQL text without an error.
    bool sqlprikaz();
    // After a run: the message box of its outcome (a beep first on failure), which tells
    // why a run was not applied.
    void reportOutcome(bool applied);

    // A run has started and not ended.
    bool running() const { return running_; }
    // The program is ending and asked the run to stop (Event_StopWork): the statement
    // that runs is interrupted and no further catalogue is begun.
    bool stopRequested() const { return stopRequested_; }
    // Marks a run as started or ended: disables or enables OK and Cancel.
    void setRunning(bool on);

protected:
    void Event_Open() override;
    bool Event_CancelClose(bool appQuitting) override;
    void Event_StopWork() override;

private:
    // Row i's catalogue: entry i of App().databases when the window opened.
    std::vector<FileItem> rowCatalogues_;
    bool running_ = false;
    bool stopRequested_ = false;
    // Why the last run was not applied: no function chosen, nothing ticked, or the first
    // failing catalogue's name and the database's words ("x.vrx: no such table: paths");
    // empty after a run that was applied or stopped.
    std::string notAppliedBecause_;
};

// Installs the accessor the menu command uses (start-up calls it once).
void installDatabaseFunctionsWindow();

} // namespace vx
