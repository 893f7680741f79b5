/*
 * Drives browserE steps against the fixture's owner window and its tablistbox. After each step it
 * checks the listed position text, the column 0 names, the count in the status line, the stop
 * button, the browsing flag and one call of the owner's mothers count. atDisk sets up the list as
 * the disk row would, and step starts a browseStep, hands it to the list and runs it to its end,
 * so atDisk comes before a disk's steps. Other tests take the failure paths (missing, busy or
 * damaged catalogues, a failed parent lookup, a stop), the position and count helpers, the eMsgsW
 * error-report window, and lists made from a set template.
 */
#include "EngineFixture.h"

#include "engines/browserE.h"
#include "engines/eMsgsW.h"
#include "store/BrowseIndex.h"
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/WindowAccessor.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include <chrono>

namespace enginetest {
namespace {

class BrowseTest : public EngineTest {
protected:
    // Reports are appended to an open eMsgsW, so closing it here keeps one test's error log out of
    // the next.
    void TearDown() override {
        if (auto w = vx::existingInstance<vx::eMsgsW>())
            w->close();
        EngineTest::TearDown();
    }

    // Enters a disk as the window does from the disk row.
    void atDisk(const vx::FileItem& catalogue, int disk, const std::string& dd, const std::string& root) {
        vx::tablistbox& l = *owner->list;
        // Eight columns, because the row cells fill columns 0 to 7 with column 7 holding the path.
        l.setColumnCount(8);
        l.b_brwDatabase = catalogue;
        // The disk-list level of this catalogue: the position the window holds when a disk row is
        // entered.
        l.listedPath = catalogue.Name() + "<::1::><::2::>";
        l.b_diskNumero = disk;
        l.b_diskDD = dd;
        l.b_root = root;
    }

    // Starts a step as the window's browse navigation does and runs it to its end.
    std::shared_ptr<vx::browserE> step(const std::string& phrase, bool isroot, bool isnewpath,
                                       const std::string& item = "") {
        vx::tablistbox& l = *owner->list;
        // The window's setup for a step: the list owns the step, the stop button shows and
        // browsing is set. Each step's end is checked for undoing the last two.
        auto b = browseStep(phrase, isroot, isnewpath, item);
        l.w_browser = b;
        owner->stopButton->setVisible(true);
        l.browsing = true;
        runToEnd(b);
        return b;
    }
};

struct Step {
    std::string what;
    // Copied into b_isGoToParent before the step.
    bool goToParent;
    std::string presetPosition;  // set by the window before the step ("" keeps it)
    std::string phrase;
    bool isroot, isnewpath;
    std::string item;
    // The listedPath expected once the step ends.
    std::string position;
    // Column 0 as expected, parent row first, so the item count is one less than the size.
    std::vector<std::string> names;
};

TEST_F(BrowseTest, PositionTransitionsOnColonAndSlashDisks) {
    const vx::FileItem a = catalogueA();
    // The parent row's text, always first in a listing.
    const std::string P = "..:<--";
    struct Disk {
        int number;
        std::string dd, root;
        std::vector<Step> steps;
    };
    // The same seven kinds of step on a ":" disk and on a "/" disk. The steps run in order and
    // each starts from the position the last one left.
    const std::vector<Disk> disks = {
        {1, ":", "Backup:",
         {
             {"enter the disk", false, "", "Backup:", true, true, "", "A.vrx<::1::>Backup:<::2::>", {P, "Users"}},
             {"enter a folder", false, "", "Backup:Users:", false, true, "Users", "A.vrx<::1::>Backup:<::2::>Users:",
              {P, "O'Brien 100% sunset.txt", "joe", "foreign", "link \"x\""}},
             {"enter an empty folder", false, "", "Backup:Users:joe:", false, true, "joe",
              "A.vrx<::1::>Backup:<::2::>Users:joe:", {P}},
             {"go up to a folder", true, "", "Backup:Users:", true, true, "", "A.vrx<::1::>Backup:<::2::>Users:",
              {P, "O'Brien 100% sunset.txt", "joe", "foreign", "link \"x\""}},
             {"go up to the root", true, "", "Backup:", true, true, "", "A.vrx<::1::>Backup:<::2::>", {P, "Users"}},
             {"a path-menu level", true, "", "Backup:Users:joe:", false, false, "",
              "A.vrx<::1::>Backup:<::2::>Users:joe:", {P}},
             {"a hit's folder", true, "A.vrx<::1::>Backup:<::2::>Users", "Backup:Users:", false, true, "",
              "A.vrx<::1::>Backup:<::2::>Users:", {P, "O'Brien 100% sunset.txt", "joe", "foreign", "link \"x\""}},
         }},
        {2, "/", "/home/joe/",
         {
             {"enter the disk", false, "", "/home/joe/", true, true, "", "A.vrx<::1::>/home/joe/<::2::>", {P, "docs"}},
             {"enter a folder", false, "", "/home/joe/docs/", false, true, "docs", "A.vrx<::1::>/home/joe/<::2::>docs/",
              {P, "Sunset", "\xC3\x84rger.txt", "\xC3\xA4rger.txt", "sub"}},
             {"enter a subfolder", false, "", "/home/joe/docs/sub/", false, true, "sub",
              "A.vrx<::1::>/home/joe/<::2::>docs/sub/", {P, "inner"}},
             // The window's go-up phrase for a "/" disk doubles the divider; the run cleans it.
             {"go up to a folder", true, "", "/home/joe//docs/", true, true, "", "A.vrx<::1::>/home/joe/<::2::>docs/",
              {P, "Sunset", "\xC3\x84rger.txt", "\xC3\xA4rger.txt", "sub"}},
             {"go up to the root", true, "", "/home/joe//", true, true, "", "A.vrx<::1::>/home/joe/<::2::>", {P, "docs"}},
             {"a path-menu level", true, "", "/home/joe/docs/sub/", false, false, "",
              "A.vrx<::1::>/home/joe/<::2::>docs/sub/", {P, "inner"}},
             {"a hit's folder", true, "A.vrx<::1::>/home/joe/<::2::>docs", "/home/joe/docs/", false, true, "",
              "A.vrx<::1::>/home/joe/<::2::>docs/", {P, "Sunset", "\xC3\x84rger.txt", "\xC3\xA4rger.txt", "sub"}},
         }},
    };
    for (const Disk& d : disks) {
        atDisk(a, d.number, d.dd, d.root);
        for (const Step& s : d.steps) {
            SCOPED_TRACE(d.dd + " disk: " + s.what);
            vx::tablistbox& l = *owner->list;
            l.b_isGoToParent = s.goToParent;
            // An empty preset keeps the previous step's position, so the steps of one disk chain.
            // A hit's folder is preset without its trailing divider.
            if (!s.presetPosition.empty())
                l.listedPath = s.presetPosition;
            const int mothers = owner->mothersCalls;
            step(s.phrase, s.isroot, s.isnewpath, s.item);
            EXPECT_EQ(l.listedPath, s.position);
            EXPECT_EQ(column0(), s.names);
            // names always holds the parent row, so n never wraps. For example, {P, "Users"} gives
            // 1 and "1 item found", and {P} gives "0 items found".
            const std::size_t n = s.names.size() - 1;
            const std::string count = std::to_string(n) + (n == 1 ? " item found" : " items found");
            EXPECT_EQ(l.itemsInList, count);
            EXPECT_EQ(owner->status->text(), count);
            EXPECT_FALSE(owner->stopButton->visible());
            EXPECT_FALSE(l.browsing);
            EXPECT_EQ(owner->mothersCalls, mothers + 1);
            // The path menu was emptied before the window refilled it.
            EXPECT_EQ(owner->pathMenu->rowCount(), 1);
        }
    }
    // After every step has run, no lister flag and no database hold are left, and no message box
    // was raised.
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
    EXPECT_FALSE(application->dbaction);
    EXPECT_TRUE(messages().empty());
}

TEST_F(BrowseTest, GoingUpFindsTheParentFromTheStoredFoldersWhereAnEscapeCodeJoinsNames) {
    // Folders "a::" > "AP" > "::b" make the stored path "a::/AP/::b/", which also reads as
    // one folder "a'b"; "x'y" is such a folder.
    const vx::FileItem t = makeCatalogue("tok.vrx", true, {{1, "tok", "tok", 1, "/", "/tok/"}},
                                         {{"/tok/", "a::", 1, 1},
                                          {"/tok/a::/", "AP", 1, 1},
                                          {"/tok/a::/AP/", "::b", 1, 1},
                                          {"/tok/a::/AP/::b/", "inner", 0, 1},
                                          {"/tok/", "x::/AP/::y", 1, 1},
                                          {"/tok/x::/AP/::y/", "f", 0, 1}});
    vx::tablistbox& l = *owner->list;
    const std::string P = "..:<--";
    // The same walk runs with and without a browse index. With one, browsing waits until the index
    // for this file is ready.
    for (const bool withIndex : {false, true}) {
        SCOPED_TRACE(withIndex ? "browse index" : "no browse index");
        application->browseIndexes().setEnabled(withIndex);
        if (withIndex) {
            ASSERT_TRUE(vxtest::waitFor([&] { return application->browseIndexes().ready(t.NativePath()) != nullptr; }, 10));
        }
        atDisk(t, 1, "/", "/tok/");
        step("/tok/", true, true);
        // Builds the phrase the window would: the root, the current path read from listedPath,
        // then the name and "/".
        auto enter = [&](const std::string& n) {
            l.b_isGoToParent = false;
            step("/tok/" + vx::BrowsePosition::parse(l.listedPath).path + n + "/", false, true, n);
        };
        // The window's go-up phrase for a "/" disk: the root with a doubled divider, plus the path
        // of the parent that getParentPath works out from listedPath.
        auto up = [&] {
            l.b_isGoToParent = true;
            step("/tok//" + vx::BrowsePosition::parse(owner->getParentPath(l.listedPath, l)).path, true, true);
        };
        for (const char* n : {"a::", "AP", "::b"})
            enter(n);
        EXPECT_EQ(column0(), (std::vector<std::string>{P, "inner"}));
        up();
        // From "a::/AP/::b/", one step up lands on "a::/AP/". The parent is taken from the stored
        // folders, not from reading "::/AP/::" as a joined name.
        EXPECT_EQ(l.listedPath, "tok.vrx<::1::>/tok/<::2::>a::/AP/");
        EXPECT_EQ(column0(), (std::vector<std::string>{P, "::b"}));
        up();
        EXPECT_EQ(l.listedPath, "tok.vrx<::1::>/tok/<::2::>a::/");
        EXPECT_EQ(column0(), (std::vector<std::string>{P, "AP"}));
        up();
        EXPECT_EQ(l.listedPath, "tok.vrx<::1::>/tok/<::2::>");
        // A name's own escape code is never cut.
        enter("x::/AP/::y");
        EXPECT_EQ(column0(), (std::vector<std::string>{P, "f"}));
        up();
        EXPECT_EQ(l.listedPath, "tok.vrx<::1::>/tok/<::2::>");
        // The stored name "x::/AP/::y" shows as "x'y", while "a::" shows as it is.
        EXPECT_EQ(column0(), (std::vector<std::string>{P, "a::", "x'y"}));
    }
}

TEST_F(BrowseTest, AFolderListsItsOwnItemsOnlyNotADeeperFolderEndingTheSameWay) {
    const vx::FileItem a = catalogueA();
    atDisk(a, 1, ":", "Backup:");
    step("Backup:Users:", false, true, "Users");
    for (const std::string& name : column0())
        EXPECT_NE(name, "deep sunset");  // "Backup:Old:Backup:Users:"
    atDisk(a, 2, "/", "/home/joe/");
    step("/home/joe/docs/", false, true, "docs");
    for (const std::string& name : column0())
        EXPECT_NE(name, "copy sunset");  // "/home/joe/x/home/joe/docs/"
    // A row stored outside the disk's root still matches by its end.
    atDisk(a, 1, ":", "Backup:");
    step("Backup:Users:", false, true, "Users");
    // This checks that the row named "foreign" is among the listed names.
    EXPECT_NE(std::find(column0().begin(), column0().end(), "foreign"), column0().end());
}

TEST_F(BrowseTest, RowCellsForEachKindOfDiskAndCatalogue) {
    const vx::FileItem a = catalogueA();
    vx::tablistbox& l = *owner->list;
    atDisk(a, 1, ":", "Backup:");
    step("Backup:Users:", false, true, "Users");
    // The parent row plus the four items of "Users".
    ASSERT_EQ(l.ListCount(), 5);
    // The parent row takes the mother-folder picture and an empty tag.
    EXPECT_EQ(l.RowPicture(0), vx::iconMotherDIR());
    EXPECT_EQ(l.CellTag(0, 0), "");
    // O'Brien: a file on a ":" disk shows its own Mac type.
    EXPECT_EQ(l.RowPicture(1), vx::iconFile());
    EXPECT_EQ(l.CellTag(1, 1), "1");
    EXPECT_EQ(l.Cell(1, 2), "2.00 KB");
    // The size shows as "2.00 KB", while the tag keeps the stored 2048 for sorting.
    EXPECT_EQ(l.CellTag(1, 2), "2048");
    EXPECT_EQ(l.Cell(1, 3), "1904-01-02 00:00:00");
    // Dates are stored as seconds from 1904-01-01: 86400 shows as 1904-01-02 00:00:00, and at 352,
    // 100 shows as 00:01:40.
    EXPECT_EQ(l.CellTag(1, 3), "86400");
    // No creation date recorded (stored 0): an empty cell over the stored value.
    EXPECT_EQ(l.Cell(1, 4), "");
    EXPECT_EQ(l.CellTag(1, 4), "0");
    EXPECT_EQ(l.Cell(1, 5), "TEXT");
    EXPECT_EQ(l.Cell(1, 6), "ttxt");
    EXPECT_EQ(l.Cell(1, 7), "Backup:Users:");
    EXPECT_EQ(l.RowPicture(2), vx::iconFolder());
    // Nor a modification date: empty under Changed too, sorted by the stored 0.
    EXPECT_EQ(l.Cell(2, 3), "");
    EXPECT_EQ(l.CellTag(2, 3), "0");
    // The link: escaped texts come back, invisible.
    EXPECT_EQ(l.RowPicture(4), vx::iconAlias());
    EXPECT_EQ(l.CellTag(4, 1), "0");
    EXPECT_EQ(l.Cell(4, 5), "a'b");
    EXPECT_EQ(l.Cell(4, 6), "c%");

    // A "/" disk shows the disk's name in the type column; the stored name's second part
    // is the hidden file-system name.
    atDisk(a, 2, "/", "/home/joe/");
    step("/home/joe/docs/", false, true, "docs");
    ASSERT_GE(l.ListCount(), 2);
    EXPECT_EQ(l.Cell(1, 0), "Sunset");
    // The shown name differs from the tag, which holds "sunset.jpg".
    EXPECT_EQ(l.CellTag(1, 0), "sunset.jpg");
    EXPECT_EQ(l.Cell(1, 4), "1904-01-01 00:01:40");
    EXPECT_EQ(l.Cell(1, 5), "joe");
    EXPECT_EQ(l.Cell(1, 7), "/home/joe/docs/");

    // No optional columns, a backslash disk: only the name, picture and path.
    const vx::FileItem b = catalogueB();
    atDisk(b, 2, "\\", "C:\\");
    step("C:\\\\Data\\", false, true, "Data");  // a doubled backslash is cleaned first
    EXPECT_EQ(column0(), (std::vector<std::string>{"..:<--", "sunset dir"}));
    // Catalogue B has none of columns 1 to 6, so both cell and tag stay empty. The path in column
    // 7 is still written.
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(l.Cell(1, c), "") << c;
        EXPECT_EQ(l.CellTag(1, c), "") << c;
    }
    EXPECT_EQ(l.Cell(1, 7), "C:\\Data\\");
    EXPECT_EQ(l.listedPath, "B.vrx<::1::>C:\\<::2::>Data\\");
}

TEST_F(BrowseTest, StepsThatNeverReachTheirRowsKeepPositionCountAndRows) {
    const vx::FileItem a = catalogueA();
    atDisk(a, 1, ":", "Backup:");
    // The baseline: the disk's root with its single item "Users". Each failing case below must
    // leave it as it is.
    step("Backup:", true, true);
    vx::tablistbox& l = *owner->list;
    const std::vector<std::string> rows = column0();
    const std::string position = l.listedPath;
    ASSERT_EQ(owner->status->text(), "1 item found");

    // (A catalogue without its disks table lists its rows all the same; one without
    // paths does not.)
    const vx::FileItem noPaths = makeCatalogue("nopaths.vrx", true, {{1, "Backup", "l", 2, ":", "Backup:"}}, {});
    {
        vx::SqlDatabase db;
        db.DatabaseFile(noPaths);
        ASSERT_TRUE(db.Connect());
        // Dropped in a separate connection that closes at the brace, before the step opens the
        // file.
        ASSERT_TRUE(db.SQLExecute("drop table paths"));
    }
    // A file with a catalogue's extension whose content isn't a database.
    vxtest::writeFile(dir / "text.vrx", "just text");
    const vx::FileItem notDb = *vx::FileItem::forPath((dir / "text.vrx").string());
    struct Case {
        std::string what;
        std::optional<vx::FileItem> catalogue;
        bool dbBusy, browsing;
        std::vector<std::string> messages;
        std::string errorLine;
    };
    // errorLine is "\r", the file name, ":> ", a number and the database's text. Empty means no
    // error window may open.
    const std::vector<Case> cases = {
        {"catalogue gone", *vx::FileItem::forPath((dir / "gone.vrx").string()), false, true, {},
         "\rgone.vrx:> 14: unable to open database file"},
        {"not a database", notDb, false, true, {}, "\rtext.vrx:> 26: file is not a database"},
        {"no catalogue", std::nullopt, false, true, {}, ""},
        {"database busy", a, true, true, {}, ""},
        {"not browsing", a, false, false, {}, ""},
        {"no paths table", noPaths, false, true, {}, "\rnopaths.vrx:> 1: no such table: paths"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vx::DialogScript::start();
        // Reports append to an open window, so each case starts with none open and its error line
        // is checked alone.
        if (auto w = vx::existingInstance<vx::eMsgsW>())
            w->close();
        l.b_brwDatabase = c.catalogue;
        vx::BusyFlag::Share job;
        // The hold lives in job until the end of the loop body. The check after the step sees
        // whether the step left the hold as it found it.
        if (c.dbBusy)
            job = application->dbaction.hold();
        auto b = browseStep("Backup:Users:", false, true, "Users");
        owner->stopButton->setVisible(true);
        l.browsing = c.browsing;
        const int mothers = owner->mothersCalls;
        runToEnd(b);
        EXPECT_EQ(column0(), rows);
        EXPECT_EQ(l.listedPath, position);
        EXPECT_EQ(owner->status->text(), "1 item found");
        EXPECT_FALSE(owner->stopButton->visible());
        EXPECT_FALSE(l.browsing);
        // Even a step that lists nothing ends through the owner's mothers call once.
        EXPECT_EQ(owner->mothersCalls, mothers + 1);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_FALSE(vx::gfs::state().wListerInAction);
        EXPECT_EQ(static_cast<bool>(application->dbaction), c.dbBusy);
        auto w = vx::existingInstance<vx::eMsgsW>();
        if (!c.errorLine.empty()) {
            ASSERT_TRUE(w);
            EXPECT_EQ(w->errorDescEF().text(), asLog(c.errorLine));
            EXPECT_EQ(w->whoReports().text(), "search databases reported this error");
        } else {
            EXPECT_FALSE(w);
        }
    }
}

TEST_F(BrowseTest, ADamagedPageIsToldAndTheRowsReadBeforeItStay) {
    // A 5000-row catalogue whose paths table is damaged partway.
    const vx::FileItem damaged = damagedCopy(bigCatalogue("big.vrx", 5000), "paths");
    atDisk(damaged, 1, "/", "/big/");
    step("/big/d0/", false, true, "d0");
    vx::tablistbox& l = *owner->list;
    const int rows = l.ListCount();
    EXPECT_GT(rows, 2);
    // More than the parent row and one item, but fewer than the parent row plus all 5000, so
    // reading stopped at the damage and kept what it had.
    EXPECT_LT(rows, 5001);
    auto w = vx::existingInstance<vx::eMsgsW>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->errorDescEF().text(), asLog("\r" + damaged.Name() + ":> 11: database disk image is malformed"));
    EXPECT_EQ(w->whoReports().text(), "search databases reported this error");
    // The status counts the rows kept, less the parent row, and the position still moves into d0/.
    EXPECT_EQ(owner->status->text(), std::to_string(rows - 1) + " items found");
    EXPECT_EQ(vx::BrowsePosition::parse(l.listedPath).path, "d0/");
    EXPECT_TRUE(messages().empty());
}

// Tables that cannot be read as a step needs them: the database's words in the
// error-report window, as a search of the same file gives them, and no message box.
TEST_F(BrowseTest, TablesThatCannotBeReadAreToldAsTheDatabaseTellsThem) {
    struct Case {
        std::string damage;
        std::string told;
        std::vector<std::string> names;  // the rows listed; none: the step keeps its position
    };
    // A paths table without a name column lists nothing, and so does one gone missing. A missing
    // disks table alone still lists the root's rows.
    const std::vector<Case> cases = {
        {"DROP TABLE paths; CREATE TABLE paths(ppath, disk, itype); INSERT INTO paths VALUES('Backup:', 1, 1)",
         "no such column: name", {}},
        {"DROP TABLE disks", "no such table: disks", {vx::kParentRowText, "Users"}},
        {"DROP TABLE disks; ALTER TABLE paths RENAME TO gone", "no such table: paths", {}},
    };
    const vx::FileItem original = catalogueA();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        const std::string name = "damaged" + std::to_string(++n) + ".vrx";
        fs::copy_file(original.NativePath(), dir / name);
        const vx::FileItem a = *vx::FileItem::forPath((dir / name).string());
        {
            vx::SqlDatabase db;
            db.DatabaseFile(a);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute(c.damage));
        }
        vx::DialogScript::start();
        atDisk(a, 1, ":", "Backup:");
        vx::tablistbox& l = *owner->list;
        // Emptied first, so a step that lists nothing shows as an empty column 0 rather than
        // earlier rows.
        l.DeleteAllRows();
        step("Backup:", true, true);
        auto w = vx::existingInstance<vx::eMsgsW>();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->errorDescEF().text(), asLog("\r" + name + ":> 1: " + c.told));
        w->close();
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(column0(), c.names);
        // A step that listed nothing keeps the disk-list level the atDisk call set. One that
        // listed moves to the root.
        EXPECT_EQ(l.listedPath, name + (c.names.empty() ? "<::1::><::2::>" : "<::1::>Backup:<::2::>"));
        EXPECT_FALSE(l.browsing);
    }
}

TEST_F(BrowseTest, AStepThatFailsOutsideItsListingEndsTheTabsStepAndIsLoggedUnderItsName) {
    const vx::FileItem a = catalogueA();
    atDisk(a, 1, ":", "Backup:");
    step("Backup:Users:", false, true, "Users");
    vx::tablistbox& l = *owner->list;
    const std::string position = l.listedPath;
    // Zeroed so the single beep counted below is this step's.
    vx::resetBeepCount();

    // Going up asks the window for the parent position, which fails.
    owner->parentLookupFails = true;
    l.b_isGoToParent = true;
    // The failure is logged to stderr under the step's name, so stderr is captured around the
    // step.
    testing::internal::CaptureStderr();
    step("Backup:", true, true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(l.browsing);
    EXPECT_FALSE(owner->stopButton->visible());
    // The status shows "Browse step failed: " followed by the error's text, and the position stays
    // at Users:.
    EXPECT_EQ(owner->status->text(), "Browse step failed: parent lookup failed");
    EXPECT_EQ(l.listedPath, position);
    EXPECT_NE(log.find("vaultrix: browserE body failed: parent lookup failed"), std::string::npos) << log;
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_FALSE(application->dbaction);
    EXPECT_FALSE(vx::gfs::state().wListerInAction);

    // The tab browses on: the next step lists and moves as any other.
    owner->parentLookupFails = false;
    // A path-menu step (isnewpath false) from Users: reaches Users:joe:, which shows the tab
    // wasn't left stuck in browsing.
    step("Backup:Users:joe:", false, false);
    EXPECT_FALSE(l.browsing);
    EXPECT_EQ(l.listedPath, "A.vrx<::1::>Backup:<::2::>Users:joe:");
}

TEST_F(BrowseTest, StopBeforeTheFirstRowLeavesTheParentRowOnly) {
    const vx::FileItem a = catalogueA();
    // Stop asked while the step reads its disk names, or before the step's first turn.
    for (const bool beforeFirstTurn : {false, true}) {
        SCOPED_TRACE(beforeFirstTurn ? "before the first turn" : "mid-way");
        atDisk(a, 1, ":", "Backup:");
        vx::tablistbox& l = *owner->list;
        l.DeleteAllRows();
        auto b = browseStep("Backup:Users:", false, true, "Users");
        l.browsing = true;
        // A zero time slice for the step's turns, undone by restore before the checks.
        vxtest::TimeSlice slice(std::chrono::microseconds(0));
        b->Run();
        if (!beforeFirstTurn)
            vx::waitUntil([&] { return application->dbaction || !b->running(); });
        b->stop = true;
        vx::waitUntil([&] { return !b->running(); });
        slice.restore();
        EXPECT_EQ(column0(), std::vector<std::string>{"..:<--"});
        EXPECT_EQ(owner->status->text(), "0 items found");
        // Only the parent row and "0 items found" are left, yet the position still moves to the
        // folder asked for.
        EXPECT_EQ(l.listedPath, "A.vrx<::1::>Backup:<::2::>Users:");
    }
}

TEST_F(BrowseTest, PositionRuleAndCountText) {
    // The path-menu step removes the escaped root, so a root holding an apostrophe is
    // still found in the escaped phrase.
    EXPECT_EQ(vx::nextBrowsePosition("A.vrx<::1::>Bob's:<::2::>x:", "Bob's:", "Bob::/AP/::s:Docs:", "", ":", false,
                                     false),
              "A.vrx<::1::>Bob's:<::2::>Docs:");
    // A doubled divider drops one of its characters: three backslashes after "C:" become two, and
    // "//" becomes "/". A doubled ":" is left as it is.
    EXPECT_EQ(vx::cleanBrowsePhrase("C:\\\\\\x\\", "\\"), "C:\\\\x\\");
    EXPECT_EQ(vx::cleanBrowsePhrase("/home//joe/", "/"), "/home/joe/");
    EXPECT_EQ(vx::cleanBrowsePhrase("Backup::Users:", ":"), "Backup::Users:");
    // The argument counts rows including the parent row, so 0 and 1 both give "0 items found", and
    // 2 gives "1 item found".
    EXPECT_EQ(vx::browseCountText(0), "0 items found");
    EXPECT_EQ(vx::browseCountText(1), "0 items found");
    EXPECT_EQ(vx::browseCountText(2), "1 item found");
    EXPECT_EQ(vx::browseCountText(3), "2 items found");
}

// --- the error-report window --------------------------------------------------------

TEST_F(BrowseTest, ErrorWindowCollectsReportsAtTheScreenCorner) {
    // The first report makes the window, so none may exist beforehand.
    ASSERT_FALSE(vx::hasInstance<vx::eMsgsW>());
    vx::eMsgsW::report(vx::kSearchErrorHeading, vx::errorReportLine("\r", "A.vrx", 1, "near \"x\": syntax error"));
    auto w = vx::existingInstance<vx::eMsgsW>();
    ASSERT_TRUE(w);
    // The whole window, frame included, lies in the corner of the work area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The right and bottom edges, frame included, meet those of the primary screen's available
    // area.
    const auto expectInCorner = [&] {
        EXPECT_EQ(w->left() + w->frameWidth(), area.x() + area.width());
        EXPECT_EQ(w->top() + w->frameHeight(), area.y() + area.height());
    };
    expectInCorner();
    EXPECT_EQ(w->title(), "");
    // Untitled, but named for screen readers.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(vx::detail::frameWidget(*w))->text(QAccessible::Name).toStdString(),
              "Error report");
    EXPECT_EQ(w->width(), 300);
    EXPECT_EQ(w->errorDescEF().text(), asLog("\rA.vrx:> 1: near \"x\": syntax error"));
    // The heading follows the heading constant passed in: the search heading shows this text, the
    // browse heading shows "search databases reported this error".
    EXPECT_EQ(w->whoReports().text(), "Searching databases i get this error");
    EXPECT_EQ(vxtest::unnamedControls(*w), std::vector<std::string>{});  // the log is named by its heading

    // The user's own text and size stay; the next report follows and the corner holds.
    w->errorDescEF().setText(w->errorDescEF().text() + " typed");
    w->setSize(400, 200);
    w->setPosition(10, 10);
    // A later report appends to the log after the user's typed text. It keeps the user's width but
    // moves the window back to the corner.
    vx::eMsgsW::report(vx::kBrowseErrorHeading, vx::errorReportLine("\r", "B.vrx", 11, "malformed"));
    EXPECT_EQ(w->errorDescEF().text(), asLog("\rA.vrx:> 1: near \"x\": syntax error typed\rB.vrx:> 11: malformed"));
    EXPECT_EQ(w->whoReports().text(), "search databases reported this error");
    EXPECT_EQ(w->width(), 400);
    expectInCorner();

    // Closed: the next report starts a new log.
    w->close();
    // After close, the next report starts a new log, and instance() reaches that window.
    vx::eMsgsW::report(vx::kSearchErrorHeading, vx::errorReportLine("\r", "C.vrx", 5, "database is locked"));
    EXPECT_EQ(vx::eMsgsW::instance().errorDescEF().text(), asLog("\rC.vrx:> 5: database is locked"));
}

TEST_F(BrowseTest, ErrorLogScrollsBothWaysShowsItsNewestLineAndLeavesTabToTheFocus) {
    // Forty long lines, enough to overflow the log in both directions.
    for (int i = 0; i < 40; ++i)
        vx::eMsgsW::report(vx::kSearchErrorHeading,
                           vx::errorReportLine("\r", "Catalogue " + std::to_string(i) + ".vrx", 11,
                                               "database disk image is malformed, a long message that runs on"));
    auto& w = vx::eMsgsW::instance();
    auto* log = qobject_cast<QTextEdit*>(vx::detail::widgetOf(w.errorDescEF()));
    ASSERT_NE(log, nullptr);
    // Events are processed so the scroll bars reflect the added lines before their range is read.
    QApplication::processEvents();
    EXPECT_EQ(log->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
    // The log is scrolled to its last line.
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    // The log is the window's only stop: Tab keeps to the focus and types nothing.
    const std::string before = w.errorDescEF().text();
    w.errorDescEF().typeKeys("\t");
    EXPECT_EQ(w.errorDescEF().text(), before);
    // White heading text on a ground dark enough to read it.
    const QImage heading = vx::detail::widgetOf(w.whoReports())->grab().toImage();
    // A pixel near the heading's right edge, halfway down, is dark, with a gray value under 100.
    EXPECT_LT(qGray(heading.pixel(heading.width() - 2, heading.height() / 2)), 100);
    w.close();
}

TEST_F(BrowseTest, ListsMadeFromTheTemplateAreTabListsWithFreshState) {
    // The template is set member 0. newSetMember copies it as member 1.
    vx::tablistbox& tmpl = owner->addSetMember<vx::tablistbox>("tmpSet", 0, vx::Rect{0, 0, 100, 100});
    tmpl.setColumnCount(8);
    tmpl.setHeading(2, "Size");
    tmpl.SortKey = [](vx::ListBox&, int, int, double&) { return false; };
    tmpl.PinnedRow = [](vx::ListBox&, int) { return false; };
    tmpl.listedPath = "x<::1::><::2::>";
    tmpl.browsing = true;
    auto& made = owner->newSetMember<vx::tablistbox>("tmpSet");
    EXPECT_EQ(made.index(), 1);
    EXPECT_EQ(made.ColumnCount(), 8);
    EXPECT_EQ(made.Heading(2), "Size");
    // Every design setting and handler a plain list's copy takes.
    EXPECT_TRUE(made.SortKey);
    EXPECT_TRUE(made.PinnedRow);
    // None of the template's tab state is copied: no position, not browsing, no catalogue, and no
    // search, browser or edit field.
    EXPECT_EQ(made.listedPath, "");
    EXPECT_FALSE(made.browsing);
    EXPECT_FALSE(made.b_brwDatabase);
    EXPECT_EQ(made.w_search, nullptr);
    EXPECT_EQ(made.w_browser, nullptr);
    EXPECT_EQ(made.myeditfield, nullptr);
}

} // namespace
} // namespace enginetest
