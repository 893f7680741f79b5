#include "engines/browserE.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/BrowsePosition.h"
#include "engines/EngineOwner.h"
#include "engines/EngineRows.h"
#include "engines/eMsgsW.h"
#include "engines/tablistbox.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/SqlDatabase.h"
#include "store/BrowseIndex.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include <array>
#include <unordered_map>

namespace vx {

namespace {

// Column positions of a browse row, then the two columns that give no cell.
enum Col { cName = 0, cVis = 1, cSize = 2, cDmd = 3, cDcr = 4, cMt = 5, cMc = 6, cPpath = 7, cDisk = 8, cItype = 9 };
constexpr std::array<std::pair<int, std::string_view>, 10> kColNames{{
    {cName, "name"}, {cVis, "vis"}, {cSize, "size"}, {cDmd, "dmd"}, {cDcr, "dcr"},
    {cMt, "mt"}, {cMc, "mc"}, {cPpath, "ppath"}, {cDisk, "disk"}, {cItype, "itype"},
}};

} // namespace

std::string cleanBrowsePhrase(const std::string& phrase, const std::string& diskDD) {
    if (diskDD == "\\")
        return gfs::replaceAll(phrase, "\\\\", "\\");
    if (diskDD == "/")
        return gfs::replaceAll(phrase, "//", "/");
    return phrase;
}

std::string browseCountText(int rows) {
    const int n = rows > 0 ? rows - 1 : 0;
    return std::to_string(n) + (n == 1 ? " item found" : " items found");
}

std::string nextBrowsePosition(const std::string& oldPosition, const std::string& root, const std::string& phrase,
                               const std::string& listitemname, const std::string& diskDD, bool isnewpath,
                               bool isroot) {
    const BrowsePosition old = BrowsePosition::parse(oldPosition);
    if (isnewpath && isroot)
        return BrowsePosition{old.catalogue, root, listitemname}.text();
    if (isnewpath)
        return BrowsePosition{old.catalogue, root, old.path + listitemname + diskDD}.text();
    // A level of the path menu: the phrase less the escaped root.
    std::string rest = phrase;
    const std::string escapedRoot = gfs::killBadChars(root);
    if (!escapedRoot.empty()) {
        const std::size_t at = rest.find(escapedRoot);
        if (at != std::string::npos)
            rest.erase(at, escapedRoot.size());
    }
    return BrowsePosition{old.catalogue, root, rest}.text();
}

bool browseFolderStored(const tablistbox& list, const std::string& pathInDisk) {
    if (!list.b_brwDatabase)
        return false;
    const std::string& dd = list.b_diskDD;
    const std::string ppath = cleanBrowsePhrase(
        gfs::killBadChars(list.b_root) + (dd == "\\" || dd == "/" ? dd : std::string()) + pathInDisk, dd);
    const std::string file = list.b_brwDatabase->NativePath();
    if (const std::shared_ptr<BrowseIndex> index = App().browseIndexes().ready(file); index && index->unchanged())
        return index->holdsFolder(list.b_diskNumero, ppath);
    SqlDatabase db;
    db.setDatabasePath(file);
    if (!db.Connect())
        return false;
    const std::unique_ptr<RecordSet> row =
        db.SQLSelect("SELECT 1 FROM paths WHERE disk=?1 AND ppath=?2 LIMIT 1",
                     {SqlValue{list.b_diskNumero}, SqlValue{ppath}});
    return row && !row->Eof();
}

bool browserE::ownerGone() const { return !owner_ || owner_->ownerClosed(); }

void browserE::Event_Run() {
    WorkerFlag busy;
    HeldForRun<EngineOwner> hold(owner_, brListWin);
    if (!brwlistb || ownerGone())
        return;
    tablistbox& list = *brwlistb;

    if (list.browsing && !App().dbaction) {
        phrase = cleanBrowsePhrase(phrase, diskDD);
        brwdb = list.b_brwDatabase;
        list.browsing = true;
        // A stop asked before this first turn is kept.
        gadget();
        // A step that never reached its rows keeps the previous position and count.
        if (reachedRows_ && !ownerGone()) {
            if (isnewpath && isroot && list.b_isGoToParent)
                list.listedPath = owner_->getParentPath(list.listedPath, list);
            else
                list.listedPath = nextBrowsePosition(list.listedPath, list.b_root, phrase, listitemname, diskDD,
                                                     isnewpath, isroot);
            list.itemsInList = browseCountText(list.ListCount());
            if (list.myeditfield)
                list.myeditfield->setText(list.itemsInList);
        }
    }

    if (ownerGone())
        return;
    if (list.mystopbutt)
        list.mystopbutt->setVisible(false);
    list.browsing = false;
    busy.share.release();
    if (list.mypopupmenu)
        list.mypopupmenu->deleteAllRows();
    owner_->getMothers(list);
    if (!ownerGone())
        owner_->redrawOwner();
}

void browserE::Failed(std::exception_ptr error) {
    // The run let go of its window when it failed: take it again to end the tab's step.
    HeldForRun<EngineOwner> hold(owner_, brListWin);
    Beep();
    if (!owner_ || !brwlistb)
        return;
    tablistbox& list = *brwlistb;
    list.browsing = false;
    if (ownerGone())
        return;
    if (list.mystopbutt)
        list.mystopbutt->setVisible(false);
    if (list.myeditfield)
        list.myeditfield->setText(gfs::failedRunText("Browse step", error));
}

void browserE::gadget() {
    const BusyFlag::Share busy = App().dbaction.hold();
    reachedRows_ = false;
    try {
        listFolder();
    } catch (...) {
        logFailure("browserE::gadget");
        Beep();
        MsgBox(gfs::failedRunText("Browse step", std::current_exception()));
    }
}

namespace {

// The folder's rows through the session's index of the catalogue: the browse condition
// tested on the index's candidates only. None when the index is not ready, cannot name
// the candidates or finds the catalogue changed since it was read; the full query then
// runs (and a changed catalogue is read again for the next step).
std::unique_ptr<RecordSet> indexedItems(SqlDatabase& db, const std::vector<SqlValue>& params, std::int64_t disk,
                                        const std::string& phrase, const std::string& escapedRoot) {
    BrowseIndexes& indexes = App().browseIndexes();
    const std::string& path = db.databasePath();
    const std::shared_ptr<BrowseIndex> index = indexes.ready(path);
    if (!index)
        return nullptr;
    const std::optional<std::vector<std::int64_t>> rows = index->candidates(disk, phrase, escapedRoot);
    if (!rows)
        return nullptr;
    std::string rowList = "[";
    for (const std::int64_t r : *rows) {
        if (rowList.size() > 1)
            rowList += ',';
        rowList += std::to_string(r);
    }
    rowList += ']';
    std::vector<SqlValue> withRows = params;
    withRows.emplace_back(std::move(rowList));
    std::unique_ptr<RecordSet> items = db.SQLSelect(kBrowseIndexedItemQuery, withRows);
    if (!items)
        return nullptr;
    // The query's read has begun: a commit before it would show in the stamp now.
    if (!index->unchanged()) {
        indexes.forget(path);
        indexes.ready(path);
        return nullptr;
    }
    return items;
}

} // namespace

void browserE::listFolder() {
    if (!brwdb)
        return;
    SqlDatabase db;  // closed on every way out
    db.DatabaseFile(*brwdb);
    db.registerSearchFunctions(false);
    // A long query gives the window its turns, and a stop ends it at once.
    db.yieldDuringStatements([this] { return stopRequested(); });
    if (!connectOrReport(db, *brwdb, kBrowseErrorHeading)) {
        App().browseIndexes().forget(brwdb->NativePath());
        return;
    }

    const std::string escapedRoot = gfs::killBadChars(brwlistb->b_root);
    const std::vector<SqlValue> params{SqlValue{diskNumero}, SqlValue{phrase}, SqlValue{escapedRoot}};
    std::unique_ptr<RecordSet> items = indexedItems(db, params, diskNumero, phrase, escapedRoot);
    if (!items && !db.interrupted())
        items = db.SQLSelect(kBrowseItemQuery, params);
    // A stop that ended a query counts as a stop before the first row. The first error
    // of this catalogue is the one told, as a search tells it.
    FirstDatabaseError error;
    error.note(db);

    // A disks table that cannot be read (or only in part) leaves the names it gave.
    std::unordered_map<std::int64_t, std::string> diskNames;
    std::unique_ptr<RecordSet> diskSet = db.SQLSelect("SELECT * FROM disks ORDER BY disk ASC");
    error.note(db);
    if (diskSet) {
        DatabaseField* number = diskSet->FindField("disk");
        DatabaseField* name = diskSet->FindField("dname");
        while (!diskSet->Eof()) {
            if (number)
                diskNames[number->IntegerValue()] = name ? name->StringValue() : std::string();
            diskSet->MoveNext();
            if (db.Error())
                break;
            CooperativeYield();
        }
        error.note(db);
        diskSet->Close();
    }

    std::array<DatabaseField*, 10> field{};
    if (items) {
        mapFields(*items, kColNames, field);
        if (!field[cName] || !field[cItype]) {
            // A paths table without the columns every row needs: told, and no row listed.
            items.reset();
            error.noteMissingColumns(db, "paths", "name, itype");
        }
    }

    error.report(kBrowseErrorHeading, brwdb->Name());
    tablistbox& list = *brwlistb;
    if (!items) {
        if (error.stopped()) {
            list.DeleteAllRows();
            reachedRows_ = true;
            list.setRowPicture(list.AddRow(kParentRowText), iconMotherDIR());
        }
        return;
    }

    list.DeleteAllRows();
    reachedRows_ = true;
    const int parent = list.AddRow(kParentRowText);
    list.setRowPicture(parent, iconMotherDIR());

    const bool nameOfDisk = diskDD == "\\" || diskDD == "/";
    Date scratch(0.0);
    Date::TextBuffer dateText;
    const RowPictures pictures;
    while (!stopRequested() && !items->Eof()) {
        const SplitName name = splitStoredName(gfs::getBadChars(field[cName]->StringValue()));
        const int r = list.AddRow(name.shown);
        list.setCellTag(r, 0, name.fileSystem);
        list.setRowPicture(r, pictures.of(field[cItype]->IntegerValue()));
        if (field[cVis])
            list.setCellTag(r, 1, gfs::getBadChars(field[cVis]->StringValue()));
        setSizeAndDateCells(list, r, {cSize, cDmd, cDcr}, field[cSize], field[cDmd], field[cDcr], scratch, dateText);
        if (field[cMt]) {
            if (nameOfDisk) {
                if (field[cDisk]) {
                    const auto disk = diskNames.find(field[cDisk]->IntegerValue());
                    if (disk != diskNames.end())
                        list.setCell(r, 5, disk->second);
                }
            } else {
                list.setCell(r, 5, gfs::getBadChars(field[cMt]->StringValue()));
            }
        }
        if (field[cMc])
            list.setCell(r, 6, gfs::getBadChars(field[cMc]->StringValue()));
        if (field[cPpath])
            list.setCell(r, 7, gfs::getBadChars(field[cPpath]->StringValue()));
        items->MoveNext();
        if (db.Error()) {
            // The rows already listed stay; the rest of the folder cannot be read, and the
            // user must not take the rows shown for all of it.
            if (!db.interrupted())
                reportDatabaseError(kBrowseErrorHeading, brwdb->Name(), db.ErrorCode(), db.ErrorMessage());
            break;
        }
        CooperativeYield();
    }
    items->Close();
}

} // namespace vx
