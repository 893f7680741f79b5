#pragma once
// What the engine tests share: a fresh application object and store state, scripted
// dialogs, a test owner window carrying one tab (list, status field, stop button, path
// menu), the two fixture catalogues, and helpers that run a thread to its end.

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/BrowsePosition.h"
#include "engines/EngineOwner.h"
#include "engines/browserE.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "mainwindow/tabs/mainWindTabs.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {

namespace fs = std::filesystem;

// The window side of the engines as the main window provides it, reduced to what the
// threads call; getParentPath is the window's own rule, so that "go up" steps are
// checked end to end.
class TestOwner : public vx::Window, public vx::EngineOwner {
public:
    TestOwner() {
        setSize(600, 400);
        list = &addControl<vx::tablistbox>("tmpField", vx::Rect{0, 0, 600, 300});
        vxtest::checkListModel(*list);
        list->setColumnCount(9);
        status = &addControl<vx::EditField>("EditField1", vx::Rect{0, 310, 400, 20});
        stopButton = &addControl<vx::Canvas>("tabstopcanvas", vx::Rect{410, 310, 14, 14});
        stopButton->setVisible(false);
        pathMenu = &addControl<vx::PopupMenu>("PopupMenu1", vx::Rect{430, 310, 150, 20});
        list->myeditfield = status;
        list->mystopbutt = stopButton;
        list->mypopupmenu = pathMenu;
    }

    vx::tablistbox* list = nullptr;
    vx::EditField* status = nullptr;
    vx::Canvas* stopButton = nullptr;
    vx::PopupMenu* pathMenu = nullptr;

    bool visibleFlag = true;
    vx::PicturePtr caser = vx::casenosenscopy();
    vx::PicturePtr mode = vx::searchbasiccopy();
    std::string fieldText = "sunset";
    bool spotlight = false;
    int mothersCalls = 0;
    int redraws = 0;
    // The window's parent lookup throws: a failure of a step outside its listing.
    bool parentLookupFails = false;

    bool ownerVisible() const override { return visibleFlag; }
    vx::PicturePtr caserPicture() const override { return caser; }
    vx::PicturePtr searchModePicture() const override { return mode; }
    std::string searchFieldText() const override { return fieldText; }
    bool spotlightOption() const override { return spotlight; }

    std::string getParentPath(const std::string& position, vx::tablistbox& l) override {
        if (parentLookupFails)
            throw std::runtime_error("parent lookup failed");
        return vx::mainWindTabs::parentPosition(position, l.b_diskDD,
                                                [&l](const std::string& path) { return vx::browseFolderStored(l, path); });
    }
    void getMothers(vx::tablistbox& l) override {
        ++mothersCalls;
        pathMenu->addRow(vx::BrowsePosition::parse(l.listedPath).path);
    }
    void redrawOwner() override { ++redraws; }
    bool ownerClosed() const override { return isClosed(); }
};

// The log as the edit field gives it back: its line breaks read as "\n".
inline std::string asLog(std::string text) {
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    return text;
}

struct PathRow {
    std::string ppath, name;
    int itype = 0, disk = 0;
    double size = 0, dcr = 0, dmd = 0;
    int vis = 1;
    std::string mt = " ", mc = " ";
};
struct DiskRow {
    int disk = 0;
    std::string dname, dlabel;
    int dtype = 1;
    std::string dd, dpath;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        vx::gfs::resetState();
        application = std::make_unique<vx::app>();
        application->addOptions.assign(6, true);
        vx::DialogScript::start();
        vx::resetBeepCount();
        owner = std::make_shared<TestOwner>();
        owner->open();
    }

    void TearDown() override {
        if (owner && !owner->isClosed())
            owner->close();
        owner.reset();
        vx::DialogScript::stop();
        application.reset();
        vx::gfs::resetState();
    }

    // Creates a catalogue file; `optional` gives the paths table its six optional columns.
    vx::FileItem makeCatalogue(const std::string& name, bool optional, const std::vector<DiskRow>& disks,
                               const std::vector<PathRow>& paths) {
        const fs::path p = dir / name;
        vx::SqlDatabase db;
        db.setDatabasePath(p.string());
        EXPECT_TRUE(db.CreateDatabaseFile());
        EXPECT_TRUE(db.SQLExecute(optional ? "create table paths(ppath varchar, name varchar, itype integer, disk integer, "
                                             "size double, dcr double, dmd double, vis integer, mt varchar, mc varchar)"
                                           : "create table paths(ppath varchar, name varchar, itype integer, disk integer)"));
        EXPECT_TRUE(db.SQLExecute("create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, "
                                  "dd varchar, dpath varchar)"));
        for (const DiskRow& d : disks)
            EXPECT_TRUE(db.SQLExecute("insert into disks values(?,?,?,?,?,?)",
                                      {std::int64_t{d.disk}, d.dname, d.dlabel, std::int64_t{d.dtype}, d.dd, d.dpath}));
        for (const PathRow& r : paths) {
            if (optional)
                EXPECT_TRUE(db.SQLExecute("insert into paths values(?,?,?,?,?,?,?,?,?,?)",
                                          {r.ppath, r.name, std::int64_t{r.itype}, std::int64_t{r.disk}, r.size, r.dcr,
                                           r.dmd, std::int64_t{r.vis}, r.mt, r.mc}));
            else
                EXPECT_TRUE(db.SQLExecute("insert into paths values(?,?,?,?)",
                                          {r.ppath, r.name, std::int64_t{r.itype}, std::int64_t{r.disk}}));
        }
        db.Close();
        return *vx::FileItem::forPath(p.string());
    }

    // A catalogue of one "/" disk rooted at "/big/" holding the folder "d0" with `files`
    // files, written in one statement.
    vx::FileItem bigCatalogue(const std::string& name, int files) {
        const vx::FileItem made = makeCatalogue(name, true, {{1, "big", "label", 1, "/", "/big/"}}, {{"/big/", "d0", 1, 1}});
        vx::SqlDatabase db;
        db.DatabaseFile(made);
        EXPECT_TRUE(db.Connect());
        EXPECT_TRUE(db.SQLExecute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                  std::to_string(files - 1) +
                                  ") INSERT INTO paths SELECT '/big/d0/', 'file number ' || i || '.txt', 0, 1, 10, 0, 0, "
                                  "1, ' ', ' ' FROM n"));
        return made;
    }

    // A copy of `catalogue` with one page overwritten by zeros, chosen so that reading
    // `table` in rowid order gives some rows and then "database disk image is malformed":
    // the latest page for which that holds.
    vx::FileItem damagedCopy(const vx::FileItem& catalogue, const std::string& table) {
        const std::string whole = vxtest::readFile(catalogue.NativePath());
        const std::size_t page = 4096;
        const fs::path out = dir / ("damaged-" + table + ".vrx");
        for (std::size_t n = whole.size() / page; n >= 3; --n) {
            std::string bytes = whole;
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>((n - 1) * page),
                      bytes.begin() + static_cast<std::ptrdiff_t>(n * page), '\0');
            vxtest::writeFile(out, bytes);
            vx::SqlDatabase db;
            db.setDatabasePath(out.string());
            if (!db.Connect())
                continue;
            auto rs = db.SQLSelect("SELECT * FROM " + table);
            int rows = 0;
            while (rs && !rs->Eof()) {
                ++rows;
                rs->MoveNext();
            }
            if (rs && rows > 0 && db.ErrorCode() == 11)
                return *vx::FileItem::forPath(out.string());
        }
        ADD_FAILURE() << "no page of " << table << " gives rows and then an error";
        return catalogue;
    }

    // Catalogue A: every optional column; a ":" disk, a "/" disk and a disk 0.
    vx::FileItem catalogueA() {
        return makeCatalogue(
            "A.vrx", true,
            {{0, "zero", "zero label", 1, "/", "/zero/"},
             {1, "Backup", "2024-01-01 Backup", 2, ":", "Backup:"},
             {2, "joe", "2024-02-02 joe", 1, "/", "/home/joe/"}},
            {
                {"Backup:Users:", "O::/AP/::Brien 100::/PE/:: sunset.txt", 0, 1, 2048, 0, 86400, 1, "TEXT", "ttxt"},
                {"Backup:", "Users", 1, 1, 0, 0, 0, 1, " ", " "},
                {"Backup:Users:", "joe", 1, 1, 0, 0, 0, 1, " ", " "},
                {"Backup:Old:Backup:Users:", "deep sunset", 0, 1, 1, 0, 0, 1, " ", " "},
                {"/home/joe/docs/", "Sunset::/::sunset.jpg", 0, 2, 1500000, 100, 200, 0, " ", " "},
                {"/home/joe/", "docs", 1, 2, 0, 0, 0, 1, " ", " "},
                {"/home/joe/x/home/joe/docs/", "copy sunset", 0, 2, 5, 0, 0, 1, " ", " "},
                {"/lost/", "orphan sunset", 0, 7, 5, 0, 0, 1, " ", " "},
                {"/zero/", "zero sunset", 0, 0, 5, 0, 0, 1, " ", " "},
                {"/home/joe/docs/", "\xC3\x84rger.txt", 0, 2, 5, 0, 0, 1, " ", " "},
                {"/home/joe/docs/", "\xC3\xA4rger.txt", 0, 2, 5, 0, 0, 1, " ", " "},
                {"Mac HD:Backup:Users:", "foreign", 0, 1, 5, 0, 0, 1, " ", " "},
                {"Backup:Users:", "link ::/UV/::x::/UV/::", 2, 1, 5, 0, 0, 0, "a::/AP/::b", "c::/PE/::"},
                {"/home/joe/docs/", "sub", 1, 2, 0, 0, 0, 1, " ", " "},
                {"/home/joe/docs/sub/", "inner", 0, 2, 7, 0, 0, 1, " ", " "},
            });
    }

    // Catalogue B: no optional columns; disk 2 again (a backslash disk), no disk 1.
    vx::FileItem catalogueB() {
        return makeCatalogue("B.vrx", false, {{2, "C", "2023 C", 2, "\\", "C:\\"}},
                             {{"C:\\Data\\", "sunset dir", 1, 2}, {"/x/", "sunset alias", 2, 1}});
    }

    // A browse step into `phrase` as the window's browse navigation makes it, on the disk
    // the list stands at (its catalogue, disk number and separator); not yet run.
    std::shared_ptr<vx::browserE> browseStep(const std::string& phrase, bool isroot, bool isnewpath,
                                             const std::string& item = "") {
        vx::tablistbox& l = *owner->list;
        auto b = std::make_shared<vx::browserE>();
        b->diskDD = l.b_diskDD;
        b->diskNumero = l.b_diskNumero;
        b->brwdb = l.b_brwDatabase;
        b->brListWin = owner;
        b->brwlistb = &l;
        b->phrase = phrase;
        b->isroot = isroot;
        b->isnewpath = isnewpath;
        b->listitemname = item;
        return b;
    }

    // A search of the owner's tab with `phrase` as its tab page builder makes it; not yet run.
    std::shared_ptr<vx::searchRobot> searchRobotFor(const std::string& phrase) {
        auto r = std::make_shared<vx::searchRobot>();
        r->tListbox = owner->list;
        r->tWin = owner;
        r->tTab = "tab";
        r->phrase = phrase;
        owner->list->w_search = r;
        return r;
    }

    // Runs a thread to its end, the event loop going on meanwhile.
    static void runToEnd(const std::shared_ptr<vx::Thread>& t) {
        t->Run();
        vx::waitUntil([&] { return !t->running(); });
    }

    static std::vector<std::string> messages() { return vxtest::messageTexts(); }

    std::vector<std::string> column0() const {
        std::vector<std::string> out;
        for (int r = 0; r < owner->list->ListCount(); ++r)
            out.push_back(owner->list->Cell(r, 0));
        return out;
    }

    vxtest::TempDir dataHome;
    vxtest::TempDir dir;
    std::unique_ptr<vx::app> application;
    std::shared_ptr<TestOwner> owner;
};

} // namespace enginetest
