#include "sqltools/linecommands.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "app/ToolWindows.h"
#include "engines/eMsgsW.h"
#include "platform/Beep.h"
#include "platform/BusyWait.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Graphics.h"
#include "platform/ListBox.h"
#include "platform/Localized.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/WindowAccessor.h"
#include "sqltools/linecommandsRun.h"
#include "store/BrowseIndex.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace vx {

// ---- building ---------------------------------------------------------------------

linecommands::linecommands() : Window(Kind::MovableModal) {
    setBackdrop(SQLfunctions());
    setSize(400, 250);
    setResizable(false);
    setMinSize(400, 250);
    setMaxSize(400, 250);
    setTitle("Database Functions");
    setCloseBox(false);
    setMinimizeButton(true);
    setMaximizeButton(false);
    centreOnMainScreen();
    setInitiallyVisible(true);

    auto& popup = addControl<PopupMenu>("akciapopup", Rect{20, 40, 360, 22});
    popup.setDescription("Database function to apply");

    auto& infoText = addControl<StaticText>("info", Rect{20, 14, 360, 22}, LockNone, "Apply selected function");
    infoText.setAlignment(TextAlign::Left);
    infoText.setTextColor(Color{0, 0, 0});
    infoText.Open = [this](Control&) { info_Open(); };

    auto& ok = addControl<PushButton>("PushButton_ok", Rect{300, 210, 80, 20}, LockNone, "OK");
    ok.setDefault(true);
    ok.Action = [this](PushButton&) { PushButton_ok_Action(); };

    auto& cancel = addControl<PushButton>("PushButton_cancel", Rect{208, 210, 80, 20}, LockNone, "Cancel");
    cancel.setCancel(true);
    cancel.Open = [this](Control&) { PushButton_cancel_Open(); };
    cancel.Action = [this](PushButton&) { PushButton_cancel_Action(); };

    auto& list = addControl<ListBox>("ListBox1", Rect{20, 96, 360, 100});
    list.setColumnCount(1);
    list.setHasHeading(false);
    list.setDefaultRowHeight(20);
    list.setSelectionType(ListBox::Selection::Single);
    list.setDescription("Catalogues to run the function on");
    // No heading shows, but screen readers hear the column by one, and each row as the
    // box it is, ticked or not.
    list.setHeading(0, acc_cataloguecolumn());
    list.setTicksHeardAsChoices(true);
    list.Open = [this](Control&) { ListBox1_Open(); };
    list.CellBackgroundPaint = [this](ListBox&, Graphics& g, int row, int column) {
        return ListBox1_CellBackgroundPaint(g, row, column);
    };

    auto& info1Text = addControl<StaticText>("info1", Rect{20, 71, 360, 22}, LockNone,
                                             "on databases checked in this list");
    info1Text.setAlignment(TextAlign::Left);
    info1Text.setTextColor(Color{0, 0, 0});
    info1Text.Open = [this](Control&) { info1_Open(); };

    // Tab follows what the user sees, top to bottom, then Cancel before OK.
    setTabOrder({&popup, &list, &cancel, &ok});
}

linecommands::~linecommands() = default;

void linecommands::Show() {
    if (!isClosed())
        show();
}

// ---- texts ---------------------------------------------------------------------------

std::string linecommands::tit_dbfunctions() { return localized("linecommands.tit_dbfunctions", "Database functions"); }
std::string linecommands::st_applyfunction() {
    return localized("linecommands.st_applyfunction", "Apply selected function");
}
std::string linecommands::st_oncheckeddbs() {
    return localized("linecommands.st_oncheckeddbs", "on databases checked in this list");
}
std::string linecommands::msg_wasapplied() {
    return localized("linecommands.msg_wasapplied", "Database function has been successfully applied");
}
std::string linecommands::msg_notapplied() {
    return localized("linecommands.msg_notapplied",
                     "Database function couldn't be applied\rCheck the SQL command and database files");
}
std::string linecommands::txt_nofunction() {
    return localized("linecommands.txt_nofunction", "No database function is chosen");
}
std::string linecommands::txt_nodatabase() {
    return localized("linecommands.txt_nodatabase", "No database is open to run it on");
}
std::string linecommands::txt_nothingticked() {
    return localized("linecommands.txt_nothingticked", "No database is ticked in the list");
}
std::string linecommands::acc_cataloguecolumn() { return localized("linecommands.acc_cataloguecolumn", "Catalogue"); }
std::string linecommands::txt_dberror() { return localized("linecommands.txt_dberror", "Database reported this error(s)"); }

// ---- controls ------------------------------------------------------------------------

PopupMenu& linecommands::akciapopup() const { return control<PopupMenu>("akciapopup"); }
StaticText& linecommands::info() const { return control<StaticText>("info"); }
PushButton& linecommands::PushButton_ok() const { return control<PushButton>("PushButton_ok"); }
PushButton& linecommands::PushButton_cancel() const { return control<PushButton>("PushButton_cancel"); }
ListBox& linecommands::ListBox1() const { return control<ListBox>("ListBox1"); }
StaticText& linecommands::info1() const { return control<StaticText>("info1"); }

// ---- opening ----------------------------------------------------------------------------

void linecommands::info_Open() { info().setText(st_applyfunction()); }
void linecommands::info1_Open() { info1().setText(st_oncheckeddbs()); }
void linecommands::PushButton_cancel_Open() { PushButton_cancel().setCaption(gfs::buttcap_cancel()); }

void linecommands::ListBox1_Open() {
    ListBox& list = ListBox1();
    rowCatalogues_ = App().databases;
    for (const FileItem& catalogue : rowCatalogues_) {
        const int row = list.AddRow(catalogue.DisplayName());
        list.setCellType(row, 0, ListBox::CellKind::CheckBox);
        list.setCellCheck(row, 0, false);
        CooperativeYield();
    }
}

void linecommands::Event_Open() {
    try {
        setTitle(tit_dbfunctions());
        PopupMenu& popup = akciapopup();
        const auto& names = App().dbfuncname;
        for (std::size_t i = 0; i < App().dbfunccode.size() && i < names.size(); ++i) {
            popup.addRow(std::to_string(i + 1) + ": " + names[i]);
            CooperativeYield();
        }
    } catch (...) {
        logFailure("linecommands::Event_Open");
        Beep();
        MsgBox("db functions");
    }
}

bool linecommands::ListBox1_CellBackgroundPaint(Graphics& g, int row, int /*column*/) {
    if (row % 2 == 0) {
        g.setForeColor(240, 240, 240);
        g.fillRect(0, 0, 360, 20);
    }
    return false;
}

// ---- running ------------------------------------------------------------------------------

void linecommands::setRunning(bool on) {
    running_ = on;
    if (on)
        stopRequested_ = false;
    if (isClosed())
        return;
    PushButton_ok().setEnabled(!on);
    PushButton_cancel().setEnabled(!on);
}

void linecommands::PushButton_ok_Action() {
    if (running_)
        return;
    auto run = std::make_shared<linecommandsRun>(std::static_pointer_cast<linecommands>(shared_from_this()));
    run->Run();
}

void linecommands::PushButton_cancel_Action() {
    if (!running_)
        close();
}

bool linecommands::Event_CancelClose(bool /*appQuitting*/) {
    // The window manager's close acts as Cancel, which waits for the run to end.
    return running_;
}

namespace {

// The database's report of a function that failed on a catalogue.
struct FunctionError {
    int code = 0;
    std::string message;
};

// Runs the function's SQL as written on one catalogue as one transaction, so that a
// statement that fails leaves the catalogue as it was: a function is applied whole or
// not at all. A text that SQLite refuses inside a transaction (VACUUM, its own BEGIN,
// ...) is run again outside one, each statement committing on its own. None when the
// text ran without an error.
//
// A catalogue that another connection is reading (a search or browse step, another
// program) makes the transaction wait, never fail: a busy commit keeps its changes and
// is tried again, and a transaction refused as busy part-way (rolled back whole) runs
// again, for up to 30 s, as the listing and the import wait.
std::optional<FunctionError> runFunction(SqlDatabase& db, const std::string& sql,
                                         const std::function<bool()>& stopRequested) {
    BusyWait wait;
    wait.start();  // the limit bounds the function's whole run
    const auto waitOnBusy = [&](bool busy) { return busy && !stopRequested() && wait.again(); };
    auto error = [&db] { return FunctionError{db.ErrorCode(), db.ErrorMessage()}; };
    for (;;) {
        if (!db.BeginTransaction()) {
            if (waitOnBusy(db.busy()))
                continue;
            return error();
        }
        if (db.SQLExecuteYielding(sql)) {
            bool committed = false;
            while (!(committed = db.Commit()) && waitOnBusy(db.busy())) {
            }
            if (committed)
                return std::nullopt;
        }
        const FunctionError failed = error();
        const bool busy = db.busy();
        const bool outsideOnly = db.refusedInTransaction();
        if (!db.Rollback())
            return failed;
        if (busy && waitOnBusy(true))
            continue;
        if (!outsideOnly)
            return failed;
        if (db.SQLExecuteYielding(sql))
            return std::nullopt;
        return error();
    }
}

} // namespace

void linecommands::Event_StopWork() {
    if (running_)
        stopRequested_ = true;
}

bool linecommands::sqlprikaz() {
    notAppliedBecause_.clear();
    const int chosen = akciapopup().listIndex();
    const auto& codes = App().dbfunccode;
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= codes.size()) {
        notAppliedBecause_ = txt_nofunction();
        return false;
    }
    if (App().databases.empty()) {
        notAppliedBecause_ = txt_nodatabase();
        return false;
    }
    const std::string sql = codes[static_cast<std::size_t>(chosen)];

    // The rows and ticks as they stand now; rows added or ticked later are not run.
    ListBox& list = ListBox1();
    const int rows = std::min(list.ListCount(), static_cast<int>(rowCatalogues_.size()));
    std::vector<bool> ticked(static_cast<std::size_t>(rows));
    bool any = false;
    for (int i = 0; i < rows; ++i)
        any |= ticked[static_cast<std::size_t>(i)] = list.CellCheck(i, 0);

    if (!any)
        notAppliedBecause_ = txt_nothingticked();
    bool applied = any;
    for (int i = 0; i < rows; ++i) {
        if (stopRequested_)
            return false;
        if (ticked[static_cast<std::size_t>(i)]) {
            const FileItem& catalogue = rowCatalogues_[static_cast<std::size_t>(i)];
            // The browse index's reader would hold the catalogue while the function writes.
            App().browseIndexes().forget(catalogue.NativePath());
            SqlDatabase db;
            db.DatabaseFile(catalogue);
            // A long statement gives the windows their turns, and a stop ends it.
            db.yieldDuringStatements([this] { return stopRequested_; });
            // A file that is gone or is no database cannot be connected: that is told as
            // a failing function is, in the database's words.
            std::optional<FunctionError> error;
            if (!db.Connect()) {
                error = FunctionError{db.ErrorCode(), db.ErrorMessage()};
            } else {
                error = runFunction(db, sql, [this] { return stopRequested_; });
                db.Close();
            }
            if (error) {
                applied = false;
                // A stopped function was rolled back; the stop is no failure to tell.
                if (!stopRequested_) {
                    eMsgsW::report(txt_dberror(),
                                   errorReportLine(gfs::platformNewLine(), catalogue.DisplayName(), error->code,
                                                   error->message),
                                   true);
                    if (notAppliedBecause_.empty())
                        notAppliedBecause_ = catalogue.DisplayName() + ": " + error->message;
                }
            }
        }
        CooperativeYield();
    }
    return applied;
}

void linecommands::reportOutcome(bool applied) {
    if (applied) {
        MsgBox(msg_wasapplied());
    } else {
        Beep();
        MsgBox(notAppliedBecause_.empty() ? msg_notapplied() : msg_notapplied() + "\r" + notAppliedBecause_);
    }
}

// ---- accessor ---------------------------------------------------------------------------

void installDatabaseFunctionsWindow() { installShowOnlyWindow<DatabaseFunctionsWindowServices, class linecommands>(); }

} // namespace vx
