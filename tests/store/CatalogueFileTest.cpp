// New catalogues: the schema for each choice of optional columns, and every way
// creation can end (made, cancelled, locked destination, existing file, no file).
#include "StoreFixture.h"

#include "store/CatalogueFile.h"
#include "store/SharedTexts.h"

using namespace vx;
using namespace storetest;

namespace {

// SQLite keeps a table's statement as given, with its first two words in upper case.
const std::string kFixed = "CREATE TABLE paths(ppath varchar, name varchar, itype integer, disk integer";
const std::string kDisks =
    "CREATE TABLE disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, dpath varchar)";

std::vector<std::string> schema(const fs::path& file) {
    std::vector<std::string> out;
    for (const auto& row : rows(file, "SELECT sql FROM sqlite_master ORDER BY rowid"))
        out.push_back(row[0]);
    return out;
}

class CatalogueFileTest : public StoreTest {};

TEST_F(CatalogueFileTest, SchemaFollowsTheOptionalColumnFlags) {
    struct Case {
        std::vector<bool> flags;
        bool allColumns;
        std::string pieces;
    };
    const std::string all = ", size double, dcr double, dmd double, vis integer, mt varchar, mc varchar";
    const std::vector<Case> cases = {
        {{false, false, false, false, false, false}, false, ""},
        {{false, true, false, false, true, false}, false, ", dcr double, mt varchar"},
        {{true, true, true, true, true, true}, false, all},
        {{true, false, false, false, false, true}, false, ", size double, mc varchar"},
        {{false, false, false, false, false, false}, true, all},  // lister and import: always all
        {{false}, false, ""},  // before the open event: one False flag
    };
    int n = 0;
    for (const auto& c : cases) {
        application->addOptions = c.flags;
        const fs::path file = dir / ("c" + std::to_string(n++) + ".vrx");
        const auto made = gfs::createNewVtRxDatabase(item(file), false, c.allColumns);
        ASSERT_TRUE(made) << c.pieces;
        EXPECT_EQ(schema(file), (std::vector<std::string>{kFixed + c.pieces + ")", kDisks})) << c.pieces;
        EXPECT_EQ(gfs::pathsTableStatement(c.allColumns ? std::vector<bool>(6, true) : c.flags),
                  "create table paths(ppath varchar, name varchar, itype integer, disk integer" + c.pieces + ")");
        EXPECT_EQ(made->NativePath(), file.string());
        EXPECT_EQ(application->databases.back().NativePath(), file.string());
        EXPECT_TRUE(rows(file, "SELECT * FROM disks").empty());
    }
    EXPECT_EQ(application->databases.size(), cases.size());
    EXPECT_EQ(gfs::disksTableStatement(),
              "create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, dpath varchar)");
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(beepCount(), 0);
}

TEST_F(CatalogueFileTest, SaveDialogChoosesTheFileAndEveryWindowShowsIt) {
    auto w = openMainWindow();
    const fs::path file = dir / "Archive.vrx";
    DialogScript::push(DialogScript::Reply::choose(file.string()));
    const auto made = gfs::createNewVtRxDatabase(std::nullopt, true, false);
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::exists(file));
    if (macCodesKept()) {
        EXPECT_EQ(made->MacType(), "BINA");
        EXPECT_EQ(made->MacCreator(), "VtRx");
    }
    ASSERT_EQ(DialogScript::shown().size(), 1u);
    const auto& d = DialogScript::shown()[0];
    EXPECT_EQ(d.kind, DialogScript::Kind::Save);
    EXPECT_EQ(d.text, "Select destination for new Vaultrix database");
    EXPECT_EQ(d.title, "Create New Database");
    EXPECT_EQ(d.filter, "Vaultrix database");
    EXPECT_EQ(d.suggestedFileName, "filename.vrx");
    const auto [left, top] = gfs::dialogTopLeft();
    EXPECT_EQ(d.left, left);
    EXPECT_EQ(d.top, top);
    EXPECT_EQ(w->refreshes, 2);  // once by the addition, once more after it
    EXPECT_EQ(w->listedAtLastRefresh, 1u);
    EXPECT_EQ(w->status, "List disk/folder or write phrase to search");
}

TEST_F(CatalogueFileTest, ANameTypedWithoutTheExtensionMakesACatalogueTheNextStartFinds) {
    auto w = openMainWindow();
    DialogScript::push(DialogScript::Reply::choose((dir / "Archive").string()));
    const auto made = gfs::createNewVtRxDatabase(std::nullopt, true, false);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->NativePath(), (dir / "Archive.vrx").string());
    EXPECT_TRUE(fs::exists(dir / "Archive.vrx"));
    EXPECT_FALSE(fs::exists(dir / "Archive"));
    EXPECT_TRUE(gfs::isCatalogueFile(*made));

    // The scan of the database folder at the next start takes it.
    application->databases.clear();
    application->nacitavamDefFolder(item(dir.path()));
    ASSERT_EQ(application->databases.size(), 1u);
    EXPECT_EQ(application->databases[0].NativePath(), (dir / "Archive.vrx").string());
}

TEST_F(CatalogueFileTest, CancelledDialogDoesNothingAtAll) {
    auto w = openMainWindow();
    DialogScript::push(DialogScript::Reply::cancel());
    EXPECT_FALSE(gfs::createNewVtRxDatabase(std::nullopt, true, true));
    EXPECT_EQ(DialogScript::shown().size(), 1u);  // the dialog only
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(w->refreshes, 0);
    EXPECT_TRUE(application->databases.empty());

    // No file and no dialog: nothing either.
    EXPECT_FALSE(gfs::createNewVtRxDatabase(std::nullopt, false, true));
    EXPECT_EQ(DialogScript::shown().size(), 1u);
    EXPECT_EQ(w->refreshes, 0);
}

TEST_F(CatalogueFileTest, MissingOrLockedDestinationIsReportedAndNothingIsMade) {
    auto w = openMainWindow();
    // A folder that is not there, and a link to one, are not called locked.
    fs::create_directory_symlink(dir / "gone", dir / "link");
    for (const fs::path& file : {dir / "missing folder" / "new.vrx", dir / "link" / "new.vrx"}) {
        DialogScript::start();
        EXPECT_FALSE(gfs::createNewVtRxDatabase(item(file), false, true));
        EXPECT_EQ(messages(), (std::vector<std::string>{"Destination you've set doesn't exist and cannot be written"}))
            << file;
        EXPECT_FALSE(fs::exists(file));
    }

    fs::create_directory(dir / "locked");
    vxtest::WriteProtect lock(dir / "locked");
    if (!lock.ok())
        GTEST_SKIP() << vxtest::WriteProtect::kSkipReason;
    DialogScript::start();
    EXPECT_FALSE(gfs::createNewVtRxDatabase(item(dir / "locked" / "new.vrx"), false, true));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Destination you've set is Locked and cannot be written"}));
    EXPECT_FALSE(fs::exists(dir / "locked" / "new.vrx"));
    EXPECT_TRUE(application->databases.empty());
    EXPECT_EQ(w->refreshes, 0);
}

TEST_F(CatalogueFileTest, AnExistingFileIsNeverReplaced) {
    auto w = openMainWindow();
    // A text file and a catalogue with rows, both chosen as the new catalogue's place.
    const fs::path text = dir / "notes.vrx";
    vxtest::writeFile(text, "not a database\n");
    const fs::path full = dir / "full.vrx";
    makeCatalogue(full);
    {
        SqlDatabase db;
        db.setDatabasePath(full.string());
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("INSERT INTO disks(disk, dname) VALUES (1, 'Photos')"));
    }
    // Chosen in the save dialog, which asks nothing about replacing it (its Yes could not
    // be done): the program says the file exists and is kept. The name is taken as typed,
    // so "full" is the same file.
    for (const fs::path& typed : {full, dir / "full"}) {
        DialogScript::start({DialogScript::Reply::choose(typed.string())});
        EXPECT_FALSE(gfs::createNewVtRxDatabase(std::nullopt, true, true));
        const auto& shown = DialogScript::shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].kind, DialogScript::Kind::Save);
        EXPECT_FALSE(shown[0].confirmReplace);
        EXPECT_EQ(shown[1].text,
                  "\"full.vrx\" already exists and is kept as it is. A new database needs a name that no file has.");
    }
    // Given by the program (a listing's target).
    DialogScript::start();
    EXPECT_FALSE(gfs::createNewVtRxDatabase(item(text), false, true));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Database couldn't be opened\rthe database file already exists"}));
    EXPECT_EQ(vxtest::readFile(text), "not a database\n");
    EXPECT_EQ(rows(full, "SELECT disk, dname FROM disks"), (std::vector<std::vector<std::string>>{{"1", "Photos"}}));
    EXPECT_TRUE(application->databases.empty());
    EXPECT_EQ(w->refreshes, 0);
}

// A catalogue that cannot be given its tables says why, and leaves no file behind.
TEST_F(CatalogueFileTest, AFullDiskIsNamed) {
    auto w = openMainWindow();
    vxtest::FullFileSystem full(dir / "small");
    if (!full.ok())
        GTEST_SKIP() << vxtest::FullFileSystem::kSkipReason;
    const fs::path file = dir / "small" / "new.vrx";
    std::string whyNot;
    EXPECT_FALSE(gfs::createNewVtRxDatabase(item(file), false, true, &whyNot));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Database couldn't be opened\rdatabase or disk is full"}));
    EXPECT_EQ(whyNot, "database or disk is full");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(application->databases.empty());
    EXPECT_EQ(w->refreshes, 0);
}

TEST_F(CatalogueFileTest, TakenForACatalogueByItsName) {
    // What is taken for a catalogue when opened or dropped: the name, any letter case.
    for (const auto* name : {"a.vrx", "B.VRX", "c.Vrx"})
        EXPECT_TRUE(gfs::hasCatalogueName(name)) << name;
    for (const auto* name : {"vrx", ".vrx.txt", "a.vr", ""})
        EXPECT_FALSE(gfs::hasCatalogueName(name)) << name;
    vxtest::writeFile(dir / "X.VRX", "");
    vxtest::writeFile(dir / "x.txt", "");
    EXPECT_TRUE(gfs::isCatalogueFile(item(dir / "X.VRX")));
    EXPECT_FALSE(gfs::isCatalogueFile(item(dir / "x.txt")));
}

} // namespace
