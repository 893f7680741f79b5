#include "mainwindow/tabs/RecordDeleter.h"

#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/SqlDatabase.h"

namespace vx {

void RecordDeleter::Event_Run() {
    try {
        run();
    } catch (...) {
        Beep();
        MsgBox("browse.keydownaction");
    }
}

void RecordDeleter::flush(SqlDatabase& db, std::vector<const DeletionRow*>& pending) {
    if (pending.empty())
        return;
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
    if (!contents.empty())
        db.SQLExecute("DELETE FROM paths WHERE disk=?1 AND ppath IN (" + contents + ")", contentParams);
    db.SQLExecute("DELETE FROM paths WHERE disk=?1 AND (name, ppath) IN (VALUES " + items + ")", itemParams);
    pending.clear();
}

void RecordDeleter::run() {
    SqlDatabase db;
    db.DatabaseFile(catalogue);
    if (!db.Connect())
        return;
    std::vector<const DeletionRow*> pending;
    for (const DeletionRow& r : rows) {
        pending.push_back(&r);
        if (pending.size() >= batch || yieldDue())
            flush(db, pending);
        CooperativeYield();
    }
    flush(db, pending);
    db.Close();
}

} // namespace vx
