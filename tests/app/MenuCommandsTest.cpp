// The menu bar's content, its enabling rules and the application's menu commands.
#include "AppTestSupport.h"

#include "app/AppMenu.h"
#include "app/FileTypes.h"
#include "dialogs/AboutCredits.h"
#include "dialogs/prefsW.h"
#include "porter/porterProgrW.h"
#include "sqltools/linecommands.h"
#include "platform/FileItem.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>

namespace {

using vxtest::AppFixture;
using vxtest::ToolWindowDouble;
using Kind = vx::MenuItemKind;

// This builds the file item for a path by dereferencing forPath's result, for comparison with the
// entries in databases.
vx::FileItem item(const std::filesystem::path& p) {
    return *vx::FileItem::forPath(p.string());
}

class MenuBarContent : public AppFixture {};

// The bar holds 25 entries: three titles and 22 items, separators included. Each item is checked
// for name, kind, shortcut and auto-enable, and each title by name. Two separators share the name
// UntitledItem, so their position tells them apart.
TEST_F(MenuBarContent, ThreeTitlesWithTwentyTwoItemsInOrder) {
    struct Row {
        const char* name;
        Kind kind;
        const char* shortcut;
        bool autoEnable;
        bool title;
    };
    const Row expected[] = {
        {"UntitledMenu3", Kind::Plain, "", false, true},
        {"FileNewDatabaseMenu", Kind::Plain, "Cmd+N", true, false},
        {"FileOpenDatabaseMenu", Kind::Plain, "Cmd+O", true, false},
        {"FileListNewDisk", Kind::Plain, "Cmd+L", true, false},
        {"UntitledItem", Kind::Separator, "", true, false},
        {"FileNewDBWindow", Kind::Plain, "Cmd+Shift+N", true, false},
        {"WindowCloseRBW", Kind::Plain, "Cmd+W", true, false},
        {"UntitledItem", Kind::Separator, "", true, false},
        {"dbPorterexporttoTXT", Kind::Plain, "Cmd+T", false, false},
        {"dbPorterexporttoXML", Kind::Plain, "Cmd+E", false, false},
        {"dbPorterimportfromXML", Kind::Plain, "Cmd+I", false, false},
        {"UntitledSeparator1", Kind::Separator, "", true, false},
        {"FileQuit", Kind::Quit, "Cmd+Q", true, false},
        {"UntitledMenu2", Kind::Plain, "", false, true},
        {"EditCut", Kind::EditCut, "Cmd+X", true, false},
        {"EditCopy", Kind::EditCopy, "Cmd+C", true, false},
        {"EditPaste", Kind::EditPaste, "Cmd+V", true, false},
        {"EditClear", Kind::EditClear, "", true, false},
        {"UntitledSeparator", Kind::Separator, "", true, false},
        {"EditSelectAll", Kind::EditSelectAll, "Cmd+A", true, false},
        {"UntitledSeparator0", Kind::Separator, "", true, false},
        {"EditPreferences", Kind::Preferences, "", false, false},
        {"WindowMenu", Kind::Plain, "", false, true},
        {"dbfunctionsmenu", Kind::Plain, "Cmd+F", false, false},
        {"WindowAboutCredits", Kind::Plain, "", true, false},
    };
    const auto items = vx::MenuBar::items();
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Row& r = expected[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(items[i].name(), r.name);
        EXPECT_EQ(items[i].isTitle(), r.title);
        // Titles carry no kind, shortcut or auto-enable to compare.
        if (!r.title) {
            EXPECT_EQ(items[i].kind(), r.kind);
            EXPECT_EQ(items[i].shortcut(), r.shortcut);
            EXPECT_EQ(items[i].autoEnable(), r.autoEnable);
        }
    }
    // menuName gives the title each item sits under.
    EXPECT_EQ(vx::MenuBar::item("FileQuit").menuName(), "UntitledMenu3");
    EXPECT_EQ(vx::MenuBar::item("EditPreferences").menuName(), "UntitledMenu2");
    // Looking up an unknown name yields an item that tests false.
    EXPECT_FALSE(vx::MenuBar::item("UntitledMenu6"));
    // EditClear's text differs from its name.
    EXPECT_EQ(vx::MenuBar::item("EditClear").text(), "Delete");
}

// ---- Enabling ----

struct EnableCase {
    const char* label;
    bool dbaction;
    bool catalogue;
    bool functions;
    // These give the expected enabled state of the four items whose state the table varies.
    bool quit, addDisk, exports, dbfunctions;
};

// Quit is disabled only while dbaction is held. Adding a disk and both exports need a catalogue,
// busy or not. Database functions need a catalogue and at least one function, and being busy does
// not disable them.
const EnableCase kEnableCases[] = {
    {"idle, no catalogue, no function", false, false, false, true, false, false, false},
    {"idle, no catalogue, functions", false, false, true, true, false, false, false},
    {"idle, catalogue, no function", false, true, false, true, true, true, false},
    {"idle, catalogue, functions", false, true, true, true, true, true, true},
    {"busy, no catalogue", true, false, true, false, false, false, false},
    {"busy, catalogue, functions", true, true, true, false, true, true, true},
};

class MenuEnabling : public AppFixture, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(MenuEnabling, FollowsBusyFlagCataloguesAndFunctions) {
    const EnableCase& c = GetParam();
    vx::app& a = vx::App();
    a.Event_Open();
    vx::BusyFlag::Share job;
    if (c.dbaction)
        job = a.dbaction.hold();
    if (c.catalogue)
        a.databases.push_back(*vx::FileItem::forPath("/tmp/x.vrx"));
    if (c.functions) {
        // Names and code are set together, one entry each.
        a.dbfuncname = {"Vacuum"};
        a.dbfunccode = {"VACUUM"};
    } else {
        // They are cleared so that the case does not depend on what Event_Open left in them.
        a.dbfuncname.clear();
        a.dbfunccode.clear();
    }
    // Every state starts the opposite way, so each rule shows.
    for (auto it : vx::MenuBar::items())
        it.setEnabled(false);
    // updateEnabled recomputes every rule from the state set above.
    vx::MenuBar::updateEnabled();

    EXPECT_EQ(vx::FileQuit().enabled(), c.quit);
    EXPECT_EQ(vx::FileListNewDisk().enabled(), c.addDisk);
    EXPECT_EQ(vx::dbPorterexporttoTXT().enabled(), c.exports);
    EXPECT_EQ(vx::dbPorterexporttoXML().enabled(), c.exports);
    EXPECT_EQ(vx::dbfunctionsmenu().enabled(), c.dbfunctions);
    // These five stay enabled in every row of the table.
    for (const auto& always : {vx::FileNewDBWindow(), vx::FileOpenDatabaseMenu(), vx::FileNewDatabaseMenu(),
                               vx::dbPorterimportfromXML(), vx::EditPreferences()})
        EXPECT_TRUE(always.enabled()) << always.name();
}

// Each test name is its label with every non-alphanumeric character replaced by an underscore.
INSTANTIATE_TEST_SUITE_P(Table, MenuEnabling, ::testing::ValuesIn(kEnableCases),
                         [](const auto& info) {
                             std::string n;
                             for (char ch : std::string(info.param.label))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

// ---- Commands ----

class MenuCommands : public AppFixture {
protected:
    // Each seam returns tool, read through this at call time, so a test that replaces tool gets
    // the new double on the next command. One catalogue and one function make every command
    // enabled.
    void SetUp() override {
        AppFixture::SetUp();
        vx::App().Event_Open();
        tool = std::make_shared<ToolWindowDouble>();
        vx::LinecommandsSeam::install([this] { return tool; });
        vx::PorterProgrWSeam::install([this] { return tool; });
        vx::PrefsWSeam::install([this] { return tool; });
        vx::AboutCreditsSeam::install([this] { return tool; });
        vx::App().databases.push_back(*vx::FileItem::forPath("/tmp/x.vrx"));
        vx::App().dbfunccode = {"VACUUM"};
        vx::App().dbfuncname = {"Vacuum"};
    }
    std::shared_ptr<ToolWindowDouble> tool;
};

// Each command first shows the porter window, then sets its mode. Import also selects page 1 and
// replaces the first text.
TEST_F(MenuCommands, ImportAndExportShowTheWindowFirstThenSetItsMode) {
    using V = std::vector<std::string>;
    struct Case {
        const char* item;
        V calls;
        bool toXML, importing;
        int page;
    };
    const Case cases[] = {
        {"dbPorterexporttoTXT", {"Show", "toXML=0", "importing=0"}, false, false, 0},
        {"dbPorterexporttoXML", {"Show", "toXML=1", "importing=0"}, true, false, 0},
        {"dbPorterimportfromXML", {"Show", "toXML=1", "importing=1", "page=1", "porterText1"}, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Each case gets a new double, which the seams return from the next command on.
        tool = std::make_shared<ToolWindowDouble>();
        ASSERT_TRUE(vx::MenuBar::choose(c.item));
        EXPECT_EQ(tool->calls, c.calls);
        EXPECT_EQ(tool->toXML_, c.toXML);
        EXPECT_EQ(tool->importing_, c.importing);
        EXPECT_EQ(tool->page, c.page);
    }
    // This is checked after the loop, where tool is the import case's double.
    EXPECT_EQ(tool->porterText1, "import XML datas into database");
}

TEST_F(MenuCommands, ToolWindowCommandsShowTheirWindow) {
    for (const char* name : {"dbfunctionsmenu", "EditPreferences", "WindowAboutCredits"}) {
        SCOPED_TRACE(name);
        tool = std::make_shared<ToolWindowDouble>();
        ASSERT_TRUE(vx::MenuBar::choose(name));
        EXPECT_EQ(tool->calls, std::vector<std::string>{"Show"});
    }
}

// The real tool windows replace the seams. Each command must leave exactly one visible window with
// its title, and that window is closed before the next command, so the three porter commands are
// each counted on their own.
TEST_F(MenuCommands, TheRealToolWindowsOpenFromTheirCommands) {
    vx::installDatabaseFunctionsWindow();
    vx::installPorterWindow();
    vx::installPrefsWindow();
    vx::installAboutWindow();
    const std::pair<const char*, const char*> cases[] = {
        {"dbfunctionsmenu", "Database functions"}, {"EditPreferences", "Preferences"},
        {"WindowAboutCredits", "About & Credits"},  {"dbPorterexporttoTXT", "Porter"},
        {"dbPorterexporttoXML", "Porter"},          {"dbPorterimportfromXML", "Porter"},
    };
    for (const auto& [item, title] : cases) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(vx::MenuBar::choose(item));
        std::vector<std::string> open;
        for (const auto& w : vx::Window::openWindows())
            if (w->isVisible())
                open.push_back(w->title());
        EXPECT_EQ(std::count(open.begin(), open.end(), std::string(title)), 1) << ::testing::PrintToString(open);
        for (const auto& w : vx::Window::openWindows())
            if (w->title() == title)
                w->close();
    }
    EXPECT_EQ(vx::beepCount(), 0);
}

// With databases emptied, both commands are disabled. choose returns false and the double records
// nothing.
TEST_F(MenuCommands, DisabledItemsDoNotRun) {
    vx::App().databases.clear();
    EXPECT_FALSE(vx::MenuBar::choose("dbPorterexporttoTXT"));
    EXPECT_FALSE(vx::MenuBar::choose("dbfunctionsmenu"));
    EXPECT_TRUE(tool->calls.empty());
}

// Each choice of FileNewDBWindow calls the factory once.
TEST_F(MenuCommands, NewWindowBuildsOneMainWindowEachTime) {
    int built = 0;
    vx::setMainWindowFactory([&] { ++built; });
    vx::MenuBar::choose("FileNewDBWindow");
    vx::MenuBar::choose("FileNewDBWindow");
    EXPECT_EQ(built, 2);
}

// Four dialogs open with these replies. The cancel and the missing gone.vrx add nothing, and the
// second mine.vrx is a duplicate. databases grows from the setup's one entry to two.
TEST_F(MenuCommands, OpenDatabaseAddsTheChosenCatalogueOnce) {
    vxtest::TempDir dir;
    vxtest::writeFile(dir / "mine.vrx", "");
    auto w = openMainWindow();
    vx::DialogScript::push(vx::DialogScript::Reply::cancel());
    vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "gone.vrx").string()));
    vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "mine.vrx").string()));
    vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "mine.vrx").string()));
    for (int i = 0; i < 4; ++i)
        vx::MenuBar::choose("FileOpenDatabaseMenu");

    const auto& dbs = vx::App().databases;
    ASSERT_EQ(dbs.size(), 2u);
    EXPECT_EQ(dbs.back(), item(dir / "mine.vrx"));
    const auto& shown = vx::DialogScript::shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, vx::DialogScript::Kind::Open);
    // The open dialog is filtered by the database file type's name.
    EXPECT_EQ(shown[0].filter, vx::FileTypes::pVaultrixDatabase().name);
    EXPECT_EQ(vx::beepCount(), 0);
}

TEST_F(MenuCommands, NewDatabaseCancelledInTheSaveDialogChangesNothing) {
    vx::DialogScript::push(vx::DialogScript::Reply::cancel());
    vx::MenuBar::choose("FileNewDatabaseMenu");
    // The cancelled save dialog leaves databases at the setup's single entry.
    EXPECT_EQ(vx::App().databases.size(), 1u);
    ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
    EXPECT_EQ(vx::DialogScript::shown()[0].kind, vx::DialogScript::Kind::Save);
}

TEST_F(MenuCommands, NewDatabaseCreatesAndAddsTheCatalogue) {
    vxtest::TempDir dir;
    vx::DialogScript::push(vx::DialogScript::Reply::choose((dir / "fresh.vrx").string()));
    vx::MenuBar::choose("FileNewDatabaseMenu");
    ASSERT_EQ(vx::App().databases.size(), 2u);
    EXPECT_EQ(vx::App().databases.back(), item(dir / "fresh.vrx"));
    // The catalogue is created on disk, not only added to the list.
    EXPECT_TRUE(std::filesystem::exists(dir / "fresh.vrx"));
}

// While wListerInAction is held, Quit stays enabled, beeps and does not close. Holding dbaction
// disables the item, so choose returns false. With neither held, Quit closes.
TEST_F(MenuCommands, QuitBeepsWhileTheWorkerIsBusyAndClosesOtherwise) {
    auto worker = vx::gfs::state().wListerInAction.hold();
    EXPECT_TRUE(vx::MenuBar::choose("FileQuit"));
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_FALSE(vx::App().closing());

    worker.release();
    auto job = vx::App().dbaction.hold();
    EXPECT_FALSE(vx::MenuBar::choose("FileQuit"));  // disabled while a database job runs
    EXPECT_FALSE(vx::App().closing());

    job.release();
    EXPECT_TRUE(vx::MenuBar::choose("FileQuit"));
    EXPECT_TRUE(vx::App().closing());
}

// ---- File types ----

TEST(FileTypes, FourTypesAndTheCatalogueTest) {
    const auto& all = vx::FileTypes::all();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].name, "Vaultrix database");
    EXPECT_EQ(all[0].extensions, std::vector<std::string>{".vrx"});
    // Type and creator are joined so one comparison checks both.
    EXPECT_EQ(all[0].macType + all[0].macCreator, "BINAVtRx");
    EXPECT_EQ(all[1].name, "special/any");
    EXPECT_EQ(all[2].name + all[2].macType + all[2].macCreator, "special/diskdiskMACS");
    EXPECT_EQ(all[3].name + all[3].macType + all[3].macCreator, "special/folderfoldMACS");

    // Any case of the .vrx extension counts, even for a name that is only the extension. A further
    // suffix, a missing dot or an empty name does not.
    for (const char* yes : {"a.vrx", "A.VRX", "x.Vrx", ".vrx"})
        EXPECT_TRUE(vx::FileTypes::hasCatalogueExtension(yes)) << yes;
    for (const char* no : {"a.vrx.bak", "avrx", "vrx", "a.vr", ""})
        EXPECT_FALSE(vx::FileTypes::hasCatalogueExtension(no)) << no;
}

} // namespace
