// The keys of a browse list: Backspace goes up a level, Ctrl+Delete deletes the
// selected disk or records once the user confirms.
#include "mainwindow/tabs/mainWindTabs.h"
#include "mainwindow/tabs/mainWindTabs_p.h"
#include "mainwindow/tabs/RecordDeleter.h"

#include "app/App.h"
#include "engines/BrowsePosition.h"
#include "engines/tablistbox.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Keyboard.h"
#include "platform/SqlDatabase.h"
#include "platform/TabStrip.h"
#include "platform/Window.h"
#include "store/SharedTexts.h"

namespace vx {

using namespace tabs;

// --- deleting disks and records ------------------------------------------------------------

bool mainWindTabs::tmpField_KeyDown(ListBox& list, const KeyEvent& key) {
    try {
        // The list's member index is its strip position plus one, so the tab's kind is read at i -
        // 1; the index 0 template and any search list fail this test and return false, which
        // leaves the key to the list itself.
        TabStrip* s = strip();
        const int i = list.index();
        if (!s || i < 1 || i > s->tabCount() || s->kind(i - 1) != kKindBrowse)
            return false;
        // Backspace is taken only without modifiers; goUpByKey answers true, so the list does not
        // also act on it.
        if (key.key == "\b" && !key.control && !key.option && !key.shift)
            return goUpByKey(list);
        // Control must be down, with Delete either as this event's key code or held at the moment
        // of the check; anything else is passed on.
        if (!key.control || !(key.keyCode == Keyboard::kDelete || Keyboard::AsyncKeyDown(Keyboard::kDelete)))
            return false;
        // With no selected row there is nothing to delete.
        const int r = list.ListIndex();
        if (r == -1)
            return false;
        auto* tab = dynamic_cast<tablistbox*>(&list);
        if (!tab)
            return false;
        // Only a disk row carries its disk's divider in column 1 (getDisksList fills it from the
        // disk's dd), so such a row deletes the disk of row r and not the records.
        if (isDivider(list.Cell(r, 1))) {
            deleteDisk(*tab, r);
            return false;
        }
        // The ".." row of a disk list is no item row.
        if (const BrowsePosition at = BrowsePosition::parse(tab->listedPath); !at.catalogue.empty() && at.atDiskList())
            return false;
        // Any other row of a browse list inside a disk deletes the list's selected records.
        deleteRecords(*tab);
    } catch (...) {
        // A failure is logged, beeped and shown; the key is still passed on.
        logFailure("mainWindTabs::tmpField_KeyDown");
        Beep();
        MsgBox(gfs::failedRunText("Deleting or going up", std::current_exception()));
    }
    // Every path but Backspace reaches here or an earlier false, so the list always sees these
    // keys too.
    return false;
}

bool mainWindTabs::goUpByKey(ListBox& list) {
    auto* tab = dynamic_cast<tablistbox*>(&list);
    if (!tab)
        return false;
    // The ".." row is found by its kind wherever it stands; the selection is moved onto it so
    // dvojklikoveAkcie acts on that row.
    for (int r = 0; r < list.ListCount(); ++r) {
        if (rowKind(list, r) != RowKind::Parent)
            continue;
        // While a browse step runs or App().dbaction is set, the key is still consumed but no step
        // starts.
        if (!tab->browsing && !App().dbaction) {
            list.setListIndex(r);
            dvojklikoveAkcie(*tab);
        }
        return true;
    }
    Beep();  // the list of catalogues: nothing above it
    return true;
}

void mainWindTabs::deleteDisk(tablistbox& list, int row) {
    if (!list.b_brwDatabase || !list.b_brwDatabase->Exists())
        return;
    // The row's label (column 0) fills the question, its disk number (column 2) selects the rows
    // to delete, and column 7 holds the disk's path.
    const FileItem file = *list.b_brwDatabase;
    const std::string label = list.Cell(row, 0);
    const std::string number = list.Cell(row, 2);
    const std::string root = list.Cell(row, 7);
    {
        SqlDatabase db;
        db.DatabaseFile(file);
        // A disk row without a path is left alone and the list is not rebuilt.
        if (blank(root))
            return;
        if (!db.Connect()) {
            reportRefusedDeletion(file, db);
            return;
        }
        CautionDialog dialog;
        std::string message = dlg_surediskdelete();
        // Only the first placeholder is replaced; 10 is the placeholder's length.
        if (const std::size_t at = message.find("XXXNAMEXXX"); at != std::string::npos)
            message.replace(at, 10, label);
        dialog.Message = message;
        dialog.Explanation = dlg_noundoexplanation();
        dialog.CancelButtonVisible = true;
        if (dialog.ShowModal() == CautionDialog::Button::Action) {
            // Both go or neither: the number is bound, never spliced into the text.
            releaseBrowseIndex(file);
            // The paths rows go before the disks row; && stops at the first refused step, so
            // Commit runs only when both deletions succeeded.
            const bool ok = db.BeginTransaction() &&
                            db.SQLExecute("DELETE FROM paths WHERE disk = ?", {SqlValue{number}}) &&
                            db.SQLExecute("DELETE FROM disks WHERE disk = ?", {SqlValue{number}}) && db.Commit();
            if (!ok) {
                // Refused (a reader holds the catalogue, it is read-only or gone): nothing
                // goes, and the user hears why.
                reportRefusedDeletion(file, db);
            }
            db.Close();
        }
    }
    // The disk list is read again after the dialog, whether the user confirmed, cancelled or was
    // refused, so it shows what the catalogue now holds.
    getDisksList(list.b_brwDatabase, list);
}

void mainWindTabs::deleteRecords(tablistbox& list) {
    if (!list.b_brwDatabase || !list.b_brwDatabase->Exists())
        return;
    const FileItem file = *list.b_brwDatabase;
    // The selection as it is at the key press, copied in one go.
    ListRowCopy rows = copyRowsToDelete(list);
    auto deleter = std::make_shared<RecordDeleter>(file);
    deleter->disk = list.b_diskNumero;
    // The deleter holds the window only weakly, so a deletion still running does not keep a closed
    // window alive.
    deleter->window = tabsWindow().weak_from_this();
    deleter->listedPath = list.listedPath;
    deleter->divider = list.b_diskDD;

    CautionDialog dialog;
    dialog.Message = dlg_surerecordsdelete();
    dialog.Explanation = dlg_noundoexplanation();
    dialog.CancelButtonVisible = true;
    // Cancelling drops the deleter unstarted.
    if (dialog.ShowModal() != CautionDialog::Button::Action)
        return;
    // The dialog is shown even for an empty selection; only then does an empty copy end it.
    if (rows.empty())
        return;
    deleter->rows = std::make_shared<ListRowCopy>(std::move(rows));
    runRecordDeletion(deleter);
}

// By default the deletion starts at once; an override may set the deleter up first.
void mainWindTabs::runRecordDeletion(const std::shared_ptr<RecordDeleter>& deleter) { deleter->start(); }

} // namespace vx
