#include "engines/searchRobot.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/EngineOwner.h"
#include "engines/LocateQuery.h"
#include "engines/eMsgsW.h"
#include "engines/tablistbox.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/SqlDatabase.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace vx {

SearchMode searchModeOfPicture(const PicturePtr& p) {
    if (!p)
        return SearchMode::None;
    if (p == searchbasic() || p == searchbasiccopy())
        return SearchMode::Basic;
    if (p == searchfiles() || p == searchfilescopy())
        return SearchMode::FilesOnly;
    if (p == searchdirs() || p == searchdirscopy())
        return SearchMode::FoldersOnly;
    if (p == searchsql() || p == searchsqlcopy())
        return SearchMode::Advanced;
    return SearchMode::None;
}

bool caseSensitivePicture(const PicturePtr& p) { return p && (p == casesens() || p == casesenscopy()); }

std::string searchModeSign(bool windowVisible, const PicturePtr& caser, const PicturePtr& mode) {
    std::string sign;
    if (windowVisible)
        sign = caseSensitivePicture(caser) ? "-" : "_";
    switch (searchModeOfPicture(mode)) {
    case SearchMode::Basic: return sign + "b";
    case SearchMode::FilesOnly: return sign + "f";
    case SearchMode::FoldersOnly: return sign + "d";
    case SearchMode::Advanced: return "a";
    case SearchMode::None: break;
    }
    return {};
}

namespace {

// Slots of the field map: list columns 0 to 8, then the disk number and the item type.
enum Slot { kName = 0, kVis = 2, kSize = 3, kDmd = 4, kDcr = 5, kMt = 6, kMc = 7, kPpath = 8, kDisk = 9, kItype = 10 };
constexpr std::array<std::pair<int, std::string_view>, 10> kSlotNames{{
    {kName, "name"}, {kVis, "vis"}, {kSize, "size"}, {kDmd, "dmd"}, {kDcr, "dcr"},
    {kMt, "mt"}, {kMc, "mc"}, {kPpath, "ppath"}, {kDisk, "disk"}, {kItype, "itype"},
}};

std::string fieldText(RecordSet& set, const char* name) {
    DatabaseField* f = set.FindField(name);
    return f ? f->StringValue() : std::string();
}

} // namespace

bool searchRobot::ownerGone() const { return !owner_ || owner_->ownerClosed(); }

void searchRobot::Event_Run() {
    WorkerFlag busy;
    HeldForRun<EngineOwner> hold(owner_, tWin);

    if (!tListbox || ownerGone())
        return;
    tablistbox& list = *tListbox;
    list.searching = true;
    if (App().dbaction) {
        // Not searched at all: an empty tab would read as "no hits".
        Beep();
        if (list.myeditfield)
            list.myeditfield->setText(kCataloguesBusyText);
        return;
    }

    const bool visible = owner_->ownerVisible();
    const PicturePtr caser = visible ? owner_->caserPicture() : nullptr;
    const PicturePtr modePicture = owner_->searchModePicture();
    const SearchMode mode = searchModeOfPicture(modePicture);
    const std::string sign = searchModeSign(visible, caser, modePicture);
    likeCaseSensitive_ = caseSensitiveLike.value_or(mode != SearchMode::Advanced && caseSensitivePicture(owner_->caserPicture()));
    composedLike_ = namePhrase.value_or(mode != SearchMode::Advanced && mode != SearchMode::None);

    if (list.myeditfield)
        list.myeditfield->setText(gfs::xt_searching() + " " + sign + " '" + owner_->searchFieldText() + "'");
    if (list.mystopbutt)
        list.mystopbutt->setVisible(true);
    // A stop asked before this first turn (the stop button, a closed tab) is kept.

    gadget();

    if (!ownerGone() && owner_->spotlightOption() && mode == SearchMode::Basic && myspotlightquery) {
        try {
            spotlightPass();
        } catch (const SpotlightException& e) {
            // Told in words, then the search ends as after any failure of its own: the
            // rows found so far stay and the tab shows its count.
            MsgBox(e.what());
        }
    }

    if (ownerGone())
        return;
    if (list.mystopbutt)
        list.mystopbutt->setVisible(false);
    if (list.myeditfield && everyCatalogueFailed_ && list.ListCount() == 0) {
        // Nothing was searched: "Found 0 items" would read as no hits.
        list.myeditfield->setText("Search failed: " + *everyCatalogueFailed_);
    } else if (list.myeditfield) {
        std::string found = gfs::countForm(list.ListCount(), gfs::xt_founditem(), gfs::xt_founditems());
        const std::size_t at = found.find("XXXXVTXXXX");
        if (at != std::string::npos)
            found.replace(at, 10, std::to_string(list.ListCount()));
        list.myeditfield->setText(found);
    }
    list.searching = false;
    list.refresh();
}

void searchRobot::Failed(std::exception_ptr error) {
    // The run let go of its window when it failed: nothing may leave the tab searching
    // for a thread that is gone.
    HeldForRun<EngineOwner> hold(owner_, tWin);
    Beep();
    if (!owner_ || !tListbox)
        return;
    tablistbox& list = *tListbox;
    list.searching = false;
    if (ownerGone())
        return;
    if (list.mystopbutt)
        list.mystopbutt->setVisible(false);
    if (list.myeditfield)
        list.myeditfield->setText(gfs::failedRunText("Search", error));
    list.refresh();
}

void searchRobot::gadget() {
    const BusyFlag::Share busy = App().dbaction.hold();
    // The pass works on the catalogues searched when it started; the list may change
    // while it yields.
    const std::vector<FileItem> catalogues = App().databases;
    Date scratch(0.0);
    std::optional<std::string> firstFailure;
    bool everyOneFailed = !catalogues.empty();
    for (std::size_t i = 0; i < catalogues.size(); ++i) {
        std::optional<std::string> failure;
        try {
            failure = searchCatalogue(i, catalogues[i], scratch);
        } catch (...) {
            logFailure("searchRobot::gadget");
            Beep();
            const std::string cause = gfs::failureCause(std::current_exception());
            MsgBox("Searching " + catalogues[i].Name() + " failed: " + cause);
            failure = catalogues[i].Name() + ": " + cause;
        }
        if (!failure)
            everyOneFailed = false;
        else if (!firstFailure)
            firstFailure = std::move(failure);
        CooperativeYield();
    }
    everyCatalogueFailed_ = everyOneFailed ? std::move(firstFailure) : std::nullopt;
}

std::optional<std::string> searchRobot::searchCatalogue(std::size_t index, const FileItem& file, Date& scratch) {
    SqlDatabase db;  // closed on every way out
    db.DatabaseFile(file);
    // A name phrase matches the names as they are shown, never inside their escape codes.
    db.registerSearchFunctions(likeCaseSensitive_, composedLike_, composedLike_ ? &shownNameForMatch : nullptr);
    // A long query gives the window its turns, and a stop ends it at once.
    db.yieldDuringStatements([this] { return stopRequested(); });
    if (!connectOrReport(db, file, kSearchErrorHeading))
        return file.Name() + ": " + db.ErrorMessage();

    std::unique_ptr<RecordSet> items = db.SQLSelect("SELECT * FROM paths WHERE " + phrase);
    // Stopped while the query ran: no hits from this catalogue, as a stop before its
    // first. The first error of this catalogue is the one told.
    FirstDatabaseError error;
    error.note(db);

    // Disks of this catalogue only: a hit on a disk number the catalogue lacks gets no
    // location, never another catalogue's disk.
    std::unordered_map<std::int64_t, DiskRecord> disks;
    std::unique_ptr<RecordSet> diskSet = db.SQLSelect("SELECT * FROM disks ORDER BY disk ASC");
    error.note(db);
    if (diskSet) {
        while (!diskSet->Eof()) {
            DatabaseField* number = diskSet->FindField("disk");
            if (number) {
                disks[number->IntegerValue()] = DiskRecord{fieldText(*diskSet, "dtype"), fieldText(*diskSet, "dname"),
                                                           fieldText(*diskSet, "dlabel"), fieldText(*diskSet, "dpath"),
                                                           fieldText(*diskSet, "dd")};
            }
            diskSet->MoveNext();
            if (db.Error())
                break;
            CooperativeYield();
        }
        error.note(db);  // a damaged page or a read error part-way: the disks read so far still serve
        diskSet->Close();
    }

    std::array<DatabaseField*, 11> field{};
    if (items && !error.stopped()) {
        mapFields(*items, kSlotNames, field);
        if (!field[kName] || !field[kItype] || !field[kDisk]) {
            // A paths table without the columns every hit needs: told, and no hit listed.
            items.reset();
            error.noteMissingColumns(db, "paths", "name, itype, disk");
        }
    }
    error.report(kSearchErrorHeading, file.Name());
    // Its hits could not be read: the catalogue failed, in the words its report gave.
    std::optional<std::string> failure;
    if (error.failed() && !items && !error.stopped())
        failure = file.Name() + ": " + error.message();
    if (!items || error.stopped())
        return failure;

    tablistbox& list = *tListbox;
    const std::string catalogueName = file.Name();
    const RowPictures pictures;
    // Hits come disk by disk: a hit's location tag is made again only when its disk
    // number (as a number and as stored) differs from the hit before.
    struct Location {
        bool known = false;
        std::int64_t number = 0;
        std::string numberText;
        const DiskRecord* disk = nullptr;
        std::string tag;
    } location;
    // Unescaped texts where a stored text held an escape token (see getBadCharsView).
    std::string nameText, otherText;
    Date::TextBuffer dateText;
    while (!stopRequested() && !items->Eof()) {
        const SplitNameView name = splitStoredNameView(gfs::getBadCharsView(field[kName]->TextView(), nameText));
        const int r = list.AddRow(name.shown);
        list.setCellTag(r, 0, name.fileSystem);
        list.setRowPicture(r, pictures.of(field[kItype]->IntegerValue()));

        const std::int64_t d = field[kDisk]->IntegerValue();
        const std::string_view diskText = field[kDisk]->TextView();
        if (!location.known || d != location.number || diskText != location.numberText) {
            location.known = true;
            location.number = d;
            location.numberText.assign(diskText);
            const auto disk = disks.find(d);
            location.disk = disk == disks.end() ? nullptr : &disk->second;
            location.tag = location.disk ? locationTag(index, catalogueName, location.numberText, *location.disk)
                                         : std::string();
        }
        if (location.disk) {
            list.setCellTag(r, 8, location.tag);
            if (d != 0)
                list.setCellTag(r, 1, location.disk->dd);
        }
        if (field[kVis])
            list.setCellTag(r, 2, gfs::getBadCharsView(field[kVis]->TextView(), otherText));
        setSizeAndDateCells(list, r, {kSize, kDmd, kDcr}, field[kSize], field[kDmd], field[kDcr], scratch, dateText);
        for (Slot slot : {kMt, kMc, kPpath})
            if (field[slot])
                list.setCell(r, slot, gfs::getBadCharsView(field[slot]->TextView(), otherText));

        items->MoveNext();
        if (db.Error()) {
            // The rows already added stay; the rest of this catalogue cannot be read, and
            // the user must not take the hits shown for all of them.
            if (!db.interrupted()) {
                reportDatabaseError(kSearchErrorHeading, file.Name(), db.ErrorCode(), db.ErrorMessage());
                failure = file.Name() + ": " + db.ErrorMessage();
            }
            break;
        }
        CooperativeYield();
    }
    items->Close();
    return failure;
}

void searchRobot::spotlightPass() {
    Date scratch(0.0);
    LocateQuery& query = *myspotlightquery;
    query.Run([this] { return stopRequested(); });
    tablistbox& list = *tListbox;
    for (int i = 0; i <= query.hitCount() - 1; ++i) {
        if (stopRequested())
            break;
        const FileItem& item = query.hit(i);
        const int r = list.AddRow(item.DisplayName());
        list.setRowPicture(r, item.Directory() ? iconFolder() : item.Alias() ? iconAlias() : iconFile());
        list.setCellTag(r, 1, "asl");
        list.setCellTag(r, 2, item.Visible() ? "1" : "0");
        const double size = static_cast<double>(item.Length()) + static_cast<double>(item.ResourceForkLength());
        list.setCell(r, 3, gfs::sizeFormatModifier(size));
        list.setCellTag(r, 3, wholeNumberText(size));
        // An item without a date (no birth time recorded) leaves both cells empty.
        if (auto modified = item.ModificationDate()) {
            list.setCellTag(r, 4, wholeNumberText(modified->TotalSeconds()));
            list.setCell(r, 4, listDateText(scratch, modified->TotalSeconds()));
        }
        if (auto created = item.CreationDate()) {
            list.setCellTag(r, 5, wholeNumberText(created->TotalSeconds()));
            list.setCell(r, 5, listDateText(scratch, created->TotalSeconds()));
        }
        list.setCell(r, 6, item.MacType());
        list.setCell(r, 7, item.MacCreator());
        if (auto parent = item.Parent())
            list.setCell(r, 8, parent->DisplayPath());
        CooperativeYield();
    }
}

} // namespace vx
