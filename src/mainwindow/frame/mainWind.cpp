/*
 * Runs one main window: a toolbar of picture buttons, a search bar whose mode and case state live
 * only in the backdrops of the "sOptionc" and "caser" canvases, a catalogue list pane, and a tab
 * strip of search and browse pages. getPhrase reads those backdrops and the field text to build a
 * SQL condition on names. It also stores the parts that prepareSearchThread later copies into a
 * searchRobot. aktualizacia rebuilds the list pane from App().databases, nichtsDBS and
 * App().defDatabases, and the pane's checkbox columns write back into those lists. The window must
 * be owned by a shared_ptr; it registers with gfs on open, unregisters when its close is allowed,
 * and the last main window's close starts QuitAfterLastWindow.
 */
#include "mainwindow/frame/mainWind.h"

#include "app/App.h"
#include "app/AppMenu.h"
#include "app/FileTypes.h"
#include "app/NamedPictures.h"
#include "app/ToolWindows.h"
#include "engines/LocateQuery.h"
#include "engines/browserE.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "mainwindow/frame/QuitAfterLastWindow.h"
#include "platform/Application.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Cursor.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/FileItem.h"
#include "platform/Keyboard.h"
#include "platform/ListBox.h"
#include "platform/Menu.h"
#include "platform/TabStrip.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "store/CatalogueFile.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace vx {

namespace {

// The case button's help tag, which screen readers hear too (also before its first one).
void showCaseState(Canvas& c, const std::string& text) {
    c.setHelpTag(text);
    c.setAccessibleName(text);
}

// The idle ("copy") and hover looks of each search mode.
PicturePtr modeIdle(SearchMode m) {
    // Any mode without its own case, None among them, gets the Basic look.
    switch (m) {
    case SearchMode::FilesOnly: return searchfilescopy();
    case SearchMode::FoldersOnly: return searchdirscopy();
    case SearchMode::Advanced: return searchsqlcopy();
    default: return searchbasiccopy();
    }
}

// Same mapping as modeIdle but to the hover pictures; callers first read the current mode back
// from the backdrop, so swapping looks never changes the mode.
PicturePtr modeHover(SearchMode m) {
    switch (m) {
    case SearchMode::FilesOnly: return searchfiles();
    case SearchMode::FoldersOnly: return searchdirs();
    case SearchMode::Advanced: return searchsql();
    default: return searchbasic();
    }
}

// The button's state is its backdrop, so each test accepts both the hover picture and its idle
// copy; a null picture matches none.
bool showsSqlHelp(const PicturePtr& p) { return p && (p == sqlhelp() || p == sqlhelpcopy()); }
bool showsCaseSensitive(const PicturePtr& p) { return p && (p == casesens() || p == casesenscopy()); }
bool showsCaseInsensitive(const PicturePtr& p) { return p && (p == casenosens() || p == casenosenscopy()); }

// The first `count` characters (code points) of a UTF-8 text, and whether it had more.
std::string firstCharacters(const std::string& text, std::size_t count, bool& longer) {
    // Counts code points by lead byte: below 0x80 is one byte, 110xxxxx is two, 1110xxxx is three
    // and 11110xxx is four. Any other byte, a stray continuation byte for one, counts as a
    // one-byte character.
    std::size_t chars = 0, i = 0;
    while (i < text.size()) {
        // The limit is tested before the next character is read. With count 3, "café" (5 bytes)
        // returns "caf" and sets longer. With count 4 it returns the whole text and clears longer,
        // because the two-byte é ends the loop.
        if (chars == count) {
            longer = true;
            return text.substr(0, i);
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte near the end may step past the text's size; the loop then ends and the whole
        // text comes back, so substr never sees an index past the end.
        std::size_t step = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i += step;
        ++chars;
    }
    longer = false;
    return text;
}

// Skips leading spaces and one plus sign, then parses decimal digits, so "  +12x" gives 12. When
// no digits follow or the number overflows, from_chars leaves value at 0, so an empty tag gives 0.
std::int32_t toInt32(const std::string& text) {
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first != last && *first == ' ')
        ++first;
    if (first != last && *first == '+')
        ++first;
    std::from_chars(first, last, value);
    return value;
}

} // namespace

std::string searchLowerCase(const std::string& text) {
    return lowerCase(text);
}

void installMainWindowFactory() {
    setMainWindowFactory([] { mainWind::create(); });
}

// Building through make_shared before open matters: Event_Open, startListerProcess and the
// SQL-maker handlers call shared_from_this or weak_from_this, which need an owning shared_ptr.
std::shared_ptr<mainWind> mainWind::create() {
    auto w = std::make_shared<mainWind>();
    w->open();
    return w;
}

// ---- construction ----------------------------------------------------------------------

mainWind::mainWind() : Window(Kind::Document) {
    // Layout, which calls Menu(), runs before AddMenuHandlers binds menu items by name, and the
    // controls exist before any handler can reach them.
    Layout();
    CreateControls();
    AddMenuHandlers();
}

mainWind::~mainWind() = default;

void mainWind::Layout() {
    Menu();
    setSize(800, 550);
    setMinSize(600, 400);
    setMaxSize(32000, 32000);
    setTitle("Vaultrix Window");
    setResizable(true);
    setCloseBox(true);
    setMaximizeButton(true);
    setMinimizeButton(true);
    setInitiallyVisible(true);
}

void mainWind::CreateControls() { _CreateControls0(); }

void mainWind::_CreateControls0() {
    // Lock sets for resizing: LTR controls stretch with the window's width, LTRB controls stretch
    // both ways, LB controls stay at the bottom left and TR controls stay at the top right.
    const unsigned LT = LockLeft | LockTop, LTR = LockLeft | LockTop | LockRight;
    const unsigned LTRB = LTR | LockBottom, LB = LockLeft | LockBottom, TR = LockTop | LockRight;

    auto& placard = addControl<Placard>("Placard1", {177, 53, 600, 22}, LTR);
    placard.setAccessibleName(acc_statusline());

    // Placed inside the placard, 6 px in from its left and 2 px down, and parented to it.
    auto& info = addControl<StaticText>("info", {183, 55, 588, 18}, LTR);
    info.setParentControl(&placard);
    info.setTextFont("SmallSystem");
    info.setTextSize(0);
    info.setTextColor(Color(0, 0, 0));
    info.setAlignment(TextAlign::Left);
    info.MouseEnter = [this](Control&) { info_MouseEnter(); };

    // A hidden splash canvas; moveSplashWithPanel gives it the page panel's bounds whenever it is
    // visible.
    auto& splash = addControl<Canvas>("Canvas1bg", {145, 84, 20, 20}, LTRB);
    splash.setVisible(false);

    auto& prefs = addControl<Canvas>("prefsc", {20, 16, 48, 48}, LockNone);
    prefs.setBackdrop(settingscopy());
    prefs.Open = [this](Control&) { prefsc_Open(); };
    prefs.MouseExit = [this](Control&) { prefsc_MouseExit(); };
    prefs.MouseEnter = [this](Control&) { prefsc_MouseEnter(); };
    prefs.MouseDown = [this](Control&, int x, int y) { return prefsc_MouseDown(x, y); };

    // Starts disabled; Event_Open enables it only when at least one catalogue is searched.
    auto& field = addControl<EditField>("searchField", {265, 16, 457, 24}, LTR, EditField::SingleLine);
    field.setEnabled(false);
    field.setBorder(true);
    field.setMaxLength(0);
    field.setAlignment(TextAlign::Left);
    field.setTextColor(Color(0, 0, 0));
    field.setBackColor(Color(255, 255, 255));
    field.setTextFont("System");
    field.setTextSize(13);
    field.setAccessibleName(acc_searchfield());
    field.LostFocus = [this](Control&) { searchField_LostFocus(); };
    field.GotFocus = [this](Control&) { searchField_GotFocus(); };
    field.KeyDown = [this](Control&, const KeyEvent& k) { return searchField_KeyDown(k); };
    field.Open = [this](Control&) { searchField_Open(); };

    auto& open = addControl<Canvas>("openc", {20, 490, 40, 40}, LB);
    open.setBackdrop(opendatabasecopy());
    open.MouseDown = [this](Control&, int x, int y) { return openc_MouseDown(x, y); };
    open.MouseExit = [this](Control&) { openc_MouseExit(); };
    open.MouseEnter = [this](Control&) { openc_MouseEnter(); };
    open.Open = [this](Control&) { openc_Open(); };

    auto& create = addControl<Canvas>("newc", {73, 490, 40, 40}, LB);
    create.setBackdrop(createnewdatabasecopy());
    create.Open = [this](Control&) { newc_Open(); };
    create.MouseDown = [this](Control&, int x, int y) { return newc_MouseDown(x, y); };
    create.MouseExit = [this](Control&) { newc_MouseExit(); };
    create.MouseEnter = [this](Control&) { newc_MouseEnter(); };

    // The mode and case buttons start hidden and in the Basic, case-insensitive state; Event_Open
    // shows them when catalogues exist.
    auto& mode = addControl<Canvas>("sOptionc", {221, 16, 32, 32}, LT);
    mode.setBackdrop(searchbasiccopy());
    mode.setVisible(false);
    mode.Open = [this](Control&) { sOptionc_Open(); };
    mode.MouseExit = [this](Control&) { sOptionc_MouseExit(); };
    mode.MouseEnter = [this](Control&) { sOptionc_MouseEnter(); };
    mode.MouseDown = [this](Control&, int x, int y) { return sOptionc_MouseDown(x, y); };

    auto& caseButton = addControl<Canvas>("caser", {177, 16, 32, 32}, LT);
    caseButton.setBackdrop(casenosens());
    caseButton.setVisible(false);
    caseButton.setAccessibleName(status_caseinsensitive());
    caseButton.MouseExit = [this](Control&) { caser_MouseExit(); };
    caseButton.MouseEnter = [this](Control&) { caser_MouseEnter(); };
    caseButton.MouseDown = [this](Control&, int x, int y) { return caser_MouseDown(x, y); };

    // The tab strip and page panel share left 177 and width 600, and the panel starts at y 111,
    // the strip's bottom (84 + 27); the splitter drag keeps them aligned.
    auto& tabs = addControl<TabStrip>("CustomTabPanelTabs1", {177, 84, 600, 27}, LTR);
    tabs.setAccessibleName(acc_tabs());
    addControl<PagePanel>("PagePanel1", {177, 111, 600, 419}, LTRB, 0);
    createTabTemplates();

    // The first column takes the width left over, and columns 1 and 2 hold the "s" (searched) and
    // "d" (default) checkboxes that datasList_Open sets up.
    auto& list = addControl<ListBox>("datasList", {20, 111, 145, 367}, LT | LockBottom);
    list.setColumnCount(3);
    list.setColumnWidths("*,15%,15%");
    list.setHasHeading(true);
    list.setDefaultRowHeight(16);
    list.setSelectionType(ListBox::Selection::Single);
    list.setColumnsResizable(false);
    list.setHasBorder(true);
    list.setTextFont("System");
    list.setTextSize(10);
    list.Open = [this](Control&) { datasList_Open(); };
    list.CellAction = [this](ListBox&, int row, int column) { datasList_CellAction(row, column); };
    list.Change = [this](ListBox&) { datasList_Change(); };
    list.DoubleClick = [this](ListBox&) { datasList_DoubleClick(); };

    addControl<Separator>("Separator1", {0, 72, 800, 4}, LTR, Separator::Orientation::Horizontal);

    auto& title = addControl<StaticText>("StaticText1", {20, 84, 137, 20}, LT);
    title.setTextFont("System");
    title.setTextSize(0);
    title.setTextColor(Color(0, 0, 0));
    title.setAlignment(TextAlign::Left);
    title.MouseDown = [this](Control&, int x, int y) { return StaticText1_MouseDown(x, y); };
    title.Open = [this](Control&) { StaticText1_Open(); };
    list.setLabel(&title);

    auto& add = addControl<Canvas>("newdisc", {94, 16, 48, 48}, LockNone);
    add.setBackdrop(addnewdiskcopy());
    add.MouseExit = [this](Control&) { newdisc_MouseExit(); };
    add.MouseEnter = [this](Control&) { newdisc_MouseEnter(); };
    add.MouseDown = [this](Control&, int x, int y) { return newdisc_MouseDown(x, y); };
    add.Open = [this](Control&) { newdisc_Open(); };

    addControl<Separator>("Separator2", {78, 16, 4, 48}, LockNone, Separator::Orientation::Vertical);

    auto& remove = addControl<Canvas>("removedb", {125, 490, 40, 40}, LB);
    remove.setBackdrop(removedatabasecopy());
    remove.MouseExit = [this](Control&) { removedb_MouseExit(); };
    remove.MouseEnter = [this](Control&) { removedb_MouseEnter(); };
    remove.MouseDown = [this](Control&, int x, int y) { return removedb_MouseDown(x, y); };
    remove.Open = [this](Control&) { removedb_Open(); };

    // Separator3 is the splitter grip between the list and the panel; Event_MouseDrag moves it
    // with the panel.
    addControl<Separator>("Separator3", {169, 262, 4, 64}, LockNone, Separator::Orientation::Vertical);
    addControl<Separator>("Separator4", {153, 1, 4, 72}, LT, Separator::Orientation::Vertical);

    auto& spot = addControl<CheckBox>("spotlight_checkbox", {757, 18, 20, 20}, TR, "");
    spot.setVisible(false);
    spot.setTextFont("System");
    spot.setTextSize(0);
    spot.Action = [this](CheckBox&) { spotlight_checkbox_Action(); };
    spot.setAccessibleName(acc_spotlight());

    auto& spotPicture = addControl<Canvas>("spotlight_canvas", {729, 16, 24, 24}, TR);
    spotPicture.setBackdrop(spotlight_picbw());
    spotPicture.setVisible(false);
    // A picture of the box beside it: its click ticks that box, which alone takes the
    // keyboard; the picture is heard by what its click does, and pressed as it is clicked.
    spotPicture.setKeyboardButton(false);
    spotPicture.setAccessibleName(acc_spotlightpicture());
    spotPicture.MouseDown = [this](Control&, int x, int y) { return spotlight_canvas_MouseDown(x, y); };

    // Tab follows what the user sees: the toolbar left to right, the catalogue pane top
    // to bottom, then the tabs (each tab's page puts its own controls after them).
    setTabOrder({&prefs, &add, &caseButton, &mode, &field, &spot, &list, &open, &create, &remove, &tabs});

    // Runs last, once the tab strip, the page panel and the tab templates exist.
    bindTabStripEvents();
}

void mainWind::AddMenuHandlers() {
    MenuBar::bind(*this, "FileListNewDisk", [this] { _FileListNewDisk_Action(); });
    MenuBar::bind(*this, "WindowCloseRBW", [this] { _WindowCloseRBW_Action(); });
}

// ---- small helpers ------------------------------------------------------------------------

Canvas& mainWind::canvas(const std::string& name) const { return control<Canvas>(name); }
EditField& mainWind::searchField() const { return control<EditField>("searchField"); }
ListBox& mainWind::datasList() const { return control<ListBox>("datasList"); }

void mainWind::setInfo(const std::string& text) { control<StaticText>("info").setText(text); }

// Aliasing constructor: the pointer shares ownership with the whole window but points at its
// EngineOwner part, so a holder keeps the entire window alive.
std::shared_ptr<EngineOwner> mainWind::tabsEngineOwner() {
    return std::shared_ptr<EngineOwner>(shared_from_this(), static_cast<EngineOwner*>(this));
}

// ---- MainWindowServices ------------------------------------------------------------------

void mainWind::ift(const std::string& text) {
    // infotext is the status line that every button's mouse exit restores, so hovering only shows
    // a help text for a while.
    infotext = text;
    setInfo(infotext);
}

void mainWind::setSearchFieldEnabled(bool on) { searchField().setEnabled(on); }
void mainWind::setSearchFieldText(const std::string& text) { searchField().setText(text); }
void mainWind::setSearchModeButtonVisible(bool on) { canvas("sOptionc").setVisible(on); }
void mainWind::setCaseButtonVisible(bool on) { canvas("caser").setVisible(on); }

// ---- EngineOwner ----------------------------------------------------------------------------

bool mainWind::ownerVisible() const { return !isClosed() && isVisible(); }
PicturePtr mainWind::caserPicture() const { return canvas("caser").backdrop(); }
PicturePtr mainWind::searchModePicture() const { return canvas("sOptionc").backdrop(); }
std::string mainWind::searchFieldText() const { return searchField().text(); }
bool mainWind::spotlightOption() const { return control<CheckBox>("spotlight_checkbox").value(); }
std::string mainWind::getParentPath(const std::string& position, tablistbox& list) {
    return mainWindTabs::getParentPath(position, list);
}
void mainWind::getMothers(tablistbox& list) { mainWindTabs::getMothers(list); }
void mainWind::redrawOwner() {
    if (!isClosed())
        refresh();
}
bool mainWind::ownerClosed() const { return isClosed(); }

// Copies what the latest getPhrase left behind, so getPhrase has to run before a search thread is
// prepared. A reset optional reaches the robot unset, as after a None mode.
void mainWind::prepareSearchThread(searchRobot& robot) {
    robot.myspotlightquery = lastPhraseQuery_;
    robot.caseSensitiveLike = lastPhraseCaseSensitive_;
    robot.namePhrase = lastPhraseNames_;
}

// ---- picture buttons and status line ----------------------------------------------------------

void mainWind::buttonOpen(const std::string& name, const PictureButton& b) {
    auto& c = canvas(name);
    c.setVisible(true);
    c.setHelpTag(b.help());
}

void mainWind::buttonEnter(const std::string& name, const PictureButton& b) {
    // Hover looks and help texts appear only while the window is active. Exit has no such test, so
    // a button left while the window is inactive still gets its idle picture back.
    if (!aktivne_)
        return;
    canvas(name).setBackdrop(b.hover());
    setInfo(b.help());
}

void mainWind::buttonExit(const std::string& name, const PictureButton& b) {
    canvas(name).setBackdrop(b.idle());
    setInfo(infotext);
}

namespace {
// Each entry gives the idle picture, the hover picture and the status text that buttonOpen,
// buttonEnter and buttonExit read through idle(), hover() and help().
const mainWind::PictureButton kPrefsc{settingscopy, settings, mainWindTexts::status_prefwin};
const mainWind::PictureButton kNewdisc{addnewdiskcopy, addnewdisk, app::menu_addnewdiskfolder};
const mainWind::PictureButton kOpenc{opendatabasecopy, opendatabase, mainWindTexts::status_dbopen};
const mainWind::PictureButton kNewc{createnewdatabasecopy, createnewdatabase, mainWindTexts::status_dbnew};
const mainWind::PictureButton kRemovedb{removedatabasecopy, removedatabase, mainWindTexts::status_dbremove};
} // namespace

void mainWind::info_MouseEnter() { control<StaticText>("info").refresh(); }

void mainWind::prefsc_Open() { buttonOpen("prefsc", kPrefsc); }
void mainWind::prefsc_MouseExit() { buttonExit("prefsc", kPrefsc); }
void mainWind::prefsc_MouseEnter() { buttonEnter("prefsc", kPrefsc); }
bool mainWind::prefsc_MouseDown(int, int) {
    if (auto w = PrefsWSeam::get())
        w->Show();
    return false;
}


void mainWind::newdisc_Open() { buttonOpen("newdisc", kNewdisc); }
void mainWind::newdisc_MouseExit() { buttonExit("newdisc", kNewdisc); }
void mainWind::newdisc_MouseEnter() { buttonEnter("newdisc", kNewdisc); }
bool mainWind::newdisc_MouseDown(int, int) {
    // No test of the activation: the click that activates the window reaches the button
    // here, often before the window hears that it is active, and it must not be lost.
    SelectFolderDialog dialog;
    const auto folder = dialog.ShowModal();
    if (!folder)
        return false;
    // This button does not test the worker-busy flag; a link is listed as its target.
    if (!gfs::queueNamedItem(*folder))
        return false;
    startListerProcess();
    return false;
}

void mainWind::openc_Open() { buttonOpen("openc", kOpenc); }
void mainWind::openc_MouseExit() { buttonExit("openc", kOpenc); }
void mainWind::openc_MouseEnter() { buttonEnter("openc", kOpenc); }
void mainWind::newc_Open() { buttonOpen("newc", kNewc); }
void mainWind::newc_MouseExit() { buttonExit("newc", kNewc); }
void mainWind::newc_MouseEnter() { buttonEnter("newc", kNewc); }
void mainWind::removedb_Open() { buttonOpen("removedb", kRemovedb); }
void mainWind::removedb_MouseExit() { buttonExit("removedb", kRemovedb); }
void mainWind::removedb_MouseEnter() { buttonEnter("removedb", kRemovedb); }

void mainWind::startListerProcess() {
    // With no lister window installed the click ends here.
    auto lister = ListerWSeam::get();
    if (!lister)
        return;
    lister->Show();
    // Show may open the lister and run its handlers, so the window is tested again; a window
    // already closed is not recorded as launcher.
    if (!isClosed())
        lister->setLauncher(std::shared_ptr<MainWindowServices>(shared_from_this(),
                                                                static_cast<MainWindowServices*>(this)));
}

// ---- search bar ------------------------------------------------------------------------------

void mainWind::searchField_Open() { searchField().setText(gfs::status_writephrasetosearch()); }

void mainWind::searchField_GotFocus() {
    // Marks this field as the one App().vyberVsetkoEF points at. The first focus clears the prompt
    // once, unless the SQL maker has already set the first-clicked flag after writing its
    // condition.
    App().vyberVsetkoEF = &searchField();
    if (!searchFieldFirstClicked_) {
        searchFieldFirstClicked_ = true;
        searchField().setText("");
    }
}

void mainWind::searchField_LostFocus() {
    // Cleared only if the pointer still names this field, so another field that took focus
    // meanwhile keeps it.
    if (App().vyberVsetkoEF == &searchField())
        App().vyberVsetkoEF = nullptr;
}

bool mainWind::searchField_KeyDown(const KeyEvent& key) {
    // With no searched catalogue the key is ignored.
    if (App().databases.empty())
        return false;
    // Enter is accepted from the event's key code or from the keyboard's current state, for both
    // Return and keypad Enter.
    const bool enter = key.keyCode == Keyboard::kReturn || key.keyCode == Keyboard::kKeypadEnter ||
                       Keyboard::AsyncKeyDown(Keyboard::kReturn) ||
                       Keyboard::AsyncKeyDown(Keyboard::kKeypadEnter);
    if (!enter)
        return false;
    bool longer = false;
    // The tab caption is at most 20 characters; a 25-character phrase becomes its first 20
    // characters plus "...".
    std::string caption = firstCharacters(searchField().text(), 20, longer);
    if (longer)
        caption += "...";
    control<TabStrip>("CustomTabPanelTabs1").appendTab(caption, iconsearchpic(), true, "search");
    return false;
}

void mainWind::sOptionc_Open() {
    searchOptionText = "Basic search";
    canvas("sOptionc").setAccessibleName(searchOptionText);
}

void mainWind::sOptionc_MouseEnter() {
    auto& mode = canvas("sOptionc");
    if (!mode.visible() || !aktivne_)
        return;
    // The mode is read from the backdrop and written back as the same mode's hover look, so
    // hovering never changes the mode.
    mode.setBackdrop(modeHover(searchModeOfPicture(mode.backdrop())));
    setInfo(searchOptionText);
}

void mainWind::sOptionc_MouseExit() {
    auto& mode = canvas("sOptionc");
    if (!mode.visible())
        return;
    mode.setBackdrop(modeIdle(searchModeOfPicture(mode.backdrop())));
    setInfo(infotext);
}

// Each click moves to the next mode: Basic to Files only, to Folders only, to Advanced and back to
// Basic. The new backdrop is the hover look, because the pointer is still over the button.
bool mainWind::sOptionc_MouseDown(int, int) {
    auto& mode = canvas("sOptionc");
    if (!mode.visible())
        return false;
    auto& caseButton = canvas("caser");
    auto& field = searchField();
    const auto showMode = [&](PicturePtr picture, std::string name) {
        mode.setBackdrop(std::move(picture));
        searchOptionText = std::move(name);
        setInfo(searchOptionText);
        mode.setHelpTag(searchOptionText);
        mode.setAccessibleName(searchOptionText);
    };
    switch (searchModeOfPicture(mode.backdrop())) {
    case SearchMode::FilesOnly:
        showMode(searchdirs(), sot_foldersonly());
        caseButton.setVisible(true);
        break;
    case SearchMode::FoldersOnly:
        showMode(searchsql(), sot_advsearch());
        // Remembers the case state before the case button turns into the SQL help button:
        // caserem_ibamale is true unless the case-sensitive picture was shown.
        caserem_ibamale = !showsCaseSensitive(caseButton.backdrop());
        caseButton.setBackdrop(sqlhelpcopy());
        showCaseState(caseButton, status_opensqlhelp());
        break;
    case SearchMode::Advanced:
        // The field is 457 wide when Basic shows the spotlight picture and box: 265 + 457 = 722
        // clears the picture at 729. The other modes hide both and widen the field by 55, so it
        // ends at 777, the box's right edge; this branch gives those 55 back.
        field.setWidth(field.width() - 55);
        canvas("spotlight_canvas").setVisible(true);
        control<CheckBox>("spotlight_checkbox").setVisible(true);
        // Restores the case state remembered on entering Advanced, as the idle look.
        caseButton.setBackdrop(caserem_ibamale ? casenosenscopy() : casesenscopy());
        showCaseState(caseButton, caserem_ibamale ? status_caseinsensitive() : status_casesensitive());
        showMode(searchbasic(), sot_basicsearch());
        caseButton.setVisible(true);
        break;
    default:  // Basic search
        showMode(searchfiles(), sot_filesonly());
        canvas("spotlight_canvas").setVisible(false);
        control<CheckBox>("spotlight_checkbox").setVisible(false);
        field.setWidth(field.width() + 55);
        caseButton.setVisible(true);
        break;
    }
    return false;
}

void mainWind::caser_MouseEnter() {
    auto& c = canvas("caser");
    if (!c.visible() || !aktivne_)
        return;
    std::string text;
    // Swaps to the hover look of whichever state is shown (SQL help, sensitive or insensitive) and
    // reports that state in the status line and to screen readers.
    if (showsSqlHelp(c.backdrop())) {
        c.setBackdrop(sqlhelp());
        text = status_opensqlhelp();
    } else if (showsCaseSensitive(c.backdrop())) {
        c.setBackdrop(casesens());
        text = status_casesensitive();
    } else {
        c.setBackdrop(casenosens());
        text = status_caseinsensitive();
    }
    setInfo(text);
    showCaseState(c, text);
}

void mainWind::caser_MouseExit() {
    auto& c = canvas("caser");
    if (!c.visible())
        return;
    if (showsSqlHelp(c.backdrop())) {
        c.setBackdrop(sqlhelpcopy());
        showCaseState(c, status_opensqlhelp());
    } else if (showsCaseSensitive(c.backdrop())) {
        c.setBackdrop(casesenscopy());
        showCaseState(c, status_casesensitive());
    } else {
        c.setBackdrop(casenosenscopy());
        showCaseState(c, status_caseinsensitive());
    }
    setInfo(infotext);
}

// Unlike hovering, a click has no visibility or activation test.
bool mainWind::caser_MouseDown(int, int) {
    auto& c = canvas("caser");
    std::string text;
    // In Advanced mode the button opens the SQL maker, building it if none is open, and points it
    // at this window so its condition lands in "searchField".
    if (showsSqlHelp(c.backdrop())) {
        c.setBackdrop(sqlhelp());
        text = status_opensqlhelp();
        setInfo(text);
        showCaseState(c, text);
        if (auto maker = SmartWinSeam::get()) {
            maker->Show();
            maker->setAlmamater(weak_from_this());
        }
        return false;
    }
    // Otherwise the click flips the case state, shown as the hover look of the new state.
    if (showsCaseSensitive(c.backdrop())) {
        c.setBackdrop(casenosens());
        text = status_caseinsensitive();
    } else {
        c.setBackdrop(casesens());
        text = status_casesensitive();
    }
    setInfo(text);
    showCaseState(c, text);
    return false;
}

void mainWind::spotlight_checkbox_Action() {
    canvas("spotlight_canvas")
        .setBackdrop(control<CheckBox>("spotlight_checkbox").value() ? spotlight_pic() : spotlight_picbw());
}

// Flips the box itself and sets the matching picture directly, so the picture and the box agree
// without relying on the box's Action.
bool mainWind::spotlight_canvas_MouseDown(int, int) {
    auto& box = control<CheckBox>("spotlight_checkbox");
    auto& picture = canvas("spotlight_canvas");
    if (!box.value()) {
        picture.setBackdrop(spotlight_pic());
        box.setValue(true);
    } else {
        picture.setBackdrop(spotlight_picbw());
        box.setValue(false);
    }
    return false;
}

// ---- search phrase -----------------------------------------------------------------------------

std::string mainWind::getPhrase() {
    // The mode comes from the mode button's backdrop, not from a stored field.
    const SearchMode mode = searchModeOfPicture(canvas("sOptionc").backdrop());
    auto& field = searchField();
    // An Advanced condition is the field text returned unchanged, with no escaping; the robot then
    // gets no spotlight query and plain, non-name matching.
    if (mode == SearchMode::Advanced) {
        lastPhraseQuery_.reset();
        lastPhraseCaseSensitive_ = false;  // an Advanced condition keeps the plain LIKE
        lastPhraseNames_ = false;
        return field.text();
    }
    // With no known mode every stored part is reset and the phrase is empty.
    if (mode == SearchMode::None) {
        lastPhraseQuery_.reset();
        lastPhraseCaseSensitive_.reset();
        lastPhraseNames_.reset();
        return {};
    }
    // Only Advanced turns the case button into SQL help, and Advanced has already returned, so the
    // backdrop here holds a case state.
    const bool insensitive = showsCaseInsensitive(canvas("caser").backdrop());
    std::string text = field.text();
    if (insensitive) {
        // The prompt the field shows until its first focus is no search text: every tab
        // asks for a phrase, and a browse tab must not turn the prompt into typed text.
        const bool prompt = !searchFieldFirstClicked_ &&
                            (text == gfs::status_writephrasetosearch() || text == gfs::ef_searchstring());
        std::string lowered = searchLowerCase(text);
        // The lowered text is written back only when lowering changed something, so the field
        // shows what is searched.
        if (lowered != text && !prompt)
            field.setText(lowered);
        text = std::move(lowered);
    }
    // Reset every time, so a spotlight query from an earlier phrase is never reused when the box
    // is now clear or the mode is not Basic.
    lastPhraseQuery_.reset();
    // A spotlight query is built only in Basic mode with the box ticked. It is stored both in
    // myspotlightquery and for prepareSearchThread.
    if (mode == SearchMode::Basic && control<CheckBox>("spotlight_checkbox").value()) {
        auto query = std::make_shared<LocateQuery>();
        query->text = text;
        query->caseInsensitive = insensitive;
        myspotlightquery = query;
        lastPhraseQuery_ = std::move(query);
    }
    lastPhraseCaseSensitive_ = !insensitive;
    lastPhraseNames_ = true;
    return nameSearchPhrase(mode, insensitive, text);
}

std::string nameSearchPhrase(SearchMode mode, bool caseInsensitive, const std::string& text) {
    // The text is data. Stored-text escaping keeps quotes out of the literal; LIKE's own
    // wildcards and its escape character are escaped, so every character matches itself.
    std::string e;
    // Example, provided killBadChars and composedForm leave it unchanged: "a_b%" becomes a\_b\%,
    // so the underscore and percent match literally.
    for (const char c : gfs::killBadChars(composedForm(text))) {
        if (c == '\\' || c == '_' || c == '%')
            e += '\\';
        e += c;
    }
    // The search connection's LIKE compares the names in composed form (see searchRobot).
    std::string phrase = (caseInsensitive ? "lower(name) LIKE '%" : "name LIKE '%") + e + "%' ESCAPE '\\'";
    // Basic adds no type filter. Files only with "x" and case ignored gives lower(name) LIKE '%x%'
    // ESCAPE '\' AND (itype=0 OR itype=2), and Folders only appends AND itype=1 instead.
    if (mode == SearchMode::FilesOnly)
        phrase += " AND (itype=0 OR itype=2)";
    else if (mode == SearchMode::FoldersOnly)
        phrase += " AND itype=1";
    return phrase;
}

// ---- database list pane ------------------------------------------------------------------------

void mainWind::datasList_Open() {
    auto& list = datasList();
    const std::string headings = xt_browseheadings();
    // The heading is the text before the first ';'; with no ';', find gives npos and substr keeps
    // the whole text.
    list.setHeading(0, headings.substr(0, headings.find(';')));
    list.setHeading(1, "s");
    list.setHeading(2, "d");
    list.setColumnType(1, ListBox::CellKind::CheckBox);
    list.setColumnType(2, ListBox::CellKind::CheckBox);
}

void mainWind::aktualizacia() {
    if (isClosed())
        return;
    auto& list = datasList();
    list.DeleteAllRows();
    const auto& databases = App().databases;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        const FileItem& f = databases[i];
        const int row = list.AddRow(f.DisplayName());
        list.setCellTag(row, 0, f.AbsolutePath());
        list.setCellTag(row, 1, std::to_string(i));
        list.setCellCheck(row, 1, true);
        // Yields to other work after each row, so long lists do not freeze the program while they
        // fill.
        CooperativeYield();
    }
    for (std::size_t i = 0; i < nichtsDBS.size(); ++i) {
        const FileItem& f = nichtsDBS[i];
        const int row = list.AddRow(f.DisplayName());
        list.setCellTag(row, 0, f.AbsolutePath());
        list.setCellTag(row, 1, std::to_string(i));
        CooperativeYield();
    }
    // Each default ticks the first row of its path, or gets a row of its own: one look-up
    // per default, where a walk through the rows for each made the first window wait
    // seconds with a couple of thousand defaults.
    std::unordered_map<std::string, int> firstRow;
    // emplace keeps the first row of a path, so a path listed twice maps to its earlier row.
    for (int row = 0; row < list.ListCount(); ++row)
        firstRow.emplace(list.CellTag(row, 0), row);
    const auto& defaults = App().defDatabases;
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        const std::string path = defaults[i].AbsolutePath();
        if (const auto at = firstRow.find(path); at != firstRow.end()) {
            list.setCellCheck(at->second, 2, true);
        } else {
            const int row = list.AddRow(defaults[i].DisplayName());
            list.setCellTag(row, 0, path);
            list.setCellCheck(row, 2, true);
            firstRow.emplace(path, row);
        }
        CooperativeYield();
    }
    // Sorting reorders the rows after they were filled; the tags carry the paths and indices, so
    // each row still leads back to its list entry.
    list.setSortedColumn(0);
    list.Sort();
}

// The row is ignored because the whole clicked column is read again. Ticking or clearing any "s"
// box rebuilds App().databases and nichtsDBS from every row; any "d" box rebuilds
// App().defDatabases.
void mainWind::datasList_CellAction(int /*row*/, int column) {
    auto& list = datasList();
    if (column == 1) {
        App().databases.clear();
        nichtsDBS.clear();
        for (int row = 0; row < list.ListCount(); ++row) {
            const std::string path = list.CellTag(row, 0);
            // Rows with an empty path, or a path that gives no file item, are skipped.
            const auto file = path.empty() ? std::nullopt : FileItem::forPath(path);
            if (file) {
                // An unticked row goes to nichtsDBS, a default-only row among them, so it gets its
                // own index at the next rebuild.
                if (list.CellCheck(row, 1))
                    gfs::addNewDatabase(file, false);
                else
                    nichtsDBS.push_back(*file);
            }
            CooperativeYield();
        }
        gfs::dbsArrayChange();
    } else if (column == 2) {
        App().defDatabases.clear();
        for (int row = 0; row < list.ListCount(); ++row) {
            const std::string path = list.CellTag(row, 0);
            const auto file = path.empty() ? std::nullopt : FileItem::forPath(path);
            if (file && list.CellCheck(row, 2))
                App().defDatabases.push_back(*file);
            CooperativeYield();
        }
        gfs::dbsArrayChange();
    }
}

void mainWind::datasList_Change() {
    const int row = datasList().ListIndex();
    // A cleared selection (-1) keeps the last selected row in selectedOne.
    if (row != -1)
        selectedOne = row;
}

void mainWind::datasList_DoubleClick() {
    auto& list = datasList();
    const int row = list.ListIndex();
    if (row < 0)
        return;  // no catalogue to open
    // Read before the tab opens: building its page lets other threads run.
    const std::string caption = list.Cell(row, 0);
    const std::string path = list.CellTag(row, 0);
    auto& strip = control<TabStrip>("CustomTabPanelTabs1");
    strip.appendTab(caption, iconbrowsepic(), true, "browse");
    const auto file = path.empty() ? std::nullopt : FileItem::forPath(path);
    if (!file)
        return;
    // The new tab is the last one, so its list is looked up by the tab count.
    if (tablistbox* tabListBox = tabList(strip.tabCount()))
        getDisksList(file, *tabListBox);
}

void mainWind::StaticText1_Open() { control<StaticText>("StaticText1").setText(st_databases()); }

bool mainWind::StaticText1_MouseDown(int, int) {
    Beep();
    return false;
}

void mainWind::removeZnichtsDBS(std::int32_t index, bool alsoDefault) {
    // Any index outside nichtsDBS, 0 from an unreadable tag included when the list is empty, does
    // nothing.
    if (nichtsDBS.empty() || index < 0 || static_cast<std::size_t>(index) >= nichtsDBS.size())
        return;
    if (alsoDefault)
        gfs::removeDefault(nichtsDBS[static_cast<std::size_t>(index)]);
    // The bounds are tested again after removeDefault, which runs outside this window before the
    // erase.
    if (static_cast<std::size_t>(index) < nichtsDBS.size())
        nichtsDBS.erase(nichtsDBS.begin() + index);
    // Rebuilds the pane so the indices in the tags match the shortened nichtsDBS.
    aktualizacia();
}

// ---- catalogue buttons ----------------------------------------------------------------------------

bool mainWind::openc_MouseDown(int, int) {
    const auto file = gfs::getDatabaseFile();
    // Only an existing file whose folder is not locked is added; a cancelled choice gives no file
    // and does nothing.
    if (file && file->Exists() && !gfs::folderLocked(*file)) {
        gfs::addNewDatabase(file, true);
        gfs::dbsArrayChange();
    }
    return false;
}

bool mainWind::newc_MouseDown(int, int) {
    // Any failure while creating the catalogue is logged and reported with its cause, and the
    // window stays usable.
    try {
        gfs::createNewVtRxDatabase(std::nullopt, true, false);
    } catch (...) {
        logFailure("mainWind::newc_MouseDown");
        Beep();
        MsgBox(gfs::msg_newdbfailed() + "\r" + gfs::failureCause(std::current_exception()));
    }
    return false;
}

bool mainWind::removedb_MouseDown(int, int) {
    auto& list = datasList();
    const int row = list.ListIndex();
    // Without a selected row the click only beeps.
    if (row < 0 || row >= list.ListCount()) {
        Beep();
        return false;
    }
    const bool searched = list.CellCheck(row, 1);
    const bool alsoDefault = list.CellCheck(row, 2);
    const std::string index = list.CellTag(row, 1);
    // The row's boxes pick the list. A searched row with tag "3" calls gfs::removeDatabase(3,
    // alsoDefault); an unsearched row with a tag leaves nichtsDBS. A row without a tag exists only
    // as a default.
    if (searched) {
        gfs::removeDatabase(toInt32(index), alsoDefault);
    } else if (!index.empty()) {
        removeZnichtsDBS(toInt32(index), alsoDefault);
    } else {
        // A default-only row: the catalogue leaves the default list.
        const std::string path = list.CellTag(row, 0);
        auto& defaults = App().defDatabases;
        // Only the first default with that path is erased.
        for (std::size_t i = 0; i < defaults.size(); ++i) {
            if (defaults[i].AbsolutePath() == path) {
                defaults.erase(defaults.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        gfs::dbsArrayChange();
    }
    return false;
}

// ---- lifecycle and menu commands ---------------------------------------------------------------

void mainWind::Event_Open() {
    // Accepts drops of any item, folders, disks and catalogue files; Event_DropObject sorts them.
    for (const char* type : {"special/any", "special/folder", "special/disk", "Vaultrix database"})
        acceptFileDrop(type);
    // The registration uses the aliasing constructor, so gfs holds this window as
    // MainWindowServices while sharing ownership of the whole window.
    gfs::registerMainWindow(
        std::shared_ptr<MainWindowServices>(shared_from_this(), static_cast<MainWindowServices*>(this)));
    const bool none = App().databases.empty();
    // With no catalogues the status line asks for one, the first-run window appears when
    // installed, and the search field and its mode and case buttons stay off.
    if (none) {
        ift(gfs::status_adddatabasetosearch());
        if (auto firstRun = FirstRunWSeam::get())
            firstRun->Show();
    } else {
        ift(gfs::status_writephrasetosearch());
    }
    searchField().setEnabled(!none);
    canvas("sOptionc").setVisible(!none);
    canvas("caser").setVisible(!none);
    // The spotlight picture and box appear in either case, because the mode starts as Basic, which
    // shows them.
    canvas("spotlight_canvas").setVisible(true);
    control<CheckBox>("spotlight_checkbox").setVisible(true);
    aktualizacia();
    // A window without tabs shows the splash canvas in place of a page.
    if (control<TabStrip>("CustomTabPanelTabs1").tabCount() < 1)
        showSplash();
    // The window starts with the keyboard focus on the catalogue list, so the search
    // field keeps its prompt until the user clicks it.
    datasList().setFocus();
}

void mainWind::Event_Activate() {
    // Hover looks depend on this flag.
    aktivne_ = true;
    // The flag that Event_Deactivate set is read once and cleared, so it only describes this
    // activation.
    const bool fromOwnFloating = lostToFloating_;
    lostToFloating_ = false;
    // Only in Advanced mode, where the case button is the SQL help button, is the SQL maker tied
    // to this window.
    if (!showsSqlHelp(canvas("caser").backdrop()))
        return;
    // Coming back from one of our floating windows (the SQL maker being closed among
    // them) does not bring a closed SQL maker back.
    auto maker = SmartWinSeam::existing();
    // Returning from a plain switch of windows builds and shows the SQL maker again; returning
    // from one of this program's floating windows does not.
    if (!maker && !fromOwnFloating)
        maker = SmartWinSeam::get();
    if (maker)
        maker->setAlmamater(weak_from_this());
}

void mainWind::Event_Deactivate() {
    // Turning hover off here keeps an inactive window's buttons in their idle looks.
    aktivne_ = false;
    tabsWindowDeactivated();
    lostToFloating_ = false;
    // Records whether another floating window is the active one, so the next activation can tell
    // it came back from there.
    for (const auto& w : Window::openWindows())
        if (w.get() != this && w->kind() == Kind::Floating && w->isActive())
            lostToFloating_ = true;
}

// Returns true to refuse the close.
bool mainWind::Event_CancelClose(bool appQuitting) {
    lastMainWindow_ = false;
    if (!appQuitting) {
        bool others = false;
        // Any other registered main window that is not closed counts, so only the last one gets
        // the checks below.
        for (const auto& entry : gfs::state().mnws) {
            auto w = entry.lock();
            if (w && w.get() != static_cast<MainWindowServices*>(this) && !dynamic_cast<Window&>(*w).isClosed())
                others = true;
        }
        if (!others) {
            // The last main window's close is the application's: refused while a database
            // job runs.
            if (App().dbaction) {
                Beep();
                return true;
            }
            // Event_Close reads this flag; when the application is quitting it stays false, so the
            // window's close starts no extra quit.
            lastMainWindow_ = true;
        }
    }
    // Every close that goes ahead leaves the gfs registry, so later last-window tests ignore this
    // window.
    gfs::unregisterMainWindow(this);
    return false;
}

void mainWind::Event_StopWork() { stopTabThreads(); }

// Sets the stop flag on the search and browse workers of every tablistbox in the "tmpField"
// control set; other members of the set are skipped.
void mainWind::stopTabThreads() {
    for (Control* c : setMembers("tmpField")) {
        if (auto* list = dynamic_cast<tablistbox*>(c)) {
            if (list->w_search)
                list->w_search->stop = true;
            if (list->w_browser)
                list->w_browser->stop = true;
        }
    }
}

void mainWind::Event_Close() {
    // Threads still running in the tabs stop; they keep the window object alive until
    // they end and write nothing more into it.
    stopTabThreads();
    // Clears the global field pointer if it still names this window's field.
    if (App().vyberVsetkoEF == findControl("searchField"))
        App().vyberVsetkoEF = nullptr;
    if (lastMainWindow_) {
        // The quit runs on a later turn through QuitAfterLastWindow, after this window's close has
        // finished, and it checks again that no main window is open.
        auto quit = std::make_shared<QuitAfterLastWindow>(application());
        quit->Run();
    }
}

bool mainWind::_WindowCloseRBW_Action() {
    auto& strip = control<TabStrip>("CustomTabPanelTabs1");
    const int tab = strip.currentActionTab();
    // With no tab under the command (index out of range) it only beeps.
    if (tab < 0 || tab >= strip.tabCount()) {
        Beep();
        return false;
    }
    strip.removeTab(tab);
    return false;
}

// ---- drops and the add-disk command -------------------------------------------------------

void mainWind::Event_DropObject(DropItems& items, int /*action*/) {
    try {
        // The first item decides what the whole drop does.
        const auto first = items.fileItem();
        if (!first)
            throw std::runtime_error("drop without a file item");
        // If the first item is a catalogue, every item is added as a catalogue, and the catalogue
        // list is refreshed after each one.
        if (FileTypes::isCatalogue(*first)) {
            do {
                gfs::addNewDatabase(items.fileItem(), true);
                gfs::dbsArrayChange();
                CooperativeYield();
            } while (items.nextItem());
            return;
        }
        bool queued = false;
        do {
            if (const auto item = items.fileItem())
                queued = gfs::queueNamedItem(*item) || queued;
            CooperativeYield();
        } while (items.nextItem());
        if (!queued)
            return;  // only links that lead nowhere: each has beeped
        // The lister starts only when it is not already working; otherwise the items stay queued
        // and the user hears a beep.
        if (!gfs::state().wListerInAction)
            startListerProcess();
        else
            Beep();
    } catch (...) {
        logFailure("mainWind::Event_DropObject");
        Beep();
        MsgBox(gfs::failedRunText("Taking the dropped items", std::current_exception()));
    }
}

// Same as the add-disk button, except that it checks whether the lister is already working before
// starting it.
bool mainWind::_FileListNewDisk_Action() {
    try {
        SelectFolderDialog dialog;
        const auto folder = dialog.ShowModal();
        if (!folder)
            return false;
        if (!gfs::queueNamedItem(*folder))
            return false;
        if (!gfs::state().wListerInAction)
            startListerProcess();
        else
            Beep();
    } catch (...) {
        logFailure("mainWind::_FileListNewDisk_Action");
        Beep();
        MsgBox(gfs::failedRunText("Adding a disk", std::current_exception()));
    }
    return false;
}

// ---- splitter -----------------------------------------------------------------------------

bool mainWind::inSplitterZone(int x, int y) const {
    const Control& list = *findControl("datasList");
    const Control& strip = *findControl("CustomTabPanelTabs1");
    const Control& panel = *findControl("PagePanel1");
    // Strictly between the list's right edge and the tab strip's left, and between the list's top
    // and the panel's bottom. At the start that is x 166 to 176 (list right 20 + 145 = 165, strip
    // left 177) and y 112 to 529.
    return x > list.left() + list.width() && x < strip.left() && y > list.top() &&
           y < panel.top() + panel.height();
}

namespace {
void arrowCursor() {
    // Resets only the splitter cursor, so any other cursor the application has set stays.
    if (appCursorSet() && appCursor() == CursorShape::SplitterEastWest)
        resetAppCursor();
}
} // namespace

void mainWind::Event_MouseEnter() { arrowCursor(); }
void mainWind::Event_MouseExit() { arrowCursor(); }

void mainWind::Event_MouseMove(int x, int y) {
    if (inSplitterZone(x, y)) {
        // Sets the splitter cursor only when no application cursor is set, so it never replaces
        // another one.
        if (!appCursorSet())
            setAppCursor(CursorShape::SplitterEastWest);
    } else {
        arrowCursor();
    }
}

bool mainWind::Event_MouseDown(int x, int y) {
    // Each press re-allows dragging; Event_MouseDrag sets the stopper once a limit is hit.
    spltt_stopper = false;
    if (!inSplitterZone(x, y))
        return false;
    const Control& list = *findControl("datasList");
    const Control& panel = *findControl("PagePanel1");
    // Records the offsets from the press to the list's right edge, the panel's left edge and the
    // grip, plus the panel's fixed right edge. At the start, a press at x 170 gives 165, 5, -7,
    // 777 and 1.
    spltt_pamataj = list.left() + list.width();
    spltt_pridavok_ef = x - spltt_pamataj;
    spltt_pridavok_hv = x - panel.left();
    spltt_spodok_hv = panel.left() + panel.width();
    spltt_separator = x - findControl("Separator3")->left();
    return true;
}

void mainWind::moveSplashWithPanel() {
    auto& splash = canvas("Canvas1bg");
    if (splash.visible())
        splash.setBounds(findControl("PagePanel1")->bounds());
}

void mainWind::Event_MouseDrag(int x, int /*y*/) {
    Control& list = *findControl("datasList");
    Control& panel = *findControl("PagePanel1");
    Control& strip = *findControl("CustomTabPanelTabs1");
    Control& grip = *findControl("Separator3");
    // Continues while the list is at least 145 wide and the panel at least 300 wide. With the
    // offsets above, a drag to x 200 makes the list 175 wide, puts the panel at 207 with width 570
    // (right edge still 777) and the grip at 199.
    if (list.width() > 144 && panel.width() > 299 && !spltt_stopper) {
        // A fast step may overshoot a limit for one event; a width never goes below 1.
        list.setWidth(std::max(1, (x - spltt_pridavok_ef) - list.left()));
        panel.setLeft(x - spltt_pridavok_hv);
        strip.setLeft(panel.left());
        panel.setWidth(std::max(1, spltt_spodok_hv - (x - spltt_pridavok_hv)));
        strip.setWidth(panel.width());
        moveSplashWithPanel();
        grip.setLeft(x - spltt_separator);
        return;
    }
    // Past a limit the sizes are pulled back to 145 and 300, the panel is kept at least 12 px
    // right of the list and fills the window up to 24 px from its right edge, and the grip sits 8
    // px left of the panel.
    if (list.width() < 145)
        list.setWidth(145);
    if (panel.width() < 300) {
        panel.setWidth(300);
        strip.setWidth(panel.width());
        moveSplashWithPanel();
    }
    if (panel.left() < list.left() + list.width() + 12) {
        panel.setLeft(list.left() + list.width() + 12);
        strip.setLeft(panel.left());
        grip.setLeft(panel.left() - 8);
        panel.setWidth(width() - 24 - panel.left());
        strip.setWidth(panel.width());
        moveSplashWithPanel();
    }
    // Blocks further resizing until the next press.
    spltt_stopper = true;
}

} // namespace vx
