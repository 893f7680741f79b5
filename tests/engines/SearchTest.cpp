/*
 * Runs the search thread (searchRobot) against the fixture catalogues and checks what it leaves in
 * the owner's tab. It also drives the locate-based desktop-search pass (LocateQuery) through a
 * replaceable process runner. Each SearchTest case sets application->databases, builds a robot
 * with searchRobotFor, and either runs it with runToEnd or steps it by hand under a zero time
 * slice. It then reads the list's cells and tags, the status field, the stop button, the shared
 * busy flags and the error window's log. SearchTest closes that error window before the shared
 * teardown, and LocateTest puts the saved process runner back before it.
 */
#include "EngineFixture.h"

#include "engines/EngineRows.h"
#include "engines/LocateQuery.h"
#include "engines/eMsgsW.h"
#include "engines/searchRobot.h"
#include "mainwindow/frame/mainWind.h"
#include "platform/Localized.h"
#include "platform/WindowAccessor.h"
#include "store/SharedTexts.h"

#include <chrono>
#include <optional>
#include <functional>

namespace enginetest {
namespace {

// Adds error-window access to the engine fixture; robot is a short name for searchRobotFor, which
// also makes the new robot the tab's w_search.
class SearchTest : public EngineTest {
protected:
    std::shared_ptr<vx::searchRobot> robot(const std::string& phrase) { return searchRobotFor(phrase); }
    // Gives the error window's text with its line breaks read as "\n", so each report line starts
    // with "\n"; "<no window>" when none was opened, which lets a case assert that nothing was
    // reported.
    std::string errorLog() const {
        auto w = vx::existingInstance<vx::eMsgsW>();
        return w ? asLog(w->errorDescEF().text()) : std::string("<no window>");
    }
    // Closes the error window before the owner and application are reset, so no report window
    // carries its lines into the next case's errorLog.
    void TearDown() override {
        if (auto w = vx::existingInstance<vx::eMsgsW>())
            w->close();
        EngineTest::TearDown();
    }
};

// One expected row: shown and tag0 are column 0's text and tag, picture the row icon, tag1 column
// 1's divider tag, tag2 column 2's tag (the stored vis), then columns 3 to 5 with their raw stored
// values as tags, mt and mc columns 6 and 7, path column 8 and location column 8's tag.
struct ExpectedRow {
    std::string shown, tag0;
    vx::PicturePtr picture;
    std::string tag1, tag2, size, sizeTag, changed, changedTag, created, createdTag, mt, mc, path, location;
};

// Of A's fifteen paths rows six hold "sunset" once lower-cased, and B adds two, giving eight rows
// in catalogue order and "Found 8 items". The location tag joins the catalogue's index in
// databases, its file name, disk number, dpath, dlabel, dname and divider, with a separator that
// carries the divider, e.g. "::/x:x/::" for a ":" disk.
TEST_F(SearchTest, RowsHiddenValuesAndLocationTagsOverTwoCatalogues) {
    application->databases = {catalogueA(), catalogueB()};
    auto r = robot("lower(name) LIKE '%sunset%'");
    runToEnd(r);

    const std::string tagA1 =
        "0::/x:x/::A.vrx::/x:x/::1::/x:x/::Backup:::/x:x/::2024-01-01 Backup::/x:x/::Backup::/x:x/:::";
    const std::string tagA2 =
        "0::/x/x/::A.vrx::/x/x/::2::/x/x/::/home/joe/::/x/x/::2024-02-02 joe::/x/x/::joe::/x/x/::/";
    const std::string tagA0 = "0::/x/x/::A.vrx::/x/x/::0::/x/x/::/zero/::/x/x/::zero label::/x/x/::zero::/x/x/::/";
    const std::string tagB2 = "1::/x\\x/::B.vrx::/x\\x/::2::/x\\x/::C:\\::/x\\x/::2023 C::/x\\x/::C::/x\\x/::\\";
    // A stored date of 0 (no birth time recorded, or attributes that could not be read)
    // shows an empty cell under Changed and Created alike, over the stored value.
    const std::string epoch;
    // Sizes: 2048 bytes show as "2.00 KB" and 1500000 as "1.43 MB" (1500000 / 1048576 ≈ 1.43).
    // Stored dates are seconds, so dmd 200 shows 00:03:20 under Changed and dcr 100 shows 00:01:40
    // under Created. Names come back with A's codes turned back: "::/AP/::" as an apostrophe,
    // "::/PE/::" as a percent sign, and the part after "::/::" moved into column 0's tag.
    const std::vector<ExpectedRow> expected = {
        {"O'Brien 100% sunset.txt", "", vx::iconFile(), ":", "1", "2.00 KB", "2048", "1904-01-02 00:00:00", "86400",
         "", "0", "TEXT", "ttxt", "Backup:Users:", tagA1},
        {"deep sunset", "", vx::iconFile(), ":", "1", "1 byte", "1", epoch, "0", "", "0", " ", " ",
         "Backup:Old:Backup:Users:", tagA1},
        {"Sunset", "sunset.jpg", vx::iconFile(), "/", "0", "1.43 MB", "1500000", "1904-01-01 00:03:20", "200",
         "1904-01-01 00:01:40", "100", " ", " ", "/home/joe/docs/", tagA2},
        {"copy sunset", "", vx::iconFile(), "/", "1", "5 bytes", "5", epoch, "0", "", "0", " ", " ",
         "/home/joe/x/home/joe/docs/", tagA2},
        // Disk 7 is not in the catalogue: no divider, no location.
        {"orphan sunset", "", vx::iconFile(), "", "1", "5 bytes", "5", epoch, "0", "", "0", " ", " ", "/lost/", ""},
        // Disk 0: a location, but never a divider.
        {"zero sunset", "", vx::iconFile(), "", "1", "5 bytes", "5", epoch, "0", "", "0", " ", " ", "/zero/", tagA0},
        // No optional columns: those cells stay empty.
        {"sunset dir", "", vx::iconFolder(), "\\", "", "", "", "", "", "", "", "", "", "C:\\Data\\", tagB2},
        // Disk 1 exists only in the other catalogue: this one gets no location from it.
        {"sunset alias", "", vx::iconAlias(), "", "", "", "", "", "", "", "", "", "", "/x/", ""},
    };
    vx::tablistbox& l = *owner->list;
    ASSERT_EQ(l.ListCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < l.ListCount(); ++i) {
        const ExpectedRow& e = expected[static_cast<std::size_t>(i)];
        SCOPED_TRACE(e.shown);
        EXPECT_EQ(l.Cell(i, 0), e.shown);
        EXPECT_EQ(l.CellTag(i, 0), e.tag0);
        EXPECT_EQ(l.RowPicture(i), e.picture);
        EXPECT_EQ(l.Cell(i, 1), "");
        EXPECT_EQ(l.CellTag(i, 1), e.tag1);
        EXPECT_EQ(l.CellTag(i, 2), e.tag2);
        EXPECT_EQ(l.Cell(i, 3), e.size);
        EXPECT_EQ(l.CellTag(i, 3), e.sizeTag);
        EXPECT_EQ(l.Cell(i, 4), e.changed);
        EXPECT_EQ(l.CellTag(i, 4), e.changedTag);
        EXPECT_EQ(l.Cell(i, 5), e.created);
        EXPECT_EQ(l.CellTag(i, 5), e.createdTag);
        EXPECT_EQ(l.Cell(i, 6), e.mt);
        EXPECT_EQ(l.Cell(i, 7), e.mc);
        EXPECT_EQ(l.Cell(i, 8), e.path);
        EXPECT_EQ(l.CellTag(i, 8), e.location);
    }
    // After a normal end the stop button is hidden, and the tab's searching flag, the
    // application's dbaction and the store's wListerInAction are all cleared. No message box is
    // raised.
    EXPECT_EQ(owner->status->text(), "Found 8 items");
    EXPECT_FALSE(owner->stopButton->visible());
    EXPECT_FALSE(l.searching);
    EXPECT_FALSE(application->dbaction);
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
    EXPECT_TRUE(messages().empty());
}

// The link row (itype 2, vis 0) checks the escape codes in name, mt and mc alike. "::/UV/::" comes
// back as a double quote, and a single hit gives the singular "Found 1 item".
TEST_F(SearchTest, EscapedNamesAndTextsComeBackUnescaped) {
    application->databases = {catalogueA()};
    runToEnd(robot("name LIKE '%link%'"));
    vx::tablistbox& l = *owner->list;
    ASSERT_EQ(l.ListCount(), 1);
    EXPECT_EQ(l.Cell(0, 0), "link \"x\"");
    EXPECT_EQ(l.CellTag(0, 2), "0");
    EXPECT_EQ(l.Cell(0, 6), "a'b");
    EXPECT_EQ(l.Cell(0, 7), "c%");
    EXPECT_EQ(owner->status->text(), "Found 1 item");
}

// The sign is a case mark and then a mode letter. The mark is '-' for a case-sensitive picture,
// '_' for an insensitive one, and absent when the bar is hidden. The SQL mode gives "a" whatever
// the case picture or visibility, even a null one, and a picture that is no search mode gives an
// empty sign.
TEST_F(SearchTest, StatusLineSignFollowsTheSearchBar) {
    struct Case {
        bool visible;
        vx::PicturePtr caser, mode;
        std::string sign;
    };
    const std::vector<Case> cases = {
        {true, vx::casesens(), vx::searchbasic(), "-b"},
        {true, vx::casenosenscopy(), vx::searchfilescopy(), "_f"},
        {true, vx::casesenscopy(), vx::searchdirs(), "-d"},
        {false, vx::casesens(), vx::searchbasiccopy(), "b"},
        {true, vx::casesens(), vx::searchsqlcopy(), "a"},
        {false, nullptr, vx::searchsql(), "a"},
        {true, vx::casesens(), vx::settings(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::searchModeSign(c.visible, c.caser, c.mode), c.sign);

    // The line itself, seen while the pass runs.
    application->databases = {catalogueA()};
    // An insensitive picture on a visible bar in basic mode yields "_b"; the quoted word in the
    // line is the owner's fieldText, not the SQL phrase.
    owner->caser = vx::casenosens();
    std::string seen;
    // With a zero slice the robot gives up its turn at each yield, so the loop below runs while
    // the pass is still under way.
    vxtest::TimeSlice slice(std::chrono::microseconds(0));  // every yield switches
    auto r = robot("lower(name) LIKE '%sunset%'");
    r->Run();
    vx::waitUntil([&] {
        // Only the first text read while the stop button shows is kept; after the end the field
        // holds the final count instead.
        if (seen.empty() && owner->stopButton->visible())
            seen = owner->status->text();
        return !r->running();
    });
    // Restored once the run is over, so the zero slice covers only this run.
    slice.restore();
    EXPECT_EQ(seen, "Searching ... _b 'sunset'");
}

// A held dbaction stands for another database job; the robot must decline before it opens any
// catalogue.
TEST_F(SearchTest, DeclinesWhileADatabaseJobRuns) {
    application->databases = {catalogueA()};
    // job keeps the hold until the case ends, which the last check relies on.
    const auto job = application->dbaction.hold();
    auto r = robot("lower(name) LIKE '%sunset%'");
    // Reset after the robot is built, so the one beep counted belongs to the declined run.
    vx::resetBeepCount();
    runToEnd(r);
    EXPECT_EQ(owner->list->ListCount(), 0);
    // Told in the tab, with a beep: an empty tab would read as "no hits".
    EXPECT_EQ(owner->status->text(), vx::kCataloguesBusyText);
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(owner->stopButton->visible());
    // searching stays set after the decline, unlike after a normal end.
    EXPECT_TRUE(owner->list->searching);
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
    EXPECT_TRUE(application->dbaction);  // not ours to clear
}

// B keeps its paths table but loses disks, so reading it gives a "no such table" report. That line
// in the log shows that B was still opened after the stop.
TEST_F(SearchTest, StopBeforeTheFirstRowAddsNoRowButStillVisitsEveryCatalogue) {
    const vx::FileItem b = catalogueB();
    {
        // B loses its disks table: its error line shows that it was still queried.
        vx::SqlDatabase db;
        db.DatabaseFile(b);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("drop table disks"));
    }
    application->databases = {catalogueA(), b};
    // Stop asked inside the disk reading of the first catalogue (where the run switches
    // first), or before the run's first turn.
    for (const bool beforeFirstTurn : {false, true}) {
        // Two variants. Stop is set once the stop button shows, with the run inside A's disk
        // reading, or straight after Run, before the thread has had a turn. Both must end with no
        // rows and a zero count.
        SCOPED_TRACE(beforeFirstTurn ? "before the first turn" : "mid-way");
        vxtest::TimeSlice slice(std::chrono::microseconds(0));  // every yield switches
        auto r = robot("lower(name) LIKE '%sunset%'");
        r->Run();
        if (!beforeFirstTurn)
            vx::waitUntil([&] { return owner->stopButton->visible() || !r->running(); });
        r->stop = true;
        vx::waitUntil([&] { return !r->running(); });
        slice.restore();

        EXPECT_EQ(owner->list->ListCount(), 0);
        EXPECT_EQ(owner->status->text(), "Found 0 items");
        // Checked as a substring, because the error window stays open across the two variants and
        // its log may hold lines from both.
        EXPECT_NE(errorLog().find("B.vrx:> 1: no such table: disks"), std::string::npos) << errorLog();
    }
}

// The recursive count to 400000000 keeps one query step busy far longer than the case waits, so
// the stop has to take effect inside that database call.
TEST_F(SearchTest, StopInsideALongQueryEndsItAsAStopBeforeTheFirstRow) {
    application->databases = {catalogueA(), catalogueB()};
    // One condition that takes far longer than the test waits, in one step of the query.
    auto r = robot("(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<400000000) "
                   "SELECT count(*) FROM c) > 0");
    r->Run();
    int turns = 0;
    // The window keeps its turns while the query runs; the stop acts inside it.
    vx::waitUntil([&] {
        // turns only advances while dbaction is set, that is while the robot holds the catalogues;
        // the fifth such turn sets stop.
        if (application->dbaction && ++turns == 5)
            r->stop = true;
        return !r->running();
    });
    // At least five turns show that the window's loop kept running during the query.
    EXPECT_GE(turns, 5);
    EXPECT_EQ(owner->list->ListCount(), 0);
    EXPECT_EQ(owner->status->text(), "Found 0 items");
    EXPECT_FALSE(owner->stopButton->visible());
    // No error window: a query cut short by stop is not reported as a failure.
    EXPECT_EQ(errorLog(), "<no window>");
}

// The window is closed and dropped while rows are arriving; the zero slice makes the close land
// mid-pass.
TEST_F(SearchTest, ClosingTheWindowMidSearchEndsTheRunQuietly) {
    application->databases = {catalogueA(), catalogueB()};
    vxtest::TimeSlice slice(std::chrono::microseconds(0));
    auto r = robot("lower(name) LIKE '%sunset%'");
    r->Run();
    vx::waitUntil([&] { return owner->list->ListCount() > 0 || !r->running(); });
    owner->close();
    // gone watches the window object after the test drops its own pointer. The final wait shows
    // that the run lets go of it after it ends, while r itself is still alive.
    std::weak_ptr<TestOwner> gone = owner;
    owner.reset();
    EXPECT_FALSE(gone.expired());  // the running thread keeps its window alive
    vx::waitUntil([&] { return !r->running(); });
    slice.restore();
    // Closing mid-run still clears both busy flags and raises no message.
    EXPECT_FALSE(application->dbaction);
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
    EXPECT_TRUE(messages().empty());
    vx::waitUntil([&] { return gone.expired(); });
}

TEST_F(SearchTest, ARunThatFailsOutsideItsCataloguePassEndsTheTabsSearchAndIsLoggedUnderItsName) {
    // The pass has added its hits; what follows it fails.
    struct FailingAfterThePass : vx::searchRobot {
        // Only gadget, the robot's body, is overridden. The catalogue pass runs in full and then
        // the body throws.
        void gadget() override {
            searchRobot::gadget();
            throw std::runtime_error("after the pass");
        }
    };
    application->databases = {catalogueA()};
    // Built by hand because searchRobotFor makes a plain searchRobot. It gets the same list,
    // window and phrase, and is registered as the tab's search, but no tTab.
    auto r = std::make_shared<FailingAfterThePass>();
    r->tListbox = owner->list;
    r->tWin = owner;
    r->phrase = "lower(name) LIKE '%sunset%'";
    owner->list->w_search = r;
    // The failure is written to standard error under the thread's name, captured here to check
    // that line.
    testing::internal::CaptureStderr();
    runToEnd(r);
    const std::string log = testing::internal::GetCapturedStderr();
    vx::tablistbox& l = *owner->list;
    EXPECT_FALSE(l.searching);
    EXPECT_FALSE(owner->stopButton->visible());
    EXPECT_EQ(owner->status->text(), "Search failed: after the pass");
    // Six rows: A's sunset rows, as counted in the first case.
    EXPECT_EQ(l.ListCount(), 6);  // the hits found stay
    EXPECT_NE(log.find("vaultrix: searchRobot body failed: after the pass"), std::string::npos) << log;
    // One beep tells of the failure, and both busy flags are still cleared.
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_FALSE(application->dbaction);
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
}

// A failed run's cause reads as a failed listing's does, in the same words and language.
TEST_F(SearchTest, AFailedRunTellsItsCauseAsTheListingDoes) {
    // A one-line language file supplies the text for the out-of-memory cause, so the case also
    // shows that this cause is looked up through the language file.
    const fs::path language = dir / "xx.txt";
    vxtest::writeFile(language, "gfs.txt_nomemory = kein Speicher\n");
    vx::setLanguageFile(language.string());
    struct Case {
        std::exception_ptr error;
        std::string cause;
    };
    // A system_error gives its system message, bad_alloc the language file's text for
    // gfs.txt_nomemory, and any other exception its what() text. failedRunText puts "<name>
    // failed: " before the same cause that failureCause returns.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "thread start")),
         "Resource temporarily unavailable"},
        {std::make_exception_ptr(std::bad_alloc()), "kein Speicher"},
        {std::make_exception_ptr(std::runtime_error("after the pass")), "after the pass"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vx::gfs::failedRunText("Browse step", c.error), "Browse step failed: " + c.cause);
        EXPECT_EQ(vx::gfs::failureCause(c.error), c.cause);
    }
    // Undoes the language file so later cases read the usual texts.
    vx::setLanguageFile("");
}

TEST_F(SearchTest, BadCatalogueInputGivesOneLinePerCatalogueInOrderAndGoesOn) {
    const vx::FileItem a = catalogueA();
    const vx::FileItem b = catalogueB();
    // Not there, and not a database: each told in its turn.
    const vx::FileItem missing = *vx::FileItem::forPath((dir / "gone.vrx").string());
    vxtest::writeFile(dir / "text.vrx", "just text");
    const vx::FileItem notDb = *vx::FileItem::forPath((dir / "text.vrx").string());
    // A sound file, a missing file, a text file and another sound file, so one log collects a
    // report for every catalogue, one line each.
    application->databases = {a, missing, notDb, b};

    // Not SQL, and two statements: both refused, per catalogue, in order, and the tab says
    // the search failed, in the first catalogue's words, not that nothing was found.
    struct Case {
        std::string phrase, status;
    };
    // Each bad phrase fails first in A, and A's words become the tab's status after "Search
    // failed: " and the catalogue's name.
    const Case cases[] = {
        {"name LIKE", "Search failed: A.vrx: incomplete input"},
        {"name LIKE 'abc", "Search failed: A.vrx: unrecognized token: \"'abc\""},
        {"1; DROP TABLE paths", "Search failed: A.vrx: only one SQL statement is allowed here"},
    };
    for (const auto& [phrase, status] : cases) {
        SCOPED_TRACE(phrase);
        // Closed before each phrase so the log holds only this run's four lines.
        if (auto w = vx::existingInstance<vx::eMsgsW>())
            w->close();
        owner->list->DeleteAllRows();
        auto r = robot(phrase);
        runToEnd(r);
        const std::string log = errorLog();
        // Positions of the four lines: A's must start the log and each later one must follow the
        // one before. The number after ":>" is the database's error code, 14 for the file that
        // cannot be opened and 26 for the text file.
        const std::size_t at[] = {log.find("\nA.vrx:> 1: "), log.find("\ngone.vrx:> 14: "),
                                  log.find("\ntext.vrx:> 26: file is not a database"), log.find("\nB.vrx:> 1: ")};
        EXPECT_EQ(at[0], 0u) << log;
        for (std::size_t i = 1; i < std::size(at); ++i) {
            EXPECT_NE(at[i], std::string::npos) << log;
            EXPECT_LT(at[i - 1], at[i]) << log;
        }
        // Four line breaks mean exactly one line per catalogue.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
        // whoReports names the activity that produced the log.
        EXPECT_EQ(vx::existingInstance<vx::eMsgsW>()->whoReports().text(), "Searching databases i get this error");
        EXPECT_EQ(owner->list->ListCount(), 0);
        EXPECT_EQ(owner->status->text(), status);
        EXPECT_TRUE(messages().empty());
    }
    // A's paths table still answers after the phrase holding DROP TABLE, which was refused as a
    // second statement.
    vx::SqlDatabase db;
    db.DatabaseFile(a);
    ASSERT_TRUE(db.Connect());
    EXPECT_NE(db.SQLSelect("SELECT * FROM paths"), nullptr);
}

// B searched alone first gives the hit count and status that each later run, with a spoiled copy
// of A in front of B, must reproduce exactly.
TEST_F(SearchTest, UnreadableCataloguesAreToldAndTheOthersStillSearched) {
    const vx::FileItem b = catalogueB();
    const std::string phrase = "lower(name) LIKE '%sunset%'";
    application->databases = {b};
    runToEnd(robot(phrase));
    const int hitsOfB = owner->list->ListCount();
    ASSERT_GT(hitsOfB, 0);
    const std::string found = owner->status->text();

    const vx::FileItem a = catalogueA();
    const std::string wholeA = vxtest::readFile(a.NativePath());
    // One page of a fixed pattern, the same on every run; the report expected for it is "file is
    // not a database".
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;  // turns a copy of A into the bad catalogue
        const char* line;                             // what its report line holds
    };
    // Kept outside the lambda so the exclusive lock outlives the spoil step and lasts through the
    // search. It is reset at the end of each case to release the lock.
    std::optional<vx::SqlDatabase> locker;
    // The truncated copy's line is checked only for its file name and ":> ", with no code or
    // words. The removed file reports code 14, and the locked one code 5.
    const std::vector<Case> cases = {
        {"random bytes", [&](const fs::path& p) { vxtest::writeFile(p, noise); }, ":> 26: file is not a database"},
        {"truncated", [&](const fs::path& p) { vxtest::writeFile(p, wholeA.substr(0, wholeA.size() / 2)); }, ":> "},
        {"deleted while listed", [](const fs::path& p) { fs::remove(p); }, ":> 14: "},
        {"locked by another program",
         [&](const fs::path& p) {
             locker.emplace();
             locker->DatabaseFile(*vx::FileItem::forPath(p.string()));
             ASSERT_TRUE(locker->Connect());
             ASSERT_TRUE(locker->SQLExecute("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE"));
         },
         ":> 5: database is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (auto w = vx::existingInstance<vx::eMsgsW>())
            w->close();
        const fs::path bad = dir / (std::string(c.what) + ".vrx");
        fs::copy_file(a.NativePath(), bad, fs::copy_options::overwrite_existing);
        c.spoil(bad);
        application->databases = {*vx::FileItem::forPath(bad.string()), b};
        owner->list->DeleteAllRows();
        runToEnd(robot(phrase));
        const std::string log = errorLog();
        // rfind with a start of 0 is a starts-with check: the bad file's line opens the log.
        EXPECT_EQ(log.rfind("\n" + bad.filename().string() + c.line, 0), 0u) << log;
        // Count and status match the run with B alone, so the bad catalogue added no rows and did
        // not end the search.
        EXPECT_EQ(owner->list->ListCount(), hitsOfB);
        EXPECT_EQ(owner->status->text(), found);
        EXPECT_TRUE(messages().empty());
        locker.reset();
    }
}

TEST_F(SearchTest, ADamagedPageIsToldAndTheRowsReadBeforeItStay) {
    // bigCatalogue stores one folder row plus 5000 file rows. damagedCopy then zeros the latest
    // page that still lets some rows through before code 11.
    const vx::FileItem damaged = damagedCopy(bigCatalogue("big.vrx", 5000), "paths");
    application->databases = {damaged, catalogueB()};
    runToEnd(robot("1=1"));
    // Told once; the hits read before the damage stay, and the next catalogue is still
    // searched.
    EXPECT_EQ(errorLog(), "\n" + damaged.Name() + ":> 11: database disk image is malformed");
    const int rows = owner->list->ListCount();
    // More than B's two rows plus one read before the damage, and fewer than all 5001 rows of the
    // damaged file plus B's two.
    EXPECT_GT(rows, 2 + 1);
    EXPECT_LT(rows, 2 + 5001);
    // B's last row ends the list, so B was searched after the damaged file.
    EXPECT_EQ(owner->list->Cell(rows - 1, 0), "sunset alias");
    EXPECT_EQ(owner->status->text(), "Found " + std::to_string(rows) + " items");
    EXPECT_TRUE(messages().empty());
}

// A paths table without a column every hit needs, searched by a condition that names none
// of them: told in the database's words, alone or beside a sound catalogue.
TEST_F(SearchTest, ACatalogueWithoutItemColumnsIsToldInTheDatabasesWordsAndTheNextIsSearched) {
    // Each case leaves out name, itype or disk. The report names the first missing column in the
    // order name, itype, disk: the first case lacks both name and itype and is told only of name.
    struct Case {
        std::string columns, told;
    };
    const Case cases[] = {
        {"ppath varchar, disk integer", "no such column: name"},
        {"ppath varchar, name varchar, disk integer", "no such column: itype"},
        {"ppath varchar, name varchar, itype integer", "no such column: disk"},
    };
    const vx::FileItem b = catalogueB();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string name = "bad" + std::to_string(++n) + ".vrx";
        // Made with empty tables. Then paths is replaced by one with the case's columns and given
        // one row, which the condition 1=1 would match.
        const vx::FileItem bad = makeCatalogue(name, false, {}, {});
        {
            vx::SqlDatabase db;
            db.DatabaseFile(bad);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("drop table paths; create table paths(" + c.columns + ")"));
            ASSERT_TRUE(db.SQLExecute("insert into paths(ppath) values('x/')"));
        }
        for (const bool alone : {false, true}) {
            // Searched alone, the database's words become the tab's status. Placed before B, B's
            // two rows and their count set the status instead.
            SCOPED_TRACE(alone ? "alone" : "before B");
            if (auto w = vx::existingInstance<vx::eMsgsW>())
                w->close();
            owner->list->DeleteAllRows();
            application->databases = alone ? std::vector<vx::FileItem>{bad}
                                           : std::vector<vx::FileItem>{bad, b};
            vx::resetBeepCount();
            runToEnd(robot("1=1"));
            // One line with code 1 and the database's message.
            EXPECT_EQ(errorLog(), "\n" + name + ":> 1: " + c.told);
            EXPECT_TRUE(messages().empty());
            // No beep in either layout, unlike a run whose body throws.
            EXPECT_EQ(vx::beepCount(), 0);
            if (alone) {
                EXPECT_EQ(owner->list->ListCount(), 0);
                EXPECT_EQ(owner->status->text(), "Search failed: " + name + ": " + c.told);
            } else {
                EXPECT_EQ(column0(), (std::vector<std::string>{"sunset dir", "sunset alias"}));
                EXPECT_EQ(owner->status->text(), "Found 2 items");
            }
            EXPECT_FALSE(application->dbaction);
        }
    }
}

TEST_F(SearchTest, LetterCaseIncludingNonAsciiLetters) {
    // Case handling comes from the owner's case picture when the robot runs, unless the robot's
    // own caseSensitiveLike is set.
    application->databases = {catalogueA(), catalogueB()};
    struct Case {
        std::string phrase;
        vx::PicturePtr caser;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        // Case-insensitive: the field's text is already lower-cased, the names are folded.
        {"lower(name) LIKE '%\xC3\xA4rger%'", vx::casenosens(), {"\xC3\x84rger.txt", "\xC3\xA4rger.txt"}},
        // Case-sensitive: LIKE tells letters apart, ASCII and others alike.
        {"name LIKE '%\xC3\x84rger%'", vx::casesens(), {"\xC3\x84rger.txt"}},
        {"name LIKE '%\xC3\xA4rger%'", vx::casesenscopy(), {"\xC3\xA4rger.txt"}},
        {"name LIKE '%Sunset%'", vx::casesens(), {"Sunset"}},
        {"name LIKE '%sunset%' AND itype=1", vx::casesens(), {"sunset dir"}},
    };
    // In the last case, case-sensitive LIKE drops A's "Sunset", and itype=1 drops A's other hits
    // because they are files, which leaves only B's folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        owner->list->DeleteAllRows();
        owner->caser = c.caser;
        runToEnd(robot(c.phrase));
        EXPECT_EQ(column0(), c.names);
    }
    // The creator's word on the phrase wins over the bar read later.
    owner->list->DeleteAllRows();
    owner->caser = vx::casenosens();
    auto r = robot("name LIKE '%Sunset%'");
    // Set on the robot after it is made. Even with an insensitive picture on the bar, only the
    // capitalised "Sunset" matches.
    r->caseSensitiveLike = true;
    runToEnd(r);
    EXPECT_EQ(column0(), std::vector<std::string>{"Sunset"});
}

TEST_F(SearchTest, NamePhrasesMatchTheNamesAsShownNeverInsideTheirEscapeCodes) {
    const std::vector<std::string> names = {"O'Brien", "100%", "say \"hi\"", "map", "pen", "uv light",
                                            "a:b", "back/slash", "'%\""};
    std::vector<PathRow> rows;
    // Each name is stored as killBadChars turns it, so escape codes sit in the stored names the
    // way they do in catalogue A's rows.
    for (const std::string& n : names)
        rows.push_back({"/h/", vx::gfs::killBadChars(n), 0, 1});
    application->databases = {makeCatalogue("hostile.vrx", true, {{1, "h", "h", 1, "/", "/h/"}}, rows)};
    struct Case {
        std::string text;
        bool insensitive;
        std::vector<std::string> names;
    };
    // Catalogue A stores an apostrophe as "::/AP/::", a percent sign as "::/PE/::" and a double
    // quote as "::/UV/::". That is why "ap", "pe", "uv", ":" and "/" are probed: each may match
    // only the name that shows it, and "AP" matches nothing.
    const std::vector<Case> cases = {
        {"ap", true, {"map"}},
        {"AP", false, {}},
        {"pe", true, {"pen"}},
        {"uv", true, {"uv light"}},
        {":", true, {"a:b"}},
        {"/", false, {"back/slash"}},
        {"'", true, {"O'Brien", "'%\""}},
        {"o'b", true, {"O'Brien"}},
        {"O'B", false, {"O'Brien"}},
        {"0%", true, {"100%"}},
        {"\"hi\"", false, {"say \"hi\""}},
        {"'%\"", true, {"'%\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        owner->list->DeleteAllRows();
        // nameSearchPhrase builds the condition from the plain text; namePhrase marks the phrase
        // as one built that way, and caseSensitiveLike follows the case flag.
        auto r = robot(vx::nameSearchPhrase(vx::SearchMode::Basic, c.insensitive, c.text));
        r->caseSensitiveLike = !c.insensitive;
        r->namePhrase = true;
        runToEnd(r);
        EXPECT_EQ(column0(), c.names);
    }
}

// --- the desktop-search pass ------------------------------------------------------

struct FakeRunner {
    vx::ProcessOutcome outcome;
    std::vector<std::string> args;
    std::string program;
    int calls = 0;
};

class LocateTest : public SearchTest {
protected:
    // The installed runner holds a reference to a local of the case body, so it is replaced by the
    // saved one before anything else tears down.
    void TearDown() override {
        vx::LocateQuery::setProcessRunner(saved_);
        SearchTest::TearDown();
    }
    void SetUp() override {
        SearchTest::SetUp();
        saved_ = vx::LocateQuery::processRunner();
    }
    // Captures fake by reference, so a case can change fake.outcome or reset fake.calls after
    // installing it and can read what the query passed. The stop callback is ignored.
    void useFake(FakeRunner& fake) {
        vx::LocateQuery::setProcessRunner([&fake](const std::string& program, const std::vector<std::string>& args,
                                                  const std::function<bool()>&) {
            ++fake.calls;
            fake.program = program;
            fake.args = args;
            return fake.outcome;
        });
    }
    vx::ProcessRunner saved_;
};

TEST_F(LocateTest, ArgumentVectorKeepsThePatternAfterTheOptions) {
    vx::LocateQuery q;
    q.text = "-rf [x]*";
    q.caseInsensitive = true;
    q.databasePath = "/tmp/my.db";
    // Options come first and the pattern after "--", so a text starting with '-' is never read as
    // an option. The pattern is wrapped in '*' with '[', ']' and '*' escaped: "-rf [x]*" becomes
    // "*-rf \[x\]\**".
    EXPECT_EQ(q.arguments(), (std::vector<std::string>{"--basename", "--null", "-i", "-d", "/tmp/my.db", "--",
                                                       "*-rf \\[x\\]\\**"}));
    q.caseInsensitive = false;
    q.databasePath.clear();
    EXPECT_EQ(q.arguments(), (std::vector<std::string>{"--basename", "--null", "--", "*-rf \\[x\\]\\**"}));
}

TEST_F(LocateTest, OutcomesOfTheProgram) {
    const std::string file = (dir / "Sunset.txt").string();
    vxtest::writeFile(file, "12345");
    const std::string database = (dir / "places.db").string();
    vxtest::writeFile(database, "not a locate database");
    const std::string gone = (dir / "gone.db").string();
    using Cause = vx::SpotlightException::Cause;
    struct Case {
        vx::ProcessOutcome outcome;
        std::string databasePath;
        std::optional<Cause> error;
        int hits;
        std::string message;
    };
    const std::string missingProgram =
        "The desktop search failed: the locate program \"locate\" is missing or cannot be started.";
    // In each outcome, the first flag false reads as a missing program and the third flag true as
    // an end by a signal; exit status, output and error text follow. Exit 0 with one
    // NUL-terminated path gives one hit, and exit 1 with nothing printed gives none. Exit 1 with
    // error text reads as an unreadable database even when the text names none, and exit 2 as a
    // failed program, quoting only the first error line after "\r".
    const std::vector<Case> cases = {
        {{true, false, false, 0, file + std::string(1, '\0'), ""}, database, std::nullopt, 1, ""},
        {{true, false, false, 1, "", ""}, database, std::nullopt, 0, ""},  // no hits
        {{true, false, false, 1, "", gone + ": No such file or directory\n"}, gone, Cause::DatabaseUnreadable, 0,
         "The desktop search failed: the locate database \"" + gone + "\" is missing or unreadable.\r(" + gone +
             ": No such file or directory)"},
        {{true, false, false, 1, "", database + ": Permission denied\n"}, database, Cause::DatabaseUnreadable, 0,
         "The desktop search failed: the locate database \"" + database + "\" is missing or unreadable.\r(" +
             database + ": Permission denied)"},
        {{true, false, false, 1, "", "pread: Inappropriate ioctl for device\n"}, database,
         Cause::DatabaseUnreadable, 0,
         "The desktop search failed: the locate database \"" + database +
             "\" is missing or unreadable.\r(pread: Inappropriate ioctl for device)"},
        {{false, false, false, -1, "", ""}, database, Cause::ProgramMissing, 0, missingProgram},
        {{true, false, true, -1, "", ""}, database, Cause::ProgramFailed, 0,
         "The desktop search failed: the locate program \"locate\" was ended by a signal."},
        {{true, false, false, 2, "", "locate: unrecognized option '--x'\nmore"}, database, Cause::ProgramFailed, 0,
         "The desktop search failed: the locate program \"locate\" ended with error status 2.\r(locate: "
         "unrecognized option '--x')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh runner for each case, so program and calls reflect only this query.
        FakeRunner fake{c.outcome, {}, {}, 0};
        useFake(fake);
        vx::LocateQuery q;
        q.text = "unset";
        q.databasePath = c.databasePath;
        std::optional<Cause> threw;
        try {
            q.Run();
        } catch (const vx::SpotlightException& e) {
            threw = e.cause();
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(threw, c.error);
        if (!threw) {
            EXPECT_EQ(q.hitCount(), c.hits);
        }
        // With q.program unset, the program asked for is "locate".
        EXPECT_EQ(fake.program, "locate");
    }
    // With no runner at all, Run reports the program as missing.
    vx::LocateQuery::setProcessRunner(nullptr);
    vx::LocateQuery q;
    try {
        q.Run();
        ADD_FAILURE() << "ran without a program";
    } catch (const vx::SpotlightException& e) {
        EXPECT_EQ(e.what(), missingProgram);
    }
}

TEST_F(LocateTest, TheRealProgramWithoutItsDatabaseIsTold) {
    // The installed program, asked to read a database that is not there.
    vx::LocateQuery::setProcessRunner(
        [](const std::string& program, const std::vector<std::string>& arguments,
           const std::function<bool()>& stop) { return vx::runProcess(program, arguments, stop); });
    // Runs through runProcess: a missing database path must read as DatabaseUnreadable, and a
    // program path that does not exist as ProgramMissing.
    vx::LocateQuery q;
    q.text = "x";
    q.databasePath = (dir / "no.db").string();
    auto causeOfFailure = [&q]() -> std::optional<vx::SpotlightException::Cause> {
        try {
            q.Run();
        } catch (const vx::SpotlightException& e) {
            return e.cause();
        }
        return std::nullopt;
    };
    EXPECT_EQ(causeOfFailure(), vx::SpotlightException::Cause::DatabaseUnreadable);
    q.program = (dir / "no-such-locate").string();
    EXPECT_EQ(causeOfFailure(), vx::SpotlightException::Cause::ProgramMissing);
}

TEST_F(LocateTest, BasicSearchAddsLocateRowsAfterTheCatalogueRows) {
    const fs::path hitFolder = dir / "pics";
    fs::create_directories(hitFolder / "Sunset folder");
    vxtest::writeFile(hitFolder / ".sunset hidden", "123");
    FakeRunner fake;
    // Two NUL-terminated paths, a dot file and a folder that both exist on disk, so their sizes,
    // dates and kinds can be read there.
    fake.outcome = {true, false, false, 0,
                    (hitFolder / ".sunset hidden").string() + std::string(1, '\0') +
                        (hitFolder / "Sunset folder").string() + std::string(1, '\0'),
                    ""};
    useFake(fake);
    application->databases = {catalogueB()};
    owner->spotlight = true;
    auto r = robot("lower(name) LIKE '%sunset%'");
    r->myspotlightquery = std::make_shared<vx::LocateQuery>();
    r->myspotlightquery->text = "sunset";
    runToEnd(r);

    vx::tablistbox& l = *owner->list;
    // Locate rows follow B's catalogue rows, in the order the program printed them.
    EXPECT_EQ(column0(), (std::vector<std::string>{"sunset dir", "sunset alias", ".sunset hidden", "Sunset folder"}));
    // The dot file gets divider tag "asl" and vis tag "0". Its 3-byte size is read from the file,
    // since the output carries no size. The path is its folder with a trailing "/", and there is
    // no catalogue location.
    EXPECT_EQ(l.CellTag(2, 1), "asl");
    EXPECT_EQ(l.CellTag(2, 2), "0");
    EXPECT_EQ(l.Cell(2, 3), "3 bytes");
    EXPECT_EQ(l.CellTag(2, 3), "3");
    EXPECT_FALSE(l.Cell(2, 4).empty());
    EXPECT_EQ(l.Cell(2, 8), hitFolder.string() + "/");
    EXPECT_EQ(l.CellTag(2, 8), "");
    EXPECT_EQ(l.RowPicture(2), vx::iconFile());
    // The folder row gets the folder icon and vis tag "1".
    EXPECT_EQ(l.RowPicture(3), vx::iconFolder());
    EXPECT_EQ(l.CellTag(3, 2), "1");
    EXPECT_EQ(owner->status->text(), "Found 4 items");

    // Another mode, or the option off: the query is not run at all.
    for (auto [mode, option] : {std::pair{vx::searchfiles(), true}, std::pair{vx::searchbasic(), false}}) {
        // In files mode, or with the desktop-search option off, the runner is never called even
        // though the robot has a query.
        l.DeleteAllRows();
        // The installed runner reaches fake by reference, so resetting calls here counts only this
        // run.
        fake.calls = 0;
        owner->mode = mode;
        owner->spotlight = option;
        auto again = robot("1=0");
        again->myspotlightquery = std::make_shared<vx::LocateQuery>();
        runToEnd(again);
        EXPECT_EQ(fake.calls, 0);
        EXPECT_EQ(owner->status->text(), "Found 0 items");
    }
}

TEST_F(LocateTest, FailureEndsTheSearchWithOneMessageSayingWhatFailed) {
    FakeRunner fake;
    // The runner reports that the system locate database is missing. The catalogue rows and their
    // count stay, and the failure becomes one message quoting the error line after "\r".
    fake.outcome = {true, false, false, 1, "", vx::kSystemLocateDatabase + std::string(": No such file or directory")};
    useFake(fake);
    application->databases = {catalogueB()};
    owner->spotlight = true;
    auto r = robot("lower(name) LIKE '%sunset%'");
    r->myspotlightquery = std::make_shared<vx::LocateQuery>();
    runToEnd(r);
    EXPECT_EQ(owner->list->ListCount(), 2);
    EXPECT_EQ(owner->status->text(), "Found 2 items");
    EXPECT_FALSE(owner->stopButton->visible());
    EXPECT_FALSE(owner->list->searching);
    EXPECT_EQ(messages(), std::vector<std::string>{"The desktop search failed: the locate database \"" +
                                                   std::string(vx::kSystemLocateDatabase) +
                                                   "\" is missing or unreadable.\r(" + vx::kSystemLocateDatabase +
                                                   ": No such file or directory)"});
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
    EXPECT_FALSE(application->dbaction);
}

TEST_F(LocateTest, StopDuringTheLocatePassEndsTheSearchAtOnce) {
#if defined(VX_SANITIZE_THREAD)
    GTEST_SKIP() << "a child process started from a fiber leaves the thread checker's records of "
                    "the fiber and the GUI thread unordered";
#endif
    // The pass waits for a child that would run for a minute; Stop must end it.
    bool sawStop = false;
    // The runner starts a real sixty-second sleep. Its stop check sets sawStop when the robot's
    // stop callback answers true.
    vx::ProcessOutcome outcome;
    vx::LocateQuery::setProcessRunner([&](const std::string&, const std::vector<std::string>&,
                                          const std::function<bool()>& stop) {
        outcome = vx::runProcess("sleep", {"60"}, [&] { return sawStop = stop && stop(); });
        return outcome;
    });
    application->databases = {catalogueB()};
    owner->spotlight = true;
    auto r = robot("lower(name) LIKE '%sunset%'");
    r->myspotlightquery = std::make_shared<vx::LocateQuery>();
    r->myspotlightquery->text = "sunset";
    const auto started = std::chrono::steady_clock::now();
    r->Run();
    // Two rows with dbaction cleared mean the catalogue pass is over, so the stop below lands in
    // the locate pass.
    vx::waitUntil([&] { return owner->list->ListCount() == 2 && !application->dbaction; });
    r->stop = true;
    vx::waitUntil([&] { return !r->running(); });
    // Far under the child's sixty seconds: the stop ended the wait, and the outcome records it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(outcome.stopped);
    // The catalogue rows stay; the run ends as after a normal end, without a message.
    EXPECT_EQ(column0(), (std::vector<std::string>{"sunset dir", "sunset alias"}));
    EXPECT_EQ(owner->status->text(), "Found 2 items");
    EXPECT_FALSE(owner->stopButton->visible());
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
}

TEST_F(LocateTest, RealLocateDatabaseBuiltForATestFolder) {
    // Needs an installed updatedb, which builds a locate database for a small tree, written into
    // the test folder.
    if (!fs::exists("/usr/bin/updatedb") && !fs::exists("/usr/sbin/updatedb"))
        GTEST_SKIP() << "plocate's updatedb is not installed";
    // The default runner left in place by SetUp must exist, since this case runs the installed
    // program through it.
    ASSERT_TRUE(vx::LocateQuery::hasProcessRunner());
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "Sunset Pics");
    vxtest::writeFile(tree / "Sunset Pics" / "beach SUNSET.jpg", "x");
    vxtest::writeFile(tree / "other.txt", "x");
    const std::string db = (dir / "locate.db").string();
    const std::string cmd = "updatedb -l 0 -U '" + tree.string() + "' -o '" + db + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    vx::LocateQuery q;
    q.databasePath = db;
    q.text = "sunset";
    q.caseInsensitive = true;
    q.Run();
    // Case-insensitive, "sunset" matches the folder "Sunset Pics" and "beach SUNSET.jpg".
    // Case-sensitive it matches neither, as both capitalise it.
    EXPECT_EQ(q.hitCount(), 2);
    q.caseInsensitive = false;
    q.Run();
    EXPECT_EQ(q.hitCount(), 0);
    q.text = "nothing like it";
    q.Run();
    EXPECT_EQ(q.hitCount(), 0);
    q.databasePath = (dir / "absent.db").string();
    // An absent database throws rather than giving zero hits.
    EXPECT_THROW(q.Run(), vx::SpotlightException);
}

} // namespace
} // namespace enginetest
