#include "mainwindow/tabs/mainWindTabs.h"
#include "mainwindow/tabs/RecordDeleter.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/BrowsePosition.h"
#include "engines/EngineOwner.h"
#include "engines/EngineRows.h"
#include "engines/browserE.h"
#include "engines/eMsgsW.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Date.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Failure.h"
#include "platform/Format.h"
#include "platform/Graphics.h"
#include "platform/Keyboard.h"
#include "platform/Localized.h"
#include "platform/SqlDatabase.h"
#include "platform/TabStrip.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace vx {

namespace {

constexpr const char* kKindSearch = "search";
constexpr const char* kKindBrowse = "browse";

bool isBlankChar(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlankChar(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlankChar(s.back()))
        s.remove_suffix(1);
    return s;
}

bool blank(std::string_view s) { return trimmed(s).empty(); }

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::vector<std::string> split(std::string_view text, std::string_view by) {
    std::vector<std::string> fields;
    if (by.empty()) {
        fields.emplace_back(text);
        return fields;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(by, start);
        if (at == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, at - start));
        start = at + by.size();
    }
}

bool isDivider(std::string_view s) { return s == ":" || s == "\\" || s == "/"; }

// Characters of a UTF-8 text as the edit field counts them (UTF-16 units).
int utf16Length(std::string_view s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The item name of a row: its hidden file-system name, else its shown name.
std::string itemName(const ListBox& list, int row) {
    std::string hidden = list.CellTag(row, 0);
    if (blank(hidden))
        return list.Cell(row, 0);
    return hidden;
}

// The file item a row names: its folder's path joined with its item name. A name that
// is no single path element ("/" in it, "." or "..") would name some other item, so
// such a row names none.
std::optional<FileItem> rowItem(const std::string& folder, const std::string& name) {
    if (name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    return FileItem::forPath(folder + name);
}

} // namespace

// --- texts -----------------------------------------------------------------------------

namespace {
// What screen readers call the controls of a tab page that show no text of their own.
std::string spokenName(const std::string& key, const char* english) { return localized("mainWind." + key, english); }
} // namespace

std::string mainWindTabs::xt_browseheadings() {
    return localized("mainWind.xt_browseheadings", "Name; ;Size;Changed;Created;MacType;MacCreator;Path");
}
std::string mainWindTabs::xt_searchheadings() {
    return localized("mainWind.xt_searchheadings", "Name; ; ;Size;Changed;Created;MacType;MacCreator;Path");
}
std::string mainWindTabs::xt_showinbrowser() {
    return localized("mainWind.xt_showinbrowser", "Show item in new Browser tab");
}
std::string mainWindTabs::ppi_contentofdisk() {
    return localized("mainWind.ppi_contentofdisk", "Content of the disk/folder");
}
std::string mainWindTabs::ppi_listofdisksforlders() {
    return localized("mainWind.ppi_listofdisksforlders", "List of disks and folders");
}
std::string mainWindTabs::dlg_surediskdelete() {
    return localized("mainWind.dlg_surediskdelete",
                     "Are you sure you want to delete disk XXXNAMEXXX and all its records?");
}
std::string mainWindTabs::dlg_noundoexplanation() {
    return localized("mainWind.dlg_noundoexplanation", "This action cannot be undone.");
}
std::string mainWindTabs::dlg_surerecordsdelete() {
    return localized("mainWind.dlg_surerecordsdelete", "Are you sure you want to delete selected records?");
}

// --- basics ----------------------------------------------------------------------------

mainWindTabs::mainWindTabs() = default;
mainWindTabs::~mainWindTabs() = default;

TabStrip* mainWindTabs::strip() const {
    auto& self = const_cast<mainWindTabs&>(*this);
    return dynamic_cast<TabStrip*>(self.tabsWindow().findControl("CustomTabPanelTabs1"));
}

tablistbox* mainWindTabs::tabList(int index) const {
    auto& self = const_cast<mainWindTabs&>(*this);
    return dynamic_cast<tablistbox*>(self.tabsWindow().findMember("tmpField", index));
}

std::string mainWindTabs::tabKindOfIndex(int index) const {
    TabStrip* s = strip();
    if (!s || index < 1 || index > s->tabCount())
        return {};
    return s->kind(index - 1);
}

mainWindTabs::ListKind mainWindTabs::listKind(const ListBox& list) const {
    if (&list == lastKindList_)
        return lastKind_;
    auto it = kinds_.find(&list);
    ListKind kind = ListKind::Unknown;
    if (it != kinds_.end()) {
        kind = it->second;
    } else {
        const std::string k = tabKindOfIndex(list.index());
        kind = k == kKindSearch ? ListKind::Search : k == kKindBrowse ? ListKind::Browse : ListKind::Unknown;
        return kind;  // not a list this window built: not cached
    }
    lastKindList_ = &list;
    lastKind_ = kind;
    return kind;
}

void mainWindTabs::forgetList(const ListBox* list) {
    kinds_.erase(list);
    browseThreads_.erase(list);
    if (lastKindList_ == list) {
        lastKindList_ = nullptr;
        lastKind_ = ListKind::Unknown;
    }
}

void mainWindTabs::setStatusLine(const std::string& text) {
    if (auto* info = dynamic_cast<StaticText*>(tabsWindow().findControl("info")))
        info->setText(text);
}

RowKind mainWindTabs::rowKind(const ListBox& list, int row) {
    const PicturePtr picture = list.RowPicture(row);
    if (picture && picture == iconFile())
        return RowKind::File;
    if (picture && picture == iconVRXdb())
        return RowKind::Catalogue;
    if (picture && picture == iconMotherDIR())
        return RowKind::Parent;
    if (isDivider(list.Cell(row, 1)))
        return RowKind::Disk;
    return RowKind::FolderOrAlias;
}

std::shared_ptr<browserE> mainWindTabs::newBrowseThread() { return std::make_shared<browserE>(); }

void mainWindTabs::runBrowseThread(const std::shared_ptr<browserE>& thread) { thread->Run(); }

void mainWindTabs::runSearchThread(const std::shared_ptr<searchRobot>& thread) { thread->Run(); }

// --- control creation --------------------------------------------------------------------

void mainWindTabs::createTabTemplates() {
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

    auto& list = w.addSetMember<tablistbox>("tmpField", 0, Rect{197, 171, 520, 298},
                                            LockLeft | LockTop | LockRight | LockBottom);
    list.setVisible(false);
    list.setHasBorder(true);
    list.setColumnCount(9);
    list.setColumnWidths("150,25,25,100,150,150,60,60,500");
    list.setHasHeading(true);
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
    list.CompareRows = [this](ListBox& l, int a, int b, int c, int& r) { return tmpField_CompareRows(l, a, b, c, r); };
    list.SortKey = [this](ListBox& l, int row, int c, double& k) { return tmpField_SortKey(l, row, c, k); };
    list.PinnedRow = [this](ListBox& l, int row) { return tmpField_PinnedRow(l, row); };
    list.SortsByText = [this](ListBox& l, int c) { return tmpField_SortsByText(l, c); };
    list.CellBackgroundPaint = [this](ListBox& l, Graphics& g, int row, int c) {
        return tmpField_CellBackgroundPaint(l, g, row, c);
    };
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

    auto& progress = w.addSetMember<ProgressBar>("ProgressBar1", 0, Rect{197, 143, 559, 20}, LockNone);
    progress.setVisible(false);
    progress.setValue(0);
    progress.setMaximum(100);
    progress.setAccessibleName(spokenName("acc_progress", "Progress"));
    if (panel)
        progress.setParentControl(panel, 0);
}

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
    if (s && panel)
        s->attachPanel(*panel);
}

void mainWindTabs::CustomTabPanelTabs1_PanelPageAdded(PagePanel& panel, int index) {
    Window& w = tabsWindow();
    const Date now;
    ++z_posledne_id;
    const std::string phrase = getPhrase();
    const std::string separator = "%%__''''__%%";
    const std::string id =
        now.SQLDate() + " " + now.LongTime() + separator + phrase + separator + std::to_string(z_posledne_id);

    auto& list = w.newSetMember<tablistbox>("tmpField");
    list.setParentControl(&panel, index);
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
    status.setBounds(Rect{pl, pt, std::max(0, pw - 45), 22});
    menu.setBounds(Rect{pl + pw - 43, pt, 22, 20});
    stop.setBounds(Rect{pl + pw - 21, pt, 20, 20});

    TabStrip* s = strip();
    const std::string kind = s ? s->kind(index) : std::string();
    kinds_[&list] = kind == kKindSearch ? ListKind::Search : kind == kKindBrowse ? ListKind::Browse : ListKind::Unknown;
    if (lastKindList_ == &list)
        lastKindList_ = nullptr;

    auto setHeadings = [&list](const std::string& text) {
        const std::vector<std::string> fields = split(text, ";");
        if (static_cast<int>(fields.size()) != list.ColumnCount())
            return;
        for (int c = 0; c < list.ColumnCount(); ++c) {
            list.setHeading(c, fields[std::size_t(c)]);
            CooperativeYield();
        }
    };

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
        status.setWidth(status.width() + 25);
        status.setVisible(true);
        menu.setVisible(false);
        list.w_search = robot;
        list.myeditfield = &status;
        list.mystopbutt = &stop;
        list.mypopupmenu = &menu;
        prepareSearchThread(*robot);
        runSearchThread(robot);
    }

    if (s && s->tabCount() >= 1)
        parkSplash();
}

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

bool mainWindTabs::CustomTabPanelTabs1_CancelRemoveTab(int index) {
    TabStrip* s = strip();
    if (!s || s->tabCount() == 0)
        return false;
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
    for (const char* set : kSets) {
        if (Control* c = w.findMember(set, member)) {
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
    splash->setLocks(splash->locks() | LockRight | LockBottom);
}

void mainWindTabs::parkSplash() {
    auto* splash = tabsWindow().findControl("Canvas1bg");
    if (!splash)
        return;
    splash->setVisible(false);
    splash->setBounds(Rect{145, 84, 20, 20});
    splash->setLocks(splash->locks() & ~unsigned(LockRight | LockBottom));
}

void mainWindTabs::Canvas1bg_Paint(Canvas& canvas, Graphics& g) {
    TabStrip* s = strip();
    if (s && s->tabCount() > 0)
        return;
    const int W = canvas.width(), H = canvas.height();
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
    stopHover_[&button] = hover;
    button.refresh();
}

void mainWindTabs::tabstopcanvas_Paint(Canvas& button, Graphics& g) {
    const PicturePtr icon = stopicon();
    if (!icon)
        return;
    auto it = stopHover_.find(&button);
    const bool hover = it != stopHover_.end() && it->second;
    const PicturePtr mask = hover ? stopiconmaskover() : icon;
    const PicturePtr look = composeMasked(14, 14, *icon, mask.get());
    g.clearRect(0, 0, 20, 20);
    g.drawPicture(look, 3, 3);
}

void mainWindTabs::tabstopcanvas_Open(Control& button) { button.setHelpTag(gfs::butt_stop()); }

void mainWindTabs::tabstopcanvas_MouseEnter(Control& button) {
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
    tablistbox* list = tabList(button.index());
    if (!list)
        return false;
    if (list->w_search)
        list->w_search->stop = true;
    else if (list->w_browser)
        list->w_browser->stop = true;
    return false;
}

// --- catalogue and disk lists ------------------------------------------------------------

namespace {

// The columns of a disk list's row, by their slots.
enum DiskColumn { kDisk, kDname, kDlabel, kDtype, kDd, kDpath };
constexpr std::array<std::pair<int, std::string_view>, 6> kDiskColumns{{
    {kDisk, "disk"}, {kDname, "dname"}, {kDlabel, "dlabel"}, {kDtype, "dtype"}, {kDd, "dd"}, {kDpath, "dpath"},
}};

} // namespace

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

void mainWindTabs::dvojklikoveAkcie(tablistbox& list) {
    try {
        if (list.browsing || App().dbaction)
            return;
        const int r = list.ListIndex();
        if (r == -1)
            return;
        list.b_isGoToParent = false;
        const std::string name = itemName(list, r);

        if (Keyboard::OptionKey()) {
            revealOrBeep(rowItem(list.Cell(r, 7), name), false);
            return;
        }

        const std::string R = gfs::killBadChars(list.b_root);
        auto newStep = [&]() {
            auto t = newBrowseThread();
            t->diskDD = list.b_diskDD;
            t->brwlistb = &list;
            t->brwdb = list.b_brwDatabase;
            t->isnewpath = true;
            t->diskNumero = list.b_diskNumero;
            t->brListWin = tabsEngineOwner();
            return t;
        };

        switch (rowKind(list, r)) {
        case RowKind::File: {
            const auto item = rowItem(list.Cell(r, 7), name);
            if (item && item->Exists())
                launchOrTell(*item);
            return;
        }
        case RowKind::Catalogue: {
            const auto item = FileItem::forPath(list.Cell(r, 7));
            if (item)
                getDisksList(item, list);
            return;
        }
        case RowKind::Parent: {
            const BrowsePosition at = BrowsePosition::parse(list.listedPath);
            if (at.atDiskList()) {
                getDatabasesinList(list);
                return;
            }
            if (blank(at.path)) {
                getDisksList(list.b_brwDatabase, list);
                return;
            }
            // Up one level from a folder below the root.
            list.b_isGoToParent = true;
            auto t = newStep();
            const std::string Q = BrowsePosition::parse(getParentPath(list.listedPath, list)).path;
            std::string phrase = R;
            if (list.b_diskDD == "\\" || list.b_diskDD == "/")
                phrase += list.b_diskDD;
            if (!blank(Q))
                phrase += gfs::killBadChars(Q);
            t->phrase = phrase;
            t->isroot = true;
            t->listitemname.clear();
            startBrowseStep(list, t);
            return;
        }
        case RowKind::Disk: {
            list.b_diskNumero = toInt32(leadingNumber(list.Cell(r, 2)));
            const std::string divider = list.Cell(r, 1);
            if (divider == ":") {
                list.b_diskDD = ":";
                list.setHeading(5, "mt");
                list.setHeading(6, "mc");
            } else {
                list.setHeading(5, "dname");
                list.setHeading(6, "");
                list.b_diskDD = divider;
            }
            list.b_root = list.Cell(r, 7);
            auto t = newStep();
            t->diskDD = list.b_diskDD;
            t->diskNumero = list.b_diskNumero;
            t->phrase = gfs::killBadChars(list.b_root);
            t->isroot = true;
            t->listitemname.clear();
            startBrowseStep(list, t);
            return;
        }
        case RowKind::FolderOrAlias: {
            auto t = newStep();
            const std::string p3 = BrowsePosition::parse(list.listedPath).path;
            const std::string n = gfs::killBadChars(name);
            t->phrase = R + gfs::killBadChars(p3) + n + list.b_diskDD;
            t->isroot = false;
            t->listitemname = n;
            startBrowseStep(list, t);
            return;
        }
        }
    } catch (...) {
        logFailure("mainWindTabs::dvojklikoveAkcie");
        Beep();
        MsgBox(gfs::failedRunText("Opening the row", std::current_exception()));
    }
}

void mainWindTabs::revealOrBeep(const std::optional<FileItem>& item, bool searchList) {
    if (!item) {
        if (!searchList)
            Beep();
        return;
    }
    if (!item->Exists())
        return;
    const std::optional<FileItem> folder = item->Directory() ? item : item->Parent();
    // A launcher that fails is told as one that is missing, only later.
    const std::string refused = Desktop::refusedText(Desktop::Request::Kind::OpenFolder, folder ? *folder : *item);
    auto tell = [refused] { desktopRefused(refused); };
    if (!folder || !Desktop::openFolder(*folder, tell))
        tell();
}

void mainWindTabs::launchOrTell(const FileItem& item) {
    const std::string refused = Desktop::refusedText(Desktop::Request::Kind::Launch, item);
    auto tell = [refused] { desktopRefused(refused); };
    if (!Desktop::launch(item, tell))
        tell();
}

void mainWindTabs::desktopRefused(const std::string& message) {
    // The same failure sounds and reads the same in both kinds of list: a beep, then the
    // words, since a beep alone leaves the user guessing.
    Beep();
    MsgBox(message);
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
        int turns = 0;
        bool done = false;
        while (!done && turns <= 100) {
            const std::string p3 = BrowsePosition::parse(L).path;
            if (!blank(p3))
                menu->addRow(gfs::getBadChars(p3));
            L = getParentPath(L, list);
            done = BrowsePosition::parse(L).path.empty();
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

// --- selected-row status line -------------------------------------------------------------

void mainWindTabs::tmpField_Change(ListBox& list) {
    const int r = list.ListIndex();
    if (r == -1)
        return;
    const std::string kind = tabKindOfIndex(list.index());
    auto* status = dynamic_cast<EditField*>(tabsWindow().findMember("EditField1", list.index()));
    if (!status)
        return;
    if (kind == kKindBrowse) {
        const std::string text = list.Cell(r, 7) + "::" + list.Cell(r, 0);
        status->setText(text);
        status->setStyleBold(0, utf16Length(text), false);
    } else if (kind == kKindSearch) {
        std::string d = list.CellTag(r, 1);
        const std::string s = locationTagSeparator(d);
        const std::string path = list.Cell(r, 8);
        if ((d.size() == 1 && !path.empty() && path.back() == d.front()) || d == "asl")
            d.clear();
        std::string label;
        const std::string tag = list.CellTag(r, 8);
        if (!tag.empty()) {
            const std::vector<std::string> fields = split(tag, s);
            if (fields.size() >= 5)
                label = fields[4];
        }
        const std::string text = label + " - " + path + d + list.Cell(r, 0);
        status->setText(text);
        status->setStyleBold(0, utf16Length(text), false);
        status->setStyleBold(0, utf16Length(label), true);
    }
}

// --- opening search hits -------------------------------------------------------------------

void mainWindTabs::tmpField_DoubleClick(ListBox& list) {
    TabStrip* s = strip();
    if (!s || list.index() > s->tabCount())
        return;
    const std::string kind = tabKindOfIndex(list.index());
    if (kind == kKindBrowse) {
        if (auto* t = dynamic_cast<tablistbox*>(&list))
            dvojklikoveAkcie(*t);
        return;
    }
    if (kind != kKindSearch)
        return;
    const int r = list.ListIndex();
    if (r == -1) {
        Beep();
        return;
    }
    const auto item = rowItem(list.Cell(r, 8), itemName(list, r));
    if (Keyboard::OptionKey()) {
        revealOrBeep(item, true);
        return;
    }
    if (!item || !item->Exists()) {
        Beep();
        return;
    }
    if (item->Directory())
        return;
    launchOrTell(*item);
}

// --- showing a search hit in a browse tab ----------------------------------------------------

bool mainWindTabs::tmpField_ConstructContextualMenu(ListBox& list, ContextMenu& base, int, int) {
    if (tabKindOfIndex(list.index()) != kKindSearch)
        return false;
    base.append(xt_showinbrowser());
    return true;
}

bool mainWindTabs::tmpField_ContextualMenuAction(ListBox& list, const ContextMenu::Item& item) {
    const int r = list.ListIndex();
    if (tabKindOfIndex(list.index()) != kKindSearch || r < 0 || item.text != xt_showinbrowser())
        return false;
    const std::string caption = list.Cell(r, 0);
    const std::string path = gfs::killBadChars(list.Cell(r, 8));
    const std::string tag = gfs::killBadChars(list.CellTag(r, 8));
    TabStrip* s = strip();
    if (!s)
        return false;
    s->appendTab(caption, iconbrowsepic(), true, kKindBrowse);
    if (tablistbox* target = tabList(s->tabCount())) {
        // The keyboard follows the user into the new tab: the search list it was on is
        // hidden now, and the toolkit would hand the focus to the window's first control.
        target->setFocus();
        prenosZoSearch(path, tag, *target);
    }
    return false;
}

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
    const std::int32_t disk = toInt32(leadingNumber(field(3)));
    // The tag's texts come escaped; the list keeps the root as the disk row gives it.
    const std::string root = gfs::getBadChars(field(4));
    const std::string escapedRoot = gfs::killBadChars(root);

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
    list.b_diskNumero = disk;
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

// --- row order -------------------------------------------------------------------------------

bool mainWindTabs::tmpField_CompareRows(ListBox& list, int row1, int row2, int column, int& result) {
    const ListKind kind = listKind(list);
    if (kind == ListKind::Search) {
        if (column < 1 || column > 5)
            return false;
        const double k1 = leadingNumber(list.CellTagView(row1, column));
        const double k2 = leadingNumber(list.CellTagView(row2, column));
        result = k1 > k2 ? 1 : -1;
        return true;
    }
    if (kind != ListKind::Browse)
        return false;
    const int direction = list.ColumnSortDirection(column);
    auto isParent = [&list](int row) { return list.CellView(row, 0) == kParentRowText; };
    if (column >= 2 && column <= 4) {
        auto key = [&](int row, int other) {
            const std::string_view tag = list.CellTagView(row, column);
            double k = tag.empty() ? -1 : leadingNumber(tag);
            if (isParent(row)) {
                if (direction == 1)
                    k = -2;
                else if (direction == -1)
                    k = leadingNumber(list.CellTagView(other, column)) + 1;
            }
            return k;
        };
        const double k1 = key(row1, row2);
        const double k2 = key(row2, row1);
        if (k1 > k2)
            result = 1;
        else if (k1 < k2)
            result = -1;
        return true;
    }
    result = 0;
    if (isParent(row1)) {
        if (direction == 1)
            result = -1;
        else if (direction == -1)
            result = 1;
    }
    if (isParent(row2)) {
        if (direction == 1)
            result = 1;
        else if (direction == -1)
            result = -1;
    }
    if (result == 0)
        result = ListBox::CompareTexts(list.CellView(row1, column), list.CellView(row2, column)) > 0 ? 1 : -1;
    return true;
}

bool mainWindTabs::tmpField_SortKey(ListBox& list, int row, int column, double& key) {
    const ListKind kind = listKind(list);
    if (kind == ListKind::Search && column >= 1 && column <= 5) {
        key = leadingNumber(list.CellTagView(row, column));
        return true;
    }
    if (kind == ListKind::Browse && column >= 2 && column <= 4) {
        const std::string_view tag = list.CellTagView(row, column);
        key = tag.empty() ? -1 : leadingNumber(tag);
        return true;
    }
    return false;
}

bool mainWindTabs::tmpField_PinnedRow(ListBox& list, int row) {
    return listKind(list) == ListKind::Browse && list.CellView(row, 0) == kParentRowText;
}

bool mainWindTabs::tmpField_SortsByText(ListBox& list, int column) {
    // Besides the parent row, which is pinned, a browse list's text columns order by
    // CompareTexts, equal texts keeping their order; CompareRows leaves a search list's
    // text columns (Name, MacType, MacCreator, Path) to that same comparison. Saying so
    // spares a million-row sort a callback per pair.
    switch (listKind(list)) {
    case ListKind::Browse:
        return column < 2 || column > 4;
    case ListKind::Search:
        return column == 0 || column > 5;
    default:
        return false;
    }
}

// --- row painting ------------------------------------------------------------------------------

mainWindTabs::CellIcon mainWindTabs::cellIcon(const ListBox& list, int row, int column) {
    if (row < 0 || row >= list.ListCount())
        return {};
    // The platform a search hit was catalogued on.
    if (column == 1) {
        const std::string_view d = list.CellTagView(row, 1);
        if (d == ":")
            return {platformamacpic(), platformamacmask()};
        if (d == "\\")
            return {platformawinpic(), platformawinmask()};
        if (d == "/")
            return {platformalinuxpic(), platformalinuxmask()};
        if (d == "asl")
            return {platformaspotlightpic(), platformaspotlightmask()};
    }
    const int columns = list.ColumnCount();
    if ((columns == 9 && column == 2) || (columns == 8 && column == 1 && row > 0)) {
        if (list.CellTagView(row, column) == "0")
            return {visinvisiblepic(), visinvisiblemask()};
        return {visvisiblepic(), visvisiblemask()};
    }
    return {};
}

bool mainWindTabs::tmpField_CellBackgroundPaint(ListBox& list, Graphics& g, int row, int column) {
    const std::vector<std::string> widths = split(list.ColumnWidths(), ",");
    if (list.ColumnWidths().empty() || row == list.ListIndex())
        return false;
    if (row % 2 == 0) {
        double widest = 0;
        for (const std::string& w : widths)
            widest = std::max(widest, leadingNumber(w));
        g.setForeColor(240, 240, 240);
        g.fillRect(0, 0, static_cast<int>(widest), 20);
    }
    const CellIcon icon = cellIcon(list, row, column);
    if (icon.picture)
        g.drawPicture(composeMasked(25, 17, *icon.picture, icon.mask.get()), 0, 0);
    return false;
}

// --- deleting disks and records ------------------------------------------------------------

bool mainWindTabs::tmpField_KeyDown(ListBox& list, const KeyEvent& key) {
    try {
        TabStrip* s = strip();
        const int i = list.index();
        if (!s || i < 1 || i > s->tabCount() || s->kind(i - 1) != kKindBrowse)
            return false;
        if (key.key == "\b" && !key.control && !key.option && !key.shift)
            return goUpByKey(list);
        if (!key.control || !(key.keyCode == Keyboard::kDelete || Keyboard::AsyncKeyDown(Keyboard::kDelete)))
            return false;
        const int r = list.ListIndex();
        if (r == -1)
            return false;
        auto* tab = dynamic_cast<tablistbox*>(&list);
        if (!tab)
            return false;
        if (isDivider(list.Cell(r, 1))) {
            deleteDisk(*tab, r);
            return false;
        }
        // The ".." row of a disk list is no item row.
        if (const BrowsePosition at = BrowsePosition::parse(tab->listedPath); !at.catalogue.empty() && at.atDiskList())
            return false;
        deleteRecords(*tab);
    } catch (...) {
        logFailure("mainWindTabs::tmpField_KeyDown");
        Beep();
        MsgBox(gfs::failedRunText("Deleting or going up", std::current_exception()));
    }
    return false;
}

bool mainWindTabs::goUpByKey(ListBox& list) {
    auto* tab = dynamic_cast<tablistbox*>(&list);
    if (!tab)
        return false;
    for (int r = 0; r < list.ListCount(); ++r) {
        if (rowKind(list, r) != RowKind::Parent)
            continue;
        if (!tab->browsing && !App().dbaction) {
            list.setListIndex(r);
            dvojklikoveAkcie(*tab);
        }
        return true;
    }
    Beep();  // the list of catalogues: nothing above it
    return true;
}

void mainWindTabs::deleteDisk(tablistbox& list, int row) {
    if (!list.b_brwDatabase || !list.b_brwDatabase->Exists())
        return;
    const FileItem file = *list.b_brwDatabase;
    const std::string label = list.Cell(row, 0);
    const std::string number = list.Cell(row, 2);
    const std::string root = list.Cell(row, 7);
    {
        SqlDatabase db;
        db.DatabaseFile(file);
        if (blank(root))
            return;
        if (!db.Connect()) {
            reportRefusedDeletion(file, db);
            return;
        }
        CautionDialog dialog;
        std::string message = dlg_surediskdelete();
        if (const std::size_t at = message.find("XXXNAMEXXX"); at != std::string::npos)
            message.replace(at, 10, label);
        dialog.Message = message;
        dialog.Explanation = dlg_noundoexplanation();
        dialog.CancelButtonVisible = true;
        if (dialog.ShowModal() == CautionDialog::Button::Action) {
            // Both go or neither: the number is bound, never spliced into the text.
            releaseBrowseIndex(file);
            const bool ok = db.BeginTransaction() &&
                            db.SQLExecute("DELETE FROM paths WHERE disk = ?", {SqlValue{number}}) &&
                            db.SQLExecute("DELETE FROM disks WHERE disk = ?", {SqlValue{number}}) && db.Commit();
            if (!ok) {
                // Refused (a reader holds the catalogue, it is read-only or gone): nothing
                // goes, and the user hears why.
                reportRefusedDeletion(file, db);
            }
            db.Close();
        }
    }
    getDisksList(list.b_brwDatabase, list);
}

void mainWindTabs::deleteRecords(tablistbox& list) {
    if (!list.b_brwDatabase || !list.b_brwDatabase->Exists())
        return;
    const FileItem file = *list.b_brwDatabase;
    // The selection as it is at the key press, copied in one go.
    ListRowCopy rows = copyRowsToDelete(list);
    auto deleter = std::make_shared<RecordDeleter>(file);
    deleter->disk = list.b_diskNumero;
    deleter->window = tabsWindow().weak_from_this();
    deleter->listedPath = list.listedPath;
    deleter->divider = list.b_diskDD;

    CautionDialog dialog;
    dialog.Message = dlg_surerecordsdelete();
    dialog.Explanation = dlg_noundoexplanation();
    dialog.CancelButtonVisible = true;
    if (dialog.ShowModal() != CautionDialog::Button::Action)
        return;
    if (rows.empty())
        return;
    deleter->rows = std::make_shared<ListRowCopy>(std::move(rows));
    runRecordDeletion(deleter);
}

void mainWindTabs::runRecordDeletion(const std::shared_ptr<RecordDeleter>& deleter) { deleter->start(); }

} // namespace vx
