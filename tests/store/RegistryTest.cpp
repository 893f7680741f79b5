// The list of open catalogues and the refresh of every registered main window.
#include "StoreFixture.h"

#include "store/CatalogueFile.h"

using namespace vx;
using namespace storetest;

namespace {

class RegistryTest : public StoreTest {};

// Five add calls, but only one and two end up listed: a second item with an already listed path, a
// path with no file and no item at all are each turned away. Each window still expects four
// refreshes for the five calls.
TEST_F(RegistryTest, AddingSkipsDuplicatesAndMissingFilesButAlwaysRefreshes) {
    auto a = openMainWindow();
    auto b = openMainWindow();
    const FileItem one = makeCatalogue(dir / "one.vrx");
    const FileItem two = makeCatalogue(dir / "two.vrx");

    gfs::addNewDatabase(one, true);
    // The expected list at the end shows that duplicates are matched by path, not by being the
    // same item object.
    gfs::addNewDatabase(item(dir / "one.vrx"), true);  // same path, another item
    gfs::addNewDatabase(item(dir / "gone.vrx"), true);
    gfs::addNewDatabase(std::nullopt, true);
    gfs::addNewDatabase(two, false);

    // The list keeps the order in which the catalogues were added.
    EXPECT_EQ(paths(application->databases), (std::vector<std::string>{one.NativePath(), two.NativePath()}));
    for (const auto& w : {a, b}) {
        EXPECT_EQ(w->refreshes, 4);
        EXPECT_EQ(w->status, "List disk/folder or write phrase to search");
    }
    // None of the turned-away inputs shows a message to the user.
    EXPECT_TRUE(messages().empty());
}

TEST_F(RegistryTest, LastCatalogueRemovedAndFirstAddedTurnEveryWindow) {
    auto a = openMainWindow();
    auto b = openMainWindow();
    const FileItem one = makeCatalogue(dir / "one.vrx");
    gfs::addNewDatabase(one, true);
    a->fieldText = "holiday";

    // Two refreshes per window: one from the add above and one from this removal.
    // listedAtLastRefresh of 0 shows the refresh runs after the entry is gone.
    gfs::removeDatabase(0, false);
    for (const auto& w : {a, b}) {
        EXPECT_EQ(w->status, "Add some database to search");
        EXPECT_FALSE(w->fieldEnabled);
        // Both windows get the placeholder text, even though only window a had anything typed.
        EXPECT_EQ(w->fieldText, "Enter search string");
        EXPECT_FALSE(w->modeVisible);
        EXPECT_FALSE(w->caseVisible);
        EXPECT_FALSE(w->firstClicked);
        EXPECT_EQ(w->refreshes, 2);
        EXPECT_EQ(w->listedAtLastRefresh, 0u);
    }

    a->fieldText = "typed again";
    gfs::addNewDatabase(one, true);
    for (const auto& w : {a, b}) {
        EXPECT_EQ(w->status, "List disk/folder or write phrase to search");
        EXPECT_TRUE(w->fieldEnabled);
        EXPECT_TRUE(w->modeVisible);
        EXPECT_TRUE(w->caseVisible);
    }
    // Adding a catalogue back turns the search bar on again but leaves the typed text alone.
    EXPECT_EQ(a->fieldText, "typed again");  // left as the user typed it
}

// defDatabases is a separate list that removeDatabase changes only when its second argument is
// true.
TEST_F(RegistryTest, RemovingWithAndWithoutItsDefaultEntry) {
    const FileItem one = makeCatalogue(dir / "one.vrx");
    const FileItem two = makeCatalogue(dir / "two.vrx");
    application->databases = {one, two};
    application->defDatabases = {two, one};

    // With false, index 1 drops two from databases while both default entries stay.
    gfs::removeDatabase(1, false);
    EXPECT_EQ(paths(application->databases), (std::vector<std::string>{one.NativePath()}));
    EXPECT_EQ(application->defDatabases.size(), 2u);

    // With true, one is also taken out of the defaults, so {two, one} becomes {two}.
    gfs::removeDatabase(0, true);
    EXPECT_TRUE(application->databases.empty());
    EXPECT_EQ(paths(application->defDatabases), (std::vector<std::string>{two.NativePath()}));

    // Nothing to remove, or an index outside the list: no change, no refresh, no crash.
    auto w = openMainWindow();
    gfs::removeDatabase(0, true);
    application->databases = {one};
    gfs::removeDatabase(5, true);
    gfs::removeDatabase(-1, false);
    EXPECT_EQ(application->databases.size(), 1u);
    EXPECT_EQ(w->refreshes, 0);
}

TEST_F(RegistryTest, OnlyOpenRegisteredWindowsAreRefreshed) {
    // No window registered: nothing happens.
    gfs::dbsArrayChange();

    auto a = openMainWindow();
    auto b = openMainWindow();
    // a is already registered by openMainWindow, so registering it again adds no second entry and
    // the count stays 2.
    gfs::registerMainWindow(a);  // once only
    EXPECT_EQ(gfs::state().mnws.size(), 2u);

    // A window that closes takes itself off; one whose entry is still there after its
    // close (or whose object is gone) is passed over and never called.
    b->close();
    EXPECT_EQ(gfs::state().mnws.size(), 1u);
    auto stale = std::make_shared<FakeMainWindow>();
    stale->open();
    gfs::state().mnws.push_back(stale);
    // Closing stale removes the entry pushed at 103, and the push that follows leaves an entry for
    // a closed window. Window gone loses its only owner when the block ends, while its entry stays
    // in mnws.
    stale->close();
    gfs::state().mnws.push_back(stale);
    {
        auto gone = std::make_shared<FakeMainWindow>();
        gfs::state().mnws.push_back(gone);
    }

    // Of a, the closed stale and the destroyed gone, only a is refreshed.
    gfs::dbsArrayChange();
    EXPECT_EQ(a->refreshes, 1);
    EXPECT_EQ(b->refreshes, 0);
    EXPECT_EQ(stale->refreshes, 0);

    gfs::unregisterMainWindow(a.get());
    // Once a is taken off, neither the stale entry nor the gone entry is left in mnws either.
    EXPECT_TRUE(gfs::state().mnws.empty());
    gfs::dbsArrayChange();
    EXPECT_EQ(a->refreshes, 1);
}

TEST_F(RegistryTest, OpenDialogGivesOnlyAnExistingFileInAWritableFolder) {
    const FileItem one = makeCatalogue(dir / "one.vrx");
    DialogScript::start({DialogScript::Reply::choose(one.NativePath()),
                         DialogScript::Reply::choose((dir / "gone.vrx").string()),
                         DialogScript::Reply::cancel()});
    // The three scripted replies are used in order: an existing file, a missing file and a cancel.
    // Only the first gives a result.
    const auto chosen = gfs::getDatabaseFile();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->NativePath(), one.NativePath());
    EXPECT_FALSE(gfs::getDatabaseFile());
    EXPECT_FALSE(gfs::getDatabaseFile());
    const auto& d = DialogScript::shown().at(0);
    EXPECT_EQ(d.kind, DialogScript::Kind::Open);
    EXPECT_EQ(d.text, "Select database with the .vrx extension");
    EXPECT_EQ(d.title, "Open database");
    EXPECT_EQ(d.filter, "Vaultrix database");
    // The dialog is placed at the position gfs::dialogTopLeft reports.
    EXPECT_EQ(std::make_pair(d.left, d.top), gfs::dialogTopLeft());
    EXPECT_TRUE(messages().empty());

    // A catalogue in a folder nobody may write, root included.
    fs::create_directory(dir / "locked");
    const FileItem locked = makeCatalogue(dir / "locked" / "two.vrx");
    vxtest::WriteProtect lock(dir / "locked");
    // WriteProtect may fail to make the folder unwritable, for example for root, who can write
    // anywhere. The rest of the test is then skipped.
    if (!lock.ok())
        GTEST_SKIP() << vxtest::WriteProtect::kSkipReason;
    DialogScript::start({DialogScript::Reply::choose(locked.NativePath())});
    EXPECT_FALSE(gfs::getDatabaseFile());
    // Only one dialog is shown, so choosing a file in a locked folder returns nothing and does not
    // ask again.
    EXPECT_EQ(DialogScript::shown().size(), 1u);
}

// droppedItems starts out with one empty entry, and clearDroppedItems leaves exactly that entry in
// place.
TEST_F(RegistryTest, ListingQueueKeepsItsPlaceholder) {
    auto& queue = gfs::state().droppedItems;
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FALSE(queue[0]);
    queue.push_back(item(dir.path()));
    queue.push_back(item(dir.path()));
    gfs::clearDroppedItems();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FALSE(queue[0]);
}

} // namespace
