// The tab half's texts and what its other files look up: the strip, a tab's list and
// kind, a row's kind, the status line; and the thread starts that tests replace. The
// handlers are defined by job in mainWindTabsPages.cpp, mainWindTabsBrowse.cpp,
// mainWindTabsRowActions.cpp, mainWindTabsRowDisplay.cpp and mainWindTabsKeys.cpp.
#include "mainwindow/tabs/mainWindTabs.h"
#include "mainwindow/tabs/mainWindTabs_p.h"

#include "app/NamedPictures.h"
#include "engines/browserE.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "platform/Controls.h"
#include "platform/Localized.h"
#include "platform/TabStrip.h"
#include "platform/Window.h"

namespace vx {

using namespace tabs;

// --- texts -----------------------------------------------------------------------------

std::string mainWindTabs::xt_browseheadings() {
    // Eight column titles split by semicolons, the second blank; Path comes eighth, so it is
    // column 7 counting from 0.
    return localized("mainWind.xt_browseheadings", "Name; ;Size;Changed;Created;MacType;MacCreator;Path");
}
std::string mainWindTabs::xt_searchheadings() {
    // Nine titles against the browse list's eight: a second blank column comes before Size, which
    // moves Path to column 8.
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
    // The strip is looked up by its control name at every call. The dynamic_cast gives null when
    // no control has that name or it is of another type, so callers must check the result.
    auto& self = const_cast<mainWindTabs&>(*this);
    return dynamic_cast<TabStrip*>(self.tabsWindow().findControl("CustomTabPanelTabs1"));
}

tablistbox* mainWindTabs::tabList(int index) const {
    auto& self = const_cast<mainWindTabs&>(*this);
    return dynamic_cast<tablistbox*>(self.tabsWindow().findMember("tmpField", index));
}

// Tab indexes here count from 1, and the strip's count from 0. For example, index 1 reads kind(0).
// Index 0, an index past tabCount, or a missing strip gives an empty string.
std::string mainWindTabs::tabKindOfIndex(int index) const {
    TabStrip* s = strip();
    if (!s || index < 1 || index > s->tabCount())
        return {};
    return s->kind(index - 1);
}

// A one-entry cache in front of kinds_. Only lists found in kinds_ are cached, so lastKindList_
// only ever points at a list this window built.
mainWindTabs::ListKind mainWindTabs::listKind(const ListBox& list) const {
    if (&list == lastKindList_)
        return lastKind_;
    auto it = kinds_.find(&list);
    ListKind kind = ListKind::Unknown;
    if (it != kinds_.end()) {
        kind = it->second;
    } else {
        // The kind is read from the tab strip again at every call for such a list.
        const std::string k = tabKindOfIndex(list.index());
        kind = k == kKindSearch ? ListKind::Search : k == kKindBrowse ? ListKind::Browse : ListKind::Unknown;
        return kind;  // not a list this window built: not cached
    }
    lastKindList_ = &list;
    lastKind_ = kind;
    return kind;
}

// Must run when a list goes away. Otherwise a new list built at the same address would match
// kinds_, browseThreads_ or the one-entry cache and get the old list's entries.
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

// The order of tests matters: the row's picture decides first. A row with no picture, or an
// unknown one, is a disk when column 1 holds a divider, and otherwise a folder or alias.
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

// Kept as separate calls so that tests can replace how the threads are made and started.
std::shared_ptr<browserE> mainWindTabs::newBrowseThread() { return std::make_shared<browserE>(); }

void mainWindTabs::runBrowseThread(const std::shared_ptr<browserE>& thread) { thread->Run(); }

void mainWindTabs::runSearchThread(const std::shared_ptr<searchRobot>& thread) { thread->Run(); }

} // namespace vx
