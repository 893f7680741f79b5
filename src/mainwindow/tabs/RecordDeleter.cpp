#include "mainwindow/tabs/RecordDeleter.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/tablistbox.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Localized.h"
#include "platform/SqlDatabase.h"
#include "platform/Window.h"
#include "store/BrowseIndex.h"
#include "store/SharedTexts.h"

#include <string_view>
#include <utility>

namespace vx {

namespace {

// Taken rows whose names are read from the list at a time (a few milliseconds), the list
// looked up again before each stretch.
constexpr std::size_t kRowsPerRead = 20'000;

void replaceFirst(std::string& text, std::string_view what, const std::string& with) {
    if (const std::size_t at = text.find(what); at != std::string::npos)
        text.replace(at, what.size(), with);
}

} // namespace

void reportRefusedDeletion(const FileItem& catalogue, SqlDatabase& db) {
    const std::string message = db.ErrorMessage();
    if (db.inTransaction())
        db.SQLExecute("ROLLBACK");
    db.Close();
    Beep();
    MsgBox(catalogue.DisplayName() + ": " + message);
}

void releaseBrowseIndex(const FileItem& catalogue) {
    App().browseIndexes().forget(catalogue.NativePath());
}

std::string deletionProgressText(int percent) {
    std::string text = localized("mainWind.st_deletingrecords", "Deleting selected records ... XXXPERCENTXXX%");
    replaceFirst(text, "XXXPERCENTXXX", std::to_string(percent));
    return text;
}

std::string deletionOutcomeText(std::size_t deleted, std::size_t selected) {
    std::string text =
        localized("mainWind.st_recordsdeleted", "XXXDELETEDXXX of XXXSELECTEDXXX selected records deleted.");
    replaceFirst(text, "XXXDELETEDXXX", std::to_string(deleted));
    replaceFirst(text, "XXXSELECTEDXXX", std::to_string(selected));
    return text;
}

ListRowCopy copyRowsToDelete(const ListBox& list) {
    // Row 0 is the parent row, never deleted.
    return list.CopySelectedRows({{0, false}, {0, true}, {7, false}}, 1);
}

void RecordDeleter::start() {
    // Set before the first turn: a close asked meanwhile already finds the job.
    busy_ = App().dbaction.hold();
    Run();
}

void RecordDeleter::Event_Run() {
    BusyFlag::Share busy = std::move(busy_);
    try {
        run(busy);
    } catch (...) {
        logFailure("RecordDeleter::Event_Run");
        Beep();
        MsgBox(gfs::failedRunText("Deleting the records", std::current_exception()));
    }
}

ListBox* RecordDeleter::findList(bool closedToo) const {
    const auto w = window.lock();
    if (!w || (w->isClosed() && !closedToo))
        return nullptr;
    for (int i = 1;; ++i) {
        Control* c = w->findMember("tmpField", i);
        if (!c)
            return nullptr;
        if (auto* l = dynamic_cast<ListBox*>(c); l && l->IsSourceOf(*rows))
            return l;
    }
}

void RecordDeleter::showStatus(const std::string& text) const {
    ListBox* l = findList();
    if (!l)
        return;
    if (auto* status = dynamic_cast<EditField*>(window.lock()->findMember("EditField1", l->index())))
        status->setText(text);
}

void RecordDeleter::readRows() {
    while (rows->copied() < rows->size() && !App().terminating()) {
        const ListBox* l = findList(true);
        if (!l || !l->CopyRowValues(*rows, kRowsPerRead))
            break;
        CooperativeYield();
    }
    // The work reads them on a thread of its own: nothing writes into them any more.
    rows->stopReading();
}

void RecordDeleter::updateList(const std::vector<bool>& gone) {
    auto* l = dynamic_cast<tablistbox*>(findList());
    if (!l || l->browsing || l->listedPath != listedPath)
        return;
    // In one step, wherever a sort has put them: the list then shows what the catalogue
    // holds, and the rows left keep their selection.
    l->RemoveCopiedRows(*rows, gone);
}

void RecordDeleter::run(BusyFlag::Share& busy) {
    showStatus(deletionProgressText(0));
    readRows();
    // A read of the browse index still under way would hold the catalogue.
    releaseBrowseIndex(catalogue);
    RecordDeletionWork work({catalogue.NativePath(), disk, divider, iconFolder().get(), sliceRows, adaptSlices}, rows);
    RecordDeletionWork::Hooks hooks;
    hooks.releaseIndex = [this] { releaseBrowseIndex(catalogue); };
    hooks.slicesBegin = beforeSlices;
    hooks.sliceDone = afterSlice;
    hooks.progress = [this](int percent) { showStatus(deletionProgressText(percent)); };
    hooks.stopWhen = [] { return App().terminating(); };
    RecordDeletionWork::Outcome result = work.run(std::move(hooks));
    if (result.failure)
        std::rethrow_exception(result.failure);
    const std::string outcome = deletionOutcomeText(result.deleted, rows->size());
    busy.release();
    updateList(result.gone);
    showStatus(outcome);
    if (!result.ok && !result.stopped) {
        Beep();
        MsgBox(catalogue.DisplayName() + ": " + result.message + "\n" + outcome);
    }
}

} // namespace vx
