// The main window frame: layout, opening, hover, search bar, search phrase, closing.

#include "FrameFixture.h"

#include "app/NamedPictures.h"
#include "engines/LocateQuery.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "platform/Control_p.h"
#include "platform/Keyboard.h"
#include "platform/SqlDatabase.h"
#include "store/CatalogueFile.h"
#include "store/SharedTexts.h"
#include "support/ThreadSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

#include <map>

using namespace vx;
using frametest::FrameFixture;

namespace {

// Returns the Canvas control with the given name; the tests reach picture buttons by the same
// names the layout table uses.
Canvas& canvas(mainWind& w, const std::string& name) { return w.control<Canvas>(name); }
// The search bar's edit field, looked up under its fixed name "searchField".
EditField& field(mainWind& w) { return w.control<EditField>("searchField"); }
// Reads the "info" static text, which the tests treat as the window's status line for prompts and
// hover help.
std::string info(mainWind& w) { return w.control<StaticText>("info").text(); }

// Builds a carriage-return key event with the Return key code, which searchField_KeyDown treats as
// the command that opens a search tab.
KeyEvent returnKey() {
    KeyEvent k;
    k.key = "\r";
    k.keyCode = Keyboard::kReturn;
    return k;
}

} // namespace

// ---- layout ------------------------------------------------------------------------------

struct GeometryRow {
    // Control name passed to findControl and streamed into failure messages to identify the row.
    const char* name;
    // Expected bounds at the opening size of 800 x 550.
    Rect at800;
    // Expected bounds after setSize(600, 400): width-locked controls shrink by 200, bottom-locked
    // ones move up by 150.
    Rect at600;
};

// Checks every listed control's bounds at the opening size and at the minimum size, the window's
// size limits, and that the template members stay hidden.
TEST_F(FrameFixture, FrameLayoutFollowsLocksAtBothSizes) {
    // A catalogue is added before opening so the window starts in its searchable state.
    App().databases.push_back(catalogue("a.vrx"));
    auto w = openWindow();
    // Worked example: spotlight_checkbox x 757 becomes 557 (locked right, moves by 800 - 600);
    // searchField width 457 becomes 257 (stretches); openc y 490 becomes 340 (locked bottom, moves
    // by 550 - 400).
    const GeometryRow rows[] = {
        {"Placard1", {177, 53, 600, 22}, {177, 53, 400, 22}},
        {"info", {183, 55, 588, 18}, {183, 55, 388, 18}},
        {"Canvas1bg", {177, 111, 600, 419}, {177, 111, 400, 269}},  // splash over the panel
        {"prefsc", {20, 16, 48, 48}, {20, 16, 48, 48}},
        {"searchField", {265, 16, 457, 24}, {265, 16, 257, 24}},
        {"openc", {20, 490, 40, 40}, {20, 340, 40, 40}},
        {"newc", {73, 490, 40, 40}, {73, 340, 40, 40}},
        {"sOptionc", {221, 16, 32, 32}, {221, 16, 32, 32}},
        {"caser", {177, 16, 32, 32}, {177, 16, 32, 32}},
        {"CustomTabPanelTabs1", {177, 84, 600, 27}, {177, 84, 400, 27}},
        {"PagePanel1", {177, 111, 600, 419}, {177, 111, 400, 269}},
        {"datasList", {20, 111, 145, 367}, {20, 111, 145, 217}},
        {"Separator1", {0, 72, 800, 4}, {0, 72, 600, 4}},
        {"StaticText1", {20, 84, 137, 20}, {20, 84, 137, 20}},
        {"newdisc", {94, 16, 48, 48}, {94, 16, 48, 48}},
        {"Separator2", {78, 16, 4, 48}, {78, 16, 4, 48}},
        {"removedb", {125, 490, 40, 40}, {125, 340, 40, 40}},
        {"Separator3", {169, 262, 4, 64}, {169, 262, 4, 64}},
        {"Separator4", {153, 1, 4, 72}, {153, 1, 4, 72}},
        {"spotlight_checkbox", {757, 18, 20, 20}, {557, 18, 20, 20}},
        {"spotlight_canvas", {729, 16, 24, 24}, {529, 16, 24, 24}},
    };
    // Title and opening size are what the at800 column assumes.
    EXPECT_EQ(w->title(), "Vaultrix Window");
    EXPECT_EQ(w->width(), 800);
    EXPECT_EQ(w->height(), 550);
    for (const auto& r : rows) {
        // ASSERT stops the test before a null control is dereferenced below.
        Control* c = w->findControl(r.name);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->bounds(), r.at800) << r.name;
    }
    // Resizing to exactly the minimum lets one table column describe the smallest layout.
    w->setSize(600, 400);
    // No null check here because the first loop already asserted that every name resolves.
    for (const auto& r : rows)
        EXPECT_EQ(w->findControl(r.name)->bounds(), r.at600) << r.name << " at 600 x 400";
    // The window cannot be made smaller; the templates never show.
    EXPECT_EQ(w->minWidth(), 600);
    // The minimum equals the 600 x 400 size checked above, so no smaller layout can occur.
    EXPECT_EQ(w->minHeight(), 400);
    // These names are looked up with findMember at index 0; each must exist yet stay invisible.
    for (const char* set : {"EditField1", "PopupMenu1", "tmpField", "tabstopcanvas", "ProgressBar1"}) {
        ASSERT_NE(w->findMember(set, 0), nullptr) << set;
        EXPECT_FALSE(w->findMember(set, 0)->visible()) << set;
    }
}

// ---- opening ------------------------------------------------------------------------------

TEST_F(FrameFixture, FrameOpenWithoutCatalogueShowsFirstRunAndLocksTheSearchBar) {
    // No catalogue is added, so the window opens in its first-run state.
    auto w = openWindow();
    EXPECT_EQ(info(*w), "Add some database to search");
    EXPECT_EQ(firstRun->shows, 1);
    // Without a catalogue the field is disabled and keeps its prompt as its text.
    EXPECT_FALSE(field(*w).enabled());
    EXPECT_EQ(field(*w).text(), "List disk/folder or write phrase to search");
    // The mode and case buttons are hidden, while the spotlight controls and the backdrop canvas
    // stay visible.
    EXPECT_FALSE(canvas(*w, "sOptionc").visible());
    EXPECT_FALSE(canvas(*w, "caser").visible());
    EXPECT_TRUE(canvas(*w, "spotlight_canvas").visible());
    EXPECT_TRUE(w->control<CheckBox>("spotlight_checkbox").visible());
    EXPECT_TRUE(canvas(*w, "Canvas1bg").visible());
    // The keyboard focus is not in the search field: its prompt stays.
    EXPECT_FALSE(field(*w).hasFocus());
    // Heading texts of the database pane.
    EXPECT_EQ(w->control<StaticText>("StaticText1").text(), "Databases");
    EXPECT_EQ(w->control<ListBox>("datasList").Heading(0), "Name");
}

// Checks the no-first-run state with a catalogue, and that gfs::state().mnws lists open windows in
// opening order and drops a closed one.
TEST_F(FrameFixture, FrameOpenWithCatalogueAndRegistryOrder) {
    App().databases.push_back(catalogue("a.vrx"));
    auto first = openWindow();
    auto second = openWindow();
    // With a catalogue present the first-run dialog is never shown, for either window.
    EXPECT_EQ(firstRun->shows, 0);
    EXPECT_EQ(info(*first), "List disk/folder or write phrase to search");
    EXPECT_TRUE(field(*first).enabled());
    EXPECT_TRUE(canvas(*first, "sOptionc").visible());
    EXPECT_TRUE(canvas(*first, "caser").visible());
    // A reference to the live registry, so the size read after close sees the shrunk vector.
    auto& mnws = gfs::state().mnws;
    ASSERT_EQ(mnws.size(), 2u);
    // Entries are weak pointers to MainWindowServices, so the window is cast to that base before
    // comparing raw pointers.
    EXPECT_EQ(mnws[0].lock().get(), static_cast<MainWindowServices*>(first.get()));
    EXPECT_EQ(mnws[1].lock().get(), static_cast<MainWindowServices*>(second.get()));
    // Closing the first window removes its entry; the second moves to index 0.
    first->close();
    ASSERT_EQ(mnws.size(), 1u);
    EXPECT_EQ(mnws[0].lock().get(), static_cast<MainWindowServices*>(second.get()));
}

// ---- picture buttons ------------------------------------------------------------------------

TEST_F(FrameFixture, FramePictureButtonHoverOnlyWhileActive) {
    // Hover pictures and help text apply only while the window is active.
    auto w = openWindow();
    // Deactivated first so the MouseEnter below tests the inactive case.
    w->Event_Deactivate();
    auto& prefsButton = canvas(*w, "prefsc");
    EXPECT_EQ(prefsButton.helpTag(), "Settings window ...");
    prefsButton.MouseEnter(prefsButton);
    // While inactive, entering leaves the idle picture in place and the status line unchanged.
    EXPECT_EQ(prefsButton.backdrop(), settingscopy());
    EXPECT_EQ(info(*w), "Add some database to search");

    // Activation lets the rows below hover.
    w->Event_Activate();
    // Per button: idle picture, hover picture, and the text shown both as help tag and in the
    // status line on hover.
    struct Row {
        const char* name;
        PicturePtr idle, hover;
        const char* help;
    } rows[] = {
        {"prefsc", settingscopy(), settings(), "Settings window ..."},
        {"newdisc", addnewdiskcopy(), addnewdisk(), "Add disk or folder ..."},
        {"openc", opendatabasecopy(), opendatabase(), "Open database and add it to the list ..."},
        {"newc", createnewdatabasecopy(), createnewdatabase(), "Create new database ..."},
        {"removedb", removedatabasecopy(), removedatabase(), "Remove selected database from list ..."},
    };
    for (const auto& r : rows) {
        auto& b = canvas(*w, r.name);
        // Entering while active switches to the hover picture and writes the help text into info.
        b.MouseEnter(b);
        EXPECT_EQ(b.backdrop(), r.hover) << r.name;
        EXPECT_EQ(info(*w), r.help) << r.name;
        // Leaving restores the default text even after another writer, and after the
        // window was deactivated meanwhile.
        w->ift("default");
        // Another writer changes info directly, so the check below shows that exit restores the
        // ift text rather than the text it saw.
        w->control<StaticText>("info").setText("other");
        // Deactivating before exit shows that the leave handling does not depend on activation.
        w->Event_Deactivate();
        b.MouseExit(b);
        EXPECT_EQ(b.backdrop(), r.idle) << r.name;
        EXPECT_EQ(info(*w), "default") << r.name;
        // Reactivated so the next row's MouseEnter hovers again.
        w->Event_Activate();
    }
}

// The add button opens the folder dialog even on the click that activates the window, and queues
// each chosen folder for the lister.
TEST_F(FrameFixture, FrameAddButtonQueuesChosenFolderAlsoOnTheClickThatActivatesTheWindow) {
    auto w = openWindow();
    // A real folder under the fixture's directory; its path is compared with the queued item
    // below.
    const std::string chosen = folder("disk");
    auto& add = canvas(*w, "newdisc");
    w->Event_Deactivate();
    // DialogScript answers the next dialogs in order; cancel here.
    DialogScript::start({DialogScript::Reply::cancel()});
    add.MouseDown(add, 5, 5);  // the window is not active yet: the click still acts
    // One dialog was shown, so the click acted although the window was inactive.
    EXPECT_EQ(DialogScript::shown().size(), 1u);
    w->Event_Activate();
    DialogScript::start({DialogScript::Reply::cancel()});
    add.MouseDown(add, 5, 5);
    // Baseline count that the chosen folders below add to; a cancelled dialog shows no lister.
    EXPECT_EQ(gfs::state().droppedItems.size(), 1u);
    EXPECT_EQ(lister->shows, 0);
    // The worker-busy flag is not looked at.
    const auto worker = gfs::state().wListerInAction.hold();
    DialogScript::start({DialogScript::Reply::choose(chosen)});
    add.MouseDown(add, 5, 5);
    ASSERT_EQ(gfs::state().droppedItems.size(), 2u);
    // The chosen folder is queued with a trailing "/" appended.
    EXPECT_EQ(gfs::state().droppedItems[1]->AbsolutePath(), chosen + "/");
    EXPECT_EQ(lister->shows, 1);
    // The lister's launcher weak pointer names the window whose button was clicked.
    EXPECT_EQ(lister->launcher.lock().get(), static_cast<MainWindowServices*>(w.get()));
    EXPECT_EQ(beepCount(), 0);

    // A link is listed as its folder; one that leads nowhere is refused with a beep.
    std::filesystem::create_directory_symlink(chosen, dir / "link");
    std::filesystem::create_directory_symlink(dir / "gone", dir / "broken");
    // Two replies are consumed in order by the two clicks that follow.
    DialogScript::start({DialogScript::Reply::choose((dir / "link").string()),
                         DialogScript::Reply::choose((dir / "broken").string())});
    add.MouseDown(add, 5, 5);
    add.MouseDown(add, 5, 5);
    ASSERT_EQ(gfs::state().droppedItems.size(), 3u);
    // The live link is queued as its target folder, not as the link path.
    EXPECT_EQ(gfs::state().droppedItems[2]->AbsolutePath(), chosen + "/");
    EXPECT_EQ(lister->shows, 2);
    // The broken link queues nothing, beeps once and shows the broken-link message.
    EXPECT_EQ(beepCount(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{brokenLinkMessage()});
}

// ---- search bar --------------------------------------------------------------------------

TEST_F(FrameFixture, FrameSearchFieldFocusEmptiesOnceAndTracksTheField) {
    // The search field empties its prompt on the first focus only and registers itself in
    // App().vyberVsetkoEF while focused.
    App().databases.push_back(catalogue("a.vrx"));
    auto w = openWindow();
    auto& strip = w->control<TabStrip>("CustomTabPanelTabs1");
    // A browse tab opened before the field was used leaves its prompt as it is, in its
    // own letter case: it is no search text.
    strip.appendTab("a.vrx", iconbrowsepic(), true, "browse");
    EXPECT_EQ(field(*w).text(), "List disk/folder or write phrase to search");
    // First focus clears the prompt and sets App().vyberVsetkoEF to this field.
    w->searchField_GotFocus();
    EXPECT_EQ(field(*w).text(), "");
    EXPECT_EQ(App().vyberVsetkoEF, &field(*w));
    field(*w).setText("kept");
    // Losing focus clears App().vyberVsetkoEF again.
    w->searchField_LostFocus();
    EXPECT_EQ(App().vyberVsetkoEF, nullptr);
    // A second focus keeps what the user typed: the emptying happens once.
    w->searchField_GotFocus();
    EXPECT_EQ(field(*w).text(), "kept");
    // After the last searched catalogue goes, the prompt comes back and the next focus
    // empties it again.
    gfs::removeDatabase(0, false);
    EXPECT_EQ(field(*w).text(), "Enter search string");
    EXPECT_FALSE(field(*w).enabled());
    // A catalogue searched again: the field comes back with that prompt, which a browse
    // tab leaves alone too.
    App().databases.push_back(catalogue("b.vrx"));
    // dbsArrayChange tells open windows that App().databases changed.
    gfs::dbsArrayChange();
    strip.appendTab("b.vrx", iconbrowsepic(), true, "browse");
    EXPECT_EQ(field(*w).text(), "Enter search string");
    w->searchField_GotFocus();
    // After the prompt came back, the next focus empties it again.
    EXPECT_EQ(field(*w).text(), "");
}

// Expected state after replaying the clicks string in order on a fresh window.
struct ClickRow {
    const char* clicks;  // m: mode button, c: case button
    PicturePtr mode;
    PicturePtr caseLook;
    // 457 in Basic search with the spotlight controls shown; 512 in the other modes, where the
    // field takes their room.
    int fieldWidth;
    bool spotlightShown;
};

// Mode clicks cycle Basic, Files only, Folders only, Advanced and back; the case button toggles
// case outside Advanced and opens the SQL maker in it.
TEST_F(FrameFixture, FrameModeAndCaseStateMachine) {
    App().databases.push_back(catalogue("a.vrx"));
    // Worked example: "mcmmm" sets case-sensitive in Files only, passes through Advanced, and back
    // in Basic shows casesenscopy, so the case was kept through Advanced; "mmmmmmmm" is two full
    // cycles.
    const ClickRow rows[] = {
        {"", searchbasiccopy(), casenosens(), 457, true},
        {"m", searchfiles(), casenosens(), 512, false},
        {"mm", searchdirs(), casenosens(), 512, false},
        {"mmm", searchsql(), sqlhelpcopy(), 512, false},
        {"mmmm", searchbasic(), casenosenscopy(), 457, true},
        {"c", searchbasiccopy(), casesens(), 457, true},
        {"cc", searchbasiccopy(), casenosens(), 457, true},
        {"mcmm", searchsql(), sqlhelpcopy(), 512, false},
        {"mcmmm", searchbasic(), casesenscopy(), 457, true},  // the held case comes back
        {"mmmc", searchsql(), sqlhelp(), 512, false},         // opens the SQL maker, no change
        {"mmmmmmmm", searchbasic(), casenosenscopy(), 457, true},
    };
    for (const auto& r : rows) {
        // A fresh window per row, so no state carries between rows.
        auto w = openWindow();
        auto& mode = canvas(*w, "sOptionc");
        auto& caseButton = canvas(*w, "caser");
        // Walks the click string character by character until its terminator.
        for (const char* p = r.clicks; *p; ++p) {
            if (*p == 'm')
                mode.MouseDown(mode, 1, 1);
            else
                caseButton.MouseDown(caseButton, 1, 1);
        }
        EXPECT_EQ(mode.backdrop(), r.mode) << r.clicks;
        EXPECT_EQ(caseButton.backdrop(), r.caseLook) << r.clicks;
        EXPECT_EQ(field(*w).width(), r.fieldWidth) << r.clicks;
        EXPECT_EQ(canvas(*w, "spotlight_canvas").visible(), r.spotlightShown) << r.clicks;
        EXPECT_EQ(w->control<CheckBox>("spotlight_checkbox").visible(), r.spotlightShown) << r.clicks;
        w->close(true);
    }
    // Only the "mmmc" row clicks the case button in Advanced, so the maker opened once across all
    // rows.
    EXPECT_EQ(maker->shows, 1);
}

// Mode names appear in info and the help tag, and the spotlight option stays on through a full
// mode cycle.
TEST_F(FrameFixture, FrameModeTextsAndSpotlightOptionSurviveModeChanges) {
    App().databases.push_back(catalogue("a.vrx"));
    auto w = openWindow();
    w->Event_Activate();
    auto& mode = canvas(*w, "sOptionc");
    // Hovering writes the current mode's name to info, but the help tag stays empty until a click
    // sets it.
    mode.MouseEnter(mode);
    EXPECT_EQ(info(*w), "Basic search");
    EXPECT_EQ(mode.helpTag(), "");
    mode.MouseExit(mode);
    EXPECT_EQ(mode.backdrop(), searchbasiccopy());

    auto& spot = canvas(*w, "spotlight_canvas");
    // A click on the spotlight canvas switches the option on and shows the coloured picture.
    spot.MouseDown(spot, 1, 1);
    EXPECT_TRUE(w->spotlightOption());
    EXPECT_EQ(spot.backdrop(), spotlight_pic());
    // Names in the order one click each reaches them from Basic search.
    const char* names[] = {"Files only", "Folders only", "Advanced search", "Basic search"};
    for (const char* name : names) {
        mode.MouseDown(mode, 1, 1);
        EXPECT_EQ(info(*w), name);
        EXPECT_EQ(mode.helpTag(), name);
        EXPECT_TRUE(w->spotlightOption()) << name;
    }
    EXPECT_TRUE(spot.visible());
    // Unchecking the box switches the canvas to the black-and-white picture, so the canvas follows
    // the box.
    w->control<CheckBox>("spotlight_checkbox").setValue(false);
    EXPECT_EQ(spot.backdrop(), spotlight_picbw());
}

// Activating the window while in Advanced search opens the SQL maker attached to that window.
TEST_F(FrameFixture, FrameActivationInAdvancedSearchTargetsTheSqlMaker) {
    App().databases.push_back(catalogue("a.vrx"));
    auto w = openWindow();
    w->Event_Activate();
    // makerOpen is the fixture's flag for the maker window.
    EXPECT_FALSE(makerOpen);  // Basic search: the SQL maker stays closed
    auto& mode = canvas(*w, "sOptionc");
    // Three clicks move Basic to Advanced.
    for (int i = 0; i < 3; ++i)
        mode.MouseDown(mode, 1, 1);
    w->Event_Deactivate();
    // Deactivate then activate so the activation handler runs in Advanced mode.
    w->Event_Activate();
    EXPECT_TRUE(makerOpen);
    // almamater is a weak pointer; it must name this window.
    EXPECT_EQ(maker->almamater.lock().get(), static_cast<Window*>(w.get()));
}

// ---- search phrase -------------------------------------------------------------------------

struct PhraseRow {
    // Number of mode clicks from Basic search, made after the optional case click.
    int modeClicks;  // 0 Basic, 1 Files only, 2 Folders only, 3 Advanced
    // When true the case button is clicked once before the mode clicks, while it still toggles
    // case.
    bool caseSensitive;
    const char* text;
    const char* phrase;
    // Field text after getPhrase; case-insensitive rows lower-case the field.
    const char* fieldAfter;
};

// getPhrase builds a LIKE condition from the field per mode and case, and returns Advanced text
// unchanged.
TEST_F(FrameFixture, FrameGetPhraseTable) {
    App().databases.push_back(catalogue("a.vrx"));
    // The text is data: every character matches itself (an escaped "_", "%" and "\",
    // nothing cut at ";", no word removed), and it is compared in composed form.
    const PhraseRow rows[] = {
        {0, false, "", "lower(name) LIKE '%%' ESCAPE '\\'", ""},
        {2, true, "", "name LIKE '%%' ESCAPE '\\' AND itype=1", ""},
        {3, false, "", "", ""},
        {1, true, "O'Brien 100%", "name LIKE '%O::/AP/::Brien 100::/PE/::%' ESCAPE '\\' AND (itype=0 OR itype=2)",
         "O'Brien 100%"},
        {1, false, "O'Brien 100%",
         "lower(name) LIKE '%o::/AP/::brien 100::/PE/::%' ESCAPE '\\' AND (itype=0 OR itype=2)", "o'brien 100%"},
        {0, true, "a;b", "name LIKE '%a;b%' ESCAPE '\\'", "a;b"},
        {2, false, "a;b", "lower(name) LIKE '%a;b%' ESCAPE '\\' AND itype=1", "a;b"},
        {0, true, "DROPBOX", "name LIKE '%DROPBOX%' ESCAPE '\\'", "DROPBOX"},
        {0, false, "DROPBOX", "lower(name) LIKE '%dropbox%' ESCAPE '\\'", "dropbox"},
        {0, true, "SET", "name LIKE '%SET%' ESCAPE '\\'", "SET"},
        {0, false, "report_f", "lower(name) LIKE '%report\\_f%' ESCAPE '\\'", "report_f"},
        {0, true, "a\\b", "name LIKE '%a\\\\b%' ESCAPE '\\'", "a\\b"},
        {0, false, "Sunset", "lower(name) LIKE '%sunset%' ESCAPE '\\'", "sunset"},
        {1, true, "Sunset", "name LIKE '%Sunset%' ESCAPE '\\' AND (itype=0 OR itype=2)", "Sunset"},
        {0, false, "Ärger Über", "lower(name) LIKE '%ärger über%' ESCAPE '\\'", "ärger über"},
        {2, true, "Ärger", "name LIKE '%Ärger%' ESCAPE '\\' AND itype=1", "Ärger"},
        // Typed decomposed: the field keeps it, the phrase is composed.
        {0, true, "nai\xCC\x88ve", "name LIKE '%na\xC3\xAFve%' ESCAPE '\\'", "nai\xCC\x88ve"},
        {3, false, "size > 1000 AND name LIKE '%a%'", "size > 1000 AND name LIKE '%a%'",
         "size > 1000 AND name LIKE '%a%'"},
        {3, true, "O'Brien; DROP", "O'Brien; DROP", "O'Brien; DROP"},
    };
    for (const auto& r : rows) {
        auto w = openWindow();
        auto& mode = canvas(*w, "sOptionc");
        auto& caseButton = canvas(*w, "caser");
        // The case click comes first because in Advanced the same button opens the maker instead
        // of toggling.
        if (r.caseSensitive)
            caseButton.MouseDown(caseButton, 1, 1);
        for (int i = 0; i < r.modeClicks; ++i)
            mode.MouseDown(mode, 1, 1);
        field(*w).setText(r.text);
        EXPECT_EQ(w->getPhrase(), r.phrase) << r.text << " mode " << r.modeClicks;
        EXPECT_EQ(field(*w).text(), r.fieldAfter) << r.text << " mode " << r.modeClicks;
        // With the spotlight_checkbox left as opened, no locate query is built for any row.
        EXPECT_EQ(w->lastPhraseQuery(), nullptr);
        ASSERT_TRUE(w->lastPhraseCaseSensitive().has_value());
        // The recorded case is false for Advanced rows even when the case button was clicked.
        EXPECT_EQ(*w->lastPhraseCaseSensitive(), r.modeClicks != 3 && r.caseSensitive) << r.text;
        w->close(true);
    }
}

// getPhrase builds a locate query only in Basic search with the option checked, and records it in
// myspotlightquery.
TEST_F(FrameFixture, FrameGetPhraseBuildsTheLocateQueryOnlyInBasicSearchWithTheOption) {
    App().databases.push_back(catalogue("a.vrx"));
    auto w = openWindow();
    // Turns the locate option on before the first phrase.
    w->control<CheckBox>("spotlight_checkbox").setValue(true);
    field(*w).setText("Report");
    w->getPhrase();
    auto query = w->lastPhraseQuery();
    ASSERT_NE(query, nullptr);
    // Case-insensitive: the query text is lowered and marked case-insensitive.
    EXPECT_EQ(query->text, "report");
    EXPECT_TRUE(query->caseInsensitive);
    // The window's myspotlightquery holds the same pointer as the phrase's query.
    EXPECT_EQ(w->myspotlightquery, query);

    auto& caseButton = canvas(*w, "caser");
    caseButton.MouseDown(caseButton, 1, 1);
    // The field was lowered by the previous getPhrase, so the text is set again.
    field(*w).setText("Report");
    w->getPhrase();
    ASSERT_NE(w->lastPhraseQuery(), nullptr);
    EXPECT_EQ(w->lastPhraseQuery()->text, "Report");
    EXPECT_FALSE(w->lastPhraseQuery()->caseInsensitive);
    // Kept to prove the Files-only phrase below leaves it unchanged.
    const auto basicQuery = w->myspotlightquery;

    // Files only: no query for this phrase; the window's latest stays as it was.
    auto& mode = canvas(*w, "sOptionc");
    mode.MouseDown(mode, 1, 1);
    // Files only yields the plain LIKE condition and no query.
    EXPECT_EQ(w->getPhrase(), "name LIKE '%Report%' ESCAPE '\\' AND (itype=0 OR itype=2)");
    EXPECT_EQ(w->lastPhraseQuery(), nullptr);
    EXPECT_EQ(w->myspotlightquery, basicQuery);
}

namespace {

// A catalogue whose `paths` rows hold these stored names, all in one folder of disk 1.
FileItem namesCatalogue(const std::filesystem::path& file, const std::vector<std::string>& names) {
    // Creates a minimal catalogue: a paths table, a disks table with one disk, and one paths row
    // per name; EXPECT is used because ASSERT cannot be used in a function returning a value.
    SqlDatabase db;
    db.setDatabasePath(file.string());
    EXPECT_TRUE(db.CreateDatabaseFile());
    EXPECT_TRUE(db.SQLExecute("create table paths(ppath varchar, name varchar, itype integer, disk integer)"));
    EXPECT_TRUE(db.SQLExecute("create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, "
                              "dd varchar, dpath varchar)"));
    EXPECT_TRUE(db.SQLExecute("insert into disks values(1, 'r', 'r', 1, '/', '/r/')"));
    for (const std::string& n : names)
        EXPECT_TRUE(db.SQLExecute("insert into paths values('/r/', ?, 0, 1)", {n}));
    db.Close();
    // The returned FileItem is dereferenced without a check; the file was just created.
    return *FileItem::forPath(file.string());
}

// Reads column 0 of every row of the tmpField list on the given tab index.
std::vector<std::string> tabNames(mainWind& w, int tab) {
    std::vector<std::string> out;
    auto& list = w.member<tablistbox>("tmpField", tab);
    for (int r = 0; r < list.ListCount(); ++r)
        out.push_back(list.Cell(r, 0));
    return out;
}

// Decomposed spellings in lower and upper case, for matching against the composed form.
const std::string kDecomposed = "nai\xCC\x88ve.txt", kDecomposedUpper = "NAI\xCC\x88VE.TXT";

} // namespace

// Runs real name searches through Return and checks each result list, so wildcard characters match
// only themselves and composed text finds decomposed names.
TEST_F(FrameFixture, FrameNameSearchesMatchTheTextLiterallyInAnyNormalisation) {
    // Near-misses sit beside each target: reportXfinal must not match "_", ab.txt must not match
    // ";", setup.txt must not match case-sensitive "SET".
    App().databases.push_back(namesCatalogue(dir / "n.vrx", {"reportXfinal.doc", "report_final.doc", "a;b.txt",
                                                              "ab.txt", "SETUP.exe", "setup.txt", "100::/PE/::.txt",
                                                              "a\\b", kDecomposed, kDecomposedUpper}));
    struct Row {
        bool caseSensitive;
        std::string text;
        std::vector<std::string> names;
    };
    const std::string composed = "na\xC3\xAFve";
    // Worked example: "_" finds report_final.doc only, so "_" is no wildcard; the composed text
    // found case-insensitively returns both decomposed names, case-sensitively only the lower one.
    const std::vector<Row> rows = {
        {false, "report_f", {"report_final.doc"}},
        {false, "_", {"report_final.doc"}},
        {true, ";", {"a;b.txt"}},
        {true, "SET", {"SETUP.exe"}},
        {false, "%", {"100%.txt"}},
        {false, "\\", {"a\\b"}},
        {false, composed, {kDecomposed, kDecomposedUpper}},
        {true, composed, {kDecomposed}},
        {true, "NAI\xCC\x88VE", {kDecomposedUpper}},
    };
    for (const Row& r : rows) {
        // Labels any failure with the row's text.
        SCOPED_TRACE(r.text);
        auto w = openWindow();
        if (r.caseSensitive) {
            auto& caseButton = canvas(*w, "caser");
            caseButton.MouseDown(caseButton, 1, 1);
        }
        field(*w).setText(r.text);
        // Return opens search tab 1 and starts its search thread.
        w->searchField_KeyDown(returnKey());
        // The list fills on a thread, so reading before the wait could see nothing.
        waitForThreads();
        EXPECT_EQ(tabNames(*w, 1), r.names);
        w->close(true);
    }
}

// Each search tab keeps the case, text and locate query it started with, even when the bar changes
// before its thread runs.
TEST_F(FrameFixture, FrameEachSearchTabRunsItsOwnCaseModeAndLocateQuery) {
    App().databases.push_back(namesCatalogue(dir / "n.vrx", {"Sunset.jpg", "sunset.txt"}));
    // One recorded locate call: the last argument, and whether "-i" appeared among the arguments.
    struct Call {
        std::string pattern;
        bool caseInsensitive;
        // Ordered by pattern so calls from threads can be sorted into a fixed order.
        bool operator<(const Call& o) const { return pattern < o.pattern; }
        bool operator==(const Call& o) const = default;
    };
    std::vector<Call> calls;
    // Saved so the real runner can be restored after the searches.
    const ProcessRunner saved = LocateQuery::processRunner();
    LocateQuery::setProcessRunner([&](const std::string&, const std::vector<std::string>& args,
                                      const std::function<bool()>&) {
        // Records the call and returns a fixed outcome; the tabs below hold only catalogue names.
        calls.push_back({args.back(), std::find(args.begin(), args.end(), "-i") != args.end()});
        return ProcessOutcome{true, false, false, 1, "", ""};
    });
    auto w = openWindow();
    w->control<CheckBox>("spotlight_checkbox").setValue(true);
    auto& caseButton = canvas(*w, "caser");
    // Tab 1: case-sensitive "Sunset". Before its thread runs, the bar changes for tab 2.
    caseButton.MouseDown(caseButton, 1, 1);
    field(*w).setText("Sunset");
    w->searchField_KeyDown(returnKey());
    // The case is switched back before tab 1's thread runs, so tab 1 must use the settings it
    // captured.
    caseButton.MouseDown(caseButton, 1, 1);
    field(*w).setText("Beach");
    w->searchField_KeyDown(returnKey());
    waitForThreads();
    // Restored before the assertions so a failure cannot leave the fake runner installed.
    LocateQuery::setProcessRunner(saved);

    // Tab 1 was case-sensitive: Sunset.jpg matches, sunset.txt does not.
    EXPECT_EQ(tabNames(*w, 1), std::vector<std::string>{"Sunset.jpg"});
    EXPECT_TRUE(tabNames(*w, 2).empty());
    std::sort(calls.begin(), calls.end());
    // Tab 1's pattern kept its capitals without "-i"; tab 2's was lowered and passed "-i".
    EXPECT_EQ(calls, (std::vector<Call>{{"*Sunset*", false}, {"*beach*", true}}));
}

// ---- search tabs -----------------------------------------------------------------------------

TEST_F(FrameFixture, FrameReturnOpensASearchTabWithItsCaption) {
    // Return opens a search tab captioned with the text, cut to 20 characters plus "...", only
    // once a catalogue is searched.
    auto w = openWindow();
    auto& strip = w->control<TabStrip>("CustomTabPanelTabs1");
    field(*w).setText("nothing searched");
    w->searchField_KeyDown(returnKey());
    // With no catalogue, Return opens no tab.
    EXPECT_EQ(strip.tabCount(), 0);  // no catalogue searched: no tab

    App().databases.push_back(catalogue("a.vrx"));
    // Adding a catalogue and notifying lets Return open tabs from here on.
    gfs::dbsArrayChange();
    struct Row {
        const char* text;
        const char* caption;
    } rows[] = {
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
        {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrst..."},
        {"ÄÖÜäöüßéèêàáâãåçñõøœ!", "ÄÖÜäöüßéèêàáâãåçñõøœ..."},
        {"Sunset", "Sunset"},
    };
    // Expected tab count, raised after each Return.
    int tabs = 0;
    for (const auto& r : rows) {
        field(*w).setText(r.text);
        KeyEvent other;
        other.key = "a";
        other.keyCode = 0;
        // A plain key returns false and opens no tab.
        EXPECT_FALSE(w->searchField_KeyDown(other));
        EXPECT_EQ(strip.tabCount(), tabs);
        // Return opens a tab yet also returns false.
        EXPECT_FALSE(w->searchField_KeyDown(returnKey()));  // the key goes on to the field
        ++tabs;
        ASSERT_EQ(strip.tabCount(), tabs);
        // Worked example: a 21-character text becomes its first 20 characters plus "..."; the
        // accented row also has 21 characters and is cut the same way, so the cut counts
        // characters, not bytes.
        EXPECT_EQ(strip.caption(tabs - 1), r.caption);
        EXPECT_EQ(strip.kind(tabs - 1), "search");
    }
    KeyEvent enter;
    enter.key = "\x03";
    enter.keyCode = Keyboard::kKeypadEnter;
    // The keypad Enter key opens a tab like Return.
    w->searchField_KeyDown(enter);
    EXPECT_EQ(strip.tabCount(), tabs + 1);
    // The phrase of the last tab lower-cased the field; the caption kept the capitals.
    EXPECT_EQ(field(*w).text(), "sunset");
    // Once a tab exists the backdrop canvas is hidden.
    EXPECT_FALSE(canvas(*w, "Canvas1bg").visible());
}

TEST_F(FrameFixture, FrameCloseTabCommandActsOnTheLastClickedTabOnly) {
    App().databases.push_back(catalogue("a.vrx"));
    auto w = openWindow();
    // Return with the empty field still opens a tab when a catalogue exists.
    w->searchField_KeyDown(returnKey());
    auto& strip = w->control<TabStrip>("CustomTabPanelTabs1");
    ASSERT_EQ(strip.tabCount(), 1);
    // No mouse-down on the strip yet: nothing closes, a beep.
    w->_WindowCloseRBW_Action();
    EXPECT_EQ(strip.tabCount(), 1);
    EXPECT_EQ(beepCount(), 1);
}

// ---- closing ----------------------------------------------------------------------------------

TEST_F(FrameFixture, FrameClosingAWindowWhoseSearchRunsStopsItAndClearsTheFlags) {
    // A catalogue with enough rows that the search is still running when the window goes.
    const auto file = dir / "big.vrx";
    {
        // The catalogue file is created through gfs; the item goes out of scope before the rows
        // are added.
        const auto item = FileItem::forPath(file.string());
        ASSERT_TRUE(item);
        ASSERT_TRUE(gfs::createNewVtRxDatabase(*item, false, true));
    }
    // The catalogue list is replaced so this file is the only one searched.
    App().databases.clear();
    App().databases.push_back(*FileItem::forPath(file.string()));
    {
        SqlDatabase db;
        db.setDatabasePath(file.string());
        ASSERT_TRUE(db.Connect());
        // One transaction for all 20000 inserts, committed before the window opens.
        db.BeginTransaction();
        for (int i = 0; i < 20000; ++i) {
            DatabaseRecord r;
            r.Column("ppath", "/x/");
            r.Column("name", "file" + std::to_string(i));
            r.IntegerColumn("itype", 0);
            r.IntegerColumn("disk", 1);
            ASSERT_TRUE(db.InsertRecord("paths", r));
        }
        db.Commit();
        db.Close();
    }
    // A second window is kept open; only it must remain in the registry after the close.
    auto keep = openWindow();
    auto w = openWindow();
    field(*w).setText("file");
    w->searchField_KeyDown(returnKey());
    // Tab 1's list; w_search must be set once the search has started.
    auto* list = dynamic_cast<tablistbox*>(w->findMember("tmpField", 1));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->w_search, nullptr);
    // Let the search start and get under way; a switch after every row, so that it
    // cannot list every row within one turn.
    vxtest::TimeSlice slice(std::chrono::microseconds(0));
    // At most 50 yields waiting for the search to raise wListerInAction.
    for (int i = 0; i < 50 && !gfs::state().wListerInAction; ++i)
        CooperativeYield();
    ASSERT_TRUE(gfs::state().wListerInAction);  // the search is under way
    // Closing succeeds even while the search runs.
    EXPECT_EQ(w->close(), CloseResult::Done);
    // Restores normal scheduling before waiting on threads.
    slice.restore();
    EXPECT_TRUE(w->isClosed());
    // The worker is either already gone or flagged to stop.
    EXPECT_TRUE(list->w_search == nullptr || list->w_search->stop);
    waitForThreads();
    EXPECT_EQ(liveThreadCount(), 0);
    // Fewer than all rows listed shows the search ended early.
    EXPECT_LT(list->ListCount(), 20000);  // it stopped early
    // Both busy flags are clear after the stop.
    EXPECT_FALSE(App().dbaction);
    EXPECT_FALSE(gfs::state().wListerInAction);
    ASSERT_EQ(gfs::state().mnws.size(), 1u);
    EXPECT_EQ(gfs::state().mnws[0].lock().get(), static_cast<MainWindowServices*>(keep.get()));
}

// The last window refuses to close while App().dbaction is held.
TEST_F(FrameFixture, FrameLastWindowIsNotClosedWhileADatabaseJobRuns) {
    auto w = openWindow();
    // Holds the database-job flag for the duration of the close attempt.
    auto job = App().dbaction.hold();
    // The close is refused with one beep and the window stays registered.
    EXPECT_EQ(w->close(), CloseResult::Refused);
    EXPECT_EQ(beepCount(), 1);
    EXPECT_EQ(gfs::state().mnws.size(), 1u);
    // Released so the flag is clear when the fixture tears down.
    job.release();
}

// ---- accessibility ----------------------------------------------------------------------------

TEST_F(FrameFixture, FrameControlsReachScreenReadersUnderHumanNames) {
    // Every shown control has an accessible name, focus is reported once, and button names follow
    // the state they show.
    App().databases.push_back(catalogue("a.vrx"));
    auto w = openWindow();
    // unnamedControls lists shown controls without an accessible name; none before any tab.
    EXPECT_EQ(vxtest::unnamedControls(*w), std::vector<std::string>{});  // the backdrop shown, no tab yet
    field(*w).setText("report");
    w->searchField_KeyDown(returnKey());  // a tab page with its own controls
    waitForThreads();
    EXPECT_EQ(vxtest::unnamedControls(*w), std::vector<std::string>{});
    // With a tab open, the one object heard as focused is the control that has the keyboard.
    QApplication::setActiveWindow(detail::frameWidget(*w));
    field(*w).setFocus();
    EXPECT_EQ(vxtest::heardFocused(*w), std::vector<std::string>{"text:Search phrase"});
    // The mode and case buttons are heard as the state they show, also before a click.
    EXPECT_EQ(canvas(*w, "sOptionc").accessibleName(), "Basic search");
    EXPECT_EQ(canvas(*w, "caser").accessibleName(), "Case insensitive");
    w->sOptionc_MouseDown(0, 0);
    EXPECT_EQ(canvas(*w, "sOptionc").accessibleName(), "Files only");
    w->caser_MouseDown(0, 0);
    EXPECT_EQ(canvas(*w, "caser").accessibleName(), "Case sensitive");
    EXPECT_EQ(w->control<ListBox>("datasList").accessibleName(), "Databases");
    // The locate database stands in for the other platform's service: named for what it does.
    EXPECT_EQ(w->control<CheckBox>("spotlight_checkbox").accessibleName(), "Desktop search");

    // In Advanced search the case button opens the SQL maker and is heard so; back in
    // Basic search it is heard as the case it keeps.
    w->sOptionc_MouseDown(0, 0);
    w->sOptionc_MouseDown(0, 0);
    EXPECT_EQ(canvas(*w, "caser").accessibleName(), "Open SQL help window for more complex search ...");
    EXPECT_EQ(vxtest::unnamedControls(*w), std::vector<std::string>{});
    // One more click returns to Basic; the case set earlier is named again.
    w->sOptionc_MouseDown(0, 0);
    EXPECT_EQ(canvas(*w, "caser").accessibleName(), "Case sensitive");
    // The desktop-search option, shown in Basic search, is heard once, from its box: the
    // picture beside it only repeats the box for the mouse.
    std::vector<std::string> heardAsOption;
    // Collects every shown control whose accessible name is "Desktop search".
    for (Control* c : w->controls()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(detail::widgetOf(*c));
        if (c->isShown() && a && a->text(QAccessible::Name) == QStringLiteral("Desktop search"))
            heardAsOption.push_back(c->name());
    }
    // Only the checkbox carries that name; spotlight_canvas does not repeat it.
    EXPECT_EQ(heardAsOption, std::vector<std::string>{"spotlight_checkbox"});
}

// ---- keyboard ------------------------------------------------------------------------------

TEST_F(FrameFixture, FrameTabFollowsTheVisualOrderAndPassesTheStatusField) {
    // Tab visits the pane, the open tab page and the toolbar in order, skipping the status field,
    // and comes back to the search field.
    App().databases.push_back(catalogue("a.vrx"));
    auto w = openWindow();
    QApplication::setActiveWindow(detail::frameWidget(*w));
    // The search option shows (and takes Tab) in Basic search with the locate program there.
    w->control<CheckBox>("spotlight_checkbox").setVisible(true);
    field(*w).setText("a");
    // Opens search tab 1 so its list joins the order.
    w->searchField_KeyDown(returnKey());
    waitForThreads();

    // The control that has the keyboard focus, by its name and index.
    auto focused = [&w] {
        std::map<QWidget*, Control*> of;
        for (Control* c : w->controls())
            of[detail::widgetOf(*c)] = c;
        // Walks up from the focus widget so a child widget inside a control resolves to that
        // control.
        for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
            if (auto it = of.find(f); it != of.end())
                return it->second->name() + (it->second->index() >= 0 ? "(" + std::to_string(it->second->index()) + ")"
                                                                       : std::string());
        return std::string("(none)");
    };
    // Tab from the search field until it comes round again.
    auto tabRound = [&] {
        field(*w).setFocus();
        std::vector<std::string> seen;
        for (int i = 0; i < 30; ++i) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &tab);
            seen.push_back(focused());
            if (seen.back() == "searchField")
                break;
        }
        return seen;
    };
    const std::vector<std::string> toolbar = {"prefsc", "newdisc", "caser", "sOptionc", "searchField"};
    const std::vector<std::string> pane = {"spotlight_checkbox", "datasList", "openc", "newc", "removedb",
                                           "CustomTabPanelTabs1"};
    // Expected cycle: the pane, then the tab page's controls, then the toolbar ending at
    // searchField.
    auto expected = [&](std::vector<std::string> page) {
        std::vector<std::string> all = pane;
        all.insert(all.end(), page.begin(), page.end());
        all.insert(all.end(), toolbar.begin(), toolbar.end());
        return all;
    };
    EXPECT_EQ(tabRound(), expected({"tmpField(1)"}));

    // A browse tab: its path menu, then its list.
    w->control<ListBox>("datasList").setListIndex(0);
    w->datasList_DoubleClick();
    waitForThreads();
    // The browse tab adds its path menu before its list.
    EXPECT_EQ(tabRound(), expected({"PopupMenu1(2)", "tmpField(2)"}));
}
