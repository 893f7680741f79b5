#include "mainwindow/tabs/RecordDeleter.h"

#include "app/App.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/SqlDatabase.h"
#include "store/BrowseIndex.h"

namespace vx {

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

void RecordDeleter::start() {
    // Set before the first turn: a close asked meanwhile already finds the job.
    busy_ = App().dbaction.hold();
    Run();
}

void RecordDeleter::Event_Run() {
    const BusyFlag::Share busy = std::move(busy_);
    try {
        run();
    } catch (...) {
        logFailure("RecordDeleter::Event_Run");
        Beep();
        MsgBox("browse.keydownaction");
    }
}

bool RecordDeleter::flush(SqlDatabase& db, std::vector<const DeletionRow*>& pending) {
    if (pending.empty())
        return true;
    // Contents of the folders first, then the rows themselves.
    std::string contents;
    std::vector<SqlValue> contentParams{SqlValue{disk}};
    std::string items;
    std::vector<SqlValue> itemParams{SqlValue{disk}};
    for (const DeletionRow* r : pending) {
        if (r->folder) {
            contents += contents.empty() ? "?" : ",?";
            contentParams.emplace_back(r->contents);
        }
        items += items.empty() ? "(?,?)" : ",(?,?)";
        itemParams.emplace_back(r->storedName);
        itemParams.emplace_back(r->ppath);
    }
    pending.clear();
    releaseBrowseIndex(catalogue);
    if (!contents.empty() &&
        !db.SQLExecute("DELETE FROM paths WHERE disk=?1 AND ppath IN (" + contents + ")", contentParams))
        return false;
    return db.SQLExecute("DELETE FROM paths WHERE disk=?1 AND (name, ppath) IN (VALUES " + items + ")", itemParams);
}

void RecordDeleter::run() {
    SqlDatabase db;
    db.DatabaseFile(catalogue);
    if (!db.Connect()) {
        reportRefusedDeletion(catalogue, db);
        return;
    }
    std::vector<const DeletionRow*> pending;
    for (const DeletionRow& r : rows) {
        pending.push_back(&r);
        if ((pending.size() >= batch || yieldDue()) && !flush(db, pending)) {
            reportRefusedDeletion(catalogue, db);
            return;
        }
        CooperativeYield();
    }
    if (!flush(db, pending))
        reportRefusedDeletion(catalogue, db);
    db.Close();
}

} // namespace vx
