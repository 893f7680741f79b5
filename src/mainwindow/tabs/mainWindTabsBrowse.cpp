// The catalogue and disk lists of a browse tab and its navigation: the list of open
// catalogues, a catalogue's disks, the browse steps, the parent position and the path
// menu, and a browse tab placed at a search hit's folder.
#include "mainwindow/tabs/mainWindTabs.h"
#include "mainwindow/tabs/mainWindTabs_p.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/BrowsePosition.h"
#include "engines/EngineOwner.h"
#include "engines/EngineRows.h"
#include "engines/browserE.h"
#include "engines/eMsgsW.h"
#include "engines/tablistbox.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Format.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vx {

using namespace tabs;

namespace {

// The columns of a disk list's row, by their slots.
enum DiskColumn { kDisk, kDname, kDlabel, kDtype, kDd, kDpath };
constexpr std::array<std::pair<int, std::string_view>, 6> kDiskColumns{{
    {kDisk, "disk"}, {kDname, "dname"}, {kDlabel, "dlabel"}, {kDtype, "dtype"}, {kDd, "dd"}, {kDpath, "dpath"},
}};

} // namespace

// --- catalogue and disk lists ------------------------------------------------------------

void mainWindTabs::getDatabasesinList(tablistbox& list) {
    try {
        list.DeleteAllRows();
        const auto& dbs = App().databases;
        for (std::size_t i = 0; i < dbs.size(); ++i) {
            const FileItem file = dbs[i];
            const int r = list.AddRow(file.Name());
            list.setRowPicture(r, iconVRXdb());
            list.setCell(r, 2, formatNumber(static_cast<double>(file.Length()), "-0"));
            list.setCell(r, 7, file.AbsolutePath());
            CooperativeYield();
        }
        list.b_brwDatabase.reset();
        list.listedPath = BrowsePosition{}.text();
    } catch (...) {
        logFailure("mainWindTabs::getDatabasesinList");
        Beep();
        MsgBox(gfs::failedRunText("Listing the open databases", std::current_exception()));
    }
}

void mainWindTabs::getDisksList(const std::optional<FileItem>& file, tablistbox& list) {
    std::optional<SqlDatabase> db;
    try {
        list.DeleteAllRows();
        // The count or row of the level before says nothing about this one.
        if (list.myeditfield)
            list.myeditfield->setText("");
        const int parent = list.AddRow("..");
        list.setRowPicture(parent, iconMotherDIR());
        if (!file)
            return;
        db.emplace();
        db->DatabaseFile(*file);
        if (!connectOrReport(*db, *file, kBrowseErrorHeading))
            return;
        std::unique_ptr<RecordSet> rs = db->SQLSelect("SELECT * FROM disks ORDER BY disk ASC");
        // What the database says is told, as a browse step tells it.
        FirstDatabaseError error;
        error.note(*db);
        std::array<DatabaseField*, kDiskColumns.size()> field{};
        if (rs) {
            mapFields(*rs, kDiskColumns, field);
            if (std::find(field.begin(), field.end(), nullptr) != field.end()) {
                // A disks table without a column every disk row needs lists no disk.
                rs.reset();
                error.noteMissingColumns(*db, "disks", "disk, dname, dlabel, dtype, dd, dpath");
            }
        }
        if (!rs) {
            error.report(kBrowseErrorHeading, file->Name());
            db->Close();
            return;
        }
        int r = 1;
        while (!rs->Eof()) {
            list.AddRow(field[kDlabel]->StringValue());
            list.setRowPicture(r, field[kDtype]->IntegerValue() == 1 ? iconFolder() : iconDisk());
            list.setCell(r, 1, field[kDd]->StringValue());
            list.setCell(r, 2, field[kDisk]->StringValue());
            list.setCell(r, 3, field[kDname]->StringValue());
            list.setCell(r, 7, field[kDpath]->StringValue());
            ++r;
            rs->MoveNext();
            if (db->Error()) {
                // The disks listed stay; the user must not take them for all of them.
                error.note(*db);
                break;
            }
            CooperativeYield();
        }
        error.report(kBrowseErrorHeading, file->Name());
        rs->Close();
        list.listedPath = BrowsePosition{file->Name()}.text();
        list.b_brwDatabase = file;
        db->Close();
    } catch (...) {
        logFailure("mainWindTabs::getDisksList");
        if (db)
            db->Close();
        Beep();
        MsgBox(gfs::failedRunText("Listing the disks", std::current_exception()));
    }
}

// --- browse steps ----------------------------------------------------------------------

void mainWindTabs::startBrowseStep(tablistbox& list, const std::shared_ptr<browserE>& thread) {
    list.w_browser = thread;
    auto& started = browseThreads_[&list];
    std::erase_if(started, [](const std::weak_ptr<Thread>& t) {
        auto held = t.lock();
        return !held || !held->running();
    });
    started.push_back(thread);
    if (list.mystopbutt)
        list.mystopbutt->setVisible(true);
    list.browsing = true;
    runBrowseThread(thread);
}

// --- path menu and parent position --------------------------------------------------------

std::string mainWindTabs::getParentPath(const std::string& position, tablistbox& list) {
    return parentPosition(position, list.b_diskDD,
                          [&list](const std::string& path) { return browseFolderStored(list, path); });
}

std::string mainWindTabs::parentPosition(const std::string& position, const std::string& divider,
                                         const std::function<bool(const std::string&)>& storedFolder) {
    const BrowsePosition at = BrowsePosition::parse(position);
    const std::string& p3 = at.path;
    std::string result;
    if (!blank(p3)) {
        // The path inside the disk is stored text: its escape codes hold ":" and "/" and
        // are no dividers.
        const std::vector<std::string> fields = gfs::splitEscapedPath(p3, divider);
        const std::size_t n = fields.size();
        const std::string dropped = n >= 2 ? fields[n - 2] : std::string();
        const std::size_t cut = std::min(p3.size(), dropped.size() + 1);
        std::string parent = p3.substr(0, p3.size() - cut);
        if (storedFolder && !divider.empty() && p3.find("::/") != std::string::npos) {
            // Cuts inside the last name's escape codes, nearest first: one the catalogue
            // holds as a folder is where two names meet.
            const std::string body = endsWith(p3, divider) ? p3.substr(0, p3.size() - divider.size()) : p3;
            for (std::size_t at = body.rfind(divider); at != std::string::npos && at + divider.size() > parent.size();
                 at = at == 0 ? std::string::npos : body.rfind(divider, at - 1)) {
                const std::string candidate = p3.substr(0, at + divider.size());
                if (storedFolder(candidate)) {
                    parent = candidate;
                    break;
                }
            }
        }
        result = BrowsePosition{at.catalogue, at.root, parent}.text();
    } else if (!blank(at.root)) {
        result = BrowsePosition{at.catalogue, at.root}.text();
    } else {
        result = BrowsePosition{at.catalogue}.text();
    }
    result = gfs::replaceAll(result, "\\\\", "\\");
    return gfs::replaceAll(result, "//", "/");
}

void mainWindTabs::getMothers(tablistbox& list) {
    try {
        PopupMenu* menu = list.mypopupmenu;
        if (!menu)
            return;
        std::string L = list.listedPath;
        std::string path = BrowsePosition::parse(L).path;
        int turns = 0;
        bool done = false;
        while (!done && turns <= 100) {
            if (!blank(path))
                menu->addRow(gfs::getBadChars(path));
            L = getParentPath(L, list);
            path = BrowsePosition::parse(L).path;
            done = path.empty();
            ++turns;
            CooperativeYield();
        }
        menu->addRow(ppi_contentofdisk());
        menu->addRow(ppi_listofdisksforlders());
    } catch (...) {
        logFailure("mainWindTabs::getMothers");
        Beep();
        MsgBox(gfs::failedRunText("Filling the path menu", std::current_exception()));
    }
}

void mainWindTabs::PopupMenu1_Change(PopupMenu& menu) {
    // Emptying and refilling the menu (the end of every browse step) chooses no row.
    if (menu.listIndex() < 0)
        return;
    const int index = menu.index();
    const std::string text = menu.text();
    if (tabKindOfIndex(index) != kKindBrowse)
        return;
    tablistbox* list = tabList(index);
    if (!list || !list->w_browser)
        return;
    if (text == ppi_listofdisksforlders()) {
        getDisksList(list->b_brwDatabase, *list);
        return;
    }
    list->b_isGoToParent = true;
    auto t = newBrowseThread();
    t->brListWin = tabsEngineOwner();
    t->brwlistb = list;
    t->diskDD = list->b_diskDD;
    const std::string R = gfs::killBadChars(list->b_root);
    t->phrase = std::string(trimmed(text)) == ppi_contentofdisk() ? R : R + gfs::killBadChars(text);
    t->brwdb = list->b_brwDatabase;
    t->isroot = false;
    t->isnewpath = false;
    t->listitemname.clear();
    t->diskNumero = list->b_diskNumero;
    startBrowseStep(*list, t);
}

// --- a browse tab at a search hit's folder --------------------------------------------

void mainWindTabs::prenosZoSearch(const std::string& path, const std::string& tag, tablistbox& list) {
    std::string s = "::/x\\x/::";
    std::string divider = "\\";
    if (tag.find("::/x:x/::") != std::string::npos) {
        s = "::/x:x/::";
        divider = ":";
    } else if (tag.find("::/x/x/::") != std::string::npos) {
        s = "::/x/x/::";
        divider = "/";
    }
    const std::vector<std::string> fields = split(tag, s);
    auto field = [&fields](std::size_t n) { return n <= fields.size() ? fields[n - 1] : std::string(); };
    const std::int32_t catalogueIndex = toInt32(leadingNumber(field(1)));
    const std::string catalogueName = field(2);
    const std::optional<std::int64_t> disk = leadingWholeNumber(field(3));
    // The tag's texts come escaped; the list keeps the root as the disk row gives it.
    const std::string root = gfs::getBadChars(field(4));
    const std::string escapedRoot = gfs::killBadChars(root);

    if (!disk)
        return;  // beyond 64 bits: no disk a step could list
    bool found = false;
    const std::string wanted = gfs::getBadChars(catalogueName);
    for (std::size_t i = 0; i < App().databases.size(); ++i) {
        if (App().databases[i].Name() == wanted && static_cast<std::int64_t>(i) == catalogueIndex) {
            list.b_brwDatabase = App().databases[i];
            found = true;
            break;
        }
        CooperativeYield();
    }
    if (!found)
        return;

    list.b_root = root;
    list.b_diskDD = divider;
    list.b_diskNumero = *disk;
    if (divider != ":") {
        // The step shows the disk's name in column 5, as on entering the disk.
        list.setHeading(5, "dname");
        list.setHeading(6, "");
    }
    auto t = newBrowseThread();
    // A hit directly in the disk's root folder: the step lands on the root itself, as
    // entering the disk does.
    const bool atRoot = cleanBrowsePhrase(path, divider) == cleanBrowsePhrase(escapedRoot, divider);
    if (atRoot) {
        list.b_isGoToParent = false;
        list.listedPath = BrowsePosition{catalogueName, root}.text();
    } else {
        // The path inside the disk: the root removed first, then the trailing divider,
        // which the step puts back.
        std::string inDisk = path;
        if (!escapedRoot.empty()) {
            const std::size_t at = inDisk.find(escapedRoot);
            if (at != std::string::npos)
                inDisk.erase(at, escapedRoot.size());
        }
        if (endsWith(inDisk, divider))
            inDisk.erase(inDisk.size() - divider.size());
        list.listedPath = BrowsePosition{catalogueName, root, inDisk}.text();
    }

    t->diskDD = list.b_diskDD;
    t->phrase = atRoot ? escapedRoot : path;
    t->brwlistb = &list;
    t->brwdb = list.b_brwDatabase;
    t->isroot = atRoot;
    t->isnewpath = true;
    t->listitemname.clear();
    t->diskNumero = list.b_diskNumero;
    t->brListWin = tabsEngineOwner();
    startBrowseStep(list, t);
}

} // namespace vx
