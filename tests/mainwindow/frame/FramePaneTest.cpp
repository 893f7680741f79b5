// The catalogue pane (refill, check-box clicks across windows, the remove button), drops
// and the add-disk command, and the splitter.

#include "FrameFixture.h"

#include <filesystem>

using namespace vx;
using frametest::FrameFixture;

namespace {

ListBox& pane(mainWind& w) { return w.control<ListBox>("datasList"); }

// One row as "name s d index", e.g. "a.vrx 1 0 0"; "-" for an empty index.
std::vector<std::string> rowsOf(mainWind& w) {
    std::vector<std::string> out;
    auto& list = pane(w);
    for (int r = 0; r < list.ListCount(); ++r) {
        const std::string index = list.CellTag(r, 1);
        out.push_back(list.Cell(r, 0) + " " + (list.CellCheck(r, 1) ? "1" : "0") + " " +
                      (list.CellCheck(r, 2) ? "1" : "0") + " " + (index.empty() ? "-" : index));
    }
    return out;
}

int rowNamed(mainWind& w, const std::string& name, int nth = 0) {
    auto& list = pane(w);
    for (int r = 0; r < list.ListCount(); ++r)
        if (list.Cell(r, 0) == name && nth-- == 0)
            return r;
    return -1;
}

// A user's click on a check box: the tick changes, then the cell action follows.
void clickCheck(mainWind& w, int row, int column) {
    auto& list = pane(w);
    list.setCellCheck(row, column, !list.CellCheck(row, column));
    list.CellAction(list, row, column);
}

std::vector<std::string> names(const std::vector<FileItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.Name());
    return out;
}

using Rows = std::vector<std::string>;

} // namespace

// ---- refill --------------------------------------------------------------------------------

TEST_F(FrameFixture, FrameRefillCases) {
    const FileItem a = catalogue("a.vrx"), b = catalogue("b.vrx"), c = catalogue("c.vrx"), d = catalogue("d.vrx");
    auto w = openWindow();
    EXPECT_TRUE(rowsOf(*w).empty());

    // Searched (b default too), unsearched, default-only, duplicate defaults; sorted by name
    // with each row's index still naming its entry.
    App().databases = {c, b};
    w->nichtsDBS = {a};
    App().defDatabases = {b, d, d};
    w->aktualizacia();
    EXPECT_EQ(rowsOf(*w), (Rows{"a.vrx 0 0 0", "b.vrx 1 1 1", "c.vrx 1 0 0", "d.vrx 0 1 -"}));
    EXPECT_EQ(pane(*w).CellTag(rowNamed(*w, "d.vrx"), 0), d.AbsolutePath());

    // Searched and unsearched at once: two rows, "d" only on the searched one.
    w->nichtsDBS = {b};
    w->aktualizacia();
    EXPECT_EQ(rowsOf(*w), (Rows{"b.vrx 1 1 1", "b.vrx 0 0 0", "c.vrx 1 0 0", "d.vrx 0 1 -"}));
}

TEST_F(FrameFixture, FrameSearchedColumnClicksAcrossTwoWindows) {
    const FileItem a = catalogue("a.vrx"), b = catalogue("b.vrx"), d = catalogue("d.vrx");
    App().databases = {a, b};
    App().defDatabases = {d};
    auto one = openWindow();
    auto two = openWindow();

    // Untick b in window one: no longer searched, kept unsearched in one only.
    clickCheck(*one, rowNamed(*one, "b.vrx"), 1);
    EXPECT_EQ(names(App().databases), (std::vector<std::string>{"a.vrx"}));
    EXPECT_EQ(rowsOf(*one), (Rows{"a.vrx 1 0 0", "b.vrx 0 0 0", "d.vrx 0 1 1"}));  // d became unsearched
    EXPECT_EQ(rowsOf(*two), (Rows{"a.vrx 1 0 0", "d.vrx 0 1 -"}));

    // Tick the default-only d in window two: searched everywhere.
    clickCheck(*two, rowNamed(*two, "d.vrx"), 1);
    EXPECT_EQ(names(App().databases), (std::vector<std::string>{"a.vrx", "d.vrx"}));
    EXPECT_EQ(rowsOf(*two), (Rows{"a.vrx 1 0 0", "d.vrx 1 1 1"}));
    // Window one keeps its own unsearched rows, so d shows there twice.
    EXPECT_EQ(rowsOf(*one), (Rows{"a.vrx 1 0 0", "b.vrx 0 0 0", "d.vrx 1 1 1", "d.vrx 0 0 1"}));

    // A searched catalogue whose file has gone is dropped at the next "s" rebuild.
    std::filesystem::remove(a.AbsolutePath());
    clickCheck(*two, rowNamed(*two, "d.vrx"), 1);  // untick d
    clickCheck(*two, rowNamed(*two, "d.vrx"), 1);  // tick it again
    EXPECT_EQ(names(App().databases), (std::vector<std::string>{"d.vrx"}));

    // Unticking the last searched catalogue locks every window's search bar.
    clickCheck(*two, rowNamed(*two, "d.vrx"), 1);
    EXPECT_TRUE(App().databases.empty());
    EXPECT_EQ(one->control<StaticText>("info").text(), "Add some database to search");
    EXPECT_FALSE(two->control<EditField>("searchField").enabled());
}

TEST_F(FrameFixture, FrameDefaultColumnClicksAcrossTwoWindows) {
    const FileItem a = catalogue("a.vrx"), d = catalogue("d.vrx");
    App().databases = {a};
    App().defDatabases = {d};
    auto one = openWindow();
    auto two = openWindow();
    clickCheck(*one, rowNamed(*one, "a.vrx"), 2);
    EXPECT_EQ(names(App().defDatabases), (std::vector<std::string>{"a.vrx", "d.vrx"}));
    EXPECT_EQ(rowsOf(*two), (Rows{"a.vrx 1 1 0", "d.vrx 0 1 -"}));
    // Unticking "d" on a default-only row drops it from every window.
    clickCheck(*two, rowNamed(*two, "d.vrx"), 2);
    EXPECT_EQ(names(App().defDatabases), (std::vector<std::string>{"a.vrx"}));
    EXPECT_EQ(rowsOf(*one), (Rows{"a.vrx 1 1 0"}));
    EXPECT_EQ(App().databases.size(), 1u);
}

// ---- remove button --------------------------------------------------------------------------

struct RemoveRow {
    const char* select;  // row name to select ("" none)
    int nth;
    Rows after;
    std::vector<std::string> databases;
    std::vector<std::string> defaults;
    int beeps;
};

TEST_F(FrameFixture, FrameRemoveButtonOnEachKindOfRow) {
    const FileItem a = catalogue("a.vrx"), b = catalogue("b.vrx"), u = catalogue("u.vrx"),
                   v = catalogue("v.vrx"), d = catalogue("d.vrx");
    const RemoveRow rows[] = {
        {"a.vrx", 0, {"b.vrx 1 1 0", "d.vrx 0 1 -", "u.vrx 0 0 0", "v.vrx 0 1 1"}, {"b.vrx"}, {"b.vrx", "v.vrx", "d.vrx"}, 0},
        {"b.vrx", 0, {"a.vrx 1 0 0", "d.vrx 0 1 -", "u.vrx 0 0 0", "v.vrx 0 1 1"}, {"a.vrx"}, {"v.vrx", "d.vrx"}, 0},
        {"u.vrx", 0, {"a.vrx 1 0 0", "b.vrx 1 1 1", "d.vrx 0 1 -", "v.vrx 0 1 0"}, {"a.vrx", "b.vrx"}, {"b.vrx", "v.vrx", "d.vrx"}, 0},
        {"v.vrx", 0, {"a.vrx 1 0 0", "b.vrx 1 1 1", "d.vrx 0 1 -", "u.vrx 0 0 0"}, {"a.vrx", "b.vrx"}, {"b.vrx", "d.vrx"}, 0},
        {"d.vrx", 0, {"a.vrx 1 0 0", "b.vrx 1 1 1", "u.vrx 0 0 0", "v.vrx 0 1 1"}, {"a.vrx", "b.vrx"}, {"b.vrx", "v.vrx"}, 0},
        {"", 0, {"a.vrx 1 0 0", "b.vrx 1 1 1", "d.vrx 0 1 -", "u.vrx 0 0 0", "v.vrx 0 1 1"}, {"a.vrx", "b.vrx"}, {"b.vrx", "v.vrx", "d.vrx"}, 1},
    };
    for (const auto& r : rows) {
        App().databases = {a, b};
        App().defDatabases = {b, v, d};
        auto w = openWindow();
        w->nichtsDBS = {u, v};
        w->aktualizacia();
        resetBeepCount();
        if (*r.select)
            pane(*w).setListIndex(rowNamed(*w, r.select, r.nth));
        auto& remove = w->control<Canvas>("removedb");
        EXPECT_FALSE(remove.MouseDown(remove, 1, 1));
        EXPECT_EQ(rowsOf(*w), r.after) << r.select;
        EXPECT_EQ(names(App().databases), r.databases) << r.select;
        EXPECT_EQ(names(App().defDatabases), r.defaults) << r.select;
        EXPECT_EQ(beepCount(), r.beeps) << r.select;
        // The catalogue files stay.
        EXPECT_TRUE(std::filesystem::exists(dir / (std::string(*r.select ? r.select : "a.vrx"))));
        w->close(true);
    }
}

TEST_F(FrameFixture, FrameRemoveAfterARefillBeepsInsteadOfHittingAnotherRow) {
    const FileItem a = catalogue("a.vrx"), b = catalogue("b.vrx");
    App().databases = {a, b};
    auto w = openWindow();
    pane(*w).setListIndex(1);
    EXPECT_EQ(w->selectedOne, 1);
    gfs::dbsArrayChange();  // the selection is gone
    EXPECT_EQ(w->selectedOne, 1);
    auto& remove = w->control<Canvas>("removedb");
    remove.MouseDown(remove, 1, 1);
    EXPECT_EQ(beepCount(), 1);
    EXPECT_EQ(App().databases.size(), 2u);
}

TEST_F(FrameFixture, FrameOpenAndNewButtons) {
    const FileItem a = catalogue("a.vrx");
    auto w = openWindow();
    auto& open = w->control<Canvas>("openc");
    DialogScript::start({DialogScript::Reply::cancel(), DialogScript::Reply::choose(a.AbsolutePath()),
                         DialogScript::Reply::choose(a.AbsolutePath())});
    open.MouseDown(open, 1, 1);
    EXPECT_TRUE(App().databases.empty());
    open.MouseDown(open, 1, 1);
    open.MouseDown(open, 1, 1);  // already searched: no second entry
    EXPECT_EQ(names(App().databases), (std::vector<std::string>{"a.vrx"}));
    EXPECT_EQ(rowsOf(*w), (Rows{"a.vrx 1 0 0"}));
    EXPECT_TRUE(w->control<EditField>("searchField").enabled());

    auto& create = w->control<Canvas>("newc");
    DialogScript::start({DialogScript::Reply::cancel(), DialogScript::Reply::choose((dir / "n.vrx").string())});
    create.MouseDown(create, 1, 1);
    EXPECT_EQ(App().databases.size(), 1u);
    create.MouseDown(create, 1, 1);
    EXPECT_EQ(names(App().databases), (std::vector<std::string>{"a.vrx", "n.vrx"}));
    EXPECT_TRUE(messages().empty());
}

// ---- drops and the add-disk command -----------------------------------------------------------

struct DropRow {
    const char* label;
    std::vector<std::string> items;  // names in the temporary folder ("->f1": a link to f1, "->": a broken link)
    bool busy;
    std::vector<std::string> queued;     // names appended to the queue
    std::vector<std::string> databases;  // names searched afterwards
    int listerShows;
    int beeps;
    bool namesBrokenLink;  // the message that names the link that leads nowhere
};

TEST_F(FrameFixture, FrameDropTable) {
    const DropRow rows[] = {
        {"catalogue first", {"a.vrx", "f1"}, false, {}, {"a.vrx", "f1"}, 0, 0, false},
        {"folder first", {"f1", "a.vrx"}, false, {"f1", "a.vrx"}, {}, 1, 0, false},
        {"link to a folder", {"->f1"}, false, {"f1"}, {}, 1, 0, false},
        {"broken link", {"->"}, false, {}, {}, 0, 1, true},
        {"broken link and a folder", {"->", "f2"}, false, {"f2"}, {}, 1, 1, true},
        {"three folders", {"f1", "f2", "f3"}, false, {"f1", "f2", "f3"}, {}, 1, 0, false},
        {"worker busy", {"f1", "f2"}, true, {"f1", "f2"}, {}, 0, 1, false},
        {"catalogue dropped twice", {"a.vrx", "a.vrx"}, false, {}, {"a.vrx"}, 0, 0, false},
        {"plain file", {"plain.txt"}, false, {"plain.txt"}, {}, 1, 0, false},
    };
    catalogue("a.vrx");
    vxtest::writeFile(dir / "plain.txt", "x");
    for (const char* f : {"f1", "f2", "f3"})
        folder(f);
    std::filesystem::create_directory_symlink(dir / "f1", dir / "link");
    std::filesystem::create_directory_symlink(dir / "gone", dir / "broken");
    for (const auto& r : rows) {
        gfs::resetState();
        App().databases.clear();
        lister->shows = 0;
        auto w = openWindow();
        resetBeepCount();
        DialogScript::start();
        BusyFlag::Share worker;
        if (r.busy)
            worker = gfs::state().wListerInAction.hold();
        std::vector<std::string> paths;
        for (const auto& item : r.items)
            paths.push_back(item == "->f1" ? (dir / "link").string()
                            : item == "->" ? (dir / "broken").string()
                                           : (dir / item).string());
        EXPECT_TRUE(w->dropFiles(paths)) << r.label;
        std::vector<std::string> queued;
        const auto& queue = gfs::state().droppedItems;
        for (std::size_t i = 1; i < queue.size(); ++i)
            queued.push_back(queue[i] ? queue[i]->Name() : "?");
        EXPECT_FALSE(queue.empty() || queue[0]) << r.label;  // the placeholder stays first
        EXPECT_EQ(queued, r.queued) << r.label;
        EXPECT_EQ(names(App().databases), r.databases) << r.label;
        EXPECT_EQ(lister->shows, r.listerShows) << r.label;
        EXPECT_EQ(beepCount(), r.beeps) << r.label;
        EXPECT_EQ(messages(), r.namesBrokenLink ? std::vector<std::string>{brokenLinkMessage()} : std::vector<std::string>{})
            << r.label;
        w->close(true);
    }
}

TEST_F(FrameFixture, FrameAddDiskCommand) {
    folder("f1");
    std::filesystem::create_directory_symlink(dir / "f1", dir / "link");
    auto w = openWindow();
    DialogScript::start({DialogScript::Reply::cancel()});
    w->_FileListNewDisk_Action();
    EXPECT_EQ(gfs::state().droppedItems.size(), 1u);
    EXPECT_EQ(beepCount(), 0);

    DialogScript::start({DialogScript::Reply::choose((dir / "link").string())});
    w->_FileListNewDisk_Action();
    ASSERT_EQ(gfs::state().droppedItems.size(), 2u);
    EXPECT_EQ(gfs::state().droppedItems[1]->Name(), "f1");
    EXPECT_EQ(lister->shows, 1);

    auto worker = gfs::state().wListerInAction.hold();
    DialogScript::start({DialogScript::Reply::choose((dir / "f1").string())});
    w->_FileListNewDisk_Action();
    EXPECT_EQ(gfs::state().droppedItems.size(), 3u);
    EXPECT_EQ(lister->shows, 1);
    EXPECT_EQ(beepCount(), 1);

    // A link that leads nowhere is refused, named and never queued.
    worker.release();
    std::filesystem::create_directory_symlink(dir / "gone", dir / "broken");
    DialogScript::start({DialogScript::Reply::choose((dir / "broken").string())});
    w->_FileListNewDisk_Action();
    EXPECT_EQ(gfs::state().droppedItems.size(), 3u);
    EXPECT_EQ(lister->shows, 1);
    EXPECT_EQ(beepCount(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{brokenLinkMessage()});
}

// ---- splitter --------------------------------------------------------------------------------

struct DragRow {
    const char* label;
    std::vector<int> xs;  // drag positions after a press at x 171
    Rect list, panel, strip;
    int gripLeft;
    bool stopped;
};

TEST_F(FrameFixture, FrameSplitterDragTable) {
    const DragRow rows[] = {
        {"50 right", {221}, {20, 111, 195, 367}, {227, 111, 550, 419}, {227, 84, 550, 27}, 219, false},
        {"there and back", {221, 171}, {20, 111, 145, 367}, {177, 111, 600, 419}, {177, 84, 600, 27}, 169, false},
        // Past the list's limit: the next event restores 145 and a tab area 24 from the edge.
        {"left past 145", {150, 140}, {20, 111, 145, 367}, {177, 111, 599, 419}, {177, 84, 599, 27}, 169, true},
        {"left, then stuck", {150, 140, 300}, {20, 111, 145, 367}, {177, 111, 599, 419}, {177, 84, 599, 27}, 169, true},
        // Past the panel's limit: 300 wide, its left where the drag left it.
        {"right past 300", {480, 490}, {20, 111, 454, 367}, {486, 111, 300, 419}, {486, 84, 300, 27}, 478, true},
    };
    for (const auto& r : rows) {
        auto w = openWindow();
        ASSERT_TRUE(w->Event_MouseDown(171, 200)) << r.label;
        for (int x : r.xs)
            w->Event_MouseDrag(x, 200);
        EXPECT_EQ(w->findControl("datasList")->bounds(), r.list) << r.label;
        EXPECT_EQ(w->findControl("PagePanel1")->bounds(), r.panel) << r.label;
        EXPECT_EQ(w->findControl("CustomTabPanelTabs1")->bounds(), r.strip) << r.label;
        EXPECT_EQ(w->findControl("Separator3")->left(), r.gripLeft) << r.label;
        EXPECT_EQ(w->findControl("Canvas1bg")->bounds(), r.panel) << r.label;  // the splash follows
        EXPECT_EQ(w->spltt_stopper, r.stopped) << r.label;
        // A new press starts again from the layout as it is.
        EXPECT_TRUE(w->Event_MouseDown(w->findControl("datasList")->left() + w->findControl("datasList")->width() + 2, 200));
        EXPECT_FALSE(w->spltt_stopper);
        w->close(true);
    }
}

TEST_F(FrameFixture, FrameSplitterZoneExcludesItsBounds) {
    auto w = openWindow();
    struct Row {
        int x, y;
        bool in;
    } rows[] = {{171, 200, true}, {165, 200, false}, {166, 200, true}, {177, 200, false}, {176, 200, true},
                {171, 111, false}, {171, 112, true}, {171, 530, false}, {171, 529, true}, {100, 200, false}};
    for (const auto& r : rows) {
        EXPECT_EQ(w->inSplitterZone(r.x, r.y), r.in) << r.x << "," << r.y;
        EXPECT_EQ(w->Event_MouseDown(r.x, r.y), r.in) << r.x << "," << r.y;
    }
    // Still within the window's size: the list and the panel keep their places after a press.
    EXPECT_EQ(w->findControl("datasList")->width(), 145);
}
