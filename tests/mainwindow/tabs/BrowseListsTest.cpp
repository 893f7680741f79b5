// Lists of a tab: the catalogue and disk lists, double-click actions, opening and
// revealing items, the status line, a search hit shown in a browse tab, row order and
// the cell icons.

#include "mainwindow/tabs/TabsFixture.h"

#include "engines/eMsgsW.h"
#include "platform/Beep.h"
#include "platform/Control_p.h"
#include "platform/Memory.h"
#include "platform/WindowAccessor.h"

#include <QApplication>

using namespace tabstest;

namespace {

// Adds one row the way the tab's own listing code lays it out: the name as row text and column 0,
// the picture as the row icon, the item's folder in column 7 and an optional hidden name in column
// 0's tag. The double-click and status-line tests read those places.
void addRow(vx::ListBox& l, const std::string& name, vx::PicturePtr picture, const std::string& path = {},
            const std::string& hidden = {}) {
    const int r = l.AddRow(name);
    l.setRowPicture(r, std::move(picture));
    // Column 7 holds the folder the item lives in; opening, revealing and the status line join it
    // with the name.
    l.setCell(r, 7, path);
    // When a hidden name is given, the double-click uses it instead of the shown text, as the
    // alias case in the double-click table proves.
    l.setCellTag(r, 0, hidden);
}

} // namespace

// Lists the disks of one catalogue, then the catalogues themselves. Damaged files must leave the
// list at its ".." row and report the error without a message box.
TEST_F(TabsTest, TabsCatalogueAndDiskLists) {
    // As the checks below read it, each disk tuple gives the disk number (column 2), the name
    // (column 3), the label (the row text), the divider (column 1) and the root (column 7). Here
    // it is shown for the "/" disk.
    const vx::FileItem cat = makeCatalogue(
        "C.vrx", {{2, "Backup", "Label B", 2, ":", "Backup:"}, {5, "joe", "Label J", 1, "/", "/home/joe/"}}, {});
    application->databases.push_back(cat);
    win->openTab("browse");
    vx::tablistbox& l = win->list(1);

    // Row 0 is always the ".." row. Then comes one row per disk, in the tuple order given. A ":"
    // disk gets the disk icon and a "/" disk the folder icon.
    win->getDisksList(cat, l);
    ASSERT_EQ(l.ListCount(), 3);
    EXPECT_EQ(l.Cell(0, 0), "..");
    EXPECT_EQ(l.RowPicture(0), vx::iconMotherDIR());
    EXPECT_EQ(l.Cell(1, 0), "Label B");
    EXPECT_EQ(l.RowPicture(1), vx::iconDisk());
    EXPECT_EQ(l.RowPicture(2), vx::iconFolder());
    EXPECT_EQ(l.Cell(2, 1), "/");
    EXPECT_EQ(l.Cell(2, 2), "5");
    EXPECT_EQ(l.Cell(2, 3), "joe");
    EXPECT_EQ(l.Cell(2, 7), "/home/joe/");
    // A position is the catalogue name, "<::1::>", the root, "<::2::>", and then the folder below
    // the root. At the disk level both root and folder are empty.
    EXPECT_EQ(l.listedPath, "C.vrx<::1::><::2::>");
    // b_brwDatabase holds the catalogue being browsed. Its truth value tells a browse of a
    // catalogue from the list of catalogues.
    ASSERT_TRUE(l.b_brwDatabase);

    // A file that is no catalogue, one without disks, or a disks table without a column
    // every row needs: the ".." row alone, the position stays, and the error-report window
    // tells why in the database's words, with no message box.
    vxtest::writeFile(dir / "junk.vrx", "not a database");
    // An empty file opens as a database with no tables, so the failure comes from the missing
    // disks table rather than from the file format.
    vxtest::writeFile(dir / "empty.vrx", "");
    // Each damaged catalogue loses one disks column and gets one row. The listing query then
    // reaches the missing column instead of stopping at an empty table.
    for (const char* column : {"dlabel", "disk"}) {
        const vx::FileItem damaged = makeCatalogue(std::string("no ") + column + ".vrx", {}, {});
        vx::SqlDatabase db;
        db.DatabaseFile(damaged);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute(std::string("ALTER TABLE disks DROP COLUMN ") + column));
        ASSERT_TRUE(db.SQLExecute("INSERT INTO disks(dname) VALUES ('Backup')"));
    }
    // Each expected text is the database library's result code, a colon and its message, as the
    // error window shows it.
    const std::pair<const char*, const char*> cases[] = {
        {"junk.vrx", "26: file is not a database"},
        {"empty.vrx", "1: no such table: disks"},
        {"no dlabel.vrx", "1: no such column: dlabel"},
        {"no disk.vrx", "1: no such column: disk"},
    };
    for (const auto& [name, told] : cases) {
        SCOPED_TRACE(name);
        // Closes any report window left from an earlier case, so the instance found after the call
        // is the one this case raised.
        if (auto w = vx::existingInstance<vx::eMsgsW>())
            w->close();
        // Restarts the record of dialogs, so shown() holds only those raised after this point.
        vx::DialogScript::start();
        win->getDisksList(vx::FileItem::forPath((dir / name).string()), l);
        EXPECT_EQ(l.ListCount(), 1);
        // The position from the good listing above is kept, so a failed listing does not leave the
        // tab pointing at the damaged file.
        EXPECT_EQ(l.listedPath, "C.vrx<::1::><::2::>");
        auto w = vx::existingInstance<vx::eMsgsW>();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->whoReports().text(), "search databases reported this error");
        // The description starts with a newline, then the file name and ":> ". For example:
        // "\njunk.vrx:> 26: file is not a database".
        EXPECT_EQ(w->errorDescEF().text(), "\n" + std::string(name) + ":> " + told);
        EXPECT_TRUE(vx::DialogScript::shown().empty());
        w->close();
    }

    // Lists application->databases with one row per catalogue: its name, its absolute path in
    // column 7 and its byte length in column 2. The position keeps its markers but has an empty
    // catalogue name, and b_brwDatabase is cleared.
    win->getDatabasesinList(l);
    ASSERT_EQ(l.ListCount(), 1);
    EXPECT_EQ(l.Cell(0, 0), "C.vrx");
    EXPECT_EQ(l.Cell(0, 7), cat.AbsolutePath());
    EXPECT_EQ(l.Cell(0, 2), std::to_string(cat.Length()));
    EXPECT_EQ(l.listedPath, "<::1::><::2::>");
    EXPECT_FALSE(l.b_brwDatabase);

    // Without the memory for the list's rows: what failed, in words, and why.
    vx::DialogScript::start();
    vx::resetBeepCount();
    {
        // The hook throws for any requested size. It is reset inside the same block, so the
        // fixture's later allocations run unhindered.
        vx::detail::largeMemoryCheck() = [](std::size_t) { throw std::bad_alloc(); };
        win->getDatabasesinList(l);
        vx::detail::largeMemoryCheck() = nullptr;
    }
    // Exactly one dialog and one beep. The failure is reported once, not once per row.
    ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
    EXPECT_EQ(vx::DialogScript::shown()[0].text, "Listing the open databases failed: not enough memory");
    EXPECT_EQ(vx::beepCount(), 1);
}

// Feeds each kind of row to the double-click handler and checks the browse step it starts, read
// from win->browseStarts, where steps are captured instead of run.
TEST_F(TabsTest, TabsDoubleClickTable) {
    const vx::FileItem cat = makeCatalogue("C.vrx", {{4, "joe", "L", 1, "/", "/home/jo'e/"}}, {});
    application->databases.push_back(cat);
    win->openTab("browse");
    vx::tablistbox& l = win->list(1);
    // The root has an apostrophe, so every phrase below shows how the handler escapes it.
    const std::string root = "C.vrx<::1::>/home/jo'e/<::2::>";

    struct Case {
        std::string name;
        // Position and rows before; the row double-clicked.
        std::string position;
        std::function<void()> fill;
        int row;
        // What follows: the phrase of the step started ("" when none), isroot,
        // listitemname, b_isGoToParent, the position right after (a step keeps it).
        std::string phrase;
        bool isroot;
        std::string itemname;
        bool goToParent;
        std::string positionAfter;
    };
    // The ".." row, a folder whose name holds "%", an alias whose hidden name holds a double
    // quote, and a plain file, all in the "docs/" folder.
    auto folderLevel = [&] {
        l.DeleteAllRows();
        addRow(l, vx::kParentRowText, vx::iconMotherDIR());
        addRow(l, "a%b", vx::iconFolder(), "/home/jo'e/docs/");
        addRow(l, "shown", vx::iconAlias(), "/home/jo'e/docs/", "real\"name");
        addRow(l, "file.txt", vx::iconFile(), "/home/jo'e/docs/");
    };
    // Uses the real disk listing, so row 1 is disk 4 with its "/" divider and root, as the
    // catalogue above sets them.
    auto diskLevel = [&] { win->getDisksList(cat, l); };
    // Phrases carry escaped names: in this table an apostrophe becomes ::/AP/::, "%" becomes
    // ::/PE/:: and a double quote ::/UV/::. An up-step joins the escaped root, a divider and the
    // parent folder, so "docs/sub/" gives "/home/jo::/AP/::e//docs/". Going up from the root lists
    // the disks, and going up from a disk list lists the catalogues, both without a step.
    const std::vector<Case> cases = {
        {"disk row", "C.vrx<::1::><::2::>", diskLevel, 1, "/home/jo::/AP/::e/", true, "", false,
         "C.vrx<::1::><::2::>"},
        {"folder in a folder", root + "docs/", folderLevel, 1, "/home/jo::/AP/::e/docs/a::/PE/::b/", false, "a::/PE/::b",
         false, root + "docs/"},
        {"alias by its hidden name", root + "docs/", folderLevel, 2, "/home/jo::/AP/::e/docs/real::/UV/::name/", false,
         "real::/UV/::name", false, root + "docs/"},
        {"folder at the root", root, folderLevel, 1, "/home/jo::/AP/::e/a::/PE/::b/", false, "a::/PE/::b", false, root},
        {"up from a deep folder", root + "docs/sub/", folderLevel, 0, "/home/jo::/AP/::e//docs/", true, "", true,
         root + "docs/sub/"},
        {"up to the root", root + "docs/", folderLevel, 0, "/home/jo::/AP/::e//", true, "", true, root + "docs/"},
        {"up from the root", root, folderLevel, 0, "", false, "", false, "C.vrx<::1::><::2::>"},
        {"up from a disk list", "C.vrx<::1::><::2::>", diskLevel, 0, "", false, "", false, "<::1::><::2::>"},
        {"file row", root + "docs/", folderLevel, 3, "", false, "", false, root + "docs/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same disk fields and with b_isGoToParent set. A false
        // expectation therefore proves that the double-click cleared it.
        win->browseStarts.clear();
        l.b_brwDatabase = cat;
        l.b_root = "/home/jo'e/";
        l.b_diskDD = "/";
        l.b_diskNumero = 4;
        l.b_isGoToParent = true;
        // Fills the rows before setting the position, because getDisksList writes its own
        // position.
        c.fill();
        l.listedPath = c.position;
        // The handler acts on the selected row, so the case's row is selected first.
        l.setListIndex(c.row);
        win->tmpField_DoubleClick(l);
        EXPECT_EQ(l.listedPath, c.positionAfter);
        EXPECT_EQ(l.b_isGoToParent, c.goToParent);
        if (c.phrase.empty()) {
            EXPECT_TRUE(win->browseStarts.empty());
            continue;
        }
        ASSERT_EQ(win->browseStarts.size(), 1u);
        const auto& t = *win->browseStarts[0];
        EXPECT_EQ(t.phrase, c.phrase);
        EXPECT_EQ(t.isroot, c.isroot);
        EXPECT_TRUE(t.isnewpath);
        EXPECT_EQ(t.listitemname, c.itemname);
        EXPECT_EQ(t.diskNumero, 4);
        EXPECT_EQ(t.diskDD, "/");
        // The started step is kept as the list's w_browser, and the stop button becomes visible
        // while it runs.
        EXPECT_EQ(l.w_browser, win->browseStarts[0]);
        EXPECT_TRUE(l.browsing);
        EXPECT_TRUE(l.mystopbutt->visible());
        // A list that is browsing ignores double-clicks, as the end of this test shows. Without
        // this reset the next case would start nothing.
        l.browsing = false;
    }
    // Entering the disk set the headings for a "/" disk.
    EXPECT_EQ(l.Heading(5), "dname");
    EXPECT_EQ(l.Heading(6), "");

    // While a step runs, or any database job, a double-click does nothing.
    win->browseStarts.clear();
    folderLevel();
    l.listedPath = root;
    l.setListIndex(1);
    l.browsing = true;
    win->tmpField_DoubleClick(l);
    l.browsing = false;
    // hold() returns a guard that marks a database job as running until release() is called. The
    // second double-click falls inside that window.
    auto job = application->dbaction.hold();
    win->tmpField_DoubleClick(l);
    job.release();
    EXPECT_TRUE(win->browseStarts.empty());
}

// Backspace in a browse list takes the same up-step as double-clicking the ".." row, whichever row
// is selected. Alt or Shift turn it off.
TEST_F(TabsTest, TabsBackspaceInABrowseListGoesUpAsTheParentRowDoes) {
    const vx::FileItem cat = makeCatalogue("C.vrx", {{4, "joe", "L", 1, "/", "/home/jo'e/"}}, {});
    application->databases.push_back(cat);
    win->openTab("browse");
    vx::tablistbox& l = win->list(1);
    const std::string root = "C.vrx<::1::>/home/jo'e/<::2::>";
    // The event carries the backspace character and a key code. Only the option and shift flags
    // are changed below.
    const vx::KeyEvent backspace{"\b", 51};
    auto folderLevel = [&] {
        l.DeleteAllRows();
        addRow(l, vx::kParentRowText, vx::iconMotherDIR());
        addRow(l, "a%b", vx::iconFolder(), "/home/jo'e/docs/");
        addRow(l, "file.txt", vx::iconFile(), "/home/jo'e/docs/");
    };
    // Resets what a previous step or listing changed, so each part starts from the same disk and
    // position.
    auto prepare = [&](const std::string& position, int selected) {
        win->browseStarts.clear();
        l.browsing = false;
        l.b_brwDatabase = cat;
        l.b_root = "/home/jo'e/";
        l.b_diskDD = "/";
        l.b_diskNumero = 4;
        l.listedPath = position;
        l.setListIndex(selected);
    };

    // From a file row of a folder: the folder above, as the ".." row's double-click.
    folderLevel();
    // Row 2 is a file. The step still goes up, so the selection plays no part in Backspace.
    prepare(root + "docs/", 2);
    // True means the key was handled and the list must not process it further.
    EXPECT_TRUE(win->tmpField_KeyDown(l, backspace));
    ASSERT_EQ(win->browseStarts.size(), 1u);
    EXPECT_EQ(win->browseStarts[0]->phrase, "/home/jo::/AP/::e//");
    EXPECT_TRUE(l.b_isGoToParent);

    // With Alt or Shift it is no step up.
    for (auto mod : {&vx::KeyEvent::option, &vx::KeyEvent::shift}) {
        folderLevel();
        prepare(root + "docs/", 2);
        vx::KeyEvent k = backspace;
        k.*mod = true;
        // False leaves the key to the list, and no step is started.
        EXPECT_FALSE(win->tmpField_KeyDown(l, k));
        EXPECT_TRUE(win->browseStarts.empty());
    }

    // From a disk list: the list of catalogues; there, nothing is above and it beeps.
    win->getDisksList(cat, l);
    // At a disk list the first Backspace lists the catalogues. The second, with nothing above,
    // still reports the key as handled but beeps once.
    prepare("C.vrx<::1::><::2::>", 1);
    EXPECT_TRUE(win->tmpField_KeyDown(l, backspace));
    EXPECT_EQ(l.listedPath, "<::1::><::2::>");
    vx::resetBeepCount();
    EXPECT_TRUE(win->tmpField_KeyDown(l, backspace));
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_TRUE(win->browseStarts.empty());
}

// Double-click opens the item (Launch) and with Option reveals it (OpenFolder), in both browse and
// search lists. The Desktop records requests instead of performing them, and beeps are counted.
TEST_F(TabsTest, TabsRevealAndLaunchThroughTheDesktop) {
    fs::create_directories(dir / "docs" / "sub");
    vxtest::writeFile(dir / "docs" / "a.txt", "x");
    vxtest::writeFile(dir / "docs" / "sub" / "b.txt", "x");
    const std::string docs = (dir / "docs").string() + "/";

    win->openTab("browse");
    win->openTab("search");
    vx::tablistbox& browse = win->list(1);
    vx::tablistbox& search = win->list(2);
    // Gives the browse list a catalogue position for the double-clicks below.
    browse.listedPath = "C.vrx<::1::>/r/<::2::>";
    addRow(browse, "a.txt", vx::iconFile(), docs);
    addRow(browse, "sub", vx::iconFolder(), docs);
    addRow(browse, "gone.txt", vx::iconFile(), docs);
    // A folder that is no absolute path cannot be resolved. Revealing it beeps, as the table
    // expects.
    addRow(browse, "x", vx::iconFile(), "relative/");
    // Shown as "holiday.jpg", its hidden name would reach another file when joined.
    addRow(browse, "holiday.jpg", vx::iconFile(), docs, "sub/b.txt");
    // Search hits keep their folder in column 8 rather than 7, and the hidden name in column 0's
    // tag.
    auto hit = [&](const std::string& name, const std::string& hidden = {}) {
        const int r = search.AddRow(name);
        search.setCell(r, 8, docs);
        search.setCellTag(r, 0, hidden);
    };
    hit("a.txt");
    hit("sub");
    hit("gone.txt");
    hit("holiday.jpg", "sub/b.txt");
    hit("holiday.jpg", ".");

    using Kind = vx::Desktop::Request::Kind;
    struct Case {
        std::string name;
        vx::tablistbox* list;
        int row;
        bool option;
        std::vector<std::pair<Kind, std::string>> requests;
        int beeps;
    };
    const std::string docsNative = (dir / "docs").string();
    // A file is revealed through its folder, given without the trailing divider, while a folder is
    // revealed itself. A hidden name holding a divider, or ".", never yields a request, so joining
    // it cannot reach "sub/b.txt". Whether such a case beeps differs by list and action, as each
    // row fixes.
    const std::vector<Case> cases = {
        {"browse: open a file", &browse, 0, false, {{Kind::Launch, docs + "a.txt"}}, 0},
        {"browse: reveal a file", &browse, 0, true, {{Kind::OpenFolder, docsNative}}, 0},
        {"browse: reveal a folder", &browse, 1, true, {{Kind::OpenFolder, docs + "sub"}}, 0},
        {"browse: missing file", &browse, 2, false, {}, 0},
        {"browse: reveal a missing file", &browse, 2, true, {}, 0},
        {"browse: reveal an unresolvable path", &browse, 3, true, {}, 1},
        {"search: open a file", &search, 0, false, {{Kind::Launch, docs + "a.txt"}}, 0},
        {"search: open a folder", &search, 1, false, {}, 0},
        {"search: reveal a file", &search, 0, true, {{Kind::OpenFolder, docsNative}}, 0},
        {"search: reveal a folder", &search, 1, true, {{Kind::OpenFolder, docs + "sub"}}, 0},
        {"search: open a missing hit", &search, 2, false, {}, 1},
        {"search: reveal a missing hit", &search, 2, true, {}, 0},
        {"search: nothing selected", &search, -1, true, {}, 1},
        {"browse: open a hidden name with a divider", &browse, 4, false, {}, 0},
        {"browse: reveal a hidden name with a divider", &browse, 4, true, {}, 1},
        {"search: open a hidden name with a divider", &search, 3, false, {}, 1},
        {"search: reveal a hidden name with a divider", &search, 3, true, {}, 0},
        {"search: open a hidden name \".\"", &search, 4, false, {}, 1},
        {"search: reveal a hidden name \".\"", &search, 4, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts a fresh record, so requests() holds only this case's requests.
        vx::Desktop::startRecording();
        vx::resetBeepCount();
        // Holds or releases Option for the double-click, which chooses reveal over open.
        vx::Keyboard::simulateKey(vx::Keyboard::kOption, c.option);
        c.list->setListIndex(c.row);
        win->tmpField_DoubleClick(*c.list);
        std::vector<std::pair<Kind, std::string>> got;
        for (const auto& r : vx::Desktop::requests())
            got.emplace_back(r.kind, r.path);
        EXPECT_EQ(got, c.requests);
        EXPECT_EQ(vx::beepCount(), c.beeps);
    }
    // An open or reveal that the desktop refuses (no application for the file, no file
    // manager) beeps and is told, in both kinds of list alike.
    vx::Desktop::startRecording(false);
    const std::string openRefused = "\"" + docs + "a.txt\" could not be opened: no application took it.";
    // This message adds a trailing "/" to the folder, while the recorded request above had none.
    const std::string revealRefused =
        "The folder \"" + docsNative + "/\" could not be shown: no file manager took it.";
    // Each case uses row 0, which is "a.txt" in both lists.
    const struct {
        vx::tablistbox* list;
        bool option;
        int beeps;
        std::string message;
    } refused[] = {{&search, true, 1, revealRefused},
                   {&search, false, 1, openRefused},
                   {&browse, true, 1, revealRefused},
                   {&browse, false, 1, openRefused}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.list == &search ? "search" : "browse") + (c.option ? " reveal" : " open"));
        vx::DialogScript::start();
        vx::Keyboard::simulateKey(vx::Keyboard::kOption, c.option);
        vx::resetBeepCount();
        c.list->setListIndex(0);
        win->tmpField_DoubleClick(*c.list);
        ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
        EXPECT_EQ(vx::DialogScript::shown().back().text, c.message);
        EXPECT_EQ(vx::beepCount(), c.beeps);
    }

    // A launcher that is there but takes nothing (ending with status 3, "no tool found")
    // is told as a missing one, once it has ended; so is one that cannot be started.
    vx::Desktop::stopRecording();
    const std::filesystem::path failing = dir / "launcher";
    // A launcher script that exits with status 3. Only the owner's permission bits are set, which
    // is enough to run it.
    vxtest::writeFile(failing, "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    // The second path does not exist, so starting it fails. Both launchers must give the same
    // messages as the refusing record.
    for (const std::filesystem::path& launcher : {failing, dir / "no-such-launcher"}) {
        for (const auto& c : refused) {
            SCOPED_TRACE(launcher.filename().string() + (c.list == &search ? " search" : " browse") +
                         (c.option ? " reveal" : " open"));
            vx::Desktop::useLauncher(launcher.string());
            vx::DialogScript::start();
            vx::Keyboard::simulateKey(vx::Keyboard::kOption, c.option);
            vx::resetBeepCount();
            c.list->setListIndex(0);
            win->tmpField_DoubleClick(*c.list);
            // The report comes only after the launcher process ends, so the test polls until a
            // dialog appears or the wait gives up.
            ASSERT_TRUE(vxtest::waitFor([] { return !vx::DialogScript::shown().empty(); }, 20));
            // Processes pending events so that a second, wrongly raised dialog would be counted by
            // the next check.
            vxtest::processEvents();
            ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
            EXPECT_EQ(vx::DialogScript::shown().back().text, c.message);
            EXPECT_EQ(vx::beepCount(), c.beeps);
        }
    }
    // An empty path puts the default launcher back for later tests.
    vx::Desktop::useLauncher("");
}

// Selecting a search hit writes "label - path" into the status field, with the label in bold.
// Browse rows write their folder and name.
TEST_F(TabsTest, TabsStatusTextTable) {
    win->openTab("search");
    win->openTab("browse");
    vx::tablistbox& search = win->list(1);
    vx::tablistbox& browse = win->list(2);
    struct Case {
        // divider goes to column 1's tag. path and name form the row, and label goes inside the
        // location tag. bold is the number of leading characters shown in bold.
        std::string divider, path, name, label;
        bool withTag;
        std::string text;
        int bold;
    };
    // The name is joined straight to a path that already ends in the divider; otherwise the
    // divider is added, as in "/home/joe/docs" + "/" + "b". Bold counts characters, not bytes:
    // "Läbel" gives five.
    const std::vector<Case> cases = {
        {":", "Backup:Users:", "a.txt", "2024 Backup", true, "2024 Backup - Backup:Users:a.txt", 11},
        {"/", "/home/joe/docs", "b", "Läbel", true, "Läbel - /home/joe/docs/b", 5},
        {"\\", "C:\\Data\\", "c", "", true, " - C:\\Data\\c", 0},
        {"asl", "/tmp/", "spot", "", false, " - /tmp/spot", 0},
        {"", "/lost/", "orphan", "", false, " - /lost/orphan", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        search.DeleteAllRows();
        const int r = search.AddRow(c.name);
        search.setCell(r, 8, c.path);
        search.setCellTag(r, 1, c.divider);
        if (c.withTag) {
            // Fields of the location tag are separated by this marker, which contains the disk's
            // own divider. The label is the fifth field.
            const std::string s = "::/x" + c.divider + "x/::";
            search.setCellTag(r, 8, "0" + s + "C.vrx" + s + "1" + s + "root" + s + c.label + s + "name" + s + c.divider);
        }
        // Clears the selection first, so selecting row 0 is a real change even when row 0 was
        // already selected.
        search.setListIndex(-1);
        search.setListIndex(0);  // raises Change
        vx::EditField& status = *search.myeditfield;
        EXPECT_EQ(status.text(), c.text);
        const int length = c.bold;
        // Checks at most the first three characters, so an empty text has nothing to check.
        for (int i = 0; i < 3 && i < int(c.text.size()); ++i)
            EXPECT_EQ(status.boldAt(i), i < length) << i;
        if (length > 0) {
            // The character right after the label is not bold, which proves the bold part ends
            // where the label ends.
            EXPECT_FALSE(status.boldAt(length));
        }
    }
    // Clearing the selection keeps the description.
    search.setListIndex(-1);
    EXPECT_EQ(search.myeditfield->text(), " - /lost/orphan");

    addRow(browse, vx::kParentRowText, vx::iconMotherDIR());
    addRow(browse, "f", vx::iconFile(), "/a/");
    browse.setListIndex(1);
    // A browse row shows its folder, "::" and its name, with no label or bold part.
    EXPECT_EQ(browse.myeditfield->text(), "/a/::f");
    browse.setListIndex(0);
    EXPECT_EQ(browse.myeditfield->text(), "::..:<--");
    EXPECT_FALSE(browse.myeditfield->boldAt(0));
}

// "Show item in new Browser tab" on a search hit opens a browse tab at the hit's folder. The
// catalogue is found by the index and name carried in the hit's tag.
TEST_F(TabsTest, TabsSearchHitOpensInABrowseTab) {
    // Catalogue index 1 in the searched catalogues, as the tag says.
    const vx::FileItem other = makeCatalogue("Other.vrx", {}, {});
    fs::create_directories(dir / "b");
    vx::SqlDatabase db;
    db.setDatabasePath((dir / "b" / "Discs.vrx").string());
    ASSERT_TRUE(db.CreateDatabaseFile());
    db.Close();
    const vx::FileItem discs = *vx::FileItem::forPath((dir / "b" / "Discs.vrx").string());
    application->databases = {other, discs};
    // Makes the window active, so the focus check on the new tab can succeed.
    QApplication::setActiveWindow(vx::detail::frameWidget(*win));

    struct Case {
        std::string divider, path, root, position, phrase;
        // Columns 5 and 6: a ":" disk's Mac codes, else the disk's name under "dname".
        std::string heading5, heading6;
    };
    const std::vector<Case> cases = {
        {":", "Archive:Photos:Summer:", "Archive:", "Discs.vrx<::1::>Archive:<::2::>Photos:Summer",
         "Archive:Photos:Summer:", "MacType", "MacCreator"},
        {"/", "/home/joe/Photos/Summer/", "/home/joe/", "Discs.vrx<::1::>/home/joe/<::2::>Photos/Summer",
         "/home/joe/Photos/Summer/", "dname", ""},
        {"\\", "C:\\Photos\\", "C:\\", "Discs.vrx<::1::>C:\\<::2::>Photos", "C:\\Photos\\", "dname", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divider);
        win->openTab("search");
        // The newest tab is the last one, and list() counts tabs from 1.
        vx::tablistbox& search = win->list(win->strip().tabCount());
        const int r = search.AddRow("a very long hit name that is shown in full");
        search.setCell(r, 8, c.path);
        const std::string s = "::/x" + c.divider + "x/::";
        // The tag names catalogue 1, "Discs.vrx", disk 7, the root and the divider.
        search.setCellTag(r, 8, "1" + s + "Discs.vrx" + s + "7" + s + c.root + s + "label" + s + "n" + s + c.divider);
        // No row selected: the item is offered, choosing it does nothing.
        const vx::ContextMenu menu = search.requestContextMenu(0, 0);
        ASSERT_EQ(menu.items().size(), 1u);
        EXPECT_EQ(menu.items()[0].text, "Show item in new Browser tab");
        const int before = win->strip().tabCount();
        search.chooseContextMenuItem(menu.items()[0]);
        EXPECT_EQ(win->strip().tabCount(), before);

        search.setListIndex(r);
        search.setFocus();
        win->browseStarts.clear();
        search.chooseContextMenuItem(menu.items()[0]);
        ASSERT_EQ(win->strip().tabCount(), before + 1);
        EXPECT_EQ(win->strip().caption(before), "a very long hit name that is shown in full");
        vx::tablistbox& target = win->list(before + 1);
        EXPECT_TRUE(target.hasFocus());  // the keyboard goes with the user into the new tab
        EXPECT_TRUE(target.requestContextMenu(0, 0).empty());
        // The position is the catalogue, the root, and the hit's folder below the root without its
        // trailing divider. For example, "Archive:Photos:Summer:" with root "Archive:" gives
        // "Photos:Summer".
        EXPECT_EQ(target.listedPath, c.position);
        EXPECT_EQ(target.b_diskNumero, 7);
        EXPECT_EQ(target.b_diskDD, c.divider);
        ASSERT_TRUE(target.b_brwDatabase);
        EXPECT_EQ(*target.b_brwDatabase, discs);
        ASSERT_EQ(win->browseStarts.size(), 1u);
        // The step starts at the hit's full folder, not at the root.
        EXPECT_EQ(win->browseStarts[0]->phrase, c.phrase);
        EXPECT_FALSE(win->browseStarts[0]->isroot);
        EXPECT_TRUE(win->browseStarts[0]->isnewpath);
        EXPECT_TRUE(target.browsing);
        EXPECT_EQ(target.Heading(5), c.heading5);
        EXPECT_EQ(target.Heading(6), c.heading6);
    }
    // A hit whose catalogue moved in the list: the new tab stays empty.
    application->databases = {discs, other};
    // list(1) is the first search tab made in the loop, and its hit is still selected.
    vx::tablistbox& search = win->list(1);
    win->browseStarts.clear();
    search.chooseContextMenuItem(search.requestContextMenu(0, 0).items()[0]);
    vx::tablistbox& empty = win->list(win->strip().tabCount());
    EXPECT_TRUE(win->browseStarts.empty());
    EXPECT_TRUE(empty.listedPath.empty());
    EXPECT_FALSE(empty.b_brwDatabase);
    // An empty browse tab keeps the ":" disk headings.
    EXPECT_EQ(empty.Heading(5), "MacType");
}

// Opens a hit's folder in a browse tab on disks with ":", "/" and "\\" dividers, and with names
// holding the position markers. It then goes one folder down and back up, with the listing steps
// really running.
TEST_F(TabsTest, TabsSearchHitFolderBrowsedThroughTheRealStepsOnEachKindOfDisk) {
    // Each folder tuple gives the parent path, the stored name, 1 for a folder or 0 for a file,
    // and the disk number. Stored names hold escapes, such as "it::/AP/::s", which the rows show
    // as "it's".
    const vx::FileItem cat = makeCatalogue(
        "D.vrx",
        {{1, "Archive", "A", 2, ":", "Archive:"},
         {2, "joe", "J", 1, "/", "/home/joe/"},
         {3, "C", "C", 2, "\\", "C:\\"},
         {4, "m", "M", 1, "/", "/m<::1::>/"}},
        {
            {"Archive:", "top.txt", 0, 1},
            {"Archive:", "Photos", 1, 1},
            {"Archive:Photos:", "Summer", 1, 1},
            {"Archive:Photos:Summer:", "beach.jpg", 0, 1},
            {"/home/joe/", "top.txt", 0, 2},
            {"/home/joe/", "it::/AP/::s", 1, 2},
            {"/home/joe/it::/AP/::s/", "50::/PE/::", 1, 2},
            {"/home/joe/it::/AP/::s/50::/PE/::/", "deep.txt", 0, 2},
            {"C:\\", "Photos", 1, 3},
            {"C:\\Photos\\", "pic.jpg", 0, 3},
            {"C:\\Photos\\", "Summer", 1, 3},
            {"C:\\Photos\\Summer\\", "sea.jpg", 0, 3},
            {"/m<::1::>/", "a<::2::>b", 1, 4},
            {"/m<::1::>/a<::2::>b/", "c<::2::>", 1, 4},
            {"/m<::1::>/a<::2::>b/c<::2::>/", "f.txt", 0, 4},
        });
    application->databases = {cat};
    // Lets browse steps run instead of being captured in browseStarts.
    win->captureBrowse = false;
    const std::string P = vx::kParentRowText, content = "Content of the disk/folder", disks = "List of disks and folders";
    auto rowsOf = [](vx::tablistbox& l) {
        std::vector<std::string> out;
        for (int r = 0; r < l.ListCount(); ++r)
            out.push_back(l.Cell(r, 0));
        return out;
    };
    // The tab's popup lists the folders above the current one, nearest first, then the two fixed
    // entries. At a root only the fixed entries remain.
    auto menuOf = [](vx::tablistbox& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.mypopupmenu->rowCount(); ++i)
            out.push_back(l.mypopupmenu->rowText(i));
        return out;
    };
    auto doubleClick = [&](vx::tablistbox& l, const std::string& name) {
        const auto rows = rowsOf(l);
        const auto it = std::find(rows.begin(), rows.end(), name);
        ASSERT_NE(it, rows.end()) << name;
        l.setListIndex(static_cast<int>(it - rows.begin()));
        win->tmpField_DoubleClick(l);
        // Waits for the listing thread, so rows and position are final before the checks.
        waitForThreads();
    };
    struct Level {
        std::string position;
        std::vector<std::string> rows, menu;
    };
    struct Case {
        std::string what, folder, root, dd, disk;
        Level shown;       // the hit's folder
        std::string into;  // a folder entered from there
        Level entered;
    };
    const std::string D = "D.vrx<::1::>";
    const std::vector<Case> cases = {
        {"a hit at the root of a \":\" disk", "Archive:", "Archive:", ":", "1",
         {D + "Archive:<::2::>", {P, "top.txt", "Photos"}, {content, disks}},
         "Photos",
         {D + "Archive:<::2::>Photos:", {P, "Summer"}, {"Photos:", content, disks}}},
        {"a hit at the root of a \"/\" disk", "/home/joe/", "/home/joe/", "/", "2",
         {D + "/home/joe/<::2::>", {P, "top.txt", "it's"}, {content, disks}},
         "it's",
         {D + "/home/joe/<::2::>it::/AP/::s/", {P, "50%"}, {"it's/", content, disks}}},
        {"a hit below the root of a backslash disk", "C:\\Photos\\", "C:\\", "\\", "3",
         {D + "C:\\<::2::>Photos\\", {P, "pic.jpg", "Summer"}, {"Photos\\", content, disks}},
         "Summer",
         {D + "C:\\<::2::>Photos\\Summer\\", {P, "sea.jpg"}, {"Photos\\Summer\\", "Photos\\", content, disks}}},
        // The tab's position text has no escape: its markers in a root or a folder name
        // must not cut the path short.
        {"names holding the position's markers", "/m<::1::>/a<::2::>b/", "/m<::1::>/", "/", "4",
         {D + "/m<::1::>/<::2::>a<::2::>b/", {P, "c<::2::>"}, {"a<::2::>b/", content, disks}},
         "c<::2::>",
         {D + "/m<::1::>/<::2::>a<::2::>b/c<::2::>/", {P, "f.txt"},
          {"a<::2::>b/c<::2::>/", "a<::2::>b/", content, disks}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win->openTab("search");
        vx::tablistbox& search = win->list(win->strip().tabCount());
        const int r = search.AddRow("top.txt");
        search.setCell(r, 8, c.folder);
        // Builds the hit's location tag from the catalogue index, name, disk number and disk
        // record, rather than writing the separators by hand.
        search.setCellTag(r, 8, vx::locationTag(0, "D.vrx", c.disk, vx::DiskRecord{"2", "n", "label", c.root, c.dd}));
        search.setListIndex(r);
        // The only menu item opens the new browse tab.
        search.chooseContextMenuItem(search.requestContextMenu(0, 0).items()[0]);
        waitForThreads();
        vx::tablistbox& l = win->list(win->strip().tabCount());
        EXPECT_EQ(l.listedPath, c.shown.position);
        EXPECT_EQ(rowsOf(l), c.shown.rows);
        EXPECT_EQ(menuOf(l), c.shown.menu);

        doubleClick(l, c.into);
        EXPECT_EQ(l.listedPath, c.entered.position);
        EXPECT_EQ(rowsOf(l), c.entered.rows);
        EXPECT_EQ(menuOf(l), c.entered.menu);

        // Up again, one real level at a time.
        doubleClick(l, P);
        EXPECT_EQ(l.listedPath, c.shown.position);
        EXPECT_EQ(rowsOf(l), c.shown.rows);
    }
}

// Sorting keeps equal keys in their order and the ".." row on top. Numeric columns sort by the raw
// value in the cell tag, not by the shown text.
TEST_F(TabsTest, TabsSortingKeepsTheParentRowFirstAndSurvivesEqualKeys) {
    win->openTab("search");
    win->openTab("browse");
    vx::tablistbox& search = win->list(1);
    vx::tablistbox& browse = win->list(2);
    // A thousand rows that are equal in name and in column 3's tag. Column 8 holds the insertion
    // index, so any reordering of equal rows shows.
    for (int i = 0; i < 1000; ++i) {
        const int r = search.AddRow("same");
        search.setCellTag(r, 3, "42");
        search.setCell(r, 8, std::to_string(i));
    }
    addRow(browse, vx::kParentRowText, vx::iconMotherDIR());
    for (int i = 0; i < 1000; ++i) {
        // Distinct names and sizes in a scrambled order, some sizes below the parent's key.
        const int k = (i * 7919) % 1000;
        addRow(browse, (k % 2 ? "Item " : "item ") + std::to_string(k), vx::iconFile(), "/p/");
        // Every third row has no size tag, and the rest run from -500 upward.
        browse.setCellTag(i + 1, 2, k % 3 == 0 ? "" : std::to_string(k - 500));
    }
    auto browseKey = [&](int row) {
        const std::string tag = browse.CellTag(row, 2);
        // The check reads an empty tag as -1, the rank the list must give such rows among the
        // numbers.
        return tag.empty() ? -1.0 : std::stod(tag);
    };
    for (int column : {0, 2, 3, 4}) {
        for (int direction : {1, -1}) {
            SCOPED_TRACE("column " + std::to_string(column) + (direction > 0 ? ", ascending" : ", descending"));
            search.setSortedColumn(column);
            search.setColumnSortDirection(column, direction);
            search.Sort();
            EXPECT_EQ(search.ListCount(), 1000);
            // Equal keys keep their order.
            EXPECT_EQ(search.Cell(0, 8), "0");
            EXPECT_EQ(search.Cell(999, 8), "999");
            browse.setSortedColumn(column);
            browse.setColumnSortDirection(column, direction);
            browse.Sort();
            // The ".." row stays first in both directions.
            EXPECT_EQ(browse.Cell(0, 0), vx::kParentRowText);
            EXPECT_EQ(browse.ListCount(), 1001);
            // The items below it are in order, in the direction asked.
            for (int r = 1; r + 1 < browse.ListCount(); ++r) {
                if (column == 0) {
                    // Names are all distinct, so neighbours must be strictly ordered. For
                    // descending, the sign flips.
                    ASSERT_LT(direction * vx::ListBox::CompareTexts(browse.Cell(r, 0), browse.Cell(r + 1, 0)), 0) << r;
                } else if (column == 2) {
                    ASSERT_LE(direction * (browseKey(r) - browseKey(r + 1)), 0) << r;
                }
            }
        }
    }
    // Raw values decide, not the shown texts; the callback agrees with the keys.
    search.DeleteAllRows();
    // As texts, "1e3" < "2048" < "999". Numerically, "1e3" is 1000. The empty tag sorts first,
    // ahead of every number.
    for (const char* raw : {"2048", "999", "", "1e3"}) {
        const int r = search.AddRow(raw);
        search.setCellTag(r, 3, raw);
    }
    search.setSortedColumn(3);
    search.setColumnSortDirection(3, 1);
    search.Sort();
    std::vector<std::string> order;
    for (int r = 0; r < 4; ++r)
        order.push_back(search.Cell(r, 0));
    EXPECT_EQ(order, (std::vector<std::string>{"", "999", "1e3", "2048"}));
    int result = 0;
    // The callback answers for column 3 with -1 when the first row's key is smaller. The order of
    // the arguments flips the sign.
    EXPECT_TRUE(win->tmpField_CompareRows(search, 0, 1, 3, result));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(win->tmpField_CompareRows(search, 1, 0, 3, result));
    EXPECT_EQ(result, 1);
    // For the name column of a search list the callback returns false, and the list falls back to
    // its own text comparison.
    EXPECT_FALSE(win->tmpField_CompareRows(search, 0, 1, 0, result));
    // In a browse list, the ".." row in row 0 compares first in ascending order and last in
    // descending order. The list reverses results for descending, so the row stays on top either
    // way.
    EXPECT_TRUE(win->tmpField_CompareRows(browse, 0, 1, 0, result));
    EXPECT_EQ(result, browse.ColumnSortDirection(0) == 1 ? -1 : 1);
}

// The order of every column, both directions, against the order the window's
// row-comparison callback gives in a stable sort (pinned rows first; the list's text
// order where the callback does not answer), over rows that differ only in
// case, accents, digits, length around the list's seven-byte steps, or not at all.
TEST_F(TabsTest, TabsSortedOrderIsTheComparisonCallbacksOrder) {
    win->openTab("search");
    win->openTab("browse");
    vx::tablistbox& search = win->list(1);
    vx::tablistbox& browse = win->list(2);
    const std::vector<std::string> texts = {
        "a", "A", "a", "", " a", "b10", "b9", "B9", "e", "E", "\xC3\xA9", "\xC3\x89", "f", "\xC3\xA4", "z", "Z",
        "abcdefg", "abcdefgh", "ABCDEFGH", "abcdefg", "abcdefghijklmn", "abcdefghijklmN", "abcdefghijklmno",
        "photo_2023_01_01.jpg", "Photo_2023_01_01.JPG", "photo_2023_01_01.jpg", "photo_2023_01_01.jpeg",
        std::string("a\0b", 3), std::string("a\0", 2), "..", "...", "12/04/2023 15:30:45", "12/04/2023", "~", "_",
        "\xCE\xA9mega", "omega", "\xC3\xB6mega"};
    const std::vector<std::string> numbers = {"", "0", "-1", "1e3", "999", "abc", "42", "42", "-0", "7.5"};
    const int n = int(texts.size());
    // Each row carries its number in column 1's tag of the browse list and column 2's of
    // the search list, where no sort reads it.
    auto fill = [&](vx::ListBox& l, int idColumn, bool parent) {
        if (parent) {
            const int r = l.AddRow(vx::kParentRowText);
            l.setCellTag(r, idColumn, "parent");
        }
        for (int i = 0; i < 3 * n; ++i) {
            const int k = (i * 37) % n;
            const int r = l.AddRow(texts[std::size_t(k)]);
            l.setCellTag(r, idColumn, std::to_string(i));
            for (int c = 1; c < l.ColumnCount(); ++c) {
                if (c == idColumn)
                    continue;
                l.setCell(r, c, texts[std::size_t((k + 3 * c + i) % n)]);
                l.setCellTag(r, c, numbers[std::size_t((k * c + i) % numbers.size())]);
            }
        }
    };
    fill(browse, 1, true);
    fill(search, 2, false);
    // A parent row in the middle, as a refill that does not sort leaves it.
    const int middle = browse.AddRow(vx::kParentRowText);
    browse.setCellTag(middle, 1, "parent 2");

    auto ids = [](vx::ListBox& l, int idColumn) {
        std::vector<std::string> out;
        for (int r = 0; r < l.ListCount(); ++r)
            out.push_back(l.CellTag(r, idColumn));
        return out;
    };
    // The order a stable sort gives with the callback: row x goes before row y when the
    // callback, asked as the list asks it, puts x strictly first.
    auto expected = [&](vx::ListBox& l, int idColumn, int column, int direction) {
        std::vector<int> pinned, rest;
        for (int r = 0; r < l.ListCount(); ++r)
            (win->tmpField_PinnedRow(l, r) ? pinned : rest).push_back(r);
        auto strictlyAfter = [&](int earlier, int later) {
            // For a descending sort the rows are asked in swapped order, so the callback's answer
            // is read as the list reads it.
            const int a = direction < 0 ? later : earlier;
            const int b = direction < 0 ? earlier : later;
            int result = 0;
            if (win->tmpField_CompareRows(l, a, b, column, result))
                return result > 0;
            // Where the callback does not answer, the list's own comparison of the shown cell
            // texts decides.
            return vx::ListBox::CompareTexts(l.CellView(a, column), l.CellView(b, column)) > 0;
        };
        // x goes before y only when y is strictly after x. Ties keep their current order, as in a
        // stable sort.
        std::stable_sort(rest.begin(), rest.end(), [&](int x, int y) { return strictlyAfter(y, x); });
        std::vector<std::string> out;
        for (int r : pinned)
            out.push_back(l.CellTag(r, idColumn));
        for (int r : rest)
            out.push_back(l.CellTag(r, idColumn));
        return out;
    };
    for (auto [list, idColumn] : {std::pair{&browse, 1}, std::pair{&search, 2}}) {
        for (int column = 0; column < list->ColumnCount(); ++column) {
            if (column == idColumn)
                continue;
            // The model reverses only for negative directions, so 0 is read as ascending. Each
            // sort starts from the order the previous one left, which tests the tie order from
            // different starting orders.
            for (int direction : {1, -1, 0, -1}) {
                SCOPED_TRACE(std::to_string(list->ColumnCount()) + " columns, column " + std::to_string(column) +
                             ", direction " + std::to_string(direction));
                // The direction is set before the model runs, because the callback reads the
                // list's direction when it answers.
                list->setColumnSortDirection(column, direction);
                const std::vector<std::string> want = expected(*list, idColumn, column, direction);
                list->setSortedColumn(column);
                list->Sort();
                ASSERT_EQ(ids(*list, idColumn), want);
            }
        }
    }
}

// Checks which icon each tagged cell gets and that the paint callback draws it over the even-row
// grey. The selected row and rows past the end get nothing.
TEST_F(TabsTest, TabsCellIconTable) {
    win->openTab("search");
    win->openTab("browse");
    vx::tablistbox& search = win->list(1);
    vx::tablistbox& browse = win->list(2);
    struct Case {
        vx::tablistbox* list;
        int row, column;
        std::string tag;
        vx::PicturePtr picture;
    };
    for (int i = 0; i < 3; ++i) {
        search.AddRow("hit");
        browse.AddRow("row");
    }
    // Search column 1 shows the disk's platform by divider tag. Column 2 of search and column 1 of
    // browse show visibility, where "0" means invisible and any other tag, even an empty one,
    // means visible.
    const std::vector<Case> cases = {
        {&search, 0, 1, ":", vx::platformamacpic()},
        {&search, 1, 1, "\\", vx::platformawinpic()},
        {&search, 2, 1, "/", vx::platformalinuxpic()},
        {&search, 0, 1, "asl", vx::platformaspotlightpic()},
        {&search, 0, 1, "", nullptr},
        {&search, 0, 2, "0", vx::visinvisiblepic()},
        {&search, 0, 2, "1", vx::visvisiblepic()},
        {&search, 0, 2, "", vx::visvisiblepic()},
        {&search, 0, 3, "0", nullptr},
        {&browse, 0, 1, "0", nullptr},  // the first row of a browse list never
        {&browse, 1, 1, "0", vx::visinvisiblepic()},
        {&browse, 2, 1, "", vx::visvisiblepic()},
        {&browse, 1, 2, "0", nullptr},
        {&browse, 5, 1, "0", nullptr},  // past the last row
    };
    // What the list's paint callback draws into a cell: the grey of even rows, the icon.
    constexpr std::uint32_t kGrey = 0xFFF0F0F0;
    // Paints one 25×20 cell through the window's callback. The callback returns false, so the list
    // still draws its own content.
    auto paint = [&](vx::tablistbox& l, int row, int column) {
        return vx::paintedPicture(25, 20, [&](vx::Graphics& g) {
            EXPECT_FALSE(win->tmpField_CellBackgroundPaint(l, g, row, column));
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.list == &search ? "search list, row " : "browse list, row ") + std::to_string(c.row) +
                     ", column " + std::to_string(c.column) + ", tag \"" + c.tag + "\"");
        // Row 5 does not exist, so no tag is set and the lookup must still return no icon.
        if (c.row < c.list->ListCount())
            c.list->setCellTag(c.row, c.column, c.tag);
        const auto icon = vx::mainWindTabs::cellIcon(*c.list, c.row, c.column);
        EXPECT_EQ(icon.picture, c.picture);

        const vx::PicturePtr cell = paint(*c.list, c.row, c.column);
        // Even rows get the grey and odd rows stay fully transparent.
        const std::uint32_t background = c.row % 2 == 0 ? kGrey : 0;
        EXPECT_EQ(cell->pixel(24, 19), background);  // below the icon
        if (!c.picture) {
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 25; ++x)
                    ASSERT_EQ(cell->pixel(x, y), background) << x << "," << y;
            continue;
        }
        // Every opaque pixel of the icon is drawn where the icon belongs.
        const vx::PicturePtr drawn = vx::composeMasked(25, 17, *icon.picture, icon.mask.get());
        int opaque = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 25; ++x)
                if (drawn->pixel(x, y) >> 24 == 0xFF) {
                    ++opaque;
                    ASSERT_EQ(cell->pixel(x, y), drawn->pixel(x, y)) << x << "," << y;
                }
        // Requires more than 20 opaque pixels, so a blank icon cannot pass the comparison.
        EXPECT_GT(opaque, 20);
    }
    // The selected row gets no background and no icon from the callback.
    search.setListIndex(0);
    search.setCellTag(0, 1, ":");
    const vx::PicturePtr selected = paint(search, 0, 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x)
            ASSERT_EQ(selected->pixel(x, y), 0u) << x << "," << y;
}
