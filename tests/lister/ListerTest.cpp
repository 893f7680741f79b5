// The lister: rows written for a fixture tree, disk numbers, final texts, target names
// of the automatic work modes, the queue flow with Next and Close, Cancel during the
// count and the listing, and the bad input a listing must survive.

#include "app/App.h"
#include "app/MainWindowServices.h"
#include "engines/EngineRows.h"
#include "mainwindow/tabs/RecordDeleter.h"
#include "lister/listerW.h"
#include "lister/xcounter.h"
#include "lister/xlister.h"
#include "platform/Beep.h"
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/Keyboard.h"
#include "platform/OrderedWork.h"
#include "platform/Process.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "store/BrowseIndex.h"
#include "store/CatalogueFile.h"
#include "store/gfs.h"
#include "support/MainWindowDouble.h"
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vx::listerW;

struct Row {
    std::string ppath, name;
    int itype = 0, disk = 0;
    double size = 0, dcr = 0, dmd = 0;
    int vis = 0;
    std::string mt, mc;
};

void touch(const fs::path& p, const std::string& text = "") {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class ListerTest : public ::testing::Test {
protected:
    void SetUp() override {
        application = vxtest::startApplication();
        main = std::make_shared<vxtest::MainWindowDouble>();
        vx::gfs::registerMainWindow(main);
    }

    void TearDown() override {
        vx::Keyboard::clearSimulatedKeys();
        if (auto w = listerW::existing()) {
            // Stop whatever still runs, then close.
            if (w->mc)
                w->mc->stopper = true;
            if (w->ml)
                w->ml->stoper = true;
            waitFor([&] { return !w->threadsRunning(); }, 60);
            vx::gfs::clearDroppedItems();
            w->loopOrEnd(true);
        }
        waitFor([] { return vx::liveThreadCount() == 0; }, 60);
        vxtest::stopApplication(application);
    }

    // Runs the event loop until `done` or the time is up; false on a timeout.
    static bool waitFor(const std::function<bool()>& done, int seconds = 60) {
        return vxtest::waitFor(done, seconds);
    }

    // A new catalogue in the test folder, opened for searching.
    vx::FileItem catalogue(const std::string& name, bool allColumns = true) {
        return vxtest::newCatalogue(dir / name, allColumns);
    }

    void queue(const fs::path& p) { vx::gfs::state().droppedItems.push_back(vx::FileItem::forPath(p.string())); }

    static bool listingEnded(const listerW& w) { return !w.counting && !w.listing && w.ml && !w.ml->running(); }

    // ChooseCatalogue: waits for the count, presses OK, waits for the listing's end.
    std::shared_ptr<listerW> listOne(bool pressOk = true) {
        auto w = listerW::showFor(main);
        EXPECT_TRUE(waitFor([&] { return !w->counting; }));
        if (pressOk) {
            EXPECT_TRUE(w->PushButton_ok().visible());
            w->PushButton_ok().push();
            EXPECT_TRUE(waitFor([&] { return listingEnded(*w); }));
        }
        return w;
    }

    static std::vector<Row> rows(const vx::FileItem& file, const std::string& where = "") {
        vx::SqlDatabase db;
        db.DatabaseFile(file);
        EXPECT_TRUE(db.Connect());
        std::vector<Row> out;
        auto rs = db.SQLSelect("SELECT * FROM paths " + where + " ORDER BY rowid");
        EXPECT_TRUE(rs != nullptr);
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            Row r;
            r.ppath = rs->Field("ppath").StringValue();
            r.name = rs->Field("name").StringValue();
            r.itype = static_cast<int>(rs->Field("itype").IntegerValue());
            r.disk = static_cast<int>(rs->Field("disk").IntegerValue());
            if (rs->FindField("size")) {
                r.size = rs->Field("size").DoubleValue();
                r.dcr = rs->Field("dcr").DoubleValue();
                r.dmd = rs->Field("dmd").DoubleValue();
                r.vis = static_cast<int>(rs->Field("vis").IntegerValue());
                r.mt = rs->Field("mt").StringValue();
                r.mc = rs->Field("mc").StringValue();
            }
            out.push_back(r);
        }
        return out;
    }

    static std::int64_t countOf(const vx::FileItem& file, const std::string& sql) {
        vx::SqlDatabase db;
        db.DatabaseFile(file);
        EXPECT_TRUE(db.Connect());
        auto rs = db.SQLSelect(sql);
        return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : -1;
    }

    // A folder of `n` empty files.
    fs::path bigFolder(const std::string& name, int n) {
        const fs::path p = dir / name;
        fs::create_directories(p);
        for (int i = 0; i < n; ++i)
            touch(p / ("f" + std::to_string(i)));
        return p;
    }

    vxtest::TempDir dir;
    std::unique_ptr<vx::app> application;
    std::shared_ptr<vxtest::MainWindowDouble> main;
};

// ---- rows of a fixture tree ---------------------------------------------------------


// Files, a hidden one, odd names, an empty folder, a subfolder and a link to the parent.
fs::path makeFixtureTree(const fs::path& docs) {
    fs::create_directories(docs / "Sub");
    fs::create_directories(docs / "empty");
    touch(docs / "a.txt", "hello");
    touch(docs / ".hidden");
    touch(docs / "Sub" / "b.txt", "xy");
    touch(docs / "O'Brien \"q\" 100%.txt");
    touch(docs / "line\nfeed.txt");
    touch(docs / "bad\xff.txt");
    fs::create_directory_symlink("..", docs / "link");  // a link to the parent folder: no loop
    return docs;
}

TEST_F(ListerTest, FixtureTreeGivesOneRowPerItemAndSecondListingGetsDiskTwo) {
    const fs::path docs = makeFixtureTree(dir / "Docs");

    const vx::FileItem cat = catalogue("cat.vrx");
    queue(docs);
    auto w = listOne();
    EXPECT_EQ(w->noOFitems().text(), "9 items");
    EXPECT_EQ(w->progresMeter().text(), "Finished - 9 records no problem");
    EXPECT_EQ(w->PushButton_cancel().caption(), "Close");
    EXPECT_EQ(vxtest::unnamedControls(*w), std::vector<std::string>{});
    EXPECT_EQ(w->control<vx::EditField>("disklabelfield").accessibleName(), "Disk name/label:");
    EXPECT_EQ(w->ml->journalOutcome, "wal");
    EXPECT_FALSE(fs::exists(dir / "cat.vrx-wal"));  // back to the rollback journal

    const std::string top = docs.string() + "/";
    const std::string sub = top + "Sub/";
    // ppath, name, itype, size, vis (disk 1 everywhere; sorted names, folders before their contents)
    const std::vector<Row> expected = {
        {top, ".hidden", 0, 1, 0, 0, 0, 0, " ", " "},
        {top, "a.txt", 0, 1, 5, 0, 0, 1, " ", " "},
        {top, "bad\xEF\xBF\xBD.txt", 0, 1, 0, 0, 0, 1, " ", " "},
        {top, "empty", 1, 1, 0, 0, 0, 1, " ", " "},
        {top, "line\nfeed.txt", 0, 1, 0, 0, 0, 1, " ", " "},
        {top, "link", 2, 1, 2, 0, 0, 1, " ", " "},
        {top, "O::/AP/::Brien ::/UV/::q::/UV/:: 100::/PE/::.txt", 0, 1, 0, 0, 0, 1, " ", " "},
        {top, "Sub", 1, 1, 0, 0, 0, 1, " ", " "},
        {sub, "b.txt", 0, 1, 2, 0, 0, 1, " ", " "},
    };
    const std::vector<Row> got = rows(cat);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(got[i].ppath, expected[i].ppath);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].itype, expected[i].itype);
        EXPECT_EQ(got[i].disk, 1);
        EXPECT_EQ(got[i].size, expected[i].size);
        EXPECT_EQ(got[i].vis, expected[i].vis);
        EXPECT_EQ(got[i].mt, " ");
        EXPECT_EQ(got[i].mc, " ");
        EXPECT_GT(got[i].dmd, 3.0e9);  // after 1999 on the 1904 scale
        EXPECT_GE(got[i].dcr, 0);
    }

    // The disk row: not escaped, divider "/", a folder.
    vx::SqlDatabase db;
    db.DatabaseFile(cat);
    ASSERT_TRUE(db.Connect());
    auto d = db.SQLSelect("SELECT * FROM disks");
    ASSERT_TRUE(d && !d->Eof());
    EXPECT_EQ(d->Field("disk").IntegerValue(), 1);
    EXPECT_EQ(d->Field("dname").StringValue(), "Docs");
    EXPECT_EQ(d->Field("dlabel").StringValue(), vx::Date().SQLDate() + " Docs");
    EXPECT_EQ(d->Field("dtype").IntegerValue(), 1);
    EXPECT_EQ(d->Field("dd").StringValue(), "/");
    EXPECT_EQ(d->Field("dpath").StringValue(), top);
    d.reset();
    db.Close();

    // Close, then list again into the same catalogue with an edited label.
    w->PushButton_cancel().push();
    EXPECT_TRUE(w->isClosed());
    queue(docs / "Sub");
    auto w2 = listOne(false);
    w2->disklabelfield().setText("  my 'label' ");
    w2->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w2); }));
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths WHERE disk=2"), 1);
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks WHERE disk=2 AND dlabel='  my ''label'' ' AND dname='Sub'"), 1);
}

// The listing walks what the count kept, or the tree itself when the count could not
// keep it: the rows are the same.
TEST_F(ListerTest, ListingWithAndWithoutWhatTheCountKeptWritesTheSameRows) {
    const fs::path docs = makeFixtureTree(dir / "Docs");
    for (int k = 0; k < 30; ++k)
        touch(docs / "Sub" / ("n" + std::to_string(k)), std::string(static_cast<std::size_t>(k), 'x'));
    std::vector<std::vector<Row>> listed;
    for (const std::size_t kept : {vx::xcounter::kMaxKeptItems, std::size_t{5}}) {
        SCOPED_TRACE(std::to_string(kept) + " items kept by the count");
        application->databases.clear();
        const vx::FileItem cat = catalogue("k" + std::to_string(kept) + ".vrx");
        queue(docs);
        auto w = listerW::showFor(main);
        w->mc->maxKeptItems = kept;  // before the count's first turn
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        EXPECT_EQ(w->mc->counted != nullptr, kept > 5);
        w->PushButton_ok().push();
        ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        EXPECT_EQ(w->progresMeter().text(), "Finished - 39 records no problem");
        listed.push_back(rows(cat));
        w->PushButton_cancel().push();
    }
    ASSERT_EQ(listed[0].size(), 39u);
    ASSERT_EQ(listed[1].size(), listed[0].size());
    for (std::size_t i = 0; i < listed[0].size(); ++i) {
        const Row& a = listed[0][i];
        const Row& b = listed[1][i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(std::tie(a.ppath, a.name, a.itype, a.disk, a.size, a.dcr, a.dmd, a.vis, a.mt, a.mc),
                  std::tie(b.ppath, b.name, b.itype, b.disk, b.size, b.dcr, b.dmd, b.vis, b.mt, b.mc));
    }
}

TEST_F(ListerTest, CatalogueWithoutOptionalColumnsGetsTheFourColumns) {
    const fs::path f = dir / "F";
    fs::create_directories(f);
    touch(f / "x");
    const vx::FileItem cat = catalogue("plain.vrx", false);
    queue(f);
    auto w = listOne(false);
    EXPECT_EQ(w->listerWinfo().text(), "0 > ");
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    const auto got = rows(cat);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "x");
    EXPECT_EQ(got[0].disk, 1);
}

// A chosen catalogue that cannot be read (a paths table without the name column, a file
// that is no database) is told in the database's words.
TEST_F(ListerTest, AChosenCatalogueThatCannotBeReadIsToldInTheDatabasesWords) {
    const fs::path f = dir / "F";
    fs::create_directories(f);
    touch(f / "x");
    const vx::FileItem bad = catalogue("bad.vrx", false);
    {
        vx::SqlDatabase db;
        db.DatabaseFile(bad);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("DROP TABLE paths; CREATE TABLE paths(ppath varchar, disk integer)"));
    }
    vxtest::writeFile(dir / "junk.vrx", "not a database");
    const std::pair<vx::FileItem, std::string> cases[] = {
        {bad, "bad.vrx: no such column: name"},
        {*vx::FileItem::forPath((dir / "junk.vrx").string()), "junk.vrx: file is not a database"},
    };
    for (const auto& [file, told] : cases) {
        SCOPED_TRACE(told);
        application->databases = {file};
        vx::DialogScript::start();
        vx::resetBeepCount();
        queue(f);
        auto w = listOne(false);
        ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
        EXPECT_EQ(vx::DialogScript::shown()[0].text, told);
        EXPECT_GE(vx::beepCount(), 1);
        EXPECT_EQ(w->listerWinfo().text(), "0 > ");
        w->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    }
}

// A listing that fails before it has stored any item (its catalogue damaged after it was
// chosen) takes its own disk row back; the disks listed before stay. When the catalogue
// refuses that too, the end text says so.
TEST_F(ListerTest, AListingThatStoresNoItemTakesItsDiskRowBack) {
    const fs::path f = dir / "F";
    fs::create_directories(f);
    touch(f / "x");
    touch(f / "y");
    const std::string noName = " - error while listing [code:0_?] - table paths has no column named name";
    struct Case {
        const char* label;
        std::vector<std::string> damage;
        std::string ending;  // after "Finished - 0 records"
        std::int64_t disks;  // left in the catalogue: the earlier one, and this listing's when it stays
    };
    const Case cases[] = {
        {"paths without name", {"ALTER TABLE paths DROP COLUMN name"}, noName, 1},
        {"paths without itype",
         {"ALTER TABLE paths DROP COLUMN itype"},
         " - error while listing [code:0_?] - table paths has no column named itype",
         1},
        {"the disk row kept by a trigger",
         {"ALTER TABLE paths DROP COLUMN name",
          "CREATE TRIGGER keep BEFORE DELETE ON disks BEGIN SELECT RAISE(ABORT, 'kept by a trigger'); END"},
         noName + " - its disk stays in the catalogue without items: kept by a trigger",
         2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        application->databases.clear();
        const vx::FileItem cat = catalogue("damaged" + std::to_string(n++) + ".vrx");
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("INSERT INTO disks VALUES (1, 'Earlier', 'Earlier', 1, '/', '/e')"));
        ASSERT_TRUE(db.SQLExecute("INSERT INTO paths VALUES ('/e/', 'kept', 0, 1, 0, 0, 0, 1, ' ', ' ')"));
        queue(f);
        auto w = listOne(false);
        for (const std::string& sql : c.damage)
            ASSERT_TRUE(db.SQLExecute(sql)) << db.ErrorMessage();
        db.Close();
        w->PushButton_ok().push();
        ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        EXPECT_EQ(w->progresMeter().text(), "Finished - 0 records" + c.ending);
        EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks"), c.disks);
        EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks WHERE disk = 1 AND dname = 'Earlier'"), 1);
        EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), 1);
        EXPECT_FALSE(application->dbaction);
        w->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    }
}

// A listing takes the number above the catalogue's highest, however large, and its items
// carry it; when the highest is the largest a disk number can be (as a whole number or a
// real as large) none is left: the listing ends with that cause in words and writes
// nothing.
TEST_F(ListerTest, ANewDiskTakesTheNumberAboveTheHighestHoweverLargeOrSaysNoneIsLeft) {
    const fs::path f = dir / "F";
    fs::create_directories(f);
    touch(f / "x");
    struct Case {
        const char* highest;              // the catalogue's disk, as SQL
        std::optional<std::int64_t> next;  // the listing's number; none: refused
    };
    const Case cases[] = {
        {"3000000005", 3000000006},
        {"9223372036854775806", INT64_MAX},
        {"9223372036854775807", std::nullopt},
        {"9.3e18", std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        application->databases.clear();
        const vx::FileItem cat = catalogue("high" + std::to_string(n++) + ".vrx");
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute(std::string("INSERT INTO disks VALUES (") + c.highest + ", 'Top', 'Top', 1, '/', '/t')"));
        db.Close();
        queue(f);
        auto w = listOne();
        if (c.next) {
            EXPECT_EQ(w->progresMeter().text(), "Finished - 1 record no problem");
            EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks WHERE disk = " + std::to_string(*c.next)), 1);
            EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths WHERE disk = " + std::to_string(*c.next)), 1);
        } else {
            EXPECT_EQ(w->progresMeter().text(), "Finished - 0 records - error while listing [code:0_?] - no disk "
                                                "number is left above the highest in the catalogue");
            EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks"), 1);
            EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), 0);
        }
        EXPECT_FALSE(application->dbaction);
        w->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    }
}

// What stops a listing before or while it writes is told in a box in plain words with its
// cause: no open catalogue to choose, an automatic work mode without its folder, no
// memory to start the log's copier or the walk's readers. Never the code's name for the
// place.
TEST_F(ListerTest, WhatStopsAListingIsToldInPlainWords) {
    const fs::path docs = makeFixtureTree(dir / "Docs");
    struct Case {
        const char* what;
        int memoryLacksAtStart;  // after OK, this thread start lacks memory (0: none)
        bool periodicWithoutFolder;
        bool noCatalogue;
        std::string told;
    };
    const Case cases[] = {
        {"no catalogue open", 0, false, true,
         "No database is open to list into. Open a database or make a new one first."},
        {"periodic without its folder", 0, true, false, listerW::txt_nodbfolder()},
        {"the log's copier", 1, false, false, "Opening the database to list into failed: not enough memory"},
        {"the walk's reader", 2, false, false, "Listing the disk failed: not enough memory"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        application->databases.clear();
        if (!c.noCatalogue)
            catalogue(std::to_string(++n) + ".vrx");
        auto& s = vx::gfs::state();
        s.PPdbFrequency = c.periodicWithoutFolder ? "day" : "";
        s.PPdbTarget.reset();
        vx::DialogScript::start();
        vx::resetBeepCount();
        queue(docs);
        auto w = listerW::showFor(main);
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        if (c.memoryLacksAtStart > 0) {
            int k = 0;
            vxtest::ThreadStartCheck lacking([&] {
                if (++k == c.memoryLacksAtStart)
                    throw std::bad_alloc();
            });
            w->PushButton_ok().push();
            ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        }
        ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
        EXPECT_EQ(vx::DialogScript::shown()[0].text, c.told);
        EXPECT_GE(vx::beepCount(), 1);
        EXPECT_FALSE(application->dbaction);
        if (w->ml)
            w->ml->stoper = true;
        ASSERT_TRUE(waitFor([&] { return !w->threadsRunning(); }));
        vx::gfs::clearDroppedItems();
        w->loopOrEnd(true);
        ASSERT_TRUE(w->isClosed());
    }
}

// ---- final texts ---------------------------------------------------------------------

TEST_F(ListerTest, FinalTextOfCompleteStoppedAndFailingRuns) {
    enum Kind { Complete, Stopped, ReadOnly };
    struct Case {
        Kind kind;
        const char* what;
        std::string expectedEnding;  // after "Finished - N records"
        std::string caption;
    };
    const std::vector<Case> cases = {
        {Complete, "c.vrx", " no problem", "Close"},
        {Stopped, "s.vrx", " - User canceled", "Cancel"},
        {ReadOnly, "r.vrx", " - error while listing [code:0_?] - attempt to write a readonly database", "Cancel"},
    };
    const fs::path tree = bigFolder("Many", 4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        application->databases.clear();
        const vx::FileItem cat = catalogue(c.what);
        const bool readOnly = c.kind == ReadOnly;
        std::optional<vxtest::WriteProtect> lock;
        std::optional<vxtest::ObeyPermissionBits> obey;
        if (readOnly) {
            lock.emplace(cat.NativePath());
            if (!lock->ok()) {
                // Root: a file without write permission is read-only once the override is off.
                fs::permissions(cat.NativePath(), fs::perms::owner_read);
                if (!obey.emplace().ok()) {
                    std::cout << "read-only case skipped: " << vxtest::WriteProtect::kSkipReason << "\n";
                    continue;
                }
            }
        }
        queue(tree);
        auto w = listOne(false);
        w->Timer1.setPeriod(60000);
        vxtest::TimeSlice slice(std::chrono::microseconds(300));
        w->PushButton_ok().push();
        std::int32_t atCancel = -1;
        if (c.kind == Stopped) {
            ASSERT_TRUE(waitFor([&] { return w->ml->totalita > 10; }));
            w->PushButton_cancel().push();
            atCancel = w->ml->totalita;
            EXPECT_EQ(w->progresMeter().text(), "Finished - " + std::to_string(atCancel) + " records - User canceled");
            EXPECT_FALSE(application->dbaction);
        }
        ASSERT_TRUE(waitFor([&] { return !w->ml->running(); }));
        slice.restore();
        const std::int32_t n = w->ml->totalita;
        EXPECT_EQ(w->progresMeter().text(), "Finished - " + std::to_string(n) + " records" + c.expectedEnding);
        EXPECT_EQ(w->PushButton_cancel().caption(), c.caption);
        EXPECT_FALSE(w->listing);
        EXPECT_FALSE(application->dbaction);
        EXPECT_EQ(vx::gfs::state().droppedItems.size(), 1u);
        // An end that tells of a failure waits for the user; the others close by themselves.
        EXPECT_EQ(w->Timer1.active(), c.kind != ReadOnly);
        if (readOnly) {
            obey.reset();
            lock.reset();
            EXPECT_EQ(n, 0);
            EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks"), 0);
        } else {
            // Every row counted is stored; a stop writes nothing after the Cancel.
            EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), n);
            EXPECT_EQ(n, atCancel >= 0 ? atCancel : 4000);
        }
        w->Timer1.setPeriod(10);
        w->Timer1.setMode(vx::Timer::Mode::Single);
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
        EXPECT_FALSE(vx::gfs::state().wListerInAction);
    }
}

TEST_F(ListerTest, EndingTheApplicationStopsTheListingAsCancelDoesAndKeepsItsRows) {
    const vx::FileItem cat = catalogue("t.vrx");
    queue(bigFolder("Many", 4000));
    auto w = listOne(false);
    w->Timer1.setPeriod(60000);
    vxtest::TimeSlice slice(std::chrono::microseconds(300));
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return w->ml->totalita > 10; }));
    w->stopWork();
    const std::int32_t atStop = w->ml->totalita;
    EXPECT_EQ(w->progresMeter().text(), "Finished - " + std::to_string(atStop) + " records - User canceled");
    EXPECT_FALSE(application->dbaction);
    ASSERT_TRUE(waitFor([&] { return !w->ml->running(); }));
    slice.restore();
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), atStop);
}

// The busy flags belong to every job holding them: a search (worker flag) or a record
// deletion (database flag) that ends while the listing runs leaves both raised, so File >
// Quit still beeps and the last window's close is still refused; the listing's end and the
// window's close lower them.
TEST_F(ListerTest, JobsEndingDuringTheListingLeaveItsBusyFlagsRaised) {
    const vx::FileItem cat = catalogue("busy.vrx");
    const vx::FileItem other = catalogue("other.vrx");
    queue(bigFolder("Many", 2000));
    auto w = listOne(false);
    w->Timer1.setPeriod(60000);
    vxtest::TimeSlice slice(std::chrono::microseconds(300));
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return w->ml->totalita > 10; }));
    w->ml->Suspend();  // the listing stays under way for as long as the checks take
    ASSERT_TRUE(w->ml->running());

    { const vx::WorkerFlag search; }  // a search or browse that started and ended meanwhile
    auto deletion = std::make_shared<vx::RecordDeleter>(other);
    deletion->start();
    ASSERT_TRUE(waitFor([&] { return !deletion->running(); }));

    EXPECT_TRUE(vx::gfs::state().wListerInAction);
    EXPECT_TRUE(application->dbaction);
    vx::resetBeepCount();
    application->_FileQuit_Action();
    EXPECT_EQ(vx::beepCount(), 1);
    EXPECT_TRUE(application->Event_CancelClose());
    EXPECT_EQ(vx::beepCount(), 2);
    EXPECT_FALSE(application->closing());

    w->ml->Resume();
    slice.restore();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_EQ(w->progresMeter().text(), "Finished - 2000 records no problem");
    EXPECT_FALSE(application->dbaction);
    EXPECT_TRUE(vx::gfs::state().wListerInAction);  // the window is still open
    w->Timer1.setPeriod(10);
    w->Timer1.setMode(vx::Timer::Mode::Single);
    ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
}

// ---- work modes -------------------------------------------------------------------------

TEST(ListerNames, OneToOneTakesTheFirstFreeName) {
    vxtest::TempDir d;
    const auto folder = *vx::FileItem::forPath(d.str());
    struct Case {
        std::vector<std::string> taken;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "Photos.vrx"},
        {{"Photos.vrx"}, "Photos001.vrx"},
        {{"Photos.vrx", "Photos001.vrx"}, "Photos002.vrx"},
        {{"Photos.vrx", "Photos002.vrx"}, "Photos001.vrx"},
    };
    for (const Case& c : cases) {
        for (const auto& t : c.taken)
            touch(d / t);
        EXPECT_EQ(listerW::oneToOneTarget(folder, "Photos")->Name(), c.expected);
        for (const auto& t : c.taken)
            fs::remove(d / t);
    }
    // All of 001 to 999 taken: 1000, untested.
    touch(d / "P.vrx");
    for (int i = 1; i <= 999; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "P%03d.vrx", i);
        touch(d / n);
    }
    EXPECT_EQ(listerW::oneToOneTarget(folder, "P")->Name(), "P1000.vrx");
}

TEST(ListerNames, PeriodicNamesForFixedDates) {
    struct Case {
        vx::DateParts day;
        std::string frequency, expected;
    };
    const std::vector<Case> cases = {
        {{2026, 3, 12}, "year", "2026.vrx"},
        {{2026, 3, 12}, "anything", "2026.vrx"},
        {{2026, 3, 12}, "month", "2026-03.vrx"},
        {{2026, 3, 12}, "day", "2026-03-12.vrx"},
        {{2026, 3, 12}, "week", "2026-w11.vrx"},
        {{2026, 1, 1}, "week", "2026-w01.vrx"},   // a Thursday
        {{2026, 1, 4}, "week", "2026-w01.vrx"},   // Sunday: same week
        {{2026, 1, 5}, "week", "2026-w02.vrx"},   // Monday starts week 2
        {{2026, 12, 31}, "week", "2026-w53.vrx"}, // never week 1 of the next year
        {{2024, 1, 1}, "week", "2024-w01.vrx"},   // a Monday
        {{2024, 1, 7}, "week", "2024-w01.vrx"},
        {{2024, 1, 8}, "week", "2024-w02.vrx"},
        {{2023, 1, 1}, "week", "2023-w01.vrx"},   // a Sunday: week 1 is one day long
        {{2023, 1, 2}, "week", "2023-w02.vrx"},
        {{2026, 3, 12}, "Day", "2026.vrx"},       // the words compare exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(listerW::periodicName(c.frequency, vx::Date(c.day)), c.expected) << c.frequency;
}

TEST_F(ListerTest, OneToOneCreatesTheNextFreeCatalogueAndListsWithoutOk) {
    const fs::path photos = dir / "Photos";
    fs::create_directories(photos);
    touch(photos / "p.jpg", "jpg");
    const fs::path target = dir / "dbs";
    fs::create_directories(target);
    touch(target / "Photos.vrx");
    touch(target / "Photos001.vrx");
    auto& s = vx::gfs::state();
    s.PPoneToOne = true;
    s.PPdbTarget = vx::FileItem::forPath(target.string());
    queue(photos);
    auto w = listerW::showFor(main);
    EXPECT_FALSE(w->dbsSelectc().visible());
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_FALSE(w->PushButton_ok().visible());
    const auto made = vx::FileItem::forPath((target / "Photos002.vrx").string());
    ASSERT_TRUE(made->Exists());
    ASSERT_EQ(application->databases.size(), 1u);
    EXPECT_EQ(application->databases[0].NativePath(), made->NativePath());
    const auto got = rows(*made);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size, 3);
    EXPECT_EQ(w->progresMeter().text(), "Finished - 1 record no problem");
}

TEST_F(ListerTest, OneToOneNeverListsIntoSomeoneElsesCatalogueWhenNoNameIsFree) {
    const fs::path target = dir / "dbs";
    fs::create_directories(target);
    // P.vrx and P001 to P999 taken, and P1000.vrx is another catalogue with its own disk.
    touch(target / "P.vrx");
    for (int i = 1; i <= 999; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "P%03d.vrx", i);
        touch(target / n);
    }
    const vx::FileItem theirs = catalogue("dbs/P1000.vrx");
    {
        vx::SqlDatabase db;
        db.DatabaseFile(theirs);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("insert into disks(disk, dname) values(1, 'theirs')"));
    }
    application->databases.clear();
    const fs::path p = dir / "P", q = dir / "Q";
    fs::create_directories(p);
    fs::create_directories(q);
    touch(p / "p.jpg");
    touch(q / "q.jpg");
    auto& s = vx::gfs::state();
    s.PPoneToOne = true;
    s.PPdbTarget = vx::FileItem::forPath(target.string());
    queue(q);
    queue(p);
    auto w = listerW::showFor(main);
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_EQ(w->droppedItem->Name(), "P");
    EXPECT_EQ(w->progresMeter().text(),
              "Finished - 0 records - error while listing [code:0_?] - the database file already exists");
    EXPECT_EQ(countOf(theirs, "SELECT COUNT(*) FROM disks"), 1);
    EXPECT_EQ(countOf(theirs, "SELECT COUNT(*) FROM paths"), 0);
    EXPECT_TRUE(application->databases.empty());
    EXPECT_FALSE(application->dbaction);
    // The queue goes on with Q.
    EXPECT_EQ(w->PushButton_cancel().caption(), "Next");
    w->PushButton_cancel().push();
    ASSERT_TRUE(waitFor([&] { return w->droppedItem->Name() == "Q" && listingEnded(*w); }));
    EXPECT_EQ(w->progresMeter().text(), "Finished - 1 record no problem");
    EXPECT_EQ(countOf(*vx::FileItem::forPath((target / "Q.vrx").string()), "SELECT COUNT(*) FROM paths"), 1);
}

TEST_F(ListerTest, PeriodicReusesTodaysCatalogueAndSkipsCatalogueNamedItems) {
    const fs::path f = dir / "F";
    fs::create_directories(f / "g.vrx");
    touch(f / "g.vrx" / "inside");
    touch(f / "x");
    const fs::path target = dir / "dbs";
    fs::create_directories(target);
    auto& s = vx::gfs::state();
    s.PPdbFrequency = "day";
    s.PPdbTarget = vx::FileItem::forPath(target.string());
    const vx::FileItem cat = catalogue("unused.vrx");  // Periodic needs an open catalogue
    const auto today = vx::FileItem::forPath((target / listerW::periodicName("day", vx::Date())).string());
    for (int i = 0; i < 2; ++i) {
        queue(f);
        auto w = listerW::showFor(main);
        ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        w->loopOrEnd(true);
    }
    EXPECT_EQ(countOf(*today, "SELECT COUNT(*) FROM disks"), 2);
    EXPECT_EQ(application->databases.size(), 2u);  // created once, added once

    // A folder named like a catalogue is counted but not listed.
    queue(f / "g.vrx");
    auto w = listerW::showFor(main);
    ASSERT_TRUE(waitFor([&] { return !w->counting; }));
    EXPECT_EQ(w->noOFitems().text(), "1 item");
    EXPECT_FALSE(w->listing);
    EXPECT_FALSE(application->dbaction);
    EXPECT_EQ(w->PagePanel1().value(), 0);
}

TEST_F(ListerTest, OneToOneWithoutDatabaseFolderRefusesToStart) {
    // A folder that is not there, and a link to one.
    fs::create_directory_symlink(dir / "gone", dir / "link");
    for (const char* name : {"missing", "link"}) {
        SCOPED_TRACE(name);
        vx::DialogScript::start();
        vx::gfs::state().PPoneToOne = true;
        vx::gfs::state().PPdbTarget = vx::FileItem::forPath((dir / name).string());
        queue(dir.path());
        auto w = listerW::showFor(main);
        ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
        EXPECT_EQ(vx::DialogScript::shown()[0].text, listerW::txt_nodbfolder());
        EXPECT_FALSE(w->counting);
        EXPECT_TRUE(vx::gfs::state().wListerInAction);
        w->PushButton_cancel().push();
        EXPECT_TRUE(w->isClosed());
        EXPECT_EQ(vx::gfs::state().droppedItems.size(), 1u);
        EXPECT_FALSE(vx::gfs::state().wListerInAction);
    }
}

// ---- queue flow ---------------------------------------------------------------------------

TEST_F(ListerTest, AutomaticModesTellAMissingFromALockedDatabaseFolder) {
    auto& s = vx::gfs::state();
    const vx::FileItem cat = catalogue("open.vrx");  // Periodic needs an open catalogue
    fs::create_directory(dir / "F");
    touch(dir / "F" / "x");

    // Periodic into a folder that is not there: said so, not called locked.
    s.PPdbFrequency = "day";
    s.PPdbTarget = vx::FileItem::forPath((dir / "missing").string());
    queue(dir / "F");
    {
        auto w = listerW::showFor(main);
        ASSERT_TRUE(waitFor([&] { return !w->counting && !(w->ml && w->ml->running()); }));
        ASSERT_GE(vx::DialogScript::shown().size(), 1u);
        EXPECT_EQ(vx::DialogScript::shown()[0].text, "Destination you've set doesn't exist and cannot be written");
        EXPECT_FALSE(fs::exists(dir / "missing"));
        for (int i = 0; i < 3 && !w->isClosed(); ++i)
            w->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    }

    // One catalogue per listing into a folder nobody may write, root included.
    s.PPdbFrequency.clear();
    s.PPoneToOne = true;
    fs::create_directory(dir / "locked");
    s.PPdbTarget = vx::FileItem::forPath((dir / "locked").string());
    vxtest::WriteProtect lock(dir / "locked");
    if (!lock.ok())
        GTEST_SKIP() << vxtest::WriteProtect::kSkipReason;
    vx::DialogScript::start();
    queue(dir / "F");
    auto w = listerW::showFor(main);
    ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
    EXPECT_EQ(vx::DialogScript::shown()[0].text,
              "i couln't start to create database, because target folder for databases is locked - open "
              "preferences window to change it");
    EXPECT_FALSE(w->counting);
    w->PushButton_cancel().push();
    EXPECT_TRUE(w->isClosed());
}

TEST_F(ListerTest, QueueListsNewestFirstThenNextThenCloses) {
    const fs::path a = dir / "A", b = dir / "B";
    fs::create_directories(a);
    fs::create_directories(b);
    touch(a / "a1");
    touch(a / "a2");
    touch(b / "b1");
    // Next pressed, or the window closed from its title bar, which acts as Next too.
    for (const bool byWindowManager : {false, true}) {
        SCOPED_TRACE(byWindowManager ? "window-manager close" : "Next button");
        application->databases.clear();
        const vx::FileItem cat = catalogue(byWindowManager ? "q2.vrx" : "q1.vrx");
        queue(a);
        queue(b);
        const int refreshes = main->refreshes;

        auto w = listOne();
        EXPECT_EQ(w->launcher.lock(), main);
        EXPECT_EQ(w->droppedItem->Name(), "B");
        EXPECT_TRUE(w->ButCloseIsNext);
        EXPECT_EQ(w->PushButton_cancel().caption(), "Next");
        EXPECT_FALSE(w->progresMeter().visible());
        EXPECT_EQ(vx::gfs::state().droppedItems.size(), 2u);  // placeholder and A
        w->Timer1.setPeriod(50);

        if (byWindowManager)
            EXPECT_EQ(w->close(), vx::CloseResult::Refused);  // A at once; the window stays
        else
            w->PushButton_cancel().push();
        EXPECT_FALSE(w->isClosed());
        EXPECT_FALSE(w->Timer1.active());
        EXPECT_EQ(w->PushButton_cancel().caption(), "Cancel");
        EXPECT_EQ(w->PagePanel1().value(), 0);
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        EXPECT_EQ(w->droppedItem->Name(), "A");
        EXPECT_EQ(w->noOFitems().text(), "2 items");
        w->PushButton_ok().push();
        ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        EXPECT_EQ(w->PushButton_cancel().caption(), "Close");
        EXPECT_EQ(w->progresMeter().text(), "Finished - 2 records no problem");

        // The shortened timer closes the window.
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }, 10));
        EXPECT_FALSE(listerW::existing());
        EXPECT_FALSE(vx::gfs::state().wListerInAction);
        EXPECT_GT(main->refreshes, refreshes);
        EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks WHERE disk=1 AND dname='B'"), 1);
        EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks WHERE disk=2 AND dname='A'"), 1);
        EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), 3);
    }
}

TEST_F(ListerTest, ItemQueuedDuringListingWaitsItsTurn) {
    const fs::path a = bigFolder("A", 2000);
    const fs::path b = dir / "B";
    fs::create_directories(b);
    touch(b / "b1");
    catalogue("q.vrx");
    queue(a);
    auto w = listOne(false);
    vxtest::TimeSlice slice(std::chrono::microseconds(300));
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return w->ml->totalita > 0; }));
    queue(b);
    EXPECT_EQ(listerW::showFor(main), w);  // already open: only brought forward
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_EQ(w->PushButton_cancel().caption(), "Next");
    ASSERT_EQ(vx::gfs::state().droppedItems.size(), 2u);
    EXPECT_EQ(vx::gfs::state().droppedItems[1]->Name(), "B");
}

TEST_F(ListerTest, TheBusyMessageGivesTheKeyboardBackToTheListerWindow) {
    const fs::path a = dir / "A", b = dir / "B";
    fs::create_directories(a);
    fs::create_directories(b);
    touch(a / "a1");
    catalogue("c.vrx");
    queue(a);
    auto w = listOne(false);  // the count is done, OK waits
    QWidget* frame = vx::detail::frameWidget(*w);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == frame; }, 10));

    // A second start asks for another folder: the box is shown over the lister window,
    // and the user answers it.
    vx::DialogScript::stop();
    vx::DialogScript::useRealDialogs(true);
    QString said;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(10);
    application->Event_OpenDocument(*vx::FileItem::forPath(b.string()));
    answer.stop();
    vx::DialogScript::useRealDialogs(false);
    EXPECT_EQ(said, "Do not disturb, I'm listing.");

    // The keyboard is the lister window's again: Return presses its OK.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == frame; }, 10));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(frame->isAncestorOf(focus)) << focus->objectName().toStdString();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(focus, &press);
    EXPECT_TRUE(waitFor([&] { return listingEnded(*w); }));
}

// Return presses the button the keyboard is on: Close at the end of a listing (OK, the
// default button, is hidden then), Cancel while the window waits on nothing to list.
TEST_F(ListerTest, ReturnPressesTheFocusedCloseOrCancel) {
    const fs::path full = dir / "A", empty = dir / "E";
    fs::create_directories(full);
    fs::create_directories(empty);
    touch(full / "a1");
    catalogue("c.vrx");
    auto pressReturn = [] {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(focus, &release);
    };

    queue(full);
    auto w = listOne(false);
    QWidget* frame = vx::detail::frameWidget(*w);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == frame; }, 10));
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    ASSERT_EQ(w->PushButton_cancel().caption(), "Close");
    EXPECT_TRUE(w->PushButton_cancel().hasFocus());
    pressReturn();
    EXPECT_TRUE(w->isClosed());  // at once, not by the timer

    queue(empty);
    w = listerW::showFor(main);
    ASSERT_TRUE(waitFor([&] { return !w->counting; }));
    frame = vx::detail::frameWidget(*w);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == frame; }, 10));
    EXPECT_FALSE(w->PushButton_ok().visible());
    w->PushButton_cancel().setFocus();
    pressReturn();
    EXPECT_TRUE(w->isClosed());
}

// ---- Cancel ---------------------------------------------------------------------------------

TEST_F(ListerTest, CancelOrEscapeDuringTheCountStopsIt) {
    const fs::path tree = bigFolder("Many", 3000);
    catalogue("c.vrx");
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        queue(tree);
        vxtest::TimeSlice slice(std::chrono::microseconds(100));
        auto w = listerW::showFor(main);
        ASSERT_TRUE(waitFor([&] { return vx::gfs::state().ftotal > 10; }));
        ASSERT_TRUE(w->counting);
        if (escape)
            vx::Keyboard::simulateKey(vx::Keyboard::kEscape, true);
        else
            w->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        vx::Keyboard::clearSimulatedKeys();
        slice.restore();
        EXPECT_EQ(w->noOFitems().text(), "User canceled");
        EXPECT_LT(vx::gfs::state().ftotal, 3000);
        EXPECT_FALSE(application->dbaction);
        EXPECT_FALSE(w->PushButton_ok().visible());
        EXPECT_FALSE(w->isClosed());
        w->PushButton_cancel().push();
        EXPECT_TRUE(w->isClosed());
        EXPECT_EQ(vx::gfs::state().droppedItems.size(), 1u);
    }
}

TEST_F(ListerTest, SecondCancelWhileTheListingEndsClosesOnlyAfterTheThread) {
    const fs::path tree = bigFolder("Many", 3000);
    const vx::FileItem cat = catalogue("c.vrx");
    queue(tree);
    auto w = listOne(false);
    vxtest::TimeSlice slice(std::chrono::microseconds(300));
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return w->ml->totalita > 10; }));
    EXPECT_EQ(w->close(), vx::CloseResult::Refused);  // a window-manager close is refused while the thread runs
    w->PushButton_cancel().push();
    w->PushButton_cancel().push();  // while the thread is still ending
    EXPECT_FALSE(w->isClosed());
    EXPECT_TRUE(w->ml->running());
    auto thread = w->ml;
    ASSERT_TRUE(waitFor([&] { return w->isClosed(); }, 10));
    EXPECT_FALSE(thread->running());
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), thread->totalita);
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
}

// ---- bad input ---------------------------------------------------------------------------------

TEST_F(ListerTest, ReaderHoldingTheCatalogueDelaysCommitsButLosesNothing) {
    const fs::path tree = bigFolder("Many", 3000);
    const vx::FileItem cat = catalogue("busy.vrx");
    // Another connection in the middle of reading: the catalogue cannot switch to the
    // write-ahead log, so the listing's commits find it busy until the reader lets go.
    auto reader = std::make_unique<vx::SqlDatabase>();
    reader->DatabaseFile(cat);
    ASSERT_TRUE(reader->Connect());
    ASSERT_TRUE(reader->SQLExecute("INSERT INTO disks(disk) VALUES(7); INSERT INTO disks(disk) VALUES(8)"));
    auto open = reader->SQLSelect("SELECT * FROM disks");
    ASSERT_TRUE(open && !open->Eof());
    vx::Timer release;
    release.setPeriod(400);
    release.Action = [&] {
        open.reset();
        reader.reset();
    };
    queue(tree);
    auto w = listOne(false);
    vxtest::TimeSlice slice(std::chrono::microseconds(500));
    w->PushButton_ok().push();
    release.setMode(vx::Timer::Mode::Single);
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_EQ(w->progresMeter().text(), "Finished - 3000 records no problem");
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths WHERE disk=9"), 3000);
}

TEST_F(ListerTest, ReaderAtTheEndKeepsTheCatalogueInWalMode) {
    const fs::path tree = bigFolder("Some", 200);
    const vx::FileItem cat = catalogue("wal.vrx");
    queue(tree);
    auto w = listOne(false);
    // Connected while the listing runs (after its switch to the log): never in the way.
    vx::SqlDatabase reader;
    reader.DatabaseFile(cat);
    ASSERT_TRUE(reader.Connect());
    vxtest::TimeSlice slice(std::chrono::microseconds(300));
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return w->ml->totalita > 0; }));
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks"), 1);  // committed before the walk
    auto rs = reader.SQLSelect("SELECT COUNT(*) FROM paths");
    ASSERT_TRUE(rs != nullptr);
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    rs.reset();
    EXPECT_EQ(w->progresMeter().text(), "Finished - 200 records no problem");
    EXPECT_EQ(w->ml->journalOutcome, "wal-kept");
    reader.Close();
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), 200);
}

// The session's browse index of a catalogue keeps a connection to it; read while the
// listing runs in the log, it must not keep the catalogue in WAL mode after the end.
TEST_F(ListerTest, BrowseIndexReadDuringTheListingLetsTheCatalogueLeaveWalMode) {
    const fs::path tree = bigFolder("Some", 2000);
    const vx::FileItem cat = catalogue("browsed.vrx");
    queue(tree);
    auto w = listOne(false);
    vxtest::TimeSlice slice(std::chrono::microseconds(300));
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return w->ml->totalita > 0; }));
    // The listing's fiber runs only from the event loop: waiting here without it holds the
    // listing where it is while the index is read on its own thread, however late a busy
    // machine gives that thread the processor.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool read = false;
    while (!(read = application->browseIndexes().ready(cat.NativePath()) != nullptr) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(read);
    ASSERT_FALSE(listingEnded(*w));  // the index was read in the log
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_EQ(w->progresMeter().text(), "Finished - 2000 records no problem");
    EXPECT_EQ(w->ml->journalOutcome, "wal");
    EXPECT_FALSE(fs::exists(dir / "browsed.vrx-wal"));
}

TEST_F(ListerTest, VanishedTargetEndsAsAnErrorWithItsEndSteps) {
    const fs::path f = dir / "F";
    fs::create_directories(f);
    touch(f / "x");
    const vx::FileItem cat = catalogue("gone.vrx");
    queue(f);
    auto w = listOne(false);
    fs::remove(cat.NativePath());
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_EQ(w->progresMeter().text(),
              "Finished - 0 records - error while listing [code:0_?] - unable to open database file");
    EXPECT_FALSE(fs::exists(cat.NativePath()));  // never created by the listing
    EXPECT_FALSE(application->dbaction);
    EXPECT_FALSE(w->Timer1.active());  // the error stays on screen until the user closes
}

TEST_F(ListerTest, FoldersDeeperThanTheBoundEndWithOverflow) {
    const fs::path top = dir / "Deep";
    fs::create_directories(top);
    // Too long a path for one call: made one level at a time from inside.
    const fs::path cwd = fs::current_path();
    fs::current_path(top);
    for (int i = 0; i < vx::xlister::kMaxDepth + 1; ++i) {
        fs::create_directory("d");
        fs::current_path("d");
    }
    fs::current_path(cwd);
    const vx::FileItem cat = catalogue("deep.vrx");
    queue(top);
    auto w = listOne();
    EXPECT_EQ(w->progresMeter().text(), "Finished - 1000 records - error while listing [code:2_overflow]");
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), 1000);
}

// Makes `levels` folders named `name`, each inside the one before, from inside (the path
// soon grows too long for one call), with a file "file" in each when `withFiles`.
void makeChain(const fs::path& top, const std::string& name, int levels, bool withFiles) {
    fs::create_directories(top);
    const fs::path cwd = fs::current_path();
    fs::current_path(top);
    for (int i = 0; i < levels; ++i) {
        fs::create_directory(name);
        fs::current_path(name);
        if (withFiles)
            touch("file", "x");
    }
    fs::current_path(cwd);
}

// Nothing is left out without a word: items whose paths are far longer than one system
// call takes are listed like any other, up to the depth bound; a folder that can be read
// but not entered gives its items' names and kinds, and it and what lies out of reach
// below it are named at the end. Both walks, over what the count kept and their own.
TEST_F(ListerTest, LongPathsAndFoldersNotToBeEnteredLeaveNothingOutUntold) {
    const fs::path wide = dir / "Wide";  // 75 levels of 62-byte names: about 4,700 bytes deep
    makeChain(wide, std::string(62, 'n'), 75, true);
    const fs::path chain = dir / "Chain";  // 1,005 levels: past the depth bound
    makeChain(chain, "level", 1005, true);
    // Too deep for the test folder's own clean-up, which names each path whole.
    struct RemoveDeep {
        std::vector<fs::path> trees;
        ~RemoveDeep() {
            for (const fs::path& p : trees)
                EXPECT_EQ(std::system(("rm -rf '" + p.string() + "'").c_str()), 0);
        }
    } removeDeep{{wide, chain}};
    const fs::path shut = dir / "Shut";  // as `chmod -R 644 Shut/docs` leaves it
    fs::create_directories(shut / "docs" / "sub");
    touch(shut / "docs" / "f1.txt", "1");
    touch(shut / "docs" / "sub" / "g.txt", "2");
    fs::create_directory_symlink("sub", shut / "docs" / "link");
    for (const fs::path& p : {shut / "docs" / "sub", shut / "docs"})
        fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    std::string deepest;  // the stored parent path of Wide's deepest file
    for (int i = 0; i < 75; ++i)
        deepest += std::string(62, 'n') + "/";
    const std::string docs = shut.string() + "/docs";
    struct Case {
        fs::path tree;
        std::size_t rows;
        std::string ending;   // after "Finished - N records"
        std::string count;    // the count's text
    };
    const Case cases[] = {
        {wide, 150, " no problem", "150 items"},
        {chain, 1999, " - error while listing [code:2_overflow]", "1999 items"},
        {shut, 4, " - 2 folders could not be read: " + docs + ", " + docs + "/sub", "4 items"},
        {shut / "docs", 3, " - 2 folders could not be read: " + docs + "/, " + docs + "/sub", "3 items"},
    };
    vxtest::ObeyPermissionBits obey;
    ASSERT_TRUE(obey.ok());
    for (const Case& c : cases) {
        for (const std::size_t kept : {vx::xcounter::kMaxKeptItems, std::size_t{0}}) {
            SCOPED_TRACE(c.tree.filename().string() + " kept " + std::to_string(kept));
            application->databases.clear();
            const vx::FileItem cat = catalogue(c.tree.filename().string() + std::to_string(kept) + ".vrx");
            queue(c.tree);
            auto w = listerW::showFor(main);
            w->mc->maxKeptItems = kept;
            ASSERT_TRUE(waitFor([&] { return !w->counting; }));
            EXPECT_EQ(w->noOFitems().text(), c.count);
            w->PushButton_ok().push();
            ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
            EXPECT_EQ(w->progresMeter().text(), "Finished - " + std::to_string(c.rows) + " records" + c.ending);
            const std::vector<Row> got = rows(cat);
            ASSERT_EQ(got.size(), c.rows);
            if (c.tree == wide) {
                EXPECT_EQ(got.back().ppath, wide.string() + "/" + deepest);
                EXPECT_EQ(got.back().name, "file");
                EXPECT_EQ(got.back().size, 1);
                EXPECT_GT(got.back().dmd, 3.0e9);
            } else if (c.tree == shut) {
                // What the folder entries tell: names and kinds, no sizes or dates.
                const std::string top = shut.string() + "/";
                const std::vector<std::tuple<std::string, std::string, int>> expected = {
                    {top, "docs", 1}, {docs + "/", "f1.txt", 0}, {docs + "/", "link", 2}, {docs + "/", "sub", 1}};
                for (std::size_t i = 0; i < got.size(); ++i) {
                    EXPECT_EQ(std::tie(got[i].ppath, got[i].name, got[i].itype), expected[i]);
                    if (i > 0) {
                        EXPECT_EQ(std::tie(got[i].size, got[i].dmd), std::make_tuple(0.0, 0.0)) << got[i].name;
                    }
                }
            }
            w->PushButton_cancel().push();
        }
    }
}

// Past what the count keeps, the readers take the folders from the tree in walk order:
// rows, their order and the depth bound's ending are those of the kept walk, across
// folders nested three deep whose items straddle the readers' stretches.
TEST_F(ListerTest, ListingPastWhatTheCountKeepsReadsTheTreeInWalkOrder) {
    const fs::path mixed = dir / "Mixed";
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 9; ++b) {
            const fs::path leaf = mixed / ("A" + std::to_string(a)) / ("b" + std::to_string(b));
            fs::create_directories(leaf / "inner");
            for (int f = 0; f < 37; ++f)
                touch(leaf / ("f" + std::to_string(f)), std::string(static_cast<std::size_t>(f % 5), 'x'));
            touch(leaf / "inner" / "deepest");
        }
    fs::create_directory_symlink("..", mixed / "A0" / "up");
    fs::create_directories(mixed / "A3" / "empty");
    const fs::path deep = dir / "Deep";
    fs::create_directories(deep);
    const fs::path cwd = fs::current_path();
    fs::current_path(deep);
    for (int i = 0; i < vx::xlister::kMaxDepth + 1; ++i) {
        fs::create_directory("d");
        fs::current_path("d");
    }
    fs::current_path(cwd);

    struct Case {
        fs::path tree;
        std::string ending;  // after "Finished - N records"
    };
    for (const Case& c : {Case{mixed, " no problem"}, Case{deep, " - error while listing [code:2_overflow]"}}) {
        std::vector<std::vector<Row>> listed;
        for (const std::size_t kept : {vx::xcounter::kMaxKeptItems, std::size_t{0}}) {
            SCOPED_TRACE(c.tree.filename().string() + " kept " + std::to_string(kept));
            application->databases.clear();
            const vx::FileItem cat = catalogue(c.tree.filename().string() + std::to_string(kept) + ".vrx");
            queue(c.tree);
            auto w = listerW::showFor(main);
            w->mc->maxKeptItems = kept;
            ASSERT_TRUE(waitFor([&] { return !w->counting; }));
            EXPECT_EQ(w->mc->counted == nullptr, kept == 0);
            w->PushButton_ok().push();
            ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
            listed.push_back(rows(cat));
            EXPECT_EQ(w->progresMeter().text(),
                      "Finished - " + std::to_string(listed.back().size()) + " records" + c.ending);
            w->PushButton_cancel().push();
        }
        ASSERT_EQ(listed[1].size(), listed[0].size());
        for (std::size_t i = 0; i < listed[0].size(); ++i) {
            const Row& a = listed[0][i];
            const Row& b = listed[1][i];
            ASSERT_EQ(std::tie(a.ppath, a.name, a.itype, a.size, a.dmd, a.vis),
                      std::tie(b.ppath, b.name, b.itype, b.size, b.dmd, b.vis))
                << i;
        }
    }
}

// The listing reads again, ahead of its inserts, what the count found: a folder gone
// since the count is passed over, whenever it went.
TEST_F(ListerTest, FolderVanishingAfterTheCountIsPassedOver) {
    const fs::path root = dir / "R";
    for (int i = 0; i < 40; ++i) {
        const fs::path sub = root / ("s" + std::to_string(100 + i));
        fs::create_directories(sub);
        for (int k = 0; k < 50; ++k)
            touch(sub / std::to_string(k));
    }
    const vx::FileItem cat = catalogue("v.vrx");
    queue(root);
    auto w = listOne(false);
    EXPECT_EQ(w->noOFitems().text(), "2040 items");
    fs::remove_all(root / "s139");
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_EQ(w->ml->totalita, 2040 - 51);
    EXPECT_EQ(w->progresMeter().text(), "Finished - " + std::to_string(w->ml->totalita) + " records no problem");
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), w->ml->totalita);
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths WHERE ppath LIKE '%/s139/'"), 0);
}

// Reading the disk numbers reads the whole `disks` table: the other threads get their
// turns meanwhile and a Cancel then stops it before any row is written. The watcher gets
// its turn at the listing's first switch after it entered the log, which is inside that
// statement.
TEST_F(ListerTest, CancelDuringTheDiskNumberQueryStopsBeforeAnyRow) {
    const vx::FileItem cat = catalogue("many-disks.vrx");
    {
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
                                  "INSERT INTO disks(disk) SELECT x FROM c"));
    }
    const fs::path f = dir / "F";
    fs::create_directories(f);
    touch(f / "x");
    queue(f);
    auto w = listOne(false);
    vxtest::TimeSlice slice(std::chrono::microseconds(0));
    bool cancelled = false;
    const auto watcher = vxtest::startThread([&] {
        while (w->ml->journalOutcome.empty() && !listingEnded(*w))
            vx::CooperativeYield();
        w->PushButton_cancel().push();
        cancelled = true;
    });
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return cancelled && listingEnded(*w); }));
    slice.restore();
    EXPECT_EQ(w->progresMeter().text(), "Finished - 0 records - User canceled");
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks"), 300000);
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), 0);
}

// Another program lists into the same catalogue at the moment this listing takes its disk
// number (here: while it reads the disks): the two disks get two numbers, and each disk's
// rows are its own.
TEST_F(ListerTest, AListingElsewhereAtTheSameMomentNeverTakesTheSameDiskNumber) {
    const vx::FileItem cat = catalogue("shared.vrx");
    constexpr int kEarlier = 20000;  // enough disks that their reading yields
    {
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                                  std::to_string(kEarlier) + ") INSERT INTO disks(disk) SELECT x FROM c"));
    }
    queue(bigFolder("Mine", 5));
    auto w = listOne(false);
    vxtest::TimeSlice slice(std::chrono::microseconds(0));
    // The other program: its disk row takes the next number in one statement, tried again
    // while the catalogue is busy.
    bool otherWritten = false;
    const auto other = vxtest::startThread([&] {
        while (w->ml->journalOutcome.empty() && !listingEnded(*w))
            vx::CooperativeYield();
        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        if (!db.Connect())
            return;
        while (!(otherWritten = db.SQLExecute("INSERT INTO disks(disk, dname) SELECT MAX(disk) + 1, 'Other' FROM disks")) &&
               db.busy())
            vx::CooperativeYield();
    });
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w) && !other->running(); }));
    slice.restore();
    EXPECT_TRUE(otherWritten);
    EXPECT_EQ(w->progresMeter().text(), "Finished - 5 records no problem");
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks WHERE disk > " + std::to_string(kEarlier)), 2);
    EXPECT_EQ(countOf(cat, "SELECT COUNT(DISTINCT disk) FROM disks WHERE disk > " + std::to_string(kEarlier)), 2);
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths JOIN disks USING (disk) WHERE dname = 'Mine'"), 5);
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths JOIN disks USING (disk) WHERE dname = 'Other'"), 0);
}

// A catalogue that another connection holds when the listing starts is waited for, as a
// busy commit is, and the listing then runs as usual.
TEST_F(ListerTest, CatalogueHeldByAnotherConnectionAtTheStartIsWaitedFor) {
    const vx::FileItem cat = catalogue("held.vrx");
    queue(bigFolder("Few", 20));
    auto w = listOne(false);
    vx::SqlDatabase holder;
    holder.DatabaseFile(cat);
    ASSERT_TRUE(holder.Connect());
    ASSERT_TRUE(holder.SQLExecute("BEGIN EXCLUSIVE"));
    bool endedWhileHeld = false;
    const auto watcher = vxtest::startThread([&] {
        // Long enough for the listing's first turns to find the catalogue held.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until && !listingEnded(*w))
            vx::CooperativeYield();
        endedWhileHeld = listingEnded(*w);
        holder.SQLExecute("COMMIT");
    });
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w) && !watcher->running(); }));
    EXPECT_FALSE(endedWhileHeld);
    EXPECT_EQ(w->progresMeter().text(), "Finished - 20 records no problem");
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), 20);
}

// A listing killed at a random moment (the child process below is this very test,
// running the listing) leaves a sound catalogue holding every row seen committed, in
// walk order.
TEST_F(ListerTest, KilledListingLeavesASoundCatalogueWithEveryCommittedRow) {
    // The parent kills the child once it has seen kKillBefore rows committed or fewer; the
    // child holds its listing once kHoldAt rows are committed, so that it is always killed
    // under way, however slowly the parent looks.
    constexpr std::int64_t kKillBefore = 30000, kHoldAt = 38000;
    const char* childTree = std::getenv("VX_KILLED_LISTING_TREE");
    const char* childCatalogue = std::getenv("VX_KILLED_LISTING_CATALOGUE");
    if (childTree && childCatalogue) {
        // The child: lists in many small slices until it is killed. A watcher gets a turn
        // between any two slices of the listing, so at most one slice passes kHoldAt.
        application->databases.push_back(*vx::FileItem::forPath(childCatalogue));
        queue(childTree);
        auto w = listerW::showFor(main);
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        vxtest::TimeSlice slice(std::chrono::microseconds(200));
        w->PushButton_ok().push();
        const auto watcher = vxtest::startThread([&] {
            while (w->ml->running() && w->ml->committedRows < kHoldAt)
                vx::CooperativeYield();
            if (w->ml->running()) {
                w->ml->Suspend();
                std::cout << "child: listing held after " << w->ml->committedRows << " committed rows" << std::endl;
            }
        });
        waitFor([&] { return listingEnded(*w); }, 120);
        // Reached only when the listing ended before the kill: say how.
        std::cout << "child: the listing ended: " << w->progresMeter().text() << " (" << w->ml->committedRows
                  << " committed, " << w->ml->totalita << " read)" << std::endl;
        return;
    }

    const fs::path tree = dir / "T";
    std::vector<std::pair<std::string, std::string>> expected;  // ppath, name in walk order
    const std::string top = tree.string() + "/";
    for (int d = 0; d < 40; ++d) {
        const std::string folder = "d" + std::string(d < 10 ? "0" : "") + std::to_string(d);
        fs::create_directories(tree / folder);
        expected.emplace_back(top, folder);
        for (int f = 0; f < 1000; ++f) {
            const std::string name = "f" + std::to_string(1000 + f);
            touch(tree / folder / name);
            expected.emplace_back(top + folder + "/", name);
        }
    }
    const vx::FileItem cat = catalogue("killed.vrx");

    std::random_device seed;
    std::mt19937 random(seed());
    const std::int64_t target = std::uniform_int_distribution<std::int64_t>(1, kKillBefore)(random);
    SCOPED_TRACE("killed after " + std::to_string(target) + " committed rows or more");

    ::setenv("VX_KILLED_LISTING_TREE", tree.c_str(), 1);
    ::setenv("VX_KILLED_LISTING_CATALOGUE", cat.NativePath().c_str(), 1);
    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> oldTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    ::setenv("TMPDIR", dir.path().c_str(), 1);  // whatever the child leaves goes with ours
    std::int64_t seen = 0;  // the most rows another connection has seen committed
    vx::Timer tick;
    tick.setPeriod(2);
    tick.Action = [] {};
    tick.setMode(vx::Timer::Mode::Multiple);
    const auto outcome = vx::runProcess(
        "/proc/self/exe", {"--gtest_filter=ListerTest.KilledListingLeavesASoundCatalogueWithEveryCommittedRow"},
        [&] {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            if (db.Connect())
                if (auto rs = db.SQLSelect("SELECT COUNT(*) FROM paths"); rs && !rs->Eof())
                    seen = std::max(seen, rs->IdxField(1).IntegerValue());
            return seen >= target;
        });
    ::unsetenv("VX_KILLED_LISTING_TREE");
    ::unsetenv("VX_KILLED_LISTING_CATALOGUE");
    if (oldTmp)
        ::setenv("TMPDIR", oldTmp->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    tick.setMode(vx::Timer::Mode::Off);
    ASSERT_TRUE(outcome.started);
    ASSERT_TRUE(outcome.stopped) << "the listing ended before it was killed\n" << outcome.standardOutput;

    vx::SqlDatabase db;
    db.DatabaseFile(cat);
    ASSERT_TRUE(db.Connect());
    auto check = db.SQLSelect("PRAGMA integrity_check");
    ASSERT_TRUE(check && !check->Eof());
    EXPECT_EQ(check->IdxField(1).StringValue(), "ok");
    check.reset();
    db.Close();
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM disks WHERE disk=1"), 1);
    const std::vector<Row> got = rows(cat);
    EXPECT_GE(static_cast<std::int64_t>(got.size()), seen);
    ASSERT_LE(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].ppath, expected[i].first) << i;
        ASSERT_EQ(got[i].name, expected[i].second) << i;
    }
}

TEST_F(ListerTest, HundredThousandItemFolder) {
    const fs::path big = bigFolder("Huge", 100000);
    const vx::FileItem cat = catalogue("h.vrx");
    queue(big);
    auto w = listOne();
    EXPECT_EQ(w->noOFitems().text(), "100000 items");
    EXPECT_EQ(w->progresMeter().text(), "Finished - 100000 records no problem");
    EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths"), 100000);
}

// Folders whose entries cannot be read are listed as folders without items, and the end
// text says how many there were and names the first three, whichever walk the listing
// takes: over what the count kept, or its own.
TEST_F(ListerTest, UnreadableFoldersAreCountedAndNamedAtTheEnd) {
    const fs::path root = dir / "R";
    fs::create_directories(root / "open");
    touch(root / "open" / "x");
    for (const char* name : {"L1", "L2", "L3", "L4"}) {
        fs::create_directories(root / name);
        touch(root / name / "hidden");
        fs::permissions(root / name, fs::perms::none);
    }
    vxtest::ObeyPermissionBits obey;
    ASSERT_TRUE(obey.ok());
    const std::string top = root.string() + "/";
    const std::string told = " - 4 folders could not be read: " + top + "L1, " + top + "L2, " + top + "L3, ...";
    for (const bool countKept : {true, false}) {
        SCOPED_TRACE(countKept ? "walk over what the count kept" : "own walk");
        application->databases.clear();
        const vx::FileItem cat = catalogue(countKept ? "kept.vrx" : "own.vrx");
        queue(root);
        auto w = listerW::showFor(main);
        if (!countKept)
            w->mc->maxKeptItems = 0;
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        EXPECT_EQ(w->noOFitems().text(), "6 items");
        w->PushButton_ok().push();
        ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        EXPECT_EQ(w->progresMeter().text(), "Finished - 6 records" + told);
        EXPECT_EQ(countOf(cat, "SELECT COUNT(*) FROM paths WHERE itype=1"), 5);
        EXPECT_FALSE(w->Timer1.active());  // the names stay until the user has read them
        w->Timer1.setPeriod(10);
        w->Timer1.setMode(vx::Timer::Mode::Single);
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    }
}

// A queued folder that cannot be read counts no items, as an empty one does, but unlike
// an empty one it is still listed: its disk is recorded, the end names it, and the queue
// goes on to the next item.
TEST_F(ListerTest, UnreadableQueuedFolderIsListedAndTheQueueGoesOn) {
    const fs::path empty = dir / "Empty", next = dir / "Next", shut = dir / "Shut";
    fs::create_directories(empty);
    fs::create_directories(next);
    touch(next / "n1");
    fs::create_directories(shut);
    touch(shut / "hidden");
    fs::permissions(shut, fs::perms::none);
    vxtest::ObeyPermissionBits obey;
    ASSERT_TRUE(obey.ok());
    auto& s = vx::gfs::state();
    for (const bool oneToOne : {false, true}) {
        SCOPED_TRACE(oneToOne ? "one catalogue per listing" : "catalogue chosen in the window");
        application->databases.clear();
        std::optional<vx::FileItem> cat;
        const fs::path target = dir / "dbs";
        s.PPoneToOne = oneToOne;
        if (oneToOne) {
            fs::create_directories(target);
            s.PPdbTarget = vx::FileItem::forPath(target.string());
        } else {
            cat = catalogue("choose.vrx");
        }

        // The empty folder: nothing to list, the window waits for Cancel.
        queue(empty);
        auto w = listerW::showFor(main);
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        EXPECT_EQ(w->noOFitems().text(), "0");
        EXPECT_FALSE(w->PushButton_ok().visible());
        EXPECT_FALSE(w->listing);
        EXPECT_EQ(w->PagePanel1().value(), 0);
        w->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));

        queue(next);
        queue(shut);
        w = listerW::showFor(main);
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        EXPECT_EQ(w->noOFitems().text(), "0 items");
        if (oneToOne) {
            ASSERT_TRUE(w->ml) << "the listing did not start by itself";
        } else {
            ASSERT_TRUE(w->PushButton_ok().visible());
            w->PushButton_ok().push();
        }
        ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        EXPECT_EQ(w->progresMeter().text(),
                  "Finished - 0 records - 1 folder could not be read: " + shut.string() + "/");
        if (oneToOne)
            cat = vx::FileItem::forPath((target / "Shut.vrx").string());
        EXPECT_EQ(countOf(*cat, "SELECT COUNT(*) FROM disks WHERE disk=1 AND dname='Shut'"), 1);
        EXPECT_EQ(countOf(*cat, "SELECT COUNT(*) FROM paths"), 0);

        EXPECT_EQ(w->PushButton_cancel().caption(), "Next");
        // The folder named stays on screen: Next moves on when the user has read it.
        EXPECT_TRUE(w->progresMeter().visible());
        EXPECT_FALSE(w->Timer1.active());
        ASSERT_EQ(s.droppedItems.size(), 2u);
        EXPECT_EQ(s.droppedItems[1]->Name(), "Next");
        w->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        EXPECT_EQ(w->droppedItem->Name(), "Next");
        EXPECT_EQ(w->noOFitems().text(), "1 item");
        if (oneToOne) {
            ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        }
        vx::gfs::clearDroppedItems();
        w->loopOrEnd(true);
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    }
}

TEST(ListerTexts, UnreadableEndingNamesTheFirstFew) {
    EXPECT_EQ(vx::xlister::unreadableEnding(0, {}), "");
    EXPECT_EQ(vx::xlister::unreadableEnding(1, {"/a/x"}), " - 1 folder could not be read: /a/x");
    EXPECT_EQ(vx::xlister::unreadableEnding(3, {"/a", "/b", "/c"}), " - 3 folders could not be read: /a, /b, /c");
}

// With fewer reader threads than it asks for, or none at all, the count and the listing
// read on what they can start, down to their own fiber, and write the same rows.
TEST_F(ListerTest, CountAndListingGoOnWithTheThreadsThatCanStart) {
    const fs::path docs = makeFixtureTree(dir / "Docs");
    for (int k = 0; k < 300; ++k)
        touch(docs / "Sub" / ("n" + std::to_string(k)));
    for (int k = 0; k < 600; ++k)
        touch(docs / ("top" + std::to_string(k)));
    const auto refused = vxtest::refuseThreadStart;
    const int base = vxtest::processThreads();
    ASSERT_GT(base, 0);
    struct Case {
        const char* what;
        std::function<void()> refuse;
    };
    const std::vector<Case> cases = {
        {"every thread", nullptr},
        {"one thread beside the program's", [&] { if (vxtest::processThreads() > base) refused(); }},
        {"no thread", refused},
    };
    std::vector<std::vector<Row>> listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        application->databases.clear();
        const vx::FileItem cat = catalogue(std::to_string(listed.size()) + ".vrx");
        vxtest::ThreadStartCheck refuse(c.refuse);
        queue(docs);
        auto w = listerW::showFor(main);
        ASSERT_TRUE(waitFor([&] { return !w->counting; }, 20));
        EXPECT_EQ(w->noOFitems().text(), "909 items");
        ASSERT_TRUE(w->PushButton_ok().visible());
        w->PushButton_ok().push();
        ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }, 20));
        EXPECT_EQ(w->progresMeter().text(), "Finished - 909 records no problem");
        listed.push_back(rows(cat));
        w->PushButton_cancel().push();
        ASSERT_TRUE(w->isClosed());
    }
    for (std::size_t k = 1; k < listed.size(); ++k) {
        ASSERT_EQ(listed[k].size(), listed[0].size());
        for (std::size_t i = 0; i < listed[0].size(); ++i) {
            const Row& a = listed[0][i];
            const Row& b = listed[k][i];
            ASSERT_EQ(std::tie(a.ppath, a.name, a.itype, a.size, a.vis), std::tie(b.ppath, b.name, b.itype, b.size, b.vis))
                << cases[k].what << " " << i;
        }
    }
}

// Reading an item's attributes fails as on a damaged disc or without memory, for the
// paths named, for as long as the guard lives.
class FailingAttributeReads {
public:
    explicit FailingAttributeReads(std::map<std::string, int> errors) : errors_(std::move(errors)) {
        vx::detail::attributeReadCheck() = [this](const std::string& path) {
            const auto it = errors_.find(path);
            return it == errors_.end() ? 0 : it->second;
        };
    }
    ~FailingAttributeReads() { vx::detail::attributeReadCheck() = nullptr; }
    FailingAttributeReads(const FailingAttributeReads&) = delete;
    FailingAttributeReads& operator=(const FailingAttributeReads&) = delete;

private:
    const std::map<std::string, int> errors_;
};

// An item whose attributes cannot be read for another cause than a denied permission
// (an input/output error, a lack of memory) is there all the same: it is written with
// its name and kind, and its folder is named once among those that could not be read,
// whichever walk the listing takes; it never ends "no problem".
TEST_F(ListerTest, ItemsWhoseAttributesFailAreListedAndTheirFoldersNamed) {
    const fs::path root = dir / "R";
    fs::create_directories(root / "sub");
    touch(root / "a.txt", "hello");
    touch(root / "bad.bin", "damaged");
    touch(root / "sub" / "inner.txt", "in");
    touch(root / "sub" / "worse.dat", "x");
    touch(root / "sub" / "worst.dat", "y");
    touch(root / "z.txt", "z");
    FailingAttributeReads failing({{(root / "bad.bin").string(), EIO},
                                   {(root / "sub" / "worse.dat").string(), ENOMEM},
                                   {(root / "sub" / "worst.dat").string(), EIO}});
    const std::string top = root.string() + "/";
    struct Case {
        const char* walk;
        std::size_t kept;
        bool threads;
        bool columns;  // the catalogue has the optional columns (sizes, dates, ...)
    };
    for (const Case c : {Case{"over what the count kept", vx::xcounter::kMaxKeptItems, true, true},
                         Case{"its own walk", 0, true, true},
                         Case{"on the fiber", vx::xcounter::kMaxKeptItems, false, true},
                         Case{"without the optional columns", vx::xcounter::kMaxKeptItems, true, false},
                         Case{"on the fiber without them", vx::xcounter::kMaxKeptItems, false, false}}) {
        SCOPED_TRACE(c.walk);
        application->databases.clear();
        const vx::FileItem cat = catalogue(std::string(c.walk) + ".vrx", c.columns);
        vxtest::ThreadStartCheck refuse(c.threads ? std::function<void()>() : vxtest::refuseThreadStart);
        queue(root);
        auto w = listerW::showFor(main);
        w->mc->maxKeptItems = c.kept;
        ASSERT_TRUE(waitFor([&] { return !w->counting; }));
        EXPECT_EQ(w->noOFitems().text(), "7 items");
        w->PushButton_ok().push();
        ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
        EXPECT_EQ(w->progresMeter().text(),
                  "Finished - 7 records - 2 folders could not be read: " + top + ", " + top + "sub");
        const std::vector<Row> got = rows(cat);
        // Path, name, kind, size, and whether the attributes (the date among them) were read.
        const std::vector<std::tuple<std::string, std::string, int, double, bool>> expected = {
            {top, "a.txt", 0, 5, true},
            {top, "bad.bin", 0, 0, false},
            {top, "sub", 1, 0, true},
            {top + "sub/", "inner.txt", 0, 2, true},
            {top + "sub/", "worse.dat", 0, 0, false},
            {top + "sub/", "worst.dat", 0, 0, false},
            {top, "z.txt", 0, 1, true}};
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto& [ppath, name, itype, size, dated] = expected[i];
            EXPECT_EQ(std::tie(got[i].ppath, got[i].name, got[i].itype), std::tie(ppath, name, itype)) << i;
            if (c.columns) {
                EXPECT_EQ(got[i].size, size) << name;
                EXPECT_EQ(got[i].dmd != 0, dated) << name;
            }
        }
        w->PushButton_cancel().push();
        ASSERT_TRUE(waitFor([&] { return w->isClosed(); }));
    }
}

// A listing thread whose run fails before it reaches its own end steps.
class ListingOutOfMemory : public vx::xlister {
protected:
    void Event_Run() override { throw std::bad_alloc(); }
};

// A count or a listing whose thread fails ends as a failed listing: its flags and busy
// shares go, the cause is shown, the failed thread is named in the log, and Cancel or
// the close box closes the window.
TEST_F(ListerTest, FailedCountOrListingThreadEndsAsAnError) {
    const fs::path docs = makeFixtureTree(dir / "Docs");
    const vx::FileItem cat = catalogue("cat.vrx");
    for (const bool countFails : {true, false}) {
        SCOPED_TRACE(countFails ? "count" : "listing");
        queue(docs);
        auto w = listerW::showFor(main);
        vx::resetBeepCount();
        testing::internal::CaptureStderr();
        if (countFails) {
            {
                vxtest::ThreadStartCheck refuse([] { throw std::bad_alloc(); });
                ASSERT_TRUE(waitFor([&] { return !w->mc->running(); }, 20));
            }
            EXPECT_FALSE(w->counting);
            EXPECT_EQ(w->noOFitems().text(), "0 items - error while listing [code:0_?] - not enough memory");
            EXPECT_FALSE(w->PushButton_ok().visible());
        } else {
            ASSERT_TRUE(waitFor([&] { return !w->counting; }));
            auto failing = std::make_shared<ListingOutOfMemory>();
            failing->mother = w;
            failing->wdb = w->ml->wdb;
            w->ml = failing;
            w->Timer1.setPeriod(50);
            w->PushButton_ok().push();
            ASSERT_TRUE(waitFor([&] { return !w->ml->running(); }, 20));
            EXPECT_FALSE(w->listing);
            EXPECT_EQ(w->progresMeter().text(),
                      "Finished - 0 records - error while listing [code:0_?] - not enough memory");
            EXPECT_EQ(w->PushButton_cancel().caption(), "Cancel");
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(countFails ? "xcounter body failed: std::bad_alloc" : "xlister body failed: std::bad_alloc"),
                  std::string::npos)
            << log;
        EXPECT_GE(vx::beepCount(), 1);
        EXPECT_FALSE(application->dbaction);
        EXPECT_TRUE(vx::gfs::state().wListerInAction);  // the window is still open
        if (countFails) {
            w->PushButton_cancel().push();
        } else {
            // The cause stays on screen until the user closes the window.
            EXPECT_FALSE(w->Timer1.active());
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            while (std::chrono::steady_clock::now() < until)
                vxtest::processEvents();
            EXPECT_FALSE(w->isClosed());
            EXPECT_EQ(w->close(), vx::CloseResult::Done);
        }
        EXPECT_TRUE(w->isClosed());
        EXPECT_FALSE(vx::gfs::state().wListerInAction);
        EXPECT_EQ(vx::gfs::state().droppedItems.size(), 1u);
    }
}

// A process reaches its thread limit at any moment of a count and its listing: from one
// thread start on every start fails, or only that one does. Whatever could not start,
// the work goes on with the threads that did, down to the fiber itself: the same rows,
// the end "no problem", each refused start logged with the thread's name, the window's
// flags let go, and Cancel closes the window.
TEST_F(ListerTest, ThreadStartsRefusedAtAnyMomentEndInAFallback) {
    const fs::path docs = makeFixtureTree(dir / "Docs");
    for (int k = 0; k < 300; ++k)
        touch(docs / "Sub" / ("n" + std::to_string(k)));
    for (int k = 0; k < 600; ++k)
        touch(docs / ("top" + std::to_string(k)));
    int starts = 0;
    const auto listDocs = [&](const std::string& name) {
        application->databases.clear();
        const vx::FileItem cat = catalogue(name);
        queue(docs);
        auto w = listerW::showFor(main);
        EXPECT_TRUE(waitFor([&] { return !w->counting; }, 20));
        EXPECT_EQ(w->noOFitems().text(), "909 items");
        EXPECT_TRUE(w->PushButton_ok().visible());
        w->PushButton_ok().push();
        EXPECT_TRUE(waitFor([&] { return listingEnded(*w); }, 20));
        EXPECT_EQ(w->progresMeter().text(), "Finished - 909 records no problem");
        EXPECT_FALSE(w->listing);
        EXPECT_FALSE(w->counting);
        EXPECT_FALSE(application->dbaction);
        w->PushButton_cancel().push();
        EXPECT_TRUE(w->isClosed());
        EXPECT_FALSE(vx::gfs::state().wListerInAction);
        return rows(cat);
    };
    std::vector<Row> expected;
    {
        vxtest::ThreadStartCheck count([&] { ++starts; });
        expected = listDocs("all.vrx");
    }
    // The count's folder reader and readers, the listing's log copier and readers.
    ASSERT_GE(starts, 10);
    for (int n = 1; n <= starts; ++n) {
        for (const bool onward : {true, false}) {
            SCOPED_TRACE("start " + std::to_string(n) + (onward ? " and every later one" : " alone"));
            int k = 0;
            int refused = 0;
            testing::internal::CaptureStderr();
            std::vector<Row> got;
            {
                vxtest::ThreadStartCheck refuse([&] {
                    ++k;
                    if (k == n || (onward && k > n)) {
                        ++refused;
                        vxtest::refuseThreadStart();
                    }
                });
                got = listDocs(std::to_string(n) + (onward ? "on" : "") + ".vrx");
            }
            const std::string log = testing::internal::GetCapturedStderr();
            ASSERT_GE(refused, 1);
            std::size_t logged = 0;
            for (std::size_t at = log.find("failed: thread start"); at != std::string::npos;
                 at = log.find("failed: thread start", at + 1))
                ++logged;
            EXPECT_GE(logged, 1u) << log;
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(std::tie(got[i].ppath, got[i].name, got[i].itype, got[i].size),
                          std::tie(expected[i].ppath, expected[i].name, expected[i].itype, expected[i].size))
                    << i;
        }
    }
}

// The refresh of the catalogue lists after a new catalogue was made, as at a process's
// thread limit when a list's sort could not start its thread.
class RefreshWithoutThreads : public vxtest::MainWindowDouble {
public:
    void aktualizacia() override { throw std::system_error(EAGAIN, std::generic_category()); }
};

// A catalogue that cannot be made for a cause such as a thread limit says why, in its
// message box and in the listing's end text.
TEST_F(ListerTest, ACatalogueThatCannotBeMadeTellsWhy) {
    const fs::path photos = dir / "Photos";
    fs::create_directories(photos);
    touch(photos / "p.jpg", "jpg");
    const fs::path target = dir / "dbs";
    fs::create_directories(target);
    auto& s = vx::gfs::state();
    s.PPoneToOne = true;
    s.PPdbTarget = vx::FileItem::forPath(target.string());
    auto refresh = std::make_shared<RefreshWithoutThreads>();
    vx::gfs::registerMainWindow(refresh);
    vx::DialogScript::start();
    queue(photos);
    auto w = listerW::showFor(main);
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    vx::gfs::unregisterMainWindow(refresh.get());
    ASSERT_EQ(vx::DialogScript::shown().size(), 1u);
    EXPECT_EQ(vx::DialogScript::shown()[0].text, "The new database could not be made\rResource temporarily unavailable");
    EXPECT_EQ(w->progresMeter().text(),
              "Finished - 0 records - error while listing [code:0_?] - Resource temporarily unavailable");
    EXPECT_FALSE(w->listing);
    EXPECT_FALSE(application->dbaction);
    w->PushButton_cancel().push();
    EXPECT_TRUE(w->isClosed());
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
}

// The work mode's catalogue on a full disk: the database's words in the message box and
// at the end of the listing.
TEST_F(ListerTest, ACatalogueThatCannotBeMadeOnAFullDiskTellsWhy) {
    const fs::path photos = dir / "Photos";
    fs::create_directories(photos);
    touch(photos / "p.jpg", "jpg");
    const fs::path target = dir / "dbs";
    vxtest::FullFileSystem full(target);
    if (!full.ok())
        GTEST_SKIP() << vxtest::FullFileSystem::kSkipReason;
    auto& s = vx::gfs::state();
    s.PPoneToOne = true;
    s.PPdbTarget = vx::FileItem::forPath(target.string());
    vx::DialogScript::start();
    queue(photos);
    auto w = listerW::showFor(main);
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    EXPECT_EQ(vxtest::messageTexts(), (std::vector<std::string>{"Database couldn't be opened\rdatabase or disk is full"}));
    EXPECT_EQ(w->progresMeter().text(),
              "Finished - 0 records - error while listing [code:0_?] - database or disk is full");
    EXPECT_FALSE(fs::exists(target / "Photos.vrx"));
    w->PushButton_cancel().push();
    EXPECT_TRUE(w->isClosed());
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
}

TEST_F(ListerTest, FullDiskKeepsTheRowsWrittenBefore) {
    const fs::path mnt = dir / "small";
    fs::create_directories(mnt);
    if (std::system(("mount -t tmpfs -o size=256k tmpfs '" + mnt.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a size-limited file system here (needs root)";
    struct Unmount {
        fs::path p;
        ~Unmount() { std::system(("umount -l '" + p.string() + "'").c_str()); }
    } unmount{mnt};
    // Space that the user frees afterwards.
    vxtest::writeFile(mnt / "filler", std::string(96 * 1024, 'f'));
    const fs::path tree = bigFolder("Many", 6000);
    application->databases.clear();
    auto made = vx::gfs::createNewVtRxDatabase(vx::FileItem::forPath((mnt / "full.vrx").string()), false, true);
    ASSERT_TRUE(made);
    queue(tree);
    auto w = listOne(false);
    // Short slices, so that some commits come before the file system is full.
    vxtest::TimeSlice slice(std::chrono::microseconds(200));
    w->PushButton_ok().push();
    ASSERT_TRUE(waitFor([&] { return listingEnded(*w); }));
    // The rows are either in the catalogue itself, as after a finished listing, or, when
    // there was no room to copy them there, still in its log: the end says so then.
    const bool logKept = fs::exists(mnt / "full.vrx-wal");
    const std::string text = w->progresMeter().text();
    EXPECT_EQ(logKept, text.find("the catalogue keeps these rows in its log file") != std::string::npos) << text;
    fs::remove(mnt / "filler");
    // The rows the catalogue holds, not the rows read, and why the rest is missing. Opened
    // with room, it leaves the log.
    const std::int64_t stored = countOf(*made, "SELECT COUNT(*) FROM paths");
    EXPECT_FALSE(fs::exists(mnt / "full.vrx-wal"));
    EXPECT_EQ(text.rfind("Finished - " + std::to_string(stored) +
                             " records - error while listing [code:0_?] - database or disk is full",
                         0),
              0u)
        << text;
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 6000);
    EXPECT_EQ(countOf(*made, "SELECT COUNT(*) FROM disks"), 1);
    EXPECT_EQ(vxtest::readFile(mnt / "full.vrx").at(18), 1);  // the rollback journal's file format
}

} // namespace
