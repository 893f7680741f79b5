/*
 * Builds the lister window's fixed controls and works its queue one item at a time.
 * startListerProcess takes the newest item of gfs::state().droppedItems and starts the counting
 * thread mc. After the count, goon settles the target in the automatic modes; in the choose mode
 * dbsSelectc_Change sets it and OK starts the listing. startTheLister hands item, label and target
 * to the listing thread ml. Timer1 and Cancel then call loopOrEnd, which closes the window or
 * starts on the next item. counting, listing and ButCloseIsNext steer Cancel and the close box,
 * and a close asked for during a thread waits on closer_.
 */
#include "lister/listerW.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "lister/xcounter.h"
#include "lister/xlister.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Failure.h"
#include "platform/Format.h"
#include "platform/Localized.h"
#include "platform/WindowAccessor.h"
#include "store/CatalogueFile.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include <cmath>

namespace vx {

namespace {

// Timer1's period in milliseconds: 5000 gives the 5-second pause after a listing before loopOrEnd.
constexpr int kTimerPeriod = 5000;

} // namespace

// ---- building ---------------------------------------------------------------------

listerW::listerW() : Window(Kind::MovableModal) {
    // Layout: the backdrop first, then the window's own properties.
    setBackdrop(wbglister());
    // Minimum and maximum equal this size, so the window keeps 500 by 150.
    setSize(500, 150);
    setResizable(false);
    setMinSize(500, 150);
    setMaxSize(500, 150);
    setTitle("Lister window");
    setCloseBox(false);
    setMaximizeButton(false);
    setMinimizeButton(true);
    centreOnMainScreen();
    setInitiallyVisible(true);

    // The controls in their fixed order.
    auto& panel = addControl<PagePanel>("PagePanel1", Rect{6, 6, 488, 100}, LockNone, 2);
    // Page 0 holds the count, the target choice and the disk label; page 1, shown by
    // startTheLister, holds the progress text and bar. Starting on page 0 keeps the progress
    // hidden until a listing begins.
    panel.setValue(0);

    // Shows the number of records to add once counted; hovering puts the hint into listerWinfo and
    // leaving clears it.
    auto& count = addControl<StaticText>("noOFitems", Rect{20, 14, 460, 20}, LockNone, "0");
    count.setParentControl(&panel, 0);
    count.setAlignment(TextAlign::Left);
    count.setTextColor(Color{0, 0, 0});
    count.MouseEnter = [this](Control&) { noOFitems_MouseEnter(); };
    count.MouseExit = [this](Control&) { noOFitems_MouseExit(); };

    // Filled with the open catalogues in Event_Open; hidden in the automatic work modes, where no
    // choice is asked.
    auto& popup = addControl<PopupMenu>("dbsSelectc", Rect{20, 41, 220, 20});
    popup.setParentControl(&panel, 0);
    popup.Change = [this](PopupMenu&) { dbsSelectc_Change(); };
    popup.MouseEnter = [this](Control&) { dbsSelectc_MouseEnter(); };
    popup.setAccessibleName(localized("listerW.acc_target", "Target database"));

    auto& info = addControl<StaticText>("listerWinfo", Rect{252, 41, 228, 20}, LockNone, "-");
    info.setParentControl(&panel, 0);
    info.setAlignment(TextAlign::Left);
    info.setTextColor(Color{0, 0, 0});
    info.setTextSize(10);

    // Sits on page 1 at the standard height; startTheLister restores that height and the
    // single-line form after a longer end text.
    auto& meter = addControl<StaticText>("progresMeter", Rect{20, 34, 460, kMeterHeight}, LockNone, "");
    meter.setParentControl(&panel, 1);
    meter.setAlignment(TextAlign::Left);
    meter.setTextColor(Color{0, 0, 0});
    meter.MouseEnter = [this](Control&) { progresMeter_MouseEnter(); };

    auto& bar = addControl<ProgressBar>("Lprogress", Rect{20, 60, 460, 20});
    bar.setParentControl(&panel, 1);
    // A placeholder maximum: startTheLister sets it to the counted total gfs::state().ftotal.
    bar.setMaximum(100);
    bar.setValue(0);
    bar.setAccessibleName(localized("listerW.acc_progress", "Progress"));

    auto& label = addControl<EditField>("disklabelfield", Rect{252, 73, 228, 22}, LockNone, EditField::SingleLine);
    label.setParentControl(&panel, 0);
    label.setBorder(true);
    label.setReadOnly(false);
    label.setMaxLength(0);
    label.setTextColor(Color{0, 0, 0});
    label.setBackColor(Color{255, 255, 255});
    // Each edit is copied into disklabel, which startTheLister passes to the listing thread.
    label.TextChange = [this](EditField&) { disklabelfield_TextChange(); };

    auto& labelText = addControl<StaticText>("disklabeltext", Rect{20, 73, 220, 20});
    labelText.setParentControl(&panel, 0);
    labelText.setAlignment(TextAlign::Right);
    labelText.setTextColor(Color{0, 0, 0});
    // The caption is set when the control opens, from the localised label text and a colon.
    labelText.Open = [this](Control&) { disklabeltext_Open(); };

    // Starts off; it fires only once armed, and Timer1_Action then closes the window or moves on
    // to the next item.
    Timer1.setPeriod(kTimerPeriod);
    Timer1.setMode(Timer::Mode::Off);
    Timer1.Action = [this] { Timer1_Action(); };

    auto& cancel = addControl<PushButton>("PushButton_cancel", Rect{308, 110, 80, 20}, LockNone, "Cancel");
    // Marked as the window's cancel button; the close box also reaches PushButton_cancel_Action
    // through Event_CancelClose while a step is under way.
    cancel.setCancel(true);
    cancel.Action = [this](PushButton&) { PushButton_cancel_Action(); };

    auto& ok = addControl<PushButton>("PushButton_ok", Rect{400, 110, 80, 20}, LockNone, "OK");
    ok.setDefault(true);
    // Hidden at first; PushButton_ok_Action acts only while it is visible, and startTheLister
    // hides it again.
    ok.setVisible(false);
    ok.Action = [this](PushButton&) { PushButton_ok_Action(); };

    // A short single-shot timer that retries closeByCode from the event loop while a close waits
    // for a thread to end.
    closer_.setPeriod(20);
    closer_.Action = [this] { closeByCode(); };
}

listerW::~listerW() = default;

// Returns the existing window or a new one; the launcher is recorded only if showing left the
// window open.
std::shared_ptr<listerW> listerW::showFor(const std::weak_ptr<MainWindowServices>& launcherWindow) {
    std::shared_ptr<listerW> w = instancePtr<listerW>();
    w->Show();
    if (!w->isClosed())
        w->setLauncher(launcherWindow);
    return w;
}

std::shared_ptr<listerW> listerW::existing() { return existingInstance<listerW>(); }

// A closed window is not shown again; showFor then returns it closed.
void listerW::Show() {
    if (!isClosed())
        show();
}

void listerW::setLauncher(std::weak_ptr<MainWindowServices> window) { launcher = std::move(window); }

// Needs the window to be owned by a shared_ptr; the threads' mother links are set from it.
std::shared_ptr<listerW> listerW::self() { return std::static_pointer_cast<listerW>(shared_from_this()); }

// One-to-one wins over a frequency: with PPoneToOne set and PPdbFrequency "week" the mode is
// OneToOne; with neither, the user chooses.
WorkMode listerW::workMode() {
    const auto& s = gfs::state();
    if (s.PPoneToOne)
        return WorkMode::OneToOne;
    if (!s.PPdbFrequency.empty())
        return WorkMode::Periodic;
    return WorkMode::ChooseCatalogue;
}

// ---- texts -------------------------------------------------------------------------

std::string listerW::st_disllabel() { return localized("listerW.st_disllabel", "Disk name/label"); }
std::string listerW::st_numtoadd() { return localized("listerW.st_numtoadd", "Number of records to add"); }
std::string listerW::txt_counting() { return localized("listerW.txt_counting", "Counting"); }
std::string listerW::txt_nodbfolder() {
    return localized("listerW.txt_nodbfolder",
                     "Couln't start to create database.\rTarget folder for databases doesn't exist. Open "
                     "preferences window to set it.");
}

std::string listerW::msg_nodatabase() {
    return localized("listerW.msg_nodatabase",
                     "No database is open to list into. Open a database or make a new one first.");
}

// For example, done 12 and total 345 give "12 ", the localised of-text, and " 345".
std::string listerW::progressText(std::int64_t done, std::int64_t total) {
    return std::to_string(done) + " " + gfs::txt_z_xofy() + " " + std::to_string(total);
}

// The record word comes from countForm given both the singular and the plural text; 57 records
// with the ending " - " plus the user-cancel text give the line PushButton_cancel_Action shows.
std::string listerW::finalText(std::int64_t records, const std::string& ending) {
    return gfs::txt_finished() + " - " + std::to_string(records) + " " +
           gfs::countForm(static_cast<double>(records), gfs::txt_record(), gfs::txt_records()) + ending;
}

// ---- controls ------------------------------------------------------------------------

PagePanel& listerW::PagePanel1() const { return control<PagePanel>("PagePanel1"); }
// Each accessor finds its control by the name given in the constructor, so a renamed control must
// be renamed in both places.
StaticText& listerW::noOFitems() const { return control<StaticText>("noOFitems"); }
PopupMenu& listerW::dbsSelectc() const { return control<PopupMenu>("dbsSelectc"); }
StaticText& listerW::listerWinfo() const { return control<StaticText>("listerWinfo"); }
StaticText& listerW::progresMeter() const { return control<StaticText>("progresMeter"); }
ProgressBar& listerW::Lprogress() const { return control<ProgressBar>("Lprogress"); }
EditField& listerW::disklabelfield() const { return control<EditField>("disklabelfield"); }
StaticText& listerW::disklabeltext() const { return control<StaticText>("disklabeltext"); }
PushButton& listerW::PushButton_cancel() const { return control<PushButton>("PushButton_cancel"); }
PushButton& listerW::PushButton_ok() const { return control<PushButton>("PushButton_ok"); }

// ---- hints and label ---------------------------------------------------------------------

void listerW::noOFitems_MouseExit() { listerWinfo().setText(""); }
void listerW::noOFitems_MouseEnter() { listerWinfo().setText(st_numtoadd()); }
// Repeats the last column probe: noOfColumns 2 and colNames "size, vis" show "2 > size, vis".
void listerW::dbsSelectc_MouseEnter() {
    listerWinfo().setText(std::to_string(noOfColumns) + " > " + colNames);
}
void listerW::progresMeter_MouseEnter() { progresMeter().refresh(); }
void listerW::disklabelfield_TextChange() { disklabel = disklabelfield().text(); }
void listerW::disklabeltext_Open() { disklabeltext().setText(st_disllabel() + ":"); }

// ---- opening, closing -------------------------------------------------------------------------

void listerW::Event_Open() {
    // Starts the count first, so the newest queued item is counted while the user picks a target;
    // then takes this window's share of the worker-busy flag, released in Event_Close.
    startListerProcess();
    workerBusy = gfs::state().wListerInAction.hold();
    // In the automatic modes goon settles the target later, so no catalogue is probed and every
    // optional column counts as active.
    if (workMode() != WorkMode::ChooseCatalogue) {
        dbsSelectc().setVisible(false);
        activeAddOptions.fill(true);
        return;
    }
    // The choose mode needs the listing thread at once: dbsSelectc_Change stores the chosen
    // catalogue in ml->wdb.
    ml = std::make_shared<xlister>();
    ml->mother = self();
    const auto& dbs = App().databases;
    // With no open catalogue the popup stays empty and no target is chosen; the window stays open
    // for Cancel.
    if (dbs.empty()) {
        Beep();
        MsgBox(msg_nodatabase());
        return;
    }
    PopupMenu& popup = dbsSelectc();
    for (const FileItem& db : dbs)
        popup.addRow(db.DisplayName());
    popup.setListIndex(0);  // fires Change: the first catalogue becomes the target
}

bool listerW::Event_CancelClose(bool /*appQuitting*/) {
    // closeByCode sets codeClose_ around its own close(), which must not be intercepted here.
    if (codeClose_)
        return false;
    // A close from the window manager acts as Cancel: refused while a thread runs (the
    // window never closes under one); while the button reads Next it moves on to the
    // next item and the window stays; otherwise the queue is dropped and it closes.
    if (threadsRunning())
        return true;
    if (ButCloseIsNext || counting || listing) {
        PushButton_cancel_Action();
        return true;
    }
    // Closing with nothing under way drops the whole queue, so its items are not listed later.
    gfs::clearDroppedItems();
    return false;
}

void listerW::Event_Close() {
    // Both timers stop so neither fires into a closed window; the busy share is released here
    // whichever way the window closed.
    Timer1.setMode(Timer::Mode::Off);
    closer_.setMode(Timer::Mode::Off);
    workerBusy.release();
    gfs::dbsArrayChange();
}

void listerW::Event_Activate() { refresh(); }

// Either thread counts only while it exists and reports running.
bool listerW::threadsRunning() const { return (mc && mc->running()) || (ml && ml->running()); }

void listerW::closeByCode() {
    if (isClosed())
        return;
    if (threadsRunning()) {
        // Closed once the thread has ended: closer_ looks again shortly (and the
        // thread's last step arms it too).
        closePending_ = true;
        closer_.setMode(Timer::Mode::Single);
        return;
    }
    closePending_ = false;
    // codeClose_ is set only for the length of close(), so Event_CancelClose lets this close
    // through but still handles later ones.
    codeClose_ = true;
    close();
    codeClose_ = false;
}

void listerW::threadEnded() {
    // The thread is still inside its body here: the close comes from the event loop.
    if (closePending_ && !isClosed())
        closer_.setMode(Timer::Mode::Single);
}

// ---- the queue ----------------------------------------------------------------------------

void listerW::startListerProcess() {
    // Every item gets a fresh counting thread, linked back to this window.
    mc = std::make_shared<xcounter>();
    mc->mother = self();

    auto& s = gfs::state();
    if (workMode() == WorkMode::OneToOne) {
        // A database folder stored as a link is its target; one leading nowhere is missing.
        const auto folder = s.PPdbTarget ? s.PPdbTarget->Resolved() : std::nullopt;
        // OneToOne needs an existing, unlocked database folder; the other modes need at least one
        // open catalogue. Either failure returns before the count, leaving counting false.
        if (!folder || !folder->Exists()) {
            MsgBox(txt_nodbfolder());
            return;
        }
        if (folder->Locked()) {
            MsgBox("i couln't start to create database, because target folder for databases is locked - open "
                   "preferences window to change it");
            return;
        }
    } else if (App().databases.empty()) {
        Beep();
        return;
    }

    // ftotal is reset so the count starts from zero; startTheLister uses it as the bar's maximum.
    s.ftotal = 0;
    // The newest item is the last in the queue: with 3 items droppedIndex_ is 2. An empty queue
    // leaves droppedItem unset, so "Counting ..." shows but no count runs.
    droppedIndex_ = s.droppedItems.empty() ? 0 : s.droppedItems.size() - 1;
    droppedItem = s.droppedItems.empty() ? std::nullopt : s.droppedItems.back();
    noOFitems().setText(txt_counting() + " ...");
    if (droppedItem) {
        mc->f = droppedItem;
        // Set here as well as by the thread, so that a Cancel before the count's first
        // turn stops the count rather than closing the window under it.
        counting = true;
        mc->Run();
    }
}

void listerW::dbsSelectc_Change() {
    // An index outside the catalogue list, such as -1 with no row chosen, or no listing thread yet
    // leaves the target as it was.
    const int i = dbsSelectc().listIndex();
    const auto& dbs = App().databases;
    if (i < 0 || static_cast<std::size_t>(i) >= dbs.size() || !ml)
        return;
    try {
        // The chosen catalogue becomes the listing target and the probe refreshes the column count
        // and the hint; a failure is logged and told, not thrown.
        const FileItem chosen = dbs[static_cast<std::size_t>(i)];
        ml->wdb = chosen;
        noOfColumns = getDBsNumOfColums(chosen);
        listerWinfo().setText(std::to_string(noOfColumns) + " > " + colNames);
    } catch (...) {
        logFailure("listerW::dbsSelectc_Change");
        MsgBox(gfs::failedRunText("Choosing the database to list into", std::current_exception()));
    }
}

std::int32_t listerW::getDBsNumOfColums(const FileItem& file) {
    // Options and names are cleared first, so a missing or refused catalogue leaves no optional
    // column active and reports 0.
    activeAddOptions.fill(false);
    colNames.clear();
    if (!file.Exists()) {
        Beep();
        return 0;
    }
    SqlDatabase db;
    db.DatabaseFile(file);
    // A damaged, foreign or locked catalogue: what the database says of it.
    const auto refused = [&] {
        const std::string told = file.Name() + ": " + db.ErrorMessage();
        db.Close();
        Beep();
        MsgBox(told);
        return 0;
    };
    if (!db.Connect())
        return refused();
    try {
        // The columns of a query that matches nothing, learnt without running it.
        const auto names = db.ColumnNames("SELECT * FROM paths WHERE name=' '");
        if (!names)
            return refused();
        // Four is subtracted from the number of names: 10 names give 6.
        noOfColumns = static_cast<std::int32_t>(names->size()) - 4;
        std::string joined;
        for (const std::string& name : *names) {
            // kOptionalColumns and activeAddOptions share their order: a name equal to entry k
            // switches flag k on; names in neither list change nothing.
            for (std::size_t k = 0; k < gfs::kOptionalColumns.size(); ++k)
                if (name == gfs::kOptionalColumns[k])
                    activeAddOptions[k] = true;
            // The five fixed columns stay out of the list; each other name is added after ", ".
            if (name != "disk" && name != "_rowid" && name != "name" && name != "ppath" && name != "itype") {
                joined += ", ";
                joined += name;
            }
        }
        db.Close();
        // Drops the leading ", ": ", size, vis" becomes "size, vis"; with no other column the list
        // is empty.
        colNames = joined.size() >= 2 ? joined.substr(2) : std::string();
        return noOfColumns;
    } catch (...) {
        // An exception while reading also closes the database before telling the cause; the result
        // is 0.
        logFailure("listerW::getDBsNumOfColums");
        db.Close();
        Beep();
        MsgBox("Reading the columns of " + file.Name() + " failed: " + gfs::failureCause(std::current_exception()));
        return 0;
    }
}

// ---- target names ---------------------------------------------------------------------------

std::optional<FileItem> listerW::oneToOneTarget(const FileItem& folder, const std::string& name) {
    // With "disk.vrx" and "disk001.vrx" present, n 1 gives disk001, found, then n 2 gives disk002,
    // absent, which is returned. A Child that yields nothing ends the loop and returns nothing.
    auto target = folder.Child(name + ".vrx");
    for (int n = 1; target && target->Exists(); ++n) {
        target = folder.Child(name + formatNumber(n, "000") + ".vrx");
        if (n == 1000)
            break;  // the last number is taken without a test
    }
    return target;
}

namespace {

// Days since 1904-01-01 (a Friday) of a wall-clock date.
long long dayNumber(int year, int month, int day) {
    // Flooring whole seconds to whole days maps every time of one day to the same number.
    return static_cast<long long>(std::floor(toTotalSeconds(DateParts{year, month, day, 0, 0, 0}) / 86400.0));
}

std::string twoDigits(int v) { return formatNumber(v, "00"); }

} // namespace

int listerW::weekOfYear(const Date& day) {
    const DateParts p = day.parts();
    const long long jan1 = dayNumber(p.year, 1, 1);
    const long long today = dayNumber(p.year, p.month, p.day);
    // Monday = 0: 1904-01-01 was a Friday.
    const int jan1Weekday = static_cast<int>(((jan1 + 4) % 7 + 7) % 7);
    // Days since 1 January plus its weekday, in whole weeks: with 1 January a Friday (4), 3
    // January, a Sunday, gives (2 + 4) / 7 = 0, week 1; Monday 4 January gives (3 + 4) / 7 = 1,
    // week 2.
    return static_cast<int>((today - jan1 + jan1Weekday) / 7) + 1;
}

std::string listerW::periodicName(const std::string& frequency, const Date& today) {
    const DateParts p = today.parts();
    const std::string year = std::to_string(p.year);
    if (frequency == "month")
        return year + "-" + twoDigits(p.month) + ".vrx";
    if (frequency == "week")
        return year + "-w" + twoDigits(weekOfYear(today)) + ".vrx";
    if (frequency == "day")
        return year + "-" + twoDigits(p.month) + "-" + twoDigits(p.day) + ".vrx";
    // Any other frequency text, empty included, names the yearly catalogue.
    return year + ".vrx";
}

// ---- the flow -----------------------------------------------------------------------------------

void listerW::goon() {
    try {
        // Each automatic listing gets a new listing thread; a missing item is thrown here and told
        // by the catch below.
        ml = std::make_shared<xlister>();
        ml->mother = self();
        if (!droppedItem)
            throw NilObjectException("droppedItem");
        const std::string n = droppedItem->Name();
        std::optional<FileItem> target;
        // An item whose name hasCatalogueName accepts gets no target here, so wdb is cleared.
        if (!gfs::hasCatalogueName(n)) {
            const auto& s = gfs::state();
            if (!s.PPdbTarget) {
                // An automatic work mode without its folder: said as the count's start
                // says it of a missing folder.
                Beep();
                MsgBox(txt_nodbfolder());
                return;
            }
            // A target that cannot be created (the untested last number is someone
            // else's catalogue, the folder refuses) is no reason to list into any file.
            std::string whyNot;
            // OneToOne always creates a new catalogue under a free name; Periodic reuses the
            // period's catalogue and creates it only when missing.
            if (workMode() == WorkMode::OneToOne) {
                target = oneToOneTarget(*s.PPdbTarget, n);
                if (!target)
                    throw NilObjectException("target");
                target = gfs::createNewVtRxDatabase(target, false, true, &whyNot);
            } else {
                target = s.PPdbTarget->Child(periodicName(s.PPdbFrequency, Date()));
                if (!target)
                    throw NilObjectException("target");
                if (!target->Exists())
                    target = gfs::createNewVtRxDatabase(target, false, true, &whyNot);
            }
            // A refused target does not stop here: the refusal and its reason go to the listing
            // thread, and startTheLister's guard lets it through.
            ml->targetRefused = !target;
            ml->targetRefusedBecause = target ? std::string() : whyNot;
        }
        ml->wdb = target;
        startTheLister();
    } catch (...) {
        // Any failure, including a thrown missing item or target, is logged and told; no listing
        // starts.
        logFailure("listerW::goon");
        Beep();
        MsgBox(gfs::failedRunText("Starting the listing", std::current_exception()));
    }
}

void listerW::startTheLister() {
    // Nothing starts without a thread, without a target unless it was refused, or on a closed
    // window.
    if (!ml || (!ml->wdb && !ml->targetRefused) || isClosed())
        return;
    PagePanel1().setValue(1);
    Lprogress().setVisible(true);
    progresMeter().setVisible(true);
    // An earlier end text may have left the meter taller and wrapping; it returns to one line at
    // the standard height.
    progresMeter().setMultiline(false);
    progresMeter().setHeight(kMeterHeight);
    // Hiding OK makes a second press do nothing, since PushButton_ok_Action tests its visibility.
    PushButton_ok().setVisible(false);
    // The bar runs from 0 to the counted total: with 345 counted the meter starts at "0 of 345".
    const std::int32_t total = gfs::state().ftotal;
    Lprogress().setMaximum(total);
    Lprogress().setValue(0);
    progresMeter().setText(progressText(0, total));
    // From here Cancel stops the listing rather than the count.
    listing = true;
    listerWinfo().setText("");
    ml->disklabel = disklabel;
    ml->afi = droppedItem;
    ml->mother = self();
    // Reset here, not in the thread: a Cancel before its first turn must still stop it.
    ml->stoper = false;
    ml->stoperText.clear();
    // Taken before the first turn, so that the flag never drops between the count and
    // the listing.
    ml->busy = App().dbaction.hold();
    ml->Run();
}

void listerW::PushButton_ok_Action() {
    if (PushButton_ok().visible())
        startTheLister();
}

void listerW::PushButton_cancel_Action() {
    // Cancel depends on the step: a count is asked to stop and the window waits; a listing stops
    // at once; while the button reads Next it moves on; otherwise the queue is dropped and the
    // window closes.
    if (counting) {
        if (!mc) {
            MsgBox("mc nil");
            return;
        }
        mc->stopper = true;
        return;
    }
    if (listing) {
        // The records listed so far are shown with the cancel text; the busy flag is released, the
        // total reset and the queue dropped, so nothing follows this item.
        ml->stoper = true;
        progresMeter().setText(finalText(ml->totalita, " - " + gfs::txt_usercanceled()));
        listing = false;
        // The listing only commits and closes from here: the user may quit meanwhile.
        ml->busy.release();
        gfs::state().ftotal = 0;
        gfs::clearDroppedItems();
        return;
    }
    if (ButCloseIsNext) {
        // Timer1 is stopped so the pending move does not run a second time.
        Timer1.setMode(Timer::Mode::Off);
        loopOrEnd(false);
        return;
    }
    gfs::clearDroppedItems();
    closeByCode();
}

void listerW::Event_StopWork() {
    // With no count or listing under way there is nothing to stop.
    if (counting || listing)
        PushButton_cancel_Action();
}

// While the button reads Next the timer moves on to the next item; otherwise it closes the window.
void listerW::Timer1_Action() { loopOrEnd(!ButCloseIsNext); }

void listerW::loopOrEnd(bool closeWindow) {
    // A window already closed starts nothing.
    if (isClosed())
        return;
    if (closeWindow) {
        closeByCode();
        return;
    }
    // Resets the window to its starting look (Cancel caption, empty bar, page 0, the popup in the
    // choose mode) before taking the next queued item.
    PushButton_cancel().setCaption(gfs::buttcap_cancel());
    ButCloseIsNext = false;
    Lprogress().setValue(0);
    PagePanel1().setValue(0);
    if (workMode() == WorkMode::ChooseCatalogue)
        dbsSelectc().setVisible(true);
    startListerProcess();
}

} // namespace vx
