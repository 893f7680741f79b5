/*
 * Tests the preferences window against the shared settings it edits: gfs::state() holds the target
 * folder, the one-to-one flag and the period, and the application holds readDefDBs and the six
 * column flags of addOptions. A table of starting states checks what opening shows, and that
 * opening changes nothing but an unknown period. The other tests walk through the folder chooser,
 * the mode controls, the column box and the three ways out: OK writes the preferences file, a
 * read-only file is reported once, and Cancel keeps changes only in memory.
 */
#include "app/AppMenu.h"
#include "app/ToolWindows.h"
#include "dialogs/prefsW.h"
#include "platform/Controls.h"
#include "platform/Screen.h"
#include "platform/WindowAccessor.h"
#include "store/StoreFixture.h"

namespace {

class PrefsWindowTest : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // One flag per row of PopupMenu1, all ticked, so that each change shows up as a single
        // false in the vectors the tests compare.
        application->addOptions.assign(6, true);
        vx::installPrefsWindow();
    }
    void TearDown() override {
        for (const auto& w : vx::Window::openWindows())
            w->close();
        vx::PrefsWSeam::install({});
        StoreTest::TearDown();
    }

    static class vx::prefsW& open() {
        vx::MenuBar::choose("EditPreferences");
        auto w = vx::existingInstance<class vx::prefsW>();
        EXPECT_TRUE(w);
        return *w;
    }

    static vx::gfs::State& st() { return vx::gfs::state(); }
};

// What a control shows: its value and whether it is enabled.
struct Shown {
    bool value, enabled;
    // Defaulted equality lets EXPECT_EQ compare a control with its expected pair, and the operator
    // below prints it in failures, e.g. "on/disabled".
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << (s.value ? "on" : "off") << (s.enabled ? "/enabled" : "/disabled");
}

// The first five fields are set before open() and the rest are expected afterwards. periodRow is
// the popup's row, 2 for "week" and 3 for "day", and 0 when no period is set.
struct OpeningCase {
    const char* label;
    bool folder;
    bool oneToOne;
    const char* period;
    bool readDefDBs;
    // Expected.
    Shown load, modeBox, perListing, perPeriod;
    int periodRow;
    bool periodEnabled;
    bool oneToOneAfter;
    const char* periodAfter;
};

// Across the rows, the load box is ticked only with both a folder and readDefDBs, and it and the
// mode box are enabled only with a folder. The radios are enabled only while the mode box is
// ticked as well, and the popup only when the period radio is on. Only "fortnight", which no row
// shows, is reset to "" by opening. In the last row the period radio wins over oneToOne.
const OpeningCase kOpenings[] = {
    {"no_folder", false, true, "week", true,
     {false, false}, {false, false}, {false, false}, {true, false}, 0, false, true, "week"},
    {"folder_periodic", true, false, "week", true,
     {true, true}, {true, true}, {false, true}, {true, true}, 2, true, false, "week"},
    {"folder_one_to_one", true, true, "", false,
     {false, true}, {true, true}, {true, true}, {false, true}, 0, false, true, ""},
    {"folder_choose_catalogue", true, false, "", true,
     {true, true}, {false, true}, {false, false}, {true, false}, 0, false, false, ""},
    {"folder_unknown_period_is_reset", true, false, "fortnight", false,
     {false, true}, {false, true}, {false, false}, {true, false}, 0, false, false, ""},
    {"folder_one_to_one_with_a_period_changes_nothing", true, true, "day", false,
     {false, true}, {true, true}, {false, true}, {true, true}, 3, true, true, "day"},
};

class PrefsOpening : public PrefsWindowTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(PrefsOpening, ControlsShowTheSettingsInMemory) {
    const OpeningCase& c = GetParam();
    if (c.folder)
        st().PPdbTarget = item(dir.path());
    st().PPoneToOne = c.oneToOne;
    st().PPdbFrequency = c.period;
    application->readDefDBs = c.readDefDBs;

    auto& w = open();
    EXPECT_EQ(w.dbTargetPath().text(), c.folder ? item(dir.path()).DisplayPath() : "");
    EXPECT_EQ((Shown{w.readDBSdir1().value(), w.readDBSdir1().enabled()}), c.load);
    EXPECT_EQ((Shown{w.oneToOneCheck1().value(), w.oneToOneCheck1().enabled()}), c.modeBox);
    EXPECT_EQ((Shown{w.workmodes(0).value(), w.workmodes(0).enabled()}), c.perListing);
    EXPECT_EQ((Shown{w.workmodes(1).value(), w.workmodes(1).enabled()}), c.perPeriod);
    EXPECT_EQ(w.workmode1popup().listIndex(), c.periodRow);
    EXPECT_EQ(w.workmode1popup().enabled(), c.periodEnabled);
    EXPECT_TRUE(w.dbTargetButt().enabled());
    EXPECT_TRUE(w.PopupMenu1().enabled());
    EXPECT_TRUE(w.addOptionsCheck1().enabled());
    // Opening changes no setting but an unknown period.
    EXPECT_EQ(st().PPoneToOne, c.oneToOneAfter);
    EXPECT_EQ(st().PPdbFrequency, c.periodAfter);
    EXPECT_EQ(application->readDefDBs, c.readDefDBs);
}

// Each instance is named by its label, so a failure names the starting state.
INSTANTIATE_TEST_SUITE_P(Table, PrefsOpening, ::testing::ValuesIn(kOpenings),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PrefsWindowTest, OpensCentredWithItsTextsAndComesForwardOnASecondRequest) {
    auto& w = open();
    const vx::ScreenSize screen = vx::mainScreenSize();
    // The content centred with its menu bar, which a document window carries here; the
    // frame around it.
    const vx::Rect placed = vxtest::contentOnScreen(w);
    // On a 1920-pixel-wide screen the left edge is (1920 - 500) / 2 = 710. The top is centred on
    // the measured height, not on the window's own 305.
    EXPECT_EQ(placed.left, (screen.width - 500) / 2);
    EXPECT_GT(placed.height, 305);
    EXPECT_EQ(placed.top, (screen.height - placed.height) / 2);
    EXPECT_EQ(w.title(), "Preferences");
    EXPECT_EQ(w.width(), 500);
    EXPECT_EQ(w.height(), 305);
    EXPECT_EQ(w.oneToOneCheck1().caption(), "Work in one of these modes:");
    EXPECT_EQ(w.workmodes(1).caption(), "1 database = 1");
    EXPECT_EQ(w.StaticText1().text(), "Columns for new databases:");
    EXPECT_EQ(w.workmode1popup().rowCount(), 4);
    EXPECT_EQ(w.workmode1popup().rowText(2), "Week");
    ASSERT_EQ(w.PopupMenu1().rowCount(), 6);
    EXPECT_EQ(w.PopupMenu1().rowText(4), "mac type");
    EXPECT_EQ(vxtest::unnamedControls(w), std::vector<std::string>{});

    // Tab goes as the eye does: top to bottom, left to right.
    for (vx::Control* c : w.controls())
        c->setEnabled(true);
    EXPECT_EQ(vxtest::tabRound(w, w.dbTargetButt()),
              (std::vector<std::string>{"dbTargetButt", "dbTargetPath", "readDBSdir1", "oneToOneCheck1", "workmodes(0)",
                                        "workmodes(1)", "workmode1popup", "PopupMenu1", "addOptionsCheck1",
                                        "PushButton2", "PushButton1"}));

    // A row chosen before the second request is still shown after it, which proves the window was
    // brought forward rather than rebuilt.
    w.PopupMenu1().setListIndex(3);
    vx::MenuBar::choose("EditPreferences");
    EXPECT_EQ(vx::existingInstance<class vx::prefsW>().get(), &w);
    EXPECT_EQ(w.PopupMenu1().listIndex(), 3);
}

TEST_F(PrefsWindowTest, AFirstFolderEnablesTheModesAndTheRadioButtonsSetTheModeAtOnce) {
    auto& w = open();
    storetest::fs::create_directory(dir / "locked");
    vxtest::WriteProtect lock(dir / "locked");
    // Cancel gives no message, while a missing folder and a write-protected one each give their
    // own. The locked message is expected only when the protection took hold.
    for (const auto& reply : {vx::DialogScript::Reply::cancel(), vx::DialogScript::Reply::choose((dir / "gone").string()),
                              vx::DialogScript::Reply::choose((dir / "locked").string())}) {
        vx::DialogScript::push(reply);
        w.dbTargetButt().push();
    }
    std::vector<std::string> expected{"Destination you've set doesn't exist and cannot be written"};
    if (lock.ok())
        expected.push_back("Destination you've set is Locked and cannot be written");
    EXPECT_EQ(messages(), expected);
    EXPECT_FALSE(st().PPdbTarget);
    EXPECT_FALSE(w.workmodes(0).enabled());
    EXPECT_TRUE(w.dbTargetButt().enabled());

    // A writable folder is taken: the load box, the mode box and both radios become enabled, but
    // no mode is chosen yet, so the popup stays disabled and the settings stay at no one-to-one
    // and no period.
    vx::DialogScript::push(vx::DialogScript::Reply::choose(dir.str()));
    w.dbTargetButt().push();
    ASSERT_TRUE(st().PPdbTarget);
    EXPECT_EQ(st().PPdbTarget->NativePath(), dir.path().string());
    EXPECT_EQ(w.dbTargetPath().text(), item(dir.path()).DisplayPath());
    for (vx::Control* c : {static_cast<vx::Control*>(&w.readDBSdir1()), static_cast<vx::Control*>(&w.oneToOneCheck1()),
                           static_cast<vx::Control*>(&w.workmodes(0)), static_cast<vx::Control*>(&w.workmodes(1))})
        EXPECT_TRUE(c->enabled()) << c->name();
    EXPECT_FALSE(w.workmode1popup().enabled());
    EXPECT_FALSE(st().PPoneToOne);
    EXPECT_EQ(st().PPdbFrequency, "");

    // The mode box stays unticked, yet the radio buttons set the mode.
    w.workmodes(0).setValue(true);
    EXPECT_TRUE(st().PPoneToOne);
    EXPECT_EQ(st().PPdbFrequency, "");
    // The period radio starts at "year" and enables the popup, whose row 2 then sets "week".
    w.workmodes(1).setValue(true);
    EXPECT_FALSE(st().PPoneToOne);
    EXPECT_EQ(st().PPdbFrequency, "year");
    EXPECT_TRUE(w.workmode1popup().enabled());
    w.workmode1popup().setListIndex(2);
    EXPECT_EQ(st().PPdbFrequency, "week");

    // Cancel closes the window. A fresh one, built from memory, shows the mode box ticked because
    // a period is now set.
    w.PushButton2().push();
    auto& next = open();
    EXPECT_NE(&next, &w);
    EXPECT_TRUE(next.oneToOneCheck1().value());
    EXPECT_TRUE(next.workmodes(1).value());
    EXPECT_EQ(next.workmode1popup().listIndex(), 2);
}

TEST_F(PrefsWindowTest, UntickingTheModeBoxChoosesTheCatalogueAndTickingItRestoresTheRadioMode) {
    st().PPdbTarget = item(dir.path());
    st().PPdbFrequency = "month";
    auto& w = open();
    // Unticking clears the period and disables the radios and the popup. Ticking again brings
    // "month" back, so the window keeps the period it cleared.
    w.oneToOneCheck1().setValue(false);
    EXPECT_FALSE(st().PPoneToOne);
    EXPECT_EQ(st().PPdbFrequency, "");
    EXPECT_FALSE(w.workmodes(0).enabled());
    EXPECT_FALSE(w.workmode1popup().enabled());

    w.oneToOneCheck1().setValue(true);
    EXPECT_EQ(st().PPdbFrequency, "month");
    EXPECT_FALSE(st().PPoneToOne);
    EXPECT_TRUE(w.workmode1popup().enabled());
}

TEST_F(PrefsWindowTest, EnabledActsOnTheChosenColumnOnly) {
    auto& w = open();
    // Before a column is chosen the box acts on size.
    w.addOptionsCheck1().setValue(true);
    w.addOptionsCheck1().setValue(false);
    EXPECT_EQ(application->addOptions, (std::vector<bool>{false, true, true, true, true, true}));

    w.PopupMenu1().setListIndex(4);  // mac type
    // Row 4's flag is still true from SetUp, so the box shows it ticked, and unticking changes
    // that flag alone.
    EXPECT_TRUE(w.addOptionsCheck1().value());
    w.addOptionsCheck1().setValue(false);
    EXPECT_EQ(application->addOptions, (std::vector<bool>{false, true, true, true, false, true}));
    // Back on row 0, the box shows the false left there earlier.
    w.PopupMenu1().setListIndex(0);
    EXPECT_FALSE(w.addOptionsCheck1().value());
}

TEST_F(PrefsWindowTest, OkRefreshesTheWindowsWritesTheFileAndANewStartReadsItBack) {
    application->checkPrefs();  // a first start: the file with its defaults
    ASSERT_TRUE(application->prefsFoit);
    auto main = openMainWindow();
    // Taken before OK, so that any refresh OK causes raises the count.
    const int refreshes = main->refreshes;

    auto& w = open();
    vx::DialogScript::push(vx::DialogScript::Reply::choose(dir.str()));
    w.dbTargetButt().push();
    w.readDBSdir1().setValue(true);
    w.oneToOneCheck1().setValue(true);
    // Popup row 3 stands for "day", and the box unticked on column row 2 clears addOptions[2].
    // Both are checked after the restart.
    w.workmode1popup().setListIndex(3);
    w.PopupMenu1().setListIndex(2);
    w.addOptionsCheck1().setValue(false);
    w.PushButton1().push();

    EXPECT_TRUE(w.isClosed());
    EXPECT_GT(main->refreshes, refreshes);

    // What checkPrefs reads after the restart must come from the file OK wrote. A ticked mode box
    // with a period set leaves PPoneToOne false.
    restartApplication();
    application->checkPrefs();
    EXPECT_EQ(st().PPdbTarget->NativePath(), dir.path().string());
    EXPECT_TRUE(application->readDefDBs);
    EXPECT_FALSE(st().PPoneToOne);
    EXPECT_EQ(st().PPdbFrequency, "day");
    EXPECT_EQ(application->addOptions, (std::vector<bool>{true, true, false, true, true, true}));
}

TEST_F(PrefsWindowTest, OkOnAReadOnlyPreferencesFileSaysSoOnceAndKeepsTheSettingsInMemory) {
    application->checkPrefs();
    // If the protection cannot be applied, the test is skipped, since OK would then write
    // normally.
    vxtest::WriteProtect lock(application->prefsFoit->NativePath());
    if (!lock.ok())
        GTEST_SKIP() << vxtest::WriteProtect::kSkipReason;
    auto& w = open();
    w.PopupMenu1().setListIndex(0);
    w.addOptionsCheck1().setValue(false);
    w.PushButton1().push();

    // The failure is reported once, as one message starting with writePrefs and one beep. The
    // window still closes, and the change stays in memory.
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("writePrefs", 0), 0u) << shown[0];
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_TRUE(w.isClosed());
    EXPECT_FALSE(application->addOptions[0]);
}

TEST_F(PrefsWindowTest, CancelKeepsTheChangesInMemoryWithoutWritingThem) {
    application->checkPrefs();
    // The file's bytes before opening, compared after Cancel to show that nothing was written.
    const std::string before = vxtest::readFile(application->prefsFoit->NativePath());
    auto& w = open();
    w.PopupMenu1().setListIndex(1);
    w.addOptionsCheck1().setValue(false);
    w.PushButton2().push();

    EXPECT_TRUE(w.isClosed());
    EXPECT_FALSE(application->addOptions[1]);
    EXPECT_EQ(vxtest::readFile(application->prefsFoit->NativePath()), before);
}

} // namespace
