#pragma once
// The list of every tab page, which is also the record of its tab's state: the links to
// the page's status field, stop button and path menu, the tab's threads, and, in a
// browse tab, the place being browsed. It adds no behaviour to the list box; the
// engines and the window's tab code read and write the fields directly.

#include "platform/FileItem.h"
#include "platform/ListBox.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx {

class Canvas;
class EditField;
class PopupMenu;
class browserE;
class searchRobot;

class tablistbox : public ListBox {
public:
    explicit tablistbox(Window& owner) : ListBox(owner) {}
    ~tablistbox() override;

    // The page's controls, owned by the window (the list lives on the same page and
    // goes with it).
    EditField* myeditfield = nullptr;  // status field
    Canvas* mystopbutt = nullptr;      // stop button
    // True while the tab's search thread runs (also left True by a declined run).
    bool searching = false;
    // The tab's latest browse thread; none in a search tab and before the first step.
    std::shared_ptr<browserE> w_browser;
    // The tab's search thread; none in a browse tab.
    std::shared_ptr<searchRobot> w_search;
    // The tab id: date and time, the phrase and the tab counter.
    std::string w_un_id;
    // The browse position as text (BrowsePosition writes it and reads it).
    std::string listedPath;
    // A browse step has been requested or is running.
    bool browsing = false;
    // The browsed disk's root path (disks.dpath, unescaped).
    std::string b_root;
    // The catalogue of a browse tab; none at the level of the catalogue list.
    std::optional<FileItem> b_brwDatabase;
    // The next step that lands on a root-level position goes up one level.
    bool b_isGoToParent = false;
    // disks.disk of the browsed disk.
    std::int64_t b_diskNumero = 0;
    // The count text of the latest browse step.
    std::string itemsInList;
    // The browsed disk's path divider.
    std::string b_diskDD;
    PopupMenu* mypopupmenu = nullptr;  // path menu (hidden in a search tab)

protected:
    // A new member of a control set is a tablistbox too (ListBox copies the list's
    // design settings and handlers), with every tab field at its start value.
    std::unique_ptr<ListBox> newOfKind(Window& owner) const override;
};

} // namespace vx
