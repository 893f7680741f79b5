// The preferences database: first start, write and read back, vanished default
// catalogues, the database-folder scan, and files that are damaged or odd.
#include "StoreFixture.h"

#include "store/Preferences.h"
#include "support/ThreadSupport.h"

#include <chrono>
#include <fstream>
#include <functional>

using namespace vx;
using namespace storetest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Fixture for the preferences database. It adds the file's expected path, a first-start helper and
// a way to run raw SQL on any file, so tests can plant stored rows that the application then
// reads.
class PreferencesTest : public StoreTest {
protected:
    fs::path prefsPath() const { return dataHome.path() / "Vaultrix" / "preferences"; }

    // A first start: the open event switches the six column flags on and checks.
    void firstStart() {
        // Six true flags are the start values. Tests that expect a failed or skipped read check
        // that addOptions still equals six trues.
        application->addOptions.assign(6, true);
        // If the file is missing, checkPrefs creates it with defaults. Otherwise it reads the file
        // into the application and into gfs::state().
        application->checkPrefs();
    }

    // Returns void because gtest's ASSERT_* macros return from the enclosing function. A failure
    // reports the statement and the database's error.
    void runSql(const fs::path& file, const std::string& sql) {
        SqlDatabase db;
        db.setDatabasePath(file.string());
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute(sql)) << sql << ": " << db.ErrorMessage();
    }
};

// On a first start the eight tables are created in a fixed order, each with its default rows, and
// nothing is read back into the application until the next start.
TEST_F(PreferencesTest, FirstStartCreatesTheEightTablesWithTheirDefaultRows) {
    firstStart();
    ASSERT_TRUE(application->prefsFoit);
    EXPECT_EQ(application->prefsFoit->NativePath(), prefsPath().string());
    // Mac type and creator codes are checked only where macCodesKept() reports that the platform
    // keeps them.
    if (macCodesKept()) {
        EXPECT_EQ(application->prefsFoit->MacType(), "pref");
        EXPECT_EQ(application->prefsFoit->MacCreator(), "????");
    }

    std::vector<std::string> made;
    // sqlite_master ordered by rowid lists the CREATE statements in the order they ran.
    for (const auto& r : rows(prefsPath(), "SELECT sql FROM sqlite_master ORDER BY rowid"))
        made.push_back(r[0]);
    EXPECT_EQ(made, (std::vector<std::string>{
                        "CREATE TABLE DefDBs(paths varchar)",
                        "CREATE TABLE newdbsSets(ios integer)",
                        "CREATE TABLE useDefDBs(io integer)",
                        "CREATE TABLE defFont(name varchar)",
                        "CREATE TABLE otherBooleans(cislo integer, hodnota integer)",
                        "CREATE TABLE dbTarget(path varchar)",
                        "CREATE TABLE dbFrequency(dlzka varchar)",
                        "CREATE TABLE guiValues(hodnota integer)",
                    }));

    EXPECT_EQ(rows(prefsPath(), "SELECT * FROM DefDBs"), Rows{});
    // Six rows of 1, one per column flag, matching the six true addOptions set by firstStart.
    EXPECT_EQ(rows(prefsPath(), "SELECT ios FROM newdbsSets"), Rows(6, {"1"}));
    EXPECT_EQ(rows(prefsPath(), "SELECT io FROM useDefDBs"), Rows{{"0"}});
    EXPECT_EQ(rows(prefsPath(), "SELECT name FROM defFont"), Rows{{""}});
    // otherBooleans holds key and value pairs. The row with key 1 carries PPoneToOne, as the write
    // at 495 shows.
    EXPECT_EQ(rows(prefsPath(), "SELECT cislo, hodnota FROM otherBooleans"), (Rows{{"1", "0"}}));
    EXPECT_EQ(rows(prefsPath(), "SELECT path FROM dbTarget"), Rows{{""}});
    EXPECT_EQ(rows(prefsPath(), "SELECT dlzka FROM dbFrequency"), Rows{{""}});
    EXPECT_EQ(rows(prefsPath(), "SELECT * FROM guiValues"), Rows{});

    // Nothing was read: the start values hold.
    EXPECT_EQ(application->addOptions, std::vector<bool>(6, true));
    EXPECT_TRUE(application->databases.empty());
    // dbTarget already has a row, yet PPdbTarget stays unset, because the first start reads
    // nothing.
    EXPECT_FALSE(gfs::state().PPdbTarget);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(beepCount(), 0);

    // The second start reads it: the stored empty folder is the application's folder,
    // and the next write stores that folder's path.
    restartApplication();
    application->checkPrefs();
    ASSERT_TRUE(gfs::state().PPdbTarget);
    EXPECT_EQ(gfs::state().PPdbTarget->NativePath(), appFolder().NativePath());
    application->writePrefs(*application->prefsFoit, true);
    // The stored form is AbsolutePath, while the value in memory is compared as NativePath.
    EXPECT_EQ(rows(prefsPath(), "SELECT path FROM dbTarget"), Rows{{appFolder().AbsolutePath()}});
}

TEST_F(PreferencesTest, WrittenSettingsReadBackIntoAFreshState) {
    firstStart();
    const FileItem a = makeCatalogue(dir / "a.vrx");
    const FileItem b = makeCatalogue(dir / "b.vrx");
    fs::create_directory(dir / "target");
    // b is placed before a to show that order is kept on read, not sorted.
    application->defDatabases = {b, a};
    application->addOptions = {true, false, true, false, false, true};
    application->readDefDBs = false;
    gfs::state().PPoneToOne = true;
    gfs::state().PPdbTarget = item(dir / "target");
    gfs::state().PPdbFrequency = "week";
    application->writePrefs(*application->prefsFoit, true);

    restartApplication();
    application->checkPrefs();
    EXPECT_EQ(paths(application->defDatabases), (std::vector<std::string>{b.NativePath(), a.NativePath()}));
    // Defaults are also opened: databases receives the same list in the same order.
    EXPECT_EQ(paths(application->databases), (std::vector<std::string>{b.NativePath(), a.NativePath()}));
    EXPECT_EQ(application->addOptions, (std::vector<bool>{true, false, true, false, false, true}));
    EXPECT_FALSE(application->readDefDBs);
    EXPECT_TRUE(gfs::state().PPoneToOne);
    ASSERT_TRUE(gfs::state().PPdbTarget);
    EXPECT_EQ(gfs::state().PPdbTarget->NativePath(), (dir / "target").string());
    EXPECT_EQ(gfs::state().PPdbFrequency, "week");
    EXPECT_TRUE(messages().empty());

    // A period the writer does not accept keeps the stored one; the rest is written.
    gfs::state().PPdbFrequency = "fortnight";
    gfs::state().PPoneToOne = false;
    application->defDatabases = {a};
    application->writePrefs(*application->prefsFoit, true);
    // The rejected "fortnight" leaves "week" stored. PPoneToOne false becomes 0 at key 1, and the
    // two-entry default list shrinks to one row, so DefDBs is replaced rather than appended to.
    EXPECT_EQ(rows(prefsPath(), "SELECT dlzka FROM dbFrequency"), Rows{{"week"}});
    EXPECT_EQ(rows(prefsPath(), "SELECT hodnota FROM otherBooleans WHERE cislo=1"), Rows{{"0"}});
    EXPECT_EQ(rows(prefsPath(), "SELECT paths FROM DefDBs"), Rows{{a.AbsolutePath()}});
}

TEST_F(PreferencesTest, AWriteWaitsForAReaderAndIsToldWhenItCannot) {
    firstStart();
    const FileItem a = makeCatalogue(dir / "a.vrx");
    const FileItem b = makeCatalogue(dir / "b.vrx");
    application->defDatabases = {a, b};
    application->writePrefs(*application->prefsFoit, true);
    // readDefDBs is stored in useDefDBs.io. The later checks of io=1 show whether this write
    // landed.
    application->readDefDBs = true;  // the change that must not be lost

    // A reader that lets go of the file after a while: the write waits for it.
    {
        SqlDatabase reader;
        reader.setDatabasePath(prefsPath().string());
        ASSERT_TRUE(reader.Connect());
        auto reading = reader.SQLSelect("SELECT paths FROM DefDBs");  // holds a read lock mid-way
        ASSERT_TRUE(reading && !reading->Eof());
        // The thread closes the cursor after 300 ms. writePrefs must keep retrying through that
        // window, so when it returns the thread has already finished, as checked at 520.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        auto t = vxtest::startThread([&] {
            vx::waitUntil([&] { return std::chrono::steady_clock::now() >= until; });
            reading->Close();
        });
        application->writePrefs(*application->prefsFoit, true);
        EXPECT_FALSE(t->running());
    }
    EXPECT_EQ(rows(prefsPath(), "SELECT io FROM useDefDBs"), Rows{{"1"}});
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(beepCount(), 0);

    // A reader that keeps it: after a few seconds the user is told, once.
    application->readDefDBs = false;
    SqlDatabase reader;
    reader.setDatabasePath(prefsPath().string());
    ASSERT_TRUE(reader.Connect());
    auto reading = reader.SQLSelect("SELECT paths FROM DefDBs");
    ASSERT_TRUE(reading && !reading->Eof());
    // This cursor is never closed during the write, so writePrefs gives up after its wait. It
    // gives one beep and one message beginning "writePrefs\r" that mentions "locked".
    application->writePrefs(*application->prefsFoit, true);
    EXPECT_EQ(beepCount(), 1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("writePrefs\r", 0), 0u) << messages()[0];
    EXPECT_NE(messages()[0].find("locked"), std::string::npos) << messages()[0];
    reading->Close();
    // The failed write left io=1 stored. Once the reader closes, the next write stores the current
    // 0 and adds no message.
    EXPECT_EQ(rows(prefsPath(), "SELECT io FROM useDefDBs"), Rows{{"1"}});
    application->writePrefs(*application->prefsFoit, true);
    EXPECT_EQ(rows(prefsPath(), "SELECT io FROM useDefDBs"), Rows{{"0"}});
    EXPECT_EQ(messages().size(), 1u);
}

// Another program writing the file shuts out even the first read of a connection: the
// write waits for it as for a reader, and tells once when it never lets go.
TEST_F(PreferencesTest, AWriteWaitsForAnotherWriterAndIsToldWhenItCannot) {
    firstStart();
    application->readDefDBs = true;
    {
        SqlDatabase holder;
        holder.setDatabasePath(prefsPath().string());
        ASSERT_TRUE(holder.Connect());
        // BEGIN EXCLUSIVE from another connection shuts out even reads. The thread commits after
        // one second.
        ASSERT_TRUE(holder.SQLExecute("BEGIN EXCLUSIVE"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        auto t = vxtest::startThread([&] {
            vx::waitUntil([&] { return std::chrono::steady_clock::now() >= until; });
            holder.SQLExecute("COMMIT");
        });
        application->writePrefs(*application->prefsFoit, true);
        EXPECT_FALSE(t->running());
    }
    EXPECT_EQ(rows(prefsPath(), "SELECT io FROM useDefDBs"), Rows{{"1"}});
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(beepCount(), 0);

    // Held past the wait: told once, and the next write stores what this one could not.
    application->readDefDBs = false;
    SqlDatabase holder;
    holder.setDatabasePath(prefsPath().string());
    ASSERT_TRUE(holder.Connect());
    ASSERT_TRUE(holder.SQLExecute("BEGIN EXCLUSIVE"));
    application->writePrefs(*application->prefsFoit, true);
    EXPECT_EQ(beepCount(), 1);
    ASSERT_EQ(messages().size(), 1u);
    // The exact message is the caller's tag, then a CR, then the database's own error text.
    EXPECT_EQ(messages()[0], "writePrefs\rdatabase is locked");
    ASSERT_TRUE(holder.SQLExecute("COMMIT"));
    EXPECT_EQ(rows(prefsPath(), "SELECT io FROM useDefDBs"), Rows{{"1"}});
    application->writePrefs(*application->prefsFoit, true);
    EXPECT_EQ(rows(prefsPath(), "SELECT io FROM useDefDBs"), Rows{{"0"}});
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(PreferencesTest, AStartWaitsForAHeldFileAndNeverWritesOverSettingsItCouldNotRead) {
    firstStart();
    const FileItem a = makeCatalogue(dir / "a.vrx");
    application->defDatabases = {a};
    // Index 2 is the third column flag, stored as row 3 of newdbsSets, which 629 checks with
    // rowid=3.
    application->addOptions[2] = false;
    application->writePrefs(*application->prefsFoit, true);
    const Rows stored = rows(prefsPath(), "SELECT paths FROM DefDBs");
    ASSERT_EQ(stored, Rows{{a.AbsolutePath()}});

    // Held for a moment: the start waits and reads everything.
    {
        SqlDatabase holder;
        holder.setDatabasePath(prefsPath().string());
        ASSERT_TRUE(holder.Connect());
        ASSERT_TRUE(holder.SQLExecute("BEGIN EXCLUSIVE"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        auto t = vxtest::startThread([&] {
            vx::waitUntil([&] { return std::chrono::steady_clock::now() >= until; });
            holder.SQLExecute("COMMIT");
        });
        restartApplication();
        // firstStart sets six trues and then reads. Finding addOptions[2] false again proves the
        // read happened after the holder let go.
        firstStart();
        EXPECT_FALSE(t->running());
    }
    EXPECT_EQ(paths(application->defDatabases), std::vector<std::string>{a.NativePath()});
    EXPECT_FALSE(application->addOptions[2]);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(beepCount(), 0);

    // Held throughout: told once, the start values used, and nothing written back.
    SqlDatabase holder;
    holder.setDatabasePath(prefsPath().string());
    ASSERT_TRUE(holder.Connect());
    ASSERT_TRUE(holder.SQLExecute("BEGIN EXCLUSIVE"));
    restartApplication();
    firstStart();
    // Held throughout, so the start values stay (no defaults, flag 2 true) and prefsFoit stays
    // unset.
    EXPECT_TRUE(application->defDatabases.empty());
    EXPECT_TRUE(application->addOptions[2]);
    EXPECT_EQ(messages(), std::vector<std::string>{"readPrefs\r" + std::string(gfs::kPreferencesBusyMessage)});
    EXPECT_EQ(beepCount(), 1);
    EXPECT_FALSE(application->prefsFoit);
    ASSERT_TRUE(holder.SQLExecute("COMMIT"));
    holder.Close();
    // With no prefsFoit, the quit writes nothing. The stored list and the 0 in row 3 survive, so
    // start values never overwrite settings that could not be read.
    application->Event_Close();  // the quit
    EXPECT_EQ(rows(prefsPath(), "SELECT paths FROM DefDBs"), stored);
    EXPECT_EQ(rows(prefsPath(), "SELECT ios FROM newdbsSets WHERE rowid=3"), Rows{{"0"}});
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(PreferencesTest, RepeatedDefaultsAreReadOnceAndOpenCataloguesNotAddedAgain) {
    firstStart();
    const FileItem a = makeCatalogue(dir / "a.vrx");
    const FileItem b = makeCatalogue(dir / "b.vrx");
    const FileItem c = makeCatalogue(dir / "c.vrx");
    // The list is stored with repeats, b,a,b,c,a. On read, each path is taken once at its first
    // position: b,a,c.
    application->defDatabases = {b, a, b, c, a};
    application->writePrefs(*application->prefsFoit, true);

    restartApplication();
    application->databases = {c};
    application->checkPrefs();
    EXPECT_EQ(paths(application->defDatabases), (std::vector<std::string>{b.NativePath(), a.NativePath(), c.NativePath()}));
    // databases already held c. The read defaults append b and a and skip c, giving c,b,a.
    EXPECT_EQ(paths(application->databases), (std::vector<std::string>{c.NativePath(), b.NativePath(), a.NativePath()}));
}

TEST_F(PreferencesTest, AVanishedDefaultEndsTheDefaultList) {
    firstStart();
    const FileItem a = makeCatalogue(dir / "a.vrx");
    const FileItem b = makeCatalogue(dir / "b.vrx");
    const FileItem c = makeCatalogue(dir / "c.vrx");
    application->defDatabases = {a, b, c};
    application->writePrefs(*application->prefsFoit, true);
    // Reading stops at the first missing default: a,b,c reads as a alone, and c is dropped though
    // it exists. One message appears, and the stored list is emptied at once (665). The next write
    // stores what is left in memory.
    fs::remove(dir / "b.vrx");

    restartApplication();
    application->checkPrefs();
    EXPECT_EQ(paths(application->databases), (std::vector<std::string>{a.NativePath()}));
    EXPECT_EQ(paths(application->defDatabases), (std::vector<std::string>{a.NativePath()}));
    EXPECT_EQ(messages(), (std::vector<std::string>{std::string(gfs::kDefaultsMissingMessage)}));
    EXPECT_EQ(messages()[0],
              "You renamed,moved or deleted some of your database files and Vaultrix cannot find them. "
              "The list of default databases will be deleted.");
    EXPECT_EQ(rows(prefsPath(), "SELECT paths FROM DefDBs"), Rows{});
    application->writePrefs(*application->prefsFoit, true);
    EXPECT_EQ(rows(prefsPath(), "SELECT paths FROM DefDBs"), Rows{{a.AbsolutePath()}});

    // The first one missing: nothing opened, the stored list emptied.
    fs::remove(dir / "a.vrx");
    restartApplication();
    DialogScript::start();
    application->checkPrefs();
    EXPECT_TRUE(application->databases.empty());
    EXPECT_TRUE(application->defDatabases.empty());
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(rows(prefsPath(), "SELECT paths FROM DefDBs"), Rows{});

    // Rows without a text (NULL, a blob) go with the others: the message comes once.
    runSql(prefsPath(), "INSERT INTO DefDBs VALUES (NULL), (x'2f746d70'), ('" + (dir / "gone.vrx").string() + "')");
    for (std::size_t shown : {2u, 2u}) {
        restartApplication();
        application->checkPrefs();
        application->writePrefs(*application->prefsFoit, true);
        EXPECT_EQ(messages().size(), shown);
        EXPECT_EQ(rows(prefsPath(), "SELECT COUNT(*) FROM DefDBs"), Rows{{"0"}});
    }
}

// The scan opens regular files ending in .vrx in either letter case. The directory z.vrx and
// notes.txt are ignored.
TEST_F(PreferencesTest, DatabaseFolderScanOpensCatalogueFilesOnly) {
    firstStart();
    const fs::path folder = dir / "catalogues";
    fs::create_directory(folder);
    const FileItem upper = makeCatalogue(folder / "X.VRX");
    const FileItem lower = makeCatalogue(folder / "y.vrx");
    fs::create_directory(folder / "z.vrx");
    vxtest::writeFile(folder / "notes.txt", "text");
    application->defDatabases = {lower};  // a default that also lies in the folder
    application->readDefDBs = true;
    gfs::state().PPdbTarget = item(folder);
    application->writePrefs(*application->prefsFoit, true);

    restartApplication();
    application->checkPrefs();
    EXPECT_TRUE(application->readDefDBs);
    // The default (lower) comes first. The scan then adds X.VRX and does not open y.vrx a second
    // time.
    EXPECT_EQ(paths(application->databases), (std::vector<std::string>{lower.NativePath(), upper.NativePath()}));
    EXPECT_EQ(paths(application->defDatabases), (std::vector<std::string>{lower.NativePath()}));

    // The folder named through a link: its catalogues open (from the folder itself), and
    // the link is what stays stored.
    fs::create_directory_symlink(folder, dir / "link");
    gfs::state().PPdbTarget = item(dir / "link");
    // With no defaults in front, databases holds only what the scan found through the link.
    application->defDatabases.clear();
    application->writePrefs(*application->prefsFoit, true);
    restartApplication();
    application->checkPrefs();
    EXPECT_EQ(paths(application->databases),
              (std::vector<std::string>{upper.NativePath(), lower.NativePath()}));
    EXPECT_EQ(rows(prefsPath(), "SELECT path FROM dbTarget"), Rows{{(dir / "link").string()}});
}

// useDefDBs says scan, but no dbTarget row exists. readDefDBs is turned off, here.vrx in the
// application folder is not opened, and the next write stores 0.
TEST_F(PreferencesTest, AskedToScanWithoutAFolderScansNothingAndStoresOff) {
    firstStart();
    runSql(prefsPath(), "UPDATE useDefDBs SET io=1; DELETE FROM dbTarget");
    makeCatalogue(appFolder().NativePath() + "/here.vrx");

    restartApplication();
    application->checkPrefs();
    EXPECT_FALSE(application->readDefDBs);
    EXPECT_TRUE(application->databases.empty());
    application->writePrefs(*application->prefsFoit, true);
    EXPECT_EQ(rows(prefsPath(), "SELECT io FROM useDefDBs"), Rows{{"0"}});
}

// Four kinds of unreadable file. Each gives one message with the database's reason, one beep, the
// old bytes kept as preferences.unreadable, and a fresh file holding defaults.
TEST_F(PreferencesTest, APreferencesFileThatCannotBeReadAsOneIsToldOnceKeptAsideAndReplaced) {
    fs::create_directories(prefsPath().parent_path());
    // A database lacking a table, even one that is never read, is not read in part.
    auto lacking = [&](std::string_view dropped) {
        // Builds the full schema except tables whose statement contains `dropped`. Text matching
        // no table, as at 752, keeps them all.
        fs::remove(prefsPath());
        SqlDatabase db;
        db.setDatabasePath(prefsPath().string());
        ASSERT_TRUE(db.CreateDatabaseFile());
        for (const auto statement : gfs::kPreferencesTables) {
            if (statement.find(dropped) == std::string_view::npos) {
                ASSERT_TRUE(db.SQLExecute(std::string(statement)));
            }
        }
        // Six zero flags are planted, so any partial read would show as false flags. Expecting six
        // trues proves nothing was read.
        ASSERT_TRUE(db.SQLExecute("INSERT INTO newdbsSets VALUES (0), (0), (0), (0), (0), (0)"));
    };
    // Every table there, but a page of the default list spoiled: its schema reads.
    auto damaged = [&] {
        lacking("no table is left out");
        {
            SqlDatabase db;
            db.setDatabasePath(prefsPath().string());
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 300) "
                                      "INSERT INTO DefDBs SELECT printf('/nowhere/%0200d', k) FROM n"));
        }
        // The last page is a leaf of that list; its page kind is made nonsense.
        const auto size = fs::file_size(prefsPath());
        std::fstream f(prefsPath(), std::ios::in | std::ios::out | std::ios::binary);
        // Seeks to the start of the final 4096 bytes, which the comment above takes for the last
        // page, and overwrites four bytes there.
        f.seekp(static_cast<std::streamoff>(size - 4096));
        f.write("\x55\x55\x55\x55", 4);
    };
    struct Case {
        const char* label;
        std::function<void()> make;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"not a database", [&] { vxtest::writeFile(prefsPath(), "these are not preferences\n"); },
         "file is not a database"},
        {"a table missing", [&] { lacking("guiValues"); }, "no such table: guiValues"},
        {"a damaged page", damaged, "database disk image is malformed"},
        {"emptied", [&] { vxtest::writeFile(prefsPath(), ""); }, "no such table: DefDBs"},
    };
    const fs::path aside = prefsPath().parent_path() / "preferences.unreadable";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restartApplication();
        DialogScript::start();
        resetBeepCount();
        // The aside file is removed before each case, so each copy is checked against that case's
        // own bytes.
        fs::remove(aside);
        c.make();
        // The bytes are captured before the start, because the start moves the file aside.
        const std::string bytes = vxtest::readFile(prefsPath());
        firstStart();
        EXPECT_EQ(application->addOptions, std::vector<bool>(6, true));
        EXPECT_EQ(messages(), std::vector<std::string>{"readPrefs\r" + c.why +
                                                       "\rThe preferences file could not be read. It is kept as "
                                                       "\"preferences.unreadable\" and a new one holds your "
                                                       "settings from now on."});
        EXPECT_EQ(beepCount(), 1);
        EXPECT_TRUE(fs::exists(aside) && vxtest::readFile(aside) == bytes);  // kept as it was
        EXPECT_EQ(rows(prefsPath(), "SELECT ios FROM newdbsSets"), Rows(6, {"1"}));
    }

    // The session's settings reach the fresh file, and a second bad file keeps the first.
    application->addOptions[4] = false;
    ASSERT_TRUE(application->prefsFoit);
    application->writePrefs(*application->prefsFoit, true);
    EXPECT_EQ(rows(prefsPath(), "SELECT ios FROM newdbsSets"), (Rows{{"1"}, {"1"}, {"1"}, {"1"}, {"0"}, {"1"}}));
    EXPECT_EQ(messages().size(), 1u);
    vxtest::writeFile(prefsPath(), "garbage again\n");
    restartApplication();
    firstStart();
    // The last case left an empty aside file, which stays untouched. The new bad file goes to
    // preferences.unreadable2.
    EXPECT_EQ(vxtest::readFile(aside), "");
    EXPECT_EQ(vxtest::readFile(prefsPath().parent_path() / "preferences.unreadable2"), "garbage again\n");
}

// A write to a removed file and a write to a file overwritten with text are each reported once,
// with a "writePrefs" prefix and a beep. Unlike a start, the spoiled file is left as it is.
TEST_F(PreferencesTest, AWriteToAPreferencesFileThatVanishedOrWasSpoiledIsTold) {
    firstStart();
    ASSERT_TRUE(application->prefsFoit);
    fs::remove(prefsPath());
    application->writePrefs(*application->prefsFoit, true);
    vxtest::writeFile(prefsPath(), "spoiled while running\n");
    application->writePrefs(*application->prefsFoit, true);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& m : shown)
        EXPECT_EQ(m.rfind("writePrefs", 0), 0u) << m;
    EXPECT_EQ(beepCount(), 2);
    EXPECT_EQ(vxtest::readFile(prefsPath()), "spoiled while running\n");
}

TEST_F(PreferencesTest, OddRowsKeepWhatTheyCannotGive) {
    // Three column flags (one of them neither 0 nor 1), no row for the one-catalogue
    // flag, no database folder, a period as stored.
    firstStart();
    runSql(prefsPath(), "DELETE FROM newdbsSets; INSERT INTO newdbsSets VALUES (0), (5), (1);"
                        "DELETE FROM otherBooleans; INSERT INTO otherBooleans VALUES (2, 1);"
                        "DELETE FROM dbTarget; UPDATE dbFrequency SET dlzka='fortnight'");
    restartApplication();
    gfs::state().PPoneToOne = true;
    firstStart();
    // The stored rows 0, 5, 1 read as false, false, true, so 5 counts as false. Flags 4 to 6 have
    // no row and keep their start value, true.
    EXPECT_EQ(application->addOptions, (std::vector<bool>{false, false, true, true, true, true}));
    // No key-1 row exists, so PPoneToOne keeps the true set before the start. The (2,1) row is not
    // taken for it.
    EXPECT_TRUE(gfs::state().PPoneToOne);
    EXPECT_FALSE(gfs::state().PPdbTarget);
    EXPECT_EQ(gfs::state().PPdbFrequency, "fortnight");
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(beepCount(), 0);

    // Writing into it changes the rows that are there and adds none elsewhere.
    application->addOptions.assign(6, true);
    application->writePrefs(*application->prefsFoit, true);
    // Only the three existing rows change. No rows are added for flags 4 to 6, for key 1 or for
    // dbTarget.
    EXPECT_EQ(rows(prefsPath(), "SELECT ios FROM newdbsSets"), Rows(3, {"1"}));
    EXPECT_EQ(rows(prefsPath(), "SELECT cislo, hodnota FROM otherBooleans"), (Rows{{"2", "1"}}));
    EXPECT_EQ(rows(prefsPath(), "SELECT path FROM dbTarget"), Rows{});
    EXPECT_TRUE(messages().empty());

    // A table whose expected column is missing takes the reader's failure path.
    runSql(prefsPath(), "DROP TABLE otherBooleans; CREATE TABLE otherBooleans(cislo integer, other integer);"
                        "INSERT INTO otherBooleans VALUES (1, 1)");
    restartApplication();
    application->checkPrefs();
    // A missing hodnota column makes the read fail with two separate messages and one beep.
    EXPECT_EQ(messages(), (std::vector<std::string>{"readPrefs", "nilo"}));
    EXPECT_EQ(beepCount(), 1);
}

TEST_F(PreferencesTest, UnusableApplicationFolderBeepsAndWritesNothing) {
    // The folder cannot be made: its parent is a file.
    vxtest::writeFile(dir / "file", "");
    ::setenv("XDG_DATA_HOME", (dir / "file").c_str(), 1);
    firstStart();
    // The preferences folder cannot be made. The result is a beep, no prefsFoit, no message, and
    // the start values kept.
    EXPECT_EQ(beepCount(), 1);
    EXPECT_FALSE(application->prefsFoit);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(application->addOptions, std::vector<bool>(6, true));
}

TEST_F(PreferencesTest, LockedApplicationFolderBeepsAndWritesNothing) {
    const fs::path folder = prefsPath().parent_path();
    fs::create_directories(folder);
    vxtest::WriteProtect lock(folder);
    // The test is skipped where the folder cannot be write-protected.
    if (!lock.ok())
        GTEST_SKIP() << vxtest::WriteProtect::kSkipReason;
    firstStart();
    EXPECT_EQ(beepCount(), 1);
    EXPECT_FALSE(application->prefsFoit);
    // No preferences file is created in the protected folder.
    EXPECT_FALSE(fs::exists(prefsPath()));
    EXPECT_TRUE(messages().empty());
}

} // namespace
