#pragma once
// The tab half of the main window: every tab page with its list, status field, path
// menu and stop button, the behaviour of search and browse lists (selection, sorting,
// painting, keys, double-click, contextual menu, deletion) and browse navigation
// (catalogue list, disk list, parent position, path menu, jump from a search hit).
//
// mainWind derives from Window and from this class. The window reaches its tab
// controls by name: the strip "CustomTabPanelTabs1", the page panel "PagePanel1", the
// splash canvas "Canvas1bg", the status line "info" and the four per-tab control sets
// "tmpField", "EditField1", "PopupMenu1" and "tabstopcanvas" (plus "ProgressBar1",
// template only). The members of the tab at strip position p carry index p + 1 in
// every set; closing a tab removes its members and renumbers the sets.
//
// What this class needs of the window is the small set of hooks at the end. Its member
// functions are defined by job: mainWindTabs.cpp (texts, lookups), mainWindTabsPages.cpp
// (tab pages, splash, stop button), mainWindTabsBrowse.cpp (catalogue and disk lists,
// browse navigation), mainWindTabsRowActions.cpp (selection, double-click, contextual
// menu), mainWindTabsRowDisplay.cpp (row order and painting) and mainWindTabsKeys.cpp
// (Backspace and the deletions' keys); mainWindTabs_p.h holds what they share.

#include "platform/Control.h"
#include "platform/FileItem.h"
#include "platform/ListBox.h"
#include "platform/Picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vx {

class Canvas;
class EngineOwner;
class Graphics;
class PagePanel;
class PopupMenu;
class RecordDeleter;
class TabStrip;
class Thread;
class Window;
class browserE;
class searchRobot;
class tablistbox;

// The kind of a browse-list row, told by its row picture (and, for disk rows, by the
// divider in column 1).
enum class RowKind { File, Catalogue, Parent, Disk, FolderOrAlias };

class mainWindTabs {
public:
    mainWindTabs();
    virtual ~mainWindTabs();
    mainWindTabs(const mainWindTabs&) = delete;
    mainWindTabs& operator=(const mainWindTabs&) = delete;

    // The tab counter: raised by one for every tab page built, never lowered.
    std::int32_t z_posledne_id = 0;

    // --- control creation (called by the window's control creation) ---------------
    // Makes the five templates (index 0) right after "PagePanel1": EditField1,
    // PopupMenu1, tmpField, tabstopcanvas, ProgressBar1, with their design values and
    // their events bound to the handlers below.
    void createTabTemplates();
    // Binds Open, PanelPageAdded, CancelRemoveTab and TabRemoved of
    // "CustomTabPanelTabs1", and Paint of "Canvas1bg", to the handlers below.
    void bindTabStripEvents();

    // --- tab strip and splash -------------------------------------------------------
    void CustomTabPanelTabs1_Open();
    void CustomTabPanelTabs1_PanelPageAdded(PagePanel& panel, int index);
    bool CustomTabPanelTabs1_CancelRemoveTab(int index);
    void CustomTabPanelTabs1_TabRemoved(int index);
    void Canvas1bg_Paint(Canvas& canvas, Graphics& g);
    // Shows the splash canvas over the page panel, or parks it (hidden, 145, 84, 20, 20).
    void showSplash();
    void parkSplash();

    // --- per-tab control handlers ---------------------------------------------------
    void PopupMenu1_Change(PopupMenu& menu);
    void tmpField_Change(ListBox& list);
    void tmpField_DoubleClick(ListBox& list);
    bool tmpField_ConstructContextualMenu(ListBox& list, ContextMenu& base, int x, int y);
    bool tmpField_ContextualMenuAction(ListBox& list, const ContextMenu::Item& item);
    bool tmpField_CompareRows(ListBox& list, int row1, int row2, int column, int& result);
    // The same order as tmpField_CompareRows, given to the list as per-row keys and a
    // pinned parent row, so that a million rows sort in one pass over their keys.
    bool tmpField_SortKey(ListBox& list, int row, int column, double& key);
    bool tmpField_PinnedRow(ListBox& list, int row);
    // The columns whose order tmpField_CompareRows gives as the list's text order.
    bool tmpField_SortsByText(ListBox& list, int column);
    bool tmpField_CellBackgroundPaint(ListBox& list, Graphics& g, int row, int column);
    bool tmpField_KeyDown(ListBox& list, const KeyEvent& key);
    // Backspace in a browse list: the ".." row's double-click, from wherever the
    // selection is; a beep in the list of catalogues, which has none.
    bool goUpByKey(ListBox& list);
    void tabstopcanvas_MouseEnter(Control& button);
    bool tabstopcanvas_MouseDown(Control& button, int x, int y);
    void tabstopcanvas_MouseExit(Control& button);
    // The window lost the focus: no stop button keeps its hover look (leaving one while
    // the window is inactive draws nothing).
    void tabsWindowDeactivated();
    void tabstopcanvas_Paint(Canvas& button, Graphics& g);
    void tabstopcanvas_Open(Control& button);

    // --- lists and browse navigation -------------------------------------------------
    // The disk list of a catalogue (a ".." row, then one row per disk).
    void getDisksList(const std::optional<FileItem>& file, tablistbox& list);
    // The double-click actions of a browse list.
    void dvojklikoveAkcie(tablistbox& list);
    // The list of searched catalogues.
    void getDatabasesinList(tablistbox& list);
    // Appends the path-menu rows of the list's position, names unescaped (the browse
    // thread empties the menu first). mainWind's EngineOwner::getMothers forwards here.
    virtual void getMothers(tablistbox& list);
    // The browse position one level up. mainWind's EngineOwner::getParentPath forwards
    // here.
    virtual std::string getParentPath(const std::string& position, tablistbox& list);
    // The rule of getParentPath for a disk whose divider is `divider`. An escape code that
    // holds the divider may be one name's character or the place where folder names
    // meet (a folder "a::" holding "AP" holding "::b"): then `storedFolder` (given a path
    // inside the disk) tells which of those parents the catalogue holds, the nearest
    // first; without it, or when it names none, the code is one character.
    static std::string parentPosition(const std::string& position, const std::string& divider,
                                      const std::function<bool(const std::string&)>& storedFolder = {});
    // Positions a new browse tab's list at a search hit's folder and starts the step.
    // `path` and `tag` come escaped.
    void prenosZoSearch(const std::string& path, const std::string& tag, tablistbox& list);

    // --- lookups ---------------------------------------------------------------------
    // The list of the tab at strip position index - 1 (the "tmpField" member `index`).
    tablistbox* tabList(int index) const;
    // The kind ("search", "browse") of the tab holding the member with this index; ""
    // when there is no such tab.
    std::string tabKindOfIndex(int index) const;
    // The row kind of a browse-list row.
    static RowKind rowKind(const ListBox& list, int row);
    // The icon a cell of a tab list shows (platform or visibility) with its mask picture;
    // none for a cell without one.
    struct CellIcon {
        PicturePtr picture;
        PicturePtr mask;
    };
    static CellIcon cellIcon(const ListBox& list, int row, int column);

    // --- localised texts of the window ----------------------------------------------
    static std::string xt_browseheadings();
    static std::string xt_searchheadings();
    static std::string xt_showinbrowser();
    static std::string ppi_contentofdisk();
    static std::string ppi_listofdisksforlders();
    static std::string dlg_surediskdelete();
    static std::string dlg_noundoexplanation();
    static std::string dlg_surerecordsdelete();

protected:
    // --- what the tabs need of the window -----------------------------------------------
    // The window that owns the tab controls.
    virtual Window& tabsWindow() = 0;
    // The window as the engines' owner (handed to every search and browse thread).
    virtual std::shared_ptr<EngineOwner> tabsEngineOwner() = 0;
    // The search condition for the search bar as it stands (may lower-case the search
    // field and rebuild the prepared locate query).
    virtual std::string getPhrase() = 0;
    // True from the window's activation to its deactivation (mainWind.aktivne).
    virtual bool tabsWindowActive() const = 0;
    // The window's default status text (mainWind.infotext).
    virtual std::string tabsDefaultStatusText() const = 0;
    // A new search tab's thread, before it runs: the window gives it what travels with
    // the tab (its own locate query, whether its phrase is case-sensitive).
    virtual void prepareSearchThread(searchRobot& /*robot*/) {}

    // A new browse thread for one step (tests give their own kind).
    virtual std::shared_ptr<browserE> newBrowseThread();
    // Starts a prepared thread (tests replace them to watch the starts).
    virtual void runBrowseThread(const std::shared_ptr<browserE>& thread);
    virtual void runSearchThread(const std::shared_ptr<searchRobot>& thread);
    // Starts a prepared record deletion (tests set its slices first).
    virtual void runRecordDeletion(const std::shared_ptr<RecordDeleter>& deleter);

private:
    enum class ListKind { Unknown, Search, Browse };
    ListKind listKind(const ListBox& list) const;
    TabStrip* strip() const;
    void startBrowseStep(tablistbox& list, const std::shared_ptr<browserE>& thread);
    void drawStopButton(Canvas& button, bool hover);
    void revealOrBeep(const std::optional<FileItem>& item, bool searchList);
    // Opens a file hit with its application; a request the desktop refuses is told.
    void launchOrTell(const FileItem& item);
    static void desktopRefused(const std::string& message);
    void deleteDisk(tablistbox& list, int row);
    void deleteRecords(tablistbox& list);
    bool anyThreadRunning(const tablistbox& list) const;
    void stopAllThreads(tablistbox& list);
    void forgetList(const ListBox* list);
    void setStatusLine(const std::string& text);

    // The buttons under the mouse while the window is active (drawn with the hover look).
    std::unordered_map<const Control*, bool> stopHover_;

    // The kind of each live tab list (a list never changes its tab), for the sort's
    // callbacks, which run once per comparison.
    std::unordered_map<const ListBox*, ListKind> kinds_;
    mutable const ListBox* lastKindList_ = nullptr;
    mutable ListKind lastKind_ = ListKind::Unknown;
    // Every browse thread started for a list: an earlier step may outlive the latest.
    std::unordered_map<const ListBox*, std::vector<std::weak_ptr<Thread>>> browseThreads_;
};

} // namespace vx
