// What a tab list does with its rows: the selected row told in the status field, a
// double-click (a browse list's step, a file opened, a folder shown), and a search
// hit's contextual menu, which opens its folder in a new browse tab.
#include "mainwindow/tabs/mainWindTabs.h"
#include "mainwindow/tabs/mainWindTabs_p.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/BrowsePosition.h"
#include "engines/EngineOwner.h"
#include "engines/EngineRows.h"
#include "engines/browserE.h"
#include "engines/tablistbox.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Format.h"
#include "platform/Keyboard.h"
#include "platform/TabStrip.h"
#include "platform/Window.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"

#include <cstdint>
#include <optional>

namespace vx {

using namespace tabs;

namespace {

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

// --- double-click on a browse row -----------------------------------------------------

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
            // A number beyond 64 bits names no disk a step could list: held at an end of
            // the range it would open another disk.
            const std::optional<std::int64_t> number = leadingWholeNumber(list.Cell(r, 2));
            if (!number) {
                Beep();
                return;
            }
            list.b_diskNumero = *number;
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

} // namespace vx
