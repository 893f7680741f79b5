/*
 * Tests a tab strip bound to a page panel: appending a tab adds a page, removing one first asks a
 * cancel callback, close boxes take the same route, and an "action tab" tracks the tab a mouse
 * press or keyboard focus last named. The fixture opens an 800 by 550 window with the strip above
 * the panel and attaches the two. It wires three callbacks that each push a line to a log, so
 * tests can compare the order of callbacks with a method's return. Tests press tabs and read tab
 * geometry on the strip's underlying TabBar widget.
 */
#include <gtest/gtest.h>

#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "platform/TabStrip.h"
#include "platform/TabStrip_p.h"
#include "platform/Window.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

using vx::TabStrip;

namespace {

class TabFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<vx::Window>();
        window->setSize(800, 550);
        strip = &window->addControl<TabStrip>("CustomTabPanelTabs1", vx::Rect{177, 84, 600, 27},
                                              vx::LockLeft | vx::LockTop | vx::LockRight);
        panel = &window->addControl<vx::PagePanel>("PagePanel1", vx::Rect{177, 111, 600, 419},
                                                   vx::LockLeft | vx::LockTop | vx::LockRight | vx::LockBottom);
        strip->attachPanel(*panel);
        // Each line records the index passed in and the tab and page counts seen inside the
        // callback, so "added 0 of 1 pages 1" shows that both the tab and its page already exist
        // when the callback runs.
        strip->PanelPageAdded = [this](TabStrip& s, vx::PagePanel& p, int index) {
            log.push_back("added " + std::to_string(index) + " of " + std::to_string(s.tabCount()) +
                          " pages " + std::to_string(p.pageCount()));
        };
        // Returns the fixture's keep flag: a test sets keep to true to make the next removal be
        // refused, and false lets it proceed.
        strip->CancelRemoveTab = [this](TabStrip&, int index) {
            log.push_back("cancel? " + std::to_string(index));
            return keep;
        };
        strip->TabRemoved = [this](TabStrip& s, int index) {
            log.push_back("removed " + std::to_string(index) + " left " + std::to_string(s.tabCount()));
        };
        window->open();
    }
    void TearDown() override {
        // Closes the window only if it is still open.
        if (window && !window->isClosed())
            window->close();
    }

    // Casts the strip's backing widget to TabBar; every helper below goes through this cast.
    vx::TabBar& bar() const { return *static_cast<vx::TabBar*>(vx::detail::widgetOf(*strip)); }

    // Sends a press and then a release to the bar at the centre of the tab's rectangle. sendEvent
    // delivers them at once, with no turn of the event loop.
    void pressOnTab(int index) {
        const QPoint pos = bar().tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(bar().mapToGlobal(pos)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar(), &press);
        // The release carries NoButton as the held buttons, since the left button is up again.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), QPointF(bar().mapToGlobal(pos)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar(), &release);
    }

    // Appends n tabs captioned "tab 0" upwards, all with close boxes, with kinds alternating by
    // index: openTabs(3) gives search, browse, search. It then clears the log so each test sees
    // only its own callbacks.
    void openTabs(int n) {
        for (int i = 0; i < n; ++i)
            strip->appendTab("tab " + std::to_string(i), nullptr, true, i % 2 ? "browse" : "search");
        log.clear();
    }

    std::shared_ptr<vx::Window> window;
    TabStrip* strip = nullptr;
    vx::PagePanel* panel = nullptr;
    std::vector<std::string> log;
    // False by default, so removals go through unless a test sets it to true.
    bool keep = false;
};

} // namespace

TEST_F(TabFixture, ShortCaptionsStayWholeWhenTheTabsNoLongerFit) {
    // Three tabs fit: the width each needs for icon, caption and close box.
    for (const char* c : {"zzzz", "ab", "photos"})
        strip->appendTab(c, nullptr, true, "search");
    // Lets the bar lay out its tabs before their widths are read.
    QApplication::processEvents();
    std::vector<int> whole;
    for (int i = 0; i < 3; ++i)
        whole.push_back(bar().tabRect(i).width());
    for (const char* c : {"x", "yyyy", "holiday", "zzzz", "ab", "cd", "ef", "gh", "ij", "kl", "mn"})
        strip->appendTab(c, nullptr, true, "search");
    QApplication::processEvents();
    int total = 0;
    for (int i = 0; i < bar().count(); ++i)
        total += bar().tabRect(i).width();
    // Without a real overflow, the equal widths checked below would prove nothing.
    ASSERT_GT(total, bar().width());  // they overflow ...
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bar().tabRect(i).width(), whole[std::size_t(i)]) << i;  // ... and the strip scrolls instead
}

TEST_F(TabFixture, AppendTabAddsAPageAndReportsItBeforeReturning) {
    const int index = strip->appendTab("report & more", nullptr, true, "search");
    log.push_back("returned " + std::to_string(index));
    // The added callback runs inside appendTab, so its line comes before the one pushed after the
    // return.
    EXPECT_EQ(log, (std::vector<std::string>{"added 0 of 1 pages 1", "returned 0"}));

    strip->appendTab("disks", nullptr, false, "browse");
    EXPECT_EQ(strip->tabCount(), 2);
    EXPECT_EQ(panel->pageCount(), 2);
    EXPECT_EQ(strip->currentIndex(), 1);  // the new tab is selected and its page shown
    EXPECT_EQ(panel->value(), 1);
    EXPECT_EQ(strip->kind(0), "search");
    EXPECT_EQ(strip->kind(1), "browse");
    EXPECT_EQ(strip->caption(0), "report & more");
    // Qt reads a single & as a mnemonic marker, so the bar holds the ampersand doubled while
    // caption() returns it as set.
    EXPECT_EQ(bar().tabText(0), "report && more");  // shown as typed, not as a mnemonic
    EXPECT_TRUE(strip->hasCloseBox(0));
    EXPECT_FALSE(strip->hasCloseBox(1));
    // With two tabs, index 2 is out of range and throws.
    EXPECT_THROW(strip->kind(2), vx::OutOfBoundsException);

    strip->setCaption(1, "renamed");
    EXPECT_EQ(strip->caption(1), "renamed");

    // Choosing a tab shows its page.
    strip->setCurrentIndex(0);
    EXPECT_EQ(panel->value(), 0);
}

TEST_F(TabFixture, RemoveTabAsksFirstAndReportsAfterwards) {
    openTabs(3);
    keep = true;
    strip->removeTab(1);
    // The refusal stops the removal before TabRemoved, so only the question is logged and both
    // counts stay at 3.
    EXPECT_EQ(log, (std::vector<std::string>{"cancel? 1"}));
    EXPECT_EQ(strip->tabCount(), 3);
    EXPECT_EQ(panel->pageCount(), 3);

    keep = false;
    log.clear();
    strip->removeTab(1);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel? 1", "removed 1 left 2"}));
    EXPECT_EQ(panel->pageCount(), 2);
    // Removing index 1 from search, browse, search leaves the former index 2, a search tab, at
    // index 1.
    EXPECT_EQ(strip->kind(1), "search");  // the later tab moved down
    EXPECT_EQ(panel->value(), strip->currentIndex());

    // An index with no tab is asked about but removes nothing.
    log.clear();
    strip->removeTab(-1);
    strip->removeTab(5);
    // The cancel callback is called even for indices with no tab, but nothing is removed and
    // TabRemoved is not called.
    EXPECT_EQ(log, (std::vector<std::string>{"cancel? -1", "cancel? 5"}));
    EXPECT_EQ(strip->tabCount(), 2);
}

TEST_F(TabFixture, TheCloseBoxRemovesItsTabTheSameWay) {
    openTabs(2);
    strip->appendTab("no box", nullptr, false, "browse");
    log.clear();
    // A tab made without a close box returns false and triggers no callback at all: the log below
    // starts with the next call.
    EXPECT_FALSE(strip->clickCloseBox(2));

    keep = true;
    // Returns true even though the removal is refused: it reports the click, not whether the tab
    // went.
    ASSERT_TRUE(strip->clickCloseBox(0));
    EXPECT_EQ(strip->tabCount(), 3);
    keep = false;
    ASSERT_TRUE(strip->clickCloseBox(0));
    EXPECT_EQ(log, (std::vector<std::string>{"cancel? 0", "cancel? 0", "removed 0 left 2"}));
    EXPECT_EQ(strip->caption(0), "tab 1");
    // The box that is now on tab 0 acts for tab 0.
    log.clear();
    ASSERT_TRUE(strip->clickCloseBox(0));
    EXPECT_EQ(log, (std::vector<std::string>{"cancel? 0", "removed 0 left 1"}));
    EXPECT_EQ(strip->caption(0), "no box");
}

TEST_F(TabFixture, CurrentActionTabFollowsMouseDownsAndForgetsRemovedTabs) {
    openTabs(4);
    // No tab has been named by a press or focus yet, so the action tab is -1.
    EXPECT_EQ(strip->currentActionTab(), -1);
    pressOnTab(2);
    EXPECT_EQ(strip->currentActionTab(), 2);
    EXPECT_EQ(strip->currentIndex(), 2);

    strip->removeTab(0);  // an earlier tab goes: it follows its tab
    EXPECT_EQ(strip->currentActionTab(), 1);
    EXPECT_EQ(strip->caption(1), "tab 2");
    strip->removeTab(2);  // a later tab goes: unchanged
    EXPECT_EQ(strip->currentActionTab(), 1);
    strip->removeTab(1);  // its own tab goes: forgotten
    EXPECT_EQ(strip->currentActionTab(), -1);
    // Passing -1 still reaches the cancel callback, but it removes no tab.
    strip->removeTab(strip->currentActionTab());  // the close-tab command now removes nothing
    EXPECT_EQ(strip->tabCount(), 1);
}

TEST_F(TabFixture, ATabChosenWithTheKeyboardIsTheActionTab) {
    openTabs(3);
    strip->setCurrentIndex(1);
    // Focus arriving by the Tab key sets the action tab to the current tab.
    QFocusEvent byTab(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&bar(), &byTab);
    EXPECT_EQ(strip->currentActionTab(), 1);  // reached with Tab: the tab it shows
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&bar(), &right);
    EXPECT_EQ(strip->currentIndex(), 2);
    EXPECT_EQ(strip->currentActionTab(), 2);
    pressOnTab(0);  // the mouse still names its own tab
    EXPECT_EQ(strip->currentActionTab(), 0);
    QFocusEvent byMouse(QEvent::FocusIn, Qt::MouseFocusReason);
    strip->setCurrentIndex(2);
    QApplication::sendEvent(&bar(), &byMouse);
    // Focus gained by the mouse leaves the action tab at the pressed tab 0, even though tab 2 is
    // now current.
    EXPECT_EQ(strip->currentActionTab(), 0);
}
