// The tab pages: the control-set templates, a page's controls as its tab is added and
// removed, the splash shown when no tab is open, and the stop button.
#include "mainwindow/tabs/mainWindTabs.h"
#include "mainwindow/tabs/mainWindTabs_p.h"

#include "app/NamedPictures.h"
#include "engines/browserE.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "platform/Controls.h"
#include "platform/Date.h"
#include "platform/Graphics.h"
#include "platform/Localized.h"
#include "platform/TabStrip.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "store/SharedTexts.h"

#include <algorithm>
#include <cmath>

namespace vx {

using namespace tabs;

namespace {

// What screen readers call the controls of a tab page that show no text of their own.
std::string spokenName(const std::string& key, const char* english) { return localized("mainWind." + key, english); }

} // namespace

// --- control creation --------------------------------------------------------------------

void mainWindTabs::createTabTemplates() {
    // The templates are parented to "PagePanel1" only when the window has it; without it they are
    // made unparented.
    Window& w = tabsWindow();
    auto* panel = dynamic_cast<PagePanel*>(w.findControl("PagePanel1"));

    auto& status = w.addSetMember<EditField>("EditField1", 0, Rect{177, 111, 555, 22},
                                             LockLeft | LockTop | LockRight, unsigned(EditField::Styled));
    status.setVisible(false);
    status.setBorder(true);
    status.setReadOnly(true);
    status.setTabStop(false);  // a status line: Tab goes on to the path menu and the list
    status.setTextColor(Color(0, 0, 0));
    status.setBackColor(Color(255, 255, 255));
    status.setTextFont("System");
    status.setTextSize(10);
    status.setAccessibleName(spokenName("acc_status", "Status"));
    if (panel)
        status.setParentControl(panel, 0);

    auto& menu = w.addSetMember<PopupMenu>("PopupMenu1", 0, Rect{734, 111, 22, 20}, LockTop | LockRight);
    menu.setVisible(false);
    menu.setTextFont("System");
    menu.setTextSize(0);
    menu.setAccessibleName(spokenName("acc_pathmenu", "Path"));
    if (panel)
        menu.setParentControl(panel, 0);
    menu.Change = [this](PopupMenu& m) { PopupMenu1_Change(m); };

    // The template list has nine columns; a browse tab later cuts its list to eight, a search tab
    // keeps nine.
    auto& list = w.addSetMember<tablistbox>("tmpField", 0, Rect{197, 171, 520, 298},
                                            LockLeft | LockTop | LockRight | LockBottom);
    list.setVisible(false);
    list.setHasBorder(true);
    list.setColumnCount(9);
    list.setColumnWidths("150,25,25,100,150,150,60,60,500");
    list.setHasHeading(true);
    // Column -1: no column is sorted until the user clicks a heading.
    list.setSortedColumn(-1);
    list.setDefaultRowHeight(20);
    list.setSelectionType(ListBox::Selection::Multiple);
    list.setColumnsResizable(true);
    list.setTextFont("System");
    list.setTextSize(0);
    list.searching = false;
    list.browsing = false;
    list.b_isGoToParent = false;
    list.setAccessibleName(spokenName("acc_items", "Items"));
    if (panel)
        list.setParentControl(panel, 0);
    list.Change = [this](ListBox& l) { tmpField_Change(l); };
    list.DoubleClick = [this](ListBox& l) { tmpField_DoubleClick(l); };
    list.ConstructContextualMenu = [this](ListBox& l, ContextMenu& m, int x, int y) {
        return tmpField_ConstructContextualMenu(l, m, x, y);
    };
    list.ContextualMenuAction = [this](ListBox& l, const ContextMenu::Item& item) {
        return tmpField_ContextualMenuAction(l, item);
    };
    // CompareRows serves browse lists; SortKey, PinnedRow and SortsByText give the same order to
    // the list's key-based sort, and a search tab's list drops CompareRows to rely on them alone.
    list.CompareRows = [this](ListBox& l, int a, int b, int c, int& r) { return tmpField_CompareRows(l, a, b, c, r); };
    list.SortKey = [this](ListBox& l, int row, int c, double& k) { return tmpField_SortKey(l, row, c, k); };
    list.PinnedRow = [this](ListBox& l, int row) { return tmpField_PinnedRow(l, row); };
    list.SortsByText = [this](ListBox& l, int c) { return tmpField_SortsByText(l, c); };
    list.CellBackgroundPaint = [this](ListBox& l, Graphics& g, int row, int c) {
        return tmpField_CellBackgroundPaint(l, g, row, c);
    };
    // KeyDown receives a plain Control; anything that is not a ListBox is not handled.
    list.KeyDown = [this](Control& c, const KeyEvent& key) {
        auto* l = dynamic_cast<ListBox*>(&c);
        return l ? tmpField_KeyDown(*l, key) : false;
    };

    auto& stop = w.addSetMember<Canvas>("tabstopcanvas", 0, Rect{756, 111, 20, 20}, LockTop | LockRight);
    stop.setVisible(false);
    stop.setEnabled(true);
    if (panel)
        stop.setParentControl(panel, 0);
    stop.MouseEnter = [this](Control& c) { tabstopcanvas_MouseEnter(c); };
    stop.MouseDown = [this](Control& c, int x, int y) { return tabstopcanvas_MouseDown(c, x, y); };
    stop.MouseExit = [this](Control& c) { tabstopcanvas_MouseExit(c); };
    stop.Paint = [this](Canvas& c, Graphics& g) { tabstopcanvas_Paint(c, g); };
    stop.Open = [this](Control& c) { tabstopcanvas_Open(c); };

    // ProgressBar1 gets no events and stays hidden; no tab page makes a member of it.
    auto& progress = w.addSetMember<ProgressBar>("ProgressBar1", 0, Rect{197, 143, 559, 20}, LockNone);
    progress.setVisible(false);
    progress.setValue(0);
    progress.setMaximum(100);
    progress.setAccessibleName(spokenName("acc_progress", "Progress"));
    if (panel)
        progress.setParentControl(panel, 0);
}

// Without the strip no strip events are bound; the splash's Paint is bound only when "Canvas1bg"
// is a Canvas.
void mainWindTabs::bindTabStripEvents() {
    Window& w = tabsWindow();
    if (TabStrip* s = strip()) {
        s->Open = [this](Control&) { CustomTabPanelTabs1_Open(); };
        s->PanelPageAdded = [this](TabStrip&, PagePanel& panel, int index) {
            CustomTabPanelTabs1_PanelPageAdded(panel, index);
        };
        s->CancelRemoveTab = [this](TabStrip&, int index) { return CustomTabPanelTabs1_CancelRemoveTab(index); };
        s->TabRemoved = [this](TabStrip&, int index) { CustomTabPanelTabs1_TabRemoved(index); };
    }
    if (auto* splash = dynamic_cast<Canvas*>(w.findControl("Canvas1bg")))
        splash->Paint = [this](Canvas& c, Graphics& g) { Canvas1bg_Paint(c, g); };
}

// --- tab strip ---------------------------------------------------------------------------

void mainWindTabs::CustomTabPanelTabs1_Open() {
    TabStrip* s = strip();
    auto* panel = dynamic_cast<PagePanel*>(tabsWindow().findControl("PagePanel1"));
    // The strip shows its pages through the page panel, so both must exist before any tab is
    // added.
    if (s && panel)
        s->attachPanel(*panel);
}

void mainWindTabs::CustomTabPanelTabs1_PanelPageAdded(PagePanel& panel, int index) {
    Window& w = tabsWindow();
    const Date now;
    ++z_posledne_id;
    const std::string phrase = getPhrase();
    const std::string separator = "%%__''''__%%";
    // The tab's id joins date, time, phrase and the raised tab counter with the separator; the
    // counter keeps two tabs with the same phrase in the same second apart.
    const std::string id =
        now.SQLDate() + " " + now.LongTime() + separator + phrase + separator + std::to_string(z_posledne_id);

    auto& list = w.newSetMember<tablistbox>("tmpField");
    list.setParentControl(&panel, index);
    // The list fills the page below a 22-pixel strip for the status field, menu and stop button.
    list.setBounds(Rect{panel.left(), panel.top() + 22, panel.width(), panel.height() - 22});
    list.setLocks(LockLeft | LockTop | LockRight | LockBottom);
    list.w_un_id = id;

    auto& menu = w.newSetMember<PopupMenu>("PopupMenu1");
    menu.setParentControl(&panel, index);
    auto& status = w.newSetMember<EditField>("EditField1");
    status.setParentControl(&panel, index);
    auto& stop = w.newSetMember<Canvas>("tabstopcanvas");
    stop.setParentControl(&panel, index);
    w.setTabOrder({&menu, &stop, &list});  // as they are seen: the strip above the list first
    // The strip above the list: status field from the left edge, then the path menu and
    // the stop button at the right end, wherever the panel is now.
    const int pl = panel.left(), pt = panel.top(), pw = panel.width();
    // For a panel 600 wide: status at pl with width 555, menu from pl+557 to pl+579, stop button
    // from pl+579 to pl+599; a panel narrower than 45 gives the status width 0.
    status.setBounds(Rect{pl, pt, std::max(0, pw - 45), 22});
    menu.setBounds(Rect{pl + pw - 43, pt, 22, 20});
    stop.setBounds(Rect{pl + pw - 21, pt, 20, 20});

    TabStrip* s = strip();
    const std::string kind = s ? s->kind(index) : std::string();
    // The kind is cached per list because the sort callbacks ask for it once per comparison.
    kinds_[&list] = kind == kKindSearch ? ListKind::Search : kind == kKindBrowse ? ListKind::Browse : ListKind::Unknown;
    // A new list may sit at the address of a removed one, so a one-entry cache for that address is
    // cleared.
    if (lastKindList_ == &list)
        lastKindList_ = nullptr;

    // The headings are a ";"-separated text; when its field count differs from the column count no
    // heading changes.
    auto setHeadings = [&list](const std::string& text) {
        const std::vector<std::string> fields = split(text, ";");
        if (static_cast<int>(fields.size()) != list.ColumnCount())
            return;
        for (int c = 0; c < list.ColumnCount(); ++c) {
            list.setHeading(c, fields[std::size_t(c)]);
            CooperativeYield();
        }
    };

    // A browse tab starts no thread here; the myeditfield, mystopbutt and mypopupmenu links let
    // later browse steps reach this page's strip.
    if (kind == kKindBrowse) {
        list.setColumnCount(8);
        list.setColumnWidths("150,25,100,150,150,60,60,500");
        list.setVisible(true);
        list.setSelectionType(ListBox::Selection::Multiple);
        setHeadings(xt_browseheadings());
        for (int c : {2, 3, 4})
            list.setColumnAlignment(c, ListBox::Align::Right);
        menu.setVisible(true);
        status.setVisible(true);
        list.myeditfield = &status;
        list.mystopbutt = &stop;
        list.mypopupmenu = &menu;
    } else if (kind == kKindSearch) {
        list.setVisible(true);
        list.setSelectionType(ListBox::Selection::Single);
        // Its numeric columns sort by key and its text columns by the list's own order,
        // which is all tmpField_CompareRows would answer: the list is spared a callback
        // per comparison when a million hits are sorted by name.
        list.CompareRows = nullptr;
        setHeadings(xt_searchheadings());
        for (int c : {3, 4, 5})
            list.setColumnAlignment(c, ListBox::Align::Right);
        auto robot = std::make_shared<searchRobot>();
        robot->tListbox = &list;
        robot->tWin = tabsEngineOwner();
        robot->tTab = id;
        robot->phrase = phrase;
        // The status field widens by 25 into the hidden path menu's place.
        status.setWidth(status.width() + 25);
        status.setVisible(true);
        menu.setVisible(false);
        list.w_search = robot;
        list.myeditfield = &status;
        list.mystopbutt = &stop;
        list.mypopupmenu = &menu;
        // The window hands the robot what travels with the tab before the thread starts.
        prepareSearchThread(*robot);
        runSearchThread(robot);
    }

    // The splash stays drawn only while no tab is open.
    if (s && s->tabCount() >= 1)
        parkSplash();
}

// A tab counts as busy while its latest search or browse thread runs, or any earlier browse step
// recorded by startBrowseStep that has not yet ended; expired entries are skipped.
bool mainWindTabs::anyThreadRunning(const tablistbox& list) const {
    if (list.w_search && list.w_search->running())
        return true;
    if (list.w_browser && list.w_browser->running())
        return true;
    auto it = browseThreads_.find(&list);
    if (it != browseThreads_.end())
        for (const auto& weak : it->second)
            if (auto t = weak.lock(); t && t->running())
                return true;
    return false;
}

// Only the stop flags are set; nothing here waits for a thread to end.
void mainWindTabs::stopAllThreads(tablistbox& list) {
    if (list.w_search && list.w_search->running())
        list.w_search->stop = true;
    if (list.w_browser && list.w_browser->running())
        list.w_browser->stop = true;
    auto it = browseThreads_.find(&list);
    if (it != browseThreads_.end())
        for (const auto& weak : it->second)
            if (auto t = std::dynamic_pointer_cast<browserE>(weak.lock()); t && t->running())
                t->stop = true;
}

// Returning true keeps the tab; once its stopped threads have ended, a later close request passes.
bool mainWindTabs::CustomTabPanelTabs1_CancelRemoveTab(int index) {
    TabStrip* s = strip();
    if (!s || s->tabCount() == 0)
        return false;
    // The strip gives a position; the tab's members carry that position plus one.
    tablistbox* list = tabList(index + 1);
    if (!list)
        return false;
    // The page and its list stay while any thread of the tab still writes into them:
    // the latest one, and an earlier browse step that a path-menu choice overtook.
    if (anyThreadRunning(*list)) {
        stopAllThreads(*list);
        return true;
    }
    return false;
}

void mainWindTabs::CustomTabPanelTabs1_TabRemoved(int index) {
    Window& w = tabsWindow();
    const int member = index + 1;
    // The closed tab's controls go, and the later tabs' members move down one index, so
    // that the tab at strip position p keeps p + 1 in every set.
    static const char* const kSets[] = {"tmpField", "PopupMenu1", "EditField1", "tabstopcanvas"};
    // Tabs at positions 0, 1, 2 hold members 1, 2, 3; closing position 1 removes member 2 of each
    // set, and renumbering turns member 3 into 2.
    for (const char* set : kSets) {
        if (Control* c = w.findMember(set, member)) {
            // Only the list has a kinds_ entry to forget.
            if (std::string(set) == "tmpField")
                forgetList(dynamic_cast<ListBox*>(c));
            stopHover_.erase(c);
            w.removeControl(*c);
        }
    }
    for (const char* set : kSets)
        w.renumberSet(set);

    TabStrip* s = strip();
    if (!s || s->tabCount() == 0)
        showSplash();
    else
        parkSplash();
}

void mainWindTabs::showSplash() {
    Window& w = tabsWindow();
    auto* splash = w.findControl("Canvas1bg");
    auto* panel = w.findControl("PagePanel1");
    if (!splash || !panel)
        return;
    splash->setVisible(true);
    splash->setLeft(panel->left());
    splash->setTop(panel->top());
    splash->setWidth(panel->width());
    splash->setHeight(panel->height());
    // The right and bottom locks make the splash follow the panel as the window resizes.
    splash->setLocks(splash->locks() | LockRight | LockBottom);
}

void mainWindTabs::parkSplash() {
    auto* splash = tabsWindow().findControl("Canvas1bg");
    if (!splash)
        return;
    splash->setVisible(false);
    // Parked small and unlocked on the right and bottom, the hidden splash is not stretched by a
    // resize.
    splash->setBounds(Rect{145, 84, 20, 20});
    splash->setLocks(splash->locks() & ~unsigned(LockRight | LockBottom));
}

void mainWindTabs::Canvas1bg_Paint(Canvas& canvas, Graphics& g) {
    TabStrip* s = strip();
    // With any tab open the splash paints nothing.
    if (s && s->tabCount() > 0)
        return;
    const int W = canvas.width(), H = canvas.height();
    // The 472 by 288 splash is centred across and drawn 30 pixels above the middle: for an 800 by
    // 600 canvas, x = 400 - 236 = 164 and y = 300 - 144 - 30 = 126.
    const int x = static_cast<int>(std::floor(W / 2.0 - 236));
    const int y = static_cast<int>(std::floor(H / 2.0 - 144 - 30));
    const PicturePtr splash = vaultrixsplash();
    if (!splash)
        return;
    const PicturePtr mask = vaultrixsplashmask();
    const PicturePtr composite = composeMasked(472, 288, *splash, mask.get());
    g.clearRect(0, 0, W, H);
    g.drawPicture(composite, x, y);
}

// --- stop button -----------------------------------------------------------------------

void mainWindTabs::drawStopButton(Canvas& button, bool hover) {
    // The hover state is stored for tabstopcanvas_Paint, which reads it when the refresh repaints
    // the button.
    stopHover_[&button] = hover;
    button.refresh();
}

void mainWindTabs::tabstopcanvas_Paint(Canvas& button, Graphics& g) {
    const PicturePtr icon = stopicon();
    if (!icon)
        return;
    auto it = stopHover_.find(&button);
    const bool hover = it != stopHover_.end() && it->second;
    // The hover look masks the icon with stopiconmaskover; the plain look uses the icon as its own
    // mask.
    const PicturePtr mask = hover ? stopiconmaskover() : icon;
    const PicturePtr look = composeMasked(14, 14, *icon, mask.get());
    g.clearRect(0, 0, 20, 20);
    // The 14-pixel icon sits at (3, 3), centred in the 20-pixel button.
    g.drawPicture(look, 3, 3);
}

void mainWindTabs::tabstopcanvas_Open(Control& button) { button.setHelpTag(gfs::butt_stop()); }

void mainWindTabs::tabstopcanvas_MouseEnter(Control& button) {
    // While the window is inactive entering the button changes neither its look nor the status
    // line.
    if (!tabsWindowActive())
        return;
    if (auto* c = dynamic_cast<Canvas*>(&button))
        drawStopButton(*c, true);
    setStatusLine(gfs::butt_stop());
}

void mainWindTabs::tabstopcanvas_MouseExit(Control& button) {
    if (!tabsWindowActive())
        return;
    if (auto* c = dynamic_cast<Canvas*>(&button))
        drawStopButton(*c, false);
    setStatusLine(tabsDefaultStatusText());
}

void mainWindTabs::tabsWindowDeactivated() {
    for (Control* c : tabsWindow().setMembers("tabstopcanvas")) {
        auto it = stopHover_.find(c);
        // Only buttons left in the hover look are redrawn plain.
        if (it != stopHover_.end() && it->second)
            if (auto* button = dynamic_cast<Canvas*>(c))
                drawStopButton(*button, false);
    }
}

bool mainWindTabs::tabstopcanvas_MouseDown(Control& button, int /*x*/, int /*y*/) {
    if (!tabsWindowActive())
        return false;
    if (auto* c = dynamic_cast<Canvas*>(&button))
        drawStopButton(*c, false);
    setStatusLine(gfs::butt_stop());
    // The button and its tab's list share one member index.
    tablistbox* list = tabList(button.index());
    if (!list)
        return false;
    // A click stops only the tab's latest thread, its search or else its browse step; earlier
    // browse steps still run.
    if (list->w_search)
        list->w_search->stop = true;
    else if (list->w_browser)
        list->w_browser->stop = true;
    return false;
}

} // namespace vx
