/*
 * Describes the three menus as name, text, shortcut, auto-enable flag and kind, and hands them to
 * MenuBar::define. Every item is then reached by looking its name up in that bar. Menu builds the
 * bar only while the File title is absent. replaceMenuTexts overwrites thirteen built texts with
 * localised ones, so it needs the bar to exist first. The accessors keep no state of their own:
 * each call is a new lookup by name.
 */
#include "app/AppMenu.h"

#include "app/App.h"

#include <utility>

namespace vx {

namespace {

// A menu title has no shortcut, auto-enable off and the plain kind.
MenuItemSpec title(std::string name, std::string text) {
    return {std::move(name), std::move(text), "", false, MenuItemKind::Plain};
}

MenuItemSpec item(std::string name, std::string text, std::string shortcut, bool autoEnable,
                  MenuItemKind kind = MenuItemKind::Plain) {
    return {std::move(name), std::move(text), std::move(shortcut), autoEnable, kind};
}

// Every separator shows "-", is auto-enabled and has no shortcut; only its name varies.
MenuItemSpec separator(std::string name) {
    return {std::move(name), "-", "", true, MenuItemKind::Separator};
}

// File menu.
MenuSpec Untitled0() {
    // These are the built texts. replaceMenuTexts later replaces the eight File texts other than
    // Quit, while Quit reads app::kFileQuit() only here, when the bar is built.
    return {title("UntitledMenu3", "File"),
            {
                item("FileNewDatabaseMenu", "New Database ...", "Cmd+N", true),
                item("FileOpenDatabaseMenu", "Open Database ...", "Cmd+O", true),
                item("FileListNewDisk", "List New Disk ...", "Cmd+L", true),
                separator("UntitledItem"),
                item("FileNewDBWindow", "New Vaultrix Window", "Cmd+Shift+N", true),
                item("WindowCloseRBW", "Close Search or Browser Tab", "Cmd+W", true),
                separator("UntitledItem"),
                item("dbPorterexporttoTXT", "Export to TXT ...", "Cmd+T", false),
                item("dbPorterexporttoXML", "Export to XML ...", "Cmd+E", false),
                item("dbPorterimportfromXML", "Import from XML ...", "Cmd+I", false),
                separator("UntitledSeparator1"),
                item("FileQuit", app::kFileQuit(), "Cmd+Q", true, MenuItemKind::Quit),
            }};
}

// Edit menu: the editing commands act on the focused field (no handler is bound).
MenuSpec Untitled2() {
    // Each editing item carries its own kind. Its text comes from an app constant at build time,
    // and replaceMenuTexts replaces only the Preferences text.
    return {title("UntitledMenu2", "Edit"),
            {
                item("EditCut", app::kEditCut(), "Cmd+X", true, MenuItemKind::EditCut),
                item("EditCopy", app::kEditCopy(), "Cmd+C", true, MenuItemKind::EditCopy),
                item("EditPaste", app::kEditPaste(), "Cmd+V", true, MenuItemKind::EditPaste),
                item("EditClear", app::kEditClear(), "", true, MenuItemKind::EditClear),
                separator("UntitledSeparator"),
                item("EditSelectAll", app::kEditSelectAll(), "Cmd+A", true, MenuItemKind::EditSelectAll),
                separator("UntitledSeparator0"),
                item("EditPreferences", "Preferences ...", "", false, MenuItemKind::Preferences),
            }};
}

// Window menu.
MenuSpec Untitled3() {
    // The About item keeps its built text, since replaceMenuTexts does not touch it.
    return {title("WindowMenu", "Window"),
            {
                item("dbfunctionsmenu", "Database Functions", "Cmd+F", false),
                item("WindowAboutCredits", "About && Credits", "", true),
            }};
}

} // namespace

void buildMenuBar() {
    // A second call defines the bar again from these built texts, so localised texts set earlier
    // have to be replaced again.
    MenuBar::define({Untitled0(), Untitled2(), Untitled3()});
}

void Menu() {
    // The File title stands for the whole bar: once it can be found, the bar counts as built and
    // nothing is redefined.
    if (!MenuBar::item("UntitledMenu3"))
        buildMenuBar();
}

void replaceMenuTexts() {
    // Each line looks its item up by name and sets the constant's value at the moment of the call.
    UntitledMenu3().setText(app::menu0_file());
    UntitledMenu2().setText(app::menu0_edit());
    WindowMenu().setText(app::menu0_window());
    FileNewDatabaseMenu().setText(app::menu_newdatabase());
    FileOpenDatabaseMenu().setText(app::menu_opendatabase());
    FileListNewDisk().setText(app::menu_addnewdiskfolder());
    FileNewDBWindow().setText(app::menu_newvtrxwin());
    WindowCloseRBW().setText(app::menu_closetab());
    dbPorterexporttoTXT().setText(app::menu_exporttxt());
    dbPorterexporttoXML().setText(app::menu_exportxml());
    dbPorterimportfromXML().setText(app::menu_importxml());
    EditPreferences().setText(app::menu_preferences());
    dbfunctionsmenu().setText(app::menu_dbfunctions());
}

// Each accessor repeats the lookup on every call and caches nothing, so a rebuilt bar is seen at
// once.
MenuItem UntitledMenu3() { return MenuBar::item("UntitledMenu3"); }
MenuItem UntitledMenu2() { return MenuBar::item("UntitledMenu2"); }
MenuItem WindowMenu() { return MenuBar::item("WindowMenu"); }
MenuItem FileNewDatabaseMenu() { return MenuBar::item("FileNewDatabaseMenu"); }
MenuItem FileOpenDatabaseMenu() { return MenuBar::item("FileOpenDatabaseMenu"); }
MenuItem FileListNewDisk() { return MenuBar::item("FileListNewDisk"); }
MenuItem FileNewDBWindow() { return MenuBar::item("FileNewDBWindow"); }
MenuItem WindowCloseRBW() { return MenuBar::item("WindowCloseRBW"); }
MenuItem dbPorterexporttoTXT() { return MenuBar::item("dbPorterexporttoTXT"); }
MenuItem dbPorterexporttoXML() { return MenuBar::item("dbPorterexporttoXML"); }
MenuItem dbPorterimportfromXML() { return MenuBar::item("dbPorterimportfromXML"); }
MenuItem FileQuit() { return MenuBar::item("FileQuit"); }
MenuItem EditPreferences() { return MenuBar::item("EditPreferences"); }
MenuItem dbfunctionsmenu() { return MenuBar::item("dbfunctionsmenu"); }

} // namespace vx
