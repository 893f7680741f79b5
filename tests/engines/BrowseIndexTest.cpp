#include "EngineFixture.h"

#include "engines/browserE.h"
#include "platform/HelperThread.h"
#include "platform/Process.h"
#include "store/BrowseIndex.h"
#include "support/ThreadSupport.h"

#include <fstream>
#include <functional>
#include <set>
#include <system_error>

namespace enginetest {
namespace {

namespace fs = std::filesystem;

class BrowseIndexTest : public EngineTest {
protected:
    // Every column of every row a query gives, in its order.
    static std::vector<std::string> rowsOf(vx::SqlDatabase& db, const std::string& sql,
                                           const std::vector<vx::SqlValue>& params) {
        std::vector<std::string> out;
        auto rs = db.SQLSelect(sql, params);
        EXPECT_TRUE(rs) << db.ErrorMessage();
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            std::string row;
            for (int c = 1; c <= rs->FieldCount(); ++c)
                row += rs->IdxField(c).StringValue() + "|";
            out.push_back(row);
        }
        return out;
    }

    // The session's index of the catalogue, once it is ready.
    std::shared_ptr<vx::BrowseIndex> readyIndex(const vx::FileItem& catalogue) {
        std::shared_ptr<vx::BrowseIndex> index;
        EXPECT_TRUE(vxtest::waitFor(
            [&] { return (index = application->browseIndexes().ready(catalogue.NativePath())) != nullptr; }, 10));
        return index;
    }

    // One browse step into `folder` of disk 1 (root "/r/"), run as the window runs it.
    std::vector<std::string> browse(const vx::FileItem& catalogue, const std::string& folder) {
        vx::tablistbox& l = *owner->list;
        l.setColumnCount(8);
        l.b_brwDatabase = catalogue;
        l.b_root = "/r/";
        l.b_diskNumero = 1;
        l.b_diskDD = "/";
        l.browsing = true;
        runToEnd(browseStep(folder, false, true));
        std::vector<std::string> names = column0();
        if (!names.empty())
            names.erase(names.begin());  // the parent row
        return names;
    }
};

// The index only names candidates; the rows must be exactly those of the full query,
// in its order, whatever the folder, root and disk, on catalogues with rows outside the
// disk's root, names that repeat, other disks sharing paths, LIKE's case folding and
// wildcard, and values of unexpected types.
TEST_F(BrowseIndexTest, IndexedRowsAreTheFullQuerysRowsOnEveryBranch) {
    const std::vector<PathRow> rows = {
        {"/r/", "a", 1, 1}, {"/r/a/", "x", 0, 1}, {"/r/a/", "y", 0, 1}, {"/r/a/", "x", 0, 1},
        {"/r/b/", "x", 0, 1}, {"/r/b/r/a/", "deep", 0, 1}, {"/r/a/", "other disk", 0, 2},
        {"/elsewhere/r/a/", "outside", 0, 1}, {"/ELSEWHERE/R/A/", "outside upper", 0, 1},
        {"/q/r/a/", "outside before the root", 0, 1}, {"/r/a_b/", "underscore", 0, 1},
        {"/s/r/aXb/", "wildcard outside", 0, 1}, {"/r/a/", "again", 0, 1},
        {"Backup:Users:", "colon", 0, 3}, {"Mac HD:Backup:Users:", "colon outside", 0, 3},
        {"/r\xC3\xA9/", "accent", 0, 4}, {"/r\xC3\xA9/a/", "accent child", 0, 4},
    };
    struct Variant {
        std::string name;
        bool typed;
    };
    for (const Variant& v : {Variant{"typed.vrx", true}, Variant{"untyped.vrx", false}}) {
        SCOPED_TRACE(v.name);
        const vx::FileItem cat = makeCatalogue(v.name, true, {}, rows);
        {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            if (!v.typed) {
                // Columns without types keep what is stored: a real disk number and a
                // blob or number as path still meet the condition's comparisons.
                ASSERT_TRUE(db.SQLExecute("ALTER TABLE paths RENAME TO old; CREATE TABLE paths(ppath, name, itype, "
                                          "disk, size, dcr, dmd, vis, mt, mc); INSERT INTO paths SELECT * FROM old; "
                                          "DROP TABLE old"));
            }
            ASSERT_TRUE(db.SQLExecute("INSERT INTO paths(ppath, name, itype, disk) VALUES "
                                      "('/r/a/', 'real disk', 0, 1.0), ('/r/a/', 'text disk', 0, '1'), "
                                      "(CAST('/e/r/a/' AS BLOB), 'blob path', 0, 1), (NULL, 'no path', 0, 1), "
                                      "(12, 'number path', 0, 1), ('/r/a/', 'no disk', 0, NULL)"));
        }
        vx::BrowseIndex index(cat.NativePath());
        ASSERT_TRUE(vxtest::waitFor([&] { return index.finished(); }, 10));
        ASSERT_TRUE(index.usable());

        vx::SqlDatabase db;
        db.DatabaseFile(cat);
        db.registerSearchFunctions(false);
        ASSERT_TRUE(db.Connect());
        std::set<std::string> phrases{"/r/a/", "/r/", "/r/a_b/", "/r/aXb/", "/r/b/", "Users:", "/a/", "",
                                      "/r\xC3\xA9/a/", "%"};
        for (const PathRow& r : rows)
            phrases.insert(r.ppath);
        int served = 0;
        for (const std::string root : {"/r/", "/R/", "Backup:", "/r\xC3\xA9/", "/", "/r/a/", "zzz/"}) {
            for (const std::int64_t disk : {1, 2, 3, 4, 5}) {
                for (const std::string& phrase : phrases) {
                    SCOPED_TRACE("disk " + std::to_string(disk) + ", root " + root + ", folder " + phrase);
                    const std::vector<vx::SqlValue> params{disk, phrase, root};
                    const auto ids = index.candidates(disk, phrase, root);
                    if (!ids)
                        continue;
                    ++served;
                    std::string list = "[";
                    for (std::int64_t id : *ids)
                        list += (list.size() > 1 ? "," : "") + std::to_string(id);
                    std::vector<vx::SqlValue> withIds = params;
                    withIds.emplace_back(list + "]");
                    EXPECT_EQ(rowsOf(db, vx::kBrowseIndexedItemQuery, withIds),
                              rowsOf(db, vx::kBrowseItemQuery, params));
                }
            }
        }
        EXPECT_GT(served, 300);
        // A root ending inside a multi-byte character is left to the full query.
        EXPECT_FALSE(index.candidates(4, "/r\xC3\xA9/a/", "/r\xC3"));
        EXPECT_FALSE(index.candidates(1, "/r/a/", ""));
    }
}

// The index must never serve rows of an older state of the catalogue: every way the file
// can change right after the index was read is seen, and the step then shows the new state.
TEST_F(BrowseIndexTest, AChangeRightAfterTheBuildIsSeenAndTheStepListsTheNewRows) {
    struct Case {
        std::string what;
        bool wal;
        std::function<void(const vx::FileItem&)> change;
        std::vector<std::string> folderAfter;
    };
    const auto sql = [](const std::string& text) {
        return [text](const vx::FileItem& f) {
            vx::SqlDatabase db;
            db.DatabaseFile(f);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute(text)) << db.ErrorMessage();
        };
    };
    const auto otherProgram = [](const std::string& text) {
        return [text](const vx::FileItem& f) {
            const vx::ProcessOutcome out = vx::runProcess("sqlite3", {f.NativePath(), text});
            ASSERT_TRUE(out.started);
            ASSERT_EQ(out.exitStatus, 0) << out.standardError;
        };
    };
    // Another connection that stays open, so its writes stay in the write-ahead log.
    std::unique_ptr<vx::SqlDatabase> keptOpen;
    const auto openWriter = [&keptOpen](const std::string& text) {
        return [&keptOpen, text](const vx::FileItem& f) {
            keptOpen = std::make_unique<vx::SqlDatabase>();
            keptOpen->DatabaseFile(f);
            ASSERT_TRUE(keptOpen->Connect());
            ASSERT_TRUE(keptOpen->SQLExecute(text));
        };
    };
    const auto replacedBy = [this](const std::string& text, bool inPlace) {
        return [this, text, inPlace](const vx::FileItem& f) {
            const fs::path copy = dir / ("copy-" + f.Name());
            fs::copy_file(f.NativePath(), copy);
            {
                vx::SqlDatabase db;
                db.setDatabasePath(copy.string());
                ASSERT_TRUE(db.Connect());
                ASSERT_TRUE(db.SQLExecute(text));
            }
            if (inPlace) {
                std::ofstream(f.NativePath(), std::ios::binary | std::ios::trunc) << vxtest::readFile(copy);
                fs::remove(copy);
            } else {
                fs::rename(copy, f.NativePath());
            }
        };
    };
    const std::vector<std::string> before{"x", "y"};
    const std::vector<Case> cases = {
        {"insert, rollback", false, sql("INSERT INTO paths(ppath, name, disk) VALUES ('/r/a/', 'new', 1)"),
         {"x", "y", "new"}},
        {"delete, rollback", false, sql("DELETE FROM paths WHERE name='y'"), {"x"}},
        {"delete and insert reusing the rowid", false,
         sql("DELETE FROM paths WHERE name='other'; INSERT INTO paths(ppath, name, disk) VALUES ('/r/a/', 'reused', 1)"),
         {"x", "y", "reused"}},
        {"update into the folder, rollback", false, sql("UPDATE paths SET ppath='/r/a/' WHERE name='other'"),
         {"x", "y", "other"}},
        {"insert, WAL", true, sql("INSERT INTO paths(ppath, name, disk) VALUES ('/r/a/', 'new', 1)"),
         {"x", "y", "new"}},
        {"update, WAL, writer still open", true, openWriter("UPDATE paths SET ppath='/r/a/' WHERE name='other'"),
         {"x", "y", "other"}},
        {"switched to WAL and written, writer still open", false,
         openWriter("PRAGMA journal_mode=WAL; UPDATE paths SET ppath='/r/a/' WHERE name='other'"),
         {"x", "y", "other"}},
        {"another program, rollback", false,
         otherProgram("INSERT INTO paths(ppath, name, disk) VALUES ('/r/a/', 'new', 1)"), {"x", "y", "new"}},
        {"another program, WAL", true, otherProgram("UPDATE paths SET ppath='/r/a/' WHERE name='other'"),
         {"x", "y", "other"}},
        {"file replaced", false, replacedBy("UPDATE paths SET ppath='/r/a/' WHERE name='other'", false),
         {"x", "y", "other"}},
        {"file rewritten in place", false, replacedBy("UPDATE paths SET ppath='/r/a/' WHERE name='other'", true),
         {"x", "y", "other"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vx::FileItem cat = makeCatalogue("stale" + std::to_string(n++) + ".vrx", true, {},
                                               {{"/r/a/", "x", 0, 1}, {"/r/a/", "y", 0, 1}, {"/r/b/", "other", 0, 1}});
        if (c.wal) {
            vx::SqlDatabase db;
            db.DatabaseFile(cat);
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("PRAGMA journal_mode=WAL"));
        }
        EXPECT_EQ(browse(cat, "/r/a/"), before);  // the first step starts the build
        const std::shared_ptr<vx::BrowseIndex> index = readyIndex(cat);
        ASSERT_TRUE(index);
        EXPECT_TRUE(index->unchanged());
        EXPECT_EQ(browse(cat, "/r/a/"), before);  // served by the index

        c.change(cat);
        EXPECT_FALSE(readyIndex(cat)->unchanged());
        EXPECT_EQ(browse(cat, "/r/a/"), c.folderAfter);
        // Read again, the index serves the new state.
        EXPECT_TRUE(readyIndex(cat)->unchanged());
        EXPECT_EQ(browse(cat, "/r/a/"), c.folderAfter);
        keptOpen.reset();
    }
}

// A catalogue reached through a link: pointing the link at another file changes what a
// step reads, and the index must see it although the file it read is untouched.
TEST_F(BrowseIndexTest, LinkPointedAtAnotherFileIsSeen) {
    const std::vector<PathRow> rows{{"/r/a/", "x", 0, 1}, {"/r/a/", "y", 0, 1}, {"/r/b/", "other", 0, 1}};
    const vx::FileItem first = makeCatalogue("first.vrx", true, {}, rows);
    const vx::FileItem second = makeCatalogue("second.vrx", true, {}, rows);
    {
        vx::SqlDatabase db;
        db.DatabaseFile(second);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("UPDATE paths SET ppath='/r/a/' WHERE name='other'"));
    }
    const fs::path link = dir / "linked.vrx";
    fs::create_symlink(first.NativePath(), link);
    const vx::FileItem cat = *vx::FileItem::forPath(link.string());
    const std::vector<std::string> before{"x", "y"};
    EXPECT_EQ(browse(cat, "/r/a/"), before);
    ASSERT_TRUE(readyIndex(cat));
    EXPECT_EQ(browse(cat, "/r/a/"), before);

    fs::remove(link);
    fs::create_symlink(second.NativePath(), link);
    EXPECT_EQ(browse(cat, "/r/a/"), (std::vector<std::string>{"x", "y", "other"}));
}

// A catalogue that cannot be written is read and indexed all the same.
TEST_F(BrowseIndexTest, ReadOnlyCatalogueIsIndexedAndBrowsed) {
    const vx::FileItem cat =
        makeCatalogue("ro.vrx", true, {}, {{"/r/a/", "x", 0, 1}, {"/r/a/", "y", 0, 1}, {"/elsewhere/r/a/", "z", 0, 1}});
    vxtest::WriteProtect locked(cat.NativePath());
    if (!locked.ok())
        GTEST_SKIP() << vxtest::WriteProtect::kSkipReason;
    const std::vector<std::string> all{"x", "y", "z"};
    EXPECT_EQ(browse(cat, "/r/a/"), all);
    ASSERT_TRUE(readyIndex(cat));
    EXPECT_EQ(browse(cat, "/r/a/"), all);
}

// A catalogue whose medium has gone lists nothing (the list keeps its rows) and lets go
// of its index; back again, it is read anew.
TEST_F(BrowseIndexTest, VanishedCatalogueListsNothingAndIsReadAnewWhenBack) {
    const vx::FileItem cat =
        makeCatalogue("gone.vrx", true, {}, {{"/r/a/", "x", 0, 1}, {"/r/a/", "y", 0, 1}, {"/elsewhere/r/a/", "z", 0, 1}});
    const std::vector<std::string> all{"x", "y", "z"};
    EXPECT_EQ(browse(cat, "/r/a/"), all);
    ASSERT_TRUE(readyIndex(cat));

    const fs::path away = dir / "away.vrx";
    fs::rename(cat.NativePath(), away);
    owner->list->DeleteAllRows();
    owner->list->AddRow("kept");
    browse(cat, "/r/a/");
    EXPECT_EQ(column0(), std::vector<std::string>{"kept"});
    fs::rename(away, cat.NativePath());
    EXPECT_EQ(browse(cat, "/r/a/"), all);
    ASSERT_TRUE(readyIndex(cat));
    EXPECT_EQ(browse(cat, "/r/a/"), all);
}

// At a process's thread limit the index cannot be read beside the window: the step runs
// the full query and lists the same rows, the refusal is logged under the builder's name,
// and once threads start again the next step reads the index.
TEST_F(BrowseIndexTest, AnIndexThatCannotStartItsThreadLeavesTheStepToTheFullQuery) {
    const vx::FileItem cat =
        makeCatalogue("limit.vrx", true, {}, {{"/r/a/", "x", 0, 1}, {"/r/a/", "y", 0, 1}, {"/elsewhere/r/a/", "z", 0, 1}});
    const std::vector<std::string> all{"x", "y", "z"};
    std::vector<std::string> listed;
    bool ready = false;
    std::string log;
    {
        vxtest::ThreadStartCheck refuse(vxtest::refuseThreadStart);
        testing::internal::CaptureStderr();
        listed = browse(cat, "/r/a/");
        ready = application->browseIndexes().ready(cat.NativePath()) != nullptr;
        log = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(listed, all);
    EXPECT_EQ(owner->status->text(), "3 items found");
    EXPECT_FALSE(ready);
    EXPECT_NE(log.find("vaultrix: vx-index-build failed: thread start"), std::string::npos) << log;

    EXPECT_EQ(browse(cat, "/r/a/"), all);
    ASSERT_TRUE(readyIndex(cat));
    EXPECT_EQ(browse(cat, "/r/a/"), all);
}

} // namespace
} // namespace enginetest
