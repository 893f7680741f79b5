// The SQL maker: the condition it builds from the ticked criteria, its typed dates, its
// rows and key filters as a user drives them, placing into a main window, its size.

#include "app/NamedPictures.h"
#include "mainwindow/frame/FrameFixture.h"
#include "platform/Control_p.h"
#include "platform/Date.h"
#include "sqltools/smartwin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

#include <functional>
#include <string>
#include <vector>

namespace {

using vx::smartwin;
using Criteria = smartwin::Criteria;
using DateRow = smartwin::DateRow;

// The moment every condition case is built at; the next test shows a fully typed date gives the
// same seconds whatever this moment is, so none of the expected fragments depend on it.
const vx::DateParts kNow{2009, 2, 10, 7, 8, 9};

DateRow dateRow(const std::string& op, const char* y, const char* mo, const char* d, const char* h, const char* mi,
                const char* s) {
    return DateRow{op, y, mo, d, h, mi, s};
}

std::string secondsOf(const vx::DateParts& p) {
    // The total is cast to an integer first because std::to_string of a double writes six
    // decimals, and the expected fragments such as "dcr=…" hold whole seconds only.
    return std::to_string(static_cast<long long>(vx::toTotalSeconds(p)));
}

// A date row as typed for 31 March 2024 23:59:58, the date the condition cases compare with.
DateRow lastOfMarch(const std::string& op) { return dateRow(op, "2024", "03", "31", "23", "59", "58"); }

TEST(SqlMakerCondition, FragmentsInTheirOrderJoinedByAnd) {
    // The seconds for the date lastOfMarch types, so each created or modified case expects its
    // column compared with this exact number.
    const std::string day = secondsOf({2024, 3, 31, 23, 59, 58});
    struct Case {
        const char* what;
        std::function<void(Criteria&)> tick;
        std::string expected;
    };
    // Case-insensitive text goes through lower(nfc(column)) LIKE with the typed text lower-cased
    // and composed, so "CAFE" plus a combining accent becomes "café". Case-sensitive text uses
    // instr unless it holds % or _. In that case it becomes a GLOB with % as *, _ as ? and GLOB's
    // own *, ? and [ bracketed, so "Re%rt_1" gives '*Re*rt?1*'. Size keeps only its leading
    // digits, and the placeholder reads as 0.
    const std::vector<Case> cases{
        {"nothing ticked", [](Criteria&) {}, ""},
        {"name", [](Criteria& c) { c.name = true; c.nameText = "report"; }, "lower(nfc(name)) LIKE '%report%'"},
        {"name case-sensitive",
         [](Criteria& c) { c.name = true; c.nameText = "Report"; c.nameCaseSensitive = true; },
         "instr(name, 'Report') > 0"},
        {"name folded as lower() folds the column",
         [](Criteria& c) { c.name = true; c.nameText = "\xC3\x84rger REPORT"; },
         "lower(nfc(name)) LIKE '%\xC3\xA4rger report%'"},
        {"name typed decomposed is composed as nfc() composes the column",
         [](Criteria& c) { c.name = true; c.nameText = "CAFE\xCC\x81"; }, "lower(nfc(name)) LIKE '%caf\xC3\xA9%'"},
        {"name case-sensitive with LIKE wildcards",
         [](Criteria& c) { c.name = true; c.nameText = "Re%rt_1"; c.nameCaseSensitive = true; },
         "name GLOB '*Re*rt?1*'"},
        {"GLOB's own wildcards typed match themselves",
         [](Criteria& c) { c.name = true; c.nameText = "a*b?[c]_"; c.nameCaseSensitive = true; },
         "name GLOB '*a[*]b[?][[]c]?*'"},
        {"name case-sensitive empty", [](Criteria& c) { c.name = true; c.nameCaseSensitive = true; },
         "instr(name, '') > 0"},
        {"visible", [](Criteria& c) { c.visibility = true; c.visibilityRow = "visible"; }, "vis=1"},
        {"invisible", [](Criteria& c) { c.visibility = true; c.visibilityRow = "invisible"; }, "vis=0"},
        {"size equal", [](Criteria& c) { c.size = true; c.sizeRow = "equal to"; c.sizeText = "10"; }, "size=10"},
        {"size more", [](Criteria& c) { c.size = true; c.sizeRow = "more than"; c.sizeText = "1048576"; },
         "size>1048576"},
        {"size less", [](Criteria& c) { c.size = true; c.sizeRow = "less than"; c.sizeText = "5"; }, "size<5"},
        {"size 12abc", [](Criteria& c) { c.size = true; c.sizeRow = "equal to"; c.sizeText = "12abc"; }, "size=12"},
        {"size placeholder", [](Criteria& c) { c.size = true; c.sizeRow = "more than"; c.sizeText = "size in bytes"; },
         "size>0"},
        {"created equal", [](Criteria& c) { c.created = true; c.createdRow = lastOfMarch("created is equal to"); },
         "dcr=" + day},
        {"created before", [](Criteria& c) { c.created = true; c.createdRow = lastOfMarch("created before"); },
         "dcr<" + day},
        {"created after", [](Criteria& c) { c.created = true; c.createdRow = lastOfMarch("created after"); },
         "dcr>" + day},
        {"modified equal", [](Criteria& c) { c.modified = true; c.modifiedRow = lastOfMarch("modified is equal to"); },
         "dmd=" + day},
        {"modified before", [](Criteria& c) { c.modified = true; c.modifiedRow = lastOfMarch("modified before"); },
         "dmd<" + day},
        {"modified after", [](Criteria& c) { c.modified = true; c.modifiedRow = lastOfMarch("modified after"); },
         "dmd>" + day},
        {"type", [](Criteria& c) { c.type = true; c.typeText = "TEXT"; }, "mt='TEXT'"},
        {"empty type", [](Criteria& c) { c.type = true; }, "mt=''"},
        {"creator", [](Criteria& c) { c.creator = true; c.creatorText = "ttxt"; }, "mc='ttxt'"},
        {"path", [](Criteria& c) { c.path = true; c.pathText = "Photos:"; }, "lower(nfc(ppath)) LIKE '%photos:%'"},
        {"path case-sensitive", [](Criteria& c) { c.path = true; c.pathText = "/Ph"; c.pathCaseSensitive = true; },
         "instr(ppath, '/Ph') > 0"},
        {"path case-sensitive with a wildcard",
         [](Criteria& c) { c.path = true; c.pathText = "/Ph_to"; c.pathCaseSensitive = true; },
         "ppath GLOB '*/Ph?to*'"},
        {"apostrophe goes in as typed", [](Criteria& c) { c.name = true; c.nameText = "it's"; },
         "lower(nfc(name)) LIKE '%it's%'"},
        {"apostrophe goes in as typed, case-sensitive",
         [](Criteria& c) { c.name = true; c.nameText = "it's"; c.nameCaseSensitive = true; },
         "instr(name, 'it's') > 0"},
        {"per cent signs go in as typed", [](Criteria& c) { c.name = true; c.nameText = "%%"; },
         "lower(nfc(name)) LIKE '%%%%'"},
        {"two criteria", [](Criteria& c) {
             // Two ticked rows are joined with " AND ", with no brackets around either fragment.
             c.visibility = true; c.visibilityRow = "invisible"; c.type = true; c.typeText = "TEXT"; },
         "vis=0 AND mt='TEXT'"},
        {"all eight", [](Criteria& c) {
             // The rows are ticked here in the reverse of the expected order. This shows the
             // fragments always come out as name, vis, size, dcr, dmd, mt, mc, ppath, whatever the
             // order in which they were set.
             c.path = true; c.pathText = "p";
             c.creator = true; c.creatorText = "cr";
             c.type = true; c.typeText = "ty";
             c.modified = true; c.modifiedRow = lastOfMarch("modified after");
             c.created = true; c.createdRow = lastOfMarch("created before");
             c.size = true; c.sizeRow = "less than"; c.sizeText = "7";
             c.visibility = true; c.visibilityRow = "visible";
             c.name = true; c.nameText = "n"; },
         "lower(nfc(name)) LIKE '%n%' AND vis=1 AND size<7 AND dcr<" + day + " AND dmd>" + day +
             " AND mt='ty' AND mc='cr' AND lower(nfc(ppath)) LIKE '%p%'"},
    };
    for (const Case& c : cases) {
        // A fresh Criteria for each case, so nothing ticked by one case leaks into the next.
        Criteria in;
        c.tick(in);
        // The case's label is streamed into the failure message to tell which of the thirty-odd
        // rows broke.
        EXPECT_EQ(smartwin::condition(in, kNow), c.expected) << c.what;
    }
}

TEST(SqlMakerCondition, TypedDatesAreThemselvesWhateverTodayIs) {
    struct Case {
        vx::DateParts now;
        DateRow typed;
        vx::DateParts expected;
    };
    // The carry case works out as follows. February 2009 has 28 days, so day 30 is 2 March, and
    // hour 24 adds one more day: 3 March 00:00. In the next row "1a" reads as 1, "x" and "" read
    // as 0, and "7" as 7.
    const Case cases[] = {
        // 31 March typed in February, 29 February 2008 typed in a year without one.
        {{2009, 2, 10, 7, 8, 9}, dateRow("", "2009", "03", "31", "07", "08", "09"), {2009, 3, 31, 7, 8, 9}},
        {{2009, 2, 28, 0, 0, 0}, dateRow("", "2008", "02", "29", "12", "00", "00"), {2008, 2, 29, 12, 0, 0}},
        {{2011, 4, 30, 23, 59, 59}, dateRow("", "2008", "02", "29", "00", "00", "00"), {2008, 2, 29, 0, 0, 0}},
        {{2009, 1, 31, 1, 2, 3}, dateRow("", "1904", "1", "1", "0", "0", "0"), {1904, 1, 1, 0, 0, 0}},
        // Out of range carries; letters after digits are dropped; no digits read as 0.
        {{2009, 2, 10, 7, 8, 9}, dateRow("", "2009", "02", "30", "24", "00", "00"), {2009, 3, 3, 0, 0, 0}},
        {{2009, 2, 10, 7, 8, 9}, dateRow("", "2009", "1a", "05", "x", "", "7"), {2009, 1, 5, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        // typedDate returns total seconds as a double. The expected value is the same parts put
        // through toTotalSeconds.
        const double total = smartwin::typedDate(c.typed, c.now);
        EXPECT_EQ(total, vx::toTotalSeconds(c.expected)) << c.typed.year << "-" << c.typed.month << "-" << c.typed.day;
        // The lists show the same reading back.
        EXPECT_EQ(vx::fromTotalSeconds(total), c.expected);
        // The short date printed from the seconds must match the one printed from the parts.
        EXPECT_EQ(vx::Date(total).ShortDate(), vx::Date(c.expected).ShortDate());
    }
}

// ---- the window ----------------------------------------------------------------------------

class SqlMakerWindow : public frametest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // The SQL maker is installed after the frame is up, so the case button of each window
        // opened later can open it.
        vx::installSqlMaker();
    }
    void TearDown() override {
        // Any maker still open is closed before the frame is torn down, so each test starts with
        // none.
        if (auto w = smartwin::existing())
            w->close();
        FrameFixture::TearDown();
    }

    // A main window in Advanced search whose case button opened the SQL maker.
    std::shared_ptr<vx::mainWind> advancedWindow() {
        // A catalogue is added only when the application has none, so a test that set up its own
        // catalogues keeps them.
        if (App().databases.empty())
            App().databases.push_back(catalogue("a.vrx"));
        auto w = openWindow();
        auto& mode = w->control<vx::Canvas>("sOptionc");
        // Three clicks on the search-mode canvas bring the window to Advanced search, the only
        // mode in which the case button opens the maker.
        for (int i = 0; i < 3; ++i)
            mode.MouseDown(mode, 1, 1);
        auto& caser = w->control<vx::Canvas>("caser");
        caser.MouseDown(caser, 1, 1);
        // Events are processed so the maker is already the active window when the test reads it.
        vxtest::processEvents();  // the SQL maker becomes the active window
        return w;
    }

    static vx::app& App() { return vx::App(); }
};

TEST_F(SqlMakerWindow, OpensFreshFromTheCaseButtonAndTargetsThatWindow) {
    auto w = advancedWindow();
    auto maker = smartwin::existing();
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->title(), "SQL maker");
    EXPECT_TRUE(maker->isVisible());
    // almamater is held weakly and locked here; it must point at the window whose button was
    // pressed.
    EXPECT_EQ(maker->almamater.lock().get(), static_cast<vx::Window*>(w.get()));
    EXPECT_EQ(maker->controls().size(), 49u);
    for (vx::Control* c : maker->controls()) {
        // Only these stay enabled from the start: the row radios, the two case toggles, the
        // preview, the push button, static texts and separators. Every other control waits until
        // its row is ticked.
        const bool alwaysOn = c->name().ends_with("Radio") || c->name() == "caser"
                              || c->name() == "cestaCaser" || c->name() == "SQLfraza" || c->name() == "PushButton1"
                              || c->name().rfind("StaticText", 0) == 0 || c->name().rfind("Separator", 0) == 0;
        EXPECT_EQ(c->enabled(), alwaysOn) << c->name();
        EXPECT_TRUE(c->visible()) << c->name();
    }
    EXPECT_EQ(vxtest::unnamedControls(*maker), std::vector<std::string>{});
    // The multi-line preview alone is heard as focused, not its inner area beside it.
    QApplication::setActiveWindow(vx::detail::frameWidget(*maker));
    maker->field("SQLfraza").setFocus();
    EXPECT_EQ(vxtest::heardFocused(*maker), std::vector<std::string>{"text:SQL condition"});
    EXPECT_EQ(maker->field("cdwMM").accessibleName(), "Creation month");
    EXPECT_EQ(maker->box("mcRadio").accessibleName(), "Search by creator code");
    EXPECT_EQ(maker->field("nazovField").text(), "name contains ...");
    EXPECT_EQ(maker->field("sizeField").text(), "size in bytes");
    EXPECT_EQ(maker->field("cestaField").text(), "path contains ...");
    EXPECT_EQ(maker->field("mType").text(), "MacType");
    EXPECT_EQ(maker->popup("cdPopup").text(), "created is equal to");
    EXPECT_EQ(maker->popup("sizPopup").rowCount(), 3);
    // The year field starts with four characters and the seconds field with two, matching the key
    // limits checked in the filter test.
    EXPECT_EQ(maker->field("cdwYYYY").text().size(), 4u);
    EXPECT_EQ(maker->field("mdws").text().size(), 2u);
    EXPECT_EQ(maker->toggle("caser").backdrop(), vx::minicasenosens());
    EXPECT_EQ(maker->SQLfraza().text(), "");

    // A second press gives the same window with what was entered in it.
    maker->box("visRadio").setValue(true);
    // Pressing the case button while the maker exists returns the same object, so the ticked
    // visibility row and its preview survive.
    auto& caser = w->control<vx::Canvas>("caser");
    caser.MouseDown(caser, 1, 1);
    EXPECT_EQ(smartwin::existing(), maker);
    EXPECT_EQ(maker->SQLfraza().text(), "vis=1");
    // Tab in the condition box moves on: the box holds SQL, where a tab has no use.
    maker->SQLfraza().typeKeys("\t");
    EXPECT_EQ(maker->SQLfraza().text(), "vis=1");

    // Closed, it comes back fresh at the next press.
    maker->close();
    caser.MouseDown(caser, 1, 1);
    auto fresh = smartwin::existing();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, maker);
    EXPECT_FALSE(fresh->box("visRadio").value());
}

TEST_F(SqlMakerWindow, ARowTicksUntickesAndKeepsWhatWasTyped) {
    advancedWindow();
    auto maker = smartwin::existing();
    auto& name = maker->field("nazovField");
    auto& tick = maker->box("nRadio");
    auto& toggle = maker->toggle("caser");
    // A toggle takes clicks from the start but switches only while its row is ticked:
    // screen readers hear it disabled while its row is unticked.
    const auto heardDisabled = [](const vx::Control& c) {
        // Reads the disabled flag screen readers get, which can differ from enabled(), as the
        // toggle shows.
        return bool(QAccessible::queryAccessibleInterface(vx::detail::widgetOf(c))->state().disabled);
    };
    EXPECT_TRUE(toggle.enabled());
    EXPECT_TRUE(heardDisabled(toggle));
    EXPECT_TRUE(heardDisabled(maker->toggle("cestaCaser")));

    // Ticking the row enables its field, focuses it while it is empty, and rebuilds the preview
    // and vytvorenaFraza at once.
    tick.setValue(true);
    EXPECT_FALSE(heardDisabled(toggle));
    EXPECT_TRUE(name.enabled());
    EXPECT_EQ(name.text(), "");
    EXPECT_TRUE(name.hasFocus());
    EXPECT_EQ(maker->SQLfraza().text(), "lower(nfc(name)) LIKE '%%'");
    EXPECT_EQ(maker->vytvorenaFraza, "lower(nfc(name)) LIKE '%%'");

    name.typeKeys("report");
    EXPECT_EQ(maker->SQLfraza().text(), "lower(nfc(name)) LIKE '%report%'");
    // Screen readers hear the toggle's state, which its picture shows.
    const auto heard = [](const vx::Control& c) {
        return QAccessible::queryAccessibleInterface(vx::detail::widgetOf(c))->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(heard(toggle), "Name: case insensitive");
    // The toggle switches only because its row is ticked. It changes the picture, the fragment
    // (LIKE to instr) and the spoken name together.
    toggle.MouseDown(toggle, 1, 1);
    EXPECT_EQ(toggle.backdrop(), vx::minicasesens());
    EXPECT_EQ(maker->SQLfraza().text(), "instr(name, 'report') > 0");
    EXPECT_EQ(heard(toggle), "Name: case sensitive");

    // Focus is moved to another row first, so unticking the name row must not depend on that row
    // holding it.
    maker->box("sizRadio").setFocus();
    tick.setValue(false);
    EXPECT_FALSE(name.enabled());
    EXPECT_FALSE(toggle.enabled());
    EXPECT_TRUE(heardDisabled(toggle));
    // Unticking keeps the typed text, so ticking again restores both the text and the sensitive
    // toggle.
    EXPECT_EQ(name.text(), "report");
    EXPECT_EQ(maker->SQLfraza().text(), "");

    // Ticked again: the typed text and the toggle come back; the focus stays put.
    tick.setValue(true);
    EXPECT_FALSE(name.hasFocus());
    EXPECT_EQ(maker->SQLfraza().text(), "instr(name, 'report') > 0");

    // Emptied while ticked it stays empty; unticked empty it gets its placeholder.
    name.setText("");
    EXPECT_EQ(name.text(), "");
    tick.setValue(false);
    EXPECT_EQ(name.text(), "name contains ...");

    // The path toggle does not switch while its row is unticked, but still rebuilds.
    maker->SQLfraza().setText("hand edit");
    auto& pathToggle = maker->toggle("cestaCaser");
    pathToggle.MouseDown(pathToggle, 1, 1);
    EXPECT_EQ(pathToggle.backdrop(), vx::minicasenosens());
    EXPECT_EQ(heard(pathToggle), "Path: case insensitive");
    EXPECT_EQ(maker->SQLfraza().text(), "");

    // Date rows focus their year; the popup's choice is read at once.
    maker->box("mdRadio").setValue(true);
    EXPECT_TRUE(maker->field("mdwYYYY").hasFocus());
    // List index 2 of the modified popup is its "after" choice, read at once into a dmd> fragment.
    maker->popup("mdPopup").setListIndex(2);
    EXPECT_EQ(maker->SQLfraza().text().rfind("dmd>", 0), 0u) << maker->SQLfraza().text();
}

TEST_F(SqlMakerWindow, DateAndCodeFieldsFilterTheirKeys) {
    advancedWindow();
    auto maker = smartwin::existing();
    // Both rows are ticked so their fields are enabled and take keys.
    for (const char* row : {"cdRadio", "mtRadio"})
        maker->box(row).setValue(true);
    struct Case {
        const char* field;
        const char* start;
        const char* keys;
        const char* text;
        int caret;
    };
    // A full field keeps its last characters when a key overflows it: "2024" plus "1" gives
    // "0241", "MacType" plus "T" gives "ypeT", and the caret ends after the last character.
    const Case cases[] = {
        {"cdwYYYY", "2024", "1", "0241", 4},
        {"cdwYYYY", "2024", "1999", "1999", 4},
        {"cdwMM", "07", "1", "71", 2},
        {"cdwMM", "07", "12", "12", 2},
        {"cdwDD", "", "5", "5", 1},
        {"cdwYYYY", "2024", "a", "2024", 4},  // the text limit refuses it
        {"cdwMM", "1", "a", "1a", 2},
        {"cdwh", "12", "\b", "1", 1},
        {"mType", "MacType", "T", "ypeT", 4},
        {"mType", "MacType", "TEXT", "TEXT", 4},
        {"mType", "TEXT", "\b", "EX", 2},
        {"mType", "TEXT", "\x1c", "EXT", 2},
    };
    for (const Case& c : cases) {
        auto& f = maker->field(c.field);
        f.setText(c.start);
        f.setFocus();
        // The caret is put at the end of the start text, so each key lands after it.
        f.setSelStart(static_cast<int>(std::string(c.start).size()));
        f.typeKeys(c.keys);
        EXPECT_EQ(f.text(), c.text) << c.field << " " << c.start << " + " << c.keys;
        EXPECT_EQ(f.selStart(), c.caret) << c.field << " " << c.start << " + " << c.keys;
        EXPECT_EQ(f.selLength(), 0);
    }
    // The last mType case left "EXT", and the preview already reflects it.
    EXPECT_NE(maker->SQLfraza().text().find("mt='EXT'"), std::string::npos) << maker->SQLfraza().text();

    // Tab moves on and Return places: neither shortens the code typed.
    for (const char* key : {"\t", "\r"}) {
        auto& f = maker->field("mType");
        f.setText("TEXT");
        f.setFocus();
        f.typeKeys(key);
        EXPECT_EQ(f.text(), "TEXT") << int(key[0]);
    }
    EXPECT_NE(maker->SQLfraza().text().find("mt='TEXT'"), std::string::npos) << maker->SQLfraza().text();
    // Neither do the shortcut keys (copy, paste, select all) that act on the field.
    auto& creator = maker->field("mCreator");
    creator.setText("ttxt");
    for (const char* letter : {"c", "v", "a"}) {
        vx::KeyEvent shortcut;
        shortcut.key = letter;
        shortcut.control = true;
        // KeyDown returns false for Control with c, v and a, so the field's own shortcut handling
        // runs and the filter leaves the text alone.
        EXPECT_FALSE(creator.KeyDown(creator, shortcut));
        EXPECT_EQ(creator.text(), "ttxt") << letter;
    }
}

TEST_F(SqlMakerWindow, PlacingWritesIntoALiveTargetAndBeepsTwiceWithoutOne) {
    auto w = advancedWindow();
    auto maker = smartwin::existing();
    auto& search = w->control<vx::EditField>("searchField");
    maker->box("visRadio").setValue(true);
    // A hand edit in the preview is not what gets placed: the push rebuilds the condition from the
    // rows, and the preview shows that too.
    maker->SQLfraza().setText("hand edit");
    // The beep count is reset so the later counts are exact.
    vx::resetBeepCount();
    maker->PushButton1().push();
    EXPECT_EQ(search.text(), "vis=1");
    EXPECT_EQ(maker->SQLfraza().text(), "vis=1");
    EXPECT_EQ(vx::beepCount(), 0);
    // The field's first focus keeps the placed condition.
    search.setFocus();
    EXPECT_EQ(search.text(), "vis=1");

    // Nothing ticked empties the field.
    maker->box("visRadio").setValue(false);
    maker->PushButton1().push();
    EXPECT_EQ(search.text(), "");

    // A closed target is as none: two beeps.
    w->close();
    maker->box("visRadio").setValue(true);
    maker->PushButton1().push();
    EXPECT_EQ(vx::beepCount(), 2);
    // With no target at all, the behaviour is the same as a closed one: two more beeps, making
    // four, and the preview is untouched.
    maker->almamater.reset();
    maker->PushButton1().push();
    EXPECT_EQ(vx::beepCount(), 4);
    EXPECT_EQ(maker->SQLfraza().text(), "vis=1");
}

TEST_F(SqlMakerWindow, ResizingChangesOnlyTheHeight) {
    advancedWindow();
    auto maker = smartwin::existing();
    // The width stays at 260 and the height is capped at 1000. The preview stretches to 662
    // (286+662 = 948) and the button sits 40 above the bottom, at 960.
    maker->setSize(400, 1000);
    EXPECT_EQ(maker->width(), 260);
    EXPECT_EQ(maker->height(), 1000);
    EXPECT_EQ(maker->SQLfraza().bounds(), (vx::Rect{20, 286, 220, 662}));
    EXPECT_EQ(maker->PushButton1().bounds(), (vx::Rect{20, 960, 220, 20}));
    // Row fields keep their place; only the preview and the button follow the height.
    EXPECT_EQ(maker->field("nazovField").bounds(), (vx::Rect{43, 8, 155, 18}));
    maker->setSize(100, 2000);
    EXPECT_EQ(maker->width(), 260);
    EXPECT_EQ(maker->height(), 1000);
    // A height of 10 is raised to 412, and the button again sits 40 above the bottom, at 372.
    maker->setSize(100, 10);
    EXPECT_EQ(maker->height(), 412);
    EXPECT_EQ(maker->PushButton1().top(), 372);
}

} // namespace
