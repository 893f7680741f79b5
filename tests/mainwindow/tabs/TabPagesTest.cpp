// Tab pages: building, the index rule after closing, close requests, the splash, the
// stop button, and the path menu with the parent position.

#include "mainwindow/tabs/TabsFixture.h"

#include "platform/Control_p.h"

#include <QImage>

using namespace tabstest;

namespace {

// Search robot whose run loop only yields until its stop flag is set, so it counts as a running
// search until something stops it.
class HangingSearch : public vx::searchRobot {
protected:
    void Event_Run() override {
        while (!stop)
            vx::CooperativeYield();
    }
};

} // namespace

// The strip and the control sets must agree after every open and close, so that strip position p
// always maps to member index p + 1 and its list carries that tab's caption.
TEST_F(TabsTest, TabsPagesFollowTheIndexRuleThroughOpensAndCloses) {
    // Each step: open a tab of a kind ("+search"/"+browse") or close strip position n.
    struct Step {
        std::string op;
        std::vector<std::string> captionsAfter;
    };
    const std::vector<Step> steps = {
        {"+search:a", {"a"}},
        {"+browse:b", {"a", "b"}},
        {"+browse:c", {"a", "b", "c"}},
        {"-1", {"a", "c"}},  // a middle tab
        {"+search:d", {"a", "c", "d"}},
        {"-0", {"c", "d"}},
        {"-1", {"c"}},
        {"-0", {}},
        {"+browse:e", {"e"}},
    };
    for (const Step& step : steps) {
        if (step.op[0] == '+') {
            // The kind is the text between '+' and ':'; for "+search:a", find(':') is 7, so
            // substr(1, 6) gives "search" and the caption is "a".
            const std::string kind = step.op.substr(1, step.op.find(':') - 1);
            const std::string caption = step.op.substr(step.op.find(':') + 1);
            win->strip().appendTab(caption, nullptr, true, kind);
            // The page is complete when appendTab returns, its list carrying the caption's
            // tab by position.
            win->list(win->strip().tabCount()).w_un_id += "|" + caption;
        } else {
            // Removes by 0-based strip position; the first "-1" drops "b" from {a, b, c} and
            // leaves {a, c}.
            win->strip().removeTab(std::stoi(step.op.substr(1)));
        }
        // The count is asserted first, so captionsAfter[p] below stays in range.
        ASSERT_EQ(win->strip().tabCount(), int(step.captionsAfter.size())) << step.op;
        for (int p = 0; p < win->strip().tabCount(); ++p) {
            const std::string& caption = step.captionsAfter[std::size_t(p)];
            EXPECT_EQ(win->strip().caption(p), caption);
            // Member index 0 is the template set, so the tab at strip position p is member p + 1.
            vx::tablistbox& l = win->list(p + 1);
            EXPECT_TRUE(l.w_un_id.ends_with("|" + caption)) << step.op << " position " << p;
            // The page's members answer to the same index and are the list's links.
            EXPECT_EQ(l.myeditfield, win->findMember("EditField1", p + 1));
            EXPECT_EQ(l.mypopupmenu, win->findMember("PopupMenu1", p + 1));
            EXPECT_EQ(l.mystopbutt, win->findMember("tabstopcanvas", p + 1));
        }
        // Each control set holds one member per open tab plus the template at index 0; after the
        // first "-1" there are two tabs, so each set has 3 members.
        for (const char* set : {"tmpField", "EditField1", "PopupMenu1", "tabstopcanvas"})
            EXPECT_EQ(win->setMembers(set).size(), step.captionsAfter.size() + 1) << set << " after " << step.op;
        // The splash covers the tab area exactly while there is no tab.
        const vx::Control& splash = *win->findControl("Canvas1bg");
        if (step.captionsAfter.empty()) {
            EXPECT_TRUE(splash.visible());
            EXPECT_EQ(splash.bounds(), win->findControl("PagePanel1")->bounds());
        } else {
            EXPECT_FALSE(splash.visible());
            // With a tab open, the splash is back at the small rect the fixture gives it when it
            // is built.
            EXPECT_EQ(splash.bounds(), (vx::Rect{145, 84, 20, 20}));
        }
    }
    // The counter never goes back: nine tabs were built... five of them opened here.
    EXPECT_EQ(win->z_posledne_id, 5);
    // The surviving tab "e" was the fifth one opened here, so its id text holds the fixture's
    // phrase followed by the counter value 5.
    EXPECT_TRUE(win->list(1).w_un_id.find("%%__''''__%%name LIKE '%x%'%%__''''__%%5") != std::string::npos);
    // Templates never show.
    for (const char* set : {"tmpField", "EditField1", "PopupMenu1", "tabstopcanvas", "ProgressBar1"})
        EXPECT_FALSE(win->findMember(set, 0)->visible()) << set;
}

TEST_F(TabsTest, TabsPagesAreSetUpByKind) {
    win->openTab("browse");
    win->openTab("search");
    vx::tablistbox& browse = win->list(1);
    vx::tablistbox& search = win->list(2);
    // Browse lists get 8 columns and multiple selection; search lists get 9 columns and single
    // selection.
    EXPECT_EQ(browse.ColumnCount(), 8);
    EXPECT_EQ(search.ColumnCount(), 9);
    EXPECT_EQ(browse.SelectionType(), vx::ListBox::Selection::Multiple);
    EXPECT_EQ(search.SelectionType(), vx::ListBox::Selection::Single);
    EXPECT_EQ(browse.Heading(1), " ");
    EXPECT_EQ(browse.Heading(7), "Path");
    EXPECT_EQ(search.Heading(3), "Size");
    EXPECT_EQ(search.ColumnAlignment(5), vx::ListBox::Align::Right);
    EXPECT_EQ(browse.ColumnAlignment(2), vx::ListBox::Align::Right);
    EXPECT_EQ(browse.myeditfield->width(), 555);
    EXPECT_EQ(search.myeditfield->width(), 580);
    EXPECT_TRUE(browse.mypopupmenu->visible());
    EXPECT_FALSE(search.mypopupmenu->visible());
    EXPECT_FALSE(browse.mystopbutt->visible());
    // The list fills the page below a 22-pixel strip.
    EXPECT_EQ(browse.bounds(), (vx::Rect{177, 133, 600, 397}));
    // The menu (x 734, width 22) ends at 756, where the stop button begins; 756 + 20 = 776, one
    // pixel inside the panel's right edge at 777.
    EXPECT_EQ(browse.mypopupmenu->bounds(), (vx::Rect{734, 111, 22, 20}));
    EXPECT_EQ(browse.mystopbutt->bounds(), (vx::Rect{756, 111, 20, 20}));
    // Only the search tab got a thread, given its list, window, id and phrase.
    ASSERT_EQ(win->searchStarts.size(), 1u);
    EXPECT_EQ(search.w_search, win->searchStarts[0]);
    EXPECT_EQ(win->searchStarts[0]->tListbox, &search);
    EXPECT_EQ(win->searchStarts[0]->phrase, "name LIKE '%x%'");
    // The thread carries the list's own id text, so its results can be matched to this tab.
    EXPECT_EQ(win->searchStarts[0]->tTab, search.w_un_id);
    EXPECT_FALSE(browse.w_search);
}

TEST_F(TabsTest, TabsCloseRequestStopsARunningThreadAndKeepsTheTab) {
    enum class Thread { None, Ended, RunningSearch, RunningBrowse, OvertakenBrowse };
    const struct {
        Thread kind;
        const char* name;
    } threads[] = {
        {Thread::None, "no thread"},
        {Thread::Ended, "a thread that has ended"},
        {Thread::RunningSearch, "a running search"},
        {Thread::RunningBrowse, "a running browse step"},
        {Thread::OvertakenBrowse, "a running browse step overtaken by another"},
    };
    // Every iteration opens a fresh browse tab at strip position 0, because the one before it
    // closed all its tabs.
    for (const auto& k : threads) {
        const Thread kind = k.kind;
        SCOPED_TRACE(k.name);
        win->openTab("browse");
        vx::tablistbox& l = win->list(1);
        std::shared_ptr<vx::Thread> running;
        if (kind == Thread::Ended) {
            auto t = std::make_shared<vx::browserE>();  // no list: it ends at once
            l.w_browser = t;
            t->Run();
            // Waiting here leaves a thread object whose run has finished, unlike the running kinds
            // below.
            waitForThreads();
        } else if (kind == Thread::RunningSearch) {
            auto t = std::make_shared<HangingSearch>();
            l.w_search = t;
            running = t;
        } else if (kind == Thread::RunningBrowse) {
            auto t = std::make_shared<HangingBrowse>();
            l.w_browser = t;
            running = t;
        }
        // Only the search and browse kinds are started here; the overtaken kind sets running
        // below, from the first captured step.
        if (running)
            running->Run();
        if (kind == Thread::OvertakenBrowse) {
            // A path-menu step overtook a step that still runs: the page must outlive both.
            l.w_browser = std::make_shared<vx::browserE>();
            l.mypopupmenu->addRow("a/");
            l.mypopupmenu->addRow("Content of the disk/folder");
            // Steps now really run. hangingSteps = 1 makes the first one a HangingBrowse and the
            // second an ordinary browserE that finishes on its own.
            win->captureBrowse = false;
            win->hangingSteps = 1;
            l.mypopupmenu->setListIndex(0);
            ASSERT_EQ(win->browseStarts.size(), 1u);
            running = win->browseStarts[0];
            // The second choice replaces w_browser, while the first step is still running.
            l.mypopupmenu->setListIndex(1);
            ASSERT_EQ(win->browseStarts.size(), 2u);
            auto second = win->browseStarts[1];
            ASSERT_TRUE(vxtest::waitFor([&] { return !second->running(); }));
            EXPECT_TRUE(running->running());
            EXPECT_EQ(l.w_browser, second);
        }
        // A close request closes the tab only when nothing runs; otherwise it stops the thread and
        // the tab stays.
        win->strip().removeTab(0);
        if (!running) {
            EXPECT_EQ(win->strip().tabCount(), 0);
            continue;
        }
        EXPECT_EQ(win->strip().tabCount(), 1);
        // Once the stopped thread has ended, a second close request removes the tab.
        waitForThreads();  // the stop flag ends it
        win->strip().removeTab(0);
        EXPECT_EQ(win->strip().tabCount(), 0);
        // The fixture knobs outlive each iteration, so they are reset for the next thread kind.
        win->browseStarts.clear();
        win->captureBrowse = true;
    }
}

TEST_F(TabsTest, TabsStopButtonStopsOnlyWhileTheWindowIsActive) {
    win->openTab("browse");
    vx::tablistbox& l = win->list(1);
    auto t = std::make_shared<vx::browserE>();
    l.w_browser = t;
    auto& button = *l.mystopbutt;
    auto& info = win->control<vx::StaticText>("info");
    EXPECT_EQ(button.helpTag(), "Stop");

    // While the window is inactive, a click returns false and leaves the flag alone, and hovering
    // leaves the status line unchanged.
    win->active = false;
    info.setText("before");
    EXPECT_FALSE(win->tabstopcanvas_MouseDown(button, 1, 1));
    win->tabstopcanvas_MouseEnter(button);
    EXPECT_FALSE(t->stop);
    EXPECT_EQ(info.text(), "before");

    // While active, hovering shows the button's help tag, a click sets the thread's stop flag, and
    // leaving restores tabsDefaultStatusText.
    win->active = true;
    win->tabstopcanvas_MouseEnter(button);
    EXPECT_EQ(info.text(), "Stop");
    win->tabstopcanvas_MouseDown(button, 1, 1);
    EXPECT_TRUE(t->stop);
    EXPECT_EQ(info.text(), "Stop");
    win->tabstopcanvas_MouseExit(button);
    EXPECT_EQ(info.text(), "default text");
}

TEST_F(TabsTest, TabsStopButtonLosesItsHoverLookWhenTheWindowIsDeactivated) {
    win->openTab("browse");
    auto& button = *win->list(1).mystopbutt;
    // A browse tab's stop button starts hidden, so it is shown here to give it a look to grab.
    button.setVisible(true);
    // Looks are compared as pixel images of the grabbed widget.
    const auto look = [&] { return vx::detail::widgetOf(button)->grab().toImage(); };
    const QImage plain = look();
    win->active = true;
    win->tabstopcanvas_MouseEnter(button);
    ASSERT_NE(look(), plain);
    // Deactivated with the pointer still over it; the leave that follows draws nothing.
    win->active = false;
    // Deactivation itself must restore the plain look, because the exit that follows while
    // inactive draws nothing.
    win->tabsWindowDeactivated();
    win->tabstopcanvas_MouseExit(button);
    EXPECT_EQ(look(), plain);
}

// A position is disk file, <::1::>, root, <::2::> and a relative path; the parent drops the last
// level of the relative part and keeps the root.
TEST_F(TabsTest, TabsParentPositionTable) {
    win->openTab("browse");
    vx::tablistbox& l = win->list(1);
    struct Case {
        std::string dd, position, parent;
    };
    const std::vector<Case> cases = {
        {":", "D.vrx<::1::>Archive:<::2::>Projects:2009:Reports:", "D.vrx<::1::>Archive:<::2::>Projects:2009:"},
        {":", "D.vrx<::1::>Archive:<::2::>Projects:", "D.vrx<::1::>Archive:<::2::>"},
        {"\\", "D.vrx<::1::>C:\\<::2::>data\\2009\\", "D.vrx<::1::>C:\\<::2::>data\\"},
        {"/", "D.vrx<::1::>/home/joe/<::2::>docs/sub/", "D.vrx<::1::>/home/joe/<::2::>docs/"},
        {"/", "D.vrx<::1::>/home/joe/<::2::>", "D.vrx<::1::>/home/joe/<::2::>"},  // the root
        {"/", "D.vrx<::1::><::2::>", "D.vrx<::1::><::2::>"},                      // a disk list
        {"/", "<::1::><::2::>", "<::1::><::2::>"},                                // the catalogue list
        {"/", "D.vrx<::1::>/home//joe/<::2::>a//b/", "D.vrx<::1::>/home/joe/<::2::>a/"},
        {":", "D.vrx<::1::>C:\\\\x<::2::>A:B:", "D.vrx<::1::>C:\\x<::2::>A:"},  // doubles on a ":" disk
        // Escape codes hold ":" and "/": only real dividers cut.
        {"/", "D.vrx<::1::>/r/<::2::>it::/AP/::s/", "D.vrx<::1::>/r/<::2::>"},
        {"/", "D.vrx<::1::>/r/<::2::>a::/UV/::b/50::/PE/::/", "D.vrx<::1::>/r/<::2::>a::/UV/::b/"},
        {":", "D.vrx<::1::>Archive:<::2::>it::/AP/::s:x:", "D.vrx<::1::>Archive:<::2::>it::/AP/::s:"},
        {":", "D.vrx<::1::>Archive:<::2::>it::/AP/::s:", "D.vrx<::1::>Archive:<::2::>"},
    };
    for (const Case& c : cases) {
        // The divider comes from the tab's b_diskDD, so the same text can split differently; on a
        // ":" disk, doubled backslashes in the root are collapsed but do not cut.
        l.b_diskDD = c.dd;
        EXPECT_EQ(win->getParentPath(c.position, l), c.parent) << c.position;
    }
}

TEST_F(TabsTest, TabsPathMenuRowsTable) {
    win->openTab("browse");
    vx::tablistbox& l = win->list(1);
    // Reads the menu's rows in order.
    auto rows = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < l.mypopupmenu->rowCount(); ++i)
            out.push_back(l.mypopupmenu->rowText(i));
        return out;
    };
    const std::string content = "Content of the disk/folder", disks = "List of disks and folders";
    struct Case {
        std::string dd, position;
        std::vector<std::string> menu;
    };
    const std::vector<Case> cases = {
        {":", "D.vrx<::1::>Archive:<::2::>Projects:2009:Reports:",
         {"Projects:2009:Reports:", "Projects:2009:", "Projects:", content, disks}},
        {"/", "D.vrx<::1::>/home/joe/<::2::>docs/sub/", {"docs/sub/", "docs/", content, disks}},
        {"\\", "D.vrx<::1::>C:\\<::2::>data\\", {"data\\", content, disks}},
        {"/", "D.vrx<::1::>/home/joe/<::2::>", {content, disks}},
        {"/", "D.vrx<::1::>/home/joe/<::2::>   ", {content, disks}},
        // Stored names are shown unescaped, one row per real level.
        {"/", "D.vrx<::1::>/r/<::2::>it::/AP/::s/a::/UV/::b/", {"it's/a\"b/", "it's/", content, disks}},
        {":", "D.vrx<::1::>Archive:<::2::>50::/PE/:::", {"50%:", content, disks}},
    };
    for (const Case& c : cases) {
        // The menu is emptied before each fill, so the rows compared come from this position only.
        l.mypopupmenu->deleteAllRows();
        l.b_diskDD = c.dd;
        l.listedPath = c.position;
        // Rows run from the current level up through each ancestor, then the two fixed rows; a
        // root, or a relative part of only spaces, gives just the fixed rows.
        win->getMothers(l);
        EXPECT_EQ(rows(), c.menu) << c.position;
    }
    // 150 levels deep: the current level and its 100 nearest ancestors.
    std::string deep;
    // Builds "f0/f1/.../f149/", 150 levels deep.
    for (int i = 0; i < 150; ++i)
        deep += "f" + std::to_string(i) + "/";
    l.mypopupmenu->deleteAllRows();
    l.b_diskDD = "/";
    l.listedPath = "D.vrx<::1::>/r/<::2::>" + deep;
    win->getMothers(l);
    // 103 = the current level + 100 ancestors + the 2 fixed rows, so row 101 is the content row
    // and row 102 the disk row.
    ASSERT_EQ(l.mypopupmenu->rowCount(), 103);
    EXPECT_EQ(l.mypopupmenu->rowText(0), deep);
    EXPECT_EQ(l.mypopupmenu->rowText(101), content);
    // Refilling chose nothing, so nothing was started.
    EXPECT_TRUE(win->browseStarts.empty());
}

TEST_F(TabsTest, TabsPathMenuChoiceStartsAStepFromTheChosenLevel) {
    // One disk, number 3, with divider "/" and path "/home/joe/"; the tab's b_root below differs
    // from it and holds a quote.
    const vx::FileItem cat = makeCatalogue("C.vrx", {{3, "joe", "L", 1, "/", "/home/joe/"}}, {});
    win->openTab("browse");
    vx::tablistbox& l = win->list(1);
    l.b_root = "/home/jo'e/";
    l.b_diskDD = "/";
    l.b_diskNumero = 3;
    l.b_brwDatabase = cat;
    l.listedPath = "C.vrx<::1::>/home/jo'e/<::2::>docs/sub/";
    // No step yet in the tab: the menu does nothing.
    l.mypopupmenu->addRow("docs/");
    l.mypopupmenu->setListIndex(0);
    EXPECT_TRUE(win->browseStarts.empty());
    l.w_browser = std::make_shared<vx::browserE>();
    l.mypopupmenu->deleteAllRows();
    // Filling from "docs/sub/" gives row 0 "docs/sub/", row 1 "docs/", row 2 the content row and
    // row 3 the disk row.
    win->getMothers(l);

    struct Case {
        int row;
        std::string phrase;
    };
    // Row 1 starts a step at b_root + "docs/"; row 2 starts one at b_root alone. Either way the
    // quote in the phrase is stored as its escape code.
    for (const Case& c : {Case{1, "/home/jo::/AP/::e/docs/"}, Case{2, "/home/jo::/AP/::e/"}}) {
        l.mypopupmenu->setListIndex(c.row);
        ASSERT_FALSE(win->browseStarts.empty());
        const auto& t = win->browseStarts.back();
        EXPECT_EQ(t->phrase, c.phrase);
        EXPECT_FALSE(t->isroot);
        EXPECT_FALSE(t->isnewpath);
        EXPECT_EQ(t->diskNumero, 3);
        EXPECT_EQ(t->brwlistb, &l);
        EXPECT_TRUE(l.browsing);
        EXPECT_TRUE(l.b_isGoToParent);
        EXPECT_TRUE(l.mystopbutt->visible());
        // Clears the selection before the next case.
        l.mypopupmenu->setListIndex(-1);
    }
    // "List of disks and folders" shows the disk list at once, and the count of the
    // level before goes with that level's rows, as in a disk list a new tab opens with.
    const std::size_t starts = win->browseStarts.size();
    l.myeditfield->setText("1 item found");
    // Row 3 is the disk-list row: no step starts, the path becomes the bare catalogue form and the
    // list is filled at once.
    l.mypopupmenu->setListIndex(3);
    EXPECT_EQ(win->browseStarts.size(), starts);
    EXPECT_EQ(l.listedPath, "C.vrx<::1::><::2::>");
    ASSERT_EQ(l.ListCount(), 2);
    // Row 1, column 2 holds the catalogue's disk number 3.
    EXPECT_EQ(l.Cell(1, 2), "3");
    EXPECT_EQ(l.myeditfield->text(), "");
}
