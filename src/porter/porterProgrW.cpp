/*
 * Runs the export and import window: one panel page chooses the catalogue to export, the other the
 * catalogue to import into (an existing one or one made at once). Opening it fills both popups
 * from App().databases and starts a Counter thread that counts each catalogue's `paths` rows into
 * dbsum and countFailures_, in the same order as the popup rows. A row can be chosen only once its
 * count has arrived, and a row whose count failed is refused when OK is pressed. OK then runs an
 * Xporter or an imPorter thread and sets phase2, which freezes every setting. While a thread runs,
 * OK, Cancel and Escape ask it to stop, and the window closes only through closeByCode once no
 * thread runs.
 */
#include "porter/porterProgrW.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Format.h"
#include "platform/Localized.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/WindowAccessor.h"
#include "porter/Xporter.h"
#include "porter/imPorter.h"
#include "store/CatalogueFile.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"

namespace vx {

// ---- building ---------------------------------------------------------------------------

porterProgrW::porterProgrW() : Window(Kind::MovableModal) {
    // Layout: the backdrop, then the window design.
    setBackdrop(wbgporter());
    // Equal minimum, maximum and current sizes keep the window at 400 by 150.
    setSize(400, 150);
    setResizable(false);
    setMinSize(400, 150);
    setMaxSize(400, 150);
    setTitle("Porter");
    setCloseBox(false);
    setMinimizeButton(true);
    setMaximizeButton(false);
    centreOnMainScreen();
    setInitiallyVisible(true);

    // The controls, in creation (and tab) order.
    auto& panel = addControl<PagePanel>("PagePanel1", Rect{6, 6, 388, 98}, LockNone, 2);
    // Page 0 holds the export controls and page 1 the import controls, going by each control's
    // setParentControl page.
    panel.setValue(0);

    auto& bar = addControl<ProgressBar>("exPorterProgBar", Rect{20, 72, 360, 20});
    bar.setParentControl(&panel, 0);
    bar.setMaximum(100);
    bar.setValue(0);
    // The bar starts hidden; nothing in this file shows it.
    bar.setVisible(false);
    bar.setAccessibleName(localized("porterProgrW.acc_progress", "Export progress"));

    auto& text = addControl<StaticText>("porterText", Rect{20, 14, 310, 22}, LockNone, "Select database to export");
    text.setParentControl(&panel, 0);

    auto& popup = addControl<PopupMenu>("dbPopList", Rect{20, 42, 200, 18});
    popup.setParentControl(&panel, 0);
    popup.setAccessibleName(localized("porterProgrW.acc_exportdb", "Database to export"));
    popup.Change = [this](PopupMenu&) { dbPopList_Change(); };

    auto& existing = addSetMember<RadioButton>("importOption", 0, Rect{20, 42, 100, 20}, LockNone, "existing");
    existing.setParentControl(&panel, 1);
    existing.setValue(true);
    existing.Action = [this](RadioButton& b) { importOption_Action(b.index()); };
    auto& fresh = addSetMember<RadioButton>("importOption", 1, Rect{139, 42, 100, 20}, LockNone, "new");
    fresh.setParentControl(&panel, 1);
    fresh.Action = [this](RadioButton& b) { importOption_Action(b.index()); };

    auto& text1 = addControl<StaticText>("porterText1", Rect{20, 14, 310, 22}, LockNone, "Select database to import");
    text1.setParentControl(&panel, 1);

    auto& popup1 = addControl<PopupMenu>("dbPopList1", Rect{20, 74, 200, 18});
    popup1.setParentControl(&panel, 1);
    popup1.setAccessibleName(localized("porterProgrW.acc_importdb", "Database to import into"));
    popup1.Change = [this](PopupMenu&) { dbPopList1_Change(); };

    auto& ok = addControl<PushButton>("PushButton_ok", Rect{300, 110, 80, 20}, LockNone, "OK");
    ok.setDefault(true);
    // OK stays hidden until a row whose count has arrived is chosen (dbPopList_Change,
    // dbPopList1_Change) or the "new" option is picked.
    ok.setVisible(false);
    ok.Action = [this](PushButton&) { PushButton_ok_Action(); };

    auto& cancel = addControl<PushButton>("PushButton_cancel", Rect{208, 110, 80, 20}, LockNone, "Cancel");
    cancel.setCancel(true);
    cancel.Action = [this](PushButton&) { PushButton_cancel_Action(); };
    cancel.Open = [this](Control&) { PushButton_cancel_Open(); };

    // A single shot of this timer closes the window a moment after a thread ends, and closeByCode
    // re-arms it while a thread still runs.
    closer_.setPeriod(10);
    closer_.Action = [this] { closeByCode(); };
}

porterProgrW::~porterProgrW() = default;

// The cast is needed because shared_from_this gives the base type; it requires the window to be
// owned by a shared_ptr.
std::shared_ptr<class porterProgrW> porterProgrW::self() {
    return std::static_pointer_cast<class porterProgrW>(shared_from_this());
}

void installPorterWindow() {
    // The seam hands out the window's instance when asked, not a window made at install time.
    PorterProgrWSeam::install([]() -> std::shared_ptr<PorterWindowServices> { return instancePtr<class porterProgrW>(); });
}

// ---- texts ----------------------------------------------------------------------------------

std::string porterProgrW::txt_export() { return localized("porterProgrW.txt_export", "Export"); }
std::string porterProgrW::txt_recordsto() { return localized("porterProgrW.txt_recordsto", "records to"); }
std::string porterProgrW::txt_recordto() { return localized("porterProgrW.txt_recordto", "record to"); }
std::string porterProgrW::txt_tofile() { return localized("porterProgrW.txt_tofile", "file"); }
std::string porterProgrW::txt_dberror() {
    return localized("porterProgrW.txt_dberror", "Error accessing selected database");
}
std::string porterProgrW::txt_ontoitself() {
    return localized("porterProgrW.txt_ontoitself", "A catalogue cannot be exported onto itself");
}
std::string porterProgrW::dlg_prompt() { return localized("porterProgrW.dlg_prompt", "Select XML file to import"); }
std::string porterProgrW::dlg_tit() { return localized("porterProgrW.dlg_tit", "Import XML file"); }

// With rows 125 and xml true this gives "Export 125 " plus whichever of the two record forms
// countForm picks for 125, then " XML file?".
std::string porterProgrW::exportPrompt(double rows, bool xml) {
    return txt_export() + " " + formatNumber(rows, "0") + " " + gfs::countForm(rows, txt_recordto(), txt_recordsto()) +
           " " + (xml ? "XML" : "TXT") + " " +
           txt_tofile() + "?";
}

std::string porterProgrW::defaultExportName(const std::string& catalogueName, bool xml) {
    // When hasCatalogueName accepts the name, its last four characters are dropped, so a name of
    // n+4 characters keeps its first n and gets ".xml" or ".txt".
    const std::string base =
        gfs::hasCatalogueName(catalogueName) ? catalogueName.substr(0, catalogueName.size() - 4) : catalogueName;
    return base + (xml ? ".xml" : ".txt");
}

// ---- controls ---------------------------------------------------------------------------------

PagePanel& porterProgrW::PagePanel1() const { return control<PagePanel>("PagePanel1"); }
ProgressBar& porterProgrW::exPorterProgBar() const { return control<ProgressBar>("exPorterProgBar"); }
StaticText& porterProgrW::porterText() const { return control<StaticText>("porterText"); }
PopupMenu& porterProgrW::dbPopList() const { return control<PopupMenu>("dbPopList"); }
RadioButton& porterProgrW::importOption(int index) const { return member<RadioButton>("importOption", index); }
StaticText& porterProgrW::porterText1() const { return control<StaticText>("porterText1"); }
PopupMenu& porterProgrW::dbPopList1() const { return control<PopupMenu>("dbPopList1"); }
PushButton& porterProgrW::PushButton_ok() const { return control<PushButton>("PushButton_ok"); }
PushButton& porterProgrW::PushButton_cancel() const { return control<PushButton>("PushButton_cancel"); }

// ---- the menu commands' settings ------------------------------------------------------------------

void porterProgrW::Show() {
    if (!isClosed())
        show();
}

void porterProgrW::setToXML(bool on) {
    // The window serves the job it started.
    if (phase2 || isClosed())
        return;
    toXML_ = on;
    // Only a chosen row is refreshed, so no prompt appears before the user picks one.
    if (dbPopList().listIndex() >= 0)
        dbPopList_Change();  // the prompt names the kind
}

void porterProgrW::setImporting(bool on) {
    if (phase2 || isClosed())
        return;
    importing_ = on;
    // Leaving import mode brings back the export page.
    if (!on)
        PagePanel1().setValue(0);
}

void porterProgrW::setPagePanel1Value(int page) {
    if (!phase2 && !isClosed())
        PagePanel1().setValue(page);
}

void porterProgrW::setPorterText1(const std::string& text) {
    if (!phase2 && !isClosed())
        porterText1().setText(text);
}

// ---- opening ----------------------------------------------------------------------------------------

// Counts the offered catalogues one after the other once the window shows. Its
// connections give the event loop and the other threads their turns inside the count
// itself, which on a large catalogue reads for seconds; the window closing or the
// program ending stops it where it is.
class porterProgrW::Counter : public Thread {
public:
    Counter(const std::shared_ptr<class porterProgrW>& window, std::vector<FileItem> catalogues)
        : window_(window), catalogues_(std::move(catalogues)) {}

protected:
    const char* threadName() const override { return "porterProgrW::Counter"; }
    void Event_Run() override {
        for (std::size_t i = 0; i < catalogues_.size(); ++i) {
            // The window is locked anew for each catalogue and let go (w.reset) before the yield,
            // so the thread never keeps a closed window alive between counts.
            std::shared_ptr<class porterProgrW> w = window_.lock();
            const auto gone = [&w] { return !w || w->isClosed() || w->stopCounting_; };
            if (gone())
                return;
            double count = -1;
            std::string failure;
            SqlDatabase sdb;
            sdb.DatabaseFile(catalogues_[i]);
            // The same test runs during the statement, so a closing window or a stop request ends
            // a long count where it is.
            sdb.yieldDuringStatements(gone);
            if (sdb.Connect()) {
                // A bare COUNT(*) counts the whole table in one step of SQLite's engine,
                // which never yields; the WHERE makes it a scan that does, row by row.
                if (auto rs = sdb.SQLSelect("SELECT COUNT(*) FROM paths WHERE 1"); rs && !rs->Eof())
                    count = static_cast<double>(rs->IdxField(1).IntegerValue());
                else
                    failure = sdb.ErrorMessage();
                sdb.Close();
            } else {
                failure = sdb.ErrorMessage();
            }
            // The window may have closed during the count, and then nothing is pushed into it.
            if (gone())
                return;
            // Pushing both lists together keeps index i of dbsum and countFailures_ matching popup
            // row i, so a failed count is stored as -1 with its cause.
            w->dbsum.push_back(count);
            w->countFailures_.push_back(failure);
            w->counted(static_cast<int>(i));
            w.reset();
            CooperativeYield();
        }
    }

private:
    std::weak_ptr<class porterProgrW> window_;
    const std::vector<FileItem> catalogues_;
};

// Each popup row i names catalogues[i], the same snapshot the Counter counts, so row numbers and
// dbsum indexes agree.
void porterProgrW::Event_Open() {
    phase2 = false;
    finished = false;
    const std::vector<FileItem> catalogues = App().databases;
    for (const FileItem& db : catalogues) {
        dbPopList().addRow(db.Name());
        dbPopList1().addRow(db.Name());
    }
    counter_ = std::make_shared<Counter>(self(), catalogues);
    counter_->Run();
}

// Re-runs the choice handler for a row the user picked before its count arrived.
void porterProgrW::counted(int row) {
    if (dbPopList().listIndex() == row)
        dbPopList_Change();
    // In "new" mode the import popup is hidden, and refreshing it would overwrite piXdb with an
    // existing catalogue.
    if (dbPopList1().listIndex() == row && importOption(0).value())
        dbPopList1_Change();
}

void porterProgrW::PushButton_cancel_Open() { PushButton_cancel().setCaption(gfs::buttcap_cancel()); }

// Returns the catalogue only for a row whose count succeeded (dbsum at least 0), so a failed row
// gives none.
std::optional<FileItem> porterProgrW::offered(int row) const {
    const auto& dbs = App().databases;
    if (row < 0 || static_cast<std::size_t>(row) >= dbsum.size() || dbsum[static_cast<std::size_t>(row)] < 0 ||
        static_cast<std::size_t>(row) >= dbs.size())
        return std::nullopt;
    return dbs[static_cast<std::size_t>(row)];
}

// True only for a counted row whose count failed: it beeps and shows the stored cause, or just the
// general error when the cause is empty. A row not counted yet is not refused here.
bool porterProgrW::refuseUncounted(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= dbsum.size() || dbsum[static_cast<std::size_t>(row)] >= 0)
        return false;
    const std::string& cause = countFailures_.at(static_cast<std::size_t>(row));
    Beep();
    MsgBox(cause.empty() ? txt_dberror() : txt_dberror() + "\r" + cause);
    return true;
}

// ---- choosing -------------------------------------------------------------------------------------------

// A counted row shows OK, also one whose count failed: OK then says why it cannot be used.
void porterProgrW::dbPopList_Change() {
    const int row = dbPopList().listIndex();
    // A row not counted yet waits for its count (counted).
    if (row < 0 || static_cast<std::size_t>(row) >= dbsum.size() || phase2)
        return;
    // piXdb becomes empty for a failed row, yet OK still shows, so that pressing it explains the
    // failure.
    piXdb = offered(row);
    noOFselected = row;
    PushButton_ok().setVisible(true);
    porterText().setText(piXdb ? exportPrompt(dbsum[static_cast<std::size_t>(row)], toXML_) : txt_dberror());
}

void porterProgrW::dbPopList1_Change() {
    const int row = dbPopList1().listIndex();
    if (row < 0 || static_cast<std::size_t>(row) >= dbsum.size() || phase2)
        return;
    piXdb = offered(row);
    noOFselected = row;
    PushButton_ok().setVisible(true);
}

void porterProgrW::importOption_Action(int index) {
    if (phase2)
        return;
    if (index == 0) {
        dbPopList1().setVisible(true);
        // OK hides until a counted row is chosen again, because piXdb may still hold the catalogue
        // just made for "new".
        PushButton_ok().setVisible(false);
        // The popup's row is the choice again (a "new" catalogue made meanwhile is not).
        if (dbPopList1().listIndex() >= 0)
            dbPopList1_Change();
    } else {
        dbPopList1().setVisible(false);
        PushButton_ok().setVisible(true);
    }
}

// ---- OK, Cancel, closing ------------------------------------------------------------------------------------

bool porterProgrW::threadRunning() const { return (xp && xp->running()) || (ip && ip->running()); }

void porterProgrW::PushButton_ok_Action() {
    // After a start OK serves as Stop while the thread runs and as Close once it has ended.
    if (phase2) {
        if (threadRunning()) {
            if (xp)
                xp->stopper = true;
            if (ip)
                ip->stopper = true;
        } else {
            closeByCode();
        }
        return;
    }
    importing_ ? startImport() : startExport();
}

void porterProgrW::startExport() {
    if (refuseUncounted(dbPopList().listIndex()))
        return;
    if (!piXdb) {
        Beep();
        MsgBox(txt_dberror());
        return;
    }
    SaveAsDialog dlg;
    dlg.Filter = "special/any";
    dlg.SuggestedFileName = defaultExportName(piXdb->Name(), toXML_);
    const auto out = dlg.ShowModal();
    if (!out) {
        Beep();
        return;
    }
    // The window may have closed, or a job started, while the modal dialog was open.
    if (isClosed() || phase2)
        return;
    if (out->SameFile(*piXdb)) {
        // Writing the file would empty the catalogue it reads, also when the chosen path
        // reaches it through a link.
        Beep();
        MsgBox(txt_ontoitself());
        return;
    }
    // Cancel is hidden, so OK (or Escape) becomes the only way to stop the export.
    PushButton_cancel().setVisible(false);
    dbPopList().setVisible(false);
    porterText().setText("");
    phase2 = true;
    xp = std::make_shared<Xporter>();
    xp->piXdatabase = piXdb;
    xp->outputFile = out;
    // noOFselected was set together with piXdb, so it indexes the count of the chosen catalogue.
    xp->sumNo = dbsum.at(static_cast<std::size_t>(noOFselected));
    xp->toXML = toXML_;
    xp->mother = self();
    xp->stopper = false;
    xp->Run();
}

void porterProgrW::startImport() {
    if (importOption(1).value()) {
        // Into a new catalogue: the one made now, or nothing at all.
        piXdb = gfs::createNewVtRxDatabase(std::nullopt, true, true);
        if (!piXdb)
            return;
    } else if (refuseUncounted(dbPopList1().listIndex())) {
        return;
    }
    OpenDialog dlg;
    dlg.PromptText = dlg_prompt();
    dlg.Title = dlg_tit();
    dlg.Filter = "special/any";
    const auto [left, top] = gfs::dialogTopLeft();
    dlg.Left = left;
    dlg.Top = top;
    const auto in = dlg.ShowModal();
    if (!in) {
        Beep();
        return;
    }
    if (isClosed() || phase2)
        return;
    // No usable catalogue is chosen, for instance a row whose count has not arrived yet.
    if (!piXdb) {
        Beep();
        MsgBox(txt_dberror());
        return;
    }
    // From here the settings methods and the choice handlers ignore every change.
    phase2 = true;
    // The import page stops acting once the import has started.
    importOption(0).setEnabled(false);
    importOption(1).setEnabled(false);
    dbPopList1().setEnabled(false);
    ip = std::make_shared<imPorter>();
    ip->piXdatabase = piXdb;
    ip->inputFile = in;
    ip->mother = self();
    ip->stopper = false;
    ip->Run();
}

void porterProgrW::PushButton_cancel_Action() {
    // With a thread running, Cancel only asks it to stop; the thread later ends and the window
    // closes through threadEnded.
    if (threadRunning()) {
        if (xp)
            xp->stopper = true;
        if (ip)
            ip->stopper = true;
        return;
    }
    closeByCode();
}

bool porterProgrW::Event_KeyDown(const KeyEvent& key) {
    if (key.keyCode != 53)  // Escape acts as Cancel, also while Cancel is hidden
        return false;
    PushButton_cancel_Action();
    return true;
}

// stopCounting_ ends the Counter at its next check, and any running job is asked to stop.
void porterProgrW::Event_StopWork() {
    stopCounting_ = true;
    if (threadRunning())
        PushButton_cancel_Action();
}

bool porterProgrW::Event_CancelClose(bool /*appQuitting*/) {
    if (codeClose_)
        return false;
    // The window manager's close: refused while a thread runs, else it acts as Cancel.
    return threadRunning();
}

// Called with closeWindow set, this closes the window on the timer, not at once.
void porterProgrW::threadEnded(bool closeWindow) {
    if (closeWindow && !isClosed())
        closer_.setMode(Timer::Mode::Single);
}

void porterProgrW::closeByCode() {
    if (isClosed())
        return;
    if (threadRunning()) {
        // The close is tried again on the next timer shot, until the thread has ended.
        closer_.setMode(Timer::Mode::Single);
        return;
    }
    // codeClose_ lets this close pass Event_CancelClose, and it is cleared again once close
    // returns.
    codeClose_ = true;
    close();
    codeClose_ = false;
}

} // namespace vx
