// Control+Delete in a browse list: records of a folder listing and whole disks, on a
// catalogue whose names hold the three escaped characters.

#include "mainwindow/tabs/TabsFixture.h"

#include "platform/Control_p.h"
#include "platform/GuiThread.h"
#include "platform/HelperThread.h"
#include "porter/imPorter.h"
#include "store/BrowseIndex.h"
#include "support/ReusedAddress.h"
#include "support/ThreadSupport.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

using namespace tabstest;

namespace {

const vx::KeyEvent kCtrlDelete{"\b", vx::Keyboard::kDelete, false, false, true};

class TabsDeletionTest : public TabsTest {
protected:
    void SetUp() override {
        TabsTest::SetUp();
        cat = makeCatalogue("C.vrx", {{1, "r", "Disk one", 1, "/", "/r/"}, {2, "s", "Disk two", 1, "/", "/s/"}},
                            {
                                {"/r/", "O::/AP/::Brien 100::/PE/::.txt", 0, 1},
                                {"/r/", "say ::/UV/::hi::/UV/::", 2, 1},
                                {"/r/", "dir::/AP/::x", 1, 1},
                                {"/r/dir::/AP/::x/", "inner", 0, 1},
                                {"/r/dir::/AP/::x/", "sub", 1, 1},
                                {"/r/dir::/AP/::x/sub/", "deep", 0, 1},
                                {"/r/", "Shown::/::real::/PE/::name", 1, 1},
                                {"/r/real::/PE/::name/", "x", 0, 1},
                                {"/r/", "keep", 0, 1},
                                {"/r/", "O::/AP/::Brien 100::/PE/::.txt", 0, 2},
                            });
        application->databases.push_back(cat);
        win->openTab("browse");
        list = &win->list(1);
        win->getDisksList(cat, *list);
    }

    // Enters disk 1 with a real browse step.
    void enterDiskOne() {
        win->captureBrowse = false;
        list->setListIndex(1);
        win->tmpField_DoubleClick(*list);
        waitForThreads();
        ASSERT_EQ(list->listedPath, "C.vrx<::1::>/r/<::2::>");
        ASSERT_EQ(list->ListCount(), 6);
    }

    void select(const std::vector<std::string>& shown) {
        list->setListIndex(-1);
        for (int r = 0; r < list->ListCount(); ++r)
            for (const std::string& s : shown)
                if (list->Cell(r, 0) == s)
                    list->setSelected(r, true);
    }

    void press(const vx::KeyEvent& key = kCtrlDelete) {
        EXPECT_FALSE(win->tmpField_KeyDown(*list, key));
        waitForThreads();
    }

    std::string status() const { return win->member<vx::EditField>("EditField1", list->index()).text(); }

    // The names the list shows below its parent row, in order.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        for (int r = 1; r < list->ListCount(); ++r)
            out.push_back(list->Cell(r, 0));
        return out;
    }

    int cautions() const {
        int n = 0;
        for (const auto& s : vx::DialogScript::shown())
            n += s.kind == vx::DialogScript::Kind::Caution;
        return n;
    }

    vx::FileItem cat = *vx::FileItem::forPath("/");
    vx::tablistbox* list = nullptr;
};

} // namespace

TEST_F(TabsDeletionTest, TabsRecordDeletion) {
    enterDiskOne();
    const std::vector<std::string> all = pathRows(cat);

    // Cancel deletes nothing.
    vx::DialogScript::start({vx::DialogScript::Reply::cancel()});
    select({"O'Brien 100%.txt"});
    press();
    EXPECT_EQ(cautions(), 1);
    EXPECT_EQ(vx::DialogScript::shown()[0].text, "Are you sure you want to delete selected records?");
    EXPECT_EQ(vx::DialogScript::shown()[0].explanation, "This action cannot be undone.");
    EXPECT_EQ(pathRows(cat), all);

    // The parent row alone: the dialog is shown and nothing goes.
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    select({vx::kParentRowText});
    press();
    EXPECT_EQ(cautions(), 1);
    EXPECT_EQ(pathRows(cat), all);

    // A file, a link and two folders (one shown under another name), the parent row too,
    // with slices of two rows of the table: the folders' contents and the rows themselves
    // each come in several statements.
    win->deletionSlice = 2;
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    select({vx::kParentRowText, "O'Brien 100%.txt", "say \"hi\"", "dir'x", "Shown"});
    press();
    EXPECT_EQ(pathRows(cat), (std::vector<std::string>{
                                 "/r/dir::/AP/::x/sub/|deep|1",  // below a subfolder: stays
                                 "/r/|keep|1",
                                 "/r/|O::/AP/::Brien 100::/PE/::.txt|2",  // another disk
                             }));
    // The deleted rows leave the list, and the status field says what went.
    EXPECT_EQ(shownNames(), std::vector<std::string>{"keep"});
    EXPECT_EQ(list->Cell(0, 0), vx::kParentRowText);
    EXPECT_EQ(status(), "4 of 4 selected records deleted.");
    EXPECT_TRUE(vxtest::messageTexts().empty());
}

// The window never waits for the catalogue during a deletion: its statements, the
// commits among them, run on a thread of their own with a connection of their own. When
// no thread can start they run on the window's thread, a slice per turn, and the
// deletion goes through all the same.
TEST_F(TabsDeletionTest, TabsDeletionStatementsRunOffTheWindowsThread) {
    enterDiskOne();
    application->browseIndexes().forget(cat.NativePath());  // no other thread connects meanwhile
    struct Case {
        bool threadStarts;
        std::vector<std::string> selected;
        std::vector<std::string> left;  // in the list afterwards
    };
    const Case cases[] = {
        {true, {"O'Brien 100%.txt", "dir'x"}, {"say \"hi\"", "Shown", "keep"}},
        {false, {"Shown", "keep"}, {"say \"hi\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threadStarts ? "a thread starts" : "no thread can start");
        std::mutex mutex;
        std::vector<std::pair<std::string, bool>> statements;  // the text, and whether on the GUI thread
        vx::detail::statementWatch() = [&](std::string_view sql) {
            const std::lock_guard lock(mutex);
            statements.emplace_back(std::string(sql), vx::detail::onGuiThread());
        };
        std::optional<vxtest::ThreadStartCheck> refuse;
        if (!c.threadStarts)
            refuse.emplace(vxtest::refuseThreadStart);
        win->deletionSlice = 2;
        vx::DialogScript::start({vx::DialogScript::Reply::ok()});
        select(c.selected);
        press();
        vx::detail::statementWatch() = nullptr;
        refuse.reset();

        int deletes = 0, commits = 0, onGuiThread = 0;
        for (const auto& [sql, gui] : statements) {
            const bool deletion = sql.starts_with("DELETE FROM paths") || sql.find("vx_gone") != std::string::npos;
            deletes += sql.starts_with("DELETE FROM paths");
            commits += sql == "COMMIT";
            onGuiThread += gui && (deletion || sql == "COMMIT" || sql == "BEGIN");
        }
        EXPECT_GT(deletes, 2);
        EXPECT_GT(commits, 2);
        if (c.threadStarts)
            EXPECT_EQ(onGuiThread, 0);
        else
            EXPECT_GT(onGuiThread, 0);
        EXPECT_EQ(status(), "2 of 2 selected records deleted.");
        EXPECT_EQ(shownNames(), c.left);
        EXPECT_TRUE(vxtest::messageTexts().empty());
    }
    EXPECT_EQ(pathRows(cat), (std::vector<std::string>{
                                 "/r/|say ::/UV/::hi::/UV/::|1",
                                 "/r/dir::/AP/::x/sub/|deep|1",  // below a subfolder: stays
                                 "/r/|O::/AP/::Brien 100::/PE/::.txt|2",
                             }));
}

// The deletion knows its tab's list by the rows taken from it, never by its address: a
// tab closed while the deletion runs, and another opened in the very memory its list
// had held, keeps its rows and its status.
TEST_F(TabsDeletionTest, TabsDeletionLeavesATabOpenedWhereItsListLayAlone) {
    enterDiskOne();
    vx::tablistbox* newList = nullptr;
    std::string newStatus;
    win->deletionSlice = 2;
    win->afterDeletionSlice = [&] {
        if (newList)
            return;
        const void* old = list;
        vxtest::reuseAddressOnce(old, sizeof(vx::tablistbox));
        win->strip().removeTab(0);
        // The closed tab's list is freed on the window's next turn, its view after it.
        QCoreApplication::sendPostedEvents(vx::detail::frameWidget(*win), QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        newList = &win->list(win->openTab("browse"));
        vxtest::stopReusingAddresses();
        ASSERT_EQ(static_cast<const void*>(newList), old);
        list = newList;
        win->getDisksList(cat, *newList);
        newList->listedPath = "C.vrx<::1::>/r/<::2::>";
        newStatus = status();
    };
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    select({"O'Brien 100%.txt", "keep"});
    press();
    ASSERT_NE(newList, nullptr);
    EXPECT_EQ(status(), newStatus);
    EXPECT_EQ(newList->ListCount(), 3);
    EXPECT_EQ(newList->Cell(1, 0), "Disk one");
    EXPECT_TRUE(vxtest::messageTexts().empty());
}

// A catalogue that another connection takes while the deletion runs: a reader (the
// deletion's writes are refused, reads still go) or a writer holding it (nothing can be
// read either). The user reads how many of the selected records were deleted, and the
// list shows what the catalogue holds at once, without reading it: the deleted rows are
// gone from it, in whatever order a sort during the deletion left them, and the records
// not deleted stay selected, so that pressing again deletes the rest. Thousands of
// rows, deleted in slices, with a sort of the list between two of them.
TEST_F(TabsDeletionTest, TabsDeletionRefusedPartWayTellsWhatWent) {
    constexpr int kMany = 8000;
    {
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.BeginTransaction());
        for (int i = 0; i < kMany; ++i)
            ASSERT_TRUE(db.SQLExecute("insert into paths values('/r/', ?, 0, 1)", {"n" + std::to_string(i)}));
        ASSERT_TRUE(db.Commit());
    }
    const std::vector<std::string> fixtureRows = {"O'Brien 100%.txt", "say \"hi\"", "dir'x", "Shown", "keep"};
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "a writer holds the catalogue" : "a reader holds the catalogue");
        {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("DELETE FROM paths WHERE name GLOB 'n[0-9]*'"));
            ASSERT_TRUE(db.BeginTransaction());
            for (int i = 0; i < kMany; ++i)
                ASSERT_TRUE(db.SQLExecute("insert into paths values('/r/', ?, 0, 1)", {"n" + std::to_string(i)}));
            ASSERT_TRUE(db.Commit());
        }
        win->getDisksList(cat, *list);
        win->captureBrowse = false;
        list->setListIndex(1);
        win->tmpField_DoubleClick(*list);
        waitForThreads();
        ASSERT_EQ(list->ListCount(), kMany + 6);
        // Selected as the user selects them, a stretch at a time (one row at a time would
        // cost the toolkit's selection the square of the rows).
        list->setListIndex(-1);
        list->refresh();
        auto& view = *static_cast<QTableView*>(vx::detail::widgetOf(*list));
        for (int r = 0; r < list->ListCount();) {
            if (!list->Cell(r, 0).starts_with("n")) {
                ++r;
                continue;
            }
            const int first = r;
            while (r < list->ListCount() && list->Cell(r, 0).starts_with("n"))
                ++r;
            view.selectionModel()->select(QItemSelection(view.model()->index(first, 0), view.model()->index(r - 1, 0)),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        ASSERT_EQ(list->SelCount(), kMany);

        vx::SqlDatabase other;
        other.DatabaseFile(cat);
        ASSERT_TRUE(other.Connect());
        std::unique_ptr<vx::RecordSet> reading;
        std::vector<std::string> progress, sortedNames;
        int slices = 0;
        win->deletionSlice = 2000;
        win->afterDeletionSlice = [&] {
            progress.push_back(status());
            if (++slices == 1) {
                // The user sorts the list the other way meanwhile.
                list->setSortedColumn(0);
                list->setColumnSortDirection(0, -1);
                list->Sort();
                sortedNames = shownNames();
            } else if (slices == 2) {
                // From now on the catalogue refuses every change.
                if (writer) {
                    ASSERT_TRUE(other.SQLExecute("BEGIN EXCLUSIVE"));
                } else {
                    reading = other.SQLSelect("SELECT name FROM paths");
                    ASSERT_TRUE(reading && !reading->Eof());
                }
            }
        };
        vx::resetBeepCount();
        vx::DialogScript::start({vx::DialogScript::Reply::ok()});
        EXPECT_FALSE(win->tmpField_KeyDown(*list, kCtrlDelete));
        EXPECT_TRUE(application->dbaction);
        waitForThreads();
        EXPECT_FALSE(application->dbaction);
        // The list, the messages and the status as the deletion left them, while the
        // other connection still holds the catalogue.
        const std::vector<std::string> shown = shownNames(), messages = vxtest::messageTexts();
        std::set<std::string> stillSelected;
        for (int r = 0; r < list->ListCount(); ++r)
            if (list->Selected(r))
                stillSelected.insert(list->Cell(r, 0));
        EXPECT_EQ(list->listedPath, "C.vrx<::1::>/r/<::2::>");
        EXPECT_EQ(vx::beepCount(), 1);
        reading.reset();
        if (writer) {
            ASSERT_TRUE(other.SQLExecute("ROLLBACK"));
        }
        other.Close();

        std::set<std::string> left;
        for (const std::string& row : pathRows(cat))
            if (row.starts_with("/r/|n"))
                left.insert(row.substr(4, row.size() - 6));
        const std::size_t gone = kMany - left.size();
        ASSERT_GT(gone, 0u);
        ASSERT_LT(gone, std::size_t(kMany));
        const std::string outcome =
            std::to_string(gone) + " of " + std::to_string(kMany) + " selected records deleted.";
        EXPECT_EQ(messages, std::vector<std::string>{"C.vrx: database is locked\n" + outcome});
        EXPECT_EQ(status(), outcome);
        // Progress was shown after each slice, rising.
        ASSERT_EQ(progress.size(), 2u);
        EXPECT_EQ(progress[0].rfind("Deleting selected records ... ", 0), 0u) << progress[0];
        EXPECT_LT(progress[0], progress[1]);
        // The list: the rows still in the catalogue, in the order the sort gave them, the
        // records not deleted selected and nothing else.
        std::vector<std::string> expected;
        for (const std::string& name : sortedNames)
            if (!name.starts_with("n") || left.count(name))
                expected.push_back(name);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(stillSelected, left);

        // Once the other connection has let go, the same key deletes the rest.
        win->afterDeletionSlice = nullptr;
        vx::DialogScript::start({vx::DialogScript::Reply::ok()});
        press();
        EXPECT_TRUE(vxtest::messageTexts().empty());
        EXPECT_EQ(status(), std::to_string(left.size()) + " of " + std::to_string(left.size()) +
                                " selected records deleted.");
        std::vector<std::string> rest = shownNames();
        std::sort(rest.begin(), rest.end());
        std::vector<std::string> fixture = fixtureRows;
        std::sort(fixture.begin(), fixture.end());
        EXPECT_EQ(rest, fixture);
        EXPECT_EQ(pathRows(cat).size(), 10u);
        list->setSortedColumn(0);
        list->setColumnSortDirection(0, 1);
    }
}

TEST_F(TabsDeletionTest, TabsDiskDeletionBindsTheNumber) {
    const std::vector<std::string> all = pathRows(cat);
    // A crafted number in the list deletes nothing at all.
    list->setCell(2, 2, "2 OR 1=1");
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    list->setListIndex(2);
    press();
    ASSERT_EQ(cautions(), 1);
    EXPECT_EQ(vx::DialogScript::shown()[0].text,
              "Are you sure you want to delete disk Disk two and all its records?");
    EXPECT_EQ(pathRows(cat), all);
    ASSERT_EQ(list->ListCount(), 3);  // rebuilt from the catalogue

    // Cancel: nothing goes, the list is rebuilt all the same.
    vx::DialogScript::start({vx::DialogScript::Reply::cancel()});
    list->setCell(2, 0, "changed");
    list->setListIndex(2);
    press();
    EXPECT_EQ(list->Cell(2, 0), "Disk two");
    EXPECT_EQ(pathRows(cat), all);

    // OK on disk two: its records and its row go, disk one stays whole.
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    list->setListIndex(2);
    press();
    ASSERT_EQ(list->ListCount(), 2);
    EXPECT_EQ(list->Cell(1, 0), "Disk one");
    const std::vector<std::string> left = pathRows(cat);
    EXPECT_EQ(left.size(), all.size() - 1);
    for (const std::string& row : left)
        EXPECT_TRUE(row.ends_with("|1")) << row;
}

// The disk an import makes for records whose disk's line it never read (the file lacks
// it, or the import was stopped before it came) is a disk like the listed ones: a
// double-click opens it to its records, each folder below it too, and Control+Delete
// deletes it with them; the imported disk beside it stays.
TEST_F(TabsDeletionTest, TabsADiskMadeByAnImportOpensToItsRecordsAndIsDeletedWithThem) {
    auto rec = [](const std::string& ppath, const std::string& name, int itype, int disk) {
        return "\t\t<record ppath=\"" + ppath + "\" name=\"" + name + "\" itype=\"" + std::to_string(itype) +
               "\" disk=\"" + std::to_string(disk) +
               "\" size=\"1\" dcr=\"2\" dmd=\"3\" vis=\"1\" mt=\" \" mc=\" \"/>\n";
    };
    const std::string kept = "\t\t<drecord disk=\"1\" dname=\"kept\" dtype=\"1\" dd=\"/\" dpath=\"/kept/\"/>\n" +
                             rec("/kept/", "k", 0, 1);
    struct Case {
        const char* label;
        std::string records;  // of disk 7, whose line the file lacks
        bool stopped;         // disk 7's line follows its records; the import stops before it
        std::string dd, dpath;
        std::vector<std::string> root;  // what the disk shows when opened
        std::string folder;             // a folder opened from there
        std::vector<std::string> inside;
    };
    const std::vector<Case> cases = {
        {"paths divided by /", rec("/home/u/G/", "a", 0, 7) + rec("/home/u/G/", "sub", 1, 7) +
                                   rec("/home/u/G/sub/", "deep", 0, 7),
         false, "/", "/home/u/G/", {"a", "sub"}, "sub", {"deep"}},
        {"a deeper record first", rec("/home/u/G/sub/", "deep", 0, 7) + rec("/home/u/G/", "sub", 1, 7) +
                                      rec("/home/u/G/", "a", 0, 7),
         false, "/", "/home/u/G/", {"sub", "a"}, "sub", {"deep"}},
        {"paths divided by :", rec("Old:", "F", 1, 7) + rec("Old:F:", "x", 0, 7), false, ":", "Old:", {"F"}, "F",
         {"x"}},
        {"paths divided by a backslash", rec("C:\\G\\", "F", 1, 7) + rec("C:\\G\\F\\", "x", 0, 7), false, "\\",
         "C:\\G\\", {"F"}, "F", {"x"}},
        {"escaped characters in the folder", rec("/it::/AP/::s 50::/PE/::/", "F", 1, 7) +
                                                 rec("/it::/AP/::s 50::/PE/::/F/", "x", 0, 7),
         false, "/", "/it's 50%/", {"F"}, "F", {"x"}},
        {"stopped before the disk's line", rec("/s/", "F", 1, 7) + rec("/s/F/", "x", 0, 7), true, "/", "/s/", {"F"},
         "F", {"x"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "made" + std::to_string(n) + ".vrx";
        const vx::FileItem made = makeCatalogue(name, {}, {});
        const fs::path xml = dir / ("made" + std::to_string(n++) + ".xml");
        std::string lines = "<database version=\"2\">\n" + kept + c.records;
        if (c.stopped)
            lines += "\t\t<drecord disk=\"7\" dname=\"late\" dtype=\"1\" dd=\"/\" dpath=\"/late/\"/>\n";
        vxtest::writeFile(xml, lines + "</database>\n");
        vx::DialogScript::start();
        auto ip = std::make_shared<vx::imPorter>();
        int records = 0;
        const int stopAt = static_cast<int>(std::count(c.records.begin(), c.records.end(), '\n')) + 1;
        if (c.stopped)
            vx::detail::statementWatch() = [&](std::string_view sql) {
                if (sql.starts_with("INSERT INTO") && sql.find("paths") != std::string_view::npos &&
                    ++records == stopAt)
                    ip->stopper = true;
            };
        ip->piXdatabase = made;
        ip->inputFile = *vx::FileItem::forPath(xml.string());
        ip->Run();
        waitForThreads();
        vx::detail::statementWatch() = nullptr;
        ASSERT_EQ(ip->completed, !c.stopped);

        const std::string label = "Disk 7 (missing from the imported file)";
        win->getDisksList(made, *list);
        ASSERT_EQ(list->ListCount(), 3);
        const int row = list->Cell(1, 0) == label ? 1 : 2;
        ASSERT_EQ(list->Cell(row, 0), label);
        EXPECT_EQ(list->Cell(row, 1), c.dd);
        EXPECT_EQ(list->Cell(row, 7), c.dpath);

        win->captureBrowse = false;
        list->setListIndex(row);
        win->tmpField_DoubleClick(*list);
        waitForThreads();
        EXPECT_EQ(shownNames(), c.root);
        select({c.folder});
        win->tmpField_DoubleClick(*list);
        waitForThreads();
        EXPECT_EQ(shownNames(), c.inside);

        win->getDisksList(made, *list);
        vx::DialogScript::start({vx::DialogScript::Reply::ok()});
        list->setListIndex(row);
        press();
        EXPECT_EQ(cautions(), 1);
        EXPECT_EQ(list->ListCount(), 2);
        EXPECT_EQ(list->Cell(1, 0), "kept");
        EXPECT_EQ(pathRows(made), std::vector<std::string>{"/kept/|k|1"});
    }
}

// Disk numbers above 2^31 are carried whole from the disk list and from a search hit
// into the browse steps and the record deletion. The disks share their root folder, so
// that a number cut to 32 bits would list, and delete, rows of the same names on disk
// 2147483647; a number no 64-bit integer holds opens nothing rather than another disk.
TEST_F(TabsDeletionTest, TabsDisksNumberedAbove32BitsAreBrowsedAndDeletedByTheirOwnNumber) {
    struct Case {
        std::string label;
        std::int64_t disk;
        int row;  // in the disk list, which is in number order
    };
    const std::vector<Case> cases = {
        {"High", 2147483653, 2},
        {"Top", std::numeric_limits<std::int64_t>::max(), 3},
        {"Low", 2147483647, 1},
    };
    std::vector<DiskRow> disks;
    std::vector<PathRow> paths;
    for (const Case& c : cases) {
        disks.push_back({c.disk, c.label, c.label, 1, "/", "/r/"});
        for (const PathRow& r : std::initializer_list<PathRow>{{"/r/", "common.txt", 0, c.disk},
                                                               {"/r/", "only " + c.label, 0, c.disk},
                                                               {"/r/", "sub", 1, c.disk},
                                                               {"/r/sub/", "in " + c.label, 0, c.disk}})
            paths.push_back(r);
    }
    const vx::FileItem big = makeCatalogue("Big.vrx", disks, paths);
    application->databases.push_back(big);  // catalogue 1 in a hit's tag
    win->captureBrowse = false;

    std::vector<std::string> left = pathRows(big);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        win->getDisksList(big, *list);
        ASSERT_EQ(list->Cell(c.row, 0), c.label);
        list->setListIndex(c.row);
        win->tmpField_DoubleClick(*list);
        waitForThreads();
        EXPECT_EQ(list->b_diskNumero, c.disk);
        EXPECT_EQ(shownNames(), (std::vector<std::string>{"common.txt", "only " + c.label, "sub"}));

        // The record goes from this disk alone.
        vx::DialogScript::start({vx::DialogScript::Reply::ok()});
        select({"common.txt"});
        press();
        EXPECT_EQ(status(), "1 of 1 selected records deleted.");
        std::erase(left, "/r/|common.txt|" + std::to_string(c.disk));
        EXPECT_EQ(pathRows(big), left);

        // A hit in the disk's folder opens that folder, as the search tags it.
        win->openTab("search");
        vx::tablistbox& search = win->list(win->strip().tabCount());
        const int r = search.AddRow("in " + c.label);
        search.setCell(r, 8, "/r/sub/");
        search.setCellTag(r, 8,
                          vx::locationTag(1, "Big.vrx", std::to_string(c.disk),
                                          vx::DiskRecord{"1", c.label, c.label, "/r/", "/"}));
        search.setListIndex(r);
        search.chooseContextMenuItem(search.requestContextMenu(0, 0).items()[0]);
        waitForThreads();
        vx::tablistbox& opened = win->list(win->strip().tabCount());
        EXPECT_EQ(opened.listedPath, "Big.vrx<::1::>/r/<::2::>sub/");
        ASSERT_EQ(opened.ListCount(), 2);
        EXPECT_EQ(opened.Cell(1, 0), "in " + c.label);
    }

    // A number beyond 64 bits (stored as a real) names no disk a step can list: its row
    // and a hit on it open nothing, where a number held at the end of a range would open
    // the disk that has it.
    {
        vx::SqlDatabase db;
        db.DatabaseFile(big);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("INSERT INTO disks VALUES (1e19, 'Far', 'Far', 1, '/', '/r/')"));
        ASSERT_TRUE(db.SQLExecute("INSERT INTO paths VALUES ('/r/', 'far.txt', 0, 1e19)"));
        db.Close();
    }
    win->getDisksList(big, *list);
    ASSERT_EQ(list->ListCount(), 5);
    ASSERT_EQ(list->Cell(4, 0), "Far");
    const std::string farNumber = list->Cell(4, 2);
    vx::resetBeepCount();
    win->browseStarts.clear();
    list->setListIndex(4);
    win->tmpField_DoubleClick(*list);
    waitForThreads();
    EXPECT_TRUE(win->browseStarts.empty());
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_EQ(list->listedPath, "Big.vrx<::1::><::2::>");

    win->openTab("search");
    vx::tablistbox& search = win->list(win->strip().tabCount());
    const int r = search.AddRow("far.txt");
    search.setCell(r, 8, "/r/");
    search.setCellTag(r, 8, vx::locationTag(1, "Big.vrx", farNumber, vx::DiskRecord{"1", "Far", "Far", "/r/", "/"}));
    search.setListIndex(r);
    search.chooseContextMenuItem(search.requestContextMenu(0, 0).items()[0]);
    waitForThreads();
    EXPECT_TRUE(win->browseStarts.empty());
    EXPECT_TRUE(win->list(win->strip().tabCount()).listedPath.empty());
}

TEST_F(TabsDeletionTest, TabsDeleteKeyIsIgnoredWhereItMeansNothing) {
    const std::vector<std::string> all = pathRows(cat);
    vx::DialogScript::start({vx::DialogScript::Reply::ok(), vx::DialogScript::Reply::ok()});
    // The ".." row of a disk list, with disk rows selected too.
    list->setSelected(1, true);
    list->setSelected(0, true);
    ASSERT_EQ(list->ListIndex(), 0);
    press();
    // Delete without Control (Backspace alone goes up a level), Control with another key.
    list->setListIndex(1);
    press(vx::KeyEvent{"\x7f", vx::Keyboard::kDelete, false, false, false});
    press(vx::KeyEvent{"x", 7, false, false, true});
    // The catalogue list has no catalogue to delete from.
    win->getDatabasesinList(*list);
    list->setListIndex(0);
    press();
    // A search tab never deletes.
    win->openTab("search");
    vx::tablistbox& search = win->list(2);
    search.AddRow("x");
    search.setListIndex(0);
    EXPECT_FALSE(win->tmpField_KeyDown(search, kCtrlDelete));
    EXPECT_EQ(cautions(), 0);
    EXPECT_EQ(pathRows(cat), all);
}

TEST_F(TabsDeletionTest, TabsRefusedDeletionIsToldAndDeletesNothing) {
    enterDiskOne();
    const std::vector<std::string> all = pathRows(cat);
    // Another connection reading the catalogue: it refuses every change.
    vx::SqlDatabase reader;
    reader.DatabaseFile(cat);
    ASSERT_TRUE(reader.Connect());
    auto reading = reader.SQLSelect("SELECT name FROM paths");
    ASSERT_TRUE(reading && !reading->Eof());
    const auto messages = [] { return vxtest::messageTexts(); };

    // Records: the deletion is a database job from the key press to its end.
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    select({"O'Brien 100%.txt", "dir'x"});
    EXPECT_FALSE(win->tmpField_KeyDown(*list, kCtrlDelete));
    EXPECT_TRUE(application->dbaction);
    EXPECT_TRUE(application->Event_CancelClose());  // the application does not close under it
    waitForThreads();
    EXPECT_FALSE(application->dbaction);
    EXPECT_EQ(messages(), std::vector<std::string>{"C.vrx: database is locked\n0 of 2 selected records deleted."});
    EXPECT_EQ(vx::beepCount(), 2);  // the refused close, the refused deletion
    EXPECT_EQ(pathRows(cat), all);
    EXPECT_EQ(list->ListCount(), 6);

    // A disk: both statements refused, the list rebuilt as it is.
    win->getDisksList(cat, *list);
    vx::resetBeepCount();
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    list->setListIndex(2);
    press();
    EXPECT_EQ(messages(), std::vector<std::string>{"C.vrx: database is locked"});
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_EQ(pathRows(cat), all);
    EXPECT_EQ(list->ListCount(), 3);

    // Once the reader has gone the same deletion goes through, silently.
    reading->Close();
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    list->setListIndex(2);
    press();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(list->ListCount(), 2);
}

// Browsing a catalogue reads its index on a thread of its own; a deletion pressed while
// that read still holds the catalogue (seconds on a big one) must go through all the
// same, for records and for a whole disk.
TEST_F(TabsDeletionTest, TabsDeletionGoesThroughWhileTheBrowseIndexIsRead) {
    {
        // Rows enough that reading the index takes a while.
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.BeginTransaction());
        for (int i = 0; i < 200000; ++i)
            ASSERT_TRUE(db.SQLExecute("insert into paths values('/s/bulk/', ?, 0, 2)", {"f" + std::to_string(i)}));
        ASSERT_TRUE(db.Commit());
    }
    enterDiskOne();
    // Waits until the index's own thread is inside its read of the catalogue, reading it
    // again where it is already done: another connection then cannot take the catalogue.
    vx::SqlDatabase probe;
    probe.DatabaseFile(cat);
    ASSERT_TRUE(probe.Connect());
    const auto indexReads = [&] {
        vx::BrowseIndexes& indexes = application->browseIndexes();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!probe.SQLExecute("BEGIN EXCLUSIVE"))
                return probe.busy();
            probe.SQLExecute("ROLLBACK");
            // No read under way: start one, again where the last one is done, and give
            // its thread a moment to begin.
            if (indexes.ready(cat.NativePath())) {
                indexes.forget(cat.NativePath());
                indexes.ready(cat.NativePath());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };

    vx::DialogScript::start({vx::DialogScript::Reply::ok(), vx::DialogScript::Reply::ok()});
    select({"keep"});
    ASSERT_TRUE(indexReads());
    press();
    EXPECT_EQ(vxtest::messageTexts(), std::vector<std::string>{});
    EXPECT_EQ(list->ListCount(), 5);
    const std::vector<std::string> rows = pathRows(cat);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "/r/|keep|1"), 0);
    EXPECT_EQ(rows.size(), 200000u + 9u);

    win->getDisksList(cat, *list);
    list->setListIndex(2);  // disk two, with the bulk of the rows
    ASSERT_TRUE(indexReads());
    press();
    EXPECT_EQ(vxtest::messageTexts(), std::vector<std::string>{});
    EXPECT_EQ(list->ListCount(), 2);
    EXPECT_EQ(pathRows(cat).size(), 8u);
}

// The program asked to end (SIGTERM, the end of the session) while a deletion runs: the
// deletion ends at its next slice as a refused one ends, without a beep or a message: the
// records deleted stay deleted, their rows leave the list, the status says how many went;
// then the program closes. Whether the statements run on a thread of their own or, when
// none can start, on the window's thread.
class TabsDeletionEndingTest : public TabsDeletionTest, public testing::WithParamInterface<bool> {};

TEST_P(TabsDeletionEndingTest, TabsDeletionEndsAtItsNextSliceWhenTheProgramIsAskedToEnd) {
    const bool threadStarts = GetParam();
    enterDiskOne();
    application->browseIndexes().forget(cat.NativePath());
    std::optional<vxtest::ThreadStartCheck> refuse;
    if (!threadStarts)
        refuse.emplace(vxtest::refuseThreadStart);
    // Rows 1 and 2 of the table go in the first slice; "keep" (row 9) would go in the fifth.
    win->deletionSlice = 2;
    win->afterDeletionSlice = [&] { application->terminate(); };
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    select({"O'Brien 100%.txt", "say \"hi\"", "keep"});
    press();
    refuse.reset();
    EXPECT_EQ(pathRows(cat), (std::vector<std::string>{
                                 "/r/|dir::/AP/::x|1",
                                 "/r/dir::/AP/::x/|inner|1",
                                 "/r/dir::/AP/::x/|sub|1",
                                 "/r/dir::/AP/::x/sub/|deep|1",
                                 "/r/|Shown::/::real::/PE/::name|1",
                                 "/r/real::/PE/::name/|x|1",
                                 "/r/|keep|1",
                                 "/r/|O::/AP/::Brien 100::/PE/::.txt|2",
                             }));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"dir'x", "Shown", "keep"}));
    EXPECT_EQ(status(), "2 of 3 selected records deleted.");
    EXPECT_TRUE(vxtest::messageTexts().empty());
    EXPECT_EQ(vx::beepCount(), 0);
    EXPECT_TRUE(vxtest::waitFor([&] { return application->closing(); }, 10));
}

INSTANTIATE_TEST_SUITE_P(Statements, TabsDeletionEndingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnAThreadOfTheirOwn" : "OnTheWindowsThread";
                         });

// A tab closed while the deletion still reads the selected rows out of its list: the
// list hands over the rows not yet read before it goes, and the whole selection confirmed
// is deleted.
TEST_F(TabsDeletionTest, TabsDeletionWhoseTabClosesWhileItReadsTheRowsDeletesThemAll) {
    constexpr int kMany = 25'000;  // more than one stretch of reading
    const vx::FileItem big = makeCatalogue("Big.vrx", {{1, "r", "Disk one", 1, "/", "/r/"}}, {{"/s/", "other", 0, 1}});
    {
        vx::SqlDatabase db;
        db.DatabaseFile(big);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                                  "INSERT INTO paths SELECT '/r/', 'n' || i, 0, 1 FROM n",
                                  {std::int64_t{kMany}}));
    }
    application->databases.push_back(big);
    win->getDisksList(big, *list);
    win->captureBrowse = false;
    list->setListIndex(1);
    win->tmpField_DoubleClick(*list);
    waitForThreads();
    ASSERT_EQ(list->ListCount(), kMany + 1);
    list->refresh();
    auto& view = *static_cast<QTableView*>(vx::detail::widgetOf(*list));
    view.selectionModel()->select(QItemSelection(view.model()->index(1, 0), view.model()->index(kMany, 0)),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(list->SelCount(), kMany);

    // The tab closes on the turn after the deletion's first, which read one stretch.
    const std::string before = status();
    auto closer = vxtest::startThread([&] {
        vx::waitUntil([&] { return status() != before; });
        win->strip().removeTab(0);
        list = nullptr;
    });
    vxtest::TimeSlice slice(std::chrono::microseconds(1));
    vx::DialogScript::start({vx::DialogScript::Reply::ok()});
    EXPECT_FALSE(win->tmpField_KeyDown(*list, kCtrlDelete));
    waitForThreads();
    slice.restore();
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(pathRows(big), std::vector<std::string>{"/s/|other|1"});
    EXPECT_TRUE(vxtest::messageTexts().empty());
}
